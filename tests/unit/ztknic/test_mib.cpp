// The NIC module's tables and scalar groups in process, walked and queried
// whole against the hand-derived answers for rack5.
#include "nic_test_root.h"
#include "nic_expected.h"

#include "host_rows.h"
#include "libztkhost/host_tables.h"
#include "mib_harness.h"
#include "mib_status.h"
#include "ztkNic.h"
#include "common_utilities.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

using vtest::SnmpAnswers;

struct Agent {
    nictest::Host host;
    explicit Agent(const char *name, const std::function<void(nictest::Host &)> &prepare)
    {
        host.start(name);
        if (prepare)
            prepare(host);
        static bool registered = false;
        mibharness::start_agent(host / "agent");
        vesk_clear_mib_status();
        init_ztkNic();
        // A later test: the first registrations' tables load now, as their
        // registration loaded them (a second one loads only its own).
        if (registered)
            for (const char *root : {".1.3.6.1.4.1.232.18", ".1.3.6.1.2.1.2", ".1.3.6.1.2.1.4.20", ".1.3.6.1.2.1.4.21"})
                mibharness::walk(root);
        registered = true;
    }
};

// The agent of the running test, over the host it asks for first. The
// module's tables register once per process (later registrations fail and
// the first stay); each test starts the model again under a root of its own.
Agent &agent(const char *host = "rack5", const std::function<void(nictest::Host &)> &prepare = nullptr)
{
    static std::unique_ptr<Agent> a;
    static std::string test;
    const std::string now = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    if (!a || test != now) {
        a.reset();
        a.reset(new Agent(host, prepare));
        test = now;
    }
    return *a;
}

TEST(NicMib, EnterpriseBranch)
{
    agent();
    mibharness::expect_module(".1.3.6.1.4.1.232.18", nic_expected::ztknic_branch(nic_expected::rack5()));
}

TEST(NicMib, InterfaceTableAndCount)
{
    agent();
    mibharness::expect_module(".1.3.6.1.2.1.2", nic_expected::interfaces_group(nic_expected::rack5()));
}

TEST(NicMib, AddressAndRouteTables)
{
    agent();
    mibharness::expect_module(".1.3.6.1.2.1.4.20", nic_expected::rack5_ipaddr_table());
    mibharness::expect_module(".1.3.6.1.2.1.4.21", nic_expected::rack5_iproute_table());
}

TEST(NicMib, StatusAndObjectsNotServed)
{
    agent();
    EXPECT_EQ(ztkHostMibStatusArray[ZTK_MIB_NIC].stat, 1);
    EXPECT_EQ(ztkHostMibStatusArray[ZTK_MIB_NIC].major, 1);
    EXPECT_EQ(ztkHostMibStatusArray[ZTK_MIB_NIC].minor, 45);
    SnmpAnswers want = {
        {".1.3.6.1.4.1.232.18.1.4.0", "noSuchObject", ""},
        {".1.3.6.1.4.1.232.18.2.3.1.1.44.1", "noSuchObject", ""},
        {".1.3.6.1.4.1.232.18.2.3.1.1.0.1", "noSuchObject", ""},
        {".1.3.6.1.4.1.232.18.2.2.1.1.24.1", "noSuchObject", ""},
        {".1.3.6.1.2.1.2.2.1.22.1", "noSuchObject", ""},
        {".1.3.6.1.2.1.4.20.1.6.1", "noSuchObject", ""},
        {".1.3.6.1.2.1.4.21.1.13.1", "noSuchObject", ""},
    };
    EXPECT_EQ(mibharness::get({want[0].oid, want[1].oid, want[2].oid, want[3].oid, want[4].oid, want[5].oid,
                               want[6].oid}),
              want);
}

// A reload that finds fewer addresses holds only the new rows (flags 1), the
// first reload after the direct load included; the
// route rows beyond a shorter list keep their last values (flags 31).
TEST(NicMib, ReloadsWithFewerRows)
{
    agent();
    nictest::Host &h = agent().host;
    h.write("tmp/vesk-ipv4.txt", vtest::read_file(h / "sim/cmd/localcli/network_ip_interface_ipv4_get.out")
                                     .substr(0, vtest::read_file(h / "sim/cmd/localcli/network_ip_interface_ipv4_get.out")
                                                    .find("vmk1")));
    std::string routes = vtest::read_file(h / "sim/cmd/localcli/network_ip_route_ipv4_list.out");
    h.write("tmp/vesk-route.txt", routes.substr(0, routes.find("172.16.8.0")));
    vForceVariableRecache();
    ASSERT_TRUE(mibharness::expire_cache(".1.3.6.1.2.1.4.20"));
    ASSERT_TRUE(mibharness::expire_cache(".1.3.6.1.2.1.4.21"));
    SnmpAnswers addr = mibharness::walk(".1.3.6.1.2.1.4.20");
    SnmpAnswers want_addr = nic_expected::walk(".1.3.6.1.2.1.4.20.1", {"1", "2"},
                                               {{1, "IpAddress", {"10.40.12.21", "10.40.12.21"}},
                                                {2, "INTEGER", {"2", "1"}},
                                                {3, "IpAddress", {"255.255.255.0", "255.255.255.0"}},
                                                {4, "INTEGER", {"1", "1"}},
                                                {5, "INTEGER", {"1500", "1500"}}});
    EXPECT_EQ(addr, want_addr);
    EXPECT_EQ(mibharness::walk(".1.3.6.1.2.1.4.21"), nic_expected::rack5_iproute_table());
}

