// The array-controller provider inside sfcb on the fixture C1, through
// CIM-XML with wbemcli: the same keys, values and codes as in cimbroker
// (tests/e2e/corvel), derived from the fixture by hand. The host computer
// system is served by the test provider B.
#include "corvel_sfcb.h"

#include <gtest/gtest.h>
#include <map>
#include <set>

namespace {

// Object paths as wbemcli takes them: the class, a dot, then each key as name="value", with the
// quotes escaped for C++. The system and its controller carry the same Name, PXYZ0A1234, so only
// the class part tells the two paths apart.
const char kAS[] = "VRQ_CVArraySystem.CreationClassName=\"VRQ_CVArraySystem\",Name=\"PXYZ0A1234\"";
const char kAC[] = "VRQ_CVArrayController.CreationClassName=\"VRQ_CVArrayController\",Name=\"PXYZ0A1234\"";
const char kColl[] = "VRQ_CVStorageSpecificCollection.InstanceID=\"VRQ_CVStorageSpecificCollection-1\"";
const char kAutoStart[] = "VRQ_AutoStartCorvel.ProviderName=\"VRQCorvel\"";

// The expected strings have the form class:key value, so an instance of the wrong class fails even
// when its key is right. The comparison is between sets, so the order in which sfcb returns the
// instances does not matter.
TEST_F(SfcbCorvel, KeysPropertiesAndAssociationsOfC1)
{
    EXPECT_EQ(keyValues("ein", "VRQ_CVArraySystem", "Name"), std::set<std::string>{"VRQ_CVArraySystem:PXYZ0A1234"});
    EXPECT_EQ(keyValues("ein", "VRQ_CVDiskDrive", "DeviceID"),
              (std::set<std::string>{"VRQ_CVDiskDrive:MB2000GCWDA-ZA10001", "VRQ_CVDiskDrive:MO0400JDVEU-ZA10002",
                                     "VRQ_CVDiskDrive:MB2000GCWDA-ZA10003", "VRQ_CVDiskDrive:MB2000GCWDA-ZA10004",
                                     "VRQ_CVDiskDrive:MB2000GCWDA-ZA10005"}));
    // Each row is name, CIM type and value. The two cache sizes sit at the limits of their types:
    // 8589934592 is 2^33 and needs the 64-bit literal, while 2147483648 is 2^31, one more than a
    // sint32 holds. The nullptr expects a property without a value, which is different from the
    // false in the row above it.
    expectProperties(kAC, {
        {"ElementName", "string", "Corvel in Slot 3"},
        {"HealthState", "uint16", 5},
        {"OperationalStatus", "uint16[]", {2}},
        {"ExtendedCacheSizeTotal", "uint64", 8589934592ull},
        {"CacheSizeTotal", "uint32", 2147483648u},
        {"SuperCapTemperature", "sint32", -3},
        {"EncryptionStatus", "uint16[]", {3}},
        {"IsHBAModeEnabled", "boolean", false},
        {"IsSplitCacheSupported", "boolean", nullptr},
    });
    // The key is well formed but names no system in the fixture. Both signs of failure are
    // checked: the exit code of wbemcli and CIM status 6, which is CIM_ERR_NOT_FOUND.
    WbemRun missing = cli("gi", "VRQ_CVArraySystem.CreationClassName=\"VRQ_CVArraySystem\",Name=\"OTHER\"");
    EXPECT_NE(missing.rc, 0);
    EXPECT_EQ(missing.failure().code, 6) << missing.err;

    // The array system's neighbours, the host among them (from provider B).
    EXPECT_EQ(keyValues("ain", kAS, "Name", {"-ac", "VRQ_CVComputerSystemArraySystem"}),
              std::set<std::string>{"VRQ_ComputerSystem:testhost"});
    // The option -ac names the association class and -arr the role of the object at the far end,
    // here the controller as PartComponent.
    EXPECT_EQ(keyValues("ain", kAS, "Name", {"-ac", "VRQ_CVArraySystemArrayController", "-arr", "PartComponent"}),
              std::set<std::string>{"VRQ_CVArrayController:PXYZ0A1234"});
    // In contrast to -arr, -ar names the role of the starting object. The array system is not the
    // PartComponent of its drives, so the filter has to leave nothing.
    EXPECT_EQ(keyValues("ain", kAS, "DeviceID", {"-ac", "VRQ_CVArraySystemDiskDrive", "-ar", "PartComponent"}),
              std::set<std::string>{});
    // For reference names, -arc names the association class itself. The five references, one for
    // each drive listed above, show that the empty result before came from the role filter and not
    // from absent associations.
    WbemRun refs = cli("rin", kAS, {"-arc", "VRQ_CVArraySystemDiskDrive"});
    EXPECT_EQ(wbem::parsePaths(refs.out).size(), 5u) << refs.out;

    // A drive's firmware, both ways.
    const std::string drive2 = "VRQ_CVDiskDrive.CreationClassName=\"VRQ_CVDiskDrive\",DeviceID=\"MO0400JDVEU-ZA10002\","
                               "SystemCreationClassName=\"VRQ_CVArraySystem\",SystemName=\"PXYZ0A1234\"";
    // The InstanceID ends in ZA10002, the same ending as the DeviceID of the drive. It contains a
    // colon of its own, so the expected string below reads class, colon, ORVQ, colon and the rest.
    const std::string firmware2 = "VRQ_CVDiskDriveFirmware.InstanceID=\"ORVQ:VRQ_CVDiskDriveFirmware-ZA10002\"";
    EXPECT_EQ(keyValues("ain", drive2, "InstanceID", {"-ac", "VRQ_CVDiskDriveDiskDriveFirmware"}),
              std::set<std::string>{"VRQ_CVDiskDriveFirmware:ORVQ:VRQ_CVDiskDriveFirmware-ZA10002"});
    // The way back gives only the result role and no association class, so whatever else the
    // firmware reached as Dependent with a DeviceID would show up here too.
    EXPECT_EQ(keyValues("ain", firmware2, "DeviceID", {"-arr", "Dependent"}),
              std::set<std::string>{"VRQ_CVDiskDrive:MO0400JDVEU-ZA10002"});
    // The numeric parts come from the version text: 4.02 gives major 4 and minor 2, the leading
    // zero being lost in a uint16. TargetTypes holds the part of the drive's DeviceID before the
    // hyphen.
    expectProperties(firmware2, {
        {"Manufacturer", "string", "ORVQ"},
        {"VersionString", "string", "4.02"},
        {"MajorVersion", "uint16", 4},
        {"MinorVersion", "uint16", 2},
        {"Classifications", "uint16[]", {10}},
        {"TargetTypes", "string[]", {"MO0400JDVEU"}},
        {"IsEntity", "boolean", true},
        {"HealthState", "uint16", 5},
    });
}

TEST_F(SfcbCorvel, IdentifyAndPerformWork)
{
    // The argument 30 has to appear in the simulator's journal as 300, ten times the value passed
    // in. The zero compared here is the method's own return value.
    EXPECT_EQ(invokeReturn(kAS, "Identify.Duration=30"), 0);
    auto journal = vtest::split_lines(vtest::read_file(root / "sim/corvel/identify.jsonl"));
    // Stops the test before journal[0] is read from an empty list.
    ASSERT_GE(journal.size(), 1u);
    EXPECT_EQ(json::parse(journal[0])["duration"], 300);
    // This pass has to come before the reads below, which look for the status the provider has
    // posted to the host system.
    EXPECT_EQ(invokeReturn(kAutoStart, "PerformWork"), 0);
    WbemRun coll = cli("gi", kColl);
    ASSERT_EQ(coll.rc, 0) << coll.err;
    auto insts = wbem::parseInstances(coll.out);
    ASSERT_EQ(insts.size(), 1u);
    // Drive ZA10004 is in error: status 3, posted to the host system.
    EXPECT_EQ(prop(insts[0], "GroupOperationalStatus", "uint16[]"), json({3}));
    // The host instance comes from the other provider, so its PostedClassNames shows that the post
    // crossed from one provider to the other. The array must hold the collection's class and
    // nothing else.
    WbemRun host = cli("ei", "VRQ_ComputerSystem");
    auto hosts = wbem::parseInstances(host.out);
    ASSERT_EQ(hosts.size(), 1u) << host.err;
    EXPECT_EQ(prop(hosts[0], "PostedClassNames", "string[]"), json({"VRQ_CVStorageSpecificCollection"}));
}

} // namespace

