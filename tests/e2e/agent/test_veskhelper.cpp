// veskhelper on the simulated server: options, the supported-server check,
// start-up through kelmsim and snmpd, the host OS group, traps and shutdown.
#include "agent_identity.h"
#include "host_os_expected.h"
#include "sim_server.h"

#include <gtest/gtest.h>

#include <csignal>
#include <dirent.h>
#include <unistd.h>

namespace {

using vesk_e2e::json;
using vesk_e2e::SimOptions;
using vesk_e2e::SimServer;

// A generation-4 hypervisor release.
const std::vector<std::string> identity = {"VESK_UNAME_SYSNAME=VMkernel", "VESK_UNAME_RELEASE=6.7.0",
                                           "VESK_UNAME_VERSION=#1 SMP Release build-17700523"};

// For runs through vtest::run, which takes a complete environment. Tests that use start_product
// hand it the bare identity list instead.
std::vector<std::string> with_identity(const SimServer &s)
{
    std::vector<std::string> env = s.env(identity);
    return env;
}

struct AgentRun {
    int rc;
    std::string out, err;
};

// For runs that end by themselves: usage, the supported check, a refusal, or the parent that
// returns after detaching. A foreground agent (-f) keeps running and is started with
// start_product.
AgentRun run_agent(const SimServer &s, const std::vector<std::string> &args)
{
    AgentRun r;
    std::vector<std::string> argv = {VESKHELPER};
    argv.insert(argv.end(), args.begin(), args.end());
    r.rc = vtest::run(argv, &r.out, &r.err, 30000, with_identity(s));
    return r;
}

const std::string usage_text = agent_e2e::usage_text("veskhelper");

// PEERS switches snmpd and kelmsim together. Runs that end before start-up pass false; tests that
// need an AgentX session or SNMP answers pass true.
SimOptions opts(const std::string &host, bool peers)
{
    SimOptions o;
    o.host = host;
    o.tag = "agent";
    o.snmp = peers;
    o.kelmsim = peers;
    return o;
}

TEST(Veskhelper, OptionsAndUsage)
{
    SimServer s(opts("rack4", false));
    ASSERT_TRUE(s.start()) << s.error();
    // The cases with an empty err differ from the others only in that stderr is not compared; the
    // usage text on stdout and exit code 0 are expected from all of them.
    const struct {
        std::vector<std::string> args;
        const char *err; // expected on stderr ("" for nothing)
    } cases[] = {
        {{"-O"}, "unknown option O\n"},
        {{"-A"}, "unknown option A\n"},
        {{"-x"}, "unknown option ?\n"},
        {{"-I"}, "unknown option ?\n"}, // missing argument
        {{"-I7"}, ""},
        {{"-I", "-1"}, ""},
    };
    for (auto &c : cases) {
        AgentRun r = run_agent(s, c.args);
        EXPECT_EQ(r.rc, 0) << c.args[0];
        EXPECT_EQ(r.out, usage_text) << c.args[0];
        // Only the end of stderr is compared, since getopt may print its own message first. For
        // "unknown option O\n" that is the last 17 characters. The size assertion keeps the
        // subtraction in substr from wrapping around when stderr is shorter.
        if (*c.err) {
            ASSERT_GE(r.err.size(), strlen(c.err));
            EXPECT_EQ(r.err.substr(r.err.size() - strlen(c.err)), c.err) << r.err;
        }
    }
    EXPECT_FALSE(vtest::file_exists(s.path("/tmp/vesk-distro.txt"))) << "nothing started";
}

TEST(Veskhelper, SupportedCheckOnly)
{
    const struct {
        const char *host;
        int rc;
    } cases[] = {{"rack4", 0}, {"rack5", 1}, {"desk5", 1}};
    for (auto &c : cases) {
        SimServer s(opts(c.host, false));
        ASSERT_TRUE(s.start()) << s.error();
        // A normal start clears old data files, as StartUpProcessesAndSession shows with
        // vesk-stale.txt. This one has to survive, which shows that -S stops before that step.
        vtest::write_file(s.path("/tmp/vesk-old.txt"), "old");
        // On its own -x prints the usage text, so the empty stdout expected below proves that
        // parsing ended at -S.
        AgentRun r = run_agent(s, {"-S", "-x"}); // options after -S are not looked at
        EXPECT_EQ(r.rc, c.rc) << c.host << r.err;
        EXPECT_EQ(r.out, "") << c.host;
        EXPECT_TRUE(vtest::file_exists(s.path("/tmp/vesk-old.txt")));
        EXPECT_NE(s.wait_syslog("vesk ver 670.11.3.5-6: Running check for supported server..."), "");
    }
}

TEST(Veskhelper, RefusedServerExitsBeforeAnythingElse)
{
    SimServer s(opts("rack5", false));
    ASSERT_TRUE(s.start()) << s.error();
    // Both files are planted before the run and must still be there afterwards: the refusal has to
    // come before the clearing of old files. The missing vesk-distro.txt shows that start-up did
    // not go on either.
    vtest::write_file(s.path("/tmp/vesk-old.txt"), "old");
    vtest::write_file(s.path("/tmp/vesknic.done"), "");
    AgentRun r = run_agent(s, {});
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(s.wait_syslog("vesk ver 670.11.3.5-6: Server not supported."), "");
    EXPECT_TRUE(vtest::file_exists(s.path("/tmp/vesk-old.txt")));
    EXPECT_TRUE(vtest::file_exists(s.path("/tmp/vesknic.done")));
    EXPECT_FALSE(vtest::file_exists(s.path("/tmp/vesk-distro.txt")));
}

using vesk_e2e::children_of;

std::string comm_of(pid_t pid)
{
    // The kernel ends comm with a newline, which is removed so that the name compares equal to
    // plain text.
    std::string c = vtest::read_file("/proc/" + std::to_string(pid) + "/comm");
    if (!c.empty() && c.back() == '\n')
        c.pop_back();
    return c;
}

// Gives each test its own server and a foreground agent that is fully up: registered, initialized
// and with both helper processes present. Tests may therefore query at once, without waiting for
// start-up themselves.
class Running : public ::testing::Test {
protected:
    SimServer s{opts("rack4", true)};
    vtest::Proc *agent = nullptr;
    std::map<std::string, pid_t> helpers;

