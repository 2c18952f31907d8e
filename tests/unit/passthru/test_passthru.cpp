// Drive pass-through helpers against simulated SATA and SAS disks, through the
// device seam and the simulator plug-in.
#include "disks.h"

#include "drive_passthru.h"
#include "vesk_devio.h"
#include "vtest.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <scsi/sg.h>

using disks::install;

namespace {

// A node opened read-write, closed at scope end.
struct Node {
    // Is -1 when the open failed, and the destructor then closes nothing. Keep one Node per
    // descriptor: closing the same descriptor a second time fails with EBADF.
    int fd;
    explicit Node(const std::string &path) : fd(disks::open_rw(path)) {}
    ~Node()
    {
        if (fd >= 0)
            vesk_dev_close(fd);
    }
};

// Takes over a block that a helper returned and releases it with free. A null result stays null
// and is not freed, so the same wrapper serves checks for failure: should a helper return a block
// where none was expected, the test fails without leaking it.
template <class T> std::unique_ptr<T, void (*)(void *)> owned(T *p)
{
    return std::unique_ptr<T, void (*)(void *)>(p, free);
}

// Opens the node anew for each call. A null revision becomes the text <null>, since a std::string
// must not be built from a null pointer and an empty string would hide the failure.
std::string rev_of(const std::string &node)
{
    Node n(node);
    auto rev = owned(get_sata_DiskRev(n.fd));
    return rev ? std::string(rev.get()) : "<null>";
}

// ATA PASS-THROUGH (16) carrying IDENTIFY DEVICE, 0xEC in byte 14. Byte 1 is the PIO data-in
// protocol, 4 shifted left by one. Byte 2 is 0x0E: direction from the drive (0x08), length in
// blocks (0x04), and the length taken from the sector count (0x02), which is 1 and so means 512
// bytes.
const std::vector<uint8_t> IDENTIFY_CDB = {0x85, 0x08, 0x0E, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xEC, 0};

} // namespace

// Compares the raw reply with the helper's string for the same disk, so the swap is shown to
// happen in the helper and not in the simulator: the raw pair 1A comes back as A1.
TEST(Passthru, IdentifyFirmwareWordsAreByteSwapped)
{
    std::string ssd = install("sata_ssd");
    Node n(ssd);
    ASSERT_GE(n.fd, VESK_DEVSIM_FD_BASE);
    // The drive holds "A1B2C3D4" as IDENTIFY words: bytes 46..53 read 1A2B3C4D.
    disks::Sg id = disks::sg(n.fd, IDENTIFY_CDB, SG_DXFER_FROM_DEV, 512);
    ASSERT_EQ(id.rc, 0);
    ASSERT_EQ(id.data.size(), 512u);
    EXPECT_EQ(std::string(id.data.begin() + 46, id.data.begin() + 54), "1A2B3C4D");
    EXPECT_EQ(rev_of(ssd), "A1B2C3D4");
    // A four-character revision keeps the blanks of its field.
    EXPECT_EQ(rev_of(install("sata_hdd")), "SN04    ");
}

TEST(Passthru, UnitSerialNumber)
{
    struct Case {
        const char *fixture;
        // A line added to the fixture's text. A patch names a reply, a decimal offset and hex
        // bytes: "patch vpd-80 2 00 05" sets the length in bytes 2 and 3 to 5, which covers three
        // blanks and AB.
        const char *extra;
        // The size told to the helper, not that of the real buffer. It must stay below 80, because
        // the byte at this index is checked too. With size 1 there is room for the terminator
        // alone, which counts as failure.
        size_t size;
        int rc;
        const char *serial;
    } cases[] = {
        // Right-justified ATA serial: the twelve leading blanks are skipped.
        {"sata_hdd", "", 64, 0, "S470V8YZ"},
        // Left-justified ATA serial: trailing blanks of the 20-byte field stay.
        {"sata_ssd", "", 64, 0, "PHYG912345AB480BGN  "},
        // Three blanks and ABC123 (length 9) give ABC123.
        {"sas_hdd", "", 64, 0, "ABC123"},
        // Nothing but blanks fails.
        {"sas_blank_serial", "", 64, 1, ""},
        // The text is cut to the buffer and terminated.
        {"sas_hdd", "", 4, 0, "ABC"},
        {"sas_hdd", "", 1, 1, ""},
        // A length beyond the bytes returned is read only as far as they go.
        {"sas_hdd", "patch vpd-80 2 02 00", 64, 0, "ABC123"},
        {"sas_hdd", "patch vpd-80 2 00 05", 64, 0, "AB"},
        // Another page, a short reply, a failed command, a failed open.
        {"sas_hdd", "patch vpd-80 1 83", 64, 1, ""},
        {"sas_hdd", "fail vpd-80 short 3", 64, 1, ""},
        {"sas_hdd", "fail vpd-80 check 05 24 00", 64, 1, ""},
        {"sas_hdd", "fail vpd-80 ioctl EIO", 64, 1, ""},
        {"sas_hdd", "fail open EBUSY", 64, 1, ""},
    };
    for (const Case &c : cases) {
        std::string node = install(c.fixture, c.extra);
        char buf[80];
        // The filler shows both errors at once: a missing terminator leaves x characters in the
        // string, and a write past the given size replaces the x at buf[c.size]. The failing rows
        // expect an empty string, so the helper has to terminate the buffer on failure as well.
        memset(buf, 'x', sizeof buf);
        EXPECT_EQ(get_unit_sn(node.c_str(), buf, c.size), c.rc) << c.fixture << " " << c.extra;
        EXPECT_STREQ(buf, c.serial) << c.fixture << " " << c.extra;
        EXPECT_EQ(buf[c.size], 'x') << "wrote past the buffer: " << c.fixture << " " << c.extra;
    }
}

