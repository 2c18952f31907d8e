// BER primitives and whole-message build and parse.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "asn1.h"
#include "hexbytes.h"

namespace {

// Checks BER coding from single elements up to whole SNMP messages, against bytes written as hex.
// Small helpers run one builder or parser on a local buffer and return its result as text, or
// "null" when the call refuses, so most checks are one comparison. The primitives share a
// convention: a counter passed by pointer holds the room or bytes left, and a null result means
// failure. Whole messages report 0 or -1 instead, and each PDU created here is freed by the test
// that holds it.
std::string int_bytes(long v)
{
    unsigned char buf[16];
    int left = sizeof buf;
    unsigned char *end = asn_build_int(buf, &left, ASN_INTEGER, &v, 8);
    return end ? hex(buf, (size_t)(end - buf)) : "null";
}

// The size argument is 8 because the value is passed as an unsigned long, even for types that
// carry 32 bits. The tag is written as given, so one helper serves gauges, counters and time
// ticks.
std::string uint_bytes(unsigned char tag, unsigned long v)
{
    unsigned char buf[16];
    int left = sizeof buf;
    unsigned char *end = asn_build_unsigned_int(buf, &left, tag, &v, 8);
    return end ? hex(buf, (size_t)(end - buf)) : "null";
}

std::string oid_bytes(std::vector<oid> id)
{
    unsigned char buf[128];
    int left = sizeof buf;
    unsigned char *end = asn_build_objid(buf, &left, ASN_OBJECT_ID, id.data(), (int)id.size());
    return end ? hex(buf, (size_t)(end - buf)) : "null";
}

// Here n is the length to encode, while left is the room in the buffer.
std::string len_bytes(int n)
{
    unsigned char buf[8];
    int left = sizeof buf;
    unsigned char *end = asn_build_length(buf, &left, n);
    return end ? hex(buf, (size_t)(end - buf)) : "null";
}

// Parses BYTES as an OID; "null" when refused.
std::string parse_oid(const std::string &bytes, int capacity = MAX_OID_LEN)
{
    std::vector<unsigned char> b = unhex(bytes);
    oid out[MAX_OID_LEN];
    // Goes in as the number of arcs the output can hold and comes back as the number found.
    int n = capacity;
    int left = (int)b.size();
    unsigned char type;
    if (!asn_parse_objid(b.data(), &left, &type, out, &n))
        return "null";
    std::string s;
    for (int i = 0; i < n; i++)
        s += (i ? "." : "") + std::to_string(out[i]);
    return s;
}

} // namespace

