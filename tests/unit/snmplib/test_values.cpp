// Numeric value classes: printing, assignment across classes, Counter64.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "counter.h"
#include "ctr64.h"
#include "gauge.h"
#include "integer.h"
#include "octet.h"
#include "timetick.h"

// Covers the numeric value classes: their text form, what happens when one is assigned to another
// through the common base, and 64-bit arithmetic built from two 32-bit halves. Assignment through
// SnmpSyntax depends on the class and validity of the source, while typed assignment takes a plain
// number, and the two treat the valid flag differently. For this reason many cases check number
// and validity separately.
TEST(SnmpValues, TimeTicksText)
{
    // Ticks are hundredths of a second, so a day is 8640000. For 4294967295, 497 days leave 887295
    // ticks: 2 hours, 27 minutes and 5295 ticks, printed as 52.95. The text for one day has no
    // comma, the plural has.
    struct {
        unsigned long t;
        const char *text;
    } cases[] = {
        {0, "0:00:00.00"},
        {8640000, "1 day 0:00:00.00"},
        {2 * 8640000 + 1, "2 days, 0:00:00.01"},
        {4294967295UL, "497 days, 2:27:52.95"},
        {5 * 360000 + 7 * 6000 + 9 * 100 + 3, "5:07:09.03"},
    };
    for (auto &c : cases) {
        TimeTicks t(c.t);
        EXPECT_STREQ(t.get_printable(), c.text) << c.t;
    }
}

TEST(SnmpValues, NumbersPrintLow32Bits)
{
    EXPECT_STREQ(SnmpUInt32(4294967295UL).get_printable(), "4294967295");
    EXPECT_STREQ(SnmpInt32(-1).get_printable(), "-1");
    EXPECT_STREQ(Counter32(7).get_printable(), "7");
    // Bits above the 32nd are dropped when printing, so 0x1FFFFFFFF shows as 4294967295. In the
    // signed class bit 31 is the sign, which makes 2147483648 print as negative.
    EXPECT_STREQ(Gauge32(0x1FFFFFFFFUL).get_printable(), "4294967295");
    EXPECT_STREQ(SnmpInt32(2147483648L).get_printable(), "-2147483648");
}

// Which 32-bit classes take a value of which other class.
TEST(SnmpValues, AssignmentAcceptSets)
{
    // A new pair is built for every combination, since a rejected assignment leaves its target
    // invalid and would spoil the next case.
    auto make = [](int k) -> std::unique_ptr<SnmpSyntax> {
        switch (k) {
        case 0: return std::make_unique<SnmpInt32>(5);
        case 1: return std::make_unique<SnmpUInt32>(5);
        case 2: return std::make_unique<Counter32>(5);
        case 3: return std::make_unique<Gauge32>(5);
        case 4: return std::make_unique<TimeTicks>(5);
        case 5: return std::make_unique<Counter64>(0, 5);
        default: return std::make_unique<OctetStr>("5");
        }
    };
    const char *names[] = {"Int32", "UInt32", "Counter32", "Gauge32", "TimeTicks", "Counter64", "OctetStr"};
    // accepted[target][source]
    const int accepted[5][7] = {
        {1, 1, 1, 0, 1, 0, 0}, // SnmpInt32
        {1, 1, 1, 0, 1, 0, 0}, // SnmpUInt32
        {1, 1, 1, 0, 1, 0, 0}, // Counter32
        {1, 1, 1, 1, 1, 0, 0}, // Gauge32
        {1, 1, 1, 0, 1, 0, 0}, // TimeTicks
    };
    for (int t = 0; t < 5; t++)
        for (int s = 0; s < 7; s++) {
            auto target = make(t);
            // 99 differs from the 5 held by the numeric sources, so the check below tells a copied
            // number from a kept one. A rejected source clears validity but not the number.
            target->smival.value.uNumber = 99;
            auto source = make(s);
            *target = *source;
            EXPECT_EQ(target->valid(), accepted[t][s]) << names[s] << " -> " << names[t];
            EXPECT_EQ(target->smival.value.uNumber, accepted[t][s] ? 5UL : 99UL) << names[s] << " -> " << names[t];
        }
}

