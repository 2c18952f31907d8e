// The connectivity classes and views of the array model: identifiers of the
// SAS ports and endpoints, the association descriptors, the
// initiator-target-unit path for each of its roles, the cache pair's owned
// ends, the driver's version text, and the views' tables.
#include "Associations.h"
#include "ORVC_CVBattery.h"
#include "ORVC_CVController.h"
#include "ORVC_CVStorageExtent.h"
#include "ORVC_CVStorageVolume.h"
#include "VRQ_CVISASPort.h"
#include "VRQ_CVSCSIInitiatorTargetLogicalUnitPath.h"
#include "VRQ_CVSoftwareIdentityDriver.h"
#include "VRQ_CVTSASPort.h"
#include "corvel_fixture.h"

#include <gtest/gtest.h>

using namespace CmpiCpp;
using json = nlohmann::json;
using VRQ::CmpiManagedInstance;

namespace {

// Builds handlers directly over small fixtures and compares their keys, paths and properties with
// expected values, mostly in tables. Where a table varies the controller's data, each pass calls
// lib.one() first and then makes the handlers on the controller it returns. The association tests
// use End objects in place of real handlers, so that they check only key order, lookup and
// ownership. In each test the library is declared before the handlers, because these are given its
// log and often its controller and must be destroyed first.
const std::string kNs = "root/orvq";

// Takes the key from getPath(), so a check made through this helper covers the object path and
// says nothing about the properties of getInstance().
std::string key(CmpiManagedInstance &h, const char *name)
{
    return h.getPath().getKey(name).str();
}

// Both identifiers are the serial, a colon and the port: ABC123 with 1I gives ABC123:1I for
// DeviceID and Name alike. They differ only when the serial cannot be read, because each class
// then puts its own class name and the controller number in its place. An empty serial counts as
// read, which is why ":1I" is expected there and not the fallback.
TEST(ConnIdentifiers, InitiatorByControllerSerial)
{
    CorvelLibrary lib;
    struct Case {
        json data;
        int id;
        std::string port, portID, endpointID;
    } cases[] = {
        {{{"ControllerSerialNumber", "ABC123"}}, 1, "1I", "ABC123:1I", "ABC123:1I"},
        // Read but empty: used as it is.
        {{{"ControllerSerialNumber", ""}}, 1, "1I", ":1I", ":1I"},
        // Spaces stay, in the serial and in the port name.
        {{{"ControllerSerialNumber", " S 1 "}}, 1, "1 I", " S 1 :1 I", " S 1 :1 I"},
        // Unreadable: the class name and the controller number.
        {json::object(), 2, "1I", "VRQ_CVISASPort:2:1I", "VRQ_CVISASSCSIProtocolEndpoint:2:1I"},
        {{{"ControllerSerialNumber", "X"}, {"unavailable", {"ControllerSerialNumber"}}},
         3,
         "2E",
         "VRQ_CVISASPort:3:2E",
         "VRQ_CVISASSCSIProtocolEndpoint:3:2E"},
    };
    for (const auto &c : cases) {
        // Each pass replaces the whole fixture, so nothing from the previous case remains. A field
        // listed under "unavailable" counts as unreadable even though a value is given for it, as
        // the last case shows with serial X.
        CorvelController *cv = lib.one(c.data);
        ASSERT_TRUE(cv);
        VRQ::VRQ_CVISASPort port(lib.log, kNs, c.id, cv, c.port);
        VRQ::VRQ_CVISASSCSIProtocolEndpoint endpoint(lib.log, kNs, c.id, cv, c.port);
        EXPECT_EQ(key(port, "DeviceID"), c.portID) << c.data.dump();
        EXPECT_EQ(key(endpoint, "Name"), c.endpointID) << c.data.dump();
        // The display names use the port alone, so they stay the same whether or not the serial
        // could be read.
        EXPECT_EQ(static_cast<std::string>(port.getInstance().getProperty("ElementName")), "Port:" + c.port);
        EXPECT_EQ(static_cast<std::string>(endpoint.getInstance().getProperty("ElementName")),
                  "Protocol Endpoint for Port:" + c.port);
    }
}

// With a serial, the identifier is model, hyphen, serial and path index, with white space removed:
// "XYZ 300GB" and "K9 AB" at index 1 give XYZ300GB-K9AB:1. A blank model still leaves its hyphen,
// as in -K9:1. Without a serial, port 1I, box 2, bay 11 and index 1 give 1I:2:11:1. The index
// keeps two paths of one drive apart.
TEST(ConnIdentifiers, TargetByDriveAndPathIndex)
{
    CorvelLibrary lib;
    CorvelController *cv = lib.one({{"ControllerSerialNumber", "P1"}});
    ASSERT_TRUE(cv);
    struct Case {
        json drive;
        int index;
        std::string id;
    } cases[] = {
        {{{"Model", "XYZ 300GB"}, {"SerialNumber", "K9 AB"}}, 0, "XYZ300GB-K9AB:0"},
        {{{"Model", "XYZ 300GB"}, {"SerialNumber", "K9 AB"}}, 1, "XYZ300GB-K9AB:1"},
        // No serial: port, box and bay; the model is not used.
        {{{"Model", "XYZ"}, {"SerialNumber", ""}, {"EnclosureBoxNumber", 1}, {"Bay", 3}}, 0, "1I:1:3:0"},
        {{{"Model", "XYZ"}, {"EnclosureBoxNumber", 2}, {"Bay", 11}}, 1, "1I:2:11:1"},
        {{{"Model", " "}, {"SerialNumber", "\tK9\n"}}, 1, "-K9:1"},
    };
    for (const auto &c : cases) {
        json drive = c.drive;
        // The path gets only a port and a status, so the box and bay expected in the fallback
        // identifiers have to come from the drive's own fields.
        drive["Paths"] = {{{"Port", "1I"}, {"Status", 3}}};
        cv = lib.one({{"ControllerSerialNumber", "P1"}}, json::array({drive}));
        // The drive and path are kept in named locals because both handlers below are built from
        // them. Using at(0) makes an empty list throw, which fails the test instead of reading
        // past the end.
        CorvelPhysicalDisk d = cv->getAllPhysicalDisks().at(0);
        CorvelPhysicalPath path = d.getPaths().at(0);
        VRQ::VRQ_CVTSASPort port(lib.log, kNs, 1, d, path, c.index, cv);
        VRQ::VRQ_CVTSASSCSIProtocolEndpoint endpoint(lib.log, kNs, 1, d, path, c.index, cv);
        EXPECT_EQ(key(port, "DeviceID"), c.id) << c.drive.dump();
        EXPECT_EQ(key(endpoint, "Name"), c.id) << c.drive.dump();
        EXPECT_EQ(key(port, "SystemName"), "P1");
        EXPECT_EQ(static_cast<std::string>(port.getInstance().getProperty("ElementName")),
                  "Port " + std::to_string(c.index));
        // The status 3 written for the path above must come back both as the Path property and
        // from getPathStatus().
        EXPECT_EQ(static_cast<CMPIUint16>(endpoint.getInstance().getProperty("Path")), 3);
        EXPECT_EQ(endpoint.getPathStatus(), 3);
    }
}

// A handler end of a fixed path; FLAG is set when it is destroyed.
class End : public VRQ::ElementHandler {
public:
    static const std::string _name;
    // FLAG may be null, which is the case for ends whose destruction no test looks at. When it is
    // given, the bool must outlive the object, since the destructor writes through the pointer.
    End(Logger &log, const std::string &id, bool *flag = nullptr) : ElementHandler(log, kNs, _name), _id(id), _flag(flag)
    {
    }
    ~End() override
    {
        if (_flag)
            *_flag = true;
    }
    CmpiObjectPath getPath() override
    {
        // The path depends only on the identifier, so two separate objects made with the same one
        // have equal paths. The cache pair test relies on this.
        CmpiObjectPath p = makePath();
        p.addKey("Id", _id);
        return p;
    }
    CmpiInstance getInstance() override { return makeInstance(); }

private:
    std::string _id;
    bool *_flag;
};
const std::string End::_name = "VRQT_End";

// Wraps the constructor of T in a function of one common type, so that different association
// classes can share a table. T must be constructible from a log, a namespace and two ends. The
// caller owns the object returned.
template <class T>
std::function<VRQ::TwoEndedAssociation *(Logger &, CmpiManagedInstance *, CmpiManagedInstance *)> maker()
{
    // The explicit return type converts the new T pointer to the base class pointer. The namespace
    // constant needs no capture because it is not a local variable.
    return [](Logger &log, CmpiManagedInstance *a, CmpiManagedInstance *b) -> VRQ::TwoEndedAssociation * {
        return new T(log, kNs, a, b);
    };
}

TEST(ConnAssociations, KeysInClassOrderAndExtras)
{
    using namespace VRQ;
    struct Case {
        std::function<TwoEndedAssociation *(Logger &, CmpiManagedInstance *, CmpiManagedInstance *)> make;
        const char *className, *firstKey, *secondKey;
        bool firstIsA, firmwareExtras;
    };
    // Class, keys in path order, whether the constructor's first end holds
    // the first key, whether the instance carries the firmware extras.
    const std::vector<Case> cases = {
        {maker<VRQ_CVArraySystemISASPort>(), "VRQ_CVArraySystemISASPort", "GroupComponent", "PartComponent", true,
         false},
        {maker<VRQ_CVArraySystemISASSCSIProtocolEndpoint>(), "VRQ_CVArraySystemISASSCSIProtocolEndpoint",
         "Antecedent", "Dependent", true, false},
        {maker<VRQ_CVISASPortISASSCSIProtocolEndpoint>(), "VRQ_CVISASPortISASSCSIProtocolEndpoint", "Dependent",
         "Antecedent", false, false},
        {maker<VRQ_CVPortControllerISASPort>(), "VRQ_CVPortControllerISASPort", "Dependent", "Antecedent", false,
         false},
        {maker<VRQ_CVArraySystemTSASPort>(), "VRQ_CVArraySystemTSASPort", "GroupComponent", "PartComponent", true,
         false},
        {maker<VRQ_CVArraySystemTSASSCSIProtocolEndpoint>(), "VRQ_CVArraySystemTSASSCSIProtocolEndpoint",
         "Antecedent", "Dependent", true, false},
        {maker<VRQ_CVTSASPortTSASSCSIProtocolEndpoint>(), "VRQ_CVTSASPortTSASSCSIProtocolEndpoint", "Dependent",
         "Antecedent", false, false},
        {maker<VRQ_CVDiskDriveTSASSCSIProtocolEndpoint>(), "VRQ_CVDiskDriveTSASSCSIProtocolEndpoint", "AvailableSAP",
         "ManagedElement", false, false},
        {maker<VRQ_CVInstalledSoftwareIdentityDriver>(), "VRQ_CVInstalledSoftwareIdentityDriver", "System",
         "InstalledSoftware", true, false},
        {maker<VRQ_CVElementSoftwareIdentityDriver>(), "VRQ_CVElementSoftwareIdentityDriver", "Dependent",
         "Antecedent", false, true},
        {maker<VRQ_CVStorageEnclosureDriveCage>(), "VRQ_CVStorageEnclosureDriveCage", "PartComponent",
         "GroupComponent", false, false},
        {maker<VRQ_CVArraySystemStorageExtent>(), "VRQ_CVArraySystemStorageExtent", "GroupComponent", "PartComponent",
         true, false},
        {maker<VRQ_CVVoskCarrierAppElementFirmwareIdentity>(), "VRQ_CVVoskCarrierAppElementFirmwareIdentity",
         "Dependent", "Antecedent", true, true},
        {maker<VRQ_CVVoskCarrierAppInstalledFirmwareIdentity>(), "VRQ_CVVoskCarrierAppInstalledFirmwareIdentity",
         "System", "InstalledSoftware", true, false},
        {maker<VRQ_CVVoskCarrierBootldrElementFirmwareIdentity>(), "VRQ_CVVoskCarrierBootldrElementFirmwareIdentity",
         "Dependent", "Antecedent", true, true},
        {maker<VRQ_CVVoskCarrierBootldrInstalledFirmwareIdentity>(),
         "VRQ_CVVoskCarrierBootldrInstalledFirmwareIdentity", "System", "InstalledSoftware", true, false},
        {maker<VRQ_CVDriveCageDiskPhysicalPackage>(), "VRQ_CVDriveCageDiskPhysicalPackage", "PartComponent",
         "GroupComponent", false, false},
    };
    CorvelLibrary lib;
    // These three ends are local objects shared by all the cases, so an association made from them
    // must not delete its ends.
    End a(lib.log, "A"), b(lib.log, "B"), other(lib.log, "C");
    for (const auto &c : cases) {
        // The factory returns a bare pointer, and holding it here destroys each association before
        // the next case starts.
        std::unique_ptr<TwoEndedAssociation> assoc(c.make(lib.log, &a, &b));
        CmpiObjectPath p = assoc->getPath();
        EXPECT_EQ(p.getClassName().str(), c.className);
        // The count is asserted because the next lines index the list, and a shorter one would be
        // read past its end. A failure here ends the whole test, so the remaining classes are not
        // tried.
        ASSERT_EQ(p.getKeys().size(), 2u) << c.className;
        EXPECT_EQ(p.getKeys()[0].first.str(), c.firstKey) << c.className;
        EXPECT_EQ(p.getKeys()[1].first.str(), c.secondKey) << c.className;
        // Compares the first key with the end it should hold. For
        // VRQ_CVISASPortISASSCSIProtocolEndpoint firstIsA is false, so Dependent must hold b, the
        // second constructor argument.
        EXPECT_TRUE(static_cast<CmpiObjectPath>(p.getKeys()[0].second) == (c.firstIsA ? a.getPath() : b.getPath()))
            << c.className;
        // The lookup has to work from both sides: each end answers with the other one. A path that
        // is neither end, including the association's own path, must give an empty path and not a
        // default partner.
        EXPECT_TRUE(assoc->getAssociatedPath(a.getPath()) == b.getPath()) << c.className;
        EXPECT_TRUE(assoc->getAssociatedPath(b.getPath()) == a.getPath()) << c.className;
        EXPECT_TRUE(assoc->getAssociatedPath(other.getPath()).empty()) << c.className;
        EXPECT_TRUE(assoc->getAssociatedPath(p).empty()) << c.className;
        CmpiInstance i = assoc->getInstance();
        auto props = i.getProperties();
        // The instance repeats the two keys as its first properties, in the same order as in the
        // path. Classes with the firmware extras add two more after them, which makes four.
        ASSERT_EQ(props.size(), c.firmwareExtras ? 4u : 2u) << c.className;
        EXPECT_EQ(props[0].first.str(), c.firstKey) << c.className;
        EXPECT_EQ(props[1].first.str(), c.secondKey) << c.className;
        if (c.firmwareExtras) {
            // The extras are read by position: the third property is an array holding 2 and 6, and
            // the fourth is UpgradeCondition with the value 3.
            CmpiArray status = props[2].second;
            ASSERT_EQ(status.getSize(), 2u);
            EXPECT_EQ(static_cast<CMPIUint16>(status.getElementAt(0)), 2);
            EXPECT_EQ(static_cast<CMPIUint16>(status.getElementAt(1)), 6);
            EXPECT_EQ(props[3].first.str(), "UpgradeCondition");
            EXPECT_EQ(static_cast<CMPIUint16>(props[3].second), 3);
        }
    }
}

TEST(ConnAssociations, CachePairOwnsItsTwoVolumes)
{
    CorvelLibrary lib;
    // The flags are declared before the pair, so they still exist if the pair is only destroyed on
    // leaving the test.
    bool cacheGone = false, dataGone = false;
    End other(lib.log, "C");
    // Unlike the other associations here, this one takes its ends as unique_ptr, so the two new
    // objects belong to it and no local variable keeps them. The flags are the only way left to
    // see when they are destroyed.
    std::unique_ptr<VRQ::VRQ_CVCacheVolumeStorageVolume> pair(new VRQ::VRQ_CVCacheVolumeStorageVolume(
        lib.log, kNs, std::unique_ptr<CmpiManagedInstance>(new End(lib.log, "cache", &cacheGone)),
        std::unique_ptr<CmpiManagedInstance>(new End(lib.log, "data", &dataGone))));
    // These copies carry no flag, so destroying them cannot be mistaken for the destruction of the
    // owned ends. Lookups through them succeed only if ends are matched by path and not by object
    // address.
    End cache(lib.log, "cache"), data(lib.log, "data"); // equal paths, as the collection's volumes
    CmpiObjectPath p = pair->getPath();
    ASSERT_EQ(p.getKeys().size(), 2u);
    EXPECT_EQ(p.getKeys()[0].first.str(), "Dependent");
    EXPECT_TRUE(static_cast<CmpiObjectPath>(p.getKeys()[0].second) == cache.getPath());
    EXPECT_EQ(p.getKeys()[1].first.str(), "Antecedent");
    EXPECT_TRUE(pair->getAssociatedPath(data.getPath()) == cache.getPath());
    EXPECT_TRUE(pair->getAssociatedPath(cache.getPath()) == data.getPath());
    EXPECT_TRUE(pair->getAssociatedPath(other.getPath()).empty());
    // Destroying the pair has to destroy both owned ends at once, and each destructor then sets
    // its flag. Without the reset the flags would be checked while the pair is still alive.
    pair.reset();
    EXPECT_TRUE(cacheGone);
    EXPECT_TRUE(dataGone);
}

// The association has three ends, so a lookup returns a list: given one role, it answers with the
// other two.
TEST(ConnPath, EachRoleAnswersTheOtherTwo)
{
    CorvelLibrary lib;
    CorvelController *cv = lib.one({{"ControllerSerialNumber", "P1"}, {"Ports", {"1I"}}},
                                   json::array({{{"SerialNumber", "S1"},
                                                 {"Model", "M"},
                                                 {"Paths", {{{"Port", "1I"}, {"Status", 5}}}}}}));
    ASSERT_TRUE(cv);
    CorvelPhysicalDisk d = cv->getAllPhysicalDisks().at(0);
    VRQ::VRQ_CVISASSCSIProtocolEndpoint initiator(lib.log, kNs, 1, cv, "1I");
    VRQ::VRQ_CVTSASSCSIProtocolEndpoint target(lib.log, kNs, 1, d, d.getPaths().at(0), 0, cv);
    End extent(lib.log, "extent"), other(lib.log, "other");
    // The three ends are passed as plain pointers to local objects, so they are declared first and
    // outlive the path.
    VRQ::VRQ_CVSCSIInitiatorTargetLogicalUnitPath path(lib.log, kNs, &initiator, &target, &extent, cv);
    CmpiObjectPath p = path.getPath();
    EXPECT_EQ(p.getClassName().str(), "VRQ_CVSCSIInitiatorTargetLogicalUnitPath");
    ASSERT_EQ(p.getKeys().size(), 3u);
    const char *roles[] = {"Initiator", "Target", "LogicalUnit"};
    // This order matches the roles array, so one index serves for the key name, the expected path
    // and the numbers in the table below.
    CmpiObjectPath ends[] = {initiator.getPath(), target.getPath(), extent.getPath()};
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(p.getKeys()[k].first.str(), roles[k]);
        EXPECT_TRUE(static_cast<CmpiObjectPath>(p.getKeys()[k].second) == ends[k]) << roles[k];
    }
    // Given end, then the two answered, in order.
    const int table[3][3] = {{1, 0, 2}, {0, 1, 2}, {2, 0, 1}};
    // In the row {2, 0, 1}, the LogicalUnit is given and the answer must be Initiator first, then
    // Target. The order of the answer is part of the check, not only its content.
    for (const auto &row : table) {
        std::vector<CmpiObjectPath> got = path.getAssociatedPaths(ends[row[0]]);
        ASSERT_EQ(got.size(), 2u) << roles[row[0]];
        EXPECT_TRUE(got[0] == ends[row[1]]) << roles[row[0]];
        EXPECT_TRUE(got[1] == ends[row[2]]) << roles[row[0]];
    }
    // An unrelated path and the association's own path both give an empty list.
    EXPECT_TRUE(path.getAssociatedPaths(other.getPath()).empty());
    EXPECT_TRUE(path.getAssociatedPaths(p).empty());
    CmpiInstance i = path.getInstance();
    auto props = i.getProperties();
    // State follows the three keys as the fourth property, and its value 5 is the status written
    // for the drive's path.
    ASSERT_EQ(props.size(), 4u);
    EXPECT_EQ(props[3].first.str(), "State");
    EXPECT_EQ(static_cast<CMPIUint32>(props[3].second), 5u);
    // The state is the path's when the endpoint was made.
    lib.one({{"ControllerSerialNumber", "P1"}, {"Ports", {"1I"}}},
            json::array({{{"SerialNumber", "S1"}, {"Model", "M"}, {"Paths", {{{"Port", "1I"}, {"Status", 2}}}}}}));
    // The fixture now says status 2, so still reading 5 shows that getInstance() does not fetch
    // the status from the controller again.
    EXPECT_EQ(static_cast<CMPIUint32>(path.getInstance().getProperty("State")), 5u);
}

