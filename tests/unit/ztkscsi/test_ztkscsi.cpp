// The SCSI/SAS module in process: scalars and both SAS tables walked against
// the answers derived from the two-adapter fixture host, and the drive table
// after a drive is pulled.
#include "sas_expected.h"
#include "sasroot.h"

#include "mib_harness.h"
#include "pci_vmw.h"
#include "vesk_util.h"
#include "vtest.h"
#include "ztkScsi.h"

#include <cstdlib>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using vtest::SnmpAnswers;

class ZtkScsi : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        setenv("VESK_TIME_SCALE", "1000", 1);
        const std::string &root = sasroot::root();
        vesk_reset_settings_for_tests();
        sasroot::reset({"ioc0"});
        sasroot::install("mptctl_sas", 0, "direct");
        sasroot::install("mpt2ctl", 0, "expander");
        vtest::mkdirs(root + "/opt/vesk");
        vtest::write_file(root + "/opt/vesk/pcilist.txt",
                          vtest::read_file(vtest::source_dir() + "/tests/fixtures/sas/pcilist.txt"));
        PCIinit();
        mibharness::start_agent(root + "/agent");
        init_ztkScsi();
    }
};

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
    check_sasdrv_status();
    std::vector<Drive> ds = drives();
    ds[1].status = 6; // missing, last seen ok
    ds[1].condition = 4;
    SnmpAnswers want = drive_table(ds);
    EXPECT_EQ(want, mibharness::walk(drv_table));
    EXPECT_EQ((SnmpAnswers{{scsi + ".1.3.0", "INTEGER", "4"}}), mibharness::get({scsi + ".1.3.0"}));
    // At the next check the drive is gone from the list; its row stays.
    usleep(200 * 1000);
    check_sasdrv_status();
    EXPECT_EQ(want, mibharness::walk(drv_table));
}

TEST(SasPlacement, FromLocationText)
{
    struct Case {
        const char *text;
        int placement;
    } cases[] = {{"Port 1I Bay 3", 2}, {"Port 2E Box 1 Bay 5", 3}, {"Port 1X", 1}, {"Index 2 Box 1", 1}, {"Port", 1},
                 {"Port ??", 1}};
    for (const Case &c : cases)
        EXPECT_EQ(c.placement, sas_placement_from_location(c.text)) << c.text;
}

} // namespace