TEST(SnmpValues, AssignmentIsRawCopyAndValidityRules)
{
    SnmpInt32 minus(-1);
    SnmpUInt32 u;
    static_cast<SnmpSyntax &>(u) = minus;
    EXPECT_TRUE(u.valid());
    // The stored -1 is copied bit for bit, which sets all bits of the unsigned long; printing then
    // shows the low 32.
    EXPECT_EQ((unsigned long)u, ~0UL);
    EXPECT_STREQ(u.get_printable(), "4294967295");

    // An invalid source of an accepted syntax leaves the target invalid.
    Gauge32 g(3);
    Counter32 c(1);
    // Counter32 does not take a Gauge32, which is a way to get an invalid counter for the next
    // step.
    static_cast<SnmpSyntax &>(c) = g;
    ASSERT_FALSE(c.valid());
    TimeTicks t(8);
    static_cast<SnmpSyntax &>(t) = c;
    EXPECT_FALSE(t.valid());
    EXPECT_EQ((unsigned long)t, 8UL);

    // Typed assignment of Counter32 sets the number only; copies are valid.
    c = 4UL;
    EXPECT_FALSE(c.valid());
    Counter32 copy(c);
    EXPECT_TRUE(copy.valid());
    EXPECT_EQ((unsigned long)copy, 4UL);

    SnmpInt32 i(12);
    static_cast<SnmpSyntax &>(i) = g;
    ASSERT_FALSE(i.valid());
    // A clone is valid even when its source is not, and it keeps the number 12 that the rejected
    // assignment left in place.
    std::unique_ptr<SnmpSyntax> clone(i.clone());
    EXPECT_TRUE(clone->valid());
    EXPECT_EQ(clone->smival.value.sNumber, 12);
    // Here a plain number restores validity, unlike the same assignment to Counter32 above.
    i = 3L;
    EXPECT_TRUE(i.valid());

    // Self-assignment changes nothing.
    SnmpSyntax &self = i;
    // The base reference sends this through the general assignment, where clearing the valid flag
    // before reading the source would damage the object itself.
    i = self;
    EXPECT_TRUE(i.valid());
}

TEST(SnmpValues, Counter64)
{
    EXPECT_STREQ(Counter64(1, 0).get_printable(), "0x100000000");
    EXPECT_STREQ(Counter64(0, 4294967295UL).get_printable(), "4294967295");
    // With a non-zero high half the text is hexadecimal and the low half is padded to eight
    // digits, so 0x1F becomes 0000001F. Without the padding the value would read as a smaller one.
    EXPECT_STREQ(Counter64(0xAB, 0x1F).get_printable(), "0xAB0000001F");

    Counter64 c(7, 7);
    SnmpUInt32 u(9);
    // An unaccepted source sets the counter to zero and leaves it valid, whereas the 32-bit
    // classes keep their number and turn invalid.
    static_cast<SnmpSyntax &>(c) = u;
    EXPECT_EQ(c.high(), 0UL);
    EXPECT_EQ(c.low(), 0UL);
    EXPECT_TRUE(c.valid());
    Counter32 five(5);
    // A Counter32 is accepted and widened: its number goes to the low half and the high half
    // becomes 0.
    static_cast<SnmpSyntax &>(c) = five;
    EXPECT_EQ(c.high(), 0UL);
    EXPECT_EQ(c.low(), 5UL);
    Counter64 big(3, 4);
    static_cast<SnmpSyntax &>(c) = big;
    EXPECT_EQ(c.high(), 3UL);
    EXPECT_EQ(c.low(), 4UL);

    Counter64 sum = Counter64(1, 0) + Counter64(0, 1);
    EXPECT_EQ(sum.high(), 1UL);
    EXPECT_EQ(sum.low(), 1UL);
    // Subtracting 1 from 2^32 borrows from the high half, leaving 0 there and 4294967295 below.
    Counter64 diff = Counter64(1, 0) - Counter64(0, 1);
    EXPECT_EQ(diff.high(), 0UL);
    EXPECT_EQ(diff.low(), 4294967295UL);
    // 2 * 2^31 is 2^32, which carries out of the low half entirely.
    Counter64 prod = 2UL * Counter64(0, 0x80000000UL);
    EXPECT_EQ(prod.high(), 1UL);
    EXPECT_EQ(prod.low(), 0UL);
    // The high half decides first; comparing low halves alone would reverse this result.
    EXPECT_TRUE(Counter64(1, 0) > Counter64(0, 4294967295UL));
    EXPECT_TRUE(Counter64(0, 4294967295UL) < Counter64(1, 0));
    EXPECT_TRUE(Counter64(2, 3) == Counter64(2, 3));
    EXPECT_TRUE(Counter64(2, 3) != Counter64(3, 2));
    EXPECT_EQ(Counter64::c64_to_ld(Counter64(1, 1)), 4294967297.0L);
    // Results outside the range stay within it.
    EXPECT_EQ((Counter64(0, 1) - Counter64(0, 2)).low(), 0UL);
    EXPECT_EQ((Counter64(0, 1) / Counter64()).low(), 0UL);
}
