// The array-controller provider inside cimbroker on the fixture C1 (one
// controller): every class with its keys and properties, and the
// associations of the array system both ways (the other fixtures and the
// passes in test_corvel_runs.cpp). The host computer system is served by the
// test provider B.
#include "corvel_fixture.h"

#include <gtest/gtest.h>

namespace cvtest {
namespace {

// Expected instances of C1, derived from the fixture by hand.
json c1ArrayController()
{
    // Each property is a pair of type and value, and the whole object is compared for equality. A
    // property that is missing, added or typed differently therefore fails the test just as a
    // wrong value does. The types matter for the large numbers: 8589934592 does not fit 32 bits
    // and is a uint64, while 2147483648 still fits a uint32 but no longer a sint32.
    return json::parse(R"({
      "CreationClassName": ["string", "VRQ_CVArrayController"],
      "ElementName": ["string", "Corvel in Slot 3"],
      "Name": ["string", "PXYZ0A1234"],
      "NameFormat": ["string", "Other"],
      "OtherIdentifyingInfo": ["string[]", ["Corvel in Slot 3"]],
      "IdentifyingDescriptions": ["string[]", ["Other Vendor Specific Name"]],
      "HealthState": ["uint16", 5],
      "OperationalStatus": ["uint16[]", [2]],
      "StatusDescriptions": ["string[]", ["Array controller is operating properly"]],
      "EnabledDefault": ["uint16", 2], "EnabledState": ["uint16", 5], "RequestedState": ["uint16", 12],
      "Dedicated": ["uint16[]", [0]],
      "ZPXSupported": ["uint16", 1], "RebuildPriority": ["uint16", 3], "BatteryStatus": ["uint16", 1],
      "CacheBoardPresent": ["uint16", 1], "CacheHasBattery": ["uint16", 1],
      "CacheParityReadErrors": ["uint32", 0], "CacheParityWriteErrors": ["uint32", 2],
      "CacheSerialNumber": ["string", "CSN778"], "ExtendedCacheSizeTotal": ["uint64", 8589934592],
      "CacheReadPercent": ["uint16", 10], "CacheWritePercent": ["uint16", 90],
      "CacheSizeTotal": ["uint32", 2147483648],
      "ControllerTemperature": ["sint32", 41], "CacheModuleTemperature": ["sint32", 38],
      "SuperCapTemperature": ["sint32", -3], "ExpandPriority": ["uint16", 2],
      "NumberOfPorts": ["uint16", 2], "NumberOfInternalPorts": ["uint16", 2], "NumberOfExternalPorts": ["uint16", 0],
      "AcceleratorBackupPowerSource": ["uint16", 2], "CacheStatus": ["uint16", 1], "CacheState": ["uint16", 1],
      "ControllerStatus": ["uint16", 2], "CacheOperationalStatus": ["uint16", 2],
      "EncryptionStatus": ["uint16[]", [3]], "EncryptSelfTestStatus": ["uint16", 2],
      "EncryptCSPNvramStatus": ["uint16", 1], "EncryptCntlrPwdSetStatus": ["uint16", 3],
      "EncryptCryptoOfficerPwdSetStatus": ["uint16", 3], "EncryptedCntlrPwdAvailStatus": ["uint16", 3],
      "EncryptFWLockStatus": ["uint16", 3], "UnencryptedLogicalDrvCreationPolicy": ["uint16", 2],
      "EncryptedLogicalDrvCreationPolicy": ["uint16", 3],
      "IsHBAModeSupported": ["boolean", true], "IsHBAModeEnabled": ["boolean", false],
      "IsSanitizeEraseSupported": ["boolean", true]
    })");
}

// A drive of C1: the columns that differ between the five drives.
struct DriveRow {
    // Rows are filled by position in c1Drives, so the order of the fields must not change without
    // changing each row. The name keeps the blanks of the serial, as in " ZA1 0001 ", while the
    // same drive's firmware row has "ZA10001".
    std::string deviceID, name, elementName;
    json status; // [OperationalStatus, HealthState, StatusDescriptions]
    // Holds complete [type, value] pairs under their property names, because the set of names
    // itself differs between drives: a property a drive must not report is simply absent here.
    json extra;  // the drive's own erase, power-on and speed properties
    int configuration;
    bool mnp;
};

// Merges the properties common to the five drives with the row's own ones. The result has to be
// the complete instance, since the test compares it as a whole with what get returned.
json driveInstance(const DriveRow &d)
{
    // The JSON library turns a braced list whose elements are all pairs starting with a string
    // into an object, and other lists into arrays. So the outer braces give an object, and
    // {"string", d.deviceID} gives the two-element array that the comparison expects.
    json p = {{"SystemCreationClassName", {"string", "VRQ_CVArraySystem"}},
              {"CreationClassName", {"string", "VRQ_CVDiskDrive"}},
              {"SystemName", {"string", "PXYZ0A1234"}},
              {"DeviceID", {"string", d.deviceID}},
              {"Name", {"string", d.name}},
              {"ElementName", {"string", d.elementName}},
              {"OperationalStatus", {"uint16[]", d.status[0]}},
              {"HealthState", {"uint16", d.status[1]}},
              {"StatusDescriptions", {"string[]", d.status[2]}},
              {"EnabledDefault", {"uint16", 2}},
              {"EnabledState", {"uint16", 5}},
              {"RequestedState", {"uint16", 12}},
              {"DriveConfiguration", {"uint16", d.configuration}},
              {"DriveHasMNPData", {"boolean", d.mnp}}};
    // Assignment by key adds the property, or replaces it if the common part already has one of
    // that name. The rows of C1 use no common name, so here it only adds.
    for (auto &e : d.extra.items())
        p[e.key()] = e.value();
    return p;
}

// The base for the drives that report TotalPowerOnHours and 7200 rotations. Only the hours and the
// negotiated speed vary by argument; a drive that differs in more, as the first one does,
// overwrites single keys afterwards.
json hddSpeeds(long long hours, long long speed)
{
    return {{"TotalPowerOnHours", {"uint64", hours}}, {"DriveInterface", {"uint16", 2}},
            {"DrivePlacement", {"uint16", 1}},        {"DriveRotationalSpeed", {"uint32", 7200}},
            {"NegotiatedDataWidth", {"uint32", 1}},   {"NegotiatedSpeed", {"uint64", speed}},
            {"EncryptionStatus", {"uint16", 0}},      {"IsSanitizeEraseSupported", {"boolean", false}}};
}

// Three positions that driveInstance reads by index: [0] the OperationalStatus array, [1]
// HealthState, [2] the StatusDescriptions array. The inner braces around 2 keep it an array of one
// element, which the uint16[] property needs.
const json kOK = {{2}, 5, {"Physical Disk is operating properly"}};

// Gives the rows in the order of kC1Drives. The test relies on this, because it compares row k
// with the answer to get number 3 + k.
std::vector<DriveRow> c1Drives()
{
    json d1 = hddSpeeds(1234, 12000);
    // Replaces the 0 that hddSpeeds has set. The next line does the same with false, and the three
    // lines after it add properties that hddSpeeds does not have, so the other drives are expected
    // not to report them at all.
    d1["EncryptionStatus"] = {"uint16", 1};
    d1["IsSanitizeEraseSupported"] = {"boolean", true};
    d1["IsCryptoScrambleEraseSupported"] = {"boolean", false};
    d1["IsBlockEraseSupported"] = {"boolean", true};
    d1["IsOverWriteEraseSupported"] = {"boolean", true};
    // Written out in full instead of starting from hddSpeeds: this drive reports its hours as
    // SSDTotalPowerOnHours, and a leftover TotalPowerOnHours would break the equality.
    json d2 = {{"SSDTotalPowerOnHours", {"uint64", 500}},
               {"SSDPercentageEnduranceUsed", {"uint64", 3}}, // LifeRemaining -1: left out
               {"SSDWearStatus", {"uint16", 1}},
               {"DriveInterface", {"uint16", 2}},
               {"DrivePlacement", {"uint16", 1}},
               {"DriveRotationalSpeed", {"uint32", 0}},
               {"NegotiatedDataWidth", {"uint32", 1}},
               {"NegotiatedSpeed", {"uint64", 12000}},
               {"EncryptionStatus", {"uint16", 0}},
               {"IsSanitizeEraseSupported", {"boolean", false}}};
    // The second drive shows that statuses and descriptions run in parallel: 2 goes with
    // "operating properly" and 32773 with "being rebuilt", while HealthState stays 5. The fourth
    // replaces the normal status altogether, with 6, 25 and one text. The fifth differs from the
    // others in its configuration value, 3 instead of 2.
    return {
        {kC1Drives[0], " ZA1 0001 ", "Port 1I Box 1 Bay 1", kOK, d1, 2, true},
        {kC1Drives[1],
         "ZA10002",
         "Port 1I Box 1 Bay 2",
         {{2, 32773}, 5, {"Physical Disk is operating properly", "Physical Disk data is being rebuilt."}},
         d2,
         2,
         false},
        {kC1Drives[2], "ZA10003", "Port 1I Box 1 Bay 3", kOK, hddSpeeds(77, 6000), 2, false},
        {kC1Drives[3],
         "ZA10004",
         "Port 2I Box 1 Bay 4",
         {{6}, 25, {"Physical Disk has failed."}},
         hddSpeeds(9000, 12000),
         2,
         false},
        {kC1Drives[4], "ZA10005", "Port 2I Box 1 Bay 5", kOK, hddSpeeds(12, 12000), 3, false},
    };
}

// The firmware of a C1 drive: the columns that differ.
struct FirmwareRow {
    std::string serial; // stripped, as in InstanceID
    // Unlike the serial, the model is not stripped: the first drive has "MB2000 GCWDA" with its
    // inner blank, and that text goes unchanged into TargetTypes and IdentityInfoValue.
    std::string model;
    json extra; // Manufacturer and the version properties
};

// IdentityInfoType and IdentityInfoValue are parallel arrays, so their order counts: for the
// second drive "CIM:SoftwareFamily" belongs to "ORVQ:MO0400JDVEU" and "ORVQ:SoftwareCategory" to
// "Storage Device". Manufacturer and the version properties are left to the row because some
// drives lack them.
json firmwareInstance(const FirmwareRow &f)
{
    json p = {{"InstanceID", {"string", "ORVQ:VRQ_CVDiskDriveFirmware-" + f.serial}},
              {"Caption", {"string", "Disk Drive Firmware"}},
              {"ElementName", {"string", "Disk Drive Firmware"}},
              {"Name", {"string", "Disk Drive Firmware"}},
              {"Description", {"string", "Disk Drive Firmware"}},
              {"IsEntity", {"boolean", true}},
              {"Classifications", {"uint16[]", {10}}},
              {"ClassificationDescriptions", {"string[]", {"Disk Drive Firmware"}}},
              {"OperationalStatus", {"uint16[]", {2}}},
              {"StatusDescriptions", {"string[]", {"Disk Drive Firmware Status: OK"}}},
              {"HealthState", {"uint16", 5}},
              {"TargetTypes", {"string[]", {f.model}}},
              {"IdentityInfoType", {"string[]", {"CIM:SoftwareFamily", "ORVQ:SoftwareCategory"}}},
              {"IdentityInfoValue", {"string[]", {"ORVQ:" + f.model, "Storage Device"}}}};
    for (auto &e : f.extra.items())
        p[e.key()] = e.value();
    return p;
}

// C1's drives in fixture order: "HPD4" and "7" (one part only) are no
// version numbers, "4.02" and "12.345 build 9" are; ZA10003 has no revision
// and, like ZA10004, no manufacturer.
std::vector<FirmwareRow> c1Firmware()
{
    const json orvq = {"string", "ORVQ"};
    // Major and minor are expected as numbers, so "4.02" gives 4 and 2, without the leading zero,
    // and "12.345 build 9" gives 12 and 345 with the rest ignored. Where the text is no version
    // number, VersionString still carries it and the two numeric properties are absent. The empty
    // object for ZA10003 means that not even VersionString is expected.
    return {
        {"ZA10001", "MB2000 GCWDA", {{"Manufacturer", orvq}, {"VersionString", {"string", "HPD4"}}}},
        {"ZA10002",
         "MO0400JDVEU",
         {{"Manufacturer", orvq},
          {"VersionString", {"string", "4.02"}},
          {"MajorVersion", {"uint16", 4}},
          {"MinorVersion", {"uint16", 2}}}},
        {"ZA10003", "MB2000GCWDA", json::object()},
        {"ZA10004", "MB2000GCWDA", {{"VersionString", {"string", "7"}}}},
        {"ZA10005",
         "MB2000GCWDA",
         {{"Manufacturer", orvq},
          {"VersionString", {"string", "12.345 build 9"}},
          {"MajorVersion", {"uint16", 12}},
          {"MinorVersion", {"uint16", 345}}}},
    };
}

// The association's references as {role: path text}.
json refs(const json &instance)
{
    // Starting from an empty object makes an instance without references dump as {} and not as
    // null.
    json out = json::object();
    // Here a property is still an object with "type" and "value", not the [type, value] pair that
    // the expected instances use. Properties of other types are dropped, so the links can be
    // compared by their ends alone.
    for (auto &p : instance["properties"].items())
        if (p.value()["type"] == "reference")
            out[p.key()] = p.value()["value"];
    return out;
}

// Everything is asked in one broker run. Answers are then looked up by operation and by how many
// times that operation came before, so the order in which the script is built decides which index
// belongs to which class or object.
TEST_F(Corvel, C1EnumeratesEveryClassWithKeysAndProperties)
{
    setFixture(fixture("C1"));
    // The position in this list is the index of both the enumnames and the enum answer of a class.
    // VRQ_CVDiskDriveDiskDriveFirmware has to stay last, because the check of the installed state
    // below takes the last enum.
    const std::vector<std::string> classes = {"VRQ_CVArraySystem",
                                              "VRQ_CVArrayController",
                                              "VRQ_CVDiskDrive",
                                              "VRQ_CVStorageSpecificCollection",
                                              "VRQ_CVComputerSystemArraySystem",
                                              "VRQ_CVArraySystemArrayController",
                                              "VRQ_CVArraySystemDiskDrive",
                                              "VRQ_CVStorageGroupHostedCollection",
                                              "VRQ_CVStorageSpecificCollectionArraySystem",
                                              "VRQ_CVDiskDriveFirmware",
                                              "VRQ_CVDiskDriveDiskDriveFirmware"};
    std::string script;
    for (const auto &c : classes)
        script += "enumnames " + c + "\nenum " + c + "\n";
    // The order fixes the get indexes used below: 0 the array system, 1 the controller, 2 the
    // collection, 3 to 7 the drives, 8 to 12 their firmware.
    std::vector<std::string> elements = {kAS, kAC, kColl};
    for (const auto &d : kC1Drives)
        elements.push_back(drivePath("PXYZ0A1234", d));
    std::vector<FirmwareRow> firmware = c1Firmware();
    for (const auto &f : firmware)
        elements.push_back(firmwarePath(f.serial));
    for (const auto &e : elements)
        script += "get " + e + "\n";
    // Two paths that must not be found, asked after all the others so that they do not shift the
    // indexes: a drive with an unknown serial under the right system, and an array system with a
    // wrong name.
    script += "get " + drivePath("PXYZ0A1234", "MB2000GCWDA-ZA19999") + "\n";
    script += "get VRQ_CVArraySystem.CreationClassName=\"VRQ_CVArraySystem\",Name=\"OTHER\"\n";
    BrokerRun r = run(script);
    // Stops the test here, since without a proper run each later lookup would only add failures
    // that follow from this one.
    ASSERT_EQ(r.status, 1) << log(); // the two missing paths answer 6

    // Element keys by class.
    std::map<std::string, std::set<std::string>> names = {
        {"VRQ_CVArraySystem", {full(kAS)}},
        {"VRQ_CVArrayController", {full(kAC)}},
        {"VRQ_CVStorageSpecificCollection", {full(kColl)}},
        {"VRQ_CVDiskDrive", {}},
    };
    for (const auto &d : kC1Drives)
        names["VRQ_CVDiskDrive"].insert(full(drivePath("PXYZ0A1234", d)));
    // The firmware class has no entry in the map above; the first access through [] creates an
    // empty set that the loop then fills.
    for (const auto &f : firmware)
        names["VRQ_CVDiskDriveFirmware"].insert(full(firmwarePath(f.serial)));
    for (size_t k = 0; k < classes.size(); k++) {
        ASSERT_EQ(r.statusOf("enumnames", static_cast<int>(k))["rc"], 0) << classes[k];
        // For the association classes this agreement between the two operations is all that is
        // checked in this loop; their ends are compared further down.
        EXPECT_EQ(r.paths("enumnames", static_cast<int>(k)), r.paths("enum", static_cast<int>(k))) << classes[k];
        // Asks with count first, because [] on a class without an entry would insert an empty set
        // and the comparison would then demand that the class has no instances.
        if (names.count(classes[k])) {
            EXPECT_EQ(r.paths("enumnames", static_cast<int>(k)), names[classes[k]]) << classes[k];
        }
    }

    // Associations: their references, one row per instance.
    using RefSet = std::set<std::string>;
    // Turns the k-th enum answer into a set of texts, so the order in which the broker returns the
    // links does not matter.
    auto refsOf = [&](int k) {
        RefSet s;
        for (const auto &i : r.items("enum", k))
            s.insert(refs(i["instance"]).dump());
        return s;
    };
    // Builds the text that refs(...).dump() gives for a link with these two ends. JSON objects
    // keep their keys sorted, so the order of the two roles in the call is free: "Dependent"
    // before "Antecedent" gives the same text as the reverse.
    auto two = [](const char *ra, const std::string &a, const char *rb, const std::string &b) {
        return json{{ra, a}, {rb, b}}.dump();
    };
    RefSet driveLinks;
    for (const auto &d : kC1Drives)
        driveLinks.insert(two("GroupComponent", full(kAS), "PartComponent", full(drivePath("PXYZ0A1234", d))));
    RefSet firmwareLinks;
    // Drive k is linked with firmware row k, which holds only because c1Firmware lists its rows in
    // the order of kC1Drives.
    for (size_t k = 0; k < kC1Drives.size(); k++)
        firmwareLinks.insert(two("Dependent", full(drivePath("PXYZ0A1234", kC1Drives[k])), "Antecedent",
                                 full(firmwarePath(firmware[k].serial))));
    std::map<std::string, RefSet> links = {
        {"VRQ_CVComputerSystemArraySystem", {two("GroupComponent", full(kCS), "PartComponent", full(kAS))}},
        {"VRQ_CVArraySystemArrayController", {two("GroupComponent", full(kAS), "PartComponent", full(kAC))}},
        {"VRQ_CVArraySystemDiskDrive", driveLinks},
        {"VRQ_CVStorageGroupHostedCollection", {two("Antecedent", full(kCS), "Dependent", full(kColl))}},
        {"VRQ_CVStorageSpecificCollectionArraySystem", {two("Collection", full(kColl), "Member", full(kAS))}},
        {"VRQ_CVDiskDriveDiskDriveFirmware", firmwareLinks},
    };
    for (size_t k = 0; k < classes.size(); k++)
        if (links.count(classes[k])) {
            EXPECT_EQ(refsOf(static_cast<int>(k)), links[classes[k]]) << classes[k];
        }

    // Element properties, through get.
    auto got = [&](int k) {
        // Uses EXPECT because ASSERT returns without a value and cannot stand in a lambda that
        // returns one. An empty answer gives a null value, which fails the caller's comparison
        // instead of reading items[0] out of range.
        auto items = r.items("get", k);
        EXPECT_EQ(items.size(), 1u) << k;
        return items.empty() ? json() : props(items[0]["instance"]);
    };
    // The array system is expected as operating properly although the fourth drive has failed and
    // the second is being rebuilt; the drive states do not show here, nor in the collection's
    // group status below.
    EXPECT_EQ(got(0), arraySystem("PXYZ0A1234", "Corvel in Slot 3", 2, 5, "Array is operating properly"));
    EXPECT_EQ(got(1), c1ArrayController());
    EXPECT_EQ(got(2), json::parse(R"({
      "InstanceID": ["string", "VRQ_CVStorageSpecificCollection-1"],
      "Caption": ["string", "Storage Array Consolidated Status"],
      "Description": ["string", "Storage Array Consolidated Status"],
      "ElementName": ["string", "Storage Array Consolidated Status"],
      "GroupOperationalStatus": ["uint16[]", [2]],
      "GroupStatusDescriptions": ["string[]", ["Storage Arrays are operating properly"]]})"));
    std::vector<DriveRow> drives = c1Drives();
    for (size_t k = 0; k < drives.size(); k++)
        EXPECT_EQ(got(static_cast<int>(3 + k)), driveInstance(drives[k])) << drives[k].deviceID;
    // The firmware follows the three single objects and the five drives, so row 0 is get number 8.
    for (size_t k = 0; k < firmware.size(); k++)
        EXPECT_EQ(got(static_cast<int>(3 + drives.size() + k)), firmwareInstance(firmware[k])) << firmware[k].serial;
    // The firmware links carry the installed state, the same on each.
    for (const auto &i : r.items("enum", static_cast<int>(classes.size() - 1))) {
        // These two properties are no references, so refs has dropped them and the link sets above
        // say nothing about them. A missing property reads as null from this copy and fails the
        // comparison.
        json p = props(i["instance"]);
        EXPECT_EQ(p["ElementSoftwareStatus"], json({"uint16[]", {2, 6}}));
        EXPECT_EQ(p["UpgradeCondition"], json({"uint16", 3}));
    }
    // The 13 existing elements have the indexes 0 to 12, so the two missing paths are 13 and 14.
    int missing = static_cast<int>(elements.size());
    EXPECT_EQ(r.statusOf("get", missing)["rc"], 6);
    EXPECT_EQ(r.statusOf("get", missing + 1)["rc"], 6);
}

// Runs a table of association commands, each with the set it must return, in one script. The
// expected sets are built first: everything for all objects linked to the array system, parts for
// those where it has the role GroupComponent.
TEST_F(Corvel, C1AssociatorsAndReferencesOfTheArraySystemBothWays)
{
    setFixture(fixture("C1"));
    std::set<std::string> allDrives;
    for (const auto &d : kC1Drives)
        allDrives.insert(full(drivePath("PXYZ0A1234", d)));
    // The connectivity objects of C1: two initiator ports and endpoints
    // (ports 1I and 2I), one target port and endpoint per drive path, the
    // driver identity.
    std::set<std::string> ports, endpoints;
    // Port and endpoint of one connector share the identifier, such as "PXYZ0A1234:1I", but the
    // port has it as DeviceID and the endpoint as Name.
    for (const char *port : {"1I", "2I"}) {
        ports.insert(full(std::string("VRQ_CVISASPort.CreationClassName=\"VRQ_CVISASPort\",DeviceID=\"PXYZ0A1234:") +
                          port + "\",SystemCreationClassName=\"VRQ_CVArraySystem\",SystemName=\"PXYZ0A1234\""));
        endpoints.insert(full(std::string("VRQ_CVISASSCSIProtocolEndpoint.CreationClassName=\"VRQ_CVISASSCSIProtocolEndpoint\","
                                          "Name=\"PXYZ0A1234:") +
                              port + "\",SystemCreationClassName=\"VRQ_CVArraySystem\",SystemName=\"PXYZ0A1234\""));
    }
    for (const auto &d : kC1Drives) {
        ports.insert(full("VRQ_CVTSASPort.CreationClassName=\"VRQ_CVTSASPort\",DeviceID=\"" + d +
                          ":0\",SystemCreationClassName=\"VRQ_CVArraySystem\",SystemName=\"PXYZ0A1234\""));
        endpoints.insert(full("VRQ_CVTSASSCSIProtocolEndpoint.CreationClassName=\"VRQ_CVTSASSCSIProtocolEndpoint\",Name=\"" +
                              d + ":0\",SystemCreationClassName=\"VRQ_CVArraySystem\",SystemName=\"PXYZ0A1234\""));
    }
    // Together with the insertions below this grows to 41 objects: 5 drives, 7 ports, 7 endpoints,
    // 9 storage-model objects and 13 others.
    std::set<std::string> everything = allDrives;
    everything.insert({full(kCS), full(kAC), full(kColl),
                       full("VRQ_CVSoftwareIdentityDriver.InstanceID=\"ORVQ:VRQ_CVSoftwareIdentityDriver:1\"")});
    everything.insert(ports.begin(), ports.end());
    everything.insert(endpoints.begin(), endpoints.end());
    // Only objects reached with the array system as GroupComponent belong here, 25 in the end. The
    // host, the collection, the endpoints, the packages and the firmware are linked through other
    // roles and go into everything alone.
    std::set<std::string> parts = allDrives;
    parts.insert(full(kAC));
    // The controller-level devices, packages and firmware of C1.
    const std::string dev = "\",SystemCreationClassName=\"VRQ_CVArraySystem\",SystemName=\"PXYZ0A1234\"";
    // The text in dev begins with the closing quote of the value before it, so each literal that
    // is joined to it leaves its last value open.
    const std::string daPort = full("VRQ_CVDAPort.CreationClassName=\"VRQ_CVDAPort\",DeviceID=\"PXYZ0A1234" + dev);
    const std::string protocolController =
        full("VRQ_CVSCSIProtocolController.CreationClassName=\"VRQ_CVSCSIProtocolController\",DeviceID=\"PXYZ0A1234" +
             dev);
    everything.insert({daPort, protocolController,
                       full("VRQ_CVSCSIProtocolEndpoint.CreationClassName=\"VRQ_CVSCSIProtocolEndpoint\","
                            "Name=\"PXYZ0A1234" +
                            dev),
                       full("VRQ_CVPortController.CreationClassName=\"VRQ_CVPortController\",DeviceID=\"PXYZ0A1234" + dev),
                       full("VRQ_CVFirmware.InstanceID=\"ORVQ:VRQ_CVFirmware-1\""),
                       full("VRQ_CVPhysicalPackage.CreationClassName=\"VRQ_CVPhysicalPackage\",Tag=\"PXYZ0A1234\"")});
    parts.insert({daPort, protocolController});
    parts.insert(ports.begin(), ports.end());
    // The enclosure's processor, and the carrier firmware of ZA10002 installed in the system.
    const std::string processor =
        full("VRQ_CVStorageEnclosureProcessor.CreationClassName=\"VRQ_CVStorageEnclosureProcessor\",Name=\"1-1\"");
    everything.insert({processor,
                       full("VRQ_CVVoskCarrierAppFirmware.InstanceID=\"ORVQ:VRQ_CVVoskCarrierAppFirmware-ZA10002\""),
                       full("VRQ_CVVoskCarrierBootldrFirmware.InstanceID=\"ORVQ:VRQ_CVVoskCarrierBootldrFirmware-"
                            "ZA10002\"")});
    parts.insert(processor);
    // The pools, extents and volumes of the storage model.
    for (const auto &p : corvel_storage::arraySystemParts(full)) {
        everything.insert(p);
        parts.insert(p);
    }
    struct Case {
        std::string command;
        // Which of the two forms applies depends on the operation in the command. An empty set is
        // a real expectation: the call must succeed and return nothing.
        std::set<std::string> want; // associated paths, or reference classes ("class:N")
    };
    std::string as = kAS;
    // In these filters role is the part played by the object asked about and resultRole the part
    // of the object at the other end. So role=PartComponent on the array system gives only the
    // host. The counts also check the sets: the unfiltered referencenames adds up to 43 links for
    // 41 objects, as some are linked by more than one class, and with role=GroupComponent it adds
    // up to 25, the size of parts.
    const std::vector<Case> cases = {
        {"associatornames " + as, everything},
        {"associatornames " + as + " assocClass=VRQ_CVComputerSystemArraySystem", {full(kCS)}},
        {"associatornames " + as + " resultClass=VRQ_ComputerSystem", {full(kCS)}},
        {"associatornames " + as + " resultClass=VRQ_CVDiskDrive", allDrives},
        {"associatornames " + as + " role=GroupComponent", parts},
        {"associatornames " + as + " role=PartComponent", {full(kCS)}},
        {"associatornames " + as + " role=Member resultRole=Collection", {full(kColl)}},
        {"associatornames " + as + " resultRole=GroupComponent", {full(kCS)}},
        {"associatornames " + as + " assocClass=VRQ_CVArraySystemDiskDrive role=PartComponent", {}},
        {"associators " + as + " resultClass=VRQ_ComputerSystem", {full(kCS)}},
        {"associators " + as + " assocClass=VRQ_CVArraySystemArrayController", {full(kAC)}},
        // From the other ends back to the array system.
        {"associatornames " + std::string(kCS) + " assocClass=VRQ_CVComputerSystemArraySystem", {full(kAS)}},
        {"associatornames " + std::string(kAC) + " resultRole=GroupComponent", {full(kAS)}},
        {"associatornames " + drivePath("PXYZ0A1234", kC1Drives[4]) + " resultClass=VRQ_CVArraySystem", {full(kAS)}},
        {"associatornames " + std::string(kColl) + " role=Collection", {full(kAS)}},
        // References: the association classes reached, with counts.
        {"referencenames " + as,
         {"VRQ_CVArraySystemArrayController:1", "VRQ_CVArraySystemDiskDrive:5", "VRQ_CVComputerSystemArraySystem:1",
          "VRQ_CVStorageSpecificCollectionArraySystem:1", "VRQ_CVArraySystemDAPort:1", "VRQ_CVArraySystemFirmware:1",
          "VRQ_CVArraySystemPortController:1", "VRQ_CVArraySystemSCSIProtocolController:1",
          "VRQ_CVArraySystemSCSIProtocolEndpoint:1", "VRQ_CVFirmwareArraySystem:1",
          "VRQ_CVPhysicalPackageArraySystem:1", "VRQ_CVArraySystemISASPort:2",
          "VRQ_CVArraySystemISASSCSIProtocolEndpoint:2", "VRQ_CVArraySystemTSASPort:5",
          "VRQ_CVArraySystemTSASSCSIProtocolEndpoint:5", "VRQ_CVElementSoftwareIdentityDriver:1",
          "VRQ_CVInstalledSoftwareIdentityDriver:1", "VRQ_CVArraySystemStorageEnclosureProcessor:1",
          "VRQ_CVVoskCarrierAppInstalledFirmwareIdentity:1", "VRQ_CVVoskCarrierBootldrInstalledFirmwareIdentity:1",
          "VRQ_CVArraySystemPrimordialPool:1", "VRQ_CVArraySystemStoragePool:1", "VRQ_CVArraySystemStorageExtent:5",
          "VRQ_CVArraySystemStorageVolume:2"}},
        {"referencenames " + as + " role=GroupComponent",
         {"VRQ_CVArraySystemArrayController:1", "VRQ_CVArraySystemDiskDrive:5", "VRQ_CVArraySystemDAPort:1",
          "VRQ_CVArraySystemSCSIProtocolController:1", "VRQ_CVArraySystemISASPort:2",
          "VRQ_CVArraySystemTSASPort:5", "VRQ_CVArraySystemStorageEnclosureProcessor:1",
          "VRQ_CVArraySystemPrimordialPool:1", "VRQ_CVArraySystemStoragePool:1", "VRQ_CVArraySystemStorageExtent:5",
          "VRQ_CVArraySystemStorageVolume:2"}},
        {"references " + as + " resultClass=VRQ_CVComputerSystemArraySystem", {"VRQ_CVComputerSystemArraySystem:1"}},
        {"references " + as + " resultClass=VRQ_CVComputerSystemArraySystem role=GroupComponent", {}},
        {"referencenames " + std::string(kCS) + " resultClass=VRQ_CVComputerSystemArraySystem",
         {"VRQ_CVComputerSystemArraySystem:1"}},
        {"references " + std::string(kCS) + " resultClass=VRQ_CVComputerSystemArraySystem role=GroupComponent",
         {"VRQ_CVComputerSystemArraySystem:1"}},
    };
    std::string script;
    for (const auto &c : cases)
        script += c.command + "\n";
    BrokerRun r = run(script);
    // Counts per operation how many cases have been read, since the answers are numbered within
    // each operation and not over the whole script.
    std::map<std::string, int> nth;
    for (const auto &c : cases) {
        // The operation is the text up to the first blank, so "associators" and "associatornames"
        // are counted apart.
        std::string op = c.command.substr(0, c.command.find(' '));
        int n = nth[op]++;
        ASSERT_EQ(r.statusOf(op, n)["rc"], 0) << c.command << "\n" << log();
        std::set<std::string> got;
        // A test for the prefix, which takes in both "references" and "referencenames".
        if (op.rfind("reference", 0) == 0) {
            std::map<std::string, int> count;
            // The path is either on the item itself or inside its instance, so both places are
            // handled and one loop serves both operations. Three links of a class X end up as
            // "X:3".
            for (const auto &i : r.items(op, n))
                count[(i.contains("path") ? i["path"] : i["instance"]["path"])["class"].get<std::string>()]++;
            for (const auto &k : count)
                got.insert(k.first + ":" + std::to_string(k.second));
        } else {
            got = r.paths(op, n);
        }
        // EXPECT lets the remaining cases run after a mismatch, and the command in the message
        // tells which one failed.
        EXPECT_EQ(got, c.want) << c.command;
    }
    // The host's instance came from the other provider through the broker.
    auto host = r.items("associators", 0);
    // Index 0 is the first "associators" case of the table, the one with
    // resultClass=VRQ_ComputerSystem; another such case placed before it would shift the index.
    // The size is asserted because the next line reads host[0].
    ASSERT_EQ(host.size(), 1u);
    EXPECT_TRUE(host[0]["instance"]["properties"].contains("PostedClassNames"));
}

} // namespace
} // namespace cvtest
