// Object identifiers and octet strings.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "address.h"
#include "octet.h"
#include "oid.h"
#include "oid_def.h"

// Pins down how object identifiers are parsed, printed, compared, cut and extended, and how octet
// strings print, compare and take over other values. The raw conversions work on SmiOID records
// whose arrays the caller must release, while Oid and OctetStr objects look after their own
// storage. Failure is reported by a negative return from the raw functions and by valid() on the
// objects. Several cases use an object as its own operand, where growing the target must not
// destroy the source.
TEST(SnmpOid, ParseAndPrint)
{
    // One leading dot is skipped, and any other empty sub-identifier reads as zero: "1..3" becomes
    // 1.0.3 and "1.3.6." gains a final 0. A letter, blank, sign or too large number rejects the
    // whole text rather than keeping the part before it.
    struct {
        const char *text;
        const char *printed; // "" with len 0: empty and invalid
        unsigned long len;
    } cases[] = {
        {"1.3.6.1.2.1.1.3.0", "1.3.6.1.2.1.1.3.0", 9},
        {".1.3.6", "1.3.6", 3},
        {"1.3.6.", "1.3.6.0", 4},
        {"1..3", "1.0.3", 3},
        {".", "0", 1},
        {"1.3.x", "", 0},
        {" 1.3", "", 0},
        {"1.-3", "", 0},
        {"", "", 0},
        {"1.4294967295", "1.4294967295", 2},
        {"1.4294967296", "", 0},              // sub-identifier above 2^32 - 1
        {"1.99999999999999999999999", "", 0}, // would wrap a 64-bit number
    };
    for (auto &c : cases) {
        Oid o(c.text);
        EXPECT_STREQ(o.get_printable(), c.printed) << c.text;
        EXPECT_EQ(o.len(), c.len) << c.text;
        EXPECT_EQ(o.valid() != 0, c.len != 0) << c.text;
    }
    Oid null_text(static_cast<const char *>(nullptr));
    EXPECT_FALSE(null_text.valid());
}

TEST(SnmpOid, RawConversions)
{
    // StrToOid allocates the array it stores here, so it is released with delete[] at the end of
    // the test.
    SmiOID dst = {0, nullptr};
    EXPECT_EQ(Oid::StrToOid("1.2.3", &dst), 3);
    char out[32];
    // The returned 6 counts the terminating zero after the five characters of "1.2.3".
    EXPECT_EQ(Oid::OidToStr(&dst, sizeof out, out), 6);
    EXPECT_STREQ(out, "1.2.3");
    // Too small: the sub-identifiers that fit, then -2.
    EXPECT_EQ(Oid::OidToStr(&dst, 5, out), -2);
    // "1.2" and its terminator take four of the five bytes; adding ".3" would need six.
    EXPECT_STREQ(out, "1.2");
    // A malformed text leaves the record untouched.
    EXPECT_EQ(Oid::StrToOid("1.a", &dst), -1);
    EXPECT_EQ(dst.len, 3UL);
    unsigned long space[4];
    SmiOID copy = {0, space};
    // OidCopy writes into the array that copy already points at, and the destination length of 0
    // does not limit it, so the caller must provide enough room.
    EXPECT_EQ(Oid::OidCopy(&dst, &copy), 3);
    EXPECT_EQ(space[2], 3UL);
    SmiOID empty = {0, nullptr};
    EXPECT_EQ(Oid::OidToStr(&empty, sizeof out, out), -1);
    EXPECT_EQ(Oid::OidCopy(&empty, &copy), -1);
    delete[] dst.ptr;
}

// The record handed in may point at memory the library did not allocate: the
// caller's own array, or the inline storage of an Oid. Neither is freed; the
// record gets a fresh array.
TEST(SnmpOid, StrToOidLeavesCallerMemoryAlone)
{
    unsigned long mine[2] = {7, 7};
    SmiOID rec = {2, mine};
    EXPECT_EQ(Oid::StrToOid("1.3.6", &rec), 3);
    ASSERT_NE(rec.ptr, mine);
    EXPECT_EQ(rec.ptr[0], 1UL);
    EXPECT_EQ(rec.ptr[2], 6UL);
    EXPECT_EQ(mine[0], 7UL);
    delete[] rec.ptr;

    // Empty text returns -1 like malformed text, but it resets the record to null and length 0
    // instead of leaving it untouched.
    rec = {2, mine};
    EXPECT_EQ(Oid::StrToOid("", &rec), -1);
    EXPECT_EQ(rec.ptr, nullptr);
    EXPECT_EQ(rec.len, 0UL);

    Oid shortoid("1.3");
    // Copying the record copies only its pointer, so inside still refers to the array of shortoid
    // when StrToOid is called.
    SmiOID inside = *shortoid.oidval();
    EXPECT_EQ(Oid::StrToOid("2.5.4", &inside), 3);
    EXPECT_STREQ(shortoid.get_printable(), "1.3");
    EXPECT_EQ(inside.ptr[1], 5UL);
    delete[] inside.ptr;
}

