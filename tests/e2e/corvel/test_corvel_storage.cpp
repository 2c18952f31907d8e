// The storage model of the array-controller provider inside cimbroker:
// volumes, extents, settings, pools, capabilities, redundancy sets and
// statistics with their associations, on C1 and on C-vol-edge (blank and
// empty serial numbers, counters that are not available, negative counts).
#include "corvel_broker.h"
#include "storage_paths.h"
#include "vtest.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace broker_lines;
using namespace corvel_storage;

namespace {

const std::string kAS = "VRQ_CVArraySystem.CreationClassName=\"VRQ_CVArraySystem\",Name=\"PXYZ0A1234\"";
const std::string kSet = byID("VRQ_CVStorageRedundancySet", "VRQ_CVStorageRedundancySet-600508B1 001C4D53");
const std::string kCapPrimordial = byID("VRQ_CVStorageCapabilities", "VRQ_CVStorageCapabilities-1");
const std::string kCapPool = byID("VRQ_CVStorageCapabilities", "VRQ_CVStorageCapabilities-1-1");
const std::string kStats1 = byID("VRQ_CVMediaAccessStatData", "VRQ_CVMediaAccessStatData-MB2000GCWDA-ZA10001");

std::string full(const std::string &path)
{
    return "//testhost/root/orvq:" + path;
}
std::string drive(const std::string &deviceID)
{
    return device("VRQ_CVDiskDrive", deviceID);
}
std::string setting(const std::string &serial)
{
    return byID("VRQ_CVStorageSetting", "VRQ_CVStorageSetting-" + serial);
}

using CorvelStorage = CorvelBrokerTest;

// Expected instances of one class: path (without host and namespace) and
// its properties in order.
using Instances = std::map<std::string, std::vector<Prop>>;

// Each class's enumeration holds exactly WANT.
void expectClass(const BrokerRun &r, int nth, const std::string &cls, const Instances &want)
{
    std::map<std::string, ojson> got;
    for (const auto &i : r.items("enum", nth))
        got[i["path"]["text"].get<std::string>()] = i["properties"];
    std::set<std::string> gotPaths, wantPaths;
    for (const auto &g : got)
        gotPaths.insert(g.first);
    for (const auto &w : want)
        wantPaths.insert(full(w.first));
    EXPECT_EQ(gotPaths, wantPaths) << cls;
    for (const auto &w : want)
        if (got.count(full(w.first)))
            expectProps(got[full(w.first)], w.second, w.first);
}

// The four system keys of a device class, as its instance starts.
std::vector<Prop> deviceKeys(const std::string &cls, const std::string &deviceID,
                             const std::string &systemName = "PXYZ0A1234")
{
    return {{"SystemCreationClassName", "string", "VRQ_CVArraySystem"},
            {"CreationClassName", "string", cls},
            {"SystemName", "string", systemName},
            {"DeviceID", "string", deviceID}};
}

std::vector<Prop> operator+(std::vector<Prop> a, const std::vector<Prop> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const ojson kOKStatus = ojson::array({"Physical Disk is operating properly"});

// An extent: keys, name, place, status, then the block counts.
std::vector<Prop> extentProps(const std::string &id, const std::string &name, const std::string &place,
                              std::vector<Prop> status, int extentStatus, std::vector<Prop> blocks,
                              const std::string &systemName = "PXYZ0A1234")
{
    std::vector<Prop> p = deviceKeys("VRQ_CVStorageExtent", id, systemName) +
                          std::vector<Prop>{{"Name", "string", name}, {"ElementName", "string", place}};
    return p + status +
           std::vector<Prop>{{"ExtentStatus", "uint16[]", ojson::array({extentStatus})},
                             {"EnabledDefault", "uint16", 2},
                             {"EnabledState", "uint16", 5},
                             {"RequestedState", "uint16", 12}} +
           blocks;
}

std::vector<Prop> status(int health, ojson operational, ojson descriptions)
{
    return {{"HealthState", "uint16", health},
            {"OperationalStatus", "uint16[]", operational},
            {"StatusDescriptions", "string[]", descriptions}};
}

std::vector<Prop> blocks(long long size, long long count, long long hours)
{
    std::vector<Prop> p = {{"BlockSize", "uint64", size},
                           {"ConsumableBlocks", "uint64", count},
                           {"NumberOfBlocks", "uint64", count},
                           {"Primordial", "boolean", true}};
    if (hours)
        p.push_back({"TotalPowerOnHours", "uint64", hours});
    return p;
}

// A pool of C1: 2,969,600 bytes in all (512 x 1000 + 4096 x 100 + 512 x
// 2000 + 512 x 1000 + 512 x 1000), 2,457,600 remaining.
std::vector<Prop> poolProps(const std::string &id, const std::string &elementName, const std::string &poolID)
{
    return {{"InstanceID", "string", id},
            {"ElementName", "string", elementName},
            {"PoolID", "string", poolID},
            {"TotalManagedSpace", "uint64", 2969600},
            {"RemainingManagedSpace", "uint64", 2457600}};
}

// Capabilities of four data drives: even count, more than three.
std::vector<Prop> capabilitiesProps(const std::string &id, const std::string &elementName, int dataRedundancy,
                                    bool noSinglePoint, int packageRedundancy)
{
    return {{"InstanceID", "string", id},
            {"ElementName", "string", elementName},
            {"ElementType", "uint16", 5},
            {"DeltaReservationDefault", "uint16", 0},
            {"DeltaReservationMax", "uint16", 0},
            {"DeltaReservationMin", "uint16", 0},
            {"DataRedundancyDefault", "uint16", dataRedundancy},
            {"DataRedundancyMax", "uint16", dataRedundancy},
            {"DataRedundancyMin", "uint16", 1},
            {"NoSinglePointOfFailure", "boolean", noSinglePoint},
            {"NoSinglePointOfFailureDefault", "boolean", noSinglePoint},
            {"PackageRedundancyDefault", "uint16", packageRedundancy},
            {"PackageRedundancyMax", "uint16", packageRedundancy},
            {"PackageRedundancyMin", "uint16", 0}};
}

std::vector<Prop> settingProps(const std::string &serial, const std::string &raid, int data, int package)
{
    std::vector<Prop> p = {{"InstanceID", "string", "VRQ_CVStorageSetting-" + serial},
                           {"ChangeableType", "uint16", 0},
                           {"DeltaReservationGoal", "uint8", 0},
                           {"DeltaReservationMax", "uint8", 0},
                           {"DeltaReservationMin", "uint8", 0},
                           {"ElementName", "string", raid},
                           {"NoSinglePointOfFailure", "boolean", true}};
    if (data < 0)
        return p;
    for (const char *n : {"DataRedundancyGoal", "DataRedundancyMax", "DataRedundancyMin"})
        p.push_back({n, "uint16", data});
    for (const char *n : {"PackageRedundancyGoal", "PackageRedundancyMax", "PackageRedundancyMin"})
        p.push_back({n, "uint16", package});
    return p;
}

// A volume: the values that differ between volumes; null leaves the
// property out.
struct VolumeRow {
    std::string serial, systemName;
    int accelerator;
    ojson blockSize, numberOfBlocks;
    int tolerance;
    std::string elementName;
    ojson dataRedundancy, packageRedundancy, operational, descriptions;
    int health, extentStatus;
    ojson osName;
    long long stripe;
    bool deleteable;
    int encryption;
    ojson parity, percent;
    int type;
    ojson relatedLUN, cacheState;
    int smartPath;
};

std::vector<Prop> volumeProps(const VolumeRow &v)
{
    std::vector<Prop> rows = {{"Accelerator", "uint16", v.accelerator},
                              {"Name", "string", v.serial},
                              {"NameFormat", "uint16", 2},
                              {"ConsumableBlocks", "uint64", 0},
                              {"BlockSize", "uint64", v.blockSize},
                              {"DeltaReservation", "uint8", 0},
                              {"NumberOfBlocks", "uint64", v.numberOfBlocks},
                              {"IsBasedOnUnderlyingRedundancy", "boolean", false},
                              {"FaultTolerance", "uint16", v.tolerance},
                              {"ElementName", "string", v.elementName},
                              {"NoSinglePointOfFailure", "boolean", v.tolerance > 1},
                              {"DataRedundancy", "uint16", v.dataRedundancy},
                              {"PackageRedundancy", "uint16", v.packageRedundancy},
                              {"OperationalStatus", "uint16[]", v.operational},
                              {"StatusDescriptions", "string[]", v.descriptions},
                              {"HealthState", "uint16", v.health},
                              {"EnabledDefault", "uint16", 2},
                              {"EnabledState", "uint16", 5},
                              {"RequestedState", "uint16", 12},
                              {"ExtentStatus", "uint16[]", {v.extentStatus}},
                              {"OSName", "string", v.osName},
                              {"StripeSize", "uint32", v.stripe},
                              {"Deleteable", "boolean", v.deleteable},
                              {"EncryptionStatus", "uint16", v.encryption},
                              {"RapidParityPercentComplete", "real32", v.parity},
                              {"PercentComplete", "uint16", v.percent},
                              {"LogicalVolumeType", "uint16", v.type},
                              {"RelatedLUN", "uint16", v.relatedLUN},
                              {"CacheVolumeCacheState", "uint16", v.cacheState},
                              {"SSDSmartPathStatus", "uint16", v.smartPath}};
    std::vector<Prop> p = deviceKeys("VRQ_CVStorageVolume", v.serial, v.systemName);
    for (const auto &r : rows)
        if (!std::get<2>(r).is_null())
            p.push_back(r);
    return p;
}

Instances volumeInstances(const std::vector<VolumeRow> &rows)
{
    Instances out;
    for (const auto &v : rows)
        out[device("VRQ_CVStorageVolume", v.serial, v.systemName)] = volumeProps(v);
    return out;
}

const std::vector<std::string> kElementClasses = {
    "VRQ_CVStorageVolume",        "VRQ_CVStorageExtent",        "VRQ_CVStorageSetting",
    "VRQ_CVPrimordialPool",       "VRQ_CVStoragePool",          "VRQ_CVStorageCapabilities",
    "VRQ_CVStorageRedundancySet", "VRQ_CVMediaAccessStatData",
};

std::string enumAll(const std::vector<std::string> &classes)
{
    std::string s;
    for (const auto &c : classes)
        s += "enum " + c + "\n";
    return s;
}

TEST_F(CorvelStorage, C1ElementsWithEveryProperty)
{
    setFixture(fixture("C1"));
    BrokerRun r = run(enumAll(kElementClasses));
    ASSERT_EQ(r.rc, 0) << r.err << log();
    const std::string ld1 = kVolumes[0], ld2 = kVolumes[1];
    // Volumes: LD1 RAID 5 data LUN naming cache LUN 1; LD2 RAID 1 cache LUN
    // 1 with a spare. StripeSize 4295229440 sends its low 32 bits.
    const ojson none;
    const ojson ok = {"Logical Disk is operating properly"};
    Instances volumes = volumeInstances({
        {ld1, "PXYZ0A1234", 1, 512, 6000, 5, "Logical Volume 1 (RAID 5)", 1, 1, {2}, ok, 5, 2, "/dev/sda", 262144,
         true, 1, 12.5, none, 2, 1, 1, 2},
        {ld2, "PXYZ0A1234", 2, 512, 1000, 2, "Logical Volume 2 (RAID 1)", 2, 1, {2}, ok, 5, 2, none, 131072, false, 0,
         0, 40, 3, 0, 3, 1},
    });
    expectClass(r, 0, "VRQ_CVStorageVolume", volumes);

    Instances extents = {
        {extent(kExtentIDs[0]), extentProps(kExtentIDs[0], " ZA1 0001 ", "Port 1I Box 1 Bay 1", status(5, {2}, kOKStatus),
                                            2, blocks(512, 1000, 1234))},
        {extent(kExtentIDs[1]),
         extentProps(kExtentIDs[1], "ZA10002", "Port 1I Box 1 Bay 2",
                     status(5, {2, 32773},
                            {"Physical Disk is operating properly", "Physical Disk data is being rebuilt."}),
                     11, blocks(4096, 100, 500))},
        {extent(kExtentIDs[2]), extentProps(kExtentIDs[2], "ZA10003", "Port 1I Box 1 Bay 3", status(5, {2}, kOKStatus),
                                            2, blocks(512, 2000, 77))},
        {extent(kExtentIDs[3]), extentProps(kExtentIDs[3], "ZA10004", "Port 2I Box 1 Bay 4",
                                            status(25, {6}, {"Physical Disk has failed."}), 2, blocks(512, 1000, 9000))},
        {extent(kExtentIDs[4]), extentProps(kExtentIDs[4], "ZA10005", "Port 2I Box 1 Bay 5", status(5, {2}, kOKStatus),
                                            2, blocks(512, 1000, 12))},
    };
    expectClass(r, 1, "VRQ_CVStorageExtent", extents);

    expectClass(r, 2, "VRQ_CVStorageSetting",
                {{setting(ld1), settingProps(ld1, "RAID 5", 1, 1)}, {setting(ld2), settingProps(ld2, "RAID 1", 2, 1)}});
    expectClass(r, 3, "VRQ_CVPrimordialPool",
                {{kPrimordialPool,
                  poolProps("VRQ_CVPrimordialPool-1", "Corvel in Slot 3: Primordial Pool", "PXYZ0A1234")}});
    expectClass(r, 4, "VRQ_CVStoragePool",
                {{kStoragePool, poolProps("VRQ_CVStoragePool-1-1", "Corvel in Slot 3: Array 1", "PXYZ0A1234:1")}});
    // Four data drives (the spare does not count): 2, true, 2.
    expectClass(r, 5, "VRQ_CVStorageCapabilities",
                {{kCapPrimordial, capabilitiesProps("VRQ_CVStorageCapabilities-1", "Corvel in Slot 3", 2, true, 2)},
                 {kCapPool, capabilitiesProps("VRQ_CVStorageCapabilities-1-1", "Corvel in Slot 3: Array 1", 2, true,
                                              2)}});
    expectClass(r, 6, "VRQ_CVStorageRedundancySet",
                {{kSet,
                  {{"InstanceID", "string", "VRQ_CVStorageRedundancySet-" + ld2},
                   {"ElementName", "string", "Storage Redundancy Set"},
                   {"RedundancyStatus", "uint16", 2},
                   {"LoadBalanceAlgorithm", "uint16", 2},
                   {"MinNumberNeeded", "uint32", 0},
                   {"MaxNumberSupported", "uint32", 0},
                   {"TypeOfSet", "uint16[]", {5}}}}});
    // Only ZA1 0001 reports counters: 1 to 23 in their order.
    std::vector<Prop> stats = {{"InstanceID", "string", "VRQ_CVMediaAccessStatData-MB2000GCWDA-ZA10001"},
                               {"SampleInterval", "datetime", "00000000000000.000000:000"},
                               {"ElementName", "string", "Port 1I Box 1 Bay 1"}};
    const char *counters[] = {"AbortedCommands",
                              "BadTargetErrors",
                              "ECCRecoveredReadErrors",
                              "FormatErrors",
                              "HardReadErrors",
                              "HardWriteErrors",
                              "HardwareErrors",
                              "HotPlugCount",
                              "MediaFailures",
                              "NotReadyErrors",
                              "OtherTimeOuts",
                              "SCSIBusFaults",
                              "SectorsRead",
                              "SectorsWritten",
                              "SeekCount",
                              "SeekErrors",
                              "SpinUpErrors",
                              "DRQTimeOuts",
                              "RetryRecoveredReadErrors",
                              "RetryRecoveredWriteErrors",
                              "FailedReadRecovers",
                              "FailedWriteRecovers",
                              "ServiceHours"};
    for (int k = 0; k < 23; k++)
        stats.push_back({counters[k], "uint64", k + 1});
    expectClass(r, 7, "VRQ_CVMediaAccessStatData", {{kStats1, stats}});
}

// One association instance: class, role and end of the first key, role and
// end of the second.
struct Link {
    std::string cls, role1, end1, role2, end2;
};

std::vector<Link> c1Links()
{
    const std::string ld1 = volume(kVolumes[0]), ld2 = volume(kVolumes[1]);
    std::vector<std::string> ext, drv;
    for (const auto &id : kExtentIDs) {
        ext.push_back(extent(id));
        drv.push_back(drive(id));
    }
    std::vector<Link> l = {
        {"VRQ_CVArraySystemPrimordialPool", "GroupComponent", kAS, "PartComponent", kPrimordialPool},
        {"VRQ_CVArraySystemStoragePool", "GroupComponent", kAS, "PartComponent", kStoragePool},
        {"VRQ_CVPrimordialPoolStorageCapabilities", "ManagedElement", kPrimordialPool, "Capabilities", kCapPrimordial},
        {"VRQ_CVStoragePoolStorageCapabilities", "ManagedElement", kStoragePool, "Capabilities", kCapPool},
        {"VRQ_CVPrimordialPoolStoragePool", "Dependent", kStoragePool, "Antecedent", kPrimordialPool},
        {"VRQ_CVDiskDriveMediaAccessStatData", "ManagedElement", drv[0], "Stats", kStats1},
        {"VRQ_CVStorageVolumeStorageSetting", "ManagedElement", ld1, "SettingData", setting(kVolumes[0])},
        {"VRQ_CVStorageVolumeStorageSetting", "ManagedElement", ld2, "SettingData", setting(kVolumes[1])},
        {"VRQ_CVArraySystemStorageVolume", "GroupComponent", kAS, "PartComponent", ld1},
        {"VRQ_CVArraySystemStorageVolume", "GroupComponent", kAS, "PartComponent", ld2},
        {"VRQ_CVStoragePoolStorageVolume", "Antecedent", kStoragePool, "Dependent", ld1},
        {"VRQ_CVStoragePoolStorageVolume", "Antecedent", kStoragePool, "Dependent", ld2},
        // LD2 lists the spare ZA10005 (id 4), which stands in for ZA10003
        // (id 2); ZA10003 is a member of both.
        {"VRQ_CVStorageExtentStorageVolume", "Dependent", ld2, "Antecedent", ext[2]},
        {"VRQ_CVSpareExtentStorageRedundancySet", "Dependent", kSet, "Antecedent", ext[4]},
        {"VRQ_CVSpareExtentStorageExtent", "Antecedent", ext[4], "Dependent", ext[2]},
        {"VRQ_CVStorageRedundancySetStorageExtent", "Collection", kSet, "Member", ext[2]},
        // LD1 (data LUN, related LUN 1) and LD2 (cache LUN 1).
        {"VRQ_CVCacheVolumeStorageVolume", "Dependent", ld2, "Antecedent", ld1},
    };
    for (size_t k = 0; k < ext.size(); k++) {
        l.push_back({"VRQ_CVArraySystemStorageExtent", "GroupComponent", kAS, "PartComponent", ext[k]});
        l.push_back({"VRQ_CVDiskDriveStorageExtent", "Antecedent", drv[k], "Dependent", ext[k]});
        if (k < 4) { // the data drives
            l.push_back({"VRQ_CVStoragePoolStorageExtent", "GroupComponent", kStoragePool, "PartComponent", ext[k]});
            l.push_back({"VRQ_CVStorageExtentStorageVolume", "Dependent", ld1, "Antecedent", ext[k]});
        }
    }
    return l;
}

const std::vector<std::string> kAssociationClasses = {
    "VRQ_CVArraySystemPrimordialPool",       "VRQ_CVArraySystemStoragePool",
    "VRQ_CVPrimordialPoolStorageCapabilities", "VRQ_CVStoragePoolStorageCapabilities",
    "VRQ_CVPrimordialPoolStoragePool",       "VRQ_CVDiskDriveMediaAccessStatData",
    "VRQ_CVStorageVolumeStorageSetting",     "VRQ_CVArraySystemStorageVolume",
    "VRQ_CVStoragePoolStorageVolume",        "VRQ_CVStorageExtentStorageVolume",
    "VRQ_CVSpareExtentStorageRedundancySet", "VRQ_CVSpareExtentStorageExtent",
    "VRQ_CVStorageRedundancySetStorageExtent", "VRQ_CVCacheVolumeStorageVolume",
    "VRQ_CVArraySystemStorageExtent",        "VRQ_CVDiskDriveStorageExtent",
    "VRQ_CVStoragePoolStorageExtent",
};

TEST_F(CorvelStorage, C1AssociationsWithTheirKeysExtrasAndBothWays)
{
    setFixture(fixture("C1"));
    std::vector<Link> links = c1Links();
    // Per end and class, the ends it reaches, asked from each end with its
    // role and the other's.
    struct Walk {
        std::string command;
        std::set<std::string> want;
    };
    std::map<std::string, std::set<std::string>> reach;
    for (const auto &l : links) {
        reach[l.end1 + " assocClass=" + l.cls + " role=" + l.role1 + " resultRole=" + l.role2].insert(full(l.end2));
        reach[l.end2 + " assocClass=" + l.cls + " role=" + l.role2 + " resultRole=" + l.role1].insert(full(l.end1));
    }
    std::string script = enumAll(kAssociationClasses);
    std::vector<Walk> walks;
    for (const auto &w : reach) {
        walks.push_back({w.first, w.second});
        script += "associatornames " + w.first + "\n";
    }
    BrokerRun r = run(script);
    ASSERT_EQ(r.rc, 0) << r.err << log();
    for (size_t c = 0; c < kAssociationClasses.size(); c++) {
        std::multiset<std::string> want, got;
        for (const auto &l : links)
            if (l.cls == kAssociationClasses[c])
                want.insert(l.role1 + "=" + full(l.end1) + " " + l.role2 + "=" + full(l.end2));
        for (const auto &i : r.items("enum", static_cast<int>(c))) {
            auto keys = i["path"]["keys"].items();
            std::vector<std::string> refs;
            for (auto &k : keys)
                refs.push_back(k.key() + "=" + k.value()["value"].get<std::string>());
            ASSERT_EQ(refs.size(), 2u) << kAssociationClasses[c];
            got.insert(refs[0] + " " + refs[1]);
        }
        EXPECT_EQ(got, want) << kAssociationClasses[c];
    }
    for (size_t k = 0; k < walks.size(); k++) {
        ASSERT_EQ(r.status("associatornames", static_cast<int>(k))["rc"], 0) << walks[k].command;
        std::set<std::string> got;
        for (const auto &p : r.items("associatornames", static_cast<int>(k)))
            got.insert(p["text"].get<std::string>());
        EXPECT_EQ(got, walks[k].want) << walks[k].command;
    }
    // Space consumed: of the drives 2,969,600 - 2,457,600 bytes; of the
    // volumes 3,072,000 + 1,024,000, on both volume links.
    auto extra = [&](const std::string &cls) {
        size_t c = std::find(kAssociationClasses.begin(), kAssociationClasses.end(), cls) - kAssociationClasses.begin();
        std::vector<ojson> out;
        for (const auto &i : r.items("enum", static_cast<int>(c)))
            out.push_back(i["properties"]);
        return out;
    };
    for (const auto &p : extra("VRQ_CVPrimordialPoolStoragePool"))
        EXPECT_EQ(p["SpaceConsumed"], (ojson{{"type", "uint64"}, {"value", 512000}}));
    for (const auto &p : extra("VRQ_CVStoragePoolStorageVolume"))
        EXPECT_EQ(p["SpaceConsumed"], (ojson{{"type", "uint64"}, {"value", 4096000}}));
    for (const auto &p : extra("VRQ_CVStorageVolumeStorageSetting")) {
        EXPECT_EQ(p["IsCurrent"]["value"], 1);
        EXPECT_EQ(p["IsDefault"]["value"], 1);
    }
    for (const auto &p : extra("VRQ_CVStorageExtentStorageVolume"))
        EXPECT_EQ(p.size(), 2u); // the references only
}

TEST_F(CorvelStorage, EdgeFixtureLeavesOutWhatWouldWrap)
{
    setFixture(fixture("C-vol-edge"));
    BrokerRun r = run(enumAll(kElementClasses) + "enum VRQ_CVPrimordialPoolStoragePool\n"
                                                 "enum VRQ_CVStoragePoolStorageVolume\n");
    ASSERT_EQ(r.rc, 0) << r.err << log();
    const std::string sys = "EMBEDDED-PL0200000000000000-1";
    auto dev = [&](const std::string &cls, const std::string &id) { return device(cls, id, sys); };
    // VOL-A: no RAID, failed by encryption, negative counts and percentages
    // left out; VOL-B: RAID 10 ADM (redundancy on the volume, none on the
    // setting), recovering.
    const ojson none;
    expectClass(r, 0, "VRQ_CVStorageVolume",
                volumeInstances({
                    {"VOL-A", sys, 0, 512, none, 13, "Logical Volume 5 (No RAID)", none, none, {6, 32784},
                     {"Logical Disk has failed.", "Logical Disk Extended Status: Vendor status 32784"}, 25, 2, none,
                     65536, false, 0, none, none, 0, none, none, 0},
                    {"VOL-B", sys, 0, 4096, 10, 11, "Logical Volume 6 (RAID 10 ADM)", 2, 1, {3, 32776},
                     {"Logical Disk is degraded", "Logical Disk Extended Status: Vendor status 32776"}, 10, 11, none, 0,
                     false, 0, 0, none, 1, none, none, 0},
                }));
    // The drive without serial is "0:3" (no controller number); the blank
    // serial is not empty: stripped model and "-". 32774 and 32775 are
    // unknown extended states here; the negative block count is left out.
    expectClass(
        r, 1, "VRQ_CVStorageExtent",
        {{dev("VRQ_CVStorageExtent", "0:3"),
          extentProps("0:3", "", "Port 1I Box 0 Bay 3",
                      status(10, {3, 32774}, {"Physical Disk is degraded.", "Physical Disk has unknown extended status."}),
                      2, {{"BlockSize", "uint64", 512}, {"ConsumableBlocks", "uint64", 100},
                          {"NumberOfBlocks", "uint64", 100}, {"Primordial", "boolean", true}},
                      sys)},
         {dev("VRQ_CVStorageExtent", "DRV300-"),
          extentProps("DRV300-", "   ", "Port 2I Box 0 Bay 4",
                      status(10, {3, 32775}, {"Physical Disk is degraded.", "Physical Disk has unknown extended status."}),
                      2, {{"BlockSize", "uint64", 512}, {"Primordial", "boolean", true}}, sys)}});
    expectClass(r, 2, "VRQ_CVStorageSetting",
                {{setting("VOL-A"), settingProps("VOL-A", "No RAID", -1, -1)},
                 {setting("VOL-B"), settingProps("VOL-B", "RAID 10 ADM", -1, -1)}});
    // No serial number: no PoolID. 512 x 100 in all (the negative count adds
    // nothing), 512 x 300 remaining.
    auto pool = [](const std::string &id, const std::string &name) {
        return std::vector<Prop>{{"InstanceID", "string", id},
                                 {"ElementName", "string", name},
                                 {"TotalManagedSpace", "uint64", 51200},
                                 {"RemainingManagedSpace", "uint64", 153600}};
    };
    expectClass(r, 3, "VRQ_CVPrimordialPool",
                {{kPrimordialPool, pool("VRQ_CVPrimordialPool-1", "Corvel Embedded: Primordial Pool")}});
    expectClass(r, 4, "VRQ_CVStoragePool", {{kStoragePool, pool("VRQ_CVStoragePool-1-1", "Corvel Embedded: Array 1")}});
    // Slot 0, one data drive: 1, false, 0.
    expectClass(
        r, 5, "VRQ_CVStorageCapabilities",
        {{kCapPrimordial, capabilitiesProps("VRQ_CVStorageCapabilities-1", "Corvel Embedded 1", 1, false, 0)},
         {kCapPool, capabilitiesProps("VRQ_CVStorageCapabilities-1-1", "Corvel Embedded 1: Array 1", 1, false, 0)}});
    EXPECT_TRUE(r.items("enum", 6).empty()); // no spare anywhere
    // Counters with every bit set are left out; 0 and one below stay.
    expectClass(r, 7, "VRQ_CVMediaAccessStatData",
                {{byID("VRQ_CVMediaAccessStatData", "VRQ_CVMediaAccessStatData-0:3"),
                  {{"InstanceID", "string", "VRQ_CVMediaAccessStatData-0:3"},
                   {"SampleInterval", "datetime", "00000000000000.000000:000"},
                   {"ElementName", "string", "Port 1I Box 0 Bay 3"},
                   {"AbortedCommands", "uint64", 0},
                   {"SectorsRead", "uint64", 18446744073709551614ull}}},
                 {byID("VRQ_CVMediaAccessStatData", "VRQ_CVMediaAccessStatData-DRV300-"),
                  {{"InstanceID", "string", "VRQ_CVMediaAccessStatData-DRV300-"},
                   {"SampleInterval", "datetime", "00000000000000.000000:000"},
                   {"ElementName", "string", "Port 2I Box 0 Bay 4"}}}});
    // More remaining than total: 0 consumed, not a wrapped figure; the
    // negative consumed bytes of VOL-A count nothing.
    auto spaceOf = [&](int nth) {
        auto items = r.items("enum", nth);
        EXPECT_EQ(items.size(), nth == 8 ? 1u : 2u);
        for (const auto &i : items)
            EXPECT_EQ(i["properties"]["SpaceConsumed"]["value"], nth == 8 ? 0 : 5000) << nth;
    };
    spaceOf(8);
    spaceOf(9);
}

TEST_F(CorvelStorage, IdentifyOnAVolumeJournalsItsDrives)
{
    ojson c1 = fixture("C1");
    setFixture(c1);
    const std::string ld2 = volume(kVolumes[1]), ld1 = volume(kVolumes[0]);
    BrokerRun r = run("invoke " + ld2 + " Identify Duration=uint32:5\n" +   // 0: the two members
                      "invoke " + ld2 + " Identify Duration=uint16:5\n" +   // 17
                      "invoke " + ld2 + " Identify\n" +                     // 17
                      "invoke " + ld2 + " Blink Duration=uint32:5\n" +      // 17
                      "invoke " + ld1 + " Identify Duration=uint32:4294967295\n" + // saturates
                      "invoke " + volume("gone") + " Identify Duration=uint32:1\n" + // 17: no object
                      "echo phase 1\nsleep 2\n" + "invoke " + ld2 + " Identify Duration=uint32:2\n",
                      {[&] {
                          c1["controllers"][0]["identifyResult"] = -1;
                          setFixture(c1);
                      }});
    std::vector<int> returns;
    for (const auto &l : r.lines)
        if (l.value("op", "") == "invoke") {
            EXPECT_EQ(l["rc"], 0);
            EXPECT_EQ(l["return"]["type"], "uint32");
            returns.push_back(l["return"]["value"]);
        }
    EXPECT_EQ(returns, (std::vector<int>{0, 17, 17, 17, 0, 17, 2})) << log();
    auto journal = jsonLines(root / "sim/corvel/identify.jsonl");
    ASSERT_EQ(journal.size(), 3u);
    EXPECT_EQ(journal[0]["drives"], ojson({"ZA10003", "ZA10005"}));
    EXPECT_EQ(journal[0]["duration"], 50);
    EXPECT_EQ(journal[1]["drives"], ojson({" ZA1 0001 ", "ZA10002", "ZA10003", "ZA10004"}));
    EXPECT_EQ(journal[1]["duration"], 4294967295u);
    EXPECT_EQ(journal[2]["duration"], 20);
    EXPECT_EQ(journal[2]["result"], -1);
}

TEST_F(CorvelStorage, LogicalDriveAddedAndDeletedASpareUsedUpAndADriveReplaced)
{
    ojson c1 = fixture("C1");
    setFixture(c1);
    // Phase 1: LD1 deleted; LD3 (RAID 1 over ZA1 0001 with the spare
    // ZA10005, which replaced nothing) added; LD2's last spare used up.
    ojson changed = c1;
    ojson &lds = changed["controllers"][0]["logicalDisks"];
    ojson ld3 = lds[1];
    ld3["SerialNumber"] = "600508B1 001C4D54";
    ld3["LogicalVolumeNumber"] = 2;
    ld3["LogicalVolumeType"] = 1;
    ld3["Members"] = {" ZA1 0001 ", "ZA10005"};
    ld3.erase("ReplacedDiskIDs");
    lds[1]["AtLeastOneSpareAvailable"] = false;
    lds.erase(0);
    lds.push_back(ld3);
    // Phase 2: the drive with statistics is replaced in its bay by one of
    // another serial number (with counters too).
    ojson driveReplaced = changed;
    driveReplaced["controllers"][0]["physicalDisks"][0]["SerialNumber"] = "ZA19999";

    const std::string ld1 = volume(kVolumes[0]), ld2 = volume(kVolumes[1]), ld3p = volume("600508B1 001C4D54");
    const std::string set3 = byID("VRQ_CVStorageRedundancySet", "VRQ_CVStorageRedundancySet-600508B1 001C4D54");
    std::vector<std::string> tree = {kAS, kStoragePool, kPrimordialPool, ld2, ld3p, kSet, set3};
    for (const auto &e : kExtentIDs)
        tree.push_back(extent(e));
    // The first tick makes the provider (and its tree) from C1.
    BrokerRun r = run("tick\necho phase 1\nsleep 2\ntick\n" + enumAll({"VRQ_CVStorageVolume", "VRQ_CVStorageSetting",
                                                                  "VRQ_CVStorageRedundancySet",
                                                                  "VRQ_CVCacheVolumeStorageVolume",
                                                                  "VRQ_CVStorageExtentStorageVolume",
                                                                  "VRQ_CVSpareExtentStorageRedundancySet",
                                                                  "VRQ_CVStorageRedundancySetStorageExtent",
                                                                  "VRQ_CVSCSIProtocolControllerStorageVolume"}) +
                          walkAll(tree) + "get " + ld1 + "\n" + "echo phase 2\nsleep 2\ntick\n" +
                          "enumnames VRQ_CVMediaAccessStatData\nenum VRQ_CVDiskDriveMediaAccessStatData\n"
                          "enumnames VRQ_CVStorageExtent\n",
                      {[&] { setFixture(changed); }, [&] { setFixture(driveReplaced); }});
    auto ids = [&](int nth) {
        std::set<std::string> s;
        for (const auto &i : r.items("enum", nth))
            s.insert(i["path"]["text"].get<std::string>());
        return s;
    };
    EXPECT_EQ(ids(0), (std::set<std::string>{full(ld2), full(ld3p)})) << log();
    EXPECT_EQ(ids(1), (std::set<std::string>{full(setting(kVolumes[1])), full(setting("600508B1 001C4D54"))}));
    EXPECT_EQ(ids(2), (std::set<std::string>{full(kSet), full(set3)}));
    // The cache pair named LD1: it went with it.
    EXPECT_TRUE(r.items("enum", 3).empty());
    // LD2 -> ZA10003, LD3 -> ZA1 0001.
    std::set<std::string> members;
    for (const auto &i : r.items("enum", 4))
        members.insert(i["path"]["keys"]["Antecedent"]["value"].get<std::string>() + " " +
                       i["path"]["keys"]["Dependent"]["value"].get<std::string>());
    EXPECT_EQ(members, (std::set<std::string>{full(extent(kExtentIDs[2])) + " " + full(ld2),
                                             full(extent(kExtentIDs[0])) + " " + full(ld3p)}));
    EXPECT_EQ(r.items("enum", 5).size(), 2u); // ZA10005 spares LD2 and LD3
    // The new LD3 is joined to the controller's SCSI protocol controller as LD2 is.
    std::set<std::string> exposed;
    for (const auto &i : r.items("enum", 7))
        exposed.insert(i["path"]["keys"]["Antecedent"]["value"].get<std::string>() + " " +
                       i["path"]["keys"]["Dependent"]["value"].get<std::string>());
    const std::string protocolController =
        full("VRQ_CVSCSIProtocolController.CreationClassName=\"VRQ_CVSCSIProtocolController\",DeviceID=\"PXYZ0A1234\","
             "SystemCreationClassName=\"VRQ_CVArraySystem\",SystemName=\"PXYZ0A1234\"");
    EXPECT_EQ(exposed, (std::set<std::string>{protocolController + " " + full(ld2), protocolController + " " + full(ld3p)}));
    EXPECT_EQ(r.items("enum", 6).size(), 2u); // each set to its one data member
    // LD2's spare is used up: redundancy lost; LD3's set is new.
    for (const auto &i : r.items("enum", 2))
        EXPECT_EQ(i["properties"]["RedundancyStatus"]["value"],
                  i["path"]["text"] == full(kSet) ? 4 : 2);
    EXPECT_EQ(r.status("get")["rc"], 6);
    // No reference names LD1 or its setting, and every end still answers.
    for (const auto &l : r.lines)
        if (l.contains("instance") || l.contains("path")) {
            EXPECT_EQ(l.dump().find("001C4D52"), std::string::npos) << l.dump();
        }
    // As many associators as distinct other ends of the references (two links
    // may join the same pair, and a path association has two other ends).
    for (size_t k = 0; k < tree.size(); k++) {
        EXPECT_EQ(r.status("references", static_cast<int>(k))["rc"], 0) << tree[k];
        std::set<std::string> ends = otherEnds(r.items("references", static_cast<int>(k)), full(tree[k]),
                                               [](const auto &i) { return i["properties"]; });
        EXPECT_EQ(ends.size(), r.items("associators", static_cast<int>(k)).size()) << tree[k];
    }
    const std::string newStats = byID("VRQ_CVMediaAccessStatData", "VRQ_CVMediaAccessStatData-MB2000GCWDA-ZA19999");
    std::set<std::string> stats, extents;
    for (const auto &p : r.items("enumnames", 0))
        stats.insert(p["text"].get<std::string>());
    EXPECT_EQ(stats, std::set<std::string>{full(newStats)});
    auto statLinks = r.items("enum", 8);
    ASSERT_EQ(statLinks.size(), 1u);
    EXPECT_EQ(statLinks[0]["path"]["keys"]["ManagedElement"]["value"], full(drive("MB2000GCWDA-ZA19999")));
    EXPECT_EQ(statLinks[0]["path"]["keys"]["Stats"]["value"], full(newStats));
    for (const auto &p : r.items("enumnames", 1))
        extents.insert(p["text"].get<std::string>());
    std::set<std::string> wantExtents = {full(extent("MB2000GCWDA-ZA19999"))};
    for (size_t k = 1; k < kExtentIDs.size(); k++)
        wantExtents.insert(full(extent(kExtentIDs[k])));
    EXPECT_EQ(extents, wantExtents);
    std::string text = log();
    for (const char *line : {"found volume to remove", "found setting to remove", "found extent to remove",
                             "found disk statistics to remove", "Redundancy State change, Old: 2 New: 4"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    // LD1's volume and the cache pair's own two volumes are released.
    size_t released = 0;
    for (size_t pos = 0; (pos = text.find("VRQ_CVStorageVolume: dxtor()", pos)) != std::string::npos; pos++)
        released++;
    EXPECT_EQ(released, 3u);
}

// Two controllers with the same box numbers: each has its own pools, its
// extents are joined only to its own pool, and a removed drive without
// serial number takes only its own controller's extent.
TEST_F(CorvelStorage, C2KeepsEachControllersPoolsAndExtents)
{
    ojson c2 = fixture("C2");
    setFixture(c2);
    ojson removed = c2;
    removed["controllers"][1]["physicalDisks"].erase(0); // controller 2's drive without serial, box 1 bay 1
    const std::string n1 = "PCTRL0001", n2 = "EMBEDDED-PL0200000000000000-2";
    auto ext = [](const std::string &system, const std::string &id) { return device("VRQ_CVStorageExtent", id, system); };
    const std::string pool1 = byID("VRQ_CVStoragePool", "VRQ_CVStoragePool-1-1");
    const std::string pool2 = byID("VRQ_CVStoragePool", "VRQ_CVStoragePool-2-1");
    BrokerRun r = run("tick\nenumnames VRQ_CVPrimordialPool\nenumnames VRQ_CVStoragePool\n"
                      "enumnames VRQ_CVStorageCapabilities\nenumnames VRQ_CVStorageExtent\n"
                      "associatornames " + pool1 + " assocClass=VRQ_CVStoragePoolStorageExtent\n"
                      "associatornames " + pool2 + " assocClass=VRQ_CVStoragePoolStorageExtent\n"
                      "echo phase 1\nsleep 2\ntick\nenumnames VRQ_CVStorageExtent\n",
                      {[&] { setFixture(removed); }});
    ASSERT_EQ(r.rc, 0) << r.err << log();
    auto paths = [&](const std::string &op, int nth) {
        std::set<std::string> s;
        for (const auto &p : r.items(op, nth))
            s.insert(p["text"].get<std::string>());
        return s;
    };
    EXPECT_EQ(paths("enumnames", 0),
              (std::set<std::string>{full(byID("VRQ_CVPrimordialPool", "VRQ_CVPrimordialPool-1")),
                                     full(byID("VRQ_CVPrimordialPool", "VRQ_CVPrimordialPool-2"))}));
    EXPECT_EQ(paths("enumnames", 1), (std::set<std::string>{full(pool1), full(pool2)}));
    EXPECT_EQ(paths("enumnames", 2).size(), 4u);
    const std::set<std::string> one = {full(ext(n1, "1:1")), full(ext(n1, "MB1000-C1D2"))};
    const std::set<std::string> two = {full(ext(n2, "1:1")), full(ext(n2, "MB1000-C2D2"))};
    std::set<std::string> all = one;
    all.insert(two.begin(), two.end());
    EXPECT_EQ(paths("enumnames", 3), all);
    EXPECT_EQ(paths("associatornames", 0), one);
    EXPECT_EQ(paths("associatornames", 1), two);
    all.erase(full(ext(n2, "1:1")));
    EXPECT_EQ(paths("enumnames", 4), all) << log();
}

} // namespace