// In these cases the sub-version runs from the first digit up to the next hyphen: "3.4.10-120"
// gives 3.4.10, "x1-2-3" gives 1, and "-5" gives 5 because the hyphen before the digit is skipped.
// Text without a digit gives an empty string.
TEST(ConnDriver, SubVersionAndVersionNumbers)
{
    struct Case {
        std::string version, sub;
    } cases[] = {
        {"3.4.10-120", "3.4.10"}, {"v 2.1", "2.1"}, {"abc", ""}, {"", ""}, {"-5", "5"}, {"x1-2-3", "1"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(VRQ::VRQ_CVSoftwareIdentityDriver::subVersion(c.version), c.sub) << c.version;

    CorvelLibrary lib;
    struct Instance {
        json data;
        int id;
        bool versionString, numbers;
    } instances[] = {
        {{{"DriverVersion", "drv 1.2.3-9"}}, 2, true, true},
        {{{"DriverVersion", "abc"}}, 1, true, false},
        {json::object(), 1, false, false},
    };
    for (const auto &c : instances) {
        CorvelController *cv = lib.one(c.data);
        ASSERT_TRUE(cv);
        VRQ::VRQ_CVSoftwareIdentityDriver driver(lib.log, kNs, c.id, cv->getCVData());
        // The identifier ends in the controller number passed to the constructor and does not
        // contain the version, so it is the same for a readable and an unreadable driver version.
        const std::string id = "ORVQ:VRQ_CVSoftwareIdentityDriver:" + std::to_string(c.id);
        EXPECT_EQ(key(driver, "InstanceID"), id);
        CmpiInstance i = driver.getInstance();
        EXPECT_EQ(static_cast<std::string>(i.getProperty("InstanceID")), id);
        // The names are collected so that a missing property can be checked as well as a present
        // one. The text "abc" must still appear as VersionString but without number properties,
        // while an unreadable version leaves out both.
        std::set<std::string> names;
        for (const auto &p : i.getProperties())
            names.insert(p.first.str());
        EXPECT_EQ(names.count("VersionString"), c.versionString ? 1u : 0u) << c.data.dump();
        EXPECT_EQ(names.count("MajorVersion"), c.numbers ? 1u : 0u) << c.data.dump();
        EXPECT_EQ(names.count("RevisionNumber"), c.numbers ? 1u : 0u) << c.data.dump();
        if (c.numbers) {
            // From "drv 1.2.3-9" the numbers are 1, 2 and 3. The part after the hyphen is left out
            // of them, but VersionString keeps the full text.
            EXPECT_EQ(static_cast<CMPIUint16>(i.getProperty("MajorVersion")), 1);
            EXPECT_EQ(static_cast<CMPIUint16>(i.getProperty("MinorVersion")), 2);
            EXPECT_EQ(static_cast<CMPIUint16>(i.getProperty("RevisionNumber")), 3);
            EXPECT_EQ(static_cast<std::string>(i.getProperty("VersionString")), "drv 1.2.3-9");
        }
    }
}

// Each view has its own table because the same number means different things: status 2 gives
// health 5 for a volume but 10 for a drive. Codes that a table does not know, such as 32793 for a
// volume or 32776 for a drive, give 0.
TEST(ConnViews, HealthTables)
{
    CorvelLibrary lib;
    // Logical-drive status, HealthState of the volume view.
    const std::pair<int, int> volume[] = {{2, 5},      {32787, 5},  {32788, 5},  {3, 25},    {4, 25},
                                          {32782, 25}, {32784, 25}, {32768, 10}, {32781, 10}, {32785, 10},
                                          {32786, 10}, {32789, 10}, {32792, 10}, {32783, 0},  {32793, 0},
                                          {0, 0},      {1, 0}};
    for (const auto &c : volume) {
        // The volume is found by its LogicalVolumeNumber, so the fixture sets it to 0 to match the
        // 0 passed to the view below.
        CorvelController *cv = lib.one(json::object(), json::array(),
                                       json::array({{{"SerialNumber", "L"}, {"LogicalVolumeNumber", 0},
                                                     {"Status", c.first}}}));
        VRQ::ORVC_CVStorageVolume v(lib.log, "root/cimv2", 1, 0, cv);
        EXPECT_EQ(static_cast<CMPIUint16>(v.getInstance().getProperty("HealthState")), c.second) << c.first;
    }
    // Physical-drive status, HealthState of the extent view.
    const std::pair<int, int> extent[] = {{1, 5},      {32773, 5},  {2, 10},    {32768, 10}, {32772, 10},
                                          {32774, 10}, {32775, 10}, {3, 25},    {4, 25},     {5, 0},
                                          {0, 0},      {32776, 0}};
    for (const auto &c : extent) {
        CorvelController *cv = lib.one(json::object(), json::array({{{"SerialNumber", "D"}, {"Status", c.first}}}));
        // Here the 0 is the drive's position in the list and not a number stored in its data, so
        // the fixture needs no matching field.
        VRQ::ORVC_CVStorageExtent e(lib.log, "root/cimv2", 1, 0, cv);
        EXPECT_EQ(static_cast<CMPIUint16>(e.getInstance().getProperty("HealthState")), c.second) << c.first;
    }
    // Battery status: HealthState, BatteryStatus.
    struct Battery {
        json data;
        int health, charge;
    } batteries[] = {
        {{{"BatteryStatus", 1}}, 5, 3}, {{{"BatteryStatus", 2}}, 20, 2}, {{{"BatteryStatus", 3}}, 10, 11},
        {{{"BatteryStatus", 0}}, 0, 2}, {{{"BatteryStatus", 4}}, 0, 2},  {json::object(), 0, 2},
    };
    // A battery status that is missing gives the same result as the values 0 and 4: health 0 and
    // BatteryStatus 2. Status 2 also reports BatteryStatus 2, so only the health, 20 against 0,
    // tells these apart.
    for (const auto &c : batteries) {
        CorvelController *cv = lib.one(c.data);
        VRQ::ORVC_CVBattery b(lib.log, "root/cimv2", 1, cv);
        CmpiInstance i = b.getInstance();
        EXPECT_EQ(static_cast<CMPIUint16>(i.getProperty("HealthState")), c.health) << c.data.dump();
        EXPECT_EQ(static_cast<CMPIUint16>(i.getProperty("BatteryStatus")), c.charge) << c.data.dump();
    }
}

// The slot part of the text has three forms: slot 3 gives "Slot 3", slot 0 gives "Embedded", and a
// negative or missing slot drops the part with its separator. Manufacturer and model are joined
// without a space, and when both are missing the text starts with the space before "Controller".
// Operational status 1, 2 and 3 give health 5, 10 and 20, while 4 or no status gives 0.
TEST(ConnViews, ControllerTextAndHealth)
{
    CorvelLibrary lib;
    struct Case {
        json data;
        std::string elementName;
        int health;
    } cases[] = {
        {{{"Manufacturer", "ACME"}, {"Model", "R100"}, {"PCISlotNumber", 3}, {"ControllerOperationalStatus", 1}},
         "ACMER100 Controller : Slot 3 : ORVCV2",
         5},
        {{{"Manufacturer", "ACME"}, {"Model", "R100"}, {"PCISlotNumber", 0}, {"ControllerOperationalStatus", 2}},
         "ACMER100 Controller : Embedded : ORVCV2",
         10},
        {{{"Manufacturer", "ACME"}, {"Model", "R100"}, {"PCISlotNumber", -1}, {"ControllerOperationalStatus", 3}},
         "ACMER100 Controller : ORVCV2",
         20},
        {{{"Manufacturer", "ACME"}, {"Model", "R100"}, {"ControllerOperationalStatus", 4}},
         "ACMER100 Controller : ORVCV2",
         0},
        {{{"PCISlotNumber", 7}}, " Controller : Slot 7 : ORVCV2", 0},
    };
    for (const auto &c : cases) {
        CorvelController *cv = lib.one(c.data);
        VRQ::ORVC_CVController v(lib.log, "root/cimv2", 2, cv);
        CmpiInstance i = v.getInstance();
        EXPECT_EQ(static_cast<std::string>(i.getProperty("ElementName")), c.elementName) << c.data.dump();
        EXPECT_EQ(static_cast<CMPIUint16>(i.getProperty("HealthState")), c.health) << c.data.dump();
        // The name is built from the controller number 2 passed to the view, so it is the same in
        // all the cases whatever their data.
        EXPECT_EQ(key(v, "Name"), "vmwControllerORVCV2");
        // A fresh controller view asks for no rescan.
        EXPECT_FALSE(v.needRescan());
    }
}

// A view whose volume or drive is not in the list must still have a usable path, so it falls back
// to text made from the numbers it was given.
TEST(ConnViews, MissingDrivesKeepTheFallbackIdentity)
{
    CorvelLibrary lib;
    json drive = {{"SerialNumber", "S"}, {"Model", "M"}};
    CorvelController *cv = lib.one(json::object(), json::array({drive, drive, drive, drive}),
                                   json::array({{{"SerialNumber", "600508B1 001C"}, {"LogicalVolumeNumber", 5}}}));
    // The only volume sits at position 0 but has the number 5, so finding it shows that the search
    // goes by volume number. The space in its serial is removed in the key.
    VRQ::ORVC_CVStorageVolume found(lib.log, "root/cimv2", 1, 5, cv);
    EXPECT_EQ(key(found, "DeviceID"), "ORVC_CVStorageVolume-600508B1001C");
    // No volume has the number 0, so the fallback is used. Its text counts from 1, which turns
    // number 0 into volume 1.
    VRQ::ORVC_CVStorageVolume missing(lib.log, "root/cimv2", 1, 0, cv);
    EXPECT_EQ(key(missing, "DeviceID"), "Logical Volume1 on ORVCV1");
    CmpiInstance i = missing.getInstance();
    std::vector<std::string> names;
    for (const auto &p : i.getProperties())
        names.push_back(p.first.str());
    // The whole list is compared, in order, so a missing volume may report its keys and
    // ElementName and nothing else, not even a HealthState.
    EXPECT_EQ(names, (std::vector<std::string>{"CreationClassName", "DeviceID", "SystemCreationClassName", "SystemName",
                                               "ElementName"}));
    EXPECT_EQ(static_cast<std::string>(i.getProperty("ElementName")), "Logical Volume 1 on ORVCV1");
    // Four drives fill positions 0 to 3, so position 4 has no drive, and counting from 1 names it
    // disk 5.
    VRQ::ORVC_CVStorageExtent gone(lib.log, "root/cimv2", 1, 4, cv);
    EXPECT_EQ(key(gone, "DeviceID"), "Disk 5on ORVCV1");
    CmpiInstance e = gone.getInstance();
    EXPECT_EQ(static_cast<std::string>(e.getProperty("Caption")), "Disk 5 on ORVCV1");
    EXPECT_EQ(static_cast<std::string>(e.getProperty("ElementName")), "Disk 5 on ORVCV1");
    // A missing extent reports more than a missing volume does: it still has a Caption, is marked
    // Primordial, and has a Name, which is empty.
    EXPECT_TRUE(e.getProperty("Primordial").getBoolean());
    EXPECT_EQ(static_cast<std::string>(e.getProperty("Name")), "");
    // A drive that comes later does not change the kept identity.
    lib.one(json::object(), json::array({drive, drive, drive, drive, drive}));
    EXPECT_EQ(key(gone, "DeviceID"), "Disk 5on ORVCV1");
    // Size text: blocks below 1048576 give 0 whatever the block size.
    EXPECT_EQ(VRQ::viewSizeText(1048575, 4096), "0GB");
    // The result fits whole-number division by 1048576 before the block size is applied:
    // 1953525168 blocks give 1863, times 512 is 953856, and divided by 1024 that is 931. The order
    // matters, because the fractions dropped on the way affect the result.
    EXPECT_EQ(VRQ::viewSizeText(1953525168, 512), "931GB");
    // A negative block size is not rejected and carries its sign into the text: 3 times -1024,
    // divided by 1024, is -3.
    EXPECT_EQ(VRQ::viewSizeText(3 * 1048576LL, -1024), "-3GB");
}

} // namespace
