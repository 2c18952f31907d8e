// The USB boot device in process over the rack5 fixture host: detection from
// the storage device list and the USB device listing, the USB port table,
// the event log's start-up information and its traps 1010 to 1014.
#include "mib_harness.h"
#include "vtest.h"

#include "collector.h"
#include "vesk_util.h"
#include "ztkSe.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

using vtest::SnmpAnswers;

namespace {

const std::string kRow = ".1.3.6.1.4.1.232.1.2.15.1.1";
const std::string kDumpFixture =
    "/sim/cmd/dd/if__vmfs_devices_disks_mpx.vmhba32_C0_T0_L1_bs_512_count_128.out";

struct Host {
    vtest::TempDir root{"usb"};
    Host()
    {
        vtest::copy_tree(vtest::source_dir() + "/sim/host/hosts/rack5", root.path());
        setenv("VESK_ROOT", root.path().c_str(), 1);
        setenv("VESK_TIME_SCALE", "600", 1);
        vesk_reset_settings_for_tests();
        // What the collector leaves at start-up: the device list and one dump.
        vtest::write_file(path(VESK_USB1_FILE), vtest::read_file(path("/sim/cmd/localcli/storage_core_device_list.out")));
        dump(vtest::read_file(path(kDumpFixture)));
    }
    std::string path(const std::string &abs) const { return root / abs.substr(1); }
    void dump(const std::string &log) const
    {
        vtest::write_file(path(VESK_USB3_FILE), log);
        vtest::write_file(path(VESK_USB_DONE), "");
    }
    void start_agent() const
    {
        netsnmp_arch_usb_init();
        mibharness::start_agent(root / "agent");
        mibharness::take_traps();
        init_ztkSeUSBPortTable();
    }
};

struct UsbFacts {
    std::string read, write, read_limit, write_limit, present;
    int count, status, failed, last_error;
};

// The boot LUN of the storage list, the model and serial of the USB listing
// (vendor 03f0, product 0f51), part number and firmware of the latest
// session (3) of the log, both cards' limits (write 10, read 12).
SnmpAnswers row(const UsbFacts &f)
{
    auto c = [](int col) { return kRow + "." + std::to_string(col) + ".1"; };
    return {
        {c(1), "INTEGER", "1"},
        {c(2), "INTEGER", "2"},
        {c(3), "STRING", ""},
        {c(4), "INTEGER", "3"},
        {c(5), "STRING", "/vmfs/devices/disks/mpx.vmhba32:C0:T0:L0"},
        {c(6), "INTEGER", "30436"},
        {c(7), "STRING", "Orva"},
        {c(8), "STRING", "Orva Dual microSD"},
        {c(9), "STRING", "1.10"},
        {c(10), "STRING", "02660A0117"},
        {c(11), "STRING", "876543-B21"},
        {c(12), "INTEGER", std::to_string(f.count)},
        {c(13), "STRING", f.read},
        {c(14), "STRING", f.write},
        {c(15), "STRING", f.read_limit},
        {c(16), "STRING", f.write_limit},
        {c(17), "INTEGER", std::to_string(f.status)},
        {c(18), "INTEGER", "1"},
        {c(19), "INTEGER", std::to_string(f.failed)},
        {c(20), "INTEGER", std::to_string(f.last_error)},
        {c(21), "INTEGER", "3"},
        {c(22), "STRING", f.present},
    };
}

const std::string Z(2, '\0');
const UsbFacts kHealthy = {Z, Z, "\x0c\x0c", "\x0a\x0a", "\x01\x01", 2, 2, -1, -1};

// Trap TRAP with the device record's values at the time: the common
// bindings, then the trap's own.
SnmpAnswers trap(int trap, int status, const SnmpAnswers &own)
{
    char host[256] = "";
    gethostname(host, sizeof host - 1);
    auto c = [](int col) { return kRow + "." + std::to_string(col) + ".1"; };
    SnmpAnswers t = {
        {".1.3.6.1.6.3.1.1.4.1.0", "OID", ".1.3.6.1.4.1.232.0." + std::to_string(trap)},
        {".1.3.6.1.2.1.1.5.0", "STRING", host},
        {".1.3.6.1.4.1.232.11.2.11.1.0", "INTEGER", std::to_string((status & 7) << 2)},
        {c(1), "INTEGER", "1"},
        {c(5), "STRING", "/vmfs/devices/disks/mpx.vmhba32:C0:T0:L0"},
        {c(8), "STRING", "Orva Dual microSD"},
        {c(9), "STRING", "1.10"},
        {c(10), "STRING", "02660A0117"},
        {c(11), "STRING", "876543-B21"},
    };
    t.insert(t.end(), own.begin(), own.end());
    t.push_back({".1.3.6.1.6.3.1.1.4.3.0", "OID", ".1.3.6.1.4.1.232"});
    return t;
}

std::string col(int c) { return kRow + "." + std::to_string(c) + ".1"; }

const char *const kNewEvents = "2026:12:26:23:55:00:3:USB Transfer Error (1) WriteErrors = 0 ReadErrors = 2\n"
                               "2026:12:26:23:56:00:3:Redundancy lost, active card SD0\n"
                               "2026:12:26:23:57:00:3:Redundancy regained\n"
                               "2026:12:26:23:58:00:3:Card Sync Failed\n";

std::vector<SnmpAnswers> all_four_traps()
{
    return {
        trap(1010, 2, {{col(13), "STRING", std::string("\x00\x02", 2)}, {col(15), "STRING", "\x0c\x0c"},
                       {col(20), "INTEGER", "2"}}),
        trap(1012, 3, {{col(19), "INTEGER", "2"}}),
        trap(1013, 2, {}),
        trap(1014, 2, {}),
    };
}

void usb_step()
{
    usleep(150 * 1000);
    check_usb_device_events();
}

TEST(UsbBootDevice, RowAtTheFirstLoad)
{
    Host h;
    h.start_agent();
    EXPECT_EQ(vtest::read_file(h.path(VESK_USBDEVNAME_FILE)), "/vmfs/devices/disks/mpx.vmhba32:C0:T0:L1");
    mibharness::expect_module(".1.3.6.1.4.1.232.1.2.15", row(kHealthy));
    EXPECT_EQ(vtest::read_file(h.path("/opt/vesk/veskusb-tstamp.txt")), "2026:12:26:23:50:02:");
    EXPECT_FALSE(vtest::file_exists(h.path(VESK_USB_DONE)));
    EXPECT_FALSE(vtest::file_exists(h.path(VESK_USB3_FILE)));
    EXPECT_TRUE(mibharness::take_traps().empty());
    EXPECT_EQ(mibharness::get({kRow + ".23.1", kRow + ".0.1"}),
              (SnmpAnswers{{kRow + ".23.1", "noSuchObject", ""}, {kRow + ".0.1", "noSuchObject", ""}}));
}

TEST(UsbBootDevice, NewEventsSendTheirTrapsOnce)
{
    Host h;
    h.start_agent();
    usb_step(); // the first pass: start-up information, no events
    ASSERT_TRUE(mibharness::take_traps().empty());
    const std::string log = vtest::read_file(h.path(kDumpFixture)) + kNewEvents;
    h.dump(log);
    usb_step();
    EXPECT_EQ(mibharness::take_traps(), all_four_traps());
    // The same log read again raises nothing new.
    h.dump(log);
    usb_step();
    EXPECT_TRUE(mibharness::take_traps().empty());
    EXPECT_EQ(vtest::read_file(h.path("/opt/vesk/veskusb-tstamp.txt")), "2026:12:26:23:58:00:");
    // A record whose count is not higher changes the last slot, no trap.
    h.dump(log + "2026:12:26:23:59:00:3:USB Transfer Error (0) WriteErrors = 0 ReadErrors = 0\n");
    usb_step();
    EXPECT_TRUE(mibharness::take_traps().empty());
    ASSERT_TRUE(mibharness::expire_cache(".1.3.6.1.4.1.232.1.2.15.1"));
    UsbFacts now = kHealthy;
    now.read = std::string("\x00\x02", 2), now.last_error = 1;
    EXPECT_EQ(mibharness::walk(kRow), row(now)) << "a fresh row copies the record";
}

TEST(UsbBootDevice, FirstRunAfterBootAndAfterARestart)
{
    // No time-stamp file: every event of the current session is reported.
    {
        Host h;
        h.dump(vtest::read_file(h.path(kDumpFixture)) + kNewEvents);
        h.start_agent();
        usb_step();
        EXPECT_EQ(mibharness::take_traps(), all_four_traps());
    }
    // After a restart only records newer than the stored time stamp.
    Host h;
    h.dump(vtest::read_file(h.path(kDumpFixture)) + kNewEvents);
    vtest::write_file(h.path("/opt/vesk/veskusb-tstamp.txt"), "2026:12:26:23:56:00:");
    netsnmp_arch_usb_init();
    read_Tembrel_error_log();
    std::vector<SnmpAnswers> later = all_four_traps();
    later.erase(later.begin(), later.begin() + 2);
    EXPECT_EQ(mibharness::take_traps(), later);
    EXPECT_EQ(usb_dev.ztkSeUSBPortDeviceReadErrorCount[1], 2) << "older records still apply";
}

TEST(UsbBootDevice, StartUpInformationOfTheLatestSession)
{
    Host h;
    const std::string ts = "2026:12:26:23:50:00:3:";
    const struct {
        const char *what;
        std::vector<std::string> records;
        int status, count, failed;
        std::string present;
    } cases[] = {
        {"both cards active, no system state", {"SD0 State Active", "SD1 State Active", "Error Status SD0 = (1, 1, 0, 0)",
                                                "Error Status SD1 = (1, 1, 0, 0)"}, 2, 2, -1, "\x01\x01"},
        {"one card not active", {"SD0 State Active", "SD1 State Failed", "Error Status SD0 = (1, 1, 0, 0)",
                                 "Error Status SD1 = (1, 1, 0, 0)"}, 3, 2, -1, "\x01\x01"},
        {"error status of card 0 only", {"System State Non-redundant Active", "Error Status SD0 = (1, 1, 0, 0)"},
         2, 1, 2, std::string("\x01\x00", 2)},
        {"no records", {}, 3, 0, 2, std::string(2, '\0')},
    };
    for (auto &c : cases) {
        std::string log;
        for (auto &r : c.records)
            log += ts + r + "\n";
        if (c.records.empty())
            log = std::string("\x01\x02\x00\x7f", 4); // nothing printable
        h.dump(log);
        netsnmp_arch_usb_init();
        read_Tembrel_error_log();
        EXPECT_EQ(usb_dev.ztkSeUSBPortDeviceStatus, c.status) << c.what;
        EXPECT_EQ(usb_dev.ztkSeUSBPortDeviceCount, c.count) << c.what;
        EXPECT_EQ(usb_dev.ztkSeUSBPortDeviceFailedSlot, c.failed) << c.what;
        EXPECT_EQ(std::string((const char *)usb_dev.ztkSeUSBPortDevicePresent, 2), c.present) << c.what;
    }
}

TEST(UsbBootDevice, ErrorCountsAreUnsignedAndSaturate)
{
    Host h;
    netsnmp_arch_usb_init();
    mibharness::start_agent(h.root / "agent");
    mibharness::take_traps();
    const std::string ts = "2026:12:26:23:50:00:3:";
    // A stored 200 is no negative number: 150 is no rise; 300 is kept as 255.
    h.dump(ts + "Error Status SD0 = (250, 250, 0, 200)\n" + ts + "Error Status SD1 = (250, 250, 300, 0)\n");
    read_Tembrel_error_log();
    EXPECT_EQ(usb_dev.ztkSeUSBPortDeviceReadErrorCount[0], 200);
    EXPECT_EQ(usb_dev.ztkSeUSBPortDeviceWriteErrorCount[1], 255);
    h.dump(ts + "Error Status SD1 = (250, 250, 300, 0)\n" +
           "2026:12:26:23:51:00:3:USB Transfer Error (0) WriteErrors = 0 ReadErrors = 150\n");
    read_Tembrel_error_log();
    EXPECT_TRUE(mibharness::take_traps().empty());
    EXPECT_EQ(usb_dev.ztkSeUSBPortDeviceReadErrorCount[0], 200);
    h.dump(ts + "Error Status SD1 = (250, 250, 300, 0)\n" +
           "2026:12:26:23:51:00:3:USB Transfer Error (0) WriteErrors = 0 ReadErrors = 150\n" +
           "2026:12:26:23:52:00:3:USB Transfer Error (0) WriteErrors = 0 ReadErrors = 400\n");
    read_Tembrel_error_log();
    EXPECT_EQ(usb_dev.ztkSeUSBPortDeviceReadErrorCount[0], 255);
    EXPECT_EQ(mibharness::take_traps().size(), 1u) << "trap 1010 for the rise";
}

TEST(UsbBootDevice, MissingUsbListing)
{
    // No USB device listing: model and serial empty, the row is there.
    Host h;
    unlink(h.path("/vmfs/devices/usbdevices").c_str());
    h.start_agent();
    SnmpAnswers got = mibharness::get({col(8), col(10)});
    EXPECT_EQ(got, (SnmpAnswers{{col(8), "STRING", ""}, {col(10), "STRING", ""}}));
}

TEST(UsbBootDevice, MissingStorageList)
{
    // No storage device list: no device, no row, no name file.
    Host h;
    unlink(h.path(VESK_USB1_FILE).c_str());
    h.start_agent();
    EXPECT_EQ(usb_dev_count, 0);
    EXPECT_TRUE(mibharness::walk(".1.3.6.1.4.1.232.1.2.15").empty());
    EXPECT_FALSE(vtest::file_exists(h.path(VESK_USBDEVNAME_FILE)));
}

TEST(UsbBootDevice, OnlyTheMakersDeviceIsTaken)
{
    Host h;
    // Another vendor's boot stick: no device.
    std::string list = vtest::read_file(h.path(VESK_USB1_FILE));
    for (size_t at; (at = list.find("Vendor: Orva")) != std::string::npos;)
        list.replace(at, 12, "Vendor: Kingfast");
    vtest::write_file(h.path(VESK_USB1_FILE), list);
    netsnmp_arch_usb_init();
    EXPECT_EQ(usb_dev_count, 0);
}

} // namespace
