// The SCSI/SAS module in process: scalars and both SAS tables walked against
// the answers derived from the two-adapter fixture host, and the drive table
// after a drive is pulled.
#include "host_rows.h"
#include "sas_expected.h"
#include "sasroot.h"
#include "swtable.h"

#include "libztkhost/host_tables.h"
#include "mib_harness.h"
#include "pci_vmw.h"
#include "vesk_util.h"
#include "vtest.h"
#include "sas_vmware.h"

#include <cstdlib>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using vtest::SnmpAnswers;

// The tests share one agent and one fixture host for the whole process, and no test undoes its
// changes. What one test pulls or lists is still in place for the next, so the order of the tests
// matters: ScalarsAndBothTables expects untouched drives and has to run before
// PulledDriveKeepsItsRowWithTheMissingStatus.
class ZtkScsi : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Set before the settings are reset and the agent starts. At this scale the 120 s check
        // interval takes 120 ms, which the 200 ms sleeps in the tests exceed.
        setenv("VESK_TIME_SCALE", "1000", 1);
        const std::string &root = sasroot::root();
        vesk_reset_settings_for_tests();
        sasroot::reset({"ioc0"});
        sasroot::install("mptctl_sas", 0, "direct");
        sasroot::install("mpt2ctl", 0, "expander");
        vtest::mkdirs(root + "/opt/vesk");
        vtest::write_file(root + "/opt/vesk/pcilist.txt",
                          vtest::read_file(vtest::source_dir() + "/tests/fixtures/sas/pcilist.txt"));
        // The adapters and the PCI list have to be under the root by now, and the agent has to be
        // started before init_ztkScsi() adds the module.
        PCIinit();
        mibharness::start_agent(root + "/agent");
        init_ztkScsi();
    }
};

