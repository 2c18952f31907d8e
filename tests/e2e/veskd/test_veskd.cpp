// veskd on the generation-5 simulated server: options, start-up processes,
// the AgentX session over its unix socket (identity seen in the Open that
// snmpd received), the shared MIBs through snmpd, the reverse link and the
// Notify mirror compared byte for byte with what snmpd received.
#include "veskd_server.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <unistd.h>

namespace {

using veskd_e2e::AgentxPdu;
using veskd_e2e::comm_of;
using veskd_e2e::kIdentity;
using veskd_e2e::opts;
using veskd_e2e::StreamPeer;
using veskd_e2e::VeskdServer;
using vesk_e2e::json;
using vesk_e2e::SimOptions;
using vesk_e2e::SimServer;
using vtest::SnmpAnswers;

TEST(Veskd, OptionsAndSupportedCheck)
{
    const std::string usage = agent_e2e::usage_text("veskd");
    SimServer s(opts("rack5", false));
    ASSERT_TRUE(s.start()) << s.error();
    const struct {
        std::vector<std::string> args;
        const char *err;
    } cases[] = {{{"-I", "30"}, "unknown option I\n"}, {{"-O"}, "unknown option O\n"},
                 {{"-A"}, "unknown option A\n"},       {{"-x"}, "unknown option ?\n"}};
    for (auto &c : cases) {
        std::vector<std::string> argv = {VESKD};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string out, err;
        EXPECT_EQ(vtest::run(argv, &out, &err, 30000, s.env(kIdentity)), 0) << c.args[0];
        EXPECT_EQ(out, usage) << c.args[0];
        ASSERT_GE(err.size(), strlen(c.err));
        EXPECT_EQ(err.substr(err.size() - strlen(c.err)), c.err);
    }
    EXPECT_FALSE(vtest::file_exists(s.path("/tmp/vesk-distro.txt"))) << "nothing started";

    // -S: generation 5 passes, the generation-4 server is refused.
    const struct {
        const char *host;
        int rc;
    } hosts[] = {{"rack5", 0}, {"rack4", 1}};
    for (auto &h : hosts) {
        SimServer hs(opts(h.host, false));
        ASSERT_TRUE(hs.start()) << hs.error();
        std::string out;
        EXPECT_EQ(vtest::run({VESKD, "-S"}, &out, nullptr, 30000, hs.env(kIdentity)), h.rc) << h.host;
        EXPECT_NE(hs.wait_syslog("veskd ver 670.11.3.5-6: Running check for supported server..."), "");
    }
}

class Running : public ::testing::Test, public VeskdServer {
protected:
    void SetUp() override { ASSERT_TRUE(start()); }
};

TEST_F(Running, ProcessesSessionIdentityAndHealthArray)
{
    // While the SCSI module loads the RAID management library the process is
    // "veskd-sas"; the Fibre Channel module's start gives it its name back.
    EXPECT_TRUE(vtest::wait_until([&] { return comm_of(agent->pid()) == "veskd"; }, 5000)) << comm_of(agent->pid());

    // The Open as snmpd received it: time-out 120 s, identity
    // 1.3.6.1.4.1.232.11.2.2.4.0.25 (prefix 4 folded), veskd's description.
    std::vector<AgentxPdu> open = pdus(1);
    ASSERT_EQ(open.size(), 1u);
    const AgentxPdu &o = open[0];
    ASSERT_EQ(o.bytes.size(), 20u + 4 + 4 + 8 * 4 + 4 + 28);
    EXPECT_EQ(o.u32(16), o.bytes.size() - 20);
    EXPECT_EQ((unsigned char)o.bytes[20], 120);
    EXPECT_EQ(o.bytes.substr(24, 4), std::string("\x08\x04\x00\x00", 4));
    const uint32_t arcs[] = {1, 232, 11, 2, 2, 4, 0, 25};
    for (size_t i = 0; i < 8; i++)
        EXPECT_EQ(o.u32(28 + 4 * i), arcs[i]) << i;
    EXPECT_EQ(o.u32(60), 28u);
    EXPECT_EQ(o.bytes.substr(64), "Vesk VMware AgentX sub-agent");

    std::string log = vtest::read_file(s->product_log("veskd"));
    EXPECT_NE(log.find("NET-SNMP version 5.9.3 Vesk AgentX subagent connected\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("NET-SNMP version 5.9.3 AgentX subagent connected"), std::string::npos);
    EXPECT_NE(log.find("veskd ver 670.11.3.5-6 is running..."), std::string::npos);
    EXPECT_NE(s->wait_syslog("veskd ver 670.11.3.5-6: Supported server detected."), "");

    // coldStart went to snmpd as a Notify.
    EXPECT_TRUE(vtest::wait_until([&] { return !pdus(12).empty(); }, 10000));

    // The health array: 256 octets, every module's byte as its start-up
    // left it (SCSI 10, IDE 12, Fibre Channel 13 and network 14 at 2, ok),
    // the rest zero.
    std::string health(256, '\0');
    for (int byte : {10, 12, 13, 14})
        health[byte] = 2;
    SnmpAnswers want = {{".1.3.6.1.4.1.232.11.2.10.7.0", "STRING", health}};
    SnmpAnswers last;
    EXPECT_TRUE(vtest::wait_until([&] { return (last = get({want[0].oid})) == want; }, 10000, 200))
        << ::testing::PrintToString(last);
}

TEST_F(Running, CollectorFilesOfTheSecondBuild)
{
    // The SAS adapter file keeps the RAID controllers' driver lines only.
    ASSERT_TRUE(vtest::wait_for_path(s->path("/tmp/vesksas.done"), 15000));
    EXPECT_EQ(vtest::read_file(s->path("/tmp/vesk-sas2.txt")),
              "vmhba1    lsi_mr3   link-n/a    sas.51402ec011e2a3b0                (0000:3b:00.0) Vesk RAID 8i\n");
    // dreltd's copy of the IPv4 list: the command's whole output.
    ASSERT_TRUE(vtest::wait_for_path(s->path("/tmp/vesknic.done"), 15000));
    EXPECT_EQ(vtest::read_file(s->path("/opt/vesk/ipv4.txt")),
              vtest::read_file(s->path("/sim/cmd/localcli/network_ip_interface_ipv4_get.out")));
}

TEST_F(Running, ReverseLinkMirrorsEveryNotify)
{
    const std::string marker = s->path("/opt/vesk/drelt_rev.text");
    // No marker: never connects, never logs a link line.
    ASSERT_EQ(syslog_count("Drelt Reverse Proxy"), 0u);

    auto listener = std::make_unique<StreamPeer>(s->path("/var/agentx/dreltd"));
    ASSERT_TRUE(listener->listening());
    ASSERT_TRUE(polling_until([&] { return true; }, 1000));
    EXPECT_EQ(listener->connections(), 0) << "no marker, no link";

    vtest::write_file(marker, "");
    ASSERT_TRUE(polling_until([&] { return listener->connections() == 1; }));
    EXPECT_NE(s->wait_syslog("Connected to Drelt Reverse Proxy."), "");
    EXPECT_EQ(listener->received(), "") << "start-up traps are not mirrored";
    size_t notifies_before = pdus(12).size();

    // A link lost: one Notify to snmpd, the same bytes on the reverse link,
    // and nothing else there (no Responses to the polling Gets).
    // The collector's first round fills the network tables (eight adapters).
    SnmpAnswers last;
    ASSERT_TRUE(polling_until([&] { return (last = get({".1.3.6.1.2.1.2.1.0"})) ==
                                           SnmpAnswers{{".1.3.6.1.2.1.2.1.0", "INTEGER", "8"}}; }, 30000))
        << ::testing::PrintToString(last);
    patch_adapter("vmnic4", {{"link", "Down"}});
    ASSERT_TRUE(polling_until([&] { return trap_count(18012) == 1; }))
        << vtest::read_file(s->traps().log()) << vtest::read_file(s->product_log("veskd"));
    std::vector<AgentxPdu> sent = pdus(12);
    ASSERT_EQ(sent.size(), notifies_before + 1);
    ASSERT_TRUE(vtest::wait_until([&] { return listener->received().size() >= sent.back().bytes.size(); }, 5000));
    EXPECT_EQ(listener->received(), sent.back().bytes);

    // The listener goes away: the next Notify still reaches snmpd, the failed
    // write closes the link, veskd keeps serving.
    listener->stop();
    patch_adapter("vmnic4", {{"link", "Up"}});
    ASSERT_TRUE(polling_until([&] { return trap_count(18011) == 1; })) << vtest::read_file(s->traps().log());
    EXPECT_NE(s->wait_syslog("Drelt Reverse Proxy write failed"), "");
    EXPECT_TRUE(agent->running());
    EXPECT_EQ(get({".1.3.6.1.4.1.232.11.2.10.7.0"}).size(), 1u);

    // A listener again: the link reopens on a later pass and mirrors again.
    listener = std::make_unique<StreamPeer>(s->path("/var/agentx/dreltd"));
    ASSERT_TRUE(listener->listening());
    ASSERT_TRUE(polling_until([&] { return listener->connections() == 1; }))
        << vtest::read_file(s->syslog_path());
    EXPECT_EQ(syslog_count("Connected to Drelt Reverse Proxy."), 2u);
    patch_adapter("vmnic5", {{"link", "Down"}});
    ASSERT_TRUE(polling_until([&] { return trap_count(18012) == 2; })) << vtest::read_file(s->traps().log());
    sent = pdus(12);
    ASSERT_TRUE(vtest::wait_until([&] { return listener->received().size() >= sent.back().bytes.size(); }, 5000));
    EXPECT_EQ(listener->received(), sent.back().bytes);

    // The marker removed: the next pass closes the link.
    unlink(marker.c_str());
    ASSERT_TRUE(polling_until([&] { return syslog_count("Disconnected from Drelt Reverse Proxy.") == 1; }));
}

// The test trap's bindings after sysUpTime.0, as snmptrapd shows the Notify.
SnmpAnswers test_trap_bindings()
{
    char host[256] = "";
    gethostname(host, sizeof host - 1);
    return {
        {".1.3.6.1.6.3.1.1.4.1.0", "OID", ".1.3.6.1.4.1.232.0.11003"},
        {".1.3.6.1.2.1.1.5.0", "STRING", host},
        {".1.3.6.1.4.1.232.11.2.11.1.0", "INTEGER", "0"},
        {".1.3.6.1.4.1.232.11.2.8.1.0", "STRING", "Generic Trap Data"},
        {".1.3.6.1.6.3.1.1.4.3.0", "OID", ".1.3.6.1.4.1.232"},
    };
}


// The NVRAM interval as kelmsim keeps it (four bytes, little-endian).
std::function<void(const std::string &)> nvram_interval(int32_t seconds)
{
    return [seconds](const std::string &root) {
        uint32_t v = (uint32_t)seconds;
        std::string b = {(char)(v & 0xff), (char)(v >> 8 & 0xff), (char)(v >> 16 & 0xff), (char)(v >> 24)};
        vtest::mkdirs(root + "/sim/nvram");
        vtest::write_file(root + "/sim/nvram/XRHVM8", b);
    };
}

TEST(VeskdTestTrap, EveryIntervalFromStartUp)
{
    // 30 s at time scale 30: one trap at start-up, then about one a second.
    VeskdServer v(nvram_interval(30));
    ASSERT_TRUE(v.start());
    ASSERT_TRUE(v.polling_until([&] { return v.trap_count(11003) >= 4; }, 15000))
        << vtest::read_file(v.s->traps().log());
    std::vector<long> ticks;
    for (auto &t : v.traps(11003)) {
        EXPECT_EQ(vtest::trap_bindings_after_uptime(t), test_trap_bindings());
        SnmpAnswers b = vtest::parse_trap_bindings(t);
        ASSERT_FALSE(b.empty());
        ticks.push_back(std::stol(b[0].value));
    }
    // The repeats come one scaled period (100 ticks) apart, give or take the
    // scheduling of the test machine.
    for (size_t i = 2; i < ticks.size(); i++)
        EXPECT_NEAR(ticks[i] - ticks[i - 1], 100, 40) << i;
    // The first left before the coldStart (our coldStart is the second one).
    std::vector<AgentxPdu> notifies = v.pdus(12);
    ASSERT_GE(notifies.size(), 2u);
    EXPECT_NE(notifies[0].bytes.find("Generic Trap Data"), std::string::npos);
}

// The first test trap leaves from the host module's start, between the FC
// and PCI modules before it and the USB module after it; the main loop's
// debug lines use the token "veskd", the IDE step's "vesk".
TEST(VeskdTestTrap, FirstFromTheHostModuleAndTheLoopToken)
{
    VeskdServer v(nvram_interval(30));
    v.argv = {VESKD, "-f", "-Dvesk,ztkHost"};
    ASSERT_TRUE(v.start());
    ASSERT_TRUE(v.polling_until([&] {
        std::string log = vtest::read_file(v.s->product_log("veskd"));
        return log.find("vesk: Calling check_ide_drv_status...") != std::string::npos &&
               log.find("veskd: Calling check_usb_device_events...") != std::string::npos;
    }, 15000)) << vtest::read_file(v.s->product_log("veskd"));
    const std::string log = vtest::read_file(v.s->product_log("veskd"));
    size_t host = log.find("vesk: ****CALLING INIT_ZTKHOST()...****");
    size_t trap = log.find("ztkHost: Sending periodic test trap");
    size_t usb = log.find("vesk: ****CALLING INIT_ZTKSEUSBPORTTABLE()...****");
    size_t done = log.find("---- veskd done with initialize...");
    ASSERT_NE(host, std::string::npos);
    EXPECT_LT(host, trap);
    EXPECT_LT(trap, usb);
    EXPECT_LT(usb, done);
    for (const char *line : {"veskd: Top of while-loop.  Calling agent_check_process...",
                             "veskd: Calling check_nic_link_status...", "veskd: Calling check_sasdrv_status...",
                             "vesk: Calling check_ide_drv_status...", "veskd: Calling check_FcaHostCntlr_status...",
                             "veskd: Calling check_usb_device_events...", "veskd: Updating entity MIB XML..."})
        EXPECT_NE(log.find(line), std::string::npos) << line;
    for (const char *line : {"vesk: Top of while-loop", "veskd: Calling check_ide_drv_status",
                             "vesk: Calling check_nic_link_status"})
        EXPECT_EQ(log.find(line), std::string::npos) << line;
}

TEST(VeskdTestTrap, NoneWhenClearedOrNegative)
{
    for (int32_t seconds : {0, -30}) {
        VeskdServer v(nvram_interval(seconds));
        ASSERT_TRUE(v.start());
        // Three scaled intervals of 30 s pass.
        EXPECT_FALSE(v.polling_until([&] { return v.trap_count(11003) > 0; }, 3000)) << seconds;
        for (auto &p : v.pdus(12))
            EXPECT_EQ(p.bytes.find("Generic Trap Data"), std::string::npos) << seconds;
    }
}

} // namespace
