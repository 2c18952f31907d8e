// The HBA API common layer over the two stand-in vendor libraries: the
// configuration file, the adapter list of both libraries, the handle mapping
// and forwarding, and the PCI-location extension.
#include "FcHbaApi.h"

#include "vesk_util.h"
#include "vtest.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// Vendor A: two adapters, the first with a vendor handle above 0xFFFF.
const char *const vendor_a =
    "adapter fca-0 handle 0x10001 manufacturer \"Talvik\" serial \"TV1000A\" model \"FC2242\" ports 2 "
    "subsystem 0x3281 bus 0x12 devfn 0x01 domain 255\n"
    "adapter fca-1 handle 7 serial \"TV1000B\" ports 2\n"
    "port fca-0 0 wwn 5001438001234561 state 2 speed 8\n"
    "port fca-0 1 wwn 5001438001234563 state 2 speed 8\n"
    "stats fca-0 1 tx-frames 1000 rx-frames 2000 link-failures 3\n";
// Vendor B: an adapter and one whose open answers vendor handle 0.
const char *const vendor_b = "adapter fcb-0 handle 3 serial \"TV2000A\" ports 2\n"
                             "adapter fcb-1 handle 0 serial \"TV2000B\" ports 2\n";

// Each test runs against its own temporary root. SetUp points VESK_ROOT there, resets the common
// layer and writes the two vendor state files, but no hba.conf. A test therefore writes one
// through standard_conf() or conf() before HBA_LoadLibrary(), which otherwise returns
// HBA_STATUS_ERROR.
class FcHbaApi : public ::testing::Test {
protected:
    // Constructed before SetUp and destroyed after TearDown, so the files still exist while the
    // libraries are being freed.
    vtest::TempDir dir{"fc"};

    void SetUp() override
    {
        // The last argument, 1, overwrites the root an earlier test in this process left in the
        // environment.
        setenv("VESK_ROOT", dir.path().c_str(), 1);
        vesk_reset_settings_for_tests();
        // librarytable and adaptertable are globals that outlive a test, and the tests read them
        // by fixed index, so leftover entries would break the expectations.
        HBA_ResetForTests();
        vtest::mkdirs(dir / "opt/fcen64");
        vtest::mkdirs(dir / "sim/hba");
        vendors(vendor_a, vendor_b);
    }
    // gtest runs this even when an ASSERT ended the test early, so a failed test does not leave
    // its libraries loaded for the next one.
    void TearDown() override { HBA_FreeLibrary(); }
    // Replaces both files completely. A test that adds a directive passes the base text plus the
    // extra line, or the adapters are lost.
    void vendors(const std::string &a, const std::string &b)
    {
        vtest::write_file(dir / "sim/hba/hbavendor_a.hba", a);
        vtest::write_file(dir / "sim/hba/hbavendor_b.hba", b);
    }
    void conf(const std::string &text) { vtest::write_file(dir / "opt/fcen64/hba.conf", text); }
    // The usual file: comments, an empty line, a name alone, vendor A after
    // two tabs with trailing blanks, a library that does not open, vendor B
    // after a blank with a carriage return.
    void standard_conf()
    {
        // The slots follow the file's order. The comment, the empty line and the lone name take
        // none, so vendA gets slot 0, gone slot 1 and vendB slot 2. Handles and library indexes in
        // the tests rest on this numbering.
        conf(std::string("# vendor libraries\n\nlonelyname\nvendA\t\t") + HBAVENDOR_A + "   \n" +
             "gone /nonexistent/libgone.so\n" + "vendB " + HBAVENDOR_B + "\r\n");
    }
};

