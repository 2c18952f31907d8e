// Host trap forwarding: Notify decoding into the SNMP library's bindings, the
// host SNMP configuration and the management address.
#include "agentx_build.h"
#include "dreltd.h"
#include "trap.h"

#include "vesk_util.h"
#include "vtest.h"

#include "smival.h"

#include <gtest/gtest.h>

#include <cstdlib>

using agentx_build::Bytes;
using agentx_build::Pdu;

namespace {

// Values are compared in their printed form, so one string field serves integers, addresses,
// identifiers and texts; the syntax is checked apart, as different types can print alike.
struct WantVb {
    std::string oid;
    unsigned syntax;
    std::string value; // printable value
};

void expect_vbs(const NotifyContent &n, const std::vector<WantVb> &want)
{
    // A wrong count leaves this helper before the loop, which would otherwise index past the
    // shorter list. The calling test goes on with its next case.
    ASSERT_EQ(n.vbs.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) {
        Vb vb = n.vbs[i];
        EXPECT_STREQ(vb.get_printable_oid(), want[i].oid.c_str()) << i;
        EXPECT_EQ(vb.get_syntax(), want[i].syntax) << i;
        EXPECT_STREQ(vb.get_printable_value(), want[i].value.c_str()) << i;
    }
}

// No terminator is added, so the length written into the PDU is that of the characters alone.
Bytes text(const std::string &s) { return Bytes(s.begin(), s.end()); }

} // namespace

TEST(DreltdTrap, NotifyBindingsDecodeFieldByField)
{
    struct Case {
        const char *what;
        bool nbo;
        std::string trap;
        unsigned long timestamp;
        std::vector<WantVb> vbs;
    };
    Pdu base;
    // Prefix 4 stands for 1.3.6.1.4 in front of the sub-identifiers, so this trap must decode as
    // 1.3.6.1.4.1.232.0.11003. The uptime becomes the timestamp, and neither leading binding shows
    // up among the forwarded ones.
    base.notify_head(12345, 4, {1, 232, 0, 11003});
    base.octets(4, 4, {1, 232, 11, 2, 1, 0}, text("disk 3 failed"));
    Pdu mixed;
    mixed.notify_head(77, 4, {1, 232, 0, 6061});
    // The value is unsigned on the wire but forwarded as a signed integer, so 4294967295 must
    // print as -1.
    mixed.number(66, 4, {1, 232, 1, 1}, 4294967295u);
    mixed.head(5, 4, {1, 232, 1, 2});                      // Null: skipped
    // 360000 hundredths of a second are one hour, printed as 1:00:00.00.
    mixed.number(67, 4, {1, 232, 1, 3}, 360000);           // TimeTicks keeps its value
    mixed.number(65, 0, {1, 3, 6, 1, 4, 1, 232, 1, 4}, 7); // no prefix
    // Type 64 also travels as a counted string; its four bytes become the address 10.1.2.3.
    mixed.octets(64, 4, {1, 232, 1, 5}, {10, 1, 2, 3});
    mixed.octets(4, 6, {3, 18, 1, 4, 0}, text("public"));  // snmpTrapCommunity: dropped
    mixed.oid_value(4, {1, 232, 1, 6}, 0, {1, 3, 6, 1, 4, 1, 99});
    mixed.octets(68, 4, {1, 232, 1, 7}, Bytes{'a', 'b', 0, 'c'}); // text up to the zero byte
    mixed.oid_value(4, {1, 232, 1, 9}, 2, {1, 1, 3, 0});           // value with a prefix
    // Sub-identifiers use all 32 bits: 4294967295 has to survive in the name and in the value
    // without turning negative.
    mixed.oid_value(0, {1, 3, 4294967295u}, 0, {4294967295u, 0});  // largest sub-identifiers
    Pdu big = base;
    big.nbo = true;
    // The copied payload is already little-endian and changing the flag does not convert it, so it
    // is dropped and built again.
    big.payload.clear();
    big.notify_head(5, 4, {1, 232, 0, 1});
    big.number(2, 4, {1, 232, 1, 8}, 0xFFFFFFFEu);
    Case cases[] = {
        {"one octet string", false, "1.3.6.1.4.1.232.0.11003", 12345,
         {{"1.3.6.1.4.1.232.11.2.1.0", sNMP_SYNTAX_OCTETS, "disk 3 failed"}}},
        {"types mixed", false, "1.3.6.1.4.1.232.0.6061", 77,
         {{"1.3.6.1.4.1.232.1.1", sNMP_SYNTAX_INT, "-1"},
          {"1.3.6.1.4.1.232.1.3", sNMP_SYNTAX_TIMETICKS, "1:00:00.00"},
          {"1.3.6.1.4.1.232.1.4", sNMP_SYNTAX_INT, "7"},
          {"1.3.6.1.4.1.232.1.5", sNMP_SYNTAX_IPADDR, "10.1.2.3"},
          {"1.3.6.1.4.1.232.1.6", sNMP_SYNTAX_OID, "1.3.6.1.4.1.99"},
          {"1.3.6.1.4.1.232.1.7", sNMP_SYNTAX_OCTETS, "ab"},
          {"1.3.6.1.4.1.232.1.9", sNMP_SYNTAX_OID, "1.3.6.1.2.1.1.3.0"},
          {"1.3.4294967295", sNMP_SYNTAX_OID, "4294967295.0"}}},
        {"network byte order", true, "1.3.6.1.4.1.232.0.1", 5,
         {{"1.3.6.1.4.1.232.1.8", sNMP_SYNTAX_INT, "-2"}}},
    };
    // Paired with the cases by index, so the two lists must keep the same order.
    const Pdu *pdus[] = {&base, &mixed, &big};
    for (size_t i = 0; i < std::size(cases); i++) {
        SCOPED_TRACE(cases[i].what);
        Bytes b = pdus[i]->bytes();
        NotifyContent n;
        decode_notify(b.data(), b.size(), &n);
        EXPECT_EQ(n.trap_oid, cases[i].trap);
        // The identifier is handed over both as text and in the library's own form; both must name
        // the same trap.
        Oid id(n.trap_id);
        EXPECT_STREQ(id.get_printable(), cases[i].trap.c_str());
        EXPECT_EQ(n.timestamp, cases[i].timestamp);
        expect_vbs(n, cases[i].vbs);
    }
}