TEST(Passthru, DevicePathsAreCheckedBeforeOpening)
{
    std::string node = install("sas_hdd");
    std::string name = node.substr(strlen("/vmfs/devices/disks/"));
    char sn[64];
    // Shows that the disk answers under its plain path, so the refusals below come from the form
    // of the path and not from a broken disk.
    ASSERT_EQ(get_unit_sn(node.c_str(), sn, sizeof sn), 0);
    // Each of these reaches the same working disk once resolved, or a place
    // outside the disk directory; none may be opened.
    const std::string refused[] = {
        "/vmfs/devices/disks/../disks/" + name,
        "/vmfs/devices/disks/sub/../" + name,
        "/vmfs/devices/disks//" + name,
        "vmfs/devices/disks/" + name,
        "/vmfs/devices/disks/",
        "/vmfs/devices/disks/.",
        "/vmfs/devices/disks/..",
        "/vmfs/devices/disksX/" + name,
        "/dev/sda",
        "",
    };
    for (const std::string &p : refused) {
        EXPECT_FALSE(disk_path_ok(p.c_str())) << p;
        EXPECT_EQ(get_unit_sn(p.c_str(), sn, sizeof sn), 1) << p;
        // Cleared because the get_unit_sn call just before may have left a value in errno, and the
        // EACCES expected below has to come from open_disk_node.
        errno = 0;
        EXPECT_EQ(open_disk_node(p.c_str(), O_RDWR | O_NONBLOCK), -1) << p;
        EXPECT_EQ(errno, EACCES) << p;
    }
    EXPECT_FALSE(disk_path_ok(nullptr));
    EXPECT_EQ(get_unit_sn(nullptr, sn, sizeof sn), 1);
    // This test does not install that node, so the path check judges the text and does not need
    // the disk to exist. A colon and a number after the name are accepted.
    EXPECT_TRUE(disk_path_ok("/vmfs/devices/disks/naa.5000c500a1b2c3d7:1"));
}

TEST(Passthru, PowerOnTime)
{
    // SAS: accumulated power-on minutes, whole hours.
    struct Case {
        const char *fixture;
        const char *extra;
        // The counter is four big-endian bytes at offset 8: 00 01 51 80 is 86400 minutes, which is
        // 1440 hours. A remainder is dropped, so 119 minutes give 1. A reply cut to 10 bytes ends
        // inside the counter and gives -1.
        int hours;
    } sas[] = {
        {"sas_hdd", "", 1440},
        {"sas_hdd", "patch log-sense-15 8 00 01 51 80", 1440},
        {"sas_hdd", "patch log-sense-15 8 00 00 00 77", 1}, // 119 minutes
        {"sas_ssd", "", 8760},
        {"sas_hdd", "patch log-sense-15 0 16", -1},          // another page
        {"sas_hdd", "fail log-sense-15 short 10", -1},       // counter not returned
        {"sas_hdd", "fail log-sense-15 check 05 24 00", -1},
        {"sata_hdd", "", -1},                                // no LOG SENSE on ATA drives
    };
    for (const Case &c : sas) {
        // Each row gets a disk of its own, so a patch or fault from one row cannot affect the
        // next.
        Node n(install(c.fixture, c.extra));
        EXPECT_EQ(get_sas_pwron(n.fd), c.hours) << c.fixture << " " << c.extra;
    }
    // SATA: general statistics, 32-bit little-endian hours at byte 16.
    struct {
        const char *fixture;
        const char *extra;
        // The bytes 01 02 03 00 are read lowest first and give 0x030201, or 197121 hours. A reply
        // of 511 bytes is refused although bytes 16 to 19 have arrived: the helper wants the whole
        // 512-byte page.
        int hours;
    } sata[] = {
        {"sata_hdd", "", 21450},
        {"sata_ssd", "", 17520},
        {"sata_hdd", "patch read-log-04-01 16 01 02 03 00", 0x030201},
        {"sata_hdd", "patch read-log-04-01 2 05", -1},     // another page
        {"sata_hdd", "fail read-log-04-01 short 511", -1}, // incomplete page
        {"sas_hdd", "", -1},                               // no ATA pass-through on SAS
    };
    for (const auto &c : sata) {
        Node n(install(c.fixture, c.extra));
        EXPECT_EQ(get_sata_pwron(n.fd), c.hours) << c.fixture << " " << c.extra;
    }
}

