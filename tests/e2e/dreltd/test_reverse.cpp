// Reverse mode end to end: -E / -C / -D with the setting in kelmsim's NVRAM,
// the agent's Notify on /var/agentx/dreltd and the processor's 0x0194
// notifications as SNMPv1 traps at every destination of snmp.xml, the reset
// notification and the reconnect.
#include "dreltd_host.h"

#include "snmp_answers.h"
#include "vtest.h"

#include "../../unit/dreltd/agentx_build.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace dreltd_e2e;
using vesk_e2e::json;

namespace {

class Reverse : public ::testing::Test {
protected:
    void SetUp() override
    {
        dests = trap_addresses();
        vesk_e2e::SimOptions o;
        o.tag = "dreltd-rev";
        std::string targets = dests[0] + "@162 public;" + dests[1] + "@162 public";
        o.prepare = [targets, this](const std::string &root) {
            prepare_host(root);
            vtest::write_file(root + "/etc/vmware/snmp.xml",
                              "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<config>\n<snmpSettings>"
                              "<enable>" + std::string(snmp_on ? "true" : "false") +
                                  "</enable><port>161</port>\n<targets>" + targets +
                                  "</targets>\n</snmpSettings>\n</config>\n");
        };
        opts = o;
    }
    void start()
    {
        sim.reset(new vesk_e2e::SimServer(opts));
        ASSERT_TRUE(sim->start()) << sim->error();
        sink.addresses = dests;
        ASSERT_TRUE(vtest::start_trapsink(sink, sim->root() + "/sim/trapd162"));
    }
    void TearDown() override
    {
        if (sim)
            end_daemons(sim->root());
        sink.proc.stop();
    }
    int dreltd(const std::vector<std::string> &args, std::string *out)
    {
        return run_product(*sim, DRELTD, args, out);
    }
    bool connected_since(size_t from)
    {
        return sim->wait_journal(
                   [](const json &j) { return j.value("cmd", 0) == 0x0193 && j.value("op", 0) == 3; }, 15000,
                   from) >= 0;
    }
    std::string marker() const { return sim->path("/opt/vesk/drelt_rev.text"); }

    bool snmp_on = true;
    std::vector<std::string> dests;
    vesk_e2e::SimOptions opts;
    std::unique_ptr<vesk_e2e::SimServer> sim;
    vtest::TrapSink sink;
};

// The library's default community: the targets carry no community of their own.
const char *const kCommunity = "tarmok";

// The trap line's header fields and bindings as the sink logs a v1 trap:
// "TRAP v1 <enterprise> <agent> <generic> .<specific> <ticks> TRAP, SNMP v1, community <c> | ...".
struct V1Trap {
    std::string enterprise, agent, generic, specific, uptime, community;
    vtest::SnmpAnswers vbs;
};

V1Trap parse_v1(const std::string &line)
{
    V1Trap t;
    std::istringstream in(line);
    std::string trap, v1, word;
    in >> trap >> v1 >> t.enterprise >> t.agent >> t.generic >> t.specific >> t.uptime;
    auto at = line.find("community ");
    if (at != std::string::npos)
        t.community = line.substr(at + 10, line.find(' ', at + 10) - at - 10);
    t.vbs = vtest::parse_trap_bindings(line);
    return t;
}

void expect_trap(const V1Trap &got, const V1Trap &want)
{
    EXPECT_EQ(got.enterprise, want.enterprise);
    EXPECT_EQ(got.agent, want.agent);
    EXPECT_EQ(got.generic, want.generic);
    EXPECT_EQ(got.specific, want.specific);
    EXPECT_EQ(got.uptime, want.uptime);
    EXPECT_EQ(got.community, want.community);
    EXPECT_EQ(got.vbs, want.vbs);
}

} // namespace

