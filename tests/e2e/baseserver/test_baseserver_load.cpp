// The base-server provider inside cimbroker: status posts from other providers
// under parallel requests, the handlers' edge cases and a failing data source.
#include "baseserver_fixture.h"

#include <gtest/gtest.h>

namespace bstest {
namespace {

// The test provider posts its collection's status on every pass while this
// provider serves requests on other threads.
TEST_F(BaseServer, PostsFromAnotherProviderUnderParallelRequests)
{
    useHost("rack5");
    withTestProvider = true;
    const std::string cs = kRackCS;
    std::string line = "parallel tick ; get " + cs + " ; enum VRQ_ComputerSystem ; invoke " + cs +
                       " PostStatus ClassName=VRQ_Other Status=uint16:3 ; associators " + cs +
                       " assocClass=VRQ_RunningOS ; enumnames VRQ_SystemFirmware ; tick\n";
    std::string script = "subscribe VRQBaseServer\n";
    for (int i = 0; i < 20; i++)
        script += line;
    script += "invoke VRQTEST_Collection.InstanceID=\"C1\" SetStatus Status=uint16:6\ntick\nget " + cs + "\n";
    BrokerRun r = run(script);
    ASSERT_EQ(r.rc, 0) << r.err;
    for (const auto &w : r.events("performwork"))
        EXPECT_EQ(w["rc"], 0);
    auto last = r.items("get", 20);
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0]["properties"]["OperationalStatus"]["value"], ojson({6, 6, 3}));
    // Byte order of the names: 'T' before '_'.
    EXPECT_EQ(last[0]["properties"]["OperationalStatusClassNames"]["value"],
              ojson({"VRQ_ComputerSystem", "VRQTEST_Collection", "VRQ_Other"}));
    EXPECT_EQ(eventIds(), (std::vector<int>{1})); // started once, whatever the number of passes
    EXPECT_NE(log().find("Received status update from VRQTEST_Collection -> 6"), std::string::npos);
}

