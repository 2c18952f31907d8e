// veskhelper with two simulated SAS adapters on the rack4 host (sas_host.h):
// the SCSI scalars and both SAS tables walked through snmpd, and trap 5022
// when a drive is pulled and when a drive reports a SMART trip.
#include "agent_identity.h"
#include "sas_expected.h"
#include "sas_host.h"
#include "sim_server.h"

#include "vtest.h"

#include <gtest/gtest.h>

#include <functional>

#include <unistd.h>

namespace {

using vesk_e2e::json;
using vesk_e2e::SimOptions;
using vesk_e2e::SimServer;
using vtest::SnmpAnswers;

using sas_host::install;

SimOptions options(std::function<void(const std::string &)> prepare)
{
    SimOptions o;
    o.host = "rack4";
    o.tag = "sas";
    o.time_scale = 30; // the 120-second check every 4 s
    o.prepare = prepare;
    return o;
}

class Sas : public ::testing::Test {
protected:
    explicit Sas(std::function<void(const std::string &)> prepare = sas_host::prepare) : s(options(prepare)) {}
    SimServer s;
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

// A RAID set announcing 16 entries for its two members and an enclosure whose
// additional element status carries no element indexes, from start-up.
class SasEdges : public Sas {
protected:
    SasEdges()
        : Sas([](const std::string &root) {
              sas_host::prepare(root);
              install(root, "mptctl_sas", "direct.sas",
                      "raid 0 type 1 status 0 capacity 285696 stripe 128 drive-count 16");
              install(root, "mpt2ctl", "expander.sas", sas_expected::expander_enclosure("no-eip"));
          })
    {
    }
};

TEST_F(SasEdges, NoGhostGrowthBaysKeptAndAPullBehindTheExpanderReported)
{
    using namespace sas_expected;
    // Over several checks (every 4 s): the same 15 rows, bays and box texts
    // of the enclosure included, and only drive 3's start-up trap.
    const SnmpAnswers want = drive_table(drives());
    for (int i = 0; i < 6; i++) {
        vtest::wait_until([&] { return poll(), false; }, 2000, 200);
        EXPECT_EQ(want, walk(drv_table)) << "sample " << i;
    }
    EXPECT_EQ(1u, sas_traps().size()) << vtest::read_file(s.traps().log());

    // Drive b05 (row 2.6, bay 5) pulled from behind the expander of the
    // adapter without RAID sets: one trap with its missing status.
    install(s.root(), "mpt2ctl", "expander.sas",
            expander_enclosure("no-eip") + "disk b05 5000C50056780005 vendor \"ORVA\" model \"EG0600FBDSR\" "
                                           "firmware \"HPD4\" serial \"EA005XYZ\" blocks 1172123568 rpm 10000 absent");
    ASSERT_TRUE(vtest::wait_until([&] { return poll(), sas_traps().size() >= 2; }, 40000, 200))
        << vtest::read_file(s.traps().log());
    std::vector<Drive> ds = drives();
    Drive pulled = ds[7];
    ASSERT_EQ(6, pulled.index);
    pulled.status = 6;
    pulled.condition = 4;
    SnmpAnswers trap = trap_bindings(pulled, 4);
    trap[3] = {hba_table + ".1.2.2", "STRING", "Slot 0"};
    EXPECT_EQ(trap, after_uptime(sas_traps()[1]));
    ds[7] = pulled;
    EXPECT_EQ(drive_table(ds), walk(drv_table));
}

// rack4 as it stands: its SAS adapter's drive cage, the collector's listings
// and the drives' pass-through data.
class SasRack4 : public Sas {
protected:
    SasRack4() : Sas(nullptr) {}
};

TEST_F(SasRack4, DeviceNodesAndTemperaturesSteadyUnderBackToBackWalks)
{
    using namespace sas_expected;
    const std::string col = drv_table + ".1.";
    const struct {
        const char *index, *node;
        int temp, threshold;
    } drives[] = {{"1.2", "naa.5000c5009a3b0003", 32, 60},
                  {"1.3", "naa.5000c5009a3b0007", 34, 60},
                  {"1.4", "t10.ATA_____MB2000GCWDA_____________________Z1X2C3V4", 30, 55}};
    SnmpAnswers want;
    for (int c : {13, 26, 27})
        for (const auto &d : drives) {
            std::string oid = col + std::to_string(c) + "." + d.index;
            if (c == 13)
                want.push_back({oid, "STRING", std::string("/vmfs/devices/disks/") + d.node});
            else
                want.push_back({oid, "Gauge32", std::to_string(c == 26 ? d.temp : d.threshold)});
        }
    const auto sample = [&] {
        SnmpAnswers got;
        for (int c : {13, 26, 27}) {
            SnmpAnswers part = walk(col + std::to_string(c));
            got.insert(got.end(), part.begin(), part.end());
        }
        return got;
    };
    // The first refresh runs before the collector's first listing.
    if (!vtest::wait_until([&] { return sample() == want; }, 30000, 200)) {
        EXPECT_EQ(want, sample());
        FAIL() << "no device nodes and temperatures";
    }
    // Back-to-back walks for 20 s, five periods of the refresh and the check.
    int samples = 0;
    vtest::wait_until([&] {
        EXPECT_EQ(want, sample()) << "sample " << samples;
        samples++;
        return false;
    }, 20000, 50);
    EXPECT_GE(samples, 20);
    EXPECT_TRUE(sas_traps().empty()) << vtest::read_file(s.traps().log());
}

} // namespace
