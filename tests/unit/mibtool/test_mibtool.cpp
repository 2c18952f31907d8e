// The MIB table toolkit in process: the test module (three tables over one
// data file, one per cache flag set, a table over a data-access source with a
// column of every kind, a scalar group) and the host OS group, each walked
// and queried whole against tables derived by hand from the fixtures.
#include "host_os_expected.h"
#include "mib_harness.h"
#include "vtest.h"
#include "vtest_expected.h"
#include "vtest_module.h"

#include "mib_status.h"
#include "mib_table.h"
#include "ztkHost.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <unistd.h>

using vtest::SnmpAnswers;

// Named operations of the test module's tables and group.
void initialize_table_vtestKeepTable(void);
// Declared here because the tests call them by name: once to register a table again, and with null
// or hand-made arguments to reach their error branches.
int vtestKeepTable_cache_load(netsnmp_cache *, void *);
void vtestKeepTable_cache_free(netsnmp_cache *, void *);
int vtestItems_cache_load(netsnmp_cache *, void *);
int vtestKeepTable_handler(netsnmp_mib_handler *, netsnmp_handler_registration *, netsnmp_agent_request_info *,
                           netsnmp_request_info *);
int vtestScalars_handler(netsnmp_mib_handler *, netsnmp_handler_registration *, netsnmp_agent_request_info *,
                         netsnmp_request_info *);

// A table with two indexes, registered by the tests below at 8072.9998.1.
namespace {
// The index has to be the first member; vesk_row_create() does not compile for a row type that
// puts another member ahead of it.
struct pair_row {
    vesk_row_index<2> index;
    int64_t sum;
    char label[8];
};
const vesk_column pair_columns[] = {
    VESK_COL_INTEGER(1, pair_row, sum),
    VESK_COL_TEXT(2, pair_row, label),
};
// The rows come out of index order and with (1, 2) twice, so that a walk shows both the sorting
// and the refusal of a duplicate.
int load_pairs(netsnmp_container *container)
{
    const struct {
        oid a, b;
        const char *label;
    } items[] = {{2, 1, "two-one!"}, {1, 10, "one-ten"}, {1, 2, "one-two"}, {1, 2, "again"}};
    for (auto &i : items) {
        pair_row *row = vesk_row_create<pair_row>(i.a, i.b);
        if (!row)
            continue;
        row->sum = (int64_t)(i.a + i.b);
        // The label holds 7 characters and the terminator, so "two-one!" is stored as "two-one".
        vesk_copy_column(row->label, sizeof row->label, i.label);
        // The row is not touched after this call. For (1, 2) the first label, "one-two", is the
        // one that stays, not "again".
        vesk_row_commit(container, row); // the second (1, 2) is refused
    }
    return 0;
}
// A subtree of its own next to the test module's 8072.9999, so that walks over one do not meet the
// other.
const oid pair_oid[] = {1, 3, 6, 1, 4, 1, 8072, 9998, 1};
const vesk_table_def pair_def =
    vesk_table_of<pair_row>("vtestPairTable", pair_oid, 2, {60, VESK_CACHE_REBUILD_ON_USE}, load_pairs, pair_columns);
} // namespace
VESK_TABLE(vtestPairTable, pair_row, pair_def)

