// veskhelper on rack5 (two SATA disks, two NVMe disks, the dual-microSD boot
// device): the storage tables walked through snmpd, compared with the tables
// derived by hand from the fixtures, and the traps that changes of the
// simulated devices raise, at snmptrapd.
#include "ide_expected.h"
#include "nvme_expected.h"
#include "sim_server.h"
#include "usb_expected.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

using vesk_e2e::json;
using vesk_e2e::SimOptions;
using vesk_e2e::SimServer;
using vtest::SnmpAnswers;

const std::vector<std::string> kEnv = {"VESK_UNAME_SYSNAME=VMkernel", "VESK_UNAME_RELEASE=6.7.0",
                                       "VESK_UNAME_VERSION=#1 SMP Release build-17700523",
                                       std::string("VESK_DEVSIM=") + DEVSIM_LIB};

class Storage : public ::testing::Test {
protected:
    SimServer s{[] {
        SimOptions o;
        o.host = "rack5";
        o.tag = "storage1";
        o.time_scale = 60; // one minute of the agent takes one second
        // The agent serves the generation-4 line: rack5's management
        // processor shows that generation's subsystem ids.
        o.prepare = [](const std::string &root) {
            const std::string f = root + "/sim/cmd/localcli/hardware_pci_list.out";
            std::string text = vtest::read_file(f);
            const std::string gen5 = "   Device ID: 0x3307\n   SubVendor ID: 0x1590\n   SubDevice ID: 0x00e4\n";
            size_t at = text.find(gen5);
            ASSERT_NE(at, std::string::npos);
            text.replace(at, gen5.size(), "   Device ID: 0x3307\n   SubVendor ID: 0x103c\n   SubDevice ID: 0x3381\n");
            vtest::write_file(f, text);
        };
        return o;
    }()};
    vtest::Proc *agent = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(s.start()) << s.error();
        agent = &s.start_product({VESKHELPER, "-f"}, kEnv);
        ASSERT_GE(s.wait_journal([](const json &j) { return j.value("dir", "") == "in" && j.value("pdu", 0) == 3; },
                                 20000), 0)
            << "no AgentX Register\n" << vtest::read_file(s.product_log("veskhelper"))
            << vtest::read_file(s.syslog_path());
    }
    void TearDown() override
    {
        // The collector and recorder stop on their own SIGTERM.
        for (pid_t p : s.pids())
            if (p != agent->pid() && std::string(vtest::read_file("/proc/" + std::to_string(p) + "/comm")).find("vesk-") == 0)
                kill(p, SIGTERM);
    }
    SnmpAnswers walk(const std::string &root) { return vtest::snmp_query("snmpwalk", s.snmpd().peer(), {root}); }
    // Walks ROOT until it answers WANT (the collector and the checks run on
    // their own timers); each request also turns the main loop.
    bool walk_until(const std::string &root, const SnmpAnswers &want, SnmpAnswers *got, int ms = 30000)
    {
        return vtest::wait_until([&] { return (*got = walk(root)) == want; }, ms, 200);
    }
    // The traps with snmpTrapOID.0 under enterprises.232.0 received so far,
    // as their bindings after sysUpTime.0.
    std::vector<SnmpAnswers> enterprise_traps()
    {
        std::vector<SnmpAnswers> out;
        for (auto &t : s.traps().traps()) {
            if (vtest::trap_oid(t).rfind(".1.3.6.1.4.1.232.0.", 0) != 0)
                continue;
            SnmpAnswers b = vtest::parse_trap_bindings(t);
            if (!b.empty() && b[0].oid == ".1.3.6.1.2.1.1.3.0")
                b.erase(b.begin());
            out.push_back(b);
        }
        return out;
    }
    bool traps_until(size_t n, int ms = 30000)
    {
        return vtest::wait_until([&] {
            std::string out;
            s.snmpget({".1.3.6.1.4.1.232.14.1.1.0"}, &out); // turns the main loop
            return enterprise_traps().size() >= n;
        }, ms, 200);
    }
};