TEST_F(FcHbaApi, ConfigurationAndAdapterListOfBothLibraries)
{
    standard_conf();
    // The load as a whole succeeds although one of the configured libraries cannot be opened.
    ASSERT_EQ(HBA_STATUS_OK, HBA_LoadLibrary());
    EXPECT_STREQ("vendA", librarytable[0].LibraryName);
    EXPECT_STREQ(HBAVENDOR_A, librarytable[0].LibraryPath);
    EXPECT_EQ(HBA_LIBRARY_LOADED, librarytable[0].status);
    EXPECT_STREQ("gone", librarytable[1].LibraryName);
    // A library that does not open keeps its slot and name, so later libraries do not move up. Its
    // status equals that of the unused slot 3; only the empty name tells the two apart.
    EXPECT_EQ(HBA_LIBRARY_UNKNOWN, librarytable[1].status);
    EXPECT_STREQ(HBAVENDOR_B, librarytable[2].LibraryPath);
    EXPECT_EQ(HBA_LIBRARY_LOADED, librarytable[2].status);
    EXPECT_EQ(HBA_LIBRARY_UNKNOWN, librarytable[3].status);
    EXPECT_STREQ("", librarytable[3].LibraryName);

    ASSERT_EQ(4u, HBA_GetNumberOfAdapters());
    // Adapter indexes run on across libraries in configuration order. Vendor B's rows name library
    // 2, not 1, because the unopened library still holds slot 1.
    struct Row {
        const char *name;
        HBA_UINT32 library;
    } rows[] = {{"fca-0", 0}, {"fca-1", 0}, {"fcb-0", 2}, {"fcb-1", 2}};
    for (HBA_UINT32 i = 0; i < 4; i++) {
        char name[256];
        ASSERT_EQ(HBA_STATUS_OK, HBA_GetAdapterName(i, name));
        EXPECT_STREQ(rows[i].name, name);
        EXPECT_EQ(rows[i].library, adaptertable[i].libraryindex);
    }
    char name[256];
    // Four adapters have indexes 0 to 3, so 4 is the first one outside the list.
    EXPECT_EQ(HBA_STATUS_ERROR_ILLEGAL_INDEX, HBA_GetAdapterName(4, name));
}

TEST_F(FcHbaApi, HandlesMapToTheVendorsHandles)
{
    standard_conf();
    ASSERT_EQ(HBA_STATUS_OK, HBA_LoadLibrary());
    ASSERT_EQ(4u, HBA_GetNumberOfAdapters());
    // An agent handle carries the library index in its upper 16 bits and the low 16 bits of the
    // vendor's handle below. For fcb-0 that is (2 << 16) | 3 = 0x20003. Unmasked, fca-0's 0x10001
    // would read as library 1, the one that did not open.
    struct Case {
        const char *name;
        HBA_HANDLE handle;
    } cases[] = {
        {"fca-0", 0x0001},  // library 0, low 16 bits of 0x10001
        {"fcb-0", 0x20003}, // library 2
        {"fcb-1", 0},       // the vendor answered handle 0: not open
        {"fcz-9", 0},       // unknown name
    };
    for (const Case &c : cases) {
        char n[256];
        snprintf(n, sizeof n, "%s", c.name);
        EXPECT_EQ(c.handle, HBA_OpenAdapter(n)) << c.name;
    }
    // fca-0 again: the call reaches the vendor with its whole handle.
    char n[256] = "fca-0";
    HBA_HANDLE h = HBA_OpenAdapter(n);
    // The agent handle 0x1 has lost the vendor's upper bits, so the whole handle is kept in the
    // library's table entry for forwarded calls.
    EXPECT_EQ(0x10001u, librarytable[0].trueVendorHandle);
    HBA_ADAPTERATTRIBUTES attrs;
    ASSERT_EQ(HBA_STATUS_OK, HBA_GetAdapterAttributes(h, &attrs));
    EXPECT_STREQ("TV1000A", attrs.SerialNumber);
    EXPECT_EQ(2u, attrs.NumberOfPorts);
    HBA_PORTATTRIBUTES port;
    ASSERT_EQ(HBA_STATUS_OK, HBA_GetAdapterPortAttributes(h, 1, &port));
    // Port 1's WWN ends in 63 and port 0's in 61, so this byte shows that the port index was
    // forwarded too.
    EXPECT_EQ(0x63, port.PortWWN.wwn[7]);
    EXPECT_EQ(HBA_PORTSTATE_ONLINE, port.PortState);
    HBA_PORTSTATISTICS stats;
    ASSERT_EQ(HBA_STATUS_OK, HBA_GetPortStatistics(h, 1, &stats));
    EXPECT_EQ(1000, stats.TxFrames);
    EXPECT_EQ(3, stats.LinkFailureCount);
    HBA_CloseAdapter(h);

    // Handle checks: a library index beyond the table, a slot not loaded.
    HBA_UINT32 lib;
    HBA_HANDLE vendor;
    // The two failures differ: index 33 lies beyond the table and makes the handle invalid, while
    // slot 1 exists but holds a library that is not loaded, which gives the general error.
    EXPECT_EQ(HBA_STATUS_ERROR_INVALID_HANDLE, HBA_CheckLibrary(33u << 16, &lib, &vendor));
    EXPECT_EQ(HBA_STATUS_ERROR, HBA_CheckLibrary(1u << 16, &lib, &vendor));
    EXPECT_EQ(HBA_STATUS_ERROR, HBA_GetAdapterAttributes(1u << 16, &attrs));
}

