// veskd's SAS data source in process: one drive row completed from its disk
// (temperatures, solid-state wear and the remaining-hours estimate, with the
// failed queries), the collector's listings matched to controllers and
// drives, and both loaders over two controllers with the drive traps of the
// first load and of a worn-out drive.
#include "mib_harness.h"
#include "pci_vmw.h"
#include "sas_expected.h"
#include "sas_storelib.h"
#include "vesk_globals.h"
#include "vesk_util.h"
#include "vtest.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace {

using json = nlohmann::json;
using vtest::SnmpAnswers;

const uint64_t NA = 4294967295u;

// One root for the process: the stand-in library at /opt/vesk, the PCI
// listing with two SAS functions, the device simulator for the disks.
std::unique_ptr<vtest::TempDir> dir;
const std::string &root()
{
    static const std::string r = [] {
        dir.reset(new vtest::TempDir("veskdsas"));
        setenv("VESK_ROOT", dir->path().c_str(), 1);
        setenv("VESK_DEVSIM", DEVSIM_LIB, 1);
        setenv("VESK_TIME_SCALE", "1000", 1);
        vtest::mkdirs(dir->path() + "/opt/vesk");
        vtest::mkdirs(dir->path() + "/sim/disks");
        vtest::mkdirs(dir->path() + "/vmfs/devices/disks");
        vtest::mkdirs(dir->path() + "/tmp");
        vtest::write_file(dir->path() + "/opt/vesk/libstorelib.so", vtest::read_file(STORELIB_SO), 0755);
        vtest::write_file(dir->path() + "/opt/vesk/pcilist.txt",
                          vtest::read_file(vtest::source_dir() + "/tests/fixtures/sas/pcilist.txt"));
        return dir->path();
    }();
    return r;
}

// A disk NAME under /vmfs/devices/disks with the device simulator data TEXT.
std::string disk(const std::string &name, const std::string &text)
{
    vtest::write_file(root() + "/vmfs/devices/disks/" + name, "");
    vtest::write_file(root() + "/sim/disks/" + name + ".disk", text);
    return "/vmfs/devices/disks/" + name;
}