TEST(Passthru, SataTemperatures)
{
    struct Case {
        const char *fixture;
        const char *extra;
        // The first two are results of the parsers, which turn a missing reading into 0. The third
        // is the raw byte 200 of the SCT status, so there a missing reading stays 0x80. The last
        // row patches the statistics page alone, hence current is 0 while sct is still 27.
        int current, mcot, sct;
    } cases[] = {
        {"sata_ssd", "", 27, 70, 27},
        // No reading: 0x80 in the statistics page and the SCT status.
        {"sata_hdd", "", 0, 60, 0x80},
        {"sata_ssd", "max-temperature none", 27, 0, 27},
        {"sata_ssd", "patch read-log-04-05 8 80", 0, 70, 27},
    };
    for (const Case &c : cases) {
        Node n(install(c.fixture, c.extra));
        auto page = owned(get_sata_temp(n.fd));
        ASSERT_TRUE(page) << c.fixture;
        // Byte 2 holds the page number, and the parsers depend on it to tell the temperature page
        // from the others.
        EXPECT_EQ(page.get()[2], 5);
        EXPECT_EQ(sata_parse_current(page.get()), c.current) << c.fixture << " " << c.extra;
        EXPECT_EQ(sata_parse_mcot(page.get()), c.mcot) << c.fixture << " " << c.extra;
        auto sct = owned(get_sata_sct_stat(n.fd));
        ASSERT_TRUE(sct);
        EXPECT_EQ(sct.get()[200], c.sct) << c.fixture;
    }
    // A page other than the temperature statistics gives no temperature.
    Node n(install("sata_ssd"));
    // The general statistics page is read without error but carries another page number. The
    // parser has to reject it rather than take one of its counters for a temperature.
    auto general = owned(get_sata_statlog(n.fd));
    ASSERT_TRUE(general);
    EXPECT_EQ(sata_parse_current(general.get()), 0);
    // Null is accepted and gives 0, so the result of a failed read can be passed straight to a
    // parser.
    EXPECT_EQ(sata_parse_current(nullptr), 0);
    EXPECT_EQ(sata_parse_mcot(nullptr), 0);
}

TEST(Passthru, SasTemperatures)
{
    struct Case {
        const char *fixture;
        const char *extra;
        int held; // bytes of the page copy
        // The first two are parsed from page 0D, while unit comes from get_unit_temp, which reads
        // page 2F. That is why faults on 0D leave unit at 33 and the patch on 2F leaves current at
        // 33. An unknown value is 0 from the parsers but -1 from get_unit_temp.
        int current, mcot, unit;
    } cases[] = {
        {"sas_hdd", "", 16, 33, 60, 33},
        // No reading: 0xFF, reported as unknown.
        {"sas_ssd", "", 16, 0, 70, -1},
        // A copy holds only what the drive returned; byte 3 says so.
        {"sas_hdd", "fail log-sense-0d short 12", 12, 33, 0, 33},
        {"sas_hdd", "fail log-sense-0d short 9", 9, 0, 0, 33},
        // First parameter not the temperature; second not the reference.
        {"sas_hdd", "patch log-sense-0d 5 07", 16, 0, 60, 33},
        {"sas_hdd", "patch log-sense-0d 11 02", 16, 33, 0, 33},
        // A page length beyond the allocation length is cut to it.
        {"sas_hdd", "patch log-sense-0d 3 40", 16, 33, 60, 33},
        // Informational exceptions: byte 6 of 0xFF gives no temperature.
        {"sas_hdd", "patch log-sense-2f 6 ff", 16, 33, 60, -1},
    };
    for (const Case &c : cases) {
        Node n(install(c.fixture, c.extra));
        auto page = owned(get_sas_temp(n.fd));
        ASSERT_TRUE(page) << c.fixture << " " << c.extra;
        EXPECT_EQ(page.get()[0], 0x0D);
        // Byte 3 counts what follows the four-byte header, so a full copy of 16 bytes has 12
        // there. For a reply cut to 12 bytes the helper must lower it to 8; the parser then sees
        // that the second parameter, in bytes 10 to 15, is incomplete and gives 0.
        EXPECT_EQ(page.get()[3] + 4, c.held) << c.fixture << " " << c.extra;
        EXPECT_EQ(sas_parse_current(page.get()), c.current) << c.fixture << " " << c.extra;
        EXPECT_EQ(sas_parse_mcot(page.get()), c.mcot) << c.fixture << " " << c.extra;
        EXPECT_EQ(get_unit_temp(n.fd), c.unit) << c.fixture << " " << c.extra;
    }
    // No page: no copy.
    for (const char *extra : {"fail log-sense-0d short 3", "patch log-sense-0d 0 0e", "fail log-sense-0d check 05 24 00"}) {
        // A reply of 3 bytes ends inside the four-byte header, and 0e in byte 0 makes it another
        // page. In both cases there is nothing to copy, so the helper returns null rather than an
        // empty page.
        Node n(install("sas_hdd", extra));
        EXPECT_FALSE(owned(get_sas_temp(n.fd))) << extra;
    }
    // SATA drives reject LOG SENSE, so both temperature helpers for that command have to report
    // failure here.
    Node sata(install("sata_ssd"));
    EXPECT_FALSE(owned(get_sas_temp(sata.fd)));
    EXPECT_EQ(get_unit_temp(sata.fd), -1);
    EXPECT_EQ(sas_parse_current(nullptr), 0);
    EXPECT_EQ(sas_parse_mcot(nullptr), 0);
}

