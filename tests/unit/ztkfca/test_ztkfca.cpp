// The Fibre Channel module in process over the two stand-in vendor
// libraries: the scalars and ztkFcaHostCntlrTable against values derived by
// hand from the fixtures, and port states corrected by the hypervisor's
// adapter listing.
#include "mib_harness.h"
#include "vesk_util.h"
#include "vtest.h"
#include "ztkFca.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace {

using vtest::SnmpAnswers;

const std::string fca = ".1.3.6.1.4.1.232.16";
const std::string table = fca + ".2.7.1";

// Vendor A: one dual-port adapter, PCI 0000:12:00.1, subsystem 0x3281 (not
// in the built-in model table: model 18). Port 0 online, port 1 link down.
const char *const vendor_a =
    "adapter fca-0 handle 0x10001 manufacturer \"Talvik\" serial \"TV1000A  \" model \"FC2242\" "
    "firmware \"8.07.00\" rom \"3.43\" driver \"qlnativefc\" node-wwn 5001438001234560 ports 2 "
    "subsystem 0x3281 bus 0x12 devfn 0x01 domain 255\n"
    "port fca-0 0 wwn 5001438001234561 state 2 speed 8\n"
    "port fca-0 1 wwn 5001438001234563 state 6 speed 8\n";
// Vendor B: one dual-port adapter at 0000:13:00.0, both ports online.
const char *const vendor_b = "adapter fcb-0 handle 3 serial \"TV2000A\" firmware \"11.2\" rom \"12.0\" driver \"lpfc\" "
                             "node-wwn 10000090fa000010 ports 2 subsystem 0x3282 bus 0x13 devfn 0x00 domain 0\n"
                             "port fcb-0 0 wwn 10000090fa000011 state 2\n"
                             "port fcb-0 1 wwn 10000090fa000012 state 2\n";

struct Row {
    int index;
    int status, condition;
    std::string wwn, serial, wwpn, fw, rom, pci;
};

// Columns 1-15 in walk order. Slot 0 (no PCI table): "Slot 0"; model 18.
SnmpAnswers rows_of(const std::vector<Row> &rows)
{
    SnmpAnswers out;
    for (int c = 1; c <= 15; c++)
        for (const Row &r : rows) {
            std::string oid = table + ".1." + std::to_string(c) + "." + std::to_string(r.index);
            switch (c) {
            case 1: out.push_back({oid, "INTEGER", std::to_string(r.index)}); break;
            case 2: out.push_back({oid, "INTEGER", "0"}); break;
            case 3: out.push_back({oid, "INTEGER", "18"}); break;
            case 4: out.push_back({oid, "INTEGER", std::to_string(r.status)}); break;
            case 5: case 8: out.push_back({oid, "INTEGER", std::to_string(r.condition)}); break;
            case 6: out.push_back({oid, "STRING", r.wwn}); break;
            case 7: case 9: out.push_back({oid, "STRING", ""}); break;
            case 10: out.push_back({oid, "STRING", r.serial}); break;
            case 11: out.push_back({oid, "STRING", "Slot 0"}); break;
            case 12: out.push_back({oid, "STRING", r.wwpn}); break;
            case 13: out.push_back({oid, "STRING", r.fw}); break;
            case 14: out.push_back({oid, "STRING", r.rom}); break;
            case 15: out.push_back({oid, "STRING", r.pci}); break;
            }
        }
    return out;
}

// Port 1 of vendor A is down since start-up: status 1, condition 1 (not
// link down). The serial number's trailing blanks are cleaned off.
std::vector<Row> start_rows()
{
    return {
        {1, 2, 2, "5001438001234560", "TV1000A", "5001438001234561", "8.07.00", "3.43", "0000:12:00.1"},
        {2, 1, 1, "5001438001234560", "TV1000A", "5001438001234563", "8.07.00", "3.43", "0000:12:00.1"},
        {3, 2, 2, "10000090fa000010", "TV2000A", "10000090fa000011", "11.2", "12.0", "0000:13:00.0"},
        {4, 2, 2, "10000090fa000010", "TV2000A", "10000090fa000012", "11.2", "12.0", "0000:13:00.0"},
    };
}

class ZtkFca : public ::testing::Test {
protected:
    static std::unique_ptr<vtest::TempDir> dir;
    static void SetUpTestSuite()
    {
        dir.reset(new vtest::TempDir("fcamod"));
        setenv("VESK_ROOT", dir->path().c_str(), 1);
        vesk_reset_settings_for_tests();
        vtest::mkdirs(*dir / "opt/fcen64");
        vtest::mkdirs(*dir / "sim/hba");
        vtest::mkdirs(*dir / "tmp");
        vtest::write_file(*dir / "sim/hba/hbavendor_a.hba", vendor_a);
        vtest::write_file(*dir / "sim/hba/hbavendor_b.hba", vendor_b);
        vtest::write_file(*dir / "opt/fcen64/hba.conf",
                          std::string("vendA\t") + HBAVENDOR_A + "\nvendB\t" + HBAVENDOR_B + "\n");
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
