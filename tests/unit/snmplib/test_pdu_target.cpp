// Variable bindings, PDU limits and targets.
#include <gtest/gtest.h>

#include <cstring>

#include "address.h"
#include "counter.h"
#include "gauge.h"
#include "integer.h"
#include "octet.h"
#include "pdu.h"
#include "target.h"
#include "timetick.h"
#include "vb.h"

// Checks the path from a single variable binding, through the PDU that holds copies of bindings,
// to the target that says where and how to send. Typed getters on a binding return 0 or -10, while
// the PDU and target calls tested here return 1 for success and 0 for failure. The target tests
// also change process-wide defaults, and put them back before other targets depend on them.
TEST(SnmpVb, TypedGetters)
{
    Vb c(Oid("1.3.6.1.2.1.2.2.1.10.1"));
    c.set_value(Counter32(77));
    unsigned long u = 0;
    int i = 0;
    EXPECT_EQ(c.get_value(u), 0);
    EXPECT_EQ(u, 77UL);
    // The getter must match the stored class: a Counter32 is read as unsigned long, and asking for
    // int fails even though 77 would fit.
    EXPECT_EQ(c.get_value(i), -10);
    EXPECT_EQ(c.get_syntax(), 0x41UL);

    Vb n(Oid("1.2"));
    n.set_value(-5);
    long l = 0;
    EXPECT_EQ(n.get_value(l), 0);
    EXPECT_EQ(l, -5);
    EXPECT_EQ(n.get_value(u), -10);
    char text[8] = "keep";
    EXPECT_EQ(n.get_value(text), -10);
    EXPECT_STREQ(text, "keep");
    unsigned char bytes[8] = {'x'};
    unsigned long len = 5;
    EXPECT_EQ(n.get_value(bytes, len), -10);
    // On a mismatch the octet getter does write: the character '0' and a length of 0. The text
    // getter above leaves its buffer alone.
    EXPECT_EQ(bytes[0], '0');
    EXPECT_EQ(len, 0UL);

    Vb s(Oid("1.3"));
    s.set_value("hello");
    // The last argument caps the copy, so five octets are cut to three and the length reports what
    // was stored.
    EXPECT_EQ(s.get_value(bytes, len, 3), 0);
    EXPECT_EQ(len, 3UL);
    EXPECT_EQ(memcmp(bytes, "hel", 3), 0);
    // No size is passed here, so the buffer must hold the text and its terminator: six bytes for
    // "hello".
    EXPECT_EQ(s.get_value(text), 0);
    EXPECT_STREQ(text, "hello");
    EXPECT_STREQ(s.get_printable_value(), "hello");
    EXPECT_STREQ(s.get_printable_oid(), "1.3");

    OctetStr out;
    EXPECT_EQ(s.get_value(out), 0);
    EXPECT_STREQ(out.get_printable(), "hello");
    Gauge32 g;
    EXPECT_EQ(s.get_value(g), -10);

    // The status takes the place of the syntax until set_null replaces it. The binding stays valid
    // throughout because it still has a name.
    set_exception_status(&s, 129);
    EXPECT_EQ(s.get_syntax(), 129UL);
    s.set_null();
    EXPECT_EQ(s.get_syntax(), 5UL);
    EXPECT_STREQ(s.get_printable_value(), "");
    EXPECT_TRUE(s.valid());

    Vb copy(c);
    EXPECT_EQ(copy.get_value(u), 0);
    Vb empty;
    EXPECT_FALSE(empty.valid());
}

TEST(SnmpPdu, Limits)
{
    Pdu pdu;
    Vb vb(Oid("1.3.6.1.2.1.1.5.0"));
    vb.set_value("x");
    // The 26th binding is dropped silently and the PDU stays valid, unlike the constructor below,
    // which turns invalid when handed 26.
    for (int i = 0; i < 26; i++)
        pdu += vb;
    EXPECT_EQ(pdu.get_vb_count(), 25);
    EXPECT_TRUE(pdu.valid());

    EXPECT_EQ(pdu.trim(0), 1);
    EXPECT_EQ(pdu.get_vb_count(), 25);
    // Asking to trim more than is held removes nothing, so the later trim of 20 still starts from
    // 25 and leaves 5.
    EXPECT_EQ(pdu.trim(26), 0);
    EXPECT_EQ(pdu.trim(-1), 0);
    EXPECT_EQ(pdu.trim(20), 1);
    EXPECT_EQ(pdu.get_vb_count(), 5);

    set_request_id(&pdu, 77);
    set_error_status(&pdu, 3);
    Vb list[1];
    // An empty list returns 0 yet clears the bindings, request id and error status. A refused list
    // also returns 0, so the return value alone does not tell the two apart.
    EXPECT_EQ(pdu.set_vblist(list, 0), 0);
    EXPECT_EQ(pdu.get_request_id(), 0UL);
    EXPECT_EQ(pdu.get_vb_count(), 0);
    EXPECT_EQ(pdu.get_error_status(), 0);
    EXPECT_EQ(pdu.set_vblist(nullptr, 1), 0);
    EXPECT_EQ(pdu.set_vblist(list, 26), 0);

    Vb many[26];
    EXPECT_FALSE(Pdu(many, 26).valid());
    EXPECT_TRUE(Pdu(many, 0).valid());
    Pdu three(many, 3);
    EXPECT_EQ(three.get_vb_count(), 3);
}

