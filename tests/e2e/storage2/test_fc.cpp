// veskhelper with two Fibre Channel vendor libraries configured (two
// dual-port adapters): the scalars and ztkFcaHostCntlrTable through snmpd,
// and trap 16028 when one port's link goes down.
#include "agent_identity.h"
#include "fca_expected.h"
#include "sim_server.h"

#include "vtest.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using namespace fca_expected;
using vesk_e2e::json;
using vesk_e2e::SimOptions;
using vesk_e2e::SimServer;

void vendors(const std::string &root, const std::string &a)
{
    vtest::write_file(root + "/sim/hba/hbavendor_a.new", a);
    ASSERT_EQ(0, rename((root + "/sim/hba/hbavendor_a.new").c_str(), (root + "/sim/hba/hbavendor_a.hba").c_str()));
}

class Fc : public ::testing::Test {
protected:
    SimServer s{[] {
        SimOptions o;
        o.host = "rack4";
        o.tag = "fc";
        o.time_scale = 30;
        o.prepare = [](const std::string &root) { configure_vendors(root, HBAVENDOR_A, HBAVENDOR_B); };
        return o;
    }()};

    void SetUp() override
    {
        ASSERT_TRUE(s.start()) << s.error();
        s.start_product({VESKHELPER, "-f"}, agent_e2e::gen4_identity());
        ASSERT_GE(s.wait_journal([](const json &j) { return j.value("dir", "") == "in" && j.value("pdu", 0) == 3; },
                                 30000), 0)
            << "no AgentX Register\n" << vtest::read_file(s.product_log("veskhelper"));
    }
    SnmpAnswers walk(const std::string &root) { return vtest::snmp_query("snmpwalk", s.snmpd().peer(), {root}); }
    // Requests keep the main loop turning, so that its round robin reaches
    // the Fibre Channel step.
    void poll() { vtest::snmp_query("snmpget", s.snmpd().peer(), {fca + ".1.1.0"}); }
    std::vector<SnmpAnswers> fc_traps()
    {
        std::vector<SnmpAnswers> out;
        for (const std::string &t : s.traps().traps())
            if (vtest::trap_oid(t) == ".1.3.6.1.4.1.232.0.16028") {
                SnmpAnswers b = vtest::parse_trap_bindings(t);
                out.push_back(b.empty() ? b : SnmpAnswers(b.begin() + 1, b.end()));
            }
        return out;
    }
};

TEST_F(Fc, ScalarsAndTableThroughSnmpd)
{
    EXPECT_EQ((SnmpAnswers{{fca + ".1.1.0", "INTEGER", "1"}, {fca + ".1.2.0", "INTEGER", "34"},
                           {fca + ".1.3.0", "INTEGER", "2"}}),
              walk(fca + ".1"));
    EXPECT_EQ(rows_of(start_rows()), walk(table));
}

TEST_F(Fc, LinkDownOnOnePortSendsItsTrap)
{
    // The first Register comes from the network module; a port that is down
    // at the Fibre Channel module's first load counts as down since start-up
    // (status 1, no trap). So the link goes down only once the table shows
    // the ports as they were at start-up.
    ASSERT_TRUE(vtest::wait_until([&] { return walk(table) == rows_of(start_rows()); }, 30000, 200));
    // Port 0 of adapter fca-0 (row 1) goes down; port 1 (row 2) stays as it was.
    vendors(s.root(), vendor_a_port0(6));
    ASSERT_TRUE(vtest::wait_until([&] { return poll(), !fc_traps().empty(); }, 40000, 200))
        << vtest::read_file(s.traps().log());
    char host[256] = "";
    gethostname(host, sizeof host - 1);
    // Port state 6: status 7, condition 3.
    std::vector<Row> rows = start_rows();
    rows[0].status = 7;
    rows[0].condition = 3;
    EXPECT_EQ(trap_16028(host, rows[0]), fc_traps()[0]);
    EXPECT_EQ(rows_of(rows), walk(table));
    EXPECT_EQ(1u, fc_traps().size());
}

} // namespace