TEST_F(FcHbaApi, LibrariesThatDoNotRegisterAreNotUsed)
{
    // Here b is the directive appended to vendor B's state file and status is what its slot must
    // show. A step that is called and fails gives NOT_LOADED; a missing entry point gives UNKNOWN,
    // as for a library that cannot be opened.
    struct Case {
        const char *what, *b;
        HBA_LIBRARY_STATUS status;
    } cases[] = {
        {"registration fails", "fail register 1\n", HBA_LIBRARY_NOT_LOADED},
        {"version 0", "fail version 0\n", HBA_LIBRARY_NOT_LOADED},
        {"load step fails", "fail load 1\n", HBA_LIBRARY_NOT_LOADED},
        {"no version entry", "missing version\n", HBA_LIBRARY_UNKNOWN},
        {"no load entry", "missing load\n", HBA_LIBRARY_UNKNOWN},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp runs once per test, not per case, so each pass clears the previous pass's tables
        // itself before loading again.
        HBA_FreeLibrary();
        HBA_ResetForTests();
        vendors(vendor_a, std::string(vendor_b) + c.b);
        conf(std::string("vendA ") + HBAVENDOR_A + "\nvendB " + HBAVENDOR_B + "\n");
        ASSERT_EQ(HBA_STATUS_OK, HBA_LoadLibrary());
        EXPECT_EQ(HBA_LIBRARY_LOADED, librarytable[0].status);
        EXPECT_EQ(c.status, librarytable[1].status);
        EXPECT_EQ(2u, HBA_GetNumberOfAdapters()); // vendor A's only
    }
}

TEST_F(FcHbaApi, MissingConfigurationAndMissingHandlers)
{
    // No hba.conf has been written at this point.
    EXPECT_EQ(HBA_STATUS_ERROR, HBA_LoadLibrary());
    EXPECT_EQ(0u, HBA_GetNumberOfAdapters());

    vendors(vendor_a, std::string(vendor_b) + "missing stats\n");
    conf(std::string("vendB ") + HBAVENDOR_B + "\n");
    // This load follows the failed one without a reset in between, so a failed load must leave the
    // tables usable.
    ASSERT_EQ(HBA_STATUS_OK, HBA_LoadLibrary());
    ASSERT_EQ(2u, HBA_GetNumberOfAdapters());
    char n[256] = "fcb-0";
    HBA_HANDLE h = HBA_OpenAdapter(n);
    // vendB is the only configured library and sits in slot 0, so the handle is (0 << 16) | 3 = 3
    // rather than 0x20003.
    ASSERT_EQ(3u, h);
    HBA_PORTSTATISTICS stats;
    // A missing optional handler does not keep the library from loading; only the call that needs
    // it is refused.
    EXPECT_EQ(HBA_STATUS_ERROR_NOT_SUPPORTED, HBA_GetPortStatistics(h, 0, &stats));
}

