// Enclosures and the physical side of drives: the enclosure processor, the
// enclosure and cage packages, the drive package, the three locations, the
// enclosure and carrier firmware, their keys, absent-property rules and
// missing records; the data library's enclosure matching.
#include "TreeEnclosure.h"
#include "VRQ_CVDiskDriveLocation.h"
#include "VRQ_CVDiskPhysicalPackage.h"
#include "VRQ_CVDriveCage.h"
#include "VRQ_CVEnclosureLocations.h"
#include "VRQ_CVFirmwareIdentities.h"
#include "VRQ_CVStorageEnclosure.h"
#include "VRQ_CVStorageEnclosureProcessor.h"
#include "corvel_fixture.h"

#include <gtest/gtest.h>

using namespace CmpiCpp;
using json = nlohmann::json;
using VRQ::CmpiManagedInstance;

namespace {

// Builds CIM handlers from enclosure and drive records and compares the instances they produce as
// whole, ordered property lists. A test loads records, copies an item out of the controller's last
// list and constructs a handler from the namespace, a controller number, that copy and the
// controller. The handler's keys come from the copy, but getInstance looks the item up again in
// the controller's last list. Emptying that list therefore leaves the keys readable while
// getInstance throws, and many tests end with this step. The final tests match handlers and lists
// against each other instead.
const std::string kNs = "root/orvq";

// The properties of an instance in order, each "name type value".
std::vector<std::string> shown(const CmpiInstance &i)
{
    // Comparing these lines as a list catches a missing or extra property, a wrong type and a
    // changed order, not just a wrong value.
    std::vector<std::string> out;
    for (const auto &p : i.getProperties())
        out.push_back(p.first.str() + " " + cmpiTypeName(p.second.getType()) + " " + p.second.str());
    return out;
}

std::string key(CmpiManagedInstance &h, const char *name)
{
    // The key is read from the object path and not from an instance, so it can be asked for after
    // the record has gone from the controller.
    return static_cast<std::string>(h.getPath().getKey(name));
}

// getInstance fails with status 100 and TEXT, which is also logged.
void expectMissing(CorvelLibrary &lib, CmpiManagedInstance &h, const std::string &text)
{
    try {
        h.getInstance();
        // Reached only when getInstance did not throw. ADD_FAILURE records the failure without
        // throwing, so the handler below does not run in that case.
        ADD_FAILURE() << "no failure: " << text;
    } catch (const CmpiStatus &e) {
        EXPECT_EQ(e.getRC(), CMPI_RC_ERROR_SYSTEM);
        EXPECT_EQ(e.getMsg(), text);
    }
    // The message must reach the log as well as the caller, so it is searched for in the library's
    // log text.
    EXPECT_NE(lib.logText().find(text), std::string::npos) << text;
}

// The bay may be left out for enclosure paths, whose texts show port and box alone; drive tests
// pass it.
json path(const char *port, int box, int bay = 0)
{
    return {{"Port", port}, {"EnclosureBoxNumber", box}, {"Bay", bay}};
}

// These are compared in full, so each must equal the handler's message to the letter. The two
// drive messages differ only at the end: the carrier firmware's one does not mention a location.
const char kEnclosureGone[] = "getInstance, findEnclosureInVector could not find enclosure";
const char kLocationGone[] = "getInstance, findEnclosureInVector could not find drive based on serial #";
const char kDriveGone[] = "getInstance, findPhysicalDiskInVector could not find drive based on serial # or location";
const char kCarrierGone[] = "getInstance, findPhysicalDiskInVector could not find drive based on serial #";

TEST(CorvelEnclosureProcessor, OverallStatusMapsComponentsPassUnchanged)
{
    // Overall states 2, 3 and 6 keep their number and give health 5, 10 and 20. The others tried,
    // 0, 1 and 4, all fall back to 0 for both values.
    struct Case {
        int overall;
        int op0, health;
    } cases[] = {{2, 2, 5}, {3, 3, 10}, {6, 6, 20}, {0, 0, 0}, {1, 0, 0}, {4, 0, 0}};
    CorvelLibrary lib;
    for (const auto &c : cases) {
        // The box number 2 and BoxNumber 7 differ on purpose in the expectations: the first goes
        // into the name and the path texts, the second after the port list.
        CorvelController *cv = lib.one({}, json::array(), json::array(),
                                       {{{"EnclosureBoxNumber", 2},
                                         {"BoxNumber", 7},
                                         {"OverallStatus", c.overall},
                                         {"FanStatus", 32770},
                                         {"PowerSupplyStatus", 32775},
                                         {"TempSensorStatus", 32779},
                                         {"Paths", {path("1E", 2), path("2E", 2)}}}});
        CorvelEnclosure e = cv->getLastAllEnclosures()[0];
        VRQ::VRQ_CVStorageEnclosureProcessor p(lib.log, kNs, 1, e, cv);
        // The mapped overall state comes first, then fan, power supply and temperature as the
        // record has them. For an overall state of 4 this is {0,32770,32775,32779}.
        std::string status = "{" + std::to_string(c.op0) + ",32770,32775,32779}";
        // "1-2" is controller number 1 and box 2. "1E,2E:7" joins the ports of both paths and
        // appends BoxNumber.
        EXPECT_EQ(
            shown(p.getInstance()),
            (std::vector<std::string>{
                "CreationClassName string VRQ_CVStorageEnclosureProcessor", "Name string 1-2",
                "NameFormat string Other", "ElementName string Port 1E Box 2, Port 2E Box 2",
                "IdentifyingDescriptions string[] {Other Vendor Specific Name}",
                "OtherIdentifyingInfo string[] {1E,2E:7}", "HealthState uint16 " + std::to_string(c.health),
                "OperationalStatus uint16[] " + status, "EnabledDefault uint16 2", "EnabledState uint16 5",
                "RequestedState uint16 12", "Dedicated uint16[] {2}", "OtherDedicatedDescriptions string[] {SDE}"}))
            << c.overall;
    }
}

TEST(CorvelEnclosureProcessor, NamedByControllerAndBoxAnsweringWhenGone)
{
    CorvelLibrary lib;
    CorvelController *cv = lib.one({}, json::array(), json::array(), {{{"EnclosureBoxNumber", 2}}});
    CorvelEnclosure e = cv->getLastAllEnclosures()[0];
    // Both handlers use the same enclosure and controller object and differ in the controller
    // number alone, so the number has to be part of the name to keep them apart.
    VRQ::VRQ_CVStorageEnclosureProcessor first(lib.log, kNs, 1, e, cv), second(lib.log, kNs, 2, e, cv);
    EXPECT_EQ(key(first, "Name"), "1-2");
    EXPECT_EQ(key(second, "Name"), "2-2");
    // A path built from the record without a handler must equal the handler's own, or the two
    // would name different instances.
    EXPECT_TRUE(first.getPath() == VRQ::VRQCVUtil::getCVEnclosureProcessorPath(1, e));
    // The handlers keep their copy of the enclosure, which is enough for the name but not for
    // getInstance.
    cv->setLastAllEnclosures({});
    EXPECT_EQ(key(first, "Name"), "1-2");
    expectMissing(lib, first, kEnclosureGone);
}

TEST(CorvelEnclosurePackages, EnclosureAndCageOfOneRecord)
{
    // One record feeds two handlers, so each case lists both results. The enclosure's Location
    // follows the port letters: 1I with 2E gives 1, 3X gives 2 and a plain 1 gives 0. An absent
    // DriveBays shows as 0 on the cage, unlike the negative count in the last case.
    struct Case {
        json record;
        std::vector<std::string> enclosure, cage;
    } cases[] = {
        // Empty serial, manufacturer and model: "N/A" on the enclosure, the
        // cage leaves manufacturer and model out. "I" wins over "E".
        {{{"EnclosureBoxNumber", 2}, {"Paths", {path("1I", 2), path("2E", 2)}}, {"DriveBays", 12}},
         {"CreationClassName string VRQ_CVStorageEnclosure", "Tag string 1-2", "SerialNumber string N/A",
          "ElementName string Port 1I Box 2, Port 2E Box 2", "Name string Port 1I Box 2, Port 2E Box 2",
          "Manufacturer string N/A", "Model string N/A", "PartNumber string N/A", "Version string N/A",
          "Description string Corvel Enclosure Physical Package", "RemovalConditions uint16 2", "Location uint16 1"},
         {"CreationClassName string VRQ_CVDriveCage", "Tag string VRQ_CVDriveCage-1-2", "SerialNumber string N/A",
          "Name string N/A", "ElementName string Port: 1I,2E", "PartNumber string N/A", "Version string N/A",
          "Description string Corvel Drive Cage", "RemovalConditions uint16 2", "BackplaneSpeed uint16 0",
          "DriveBays uint32 12", "DuplexLocation uint16 0"}},
        {{{"EnclosureBoxNumber", 2},
          {"SerialNumber", "E 1"},
          {"Manufacturer", "ORVQ"},
          {"Model", "D2700"},
          {"BackplaneSpeed", 5},
          {"DuplexLocation", 2},
          {"Paths", {path("3X", 2)}}},
         {"CreationClassName string VRQ_CVStorageEnclosure", "Tag string 1-2", "SerialNumber string E 1",
          "ElementName string Port 3X Box 2", "Name string Port 3X Box 2", "Manufacturer string ORVQ",
          "Model string D2700", "PartNumber string N/A", "Version string N/A",
          "Description string Corvel Enclosure Physical Package", "RemovalConditions uint16 2", "Location uint16 2"},
         {"CreationClassName string VRQ_CVDriveCage", "Tag string VRQ_CVDriveCage-1-2", "SerialNumber string E 1",
          "Name string E 1", "ElementName string Port: 3X", "Manufacturer string ORVQ", "Model string D2700",
          "PartNumber string N/A", "Version string N/A", "Description string Corvel Drive Cage",
          "RemovalConditions uint16 2", "BackplaneSpeed uint16 5", "DriveBays uint32 0", "DuplexLocation uint16 2"}},
        // Neither "I", "E" nor "X" in the path text ("Box" has a small x);
        // a negative bay count is left out.
        {{{"EnclosureBoxNumber", 2}, {"Paths", {path("1", 2)}}, {"DriveBays", -1}},
         {"CreationClassName string VRQ_CVStorageEnclosure", "Tag string 1-2", "SerialNumber string N/A",
          "ElementName string Port 1 Box 2", "Name string Port 1 Box 2", "Manufacturer string N/A", "Model string N/A",
          "PartNumber string N/A", "Version string N/A", "Description string Corvel Enclosure Physical Package",
          "RemovalConditions uint16 2", "Location uint16 0"},
         {"CreationClassName string VRQ_CVDriveCage", "Tag string VRQ_CVDriveCage-1-2", "SerialNumber string N/A",
          "Name string N/A", "ElementName string Port: 1", "PartNumber string N/A", "Version string N/A",
          "Description string Corvel Drive Cage", "RemovalConditions uint16 2", "BackplaneSpeed uint16 0",
          "DuplexLocation uint16 0"}},
    };
    CorvelLibrary lib;
    for (const auto &c : cases) {
        // The record is wrapped with json::array because braces around one json value may be read
        // as the value itself.
        CorvelController *cv = lib.one({}, json::array(), json::array(), json::array({c.record}));
        CorvelEnclosure e = cv->getLastAllEnclosures()[0];
        // Both handlers are built before the list is emptied further down, so they can be checked
        // with the record present and then without it.
        VRQ::VRQ_CVStorageEnclosure enclosure(lib.log, kNs, 1, e, cv);
        VRQ::VRQ_CVDriveCage cage(lib.log, kNs, 1, e, cv);
        EXPECT_EQ(shown(enclosure.getInstance()), c.enclosure) << c.record.dump();
        EXPECT_EQ(shown(cage.getInstance()), c.cage) << c.record.dump();
        // The change monitor's path of the enclosure is the handler's own.
        EXPECT_TRUE(enclosure.getPath() == VRQ::VRQCVUtil::getCVEnclosurePath(1, e));
        cv->setLastAllEnclosures({});
        // The cage's tag puts its class name before the controller and box numbers, while the
        // enclosure's tag is the bare "1-2". Neither contains the serial number, so a record
        // without one still gets a usable key.
        EXPECT_EQ(key(cage, "Tag"), "VRQ_CVDriveCage-1-2");
        expectMissing(lib, enclosure, kEnclosureGone);
        expectMissing(lib, cage, kEnclosureGone);
    }
}

TEST(CorvelDiskPhysicalPackage, TagLookupAndRemovalConditions)
{
    CorvelLibrary lib;
    // The blanks in the serial number and model are there to show where they are removed: the tag
    // becomes MB2000-ZA12B3, while the SerialNumber and Model properties keep the text as read.
    CorvelController *cv = lib.one({}, {{{"SerialNumber", " ZA1 2B3 "},
                                         {"Model", "MB 2000"},
                                         {"Manufacturer", "ORVQ"},
                                         {"EnclosureBoxNumber", 2},
                                         {"Bay", 4},
                                         {"IsHotSwappable", true},
                                         {"Paths", {path("1I", 2, 4)}}},
                                        // A drive without serial number, manufacturer or model.
                                        {{"EnclosureBoxNumber", 2}, {"Bay", 5}, {"Paths", {path("2I", 2, 5)}}}});
    std::vector<CorvelPhysicalDisk> drives = cv->getLastAllPhysicalDisks();
    // One handler is identified by its serial number, the other by controller, box and bay, which
    // gives the tag ending 1-2:5.
    VRQ::VRQ_CVDiskPhysicalPackage named(lib.log, kNs, 1, drives[0], cv), placed(lib.log, kNs, 1, drives[1], cv);
    EXPECT_EQ(
        shown(named.getInstance()),
        (std::vector<std::string>{"CreationClassName string VRQ_CVDiskPhysicalPackage",
                                  "Tag string VRQ_CVDiskPhysicalPackage-MB2000-ZA12B3", "SerialNumber string  ZA1 2B3 ",
                                  "ElementName string Port 1I Box 2 Bay 4", "Name string Port 1I Box 2 Bay 4",
                                  "Manufacturer string ORVQ", "Model string MB 2000", "HotSwappable boolean true",
                                  "RemovalConditions uint16 4", "PartNumber string N/A", "Version string N/A",
                                  "Description string Corvel Disk Drive Physical Package"}));
    // Without values the serial number, manufacturer and model are left out altogether, whereas
    // PartNumber and Version show N/A. An absent IsHotSwappable reads as false and changes
    // RemovalConditions from 4 to 3.
    EXPECT_EQ(shown(placed.getInstance()),
              (std::vector<std::string>{
                  "CreationClassName string VRQ_CVDiskPhysicalPackage", "Tag string VRQ_CVDiskPhysicalPackage-1-2:5",
                  "ElementName string Port 2I Box 2 Bay 5", "Name string Port 2I Box 2 Bay 5",
                  "HotSwappable boolean false", "RemovalConditions uint16 3", "PartNumber string N/A",
                  "Version string N/A", "Description string Corvel Disk Drive Physical Package"}));
    // Another serial-less drive in the same box: found by box and bay, not
    // by the empty serial.
    cv->setLastAllPhysicalDisks({drives[1]});
    expectMissing(lib, named, kDriveGone);
    // Index 1 is the Tag line. This handler has no serial number, so its drive is still found
    // through box 2 and bay 5.
    EXPECT_EQ(shown(placed.getInstance()).at(1), "Tag string VRQ_CVDiskPhysicalPackage-1-2:5");
    // With no drive left at all, the lookup by location fails too and raises the same message as
    // the lookup by serial number.
    cv->setLastAllPhysicalDisks({});
    expectMissing(lib, placed, kDriveGone);
}

TEST(CorvelLocations, DriveLocationPositionCaptionAndBay)
{
    // The position is the serial number without blanks, so " A B " gives AB; for an empty serial
    // it is controller-box:bay, as in 1-2:5. The caption takes the controller's model, or UNKNOWN
    // without one, and ends after the dash when the drive has no paths.
    struct Case {
        json drive;
        json data;
        std::string position, caption, tag;
    } cases[] = {
        {{{"SerialNumber", ""}, {"EnclosureBoxNumber", 2}, {"Bay", 5}, {"Paths", {path("1I", 2, 5)}}},
         {{"Model", "Corvel P440"}},
         "1-2:5",
         "Corvel P440 Physical Drive - Port 1I Box 2 Bay 5",
         "5"},
        {{{"SerialNumber", " A B "}, {"EnclosureBoxNumber", 1}, {"Bay", 3}},
         json::object(),
         "AB",
         "UNKNOWN Physical Drive - ",
         "3"},
        // An all-blank serial is not empty.
        {{{"SerialNumber", "   "}, {"EnclosureBoxNumber", 1}, {"Bay", 2}},
         json::object(),
         "",
         "UNKNOWN Physical Drive - ",
         "2"},
    };
    CorvelLibrary lib;
    for (const auto &c : cases) {
        CorvelController *cv = lib.one(c.data, json::array({c.drive}));
        CorvelPhysicalDisk d = cv->getLastAllPhysicalDisks()[0];
        VRQ::VRQ_CVDiskDriveLocation l(lib.log, kNs, 1, d, cv);
        // The location's Name is the class name for each drive, so PhysicalPosition is the key
        // that tells drives apart.
        EXPECT_EQ(key(l, "Name"), "VRQ_CVDiskDriveLocation");
        EXPECT_EQ(key(l, "PhysicalPosition"), c.position);
        // Caption, Description and ElementName carry the same text, and the tag is the bay number
        // as a string.
        EXPECT_EQ(shown(l.getInstance()),
                  (std::vector<std::string>{"Name string VRQ_CVDiskDriveLocation",
                                            "PhysicalPosition string " + c.position, "Caption string " + c.caption,
                                            "Description string " + c.caption, "ElementName string " + c.caption,
                                            "ElementLocationTag string " + c.tag, "ElementLocationTagDesc uint16 20"}))
            << c.drive.dump();
    }
    // Found by serial number in another bay: the tag is the bay found.
    CorvelController *cv = lib.one({}, {{{"SerialNumber", "S1"}, {"Bay", 3}}});
    // This copy still says bay 3 when the next load moves S1 to bay 7, so the 7 expected below can
    // come only from the drive found in the controller's list.
    CorvelPhysicalDisk kept = cv->getLastAllPhysicalDisks()[0];
    VRQ::VRQ_CVDiskDriveLocation l(lib.log, kNs, 1, kept, cv);
    lib.one({}, {{{"SerialNumber", "S1"}, {"Bay", 7}}});
    EXPECT_EQ(static_cast<std::string>(l.getInstance().getProperty("ElementLocationTag")), "7");
    cv->setLastAllPhysicalDisks({});
    expectMissing(lib, l, kDriveGone);
}

TEST(CorvelLocations, CageAndEnclosureLocations)
{
    // The members give the input first and then the expectations for the two locations.
    // DuplexLocation 1, 0 and 2 have texts; 3 has none, and the tag is then left out rather than
    // shown empty.
    struct Case {
        json enclosure;
        bool keepPaths;
        const char *duplexTag; // null: no ElementLocationTag
        std::vector<std::string> ports;
        std::string enclosureTag, enclosureText;
    } cases[] = {
        {{{"DuplexLocation", 1}, {"Paths", {path("1I", 2), path("2E", 2)}}},
         true,
         "Duplex Top",
         {"1I", "2E"},
         "Internal",
         "Port 1I Box 2, Port 2E Box 2"},
        {{{"DuplexLocation", 0}, {"Paths", {path("3X", 2)}}}, true, "Non Duplex", {"3X"}, "External", "Port 3X Box 2"},
        {{{"DuplexLocation", 2}, {"Paths", {path("E4", 2)}}}, false, "Duplex Bottom", {}, "External", "Port E4 Box 2"},
        {{{"DuplexLocation", 3}}, false, nullptr, {}, "Unknown", ""},
    };
    CorvelLibrary lib;
    for (const auto &c : cases) {
        // The case's record is copied before the box number is added, because the cases are
        // iterated as const and do not state it themselves.
        json record = c.enclosure;
        record["EnclosureBoxNumber"] = 2;
        CorvelController *cv = lib.one({}, json::array(), json::array(), json::array({record}));
        CorvelEnclosure e = cv->getLastAllEnclosures()[0];
        // The cage location takes its ports from the last physical paths, not from the current
        // ones. The case with path E4 leaves them unset: its port list is empty although the
        // enclosure text still shows Port E4 Box 2.
        if (c.keepPaths)
            e.setLastAllPhysicalPaths(e.getPaths());
        VRQ::VRQ_CVDriveCageLocation cage(lib.log, kNs, 1, e, cv);
        VRQ::VRQ_CVStorageEnclosureLocation enclosure(lib.log, kNs, 1, e, cv);
        std::vector<std::string> want = {"Name string VRQ_CVDriveCageLocation", "PhysicalPosition string 1-2",
                                         "Caption string Drive Cage", "Description string Drive Cage",
                                         "ElementName string Drive Cage"};
        // The optional line has to go in before ElementLocationTagDesc, since the lists are
        // compared in order.
        if (c.duplexTag)
            want.push_back(std::string("ElementLocationTag string ") + c.duplexTag);
        want.push_back("ElementLocationTagDesc uint16 22");
        // The two arrays run in parallel with one code 13 for each port: 1I and 2E give {1I,2E}
        // and {13,13}. Without ports both are present but empty.
        std::string ports, codes;
        for (const auto &p : c.ports) {
            ports += (ports.empty() ? "" : ",") + p;
            codes += codes.empty() ? "13" : ",13";
        }
        want.push_back("LocationInformation string[] {" + ports + "}");
        want.push_back("LocationInfoDesc uint16[] {" + codes + "}");
        EXPECT_EQ(shown(cage.getInstance()), want) << record.dump();
        // The tag follows the port letters in the path text: 1I beside 2E is Internal, 3X and E4
        // are External, and no path at all is Unknown.
        EXPECT_EQ(shown(enclosure.getInstance()),
                  (std::vector<std::string>{
                      "Name string VRQ_CVStorageEnclosureLocation", "PhysicalPosition string 1-2",
                      "Caption string " + c.enclosureText, "Description string " + c.enclosureText,
                      "ElementName string " + c.enclosureText, "ElementLocationTag string " + c.enclosureTag,
                      "ElementLocationTagDesc uint16 19"}))
            << record.dump();
        // Both locations are keyed by controller and box from their own copy, so the position
        // survives while getInstance fails for each.
        cv->setLastAllEnclosures({});
        EXPECT_EQ(key(cage, "PhysicalPosition"), "1-2");
        expectMissing(lib, cage, kLocationGone);
        expectMissing(lib, enclosure, kLocationGone);
    }
}

TEST(CorvelFirmwareIdentities, EnclosureFirmwareKeysVersionsAndEmptyModel)
{
    CorvelLibrary lib;
    // The first enclosure has a model, a manufacturer and a dotted version; the second lacks the
    // first two and has a version that does not start with a number.
    CorvelController *cv =
        lib.one({}, json::array(), json::array(),
                {{{"EnclosureBoxNumber", 2}, {"Model", "D3700"}, {"Manufacturer", "ORVQ"}, {"FWVersion", "2.10"}},
                 {{"EnclosureBoxNumber", 3}, {"FWVersion", "HPD4"}}});
    std::vector<CorvelEnclosure> e = cv->getLastAllEnclosures();
    // The first two handlers share an enclosure and differ in the controller number; the third has
    // the same controller number but box 3. All three must get different keys.
    VRQ::VRQ_CVEnclosureFirmware first(lib.log, kNs, 1, e[0], cv), second(lib.log, kNs, 2, e[0], cv),
        plain(lib.log, kNs, 1, e[1], cv);
    EXPECT_EQ(key(first, "InstanceID"), "ORVQ:VRQ_CVEnclosureFirmware-1-2");
    EXPECT_EQ(key(second, "InstanceID"), "ORVQ:VRQ_CVEnclosureFirmware-2-2");
    const std::string text = "Storage Enclosure Processor Firmware";
    // The version 2.10 is split at the dot into whole numbers, so the minor version is 10 and not
    // 1. The two identity arrays are read in pairs by position, the family going with ORVQ:D3700.
    EXPECT_EQ(
        shown(first.getInstance()),
        (std::vector<std::string>{"InstanceID string ORVQ:VRQ_CVEnclosureFirmware-1-2", "Caption string " + text,
                                  "Name string " + text, "Description string " + text, "Manufacturer string ORVQ",
                                  "Classifications uint16[] {10}", "ClassificationDescriptions string[] {" + text + "}",
                                  "VersionString string 2.10", "MajorVersion uint16 2", "MinorVersion uint16 10",
                                  "IsEntity boolean true", "ElementName string D3700", "TargetTypes string[] {D3700}",
                                  "IdentityInfoType string[] {CIM:SoftwareFamily,ORVQ:SoftwareCategory}",
                                  "IdentityInfoValue string[] {ORVQ:D3700,Storage Device}"}));
    // No model, no manufacturer, a version that is no number; never a status.
    EXPECT_EQ(
        shown(plain.getInstance()),
        (std::vector<std::string>{"InstanceID string ORVQ:VRQ_CVEnclosureFirmware-1-3", "Caption string " + text,
                                  "Name string " + text, "Description string " + text, "Classifications uint16[] {10}",
                                  "ClassificationDescriptions string[] {" + text + "}", "VersionString string HPD4",
                                  "IsEntity boolean true"}));
    // Only the list on the controller is emptied; the vector e above is a copy and stays valid.
    cv->setLastAllEnclosures({});
    expectMissing(lib, first, kEnclosureGone);
}

TEST(CorvelFirmwareIdentities, CarrierRevisionsAndKeys)
{
    // The major version keeps the low 16 bits of the revision: -1 becomes 65535, 65537 becomes 1
    // and -65536 becomes 0. The version text uses the full number instead, so 65537 stays as it
    // is, and a negative revision shows as 0.
    struct Case {
        int revision;
        int major;
        std::string text;
    } cases[] = {{-1, 65535, "0"}, {0, 0, "0"}, {258, 258, "258"}, {65537, 1, "65537"}, {-65536, 0, "0"}};
    CorvelLibrary lib;
    for (const auto &c : cases) {
        // Application and bootloader get the same revision, so one set of expected values serves
        // both classes.
        CorvelController *cv = lib.one({}, {{{"SerialNumber", "ZA1 2B3"},
                                             {"Model", "MB2000"},
                                             {"VoskCarrierAppFWRev", c.revision},
                                             {"VoskCarrierBootLoaderFWRev", c.revision}}});
        CorvelPhysicalDisk d = cv->getLastAllPhysicalDisks()[0];
        VRQ::VRQ_CVVoskCarrierAppFirmware app(lib.log, kNs, 1, d, cv);
        VRQ::VRQ_CVVoskCarrierBootldrFirmware boot(lib.log, kNs, 1, d, cv);
        // Pairs each handler with its class name and display text, so one block of expectations
        // covers both. The pointers refer to the locals above and are valid only within this pass
        // of the loop.
        struct Class {
            CmpiManagedInstance *h;
            std::string name, text;
        } classes[] = {{&app, "VRQ_CVVoskCarrierAppFirmware", "Vosk Carrier Application Firmware"},
                       {&boot, "VRQ_CVVoskCarrierBootldrFirmware", "Vosk Carrier Bootloader Firmware"}};
        for (const auto &k : classes) {
            // The blank in ZA1 2B3 is dropped from the key. It holds the serial number but neither
            // controller number nor box.
            EXPECT_EQ(key(*k.h, "InstanceID"), "ORVQ:" + k.name + "-ZA12B3");
            // The record gives no status, yet OperationalStatus 2, health 5 and the text OK are
            // expected for every revision, even a negative one.
            EXPECT_EQ(shown(k.h->getInstance()),
                      (std::vector<std::string>{
                          "InstanceID string ORVQ:" + k.name + "-ZA12B3", "Caption string " + k.text,
                          "ElementName string " + k.text, "Name string " + k.text, "Description string " + k.text,
                          "IsEntity boolean true", "Classifications uint16[] {10}",
                          "ClassificationDescriptions string[] {" + k.text + "}", "OperationalStatus uint16[] {2}",
                          "StatusDescriptions string[] {" + k.text + " Status: OK}", "HealthState uint16 5",
                          "MajorVersion uint16 " + std::to_string(c.major), "VersionString string " + c.text,
                          "TargetTypes string[] {MB2000}",
                          "IdentityInfoType string[] {CIM:SoftwareFamily,ORVQ:SoftwareCategory}",
                          "IdentityInfoValue string[] {ORVQ:MB2000,Storage Device}"}))
                << k.name << " " << c.revision;
        }
        // Once the drive is gone from the list, both carrier handlers must fail with the message
        // that names the serial number alone.
        cv->setLastAllPhysicalDisks({});
        expectMissing(lib, app, kCarrierGone);
        expectMissing(lib, boot, kCarrierGone);
    }
}

TEST(CorvelFirmwareIdentities, CarrierWithoutModelHasOneEmptyTarget)
{
    CorvelLibrary lib;
    // The record has a manufacturer but no model, so the properties built from the model can be
    // checked separately from those that are not.
    CorvelController *cv = lib.one({}, {{{"SerialNumber", "S"}, {"Manufacturer", "ORVQ"}}});
    CorvelPhysicalDisk d = cv->getLastAllPhysicalDisks()[0];
    VRQ::VRQ_CVVoskCarrierAppFirmware app(lib.log, kNs, 1, d, cv);
    CmpiInstance i = app.getInstance();
    EXPECT_EQ(static_cast<std::string>(i.getProperty("Manufacturer")), "ORVQ");
    // An array holding one empty string prints as {} just like an array with no elements. The size
    // and the element are therefore checked separately below.
    EXPECT_EQ(i.getProperty("TargetTypes").str(), "{}");
    CmpiArray targets = i.getProperty("TargetTypes");
    ASSERT_EQ(targets.getSize(), 1u);
    EXPECT_EQ(static_cast<std::string>(targets.getElementAt(0)), "");
    // Without a model the identity arrays are left out, while TargetTypes stays. This differs from
    // the enclosure firmware, which drops TargetTypes too.
    EXPECT_FALSE(i.hasProperty("IdentityInfoType"));
    EXPECT_FALSE(i.hasProperty("MinorVersion"));
}

TEST(CorvelEnclosureMatching, CagesJoinDrivesOfTheirControllerAndBox)
{
    CorvelLibrary lib;
    // Drive A shares box 2 with the only enclosure and drive B sits in box 3.
    CorvelController *cv = lib.one(
        {}, {{{"SerialNumber", "A"}, {"EnclosureBoxNumber", 2}}, {{"SerialNumber", "B"}, {"EnclosureBoxNumber", 3}}},
        json::array(), {{{"EnclosureBoxNumber", 2}}});
    CorvelEnclosure e = cv->getLastAllEnclosures()[0];
    std::vector<CorvelPhysicalDisk> d = cv->getLastAllPhysicalDisks();
    VRQ::VRQ_CVDriveCage cage(lib.log, kNs, 1, e, cv);
    // The third package uses drive A again but under controller number 2, so its box number
    // matches the cage and only the controller differs.
    VRQ::VRQ_CVDiskPhysicalPackage inBox(lib.log, kNs, 1, d[0], cv), otherBox(lib.log, kNs, 1, d[1], cv),
        otherController(lib.log, kNs, 2, d[0], cv);
    EXPECT_TRUE(VRQ::isDiskInDriveCage(&cage, &inBox));
    EXPECT_FALSE(VRQ::isDiskInDriveCage(&cage, &otherBox));
    // The same box number on another controller is another box.
    EXPECT_FALSE(VRQ::isDiskInDriveCage(&cage, &otherController));

    // The change set is filled by hand with the cage's enclosure. A match then needs both the
    // right controller number and the handler class named in the template argument, so the last
    // two checks each alter one of them.
    VRQ::ControllerChanges changes;
    changes.removedEnclosures = {e};
    EXPECT_TRUE(VRQ::removedEnclosure<VRQ::VRQ_CVDriveCage>(&cage, 1, changes));
    EXPECT_FALSE(VRQ::removedEnclosure<VRQ::VRQ_CVDriveCage>(&cage, 2, changes));
    EXPECT_FALSE(VRQ::removedEnclosure<VRQ::VRQ_CVStorageEnclosure>(&cage, 1, changes));
}

// A box number that is present in both lists is not enough to call the enclosure the same: the
// serial number counts too.
TEST(CorvelEnclosureMatching, AnEnclosureReplacedInItsBoxIsRemovedAndNew)
{
    // Each call uses a library of its own that ends with the call. The list is returned by value,
    // so both lists stay usable and neither load affects the other.
    auto list = [](const json &records) {
        CorvelLibrary lib;
        CorvelController *cv = lib.one({}, json::array(), json::array(), records);
        return cv->getAllEnclosures();
    };
    // Shortens an enclosure to box/serial, so a failed comparison shows which item was wrong; one
    // without a serial ends in the slash.
    auto boxes = [](const std::vector<CorvelEnclosure> &l) {
        std::vector<std::string> out;
        for (const auto &e : l)
            out.push_back(std::to_string(e.getEnclosureBoxNumber()) + "/" + e.getSerialNumber());
        return out;
    };
    std::vector<CorvelEnclosure> last = list(
        {{{"EnclosureBoxNumber", 1}, {"SerialNumber", "E1"}}, {{"EnclosureBoxNumber", 2}, {"SerialNumber", "E2"}}});
    // Box 1 gets E9 in place of E1, box 2 keeps E2 with only its state changed, and box 3 appears
    // without a serial number.
    std::vector<CorvelEnclosure> now = list({{{"EnclosureBoxNumber", 1}, {"SerialNumber", "E9"}},
                                             {{"EnclosureBoxNumber", 2}, {"SerialNumber", "E2"}, {"OverallStatus", 3}},
                                             {{"EnclosureBoxNumber", 3}}});
    // Box 2 is in neither result, as a changed OverallStatus does not make an enclosure new. Box 1
    // shows up in both, once as E9 and once as E1.
    EXPECT_EQ(boxes(findNewCVEnclosures(last, now)), (std::vector<std::string>{"1/E9", "3/"}));
    EXPECT_EQ(boxes(findRemovedCVEnclosures(last, now)), (std::vector<std::string>{"1/E1"}));
}

} // namespace