TEST(SnmpBer, BuildIntegers)
{
    // Integers use the fewest two's complement bytes that keep the sign. 128 needs a leading 00
    // because 80 alone means -128, and -129 needs FF 7F for the same reason.
    EXPECT_EQ(int_bytes(0), "02 01 00");
    EXPECT_EQ(int_bytes(127), "02 01 7F");
    EXPECT_EQ(int_bytes(128), "02 02 00 80");
    EXPECT_EQ(int_bytes(-1), "02 01 FF");
    EXPECT_EQ(int_bytes(-128), "02 01 80");
    EXPECT_EQ(int_bytes(-129), "02 02 FF 7F");
    EXPECT_EQ(int_bytes(256), "02 02 01 00");
    EXPECT_EQ(int_bytes(4294967295L), "02 05 00 FF FF FF FF");
    EXPECT_EQ(int_bytes(LONG_MIN), "02 08 80 00 00 00 00 00 00 00");

    // Unsigned types follow the same rule, so a value with its top bit set gains a 00 byte and a
    // full 32-bit value takes five.
    EXPECT_EQ(uint_bytes(ASN_GAUGE, 4294967295UL), "42 05 00 FF FF FF FF");
    EXPECT_EQ(uint_bytes(ASN_COUNTER, 0), "41 01 00");
    EXPECT_EQ(uint_bytes(ASN_TIMETICKS, 128), "43 02 00 80");
    EXPECT_EQ(uint_bytes(ASN_UINTEGER, 0x1000000FFUL), "47 02 00 FF"); // low 32 bits only

    unsigned char buf[16];
    int left = sizeof buf;
    // The high word comes first, so {1, 0} is 2^32 and takes five content bytes.
    counter64 c = {1, 0};
    unsigned char *end = asn_build_unsigned_int64(buf, &left, ASN_COUNTER64, &c, 16);
    ASSERT_TRUE(end);
    EXPECT_EQ(hex(buf, (size_t)(end - buf)), "46 05 01 00 00 00 00");
    c = {0xFFFFFFFF, 0xFFFFFFFF};
    // The builders work through this counter by pointer, so it is set again before each call.
    left = sizeof buf;
    end = asn_build_unsigned_int64(buf, &left, ASN_COUNTER64, &c, 16);
    ASSERT_TRUE(end);
    EXPECT_EQ(hex(buf, (size_t)(end - buf)), "46 09 00 FF FF FF FF FF FF FF FF");

    long v = 1;
    left = sizeof buf;
    EXPECT_EQ(asn_build_int(buf, &left, ASN_INTEGER, &v, 4), nullptr); // size must be 8
    // The value 1 encodes as 02 01 01, three bytes, one more than the room given.
    left = 2;
    EXPECT_EQ(asn_build_int(buf, &left, ASN_INTEGER, &v, 8), nullptr); // no room
}

TEST(SnmpBer, BuildLengthsAndObjectIds)
{
    // Lengths up to 127 take one byte. Above that, a first byte of 80 plus the count precedes the
    // length bytes, so 300 becomes 82 01 2C. Two length bytes are the limit, which rules out
    // 65536.
    EXPECT_EQ(len_bytes(127), "7F");
    EXPECT_EQ(len_bytes(200), "81 C8");
    EXPECT_EQ(len_bytes(300), "82 01 2C");
    EXPECT_EQ(len_bytes(65536), "null");
    unsigned char seq[4];
    int left = 4;
    // The sequence header takes four bytes here even for a length of 5 that would fit in one.
    ASSERT_TRUE(asn_build_sequence(seq, &left, ASN_SEQUENCE, 5));
    EXPECT_EQ(hex(seq, 4), "30 82 00 05");

    // The first two arcs merge into 40 * 1 + 3 = 43, or 2B. Later arcs are split into groups of 7
    // bits with the top bit set on all but the last: 232 is 1 * 128 + 104, giving 81 68.
    EXPECT_EQ(oid_bytes({1, 3, 6, 1, 4, 1, 232}), "06 07 2B 06 01 04 01 81 68");
    // An identifier of one arc or none becomes a single 0 byte, so the arc 1 is lost.
    EXPECT_EQ(oid_bytes({1}), "06 01 00");
    EXPECT_EQ(oid_bytes({}), "06 01 00");
    EXPECT_EQ(oid_bytes({1, 3, 4294967295UL}), "06 06 2B 8F FF FF FF 7F");
    EXPECT_EQ(oid_bytes({1, 3, 4294967296UL}), "null");
    // The first two arcs as one X.690 sub-identifier, also from 2.48 up.
    EXPECT_EQ(oid_bytes({2, 47}), "06 01 7F");
    EXPECT_EQ(oid_bytes({2, 48}), "06 02 81 00");
    EXPECT_EQ(oid_bytes({2, 999, 3}), "06 03 88 37 03");
    // The first two arcs share a byte, so 64 arcs of 1 take 63 bytes.
    std::vector<oid> longest(64, 1);
    EXPECT_NE(oid_bytes(longest), "null"); // 63 content bytes
    std::vector<oid> too_long(66, 1);
    EXPECT_EQ(oid_bytes(too_long), "null");
}