TEST(Passthru, SsdWear)
{
    struct Case {
        const char *fixture;
        const char *extra;
        // 255 stands for no wear figure. The SAS helper alone has a second failure value, -1, for
        // an ioctl that failed. Both helpers run on every disk, so the rows also show that a drive
        // of the other kind gives 255: its command is rejected with CHECK CONDITION, which is not
        // a failed ioctl.
        int sata, sas;
    } cases[] = {
        {"sata_ssd", "", 11, 255},
        {"sata_ssd", "wear 100", 100, 255},
        {"sata_hdd", "", 255, 255}, // no solid state statistics page
        {"sata_ssd", "fail read-log-04-07 ioctl EIO", 255, 255},
        {"sata_ssd", "patch read-log-04-07 2 06", 255, 255},
        {"sas_ssd", "", 255, 2},
        {"sas_hdd", "", 255, 255},                              // page not supported
        {"sas_ssd", "patch log-sense-11 3 0c", 255, 255},       // page length 12
        {"sas_ssd", "patch log-sense-11 0 15", 255, 255},       // another page
        {"sas_ssd", "fail log-sense-11 short 11", 255, 255},
        {"sas_ssd", "fail log-sense-11 ioctl EIO", 255, -1},
    };
    for (const Case &c : cases) {
        Node n(install(c.fixture, c.extra));
        EXPECT_EQ(get_sata_ssd_wear(n.fd), c.sata) << c.fixture << " " << c.extra;
        EXPECT_EQ(get_sas_ssd_wear(n.fd), c.sas) << c.fixture << " " << c.extra;
    }
}

// Every operation's failure value, for a failed ioctl and for a command that
// ends in CHECK CONDITION (no data: never a zero-filled answer).
TEST(Passthru, FailedCommandsGiveFailureValues)
{
    for (const char *fault : {"fail any ioctl EIO", "fail any check 04 44 00"}) {
        SCOPED_TRACE(fault);
        // The two faults differ in just one expected value, the SAS wear: -1 after a failed ioctl,
        // 255 after CHECK CONDITION.
        bool ioctl_failed = strstr(fault, "ioctl") != nullptr;
        Node sata(install("sata_ssd", fault));
        // "fail any" applies to commands and not to the open. Without a valid descriptor the
        // failures below would prove nothing about how the helpers treat a failed command.
        ASSERT_GE(sata.fd, 0);
        EXPECT_FALSE(owned(get_sata_DiskRev(sata.fd)));
        EXPECT_FALSE(owned(get_sata_sct_stat(sata.fd)));
        EXPECT_FALSE(owned(get_sata_log(sata.fd, 1)));
        EXPECT_FALSE(owned(get_sata_temp(sata.fd)));
        EXPECT_FALSE(owned(get_sata_ssdlog(sata.fd)));
        EXPECT_EQ(get_sata_pwron(sata.fd), -1);
        EXPECT_EQ(get_sata_ssd_wear(sata.fd), 255);
        EXPECT_EQ(get_sata_health(sata.fd), -1);
        EXPECT_EQ(setup_sata_sct_data(sata.fd), -1);
        EXPECT_FALSE(owned(get_sata_sct_data(sata.fd)));
        Node sas(install("sas_ssd", fault));
        ASSERT_GE(sas.fd, 0);
        EXPECT_EQ(get_unit_temp(sas.fd), -1);
        EXPECT_FALSE(owned(get_sas_temp(sas.fd)));
        EXPECT_EQ(get_sas_ssd_wear(sas.fd), ioctl_failed ? -1 : 255);
        EXPECT_EQ(get_sas_pwron(sas.fd), -1);
        char sn[32];
        // This helper takes a path and opens the node itself, so it gets a new disk with the same
        // fault instead of the open descriptor.
        EXPECT_EQ(get_unit_sn(install("sas_ssd", fault).c_str(), sn, sizeof sn), 1);
        EXPECT_STREQ(sn, "");
    }
    // A descriptor that is not open.
    EXPECT_FALSE(owned(get_sata_DiskRev(VESK_DEVSIM_FD_BASE + 4000)));
    // The number lies far above the descriptors handed out here. The ioctl itself fails, so the
    // answer is -1 and not 255.
    EXPECT_EQ(get_sas_ssd_wear(VESK_DEVSIM_FD_BASE + 4000), -1);
}