TEST_F(Storage, TablesAndStatusSlots)
{
    SnmpAnswers got;
    EXPECT_TRUE(walk_until(ide_expected::kRoot, ide_expected::whole_module(2, {ide_expected::kHddFacts,
                                                                                ide_expected::kSsdFacts}), &got))
        << ::testing::PrintToString(got);
    EXPECT_TRUE(walk_until(".1.3.6.1.4.1.232.1.2.23",
                           nvme_expected::pcie_module({nvme_expected::kBay1, nvme_expected::kBay2}, 2), &got))
        << ::testing::PrintToString(got);
    EXPECT_TRUE(walk_until(".1.3.6.1.4.1.232.1.2.15", usb_expected::row(usb_expected::kHealthy), &got))
        << ::testing::PrintToString(got);
    // Status entries: the host module {1, 2, 1, 35} at 11, the IDE module
    // {1, 2, 1, 9} at 14; health byte 12 (IDE) 2.
    std::string status(80, '\0'), health(64, '\0');
    status.replace(44, 4, std::string("\x01\x02\x01\x23", 4));
    status.replace(56, 4, std::string("\x01\x02\x01\x09", 4));
    health[12] = 2;
    EXPECT_EQ(vtest::snmp_query("snmpget", s.snmpd().peer(),
                                {".1.3.6.1.4.1.232.11.2.10.1.0", ".1.3.6.1.4.1.232.11.2.10.7.0"}),
              (SnmpAnswers{{".1.3.6.1.4.1.232.11.2.10.1.0", "STRING", status},
                           {".1.3.6.1.4.1.232.11.2.10.7.0", "STRING", health}}));
}

TEST_F(Storage, DeviceChangesRaiseTheirTraps)
{
    SnmpAnswers got;
    ASSERT_TRUE(walk_until(ide_expected::kRoot, ide_expected::whole_module(2, {ide_expected::kHddFacts,
                                                                                ide_expected::kSsdFacts}), &got))
        << ::testing::PrintToString(got);
    ASSERT_TRUE(walk_until(".1.3.6.1.4.1.232.1.2.15", usb_expected::row(usb_expected::kHealthy), &got));
    ASSERT_TRUE(enterprise_traps().empty());

    // The rotating disk's path goes dead: trap 14004 with status 4, flags 16.
    const std::string paths = s.path("/sim/cmd/localcli/storage_core_path_list.out");
    std::string text = vtest::read_file(paths);
    text.replace(text.find("State: active"), 13, "State: dead  ");
    vtest::write_file(paths, text);
    ASSERT_TRUE(traps_until(1)) << vtest::read_file(s.traps().log());
    SnmpAnswers ide = ide_expected::trap_bindings(ide_expected::kHddFacts, 4);
    ide.insert(ide.begin(), {".1.3.6.1.6.3.1.1.4.1.0", "OID", ".1.3.6.1.4.1.232.0.14004"});
    EXPECT_EQ(enterprise_traps()[0], ide);

    // The first NVMe disk one degree over its threshold: 1017 and 1015.
    const std::string bay1 = s.path("/sim/nvme/vmhba8.nvme");
    const std::string bay1_data = vtest::read_file(bay1);
    vtest::write_file(bay1, bay1_data + "temperature 71\n");
    ASSERT_TRUE(traps_until(3)) << vtest::read_file(s.traps().log());
    nvme_expected::DiskFacts hot = nvme_expected::kBay1;
    hot.temp = 71, hot.cond = 3;
    EXPECT_EQ(enterprise_traps()[1], nvme_expected::trap(1017, hot));
    EXPECT_EQ(enterprise_traps()[2], nvme_expected::trap(1015, hot));

    // New records in the boot device's log: 1010, 1012, 1013, 1014.
    const std::string dump = s.path("/sim/cmd/dd/if__vmfs_devices_disks_mpx.vmhba32_C0_T0_L1_bs_512_count_128.out");
    vtest::write_file(dump, vtest::read_file(dump) + usb_expected::kNewEvents);
    ASSERT_TRUE(traps_until(7)) << vtest::read_file(s.traps().log());
    std::vector<SnmpAnswers> all = enterprise_traps();
    EXPECT_EQ(std::vector<SnmpAnswers>(all.begin() + 3, all.begin() + 7), usb_expected::all_four_traps());

    // Nothing more while nothing changes: the disk stays dead, the NVMe disk
    // hot, the log is read again.
    sleep(4);
    std::string out;
    for (int i = 0; i < 20; i++)
        s.snmpget({".1.3.6.1.4.1.232.14.1.1.0"}, &out);
    EXPECT_EQ(enterprise_traps().size(), 7u) << vtest::read_file(s.traps().log());
}

} // namespace
