// Message encoding: golden bytes of traps and requests, the v1 trap mapping,
// decoding into the object model.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "address.h"
#include "counter.h"
#include "ctr64.h"
#include "gauge.h"
#include "hexbytes.h"
#include "integer.h"
#include "octet.h"
#include "oid.h"
#include "pdu.h"
#include "snmperrs.h"
#include "snmpmsg.h"
#include "timetick.h"

namespace {

// Checks how SnmpMessage turns a Pdu into encoded bytes and back. Golden tests compare the whole
// buffer with bytes written out by hand, the v1 trap tests read the raw fields through snmp_parse,
// and the remaining ones mostly decode with unload into a new Pdu. A message has to be loaded
// successfully before its bytes or an unload mean anything. The fixture sets the global
// host_ipaddr, from which v1 traps take their agent address, so the expected bytes do not depend
// on the machine.
const char *SYSNAME = "1.3.6.1.2.1.1.5.0";

// Builds a trap with one binding but leaves the type to the caller, since 0xA4 or 0xA7 must agree
// with the version given to load.
Pdu trap_pdu(const char *id, unsigned long stamp)
{
    Pdu pdu;
    pdu.set_notify_id(Oid(id));
    pdu.set_notify_timestamp(TimeTicks(stamp));
    // The extra parentheses are needed: without them the line would declare a function named vb.
    Vb vb((Oid(SYSNAME)));
    vb.set_value("host");
    pdu += vb;
    return pdu;
}

std::string bytes_of(SnmpMessage &m) { return hex(m.data(), m.len()); }

// The raw fields of an encoded message.
struct Raw {
    // Both numbers start at -1 because 0 is a real result for each, meaning a successful parse and
    // version 1.
    int rc = -1;
    long version = -1;
    std::string community;
    snmp_pdu *pdu = nullptr;
    // Raw owns the parsed PDU. Pass it by reference, as parse_raw does, because a copy would free
    // the same PDU twice.
    ~Raw() { snmp_free_pdu(pdu); }
    // Joins the arcs with dots, so the arcs 0 and 0 give "0.0". It reads through pdu, so parse_raw
    // must have run first.
    std::string enterprise() const
    {
        std::string s;
        for (int i = 0; i < pdu->enterprise_length; i++)
            s += (i ? "." : "") + std::to_string(pdu->enterprise[i]);
        return s;
    }
};

void parse_raw(SnmpMessage &m, Raw &r)
{
    r.pdu = snmp_pdu_create(0);
    unsigned char comm[SNMP_MAX_COMMUNITY_LEN];
    int clen = 0;
    r.rc = snmp_parse(r.pdu, m.data(), comm, &clen, &r.version, (int)m.len());
    // The community arrives as counted bytes, so the string is built from clen and not from a
    // terminator.
    r.community.assign((char *)comm, (size_t)clen);
}

class SnmpMessageTest : public ::testing::Test {
protected:
    void SetUp() override { snprintf(host_ipaddr, sizeof host_ipaddr, "%s", "10.1.2.3"); }
    // Empties the global, so no address remains set after a test, including one that wrote its
    // own.
    void TearDown() override { host_ipaddr[0] = 0; }
};

} // namespace

TEST_F(SnmpMessageTest, V1TrapGoldenBytes)
{
    Pdu pdu = trap_pdu("1.3.6.1.4.1.232.0.11003", 12345);
    pdu.set_type(0xA4);
    SnmpMessage m;
    ASSERT_EQ(m.load(pdu, OctetStr("public"), version1), 0);
    // The lengths can be checked by adding up: 3 bytes of version, 8 of community and 2 + 48 of
    // trap make 61, or 0x3D. Inside the trap, 9 + 6 + 3 + 4 + 4 + 22 make 48, or 0x30. Arc 232
    // needs two bytes, 81 68, because 1 * 128 + 104 = 232.
    EXPECT_EQ(bytes_of(m), norm("30 82 00 3D"                      // message, four-byte length form
                                " 02 01 00"                        // version 1
                                " 04 06 70 75 62 6C 69 63"         // community
                                " A4 30"                           // Trap-PDU
                                " 06 07 2B 06 01 04 01 81 68"      // enterprise 1.3.6.1.4.1.232
                                " 40 04 0A 01 02 03"               // agent-addr
                                " 02 01 06"                        // generic-trap
                                " 02 02 2A FB"                     // specific-trap 11003
                                " 43 02 30 39"                     // time-stamp 12345
                                " 30 14"                           // bindings
                                " 30 82 00 10 06 08 2B 06 01 02 01 01 05 00 04 04 68 6F 73 74"));
}

