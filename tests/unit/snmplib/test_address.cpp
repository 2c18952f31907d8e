// Address classes. Only "localhost" and digits-and-dots texts ever reach the
// resolver here (the latter are answered without any lookup).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "address.h"
#include "octet.h"

// Checks how address texts and raw bytes become typed addresses, and how these print, convert and
// compare. A generic address picks its kind from the form of a text or, when assigned from another
// value, from the syntax and byte count. The concrete classes accept only what fits them and
// otherwise become invalid, with an empty printable form. Many checks therefore look at the
// printed text, which is rebuilt in one normal form whatever separators the input used.
TEST(SnmpAddress, GenAddressCandidates)
{
    // Sizes follow from the parts: 4 bytes for IP, 2 more for a port, 4 + 6 for an IPX network and
    // node, 2 more for a socket. An invalid address has syntax 5 and no bytes. Both : and /
    // introduce a UDP port, but it prints with /.
    struct {
        const char *text;
        addr_type kind;
        const char *printed;
        SmiUINT32 syntax;
        SmiUINT32 bytes;
    } cases[] = {
        {"10.0.0.5", type_ip, "10.0.0.5", 0x40, 4},
        {"10.0.0.5/162", type_udp, "10.0.0.5/162", 4, 6},
        {"10.0.0.5:162", type_udp, "10.0.0.5/162", 4, 6},
        {"00000001:0000c0a80001", type_ipx, "00000001-0000c0a80001", 4, 10},
        {"00000001:0000C0A80001/1234", type_ipxsock, "00000001-0000c0a80001/1234", 4, 12},
        {"00000001.0000c0-a80001", type_ipx, "00000001-0000c0a80001", 4, 10},
        {"1.2.3.256", type_invalid, "", 5, 0},
        {"1.2..3", type_invalid, "", 5, 0},
    };
    for (auto &c : cases) {
        GenAddress g(c.text);
        EXPECT_EQ(g.get_type(), c.kind) << c.text;
        EXPECT_STREQ(g.get_printable(), c.printed) << c.text;
        EXPECT_STREQ((const char *)g, c.printed) << c.text;
        EXPECT_EQ(g.get_syntax(), c.syntax) << c.text;
        EXPECT_EQ(g.valid() != 0, c.kind != type_invalid) << c.text;
        if (g.valid()) {
            EXPECT_EQ(g.smival.value.string.len, c.bytes) << c.text;
        }
    }
    GenAddress udp("10.0.0.5/162");
    // The port follows the four address bytes, high byte first: 162 is 00 A2.
    EXPECT_EQ(udp[4], 0x00);
    EXPECT_EQ(udp[5], 0xA2);
    // Two invalid addresses compare equal, however they came to be invalid.
    EXPECT_TRUE(GenAddress() == GenAddress("1.2.3.256"));
    EXPECT_STREQ(GenAddress().get_printable(), "");
}

TEST(SnmpAddress, DottedQuad)
{
    // Leading zeros do not mean octal, so 010 reads as 10. A lone 0 is a valid last part but 00 is
    // not, and blanks around the address are accepted where a tab is refused.
    struct {
        const char *text;
        int ok;
        const char *printed;
    } cases[] = {
        {"1.2.3.4", 1, "1.2.3.4"},
        {" 1.2.3.4 ", 1, "1.2.3.4"},
        {"010.0.0.1", 1, "10.0.0.1"},
        {"1.2.3.0", 1, "1.2.3.0"},
        {"255.255.255.255", 1, "255.255.255.255"},
        {"1.2.3.256", 0, ""},
        {"1.2.3", 0, ""},
        {"1.2..3", 0, ""},
        {"1.2.3.00", 0, ""},
        {"1.2.3.4.5", 0, ""},
        {"1.2.3.4x", 0, ""},
        {"1.2.3.1234", 0, ""},
        {"1.2.3.4\t", 0, ""},
    };
    for (auto &c : cases) {
        IpAddress ip;
        EXPECT_EQ(ip.parse_dotted_ipstring(c.text), c.ok) << "[" << c.text << "]";
    }
    // Texts of 30 characters or more are never dotted addresses.
    IpAddress ip;
    // 22 blanks and 7 characters make 29, the longest text accepted; one more blank reaches 30.
    EXPECT_EQ(ip.parse_dotted_ipstring((std::string(22, ' ') + "1.2.3.4").c_str()), 1);
    EXPECT_EQ(ip.parse_dotted_ipstring((std::string(23, ' ') + "1.2.3.4").c_str()), 0);
    // Through the constructor (digits-and-dots texts need no name lookup).
    EXPECT_STREQ(IpAddress("010.0.0.1").get_printable(), "10.0.0.1");
    EXPECT_STREQ(IpAddress(" 1.2.3.4 ").get_printable(), "1.2.3.4");
    EXPECT_FALSE(IpAddress("1.2.3.256").valid());
    EXPECT_FALSE(IpAddress(static_cast<const char *>(nullptr)).valid());
}