TEST(SnmpBer, ParseObjectIds)
{
    EXPECT_EQ(parse_oid("06 07 2B 06 01 04 01 81 68"), "1.3.6.1.4.1.232");
    EXPECT_EQ(parse_oid("06 02 81 00"), "2.48");
    EXPECT_EQ(parse_oid("06 03 88 37 03"), "2.999.3");
    // A first sub-identifier below 40 belongs to arc 0, below 80 to arc 1, and the rest to arc 2:
    // 27 is 39, 4F is 40 + 39, and 81 00 is 128 = 80 + 48.
    EXPECT_EQ(parse_oid("06 01 27"), "0.39");
    EXPECT_EQ(parse_oid("06 01 4F"), "1.39");
    EXPECT_EQ(parse_oid("06 00"), "0");
    EXPECT_EQ(parse_oid("06 06 2B 8F FF FF FF 7F"), "1.3.4294967295");
    EXPECT_EQ(parse_oid("06 06 2B 90 80 80 80 00"), "null"); // 2^32
    EXPECT_EQ(parse_oid("06 02 2B 86"), "null");            // unfinished sub-identifier
    EXPECT_EQ(parse_oid("06 05 2B 06 01 04"), "null");      // longer than the bytes
    // Four content bytes yield five arcs because the first byte stands for two, so a capacity of 4
    // is one short.
    EXPECT_EQ(parse_oid("06 04 2B 06 01 04", 4), "null");   // over capacity
    EXPECT_EQ(parse_oid("06 04 2B 06 01 04", 5), "1.3.6.1.4");
}

TEST(SnmpBer, ParseLengthsAndHeaders)
{
    // A long form is accepted even where the short form would do, as in 81 02. The row with 89
    // encodes the length 1, which the data would satisfy, but it is refused for using nine length
    // bytes.
    struct {
        const char *bytes;
        long length; // -1: refused
    } cases[] = {
        {"04 05 01 02 03 04 05", 5},
        {"04 81 02 01 02", 2},
        {"04 80 00 00", -1},          // indefinite form
        {"04 89 00 00 00 00 00 00 00 00 01 00", -1},
        {"04 06 01 02 03 04 05", -1}, // longer than the bytes left
        {"04 82 01", -1},             // length bytes missing
        {"1F 01 00", -1},             // multi-byte tag
        {"04", -1},
    };
    for (auto &c : cases) {
        std::vector<unsigned char> b = unhex(c.bytes);
        int left = (int)b.size();
        unsigned char type;
        const unsigned char *p = asn_parse_header(b.data(), &left, &type);
        if (c.length < 0)
            EXPECT_EQ(p, nullptr) << c.bytes;
        else {
            ASSERT_NE(p, nullptr) << c.bytes;
            // On success the counter changes meaning: it went in as the bytes available and comes
            // back as the content length.
            EXPECT_EQ(left, c.length) << c.bytes;
        }
    }
    // The header takes 4 of the 1504 bytes and 05 DC is 1500, so the content exactly fills the
    // buffer.
    std::vector<unsigned char> big(1504, 0);
    big[0] = 0x30;
    big[1] = 0x82;
    big[2] = 0x05;
    big[3] = 0xDC;
    int left = (int)big.size();
    unsigned char type;
    ASSERT_TRUE(asn_parse_header(big.data(), &left, &type));
    EXPECT_EQ(left, 1500);
}

