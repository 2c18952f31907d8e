// The MIB module pattern served through a real snmpd AgentX master: column
// and row errors, the three cache flag sets, the scalar group, read-only
// registrations, and the enterprise trap reaching snmptrapd.
#include "vtest.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

namespace {

const std::string base = ".1.3.6.1.4.1.8072.9999";

class MibPattern : public ::testing::Test {
protected:
    static vtest::TempDir *root;
    static vtest::TrapSink *sink;
    static vtest::Snmpd *agent;
    static vtest::Proc *sub;

    static void SetUpTestSuite()
    {
        root = new vtest::TempDir("mib");
        sink = new vtest::TrapSink;
        agent = new vtest::Snmpd;
        sub = new vtest::Proc;
        vtest::write_file(*root / "data/rows.txt", "1 -5 first row\n2 4294967295 second\n");
        ASSERT_TRUE(vtest::start_trapsink(*sink, *root / "trapd"));
        vtest::SnmpdOptions opt;
        opt.trap_port = sink->port;
        opt.init_modules = "system_mib,snmpNotifyTable,snmpNotifyFilterTable,target_counters,vacm_vars";
        ASSERT_TRUE(vtest::start_snmpd(*agent, *root / "snmpd", opt));
        *sub = vtest::Proc::spawn({MIBAGENT, agent->agentx, *root / "data"}, vtest::snmp_env(*root / "sub"),
                                  *root / "sub.log");
        ASSERT_TRUE(vtest::wait_until([] {
            std::string out;
            vtest::snmp_client("snmpget", agent->peer(), {base + ".5.1.0"}, &out);
            return out.find("INTEGER: 1") != std::string::npos;
        }, 15000, 100)) << vtest::read_file(*root / "sub.log");
    }
    static void TearDownTestSuite()
    {
        delete sub;
        delete agent;
        delete sink;
        delete root;
    }
    static std::string get(const std::vector<std::string> &oids)
    {
        std::string out;
        vtest::snmp_client("snmpget", agent->peer(), oids, &out);
        return out;
    }
    static std::string walk(const std::string &oid)
    {
        std::string out;
        vtest::snmp_client("snmpwalk", agent->peer(), {oid}, &out);
        return out;
    }
    static size_t loads(const std::string &table)
    {
        return vtest::split_lines(vtest::read_file(*root / ("data/loads." + table))).size();
    }
};

vtest::TempDir *MibPattern::root;
vtest::TrapSink *MibPattern::sink;
vtest::Snmpd *MibPattern::agent;
vtest::Proc *MibPattern::sub;

TEST_F(MibPattern, ColumnsRowsAndErrors)
{
    struct Case {
        std::string oid;
        std::string expect;
    } cases[] = {
        {base + ".2.1.1.1", "INTEGER: -5"},
        {base + ".2.1.2.1", "STRING: \"first row\""},
        {base + ".2.1.3.1", "Counter32: 4294967295"},
        {base + ".2.1.4.1", "IpAddress: 127.0.0.1"},
        {base + ".2.1.1.2", "INTEGER: -1"}, // 4294967295 reads -1 as a 32-bit INTEGER
        {base + ".2.1.5.1", "No Such Object"},   // a column the table does not answer
        {base + ".2.1.6.1", "No Such Object"},   // above the last column
        {base + ".2.1.0.1", "No Such Object"},   // column 0
        {base + ".2.1.1.99", "No Such Instance"}, // missing row
        {base + ".5.2.0", "INTEGER: 43"},
        {base + ".5.4.0", "No Such Object"},
    };
    for (auto &c : cases) {
        std::string out = get({c.oid});
        EXPECT_NE(out.find(c.expect), std::string::npos) << c.oid << ": " << out;
    }
}

TEST_F(MibPattern, SetsAreRefused)
{
    std::string out;
    int rc = vtest::snmp_client("snmpset", agent->peer(), {base + ".2.1.1.1", "i", "3"}, &out, "private");
    EXPECT_NE(rc, 0) << out;
    EXPECT_NE(get({base + ".2.1.1.1"}).find("INTEGER: -5"), std::string::npos);
}

TEST_F(MibPattern, CacheFlagSetsAndOneLoadPerRequest)
{
    // Warm every table, then drop row 2 from the source and let the caches expire.
    walk(base + ".2");
    walk(base + ".3");
    walk(base + ".4");
    vtest::write_file(*root / "data/rows.txt", "1 9 updated\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));

    size_t before = loads("keep");
    std::string one = get({base + ".2.1.1.1", base + ".2.1.2.1", base + ".2.1.1.2", base + ".2.1.2.2"});
    EXPECT_EQ(loads("keep"), before + 1) << "one load for a PDU of four bindings";
    EXPECT_NE(one.find("INTEGER: 9"), std::string::npos) << one;
    EXPECT_NE(one.find("STRING: \"second\""), std::string::npos) << "flags 31 keeps a vanished row: " << one;

    std::string rebuilt = walk(base + ".3");
    EXPECT_NE(rebuilt.find("updated"), std::string::npos) << rebuilt;
    EXPECT_EQ(rebuilt.find("second"), std::string::npos) << "flags 29 drops it: " << rebuilt;
    std::string onuse = walk(base + ".4");
    EXPECT_EQ(onuse.find("second"), std::string::npos) << "flags 1 drops it: " << onuse;

    // An empty source: the walk shows no instance and goes on with the next subtree.
    vtest::write_file(*root / "data/rows.txt", "");
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    std::string out;
    vtest::snmp_client("snmpgetnext", agent->peer(), {base + ".4"}, &out);
    EXPECT_NE(out.find(base + ".5.1.0"), std::string::npos) << out;
    vtest::write_file(*root / "data/rows.txt", "1 -5 first row\n2 4294967295 second\n");
}

TEST_F(MibPattern, EnterpriseTrapReachesTrapSink)
{
    size_t before = sink->traps().size();
    kill(sub->pid(), SIGUSR1);
    ASSERT_TRUE(sink->wait_traps(before + 1)) << vtest::read_file(sink->log());
    bool found = false;
    for (auto &t : sink->traps()) {
        if (t.find(".1.3.6.1.6.3.1.1.4.1.0 = OID: .1.3.6.1.4.1.232.0.18012") == std::string::npos)
            continue;
        found = true;
        auto name = t.find(".1.3.6.1.2.1.1.5.0 = STRING:");
        auto flags = t.find(".1.3.6.1.4.1.232.11.2.11.1.0 = INTEGER: 16");
        auto extra = t.find(".1.3.6.1.4.1.232.18.2.3.1.1.1.7 = INTEGER: 7");
        EXPECT_NE(name, std::string::npos) << t;
        EXPECT_NE(flags, std::string::npos) << t;
        EXPECT_NE(extra, std::string::npos) << t;
        EXPECT_LT(name, flags) << "sysName.0 comes first";
        EXPECT_LT(flags, extra) << "then the trap flags, then the sender's bindings";
        EXPECT_NE(t.find(".1.3.6.1.6.3.1.1.4.3.0 = OID: .1.3.6.1.4.1.232"), std::string::npos) << t;
    }
    EXPECT_TRUE(found) << vtest::read_file(sink->log());
}

} // namespace