TEST(SnmpOid, GenericTrapIdentifiers)
{
    EXPECT_STREQ(coldStart.get_printable(), "1.3.6.1.6.3.1.1.5.1");
    EXPECT_STREQ(linkDown.get_printable(), "1.3.6.1.6.3.1.1.5.3");
    EXPECT_STREQ(egpNeighborLoss.get_printable(), "1.3.6.1.6.3.1.1.5.6");
    EXPECT_STREQ(snmpTrapEnterprise.get_printable(), "1.3.6.1.6.3.1.1.4.3.0");
}

TEST(SnmpOid, Compare)
{
    struct {
        const char *a, *b;
        int lt, eq;
    } cases[] = {
        {"1.3.6", "1.3.6.1", 1, 0},
        {"1.3.6.1", "1.3.7", 1, 0},
        {"1.3.7", "1.3.6.1", 0, 0},
        {"1.3.6", "1.3.6", 0, 1},
        {"1.3.4294967295", "1.3.1", 0, 0},
        {"", "1", 1, 0},
        {"", "", 0, 1},
    };
    for (auto &c : cases) {
        Oid a(c.a), b(c.b);
        EXPECT_EQ(a < b, c.lt != 0) << c.a << " < " << c.b;
        EXPECT_EQ(a == b, c.eq != 0) << c.a << " == " << c.b;
        EXPECT_EQ(a >= b, !c.lt) << c.a << " >= " << c.b;
        EXPECT_EQ(a > b, !c.lt && !c.eq) << c.a << " > " << c.b;
        EXPECT_EQ(a <= b, c.lt || c.eq) << c.a << " <= " << c.b;
    }
    EXPECT_TRUE(Oid("1.3.6") == "1.3.6");
    EXPECT_TRUE(Oid("1.3.6") < "1.3.6.1");
    EXPECT_EQ(Oid("1.3.6.1").nCompare(3, Oid("1.3.6.9")), 0);
    // With fewer sub-identifiers than the count asks for, the shorter side ranks lower even though
    // the shared part matches.
    EXPECT_EQ(Oid("1.3").nCompare(3, Oid("1.3.6")), -1);
    EXPECT_EQ(Oid("1.3").nCompare(0, Oid("1.3.6")), 1);
    // RnCompare looks at the last sub-identifiers: 3.6 matches 3.6, and the leading 9 against 1 is
    // not reached.
    EXPECT_EQ(Oid("9.3.6").RnCompare(2, Oid("1.3.6")), 0);
    EXPECT_EQ(Oid("6").RnCompare(2, Oid("1.3.6")), -1);
}

TEST(SnmpOid, TrimAppendAndParts)
{
    struct {
        unsigned long n;
        const char *after;
    } trims[] = {{2, "1"}, {3, ""}, {4, "1.3.6"}, {0, "1.3.6"}};
    // Trimming removes from the end. A count of 0 or one above the length changes nothing, so 4
    // leaves 1.3.6 whole, while exactly 3 empties it.
    for (auto &t : trims) {
        Oid o("1.3.6");
        o.trim(t.n);
        EXPECT_STREQ(o.get_printable(), t.after) << t.n;
    }
    Oid gone("1.3.6");
    gone.trim(3);
    EXPECT_FALSE(gone.valid());

    Oid a("1.3");
    a += ".4";
    EXPECT_STREQ(a.get_printable(), "1.3.4");
    Oid e;
    e += 4UL;
    EXPECT_STREQ(e.get_printable(), "4");
    Oid bad("1.3");
    // A malformed suffix invalidates the whole identifier; the old 1.3 does not stay valid.
    bad += "4a";
    EXPECT_FALSE(bad.valid());
    Oid twice("1.2");
    // Source and target are the same object, so the append must use the length from before it
    // grew: two sub-identifiers become four, not an endless copy.
    twice += twice;
    EXPECT_STREQ(twice.get_printable(), "1.2.1.2");
    Oid own("1.2");
    own += own.get_printable(); // its own text, freed by the next print
    EXPECT_STREQ(own.get_printable(), "1.2.1.2");

    Oid p("1.3.6.1");
    EXPECT_STREQ(p.get_printable(2), "6.1");
    // With two arguments the first is a start position counted from 1 and the second a count: from
    // position 2, two parts give 3.6. Position 0 or a range running past the end gives empty text,
    // not a shortened one.
    EXPECT_STREQ(p.get_printable(2, 2), "3.6");
    EXPECT_STREQ(p.get_printable(4, 2), "");
    EXPECT_STREQ(p.get_printable(5), "");
    EXPECT_STREQ(p.get_printable(0, 1), "");
    // Indexing counts from 0, unlike the start position for printing.
    EXPECT_EQ(p[3], 1UL);
    EXPECT_EQ(p[9], 0UL); // outside: scratch, the OID is untouched
    EXPECT_STREQ(p.get_printable(), "1.3.6.1");
}