TEST(SnmpAddress, LocalhostResolves)
{
    IpAddress ip("localhost");
    ASSERT_TRUE(ip.valid());
    EXPECT_STREQ(ip.get_printable(), "127.0.0.1");
    // Starts at -1 so that the 0 checked below must have been written by the call.
    int status = -1;
    EXPECT_STREQ(ip.friendly_name(status), "localhost");
    EXPECT_EQ(status, 0);
    UdpAddress u("localhost:1162");
    EXPECT_STREQ(u.get_printable(), "127.0.0.1/1162");
}

TEST(SnmpAddress, MacAddress)
{
    MacAddress m("00:1A:2b:3c:4d:5e");
    ASSERT_TRUE(m.valid());
    EXPECT_STREQ(m.get_printable(), "00:1a:2b:3c:4d:5e");
    // The bytes are paired high byte first and weighted 19, 13 and 7: 26 * 19 + 11068 * 13 + 19806
    // * 7 = 283020.
    EXPECT_EQ(m.hashFunction(), (0x00u * 256 + 0x1a) * 19 + (0x2bu * 256 + 0x3c) * 13 + (0x4du * 256 + 0x5e) * 7);
    // The last text has the right length and number of colons, but they stand in the wrong places.
    for (const char *bad : {"00-1a-2b-3c-4d-5e", "00:1a:2b:3c:4d", "00:1a:2b:3c:4d:5g", "001a:2b:3c:4d:5e:"})
        EXPECT_FALSE(MacAddress(bad).valid()) << bad;
    EXPECT_TRUE(MacAddress("  00:1a:2b:3c:4d:5e").valid());

    // Six bytes of syntax 4 always become a UDP address inside a GenAddress.
    GenAddress g;
    // The cast selects the assignment of the base class, which sees only syntax and bytes. The
    // last two bytes, 4D 5E, then read as port 19806.
    static_cast<SnmpSyntax &>(g) = m;
    EXPECT_EQ(g.get_type(), type_udp);
    EXPECT_STREQ(g.get_printable(), "0.26.43.60/19806");

    IpxAddress ipx("00000001:0000c0a80001");
    MacAddress host;
    // The host id is the last six of the ten IPX bytes, after the four-byte network number.
    EXPECT_EQ(ipx.get_hostid(host), 1);
    EXPECT_STREQ(host.get_printable(), "00:00:c0:a8:00:01");
}

TEST(SnmpAddress, UdpPortAndBytes)
{
    UdpAddress u("10.0.0.5");
    EXPECT_EQ(u.get_port(), 0);
    u.set_port(162);
    EXPECT_EQ(u[4], 0x00);
    EXPECT_EQ(u[5], 0xA2);
    EXPECT_STREQ(u.get_printable(), "10.0.0.5/162");
    EXPECT_EQ(u.smival.value.string.len, 6UL);
    // An index outside the address, above or below, refers to the first byte.
    EXPECT_EQ(u[40], u[0]);
    EXPECT_EQ(&u[-1], &u[0]);
    UdpAddress slash("10.0.0.5/1162");
    EXPECT_EQ(slash.get_port(), 1162);
    EXPECT_EQ(UdpAddress().get_port(), 0);
    UdpAddress copy(slash);
    EXPECT_STREQ(copy.get_printable(), "10.0.0.5/1162");
}