TEST_F(SnmpMessageTest, V2cTrapGoldenBytes)
{
    Pdu pdu = trap_pdu("1.3.6.1.4.1.232.0.11003", 12345);
    pdu.set_type(0xA7);
    set_request_id(&pdu, 1000);
    SnmpMessage m;
    ASSERT_EQ(m.load(pdu, OctetStr("public"), version2c), 0);
    // Unlike v1, there are no enterprise, agent address or time fields; the time and trap
    // identifier lead the bindings. Here 11003 is an arc in base 128, D5 7B, as 85 * 128 + 123 =
    // 11003, where v1 sent it as the plain integer 2A FB.
    EXPECT_EQ(bytes_of(m), norm("30 82 00 5B 02 01 01 04 06 70 75 62 6C 69 63"
                                " A7 4E 02 02 03 E8 02 01 00 02 01 00"
                                " 30 42"
                                // sysUpTime.0 = TimeTicks 12345
                                " 30 82 00 0E 06 08 2B 06 01 02 01 01 03 00 43 02 30 39"
                                // snmpTrapOID.0 = 1.3.6.1.4.1.232.0.11003
                                " 30 82 00 18 06 0A 2B 06 01 06 03 01 01 04 01 00"
                                " 06 0A 2B 06 01 04 01 81 68 00 D5 7B"
                                " 30 82 00 10 06 08 2B 06 01 02 01 01 05 00 04 04 68 6F 73 74"));
}

TEST_F(SnmpMessageTest, GetRequestGoldenBytesWithNullValues)
{
    Pdu pdu;
    Vb vb((Oid(SYSNAME)));
    vb.set_value(42);
    pdu += vb;
    pdu.set_type(0xA0);
    set_request_id(&pdu, 1234);
    SnmpMessage m;
    ASSERT_EQ(m.load(pdu, OctetStr("public"), version2c), 0);
    // The binding holds 42, yet its value is encoded as null, 05 00, because a get request only
    // names the variables it wants.
    EXPECT_EQ(bytes_of(m), norm("30 82 00 29 02 01 01 04 06 70 75 62 6C 69 63"
                                " A0 1C 02 02 04 D2 02 01 00 02 01 00"
                                " 30 10 30 82 00 0C 06 08 2B 06 01 02 01 01 05 00 05 00"));
    // A bulk request carries non-repeaters and max-repetitions in the error fields.
    pdu.set_type(0xA5);
    set_error_status(&pdu, 1);
    set_error_index(&pdu, 10);
    // The same message object is loaded again, so the new encoding must replace the earlier one
    // completely.
    ASSERT_EQ(m.load(pdu, OctetStr("public"), version2c), 0);
    EXPECT_NE(bytes_of(m).find(norm("A5 1C 02 02 04 D2 02 01 01 02 01 0A")), std::string::npos) << bytes_of(m);
}

