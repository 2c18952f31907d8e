// The MIB table toolkit in process: the test module (three tables over one
// data file, one per cache flag set, a table over a data-access source with a
// column of every kind, a scalar group) and the host OS group, each walked
// and queried whole against tables derived by hand from the fixtures.
#include "mib_harness.h"
#include "vtest.h"
#include "vtest_expected.h"
#include "vtest_module.h"

#include "mib_status.h"
#include "mib_table.h"
#include "ztkHost.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

using vtest::SnmpAnswers;

// Named operations of the test module's tables and group.
int vtestKeepTable_cache_load(netsnmp_cache *, void *);
void vtestKeepTable_cache_free(netsnmp_cache *, void *);
int vtestItems_cache_load(netsnmp_cache *, void *);
int vtestKeepTable_handler(netsnmp_mib_handler *, netsnmp_handler_registration *, netsnmp_agent_request_info *,
                           netsnmp_request_info *);
int vtestScalars_handler(netsnmp_mib_handler *, netsnmp_handler_registration *, netsnmp_agent_request_info *,
                         netsnmp_request_info *);

namespace {

using namespace vtest_expected;

const std::string host = ".1.3.6.1.4.1.232.11";
const char *const distro_file = "VersionGet:\n   Product: VMware ESXi\n   Version: 6.7.0\n"
                                "   Build: Releasebuild-17700523\n   Update: 3\n   Patch: 135\n"
                                "VMkernel rack4 6.7.0 #1 SMP Release build-17700523 x86_64 ESXi\n";

// One agent per process with both modules registered.
struct Fixture {
    vtest::TempDir root{"mibtool"};
    Fixture()
    {
        setenv("VESK_ROOT", (root / "host").c_str(), 1);
        vtest::write_file(root / "host/tmp/vesk-distro.txt", distro_file);
        vtest::write_file(root / "data/rows.txt", rows_file);
        vtest::write_file(root / "data/items.txt", items_file);
        mibharness::start_agent(root / "agent");
        vesk_clear_mib_status();
        init_distro();
        init_ztkHost();
        init_vtestModule(root / "data");
    }
    std::string data(const std::string &name) const { return root / ("data/" + name); }
    size_t loads(const std::string &table) const
    {
        return vtest::split_lines(vtest::read_file(data("loads." + table))).size();
    }
};

Fixture &fx()
{
    static Fixture f;
    return f;
}

void expire_all()
{
    for (const char *t : {".2", ".3", ".4", ".6"})
        ASSERT_TRUE(mibharness::expire_cache(base + t)) << t;
}

bool logged(const std::vector<std::string> &log, const std::string &line)
{
    for (auto &l : log)
        if (l == line)
            return true;
    return false;
}

class MibTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        fx();
        vtest::write_file(fx().data("rows.txt"), rows_file);
        vtest::write_file(fx().data("items.txt"), items_file);
        expire_all();
        mibharness::take_log();
    }
};

TEST_F(MibTool, WholeModuleInGetAndGetNextOrder)
{
    mibharness::expect_module(base, whole_module());
}

TEST_F(MibTool, ColumnAndRowErrors)
{
    for (auto &c : exceptions())
        EXPECT_EQ(mibharness::get({c.oid}), SnmpAnswers{c});
}

TEST_F(MibTool, GetBulkOverTheDataAccessTable)
{
    // Column 8 is not answered, so the repetitions go from column 7 past the table.
    SnmpAnswers bulk = mibharness::getbulk({base + ".5.2.0", base + ".6"}, 1, 16);
    ASSERT_GE(bulk.size(), 15u) << ::testing::PrintToString(bulk);
    EXPECT_EQ(bulk[0], scalars()[2]) << "the non-repeater";
    EXPECT_EQ(SnmpAnswers(bulk.begin() + 1, bulk.begin() + 15), items());
    for (size_t i = 15; i < bulk.size(); i++)
        EXPECT_EQ(bulk[i].type, "endOfMibView") << bulk[i];
}

TEST_F(MibTool, CacheFlagSetsAfterARowVanished)
{
    fx();
    mibharness::debug_tokens("vtestKeepTable");
    mibharness::get({base + ".2.1.1.1"});
    vtest::write_file(fx().data("rows.txt"), "1 9 updated\n");
    expire_all();
    size_t before = fx().loads("vtestKeepTable");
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
    mibharness::debug_tokens("");
    snmp_set_do_debugging(0);
}

TEST_F(MibTool, FailedOrEmptyLoadsLeaveTheCacheValid)
{
    mibharness::walk(base);
    unlink(fx().data("rows.txt").c_str());
    expire_all();
    size_t before = fx().loads("vtestOnUseTable");
    // Flags 31 answers the rows it had; flags 1 is empty and the walk goes on
    // with the next subtree; no second load within the time-out.
    EXPECT_EQ(mibharness::walk(base + ".2"), row_table(".2", two_rows));
    EXPECT_EQ(mibharness::walk(base + ".4"), SnmpAnswers{});
    EXPECT_EQ(mibharness::getnext({base + ".4"}), SnmpAnswers{scalars()[0]});
    EXPECT_EQ(fx().loads("vtestOnUseTable"), before + 1);
}

TEST_F(MibTool, SetsAreRefused)
{
    EXPECT_EQ(mibharness::set_integer(base + ".2.1.1.1", 3), SNMP_ERR_NOTWRITABLE);
    EXPECT_EQ(mibharness::set_integer(base + ".6.1.3.3", 3), SNMP_ERR_NOTWRITABLE);
    EXPECT_EQ(mibharness::set_integer(base + ".5.1.0", 3), SNMP_ERR_NOTWRITABLE);
    EXPECT_EQ(mibharness::get({base + ".2.1.1.1"}), (SnmpAnswers{{base + ".2.1.1.1", "INTEGER", "-5"}}));
}

