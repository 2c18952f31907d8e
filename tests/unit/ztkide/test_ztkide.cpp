// The IDE/SATA module in process over the rack5 fixture host: the collector's
// SATA disk file from the fake listings and the simulated disks, the whole
// module walked against tables derived by hand, trap 14004 on a path change,
// and the disks that fail.
#include "ide_expected.h"
#include "mib_harness.h"
#include "pci_test_root.h"
#include "vtest.h"

#include "drive_passthru.h"
#include "mib_status.h"
#include "smbios_vmw.h"
#include "ztkIde.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

using vtest::SnmpAnswers;
using namespace ide_expected;

namespace {


// Traps sent in this process: each starts with snmpTrapOID.0 = enterprises.232.0.14004.
std::vector<SnmpAnswers> g_traps;
void take_traps()
{
    for (auto &t : mibharness::take_traps()) {
        ASSERT_GE(t.size(), 1u);
        EXPECT_EQ(t[0], (vtest::SnmpAnswer{".1.3.6.1.6.3.1.1.4.1.0", "OID", ".1.3.6.1.4.1.232.0.14004"}));
        g_traps.push_back(SnmpAnswers(t.begin() + 1, t.end()));
    }
}

// An agent over a copy of rack5.
struct Host {
    pcitest::Root root{"ztkide"};
    Host()
    {
        root.copy_host("rack5");
        vtest::mkdirs(root / "bin");
        std::string fake = vtest::source_dir() + "/sim/host/bin/fakecmd";
        EXPECT_EQ(symlink(fake.c_str(), (root / "bin/localcli").c_str()), 0);
        setenv("PATH", (root / "bin:" + std::string(getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin")).c_str(), 1);
        setenv("VESK_DEVSIM", DEVSIM_LIB, 1);
        setenv("VESK_TIME_SCALE", "600", 1); // the 60-second check interval takes 100 ms
        vesk_reset_settings_for_tests();
        SmBiosInit(1);
        EXPECT_EQ(PCIinit(), 0);
        ztkIde_deinit(); // the controller list and timers of an earlier test
        g_traps.clear();
    }
    std::string path(const std::string &abs) const { return root / abs.substr(1); }
    std::string disk_data(const std::string &name) const { return path("/sim/disks/" + name + ".disk"); }
    void append_disk(const std::string &name, const std::string &lines) const
    {
        vtest::write_file(disk_data(name), vtest::read_file(disk_data(name)) + lines);
    }
    void path_state(const std::string &disk, const std::string &from, const std::string &to) const
    {
        std::string f = path("/sim/cmd/localcli/storage_core_path_list.out");
        std::string text = vtest::read_file(f);
        size_t at = text.find("State: " + from, text.find("sata.vmhba0-sata.0:" + disk));
        ASSERT_NE(at, std::string::npos);
        text.replace(at, 7 + from.size(), "State: " + to);
        vtest::write_file(f, text);
    }
    // The tables register once per process: in a later test the first
    // registrations' tables load here, as at a registration (a second
    // registration fails and loads only containers of its own).
    void start_agent()
    {
        static bool registered = false;
        mibharness::start_agent(root / "agent");
        vesk_clear_mib_status();
        mibharness::take_traps();
        if (registered)
            mibharness::walk(kRoot);
        init_ztkIde();
        registered = true;
    }
};

// The collector's three lines per disk, from the listings and the disks:
// serial from VPD 0x80 (leading blanks skipped), the first model word, the
// listing's revision, the path state, the "Is SSD" flag and the rated
// temperature at character 30 of the SMART line (N/A on the rotating disk).
const char *const kDiskFile =
    "Host 0  Disk 1 Size 953869 \r\n"
    "dname /vmfs/devices/disks/t10.ATA_____ST1000NX0313________S470V8YZ \r\n"
    "S470V8YZ  ST1000NX0313  SN04  active  0  0\r\n"
    "Host 0  Disk 2 Size 457862 \r\n"
    "dname /vmfs/devices/disks/t10.ATA_____SSDSC2KG480G8________PHYG912345AB480BGN \r\n"
    "PHYG912345AB480BGN  SSDSC2KG480G8  0132  active  1  70\r\n";

// One forced load through the status check (its 60-second interval passed).
void status_check()
{
    usleep(150 * 1000);
    check_ide_drv_status();
    take_traps();
}

TEST(SataProducer, DiskFileFromTheListingsAndTheDisks)
{
    Host h;
    get_ide_data(0);
    EXPECT_EQ(vtest::read_file(h.path(IDE_DISK_FILE)), kDiskFile);
    EXPECT_TRUE(vtest::file_exists(h.path(IDE_DONE_FILE)));
    for (const char *scratch : {"/tmp/vesk-sata-dev.txt", "/tmp/vesk-sata-stat.txt", "/tmp/vesk-sata-smart.txt"})
        EXPECT_FALSE(vtest::file_exists(h.path(scratch))) << scratch;
}

TEST(SataProducer, NoDiskOrNoListing)
{
    Host h;
    // A listing without a local ATA disk: nothing written, no done file.
    vtest::write_file(h.path("/sim/cmd/localcli/storage_core_device_list.out"),
                      "naa.5000c500a1b2c3d7\n   Display Name: Local SEAGATE Disk (naa.5000c500a1b2c3d7)\n\n");
    get_ide_data(0);
    EXPECT_FALSE(vtest::file_exists(h.path(IDE_DISK_FILE)));
    EXPECT_FALSE(vtest::file_exists(h.path(IDE_DONE_FILE)));
    // Under the work-around with no listing file: the no-IDE marker.
    get_ide_data(1);
    EXPECT_TRUE(vtest::file_exists(h.path("/opt/vesk/vesk-no-ide.done")));
    EXPECT_FALSE(vtest::file_exists(h.path(IDE_DONE_FILE)));
}

TEST(SataProducer, UnsafeDeviceIdentifierNeverReachesACommand)
{
    Host h;
    // A display name whose identifier carries shell syntax: the SMART
    // listing is not run for it, the disk is still written.
    std::string list = vtest::read_file(h.path("/sim/cmd/localcli/storage_core_device_list.out"));
    std::string bad = "Local ATA Disk (x;touch${IFS}pwned)";
    list.replace(list.find("Local ATA Disk (" + kHdd + ")"), 16 + kHdd.size() + 1, bad);
    vtest::write_file(h.path("/sim/cmd/localcli/storage_core_device_list.out"), list);
    get_ide_data(0);
    std::vector<ide_disk_record> recs = ide_parse_disk_file(vtest::read_file(h.path(IDE_DISK_FILE)));
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0].rated_max_temp, 0);
    EXPECT_EQ(recs[0].state, "") << "no path of that identifier";
    EXPECT_FALSE(vtest::file_exists(h.path("/pwned")));
    EXPECT_FALSE(vtest::file_exists("pwned"));
}

TEST(SataDiskFile, RecordsWriteAndReadBack)
{
    // The producer's example record, an empty path state (placeholder) and a
    // record cut short.
    ide_disk_record a;
    a.host = 0, a.disk = 1, a.size_mb = 953869;
    a.dname = "/vmfs/devices/disks/t10.ATA_____X1", a.serial = "S47", a.model = "ST1000NX0313", a.fwrev = "SN04";
    a.state = "active";
    EXPECT_EQ(ide_disk_record_text(a), "Host 0  Disk 1 Size 953869 \r\n"
                                       "dname /vmfs/devices/disks/t10.ATA_____X1 \r\n"
                                       "S47  ST1000NX0313  SN04  active  0  0\r\n");
    ide_disk_record b = a;
    b.disk = 2, b.serial = "", b.state = "", b.ssd = 1, b.rated_max_temp = 70;
    EXPECT_EQ(ide_disk_record_text(b).substr(ide_disk_record_text(b).rfind("dname")),
              "dname /vmfs/devices/disks/t10.ATA_____X1 \r\n-  ST1000NX0313  SN04  -  1  70\r\n");
    std::string text = ide_disk_record_text(a) + ide_disk_record_text(b) + "Host 0  Disk 3 Size 5 \r\ndname x \r\n";
    std::vector<ide_disk_record> r = ide_parse_disk_file(text);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[1].serial, "");
    EXPECT_EQ(r[1].state, "");
    EXPECT_EQ(r[1].model, "ST1000NX0313");
    EXPECT_EQ(r[1].ssd, 1);
    EXPECT_EQ(r[1].rated_max_temp, 70);
    EXPECT_EQ(r[0].dname, a.dname);
}

TEST(ZtkIde, RemainingHoursAndWearStatus)
{
    const uint64_t NA = IDE_NOT_AVAILABLE;
    // P / (W / 100) - P in single precision, truncated.
    const struct {
        uint64_t hours, used;
        uint64_t want_hours, want_used, want_remaining;
    } cases[] = {
        {20000, 2, 20000, 2, 980000},  // 20000 / 0.02 - 20000
        {1000, 10, 1000, 10, 9000},    // 1000 / 0.1 - 1000
        {17520, 11, 17520, 11, 141752},
        {5000, 100, 5000, 100, 0},     // used up
        {5000, 150, 5000, 150, 0},     // beyond: no negative figure
        {0, 10, 0, 10, NA},
        {1000, 0, 1000, 0, NA},
        {1000, NA, 1000, NA, NA},      // wear not reported
        {NA, 10, NA, 10, NA},
        {65535, 10, NA, NA, NA},
        {1000, 40000, NA, NA, NA},
    };
    for (auto &c : cases) {
        ztkIdeAtaDiskTable_entry row{};
        row.ztkIdeAtaDiskPowerOnHours = c.hours;
        row.ztkIdeAtaDiskSSDPercntEndrnceUsed = c.used;
        get_remaining_hours(&row);
        EXPECT_EQ(row.ztkIdeAtaDiskPowerOnHours, c.want_hours) << c.hours << " " << c.used;
        EXPECT_EQ(row.ztkIdeAtaDiskSSDPercntEndrnceUsed, c.want_used) << c.hours << " " << c.used;
        EXPECT_EQ(row.ztkIdeAtaDiskSSDEstTimeRemainingHours, c.want_remaining) << c.hours << " " << c.used;
    }
    const struct {
        uint64_t used;
        int status;
    } wear[] = {{0, 2}, {94, 2}, {95, 4}, {96, 4}, {97, 4}, {98, 5}, {99, 5}, {100, 6}, {120, 6}, {NA, 1}};
    for (auto &w : wear)
        EXPECT_EQ(ide_wear_status(w.used), w.status) << w.used;
    EXPECT_EQ(ide_path_status("active"), 2);
    EXPECT_EQ(ide_path_status("dead"), 4);
    EXPECT_EQ(ide_path_status("standby"), 1);
    EXPECT_EQ(ide_path_status(""), 1);
}

TEST(ZtkIde, WholeModuleAndItsStatusSlot)
{
    Host h;
    get_ide_data(0);
    h.start_agent();
    mibharness::expect_module(kRoot, whole_module(2, {kHddFacts, kSsdFacts}));
    EXPECT_FALSE(vtest::file_exists(h.path(IDE_DONE_FILE))) << "the loader asks for the next round";
    EXPECT_TRUE(vtest::file_exists(h.path(IDE_DISK_FILE)));
    const MibStatusEntry &e = ztkHostMibStatusArray[ZTK_MIB_IDE];
    EXPECT_EQ((int)e.stat, 1);
    EXPECT_EQ((int)e.cond, 2);
    EXPECT_EQ((int)e.major, 1);
    EXPECT_EQ((int)e.minor, 9);
    EXPECT_EQ(vesk_health_array()[ZTK_HEALTH_IDE], 2);
    EXPECT_EQ(mibharness::get({kDisk + ".12.1.1"}), (SnmpAnswers{{kDisk + ".12.1.1", "INTEGER", "5"}}));
    take_traps();
    EXPECT_TRUE(g_traps.empty()) << "no trap for new disks";
}

TEST(ZtkIde, PathGoesDeadOneTrapThenNone)
{
    Host h;
    get_ide_data(0);
    h.start_agent();
    h.path_state("0", "active", "dead");
    get_ide_data(0);
    status_check();
    ASSERT_EQ(g_traps.size(), 1u);
    EXPECT_EQ(g_traps[0], trap_bindings(kHddFacts, 4));
    DiskFacts dead = kHddFacts;
    dead.status = 4;
    EXPECT_EQ(mibharness::walk(kDisk), disk_rows({dead, kSsdFacts}));
    EXPECT_EQ(vesk_health_array()[ZTK_HEALTH_IDE], 4);
    EXPECT_EQ((int)ztkHostMibStatusArray[ZTK_MIB_IDE].cond, 4);
    // The same state again: no trap.
    get_ide_data(0);
    status_check();
    EXPECT_EQ(g_traps.size(), 1u);
    // Back to active: a trap with status 2, health back to 2.
    h.path_state("0", "dead", "active");
    get_ide_data(0);
    status_check();
    ASSERT_EQ(g_traps.size(), 2u);
    EXPECT_EQ(g_traps[1], trap_bindings(kHddFacts, 2));
    EXPECT_EQ(vesk_health_array()[ZTK_HEALTH_IDE], 2);
}

TEST(ZtkIde, NewDeadDiskSendsNoTrapAndFailsTheRollUp)
{
    Host h;
    h.path_state("1", "active", "dead");
    get_ide_data(0);
    h.start_agent();
    DiskFacts dead = kSsdFacts;
    dead.status = 4;
    // The start-up sets the health byte to 2 after the first load; the next
    // load rolls the dead disk up.
    mibharness::expect_module(kRoot, whole_module(2, {kHddFacts, dead}));
    get_ide_data(0);
    status_check();
    mibharness::expect_module(kRoot, whole_module(4, {kHddFacts, dead}));
    EXPECT_EQ((int)ztkHostMibStatusArray[ZTK_MIB_IDE].cond, 4);
    EXPECT_TRUE(g_traps.empty());
}

TEST(ZtkIde, FailingDisksKeepTheirLastGoodValues)
{
    Host h;
    get_ide_data(0);
    h.start_agent();
    // The rotating disk now fails to open; the SSD cuts IDENTIFY short and
    // fails the SCT status read.
    h.append_disk(kHdd, "temperature 45\nfail open EIO\n");
    h.append_disk(kSsd, "fail identify short 20\nfail smart-log-e0 ioctl EIO\n");
    get_ide_data(0);
    status_check();
    DiskFacts ssd = kSsdFacts;
    ssd.temp = "0"; // the SCT page could not be read
    EXPECT_EQ(mibharness::walk(kDisk), disk_rows({kHddFacts, ssd}))
        << "the rotating disk keeps its figures, the SSD its firmware XCV10132";
    // The SSD opens again and answers 96 %, then 100 %: wear status 4, then 6.
    for (auto w : {std::make_pair("96", 4), std::make_pair("100", 6)}) {
        std::string data = vtest::read_file(vtest::source_dir() + "/sim/host/hosts/rack5/sim/disks/" + kSsd + ".disk");
        vtest::write_file(h.disk_data(kSsd), data + "wear " + w.first + "\n");
        get_ide_data(0);
        status_check();
        SnmpAnswers got = mibharness::get({kDisk + ".19.1.2", kDisk + ".21.1.2"});
        EXPECT_EQ(got, (SnmpAnswers{{kDisk + ".19.1.2", "INTEGER", std::to_string(w.second)},
                                    {kDisk + ".21.1.2", "Gauge32", w.first}}));
    }
    EXPECT_TRUE(g_traps.empty());
}

TEST(ZtkIde, MissingDiskDataKeepsTheRows)
{
    Host h;
    get_ide_data(0);
    h.start_agent();
    // No done file: nothing changes. A done file without the disk file: the
    // done file goes, the rows stay.
    unlink(h.path(IDE_DISK_FILE).c_str());
    status_check();
    vtest::write_file(h.path(IDE_DONE_FILE), "");
    status_check();
    EXPECT_FALSE(vtest::file_exists(h.path(IDE_DONE_FILE)));
    EXPECT_EQ(mibharness::walk(kDisk), disk_rows({kHddFacts, kSsdFacts}));
}

TEST(ZtkIde, DevicePathOutsideTheDiskDirectoryIsNotOpened)
{
    Host h;
    h.start_agent();
    // A disk file naming a node outside /vmfs/devices/disks/: the row takes
    // the file's values and its status from the path state; nothing is opened.
    vtest::write_file(h.path(IDE_DISK_FILE), "Host 0  Disk 3 Size 10 \r\n"
                                              "dname /vmfs/devices/disks/../../../etc/passwd \r\n"
                                              "S3  M3  F3  dead  0  0\r\n");
    vtest::write_file(h.path(IDE_DONE_FILE), "");
    status_check();
    EXPECT_EQ(mibharness::get({kDisk + ".4.1.3", kDisk + ".6.1.3", kDisk + ".23.1.3"}),
              (SnmpAnswers{{kDisk + ".4.1.3", "STRING", "F3"},
                           {kDisk + ".6.1.3", "INTEGER", "4"},
                           {kDisk + ".23.1.3", "Gauge32", "0"}}));
}

TEST(ZtkIde, NoEmbeddedSataController)
{
    Host h;
    // Without the two SATA controllers only SAS controllers remain of mass
    // storage: no host, both tables empty.
    PCI_deInit();
    std::string list = vtest::read_file(h.root.listing_out());
    for (const char *sata : {"0000:00:11.5", "0000:00:17.0"}) {
        size_t at = list.find("   Address: " + std::string(sata));
        size_t end = list.find("\n\n", at);
        list.erase(at, end + 2 - at);
    }
    h.root.listing(list);
    unlink(h.path("/opt/vesk/pcilist.txt").c_str());
    ASSERT_EQ(PCIinit(), 0);
    EXPECT_EQ(getSataHosts(), 0);
    h.start_agent();
    EXPECT_EQ(mibharness::walk(kRoot), (SnmpAnswers{{kRoot + ".1.1.0", "INTEGER", "1"},
                                                    {kRoot + ".1.2.0", "INTEGER", "9"},
                                                    {kRoot + ".1.3.0", "INTEGER", "2"}}));
}


// The collector's turns until one completes: under load a fake listing can
// outlast the scaled command time limit, which ends a run without the done
// file, and the collector runs again at its next turn.
void collect(const Host &h)
{
    for (int i = 0; i < 20 && !vtest::file_exists(h.path(IDE_DONE_FILE)); i++)
        get_ide_data(0);
    ASSERT_TRUE(vtest::file_exists(h.path(IDE_DONE_FILE)));
}

// Three disks on rack5: the third of ide_expected between the two, and a
// disk never seen before, NEW (a copy of the third under another identifier
// and serial), that tests add at the end or in the third's place.
const std::string kNew = "t10.ATA_____MTFDDAK480TDS________19492A0B9999";
const DiskFacts kNewFacts = {4, "MTFDDAK480TDS", "D3MU001 ", "19492A0B9999", 2, 457860,
                             "/vmfs/devices/disks/" + kNew, 3, 2, "8760", "3", "283240", "28", "70"};

struct Listings {
    std::string devs, paths;
};

Listings three_disks(const Host &h)
{
    const std::string smart = "/sim/cmd/localcli/storage_core_device_smart_get_-d_";
    for (const std::string &id : {kMid, kNew})
        vtest::write_file(h.path(smart + id + ".out"), mid_smart_listing());
    std::string disk = vtest::read_file(h.disk_data(kMid));
    vtest::write_file(h.disk_data(kNew), replace_all(disk, "19492A0B1C2D", "19492A0B9999"));
    vtest::write_file(h.path("/vmfs/devices/disks/" + kNew), ""); // its node
    return {with_middle_disk_devices(vtest::read_file(h.path("/sim/cmd/localcli/storage_core_device_list.out"))),
            with_middle_disk_paths(vtest::read_file(h.path("/sim/cmd/localcli/storage_core_path_list.out")))};
}

void list(const Host &h, const Listings &l)
{
    vtest::write_file(h.path("/sim/cmd/localcli/storage_core_device_list.out"), l.devs);
    vtest::write_file(h.path("/sim/cmd/localcli/storage_core_path_list.out"), l.paths);
}

// L with NEW's device block and path, made from those of the third disk in
// THREE (target 0:3), at the listing's end or instead of the third disk.
Listings with_new(const Listings &l, const Listings &three, bool instead, const std::string &state = "active")
{
    const std::string mid_path = "sata.vmhba0-sata.0:2-" + kMid;
    std::string dev = replace_all(block_of(three.devs, kMid), kMid, kNew);
    std::string path = replace_all(block_of(three.paths, mid_path),
                                   {{kMid, kNew}, {"0:2", "0:3"}, {"T2", "T3"}, {"State: active", "State: " + state}});
    Listings out = l;
    if (instead) {
        out.devs.replace(out.devs.find(block_of(l.devs, kMid)), block_of(l.devs, kMid).size(), dev);
        out.paths.replace(out.paths.find(block_of(l.paths, mid_path)), block_of(l.paths, mid_path).size(), path);
    } else {
        out.devs += dev;
        out.paths += path;
    }
    return out;
}

TEST(ZtkIde, RowsFollowTheirDisksWhenTheListingShifts)
{
    Host h;
    const Listings three = three_disks(h);
    list(h, three);
    collect(h);
    h.start_agent();
    const DiskFacts ssd3 = as_disk(kSsdFacts, 3);
    EXPECT_EQ(mibharness::walk(kDisk), disk_rows({kHddFacts, kMidFacts, ssd3}));

    // The middle disk leaves and the SSD warms up: the file numbers the SSD 2
    // now, its row stays 3 with its new temperature, the gone disk's row 2
    // keeps its last values, no trap.
    Listings two = {without_block(three.devs, kMid), without_block(three.paths, "sata.vmhba0-sata.0:2-" + kMid)};
    list(h, two);
    h.append_disk(kSsd, "temperature 33\n");
    collect(h);
    EXPECT_NE(vtest::read_file(h.path(IDE_DISK_FILE)).find("Host 0  Disk 2 Size 457862 \r\ndname /vmfs/devices/disks/" + kSsd),
              std::string::npos);
    status_check();
    DiskFacts warm = ssd3;
    warm.temp = "33";
    EXPECT_EQ(mibharness::walk(kDisk), disk_rows({kHddFacts, kMidFacts, warm}));
    EXPECT_TRUE(g_traps.empty());

    // A new disk at the end is disk 3 of the file, a number the SSD's row
    // holds: it gets row 4.
    list(h, with_new(two, three, false));
    collect(h);
    status_check();
    EXPECT_EQ(mibharness::walk(kDisk), disk_rows({kHddFacts, kMidFacts, warm, kNewFacts}));

    // The middle disk comes back: its row again, every row its own disk.
    list(h, with_new(three, three, false));
    h.append_disk(kMid, "temperature 30\n");
    collect(h);
    status_check();
    DiskFacts mid = kMidFacts;
    mid.temp = "30";
    EXPECT_EQ(mibharness::walk(kDisk), disk_rows({kHddFacts, mid, warm, kNewFacts}));
    EXPECT_TRUE(g_traps.empty()) << "no trap for a shift";
}

TEST(ZtkIde, ADiskInAGoneDisksPlaceIsANewDisk)
{
    Host h;
    const Listings three = three_disks(h);
    list(h, three);
    collect(h);
    h.start_agent();
    // NEW, with a dead path, is listed where the third disk was: row 2 is
    // NEW's from its first column, with no trap as for any new disk; the
    // roll-up takes its status.
    list(h, with_new(three, three, true, "dead"));
    collect(h);
    status_check();
    DiskFacts fresh = as_disk(kNewFacts, 2);
    fresh.status = 4;
    EXPECT_EQ(mibharness::walk(kDisk), disk_rows({kHddFacts, fresh, as_disk(kSsdFacts, 3)}));
    EXPECT_TRUE(g_traps.empty());
    EXPECT_EQ(vesk_health_array()[ZTK_HEALTH_IDE], 4);
    // Its path comes back: a trap for NEW's own change, at its row.
    list(h, with_new(three, three, true));
    collect(h);
    status_check();
    ASSERT_EQ(g_traps.size(), 1u);
    EXPECT_EQ(g_traps[0], trap_bindings(as_disk(kNewFacts, 2), 2));
}

TEST(ZtkIde, FirmwareColumnKeepsTheFieldsBlanks)
{
    Host h;
    collect(h);
    h.start_agent();
    // IDENTIFY answers the 8-character field: blanks kept, cut at a NUL.
    const struct {
        const char *firmware, *want;
    } cases[] = {{"SN04", "SN04    "}, {"  AB  CD", "  AB  CD"}, {"ABCDEFGHIJ", "ABCDEFGH"}};
    for (auto &c : cases) {
        h.append_disk(kHdd, std::string("firmware \"") + c.firmware + "\"\n");
        collect(h);
        status_check();
        EXPECT_EQ(mibharness::get({kDisk + ".4.1.1"}), (SnmpAnswers{{kDisk + ".4.1.1", "STRING", c.want}}))
            << c.firmware;
    }
}

} // namespace