TEST_F(FcHbaApi, OfferedCallsReachTheVendorWithItsWholeHandle)
{
    // fca-0 (vendor handle 0x10001, agent handle 0x1) sees one target behind
    // its port 0.
    vendors(std::string(vendor_a) + "target fca-0 0 0 wwn 5006016000000001 node-wwn 5006016000000000 fcid 0x10200 "
                                    "product \"ARRAY\" blocks 2048 name \"vmhba2:C0:T0:L0\"\n",
            std::string(vendor_b) + "missing inquiry\n");
    standard_conf();
    ASSERT_EQ(HBA_STATUS_OK, HBA_LoadLibrary());
    ASSERT_EQ(4u, HBA_GetNumberOfAdapters());
    char n[256] = "fca-0";
    const HBA_HANDLE h = HBA_OpenAdapter(n);
    ASSERT_EQ(1u, h);
    // The first is the port WWN of the target line above, the second is fca-0's port 1, and the
    // third appears in no fixture.
    HBA_WWN target = {{0x50, 0x06, 0x01, 0x60, 0, 0, 0, 0x01}}, port1 = {{0x50, 0x01, 0x43, 0x80, 0x01, 0x23, 0x45, 0x63}},
            nobody = {{1, 2, 3, 4, 5, 6, 7, 8}};
    HBA_PORTATTRIBUTES attrs;
    uint8_t req[32] = {1, 0, 0, 0, 0xFA, 0x01}, rsp[64], sense[32];
    // Goes in as the room in rsp and comes back as the length used, 8 for the RNID case. That
    // lambda sets it again on each call because it runs with several handles.
    HBA_UINT32 size = sizeof rsp;
    HBA_EVENTINFO events[4];
    HBA_UINT32 count = 4;
    // The get case expects the 7 that the set case stored, so those two cases must stay in this
    // order.
    HBA_MGMTINFO set{}, got{};
    set.unittype = 7;
    // The mapping type ends in an array of one entry. Three more behind it give room for the four
    // that the call announces in NumberOfEntries.
    struct {
        HBA_FCPTARGETMAPPING m;
        HBA_FCPSCSIENTRY more[3];
    } mapping{};
    HBA_FCPBINDING binding{};
    // Taking the handle as a parameter lets the same call run once with the good handle and again
    // with handles that must be rejected.
    typedef std::function<HBA_STATUS(HBA_HANDLE)> Call;
    // The lambdas capture by reference and share buffers, so check has to run before the next call
    // overwrites them. HBA_RefreshInformation and HBA_ResetStatistics return nothing; their cases
    // yield HBA_STATUS_OK themselves, and the journal alone proves the forwarding.
    struct Case {
        const char *what;
        Call call;
        HBA_STATUS status;
        const char *journal; // what the vendor was asked
        std::function<void()> check; // of what came back
    } cases[] = {
        {"discovered port", [&](HBA_HANDLE x) { return HBA_GetDiscoveredPortAttributes(x, 0, 0, &attrs); },
         HBA_STATUS_OK, "discovered 0x10001 0 0", [&] { EXPECT_EQ(0x10200u, attrs.PortFcId); }},
        {"discovered port beyond the list", [&](HBA_HANDLE x) { return HBA_GetDiscoveredPortAttributes(x, 0, 1, &attrs); },
         HBA_STATUS_ERROR_ILLEGAL_INDEX, "discovered 0x10001 0 1", nullptr},
        {"port by WWN", [&](HBA_HANDLE x) { return HBA_GetPortAttributesByWWN(x, port1, &attrs); }, HBA_STATUS_OK,
         "by-wwn 0x10001 5001438001234563", [&] { EXPECT_EQ(HBA_PORTSTATE_ONLINE, attrs.PortState); }},
        {"unknown WWN", [&](HBA_HANDLE x) { return HBA_GetPortAttributesByWWN(x, nobody, &attrs); },
         HBA_STATUS_ERROR_ILLEGAL_WWN, "by-wwn 0x10001 0102030405060708", nullptr},
        {"CT pass-through", [&](HBA_HANDLE x) { return HBA_SendCTPassThru(x, req, sizeof req, rsp, sizeof rsp); },
         HBA_STATUS_OK, "ct 0x10001 32 64", [&] { EXPECT_EQ(0xFA, rsp[4]); EXPECT_EQ(0x80, rsp[8]); }},
        {"event buffer", [&](HBA_HANDLE x) { return HBA_GetEventBuffer(x, events, &count); }, HBA_STATUS_OK,
         "events 0x10001", [&] { EXPECT_EQ(0u, count); }},
        {"set RNID information", [&](HBA_HANDLE x) { return HBA_SetRNIDMgmtInfo(x, &set); }, HBA_STATUS_OK,
         "set-rnid 0x10001", nullptr},
        {"get RNID information", [&](HBA_HANDLE x) { return HBA_GetRNIDMgmtInfo(x, &got); }, HBA_STATUS_OK,
         "get-rnid 0x10001", [&] { EXPECT_EQ(7u, got.unittype); }},
        {"RNID", [&](HBA_HANDLE x) { return size = sizeof rsp, HBA_SendRNID(x, target, NODE_WWN, rsp, &size); },
         HBA_STATUS_OK, "rnid 0x10001 5006016000000001 node", [&] { EXPECT_EQ(8u, size); EXPECT_EQ(0x50, rsp[0]); }},
        {"refresh", [&](HBA_HANDLE x) { return HBA_RefreshInformation(x), HBA_STATUS_OK; }, HBA_STATUS_OK,
         "refresh 0x10001", nullptr},
        {"reset statistics", [&](HBA_HANDLE x) { return HBA_ResetStatistics(x, 1), HBA_STATUS_OK; }, HBA_STATUS_OK,
         "reset-stats 0x10001 1", nullptr},
        {"target mapping", [&](HBA_HANDLE x) { return mapping.m.NumberOfEntries = 4, HBA_GetFcpTargetMapping(x, &mapping.m); },
         HBA_STATUS_OK, "mapping 0x10001", [&] {
             // The count went in as 4, the room available, and comes back as the number of entries
             // filled.
             EXPECT_EQ(1u, mapping.m.NumberOfEntries);
             EXPECT_STREQ("vmhba2:C0:T0:L0", mapping.m.entry[0].ScsiId.OSDeviceName);
         }},
        {"persistent binding", [&](HBA_HANDLE x) { return binding.NumberOfEntries = 1, HBA_GetFcpPersistentBinding(x, &binding); },
         HBA_STATUS_OK, "binding 0x10001", [&] { EXPECT_EQ(0u, binding.NumberOfEntries); }},
        {"inquiry", [&](HBA_HANDLE x) { return HBA_SendScsiInquiry(x, target, 0, 0, 0, rsp, 36, sense, sizeof sense); },
         HBA_STATUS_OK, "inquiry 0x10001 5006016000000001 0 36",
         [&] { EXPECT_EQ("ARRAY           ", std::string(reinterpret_cast<char *>(rsp) + 16, 16)); }},
        {"inquiry of LUN 3", [&](HBA_HANDLE x) { return HBA_SendScsiInquiry(x, target, 3, 0, 0, rsp, 36, sense, sizeof sense); },
         HBA_STATUS_SCSI_CHECK_CONDITION, "inquiry 0x10001 5006016000000001 3 36",
         [&] { EXPECT_EQ(0x05, sense[2]); EXPECT_EQ(0x25, sense[12]); }},
        {"report LUNs", [&](HBA_HANDLE x) { return HBA_SendReportLUNs(x, target, rsp, 16, sense, sizeof sense); },
         HBA_STATUS_OK, "report-luns 0x10001 5006016000000001 0 16", [&] { EXPECT_EQ(8, rsp[3]); }},
        {"read capacity", [&](HBA_HANDLE x) { return HBA_SendReadCapacity(x, target, 0, rsp, 8, sense, sizeof sense); },
         HBA_STATUS_OK, "read-capacity 0x10001 5006016000000001 0 8",
         [&] { EXPECT_EQ(0x07, rsp[2]); EXPECT_EQ(0xFF, rsp[3]); EXPECT_EQ(0x02, rsp[6]); }},
    };
    const std::string calls = dir / "sim/hba/hbavendor_a.calls";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // With the journal removed first, comparing the whole file also shows that the vendor was
        // asked exactly once.
        unlink(calls.c_str());
        EXPECT_EQ(c.status, c.call(h));
        EXPECT_EQ(std::string(c.journal) + "\n", vtest::read_file(calls));
        if (c.check)
            c.check();
        // Handles that do not pass reach no vendor: a library index beyond
        // the table, a slot that did not load.
        unlink(calls.c_str());
        // The prefix keeps out the two calls without a status, which would report HBA_STATUS_OK
        // for a bad handle as well. It also matches "report LUNs" and "read capacity", and would
        // match a new case named that way, but not "RNID", since the comparison is case-sensitive.
        if (c.status != HBA_STATUS_OK || strncmp(c.what, "re", 2) == 0)
            continue;
        EXPECT_EQ(HBA_STATUS_ERROR_INVALID_HANDLE, c.call(33u << 16));
        EXPECT_EQ(HBA_STATUS_ERROR, c.call(1u << 16));
        // The file was unlinked just before, so its absence proves that both handles were turned
        // away ahead of the vendor library.
        EXPECT_FALSE(vtest::file_exists(calls));
    }
    // Vendor B has no inquiry handler: not supported.
    char b[256] = "fcb-0";
    // The handle itself is good, 0x20003, so the status comes from the absent handler and not from
    // the handle check.
    EXPECT_EQ(HBA_STATUS_ERROR_NOT_SUPPORTED,
              HBA_SendScsiInquiry(HBA_OpenAdapter(b), target, 0, 0, 0, rsp, 36, sense, sizeof sense));
}

