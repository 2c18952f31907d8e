/*
 * Checks how an eight-byte location maps to fields, to text and back, to a hardware description,
 * to a unique id and to the paired vectors of values and codes. The loc() helper builds each
 * location from bytes in memory order, so the tests pin the layout itself and not just the field
 * names. Bad text must give -1.
 */
#include "VRQPhysloc.h"
#include "physloc.h"

#include <gtest/gtest.h>

using namespace VRQ;

namespace {

physloc_t loc(uint8_t byte0, uint8_t subslot, uint8_t slot, uint8_t ext, uint8_t cell, uint8_t ioc,
              uint8_t bay, uint8_t cab)
{
    // The argument order is the byte order in memory. Copying the bytes, and not assigning fields,
    // lets the tests notice a change in the layout of physloc_t.
    uint8_t b[8] = {byte0, subslot, slot, ext, cell, ioc, bay, cab};
    physloc_t p;
    memcpy(&p, b, 8);
    return p;
}

TEST(Physloc, ByteLayoutAndNullTest)
{
    // The first byte carries two fields: 0x35 splits into source 3 from the high half and detail 5
    // from the low half.
    physloc_t p = loc(0x35, 1, 3, 0, 0, 2, 0, 4);
    EXPECT_EQ(p.detail, PHYSLOC_DTL_IO_ADAPTER_SLOT);
    EXPECT_EQ(p.source, 3);
    EXPECT_EQ(p.slot, 3);
    EXPECT_EQ(p.ioc, 2);
    EXPECT_EQ(p.cab, 4);
    EXPECT_EQ(BMC_physloc_NULL_test(&p), 0);
    physloc_t n = loc(0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(BMC_physloc_NULL_test(&n), 1);
    EXPECT_EQ(BMC_physloc_NULL_test(&BMC_physloc_NULL), 1);
}

TEST(Physloc, TextRoundTripsAndBadTextIsRefused)
{
    physloc_t p = loc(0x35, 1, 3, 0, 7, 2, 9, 4);
    physloc_str s;
    // The text is "PL" and two hex digits for each of the eight bytes in memory order, 18
    // characters in all.
    EXPECT_STREQ(BMC_physloc_to_str(&p, s), "PL3501030007020904");
    physloc_t back;
    ASSERT_EQ(BMC_physloc_from_str(s, &back), 0);
    EXPECT_EQ(memcmp(&p, &back, 8), 0);
    // The bad texts are empty, a bare prefix, one byte short, one byte long, a wrong prefix, a
    // digit that is not hex and a prefix in lower case.
    for (const char *bad : {"", "PL", "PL35010300070209", "PL350103000702090400", "XX3501030007020904",
                            "PL35010300070209G4", "pl3501030007020904"})
        EXPECT_EQ(BMC_physloc_from_str(bad, &back), -1) << bad;
}

TEST(Physloc, HardwareLocationUniqueIdAndVectors)
{
    struct Case {
        physloc_t l;
        const char *hw;
        size_t vectorSize;
    } cases[] = {
        {loc(0x05, 0, 3, 0, 0, 0, 0, 0), "Slot 3", 4},
        {loc(0x01, 0, 0, 0, 1, 0, 0, 0), "Embedded", 4},
        {loc(0x00, 0, 2, 0, 0, 0, 0, 0), "External", 4},
        {loc(0, 0, 0, 0, 0, 0, 0, 0), "External", 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(VRQPhysloc::physlocToHWLocation(c.l), c.hw);
        std::vector<std::string> s;
        std::vector<uint16_t> codes;
        ASSERT_EQ(VRQPhysloc::createLocationInfoVectors(c.l, s, codes, false), 0);
        EXPECT_EQ(s.size(), c.vectorSize);
        EXPECT_EQ(codes.size(), s.size());
        ASSERT_EQ(VRQPhysloc::createLocationInfoVectors(c.l, s, codes, true), 0);
        // The flag adds two entries to a real location, 4 + 2 = 6, but none to the null location,
        // which stays at 0.
        EXPECT_EQ(s.size(), c.vectorSize ? c.vectorSize + 2 : 0);
        physloc_str text;
        BMC_physloc_to_str(&c.l, text);
        ASSERT_EQ(VRQPhysloc::createLocationInfoVectors(std::string(text), s, codes), 0);
        // The vectors still held the longer result of the previous call, so a size of 4 here shows
        // that a call replaces their content and does not append.
        EXPECT_EQ(s.size(), c.vectorSize);
    }
    std::vector<std::string> s;
    std::vector<uint16_t> codes;
    ASSERT_EQ(VRQPhysloc::createLocationInfoVectors(loc(0x05, 0, 3, 0, 0, 0, 0, 1), s, codes, false), 0);
    // The values run from the outside in: cabinet 1, cell 0, chassis 0, slot 3. The codes checked
    // next pair with them by index.
    EXPECT_EQ(s, (std::vector<std::string>{"1", "0", "0", "3"}));
    EXPECT_EQ(codes, (std::vector<uint16_t>{locationInfoDescCabinet, locationInfoDescCell,
                                            locationInfoDescIOChassis, locationInfoDescPCISlot}));
    EXPECT_EQ(VRQPhysloc::createLocationInfoVectors(std::string("garbage"), s, codes), -1);
    // The vectors were filled by the call before, so a refused text must also clear them.
    EXPECT_TRUE(s.empty());

    // Unique ids differ by location and by controller number.
    physloc_t a = loc(0x05, 0, 3, 0, 0, 0, 0, 0), b = loc(0x05, 0, 4, 0, 0, 0, 0, 0);
    // The id is the location's text, a dash and the controller number. The first argument does not
    // show up in it.
    EXPECT_EQ(VRQPhysloc::physlocToUniqueID("bogus", a, 1), "PL0500030000000000-1");
    EXPECT_NE(VRQPhysloc::physlocToUniqueID("bogus", a, 1), VRQPhysloc::physlocToUniqueID("bogus", b, 1));
    EXPECT_NE(VRQPhysloc::physlocToUniqueID("bogus", a, 1), VRQPhysloc::physlocToUniqueID("bogus", a, 2));
    EXPECT_EQ(VRQPhysloc::init(255), 0);
    EXPECT_EQ(VRQPhysloc::close(255), 0);
}

} // namespace
