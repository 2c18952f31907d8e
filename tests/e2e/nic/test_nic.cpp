// The NIC module on the simulated server: every table and scalar group walked
// through snmpd, the connectivity traps through snmptrapd, and failing data
// sources.
#include "nic_expected.h"
#include "sim_server.h"
#include "snmp_answers.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <sys/sysinfo.h>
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
        if (!s->wait_agent_initialized()) {
            ADD_FAILURE() << "agent not started\n" << vtest::read_file(s->product_log("veskhelper"));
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

// The host's up-time in hundredths of a second, as ifLastChange counts it.
long uptime_ticks()
{
    struct sysinfo si;
    return sysinfo(&si) == 0 ? si.uptime * 100L : -1;
}

// The answer of OID in ANSWERS ("" when absent).
std::string value_of(const SnmpAnswers &answers, const std::string &oid)
{
    for (auto &a : answers)
        if (a.oid == oid)
            return a.value;
    return "";
}

// The answers of GOT that differ from WANT, for a failure message.
std::string differences(const SnmpAnswers &got, const SnmpAnswers &want)
{
    std::string out;
    for (size_t i = 0; i < got.size() || i < want.size(); i++) {
        std::string g = i < got.size() ? got[i].oid + " " + got[i].type + " " + got[i].value : "-";
        std::string w = i < want.size() ? want[i].oid + " " + want[i].type + " " + want[i].value : "-";
        if (g != w)
            out += "got " + g + ", want " + w + "\n";
    }
    return out;
}

// Condition (12), state (13) and status (14) of physical row N, condition
// (10), map status (11) and OK count (6) of logical row N, ifAdminStatus and
// ifOperStatus of ifIndex N, the module and map roll-ups.
SnmpAnswers row_health(const std::string &n, const std::string &cond, const std::string &map_status,
                       const std::string &admin, const std::string &oper, const std::string &mib,
                       const std::string &overall)
{
    const std::string phys = nic_expected::kPhysEntry, log = nic_expected::kLogEntry;
    const std::string status = cond == "2" ? "2" : cond == "4" ? "4" : "1";
    return {{phys + ".12." + n, "INTEGER", cond},
            {phys + ".13." + n, "INTEGER", status},
            {phys + ".14." + n, "INTEGER", status},
            {log + ".10." + n, "INTEGER", cond},
            {log + ".11." + n, "INTEGER", map_status},
            {log + ".6." + n, "INTEGER", cond == "2" ? "1" : "0"},
            {".1.3.6.1.2.1.2.2.1.7." + n, "INTEGER", admin},
            {".1.3.6.1.2.1.2.2.1.8." + n, "INTEGER", oper},
            {".1.3.6.1.4.1.232.18.1.3.0", "INTEGER", mib},
            {".1.3.6.1.4.1.232.18.2.2.2.0", "INTEGER", overall}};
}

// vmnic4's driver node stops answering after its link was up: lost, failed
// in every table and both roll-ups, its link unknown; answering again it is
// restored to what a clean start shows, with the time of its last change.
TEST_F(Nic, DriverStopsAnsweringAfterTheLinkWasUp)
{
    SnmpAnswers last;
    ASSERT_TRUE(n.get_becomes(row_health("5", "2", "2", "1", "1", "2", "2"), &last)) << ::testing::PrintToString(last);
    long before = uptime_ticks();
    n.patch_adapter("vmnic4", {{"errors", {{"open", "ENXIO"}}}});
    ASSERT_TRUE(n.traps_reach(18012, 1, 5)) << vtest::read_file(n.s->traps().log());
    long after = uptime_ticks();
    EXPECT_TRUE(n.get_becomes(row_health("5", "4", "5", "1", "4", "4", "4"), &last)) << ::testing::PrintToString(last);
    // ifLastChange: the up-time in seconds at the change, carried as hundredths.
    const std::string last_change = ".1.3.6.1.2.1.2.2.1.9.5";
    SnmpAnswers lc = n.get({last_change});
    ASSERT_EQ(lc.size(), 1u);
    EXPECT_EQ(lc[0].type, "Timeticks");
    long ticks = std::stol(lc[0].value);
    EXPECT_EQ(ticks % 100, 0) << ticks;
    EXPECT_GE(ticks, before / 100 * 100) << ticks;
    EXPECT_LE(ticks, after) << ticks;
    // Failed it stays, over refreshes (2 s here) and scans (1 s).
    const SnmpAnswers failed = row_health("5", "4", "5", "1", "4", "4", "4");
    EXPECT_FALSE(vtest::wait_until([&] { return (last = n.get({failed[0].oid, failed[8].oid})) !=
                                                SnmpAnswers{failed[0], failed[8]}; }, 5000, 250))
        << ::testing::PrintToString(last);

    n.patch_adapter("vmnic4", {{"errors", {{"open", nullptr}}}});
    ASSERT_TRUE(n.traps_reach(18011, 1, 5)) << vtest::read_file(n.s->traps().log());
    EXPECT_EQ(n.traps(18012, 5).size(), 1u);
    // As a clean start shows, but for the time of the last change, which the
    // logical row carries as well.
    std::string restored = value_of(n.get({last_change}), last_change);
    EXPECT_GT(std::stol(restored), ticks);
    EXPECT_EQ(std::stol(restored) % 100, 0);
    auto with_last_change = [&](SnmpAnswers want) {
        for (auto &a : want)
            if (a.oid == last_change || a.oid == nic_expected::kLogEntry + ".17.5")
                a.value = restored;
        return want;
    };
    const nic_expected::HostNics &h = nic_expected::rack4();
    SnmpAnswers branch = with_last_change(nic_expected::ztknic_branch(h));
    EXPECT_TRUE(n.walk_becomes(".1.3.6.1.4.1.232.18", branch, &last)) << differences(last, branch);
    SnmpAnswers want = with_last_change(nic_expected::interfaces_group(h));
    EXPECT_TRUE(n.walk_becomes(".1.3.6.1.2.1.2", want, &last)) << differences(last, want);
}

// Scan lines of the link monitor (debug token ztkNic2) naming ADAPTER so far.
size_t scans_of(const NicServer &n, const std::string &adapter)
{
    std::string log = vtest::read_file(n.s->product_log("veskhelper"));
    size_t count = 0;
    for (size_t at = 0; (at = log.find(adapter + ": link ", at)) != std::string::npos; at++)
        count++;
    return count;
}

// Drives the main loop (each request buys one check) until the monitor has
// scanned ADAPTER COUNT times.
bool scans_reach(const NicServer &n, const std::string &adapter, size_t count, int timeout_ms = 20000)
{
    return vtest::wait_until([&] {
        n.get({".1.3.6.1.2.1.2.1.0"});
        return scans_of(n, adapter) >= count;
    }, timeout_ms, 50);
}

// A link that goes down and comes back up between two scans sends nothing
// and records no change.
TEST(NicScan, FlapBetweenTwoScansSendsNothing)
{
    NicServer n;
    ASSERT_TRUE(n.start({VESKHELPER, "-f", "-DztkNic2"}));
    SnmpAnswers last;
    ASSERT_TRUE(n.walk_becomes(".1.3.6.1.2.1.2.1", {{".1.3.6.1.2.1.2.1.0", "INTEGER", "6"}}, &last, 30000))
        << ::testing::PrintToString(last);
    // The interface table holds vmnic4's row once its cache has been loaded
    // after the model's first pass.
    ASSERT_TRUE(n.get_becomes({{".1.3.6.1.2.1.2.2.1.8.5", "INTEGER", "1"}, {".1.3.6.1.2.1.2.2.1.9.5", "Timeticks", "0"}},
                              &last))
        << ::testing::PrintToString(last);
    ASSERT_TRUE(scans_reach(n, "vmnic4", 1));
    // Without requests the main loop waits: the two changes fall between two
    // scans unless a timer woke it, which the scan count shows (then again).
    bool between = false;
    size_t after = 0, restored = 0, lost = 0;
    SnmpAnswers last_change;
    for (int attempt = 0; attempt < 5 && !between; attempt++) {
        last_change = n.get({".1.3.6.1.2.1.2.2.1.9.5"});
        restored = n.traps(18011, 5).size();
        lost = n.traps(18012, 5).size();
        size_t before = scans_of(n, "vmnic4");
        n.patch_adapter("vmnic4", {{"link", "Down"}});
        n.patch_adapter("vmnic4", {{"link", "Up"}});
        after = scans_of(n, "vmnic4");
        between = after == before;
        // A scan that fell between may have seen the link down: let the
        // next two settle it before trying again.
        if (!between) {
            ASSERT_TRUE(scans_reach(n, "vmnic4", after + 2));
        }
    }
    ASSERT_TRUE(between);
    ASSERT_TRUE(scans_reach(n, "vmnic4", after + 2));
    EXPECT_EQ(n.traps(18011, 5).size(), restored);
    EXPECT_EQ(n.traps(18012, 5).size(), lost);
    EXPECT_EQ(n.get({".1.3.6.1.2.1.2.2.1.9.5"}), last_change);
    EXPECT_EQ(n.get({".1.3.6.1.2.1.2.2.1.8.5", ".1.3.6.1.4.1.232.18.2.3.1.1.12.5"}),
              (SnmpAnswers{{".1.3.6.1.2.1.2.2.1.8.5", "INTEGER", "1"},
                           {".1.3.6.1.4.1.232.18.2.3.1.1.12.5", "INTEGER", "2"}}));
}

// vmnic4's driver never answers its information request, but its link
// answers up: it is recorded at the first scan without a restore (the row,
// never loaded, is ifIndex 0), reads up and ok, and its loss is reported.
TEST(NicScan, NeverLoadedAdapterWithItsLinkUp)
{
    NicServer n([](const std::string &root) {
        json doc = json::parse(vtest::read_file(root + "/sim/nics.json"));
        doc["adapters"]["vmnic4"]["errors"] = {{"gdrvinfo", "EIO"}};
        vtest::write_file(root + "/sim/nics.json", doc.dump(2));
    });
    ASSERT_TRUE(n.start({VESKHELPER, "-f", "-DztkNic2"}));
    SnmpAnswers last;
    ASSERT_TRUE(n.walk_becomes(".1.3.6.1.2.1.2.1", {{".1.3.6.1.2.1.2.1.0", "INTEGER", "6"}}, &last, 30000))
        << ::testing::PrintToString(last);
    ASSERT_TRUE(scans_reach(n, "vmnic4", 3));
    EXPECT_TRUE(n.get_becomes(row_health("0", "2", "2", "1", "1", "2", "2"), &last)) << ::testing::PrintToString(last);
    EXPECT_TRUE(n.traps(18011).empty()) << vtest::read_file(n.s->traps().log());
    EXPECT_EQ(n.get({".1.3.6.1.2.1.2.2.1.2.0", ".1.3.6.1.2.1.2.2.1.9.0"}),
              (SnmpAnswers{{".1.3.6.1.2.1.2.2.1.2.0", "STRING", "EMPTY"}, {".1.3.6.1.2.1.2.2.1.9.0", "Timeticks", "0"}}));

    n.patch_adapter("vmnic4", {{"link", "Down"}});
    ASSERT_TRUE(n.traps_reach(18012, 1, 5)) << vtest::read_file(n.s->traps().log());
    // Never loaded: no PCI address (bus -1), no model, no logical row.
    EXPECT_EQ(vtest::trap_bindings_after_uptime(n.traps(18012, 5)[0]),
              trap_bindings(18012, 5, "-1", "-1", "4294967295.0", "EMPTY", "UNKNOWN", "0.0.0.0", "0.0.0.0"));
    EXPECT_TRUE(n.get_becomes(row_health("0", "4", "5", "1", "2", "4", "4"), &last)) << ::testing::PrintToString(last);
    EXPECT_TRUE(n.traps(18011).empty());
}

// The adapter list fails for the collector's first rounds: no done file, and
// once it answers the tables fill as on a clean start.
TEST(NicStart, AdapterListFailingAtFirst)
{
    const std::string list = "/sim/cmd/localcli/network_nic_list.out";
    NicServer n([&](const std::string &root) {
        ASSERT_EQ(rename((root + list).c_str(), (root + list + ".later").c_str()), 0);
    });
    ASSERT_TRUE(n.start());
    EXPECT_NE(n.s->wait_syslog("the network adapter listing failed; /tmp/vesknic.done not created", 20000), "");
    EXPECT_FALSE(vtest::file_exists(n.s->path("/tmp/vesknic.done")));
    EXPECT_FALSE(vtest::file_exists(n.s->path("/tmp/vesk-nic-list.txt")));
    EXPECT_EQ(n.get({".1.3.6.1.2.1.2.1.0"}), (SnmpAnswers{{".1.3.6.1.2.1.2.1.0", "INTEGER", "0"}}));
    ASSERT_EQ(rename(n.s->path(list + ".later").c_str(), n.s->path(list).c_str()), 0);
    const nic_expected::HostNics &h = nic_expected::rack4();
    SnmpAnswers last;
    EXPECT_TRUE(n.walk_becomes(".1.3.6.1.2.1.2", nic_expected::interfaces_group(h), &last, 30000))
        << ::testing::PrintToString(last);
    EXPECT_TRUE(n.walk_becomes(".1.3.6.1.4.1.232.18", nic_expected::ztknic_branch(h), &last))
        << ::testing::PrintToString(last);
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
std::string veth_setup(const std::string &agent_args)
{
    return "set -e\n"
           "mount -t sysfs sysfs /sys\n"
           "ip link add vmnic4 type veth peer name vmnic4p\n"
           "ip link set vmnic4p up\n"
           "ip link set vmnic4 up\n"
           "exec \"$0\" -f" + agent_args + "\n";
}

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

// Starts the agent off the hypervisor in that namespace, with AGENT_ARGS.
bool start_in_namespace(NicServer &n, const std::string &agent_args = "")
{
    return n.start({"unshare", "--net", "--mount", "sh", "-c", veth_setup(agent_args), VESKHELPER},
                   {"VESK_UNAME_SYSNAME=Linux", "VESK_UNAME_RELEASE=6.1.0"});
}

// The adapters the namespace lacks answer up through the NIC library but are
// never loaded: no restore for them. vmnic4 deleted after it was up: lost,
// failed in the tables and both roll-ups, its link unknown.
TEST(NicKernel, DeletedInterfaceFailsAndUnloadedOnesStayQuiet)
{
    std::string why;
    if (!namespaces_allowed(&why))
        GTEST_SKIP() << "this machine does not allow a private network namespace with a veth pair: " << why;
    NicServer n;
    ASSERT_TRUE(start_in_namespace(n, " -DztkNic2"));
    SnmpAnswers last;
    ASSERT_TRUE(n.get_becomes(row_health("5", "2", "2", "1", "1", "2", "2"), &last, 30000))
        << ::testing::PrintToString(last) << vtest::read_file(n.s->product_log("veskhelper"));
    ASSERT_TRUE(scans_reach(n, "vmnic0", 3));
    EXPECT_TRUE(n.traps(18011).empty()) << vtest::read_file(n.s->traps().log());

    std::string err;
    ASSERT_EQ(vtest::run({"nsenter", "-t", std::to_string(n.agent->pid()), "-n", "ip", "link", "del", "vmnic4"},
                         nullptr, &err, 10000),
              0)
        << err;
    ASSERT_TRUE(n.traps_reach(18012, 1, 5)) << vtest::read_file(n.s->traps().log());
    EXPECT_TRUE(n.get_becomes(row_health("5", "4", "5", "1", "4", "4", "4"), &last)) << ::testing::PrintToString(last);
    EXPECT_TRUE(n.traps(18011).empty());
}

TEST(NicKernel, VethLinkChangesBecomeTraps)
{
    std::string why;
    if (!namespaces_allowed(&why))
        GTEST_SKIP() << "this machine does not allow a private network namespace with a veth pair: " << why;
    NicServer n;
    ASSERT_TRUE(start_in_namespace(n));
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
