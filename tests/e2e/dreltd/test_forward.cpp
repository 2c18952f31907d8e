// The forward relay end to end: an AgentX peer on /var/agentx/bmc through
// dreltd and the channel to kelmsim and snmpd; the processor's log texts and
// shutdown requests; the fallback to service 0.
#include "dreltd_host.h"

#include "snmp_answers.h"
#include "vtest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace dreltd_e2e;
using vesk_e2e::json;

namespace {

class Forward : public ::testing::Test {
protected:
    void start(vesk_e2e::SimOptions o = {})
    {
        o.tag = "dreltd-fwd";
        if (!o.prepare)
            o.prepare = prepare_host;
        sim.reset(new vesk_e2e::SimServer(o));
        ASSERT_TRUE(sim->start()) << sim->error();
    }
    void TearDown() override
    {
        if (sim)
            end_daemons(sim->root());
    }
    // Starts the relay daemon; the parent returns at once with nothing printed.
    void start_dreltd()
    {
        std::string out;
        ASSERT_EQ(run_product(*sim, DRELTD, {}, &out), 0) << out;
        EXPECT_EQ(out, "");
        ASSERT_TRUE(vtest::wait_for_path(sock()));
    }
    std::string sock() const { return sim->path("/var/agentx/bmc"); }
    // Opens an AgentX session through the relay; its session id.
    uint32_t open_session(AgentxPeer &a)
    {
        // The socket's path appears with its bind, a moment before it listens.
        EXPECT_TRUE(vtest::wait_until([&] { return a.connect(sock()); }, 5000));
        EXPECT_TRUE(a.write(open_pdu(1, "dreltd relay test")));
        Bytes r = a.read_pdu();
        // The master's Response: uptime, error and index, then the echoed description.
        EXPECT_GE(r.size(), 28u);
        if (r.size() < 28)
            return 0;
        EXPECT_EQ(r[1], 18);           // Response
        EXPECT_EQ(get32(r, 12), 1u);   // packetID
        EXPECT_EQ(get16(r, 24), 0);    // error
        return get32(r, 4);
    }
    std::vector<json> in_frames(uint16_t cmd)
    {
        std::vector<json> f;
        for (auto &j : sim->frames("in"))
            if (j.value("cmd", 0) == cmd)
                f.push_back(j);
        return f;
    }
    std::unique_ptr<vesk_e2e::SimServer> sim;
};

} // namespace