// A binding that claims more bytes than the PDU holds ends the walk; nothing
// past the received bytes or the payload length is read.
TEST(DreltdTrap, TruncatedBindingsEndTheWalk)
{
    Pdu p;
    p.notify_head(1, 4, {1, 232, 0, 2});
    p.number(2, 4, {1, 232, 1, 1}, 5);
    p.octets(4, 4, {1, 232, 1, 2}, text("0123456789abcdef"));
    Bytes whole = p.bytes();
    // The payload is 152 bytes: 80 for the two leading bindings, 28 for the number and 44 for the
    // string. Losing 4 received bytes or announcing 144 both end inside the string, so only the
    // number is left.
    struct Case {
        const char *what;
        size_t received;      // bytes handed in
        long payload_adjust;  // change to payload_length
        size_t bindings;      // forwarded
    } cases[] = {
        {"whole", whole.size(), 0, 2},
        {"string cut short in the read", whole.size() - 4, 0, 1},
        {"payload length ends inside the string", whole.size(), -8, 1},
        {"header only", 20, 0, 0},
        {"less than a header", 12, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b = whole;
        uint32_t plen = (uint32_t)((long)(whole.size() - 20) + c.payload_adjust);
        // Two bytes are enough for these lengths. They are patched while the buffer is still
        // whole, since the 12-byte case has no byte 16 after the cut.
        b[16] = (uint8_t)plen;
        b[17] = (uint8_t)(plen >> 8);
        // The bytes past the read are gone, as in a buffer of exactly that size.
        b.resize(c.received);
        b.shrink_to_fit();
        NotifyContent n;
        decode_notify(b.data(), b.size(), &n);
        EXPECT_EQ(n.vbs.size(), c.bindings);
    }
    // A length field near 2^32 does not wrap the bound.
    Pdu q;
    q.notify_head(1, 4, {1, 232, 0, 2});
    q.head(4, 4, {1, 232, 1, 2});
    // Added to an offset in 32 bits, this length would wrap to a small number and seem to fit. No
    // string bytes follow it, so the binding must be dropped, while the trap identifier decoded
    // before it stays.
    q.u32(0xFFFFFFFCu);
    Bytes b = q.bytes();
    NotifyContent n;
    decode_notify(b.data(), b.size(), &n);
    EXPECT_TRUE(n.vbs.empty());
    EXPECT_EQ(n.trap_oid, "1.3.6.1.4.1.232.0.2");
}

// Gives each test an empty root of its own and puts the program-wide VESK_ROOT back afterwards, as
// other tests in the same process may rely on it.
class DreltdHostFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char *old = getenv("VESK_ROOT");
        // Copied before setenv, which may invalidate the pointer that getenv returned. A variable
        // set to an empty string is treated as unset and removed again in TearDown.
        old_root = old ? old : "";
        setenv("VESK_ROOT", dir.path().c_str(), 1);
        vesk_reset_settings_for_tests();
        vtest::mkdirs(dir.path() + "/etc/vmware");
        vtest::mkdirs(dir.path() + "/opt/vesk");
    }
    void TearDown() override
    {
        if (old_root.empty())
            unsetenv("VESK_ROOT");
        else
            setenv("VESK_ROOT", old_root.c_str(), 1);
        vesk_reset_settings_for_tests();
    }
    void xml(const std::string &body) { vtest::write_file(dir.path() + "/etc/vmware/snmp.xml", body); }
    vtest::TempDir dir{"dreltd-host"};
    std::string old_root;
};

