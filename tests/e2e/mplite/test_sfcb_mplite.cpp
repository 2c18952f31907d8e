// The management-processor provider inside sfcb beside the base-server
// provider, on the rack5 host with two processors, through CIM-XML with
// wbemcli: the classes, the computer system's processors and back, with the
// values the cimbroker suite expects.
#include "sfcbd.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <set>

namespace wbem = vtest::wbem;
using json = nlohmann::json;

namespace {

const char kCS[] = "VRQ_ComputerSystem.CreationClassName=\"VRQ_ComputerSystem\",Name=\"rack5\"";
const char kMP2Path[] =
    "VRQ_ManagementProcessor.CreationClassName=\"VRQ_ManagementProcessor\",Name=\"ORVQ:VRQ_ManagementProcessor:2\"";

class SfcbMPLite : public ::testing::Test {
protected:
    vtest::TempDir root{"sfcbmp"};
    vtest::Sfcbd broker;

    void up()
    {
        std::string why = vtest::Sfcbd::unavailable();
        if (!why.empty())
            GTEST_SKIP() << why;
        vtest::copy_tree(std::string(MP_HOSTS) + "/rack5", root / "host");
        vtest::mkdirs(root / "host/vmfs/devices/char/mem");
        ASSERT_EQ(vtest::run({MP_SMBIOSGEN, root / "host/sim/smbios.desc", root / "host/vmfs/devices/char/mem/smbios"}),
                  0);
        vtest::write_file(root / "host/sim/baseserver.conf",
                          vtest::read_file(root / "host/sim/baseserver.conf") +
                              "mp = Orvex MP 5|MPF5|2.44 (B)|1700000000|3|2|mp5-rack5|UID-0001|https://10.0.0.5|9|"
                              "10.0.0.5|255.255.255.0|10.0.0.1|fe80::5|64|1|1|fe80::1|94:40:c9:3a:10:99|0,1,4|2|5|0|"
                              "0|0|2001:db8::5/64/2/1;2001:db8::6/64/0/2\n"
                              "mp = Orvex MP 5 Aux|MPF5|bogus|-|-|2|-|-|-|-|-|-|-|-|-|-|-|-|-|-|4|3|0|0|0|-\n");
        vtest::SfcbOptions o;
        o.mofs = {MP_BSMOFDIR "/VRQBaseServer.mof", MP_MOFDIR "/VRQMPLite.mof"};
        o.cimv2Mofs = {MP_BSMOFDIR "/VRQHypervisorTest.mof"};
        o.regs = {MP_BSMOFDIR "/VRQBaseServer.reg", MP_BSMOFDIR "/VRQHypervisorTest.reg", MP_MOFDIR "/VRQMPLite.reg"};
        o.providerDirs = {MP_PROVIDER_DIR, MP_BSPROVIDER_DIR, MP_HYPERVISOR_DIR};
        o.env = vtest::snmp_env(root / "snmp");
        for (const std::string &e : {"VESK_ROOT=" + (root / "host"), "VRQ_LOGFILE=" + (root / "vrq.log"),
                                     std::string("VRQ_INDICATIONDB=") + MP_SHIPPED_DB,
                                     "VRQ_DATASTOREDIR=" + (root / "store"),
                                     "VRQ_TRAPJOURNAL=" + (root / "traps.jsonl"), std::string("VRQ_HOSTNAME=rack5")})
            o.env.push_back(e);
        ASSERT_TRUE(broker.start(root / "broker", o)) << broker.error();
    }

    std::vector<wbem::Instance> enumerate(const std::string &cls)
    {
        vtest::WbemRun r = broker.wbemcli({"ei", "-nl", broker.url(cls)});
        EXPECT_EQ(r.rc, 0) << cls << ": " << r.err << broker.log();
        return wbem::parseInstances(r.out);
    }
    static json prop(const wbem::Instance &inst, const std::string &name, const std::string &type)
    {
        auto it = inst.properties.find(name);
        return it == inst.properties.end() ? json() : wbem::typedValue(type, it->second)["value"];
    }
};

TEST_F(SfcbMPLite, ClassesAndTheComputerSystemsProcessors)
{
    up();
    if (IsSkipped() || HasFatalFailure())
        return;
    struct Case {
        std::string cls;
        size_t index;
        std::string property, type;
        json value;
    } cases[] = {
        {"VRQ_ManagementProcessor", 0, "ElementName", "string", "Orvex MP 5 (Active)"},
        {"VRQ_ManagementProcessor", 0, "OperationalStatus", "uint16[]", {2, 2}},
        {"VRQ_ManagementProcessor", 0, "SupportedProtocols", "uint16[]", {0, 1, 4}},
        {"VRQ_ManagementProcessor", 1, "OperationalStatus", "uint16[]", {2, 15}},
        {"VRQ_ManagementController", 1, "Description", "string", "Orvex Management Processor Controller - Orvex MP 5 Aux"},
        {"VRQ_MPFirmware", 0, "VersionString", "string", "2.44 (B)"},
        {"VRQ_MPFirmware", 0, "ReleaseDate", "datetime", "20231114221320.000000+000"},
        {"VRQ_MPCollection", 0, "GroupOperationalStatus", "uint16[]", {2}},
        {"VRQ_MPConsolidatedStatusView", 0, "MemberStatusIncluded", "boolean[]", {true, true}},
    };
    std::map<std::string, std::vector<wbem::Instance>> seen;
    for (const auto &c : cases) {
        if (!seen.count(c.cls))
            seen[c.cls] = enumerate(c.cls);
        ASSERT_GT(seen[c.cls].size(), c.index) << c.cls;
        // Instances in key order: processor 1 first.
        std::vector<wbem::Instance> &list = seen[c.cls];
        std::sort(list.begin(), list.end(),
                  [](const wbem::Instance &a, const wbem::Instance &b) { return a.path.keys < b.path.keys; });
        EXPECT_EQ(prop(list[c.index], c.property, c.type), c.value) << c.cls << "." << c.property;
    }

    vtest::WbemRun mps = broker.wbemcli({"ain", "-nl", "-ac", "VRQ_MPComponentCS", broker.url(kCS)});
    ASSERT_EQ(mps.rc, 0) << mps.err << broker.log();
    std::set<std::string> names;
    for (const auto &p : wbem::parsePaths(mps.out))
        names.insert(p.key("Name"));
    EXPECT_EQ(names, (std::set<std::string>{"ORVQ:VRQ_ManagementProcessor:1", "ORVQ:VRQ_ManagementProcessor:2"}));
    vtest::WbemRun back = broker.wbemcli({"ain", "-nl", "-ac", "VRQ_MPComponentCS", broker.url(kMP2Path)});
    ASSERT_EQ(back.rc, 0) << back.err;
    auto cs = wbem::parsePaths(back.out);
    ASSERT_EQ(cs.size(), 1u) << back.out;
    EXPECT_EQ(cs[0].key("Name"), "rack5");
}

} // namespace