TEST_F(SnmpMessageTest, V1TrapMapping)
{
    // Identifiers 1.3.6.1.6.3.1.1.5.1 to .6 become generic 0 to 5, with the enterprise taken from
    // the Pdu. Others become generic 6: the last arc is the specific number and the rest is the
    // enterprise, less a 0 arc at its end. So 232.0.6061 gives enterprise 232 and specific 6061,
    // and the "9.9" in that row is ignored. The identifier ending in 7 lies just past the generic
    // range.
    struct {
        const char *id;
        const char *enterprise_field; // the Pdu's notify_enterprise
        int generic, specific;
        const char *enterprise;
    } cases[] = {
        {"1.3.6.1.6.3.1.1.5.1", "1.3.6.1.4.1.99", 0, 0, "1.3.6.1.4.1.99"},
        {"1.3.6.1.6.3.1.1.5.3", "1.3.6.1.4.1.232", 2, 0, "1.3.6.1.4.1.232"},
        {"1.3.6.1.6.3.1.1.5.6", "", 5, 0, "0.0"}, // empty enterprise: one-byte OID 06 01 00
        {"1.3.6.1.4.1.232.0.6061", "9.9", 6, 6061, "1.3.6.1.4.1.232"},
        {"1.3.6.1.4.1.232.11003", "", 6, 11003, "1.3.6.1.4.1.232"},
        {"1.3.6.1.6.3.1.1.5.7", "", 6, 7, "1.3.6.1.6.3.1.1.5"},
        {"1.0", "", 6, 0, "0.0"}, // a one-arc enterprise encodes as the one-byte OID
    };
    for (auto &c : cases) {
        Pdu pdu = trap_pdu(c.id, 77);
        pdu.set_notify_enterprise(Oid(c.enterprise_field));
        pdu.set_type(0xA4);
        SnmpMessage m;
        ASSERT_EQ(m.load(pdu, OctetStr("p"), version1), 0) << c.id;
        Raw r;
        parse_raw(m, r);
        ASSERT_EQ(r.rc, 0) << c.id;
        EXPECT_EQ(r.pdu->trap_type, c.generic) << c.id;
        EXPECT_EQ(r.pdu->specific_type, c.specific) << c.id;
        EXPECT_EQ(r.enterprise(), c.enterprise) << c.id;
        EXPECT_EQ(r.pdu->time, 77UL) << c.id;
    }
    // An identifier needs at least two arcs to be split into enterprise and specific number, so
    // one arc or none is refused and the message stays invalid.
    for (const char *bad : {"1", ""}) {
        Pdu pdu = trap_pdu(bad, 1);
        pdu.set_type(0xA4);
        SnmpMessage m;
        EXPECT_EQ(m.load(pdu, OctetStr("p"), version1), SNMP_CLASS_INVALID_NOTIFYID) << bad;
        EXPECT_FALSE(m.valid());
    }
}

TEST_F(SnmpMessageTest, V1AgentAddress)
{
    // With three parts, the last one fills the two low bytes, so "10.1.2" is read as 10.1.0.2.
    // Text that is empty or no address gives all ones.
    struct {
        const char *host;
        const char *agent;
    } cases[] = {{"10.1.2.3", "10.1.2.3"}, {"", "255.255.255.255"}, {"10.1.2", "10.1.0.2"},
                 {"not-an-address", "255.255.255.255"}};
    for (auto &c : cases) {
        // Replaces the fixture's address before load, which reads the global while encoding.
        snprintf(host_ipaddr, sizeof host_ipaddr, "%s", c.host);
        Pdu pdu = trap_pdu("1.3.6.1.4.1.232.0.1", 1);
        pdu.set_type(0xA4);
        SnmpMessage m;
        ASSERT_EQ(m.load(pdu, OctetStr("p"), version1), 0);
        Raw r;
        parse_raw(m, r);
        // The address is in network byte order, so reading it byte by byte gives the dotted parts
        // in order on any machine.
        const unsigned char *a = (const unsigned char *)&r.pdu->agent_addr.sin_addr;
        char text[20];
        snprintf(text, sizeof text, "%d.%d.%d.%d", a[0], a[1], a[2], a[3]);
        EXPECT_STREQ(text, c.agent) << c.host;
    }
}