TEST(SnmpPdu, BindingEditsAndCopies)
{
    Vb a(Oid("1.1")), b(Oid("1.2")), c(Oid("1.3"));
    Pdu pdu;
    pdu += a;
    pdu += b;
    pdu += c;
    // Indexes start at 0 and later bindings move down: 1.3 goes from index 2 to 1, which leaves
    // index 2 out of range.
    EXPECT_EQ(pdu.delete_vb(1), 1);
    EXPECT_EQ(pdu.delete_vb(2), 0);
    Vb got;
    ASSERT_EQ(pdu.get_vb(got, 1), 1);
    EXPECT_STREQ(got.get_printable_oid(), "1.3");
    EXPECT_EQ(pdu.get_vb(got, 2), 0);
    Vb d(Oid("1.4"));
    EXPECT_EQ(pdu.set_vb(d, 0), 1);
    EXPECT_EQ(pdu.set_vb(d, 5), 0);
    Vb out[2];
    EXPECT_EQ(pdu.get_vblist(out, 2), 1);
    EXPECT_STREQ(out[0].get_printable_oid(), "1.4");
    // Two bindings are held, so a request for three fails as a whole. The array has just two
    // elements, so nothing may be written to a third.
    EXPECT_EQ(pdu.get_vblist(out, 3), 0);

    pdu.set_notify_id(Oid("1.3.6.1.4.1.232.0.11003"));
    pdu.set_notify_timestamp(TimeTicks(12345));
    pdu.set_type(0xA4);
    set_request_id(&pdu, 1001);
    // The copy must carry the notification fields, type and request id along with the bindings.
    Pdu copy(pdu);
    Oid id;
    copy.get_notify_id(id);
    EXPECT_STREQ(id.get_printable(), "1.3.6.1.4.1.232.0.11003");
    TimeTicks ts;
    copy.get_notify_timestamp(ts);
    EXPECT_EQ((unsigned long)ts, 12345UL);
    EXPECT_EQ(copy.get_type(), 0xA4);
    EXPECT_EQ(copy.get_request_id(), 1001UL);
    EXPECT_EQ(copy.get_vb_count(), 2);

    set_error_status(nullptr, 1); // no effect, no crash
    clear_error_index(nullptr);
}

TEST(SnmpTarget, Defaults)
{
    CTarget t;
    EXPECT_FALSE(t.valid());
    EXPECT_EQ(t.get_version(), version1);
    EXPECT_EQ(t.get_timeout(), 100UL);
    EXPECT_EQ(t.get_retry(), 1);
    EXPECT_STREQ(t.get_readcommunity(), "tarmok");
    EXPECT_STREQ(t.get_writecommunity(), "tarmok");

    // The default is shared by the class and read at construction, so t keeps 100 while later gets
    // 300. It is restored below because other tests in the process may build targets.
    SnmpTarget::set_default_timeout(300);
    CTarget later;
    EXPECT_EQ(later.get_timeout(), 300UL);
    EXPECT_EQ(t.get_timeout(), 100UL);
    SnmpTarget::set_default_timeout(100);

    snmp_set_default_community("other");
    CTarget other;
    EXPECT_STREQ(other.get_readcommunity(), "other");
    snmp_set_default_community("tarmok");

    // resolve_to_C on an invalid target leaves the outputs untouched.
    OctetStr r("r0"), w("w0");
    GenAddress a("10.0.0.9");
    unsigned long to = 7;
    int retries = 8;
    snmp_version v = version2c;
    EXPECT_EQ(t.resolve_to_C(r, w, a, to, retries, v), 0);
    EXPECT_STREQ(r.get_printable(), "r0");
    EXPECT_STREQ(a.get_printable(), "10.0.0.9");
    EXPECT_EQ(to, 7UL);
    EXPECT_EQ(v, version2c);

    IpAddress ip("10.0.0.1");
    EXPECT_EQ(t.set_address(ip), 1);
    EXPECT_EQ(t.resolve_to_C(r, w, a, to, retries, v), 1);
    EXPECT_STREQ(r.get_printable(), "tarmok");
    EXPECT_STREQ(a.get_printable(), "10.0.0.1");
    EXPECT_EQ(to, 100UL);
    EXPECT_EQ(retries, 1);
    EXPECT_EQ(v, version1);
    IpAddress bad;
    // A failed set_address also invalidates a target that was valid before; the earlier address
    // does not remain in use.
    EXPECT_EQ(t.set_address(bad), 0);
    EXPECT_FALSE(t.valid());
}

TEST(SnmpTarget, EqualityIgnoresVersion)
{
    UdpAddress to("10.0.0.2/162");
    CTarget a(to, "pub", "priv"), b(to, OctetStr("pub"), OctetStr("priv"));
    b.set_version(version2c);
    EXPECT_TRUE(a == b);
    // The retry count takes part in equality, unlike the version set just before.
    b.set_retry(3);
    EXPECT_FALSE(a == b);
    CTarget c(a);
    EXPECT_TRUE(c == a);
    // The caller owns the clone and deletes it through the base class pointer.
    SnmpTarget *clone = a.clone();
    EXPECT_TRUE(clone->valid());
    delete clone;
    CTarget d;
    d = a;
    EXPECT_TRUE(d == a);
    EXPECT_TRUE(d.valid());
    GenAddress ga;
    d.get_address(ga);
    EXPECT_STREQ(ga.get_printable(), "10.0.0.2/162");
}