TEST(SnmpOid, AssignFromOtherValues)
{
    Oid o("1.2");
    OctetStr s("x");
    // The cast selects the assignment that takes a general SnmpSyntax source. An octet string is
    // not converted to an identifier here; the target turns invalid.
    static_cast<SnmpSyntax &>(o) = s;
    EXPECT_FALSE(o.valid());
    Oid src("1.3.6.1.4");
    static_cast<SnmpSyntax &>(o) = src;
    EXPECT_STREQ(o.get_printable(), "1.3.6.1.4");
    o = "2.5";
    EXPECT_STREQ(o.get_printable(), "2.5");
}

TEST(SnmpOctet, PrintableAndHexDump)
{
    EXPECT_STREQ(OctetStr("hello").get_printable(), "hello");
    // Carriage return and line feed still count as printable text, whereas a zero byte, a tab or
    // 0x7F switches the whole string to the hex dump.
    EXPECT_STREQ(OctetStr("a\r\nb").get_printable(), "a\r\nb");
    EXPECT_STREQ(OctetStr().get_printable(), "");

    const unsigned char three[] = {0x41, 0x00, 0x42};
    // A row has two blanks, sixteen columns of three characters, three blanks and the text. Three
    // octets leave 13 empty columns, hence 13 * 3 = 39 blanks.
    std::string expect = "  41 00 42 " + std::string(39, ' ') + "   A.B\r\n";
    EXPECT_EQ(std::string(OctetStr(three, 3).get_printable()), expect);

    std::string tab = OctetStr("hello\t").get_printable();
    EXPECT_EQ(tab, "  68 65 6C 6C 6F 09 " + std::string(30, ' ') + "   hello.\r\n");
    const unsigned char del[] = {'a', 0x7F};
    EXPECT_EQ(std::string(OctetStr(del, 2).get_printable()).substr(0, 8), "  61 7F ");

    unsigned char seventeen[17];
    for (int i = 0; i < 17; i++)
        seventeen[i] = (unsigned char)('a' + i);
    std::string dump = OctetStr(seventeen, 17).get_printable_hex();
    std::string line1 = "  61 62 63 64 65 66 67 68 69 6A 6B 6C 6D 6E 6F 70    abcdefghijklmnop\r\n";
    std::string line2 = "  71 " + std::string(45, ' ') + "   q\r\n";
    EXPECT_EQ(dump, line1 + line2);
    EXPECT_STREQ(OctetStr().get_printable_hex(), "");
}

TEST(SnmpOctet, CompareAndAssign)
{
    // Equality covers the shorter of two non-empty strings, so "ab" equals "abc" in either order.
    // An empty string is treated apart: it is below "a" and unequal to it.
    EXPECT_TRUE(OctetStr("ab") == OctetStr("abc"));
    EXPECT_TRUE(OctetStr("abc") == "ab");
    EXPECT_TRUE(OctetStr() < OctetStr("a"));
    EXPECT_TRUE(OctetStr("a") > OctetStr());
    EXPECT_TRUE(OctetStr() != "a");
    EXPECT_TRUE(OctetStr("b") > "a");
    EXPECT_TRUE(OctetStr() == OctetStr());

    OctetStr s("keep");
    IpAddress ip("10.0.0.1");
    // An address arrives as its four raw octets, not as dotted text.
    static_cast<SnmpSyntax &>(s) = ip;
    ASSERT_EQ(s.len(), 4UL);
    EXPECT_EQ(s.data()[0], 0x0A);
    EXPECT_EQ(s.data()[3], 0x01);
    Oid o("1.3");
    static_cast<SnmpSyntax &>(s) = o;
    EXPECT_FALSE(s.valid());
    EXPECT_EQ(s.len(), 0UL);

    // An invalid source leaves the target as it was; copying it gives an
    // empty invalid string.
    OctetStr target("target");
    target = s;
    EXPECT_STREQ(target.get_printable(), "target");
    OctetStr invalid_nonempty("xy");
    static_cast<SnmpSyntax &>(invalid_nonempty) = o;
    // Appending does not make an invalid string valid again, whereas assigning text does, as s
    // shows below.
    invalid_nonempty += "z";
    ASSERT_FALSE(invalid_nonempty.valid());
    OctetStr copy(invalid_nonempty);
    EXPECT_FALSE(copy.valid());
    EXPECT_EQ(copy.len(), 0UL);
    s = "again";
    EXPECT_TRUE(s.valid());

    OctetStr cat("ab");
    cat += 'c';
    cat += "de";
    cat += OctetStr("f");
    // The string is its own source while its buffer grows; six octets must become twelve.
    cat += cat;
    EXPECT_STREQ(cat.get_printable(), "abcdefabcdef");
    EXPECT_EQ(cat[1], 'b');
    EXPECT_EQ(cat[99], 0);
}