TEST_F(SnmpMessageTest, RoundTripOfEveryValueClass)
{
    Pdu pdu;
    std::vector<std::pair<std::string, std::string>> expect; // syntax, printable
    // Adds the binding and its expected result together, so index i means the same value in the
    // Pdu and in expect.
    auto add = [&](const SnmpSyntax &v, const char *printable) {
        Vb vb(Oid("1.3.6.1.4.1.232.1"));
        vb.set_value(v);
        pdu += vb;
        expect.push_back({std::to_string(v.get_syntax()), printable});
    };
    add(SnmpInt32(-5), "-5");
    add(OctetStr("text"), "text");
    add(Oid("1.3.6.1.2.1"), "1.3.6.1.2.1");
    add(IpAddress("192.168.0.9"), "192.168.0.9");
    // The largest 32-bit value has its top bit set, so it would come back changed if it were
    // handled as a signed number.
    add(Counter32(4294967295UL), "4294967295");
    add(Gauge32(7), "7");
    // TimeTicks count hundredths of a second: 8640000 / 100 = 86400 seconds, exactly one day.
    add(TimeTicks(8640000), "1 day 0:00:00.00");
    add(SnmpUInt32(9), "9");
    // The arguments are the high and low 32-bit halves, so 1 and 0 give 2 to the power 32, or
    // 0x100000000.
    add(Counter64(1, 0), "0x100000000");
    Vb exc(Oid("1.3.6.1.4.1.232.2"));
    set_exception_status(&exc, 0x81);
    Vb null_vb(Oid("1.3.6.1.4.1.232.3"));
    pdu += null_vb;
    // The type is a response because a request would have its values replaced by nulls.
    pdu.set_type(0xA2);
    set_request_id(&pdu, 4242);
    set_error_status(&pdu, 2);
    set_error_index(&pdu, 3);

    SnmpMessage m;
    ASSERT_EQ(m.load(pdu, OctetStr("comm"), version2c), 0);
    Pdu back;
    OctetStr community;
    // Starts as the other version, so the check below shows that unload really set it.
    snmp_version version = version1;
    ASSERT_EQ(m.unload(back, community, version), 0);
    EXPECT_EQ(version, version2c);
    EXPECT_STREQ(community.get_printable(), "comm");
    EXPECT_EQ(back.get_type(), 0xA2);
    EXPECT_EQ(back.get_request_id(), 4242UL);
    EXPECT_EQ(back.get_error_status(), 2);
    EXPECT_EQ(back.get_error_index(), 3);
    // The extra binding is the null one, which was added directly and has no entry in expect; it
    // is checked after the loop.
    ASSERT_EQ(back.get_vb_count(), (int)expect.size() + 1);
    for (size_t i = 0; i < expect.size(); i++) {
        Vb vb;
        back.get_vb(vb, (int)i);
        EXPECT_EQ(std::to_string(vb.get_syntax()), expect[i].first) << i;
        EXPECT_STREQ(vb.get_printable_value(), expect[i].second.c_str()) << i;
    }
    Vb last;
    back.get_vb(last, (int)expect.size());
    EXPECT_EQ(last.get_syntax(), 5UL);
}

TEST_F(SnmpMessageTest, DecodesExceptionsAndOddValues)
{
    // Response with noSuchInstance, an Opaque, an IpAddress of 3 bytes and
    // an unknown tag 0x45 (NsapAddress).
    std::vector<unsigned char> bytes = unhex("30 3E 02 01 01 04 01 70 A2 36 02 01 05 02 01 00 02 01 00 30 2B"
                                             " 30 82 00 05 06 01 2B 81 00"
                                             " 30 82 00 08 06 01 2B 44 03 01 02 03"
                                             " 30 82 00 08 06 01 2B 40 03 0A 00 01"
                                             " 30 82 00 06 06 01 2B 45 01 00");
    // Guards the hand-written bytes: the outer length 0x3E plus its 2-byte header makes 0x40.
    ASSERT_EQ(bytes.size(), 0x40u);
    SnmpMessage m;
    // Loading raw bytes does not decode them; the odd tags are first interpreted by unload.
    ASSERT_EQ(m.load(bytes.data(), bytes.size()), 0);
    Pdu back;
    OctetStr community;
    snmp_version version;
    ASSERT_EQ(m.unload(back, community, version), 0);
    ASSERT_EQ(back.get_vb_count(), 4);
    Vb vb;
    back.get_vb(vb, 0);
    EXPECT_EQ(vb.get_syntax(), 0x81UL);
    back.get_vb(vb, 1);
    EXPECT_EQ(vb.get_syntax(), 4UL); // Opaque arrives as an OCTET STRING
    back.get_vb(vb, 2);
    EXPECT_EQ(vb.get_syntax(), 5UL); // an IpAddress not of 4 bytes carries no value
    back.get_vb(vb, 3);
    EXPECT_EQ(vb.get_syntax(), 5UL);
}

