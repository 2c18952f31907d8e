// The net-snmp peers of the test support: snmpd answers on its loopback port
// and sends its traps to snmptrapd, which logs them one line each.
#include "vtest.h"

#include <gtest/gtest.h>

TEST(Peers, SnmpdAnswersAndTrapsReachTrapSink)
{
    vtest::TempDir root("peers");
    vtest::TrapSink sink;
    ASSERT_TRUE(vtest::start_trapsink(sink, root / "trapd"));
    vtest::Snmpd agent;
    vtest::SnmpdOptions opt;
    opt.trap_port = sink.port;
    opt.init_modules = "system_mib,snmpNotifyTable,snmpNotifyFilterTable,snmpNotifyFilterProfileTable,target_counters,vacm_vars,usmUser";
    ASSERT_TRUE(vtest::start_snmpd(agent, root / "snmpd", opt));

    std::string out;
    EXPECT_EQ(vtest::snmp_client("snmpget", agent.peer(), {"1.3.6.1.2.1.1.5.0"}, &out), 0) << out;
    EXPECT_NE(out.find("vesk-test"), std::string::npos) << out;

    EXPECT_EQ(vtest::snmp_client("snmptrap", "udp:127.0.0.1:" + std::to_string(sink.port),
                                 {"", "1.3.6.1.4.1.232.0.11003", "1.3.6.1.2.1.1.5.0", "s", "host-a"}, &out),
              0)
        << out;
    EXPECT_EQ(vtest::snmp_client("snmptrap", "udp:127.0.0.1:" + std::to_string(sink.port),
                                 {"1.3.6.1.4.1.232", "127.0.0.1", "6", "11003", "", "1.3.6.1.2.1.1.5.0", "s", "host-b"},
                                 &out, "public", "1"),
              0)
        << out;
    ASSERT_TRUE(sink.wait_traps(2)) << vtest::read_file(sink.log());
    auto traps = sink.traps();
    bool v1 = false, v2 = false;
    for (auto &t : traps) {
        if (t.find("TRAP v1 .1.3.6.1.4.1.232 127.0.0.1 6 .11003 ") == 0 && t.find("host-b") != std::string::npos)
            v1 = true;
        if (t.find("TRAP v2") == 0 && t.find(".1.3.6.1.4.1.232.0.11003") != std::string::npos &&
            t.find("host-a") != std::string::npos)
            v2 = true;
    }
    EXPECT_TRUE(v1) << vtest::read_file(sink.log());
    EXPECT_TRUE(v2) << vtest::read_file(sink.log());
}
