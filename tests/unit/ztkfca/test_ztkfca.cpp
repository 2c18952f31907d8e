// The Fibre Channel module in process over the two stand-in vendor
// libraries: the scalars and ztkFcaHostCntlrTable against values derived by
// hand from the fixtures, and port states corrected by the hypervisor's
// adapter listing.
#include "fca_expected.h"
#include "mib_harness.h"
#include "vesk_util.h"
#include "vtest.h"
#include "ztkFca.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace {

using vtest::SnmpAnswers;

using namespace fca_expected;

class ZtkFca : public ::testing::Test {
protected:
    static std::unique_ptr<vtest::TempDir> dir;
    static void SetUpTestSuite()
    {
        dir.reset(new vtest::TempDir("fcamod"));
        setenv("VESK_ROOT", dir->path().c_str(), 1);
        vesk_reset_settings_for_tests();
        vtest::mkdirs(*dir / "tmp");
        configure_vendors(dir->path(), HBAVENDOR_A, HBAVENDOR_B);
        mibharness::start_agent(dir->path() + "/agent");
        init_ztkFibreArray();
    }
};
std::unique_ptr<vtest::TempDir> ZtkFca::dir;

TEST_F(ZtkFca, ScalarsAndTableAtStartUp)
{
    SnmpAnswers want = {{fca + ".1.1.0", "INTEGER", "1"}, {fca + ".1.2.0", "INTEGER", "34"},
                        {fca + ".1.3.0", "INTEGER", "2"}};
    SnmpAnswers rows = rows_of(start_rows());
    want.insert(want.end(), rows.begin(), rows.end());
    mibharness::expect_module(fca, want);
}

TEST_F(ZtkFca, ListingCorrectsThePortStates)
{
    // The listing says port 0 of vendor B (lpfc) is down while the HBA API
    // says online: status 7, condition 3; the others unchanged. A line with
    // an empty port part and one of another driver match nothing.
    vtest::write_file(*dir / "tmp/vesk-fc.txt",
                      "vmhba2 lpfc link-down fc.20000090fa000010:10000090fa000011\n"
                      "vmhba3 lpfc link-down fc.20000090fa000010:\n"
                      "vmhba4 qlnativefc link-down fc.5001438001234560:5001438001234560\n");
    vtest::write_file(*dir / "tmp/veskfc.done", "");
    ASSERT_TRUE(mibharness::expire_cache(table));
    std::vector<Row> rows = start_rows();
    rows[2].status = 7;
    rows[2].condition = 3;
    EXPECT_EQ(rows_of(rows), mibharness::walk(table));
    EXPECT_FALSE(vtest::file_exists(*dir / "tmp/veskfc.done")) << "the load asks for a fresh listing";
    EXPECT_EQ((SnmpAnswers{{fca + ".1.3.0", "INTEGER", "3"}}), mibharness::get({fca + ".1.3.0"}));
    // Without a fresh listing (no done file) the port's last listed state
    // holds, load after load, with no further trap.
    mibharness::take_traps();
    for (int i = 0; i < 3; i++) {
        ASSERT_TRUE(mibharness::expire_cache(table));
        EXPECT_EQ(rows_of(rows), mibharness::walk(table)) << i;
    }
    EXPECT_TRUE(mibharness::take_traps().empty());
    // A fresh listing that says link-up ends it; one that does not list the
    // port leaves the HBA API's state.
    const char *const listings[] = {"vmhba2 lpfc link-up fc.20000090fa000010:10000090fa000011\n",
                                    "vmhba4 qlnativefc link-up fc.5001438001234560:5001438001234561\n"};
    for (const char *l : listings) {
        vtest::write_file(*dir / "tmp/vesk-fc.txt", l);
        vtest::write_file(*dir / "tmp/veskfc.done", "");
        ASSERT_TRUE(mibharness::expire_cache(table));
        EXPECT_EQ(rows_of(start_rows()), mibharness::walk(table)) << l;
    }
    ASSERT_TRUE(mibharness::expire_cache(table));
    EXPECT_EQ(rows_of(start_rows()), mibharness::walk(table));
}