TEST_F(SnmpMessageTest, V2cTrapPrefixAndLimits)
{
    Pdu pdu = trap_pdu("1.3.6.1.4.1.232.0.5", 3);
    Vb vb(Oid("1.3.6.1.4.1.232.9"));
    vb.set_value(1);
    pdu += vb;
    pdu += vb;
    pdu.set_type(0xA7);
    SnmpMessage m;
    ASSERT_EQ(m.load(pdu, OctetStr("p"), version2c), 0);
    Pdu back;
    OctetStr c;
    snmp_version v;
    ASSERT_EQ(m.unload(back, c, v), 0);
    // The Pdu has three bindings, one from trap_pdu and two added here; the time and trap
    // identifier make five.
    ASSERT_EQ(back.get_vb_count(), 5);
    Vb first, second;
    back.get_vb(first, 0);
    back.get_vb(second, 1);
    EXPECT_STREQ(first.get_printable_oid(), "1.3.6.1.2.1.1.3.0");
    EXPECT_STREQ(second.get_printable_oid(), "1.3.6.1.6.3.1.1.4.1.0");
    EXPECT_STREQ(second.get_printable_value(), "1.3.6.1.4.1.232.0.5");

    // 25 bindings in all: the two leading ones and 23 of the Pdu's.
    Pdu full = trap_pdu("1.3.6.1.4.1.232.0.5", 3);
    // With the one from trap_pdu the Pdu now holds 25 bindings. The two leading ones also count
    // towards the limit of 25, so its last two are left out and load still succeeds.
    for (int i = 0; i < 24; i++)
        full += vb;
    full.set_type(0xA7);
    ASSERT_EQ(m.load(full, OctetStr("p"), version2c), 0);
    ASSERT_EQ(m.unload(back, c, v), 0);
    EXPECT_EQ(back.get_vb_count(), 25);
}

TEST_F(SnmpMessageTest, LoadFailures)
{
    Pdu pdu = trap_pdu("1.3.6.1.4.1.232.0.5", 3);
    pdu.set_type(0xA2);
    Vb opaque(Oid("1.3.6.1.4.1.232.9"));
    OctetStr o("x");
    opaque.set_value(o);
    // The exception status is what makes this binding impossible to load, although the string
    // under it could be encoded.
    set_exception_status(&opaque, 0x80);
    Pdu with_exception(pdu);
    with_exception += opaque;
    SnmpMessage m;
    EXPECT_EQ(m.load(with_exception, OctetStr("p"), version2c), SNMP_CLASS_INTERNAL_ERROR);

    // Opaque value objects do not exist; a value of another syntax fails alike.
    class Opaque : public OctetStr {
    public:
        SmiUINT32 get_syntax() const override { return 0x44; }
        // Returns an Opaque and not a plain OctetStr, so that a copy made through clone still
        // reports 0x44.
        SnmpSyntax *clone() const override { return new Opaque(*this); }
    };
    Vb ov(Oid("1.3.6.1.4.1.232.9"));
    ov.set_value(Opaque());
    Pdu with_opaque(pdu);
    with_opaque += ov;
    EXPECT_EQ(m.load(with_opaque, OctetStr("p"), version2c), SNMP_CLASS_INTERNAL_ERROR);
    EXPECT_FALSE(m.valid());

    // These two calls mark the limit: 127 bytes is the longest community accepted, and 128 is
    // refused.
    EXPECT_EQ(m.load(pdu, OctetStr(std::string(128, 'c').c_str()), version2c), SNMP_ERROR_WRONG_ENCODING);
    EXPECT_EQ(m.load(pdu, OctetStr(std::string(127, 'c').c_str()), version2c), 0);

    std::vector<unsigned char> big(1501, 0x30);
    // One byte over the 1500 that load accepts. The failure also leaves the message invalid, so
    // the unload below reports that instead of trying to decode.
    EXPECT_EQ(m.load(big.data(), big.size()), SNMP_ERROR_WRONG_LENGTH);
    EXPECT_FALSE(m.valid());
    Pdu out;
    OctetStr c;
    snmp_version v;
    EXPECT_EQ(m.unload(out, c, v), SNMP_CLASS_INVALID);
    // load checks only the size of raw bytes, so 1500 bytes of filler are accepted and the error
    // appears only when unload tries to parse them.
    EXPECT_EQ(m.load(big.data(), 1500), 0);
    EXPECT_EQ(m.unload(out, c, v), SNMP_CLASS_INTERNAL_ERROR);
}