TEST_F(Forward, PdusJoinedAndSplitCrossTheRelay)
{
    start();
    start_dreltd();
    struct stat st;
    ASSERT_EQ(stat(sim->path("/var/agentx").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(sock().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    AgentxPeer a;
    uint32_t session = open_session(a);
    ASSERT_NE(session, 0u);
    // Two Pings in one write, then one Ping split over two writes.
    Bytes two = agentx(13, session, 2, {});
    Bytes third = agentx(13, session, 3, {});
    two.insert(two.end(), third.begin(), third.end());
    ASSERT_TRUE(a.write(two));
    Bytes split = agentx(13, session, 4, {});
    ASSERT_TRUE(a.write(Bytes(split.begin(), split.begin() + 9)));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    ASSERT_TRUE(a.write(Bytes(split.begin() + 9, split.end())));
    for (uint32_t packet : {2u, 3u, 4u}) {
        Bytes r = a.read_pdu();
        ASSERT_EQ(r.size(), 28u) << packet;
        EXPECT_EQ(r[1], 18);
        EXPECT_EQ(get32(r, 4), session);
        EXPECT_EQ(get32(r, 12), packet);
        EXPECT_EQ(get16(r, 24), 0);
    }
    // Each PDU went out as a frame of its own: service 13, numbered from 1,
    // padded to a multiple of 16.
    auto f = in_frames(0x0094);
    ASSERT_EQ(f.size(), 4u);
    const int sizes[] = {80, 48, 48, 48}; // Open: 20 + 4 + 4 + 4 + 20 = 52 bytes; Ping: 20
    for (size_t i = 0; i < f.size(); i++) {
        EXPECT_EQ(f[i]["seqno"], (int)i + 1);
        EXPECT_EQ(f[i]["svc"], 13);
        EXPECT_EQ(f[i]["pktsize"], sizes[i]);
        EXPECT_EQ(f[i]["pdu"], i == 0 ? 1 : 13);
        EXPECT_FALSE(f[i].contains("notes")) << f[i].dump();
    }
    // A Close reaches the processor, then the relay says bye and ends.
    ASSERT_TRUE(a.write(agentx(2, session, 5, {1, 0, 0, 0})));
    ASSERT_GE(sim->wait_journal([](const json &j) { return j.value("cmd", 0) == 0x0093 && j.value("op", 0) == 2; }),
              0);
    EXPECT_EQ(in_frames(0x0094).back()["pdu"], 2);
    EXPECT_TRUE(vtest::wait_until([&] { return daemon_pids(sim->root()).size() == 1; }, 10000))
        << "only the listener is left";
}

// An agent served through snmpd: a stand-in sub-agent (snmpd -X) on the
// relay's socket, walked through the master.
TEST_F(Forward, SubAgentWalkedThroughTheMaster)
{
    vesk_e2e::SimOptions o;
    o.snmpd_modules = "snmpNotifyTable,vacm_vars,usmUser";
    start(o);
    start_dreltd();
    std::string dir = sim->root() + "/sim/subagent";
    vtest::mkdirs(dir);
    vtest::write_file(dir + "/snmpd.conf", "sysdescr relayed stand-in\nsyscontact ops@example.com\n");
    std::vector<std::string> argv = {"snmpd", "-f", "-X", "-x", sock(), "-C", "-c", dir + "/snmpd.conf",
                                     "-I", "system_mib", "-Lf", dir + "/snmpd.log", "-p", dir + "/snmpd.pid",
                                     "udp:127.0.0.1:" + std::to_string(vtest::free_udp_port())};
    vtest::Proc sub = vtest::Proc::spawn(argv, vtest::snmp_env(dir), dir + "/snmpd.out");
    vtest::SnmpAnswers got;
    std::vector<vtest::SnmpAnswer> want = {{".1.3.6.1.2.1.1.1.0", "STRING", "relayed stand-in"},
                                           {".1.3.6.1.2.1.1.4.0", "STRING", "ops@example.com"}};
    bool ok = vtest::wait_until(
        [&] {
            got = vtest::snmp_query("snmpget", sim->snmpd().peer(), {".1.3.6.1.2.1.1.1.0", ".1.3.6.1.2.1.1.4.0"});
            return got == want;
        },
        15000, 200);
    EXPECT_TRUE(ok) << vtest::read_file(dir + "/snmpd.log");
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], want[0]);
    EXPECT_EQ(got[1], want[1]);
    sub.stop();
}

TEST_F(Forward, ProcessorLogAndShutdownRequests)
{
    start();
    start_dreltd();
    AgentxPeer a;
    ASSERT_NE(open_session(a), 0u);
    int ep = sim->ctl("status")["active"];
    ASSERT_EQ(ep, 15) << "the relay opens the highest endpoint first";

    // A log text: written to syslog, acknowledged.
    ASSERT_TRUE(sim->ctl("event Fan 2 has failed")["ok"]);
    std::string rec = sim->wait_syslog(": Fan 2 has failed");
    ASSERT_FALSE(rec.empty());
    EXPECT_EQ(rec.substr(0, 3), "<9>"); // LOG_USER | LOG_ALERT
    EXPECT_TRUE(vtest::wait_until([&] { return sim->ctl("events")["events"][0]["state"] == "acked"; }))
        << sim->ctl("events").dump();

    // Reboot after 12 s (rounded up to 15 s): the fake reboot runs after the delay.
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(sim->ctl("shutdown reboot delay=12 reason=Thermal trip")["ok"]);
    EXPECT_FALSE(sim->wait_syslog("System will reboot in 12 seconds due to Thermal trip.").empty());
    ASSERT_TRUE(vtest::wait_until([&] { return machine_log(*sim) == "reboot\n"; }, 10000));
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_GE(ms, 15000 / 30 - 50) << "the delay at time scale 30";
    EXPECT_FALSE(sim->wait_syslog("The host is being rebooted due to Thermal trip.").empty());

    // Power-off in 60 s, aborted at once: nothing runs.
    ASSERT_TRUE(sim->ctl("shutdown poweroff delay=60 reason=Fan failure")["ok"]);
    EXPECT_FALSE(sim->wait_syslog("System will shutdown in 60 seconds due to Fan failure.").empty());
    ASSERT_TRUE(sim->ctl("shutdown abort reason=Fan failure")["ok"]);
    EXPECT_FALSE(sim->wait_syslog("Shutdown due to Fan failure has been Aborted.").empty());
    EXPECT_FALSE(sim->wait_syslog("Terminating Shutdown timer ( PID [").empty());
    std::this_thread::sleep_for(std::chrono::milliseconds(60000 / 30 + 500));
    EXPECT_EQ(machine_log(*sim), "reboot\n");
    json s = sim->ctl("shutdowns");
    ASSERT_EQ(s["shutdowns"].size(), 3u);
    for (auto &q : s["shutdowns"])
        EXPECT_EQ(q["state"], "acked") << s.dump();
    // The relay still carries AgentX.
    ASSERT_TRUE(a.write(agentx(13, 0, 9, {})));
    EXPECT_EQ(a.read_pdu().size(), 28u);
}

// Service 13 refused: the relay says hello again with service 0 and carries
// every later packet on it.
TEST_F(Forward, FallbackToServiceZero)
{
    start();
    ASSERT_TRUE(sim->ctl("proxy13 off")["ok"]);
    start_dreltd();
    AgentxPeer a;
    ASSERT_NE(open_session(a), 0u);
    auto hellos = in_frames(0x0093);
    ASSERT_EQ(hellos.size(), 2u);
    EXPECT_EQ(hellos[0]["svc"], 13);
    EXPECT_EQ(hellos[1]["svc"], 0);
    auto f = in_frames(0x0094);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0]["svc"], 0);
}

