// veskhelper with two simulated SAS adapters on the rack4 host (sas_host.h):
// the SCSI scalars and both SAS tables walked through snmpd, and trap 5022
// when a drive is pulled and when a drive reports a SMART trip.
#include "agent_identity.h"
#include "sas_expected.h"
#include "sas_host.h"
#include "sim_server.h"

#include "vtest.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using vesk_e2e::json;
using vesk_e2e::SimOptions;
using vesk_e2e::SimServer;
using vtest::SnmpAnswers;

using sas_host::install;

SimOptions options()
{
    SimOptions o;
    o.host = "rack4";
    o.tag = "sas";
    o.time_scale = 30; // the 120-second check every 4 s
    o.prepare = sas_host::prepare;
    return o;
}

class Sas : public ::testing::Test {
protected:
    SimServer s{options()};
    vtest::Proc *agent = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(s.start()) << s.error();
        std::vector<std::string> env = agent_e2e::gen4_identity();
        env.push_back(std::string("VESK_DEVSIM=") + DEVSIM_LIB);
        agent = &s.start_product({VESKHELPER, "-f"}, env);
        ASSERT_GE(s.wait_journal([](const json &j) { return j.value("dir", "") == "in" && j.value("pdu", 0) == 3; },
                                 30000), 0)
            << "no AgentX Register\n" << vtest::read_file(s.product_log("veskhelper"));
        ASSERT_TRUE(s.wait_agent_initialized()) << vtest::read_file(s.product_log("veskhelper"));
    }
    SnmpAnswers walk(const std::string &root)
    {
        return vtest::snmp_query("snmpwalk", s.snmpd().peer(), {root});
    }
    // The main loop turns once per event; a manager's polling keeps it
    // turning so that the round robin reaches the SAS step.
    void poll() { vtest::snmp_query("snmpget", s.snmpd().peer(), {sas_expected::scsi + ".1.1.0"}); }
    // The 5022 traps received so far.
    std::vector<SnmpAnswers> sas_traps()
    {
        std::vector<SnmpAnswers> out;
        for (const std::string &t : s.traps().traps())
            if (vtest::trap_oid(t) == ".1.3.6.1.4.1.232.0.5022")
                out.push_back(vtest::parse_trap_bindings(t));
        return out;
    }
};

// The bindings of trap 5022 after sysUpTime.0, for drive D of HBA row 1
// (location "Slot 0") with condition COND.
SnmpAnswers trap_bindings(const sas_expected::Drive &d, int cond)
{
    return sas_expected::drive_trap({d.hba, d.index, "Slot 0", d.location, d.status, cond, d.type, d.model, d.fw,
                                     d.serial, d.sas});
}

SnmpAnswers after_uptime(const SnmpAnswers &b)
{
    return b.empty() ? b : SnmpAnswers(b.begin() + 1, b.end());
}

TEST_F(Sas, TablesAndScalarsThroughSnmpd)
{
    using namespace sas_expected;
    EXPECT_EQ(scalars(), walk(scsi + ".1"));
    EXPECT_EQ(hbas(), walk(hba_table));
    EXPECT_EQ(drive_table(drives()), walk(drv_table));
}

TEST_F(Sas, DriveTrapsOnAPullAndASmartTrip)
{
    using namespace sas_expected;
    // Drive 3 of adapter 1 is not well at start-up: one trap at the first
    // load (its row starts with status 2).
    ASSERT_TRUE(vtest::wait_until([&] { return !sas_traps().empty(); }, 15000)) << vtest::read_file(s.traps().log());
    std::vector<Drive> ds = drives();
    EXPECT_EQ(trap_bindings(ds[2], 3), after_uptime(sas_traps()[0]));

    // Drive 2 pulled: one trap with its missing status; the other rows keep
    // their values.
    install(s.root(), "mptctl_sas", "direct.sas",
            "sata-disk s1 4433221100000001 model \"ST1000NX0313\" firmware \"SN04\" serial \"W470V8YZ\" absent");
    // The check runs every 120 s (4 s here) at its turn of the round robin.
    ASSERT_TRUE(vtest::wait_until([&] { return poll(), sas_traps().size() >= 2; }, 40000, 200)) << vtest::read_file(s.traps().log());
    Drive pulled = ds[1];
    pulled.status = 6;
    pulled.condition = 4;
    EXPECT_EQ(trap_bindings(pulled, 4), after_uptime(sas_traps()[1]));
    std::vector<Drive> now = ds;
    now[1] = pulled;
    EXPECT_EQ(drive_table(now), walk(drv_table));

    // A SMART trip on bay 3 behind the expander (row 2.4).
    install(s.root(), "mpt2ctl", "expander.sas",
            "disk b03 5000C50056780003 vendor \"ORVA\" model \"EG0600FBDSR\" firmware \"HPD2\" serial \"EA003XYZ\" "
            "blocks 1172123568 rpm 10000 smart-trip");
    ASSERT_TRUE(vtest::wait_until([&] {
        poll();
        for (const SnmpAnswers &t : sas_traps())
            if (after_uptime(t).size() > 4 && after_uptime(t)[4].oid == drv_table + ".1.3.2.4")
                return true;
        return false;
    }, 40000, 200)) << vtest::read_file(s.traps().log());
    Drive tripped = ds[5];
    tripped.status = 3;
    tripped.condition = 3;
    SnmpAnswers want = trap_bindings(tripped, 3);
    want[3] = {hba_table + ".1.2.2", "STRING", "Slot 0"};
    size_t trips = 0;
    for (const SnmpAnswers &t : sas_traps())
        if (after_uptime(t).size() > 4 && after_uptime(t)[4].oid == drv_table + ".1.3.2.4") {
            trips++;
            EXPECT_EQ(want, after_uptime(t));
        }
    // Unchanged afterwards: no second trap for it at the next checks.
    vtest::wait_until([&] { return poll(), false; }, 12000, 200);
    size_t again = 0;
    for (const SnmpAnswers &t : sas_traps())
        again += after_uptime(t).size() > 4 && after_uptime(t)[4].oid == drv_table + ".1.3.2.4";
    EXPECT_EQ(1u, trips);
    EXPECT_EQ(1u, again);
}

} // namespace