TEST(SnmpAddress, ConversionsAndAssignments)
{
    GenAddress gu("10.0.0.5/162");
    // Converting to a narrower kind drops the port or socket, and converting to a wider one adds
    // 0. Between IP and IPX there is no conversion, so the result is invalid.
    IpAddress ip(gu);
    EXPECT_STREQ(ip.get_printable(), "10.0.0.5");
    UdpAddress u(gu);
    EXPECT_STREQ(u.get_printable(), "10.0.0.5/162");
    GenAddress gi("10.0.0.7");
    UdpAddress ui(gi);
    EXPECT_STREQ(ui.get_printable(), "10.0.0.7/0");
    EXPECT_FALSE(IpAddress(GenAddress("00000001:0000c0a80001")).valid());
    EXPECT_STREQ(IpxAddress(GenAddress("00000001:0000c0a80001/7")).get_printable(), "00000001-0000c0a80001");
    EXPECT_EQ(IpxSockAddress(GenAddress("00000001:0000c0a80001")).get_socket(), 0);
    EXPECT_EQ(IpxSockAddress(GenAddress("00000001:0000c0a80001/7")).get_socket(), 7);

    // An IpAddress takes 4 bytes of syntax 4 or 0x40, nothing else.
    const unsigned char four[] = {192, 168, 1, 2};
    IpAddress a;
    OctetStr s4(four, 4);
    static_cast<SnmpSyntax &>(a) = s4;
    EXPECT_STREQ(a.get_printable(), "192.168.1.2");
    static_cast<SnmpSyntax &>(a) = u;
    EXPECT_FALSE(a.valid());
    EXPECT_STREQ(a.get_printable(), "");

    // GenAddress from bytes, by count.
    GenAddress g;
    static_cast<SnmpSyntax &>(g) = s4;
    EXPECT_EQ(g.get_type(), type_ip);
    const unsigned char ten[] = {0, 0, 0, 1, 0, 0, 0xc0, 0xa8, 0, 1};
    OctetStr s10(ten, 10);
    static_cast<SnmpSyntax &>(g) = s10;
    EXPECT_EQ(g.get_type(), type_ipx);
    OctetStr s3(ten, 3);
    // Three bytes match no kind. The object becomes invalid with syntax 5, yet accepts a fitting
    // value again afterwards.
    static_cast<SnmpSyntax &>(g) = s3;
    EXPECT_EQ(g.get_type(), type_invalid);
    EXPECT_EQ(g.get_syntax(), 5UL);
    static_cast<SnmpSyntax &>(g) = ip;
    EXPECT_EQ(g.get_type(), type_ip);
    EXPECT_STREQ(g.get_printable(), "10.0.0.5");

    GenAddress copy(g), assigned;
    assigned = g;
    EXPECT_TRUE(copy == g);
    EXPECT_TRUE(assigned == g);
    GenAddress from_address(ip);
    EXPECT_EQ(from_address.get_type(), type_ip);
    // The extra brackets matter: without them this line would declare a function instead of an
    // object.
    GenAddress from_invalid((IpAddress()));
    EXPECT_FALSE(from_invalid.valid());

    IpAddress m("10.1.2.3");
    // Works in place, byte by byte: 2 and 3 meet a mask of 0 and vanish.
    m.mask(IpAddress("255.255.0.0"));
    EXPECT_STREQ(m.get_printable(), "10.1.0.0");
}

TEST(SnmpAddress, CompareWithText)
{
    IpAddress valid("10.0.0.1"), invalid;
    // A null text ranks like an invalid address: below a valid one and equal to an invalid one,
    // which is why both <= and >= hold for the latter. The variable gives the null its text
    // pointer type.
    const char *none = nullptr;
    EXPECT_TRUE(valid > none);
    EXPECT_TRUE(valid >= none);
    EXPECT_FALSE(valid < none);
    EXPECT_FALSE(valid <= none);
    EXPECT_FALSE(valid == none);
    EXPECT_TRUE(invalid == none);
    EXPECT_TRUE(invalid <= none);
    EXPECT_FALSE(invalid > none);
    EXPECT_TRUE(invalid >= none);
    EXPECT_TRUE(valid == "10.0.0.1");
    EXPECT_TRUE(valid < "10.0.0.2");
    EXPECT_TRUE(IpAddress("10.0.0.1") == IpAddress("10.0.0.1"));
    EXPECT_TRUE(IpAddress("10.0.0.1") < IpAddress("10.0.0.2"));
}