// Direct calls of the named operations for what no request reaches.
TEST_F(MibTool, ErrorTextsOfHooksAndHandlers)
{
    EXPECT_EQ(vtestKeepTable_cache_load(nullptr, nullptr), -1);
    vtestKeepTable_cache_free(nullptr, nullptr);
    EXPECT_EQ(vtestItems_cache_load(nullptr, nullptr), -1);

    netsnmp_variable_list vb;
    memset(&vb, 0, sizeof vb);
    oid name[] = {1, 3, 6, 1, 4, 1, 8072, 9999, 5, 9, 0};
    snmp_set_var_objid(&vb, name, OID_LENGTH(name));
    snmp_set_var_typed_integer(&vb, ASN_INTEGER, 1);
    netsnmp_request_info request;
    memset(&request, 0, sizeof request);
    request.requestvb = &vb;
    netsnmp_agent_request_info reqinfo;
    memset(&reqinfo, 0, sizeof reqinfo);
    netsnmp_handler_registration reg;
    memset(&reg, 0, sizeof reg);

    reqinfo.mode = MODE_GET;
    EXPECT_EQ(vtestKeepTable_handler(nullptr, &reg, &reqinfo, &request), SNMP_ERR_NOERROR);
    EXPECT_EQ(vb.type, ASN_NULL) << "no row: the empty value";
    EXPECT_EQ(vtestScalars_handler(nullptr, &reg, &reqinfo, &request), SNMP_ERR_NOERROR);
    EXPECT_EQ(vb.type, SNMP_NOSUCHOBJECT) << "object 9";
    reqinfo.mode = MODE_GETNEXT;
    EXPECT_EQ(vtestScalars_handler(nullptr, &reg, &reqinfo, &request), SNMP_ERR_GENERR);
    snmp_set_var_typed_value(&vb, ASN_NULL, nullptr, 0);
    snmp_free_var_internals(&vb);

    EXPECT_EQ(mibharness::take_log(), (std::vector<std::string>{
                                          "invalid cache for vtestKeepTable_cache_load",
                                          "invalid cache in vtestKeepTable_cache_free",
                                          "invalid cache for vtestItems_cache_load",
                                          "could not extract table entry or info for vtestKeepTable",
                                          "unknown object (9) in vtestScalars_handler",
                                          "unknown mode (161) in vtestScalars_handlery",
                                      }));
}

TEST(CacheTimeout, WholeSecondsUnscaled)
{
    // This process runs unscaled: whole seconds as given. (The scaled clock
    // is read once per process; e2e_mibpattern runs its sub-agent scaled.)
    const struct {
        int in, out;
    } cases[] = {{120, 120}, {1, 1}, {0, 0}, {-1, -1}};
    for (auto &c : cases)
        EXPECT_EQ(vesk_cache_timeout(c.in), c.out) << c.in;
}

// ---- The host OS group ----------------------------------------------------

std::string hostname()
{
    char buf[256] = "";
    gethostname(buf, sizeof buf - 1);
    return buf;
}

TEST(HostOsGroup, WholeGroupAsTheManagementProcessorSeesIt)
{
    fx();
    // Status array: 20 entries of 4 octets, the host's {1, 2, 1, 35} at entry 11.
    std::string status(80, '\0');
    status.replace(44, 4, std::string("\x01\x02\x01\x23", 4));
    const std::string description = "VMware ESXi 6.7.0 Build-17700523 Update 3 Patch 135";
    const SnmpAnswers expected = {
        {host + ".1.1.0", "INTEGER", "1"},
        {host + ".1.2.0", "INTEGER", "35"},
        {host + ".1.3.0", "INTEGER", "2"},
        {host + ".2.2.1.0", "STRING", description},
        {host + ".2.2.2.0", "STRING", "6.7.0 Build-17700523 Update 3 Patch 135"},
        {host + ".2.2.3.0", "STRING", description},
        {host + ".2.2.4.0", "INTEGER", "25"},
        {host + ".2.2.5.0", "INTEGER", "3"},
        {host + ".2.2.6.0", "STRING", "Server"},
        {host + ".2.2.7.0", "STRING", "Server"},
        {host + ".2.2.12.0", "STRING", hostname()},
        {host + ".2.2.13.0", "STRING", "VMkernel rack4 6.7.0 #1 SMP Release build-17700523 x86_64 ESXi"},
        {host + ".2.4.2.0", "INTEGER", "2"},
        {host + ".2.7.3.0", "STRING", "670.11.3.5"},
        {host + ".2.8.1.0", "STRING", std::string("Generic Trap Data\0", 18)},
        {host + ".2.10.1.0", "STRING", status},
        {host + ".2.10.7.0", "STRING", std::string(64, '\0')},
        // The memory group follows; this root has no memory file, nor data
        // for the module's tables.
        {host + ".2.13.1.0", "INTEGER", "0"},
        {host + ".2.13.2.0", "INTEGER", "0"},
        {host + ".2.13.3.0", "INTEGER", "0"},
        {host + ".2.13.4.0", "INTEGER", "0"},
    };
    mibharness::expect_module(host, expected);
    // Records without a value.
    for (const char *o : {".2.6.2.0", ".2.7.1.0", ".2.11.1.0"})
        EXPECT_EQ(mibharness::get({host + o}), (SnmpAnswers{{host + o, "noSuchInstance", ""}})) << o;
}

} // namespace
