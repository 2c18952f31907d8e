// The USB boot device in process over the rack5 fixture host: detection from
// the storage device list and the USB device listing, the USB port table,
// the event log's start-up information and its traps 1010 to 1014.
#include "usb_expected.h"
#include "mib_harness.h"
#include "vtest.h"

#include "collector.h"
#include "vesk_util.h"
#include "ztkSe.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

using vtest::SnmpAnswers;
using namespace usb_expected;

namespace {

// An absolute path as the host sees it. Host::path() must map it below the temporary root before
// it is read.
const std::string kDumpFixture =
    "/sim/cmd/dd/if__vmfs_devices_disks_mpx.vmhba32_C0_T0_L1_bs_512_count_128.out";

// Each Host works on its own copy of the rack5 tree, so a test may rewrite or delete files without
// touching the fixture. VESK_ROOT is process-wide, however: the Host built last decides where the
// code under test looks, so two must not be used side by side.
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
    // Drops the leading slash and joins the rest to the root: "/opt/vesk/x" becomes "opt/vesk/x"
    // below it. The argument must start with a slash; an empty string would make substr throw.
    std::string path(const std::string &abs) const { return root / abs.substr(1); }
    // Plays the collector: the log is written first and the empty done marker last, so the marker
    // never announces a log that is not there yet. The reader removes both files, so a test calls
    // this again before each pass that is to see a log.
    void dump(const std::string &log) const
    {
        vtest::write_file(path(VESK_USB3_FILE), log);
        vtest::write_file(path(VESK_USB_DONE), "");
    }
    // Detection runs first, so a test must change the device lists before calling this. Traps
    // pending after the agent's start are dropped before the table is set up; whatever arrives
    // later belongs to the test.
    void start_agent() const
    {
        netsnmp_arch_usb_init();
        mibharness::start_agent(root / "agent");
        mibharness::take_traps();
        init_ztkSeUSBPortTable();
    }
};

// Runs one event pass by hand after a short real-time wait. Its traps stay queued until
// take_traps() fetches and clears them.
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
    // Columns 23 and 0 lie just outside the table, so the answer is noSuchObject, not the
    // noSuchInstance of a missing row.
    EXPECT_EQ(mibharness::get({kRow + ".23.1", kRow + ".0.1"}),
              (SnmpAnswers{{kRow + ".23.1", "noSuchObject", ""}, {kRow + ".0.1", "noSuchObject", ""}}));
}

TEST(UsbBootDevice, NewEventsSendTheirTrapsOnce)
{
    Host h;
    h.start_agent();
    usb_step(); // the first pass: start-up information, no events
    ASSERT_TRUE(mibharness::take_traps().empty());
    // The log is cumulative: new records follow the old ones. Only the stored time stamp keeps the
    // old ones from being reported again.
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
    // Without expiry the walk could answer from the cached row and miss the changed record.
    ASSERT_TRUE(mibharness::expire_cache(".1.3.6.1.4.1.232.1.2.15.1"));
    UsbFacts now = kHealthy;
    // One byte per card: 0 read errors on card 0, 2 on card 1. The length is explicit because the
    // literal starts with a zero byte and would otherwise be empty. Cards count from 0 in the log
    // but from 1 in the row, so "(0)" gives last_error 1.
    now.read = std::string("\x00\x02", 2), now.last_error = 1;
    EXPECT_EQ(mibharness::walk(kRow), row(now)) << "a fresh row copies the record";
}

TEST(UsbBootDevice, FirstRunAfterBootAndAfterARestart)
{
    // No time-stamp file: every event of the current session is reported.
    {
        // The inner block ends this Host before the next one sets VESK_ROOT again.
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
    // Only detection and the log reader run here; the traps go to the agent started in the block
    // above.
    netsnmp_arch_usb_init();
    read_Tembrel_error_log();
    std::vector<SnmpAnswers> later = all_four_traps();
    // The stamp 23:56:00 covers the first two events, so their traps are not expected; the other
    // two remain.
    later.erase(later.begin(), later.begin() + 2);
    EXPECT_EQ(mibharness::take_traps(), later);
    EXPECT_EQ(usb_dev.ztkSeUSBPortDeviceReadErrorCount[1], 2) << "older records still apply";
}

TEST(UsbBootDevice, StartUpInformationOfTheLatestSession)
{
    Host h;
    const std::string ts = "2026:12:26:23:50:00:3:";
    // A card counts as present through its "Error Status" record, not its state record: in the
    // third case only SD0 has one, giving count 1 and bytes 1, 0. The failed slot is -1 when there
    // are records but no system state among them, and 2 when the log has no records at all.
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
        // The length 4 is needed because the third byte is zero and would cut the literal short.
        if (c.records.empty())
            log = std::string("\x01\x02\x00\x7f", 4); // nothing printable
        h.dump(log);
        // Repeated for each case because all share one Host: the last expects count 0 right after
        // a case that left 1.
        netsnmp_arch_usb_init();
        read_Tembrel_error_log();
        EXPECT_EQ(usb_dev.ztkSeUSBPortDeviceStatus, c.status) << c.what;
        EXPECT_EQ(usb_dev.ztkSeUSBPortDeviceCount, c.count) << c.what;
        EXPECT_EQ(usb_dev.ztkSeUSBPortDeviceFailedSlot, c.failed) << c.what;
        EXPECT_EQ(std::string((const char *)usb_dev.ztkSeUSBPortDevicePresent, 2), c.present) << c.what;
    }
}