TEST(Passthru, ShortAtaTransfersAreFailures)
{
    // The 100 bytes include the firmware revision at bytes 46 to 53, yet the result has to be
    // null: a partial IDENTIFY is not used, even where the wanted field has arrived.
    Node id(install("sata_ssd", "fail identify short 100"));
    EXPECT_FALSE(owned(get_sata_DiskRev(id.fd)));
    // Likewise 201 bytes just reach the temperature at byte 200, and the status is still refused
    // as incomplete.
    Node sct(install("sata_ssd", "fail smart-log-e0 short 201"));
    EXPECT_FALSE(owned(get_sata_sct_stat(sct.fd)));
    EXPECT_TRUE(owned(get_sata_temp(sct.fd))); // other commands unaffected
}

TEST(Passthru, SmartHealthAndTemperatureHistory)
{
    Node ok(install("sata_ssd"));
    // 1 means the drive reports good health, 0 that a threshold was exceeded, and -1 that no
    // answer could be had, as on a SAS disk. Do not treat the result as a plain boolean, since -1
    // would count as healthy.
    EXPECT_EQ(get_sata_health(ok.fd), 1);
    Node bad(install("sata_ssd", "smart exceeded"));
    EXPECT_EQ(get_sata_health(bad.fd), 0);
    Node sas(install("sas_hdd"));
    EXPECT_EQ(get_sata_health(sas.fd), -1);

    // The history table is there only after the data-table request.
    EXPECT_FALSE(owned(get_sata_sct_data(ok.fd)));
    // The request must come before the read, on the same descriptor here. It is an ASSERT because
    // the table checks below make no sense without it.
    ASSERT_EQ(setup_sata_sct_data(ok.fd), 0);
    auto table = owned(get_sata_sct_data(ok.fd));
    ASSERT_TRUE(table);
    // Borrowed from table, which keeps ownership and must outlive it.
    const unsigned char *t = table.get();
    EXPECT_EQ(t[0] | t[1] << 8, 2);      // format version
    // Two-byte fields are little-endian: 478 is 0x01DE, stored as DE 01.
    EXPECT_EQ(t[30] | t[31] << 8, 478);  // circular buffer size
    EXPECT_EQ(t[32] | t[33] << 8, 3);    // newest sample
    // Samples start at byte 34, and 0x80 marks one without a reading. The newest index 3 points to
    // byte 37, which holds 27; the sample after it is empty.
    EXPECT_EQ(std::vector<int>(t + 34, t + 39), (std::vector<int>{25, 26, 0x80, 27, 0x80}));
}

