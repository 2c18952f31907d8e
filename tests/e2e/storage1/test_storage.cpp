// veskhelper on rack5 (two SATA disks, two NVMe disks, the dual-microSD boot
// device): the storage tables walked through snmpd, compared with the tables
// derived by hand from the fixtures, and the traps that changes of the
// simulated devices raise, at snmptrapd.
#include "ide_expected.h"
#include "nvme_expected.h"
#include "pci_expected.h"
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

// Ten PCI functions: the management processor with the generation-4
// subsystem ids the agent requires, the embedded SATA, USB and other
// functions, a two-function network adapter in slot 1 (bus 0x13), the
// software-RAID controller and the two NVMe drives of bays 1 and 2.
const pci_expected::Fn kPciFunctions[] = {
    {"00:11.5", 0x8086, 0xa1d2, 0x1590, 0x00eb, 0x0106, 0x01, 0x09, 11, "Lewisburg SSATA Controller [AHCI mode]", "vmhba0"},
    {"00:14.0", 0x8086, 0xa1af, 0x1590, 0x00eb, 0x0c03, 0x30, 0x09, 16, "USB 3.0 xHCI Controller"},
    {"00:16.3", 0x8086, 0xa1bd, 0x1590, 0x00eb, 0x0700, 0x02, 0x09, 19, "KT Redirection"},
    {"00:1f.5", 0x8086, 0xa1a4, 0x1590, 0x00eb, 0x0c05, 0x00, 0x09, 0, "SMBus Controller"},
    {"01:00.2", 0x103c, 0x3307, 0x103c, 0x3381, 0x0880, 0x00, 0x06, 0, "Management Processor"},
    {"13:00.0", 0x14e4, 0x1657, 0x0e11, 0x22be, 0x0200, 0x00, 0x01, 32, "NetXtreme BCM5719 Gigabit Ethernet"},
    {"13:00.1", 0x14e4, 0x1657, 0x0e11, 0x22be, 0x0200, 0x00, 0x01, 33, "NetXtreme BCM5719 Gigabit Ethernet"},
    {"5e:00.0", 0x103c, 0x193f, 0x103c, 0x00e4, 0x0104, 0x00, 0x01, 40, "Software RAID"},
    {"af:00.0", 0x144d, 0xa822, 0x1590, 0x00f1, 0x0108, 0x02, 0x00, 44, "NVMe SSD Controller", "vmhba8", "NVMe Drive Bay 1"},
    {"b0:00.0", 0x144d, 0xa822, 0x1590, 0x00f1, 0x0108, 0x02, 0x00, 45, "NVMe SSD Controller", "vmhba9", "NVMe Drive Bay 2"},
};