TEST_F(DreltdHostFiles, TrapDestinationsOfSnmpXml)
{
    // COUNTED is the number of entries in the file and TARGETS the ones kept: four entries give a
    // count of 4 but a list of three. Without a closing tag, or when disabled, both stay empty.
    struct Case {
        const char *what;
        const char *file; // nullptr: no file
        int enabled;
        std::vector<std::string> targets;
        int counted;
    } cases[] = {
        {"four entries: the first three", "<config>\n<enable>true</enable>\n<targets>10.0.0.1@162 public;"
         "10.0.0.2@161 c2;10.0.0.3@162 public;10.0.0.4@162 public</targets>\n</config>\n",
         1, {"10.0.0.1", "10.0.0.2", "10.0.0.3"}, 4},
        {"enabled without targets", "<enable>true</enable>\n", 1, {}, 0},
        {"disabled: targets not read", "<enable>false</enable>\n<targets>10.0.0.1@162 public</targets>\n", 0, {}, 0},
        {"no closing tag", "<enable>true</enable>\n<targets>10.0.0.1@162 public\n", 1, {}, 0},
        {"no file", nullptr, 0, {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the file of the row before, so that the row without a file really has none. A
        // failure because nothing is there does not matter.
        unlink((dir.path() + "/etc/vmware/snmp.xml").c_str());
        if (c.file)
            xml(c.file);
        // Read twice: the second read gives the same list, not a longer one.
        for (int round = 0; round < 2; round++) {
            EXPECT_EQ(snmpEnabled(), c.enabled);
            EXPECT_EQ(snmp_enabled, c.enabled);
            EXPECT_EQ(trapTargets, c.targets);
            EXPECT_EQ(numDest, c.counted);
        }
    }
}

TEST_F(DreltdHostFiles, ManagementAddressIsTheVmk0Row)
{
    const std::string head = "Name  IPv4 Address  IPv4 Netmask   IPv4 Broadcast  Address Type  Gateway  DHCP DNS\n"
                             "----  ------------  -------------  --------------  ------------  -------  --------\n";
    struct Case {
        const char *what;
        const char *rows; // nullptr: no file
        const char *addr;
    } cases[] = {
        {"vmk1 then vmk0", "vmk1  10.9.9.9  255.0.0.0  10.255.255.255  STATIC  0.0.0.0  false\n"
                           "vmk0  192.168.5.20  255.255.255.0  192.168.5.255  STATIC  192.168.5.1  false\n",
         "192.168.5.20"},
        {"no vmk0", "vmk1  10.9.9.9  255.0.0.0  10.255.255.255  STATIC  0.0.0.0  false\n", ""},
        {"vmk0 in the header lines only counts as a header", "", ""},
        {"no file", nullptr, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = dir.path() + "/opt/vesk/ipv4.txt";
        unlink(path.c_str());
        // Two lines stand before the rows in either case. For the empty row they are vmk0 lines
        // themselves, so the expected empty address proves that the first two lines are skipped
        // without being looked at.
        if (c.rows)
            vtest::write_file(path, (c.rows[0] ? head : "vmk0  1.1.1.1\nvmk0  2.2.2.2\n") + std::string(c.rows));
        // With an old value in place, an empty result proves that the call clears the address when
        // there is no vmk0 row or no file.
        strcpy(host_ipaddr, "stale");
        get_host_ipaddress();
        EXPECT_STREQ(host_ipaddr, c.addr);
    }
}