TEST(SasStorelibDrive, RowFromTheRecordAndTheDisk)
{
    root();
    const std::string sas = "kind sas\nvendor \"V\"\nmodel \"M\"\nfirmware \"0001\"\nserial \"S1\"\n";
    const std::string sata = "kind sata\nmodel \"M\"\nserial \"S1\"\nfirmware \"F1\"\nsectors 1000\nrotation 1\n";
    struct Case {
        const char *what;
        uint8_t type, media; // interface 3 SATA; media 3 solid state
        std::string data;     // disk data; empty: no node
        uint8_t status, condition;
        int64_t wear;
        uint64_t hours, used, remaining, temp, threshold;
    } cases[] = {
        // 1000 / 0.96 - 1000 = 41.67
        {"SAS SSD 96 % used", 1, 3, sas + "temperature 33\nmax-temperature 70\npower-on-minutes 60000\nwear 96\n",
         2, 2, 4, 1000, 96, 41, 30, 70},
        {"SAS SSD used up", 1, 3, sas + "max-temperature 70\npower-on-minutes 60000\nwear 100\n", 10, 3, 6, 1000,
         100, 0, 30, 70},
        {"SAS SSD without a wear page", 1, 3, sas + "max-temperature 70\npower-on-minutes 60000\n", 2, 2, 1, 1000, NA,
         NA, 30, 70},
        {"SAS SSD wear query failing", 1, 3,
         sas + "max-temperature 70\npower-on-minutes 60000\nwear 10\nfail log-sense-11 ioctl EIO\n", 2, 2, 1, 1000,
         NA, NA, 30, 70},
        {"SAS SSD power-on query failing", 1, 3,
         sas + "max-temperature 70\npower-on-minutes 60000\nwear 10\nfail log-sense-15 ioctl EIO\n", 2, 2, 2, NA, 10,
         NA, 30, 70},
        {"SAS SSD at 65535 hours", 1, 3, sas + "max-temperature 70\npower-on-hours 65535\nwear 10\n", 2, 2, 2, NA, NA,
         NA, 30, 70},
        // 8760 / 0.03 - 8760 = 283240
        {"SATA SSD 3 % used", 3, 3, sata + "temperature 26\nmax-temperature 65\npower-on-hours 8760\nwear 3\n", 2, 2,
         2, 8760, 3, 283240, 30, 65},
        {"SATA SSD without its statistics page", 3, 3, sata + "max-temperature 65\npower-on-hours 8760\n", 2, 2, 1,
         8760, NA, NA, 30, 65},
        {"SAS disk without a temperature page", 1, 2,
         sas + "temperature 38\nmax-temperature 60\nfail log-sense-0d check 5 24 0\n", 2, 2, 1, NA, NA, NA, 38, 0},
        {"SAS disk with its temperature page", 1, 2, sas + "temperature 36\nmax-temperature 60\n", 2, 2, 1, NA, NA, NA,
         30, 60},
        {"no node: the library's data", 1, 3, "", 2, 2, 1, NA, NA, NA, 30, 0},
    };
    int n = 0;
    for (auto &c : cases) {
        PHYDRV d{};
        d.Status = 2;
        d.driveType = c.type;
        d.mediaType = c.media;
        d.currTemperature = 30;
        d.SSDWearStatus = 1;
        d.PowerOnHours = d.SSDPercentEnduranceUsed = d.SSDEstHoursRemaining = 0xFFFFFFFFu;
        d.AuthenticationStatus = 1;
        snprintf(d.drvLocationStr, sizeof d.drvLocationStr, "1I Bay 3");
        std::string name = "naa.50000000000000" + std::to_string(10 + n++);
        snprintf(d.OsName, sizeof d.OsName, "%s",
                 c.data.empty() ? ("/vmfs/devices/disks/" + name).c_str() : disk(name, c.data).c_str());
        ztkSasPhyDrvTable_entry row{};
        load_Disk_Data(&row, &d);
        EXPECT_EQ(row.ztkSasPhyDrvStatus, c.status) << c.what;
        EXPECT_EQ(d.Status, c.status) << c.what;
        EXPECT_EQ(row.ztkSasPhyDrvCondition, c.condition) << c.what;
        EXPECT_EQ(row.ztkSasPhyDrvSSDWearStatus, c.wear) << c.what;
        EXPECT_EQ(row.ztkSasPhyDrvPowerOnHours, c.hours) << c.what;
        EXPECT_EQ(row.ztkSasPhyDrvSSDPercntEndrnceUsed, c.used) << c.what;
        EXPECT_EQ(row.ztkSasPhyDrvSSDEstTimeRemainingHours, c.remaining) << c.what;
        EXPECT_EQ(row.ztkSasPhyDrvCurrTemperature, c.temp) << c.what;
        EXPECT_EQ(row.ztkSasPhyDrvTemperatureThreshold, c.threshold) << c.what;
        EXPECT_EQ(row.ztkSasPhyDrvPlacement, 1) << c.what;
        EXPECT_EQ(std::string(row.ztkSasPhyDrvOsName), d.OsName) << c.what;
    }
}

// A listing as the collector leaves it, read through a FILE.
struct Listing {
    FILE *f;
    explicit Listing(const std::string &text) : f(fmemopen(const_cast<char *>(keep(text).data()), text.size(), "r")) {}
    ~Listing() { fclose(f); }
    static const std::string &keep(const std::string &text)
    {
        static std::vector<std::unique_ptr<std::string>> all;
        all.push_back(std::make_unique<std::string>(text));
        return *all.back();
    }
};

TEST(SasStorelibListings, AdapterUidsByPciLocation)
{
    const std::string adapters =
        "vmhba0    vmw_ahci  link-n/a    sata.vmhba0                         (0000:00:17.0) SATA\n"
        "vmhba3    lsi_mr3   link-n/a    unknown.vmhba3                      (0000:5e:00.0) no UID yet\n"
        "vmhba1    lsi_mr3   link-n/a    sas.51402ec011e2a3b0                (0000:3b:00.0) RAID 8i\n"
        "vmhba2    lsi_mr3   link-n/a    sas.500605b00d2f4c80                (0000:5e:00.0) RAID 16i\n"
        "no location here sas.5000000000000001\n";
    const struct {
        int generation;
        uint32_t bus;
        uint8_t dev, func;
        const char *uid;
    } cases[] = {
        {4, 0x3b, 0, 0, "sas.51402ec011e2a3b0"},
        {4, 0x5e, 0, 0, "sas.500605b00d2f4c80"}, // the line without "sas." passed over
        {4, 0x5e, 0, 1, ""},
        // Other generations read decimal: "3b:00.0" stops after the 3.
        {3, 3, 0, 0, "sas.51402ec011e2a3b0"},
        {3, 0x3b, 0, 0, ""},
    };
    for (auto &c : cases) {
        SASHBA h{};
        h.busNumber = c.bus;
        h.deviceNumber = c.dev;
        h.functionNumber = c.func;
        SAS_HEAD list = {1, &h};
        Listing l(adapters);
        sas_read_adapter_uids(&list, l.f, c.generation);
        EXPECT_STREQ(h.OS_HBA_UID, c.uid) << c.generation << " " << c.bus;
    }
}