// The simulated drive decodes and checks command blocks as a drive does.
TEST(Passthru, SimulatedDriveChecksCommandBlocks)
{
    const int IN = SG_DXFER_FROM_DEV, OUT = SG_DXFER_TO_DEV, NONE = SG_DXFER_NONE;
    struct Case {
        const char *what;
        const char *fixture;
        // Its size becomes the command length, so "INQUIRY in 10 bytes" is wrong merely through
        // its four extra zeros.
        std::vector<uint8_t> cdb;
        int dir;
        size_t len;
        // Key 5 is an illegal request: asc 0x20 for an unknown operation code, 0x24 for a bad
        // field in the command block. Key 0xB is an aborted command, used where the block is well
        // formed but the ATA drive does not accept the command inside. IDENTIFY with T_DIR out
        // contradicts its own data-in protocol and gets 5/24, while IDENTIFY as data-out is
        // consistent and gets B/00.
        int key, asc; // expected sense (CHECK CONDITION)
    } cases[] = {
        {"ATA pass-through on SAS", "sas_hdd", IDENTIFY_CDB, IN, 512, 0x5, 0x20},
        {"LOG SENSE on SATA", "sata_hdd", {0x4D, 0, 0x4D, 0, 0, 0, 0, 0, 16, 0}, IN, 16, 0x5, 0x20},
        {"unknown operation code", "sas_hdd", {0xC7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, IN, 16, 0x5, 0x20},
        {"INQUIRY in 10 bytes", "sas_hdd", {0x12, 1, 0x80, 0, 0xFC, 0, 0, 0, 0, 0}, IN, 252, 0x5, 0x24},
        {"VPD page not supported", "sas_hdd", {0x12, 1, 0x83, 0, 0xFC, 0}, IN, 252, 0x5, 0x24},
        {"page code without EVPD", "sas_hdd", {0x12, 0, 0x80, 0, 0xFC, 0}, IN, 252, 0x5, 0x24},
        {"INQUIRY data to the drive", "sas_hdd", {0x12, 1, 0x80, 0, 0xFC, 0}, OUT, 252, 0x5, 0x24},
        {"log page not supported", "sas_hdd", {0x4D, 0, 0x7E, 0, 0, 0, 0, 0, 16, 0}, IN, 16, 0x5, 0x24},
        {"log subpage", "sas_hdd", {0x4D, 0, 0x4D, 1, 0, 0, 0, 0, 16, 0}, IN, 16, 0x5, 0x24},
        {"IDENTIFY with T_DIR out", "sata_hdd", {0x85, 0x08, 0x06, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xEC, 0}, IN, 512, 0x5, 0x24},
        {"IDENTIFY into 256 bytes", "sata_hdd", IDENTIFY_CDB, IN, 256, 0x5, 0x24},
        {"IDENTIFY without a buffer", "sata_hdd", IDENTIFY_CDB, NONE, 0, 0x5, 0x24},
        {"IDENTIFY as data-out", "sata_hdd", {0x85, 0x0A, 0x06, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xEC, 0}, OUT, 512, 0xB, 0x00},
        {"protocol not served", "sata_hdd", {0x85, 0x0C, 0x0E, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xEC, 0}, IN, 512, 0x5, 0x24},
        {"SMART without signature", "sata_hdd", {0x85, 0x08, 0x0E, 0, 0xD5, 0, 1, 0, 0xE0, 0, 0, 0, 0, 0, 0xB0, 0}, IN, 512, 0xB, 0x00},
        {"unknown log", "sata_hdd", {0x85, 0x09, 0x0E, 0, 0, 0, 1, 0, 0x30, 0, 0, 0, 0, 0, 0x2F, 0}, IN, 512, 0xB, 0x00},
        {"statistics page absent", "sata_hdd", {0x85, 0x09, 0x0E, 0, 0, 0, 1, 0, 0x04, 0, 0x07, 0, 0, 0, 0x2F, 0}, IN, 512, 0xB, 0x00},
        {"unknown ATA command", "sata_hdd", {0x85, 0x08, 0x0E, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xC8, 0}, IN, 512, 0xB, 0x00},
    };
    for (const Case &c : cases) {
        Node n(install(c.fixture));
        disks::Sg r = disks::sg(n.fd, c.cdb, c.dir, c.len);
        // The ioctl succeeds even though the command fails. The failure shows up in the status
        // 0x02, CHECK CONDITION, and in the driver status 0x08, which says that sense data is
        // present. A helper that tests the return code alone would miss it.
        ASSERT_EQ(r.rc, 0) << c.what;
        EXPECT_EQ(r.status, 0x02) << c.what;
        EXPECT_EQ(r.driver_status, 0x08) << c.what;
        EXPECT_EQ(r.sense_key(), c.key) << c.what;
        EXPECT_EQ(r.asc(), c.asc) << c.what;
        // For reads this requires resid to equal the full length, so a rejected command leaves no
        // bytes that look like an answer. For the other directions sg() never fills data.
        EXPECT_TRUE(r.data.empty()) << c.what;
    }
}

TEST(Passthru, SimulatedDriveHonoursTransferLengths)
{
    Node sas(install("sas_hdd"));
    // Standard INQUIRY of 96 bytes, allocation length 20.
    disks::Sg inq = disks::sg(sas.fd, {0x12, 0, 0, 0, 20, 0}, SG_DXFER_FROM_DEV, 96);
    ASSERT_EQ(inq.rc, 0);
    EXPECT_EQ(inq.status, 0);
    // The buffer has 96 bytes and the allocation length allows 20, so 76 stay unused.
    EXPECT_EQ(inq.resid, 76);
    // Bytes 8 to 19 are the eight-character vendor field, blank included, and the first four
    // characters of the product.
    EXPECT_EQ(std::string(inq.data.begin() + 8, inq.data.end()), "SEAGATE ST60");
    // Background scan page of 44 bytes, allocation 32: cut, length field intact.
    disks::Sg bs = disks::sg(sas.fd, {0x4D, 0, 0x55, 0, 0, 0, 0, 0, 32, 0}, SG_DXFER_FROM_DEV, 64);
    ASSERT_EQ(bs.data.size(), 32u);
    // The length field still describes the whole page, 44 bytes less the four-byte header,
    // although 32 were sent. A reader must therefore limit itself to the bytes received and not to
    // this field.
    EXPECT_EQ(bs.data[3], 40);
    // A buffer smaller than the allocation length holds what fits.
    disks::Sg small = disks::sg(sas.fd, {0x12, 0, 0, 0, 96, 0}, SG_DXFER_FROM_DEV, 36);
    EXPECT_EQ(small.data.size(), 36u);
    // resid counts unused buffer space and not data left behind, so a full buffer gives 0 even
    // when the drive had more to send.
    EXPECT_EQ(small.resid, 0);
    // SATA INQUIRY through the translation layer.
    Node sata(install("sata_hdd"));
    disks::Sg ata = disks::sg(sata.fd, {0x12, 0, 0, 0, 36, 0}, SG_DXFER_FROM_DEV, 36);
    ASSERT_EQ(ata.data.size(), 36u);
    // The 28 characters are vendor (8), product (16) and revision (4). The revision field here has
    // room for SN04 without the blanks that IDENTIFY keeps after it.
    EXPECT_EQ(std::string(ata.data.begin() + 8, ata.data.end()), "ATA     ST1000NX0313    SN04");
    // IDENTIFY carries the integrity word.
    disks::Sg id = disks::sg(sata.fd, IDENTIFY_CDB, SG_DXFER_FROM_DEV, 512);
    ASSERT_EQ(id.data.size(), 512u);
    // Byte 510 is the signature 0xA5, and byte 511 is chosen so that all 512 bytes add up to 0
    // modulo 256. Changing a single other byte without adjusting it breaks the sum.
    unsigned sum = 0;
    for (uint8_t b : id.data)
        sum += b;
    EXPECT_EQ(id.data[510], 0xA5);
    EXPECT_EQ(sum & 0xFF, 0u);
}

TEST(Passthru, SimulatedDriveChecksTheRequest)
{
    Node n(install("sas_hdd"));
    unsigned char cdb[6] = {0x12, 0, 0, 0, 36, 0};
    unsigned char buf[36];
    // Builds a fresh valid header for each use, so a case differs from a good request in one field
    // and the change does not carry over to the next. cdb and buf are captured by reference and
    // have to outlive the header, which points to them.
    auto hdr = [&] {
        sg_io_hdr_t io;
        memset(&io, 0, sizeof io);
        io.interface_id = 'S';
        io.cmd_len = 6;
        io.cmdp = cdb;
        io.dxfer_direction = SG_DXFER_FROM_DEV;
        io.dxfer_len = sizeof buf;
        io.dxferp = buf;
        return io;
    };
    struct {
        const char *what;
        // A plain function pointer is enough because the lambdas capture nothing; a case that
        // needs a local variable would not convert.
        void (*bend)(sg_io_hdr_t &);
        int err;
    } cases[] = {
        {"interface id", [](sg_io_hdr_t &io) { io.interface_id = 'Z'; }, ENOSYS},
        {"command length", [](sg_io_hdr_t &io) { io.cmd_len = 20; }, EINVAL},
        {"no command", [](sg_io_hdr_t &io) { io.cmdp = nullptr; }, EFAULT},
        {"no buffer", [](sg_io_hdr_t &io) { io.dxferp = nullptr; }, EFAULT},
        {"direction", [](sg_io_hdr_t &io) { io.dxfer_direction = 7; }, EINVAL},
    };
    for (auto &c : cases) {
        sg_io_hdr_t io = hdr();
        c.bend(io);
        errno = 0;
        EXPECT_EQ(vesk_dev_ioctl(n.fd, SG_IO, &io), -1) << c.what;
        EXPECT_EQ(errno, c.err) << c.what;
    }
    // The unchanged header has to succeed, which ties each error above to the one field that was
    // bent.
    sg_io_hdr_t io = hdr();
    EXPECT_EQ(vesk_dev_ioctl(n.fd, SG_IO, &io), 0);
    errno = 0;
    // The header is still valid here, so ENOTTY comes from the request number.
    EXPECT_EQ(vesk_dev_ioctl(n.fd, 0x1234, &io), -1);
    EXPECT_EQ(errno, ENOTTY);
}

TEST(Passthru, OpenAndCloseThroughTheSeam)
{
    std::string node = install("sata_hdd");
    // Two opens of one node give independent descriptors. After a is closed, closing it again
    // fails with EBADF, while b can still be closed normally.
    int a = disks::open_rw(node), b = disks::open_rw(node);
    EXPECT_GE(a, VESK_DEVSIM_FD_BASE);
    EXPECT_GE(b, VESK_DEVSIM_FD_BASE);
    EXPECT_NE(a, b);
    EXPECT_EQ(vesk_dev_close(a), 0);
    errno = 0;
    EXPECT_EQ(vesk_dev_close(a), -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(vesk_dev_close(b), 0);

    std::string root = disks::root();
    // These disks are written by hand because install_text always creates both the description and
    // the node. NODATA lacks the description, BROKEN has an unclosed quote and NOKIND has no kind
    // line. SIM_MISSING is not created at all, so even its node is absent.
    vtest::write_file(root + "/vmfs/devices/disks/t10.SIM_NODATA", "");
    vtest::write_file(root + "/sim/disks/t10.SIM_BROKEN.disk", "kind sata\nmodel \"unterminated\n");
    vtest::write_file(root + "/vmfs/devices/disks/t10.SIM_BROKEN", "");
    vtest::write_file(root + "/sim/disks/t10.SIM_NOKIND.disk", "model X\n");
    vtest::write_file(root + "/vmfs/devices/disks/t10.SIM_NOKIND", "");
    struct {
        std::string path;
        int err;
    } cases[] = {
        {"/vmfs/devices/disks/t10.SIM_MISSING", ENOENT}, // no node
        {"/vmfs/devices/disks/t10.SIM_NODATA", ENXIO},   // node without a drive
        {"/vmfs/devices/disks/t10.SIM_BROKEN", EIO},     // bad data file
        {"/vmfs/devices/disks/t10.SIM_NOKIND", EIO},
        {install("sas_hdd", "fail open EBUSY"), EBUSY},
        {"/vmfs/devices/disks", EISDIR},
        {"relative/path", EINVAL},
    };
    for (auto &c : cases) {
        errno = 0;
        // Calls the seam directly, since open_disk_node would itself refuse a relative path with
        // EACCES and the seam's own EINVAL would not be seen.
        EXPECT_EQ(vesk_dev_open(c.path.c_str(), O_RDWR), -1) << c.path;
        EXPECT_EQ(errno, c.err) << c.path;
    }
    // Failed opens do not switch the simulator off.
    EXPECT_TRUE(vesk_devsim_enabled());
}

TEST(Passthru, ConcurrentCallers)
{
    std::string node = install("sas_hdd");
    std::vector<std::thread> threads;
    // Workers count failures here and the main thread checks the total once they are done. Four
    // threads make 40 calls each, 160 in all, on the same node, each with a buffer of its own.
    std::atomic<int> bad{0};
    for (int t = 0; t < 4; t++) {
        threads.emplace_back([&] {
            for (int i = 0; i < 40; i++) {
                char sn[16];
                if (get_unit_sn(node.c_str(), sn, sizeof sn) != 0 || strcmp(sn, "ABC123") != 0)
                    bad++;
            }
        });
    }
    // The threads hold references to node and bad, so they must be joined before either goes out
    // of scope.
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(bad.load(), 0);
}

// Every disk of the fixture host has its node and answers its identity.
TEST(Passthru, FixtureHostDisks)
{
    std::string host = vtest::source_dir() + "/sim/host/hosts/rack5";
    std::string root = disks::root();
    DIR *d = opendir((host + "/sim/disks").c_str());
    ASSERT_NE(d, nullptr);
    int sata = 0, sas = 0, ssd = 0;
    while (struct dirent *e = readdir(d)) {
        std::string f = e->d_name;
        // Skips the dot entries and other names without the suffix. The minimum of 6 leaves at
        // least one character before .disk and keeps size() - 5 from wrapping below zero.
        if (f.size() < 6 || f.compare(f.size() - 5, 5, ".disk") != 0)
            continue;
        std::string name = f.substr(0, f.size() - 5);
        SCOPED_TRACE(name);
        EXPECT_TRUE(vtest::file_exists(host + "/vmfs/devices/disks/" + name));
        std::string text = vtest::read_file(host + "/sim/disks/" + f);
        // Copied into the process root because the seam keeps the root it first read. install()
        // would give the disk a generated name, but the name itself is compared with the serial
        // further down.
        vtest::write_file(root + "/sim/disks/" + f, text);
        vtest::write_file(root + "/vmfs/devices/disks/" + name, "");
        std::string node = "/vmfs/devices/disks/" + name;
        char sn[64];
        EXPECT_EQ(get_unit_sn(node.c_str(), sn, sizeof sn), 0);
        EXPECT_NE(sn[0], ' ');
        Node n(node);
        ASSERT_GE(n.fd, 0);
        if (text.find("kind sata") != std::string::npos) {
            sata++;
            auto rev = owned(get_sata_DiskRev(n.fd));
            ASSERT_TRUE(rev);
            // The node name ends in the serial number, as the hypervisor names ATA disks.
            std::string serial(sn);
            // A left-justified serial keeps its trailing blanks, which the node name does not
            // have: "PHYG912345AB480BGN  " shrinks to 18 characters. For an all-blank string, npos
            // + 1 is 0 and everything is erased.
            serial.erase(serial.find_last_not_of(' ') + 1);
            EXPECT_EQ(name.substr(name.size() - serial.size()), serial);
            // The temporary owner lives until the end of the full expression, so the page is still
            // valid while it is parsed. A failed read becomes 0 and fails the check.
            EXPECT_GT(sata_parse_current(owned(get_sata_temp(n.fd)).get()), 0);
            EXPECT_GT(get_sata_pwron(n.fd), 0);
            if (get_sata_ssd_wear(n.fd) != 255)
                ssd++;
        } else {
            sas++;
            EXPECT_GT(sas_parse_current(owned(get_sas_temp(n.fd)).get()), 0);
            EXPECT_GT(get_sas_pwron(n.fd), 0);
            if (get_sas_ssd_wear(n.fd) != 255)
                ssd++;
        }
    }
    closedir(d);
    // Minimum counts keep the test from passing when the directory has no disk files or lacks one
    // of the kinds.
    EXPECT_GE(sata, 2);
    EXPECT_GE(sas, 2);
    EXPECT_GE(ssd, 2);
}