namespace {

// Every class of the provider's registration answers an enumeration in its
// namespace (the five classes once missing among them with instances), and
// an unfiltered References of the array system delivers every reference
// ReferenceNames names.
TEST_F(SfcbCorvel, EveryRegisteredClassEnumeratesAndReferencesMatchTheirNames)
{
    const auto classes = vtest::registeredClasses(CORVEL_PRODUCT_MOFDIR "/VRQCorvel.reg");
    // A registration file that yields few or no classes would let the enumeration below pass with
    // little tested, so the size is checked first.
    ASSERT_GT(classes.size(), 100u);
    std::map<std::string, size_t> counts;
    // Fills counts with the number of instances per class. The empty string is the passing result,
    // and any other text is printed by the failed comparison.
    EXPECT_EQ(vtest::enumerateEach(broker, classes, counts), "");
    // These classes must also have instances, since an enumeration that succeeds with nothing is
    // not enough for them. A class absent from counts is inserted with 0 by operator[] and so
    // fails as well.
    for (const char *c : {"VRQ_CVArraySystemStorageVolume", "VRQ_CVSCSIProtocolControllerStorageVolume",
                          "VRQ_CVStorageVolumeStorageSetting", "VRQ_CVPortControllerISASPort"})
        EXPECT_GT(counts[c], 0u) << c;
    WbemRun names = cli("rin", kAS), refs = cli("ri", kAS);
    ASSERT_EQ(names.rc, 0) << names.err;
    ASSERT_EQ(refs.rc, 0) << refs.err;
    const size_t n = wbem::parsePaths(names.out).size();
    // Without this lower bound, two empty answers would agree with each other and the comparison
    // below would pass.
    EXPECT_GT(n, 20u);
    EXPECT_EQ(wbem::parseInstances(refs.out).size(), n) << refs.out.substr(0, 400);
}

} // namespace
