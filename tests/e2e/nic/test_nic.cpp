// The NIC module on the simulated server: every table and scalar group walked
// through snmpd, the connectivity traps through snmptrapd, and failing data
// sources.
#include "nic_expected.h"
#include "sim_server.h"
#include "snmp_answers.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <unistd.h>

namespace {

using vesk_e2e::json;
using vesk_e2e::SimOptions;
using vesk_e2e::SimServer;
using vtest::SnmpAnswer;
using vtest::SnmpAnswers;

const std::vector<std::string> kIdentity = {"VESK_UNAME_SYSNAME=VMkernel", "VESK_UNAME_RELEASE=6.7.0",
                                            "VESK_UNAME_VERSION=#1 SMP Release build-17700523",
                                            std::string("VESK_DEVSIM=") + DEVSIM_LIB};

class NicServer {
public:
    explicit NicServer(std::function<void(const std::string &)> prepare = nullptr)
    {
        SimOptions o;
        o.host = "rack4";
        o.tag = "nic";
        o.prepare = prepare;
        s = std::make_unique<SimServer>(o);
    }
    std::unique_ptr<SimServer> s;
    vtest::Proc *agent = nullptr;

    // Starts the agent with ARGV (default: veskhelper -f) and IDENTITY.
    bool start(const std::vector<std::string> &argv = {VESKHELPER, "-f"},
               const std::vector<std::string> &identity = kIdentity)
    {
        if (!s->start()) {
            ADD_FAILURE() << s->error();
            return false;
        }
        agent = &s->start_product(argv, identity, s->product_log("veskhelper"));
        if (s->wait_journal([](const json &j) { return j.value("dir", "") == "in" && j.value("pdu", 0) == 3; },
                            20000) < 0) {
            ADD_FAILURE() << "no AgentX Register\n" << vtest::read_file(s->product_log("veskhelper"));
            return false;
        }
        return true;
    }
    SnmpAnswers walk(const std::string &oid) const
    {
        return vtest::snmp_query("snmpwalk", s->snmpd().peer(), {"-CI", oid});
    }
    SnmpAnswers get(const std::vector<std::string> &oids) const
    {
        return vtest::snmp_query("snmpget", s->snmpd().peer(), oids);
    }
    // Waits until the walk of OID equals WANT; the last walk in *LAST.
    bool walk_becomes(const std::string &oid, const SnmpAnswers &want, SnmpAnswers *last, int timeout_ms = 20000)
    {
        return vtest::wait_until([&] { return (*last = walk(oid)) == want; }, timeout_ms, 250);
    }
    // Waits until a GET of WANT's OIDs answers WANT.
    bool get_becomes(const SnmpAnswers &want, SnmpAnswers *last, int timeout_ms = 20000) const
    {
        std::vector<std::string> oids;
        for (auto &a : want)
            oids.push_back(a.oid);
        return vtest::wait_until([&] { return (*last = get(oids)) == want; }, timeout_ms, 250);
    }
    // Changes adapter NAME of the host's nics.json.
    void patch_adapter(const std::string &name, const json &patch) const
    {
        ASSERT_TRUE(s->patch_adapter(name, patch));
    }
    // Waits until COUNT traps SPECIFIC have arrived. Each library event buys
    // the main loop one check, so the wait keeps polling as a management
    // processor does.
    bool traps_reach(int specific, size_t count, int row = 0, int timeout_ms = 20000) const
    {
        return vtest::wait_until([&] {
            get({".1.3.6.1.2.1.2.1.0"});
            return traps(specific, row).size() >= count;
        }, timeout_ms, 50);
    }
    // The trap lines naming SPECIFIC (for the adapter at row ROW when not 0).
    std::vector<std::string> traps(int specific, int row = 0) const
    {
        std::vector<std::string> out;
        std::string id = "= OID: .1.3.6.1.4.1.232.0." + std::to_string(specific);
        std::string status = ".1.3.6.1.4.1.232.18.2.3.1.1.14." + std::to_string(row) + " =";
        for (auto &t : s->traps().traps())
            if (t.find(id) != std::string::npos && (row == 0 || t.find(status) != std::string::npos))
                out.push_back(t);
        return out;
    }
};

class Nic : public ::testing::Test {
protected:
    NicServer n;
    void SetUp() override
    {
        ASSERT_TRUE(n.start());
        // The collector's first round and the next cache reload fill the tables.
        SnmpAnswers last;
        ASSERT_TRUE(n.walk_becomes(".1.3.6.1.2.1.2.1", {{".1.3.6.1.2.1.2.1.0", "INTEGER", "6"}}, &last, 30000))
            << ::testing::PrintToString(last);
    }
};

TEST_F(Nic, EveryTableAndScalarGroup)
{
    SnmpAnswers last;
    const nic_expected::HostNics &h = nic_expected::rack4();
    EXPECT_TRUE(n.walk_becomes(".1.3.6.1.4.1.232.18", nic_expected::ztknic_branch(h), &last))
        << ::testing::PrintToString(last);
    EXPECT_TRUE(n.walk_becomes(".1.3.6.1.2.1.2", nic_expected::interfaces_group(h), &last))
        << ::testing::PrintToString(last);
    EXPECT_TRUE(n.walk_becomes(".1.3.6.1.2.1.4.20", nic_expected::rack4_ipaddr_table(), &last))
        << ::testing::PrintToString(last);
    EXPECT_TRUE(n.walk_becomes(".1.3.6.1.2.1.4.21", nic_expected::rack4_iproute_table(), &last))
        << ::testing::PrintToString(last);
    // ifSpeed of a 1000 Mb/s and a 10000 Mb/s port; the default route's next hop.
    EXPECT_EQ(n.get({".1.3.6.1.2.1.2.2.1.5.1", ".1.3.6.1.2.1.2.2.1.5.5", ".1.3.6.1.2.1.4.21.1.7.1"}),
              (SnmpAnswers{{".1.3.6.1.2.1.2.2.1.5.1", "Gauge32", "1000000000"},
                           {".1.3.6.1.2.1.2.2.1.5.5", "Gauge32", "4294967295"},
                           {".1.3.6.1.2.1.4.21.1.7.1", "IpAddress", "10.20.4.14"}}));
}

// The bindings after sysUpTime.0 and snmpTrapOID.0 of trap SPECIFIC for the
// adapter at row N of the rack4 model (which has no server id record).
SnmpAnswers trap_bindings(int specific, int n, const std::string &slot, const std::string &port,
                          const std::string &board_instance, const std::string &board, const std::string &part,
                          const std::string &ipv4, const std::string &ipv6)
{
    char host[256] = "";
    gethostname(host, sizeof host - 1);
    std::string i = std::to_string(n);
    return {
        {".1.3.6.1.6.3.1.1.4.1.0", "OID", ".1.3.6.1.4.1.232.0." + std::to_string(specific)},
        {".1.3.6.1.2.1.1.5.0", "STRING", host},
        {".1.3.6.1.4.1.232.11.2.11.1.0", "INTEGER", specific == 18011 ? "8" : "16"},
        {".1.3.6.1.4.1.232.18.2.3.1.1.5." + i, "INTEGER", slot},
        {".1.3.6.1.4.1.232.18.2.3.1.1.10." + i, "INTEGER", port},
        {".1.3.6.1.4.1.232.2.2.4.17.0", "STRING", "Not Available"},
        {".1.3.6.1.4.1.232.18.2.3.1.1.14." + i, "INTEGER", specific == 18011 ? "2" : "4"},
        {".1.3.6.1.4.1.232.1.2.13.1.1.5." + board_instance, "STRING", board},
        {".1.3.6.1.4.1.232.18.2.3.1.1.32." + i, "STRING", part},
        {".1.3.6.1.2.1.4.20.1.1." + ipv4, "IpAddress", ipv4},
        {".1.3.6.1.4.1.232.18.2.2.1.1.20." + i, "STRING", ipv6},
        {".1.3.6.1.6.3.1.1.4.3.0", "OID", ".1.3.6.1.4.1.232"},
    };
}


TEST_F(Nic, LinkLostAndRestoredSendTraps)
{
    // A port down since boot that stays down sends nothing.
    ASSERT_TRUE(n.traps(18011).empty() && n.traps(18012).empty());

    const std::string ix = nic_expected::kIX599;
    n.patch_adapter("vmnic4", {{"link", "Down"}});
    ASSERT_TRUE(n.traps_reach(18012, 1))
        << vtest::read_file(n.s->traps().log());
    EXPECT_EQ(vtest::trap_bindings_after_uptime(n.traps(18012)[0]), trap_bindings(18012, 5, "1", "1", "4.0", ix, "ORV-NA2135-01",
                                                             "10.20.4.14", nic_expected::kRack4v6));
    SnmpAnswers last;
    EXPECT_TRUE(n.get_becomes({{".1.3.6.1.2.1.2.2.1.8.5", "INTEGER", "2"}}, &last))
        << ::testing::PrintToString(last);

    n.patch_adapter("vmnic4", {{"link", "Up"}});
    ASSERT_TRUE(n.traps_reach(18011, 1))
        << vtest::read_file(n.s->traps().log());
    EXPECT_EQ(vtest::trap_bindings_after_uptime(n.traps(18011)[0]), trap_bindings(18011, 5, "1", "1", "4.0", ix, "ORV-NA2135-01",
                                                             "10.20.4.14", nic_expected::kRack4v6));

    // The port that was down at boot comes up: one 18011, no address.
    n.patch_adapter("vmnic5", {{"link", "Up"}, {"speed", 10000}, {"duplex", "Full"}});
    ASSERT_TRUE(n.traps_reach(18011, 2))
        << vtest::read_file(n.s->traps().log());
    EXPECT_EQ(vtest::trap_bindings_after_uptime(n.traps(18011)[1]),
              trap_bindings(18011, 6, "1", "2", "4.1", ix, "ORV-NA2135-01", "0.0.0.0", "N/A"));
    // Seen up now: its admin status and speed follow.
    EXPECT_TRUE(n.get_becomes({{".1.3.6.1.2.1.2.2.1.7.6", "INTEGER", "1"}}, &last))
        << ::testing::PrintToString(last);
    EXPECT_EQ(n.traps(18012).size(), 1u);
}

// An adapter whose driver node fails, route and IPv6 listings that cannot be
// opened: the other rows are served and the failures logged.
TEST(NicFailures, OtherRowsAreServed)
{
    NicServer n([](const std::string &root) {
        json doc = json::parse(vtest::read_file(root + "/sim/nics.json"));
        doc["adapters"]["vmnic4"]["errors"] = {{"open", "EIO"}};
        vtest::write_file(root + "/sim/nics.json", doc.dump(2));
        // Directories where the collector's route and IPv6 listings belong:
        // neither can be written nor read.
        vtest::mkdirs(root + "/tmp/vesk-route.txt");
        vtest::mkdirs(root + "/tmp/vesk-ipv6.txt");
    });
    ASSERT_TRUE(n.start());
    SnmpAnswers last;
    ASSERT_TRUE(n.walk_becomes(".1.3.6.1.2.1.2.1", {{".1.3.6.1.2.1.2.1.0", "INTEGER", "6"}}, &last, 30000))
        << ::testing::PrintToString(last);
    // The network library's log: the agent's standard error in the foreground.
    for (const char *text : {"ERROR: get_ethtool_info(): could not open socket for vmnic4, (errno=5)",
                             "vmw_get_route_info(): Unable to open file /tmp/vesk-route.txt"})
        EXPECT_TRUE(vtest::wait_until(
            [&] { return vtest::read_file(n.s->product_log("veskhelper")).find(text) != std::string::npos; }, 15000))
            << text;
    // The failed adapter has never been loaded: index 0, defaults.
    EXPECT_TRUE(n.get_becomes(
              (SnmpAnswers{{".1.3.6.1.2.1.2.2.1.2.0", "STRING", "EMPTY"},
                           {".1.3.6.1.2.1.2.2.1.2.6", "STRING", nic_expected::kIX599},
                           {".1.3.6.1.4.1.232.18.2.3.1.1.32.0", "STRING", "UNKNOWN"},
                           {".1.3.6.1.4.1.232.18.2.3.1.1.36.1", "Gauge32", "1000"},
                           {".1.3.6.1.4.1.232.18.2.2.1.1.20.1", "STRING", ""}}),
        &last))
        << ::testing::PrintToString(last);
    // No routes; the addresses of vmk0 over vmnic0 and the unloaded vmnic4 (index 0).
    EXPECT_EQ(n.walk(".1.3.6.1.2.1.4.21"), SnmpAnswers{});
    EXPECT_TRUE(n.get_becomes(
        {{".1.3.6.1.2.1.4.20.1.2.1", "INTEGER", "1"}, {".1.3.6.1.2.1.4.20.1.2.2", "INTEGER", "0"}}, &last))
        << ::testing::PrintToString(last);
}

// The kernel road: off the hypervisor the driver queries are real SIOCETHTOOL
// requests on a datagram socket. The agent runs in a network (and mount)
// namespace of its own holding a veth pair whose first end is named like
// adapter vmnic4 of the fixture; taking the peer down and up drops and
// restores vmnic4's carrier.
const char *const kVethSetup = "set -e\n"
                               "mount -t sysfs sysfs /sys\n"
                               "ip link add vmnic4 type veth peer name vmnic4p\n"
                               "ip link set vmnic4p up\n"
                               "ip link set vmnic4 up\n"
                               "exec \"$0\" -f\n";

bool namespaces_allowed(std::string *why)
{
    std::string out, err;
    int rc = vtest::run({"unshare", "--net", "--mount", "sh", "-c", "mount -t sysfs sysfs /sys && "
                         "ip link add vmnic4 type veth peer name vmnic4p"}, &out, &err, 10000);
    *why = err;
    return rc == 0;
}

void set_peer(pid_t agent, const char *state)
{
    std::string err;
    ASSERT_EQ(vtest::run({"nsenter", "-t", std::to_string(agent), "-n", "ip", "link", "set", "vmnic4p", state},
                         nullptr, &err, 10000), 0)
        << err;
}

TEST(NicKernel, VethLinkChangesBecomeTraps)
{
    std::string why;
    if (!namespaces_allowed(&why))
        GTEST_SKIP() << "this machine does not allow a private network namespace with a veth pair: " << why;
    NicServer n;
    ASSERT_TRUE(n.start({"unshare", "--net", "--mount", "sh", "-c", kVethSetup, VESKHELPER},
                        {"VESK_UNAME_SYSNAME=Linux", "VESK_UNAME_RELEASE=6.1.0"}));
    // Only vmnic4 exists in the agent's namespace: its row is the one loaded.
    SnmpAnswers last;
    ASSERT_TRUE(n.get_becomes({{".1.3.6.1.2.1.2.2.1.8.5", "INTEGER", "1"},
                               {".1.3.6.1.4.1.232.18.2.3.1.1.14.5", "INTEGER", "2"}},
                              &last, 30000))
        << ::testing::PrintToString(last) << vtest::read_file(n.s->product_log("veskhelper"));

    // No PCI address from a veth: slot, port and board take their defaults.
    auto bindings = [](int specific) {
        char host[256] = "";
        gethostname(host, sizeof host - 1);
        return SnmpAnswers{
            {".1.3.6.1.6.3.1.1.4.1.0", "OID", ".1.3.6.1.4.1.232.0." + std::to_string(specific)},
            {".1.3.6.1.2.1.1.5.0", "STRING", host},
            {".1.3.6.1.4.1.232.11.2.11.1.0", "INTEGER", specific == 18011 ? "8" : "16"},
            {".1.3.6.1.4.1.232.18.2.3.1.1.5.5", "INTEGER", "-1"},
            {".1.3.6.1.4.1.232.18.2.3.1.1.10.5", "INTEGER", "-1"},
            {".1.3.6.1.4.1.232.2.2.4.17.0", "STRING", "Not Available"},
            {".1.3.6.1.4.1.232.18.2.3.1.1.14.5", "INTEGER", specific == 18011 ? "2" : "4"},
            {".1.3.6.1.4.1.232.1.2.13.1.1.5.4294967295.4294967287", "STRING", "EMPTY"},
            {".1.3.6.1.4.1.232.18.2.3.1.1.32.5", "STRING", "UNKNOWN"},
            {".1.3.6.1.2.1.4.20.1.1.10.20.4.14", "IpAddress", "10.20.4.14"},
            {".1.3.6.1.4.1.232.18.2.2.1.1.20.5", "STRING", nic_expected::kRack4v6},
            {".1.3.6.1.6.3.1.1.4.3.0", "OID", ".1.3.6.1.4.1.232"},
        };
    };
    // (The fixture's other adapters are absent from this namespace; their
    // rows are never loaded.)
    set_peer(n.agent->pid(), "down");
    ASSERT_TRUE(n.traps_reach(18012, 1, 5)) << vtest::read_file(n.s->traps().log());
    EXPECT_EQ(vtest::trap_bindings_after_uptime(n.traps(18012, 5)[0]), bindings(18012));
    EXPECT_TRUE(n.get_becomes({{".1.3.6.1.2.1.2.2.1.8.5", "INTEGER", "2"}}, &last)) << ::testing::PrintToString(last);

    set_peer(n.agent->pid(), "up");
    ASSERT_TRUE(n.traps_reach(18011, 1, 5)) << vtest::read_file(n.s->traps().log());
    EXPECT_EQ(vtest::trap_bindings_after_uptime(n.traps(18011, 5)[0]), bindings(18011));
    EXPECT_EQ(n.traps(18012, 5).size(), 1u);
}

} // namespace
