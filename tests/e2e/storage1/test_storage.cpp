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
#include <functional>
#include <sys/wait.h>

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

const std::string kDump = "/sim/cmd/dd/if__vmfs_devices_disks_mpx.vmhba32_C0_T0_L1_bs_512_count_128.out";
const std::string kStamp = "/opt/vesk/veskusb-tstamp.txt";

class StorageBase : public ::testing::Test {
protected:
    // EXTRA changes the copied host after the PCI listing is written.
    explicit StorageBase(const std::function<void(const std::string &)> &extra)
        : s([&] {
              SimOptions o;
              o.host = "rack5";
              o.tag = "storage1";
              o.time_scale = 60; // one minute of the agent takes one second
              // The agent serves the generation-4 line: rack5's management
              // processor shows that generation's subsystem ids.
              // Its PCI listing is the one below.
              o.prepare = [extra](const std::string &root) {
                  std::string listing;
                  for (auto &f : kPciFunctions)
                      listing += pci_expected::listing_record(f);
                  vtest::write_file(root + "/sim/cmd/localcli/hardware_pci_list.out", listing);
                  if (extra)
                      extra(root);
              };
              return o;
          }())
    {
    }
    SimServer s;
    vtest::Proc *agent = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(s.start()) << s.error();
        start_agent();
    }
    void start_agent()
    {
        const size_t from = s.journal().size();
        agent = &s.start_product({VESKHELPER, "-f"}, kEnv);
        ASSERT_GE(s.wait_journal([](const json &j) { return j.value("dir", "") == "in" && j.value("pdu", 0) == 3; },
                                 20000, from), 0)
            << "no AgentX Register\n" << vtest::read_file(s.product_log("veskhelper"))
            << vtest::read_file(s.syslog_path());
        ASSERT_TRUE(s.wait_agent_initialized()) << vtest::read_file(s.product_log("veskhelper"));
    }
    void TearDown() override { stop_helpers(); }
    // The collector and recorder stop on their own SIGTERM.
    void stop_helpers()
    {
        for (pid_t p : s.pids())
            if (p != agent->pid() && std::string(vtest::read_file("/proc/" + std::to_string(p) + "/comm")).find("vesk-") == 0)
                kill(p, SIGTERM);
    }
    // Stops the agent and its helper processes, as a restart of the agent does.
    void stop_agent()
    {
        std::vector<pid_t> helpers;
        for (pid_t p : s.pids())
            if (p != agent->pid() && std::string(vtest::read_file("/proc/" + std::to_string(p) + "/comm")).find("vesk-") == 0)
                helpers.push_back(p);
        agent->stop();
        for (pid_t p : helpers)
            kill(p, SIGTERM);
        // Orphaned by the agent they are this process's children (it is their
        // subreaper): reaped here.
        ASSERT_TRUE(vtest::wait_until([&] {
            for (pid_t &p : helpers) {
                int st;
                if (p > 0 && (waitpid(p, &st, WNOHANG) == p || kill(p, 0) != 0))
                    p = -1;
            }
            for (pid_t p : helpers)
                if (p > 0)
                    return false;
            return true;
        }, 10000, 50));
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
    // Waits until PRED holds, turning the main loop meanwhile.
    bool turning_until(const std::function<bool()> &pred, int ms = 30000)
    {
        return vtest::wait_until([&] {
            std::string out;
            s.snmpget({".1.3.6.1.4.1.232.14.1.1.0"}, &out);
            return pred();
        }, ms, 50);
    }
    // Waits until the agent has read a dump of the boot device's log that
    // contains TEXT: the collector's dump is seen with it, then gone.
    bool log_read_with(const std::string &text)
    {
        bool seen = false;
        return turning_until([&] {
            const std::string dump = vtest::read_file(s.path("/tmp/vesk-usb3.txt"));
            if (dump.find(text) != std::string::npos)
                seen = true;
            return seen && dump.empty();
        });
    }
    bool stamp_is(const std::string &stamp)
    {
        return turning_until([&] { return vtest::read_file(s.path(kStamp)) == stamp; });
    }
};

