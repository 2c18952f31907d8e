// The storage model of the array-controller provider inside cimbroker:
// volumes, extents, settings, pools, capabilities, redundancy sets and
// statistics with their associations on C1 (C-vol-edge, with blank and
// empty serial numbers, counters that are not available and negative counts,
// and the changes in test_corvel_storage_changes.cpp).
#include "corvel_storage_fixture.h"

#include <gtest/gtest.h>

namespace cvstorage {
namespace {

// Runs the broker once per test against the C1 fixture and compares what it prints with expected
// tables. The first test enumerates the element classes and checks their instances with their
// properties. The second builds a list of expected links and derives two things from it: the
// instances each association class must enumerate, and the ends an associatornames request must
// reach from either side. Results are found by position, the nth enum or associatornames in the
// script giving the nth result, so script order and index must stay in step. The fixture is set
// before each run.
TEST_F(CorvelStorage, C1ElementsWithEveryProperty)
{
    // Must come before run(), as the expected values below are all those of the C1 controller.
    setFixture(fixture("C1"));
    BrokerRun r = run(enumAll(kElementClasses));
    ASSERT_EQ(r.rc, 0) << r.err << log();
    // LD1 and LD2 below always mean kVolumes[0] and kVolumes[1]; the setting and redundancy set
    // IDs are built from the same strings.
    const std::string ld1 = kVolumes[0], ld2 = kVolumes[1];
    // Volumes: LD1 RAID 5 data LUN naming cache LUN 1; LD2 RAID 1 cache LUN
    // 1 with a spare. StripeSize 4295229440 sends its low 32 bits.
    const ojson none;
    const ojson ok = {"Logical Disk is operating properly"};
    // The stripe size wraps at 32 bits: 4295229440 - 4294967296 = 262144, the figure expected for
    // LD1. LD2's 131072 fits and stays as it is. A null (none) takes the place of a value that one
    // volume has and the other lacks, such as the device path of LD2.
    Instances volumes = volumeInstances({
        {ld1, "PXYZ0A1234", 1, 512, 6000, 5, "Logical Volume 1 (RAID 5)", 1, 1, {2}, ok, 5, 2, "/dev/sda", 262144,
         true, 1, 12.5, none, 2, 1, 1, 2},
        {ld2, "PXYZ0A1234", 2, 512, 1000, 2, "Logical Volume 2 (RAID 1)", 2, 1, {2}, ok, 5, 2, none, 131072, false, 0,
         0, 40, 3, 0, 3, 1},
    });
    // The second argument is the position of the class in kElementClasses, here 0 and up to 7
    // below. Reordering that list shifts the results and breaks these checks.
    expectClass(r, 0, "VRQ_CVStorageVolume", volumes);

    // The first drive's serial number keeps its blanks in the property (" ZA1 0001 "), while its
    // statistics ID further down has them removed (ZA10001). ZA10002 is rebuilding and carries two
    // status codes with two descriptions, yet its first status figure stays 5 as for a good drive;
    // the failed ZA10004 has 25 and the single code 6.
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

    // The last two figures repeat those of the volume each setting belongs to: 1 and 1 for the
    // RAID 5 volume, 2 and 1 for the RAID 1 volume.
    expectClass(r, 2, "VRQ_CVStorageSetting",
                {{setting(ld1), settingProps(ld1, "RAID 5", 1, 1)}, {setting(ld2), settingProps(ld2, "RAID 1", 2, 1)}});
    // The primordial pool is identified by the controller's serial number alone; the array's pool,
    // checked next, adds the array number to it (PXYZ0A1234:1).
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
    // One set for two volumes: only LD2 has a spare, and the set's InstanceID ends in that
    // volume's ID.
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
    // The order matters, because the value expected for a counter is its position in this array
    // plus one.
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
    // Runs from AbortedCommands = 1 to ServiceHours = 23. The distinct values make two swapped
    // counters show up. The bound is the length of the array and must change with it.
    for (int k = 0; k < 23; k++)
        stats.push_back({counters[k], "uint64", k + 1});
    // Five drives but a single instance: a drive without counters gets no statistics object.
    expectClass(r, 7, "VRQ_CVMediaAccessStatData", {{kStats1, stats}});
}

// One association instance: class, role and end of the first key, role and
// end of the second.
struct Link {
    // Which end comes first is not free: the enumeration check joins role1 and role2 in this order
    // and compares the text with the keys in the order the broker prints them.
    std::string cls, role1, end1, role2, end2;
};

// Gives every link expected for C1, 35 in all: 17 written out, two for each of the five drives and
// two more for each of the four data drives. Both directions of the association test are derived
// from this one list, so a change to the fixture's topology is made here.
std::vector<Link> c1Links()
{
    const std::string ld1 = volume(kVolumes[0]), ld2 = volume(kVolumes[1]);
    // Filled together, so ext[k] and drv[k] are the extent and the drive of the same disk, and k
    // is also the drive's id in the fixture.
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
    // Each drive, the spare included, belongs to the system and has its own extent.
    for (size_t k = 0; k < ext.size(); k++) {
        l.push_back({"VRQ_CVArraySystemStorageExtent", "GroupComponent", kAS, "PartComponent", ext[k]});
        l.push_back({"VRQ_CVDiskDriveStorageExtent", "Antecedent", drv[k], "Dependent", ext[k]});
        // Leaves out k = 4, the spare ZA10005, which gets no link to the pool or to LD1. The
        // failed ZA10004 (k = 3) still counts as a data drive.
        if (k < 4) { // the data drives
            l.push_back({"VRQ_CVStoragePoolStorageExtent", "GroupComponent", kStoragePool, "PartComponent", ext[k]});
            l.push_back({"VRQ_CVStorageExtentStorageVolume", "Dependent", ld1, "Antecedent", ext[k]});
        }
    }
    return l;
}

// Position decides which result belongs to which class, since the script enumerates in this order.
// A class that c1Links() uses must be listed here too, or its instances are not compared.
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
    // Keyed by the arguments of the request, so links that share an end, class and roles fall into
    // one expected set. Asking kAS for VRQ_CVArraySystemStorageExtent, for example, must give all
    // five extents.
    std::map<std::string, std::set<std::string>> reach;
    for (const auto &l : links) {
        // Each link is entered twice, the second time with ends and roles swapped. For
        // VRQ_CVStorageExtentStorageVolume, LD1 as Dependent reaches four extents, while the
        // extent of ZA10003 as Antecedent reaches both LD1 and LD2.
        reach[l.end1 + " assocClass=" + l.cls + " role=" + l.role1 + " resultRole=" + l.role2].insert(full(l.end2));
        reach[l.end2 + " assocClass=" + l.cls + " role=" + l.role2 + " resultRole=" + l.role1].insert(full(l.end1));
    }
    std::string script = enumAll(kAssociationClasses);
    std::vector<Walk> walks;
    // The request and its expected set are appended in the same pass, so walks[k] describes the
    // kth associatornames of the script.
    for (const auto &w : reach) {
        walks.push_back({w.first, w.second});
        script += "associatornames " + w.first + "\n";
    }
    BrokerRun r = run(script);
    ASSERT_EQ(r.rc, 0) << r.err << log();
    for (size_t c = 0; c < kAssociationClasses.size(); c++) {
        // Multisets, so an instance that is enumerated twice fails the comparison; plain sets
        // would hide it.
        std::multiset<std::string> want, got;
        for (const auto &l : links)
            if (l.cls == kAssociationClasses[c])
                want.insert(l.role1 + "=" + full(l.end1) + " " + l.role2 + "=" + full(l.end2));
        for (const auto &i : r.items("enum", static_cast<int>(c))) {
            auto keys = i["path"]["keys"].items();
            std::vector<std::string> refs;
            for (auto &k : keys)
                refs.push_back(k.key() + "=" + k.value()["value"].get<std::string>());
            // Stops the test before refs[0] and refs[1] are read from a path that does not have
            // exactly two keys.
            ASSERT_EQ(refs.size(), 2u) << kAssociationClasses[c];
            got.insert(refs[0] + " " + refs[1]);
        }
        EXPECT_EQ(got, want) << kAssociationClasses[c];
    }
    // An empty answer with an error code would only look like a missing end, so the return code is
    // checked first, and the message names the request that failed.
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
        // Turns the class name back into its position in the script, so cls has to be one of
        // kAssociationClasses.
        size_t c = std::find(kAssociationClasses.begin(), kAssociationClasses.end(), cls) - kAssociationClasses.begin();
        std::vector<ojson> out;
        for (const auto &i : r.items("enum", static_cast<int>(c)))
            out.push_back(i["properties"]);
        return out;
    };
    // A loop over no instances would pass unnoticed, but the comparison of the keys above has
    // already failed in that case. The same holds for the loops that follow.
    for (const auto &p : extra("VRQ_CVPrimordialPoolStoragePool"))
        EXPECT_EQ(p["SpaceConsumed"], (ojson{{"type", "uint64"}, {"value", 512000}}));
    // The figure is the total of both volumes and not each one's share: 3,072,000 + 1,024,000 =
    // 4,096,000 on either link. LD2 consumes twice its 512 x 1000 bytes, so its part cannot be
    // taken from its block count alone.
    for (const auto &p : extra("VRQ_CVStoragePoolStorageVolume"))
        EXPECT_EQ(p["SpaceConsumed"], (ojson{{"type", "uint64"}, {"value", 4096000}}));
    for (const auto &p : extra("VRQ_CVStorageVolumeStorageSetting")) {
        EXPECT_EQ(p["IsCurrent"]["value"], 1);
        EXPECT_EQ(p["IsDefault"]["value"], 1);
    }
    // The two references appear among the properties as well as in the path, hence 2 and not 0.
    for (const auto &p : extra("VRQ_CVStorageExtentStorageVolume"))
        EXPECT_EQ(p.size(), 2u); // the references only
}

} // namespace
} // namespace cvstorage