namespace {

using namespace vtest_expected;

// Source of the texts expected from the host OS group. "Releasebuild-17700523" is answered as
// "Build-17700523", Update and Patch follow with their names, and the last line is answered whole
// without its newline.
const char *const distro_file = "VersionGet:\n   Product: VMware ESXi\n   Version: 6.7.0\n"
                                "   Build: Releasebuild-17700523\n   Update: 3\n   Patch: 135\n"
                                "VMkernel rack4 6.7.0 #1 SMP Release build-17700523 x86_64 ESXi\n";

// One agent per process with both modules registered.
struct Fixture {
    vtest::TempDir root{"mibtool"};
    Fixture()
    {
        // The root and the data files have to be in place before the init calls below, because
        // registering the module already loads some of its tables.
        setenv("VESK_ROOT", (root / "host").c_str(), 1);
        vtest::write_file(root / "host/tmp/vesk-distro.txt", distro_file);
        vtest::write_file(root / "data/rows.txt", rows_file);
        vtest::write_file(root / "data/items.txt", items_file);
        // The agent comes before the modules, which register their tables and groups with it.
        mibharness::start_agent(root / "agent");
        vesk_clear_mib_status();
        init_distro();
        init_ztkHost();
        init_vtestModule(root / "data");
        for (const char *t : {"vtestKeepTable", "vtestRebuildTable", "vtestOnUseTable", "vtestItemTable"})
            loads_at_start[t] = loads(t);
    }
    // Load counts taken right after registration, before any test has sent a request, so that the
    // check on them does not depend on the order of the tests.
    std::map<std::string, size_t> loads_at_start;
    std::string data(const std::string &name) const { return root / ("data/" + name); }
    // Each load leaves one line in the file loads.<table>, so the number of lines is the number of
    // loads; a table not loaded so far counts 0.
    size_t loads(const std::string &table) const
    {
        return vtest::split_lines(vtest::read_file(data("loads." + table))).size();
    }
};

// Built on first use and then kept for the whole process. A test that needs the agent calls this
// first; the tests of the answer parser and of the time-out do without it.
Fixture &fx()
{
    static Fixture f;
    return f;
}

// Makes the next request to each table load again. Subtree .5 is the scalar group and has no cache
// to expire. A failed ASSERT leaves only this function, not the test that called it.
void expire_all()
{
    for (const char *t : {".2", ".3", ".4", ".6"})
        ASSERT_TRUE(mibharness::expire_cache(base + t)) << t;
}

// Compares whole lines; a line that merely contains the text does not count.
bool logged(const std::vector<std::string> &log, const std::string &line)
{
    for (auto &l : log)
        if (l == line)
            return true;
    return false;
}

// Gives every test the same start: the original two data files, expired caches and an empty log.
// Tests may therefore rewrite or delete the files without putting them back.
class MibTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Starts the agent if this is the first test to need it, which has to happen before its
        // files are rewritten.
        fx();
        vtest::write_file(fx().data("rows.txt"), rows_file);
        vtest::write_file(fx().data("items.txt"), items_file);
        // Comes after the files are restored: a cache still valid from the test before would go on
        // answering with that test's rows.
        expire_all();
        // Drops what the set-up and earlier tests logged, since some tests compare the complete
        // log.
        mibharness::take_log();
    }
};

TEST(MibToolStart, PreloadAndDirectLoad)
{
    // Preloaded (flags 31 and 29) and directly loaded (the flags-1 table
    // vtestOnUseTable) once each at registration; the data-access table at its
    // first request.
    const std::map<std::string, size_t> expected = {
        {"vtestKeepTable", 1}, {"vtestRebuildTable", 1}, {"vtestOnUseTable", 1}, {"vtestItemTable", 0}};
    // Compares the counts saved by the fixture; counting here would include loads caused by tests
    // that ran earlier.
    EXPECT_EQ(fx().loads_at_start, expected);
}

TEST_F(MibTool, ASecondRegistrationFailsAndTheFirstStays)
{
    // The fixture has registered this table already, so the name and the OID are both taken.
    initialize_table_vtestKeepTable();
    std::vector<std::string> log = mibharness::take_log();
    // What the failed registration built is released: its cache leaves the
    // library's list, and the first registration's cache is the one found.
    EXPECT_EQ(log, (std::vector<std::string>{
                       "duplicate registration: MIB modules vtestKeepTable and vtestKeepTable (oid "
                       ".1.3.6.1.4.1.8072.9999.2).",
                       "error registering table handler for vtestKeepTable",
                   }));
    EXPECT_EQ(mibharness::walk(base + ".2"), row_table(".2", two_rows));
}

TEST_F(MibTool, WholeModuleInGetAndGetNextOrder)
{
    mibharness::expect_module(base, whole_module());
}

TEST_F(MibTool, ColumnAndRowErrors)
{
    // Each entry serves as both question and answer: its OID is requested, and the entry itself is
    // the result expected.
    for (auto &c : exceptions())
        EXPECT_EQ(mibharness::get({c.oid}), SnmpAnswers{c});
}

TEST_F(MibTool, GetBulkOverTheDataAccessTable)
{
    // Column 8 is not answered, so the repetitions go from column 7 past the table.
    SnmpAnswers bulk = mibharness::getbulk({base + ".5.2.0", base + ".6"}, 1, 16);
    // One answer for the non-repeater and fourteen for the table's values make 15. With 16
    // repetitions up to 17 can come, and those beyond 15 have to be end-of-view marks.
    ASSERT_GE(bulk.size(), 15u) << ::testing::PrintToString(bulk);
    // GETBULK steps forward like GETNEXT, so asking after object 2 gives the third scalar, index 2
    // in the list.
    EXPECT_EQ(bulk[0], scalars()[2]) << "the non-repeater";
    EXPECT_EQ(SnmpAnswers(bulk.begin() + 1, bulk.begin() + 15), items());
    for (size_t i = 15; i < bulk.size(); i++)
        EXPECT_EQ(bulk[i].type, "endOfMibView") << bulk[i];
}

