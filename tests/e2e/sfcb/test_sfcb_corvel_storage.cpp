// The storage model of the array-controller provider inside sfcb on C1,
// through CIM-XML with wbemcli: keys, values and both ends of the
// associations as in cimbroker (tests/e2e/corvel), derived from the fixture
// by hand.
#include "corvel_sfcb.h"

namespace {

// Builds the path of a device that is keyed by its own class and ID and by the system that holds
// it. The system name is fixed, so the result fits only the array system of C1.
std::string device(const std::string &cls, const std::string &deviceID)
{
    return cls + ".CreationClassName=\"" + cls + "\",DeviceID=\"" + deviceID +
           "\",SystemCreationClassName=\"VRQ_CVArraySystem\",SystemName=\"PXYZ0A1234\"";
}

// The space inside the ID is part of the key; it must stay within the quotes and match the
// enumerated value exactly.
const std::string kLD1 = device("VRQ_CVStorageVolume", "600508B1 001C4D52");
const std::string kLD2 = device("VRQ_CVStorageVolume", "600508B1 001C4D53");
// Extents are keyed by drive model and serial number joined with a hyphen, while their Name
// property is the serial number alone.
const std::string kExtent2 = device("VRQ_CVStorageExtent", "MO0400JDVEU-ZA10002");
const std::string kExtent3 = device("VRQ_CVStorageExtent", "MB2000GCWDA-ZA10003");
const std::string kExtent5 = device("VRQ_CVStorageExtent", "MB2000GCWDA-ZA10005");
const std::string kPool = "VRQ_CVStoragePool.InstanceID=\"VRQ_CVStoragePool-1-1\"";

TEST_F(SfcbCorvel, StorageModelOfC1)
{
    // One row per class: the key to read and the complete set of values. A missing or an extra
    // instance fails, but a repeated one does not, since a set holds each value once.
    struct Keys {
        const char *cls, *key;
        std::set<std::string> values;
    } classes[] = {
        {"VRQ_CVStorageVolume", "DeviceID", {"600508B1 001C4D52", "600508B1 001C4D53"}},
        {"VRQ_CVStorageExtent",
         "DeviceID",
         {"MB2000GCWDA-ZA10001", "MO0400JDVEU-ZA10002", "MB2000GCWDA-ZA10003", "MB2000GCWDA-ZA10004",
          "MB2000GCWDA-ZA10005"}},
        {"VRQ_CVStorageSetting",
         "InstanceID",
         {"VRQ_CVStorageSetting-600508B1 001C4D52", "VRQ_CVStorageSetting-600508B1 001C4D53"}},
        {"VRQ_CVPrimordialPool", "InstanceID", {"VRQ_CVPrimordialPool-1"}},
        {"VRQ_CVStoragePool", "InstanceID", {"VRQ_CVStoragePool-1-1"}},
        {"VRQ_CVStorageCapabilities", "InstanceID", {"VRQ_CVStorageCapabilities-1", "VRQ_CVStorageCapabilities-1-1"}},
        {"VRQ_CVStorageRedundancySet", "InstanceID", {"VRQ_CVStorageRedundancySet-600508B1 001C4D53"}},
        {"VRQ_CVMediaAccessStatData", "InstanceID", {"VRQ_CVMediaAccessStatData-MB2000GCWDA-ZA10001"}},
    };
    // The rows leave out the class prefix, so it is added here to match the answers: key
    // VRQ_CVStoragePool-1-1 becomes VRQ_CVStoragePool:VRQ_CVStoragePool-1-1.
    for (const auto &c : classes) {
        std::set<std::string> want;
        for (const auto &v : c.values)
            want.insert(std::string(c.cls) + ":" + v);
        EXPECT_EQ(keyValues("ein", c.cls, c.key), want) << c.cls;
    }
    // DataRedundancy counts complete copies of the data, so RAID 5 with its parity has 1, while
    // the RAID 1 setting below aims at 2. The 6000 blocks of 512 bytes are the 3,072,000 bytes
    // used in the space check at the end.
    expectProperties(kLD1, {
        {"ElementName", "string", "Logical Volume 1 (RAID 5)"},
        {"NumberOfBlocks", "uint64", 6000},
        {"StripeSize", "uint32", 262144},
        {"DataRedundancy", "uint16", 1},
        {"OperationalStatus", "uint16[]", {2}},
        {"RelatedLUN", "uint16", 1},
        {"PercentComplete", "uint16", nullptr},
        {"OSName", "string", "/dev/sda"},
    });
    // This drive has blocks of 4096 bytes, so its 100 blocks are 409,600 bytes; code that assumes
    // 512 everywhere shows up here.
    expectProperties(kExtent2, {
        {"Name", "string", "ZA10002"},
        {"OperationalStatus", "uint16[]", {2, 32773}},
        {"ExtentStatus", "uint16[]", {11}},
        {"BlockSize", "uint64", 4096},
        {"NumberOfBlocks", "uint64", 100},
        {"Primordial", "boolean", true},
    });
    // Total less remaining, 2,969,600 - 2,457,600, is 512,000, the figure that the link to the
    // primordial pool must repeat below.
    expectProperties(kPool, {
        {"ElementName", "string", "Corvel in Slot 3: Array 1"},
        {"PoolID", "string", "PXYZ0A1234:1"},
        {"TotalManagedSpace", "uint64", 2969600},
        {"RemainingManagedSpace", "uint64", 2457600},
    });
    expectProperties("VRQ_CVStorageCapabilities.InstanceID=\"VRQ_CVStorageCapabilities-1\"",
                     {
                         {"ElementName", "string", "Corvel in Slot 3"},
                         {"DataRedundancyDefault", "uint16", 2},
                         {"PackageRedundancyDefault", "uint16", 2},
                         {"NoSinglePointOfFailure", "boolean", true},
                     });
    // The setting takes the ID of its volume into its key. For a mirror it asks for two copies,
    // and at least one drive may fail without loss of data.
    expectProperties("VRQ_CVStorageSetting.InstanceID=\"VRQ_CVStorageSetting-600508B1 001C4D53\"",
                     {
                         {"ElementName", "string", "RAID 1"},
                         {"DataRedundancyGoal", "uint16", 2},
                         {"PackageRedundancyMin", "uint16", 1},
                     });
    // According to the table above, ZA10001 is the only drive with statistics, so it is the one
    // read here.
    expectProperties("VRQ_CVMediaAccessStatData.InstanceID=\"VRQ_CVMediaAccessStatData-MB2000GCWDA-ZA10001\"",
                     {
                         {"SectorsRead", "uint64", 13},
                         {"ServiceHours", "uint64", 23},
                     });

    // Both ways: a volume and its member extents, the spare and the drive it
    // stands in for, the cache pair, a pool and its volumes.
    EXPECT_EQ(keyValues("ain", kLD1, "DeviceID", {"-ac", "VRQ_CVStorageExtentStorageVolume"}),
              (std::set<std::string>{"VRQ_CVStorageExtent:MB2000GCWDA-ZA10001",
                                     "VRQ_CVStorageExtent:MO0400JDVEU-ZA10002",
                                     "VRQ_CVStorageExtent:MB2000GCWDA-ZA10003",
                                     "VRQ_CVStorageExtent:MB2000GCWDA-ZA10004"}));
    // Drive ZA10003 carries parts of both volumes, so the way back from it must give two volumes,
    // not just the one the query above started from.
    EXPECT_EQ(keyValues("ain", kExtent3, "DeviceID", {"-ac", "VRQ_CVStorageExtentStorageVolume"}),
              (std::set<std::string>{"VRQ_CVStorageVolume:600508B1 001C4D52", "VRQ_CVStorageVolume:600508B1 001C4D53"}));
    // The roles fix the direction: the spare is the Antecedent and the drive it covers the
    // Dependent. If the provider swapped the two ends, this query and the next would find nothing.
    EXPECT_EQ(keyValues("ain", kExtent5, "DeviceID", {"-ac", "VRQ_CVSpareExtentStorageExtent", "-arr", "Dependent"}),
              std::set<std::string>{"VRQ_CVStorageExtent:MB2000GCWDA-ZA10003"});
    EXPECT_EQ(keyValues("ain", kExtent3, "DeviceID", {"-ac", "VRQ_CVSpareExtentStorageExtent", "-arr", "Antecedent"}),
              std::set<std::string>{"VRQ_CVStorageExtent:MB2000GCWDA-ZA10005"});
    // Both ends of this association are volumes. Each query must return the partner and not the
    // volume it started from.
    EXPECT_EQ(keyValues("ain", kLD1, "DeviceID", {"-ac", "VRQ_CVCacheVolumeStorageVolume"}),
              std::set<std::string>{"VRQ_CVStorageVolume:600508B1 001C4D53"});
    EXPECT_EQ(keyValues("ain", kLD2, "DeviceID", {"-ac", "VRQ_CVCacheVolumeStorageVolume"}),
              std::set<std::string>{"VRQ_CVStorageVolume:600508B1 001C4D52"});
    EXPECT_EQ(keyValues("ain", kPool, "DeviceID", {"-ac", "VRQ_CVStoragePoolStorageVolume"}),
              (std::set<std::string>{"VRQ_CVStorageVolume:600508B1 001C4D52", "VRQ_CVStorageVolume:600508B1 001C4D53"}));
    EXPECT_EQ(keyValues("ain", kLD2, "InstanceID", {"-ac", "VRQ_CVStoragePoolStorageVolume"}),
              std::set<std::string>{"VRQ_CVStoragePool:VRQ_CVStoragePool-1-1"});
    // Reference names are paths of association instances, not of the objects at the far end, so
    // one path means that the spare belongs to one redundancy set.
    WbemRun refs = cli("rin", kExtent5, {"-arc", "VRQ_CVSpareExtentStorageRedundancySet"});
    EXPECT_EQ(wbem::parsePaths(refs.out).size(), 1u) << refs.out;

    // Space consumed: of the drives 2,969,600 - 2,457,600; of the volumes
    // 3,072,000 + 1,024,000 on each volume link.
    for (const auto &c : {std::make_pair("VRQ_CVPrimordialPoolStoragePool", 512000),
                          std::make_pair("VRQ_CVStoragePoolStorageVolume", 4096000)}) {
        // SpaceConsumed is a property of the association itself, so the links are enumerated as
        // full instances.
        WbemRun r = cli("ei", c.first);
        ASSERT_EQ(r.rc, 0) << r.err << broker.log();
        auto insts = wbem::parseInstances(r.out);
        // Without this check an empty enumeration would pass, because the loop below would have
        // nothing to compare.
        EXPECT_FALSE(insts.empty()) << c.first;
        // Each volume link carries the sum over both volumes, 4,096,000, rather than the share of
        // its own volume.
        for (const auto &i : insts)
            EXPECT_EQ(prop(i, "SpaceConsumed", "uint64"), c.second) << c.first;
    }
}

TEST_F(SfcbCorvel, IdentifyOnAVolume)
{
    // Sent to the RAID 1 volume, although what gets identified are drives; the journal shows which
    // ones the provider chose.
    EXPECT_EQ(invokeReturn(kLD2, "Identify.Duration=5"), 0);
    auto journal = vtest::split_lines(vtest::read_file(root / "sim/corvel/identify.jsonl"));
    // One call must leave exactly one line, even though it covers two drives.
    ASSERT_EQ(journal.size(), 1u);
    // The volume's drive ZA10003 is listed together with ZA10005, the spare that stands in for it.
    // The order counts, since JSON arrays are compared element by element.
    EXPECT_EQ(json::parse(journal[0])["drives"], json({"ZA10003", "ZA10005"}));
    // The duration of 5 is recorded multiplied by ten.
    EXPECT_EQ(json::parse(journal[0])["duration"], 50);
}

} // namespace
