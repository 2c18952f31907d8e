// veskhelper under faults a user's server meets: a stop during the pause that
// follows a processor reset, and a host command that never finishes at
// start-up.
#include "agent_identity.h"
#include "sim_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sstream>
#include <thread>

namespace {

using vesk_e2e::json;
using vesk_e2e::SimOptions;
using vesk_e2e::SimServer;

bool is_register(const json &j) { return j.value("dir", "") == "in" && j.value("pdu", 0) == 3; }

// The collector and the recorder (children of the main process) are ended by
// pid: they outlive the main process by design.
void stop_children(pid_t parent)
{
    std::istringstream in(vtest::read_file("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) +
                                           "/children"));
    pid_t pid;
    while (in >> pid)
        kill(pid, SIGTERM);
}

SimOptions rack4(int time_scale)
{
    SimOptions o;
    o.host = "rack4";
    o.tag = "faults";
    o.time_scale = time_scale;
    return o;
}

// Resets the processor, sends SIGTERM half a second into the pause that
// follows (90 real seconds here, no time scale), and expects a clean exit
// within a second.
void sigterm_during_the_reset_pause(SimServer &s, vtest::Proc &agent)
{
    ASSERT_TRUE(s.ctl("reset down=120000")["ok"]);
    ASSERT_TRUE(vtest::wait_until([&] {
        return vtest::read_file(s.product_log("veskhelper")).find("vesk-snmp detected Kelm reset.") != std::string::npos;
    }, 10000)) << vtest::read_file(s.product_log("veskhelper"));
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // well inside the pause
    ASSERT_TRUE(agent.running());

    stop_children(agent.pid());
    auto t0 = std::chrono::steady_clock::now();
    kill(agent.pid(), SIGTERM);
    int st = agent.wait(10000);
    auto took = std::chrono::steady_clock::now() - t0;
    ASSERT_TRUE(WIFEXITED(st)) << st << "\n" << vtest::read_file(s.product_log("veskhelper"));
    EXPECT_EQ(WEXITSTATUS(st), 0);
    EXPECT_LT(took, std::chrono::seconds(1));
    EXPECT_NE(s.wait_syslog("vesk ver 670.11.3.5-6: veskhelper has shutdown."), "");
}

// SIGTERM during the pause after a reset of the running agent.
TEST(AgentFaults, SigtermDuringTheResetPauseExitsWithinASecond)
{
    SimServer s(rack4(1));
    ASSERT_TRUE(s.start()) << s.error();
    vtest::Proc &agent = s.start_product({VESKHELPER, "-f"}, agent_e2e::gen4_identity());
    ASSERT_TRUE(s.wait_agent_initialized("veskhelper", 30000)) << vtest::read_file(s.product_log("veskhelper"));

    ASSERT_NO_FATAL_FAILURE(sigterm_during_the_reset_pause(s, agent));
}

// The processor resets while the agent waits for the answer to one of its
// start-up registrations (every answer comes late), and SIGTERM lands in the
// pause that follows: the agent still ends within a second, cleanly.
TEST(AgentFaults, SigtermDuringAResetPauseInsideARegistrationExitsWithinASecond)
{
    SimServer s(rack4(1));
    ASSERT_TRUE(s.start()) << s.error();
    ASSERT_TRUE(s.ctl("fault delay scope=agentx count=100 value=300")["ok"]);
    vtest::Proc &agent = s.start_product({VESKHELPER, "-f"}, agent_e2e::gen4_identity());
    // The third Register: modules registered and modules still to start.
    long at = -1;
    for (int i = 0; i < 3; i++) {
        at = s.wait_journal(is_register, 30000, (size_t)(at + 1));
        ASSERT_GE(at, 0) << vtest::read_file(s.product_log("veskhelper"));
    }
    ASSERT_NO_FATAL_FAILURE(sigterm_during_the_reset_pause(s, agent));
    EXPECT_EQ(vtest::read_file(s.product_log("veskhelper")).find("done with initialize"), std::string::npos)
        << "the modules not yet started stay unstarted after the stop";
}

// "localcli system version get" hangs: each run is cut off after the command
// time limit (120 s, 2 s at scale 60) with a log line, and start-up goes on to
// open the AgentX session.
TEST(AgentFaults, HungLocalcliAtStartUpIsCutOffAndLogged)
{
    SimOptions o = rack4(60);
    o.prepare = [](const std::string &root) {
        vtest::write_file(root + "/sim/cmd/localcli/system_version_get.hang", "");
    };
    SimServer s(o);
    ASSERT_TRUE(s.start()) << s.error();
    vtest::Proc &agent = s.start_product({VESKHELPER, "-f"}, agent_e2e::gen4_identity());
    std::string line = s.wait_syslog("did not finish", 20000);
    ASSERT_FALSE(line.empty()) << vtest::read_file(s.syslog_path());
    EXPECT_EQ(line.substr(line.find("]: ") + 3),
              "vesk: command \"sh -c localcli system version get | grep Version:\" did not finish within 120 "
              "seconds; stopped.");
    EXPECT_GE(s.wait_journal(is_register, 40000), 0) << vtest::read_file(s.product_log("veskhelper"));
    EXPECT_TRUE(agent.running());
    stop_children(agent.pid());
    kill(agent.pid(), SIGTERM);
    EXPECT_TRUE(WIFEXITED(agent.wait(20000)));
}

} // namespace