TEST_F(Reverse, EnableNotifyResetDisable)
{
    start();
    std::string out;
    // -E: the setting is absent (repaired to 0), turned on, reverse mode starts.
    ASSERT_EQ(dreltd({"-E"}, &out), 0) << out;
    EXPECT_EQ(out, "Drelt Reverse Mode is Enabled.\nStarting Drelt Reverse Proxy Service...\n");
    EXPECT_EQ(nvram(*sim, "XRHVM6"), std::string(1, '\x01'));
    ASSERT_TRUE(vtest::wait_for_path(marker()));
    ASSERT_TRUE(connected_since(0)) << vtest::read_file(sim->journal_path());

    // -C: enabled and running, exit status 1 (the setting).
    EXPECT_EQ(dreltd({"-C"}, &out), 1);
    EXPECT_EQ(out, "Drelt Reverse Mode is Enabled.\nDrelt Reverse Proxy Service is running.\n");
    // -E again: both "already" lines, nothing started.
    size_t before = daemon_pids(sim->root()).size();
    EXPECT_EQ(dreltd({"-E"}, &out), 0);
    EXPECT_EQ(out, "Drelt Reverse Mode is already enabled.\nDrelt Reverse Proxy Service is already running.\n");
    EXPECT_EQ(daemon_pids(sim->root()).size(), before);

    // A processor notification: one v1 trap per destination.
    ASSERT_TRUE(sim->ctl("notify trap=1.3.6.1.4.1.232.0.11003 uptime=12345 "
                         "str:1.3.6.1.4.1.232.11.2.1.0=Disk_3_failed gauge:1.3.6.1.4.1.232.11.2.2.0=4294967295 "
                         "null:1.3.6.1.4.1.232.11.2.3.0 ip:1.3.6.1.4.1.232.11.2.4.0=10.1.2.3")["ok"]);
    ASSERT_TRUE(sink.wait_traps(2)) << vtest::read_file(sim->syslog_path());
    V1Trap want = {".1.3.6.1.4.1.232", kVmk0, "6", ".11003", "12345", kCommunity,
                   {{".1.3.6.1.4.1.232.11.2.1.0", "STRING", "Disk_3_failed"},
                    {".1.3.6.1.4.1.232.11.2.2.0", "INTEGER", "-1"},
                    {".1.3.6.1.4.1.232.11.2.4.0", "IpAddress", "10.1.2.3"}}};
    auto traps = sink.traps();
    ASSERT_EQ(traps.size(), 2u);
    for (auto &t : traps)
        expect_trap(parse_v1(t), want);
    for (const std::string &d : dests)
        EXPECT_FALSE(sim->wait_syslog("Sending trap [1.3.6.1.4.1.232.0.11003] to dest [" + d + "]").empty());

    // The agent's Notify on /var/agentx/dreltd: two in one write, one split.
    agentx_build::Pdu n1, n2;
    n1.notify_head(500, 4, {1, 232, 0, 6001});
    n1.octets(4, 4, {1, 232, 6, 1, 0}, {'o', 'k'});
    n1.octets(4, 6, {3, 18, 1, 4, 0}, {'p', 'u', 'b'}); // the community binding is dropped
    n2.notify_head(600, 4, {1, 232, 0, 6002});
    n2.number(67, 4, {1, 232, 6, 2, 0}, 4200);
    Bytes both = n1.bytes(), second = n2.bytes();
    both.insert(both.end(), second.begin(), second.end());
    AgentxPeer veskd;
    ASSERT_TRUE(veskd.connect(sim->path("/var/agentx/dreltd")));
    ASSERT_TRUE(veskd.write(both));
    ASSERT_TRUE(sink.wait_traps(6));
    Bytes third = n2.bytes();
    ASSERT_TRUE(veskd.write(Bytes(third.begin(), third.begin() + 30)));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(veskd.write(Bytes(third.begin() + 30, third.end())));
    ASSERT_TRUE(sink.wait_traps(8));
    traps = sink.traps();
    V1Trap w1 = {".1.3.6.1.4.1.232", kVmk0, "6", ".6001", "500", kCommunity, {{".1.3.6.1.4.1.232.6.1.0", "STRING", "ok"}}};
    V1Trap w2 = {".1.3.6.1.4.1.232", kVmk0, "6", ".6002", "600", kCommunity,
                 {{".1.3.6.1.4.1.232.6.2.0", "Timeticks", "4200"}}};
    for (size_t i = 2; i < 8; i++)
        expect_trap(parse_v1(traps[i]), i < 4 ? w1 : w2);

    // The reset notification: still a trap, then bye and a new hello / connect.
    size_t mark = sim->journal().size();
    ASSERT_TRUE(sim->ctl("notify reset uptime=100")["ok"]);
    ASSERT_TRUE(sink.wait_traps(10));
    EXPECT_EQ(parse_v1(sink.traps()[9]).specific, ".6061");
    long bye = sim->wait_journal(
        [](const json &j) { return j.value("cmd", 0) == 0x0193 && j.value("op", 0) == 2 && j["dir"] == "in"; },
        10000, mark);
    ASSERT_GE(bye, 0);
    ASSERT_TRUE(connected_since((size_t)bye));

    // -D: stop file, marker gone, setting written 0, both processes end.
    EXPECT_EQ(dreltd({"-D"}, &out), 0);
    EXPECT_EQ(out, "Stopping Drelt Reverse Proxy Service...\nDisabling Drelt Reverse Mode...\n");
    EXPECT_EQ(nvram(*sim, "XRHVM6"), std::string(1, '\0'));
    EXPECT_FALSE(vtest::file_exists(marker()));
    EXPECT_TRUE(vtest::wait_until([&] { return daemon_pids(sim->root()).empty(); }, 10000));
    EXPECT_EQ(dreltd({"-C"}, &out), 0);
    EXPECT_EQ(out, "Drelt Reverse Mode is Disabled.\nDrelt Reverse Proxy Service is not running.\n");
    EXPECT_EQ(dreltd({"-D"}, &out), 0);
    EXPECT_EQ(out, "Drelt Reverse Proxy Service is Not Running.\nDrelt Reverse Mode is already disabled.\n");
}