// A path block of the storage path listing: the UID line and 16 more.
std::string path_block(const std::string &uid_line)
{
    std::string b = uid_line + "\n";
    for (int i = 1; i <= 16; i++)
        b += "   line " + std::to_string(i) + (i == 3 ? " of sas.5000000000000009-sas.1-x" : "") + "\n";
    return b;
}

TEST(SasStorelibListings, DevicePathsBySasAddress)
{
    // Another adapter first (16 lines skipped, the sas. inside it unseen),
    // then drive 2's block before drive 1's (15 lines skipped), a device
    // name cut at ':'.
    const std::string paths = path_block("sas.500605b00d2f4c80-sas.5000c500d1e2f301-naa.other") +
                              path_block("sas.51402ec011e2a3b0-sas.5000cca0a1b2c3d5-naa.5000cca0a1b2c3d7:1") +
                              path_block("sas.51402ec011e2a3b0-sas.5000c500d1e2f301-naa.5000c500d1e2f303") +
                              path_block("sas.51402ec011e2a3b0-sas.58ce38ee2001a2b5-naa.58ce38ee2001a2b7");
    PHYDRV d[3] = {};
    const char *addr[] = {"5000c500d1e2f301", "5000cca0a1b2c3d5", "58ce38ee2001a2b5"};
    for (int i = 0; i < 3; i++) {
        snprintf(d[i].sasAddress, sizeof d[i].sasAddress, "%s", addr[i]);
        d[i].pNext = i < 2 ? &d[i + 1] : nullptr;
    }
    SASHBA h{};
    snprintf(h.OS_HBA_UID, sizeof h.OS_HBA_UID, "sas.51402ec011e2a3b0");
    h.pPhyDrv = &d[0];
    h.driveCount = 2; // the third drive is past the controller's count
    SAS_HEAD list = {1, &h};
    Listing l(paths);
    sas_read_device_paths(&list, l.f);
    EXPECT_STREQ(d[0].OsName, "/vmfs/devices/disks/naa.5000c500d1e2f303");
    EXPECT_STREQ(d[1].OsName, "/vmfs/devices/disks/naa.5000cca0a1b2c3d7");
    EXPECT_STREQ(d[2].OsName, "");

    // A controller without its UID finds nothing.
    PHYDRV lone{};
    snprintf(lone.sasAddress, sizeof lone.sasAddress, "%s", addr[0]);
    SASHBA none{};
    none.pPhyDrv = &lone;
    none.driveCount = 1;
    SAS_HEAD list2 = {1, &none};
    Listing l2(paths);
    sas_read_device_paths(&list2, l2.f);
    EXPECT_STREQ(lone.OsName, "");
}

// Two controllers: the first with a worn-out SAS SSD on its way, the second
// with a drive whose library record has no model (status 4).
const char *const kTwoControllers = R"({"controllers": [
 {"ctrlId": 0, "subVendorId": 5520, "subDevId": 556, "firmware": "7.14.0.0", "productName": "RAID 8i",
  "serialNo": "PA0001", "packageVersion": "52.26.3", "pci": {"bus": 10, "device": 0, "function": 0},
  "driver": {"name": "lsi_mr3", "version": "7.716.03.00"}, "connectors": ["1I"],
  "enclosures": [{"deviceId": 252, "slotCount": 2, "connector": 0}],
  "drives": [{"deviceId": 8, "enclDeviceId": 252, "slot": 2, "sasAddress": "58ce38ee2001a2b5", "vendor": "KIOXIA",
              "product": "KPM6XVUG800G", "revision": "0103", "serial": "Z1", "rawSize": 2048000, "ssd": true,
              "temperature": 31, "lds": 1}]},
 {"ctrlId": 1, "subVendorId": 5520, "subDevId": 4353, "firmware": "7.15.0.0", "productName": "RAID 16i",
  "serialNo": "PB0002", "packageVersion": "52.30.0", "pci": {"bus": 11, "device": 0, "function": 0},
  "driver": {"name": "lsi_mr3", "version": "7.716.03.00"}, "connectors": ["1I", "2I"],
  "enclosures": [{"deviceId": 250, "slotCount": 4, "connector": 1}],
  "drives": [{"deviceId": 20, "enclDeviceId": 250, "slot": 4, "sasAddress": "5000cca0a1b2c3d5", "vendor": "",
              "product": "", "revision": "A3B0", "serial": "0BGZ", "rawSize": 2048000, "temperature": 28,
              "lds": 0}]}]})";