// In "Error Status" the third number is the write count and the fourth the read count. Each is
// kept in one byte; read as signed, 200 would be -56 and a later 150 would wrongly look like a
// rise.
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
    // SD0 has no status record here, so its 200 can only come from the previous read. Detection is
    // not run again, which keeps that value.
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
    // An empty STRING proves the row exists; a missing row would answer noSuchInstance.
    SnmpAnswers got = mibharness::get({col(8), col(10)});
    EXPECT_EQ(got, (SnmpAnswers{{col(8), "STRING", ""}, {col(10), "STRING", ""}}));
}

TEST(UsbBootDevice, MissingStorageList)
{
    // No storage device list: no device, no row, no name file.
    Host h;
    // Removes the list the Host constructor wrote, before start_agent() runs the detection.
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
    // Replaces every occurrence; 12 is the length of "Vendor: Orva". The loop ends because the new
    // text does not contain the old one.
    for (size_t at; (at = list.find("Vendor: Orva")) != std::string::npos;)
        list.replace(at, 12, "Vendor: Kingfast");
    vtest::write_file(h.path(VESK_USB1_FILE), list);
    netsnmp_arch_usb_init();
    EXPECT_EQ(usb_dev_count, 0);
}


TEST(UsbBootDevice, NewSessionLeavesTheStoredStampForTheNextStart)
{
    Host h;
    h.start_agent();
    usb_step();
    // Fixes the starting stamp; without it, the equal value at the end would not show that the new
    // session left it alone.
    ASSERT_EQ(vtest::read_file(h.path("/opt/vesk/veskusb-tstamp.txt")), "2026:12:26:23:50:02:");
    // The newest records are of a new session: none is collected, the stamp
    // stays on the last record handled so that the next start reports them.
    h.dump(vtest::read_file(h.path(kDumpFixture)) + kNewSession);
    usb_step();
    EXPECT_TRUE(mibharness::take_traps().empty());
    EXPECT_EQ(vtest::read_file(h.path("/opt/vesk/veskusb-tstamp.txt")), "2026:12:26:23:50:02:");
}

TEST(UsbBootDevice, CountAboveTheByteRisesOnce)
{
    Host h;
    h.start_agent();
    usb_step();
    mibharness::take_traps();
    // 300, 301, then 400 write errors on card 1: stored as 255 once, one
    // trap 1011.
    const std::string log = vtest::read_file(h.path(kDumpFixture)) +
                            "2026:12:26:23:55:00:3:USB Transfer Error (1) WriteErrors = 300 ReadErrors = 0\n"
                            "2026:12:26:23:56:00:3:USB Transfer Error (1) WriteErrors = 301 ReadErrors = 0\n";
    h.dump(log);
    usb_step();
    // The capped values are compared: 300 becomes 255 and is a rise, 301 becomes 255 again and is
    // none. Comparing the raw 301 with the stored 255 would send a second trap. Card 1 of the log
    // is slot 2 in the trap.
    EXPECT_EQ(mibharness::take_traps(),
              (std::vector<SnmpAnswers>{trap(1011, 2, {{col(14), "STRING", std::string("\x00\xff", 2)},
                                                       {col(16), "STRING", "\x0a\x0a"},
                                                       {col(20), "INTEGER", "2"}})}));
    h.dump(log + "2026:12:26:23:57:00:3:USB Transfer Error (1) WriteErrors = 400 ReadErrors = 0\n");
    usb_step();
    EXPECT_TRUE(mibharness::take_traps().empty());
    // The stamp moves on even for a record that raises no trap.
    EXPECT_EQ(vtest::read_file(h.path("/opt/vesk/veskusb-tstamp.txt")), "2026:12:26:23:57:00:");
}

} // namespace