TEST_F(Reverse, HostSnmpDisabled)
{
    snmp_on = false;
    start();
    std::string out;
    for (const char *opt : {"-R", "-E"}) {
        EXPECT_EQ(dreltd({opt}, &out), 0) << opt;
        EXPECT_EQ(out, "ESXi Host SNMP disabled. Cannot enable and run Drelt Reverse Proxy.\n") << opt;
    }
    EXPECT_TRUE(daemon_pids(sim->root()).empty());
    EXPECT_FALSE(vtest::file_exists(sim->path("/var/agentx/dreltd")));
}

// After the agent hangs up, or only shuts its sending side, the marker is
// gone for 30 s (1 s at scale 30) and then back.
TEST_F(Reverse, MarkerFollowsTheAgentConnection)
{
    start();
    std::string out;
    ASSERT_EQ(dreltd({"-R"}, &out), 0);
    EXPECT_EQ(out, "Drelt Reverse Mode is Enabled.\nStarting Drelt Reverse Proxy Service...\n");
    ASSERT_TRUE(vtest::wait_for_path(marker()));
    auto connects = [&] {
        size_t n = 0;
        for (auto &l : sim->syslog())
            n += l.find("DRELTD Reverse Proxy Connected.") != std::string::npos;
        return n;
    };
    for (bool half : {false, true}) {
        SCOPED_TRACE(half ? "half-closed" : "closed");
        size_t before = connects();
        auto veskd = std::make_unique<AgentxPeer>();
        ASSERT_TRUE(veskd->connect(sim->path("/var/agentx/dreltd")));
        ASSERT_TRUE(vtest::wait_until([&] { return connects() == before + 1; }, 10000));
        if (half)
            ASSERT_EQ(shutdown(veskd->fd(), SHUT_WR), 0);
        else
            veskd.reset();
        ASSERT_TRUE(vtest::wait_until([&] { return !vtest::file_exists(marker()); }, 5000));
        auto t0 = std::chrono::steady_clock::now();
        ASSERT_TRUE(vtest::wait_for_path(marker(), 10000));
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_GE(ms, 30000 / 30 - 200);
    }
    struct stat st;
    ASSERT_EQ(stat(sim->path("/var/agentx/dreltd").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// -D while no agent is connected: the agent-side process, waiting for one,
// sees the stop file too, so every -E / -D cycle leaves nothing behind.
TEST_F(Reverse, DisableWithNoAgentConnected)
{
    start();
    std::string out;
    for (int cycle = 0; cycle < 2; cycle++) {
        SCOPED_TRACE(cycle);
        size_t mark = sim->journal().size();
        ASSERT_EQ(dreltd({"-E"}, &out), 0) << out;
        ASSERT_TRUE(vtest::wait_for_path(marker()));
        ASSERT_TRUE(connected_since(mark));
        EXPECT_EQ(daemon_pids(sim->root()).size(), 2u);
        EXPECT_EQ(dreltd({"-D"}, &out), 0);
        EXPECT_EQ(out, "Stopping Drelt Reverse Proxy Service...\nDisabling Drelt Reverse Mode...\n");
        EXPECT_TRUE(vtest::wait_until([&] { return daemon_pids(sim->root()).empty(); }, 10000))
            << daemon_pids(sim->root()).size() << " left";
    }
}

// -D with the setting absent (status 0x88): it is written 0 while being read.
TEST_F(Reverse, DisableWithTheSettingAbsent)
{
    start();
    ASSERT_FALSE(vtest::file_exists(sim->path("/sim/nvram/XRHVM6")));
    std::string out;
    EXPECT_EQ(dreltd({"-D"}, &out), 0);
    EXPECT_EQ(out, "Drelt Reverse Proxy Service is Not Running.\nDrelt Reverse Mode is already disabled.\n");
    EXPECT_EQ(nvram(*sim, "XRHVM6"), std::string(1, '\0'));
    EXPECT_TRUE(daemon_pids(sim->root()).empty());
}