// The array-controller provider on C1 (drive ZA10004 in error: its
// collection is degraded, 3), the test provider (its collection OK, 2) and
// the processor provider (processor 1's NIC failed: its collection in
// error, 6) post on every pass while this provider serves parallel
// requests. The broker must finish the script within the time-out: a
// deadlock fails the test instead of hanging it.
TEST_F(BaseServer, ThreeProvidersPostUnderParallelRequests)
{
    useHost("rack5");
    withTestProvider = true;
    withCorvel = true;
    withMP = true;
    timeoutMs = 60000;
    const std::string cs = kRackCS;
    const std::string as = "VRQ_CVArraySystem.CreationClassName=\"VRQ_CVArraySystem\",Name=\"PXYZ0A1234\"";
    std::string line = "parallel tick ; get " + cs + " ; enum VRQ_CVArraySystem ; get " + as + " ; associators " +
                       cs + " assocClass=VRQ_RunningOS ; enum VRQ_ComputerSystem ; enumnames VRQ_CVDiskDrive ; "
                       "enum VRQ_ManagementProcessor ; tick\n";
    std::string script = "get " + cs + "\ntick\nget " + cs + "\n";
    for (int i = 0; i < 15; i++)
        script += line;
    script += "get " + cs + "\n";
    BrokerRun r = run(script);
    ASSERT_EQ(r.rc, 0) << r.err << log();
    for (const auto &w : r.events("performwork"))
        EXPECT_EQ(w["rc"], 0) << w.dump();
    const std::string prefix =
        "One or more of the subsystems that make up this computer system have an Operational status value of ";
    const ojson names = {"VRQ_ComputerSystem", "VRQTEST_Collection", "VRQ_CVStorageSpecificCollection",
                         "VRQ_MPCollection"};
    struct Case {
        int nth;
        ojson status, names, descriptions;
        int health;
        const char *text;
    } cases[] = {
        {0, {2}, {"VRQ_ComputerSystem"}, {"OK"}, 0, "OK"}, // nothing posted before the first pass
        {1, {6, 2, 3, 6}, names, {prefix + "Error", "OK", "Degraded", "Error"}, 20, "Error"},
        {32, {6, 2, 3, 6}, names, {prefix + "Error", "OK", "Degraded", "Error"}, 20, "Error"},
    };
    for (const auto &c : cases) {
        auto got = r.items("get", c.nth);
        ASSERT_EQ(got.size(), 1u) << c.nth << r.err;
        const ojson &p = got[0]["properties"];
        EXPECT_EQ(p["OperationalStatus"], ojson({{"type", "uint16[]"}, {"value", c.status}})) << c.nth;
        EXPECT_EQ(p["OperationalStatusClassNames"], ojson({{"type", "string[]"}, {"value", c.names}})) << c.nth;
        EXPECT_EQ(p["StatusDescriptions"], ojson({{"type", "string[]"}, {"value", c.descriptions}})) << c.nth;
        EXPECT_EQ(p["HealthState"], ojson({{"type", "uint16"}, {"value", c.health}})) << c.nth;
        EXPECT_EQ(p["Status"], ojson({{"type", "string"}, {"value", c.text}})) << c.nth;
    }
    // Every parallel line answered its requests: five drives of C1 and the
    // two processors each time.
    int processors = 0;
    for (int i = 0; i < 15; i++) {
        EXPECT_EQ(r.items("enumnames", i).size(), 5u) << i;
        for (int k = 0; k < 3; k++)
            for (const auto &item : r.items("enum", 3 * i + k))
                processors += item["path"]["class"] == "VRQ_ManagementProcessor";
    }
    EXPECT_EQ(processors, 30);
    EXPECT_NE(log().find("Received status update from VRQ_CVStorageSpecificCollection -> 3"), std::string::npos);
    EXPECT_NE(log().find("Received status update from VRQ_MPCollection -> 6"), std::string::npos);
}