TEST_F(MibTool, CacheFlagSetsAfterARowVanished)
{
    fx();
    // The line about the reused entry is a debug message and reaches the log only while this token
    // is on.
    mibharness::debug_tokens("vtestKeepTable");
    // Every cache loaded once (vtestOnUseTable's direct load does not count).
    for (const char *t : {".2", ".3", ".4"})
        ASSERT_EQ(mibharness::walk(base + t), row_table(t, two_rows)) << t;
    // Row 1 gets new values and row 2 is gone. The caches still hold both rows until they are
    // expired and asked again.
    vtest::write_file(fx().data("rows.txt"), "1 9 updated\n");
    expire_all();
    // Expiring alone loads nothing; the load comes with the next request, so the count taken here
    // is the one before it.
    size_t before = fx().loads("vtestKeepTable");
    // Four bindings in one request have to share a single load. Loading once for each binding
    // would give before + 4.
    SnmpAnswers keep =
        mibharness::get({base + ".2.1.1.1", base + ".2.1.2.1", base + ".2.1.1.2", base + ".2.1.2.2"});
    EXPECT_EQ(fx().loads("vtestKeepTable"), before + 1) << "one load for a PDU of four bindings";
    EXPECT_EQ(keep, (SnmpAnswers{{base + ".2.1.1.1", "INTEGER", "9"},
                                 {base + ".2.1.2.1", "STRING", "updated"},
                                 {base + ".2.1.1.2", "INTEGER", "-1"},
                                 {base + ".2.1.2.2", "STRING", "second"}}))
        << "flags 31 updates row 1 in place and keeps the vanished row 2";
    EXPECT_TRUE(logged(mibharness::take_log(), "vtestKeepTable: Re-Use old entry"));
    const std::vector<Row> one = {{1, "9", "updated"}};
    EXPECT_EQ(mibharness::walk(base + ".3"), row_table(".3", one)) << "flags 29 drops row 2";
    EXPECT_EQ(mibharness::walk(base + ".4"), row_table(".4", one)) << "flags 1 drops row 2";
    // Both calls are needed to leave no debug output behind, as later tests compare the complete
    // log line by line.
    mibharness::debug_tokens("");
    snmp_set_do_debugging(0);
}

TEST_F(MibTool, FailedOrEmptyLoadsLeaveTheCacheValid)
{
    // Fills the caches with both rows, so that there is something to keep or to lose when the next
    // load fails.
    mibharness::walk(base);
    // Without the file the next load of these tables finds nothing to read.
    unlink(fx().data("rows.txt").c_str());
    expire_all();
    size_t before = fx().loads("vtestOnUseTable");
    // Flags 31 answers the rows it had; flags 1 is empty and the walk goes on
    // with the next subtree; no second load within the time-out.
    EXPECT_EQ(mibharness::walk(base + ".2"), row_table(".2", two_rows));
    EXPECT_EQ(mibharness::walk(base + ".4"), SnmpAnswers{});
    // With .4 empty, the next object in order is the first scalar under .5.
    EXPECT_EQ(mibharness::getnext({base + ".4"}), SnmpAnswers{scalars()[0]});
    // The walk and the GETNEXT are separate requests, yet they cause one load between them: a load
    // that failed also counts until the time-out. Otherwise a missing file would be tried again at
    // every request.
    EXPECT_EQ(fx().loads("vtestOnUseTable"), before + 1);
}

TEST_F(MibTool, SetsAreRefused)
{
    // One object of each kind: a table over the data file, the data-access table and the scalar
    // group.
    EXPECT_EQ(mibharness::set_integer(base + ".2.1.1.1", 3), SNMP_ERR_NOTWRITABLE);
    EXPECT_EQ(mibharness::set_integer(base + ".6.1.3.3", 3), SNMP_ERR_NOTWRITABLE);
    EXPECT_EQ(mibharness::set_integer(base + ".5.1.0", 3), SNMP_ERR_NOTWRITABLE);
    // The refused value 3 has left no trace; the answer is still the -5 of the data file.
    EXPECT_EQ(mibharness::get({base + ".2.1.1.1"}), (SnmpAnswers{{base + ".2.1.1.1", "INTEGER", "-5"}}));
}