// Joins the parts in the order given. Answers are compared as a sequence, so callers pass the
// parts in the order a walk meets them.
SnmpAnswers concat(std::initializer_list<SnmpAnswers> parts)
{
    SnmpAnswers out;
    for (const SnmpAnswers &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST_F(ZtkScsi, ScalarsAndBothTables)
{
    using namespace sas_expected;
    mibharness::expect_module(scsi, concat({scalars(), hbas(), drive_table(drives())}));
    EXPECT_EQ((SnmpAnswers{{scsi + ".1.4.0", "noSuchObject", ""}}), mibharness::get({scsi + ".1.4.0"}));
}

TEST_F(ZtkScsi, PulledDriveKeepsItsRowWithTheMissingStatus)
{
    using namespace sas_expected;
    sasroot::change("mptctl_sas", 0, "direct",
                    "sata-disk s1 4433221100000001 model \"ST1000NX0313\" firmware \"SN04\" serial \"W470V8YZ\" absent");
    // Past the next check time (120 s at 1000 times the clock).
    usleep(200 * 1000);
    // Running the check by hand means the table is already refreshed when the walk below starts.
    check_sasdrv_status();
    std::vector<Drive> ds = drives();
    // The index counts from 0, so this is the second drive, the one marked absent above.
    ds[1].status = 6; // missing, last seen ok
    ds[1].condition = 4;
    // Built once and compared after both checks, so the second check may neither drop the row nor
    // alter any column of it.
    SnmpAnswers want = drive_table(ds);
    EXPECT_EQ(want, mibharness::walk(drv_table));
    // The module's condition scalar follows the missing drive's condition of 4.
    EXPECT_EQ((SnmpAnswers{{scsi + ".1.3.0", "INTEGER", "4"}}), mibharness::get({scsi + ".1.3.0"}));
    // At the next check the drive is gone from the list; its row stays.
    usleep(200 * 1000);
    check_sasdrv_status();
    EXPECT_EQ(want, mibharness::walk(drv_table));
}

TEST_F(ZtkScsi, DriverRowsOfTheSoftwareVersionTable)
{
    // No package database under this root and no other module: the rows
    // are the two HBAs' drivers (their fixtures' driver info), undated.
    using host_rows::SwVer;
    init_sw_installed_table();
    initialize_table_ztkHoSwVer();
    const std::string zero = host_rows::octets({0, 0, 0, 0, 0, 0, 0});
    const SnmpAnswers want = host_rows::swver_walk({
        {2, "mptsas", "Fusion MPT SAS Host driver", zero, "/usr/lib/vmware/vmkmod", "4.28.00.03"},
        {2, "mpt2sas", "LSI SAS 2 driver", zero, "/usr/lib/vmware/vmkmod", "20.100.00.00"},
    });
    EXPECT_EQ(want, mibharness::walk(host_rows::swver));
    // While the SAS list is held the load ends without driver rows.
    ASSERT_EQ(0, lock_sas_mutex());
    // Without expiring the cache the walk could be answered from the rows loaded before the lock
    // was taken.
    ASSERT_TRUE(mibharness::expire_cache(host_rows::swver));
    EXPECT_EQ(SnmpAnswers{}, mibharness::walk(host_rows::swver));
    ASSERT_EQ(0, unlock_sas_mutex());
    // Expired again so that the empty result of the load under the lock is not what the next walk
    // sees.
    ASSERT_TRUE(mibharness::expire_cache(host_rows::swver));
    EXPECT_EQ(want, mibharness::walk(host_rows::swver));
}

TEST_F(ZtkScsi, DeviceNodeHeldUntilAFreshListingReplacesIt)
{
    using namespace sas_expected;
    const std::string tmp = sasroot::root() + "/tmp";
    vtest::mkdirs(tmp);
    std::string attrs;
    for (int i = 0; i < 16; i++)
        attrs += "   Attribute " + std::to_string(i) + ": value\n";
    // Stands in for a finished listing run. The done marker is written last, so it never appears
    // before both text files are complete. The adapter line ties PCI address 0000:05:00.0 to a
    // sas. identifier, and the path records begin with that same identifier.
    const auto listing = [&](const std::string &paths) {
        vtest::write_file(tmp + "/vesk-sas2.txt", "vmhba2 mptsas link-n/a sas.500605b000000000 (0000:05:00.0) LSI SAS\n");
        vtest::write_file(tmp + "/vesk-sas.txt", paths);
        vtest::write_file(tmp + "/vesksas.done", "");
    };
    // Column 13 of the row with index 1.1, the node of the first adapter's first drive.
    const std::string node = drv_table + ".1.13.1.1";
    // The node is the disks directory plus the third part of the path record, whose second part is
    // the drive's SAS address.
    const SnmpAnswers mapped = {{node, "STRING", "/vmfs/devices/disks/naa.5000c50012340001"}};
    listing("sas.500605b000000000-sas.5000c50012340001-naa.5000c50012340001\n" + attrs);
    usleep(200 * 1000); // past the check time
    check_sasdrv_status();
    EXPECT_EQ(mapped, mibharness::get({node}));
    EXPECT_FALSE(vtest::file_exists(tmp + "/vesksas.done")) << "the listing is consumed";
    // Refreshes without a listing, on the cache's timer and forced by the
    // check: the node stays.
    for (int i = 0; i < 3; i++) {
        usleep(200 * 1000);
        // Covers the reload through the cache, while check_sasdrv_status() below covers the forced
        // one. Neither finds a done marker, as the first check removed it.
        ASSERT_TRUE(mibharness::expire_cache(drv_table));
        EXPECT_EQ(mapped, mibharness::get({node})) << i;
        check_sasdrv_status();
        EXPECT_EQ(mapped, mibharness::get({node})) << i;
    }
    // A fresh listing without the drive's record replaces the mapping.
    listing("sas.500605b000000000-sas.5000c50012349999-naa.5000c50012349999\n" + attrs);
    usleep(200 * 1000);
    check_sasdrv_status();
    // The new listing names only 5000c50012349999, so the drive's node becomes an empty string and
    // the row itself stays.
    EXPECT_EQ((SnmpAnswers{{node, "STRING", ""}}), mibharness::get({node}));
    // One more check without a listing shows that the old mapping does not come back.
    usleep(200 * 1000);
    check_sasdrv_status();
    EXPECT_EQ((SnmpAnswers{{node, "STRING", ""}}), mibharness::get({node}));
}

TEST_F(ZtkScsi, RowDumpsUnderTheirDebugTokens)
{
    using namespace sas_expected;
    mibharness::debug_tokens("sashba:container:print,sasphydrv:container:print");
    // Drops what was logged so far, so that the searches below see only the dumps of this walk.
    mibharness::take_log();
    ASSERT_TRUE(mibharness::expire_cache(hba_table));
    ASSERT_TRUE(mibharness::expire_cache(drv_table));
    // The answers are ignored; the walk is there to make both expired tables load and print their
    // rows.
    mibharness::walk(scsi + ".5");
    std::string log;
    for (const std::string &l : mibharness::take_log())
        log += l;
    EXPECT_NE(std::string::npos, log.find("row 1: Slot 0 model 5 status 2 condition 2 overall 3 serial \"PBKTV0ARH1A2B3\" "
                                          "fw 1.28.0.1 bios 7.24.1.0 pci 0000:05:00.0"))
        << log;
    // The model keeps its blank padding, 8 characters for the vendor and 16 for the product, so
    // the blanks in this text count.
    EXPECT_NE(std::string::npos, log.find("row 2.5: \"Port 1I Box 1 Bay 4\" model \"ORVA    EG0600FBDSR     \" fw HPD3 "
                                          "serial \"EA004XYZ\" sas 5000C50056780004 node \"\" status 2 (was 2)"))
        << log;
}

TEST(SasPlacement, FromLocationText)
{
    // The letter after the port number decides: "1I" gives 2 and "2E" gives 3. Another letter, no
    // port at all, or text that stops after "Port" gives 1.
    struct Case {
        const char *text;
        int placement;
    } cases[] = {{"Port 1I Bay 3", 2}, {"Port 2E Box 1 Bay 5", 3}, {"Port 1X", 1}, {"Index 2 Box 1", 1}, {"Port", 1},
                 {"Port ??", 1}};
    for (const Case &c : cases)
        EXPECT_EQ(c.placement, sas_placement_from_location(c.text)) << c.text;
}

} // namespace

namespace {

// Two HBAs: bus 5 and bus 0x0b, one drive each.
struct Listing : ::testing::Test {
    // Zero initialisation matters here: the null pNext of the last HBA and of each drive ends the
    // lists. The nodes are members of the fixture, so nothing has to be freed.
    SAS_LL_HEAD head{};
    SAS_LL_HBA hba[2]{};
    SAS_LL_PHYDRV drv[2]{};
    vtest::TempDir dir{"saslist"};
    void SetUp() override
    {
        hba[0].Data.bus = 5;
        hba[1].Data.bus = 11;
        hba[0].pNext = &hba[1];
        head.pHead = &hba[0];
        snprintf(drv[0].Data.szSASAddress, sizeof drv[0].Data.szSASAddress, "5000C50012340001");
        // Upper case here but lower case in the path records, so "00AB" has to match "00ab".
        snprintf(drv[1].Data.szSASAddress, sizeof drv[1].Data.szSASAddress, "5000C500567800AB");
        hba[0].pPhyDrvHead = &drv[0];
        hba[1].pPhyDrvHead = &drv[1];
    }
};

TEST_F(Listing, AdapterUidsByPciAddressAndGeneration)
{
    std::string f = dir / "sas2.txt";
    vtest::write_file(f, "vmhba2 mpt2sas link-n/a sas.500605b000000000 (0000:05:00.0) LSI SAS\n"
                         "vmhba3 mpt2sas link-n/a sas.500605b1000000ff (0000:0b:00.0) LSI SAS\n"
                         "no parenthesis: sas.1111111111111111\n");
    // Generation 4: hexadecimal fields, bus 0x0b is 11.
    sas_match_adapter_uids(&head, f.c_str(), 4);
    EXPECT_STREQ("sas.500605b00000", hba[0].Data.OS_HBA_UID); // 16 characters kept
    EXPECT_STREQ("sas.500605b10000", hba[1].Data.OS_HBA_UID);
    // Earlier generations read decimal fields: "0b" is not bus 11.
    hba[1].Data.OS_HBA_UID[0] = '\0';
    // The field was emptied just before, because the identifier left by the generation 4 call
    // would look like a match.
    sas_match_adapter_uids(&head, f.c_str(), 3);
    EXPECT_STREQ("", hba[1].Data.OS_HBA_UID);
}

TEST_F(Listing, DriveNodesFromTheirOwnAdaptersPaths)
{
    // The identifiers are set in their cut 16-character form, so the 20-character ones in the file
    // have to match on their beginning: "sas.500605b00000" fits sas.500605b000000000 but not
    // sas.500605b1000000ff.
    snprintf(hba[0].Data.OS_HBA_UID, sizeof hba[0].Data.OS_HBA_UID, "sas.500605b00000");
    snprintf(hba[1].Data.OS_HBA_UID, sizeof hba[1].Data.OS_HBA_UID, "sas.500605b10000");
    std::string f = dir / "sas.txt";
    std::string attrs;
    for (int i = 0; i < 16; i++)
        attrs += "   Attribute " + std::to_string(i) + ": value\n";
    // The second HBA's record names drive 0's address: not drive 0's node.
    vtest::write_file(f, "sas.500605b1000000ff-sas.5000c50012340001-naa.wrongadapter\n" + attrs +
                             "sas.500605b000000000-sas.5000c50012340001-naa.5000c50012340001:\n" + attrs +
                             "sas.500605b1000000ff-sas.5000c500567800ab-naa.5000c500567800ab\n" + attrs);
    sas_match_drive_nodes(&head, f.c_str());
    // The record of the other adapter comes first in the file and must be passed over. The colon
    // ending the right record is not part of the node.
    EXPECT_STREQ("/vmfs/devices/disks/naa.5000c50012340001", drv[0].Data.OsName);
    EXPECT_STREQ("/vmfs/devices/disks/naa.5000c500567800ab", drv[1].Data.OsName);
}

} // namespace