class Storage : public ::testing::Test {
protected:
    SimServer s{[] {
        SimOptions o;
        o.host = "rack5";
        o.tag = "storage1";
        o.time_scale = 60; // one minute of the agent takes one second
        // The agent serves the generation-4 line: rack5's management
        // processor shows that generation's subsystem ids.
        // Its PCI listing is the one below.
        o.prepare = [](const std::string &root) {
            std::string listing;
            for (auto &f : kPciFunctions)
                listing += pci_expected::listing_record(f);
            vtest::write_file(root + "/sim/cmd/localcli/hardware_pci_list.out", listing);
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
        ASSERT_TRUE(s.wait_agent_initialized()) << vtest::read_file(s.product_log("veskhelper"));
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
    // Status entries: the SCSI module {1, 2, 1, 43} at 5, the host module
    // {1, 2, 1, 35} at 11, the IDE module {1, 2, 1, 9} at 14, the Fibre
    // Channel module {1, 2, 1, 34} at 16, the NIC module {1, 2, 1, 45} at 18;
    // health bytes 10 (SCSI), 12 (IDE), 13 (Fibre Channel) and 14 (NIC) 2.
    std::string status(80, '\0'), health(64, '\0');
    status.replace(20, 4, std::string("\x01\x02\x01\x2b", 4));
    status.replace(44, 4, std::string("\x01\x02\x01\x23", 4));
    status.replace(56, 4, std::string("\x01\x02\x01\x09", 4));
    status.replace(64, 4, std::string("\x01\x02\x01\x22", 4));
    status.replace(72, 4, std::string("\x01\x02\x01\x2d", 4));
    for (int byte : {10, 12, 13, 14})
        health[byte] = 2;
    EXPECT_EQ(vtest::snmp_query("snmpget", s.snmpd().peer(),
                                {".1.3.6.1.4.1.232.11.2.10.1.0", ".1.3.6.1.4.1.232.11.2.10.7.0"}),
              (SnmpAnswers{{".1.3.6.1.4.1.232.11.2.10.1.0", "STRING", status},
                           {".1.3.6.1.4.1.232.11.2.10.7.0", "STRING", health}}));
}

TEST_F(Storage, PciSlotAndFunctionTables)
{
    using namespace pci_expected;
    // Names from rack5's PCI-ID files (the NVMe drives by their subsystem
    // line 1590:00f1); slots, widths and types from its
    // SMBIOS slot records: slot 1 (bus 0x13) x16 type 0xB6, the NVMe bays 12
    // and 13 (type 0xB1, no "PCI" in their designation: width 2), and the
    // free slot 6 at bus 0xFF, devfn 0xFF. Functions other than 0 get no slot
    // row unless SATA (subclass 6) or the software-RAID controller.
    const std::vector<SlotRowFacts> slots = {
        {"0.17.5.0", 0, 17, 0, "8086A1D2", "C620 Series Chipset Family SSATA Controller [AHCI mode]", 2, 0, 2, 1},
        {"0.20.0.0", 0, 20, 0, "8086A1AF", "C620 Series Chipset Family USB 3.0 xHCI Controller", 2, 0, 2, 1},
        {"19.0.0.1", 19, 0, 1, "14E41657", "NetXtreme BCM5719 Gigabit Ethernet PCIe", 11, 0, 6, 1},
        {"94.0.0.0", 94, 0, 0, "103C193F", "Embedded SR100 Software RAID", 2, 0, 2, 1},
        {"175.0.0.12", 175, 0, 12, "144DA822", "NVMe 1.6TB Mixed Use SFF SSD", 2, 0, 6, 1},
        {"176.0.0.13", 176, 0, 13, "144DA822", "NVMe 1.6TB Mixed Use SFF SSD", 2, 0, 6, 1},
        {"255.31.7.6", 255, 31, 6, kFree, "(Empty)", 11, 2, 6, 2},
    };
    const std::vector<FunctFacts> functs = {
        {"0.17.5", std::string("\x01\x06\x01", 3), "SATA Contrller", 0xa1d2, 0x8086, 9, 11},
        {"0.20.0", std::string("\x30\x03\x0c", 3), "USB Controller", 0xa1af, 0x8086, 9, 16},
        {"0.22.3", std::string("\x02\x00\x07", 3), "Other", 0xa1bd, 0x8086, 9, 19},
        {"0.31.5", std::string("\x00\x05\x0c", 3), "Serial Bus Controller", 0xa1a4, 0x8086, 9, 0},
        {"1.0.2", std::string("\x00\x80\x08", 3), "Base System Peripheral", 0x3307, 0x103c, 6, 0},
        {"19.0.0", std::string("\x00\x00\x02", 3), "Ethernet Controller", 0x22be, 0x0e11, 1, 32},
        {"19.0.1", std::string("\x00\x00\x02", 3), "Ethernet Controller", 0x22be, 0x0e11, 1, 33},
        {"94.0.0", std::string("\x00\x04\x01", 3), "RAID Controller", 0x193f, 0x103c, 1, 40},
        {"175.0.0", std::string("\x02\x08\x01", 3), "SSD Controller", 0xa822, 0x144d, 0, 44},
        {"176.0.0", std::string("\x02\x08\x01", 3), "SSD Controller", 0xa822, 0x144d, 0, 45},
    };
    SnmpAnswers want = slot_table(slots), f = funct_rows(functs);
    want.insert(want.end(), f.begin(), f.end());
    EXPECT_EQ(walk(".1.3.6.1.4.1.232.1.2.13"), want);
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
