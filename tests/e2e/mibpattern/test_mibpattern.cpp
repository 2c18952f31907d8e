// The test MIB module served through a real snmpd AgentX master, compared
// exactly: the whole module in one walk and one bulk walk, column and row
// errors, the three cache flag sets, a 120-second cache under the scaled
// clock, read-only registrations, and the enterprise trap at snmptrapd.
#include "snmp_answers.h"
#include "vtest.h"
#include "vtest_expected.h"

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace {

using namespace vtest_expected;

// The 120-second item cache therefore expires after 120 / 60 = 2 real seconds, well inside the 8
// seconds its test allows.
const int kScale = 60; // VESK_TIME_SCALE of the sub-agent

// The tests share one trap sink, one master and one sub-agent, started once for the suite. A test
// that changes a data file must put the fixture text back, because the other tests compare against
// the same tables.
class MibPattern : public ::testing::Test {
protected:
    static vtest::TempDir *root;
    static vtest::TrapSink *sink;
    static vtest::Snmpd *agent;
    static vtest::Proc *sub;

    static void SetUpTestSuite()
    {
        // The order follows the dependencies: data files before the sub-agent that loads them, the
        // sink before snmpd, which is given its port, and snmpd before the sub-agent, which
        // connects to its AgentX socket.
        root = new vtest::TempDir("mib");
        sink = new vtest::TrapSink;
        agent = new vtest::Snmpd;
        sub = new vtest::Proc;
        vtest::write_file(*root / "data/rows.txt", rows_file);
        vtest::write_file(*root / "data/items.txt", items_file);
        ASSERT_TRUE(vtest::start_trapsink(*sink, *root / "trapd"));
        vtest::SnmpdOptions opt;
        opt.trap_port = sink->port;
        opt.init_modules = "system_mib,snmpNotifyTable,snmpNotifyFilterTable,target_counters,vacm_vars";
        ASSERT_TRUE(vtest::start_snmpd(*agent, *root / "snmpd", opt));
        std::vector<std::string> env = vtest::snmp_env(*root / "sub");
        env.push_back("VESK_TIME_SCALE=" + std::to_string(kScale));
        *sub = vtest::Proc::spawn({MIBAGENT, agent->agentx, *root / "data"}, env, *root / "sub.log");
        // A started process is not yet a registered one, so this polls through the master until
        // the first scalar answers, for up to 15 seconds. The sub-agent's log is shown on failure.
        ASSERT_TRUE(vtest::wait_until([] { return get({scalars()[0].oid}) == SnmpAnswers{scalars()[0]}; }, 15000,
                                      100))
            << vtest::read_file(*root / "sub.log");
    }
    static void TearDownTestSuite()
    {
        // The reverse of the start order: the sub-agent goes before its master, and the directory
        // holding everyone's files goes last.
        delete sub;
        delete agent;
        delete sink;
        delete root;
    }
    static SnmpAnswers client(const std::string &tool, const std::vector<std::string> &args)
    {
        return vtest::snmp_query(tool, agent->peer(), args);
    }
    static SnmpAnswers get(const std::vector<std::string> &oids) { return client("snmpget", oids); }
    // -CI: an empty subtree gives no answer (not a GET of OID itself).
    static SnmpAnswers walk(const std::string &oid) { return client("snmpwalk", {"-CI", oid}); }
    static size_t loads(const std::string &table)
    {
        // The module appends one line to loads.TABLE per load, so the number of lines is the
        // number of loads since the start.
        return vtest::split_lines(vtest::read_file(*root / ("data/loads." + table))).size();
    }
    // Polls (bounded) until the GET of EXPECTED's OIDs answers EXPECTED.
    static bool answers_become(const SnmpAnswers &expected, int timeout_ms = 10000)
    {
        std::vector<std::string> oids;
        for (auto &e : expected)
            oids.push_back(e.oid);
        // The whole answer list must match in a single GET; a mixture of old and new values counts
        // as not yet.
        return vtest::wait_until([&] { return get(oids) == expected; }, timeout_ms, 100);
    }
};

vtest::TempDir *MibPattern::root;
vtest::TrapSink *MibPattern::sink;
vtest::Snmpd *MibPattern::agent;
vtest::Proc *MibPattern::sub;

TEST_F(MibPattern, WholeModuleAndErrors)
{
    EXPECT_EQ(walk(base), whole_module());
    // With 5 repetitions per request the 14 instances need several responses, so the walk also has
    // to resume in the middle of the table.
    EXPECT_EQ(client("snmpbulkwalk", {"-Cr5", base + ".6"}), items()) << "GETBULK over the data-access table";
    // One GET per OID, so that each exception is checked apart from the others.
    for (auto &c : exceptions())
        EXPECT_EQ(get({c.oid}), SnmpAnswers{c});
}

TEST_F(MibPattern, SetsAreRefused)
{
    std::string out;
    int rc = vtest::snmp_client("snmpset", agent->peer(), {base + ".2.1.1.1", "i", "3"}, &out, "private");
    EXPECT_NE(rc, 0) << out;
    // The refused SET must also leave no trace: the first instance of the module still answers -5,
    // not 3.
    EXPECT_EQ(get({base + ".2.1.1.1"}), SnmpAnswers{whole_module()[0]});
}

TEST_F(MibPattern, CacheFlagSets)
{
    // Confirms the starting state and fills the three tables, so the later changes can only come
    // from a reload.
    for (const char *t : {".2", ".3", ".4"})
        ASSERT_EQ(walk(base + t), row_table(t, two_rows)) << t;
    // Row 2 vanishes from the source and row 1 changes.
    vtest::write_file(*root / "data/rows.txt", "1 9 updated\n");
    const std::vector<Row> one = {{1, "9", "updated"}};
    // row_table lists by column and then by row, so with two rows index 0 is the number of row 1,
    // index 1 the number of row 2, index 2 the text of row 1 and index 3 the text of row 2.
    SnmpAnswers keep = row_table(".2", two_rows);
    keep[0].value = "9";
    keep[2].value = "updated";
    ASSERT_TRUE(answers_become({keep[0], keep[2]})) << "flags 31 updates row 1 in place";
    EXPECT_EQ(walk(base + ".2"), keep) << "and keeps the vanished row 2";
    // The cache may expire between this count and the GET, so one further load is allowed; a load
    // per binding would add up to four.
    size_t before = loads("vtestKeepTable");
    EXPECT_EQ(get({keep[0].oid, keep[1].oid, keep[2].oid, keep[3].oid}),
              (SnmpAnswers{keep[0], keep[1], keep[2], keep[3]}));
    EXPECT_LE(loads("vtestKeepTable"), before + 1) << "at most one load for a PDU of four bindings";
    EXPECT_TRUE(vtest::wait_until([&] { return walk(base + ".3") == row_table(".3", one); }, 10000, 100))
        << "flags 29 drops row 2";
    EXPECT_TRUE(vtest::wait_until([&] { return walk(base + ".4") == row_table(".4", one); }, 10000, 100))
        << "flags 1 drops row 2";

    // An empty source: the walk shows no instance and goes on with the next subtree.
    vtest::write_file(*root / "data/rows.txt", "");
    EXPECT_TRUE(vtest::wait_until([&] { return walk(base + ".4").empty(); }, 10000, 100));
    // The scalars under .5 are the next registered subtree after .4, so GETNEXT has to land on
    // their first instance.
    EXPECT_EQ(client("snmpgetnext", {base + ".4"}), SnmpAnswers{scalars()[0]});
    vtest::write_file(*root / "data/rows.txt", rows_file);
}

TEST_F(MibPattern, CacheTimeoutFollowsTheTimeScale)
{
    // Loads the cache while the file still says disk-a; the new name can then appear only after
    // the cache has expired.
    ASSERT_EQ(get({items()[2].oid}), SnmpAnswers{items()[2]});
    std::string changed = items_file;
    changed.replace(changed.find("disk-a"), 6, "disk-b");
    vtest::write_file(*root / "data/items.txt", changed);
    // 120 seconds at scale 60: the new name shows within seconds.
    EXPECT_TRUE(answers_become({{items()[2].oid, "STRING", "disk-b"}}, 8000));
    // Puts the fixture back, and the wait below makes sure that the agent serves it again before
    // the test ends.
    vtest::write_file(*root / "data/items.txt", items_file);
    EXPECT_TRUE(answers_become({items()[2]}, 8000));
}

TEST_F(MibPattern, EnterpriseTrapReachesTrapSink)
{
    // Counted before the signal, so that traps already in the sink do not satisfy the wait.
    size_t before = sink->traps().size();
    kill(sub->pid(), SIGUSR1);
    ASSERT_TRUE(sink->wait_traps(before + 1)) << vtest::read_file(sink->log());
    std::string trap;
    // Selects by trap OID, because the sink may also hold other traps; the last match is kept.
    for (auto &t : sink->traps())
        if (vtest::trap_oid(t) == ".1.3.6.1.4.1.232.0.18012")
            trap = t;
    ASSERT_NE(trap, "") << vtest::read_file(sink->log());
    SnmpAnswers bindings = vtest::parse_trap_bindings(trap);
    ASSERT_FALSE(bindings.empty()) << trap;
    // The uptime value differs from run to run, so only its OID and type are checked, and the
    // exact comparison below starts at the second binding.
    EXPECT_EQ(bindings[0].oid, ".1.3.6.1.2.1.1.3.0");
    EXPECT_EQ(bindings[0].type, "Timeticks");
    char host[256] = "";
    // One byte less than the buffer, which is zeroed, so even a cut host name stays terminated.
    gethostname(host, sizeof host - 1);
    EXPECT_EQ(SnmpAnswers(bindings.begin() + 1, bindings.end()),
              (SnmpAnswers{
                  {".1.3.6.1.6.3.1.1.4.1.0", "OID", ".1.3.6.1.4.1.232.0.18012"},
                  {".1.3.6.1.2.1.1.5.0", "STRING", host},
                  {".1.3.6.1.4.1.232.11.2.11.1.0", "INTEGER", "16"},
                  {".1.3.6.1.4.1.232.18.2.3.1.1.1.7", "INTEGER", "7"},
                  {".1.3.6.1.6.3.1.1.4.3.0", "OID", ".1.3.6.1.4.1.232"},
              }))
        << trap;
}

} // namespace
