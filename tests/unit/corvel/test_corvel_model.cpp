// The array model: names and paths of the key helpers, the association
// descriptors, the array system's roll-up and Identify, the array
// controller's status table, the storage collection's roll-up and the drive
// firmware's key and absent properties.
#include "Associations.h"
#include "StoragePaths.h"
#include "VRQ_CVArrayController.h"
#include "VRQ_CVArraySystem.h"
#include "VRQ_CVDiskDriveFirmware.h"
#include "VRQ_CVStorageSpecificCollection.h"
#include "corvel_fixture.h"

#include <gtest/gtest.h>

using namespace CmpiCpp;
using json = nlohmann::json;

namespace {

// Passed to the objects built here, and also spelled out in the expected path strings. The key
// helpers take no namespace yet give the same "root/orvq", so a change here must go along with
// theirs and with the literals.
const std::string kNs = "root/orvq";

// Removal covers the whole string, not just its ends: " AB 12 " becomes "AB12". Besides the space,
// the cases take in tab, newline, vertical tab, form feed and carriage return. A string of nothing
// but spaces comes out empty, which physicalDiskID depends on for blank serials.
TEST(CorvelKeys, StripSpacesJoinsTheWords)
{
    const std::pair<std::string, std::string> cases[] = {
        {"", ""}, {"  ", ""}, {"a\tb c", "abc"}, {" AB 12 ", "AB12"}, {"x\n\v\f\ry", "xy"}, {"plain", "plain"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(VRQ::VRQCVUtil::stripSpaces(c.first), c.second) << "[" << c.first << "]";
}

// The tag is a prefix, "-PL", the eight Physloc bytes at two digits each, and the id: bytes 5, 0,
// 3 and five zeros with id 1 give "PCISLOT-PL0500030000000000-1". The name is the controller
// serial with its spaces kept, or the tag when the serial is empty or absent.
TEST(CorvelKeys, TagNameAndLocationByTheControllerRecord)
{
    CorvelLibrary lib;
    // Tag prefix and location text are chosen separately: {0, 0, 2, ...} has an EMBEDDED tag but
    // an External location. The two location helpers differ just for such external controllers,
    // where the plain one adds a second "External". A Physloc listed as unavailable, or one with
    // three bytes instead of eight, counts as unknown and its bytes are written as zeros, not
    // partly copied.
    struct Case {
        json data;
        int id;
        std::string tag, name, location, locationNoExternal;
    } cases[] = {
        {{{"Physloc", {5, 0, 3, 0, 0, 0, 0, 0}}, {"ControllerSerialNumber", " S 1 "}},
         1,
         "PCISLOT-PL0500030000000000-1",
         " S 1 ",
         "Corvel in Slot 3",
         "Corvel in Slot 3"},
        {{{"Physloc", {0, 0, 0, 0, 0, 0, 0, 0}}, {"ControllerSerialNumber", ""}},
         1,
         "EXTERNAL-PL0000000000000000-1",
         "EXTERNAL-PL0000000000000000-1",
         "Corvel External External",
         "Corvel External"},
        // Detail 0 but not the null location.
        {{{"Physloc", {0, 0, 2, 0, 0, 0, 0, 0}}},
         4,
         "EMBEDDED-PL0000020000000000-4",
         "EMBEDDED-PL0000020000000000-4",
         "Corvel External External",
         "Corvel External"},
        {{{"Physloc", {2, 0, 0, 0, 0, 0, 0, 0}}},
         2,
         "EMBEDDED-PL0200000000000000-2",
         "EMBEDDED-PL0200000000000000-2",
         "Corvel Embedded",
         "Corvel Embedded"},
        {{{"ControllerSerialNumber", "P9"}, {"unavailable", {"Physloc"}}, {"Physloc", {5, 0, 1, 0, 0, 0, 0, 0}}},
         3,
         "UNKNOWN-PL0000000000000000-3",
         "P9",
         "Corvel Unknown External",
         "Corvel Unknown External"},
        {{{"Physloc", {5, 0, 1}}},
         1,
         "UNKNOWN-PL0000000000000000-1",
         "UNKNOWN-PL0000000000000000-1",
         "Corvel Unknown External",
         "Corvel Unknown External"},
    };
    for (const auto &c : cases) {
        CorvelController *cv = lib.one(c.data);
        // Fatal on purpose, since the next line dereferences the pointer.
        ASSERT_TRUE(cv);
        CorvelControllerData d = cv->getCVData();
        EXPECT_EQ(VRQ::VRQCVUtil::getCVArraySystemTag(d, c.id), c.tag) << c.data.dump();
        EXPECT_EQ(VRQ::VRQCVUtil::getCVArraySystemName(d, c.id), c.name) << c.data.dump();
        EXPECT_EQ(VRQ::VRQCVUtil::getCVControllerHWLocation(d), c.location) << c.data.dump();
        EXPECT_EQ(VRQ::VRQCVUtil::getCVControllerHWLocationNoExternal(d), c.locationNoExternal) << c.data.dump();
        // The path's key is the name, not the tag, so a serial such as " S 1 " goes into it with
        // its spaces, while a controller without a serial is keyed by its tag.
        CmpiObjectPath p = VRQ::VRQCVUtil::getCVControllerPath(d, c.id);
        EXPECT_EQ(p.str(),
                  "//hosta/root/orvq:VRQ_CVArrayController.CreationClassName=\"VRQ_CVArrayController\",Name=\"" +
                      c.name + "\"");
    }
}

// physicalDiskID makes the device key, while the two match helpers decide whether a drive is the
// one meant by a serial, box and bay. Both favour the serial and turn to the position when there
// is none.
TEST(CorvelKeys, DriveIdentityAndMatching)
{
    // Model and serial are stripped and joined by a dash: "X 1" and " AB 12 " give "X1-AB12". A
    // serial that is blank once stripped gives way to id-box:bay, so id 2, box 1, bay 7 give
    // "2-1:7" and the model drops out. An empty model does not cause this; it just leaves "-S".
    const struct {
        int id;
        std::string model, serial;
        int box, bay;
        std::string deviceID;
    } ids[] = {
        {1, "X 1", " AB 12 ", 1, 1, "X1-AB12"},
        {2, "X 1", "", 1, 7, "2-1:7"},
        {2, "X 1", "   ", 1, 7, "2-1:7"},
        {1, "", "S", 0, 3, "-S"},
    };
    for (const auto &c : ids)
        EXPECT_EQ(VRQ::VRQCVUtil::physicalDiskID(c.id, c.model, c.serial, c.box, c.bay), c.deviceID);

    CorvelLibrary lib;
    // One drive with a serial and one without, in neighbouring bays of the same box, so that both
    // matching rules can be tried on the same controller.
    CorvelController *cv = lib.one({}, {{{"SerialNumber", "S1"}, {"EnclosureBoxNumber", 1}, {"Bay", 2}},
                                        {{"SerialNumber", ""}, {"EnclosureBoxNumber", 1}, {"Bay", 3}}});
    std::vector<CorvelPhysicalDisk> drives = cv->getAllPhysicalDisks();
    // The last three rows use the drive without a serial. Box and bay decide when both serials are
    // empty, so 1:3 matches and 1:4 does not. Asking for "S1" fails even at 1:3, because a known
    // serial is never matched to a drive that lacks one.
    const struct {
        size_t drive;
        std::string serial;
        int box, bay;
        bool match;
    } matches[] = {
        {0, "S1", 9, 9, true},  // a serial matches in any box and bay
        {0, "S2", 1, 2, false}, // another serial at the same place does not
        {0, "", 1, 2, false},   // an empty serial never matches a drive with one
        {1, "", 1, 3, true},    {1, "", 1, 4, false}, {1, "S1", 1, 3, false},
    };
    for (const auto &m : matches) {
        EXPECT_EQ(VRQ::VRQCVUtil::_matchPhysicalDisk(drives[m.drive], m.serial, m.box, m.bay), m.match)
            << m.drive << " " << m.serial << " " << m.box << ":" << m.bay;
        // The same serial, box and bay go through the storage path variant, which must give the
        // same answer; otherwise a drive could be found by one lookup and missed by the other.
        VRQ::StoragePath entry;
        entry.serialNum = m.serial;
        entry.enclosureBoxNumber = m.box;
        entry.bay = m.bay;
        EXPECT_EQ(VRQ::VRQCVUtil::isPhysicalDiskStoragePath(drives[m.drive], entry), m.match) << "disk-path entry";
    }
}

// Both keys are the controller id and the box number joined by a dash, here 0 and 3 as "0-3". The
// enclosure carries it under Tag and its processor under Name, so the class and key name tell the
// two paths apart.
TEST(CorvelKeys, EnclosurePathsCarryControllerAndBox)
{
    CorvelLibrary lib;
    // The arguments of one() are the controller record, physical drives, logical drives and
    // enclosures, in that order; the empty arrays hold the places of the two drive lists.
    CorvelController *cv = lib.one({}, json::array(), json::array(), {{{"EnclosureBoxNumber", 3}}});
    CorvelEnclosure e = cv->getAllEnclosures().at(0);
    EXPECT_EQ(VRQ::VRQCVUtil::getCVEnclosurePath(0, e).str(),
              "//hosta/root/orvq:VRQ_CVStorageEnclosure.CreationClassName=\"VRQ_CVStorageEnclosure\",Tag=\"0-3\"");
    EXPECT_EQ(VRQ::VRQCVUtil::getCVEnclosureProcessorPath(0, e).str(),
              "//hosta/root/orvq:VRQ_CVStorageEnclosureProcessor.CreationClassName=\"VRQ_CVStorageEnclosureProcessor\","
              "Name=\"0-3\"");
}

// The address is written in lower-case hex with fixed widths: domain 10 becomes 000a, bus 171
// becomes ab, device 3 becomes 03, and function 1 stays a single digit after the dot.
TEST(CorvelKeys, PCIDevicePathFormatsTheAddress)
{
    CorvelLibrary lib;
    CorvelController *cv =
        lib.one({{"PCIInfo", {{"boardID", 1}, {"domain", 10}, {"bus", 171}, {"device", 3}, {"function", 1}}}});
    CmpiObjectPath p = VRQ::VRQCVUtil::getPCIDevicePath(cv->getCVData());
    EXPECT_EQ(static_cast<std::string>(p.getKey("DeviceID")), "ORVQ:VRQ_PCIDevice:000a:ab:03.1");
    // A record without PCIInfo gets a fixed text in place of the address. Zeros would look like a
    // real device at 0000:00:00.0.
    cv = lib.one({});
    EXPECT_EQ(static_cast<std::string>(VRQ::VRQCVUtil::getPCIDevicePath(cv->getCVData()).getKey("DeviceID")),
              "ORVQ:VRQ_PCIDevice:NO PCI DATA");
}

// One row of the association table. The std::function hides the concrete class, so a single loop
// can build and check them through TwoEndedAssociation. Key names are listed in the order the path
// must hold them, and firstIsA says which constructor end is stored under the first.
struct DescriptorCase {
    // Returns a new object that the caller owns; the loop puts it straight into a unique_ptr.
    std::function<VRQ::TwoEndedAssociation *(Logger &, VRQ::AssociationEnd, VRQ::AssociationEnd)> make;
    const char *className;
    const char *firstKey, *secondKey;
    bool firstIsA;
};

// T occurs in the lambda body but in no parameter, so it can't be deduced and each row has to name
// its class explicitly. The class is given again as text because the test compares it with the
// name in the path.
template <class T>
DescriptorCase row(const char *cls, const char *first, const char *second, bool firstIsA)
{
    return {[](Logger &log, VRQ::AssociationEnd a, VRQ::AssociationEnd b) -> VRQ::TwoEndedAssociation * {
                // The 12 is the device number that VRQ_CVSCSIProtocolControllerStorageVolume
                // takes. Passing it to all rows lets one lambda serve the whole table, so a class
                // added there must accept a fifth argument too, even if it has no use for it.
                return new T(log, kNs, std::move(a), std::move(b), 12);
            },
            cls, first, second, firstIsA};
}

// Checks the path, the lookup from either end and the leading instance property of each class.
// Where the flag is false, the first key names the second constructor end:
// VRQ_CVPhysicalPackageArraySystem built from A and B has B as Dependent and A as Antecedent.
TEST(CorvelAssociations, EachClassHasItsRolesInKeyOrder)
{
    using namespace VRQ;
    // Class, first key, second key, whether end A holds the first key.
    const std::vector<DescriptorCase> cases = {
        row<VRQ_CVComputerSystemArraySystem>("VRQ_CVComputerSystemArraySystem", "GroupComponent", "PartComponent",
                                             true),
        row<VRQ_CVPhysicalPackageArraySystem>("VRQ_CVPhysicalPackageArraySystem", "Dependent", "Antecedent", false),
        row<VRQ_CVProductPhysicalPackage>("VRQ_CVProductPhysicalPackage", "GroupComponent", "PartComponent", true),
        row<VRQ_CVPhysicalPackagePortController>("VRQ_CVPhysicalPackagePortController", "Dependent", "Antecedent",
                                                 false),
        row<VRQ_CVArraySystemPortController>("VRQ_CVArraySystemPortController", "SameElement", "SystemElement", true),
        row<VRQ_CVArrayControllerPhysicalPackageArrayController>("VRQ_CVArrayControllerPhysicalPackageArrayController",
                                                                 "Dependent", "Antecedent", false),
        row<VRQ_CVComputerSystemPortController>("VRQ_CVComputerSystemPortController", "GroupComponent", "PartComponent",
                                                true),
        row<VRQ_CVArraySystemArrayController>("VRQ_CVArraySystemArrayController", "GroupComponent", "PartComponent",
                                              true),
        row<VRQ_CVPhysicalPackageArrayControllerPhysicalPackage>("VRQ_CVPhysicalPackageArrayControllerPhysicalPackage",
                                                                 "PartComponent", "GroupComponent", false),
        row<VRQ_CVPhysicalPackageArraySystemLocation>("VRQ_CVPhysicalPackageArraySystemLocation", "PhysicalLocation",
                                                      "Element", false),
        row<VRQ_CVArrayControllerPhysicalPackageArrayControllerLocation>(
            "VRQ_CVArrayControllerPhysicalPackageArrayControllerLocation", "PhysicalLocation", "Element", false),
        row<VRQ_CVArraySystemDAPort>("VRQ_CVArraySystemDAPort", "GroupComponent", "PartComponent", true),
        row<VRQ_CVDAPortSCSIProtocolEndpoint>("VRQ_CVDAPortSCSIProtocolEndpoint", "Dependent", "Antecedent", false),
        row<VRQ_CVArraySystemSCSIProtocolEndpoint>("VRQ_CVArraySystemSCSIProtocolEndpoint", "Antecedent", "Dependent",
                                                   true),
        row<VRQ_CVArraySystemSCSIProtocolController>("VRQ_CVArraySystemSCSIProtocolController", "GroupComponent",
                                                     "PartComponent", true),
        row<VRQ_CVSCSIProtocolEndpointSCSIProtocolController>("VRQ_CVSCSIProtocolEndpointSCSIProtocolController",
                                                              "AvailableSAP", "ManagedElement", true),
        row<VRQ_CVArraySystemFirmware>("VRQ_CVArraySystemFirmware", "System", "InstalledSoftware", true),
        row<VRQ_CVFirmwareArraySystem>("VRQ_CVFirmwareArraySystem", "Dependent", "Antecedent", false),
        row<VRQ_CVArraySystemStorageVolume>("VRQ_CVArraySystemStorageVolume", "GroupComponent", "PartComponent", true),
        row<VRQ_CVSCSIProtocolControllerStorageVolume>("VRQ_CVSCSIProtocolControllerStorageVolume", "Dependent",
                                                       "Antecedent", false),
        row<VRQ_CVStorageVolumeStorageSetting>("VRQ_CVStorageVolumeStorageSetting", "ManagedElement", "SettingData",
                                               true),
        row<VRQ_CVStorageSpecificCollectionArraySystem>("VRQ_CVStorageSpecificCollectionArraySystem", "Member",
                                                        "Collection", false),
        row<VRQ_CVStorageGroupHostedCollection>("VRQ_CVStorageGroupHostedCollection", "Antecedent", "Dependent", true),
        row<VRQ_CVArraySystemDiskDrive>("VRQ_CVArraySystemDiskDrive", "GroupComponent", "PartComponent", true),
        row<VRQ_CVDiskDriveDiskDriveFirmware>("VRQ_CVDiskDriveDiskDriveFirmware", "Dependent", "Antecedent", true),
        // Enclosures and the physical side of drives.
        row<VRQ_CVPhysicalPackageStorageEnclosure>("VRQ_CVPhysicalPackageStorageEnclosure", "PartComponent",
                                                   "GroupComponent", false),
        row<VRQ_CVStorageEnclosureEnclosureLocation>("VRQ_CVStorageEnclosureEnclosureLocation", "PhysicalLocation",
                                                     "Element", false),
        row<VRQ_CVStorageEnclosureStorageEnclosureProcessor>("VRQ_CVStorageEnclosureStorageEnclosureProcessor",
                                                             "Dependent", "Antecedent", false),
        row<VRQ_CVArraySystemStorageEnclosureProcessor>("VRQ_CVArraySystemStorageEnclosureProcessor", "GroupComponent",
                                                        "PartComponent", true),
        row<VRQ_CVStorageEnclosureProcessorEnclosureFirmware>("VRQ_CVStorageEnclosureProcessorEnclosureFirmware",
                                                              "Dependent", "Antecedent", true),
        row<VRQ_CVDriveCageDriveCageLocation>("VRQ_CVDriveCageDriveCageLocation", "PhysicalLocation", "Element",
                                              false),
        row<VRQ_CVStorageEnclosureDriveCage>("VRQ_CVStorageEnclosureDriveCage", "PartComponent", "GroupComponent",
                                             false),
        row<VRQ_CVDriveCageDiskPhysicalPackage>("VRQ_CVDriveCageDiskPhysicalPackage", "PartComponent",
                                                "GroupComponent", false),
        row<VRQ_CVDiskPhysicalPackageDiskDrive>("VRQ_CVDiskPhysicalPackageDiskDrive", "Dependent", "Antecedent",
                                                false),
        row<VRQ_CVDiskPhysicalPackageDiskDriveLocation>("VRQ_CVDiskPhysicalPackageDiskDriveLocation",
                                                        "PhysicalLocation", "Element", false),
        row<VRQ_CVVoskCarrierAppElementFirmwareIdentity>("VRQ_CVVoskCarrierAppElementFirmwareIdentity", "Dependent",
                                                         "Antecedent", true),
        row<VRQ_CVVoskCarrierAppInstalledFirmwareIdentity>("VRQ_CVVoskCarrierAppInstalledFirmwareIdentity", "System",
                                                           "InstalledSoftware", true),
        row<VRQ_CVVoskCarrierBootldrElementFirmwareIdentity>("VRQ_CVVoskCarrierBootldrElementFirmwareIdentity",
                                                             "Dependent", "Antecedent", true),
        row<VRQ_CVVoskCarrierBootldrInstalledFirmwareIdentity>("VRQ_CVVoskCarrierBootldrInstalledFirmwareIdentity",
                                                               "System", "InstalledSoftware", true),
    };
    CorvelLibrary lib;
    // The associations are given pointers to the first two ends, which are declared outside the
    // loop and so outlive each of them. The third is never handed to an association and serves as
    // the stranger in the lookup checks.
    End a(lib.log, "A"), b(lib.log, "B"), other(lib.log, "C");
    for (const auto &c : cases) {
        std::unique_ptr<TwoEndedAssociation> assoc(c.make(lib.log, &a, &b));
        CmpiObjectPath p = assoc->getPath();
        EXPECT_EQ(p.getClassName().str(), c.className);
        EXPECT_EQ(p.getHost().str(), "hosta");
        // Stops the test if the count is wrong, because the keys are then read by index.
        ASSERT_EQ(p.getKeys().size(), 2u) << c.className;
        EXPECT_EQ(p.getKeys()[0].first.str(), c.firstKey) << c.className;
        EXPECT_EQ(p.getKeys()[1].first.str(), c.secondKey) << c.className;
        // Comparing the value as well as the key name catches a class whose ends are swapped; the
        // names alone would still be right.
        CmpiObjectPath first = c.firstIsA ? a.getPath() : b.getPath();
        EXPECT_TRUE(static_cast<CmpiObjectPath>(p.getKeys()[0].second) == first) << c.className;
        // Given one end, the association answers with the other, in both directions. A path that
        // is neither end gets an empty path instead of an error, and that includes the
        // association's own path.
        EXPECT_TRUE(assoc->getAssociatedPath(a.getPath()) == b.getPath()) << c.className;
        EXPECT_TRUE(assoc->getAssociatedPath(b.getPath()) == a.getPath()) << c.className;
        EXPECT_TRUE(assoc->getAssociatedPath(other.getPath()).empty()) << c.className;
        EXPECT_TRUE(assoc->getAssociatedPath(p).empty()) << c.className;
        // The instance must start with the same key as the path, so the order is tested here as
        // well; at() throws if there are no properties.
        CmpiInstance i = assoc->getInstance();
        EXPECT_EQ(i.getProperties().at(0).first.str(), c.firstKey) << c.className;
    }
}

// Covers what single classes add to the two keys, and an end given as a finished path instead of a
// pointer to an object.
TEST(CorvelAssociations, ExtrasAndTheHostPathEnd)
{
    using namespace VRQ;
    CorvelLibrary lib;
    End a(lib.log, "A"), b(lib.log, "B");
    // Builds a fresh association per number, since the value is fixed at construction.
    // DeviceNumber is read as a string in plain decimal without padding: 12 gives "12", and 0
    // gives "0", not a missing property.
    auto number = [&](unsigned lun) {
        VRQ_CVSCSIProtocolControllerStorageVolume v(lib.log, kNs, &a, &b, lun);
        return static_cast<std::string>(v.getInstance().getProperty("DeviceNumber"));
    };
    EXPECT_EQ(number(0), "0");
    EXPECT_EQ(number(12), "12");
    // Built without the fifth argument that the table passes, so that argument must stay optional
    // for this class and for the storage setting below.
    VRQ_CVFirmwareArraySystem fw(lib.log, kNs, &a, &b);
    CmpiArray status = fw.getInstance().getProperty("ElementSoftwareStatus");
    // Both the length and the order of the two status values are fixed, and the indexed reads
    // below need the length to be right.
    ASSERT_EQ(status.getSize(), 2u);
    EXPECT_EQ(static_cast<CMPIUint16>(status.getElementAt(0)), 2);
    EXPECT_EQ(static_cast<CMPIUint16>(status.getElementAt(1)), 6);
    EXPECT_EQ(static_cast<CMPIUint16>(fw.getInstance().getProperty("UpgradeCondition")), 3);
    VRQ_CVStorageVolumeStorageSetting vs(lib.log, kNs, &a, &b);
    EXPECT_EQ(static_cast<CMPIUint16>(vs.getInstance().getProperty("IsCurrent")), 1);
    EXPECT_EQ(static_cast<CMPIUint16>(vs.getInstance().getProperty("IsDefault")), 1);

    // The host path keeps its own host and namespace; the copy outlives the
    // creator's path.
    auto host = std::make_unique<CmpiObjectPath>("root/cimv2", "VRQ_ComputerSystem");
    host->setHost("hostb");
    host->addKey("Name", "hostb");
    // The comparison copy has to be taken before the reset below, which destroys the path it comes
    // from.
    CmpiObjectPath expected = *host;
    VRQ_CVComputerSystemArraySystem cs(lib.log, kNs, *host, &b);
    host.reset();
    EXPECT_TRUE(cs.getAssociatedPath(b.getPath()) == expected);
    // The string is compared too because it spells out host and namespace, which must stay "hostb"
    // and "root/cimv2" and not take on those of the association.
    EXPECT_EQ(cs.getAssociatedPath(b.getPath()).str(), expected.str());
    EXPECT_TRUE(cs.getAssociatedPath(expected) == b.getPath());
}

// The array system starts at 2 and is raised by its controller, drives and enclosures: 2 is proper
// operation, 3 a non-failure problem, 6 a failure. The text names the part behind the result.
TEST(CorvelArraySystem, RollUpByControllerDrivesAndEnclosures)
{
    // Raw codes differ by part. Status 3 on a physical drive gives 3, while on a logical drive it
    // gives 6, as PersistingStatusKeepsItsFirstText shows. Controller status 0 is a failure, but 4
    // or a missing value leaves 2. In the row with all three parts, the drive raises the result to
    // 3, the logical drive to 6, and the enclosure's own failure then replaces the text.
    struct Case {
        json data, physical, logical, enclosures;
        int status;
        std::string text;
    } cases[] = {
        {{{"ControllerOperationalStatus", 1}},
         json::array(),
         json::array(),
         json::array(),
         2,
         "Array is operating properly"},
        {{{"ControllerOperationalStatus", 0}}, json::array(), json::array(), json::array(), 6, "Controller Failure"},
        {{{"ControllerOperationalStatus", 4}},
         json::array(),
         json::array(),
         json::array(),
         2,
         "Array is operating properly"},
        {json::object(),
         json::array(),
         {{{"SerialNumber", "L"}, {"Status", 32772}}},
         json::array(),
         3,
         "Logical Drive Non-Failure Problem"},
        {{{"ControllerOperationalStatus", 2}},
         json::array(),
         {{{"SerialNumber", "L"}, {"Status", 0}}},
         json::array(),
         3,
         "Controller Non-Failure Problem"},
        {{{"ControllerOperationalStatus", 1}},
         {{{"SerialNumber", "D"}, {"Status", 3}}},
         json::array(),
         json::array(),
         3,
         "Physical Drive Non-Failure Problem"},
        {{{"ControllerOperationalStatus", 1}},
         {{{"SerialNumber", "D"}, {"Status", 32773}}},
         json::array(),
         json::array(),
         2,
         "Array is operating properly"},
        // A failure is never lowered; a later failure replaces its text.
        {{{"ControllerOperationalStatus", 1}},
         {{{"SerialNumber", "D"}, {"Status", 3}}},
         {{{"SerialNumber", "L"}, {"Status", 3}}},
         {{{"EnclosureBoxNumber", 1}, {"OverallStatus", 6}}},
         6,
         "Storage Enclosure Failure"},
        {{{"ControllerOperationalStatus", 1}},
         json::array(),
         {{{"SerialNumber", "L"}, {"Status", 1}}},
         {{{"EnclosureBoxNumber", 1}, {"OverallStatus", 3}}},
         3,
         "Storage Enclosure Non-Failure Problem"},
    };
    for (const auto &c : cases) {
        // A new library and array system per row, so that no status or text carries over; the
        // roll-up depends on the previous status.
        CorvelLibrary lib;
        CorvelController *cv = lib.one(c.data, c.physical, c.logical, c.enclosures);
        VRQ::VRQ_CVArraySystem as(lib.log, kNs, 1, cv);
        // The constructor sets 2 without consulting the parts, even for a failed controller. The
        // roll-up happens in manageDynamic, so a caller reading the status earlier sees the
        // starting value.
        EXPECT_EQ(as.getLastStatus(), 2);
        as.manageDynamic(false, CmpiContext());
        EXPECT_EQ(as.getLastStatus(), c.status) << c.data.dump() << c.logical.dump();
        EXPECT_EQ(as.getLastStatusDescription(), c.text) << c.data.dump() << c.logical.dump();
    }
}

// Both passes end at 6, though for different reasons: first the controller, then a logical drive.
// As the number has not changed, the stored description stays, so it may name a part that has
// since recovered.
TEST(CorvelArraySystem, PersistingStatusKeepsItsFirstText)
{
    CorvelLibrary lib;
    CorvelController *cv = lib.one({{"ControllerOperationalStatus", 3}});
    VRQ::VRQ_CVArraySystem as(lib.log, kNs, 1, cv);
    as.manageDynamic(true, CmpiContext());
    EXPECT_EQ(as.getLastStatusDescription(), "Controller Failure");
    // The array system still holds the pointer from the first call and is not told of the new one.
    // The test relies on one() putting the new record behind that same controller.
    cv = lib.one({{"ControllerOperationalStatus", 1}}, json::array(), {{{"SerialNumber", "L"}, {"Status", 3}}});
    as.manageDynamic(true, CmpiContext());
    EXPECT_EQ(as.getLastStatus(), 6);
    EXPECT_EQ(as.getLastStatusDescription(), "Controller Failure");
    std::string log = lib.logText();
    // This line comes from the first pass, which went from 2 to 6. The "Send" line goes with the
    // true passed as first argument to manageDynamic.
    EXPECT_NE(log.find("Array System status changed. Old: 2 New 6"), std::string::npos);
    EXPECT_NE(log.find("Send Array System Status changed indication"), std::string::npos);
}

// A call succeeds with 0 if the method is Identify in any letter case and Duration is a 32-bit
// unsigned number. A wrong type, argument name or method name gives 17.
TEST(CorvelArraySystem, IdentifyCodes)
{
    CorvelLibrary lib;
    CorvelController *cv = lib.one({}, {{{"SerialNumber", "D1"}}, {{"SerialNumber", "D2"}}});
    VRQ::VRQ_CVArraySystem as(lib.log, kNs, 1, cv);
    // Takes CmpiData so that the integer type of the value is kept. That is why 30 is accepted as
    // CMPIUint32 and refused as CMPIUint16.
    auto args = [](const char *name, const CmpiData &v) {
        CmpiArgs a;
        a.setArg(name, v);
        return a;
    };
    EXPECT_EQ(as.invokeMethod("Identify", args("Duration", CMPIUint32(30))), 0);
    EXPECT_EQ(as.invokeMethod("identify", args("Duration", CMPIUint32(4294967295u))), 0); // names ignore case
    EXPECT_EQ(as.invokeMethod("Identify", args("Duration", CMPIUint16(30))), 17);
    EXPECT_EQ(as.invokeMethod("Identify", args("Other", CMPIUint32(30))), 17);
    EXPECT_EQ(as.invokeMethod("Blink", args("Duration", CMPIUint32(30))), 17);
    // The library side writes one JSON object per line. Empty lines are skipped because
    // json::parse throws on empty input.
    std::vector<json> journal;
    for (const auto &l : vtest::split_lines(vtest::read_file(lib.dir / "identify.jsonl")))
        if (!l.empty())
            journal.push_back(json::parse(l));
    // Two entries for five calls: the refused calls must return before anything reaches the
    // drives.
    ASSERT_EQ(journal.size(), 2u);
    // The requested duration is multiplied by ten on its way to the library, so 30 arrives as 300.
    // One request covers both drives of the controller.
    EXPECT_EQ(journal[0]["duration"], 300);
    EXPECT_EQ(journal[0]["drives"], json({"D1", "D2"}));
    EXPECT_EQ(journal[1]["duration"], 4294967295u); // the product saturates at 32 bits
    EXPECT_NE(lib.logText().find(":invokeMethod Identify, failed to extract Duration arg"), std::string::npos);
}

// The controller has its own table, apart from the array system's roll-up: status 4 is Unknown
// with 0 here, yet leaves the array system at 2. Codes outside the table, such as 9, and a missing
// status are Unknown as well.
TEST(CorvelArrayController, OperationalStatusTable)
{
    const struct {
        json data;
        int health, status;
        const char *text;
    } cases[] = {
        {{{"ControllerOperationalStatus", 1}}, 5, 2, "Array controller is operating properly"},
        {{{"ControllerOperationalStatus", 2}}, 10, 3, "Array controller Degraded"},
        {{{"ControllerOperationalStatus", 3}}, 20, 6, "Array controller Failed"},
        {{{"ControllerOperationalStatus", 4}}, 0, 0, "Array controller Unknown"},
        {{{"ControllerOperationalStatus", 9}}, 0, 0, "Array controller Unknown"},
        {json::object(), 0, 0, "Array controller Unknown"},
    };
    for (const auto &c : cases) {
        CorvelLibrary lib;
        VRQ::VRQ_CVArrayController ac(lib.log, kNs, 1, lib.one(c.data));
        // No manageDynamic call comes first, so getInstance has to work out the status from the
        // controller record by itself.
        CmpiInstance i = ac.getInstance();
        EXPECT_EQ(static_cast<CMPIUint16>(i.getProperty("HealthState")), c.health) << c.data.dump();
        CmpiArray os = i.getProperty("OperationalStatus");
        EXPECT_EQ(static_cast<CMPIUint16>(os.getElementAt(0)), c.status) << c.data.dump();
        // StatusDescriptions runs parallel to OperationalStatus: element 0 of one explains element
        // 0 of the other.
        CmpiArray sd = i.getProperty("StatusDescriptions");
        EXPECT_EQ(static_cast<std::string>(sd.getElementAt(0)), c.text) << c.data.dump();
        // The Name property and the path's key must agree, or a client could not get from the
        // instance back to its path.
        EXPECT_EQ(static_cast<std::string>(i.getProperty("Name")), ac.getPath().getKey("Name").str());
    }
}

TEST(CorvelArrayController, EncryptionStatusEntries)
{
    // Entries are taken up to the first zero, so {3, 0, 5} gives {3}. A leading zero is kept as
    // the sole entry, and an empty list also becomes {0}, so the property has at least one element
    // in each case. Eight non-zero entries are all kept, with no closing zero needed.
    const std::pair<json, std::vector<CMPIUint16>> cases[] = {
        {{3, 0, 5}, {3}},
        {{0, 4}, {0}},
        {{1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
        {json::array(), {0}},
    };
    for (const auto &c : cases) {
        CorvelLibrary lib;
        VRQ::VRQ_CVArrayController ac(lib.log, kNs, 1, lib.one({{"EncryptionStatus", c.first}}));
        CmpiArray a = ac.getInstance().getProperty("EncryptionStatus");
        std::vector<CMPIUint16> got;
        for (CMPICount k = 0; k < a.getSize(); k++)
            got.push_back(static_cast<CMPIUint16>(a.getElementAt(k)));
        EXPECT_EQ(got, c.second) << c.first.dump();
    }
}

// The group status is the highest among the array systems: controllers 1, 2, 1 give 2, 3, 2 and so
// 3, while 2 and 3 give 3 and 6 and so 6. With no array systems it is 2.
TEST(CorvelCollection, WorstOfTheArraySystems)
{
    struct Case {
        std::vector<int> controllerStatus; // of each array system's controller
        int group;
    } cases[] = {
        {{1, 2, 1}, 3}, {{2, 3}, 6}, {{0}, 6}, {{}, 2}, {{1}, 2},
    };
    for (const auto &c : cases) {
        // Declared before the systems so that it is destroyed after them, as they use its loggers
        // and controllers. Holding the libraries by unique_ptr keeps their addresses steady while
        // the vector grows.
        std::vector<std::unique_ptr<CorvelLibrary>> libs;
        std::vector<std::unique_ptr<VRQ::VRQ_CVArraySystem>> systems;
        // Plain pointers for the call below; ownership stays with the vector above.
        std::vector<VRQ::VRQ_CVArraySystem *> list;
        for (int s : c.controllerStatus) {
            libs.emplace_back(new CorvelLibrary);
            systems.emplace_back(new VRQ::VRQ_CVArraySystem(libs.back()->log, kNs, 1,
                                                            libs.back()->one({{"ControllerOperationalStatus", s}})));
            // Must come before the collection's own pass, which goes by the status each system
            // last worked out. Without it they would all still be at their starting 2.
            systems.back()->manageDynamic(false, CmpiContext());
            list.push_back(systems.back().get());
        }
        CorvelLibrary lib;
        VRQ::VRQ_CVStorageSpecificCollection coll(lib.log, kNs);
        coll.manageDynamic(false, CmpiContext(), list);
        CmpiArray g = coll.getInstance().getProperty("GroupOperationalStatus");
        EXPECT_EQ(static_cast<CMPIUint16>(g.getElementAt(0)), c.group);
    }
}

// Going from the starting state to 3 is logged as "bad" with the new value alone; the return to 2
// is logged as a change with old and new. Each time the array system is refreshed before the
// collection, or the collection would see the earlier status.
TEST(CorvelCollection, ChangesAreLoggedFirstAsBadThenAsChange)
{
    CorvelLibrary lib;
    CorvelController *cv = lib.one({{"ControllerOperationalStatus", 2}});
    VRQ::VRQ_CVArraySystem as(lib.log, kNs, 1, cv);
    VRQ::VRQ_CVStorageSpecificCollection coll(lib.log, kNs);
    as.manageDynamic(false, CmpiContext());
    coll.manageDynamic(false, CmpiContext(), {&as});
    // The result is dropped because the array system reads the new record through the pointer it
    // already has.
    lib.one({{"ControllerOperationalStatus", 1}});
    as.manageDynamic(false, CmpiContext());
    coll.manageDynamic(false, CmpiContext(), {&as});
    coll.manageDynamic(false, CmpiContext(), {&as});
    std::string log = lib.logText();
    EXPECT_NE(log.find("Controller Operational Status bad, 3"), std::string::npos);
    EXPECT_NE(log.find("Controller Operational Status change, Old: 3 New: 2"), std::string::npos);
    // The passes used false as first argument, so the changes are logged but no indication is
    // sent.
    EXPECT_EQ(log.find("Send Controller"), std::string::npos);
    EXPECT_EQ(coll.getPath().str(),
              "//hosta/root/orvq:VRQ_CVStorageSpecificCollection.InstanceID=\"VRQ_CVStorageSpecificCollection-1\"");
}

} // namespace

// The key is built from the serial with its spaces removed, so " ZA1 2B3 " ends the id as
// "ZA12B3". Path and instance have different needs: the path can be built after the drive is gone,
// the instance can't.
TEST(CorvelDiskDriveFirmware, StrippedKeyEmptyModelAndRecordGone)
{
    CorvelLibrary lib;
    CorvelController *cv = lib.one({}, {{{"SerialNumber", " ZA1 2B3 "}, {"Model", ""}, {"FirmWareRevision", ""}}});
    // A copy, so it stays valid when the controller's snapshot is emptied further down.
    CorvelPhysicalDisk record = cv->lastAllPhysicalDisks()[0];
    VRQ::VRQ_CVDiskDriveFirmware fw(lib.log, kNs, 1, record, cv);
    const std::string id = "ORVQ:VRQ_CVDiskDriveFirmware-ZA12B3";
    EXPECT_EQ(static_cast<std::string>(fw.getPath().getKey("InstanceID")), id);
    CmpiInstance i = fw.getInstance();
    CmpiArray targets = i.getProperty("TargetTypes");
    ASSERT_EQ(targets.getSize(), 1u); // the empty model as one empty string
    EXPECT_EQ(static_cast<std::string>(targets.getElementAt(0)), "");
    // An empty revision leaves the version properties out altogether, whereas the empty model
    // above still yields an element. Clients must therefore test for presence before reading
    // these.
    for (const char *absent :
         {"IdentityInfoType", "IdentityInfoValue", "Manufacturer", "VersionString", "MajorVersion", "MinorVersion"})
        EXPECT_FALSE(i.hasProperty(absent)) << absent;

    // The drive leaves the snapshot: the path still answers, the instance
    // fails with 100.
    cv->setLastAllPhysicalDisks({});
    EXPECT_EQ(static_cast<std::string>(fw.getPath().getKey("InstanceID")), id);
    const char text[] = "getInstance, findPhysicalDiskInVector could not find drive based on serial #";
    try {
        fw.getInstance();
        // Without this the test would pass if getInstance returned normally, since the checks sit
        // in the handler.
        ADD_FAILURE() << "no failure";
    } catch (const CmpiStatus &e) {
        EXPECT_EQ(e.getRC(), CMPI_RC_ERROR_SYSTEM);
        EXPECT_EQ(e.getMsg(), text);
    }
    // The failure is both thrown and logged with the same text, so the two have to be changed
    // together.
    EXPECT_NE(lib.logText().find(text), std::string::npos);
}