TEST(SnmpBer, ParseNumbers)
{
    // Signed values take at most 8 content bytes. Unsigned ones may take 5 and counter64 values 9,
    // but only if the extra first byte is 00. Without that byte FF FF FF FF still reads as
    // 4294967295, not as a negative number.
    struct {
        const char *bytes;
        int kind; // 0 signed, 1 unsigned, 2 counter64
        bool ok;
        unsigned long long value;
    } cases[] = {
        {"02 01 FF", 0, true, (unsigned long long)-1LL},
        {"02 02 00 80", 0, true, 128},
        {"02 08 7F FF FF FF FF FF FF FF", 0, true, 0x7FFFFFFFFFFFFFFFULL},
        {"02 09 00 FF FF FF FF FF FF FF FF", 0, false, 0},
        {"02 00", 0, false, 0},
        {"42 05 00 FF FF FF FF", 1, true, 4294967295ULL},
        {"42 04 FF FF FF FF", 1, true, 4294967295ULL},
        {"42 05 01 00 00 00 00", 1, false, 0},
        {"42 06 00 00 00 00 00 01", 1, false, 0},
        {"46 09 00 FF FF FF FF FF FF FF FF", 2, true, 0xFFFFFFFFFFFFFFFFULL},
        {"46 09 01 00 00 00 00 00 00 00 00", 2, false, 0},
        {"46 05 01 00 00 00 02", 2, true, 0x100000002ULL},
    };
    for (auto &c : cases) {
        std::vector<unsigned char> b = unhex(c.bytes);
        int left = (int)b.size();
        unsigned char type;
        const unsigned char *p;
        unsigned long long got = 0;
        if (c.kind == 0) {
            long v;
            p = asn_parse_int(b.data(), &left, &type, &v, 8);
            got = (unsigned long long)v;
        } else if (c.kind == 1) {
            unsigned long v;
            p = asn_parse_unsigned_int(b.data(), &left, &type, &v, 8);
            got = v;
        } else {
            counter64 v;
            p = asn_parse_unsigned_int64(b.data(), &left, &type, &v, 16);
            // Joins the two 32-bit halves, so 01 00 00 00 02 arrives as high 1 and low 2.
            got = ((unsigned long long)v.high << 32) | v.low;
        }
        EXPECT_EQ(p != nullptr, c.ok) << c.bytes;
        if (p && c.ok) {
            EXPECT_EQ(got, c.value) << c.bytes;
            // Nothing may remain, which shows that the parser consumed the whole element.
            EXPECT_EQ(left, 0) << c.bytes;
        }
    }
    unsigned char s[4];
    std::vector<unsigned char> str = unhex("04 05 01 02 03 04 05");
    int left = (int)str.size(), cap = 4;
    unsigned char type;
    EXPECT_EQ(asn_parse_string(str.data(), &left, &type, s, &cap), nullptr); // over capacity
    // A bit string must begin with a byte that counts its unused bits, so empty content is not
    // valid.
    std::vector<unsigned char> bits = unhex("03 00");
    left = 2;
    cap = 4;
    EXPECT_EQ(asn_parse_bitstring(bits.data(), &left, &type, s, &cap), nullptr);
    // A NULL has no content, so a length of 1 is refused even though the byte is there.
    std::vector<unsigned char> null_ok = unhex("05 00"), null_bad = unhex("05 01 00");
    left = 2;
    EXPECT_NE(asn_parse_null(null_ok.data(), &left, &type), nullptr);
    left = 3;
    EXPECT_EQ(asn_parse_null(null_bad.data(), &left, &type), nullptr);
}

namespace {

// Builds a PDU with request id 1000 (03 E8 on the wire) and one binding whose value is the text
// host. The caller owns the result and must free it.
snmp_pdu *sample_pdu(int command)
{
    snmp_pdu *pdu = snmp_pdu_create(command);
    pdu->reqid = 1000;
    static const oid name[] = {1, 3, 6, 1, 2, 1, 1, 5, 0};
    SmiVALUE v;
    v.syntax = sNMP_SYNTAX_OCTETS;
    v.value.string.ptr = (SmiLPBYTE) "host";
    v.value.string.len = 4;
    snmp_add_var(pdu, name, 9, &v);
    return pdu;
}

} // namespace

