// The net-snmp peers of the test support: snmpd answers on its loopback port
// and sends its traps to snmptrapd, which logs them one line each.
#include "snmp_answers.h"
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

    EXPECT_EQ(vtest::snmp_query("snmpget", agent.peer(), {"1.3.6.1.2.1.1.5.0"}),
              (vtest::SnmpAnswers{{".1.3.6.1.2.1.1.5.0", "STRING", "vesk-test"}}));

    std::string out;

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
    // snmpd's own coldStart may come first; ours are the v1 line and the v2
    // line whose snmpTrapOID.0 (after sysUpTime.0, any value) is 11003.
    std::string v1, v2;
    for (auto &t : traps) {
        if (t.rfind("TRAP v1 ", 0) == 0)
            v1 = t;
        else if (vtest::trap_oid(t) == ".1.3.6.1.4.1.232.0.11003")
            v2 = t;
    }
    EXPECT_EQ(v2.rfind("TRAP v2 - - - - - TRAP2, SNMP v2c, community public | ", 0), 0u) << v2;
    vtest::SnmpAnswers b2 = vtest::parse_trap_bindings(v2);
    ASSERT_EQ(b2.size(), 3u) << v2;
    EXPECT_EQ(b2[0].oid, ".1.3.6.1.2.1.1.3.0");
    EXPECT_EQ(b2[0].type, "Timeticks");
    EXPECT_EQ(vtest::SnmpAnswers(b2.begin() + 1, b2.end()),
              (vtest::SnmpAnswers{{".1.3.6.1.6.3.1.1.4.1.0", "OID", ".1.3.6.1.4.1.232.0.11003"},
                                  {".1.3.6.1.2.1.1.5.0", "STRING", "host-a"}}))
        << v2;
    EXPECT_EQ(v1.rfind("TRAP v1 .1.3.6.1.4.1.232 127.0.0.1 6 .11003 ", 0), 0u) << v1;
    EXPECT_EQ(vtest::parse_trap_bindings(v1), (vtest::SnmpAnswers{{".1.3.6.1.2.1.1.5.0", "STRING", "host-b"}})) << v1;
}
