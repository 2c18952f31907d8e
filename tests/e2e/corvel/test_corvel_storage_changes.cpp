// The storage model of the array-controller provider inside cimbroker: the
// edge fixture, Identify on a volume, logical drives and spares coming and
// going, and the two controllers of C2.
#include "corvel_storage_fixture.h"

#include <gtest/gtest.h>

namespace cvstorage {
namespace {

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
} // namespace cvstorage