// Direct calls of the named operations for what no request reaches.
TEST_F(MibTool, ErrorTextsOfHooksAndHandlers)
{
    // Without a cache there is nowhere to put rows, so a load hook returns -1 and the free hook
    // only logs.
    EXPECT_EQ(vtestKeepTable_cache_load(nullptr, nullptr), -1);
    vtestKeepTable_cache_free(nullptr, nullptr);
    EXPECT_EQ(vtestItems_cache_load(nullptr, nullptr), -1);

    // A request made by hand on the stack. The structures are zeroed first, as the library
    // functions below look at pointers inside them.
    netsnmp_variable_list vb;
    memset(&vb, 0, sizeof vb);
    // Object 9 under the scalar group, which does not exist. The same binding is used for the
    // table handler, where only the missing row matters.
    oid name[] = {1, 3, 6, 1, 4, 1, 8072, 9999, 5, 9, 0};
    snmp_set_var_objid(&vb, name, OID_LENGTH(name));
    // Starts as an integer so that the change to ASN_NULL below is known to be the handler's
    // doing.
    snmp_set_var_typed_integer(&vb, ASN_INTEGER, 1);
    netsnmp_request_info request;
    memset(&request, 0, sizeof request);
    request.requestvb = &vb;
    netsnmp_agent_request_info reqinfo;
    memset(&reqinfo, 0, sizeof reqinfo);
    netsnmp_handler_registration reg;
    memset(&reg, 0, sizeof reg);

    reqinfo.mode = MODE_GET;
    // No table helper has run, so the request carries no row. The handler logs that but still
    // reports no error, and the other bindings of a request could go on.
    EXPECT_EQ(vtestKeepTable_handler(nullptr, &reg, &reqinfo, &request), SNMP_ERR_NOERROR);
    EXPECT_EQ(vb.type, ASN_NULL) << "no row: the empty value";
    EXPECT_EQ(vtestScalars_handler(nullptr, &reg, &reqinfo, &request), SNMP_ERR_NOERROR);
    EXPECT_EQ(vb.type, SNMP_NOSUCHOBJECT) << "object 9";
    reqinfo.mode = MODE_GETNEXT;
    // MODE_GETNEXT is the 161 in the log line. This handler does not deal with that mode and
    // answers it with a general error.
    EXPECT_EQ(vtestScalars_handler(nullptr, &reg, &reqinfo, &request), SNMP_ERR_GENERR);
    snmp_set_var_typed_value(&vb, ASN_NULL, nullptr, 0);
    // Frees what hangs on the binding but not the binding itself, which lives on the stack.
    snmp_free_var_internals(&vb);

    // The lines have to come in the order of the calls above, and one line more or less fails the
    // test.
    EXPECT_EQ(mibharness::take_log(), (std::vector<std::string>{
                                          "invalid cache for vtestKeepTable_cache_load",
                                          "invalid cache in vtestKeepTable_cache_free",
                                          "invalid cache for vtestItems_cache_load",
                                          "could not extract table entry or info for vtestKeepTable",
                                          "unknown object (9) in vtestScalars_handler",
                                          "unknown mode (161) in vtestScalars_handlery",
                                      }));
}

TEST(MibToolStart, TwoIndexesInIndexOrder)
{
    // The agent has to be running before the table can register with it.
    fx();
    // The static makes the registration happen once, even when the test is repeated in the same
    // process, where a second one would fail as a duplicate.
    static bool registered = (init_vtestPairTable(), true);
    (void)registered;
    // Table OID plus 1 for the entry. The column follows, then both indexes: .1.1.10 is column 1
    // of row (1, 10).
    const std::string t = ".1.3.6.1.4.1.8072.9998.1.1";
    // Index order (1.2, 1.10, 2.1); labels cut to 7 characters.
    mibharness::expect_module(".1.3.6.1.4.1.8072.9998", {
                                                            {t + ".1.1.2", "INTEGER", "3"},
                                                            {t + ".1.1.10", "INTEGER", "11"},
                                                            {t + ".1.2.1", "INTEGER", "3"},
                                                            {t + ".2.1.2", "STRING", "one-two"},
                                                            {t + ".2.1.10", "STRING", "one-ten"},
                                                            {t + ".2.2.1", "STRING", "two-one"},
                                                        });
    // In turn: the second index left out, a row that does not exist, one number too many after a
    // valid index, and a column the table does not have.
    for (const char *missing : {".1.1", ".1.1.3", ".1.1.2.0", ".3.1.2"}) {
        const std::string o = t + missing;
        // Only the unknown column 3 is a missing object; in the other cases the column exists and
        // just the instance is missing.
        const char *type = std::string(missing) == ".3.1.2" ? "noSuchObject" : "noSuchInstance";
        EXPECT_EQ(mibharness::get({o}), (SnmpAnswers{{o, type, ""}})) << o;
    }
}