TEST(SasStorelibLoaders, TwoControllersAndTheDriveTraps)
{
    using namespace sas_expected;
    const std::string &r = root();
    vesk_reset_settings_for_tests();
    vtest::write_file(r + "/sim/storelib.json", kTwoControllers);
    // The SSD's device path, as the collector's listings will give it.
    const std::string ssd = r + "/sim/disks/naa.58ce38ee2001a2b7.disk";
    disk("naa.58ce38ee2001a2b7", "kind sas\nvendor \"KIOXIA\"\nmodel \"KPM6XVUG800G\"\nfirmware \"0103\"\n"
                                 "serial \"Z1\"\nmax-temperature 70\npower-on-minutes 60000\nwear 90\n");
    vtest::write_file(r + "/tmp/vesk-sas2.txt",
                      "vmhba1    lsi_mr3   link-n/a    sas.51402ec011e2a3b0                (0000:0a:00.0) RAID\n");
    vtest::write_file(r + "/tmp/vesk-sas.txt",
                      path_block("sas.51402ec011e2a3b0-sas.58ce38ee2001a2b5-naa.58ce38ee2001a2b7"));
    vtest::write_file(r + "/tmp/vesksas.done", "");
    isVMwareESXi_5 = 4; // a 6.x hypervisor: the adapter listing's locations are hexadecimal
    PCIinit(); // no SMBIOS here: no slot map, the PCI table all the same
    mibharness::start_agent(r + "/agent");
    mibharness::take_traps();
    init_ztkScsi();

    // Rows 1 and 2; the second controller's drive carries index 2.1.
    SnmpAnswers hbas = mibharness::walk(hba_table + ".1.1");
    EXPECT_EQ(hbas, SnmpAnswers({{hba_table + ".1.1.1", "INTEGER", "1"}, {hba_table + ".1.1.2", "INTEGER", "2"}}));
    SnmpAnswers status = mibharness::walk(drv_table + ".1.5");
    EXPECT_EQ(status,
              SnmpAnswers({{drv_table + ".1.5.1.1", "INTEGER", "2"}, {drv_table + ".1.5.2.1", "INTEGER", "4"}}));
    // The first load takes every drive as ok before: the one without a model
    // raises its trap at once (status 4, condition 4: flags 16).
    std::vector<SnmpAnswers> traps = mibharness::take_traps();
    ASSERT_EQ(traps.size(), 1u);
    ASSERT_GE(traps[0].size(), 8u);
    EXPECT_EQ(traps[0][2], (vtest::SnmpAnswer{".1.3.6.1.4.1.232.11.2.11.1.0", "INTEGER", "16"}));
    EXPECT_EQ(traps[0][5], (vtest::SnmpAnswer{drv_table + ".1.1.2.1", "INTEGER", "2"}));
    EXPECT_EQ(traps[0][7], (vtest::SnmpAnswer{drv_table + ".1.5.2.1", "INTEGER", "4"}));
    // The SCSI condition is the worst drive's.
    EXPECT_EQ(mibharness::get({scsi + ".1.3.0"}), SnmpAnswers({{scsi + ".1.3.0", "INTEGER", "4"}}));

    // The SSD wears out: at the next check status 10 (condition 3), one
    // trap; then none while nothing changes.
    vtest::write_file(ssd, vtest::read_file(ssd) + "wear 100\n");
    usleep(200 * 1000); // past the check time (120 s at 1000 times the clock)
    check_sasdrv_status();
    traps = mibharness::take_traps();
    ASSERT_EQ(traps.size(), 1u);
    EXPECT_EQ(traps[0][2], (vtest::SnmpAnswer{".1.3.6.1.4.1.232.11.2.11.1.0", "INTEGER", "12"}));
    EXPECT_EQ(traps[0][7], (vtest::SnmpAnswer{drv_table + ".1.5.1.1", "INTEGER", "10"}));
    EXPECT_EQ(mibharness::get({drv_table + ".1.19.1.1"}), SnmpAnswers({{drv_table + ".1.19.1.1", "INTEGER", "6"}}));
    usleep(200 * 1000);
    check_sasdrv_status();
    EXPECT_TRUE(mibharness::take_traps().empty());
    deinit_ztkScsi();
}

} // namespace