// Edge cases of the handlers on the rack5 host, each with a few fixture
// lines changed: the property of the first instance that CLASS answers.
TEST_F(BaseServer, HandlerEdgeCases)
{
    struct Case {
        std::vector<std::string> lines;
        std::string cls, property;
        ojson want; // null: the property is absent
    } cases[] = {
        // LED walk: later qualifying records replace earlier ones until a UID LED.
        {{"led = 4 1", "led = 1 3"}, "VRQ_ComputerSystem", "LocationIndicator", 5},
        {{"led = 1 2", "led = 4 1"}, "VRQ_ComputerSystem", "LocationIndicator", 3},
        {{"led = 2 6", "led = 3 5"}, "VRQ_ComputerSystem", "LocationIndicator", nullptr},
        {{"led = - 1", "led = 4 6"}, "VRQ_ComputerSystem", "LocationIndicator", 0},
        {{"led = 4 1", "led = 1 -"}, "VRQ_ComputerSystem", "LocationIndicator", 2},
        {{"fail.led = 1"}, "VRQ_ComputerSystem", "LocationIndicator", nullptr},
        {{"system.canReset = 0"}, "VRQ_ComputerSystem", "ResetCapability", 3},
        {{"partitioned = 1"}, "VRQ_ComputerSystem", "PartitionNumber", "None"},
        {{"solution.included = 1", "solution.name = "}, "VRQ_ComputerSystem", "SolutionName", nullptr},
        {{"solution.name = Set B"}, "VRQ_ComputerSystem", "SolutionName", "Set B"},
        // Chassis package type and rack mounting, from the SMBIOS enclosure
        // record ("smbios.chassis": its type byte, or "none": no record).
        {{"smbios.chassis = 0x1C"}, "VRQ_ComputerSystemChassis", "PackageType", 16},
        {{"smbios.chassis = 0x1C"}, "VRQ_ComputerSystemChassis", "RackMountable", 2},
        {{"smbios.chassis = 0x1C"}, "VRQ_ComputerSystemChassis", "ChassisTypeDescription", "Blade"},
        {{"smbios.chassis = 0x11"}, "VRQ_ComputerSystemChassis", "PackageType", 3},
        {{"smbios.chassis = 0x11"}, "VRQ_ComputerSystemChassis", "RackMountable", 2},
        {{"smbios.chassis = 0x11"}, "VRQ_ComputerSystemChassis", "ChassisTypeDescription", "Main Server Chassis"},
        // The lock bit is not part of the type.
        {{"smbios.chassis = 0x97"}, "VRQ_ComputerSystemChassis", "ChassisPackageType", 23},
        {{"smbios.chassis = 0x97"}, "VRQ_ComputerSystemChassis", "RackMountable", 1},
        // A type beyond the named ones: the number without a text.
        {{"smbios.chassis = 0x40"}, "VRQ_ComputerSystemChassis", "ChassisPackageType", 64},
        {{"smbios.chassis = 0x40"}, "VRQ_ComputerSystemChassis", "ChassisTypeDescription", nullptr},
        {{"smbios.chassis = none"}, "VRQ_ComputerSystemChassis", "RackMountable", 2},
        {{"smbios.chassis = none"}, "VRQ_ComputerSystemChassis", "ChassisPackageType", nullptr},
        {{"system.virtualSerialNumber = "}, "VRQ_ComputerSystemChassis", "VirtualSerialNumber", nullptr},
        {{"system.virtualSerialNumber = V1"}, "VRQ_ComputerSystemChassis", "VirtualSerialNumber", {"V1"}},
        // OS kind.
        {{"os.type = 2"}, "VRQ_OperatingSystem", "OSType", 36},
        {{"os.type = 3"}, "VRQ_OperatingSystem", "OSType", 0},
        {{"os.type = 0"}, "VRQ_OperatingSystem", "OSType", 0},
        {{"os.type = 2"}, "VRQ_VRQSoftwareIdentity", "TargetOSTypes", {36}},
        // Firmware boot indicator outside 1 and 2: one element without a value.
        {{"rom.boot = 3"}, "VRQ_SystemFirmware", "Classifications", {nullptr}},
        {{"rom.boot = 3"}, "VRQ_SystemFirmware", "ClassificationDescriptions", {nullptr}},
        {{"rom.majorMinor = x.y"}, "VRQ_SystemFirmware", "MajorVersion", nullptr},
        {{"rom.majorMinor = x.y"}, "VRQ_SystemFirmware", "VersionString", "R58"},
    };
    useHost("rack5");
    const std::string base = vtest::read_file(root / "sim/baseserver.conf");
    const std::string smbios = vtest::read_file(root / "sim/smbios.desc");
    const std::string chassisLine = "    byte 5 0x17                     # rack mount chassis\n";
    ASSERT_NE(smbios.find(chassisLine), std::string::npos);
    for (const auto &c : cases) {
        // The SMBIOS image of the case: the host's, or with its enclosure
        // record changed or left out.
        std::string desc = smbios;
        const std::string chassisKey = "smbios.chassis = ";
        if (c.lines[0].rfind(chassisKey, 0) == 0) {
            std::string type = c.lines[0].substr(chassisKey.size());
            size_t at = desc.find(chassisLine);
            if (type == "none") {
                size_t start = desc.rfind("structure 3 ", at), end = desc.find("end\n", at) + 4;
                desc.erase(start, end - start);
            } else {
                desc.replace(at, chassisLine.size(), "    byte 5 " + type + "\n");
            }
        }
        vtest::write_file(root / "sim/smbios.desc", desc);
        std::string out, err;
        ASSERT_EQ(vtest::run({BS_SMBIOSGEN, root / "sim/smbios.desc", root / "vmfs/devices/char/mem/smbios"}, &out,
                             &err),
                  0)
            << out << err;
        std::string conf = base;
        for (const auto &l : c.lines)
            conf += l + "\n";
        // A list key given again replaces the host's entries.
        if (c.lines[0].rfind("led", 0) == 0) {
            std::string kept;
            for (auto &l : vtest::split_lines(base))
                if (l.rfind("led", 0) != 0)
                    kept += l + "\n";
            conf = kept;
            for (const auto &l : c.lines)
                conf += l + "\n";
        }
        vtest::write_file(root / "sim/baseserver.conf", conf);
        BrokerRun r = run("enum " + c.cls + "\n");
        auto items = r.items("enum");
        ASSERT_FALSE(items.empty()) << c.lines[0] << r.err;
        const ojson &p = items[0]["properties"];
        if (c.want.is_null())
            EXPECT_FALSE(p.contains(c.property)) << c.lines[0] << " " << c.property;
        else
            EXPECT_EQ(p.contains(c.property) ? p[c.property]["value"] : ojson(), c.want)
                << c.lines[0] << " " << c.property;
    }
}

