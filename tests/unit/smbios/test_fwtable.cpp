// Firmware table: the 240 -> 203 -> 9/41 joins and the lookup by bus and device.
#include "smbios_fixture.h"

#include <cstring>

#include "fwtable.h"

using namespace smbiostest;

namespace {

// Slot 1 at 12:00.x holds a two-port adapter (two firmware rows, functions 0
// and 1); an embedded controller sits at 00:17.0 (type 41); one firmware row
// names no correlation record; one correlation record names a missing slot.
const char *kJoined = R"(
structure 9 handle 0x0901
    slotDesignation "PCI-E Slot 1"
    slotID 1
    busNum 0x12
    devFuncNum 0.0
end
structure 9 handle 0x0902
    slotDesignation "PCI-E Slot 2"
    slotID 2
    busNum 0x37
    devFuncNum 2.0
end
structure 41 handle 0x2901
    byReference "Embedded SATA Controller #1"
    byDeviceType 0x89
    byBusNumber 0x00
    devFunc 0x17.0
end
structure 203 handle 0xCB01
    devHandle 0x0901
    Name "Network Adapter Port 1"
    uefiLoc "PCI-E Slot 1"
end
structure 203 handle 0xCB02
    devHandle 0x0901
    Name "Network Adapter Port 2"
    uefiLoc "PCI-E Slot 1"
end
structure 203 handle 0xCB03
    devHandle 0x2901
    Name "Embedded SATA Controller #1"
    uefiLoc "Embedded Device"
end
structure 203 handle 0xCB04
    devHandle 0x0999
    Name "Orphan Device"
    uefiLoc "Nowhere"
end
structure 240 handle 0xF001
    devHandle 0xCB01
    fwPackageVerStr "22.31.6"
end
structure 240 handle 0xF002
    devHandle 0xCB02
    fwPackageVerStr "22.31.7"
end
structure 240 handle 0xF003
    devHandle 0xCB03
    fwPackageVerStr "2.10"
end
structure 240 handle 0xF004
    devHandle 0xCB77
    fwPackageVerStr "9.9"
end
structure 240 handle 0xF005
    devHandle 0xCB04
    fwPackageVerStr "1.0"
end
)";

class FwTable : public Reader {};

// Rows follow the order of the type 240 records. The version comes from type 240, the name and
// location text from the type 203 record its devHandle names, and the bus address from the type 9
// or 41 record that one names: 0xF001 leads to 0xCB01, then to 0x0901, hence bus 0x12.
TEST_F(FwTable, JoinsThroughCorrelationToSlotOrOnboardDevice)
{
    ASSERT_EQ(load(kJoined, 0), 0);
    // This table stays with the reader, which frees it in SmBiosDeinit, so the test must not free
    // it.
    VESK_FW_TBL *t = nullptr;
    int n = -1;
    ASSERT_EQ(getVeskFwTable(&t, &n), 0);
    // A row is kept even when its join fails, so five type 240 records give five rows. The check
    // is fatal because n bounds the index into the five expected rows below.
    ASSERT_EQ(n, 5);
    ASSERT_NE(t, nullptr);
    // The first two rows both carry function 0, because both correlation records name slot handle
    // 0x0901, whose devFuncNum is 0.0.
    struct Row {
        int bus, dev, fn;
        const char *ver, *name, *loc;
    } expect[] = {
        {0x12, 0, 0, "22.31.6", "Network Adapter Port 1", "PCI-E Slot 1"},
        {0x12, 0, 0, "22.31.7", "Network Adapter Port 2", "PCI-E Slot 1"},
        {0x00, 0x17, 0, "2.10", "Embedded SATA Controller #1", "Embedded Device"},
        {0, 0, 0, "9.9", "", ""},                 // no correlation record
        {0, 0, 0, "1.0", "Orphan Device", "Nowhere"}, // correlation names no slot
    };
    for (int i = 0; i < n; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(t[i].busNumber, expect[i].bus);
        EXPECT_EQ(t[i].deviceNumber, expect[i].dev);
        EXPECT_EQ(t[i].functionNumber, expect[i].fn);
        EXPECT_STREQ(t[i].fwPackageVerStr, expect[i].ver);
        EXPECT_STREQ(t[i].Name, expect[i].name);
        EXPECT_STREQ(t[i].uefiLoc, expect[i].loc);
    }
}

TEST_F(FwTable, Lookups)
{
    ASSERT_EQ(load(kJoined, 0), 0);
    // Two rows have location 0/0, "9.9" and "1.0"; the lookup answers with the earlier one. Bus
    // 0x37 exists only as a slot record, so the lookup evidently goes by table rows and not by
    // slots.
    struct Case {
        int bus, dev;
        const char *expect; // nullptr: no match, output unchanged
    } cases[] = {
        {0x12, 0, "22.31.6"}, // first of the two function rows
        {0x00, 0x17, "2.10"},
        {0x00, 0x00, "9.9"},  // the unjoined row has location 0/0
        {0x37, 2, nullptr},   // a slot without firmware rows
        {0x12, 1, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.bus) + ":" + std::to_string(c.dev));
        char version[128];
        // The marker text shows whether a failed lookup wrote to the caller's buffer.
        strcpy(version, "keep");
        EXPECT_EQ(getFwVersionfromBios((uint8_t)c.bus, (uint8_t)c.dev, version), c.expect ? 0 : -1);
        EXPECT_STREQ(version, c.expect ? c.expect : "keep");
    }
}