    void SetUp() override
    {
        ASSERT_TRUE(s.start()) << s.error();
        // Must exist before the agent starts, or its absence later would prove nothing about
        // clearing.
        vtest::write_file(s.path("/tmp/vesk-stale.txt"), "stale");
        agent = &s.start_product({VESKHELPER, "-f"}, identity);
        ASSERT_GE(s.wait_journal([](const json &j) { return j.value("dir", "") == "in" && j.value("pdu", 0) == 3; },
                                 20000), 0)
            << "no AgentX Register\n" << vtest::read_file(s.product_log("veskhelper"));
        ASSERT_TRUE(s.wait_agent_initialized()) << vtest::read_file(s.product_log("veskhelper"));
        // The map is replaced on each poll. If the wait times out, it still holds whichever
        // helpers were found, and TearDown, which runs even after a failed SetUp, can end those.
        ASSERT_TRUE(vtest::wait_until([&] {
            helpers = children_of(agent->pid());
            return helpers.count("vesk-dc") && helpers.count("vesk-hlx");
        }, 5000));
    }
    void TearDown() override
    {
        // The helpers outlive the main process by design, so stopping the agent is not enough and
        // each is ended by pid.
        for (auto &h : helpers)
            kill(h.second, SIGTERM);
    }
    vtest::SnmpAnswers query(const std::string &tool, const std::vector<std::string> &args)
    {
        return vtest::snmp_query(tool, s.snmpd().peer(), args);
    }
};

TEST_F(Running, StartUpProcessesAndSession)
{
    EXPECT_EQ(comm_of(agent->pid()), "vesk-main");
    auto in = s.frames("in");
    ASSERT_FALSE(in.empty());
    // The first frame is the hello and the second the AgentX Open. Both have arrived by now,
    // because SetUp waited for a Register, which comes after them.
    EXPECT_EQ(in[0]["cmd"], 0x0093);
    EXPECT_EQ(in[0]["op"], 1);
    EXPECT_EQ(in[0]["flags"], 4);
    EXPECT_EQ(in[0]["ep"], 15);
    EXPECT_EQ(in[1]["pdu"], 1) << "AgentX Open follows the hello";
    EXPECT_FALSE(vtest::file_exists(s.path("/tmp/vesk-stale.txt"))) << "old data files are cleared";
    EXPECT_TRUE(vtest::file_exists(s.path("/etc/config/ent_mib")));

    // Our coldStart follows snmpd's own.
    ASSERT_TRUE(vtest::wait_until([&] {
        // The count restarts at 0 on each poll because the whole trap list is read again. Carried
        // over, snmpd's single coldStart would be counted twice and satisfy the wait alone.
        int n = 0;
        for (auto &t : s.traps().traps())
            n += vtest::trap_oid(t) == ".1.3.6.1.6.3.1.1.5.1";
        return n >= 2;
    }, 10000)) << vtest::read_file(s.traps().log());

    // The collector runs on its own.
    EXPECT_TRUE(vtest::wait_for_path(s.path("/tmp/veskfsys.done"), 10000));
    EXPECT_NE(vtest::read_file(s.path("/tmp/vesk-fsys.txt")).find("datastore1"), std::string::npos);
}

TEST_F(Running, HostOsGroup)
{
    // The buffer is zeroed and its last byte kept out of the call, so the name stays terminated
    // even if it is cut. The identity variables set no host name, so the real one is expected.
    char host[256] = "";
    gethostname(host, sizeof host - 1);
    const host_os_expected::Facts rack4 = {
        "VMware ESXi 6.7.0 Build-17700523 Update 3 Patch 135",
        "6.7.0 Build-17700523 Update 3 Patch 135",
        host,
        "VMkernel rack4 6.7.0 #1 SMP Release build-17700523 Mar 15 2021 04:07:13 x86_64 x86_64 x86_64 ESXi",
    };
    // veskhelper also runs the SCSI/SAS, IDE, Fibre Channel and NIC modules.
    const vtest::SnmpAnswers group =
        host_os_expected::group(rack4, {host_os_expected::scsi_ok(), host_os_expected::ide_ok(),
                                        host_os_expected::fca_ok(), host_os_expected::nic_ok()});
    // The module's tables and memory group lie inside the group's subtree;
    // their own end-to-end test checks them.
    vtest::SnmpAnswers walked;
    // rfind with position 0 tests for a prefix. The final dot in each subtree keeps a longer
    // number from matching: ".2.6.1." does not cover ".2.6.10". Scalars such as .2.4.2.0 and
    // .2.7.3.0 stay in, and the comparison below also checks their order.
    for (auto &a : query("snmpwalk", {host_os_expected::root})) {
        bool table = false;
        for (const char *sub : {".2.4.1.", ".2.6.1.", ".2.7.2.", ".2.13."})
            table = table || a.oid.rfind(host_os_expected::root + sub, 0) == 0;
        if (!table)
            walked.push_back(a);
    }
    EXPECT_EQ(walked, group);
    // A walk passes over records without a value, so each is asked for by name with a get.
    for (auto &u : host_os_expected::unanswered())
        EXPECT_EQ(query("snmpget", {u.oid}), vtest::SnmpAnswers{u});

    // One request whose response is larger than 484 bytes is answered whole:
    // the status arrays, the four identity texts and the generic data.
    vtest::SnmpAnswers big;
    // These are positions in the list that host_os_expected::group returns, so adding or moving a
    // record there changes what is picked here. The values alone come to 400 bytes (80 + 64 + 51 +
    // 39 + 51 + 97 + 18); object identifiers and headers take the Response past 484.
    for (size_t i : {15, 16, 3, 4, 5, 11, 14})
        big.push_back(group[i]);
    std::vector<std::string> oids;
    for (auto &b : big)
        oids.push_back(b.oid);
    EXPECT_EQ(query("snmpget", oids), big);
    long largest = 0;
    for (auto &f : s.frames("in"))
        if (f.value("cmd", 0) == 0x8094)
            largest = std::max(largest, f.value("pktsize", 0L));
    EXPECT_GT(largest, 16 + 484) << "a Response beyond 484 bytes";
}

// Each library event turns the main loop's round robin one step; the entity
// record is step 6 of 7.
void turn_round_robin(const SimServer &s)
{
    // Eight requests are one more than the seven steps, so step 6 is passed whatever step the loop
    // stands at. The answers themselves are not looked at.
    std::string out;
    for (int i = 0; i < 8; i++)
        s.snmpget({".1.3.6.1.4.1.232.11.1.1.0"}, &out);
}

TEST_F(Running, EntityRecordFromTheMainLoop)
{
    std::string rec = s.path("/etc/config/ent_mib/vesk.xml");
    ASSERT_TRUE(vtest::wait_until([&] {
        turn_round_robin(s);
        return vtest::file_exists(rec);
    }, 10000));
    EXPECT_NE(vtest::read_file(rec).find("<TAddress>172.16.0.10</TAddress>\n"), std::string::npos)
        << vtest::read_file(rec);
    // With the file removed, a rewrite would show as its return. Two rounds make 16 requests,
    // enough to pass the entity step twice, so only the time limit can hold the record back.
    unlink(rec.c_str());
    turn_round_robin(s);
    turn_round_robin(s);
    EXPECT_FALSE(vtest::file_exists(rec)) << "not rewritten within 1800 seconds";
}

TEST(Veskhelper, NoEntityRecordOnALaterRelease)
{
    SimServer s(opts("rack4", true));
    ASSERT_TRUE(s.start()) << s.error();
    s.start_product({VESKHELPER, "-f"}, {"VESK_UNAME_SYSNAME=VMkernel", "VESK_UNAME_RELEASE=7.0.3"});
    ASSERT_TRUE(s.wait_agent_initialized()) << vtest::read_file(s.product_log("veskhelper"));
    // 24 requests take the loop more than three times round, so the absence of the record is not
    // just a step that has yet to come.
    for (int i = 0; i < 3; i++)
        turn_round_robin(s);
    EXPECT_FALSE(vtest::file_exists(s.path("/etc/config/ent_mib/vesk.xml")));
}

TEST_F(Running, SigtermShutsDownCleanly)
{
    // The data file has to exist before the stop, so that its absence at the end shows that
    // shutdown removed it.
    ASSERT_TRUE(vtest::wait_for_path(s.path("/tmp/vesk-fsys.txt"), 10000));
    // Both waits below search from this mark, which leaves out start-up traffic. As they start
    // from the same place, the order of Close and goodbye is not checked.
    size_t mark = s.journal().size();
    kill(agent->pid(), SIGTERM);
    int st = agent->wait(20000);
    ASSERT_TRUE(WIFEXITED(st)) << st;
    EXPECT_EQ(WEXITSTATUS(st), 0);
    EXPECT_GE(s.wait_journal([](const json &j) { return j.value("dir", "") == "in" && j.value("pdu", 0) == 2; },
                             5000, mark), 0) << "AgentX Close";
    EXPECT_GE(s.wait_journal([](const json &j) { return j.value("dir", "") == "in" && j.value("op", 0) == 2; },
                             5000, mark), 0) << "goodbye";
    EXPECT_NE(s.wait_syslog("vesk ver 670.11.3.5-6: veskhelper has shutdown."), "");
    EXPECT_FALSE(vtest::file_exists(s.path("/tmp/vesk-fsys.txt")));
}

TEST(Veskhelper, DetachedProcessesAndNames)
{
    SimServer s(opts("rack4", true));
    ASSERT_TRUE(s.start()) << s.error();
    AgentRun r = run_agent(s, {});
    EXPECT_EQ(r.rc, 0) << "the parent returns once detached";
    // Detached processes are reparented to this test (a subreaper); the
    // recorder is the detached main process's child.
    std::map<std::string, pid_t> procs;
    // The recorder is not a direct child of this test, so the children of vesk-main are merged in.
    // The list is rebuilt on each poll because the processes appear one after another.
    ASSERT_TRUE(vtest::wait_until([&] {
        procs = children_of(getpid());
        if (procs.count("vesk-main"))
            for (auto &p : children_of(procs["vesk-main"]))
                procs.insert(p);
        return procs.count("vesk-main") && procs.count("vesk-dc") && procs.count("vesk-hlx");
    }, 10000));
    EXPECT_GE(s.wait_journal([](const json &j) { return j.value("dir", "") == "in" && j.value("pdu", 0) == 3; },
                             20000), 0);
    EXPECT_NE(s.wait_syslog("vesk ver 670.11.3.5-6: Configuring veskhelper to log to VMware syslog...."), "");
    EXPECT_NE(s.wait_syslog("veskhelper[" + std::to_string(procs["vesk-main"]) + "]: vesk ver 670.11.3.5-6 is running..."), "")
        << "the library's log goes to syslog once detached";
    // There is no fixture here to end the helpers, so all three processes are signalled by pid.
    // The shutdown message is then awaited while the simulated server still exists.
    for (const char *name : {"vesk-main", "vesk-dc", "vesk-hlx"})
        kill(procs[name], SIGTERM);
    EXPECT_NE(s.wait_syslog("veskhelper has shutdown."), "");
}

} // namespace