// The tree with a data source missing: what each yields on its own.
TEST_F(BaseServer, TreeWithAFailingDataSource)
{
    struct Case {
        std::string line;
        std::map<std::string, size_t> counts;
    } cases[] = {
        {"fail.cs = 1",
         {{"VRQ_ComputerSystem", 0}, {"VRQ_SystemFirmware", 2}, {"VRQ_SystemElementFirmwareIdentity", 2},
          {"VRQ_SystemInstalledFirmwareIdentity", 2}, {"VRQ_ComputerSystemChassis", 0}}},
        {"fail.cs.read = 1", {{"VRQ_ComputerSystem", 0}, {"VRQ_SystemFirmware", 2}, {"VRQ_CPLDFirmware", 0}}},
        {"fail.sfw = 1",
         {{"VRQ_ComputerSystem", 1}, {"VRQ_SystemFirmware", 0}, {"VRQ_SystemElementFirmwareIdentity", 0},
          {"VRQ_ComputerSystemPackage", 1}, {"VRQ_CPLDElementFirmwareIdentity", 1}}},
        // Partitioned, with no blade: the aggregate product alone.
        {"partitioned = 1",
         {{"VRQ_AggregateProduct", 1}, {"VRQ_ComputerSystemChassis", 0}, {"VRQ_ComputerSystemPackage", 0},
          {"VRQ_ServerProduct", 0}}},
    };
    useHost("rack5");
    const std::string base = vtest::read_file(root / "sim/baseserver.conf");
    for (const auto &c : cases) {
        vtest::write_file(root / "sim/baseserver.conf", base + c.line + "\n");
        std::string script;
        for (const auto &k : c.counts)
            script += "enumnames " + k.first + "\n";
        BrokerRun r = run(script);
        int n = 0;
        for (const auto &k : c.counts) {
            EXPECT_EQ(r.status("enumnames", n)["rc"], 0) << c.line << " " << k.first;
            EXPECT_EQ(r.items("enumnames", n).size(), k.second) << c.line << " " << k.first;
            n++;
        }
    }
    // Both sources failing: nothing was built, so the next request builds again.
    vtest::write_file(root / "sim/baseserver.conf", base + "fail.cs = 1\nfail.sfw = 1\n");
    vtest::write_file(root / "vrq.log", "");
    BrokerRun r = run("enumnames VRQ_ComputerSystem\nenumnames VRQ_ComputerSystem\n");
    size_t builds = 0;
    for (size_t at = log().find("INFO VRQBaseServer: _cmpiManagedInstanceFactory"); at != std::string::npos;
         at = log().find("INFO VRQBaseServer: _cmpiManagedInstanceFactory", at + 1))
        builds++;
    EXPECT_EQ(builds, 2u) << r.err;
}

} // namespace
} // namespace bstest