TEST_F(FwTable, FunctionsShareTheFirstRowOfTheirDevice)
{
    // Two slot records of one device (functions 0 and 1), each with a row.
    ASSERT_EQ(load(R"(
structure 9 handle 0x0901
    busNum 0x5C
    devFuncNum 0.0
end
structure 9 handle 0x0902
    busNum 0x5C
    devFuncNum 0.1
end
structure 203 handle 0xCB01
    devHandle 0x0901
end
structure 203 handle 0xCB02
    devHandle 0x0902
end
structure 240
    devHandle 0xCB02
    fwPackageVerStr "fn1"
end
structure 240
    devHandle 0xCB01
    fwPackageVerStr "fn0"
end
)",
                   0),
              0);
    // The first type 240 record names 0xCB02, which leads to slot 0x0902 at 0.1, so row 0 has
    // function 1 although its slot and correlation records come second in the image.
    VESK_FW_TBL *t = nullptr;
    int n = 0;
    ASSERT_EQ(getVeskFwTable(&t, &n), 0);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(t[0].functionNumber, 1);
    EXPECT_EQ(t[1].functionNumber, 0);
    char version[128] = "";
    // The lookup takes no function number, so both rows match 0x5C/0 and the first in table order
    // wins.
    EXPECT_EQ(getFwVersionfromBios(0x5C, 0, version), 0);
    EXPECT_STREQ(version, "fn1");
}

TEST_F(FwTable, MissingRecordTypesGiveNoTable)
{
    // The slot and the onboard record share handle 0x0901 and bus 3, so the one correlation record
    // joins to whichever of them a case includes. Neither sets a device number, hence the lookup
    // of 3/0 below.
    const std::string slot = "structure 9 handle 0x0901\n busNum 3\nend\n";
    const std::string onboard = "structure 41 handle 0x0901\n byBusNumber 3\nend\n";
    const std::string cor = "structure 203 handle 0xCB01\n devHandle 0x0901\nend\n";
    const std::string inv = "structure 240\n devHandle 0xCB01\n fwPackageVerStr \"1.0\"\nend\n";
    // With no correlation records at all, or neither slot nor onboard records, no table is built.
    // This differs from a single failed join, which still leaves a row with an empty name and
    // location 0/0. One of the two location types is enough.
    struct Case {
        const char *what;
        std::string desc;
        int rows;
    } cases[] = {
        {"no firmware inventory", slot + cor, 0},
        {"no correlation records", slot + inv, 0},
        {"no slot or onboard records", cor + inv, 0},
        {"onboard records only", onboard + cor + inv, 1},
        {"slot records only", slot + cor + inv, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(load(c.desc, 0), 0);
        VESK_FW_TBL *t = nullptr;
        int n = -1;
        // Having no table is not an error: the call returns 0 and reports it through a null
        // pointer and a count of 0.
        EXPECT_EQ(getVeskFwTable(&t, &n), 0);
        EXPECT_EQ(n, c.rows);
        EXPECT_EQ(t == nullptr, c.rows == 0);
        // A new table from getFwTable agrees, and belongs to the caller.
        VESK_FW_TBL *mine = nullptr;
        int m = -1;
        getFwTable(&mine, &m);
        EXPECT_EQ(m, c.rows);
        // When no table is built both pointers are null, and comparing them for inequality would
        // fail.
        if (mine) {
            EXPECT_NE(mine, t);
        }
        // getFwTable hands over its own allocation, so it is freed here, while t is left to the
        // reader.
        free(mine);
        char version[128] = "keep";
        EXPECT_EQ(getFwVersionfromBios(3, 0, version), c.rows ? 0 : -1);
        EXPECT_STREQ(version, c.rows ? "1.0" : "keep");
    }
}

TEST_F(FwTable, BuiltOnlyInFullModeAndFreedByDeinit)
{
    // The argument 1 asks for SMBIOS records only. The load succeeds but leaves the firmware table
    // unbuilt.
    ASSERT_EQ(load(kJoined, 1), 0);
    VESK_FW_TBL *t = nullptr;
    int n = -1;
    EXPECT_EQ(getVeskFwTable(&t, &n), 0);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(getVeskFwTable(&t, nullptr), -1);

    // load calls SmBiosDeinit first; without that the second SmBiosInit would keep the state of
    // the first and build no table.
    ASSERT_EQ(load(kJoined, 0), 0);
    EXPECT_EQ(getVeskFwTable(&t, &n), 0);
    EXPECT_EQ(n, 5);
    // Deinit frees the table t points to. The next request must overwrite t with null, and t must
    // not be read before that.
    SmBiosDeinit();
    EXPECT_EQ(getVeskFwTable(&t, &n), 0);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(t, nullptr);
    char version[128] = "keep";
    EXPECT_EQ(getFwVersionfromBios(0x12, 0, version), -1);
    EXPECT_STREQ(version, "keep");
    // Without SMBIOS, getFwTable builds nothing.
    VESK_FW_TBL *mine = reinterpret_cast<VESK_FW_TBL *>(1);
    // Both outputs start with values that cannot be results, a pointer of 1 and a count of -1, so
    // the checks show that getFwTable writes them even when it builds nothing.
    int m = -1;
    getFwTable(&mine, &m);
    EXPECT_EQ(mine, nullptr);
    EXPECT_EQ(m, 0);
}

} // namespace