TEST(NicMib, SecondFixtureHost)
{
    agent("rack4");
    mibharness::expect_module(".1.3.6.1.4.1.232.18", nic_expected::ztknic_branch(nic_expected::rack4()));
    mibharness::expect_module(".1.3.6.1.2.1.2", nic_expected::interfaces_group(nic_expected::rack4()));
    mibharness::expect_module(".1.3.6.1.2.1.4.20", nic_expected::rack4_ipaddr_table());
    mibharness::expect_module(".1.3.6.1.2.1.4.21", nic_expected::rack4_iproute_table());
}

// A logical interface named "lo" answers no speed, whatever its link.
TEST(NicMib, LoopbackNameHasNoSpeed)
{
    agent("rack5", [](nictest::Host &h) {
        std::string list = vtest::read_file(h / "tmp/vesk-nic-list.txt");
        size_t at = list.find("vmnic0  ");
        ASSERT_NE(at, std::string::npos);
        list.replace(at, 8, "lo      ");
        h.write("tmp/vesk-nic-list.txt", list);
        nictest::json doc = h.nics();
        doc["adapters"]["lo"] = doc["adapters"]["vmnic0"];
        h.set_nics(doc);
    });
    const std::string log = nic_expected::kLogEntry, phys = nic_expected::kPhysEntry;
    EXPECT_EQ(mibharness::get({log + ".14.1", log + ".19.1", log + ".21.1", phys + ".36.1", log + ".19.2"}),
              (SnmpAnswers{{log + ".14.1", "Gauge32", "0"},
                           {log + ".19.1", "Gauge32", "0"},
                           {log + ".21.1", "STRING", "lo"},
                           {phys + ".36.1", "Gauge32", "1000"},
                           {log + ".19.2", "Gauge32", "1000"}}));
}

// A listing longer than the model takes is cut there with one warning line.
TEST(NicMib, ListingsCutWithOneWarning)
{
    agent();
    nictest::Host &h = agent().host;
    std::string routes = "Network  Netmask  Gateway  Interface  Source\n-------  -------  -------  ---------  ------\n";
    std::string ipv4 = "Name  IPv4 Address  IPv4 Netmask  IPv4 Broadcast  Address Type  Gateway  DHCP DNS\n"
                       "----  ------------  ------------  --------------  ------------  -------  --------\n";
    for (int i = 0; i < 4097; i++) {
        std::string net = "10." + std::to_string(i / 256) + "." + std::to_string(i % 256) + ".0";
        routes += net + "  255.255.255.0  0.0.0.0  vmk0  MANUAL\n";
    }
    for (int i = 0; i < 4096; i++)
        ipv4 += "vmk" + std::to_string(i) + "  10.1.2.3  255.0.0.0  10.255.255.255  STATIC  0.0.0.0  false\n";
    h.write("tmp/vesk-route.txt", routes);
    h.write("tmp/vesk-ipv4.txt", ipv4);
    mibharness::take_log();
    commonRouteTable_t *list = nullptr;
    EXPECT_EQ(vmw_get_route_info(&list), 4096);
    free(list);
    EXPECT_EQ(get_numIPs(), 4096); // exactly the limit: nothing left out
    std::vector<std::string> cut;
    for (auto &line : mibharness::take_log())
        if (line.find("rows listed") != std::string::npos)
            cut.push_back(line);
    EXPECT_EQ(cut, std::vector<std::string>{
                       "/tmp/vesk-route.txt: more than 4096 rows listed; the rows after row 4096 are left out"});
    h.collect();
}

// The software-version table over rack4's packages and the network drivers
// the module hands out until it stops. Stops the module: the last test.
TEST(NicMib, DriverRowsOfTheSoftwareVersionTableUntilTheModuleStops)
{
    agent("rack4");
    initialize_table_ztkHoSwVer();
    std::vector<host_rows::SwVer> rows = host_rows::rack4_packages();
    // vmnic0-3 give one ntg3 row; vmnic4-5 ixgben 1.7.10 (ethtool), which no
    // package of rack4 carries.
    rows.push_back(host_rows::rack4_ntg3_driver());
    rows.push_back({2, "ixgben", "NIC Driver for Orva Ethernet 10Gb 2-port IX599 Adapter",
                    host_rows::octets({0, 0, 0, 0, 0, 0, 0}), "/usr/lib/vmware/vmkmod", "1.7.10"});
    EXPECT_EQ(host_rows::swver_walk(rows), mibharness::walk(host_rows::swver));
    deinit_ztkNic();
    ASSERT_TRUE(mibharness::expire_cache(host_rows::swver));
    EXPECT_EQ(host_rows::swver_walk(host_rows::rack4_packages()), mibharness::walk(host_rows::swver));
}

} // namespace