class Storage : public StorageBase {
protected:
    Storage() : StorageBase({}) {}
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
    // The first AgentX Register is one module's: wait for this one's.
    SnmpAnswers got;
    EXPECT_TRUE(walk_until(".1.3.6.1.4.1.232.1.2.13", want, &got)) << ::testing::PrintToString(got);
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


TEST_F(Storage, NewSessionRecordIsReportedOnceAfterARestart)
{
    SnmpAnswers got;
    ASSERT_TRUE(walk_until(".1.3.6.1.4.1.232.1.2.15", usb_expected::row(usb_expected::kHealthy), &got));
    ASSERT_TRUE(stamp_is("2026:12:26:23:50:02:"));
    // The device starts a new session: the running agent collects none of
    // it (the newest record is of another session) and keeps the stamp of
    // what it handled.
    vtest::write_file(s.path(kDump), vtest::read_file(s.path(kDump)) + usb_expected::kNewSession);
    ASSERT_TRUE(log_read_with("Redundancy regained"));
    EXPECT_EQ(vtest::read_file(s.path(kStamp)), "2026:12:26:23:50:02:");
    EXPECT_TRUE(enterprise_traps().empty());
    // After a restart the new session's records are newer than the stamp:
    // trap 1013 once.
    stop_agent();
    start_agent();
    ASSERT_TRUE(traps_until(1)) << vtest::read_file(s.traps().log());
    EXPECT_EQ(enterprise_traps(), (std::vector<SnmpAnswers>{usb_expected::trap(1013, 2, {})}));
    ASSERT_TRUE(stamp_is("2026:12:27:00:06:00:"));
    // Another restart reports nothing again.
    stop_agent();
    start_agent();
    ASSERT_TRUE(log_read_with("Redundancy regained"));
    ASSERT_TRUE(log_read_with("Redundancy regained")) << "a later pass too";
    EXPECT_EQ(enterprise_traps().size(), 1u) << vtest::read_file(s.traps().log());
    EXPECT_TRUE(walk_until(".1.3.6.1.4.1.232.1.2.15", usb_expected::row(usb_expected::kHealthy), &got))
        << ::testing::PrintToString(got);
}

TEST_F(Storage, CountAboveTheByteRepeatedSendsOneTrap)
{
    SnmpAnswers got;
    ASSERT_TRUE(walk_until(".1.3.6.1.4.1.232.1.2.15", usb_expected::row(usb_expected::kHealthy), &got));
    ASSERT_TRUE(stamp_is("2026:12:26:23:50:02:"));
    // 300 and then 301 read errors on card 0: kept as 255, one trap 1010.
    const std::string base = vtest::read_file(s.path(kDump));
    const std::string more = "2026:12:26:23:55:00:3:USB Transfer Error (0) WriteErrors = 0 ReadErrors = 300\n"
                             "2026:12:26:23:56:00:3:USB Transfer Error (0) WriteErrors = 0 ReadErrors = 301\n";
    vtest::write_file(s.path(kDump), base + more);
    ASSERT_TRUE(traps_until(1)) << vtest::read_file(s.traps().log());
    using usb_expected::col;
    const SnmpAnswers t1010 = usb_expected::trap(1010, 2, {{col(13), "STRING", std::string("\xff\x00", 2)},
                                                           {col(15), "STRING", "\x0c\x0c"},
                                                           {col(20), "INTEGER", "1"}});
    // A later record of 400: the stored 255 does not rise.
    vtest::write_file(s.path(kDump), base + more + "2026:12:26:23:57:00:3:USB Transfer Error (0) WriteErrors = 0 "
                                                   "ReadErrors = 400\n");
    ASSERT_TRUE(stamp_is("2026:12:26:23:57:00:"));
    ASSERT_TRUE(log_read_with("ReadErrors = 400")) << "a later pass too";
    EXPECT_EQ(enterprise_traps(), (std::vector<SnmpAnswers>{t1010})) << vtest::read_file(s.traps().log());
}

// rack5 with a third SATA disk listed between its two.
class ThreeDisks : public StorageBase {
protected:
    ThreeDisks()
        : StorageBase([](const std::string &root) {
              const std::string cmd = root + "/sim/cmd/localcli/";
              vtest::write_file(cmd + "storage_core_device_list.out",
                                ide_expected::with_middle_disk_devices(vtest::read_file(cmd + "storage_core_device_list.out")));
              vtest::write_file(cmd + "storage_core_path_list.out",
                                ide_expected::with_middle_disk_paths(vtest::read_file(cmd + "storage_core_path_list.out")));
              vtest::write_file(cmd + "storage_core_device_smart_get_-d_" + ide_expected::kMid + ".out",
                                ide_expected::mid_smart_listing());
          })
    {
    }
};

TEST_F(ThreeDisks, MiddleDiskLeavesAndEachRowStaysOneDisk)
{
    using namespace ide_expected;
    const DiskFacts ssd3 = as_disk(kSsdFacts, 3);
    SnmpAnswers got;
    ASSERT_TRUE(walk_until(kRoot, whole_module(2, {kHddFacts, kMidFacts, ssd3}), &got)) << ::testing::PrintToString(got);

    // The middle disk leaves while the SSD warms up: the SSD's row 3 takes
    // its new temperature, row 2 keeps the gone disk's last values, no trap.
    const std::string cmd = s.path("/sim/cmd/localcli/");
    vtest::write_file(cmd + "storage_core_device_list.out",
                      without_block(vtest::read_file(cmd + "storage_core_device_list.out"), kMid));
    vtest::write_file(cmd + "storage_core_path_list.out",
                      without_block(vtest::read_file(cmd + "storage_core_path_list.out"), "sata.vmhba0-sata.0:2-" + kMid));
    const std::string ssd_data = s.path("/sim/disks/" + kSsd + ".disk");
    vtest::write_file(ssd_data, vtest::read_file(ssd_data) + "temperature 33\n");
    DiskFacts warm = ssd3;
    warm.temp = "33";
    EXPECT_TRUE(walk_until(kRoot, whole_module(2, {kHddFacts, kMidFacts, warm}), &got)) << ::testing::PrintToString(got);
    EXPECT_TRUE(enterprise_traps().empty()) << vtest::read_file(s.traps().log());

    // The SSD's path goes dead: trap 14004 carries the SSD's own identity
    // at its row 3.
    const std::string paths = cmd + "storage_core_path_list.out";
    std::string text = vtest::read_file(paths);
    const size_t at = text.find("State: active", text.find("sata.vmhba0-sata.0:1-" + kSsd));
    text.replace(at, 13, "State: dead  ");
    vtest::write_file(paths, text);
    ASSERT_TRUE(traps_until(1)) << vtest::read_file(s.traps().log());
    warm.status = 4;
    SnmpAnswers want = trap_bindings(warm, 4);
    want.insert(want.begin(), {".1.3.6.1.6.3.1.1.4.1.0", "OID", ".1.3.6.1.4.1.232.0.14004"});
    EXPECT_EQ(enterprise_traps(), (std::vector<SnmpAnswers>{want}));
}

} // namespace