TEST(SnmpBer, MessageBuildAndParse)
{
    snmp_pdu *pdu = sample_pdu(0xA2);
    unsigned char buf[MAX_SNMP_PACKET];
    int len = sizeof buf;
    ASSERT_EQ(snmp_build(pdu, buf, &len, SNMP_VERSION_2C, (const unsigned char *)"public", 6), 0);
    // The lengths add up from the inside. The binding holds 10 bytes of name and 6 of value, 0x10;
    // with its 4-byte header that is 0x14. Three integers of 4, 3 and 3 bytes and the 22-byte list
    // make 0x20. Version 3, community 8 and PDU 34 make 0x2D.
    EXPECT_EQ(hex(buf, (size_t)len), norm("30 82 00 2D 02 01 01 04 06 70 75 62 6C 69 63"
                                          " A2 20 02 02 03 E8 02 01 00 02 01 00"
                                          " 30 14 30 82 00 10 06 08 2B 06 01 02 01 01 05 00 04 04 68 6F 73 74"));
    snmp_free_pdu(pdu);

    snmp_pdu *back = snmp_pdu_create(0);
    unsigned char community[SNMP_MAX_COMMUNITY_LEN];
    int clen = 0;
    long version = -1;
    ASSERT_EQ(snmp_parse(back, buf, community, &clen, &version, len), 0);
    EXPECT_EQ(version, 1);
    EXPECT_EQ(std::string((char *)community, (size_t)clen), "public");
    EXPECT_EQ(back->command, 0xA2);
    EXPECT_EQ(back->reqid, 1000UL);
    ASSERT_TRUE(back->variables);
    EXPECT_EQ(back->variables->type, ASN_OCTET_STR);
    EXPECT_EQ(std::string((char *)back->variables->val.string, (size_t)back->variables->val_len), "host");
    // Nine arcs come back from eight content bytes, since the first byte holds two.
    EXPECT_EQ(back->variables->name_length, 9);
    snmp_free_pdu(back);

    // Every cut of the message is refused without reading past it.
    for (int cut = 0; cut < len; cut++) {
        // Each prefix gets its own buffer of exactly that size, so a read past the cut would leave
        // the allocation instead of landing in the rest of the message.
        std::vector<unsigned char> part(buf, buf + cut);
        snmp_pdu *p = snmp_pdu_create(0);
        int r = snmp_parse(p, part.data(), community, &clen, &version, cut);
        snmp_free_pdu(p);
        EXPECT_EQ(r, -1) << cut;
    }
}

TEST(SnmpBer, MessageLimits)
{
    snmp_pdu *pdu = sample_pdu(0xA0);
    unsigned char buf[MAX_SNMP_PACKET];
    std::string c127(127, 'c'), c128(128, 'c');
    int len = sizeof buf;
    EXPECT_EQ(snmp_build(pdu, buf, &len, 0, (const unsigned char *)c127.data(), 127), 0);
    // The outer header takes 4 bytes and the version 3, so the community starts at offset 7. Its
    // longest form, 127 characters, still has a one-byte length.
    EXPECT_EQ(buf[7], 0x04);
    EXPECT_EQ(buf[8], 127);
    len = sizeof buf;
    EXPECT_EQ(snmp_build(pdu, buf, &len, 0, (const unsigned char *)c128.data(), 128), -1);
    len = sizeof buf;
    EXPECT_EQ(snmp_build(pdu, buf, &len, 3, (const unsigned char *)"p", 1), -1);
    len = 20; // room for less than the message
    EXPECT_EQ(snmp_build(pdu, buf, &len, 0, (const unsigned char *)"p", 1), -1);
    snmp_free_pdu(pdu);

    // A message over 1500 bytes does not build.
    snmp_pdu *big = snmp_pdu_create(0xA2);
    // One binding takes 4 bytes of header, 4 of name and 4 + 740 of value, 752 in all. Two take
    // 1504 and pass the limit before any other field is counted. The repeated name is no obstacle:
    // both bindings are kept.
    std::string blob(740, 'x');
    SmiVALUE v;
    v.syntax = sNMP_SYNTAX_OCTETS;
    v.value.string.ptr = (SmiLPBYTE)blob.data();
    v.value.string.len = blob.size();
    static const oid name[] = {1, 3, 6};
    snmp_add_var(big, name, 3, &v);
    len = sizeof buf;
    EXPECT_EQ(snmp_build(big, buf, &len, 1, (const unsigned char *)"p", 1), 0);
    snmp_add_var(big, name, 3, &v);
    len = sizeof buf;
    EXPECT_EQ(snmp_build(big, buf, &len, 1, (const unsigned char *)"p", 1), -1);
    snmp_free_pdu(big);

    // An unknown binding type fails the build.
    snmp_pdu *odd = snmp_pdu_create(0xA2);
    SmiVALUE u;
    u.syntax = 0x99;
    snmp_add_var(odd, name, 3, &u);
    len = sizeof buf;
    EXPECT_EQ(snmp_build(odd, buf, &len, 1, (const unsigned char *)"p", 1), -1);
    snmp_free_pdu(odd);
}