// The input covers what makes this output hard to split: a quoted string and a hex string that run
// over a line end, escaped quotes, an empty string printed without a type, and time ticks given
// both raw and as clock time.
TEST(SnmpAnswers, ParsesClientOutput)
{
    // Output as net-snmp's clients print it with -On.
    const std::string out =
        ".1.3.1 = INTEGER: -5\n"
        ".1.3.2 = STRING: \"say \\\"hi\\\" \\\\ there\"\n"
        ".1.3.3 = STRING: \"two\nlines\"\n"
        ".1.3.4 = Hex-STRING: 47 65 6E 65 72 69 63 20 54 72 61 70 20 44 61 74 \n61 00 \n"
        ".1.3.5 = \"\"\n"
        ".1.3.6 = Timeticks: (6000) 0:01:00.00\n"
        ".1.3.7 = OID: .0.0\n"
        ".1.3.8 = IpAddress: 127.0.0.1\n"
        ".1.3.9 = Counter32: 4294967295\n"
        ".1.3.10 = Gauge32: 0\n"
        ".1.3.11 = No Such Object available on this agent at this OID\n"
        ".1.3.12 = No Such Instance currently exists at this OID\n"
        ".1.3.13 = No more variables left in this MIB View (It is past the end of the MIB tree)\n"
        ".1.3.14 = Wrong Type (should be INTEGER): STRING: \"x\"\n";
    // The hex string decodes to 17 characters and a closing zero byte. The explicit length 18
    // keeps that byte, at which a plain literal would end.
    EXPECT_EQ(vtest::parse_snmp_answers(out), (SnmpAnswers{
                                                  {".1.3.1", "INTEGER", "-5"},
                                                  {".1.3.2", "STRING", "say \"hi\" \\ there"},
                                                  {".1.3.3", "STRING", "two\nlines"},
                                                  {".1.3.4", "STRING", std::string("Generic Trap Data\0", 18)},
                                                  {".1.3.5", "STRING", ""},
                                                  {".1.3.6", "Timeticks", "6000"},
                                                  {".1.3.7", "OID", ".0.0"},
                                                  {".1.3.8", "IpAddress", "127.0.0.1"},
                                                  {".1.3.9", "Counter32", "4294967295"},
                                                  {".1.3.10", "Gauge32", "0"},
                                                  {".1.3.11", "noSuchObject", ""},
                                                  {".1.3.12", "noSuchInstance", ""},
                                                  {".1.3.13", "endOfMibView", ""},
                                                  {".1.3.14", "unparsed", "Wrong Type (should be INTEGER): STRING: \"x\""},
                                              }));
    // Text before the first answer (an error report) is kept visible.
    EXPECT_EQ(vtest::parse_snmp_answers("Timeout: No Response from udp:127.0.0.1:1\n"),
              (SnmpAnswers{{"", "unparsed", "Timeout: No Response from udp:127.0.0.1:1"}}));
}

TEST(CacheTimeout, WholeSecondsUnscaled)
{
    // This process runs unscaled: whole seconds as given. (The scaled clock
    // is read once per process; e2e_mibpattern runs its sub-agent scaled.)
    const struct {
        // 0 and -1 are not numbers of seconds to be scaled or rounded, so they have to come
        // through unchanged as well.
        int in, out;
    } cases[] = {{120, 120}, {1, 1}, {0, 0}, {-1, -1}};
    for (auto &c : cases)
        EXPECT_EQ(vesk_cache_timeout(c.in), c.out) << c.in;
}

// ---- The host OS group ----------------------------------------------------

std::string hostname()
{
    // The zeroed buffer and the size less one keep the text terminated even when gethostname()
    // cuts a long name without ending it; if the call fails the result is empty.
    char buf[256] = "";
    gethostname(buf, sizeof buf - 1);
    return buf;
}

TEST(HostOsGroup, WholeGroupAsTheManagementProcessorSeesIt)
{
    fx();
    // Put together from the fields of distro_file. The second value of the group is the same text
    // without the product name.
    const std::string description = "VMware ESXi 6.7.0 Build-17700523 Update 3 Patch 135";
    mibharness::expect_module(host_os_expected::root,
                              host_os_expected::group({description, "6.7.0 Build-17700523 Update 3 Patch 135",
                                                       hostname(),
                                                       "VMkernel rack4 6.7.0 #1 SMP Release build-17700523 x86_64 ESXi"}));
    // Objects of the group that give no value; each entry holds the OID to ask for and the
    // exception expected.
    for (auto &u : host_os_expected::unanswered())
        EXPECT_EQ(mibharness::get({u.oid}), SnmpAnswers{u});
}

} // namespace
