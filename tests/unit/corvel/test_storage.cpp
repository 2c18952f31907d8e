// The storage model's handlers over a fixture: status and redundancy tables,
// the capabilities by data-drive count, capacities that never wrap, the
// records that are gone, Identify of a volume, the redundancy set's roll-up
// and the associations' roles and owned ends.
#include "Associations.h"
#include "VRQ_CVCacheVolumeStorageVolume.h"
#include "VRQ_CVMediaAccessStatData.h"
#include "VRQ_CVStorageCapabilities.h"
#include "VRQ_CVStorageExtent.h"
#include "VRQ_CVStoragePool.h"
#include "VRQ_CVStorageRedundancySet.h"
#include "StoragePaths.h"
#include "VRQ_CVStorageSetting.h"
#include "corvel_fixture.h"

#include <gtest/gtest.h>

#include <climits>

using namespace CmpiCpp;
using json = nlohmann::json;

namespace {

// Pins the property values, paths, return codes and log lines that the storage handlers produce
// for given controller data. Most tests feed JSON for the controller, its drives and its logical
// drives to CorvelLibrary::one, read the parsed records back from the controller it returns, and
// build handlers from a record plus that controller. Handlers hold on to the controller, so a test
// can replace or empty its lists afterwards and see how an existing handler reacts. The status and
// arithmetic helpers are called directly, and the association tests compare object paths. Logs and
// the Identify journal accumulate in the fixture, so counts taken from them cover the whole test
// so far.
const std::string kNs = "root/orvq";

// Scans the instance's property list for an exact name, so a test can tell a property that was
// left out from one that is present with some value.
bool has(const CmpiInstance &i, const char *name)
{
    for (const auto &p : i.getProperties())
        if (p.first.str() == name)
            return true;
    return false;
}

TEST(CorvelStorageTables, VolumeStatusByLogicalDriveStatus)
{
    // Descriptions are compared as whole strings, so punctuation counts: the failed text ends in a
    // period and the degraded one does not.
    const std::string failed = "Logical Disk has failed.", degraded = "Logical Disk is degraded";
    // Where extended is true, the status itself is the second operational code and a second
    // description is expected. Status 4 gives {6, 4} with two texts, while status 3 is also failed
    // with health 25 but gives {6} and one text.
    struct Case {
        int s;
        std::vector<uint16_t> operational;
        uint16_t health;
        std::string first;
        bool extended;
    } cases[] = {
        {4, {6, 4}, 25, failed, true},
        {32782, {6, 32782}, 25, failed, true},
        {32784, {6, 32784}, 25, failed, true},
        {32768, {3, 32768}, 10, degraded, true},
        {32781, {3, 32781}, 10, degraded, true},
        {32783, {0}, 0, "Logical Disk Unknown", false}, // between the ranges
        {32785, {3, 32785}, 10, degraded, true},
        {32786, {3, 32786}, 10, degraded, true},
        {32789, {3, 32789}, 10, degraded, true},
        {32792, {3, 32792}, 10, degraded, true},
        {32793, {0}, 0, "Logical Disk Unknown", false},
        {2, {2}, 5, "Logical Disk is operating properly", false},
        {32787, {2}, 5, "Logical Disk is operating properly", false},
        {32788, {2}, 5, "Logical Disk is operating properly", false},
        {3, {6}, 25, failed, false},
        {1, {0}, 0, "Logical Disk Unknown", false},
        {0, {0}, 0, "Logical Disk Unknown", false},
        {-7, {0}, 0, "Logical Disk Unknown", false},
    };
    for (const auto &c : cases) {
        // For 32768 this must yield {3, 32768}, health 10, the degraded text and then the extended
        // line. The streamed status value names the failing row, since all rows share these
        // expectations.
        VRQ::StatusRow row = VRQ::volumeStatusRow(c.s);
        EXPECT_EQ(row.operationalStatus, c.operational) << c.s;
        EXPECT_EQ(row.healthState, c.health) << c.s;
        std::vector<std::string> want = {c.first};
        // The extended text is built from statusToStr, so the wording of each status stays in one
        // place and only the prefix and the order of the two lines are fixed here.
        if (c.extended)
            want.push_back("Logical Disk Extended Status: " + CorvelLogicalDisk::statusToStr(c.s));
        EXPECT_EQ(row.descriptions, want) << c.s;
    }
}

// Drive codes do not carry the meanings of the logical drive codes: 2 is healthy for a volume but
// a predicted failure here, and 1 is unknown for a volume but healthy here. The two tables
// therefore cannot be merged.
TEST(CorvelStorageTables, ExtentStatusByDriveStatus)
{
    const std::string degraded = "Physical Disk is degraded.", unknown = "Physical Disk has unknown extended status.";
    // The second operational code is not always the input: status 4 reports 32771, yet input 32771
    // is only degraded, with one path lost instead of all. Code 32773, a rebuild, keeps health 5.
    // Codes of 32768 and above without a text of their own, such as 40000, fall back to degraded
    // plus the unknown extended text.
    struct Case {
        int s;
        std::vector<uint16_t> operational;
        uint16_t health;
        std::vector<std::string> texts;
    } cases[] = {
        {4, {6, 32771}, 25, {"Physical Disk has failed.", "Physical Disk has had a failure on all of its paths."}},
        {32773, {2, 32773}, 5, {"Physical Disk is operating properly", "Physical Disk data is being rebuilt."}},
        {32768, {3, 32768}, 10, {degraded, "Physical Disk has secure erase queued."}},
        {32769, {3, 32769}, 10, {degraded, "Physical Disk has secure erase in progress."}},
        {32770, {3, 32770}, 10, {degraded, "Physical Disk has completed secure erase."}},
        {32771, {3, 32771}, 10, {degraded, "Physical Disk has had a failure on one of its paths."}},
        {32772, {3, 32772}, 10, {degraded, unknown}},
        {32774, {3, 32774}, 10, {degraded, unknown}}, // no wear-out row here
        {32775, {3, 32775}, 10, {degraded, unknown}}, // nor carrier authentication
        {40000, {3, 40000}, 10, {degraded, unknown}},
        {2, {5}, 10, {"Physical Disk is predicted to fail."}},
        {3, {6}, 25, {"Physical Disk has failed."}},
        {1, {2}, 5, {"Physical Disk is operating properly"}},
        {0, {0}, 0, {"Physical Disk Unknown"}},
        {-1, {0}, 0, {"Physical Disk Unknown"}},
    };
    for (const auto &c : cases) {
        // Both description lines are compared in order, the general state first and the extended
        // detail second.
        VRQ::StatusRow row = VRQ::extentStatusRow(c.s);
        EXPECT_EQ(row.operationalStatus, c.operational) << c.s;
        EXPECT_EQ(row.healthState, c.health) << c.s;
        EXPECT_EQ(row.descriptions, c.texts) << c.s;
    }
}

// Volume and setting of one logical drive of TOLERANCE.
TEST(CorvelStorageTables, RedundancyOfVolumeAndSettingByTolerance)
{
    // tolerance, volume data/package (-1: none), setting data/package.
    struct Case {
        // Volume and setting have separate columns because they part at tolerances 10 and 11,
        // where the volume reports 2 and 1 but the setting leaves its redundancy properties out.
        int tolerance, data, package, settingData, settingPackage;
    } cases[] = {
        {0, -1, -1, -1, -1}, {1, 1, 0, 1, 0},   {2, 2, 1, 2, 1},    {3, 2, 1, 2, 1},     {4, 1, 1, 1, 1},
        {5, 1, 1, 1, 1},     {6, 2, 1, 2, 1},   {7, 1, 2, 1, 2},    {8, 1, 2, 1, 2},     {9, 1, 2, 1, 2},
        {10, 2, 1, -1, -1},  {11, 2, 1, -1, -1}, {12, -1, -1, -1, -1}, {13, -1, -1, -1, -1}, {-2, -1, -1, -1, -1},
    };
    CorvelLibrary lib;
    for (const auto &c : cases) {
        CorvelController *cv = lib.one({{"ControllerSerialNumber", "P1"}}, json::array(),
                                       {{{"SerialNumber", "L1"}, {"Tolerance", c.tolerance}, {"Status", 2}}});
        std::vector<CorvelLogicalDisk> l;
        cv->getLastLogicalDisks(l);
        // Both handlers are built from the same record, so a difference between their properties
        // comes from the handlers and not from the input.
        VRQ::VRQ_CVStorageVolume volume(lib.log, kNs, 1, l[0], cv);
        VRQ::VRQ_CVStorageSetting setting(lib.log, kNs, 1, l[0], cv);
        CmpiInstance v = volume.getInstance(), s = setting.getInstance();
        // This flag follows the tolerance alone, not the redundancy figures: tolerance 12 expects
        // true although it has no figures, and tolerance 1 expects false although its data
        // redundancy is 1. The negative value -2 stays false.
        EXPECT_EQ(v.getProperty("NoSinglePointOfFailure").getBoolean(), c.tolerance > 1) << c.tolerance;
        EXPECT_EQ(s.getProperty("NoSinglePointOfFailure").getBoolean(), c.tolerance > 1) << c.tolerance;
        EXPECT_EQ(static_cast<std::string>(s.getProperty("ElementName")), CorvelLogicalDisk::toleranceToStr(c.tolerance));
        if (c.data < 0) {
            // A tolerance without figures must leave the properties out altogether; reporting 0
            // would be a different answer. Either property being present fails the check.
            EXPECT_FALSE(has(v, "DataRedundancy") || has(v, "PackageRedundancy")) << c.tolerance;
        } else {
            EXPECT_EQ(static_cast<CMPIUint16>(v.getProperty("DataRedundancy")), c.data) << c.tolerance;
            EXPECT_EQ(static_cast<CMPIUint16>(v.getProperty("PackageRedundancy")), c.package) << c.tolerance;
        }
        // Goal, Max and Min carry one and the same number in a setting, so a single expected value
        // serves all three.
        for (const char *n : {"DataRedundancyGoal", "DataRedundancyMax", "DataRedundancyMin"}) {
            if (c.settingData < 0)
                EXPECT_FALSE(has(s, n)) << c.tolerance << n;
            else
                EXPECT_EQ(static_cast<CMPIUint16>(s.getProperty(n)), c.settingData) << c.tolerance << n;
        }
        for (const char *n : {"PackageRedundancyGoal", "PackageRedundancyMax", "PackageRedundancyMin"}) {
            if (c.settingPackage < 0)
                EXPECT_FALSE(has(s, n)) << c.tolerance << n;
            else
                EXPECT_EQ(static_cast<CMPIUint16>(s.getProperty(n)), c.settingPackage) << c.tolerance << n;
        }
    }
}

// Builds the JSON of one drive in box 1 with status 1. In these tests configuration 2 marks a data
// drive, 3 a spare and 1 an unconfigured drive. Callers that need block counts or another box add
// or overwrite keys on the result.
json drive(const std::string &serial, int configuration, int bay)
{
    return {{"SerialNumber", serial}, {"Model", "M"}, {"EnclosureBoxNumber", 1}, {"Bay", bay},
            {"Configuration", configuration}, {"Status", 1}};
}

TEST(CorvelStorageTables, CapabilitiesByDataDriveCountAndSlot)
{
    // data drives (others are spares or unconfigured), then the values.
    struct Case {
        // The rows follow a pattern: data redundancy is 2 for an even count, 0 included, and 1 for
        // an odd one; the single point of failure goes away from two drives on; package redundancy
        // is half the count, rounded down. Three drives thus give 1, true, 1 and four give 2,
        // true, 2.
        int data;
        uint16_t dataRedundancy;
        bool noSinglePoint;
        uint16_t packageRedundancy;
    } cases[] = {{0, 2, false, 0}, {1, 1, false, 0}, {2, 2, true, 1}, {3, 1, true, 1}, {4, 2, true, 2}, {5, 1, true, 2}};
    CorvelLibrary lib;
    for (const auto &c : cases) {
        // A spare and an unconfigured drive are present in every row and must not be counted. With
        // no data drives, counting both would give package redundancy 1 where 0 is expected. Their
        // bays 20 and 21 stay clear of the data drives' bays, which start at 0.
        json drives = {drive("S", 3, 20), drive("U", 1, 21)};
        for (int k = 0; k < c.data; k++)
            drives.push_back(drive("D" + std::to_string(k), 2, k));
        CorvelController *cv = lib.one({{"PCISlotNumber", 3}}, drives);
        CorvelQCUArray array;
        array.setArrayID("");
        VRQ::VRQ_CVStorageCapabilities caps(lib.log, kNs, 2, array, cv);
        CmpiInstance i = caps.getInstance();
        EXPECT_EQ(static_cast<CMPIUint16>(i.getProperty("DataRedundancyDefault")), c.dataRedundancy) << c.data;
        EXPECT_EQ(static_cast<CMPIUint16>(i.getProperty("DataRedundancyMax")), c.dataRedundancy) << c.data;
        // The two minimums stay at 1 and 0 whatever the drive count, unlike the defaults, which
        // move with it.
        EXPECT_EQ(static_cast<CMPIUint16>(i.getProperty("DataRedundancyMin")), 1) << c.data;
        EXPECT_EQ(i.getProperty("NoSinglePointOfFailure").getBoolean(), c.noSinglePoint) << c.data;
        EXPECT_EQ(i.getProperty("NoSinglePointOfFailureDefault").getBoolean(), c.noSinglePoint) << c.data;
        EXPECT_EQ(static_cast<CMPIUint16>(i.getProperty("PackageRedundancyDefault")), c.packageRedundancy) << c.data;
        EXPECT_EQ(static_cast<CMPIUint16>(i.getProperty("PackageRedundancyMin")), 0) << c.data;
    }
    // The slot text by the PCI slot read: in slot, embedded, external,
    // unreadable; the array id only when there is one.
    struct Slot {
        // The 2 given to the handler below shows up in the embedded, external and unknown names,
        // while a real slot shows its own number, 3. A missing slot key is a case apart from slot
        // 0, which reads as embedded.
        json data;
        std::string arrayID, name;
    } slots[] = {
        {{{"PCISlotNumber", 3}}, "", "Corvel in Slot 3"},
        {{{"PCISlotNumber", 3}}, "1", "Corvel in Slot 3: Array 1"},
        {{{"PCISlotNumber", 0}}, "", "Corvel Embedded 2"},
        {{{"PCISlotNumber", -1}}, "1", "Corvel External 2: Array 1"},
        {json::object(), "", "Corvel UNKNOWN-2"},
    };
    for (const auto &s : slots) {
        CorvelController *cv = lib.one(s.data);
        CorvelQCUArray array;
        array.setArrayID(s.arrayID);
        VRQ::VRQ_CVStorageCapabilities caps(lib.log, kNs, 2, array, cv);
        EXPECT_EQ(static_cast<std::string>(caps.getInstance().getProperty("ElementName")), s.name) << s.data.dump();
        // The identifier is built from the handler's number, 2, and not from the slot, so it stays
        // the same when the slot cannot be read.
        EXPECT_EQ(static_cast<std::string>(caps.getPath().getKey("InstanceID")),
                  "VRQ_CVStorageCapabilities-2" + (s.arrayID.empty() ? "" : "-" + s.arrayID));
    }
}

TEST(CorvelStorageCapacity, SumsAndDifferencesNeverWrap)
{
    // A negative block count or block size counts as no capacity. A product too large for 64 bits
    // stops at UINT64_MAX, as LLONG_MAX times 4096 does.
    EXPECT_EQ(VRQ::capacityBytes(100, 512), 51200u);
    EXPECT_EQ(VRQ::capacityBytes(-1, 512), 0u);
    EXPECT_EQ(VRQ::capacityBytes(100, -512), 0u);
    EXPECT_EQ(VRQ::capacityBytes(LLONG_MAX, 4096), UINT64_MAX);
    // Plain unsigned addition would wrap to 0 here.
    EXPECT_EQ(VRQ::addSaturating(UINT64_MAX - 1, 2), UINT64_MAX);
    EXPECT_EQ(VRQ::consumedBytes(10, 4), 6u);
    // Plain unsigned subtraction would turn 4 - 10 into a huge number; the result is held at 0.
    EXPECT_EQ(VRQ::consumedBytes(4, 10), 0u);

    // Two drives of 512 and 4096 bytes a block, 1000 and 100 blocks, 400 and
    // 50 remaining; a spare among them counts the same.
    CorvelLibrary lib;
    json a = drive("A", 2, 1), b = drive("B", 3, 2);
    a.update({{"BlockSize", 512}, {"TotalBlocks", 1000}, {"RemainingBlocks", 400}});
    b.update({{"BlockSize", 4096}, {"TotalBlocks", 100}, {"RemainingBlocks", 50}});
    CorvelController *cv = lib.one({}, {a, b});
    // In bytes this is 512000 + 409600 in total less 204800 + 204800 remaining, so 512000
    // consumed.
    EXPECT_EQ(VRQ::SpaceConsumed::ofPrimordialPool(cv), 1000u * 512 + 100 * 4096 - (400u * 512 + 50 * 4096));
    // One drive with more remaining than total lowers the sum by the
    // difference; the sum below zero is 0.
    b["RemainingBlocks"] = 150; // 51200 more than its total
    cv = lib.one({}, {a, b});
    // Totals and remainders are summed over the drives before the subtraction. Drive A has 307200
    // bytes consumed, and B's 50 surplus blocks of 4096 take 204800 off that, leaving 102400.
    // Holding each drive at 0 separately would give 307200 instead.
    EXPECT_EQ(VRQ::SpaceConsumed::ofPrimordialPool(cv), 1000u * 512 - 400 * 512 - 50 * 4096);
    a["RemainingBlocks"] = 2000;
    cv = lib.one({}, {a, b});
    // Now the remainders add up to 1024000 + 614400 bytes against a total of 921600, so the sum is
    // held at 0.
    EXPECT_EQ(VRQ::SpaceConsumed::ofPrimordialPool(cv), 0u);
    cv = lib.one({});
    EXPECT_EQ(VRQ::SpaceConsumed::ofPrimordialPool(cv), 0u);
    // Volumes: 10 GiB and 20 GiB; a negative figure counts nothing.
    cv = lib.one({}, json::array(),
                 {{{"SerialNumber", "L1"}, {"ConsumedPhysicalBytes", 10737418240LL}},
                  {{"SerialNumber", "L2"}, {"ConsumedPhysicalBytes", 21474836480LL}},
                  {{"SerialNumber", "L3"}, {"ConsumedPhysicalBytes", -5}}});
    // The sum of the first two volumes alone. The -5 is neither subtracted nor turned into a huge
    // unsigned number.
    EXPECT_EQ(VRQ::SpaceConsumed::ofVolumes(cv), 32212254720u);
}

TEST(CorvelStorageCapacity, DriveEntriesMatchBySerialOrByPlaceWithoutOne)
{
    // Entries: serial "A" (box 1 bay 1), none (box 1 bay 2), none (box 2 bay
    // 2), blank "  " (box 1 bay 3), "A" again (box 9 bay 9).
    std::vector<VRQ::StoragePath> list = {
        {"A", {}, 1, 1, nullptr, 0}, {"", {}, 1, 2, nullptr, 1}, {"", {}, 2, 2, nullptr, 2},
        {"  ", {}, 1, 3, nullptr, 3}, {"A", {}, 9, 9, nullptr, 4}};
    // The last field of each entry is its diskID, set here to its position in the list, so the
    // numbers expected below can be read as positions.
    VRQ::StoragePathIndex index(list);
    CorvelLibrary lib;
    struct Case {
        std::string serial;
        int box, bay;
        // An empty list means that no entry may match. Serial "B" at 1:2 is such a case: a drive
        // with a serial does not fall back to its place, even though entry 1 sits there without
        // one.
        std::vector<DiskIDType> entries;
    } cases[] = {
        {"A", 5, 5, {0, 4}},  // serial alone decides, every entry of it in order
        {"", 1, 2, {1}},      // no serial: the entry of its place without serial
        {"", 1, 1, {}},       // the entry there has a serial
        {"", 2, 2, {2}},
        {"  ", 7, 7, {3}},    // a blank serial is a serial
        {"B", 1, 2, {}},
    };
    for (const auto &c : cases) {
        // The drive passes through the controller so that the index is asked with a parsed record,
        // as opposed to raw JSON.
        CorvelController *cv = lib.one({}, json::array({{{"SerialNumber", c.serial}, {"EnclosureBoxNumber", c.box},
                                                         {"Bay", c.bay}}}));
        std::vector<DiskIDType> got;
        for (const VRQ::StoragePath *e : index.of(cv->getLastAllPhysicalDisks()[0]))
            got.push_back(e->diskID);
        EXPECT_EQ(got, c.entries) << "'" << c.serial << "' " << c.box << ":" << c.bay;
    }
}

// Handlers whose record has gone: the path answers, the instance is status
// 100 with the class's text.
TEST(CorvelStorageGone, PathsAnswerAndInstancesFailWith100)
{
    // Handlers must be built while their records are still listed, and the lists emptied
    // afterwards. That order is what separates a record that has gone from one that never existed.
    CorvelLibrary lib;
    json d = drive("", 2, 3);
    // Overrides the helper's box 1. Box 0 and bay 3 are the "0:3" in the paths expected for the
    // extent and the statistics.
    d["EnclosureBoxNumber"] = 0;
    d["DiskStats"] = json::array();
    CorvelController *cv = lib.one({{"ControllerSerialNumber", "P1"}}, json::array({d}), {{{"SerialNumber", "L1"}}});
    std::vector<CorvelPhysicalDisk> p = cv->getLastAllPhysicalDisks();
    std::vector<CorvelLogicalDisk> l;
    cv->getLastLogicalDisks(l);
    VRQ::VRQ_CVStorageExtent extent(lib.log, kNs, 2, p[0], cv);
    VRQ::VRQ_CVMediaAccessStatData stats(lib.log, kNs, 2, p[0], cv);
    VRQ::VRQ_CVStorageVolume volume(lib.log, kNs, 2, l[0], cv);
    VRQ::VRQ_CVStorageSetting setting(lib.log, kNs, 2, l[0], cv);
    // Emptying the controller's lists makes the later lookups fail. The vectors p and l were
    // filled beforehand and are separate from what is set here.
    cv->setLastAllPhysicalDisks({});
    cv->setLastLogicalDisks({});
    struct Case {
        // A pointer to the common base lets four different handler classes run through one loop.
        // The error texts are compared exactly, down to the space after the comma that the
        // statistics text does not have.
        VRQ::CmpiManagedInstance *handler;
        std::string path, error;
    } cases[] = {
        {&extent,
         "//hosta/root/orvq:VRQ_CVStorageExtent.CreationClassName=\"VRQ_CVStorageExtent\",DeviceID=\"0:3\","
         "SystemCreationClassName=\"VRQ_CVArraySystem\",SystemName=\"P1\"",
         "getInstance, findPhysicalDiskInVector could not find drive based on serial # or location"},
        {&stats, "//hosta/root/orvq:VRQ_CVMediaAccessStatData.InstanceID=\"VRQ_CVMediaAccessStatData-0:3\"",
         "getInstance,findPhysicalDiskInVector could not find drive based on serial # or location"},
        {&volume,
         "//hosta/root/orvq:VRQ_CVStorageVolume.CreationClassName=\"VRQ_CVStorageVolume\",DeviceID=\"L1\","
         "SystemCreationClassName=\"VRQ_CVArraySystem\",SystemName=\"P1\"",
         "getInstance, findLogicalDiskInVector could not find logical based on serial #"},
        {&setting, "//hosta/root/orvq:VRQ_CVStorageSetting.InstanceID=\"VRQ_CVStorageSetting-L1\"",
         "getInstance, findLogicalDiskInVector could not find logical based on serial #"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.handler->getPath().str(), c.path);
        // Returning normally is a failure, recorded by hand because the status code and the
        // message both have to be examined in the catch block.
        try {
            c.handler->getInstance();
            ADD_FAILURE() << c.path;
        } catch (const CmpiStatus &s) {
            EXPECT_EQ(s.getRC(), CMPI_RC_ERROR_SYSTEM) << c.path;
            EXPECT_EQ(s.getMsg(), c.error) << c.path;
        }
        EXPECT_NE(lib.logText().find("ERROR"), std::string::npos);
        // The message has to reach the log as well as the caller.
        EXPECT_NE(lib.logText().find(c.error), std::string::npos) << c.error;
    }
}

// Takes a CmpiData and not a number because the CMPI type is part of what is tested: the same
// value 7 is accepted as 32 bits and refused as 16.
CmpiArgs durationArgs(CmpiData duration)
{
    CmpiArgs in;
    in.setArg("Duration", duration);
    return in;
}

TEST(CorvelStorageIdentify, VolumeCodesAndTheFreshMemberList)
{
    CorvelLibrary lib;
    // Member C is named before its drive exists, so a result that includes it can only come from a
    // later read.
    json members = {{"SerialNumber", "L1"}, {"Members", {"A", "B", "C"}}};
    CorvelController *cv = lib.one({}, {drive("A", 2, 1), drive("B", 2, 2)}, json::array({members}));
    std::vector<CorvelLogicalDisk> l;
    cv->getLastLogicalDisks(l);
    VRQ::VRQ_CVStorageVolume volume(lib.log, kNs, 1, l[0], cv);
    std::vector<CorvelPhysicalDisk> snapshot = cv->getLastAllPhysicalDisks();
    // Drive C arrives after the snapshot (kept as it was): the record selects
    // its members from a fresh read of the drives.
    lib.one({}, {drive("A", 2, 1), drive("B", 2, 2), drive("C", 2, 3)}, json::array({members}));
    // Reading the data again has replaced the controller's lists, so the snapshot with two drives
    // and the earlier logical drives are put back. If Identify used the list held here, drive C
    // would be absent from the journal.
    cv->setLastAllPhysicalDisks(snapshot);
    cv->setLastLogicalDisks(l);
    EXPECT_EQ(volume.invokeMethod("Identify", durationArgs(CmpiData(CMPIUint32(7)))), 0);
    // Code 17 answers a Duration of the wrong type, a missing Duration and an unknown method name
    // alike.
    EXPECT_EQ(volume.invokeMethod("Identify", durationArgs(CmpiData(CMPIUint16(7)))), 17);
    EXPECT_EQ(volume.invokeMethod("Identify", CmpiArgs()), 17);
    EXPECT_EQ(volume.invokeMethod("Flash", durationArgs(CmpiData(CMPIUint32(7)))), 17);
    // Saturates rather than wrapping.
    EXPECT_EQ(volume.invokeMethod("Identify", durationArgs(CmpiData(CMPIUint32(500000000)))), 0);
    cv->setLastLogicalDisks({});
    // With the logical drive gone the same valid call returns 2, which keeps a missing volume
    // distinct from the refused arguments above.
    EXPECT_EQ(volume.invokeMethod("Identify", durationArgs(CmpiData(CMPIUint32(7)))), 2);
    auto journal = vtest::split_lines(vtest::read_file(lib.dir / "identify.jsonl"));
    // Just the two calls that returned 0 leave a journal line; the refused ones must not reach the
    // drives. The assertion stops the test before a missing line is indexed.
    ASSERT_EQ(journal.size(), 2u);
    json first = json::parse(journal[0]), second = json::parse(journal[1]);
    EXPECT_EQ(first["drives"], json({"A", "B", "C"}));
    // The journal holds ten times the Duration: 7 becomes 70. For 500000000 the product 5000000000
    // does not fit 32 bits and would wrap to 705032704, so the largest 32-bit value is expected
    // instead.
    EXPECT_EQ(first["duration"], 70);
    EXPECT_EQ(second["duration"], 4294967295u);
}

TEST(CorvelStorageRedundancySet, RollUpLogsEachChangeOnce)
{
    CorvelLibrary lib;
    // The spare flag is what the test switches: true goes with status 2, false with status 4.
    json ld = {{"SerialNumber", "L1"}, {"AtLeastOneSpareAvailable", true}};
    CorvelController *cv = lib.one({}, json::array(), json::array({ld}));
    std::vector<CorvelLogicalDisk> l;
    cv->getLastLogicalDisks(l);
    VRQ::VRQ_CVStorageRedundancySet set(lib.log, kNs, 1, l[0], cv);
    auto status = [&] { return static_cast<CMPIUint16>(set.getInstance().getProperty("RedundancyStatus")); };
    // Counts matches in the whole log, moving one character past the start of each. The search is
    // by substring, so a text also matches inside a longer line such as one that begins with
    // "Send".
    auto count = [&](const std::string &text) {
        std::string log = lib.logText();
        size_t n = 0;
        for (size_t pos = 0; (pos = log.find(text, pos)) != std::string::npos; pos++)
            n++;
        return n;
    };
    CmpiContext context;
    EXPECT_EQ(status(), 2);
    // The first pass finds the same status as before, 2, and so must log no change.
    set.manageDynamic(true, context);
    EXPECT_EQ(status(), 2);
    EXPECT_EQ(count("Redundancy State change"), 0u);
    ld["AtLeastOneSpareAvailable"] = false;
    // The handler still holds the pointer from the first call to one, yet has to see this new
    // data. The fixture must therefore keep that controller valid and up to date.
    cv = lib.one({}, json::array(), json::array({ld}));
    set.manageDynamic(false, context);
    // The second pass finds status 4 again. The count of 1 below shows that the new status was
    // remembered after the first pass, not compared with the original each time.
    set.manageDynamic(false, context);
    EXPECT_EQ(status(), 4);
    EXPECT_EQ(count("Redundancy State change, Old: 2 New: 4"), 1u);
    EXPECT_EQ(count("Send Redundancy State change"), 0u); // indications off
    ld["AtLeastOneSpareAvailable"] = true;
    lib.one({}, json::array(), json::array({ld}));
    set.manageDynamic(true, context);
    EXPECT_EQ(status(), 2);
    EXPECT_EQ(count("Send Redundancy State change, Old: 4 New: 2"), 1u);
    // The logical drive gone: redundancy lost.
    cv->setLastLogicalDisks({});
    set.manageDynamic(true, context);
    EXPECT_EQ(status(), 4);
    // The path still answers with the serial after the logical drive has gone.
    EXPECT_EQ(static_cast<std::string>(set.getPath().getKey("InstanceID")), "VRQ_CVStorageRedundancySet-L1");
}

TEST(CorvelStorageAssociations, RolesKeyOrderAndBothEnds)
{
    using namespace VRQ;
    using Make = std::function<TwoEndedAssociation *(Logger &, End *, End *)>;
    // The argument is a null pointer used only for its type: the class is deduced from it and it
    // is never dereferenced. The returned lambda captures nothing, which works because kNs has
    // namespace scope.
    auto plain = [](auto *tag) -> Make {
        using T = std::remove_pointer_t<decltype(tag)>;
        return [](Logger &log, End *a, End *b) -> TwoEndedAssociation * { return new T(log, kNs, a, b); };
    };
    // The same for the classes whose constructor takes one more argument, given here as null; the
    // test asks these associations just for paths.
    auto withController = [](auto *tag) -> Make {
        using T = std::remove_pointer_t<decltype(tag)>;
        return [](Logger &log, End *a, End *b) -> TwoEndedAssociation * { return new T(log, kNs, a, b, nullptr); };
    };
    // Class, maker, first key, second key, whether end A holds the first.
    struct Case {
        // The makers pass end A first and end B second in every row. The rows with firstIsA false
        // are those whose first key is "Dependent", where the path lists B before A. The order of
        // the keys matters because the path is checked by position.
        const char *cls;
        Make make;
        const char *first, *second;
        bool firstIsA;
    } cases[] = {
        {"VRQ_CVArraySystemStoragePool", plain((VRQ_CVArraySystemStoragePool *)nullptr), "GroupComponent",
         "PartComponent", true},
        {"VRQ_CVArraySystemPrimordialPool", plain((VRQ_CVArraySystemPrimordialPool *)nullptr), "GroupComponent",
         "PartComponent", true},
        {"VRQ_CVPrimordialPoolStoragePool", withController((VRQ_CVPrimordialPoolStoragePool *)nullptr), "Dependent",
         "Antecedent", false},
        {"VRQ_CVStoragePoolStorageVolume", withController((VRQ_CVStoragePoolStorageVolume *)nullptr), "Antecedent",
         "Dependent", true},
        {"VRQ_CVStoragePoolStorageExtent", plain((VRQ_CVStoragePoolStorageExtent *)nullptr), "GroupComponent",
         "PartComponent", true},
        {"VRQ_CVPrimordialPoolStorageCapabilities", plain((VRQ_CVPrimordialPoolStorageCapabilities *)nullptr),
         "ManagedElement", "Capabilities", true},
        {"VRQ_CVStoragePoolStorageCapabilities", plain((VRQ_CVStoragePoolStorageCapabilities *)nullptr),
         "ManagedElement", "Capabilities", true},
        {"VRQ_CVArraySystemStorageExtent", plain((VRQ_CVArraySystemStorageExtent *)nullptr), "GroupComponent",
         "PartComponent", true},
        {"VRQ_CVDiskDriveStorageExtent", plain((VRQ_CVDiskDriveStorageExtent *)nullptr), "Antecedent", "Dependent",
         true},
        {"VRQ_CVStorageExtentStorageVolume", plain((VRQ_CVStorageExtentStorageVolume *)nullptr), "Dependent",
         "Antecedent", false},
        {"VRQ_CVSpareExtentStorageRedundancySet", plain((VRQ_CVSpareExtentStorageRedundancySet *)nullptr),
         "Dependent", "Antecedent", false},
        {"VRQ_CVSpareExtentStorageExtent", plain((VRQ_CVSpareExtentStorageExtent *)nullptr), "Antecedent",
         "Dependent", true},
        {"VRQ_CVStorageRedundancySetStorageExtent", plain((VRQ_CVStorageRedundancySetStorageExtent *)nullptr),
         "Collection", "Member", true},
        {"VRQ_CVDiskDriveMediaAccessStatData", plain((VRQ_CVDiskDriveMediaAccessStatData *)nullptr),
         "ManagedElement", "Stats", true},
    };
    CorvelLibrary lib;
    // The ends live on the stack and serve every row, so an association must not delete them. The
    // third end belongs to none of the associations.
    End a(lib.log, "A"), b(lib.log, "B"), other(lib.log, "C");
    for (const auto &c : cases) {
        std::unique_ptr<TwoEndedAssociation> assoc(c.make(lib.log, &a, &b));
        CmpiObjectPath p = assoc->getPath();
        EXPECT_EQ(p.getClassName().str(), c.cls);
        // Fatal on purpose, as the lines below index both keys.
        ASSERT_EQ(p.getKeys().size(), 2u) << c.cls;
        EXPECT_EQ(p.getKeys()[0].first.str(), c.first) << c.cls;
        EXPECT_EQ(p.getKeys()[1].first.str(), c.second) << c.cls;
        EXPECT_TRUE(static_cast<CmpiObjectPath>(p.getKeys()[0].second) == (c.firstIsA ? a : b).getPath()) << c.cls;
        // Navigation has to work from either end, whichever key the end is stored under.
        EXPECT_TRUE(assoc->getAssociatedPath(a.getPath()) == b.getPath()) << c.cls;
        EXPECT_TRUE(assoc->getAssociatedPath(b.getPath()) == a.getPath()) << c.cls;
        // A path that is neither end gets an empty path, not an exception or a default end.
        EXPECT_TRUE(assoc->getAssociatedPath(other.getPath()).empty()) << c.cls;
    }
}

TEST(CorvelStorageAssociations, CachePairOwnsItsVolumes)
{
    CorvelLibrary lib;
    // DATA's RelatedLUN equals CACHE's LogicalVolumeNumber, both 1. The order in this list makes
    // l[0] the data volume and l[1] the cache volume.
    CorvelController *cv =
        lib.one({{"ControllerSerialNumber", "P1"}}, json::array(),
                {{{"SerialNumber", "DATA"}, {"LogicalVolumeType", 2}, {"RelatedLUN", 1}},
                 {{"SerialNumber", "CACHE"}, {"LogicalVolumeType", 3}, {"LogicalVolumeNumber", 1}}});
    std::vector<CorvelLogicalDisk> l;
    cv->getLastLogicalDisks(l);
    // Separate handlers over the same two records. They outlive the pair and supply the paths its
    // ends are compared with.
    VRQ::VRQ_CVStorageVolume data(lib.log, kNs, 1, l[0], cv), cache(lib.log, kNs, 1, l[1], cv);
    {
        // The cache volume goes first and becomes the Dependent key. Ownership moves in through
        // unique_ptr, and the enclosing block ends the pair's life before the log is read.
        VRQ::VRQ_CVCacheVolumeStorageVolume pair(
            lib.log, kNs, std::unique_ptr<VRQ::VRQ_CVStorageVolume>(new VRQ::VRQ_CVStorageVolume(lib.log, kNs, 1, l[1], cv)),
            std::unique_ptr<VRQ::VRQ_CVStorageVolume>(new VRQ::VRQ_CVStorageVolume(lib.log, kNs, 1, l[0], cv)));
        CmpiObjectPath p = pair.getPath();
        ASSERT_EQ(p.getKeys().size(), 2u);
        EXPECT_EQ(p.getKeys()[0].first.str(), "Dependent");
        // The owned ends name the collection's volumes of the same drives.
        EXPECT_TRUE(static_cast<CmpiObjectPath>(p.getKeys()[0].second) == cache.getPath());
        EXPECT_TRUE(static_cast<CmpiObjectPath>(p.getKeys()[1].second) == data.getPath());
        EXPECT_TRUE(pair.getAssociatedPath(data.getPath()) == cache.getPath());
        EXPECT_TRUE(pair.getAssociatedPath(cache.getPath()) == data.getPath());
    }
    // The pair's two volumes went with it (the two here are still alive).
    std::string log = lib.logText();
    // Constructor and destructor lines stand in for a count of live objects. Four volumes are
    // made, two outside the block and two owned by the pair; two destructions at this point mean
    // that the pair freed both of its own.
    size_t made = 0, gone = 0;
    for (size_t pos = 0; (pos = log.find("VRQ_CVStorageVolume: cxtor()", pos)) != std::string::npos; pos++)
        made++;
    for (size_t pos = 0; (pos = log.find("VRQ_CVStorageVolume: dxtor()", pos)) != std::string::npos; pos++)
        gone++;
    EXPECT_EQ(made, 4u);
    EXPECT_EQ(gone, 2u);
}

} // namespace