TEST(SnmpBer, ParseRejectsAndTolerates)
{
    unsigned char community[SNMP_MAX_COMMUNITY_LEN];
    int clen;
    long version;
    // Parses into a fresh PDU. When out is given the PDU goes to the caller, who must free it;
    // otherwise it is freed here and only the status remains.
    auto parse = [&](const std::string &bytes, snmp_pdu **out = nullptr) {
        std::vector<unsigned char> b = unhex(bytes);
        snmp_pdu *p = snmp_pdu_create(0);
        int r = snmp_parse(p, b.data(), community, &clen, &version, (int)b.size());
        if (out)
            *out = p;
        else
            snmp_free_pdu(p);
        return r;
    };
    // Version 1, community p and a PDU with three integers but no binding list, which each caller
    // appends. The fixed lengths count it: 9 + 2 is 0x0B, and 3 + 3 + 2 + 11 is 0x13.
    const std::string head = "02 01 01 04 01 70 A2 0B 02 01 01 02 01 00 02 01 00";
    EXPECT_EQ(parse("30 13 " + head + " 30 00"), 0);
    // Version 2 is neither v1 nor v2c.
    EXPECT_EQ(parse("30 13 02 01 02 04 01 70 A2 0B 02 01 01 02 01 00 02 01 00 30 00"), -1);
    // Outer element or binding list not a SEQUENCE.
    EXPECT_EQ(parse("31 13 " + head + " 30 00"), -1);
    EXPECT_EQ(parse("30 13 " + head + " 31 00"), -1);

    // A value that does not decode leaves its binding without a value; the
    // next binding still decodes.
    struct {
        const char *what;
        const char *bytes;
        int type;
    } undecoded[] = {
        {"Gauge32 of five bytes not beginning with 0",
         "30 2A 02 01 01 04 01 70 A2 22 02 01 01 02 01 00 02 01 00 30 17"
         " 30 0A 06 01 2B 42 05 01 00 00 00 00"
         " 30 09 06 01 2B 02 04 00 00 00 07",
         ASN_GAUGE},
        {"header running past its binding",
         "30 26 02 01 01 04 01 70 A2 1E 02 01 01 02 01 00 02 01 00 30 13"
         " 30 06 06 01 2B 02 03 01"
         " 30 09 06 01 2B 02 04 00 00 00 07",
         ASN_NULL},
    };
    // The message as a whole still parses, so code that reads a binding must check the value
    // pointer first. The type tells the cases apart: a readable header keeps its tag, and an
    // unreadable one becomes ASN_NULL. The binding's own length leads on to the next one, whose
    // value 7 must arrive intact.
    for (auto &c : undecoded) {
        snmp_pdu *p = nullptr;
        EXPECT_EQ(parse(c.bytes, &p), 0) << c.what;
        ASSERT_TRUE(p->variables) << c.what;
        EXPECT_EQ(p->variables->type, c.type) << c.what;
        EXPECT_EQ(p->variables->val.ptr, nullptr) << c.what;
        ASSERT_TRUE(p->variables->next_variable) << c.what;
        EXPECT_EQ(*p->variables->next_variable->val.integer, 7) << c.what;
        snmp_free_pdu(p);
    }
}