TEST_F(ZtkFca, AdapterThatDoesNotAnswerKeepsItsOwnRows)
{
    // Vendor A's adapter (rows 1 and 2) fails while vendor B's changes its
    // firmware: rows 1 and 2 keep their values, rows 3 and 4 take the new
    // firmware; nothing moves into the failed adapter's rows.
    const struct {
        const char *what, *fault;
    } cases[] = {{"attributes fail", "fail attributes 1 fca-0\n"}, {"open fails", "fail open 0\n"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        vtest::write_file(*dir / "sim/hba/hbavendor_a.hba", std::string(vendor_a) + c.fault);
        std::string b = vendor_b;
        b.replace(b.find("\"11.2\""), 6, "\"11.3\"");
        vtest::write_file(*dir / "sim/hba/hbavendor_b.hba", b);
        mibharness::take_traps();
        ASSERT_TRUE(mibharness::expire_cache(table));
        std::vector<Row> rows = start_rows();
        rows[2].fw = rows[3].fw = "11.3";
        EXPECT_EQ(rows_of(rows), mibharness::walk(table));
        EXPECT_TRUE(mibharness::take_traps().empty());
        vtest::write_file(*dir / "sim/hba/hbavendor_a.hba", vendor_a);
        vtest::write_file(*dir / "sim/hba/hbavendor_b.hba", vendor_b);
        ASSERT_TRUE(mibharness::expire_cache(table));
        EXPECT_EQ(rows_of(start_rows()), mibharness::walk(table));
    }
}

TEST_F(ZtkFca, RecordDumpUnderItsDebugToken)
{
    mibharness::debug_tokens("fcahc:");
    mibharness::take_log();
    ASSERT_TRUE(mibharness::expire_cache(table));
    mibharness::walk(table);
    std::string log;
    for (const std::string &l : mibharness::take_log())
        log += l;
    EXPECT_NE(std::string::npos, log.find("adapter 0 \"fca-0\" handle 0x1: manufacturer \"Talvik\" serial \"TV1000A\" "
                                          "model \"FC2242\""))
        << log;
    EXPECT_NE(std::string::npos, log.find("port 1 5001438001234563 fcid 0x0 type 0 state 1 (boot 6)")) << log;
    EXPECT_NE(std::string::npos, log.find("pci 0000:13:00.0 subsystem 0x3282 slot 0")) << log;
}

TEST_F(ZtkFca, LibraryErrorsLeaveTheRecordsAsTheyWere)
{
    // Vendor B's attributes fail, and vendor A's port statistics: vendor B's
    // rows keep their values, vendor A's rows are refreshed as before.
    vtest::write_file(*dir / "sim/hba/hbavendor_b.hba", std::string(vendor_b) + "fail attributes 1\n");
    vtest::write_file(*dir / "sim/hba/hbavendor_a.hba", std::string(vendor_a) + "fail stats 1\n");
    ASSERT_TRUE(mibharness::expire_cache(table));
    EXPECT_EQ(rows_of(start_rows()), mibharness::walk(table));
    vtest::write_file(*dir / "sim/hba/hbavendor_a.hba", vendor_a);
    vtest::write_file(*dir / "sim/hba/hbavendor_b.hba", vendor_b);
}

TEST_F(ZtkFca, PortChangeReportedOnceWhicheverLoadSeesItFirst)
{
    // The table's refresh (a request after the cache expired) and the
    // status check run the same load; whichever sees a port's new state
    // first reports it, and the other finds nothing new.
    const auto refresh = [] {
        ASSERT_TRUE(mibharness::expire_cache(table));
        mibharness::get({table + ".1.4.1"});
    };
    const auto check = [] {
        fcTimeToScan = 0;
        check_FcaHostCntlr_status();
    };
    typedef void (*Step)();
    const struct {
        const char *what;
        std::vector<Step> steps;
    } cases[] = {
        {"refresh, then check", {refresh, check}},
        {"check, then refresh", {check, refresh}},
        {"refresh, refresh, check", {refresh, refresh, check}},
        {"check, check, refresh", {check, check, refresh}},
    };
    char host[256] = "";
    gethostname(host, sizeof host - 1);
    Row down = start_rows()[0], up = down;
    down.status = 7; // port state 6 after being online
    down.condition = 3;
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        vtest::write_file(*dir / "sim/hba/hbavendor_a.hba", vendor_a);
        vtest::write_file(*dir / "sim/hba/hbavendor_b.hba", vendor_b);
        refresh();
        mibharness::take_traps();
        const struct {
            int state;
            const Row &row;
        } changes[] = {{6, down}, {2, up}};
        for (auto &ch : changes) {
            vtest::write_file(*dir / "sim/hba/hbavendor_a.hba", vendor_a_port0(ch.state));
            for (Step s : c.steps)
                s();
            EXPECT_EQ(std::vector<SnmpAnswers>{trap_16028(host, ch.row)}, mibharness::take_traps())
                << "port state " << ch.state;
            EXPECT_EQ((SnmpAnswers{{table + ".1.4.1", "INTEGER", std::to_string(ch.row.status)}}),
                      mibharness::get({table + ".1.4.1"}));
        }
    }
}

TEST_F(ZtkFca, PortCountOfALibraryIsBounded)
{
    // A library reporting 2^32 - 1 ports for vendor B's adapter at load time:
    // 32 records for it, after vendor A's two.
    ztkFca_deinit();
    HBA_ResetForTests();
    std::string b = vendor_b;
    b.replace(b.find("ports 2"), 7, "ports 4294967295");
    vtest::write_file(*dir / "sim/hba/hbavendor_b.hba", b);
    ASSERT_EQ(0, ztkFca_init());
    int n = 0;
    ASSERT_NE(nullptr, getFcaTable(&n));
    EXPECT_EQ(34, n);
    ztkFca_deinit();
    HBA_ResetForTests();
    vtest::write_file(*dir / "sim/hba/hbavendor_b.hba", vendor_b);
    ASSERT_EQ(0, ztkFca_init());
    ASSERT_NE(nullptr, getFcaTable(&n));
    EXPECT_EQ(4, n);
}

TEST(FcaStatus, DecodeTables)
{
    const int status[] = {0, 1, 2, 5, 5, 5, 7, 3, 0, 0};
    const int condition[] = {4, 1, 2, 4, 4, 3, 4, 3, 4};
    for (int s = 0; s <= 9; s++)
        EXPECT_EQ(status[s], decodeFcHostStatus(s)) << s;
    for (int c = 0; c <= 8; c++)
        EXPECT_EQ(condition[c], updateFcaHostCondition(c)) << c;
}

TEST(FcaText, CleanString)
{
    struct Case {
        const char *in, *out;
    } cases[] = {{"TV1000A  ", "TV1000A"}, {"a  b   c~\x7f", "a b c"}, {" ", " "}, {"x\r\n", "x"}, {"", ""}};
    for (const Case &c : cases) {
        char buf[32];
        snprintf(buf, sizeof buf, "%s", c.in);
        cleanString(buf);
        EXPECT_STREQ(c.out, buf) << c.in;
    }
}

} // namespace