// Only the daemon's own user reaches the socket.
TEST_F(Forward, OtherUsersCannotConnect)
{
    start();
    start_dreltd();
    std::string path = sock();
    int status = 0;
    vtest::in_child({}, [&] {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(3);
        AgentxPeer a;
        _exit(a.connect(path) ? 1 : 0);
    }, &status);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a connection of user 65534 was accepted";
}

// /var/agentx as a link whose target is missing: the target is created.
TEST_F(Forward, AgentxDirectoryThroughALink)
{
    vesk_e2e::SimOptions o;
    o.prepare = [](const std::string &root) {
        prepare_host(root);
        ASSERT_EQ(symlink("agentx.d", (root + "/var/agentx").c_str()), 0);
    };
    start(o);
    start_dreltd();
    struct stat st;
    ASSERT_EQ(lstat(sim->path("/var/agentx.d").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(lstat(sim->path("/var/agentx.d/bmc").c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
}

// An agent that shuts its sending side: the relay ends with a bye as on a
// hang-up, although the connection itself stays open.
TEST_F(Forward, HalfClosedConnectionEndsTheRelay)
{
    start();
    start_dreltd();
    AgentxPeer a;
    ASSERT_NE(open_session(a), 0u);
    ASSERT_EQ(daemon_pids(sim->root()).size(), 2u) << "listener and relay";
    ASSERT_EQ(shutdown(a.fd(), SHUT_WR), 0);
    EXPECT_GE(sim->wait_journal([](const json &j) { return j.value("cmd", 0) == 0x0093 && j.value("op", 0) == 2; }),
              0);
    EXPECT_TRUE(vtest::wait_until([&] { return daemon_pids(sim->root()).size() == 1; }, 10000))
        << "only the listener is left";
    EXPECT_EQ(a.read_pdu(2000), Bytes()) << "the relay closed its side";
}