TEST_F(FcHbaApi, PciLocationThroughTheExtension)
{
    standard_conf();
    ASSERT_EQ(HBA_STATUS_OK, HBA_LoadLibrary());
    ASSERT_EQ(4u, HBA_GetNumberOfAdapters());
    char n[256] = "fca-0";
    ASSERT_NE(0u, HBA_OpenAdapter(n));
    char path[256], status[256];
    HBA_HANDLE vendor = 0;
    // Returns the library's own handle and fills in its path and the whole vendor handle. The
    // extension is called on the library directly, so it needs 0x10001, not the agent's 0x1.
    void *lib = HBA_GetLibraryPath(0, path, &vendor);
    ASSERT_NE(nullptr, lib);
    EXPECT_STREQ(HBAVENDOR_A, path);
    EXPECT_EQ(0x10001u, vendor);
    HBA_UINT32 subsystem = 0;
    HBA_UINT8 bus = 0, devfn = 0, domain = 0;
    // The expected values come from fca-0's line in vendor_a. The outputs start at zero, so a
    // match shows that each was written.
    EXPECT_EQ(0, getTalvikPCIInfo(lib, vendor, &subsystem, &bus, &devfn, &domain, status));
    EXPECT_STREQ("pass", status);
    EXPECT_EQ(0x3281u, subsystem);
    EXPECT_EQ(0x12, bus);
    EXPECT_EQ(0x01, devfn);
    EXPECT_EQ(255, domain);
    EXPECT_EQ(nullptr, HBA_GetLibraryPath(4, path, &vendor));

    vendors(std::string(vendor_a) + "fail extension 1\n", vendor_b);
    // The return value tells the stages apart: -3 when the vendor's function was called and
    // failed, with its handle and status in the text, and -2 when the function could not be looked
    // up.
    EXPECT_EQ(-3, getTalvikPCIInfo(lib, vendor, &subsystem, &bus, &devfn, &domain, status));
    EXPECT_STREQ("fail to read adapter attribs, adapterHandle 0x10001, retStatus 0x1", status);
    EXPECT_EQ(-2, getTalvikPCIInfo(nullptr, vendor, &subsystem, &bus, &devfn, &domain, status));
    EXPECT_STREQ("unable to dlsym for ZTKFC_GetAdapterAttributes2", status);
}

} // namespace
