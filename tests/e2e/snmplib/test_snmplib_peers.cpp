// The library against net-snmp's programs: its traps reach snmptrapd, the
// messages of snmptrap, snmpget, snmpgetnext, snmpbulkget and snmpset decode
// to the fields they were given, and its requests are answered by snmpd.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "counter.h"
#include "gauge.h"
#include "integer.h"
#include "snmpmsg.h"
#include "udp_peer.h"
#include "uxsnmp.h"
#include "vtest.h"

namespace {

// The trailing 0 is the instance of a scalar object. The get-next test leaves it off and expects
// to land here.
const char *SYSNAME = "1.3.6.1.2.1.1.5.0";

// Builds one trap with five bindings, each of another type: string, integer, IP address, OID and
// gauge. The same trap is later sent as v1 and as v2c.
Pdu enterprise_trap()
{
    Pdu pdu;
    // In v1 form this ID is split: the last number becomes the specific trap 11003, the 0 before
    // it is dropped, and the rest is the enterprise. In v2c form it travels whole.
    pdu.set_notify_id(Oid("1.3.6.1.4.1.232.0.11003"));
    pdu.set_notify_timestamp(TimeTicks(12345));
    // The extra parentheses are needed: without them the compiler would read the line as the
    // declaration of a function with a parameter named SYSNAME.
    Vb vb((Oid(SYSNAME)));
    vb.set_value("host-a");
    pdu += vb;
    // The same Vb is filled again for each binding, so the PDU must keep what it was given
    // earlier; the checks on all five received values depend on that.
    vb.set_oid(Oid("1.3.6.1.4.1.232.11.2.10.1.0"));
    vb.set_value(-1);
    pdu += vb;
    vb.set_oid(Oid("1.3.6.1.4.1.232.11.2.10.2.0"));
    vb.set_value(IpAddress("10.0.0.9"));
    pdu += vb;
    vb.set_oid(Oid("1.3.6.1.4.1.232.11.2.10.3.0"));
    vb.set_value(Oid("1.3.6.1.4.1.232.5"));
    pdu += vb;
    vb.set_oid(Oid("1.3.6.1.4.1.232.11.2.10.4.0"));
    // The largest 32-bit value; it would come out as -1 if it were encoded or printed as signed.
    vb.set_value(Gauge32(4294967295UL));
    pdu += vb;
    return pdu;
}

bool contains(const std::string &s, const std::string &part) { return s.find(part) != std::string::npos; }

// Decodes one captured message.
struct Decoded {
    Pdu pdu;
    OctetStr community;
    snmp_version version = version1;
    // Holds a second decoding by the lower-level parser. The tests read the v1 header fields from
    // it: enterprise, agent address and trap numbers.
    snmp_pdu *raw = nullptr;
    // The struct owns raw, so a copy of it would free the same PDU twice. Pass it by reference,
    // and use a new one for each message, since load overwrites raw.
    ~Decoded() { snmp_free_pdu(raw); }
    bool load(const std::vector<unsigned char> &bytes)
    {
        // First pass, through the message class: load takes the bytes, then unload fills in PDU,
        // community and version.
        SnmpMessage m;
        if (m.load(bytes.data(), bytes.size()) != 0 || m.unload(pdu, community, version) != 0)
            return false;
        // Second pass over the same bytes. Its community and version are dropped because the first
        // pass already gave them; load succeeds only if both decoders accept the message.
        raw = snmp_pdu_create(0);
        unsigned char comm[SNMP_MAX_COMMUNITY_LEN];
        int clen;
        long v;
        return snmp_parse(raw, bytes.data(), comm, &clen, &v, (int)bytes.size()) == 0;
    }
    // Returns a string of its own, so that the text does not depend on the local binding, which is
    // gone when the method returns.
    std::string name(int i) const
    {
        Vb vb;
        pdu.get_vb(vb, i);
        return vb.get_printable_oid();
    }
    std::string value(int i) const
    {
        Vb vb;
        pdu.get_vb(vb, i);
        return vb.get_printable_value();
    }
    // The syntax is the ASN.1 tag of the value, such as 2 for an integer, 5 for null and 0x43 for
    // time ticks.
    SmiUINT32 syntax(int i) const
    {
        Vb vb;
        pdu.get_vb(vb, i);
        return vb.get_syntax();
    }
};

// Joins the numbers with dots and puts none in front, so 1, 3, 6 gives 1.3.6; a length of zero
// gives an empty string.
std::string oid_text(const oid *o, int n)
{
    std::string s;
    for (int i = 0; i < n; i++)
        s += (i ? "." : "") + std::to_string(o[i]);
    return s;
}

} // namespace

TEST(SnmplibPeers, TrapsReachSnmptrapd)
{
    vtest::TempDir root("sltrap");
    vtest::TrapSink sink;
    // The receiver must be up before anything is sent: a trap is not acknowledged, so one sent too
    // early would be lost without an error.
    ASSERT_TRUE(vtest::start_trapsink(sink, root / "trapd"));
    // The library takes the agent address of v1 traps from this global. A value that is not the
    // real sender's address proves in the checks below where the field came from.
    snprintf(host_ipaddr, sizeof host_ipaddr, "%s", "10.20.30.40");

    int status;
    Snmp snmp(status);
    ASSERT_EQ(status, 0);
    UdpAddress to(("127.0.0.1/" + std::to_string(sink.port)).c_str());
    CTarget target(to, "public", "public");
    Pdu pdu = enterprise_trap();
    // A result of 0 says only that the trap was sent; its arrival is checked later, in the
    // receiver's log.
    EXPECT_EQ(snmp.trap(pdu, target), 0);

    Pdu generic;
    // A standard notification maps to a generic v1 trap numbered one lower than its last number:
    // 5.3 becomes generic 2 with specific 0. The enterprise can't be derived from such an ID, so
    // it is set separately.
    generic.set_notify_id(Oid("1.3.6.1.6.3.1.1.5.3"));
    generic.set_notify_enterprise(Oid("1.3.6.1.4.1.232.99"));
    generic.set_notify_timestamp(TimeTicks(500));
    Vb ifindex(Oid("1.3.6.1.2.1.2.2.1.1.4"));
    ifindex.set_value(4);
    generic += ifindex;
    EXPECT_EQ(snmp.trap(generic, target), 0);

    // The same PDU goes out again, now as v2c; only the version of the target decides the form of
    // the message.
    CTarget v2(to, "v2comm", "v2comm");
    v2.set_version(version2c);
    EXPECT_EQ(snmp.trap(pdu, v2), 0);

    ASSERT_TRUE(sink.wait_traps(3)) << vtest::read_file(sink.log());
    std::string v1line, genline, v2line;
    // Traps are sorted by content, because UDP does not guarantee the order of arrival.
    for (auto &t : sink.traps()) {
        // The space after 232 matters: without it the text would also match the enterprise 232.99
        // of the generic trap.
        if (contains(t, "TRAP v1 .1.3.6.1.4.1.232 ") && contains(t, " 6 .11003 "))
            v1line = t;
        else if (contains(t, "TRAP v1 .1.3.6.1.4.1.232.99 "))
            genline = t;
        else if (contains(t, "TRAP v2"))
            v2line = t;
    }
    ASSERT_FALSE(v1line.empty()) << vtest::read_file(sink.log());
    // Found at position 0 means that the line starts with this text: enterprise, agent address,
    // generic 6, specific 11003 and time stamp, in that order.
    EXPECT_EQ(v1line.find("TRAP v1 .1.3.6.1.4.1.232 10.20.30.40 6 .11003 12345 "), 0u) << v1line;
    EXPECT_TRUE(contains(v1line, "community public")) << v1line;
    EXPECT_TRUE(contains(v1line, ".1.3.6.1.2.1.1.5.0 = STRING: \"host-a\"")) << v1line;
    EXPECT_TRUE(contains(v1line, ".1.3.6.1.4.1.232.11.2.10.1.0 = INTEGER: -1")) << v1line;
    EXPECT_TRUE(contains(v1line, ".1.3.6.1.4.1.232.11.2.10.2.0 = IpAddress: 10.0.0.9")) << v1line;
    EXPECT_TRUE(contains(v1line, ".1.3.6.1.4.1.232.11.2.10.3.0 = OID: .1.3.6.1.4.1.232.5")) << v1line;
    EXPECT_TRUE(contains(v1line, ".1.3.6.1.4.1.232.11.2.10.4.0 = Gauge32: 4294967295")) << v1line;

    ASSERT_FALSE(genline.empty()) << vtest::read_file(sink.log());
    EXPECT_EQ(genline.find("TRAP v1 .1.3.6.1.4.1.232.99 10.20.30.40 2 0 500 "), 0u) << genline;
    EXPECT_TRUE(contains(genline, ".1.3.6.1.2.1.2.2.1.1.4 = INTEGER: 4")) << genline;

    ASSERT_FALSE(v2line.empty()) << vtest::read_file(sink.log());
    EXPECT_TRUE(contains(v2line, "community v2comm")) << v2line;
    // A v2c trap has no header fields for time and identity, so they arrive as bindings. The time
    // counts hundredths of a second: 12345 is 123.45 seconds, or 2 minutes 3.45.
    EXPECT_TRUE(contains(v2line, ".1.3.6.1.2.1.1.3.0 = Timeticks: (12345) 0:02:03.45")) << v2line;
    EXPECT_TRUE(contains(v2line, ".1.3.6.1.6.3.1.1.4.1.0 = OID: .1.3.6.1.4.1.232.0.11003")) << v2line;
    EXPECT_TRUE(contains(v2line, ".1.3.6.1.2.1.1.5.0 = STRING: \"host-a\"")) << v2line;
    EXPECT_TRUE(contains(v2line, "Gauge32: 4294967295")) << v2line;
}

TEST(SnmplibPeers, NetSnmpTrapsDecode)
{
    vtest::TempDir root("sltrapcli");
    Agent sink;
    std::string peer = "udp:127.0.0.1:" + std::to_string(sink.port);
    std::string out;
    // For v1 the arguments are enterprise, agent address, generic number, specific number and time
    // stamp, then OID, type and value for each binding.
    ASSERT_EQ(vtest::snmp_client("snmptrap", peer,
                                 {"1.3.6.1.4.1.232", "10.1.2.3", "6", "11003", "4321", SYSNAME, "s", "host-b",
                                  "1.3.6.1.4.1.232.1.2", "i", "-7", "1.3.6.1.4.1.232.1.3", "c", "99"},
                                 &out, "trapcomm", "1"),
              0)
        << out;
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(sink.receive(bytes));
    Decoded d;
    ASSERT_TRUE(d.load(bytes));
    EXPECT_EQ(d.version, version1);
    EXPECT_STREQ(d.community.get_printable(), "trapcomm");
    // 0xA4 is the tag of the v1 trap PDU; v2c has a different one, 0xA7, checked further down.
    EXPECT_EQ(d.pdu.get_type(), 0xA4);
    TimeTicks stamp;
    d.pdu.get_notify_timestamp(stamp);
    EXPECT_EQ((unsigned long)stamp, 4321UL);
    EXPECT_EQ(oid_text(d.raw->enterprise, d.raw->enterprise_length), "1.3.6.1.4.1.232");
    const unsigned char *a = (const unsigned char *)&d.raw->agent_addr.sin_addr;
    EXPECT_EQ(a[0], 10);
    EXPECT_EQ(a[3], 3);
    EXPECT_EQ(d.raw->trap_type, 6);
    EXPECT_EQ(d.raw->specific_type, 11003);
    // Only the three bindings from the command line count here, since v1 keeps time and trap
    // number in the header.
    ASSERT_EQ(d.pdu.get_vb_count(), 3);
    EXPECT_EQ(d.name(0), SYSNAME);
    EXPECT_EQ(d.value(0), "host-b");
    EXPECT_EQ(d.value(1), "-7");
    EXPECT_EQ(d.syntax(2), 0x41UL);
    EXPECT_EQ(d.value(2), "99");

    ASSERT_EQ(vtest::snmp_client("snmptrap", peer, {"777", "1.3.6.1.4.1.232.0.6061", SYSNAME, "s", "host-c"}, &out,
                                 "v2trap", "2c"),
              0)
        << out;
    ASSERT_TRUE(sink.receive(bytes));
    Decoded d2;
    ASSERT_TRUE(d2.load(bytes));
    EXPECT_EQ(d2.version, version2c);
    EXPECT_STREQ(d2.community.get_printable(), "v2trap");
    EXPECT_EQ(d2.pdu.get_type(), 0xA7);
    // One binding was given, but v2c puts two in front of it: the time stamp first, then the trap
    // ID.
    ASSERT_EQ(d2.pdu.get_vb_count(), 3);
    EXPECT_EQ(d2.name(0), "1.3.6.1.2.1.1.3.0");
    EXPECT_EQ(d2.syntax(0), 0x43UL);
    // 777 hundredths of a second are 7.77 seconds.
    EXPECT_EQ(d2.value(0), "0:00:07.77");
    EXPECT_EQ(d2.name(1), "1.3.6.1.6.3.1.1.4.1.0");
    EXPECT_EQ(d2.value(1), "1.3.6.1.4.1.232.0.6061");
    EXPECT_EQ(d2.value(2), "host-c");
}

namespace {

// Runs a net-snmp request tool against SINK, decodes its request into D,
// answers with the request's bindings and returns the tool's output.
std::string request_and_answer(const std::vector<std::string> &args, Agent &sink, Decoded &d,
                               const std::string &dir)
{
    // The options go right after the program name, which must be the first argument: five seconds
    // of waiting, no retries, numeric OIDs. A retry would leave a second copy in the socket, and
    // the next tool's request would be mistaken for it.
    std::vector<std::string> argv = args;
    argv.insert(argv.begin() + 1, {"-t", "5", "-r", "0", "-On"});
    std::string log = dir + "/client.out";
    // The tool is started without waiting for it, because it can't finish until the reply is sent
    // further down.
    vtest::Proc p = vtest::Proc::spawn(argv, vtest::snmp_env(dir), log);
    std::vector<unsigned char> bytes;
    sockaddr_in from;
    // The sender's address is kept, since the tool listens on a port of its own that is known only
    // from the request.
    if (!sink.receive(bytes, &from, 5000)) {
        ADD_FAILURE() << "no request from " << args[0];
        return "";
    }
    EXPECT_TRUE(d.load(bytes));
    // Echo the bindings back; Get-type requests get a text per binding.
    Pdu reply(d.pdu);
    // The reply starts as a copy of the request and so keeps the request ID, by which the tool
    // recognises its answer.
    for (int i = 0; i < reply.get_vb_count(); i++) {
        Vb vb;
        reply.get_vb(vb, i);
        // Syntax 5 is null, the placeholder in read requests. Values of a set request are left
        // alone and go back as they came.
        if (vb.get_syntax() == 5)
            vb.set_value(("answer-" + std::to_string(i)).c_str());
        // The binding was changed in a local object, so it has to be written back into the reply.
        reply.set_vb(vb, i);
    }
    reply.set_type(0xA2);
    // A bulk request uses these two fields for non-repeaters and max-repetitions. Left as they
    // are, 1 and 7 would reach the tool as error status 1 at binding 7.
    clear_error_status(&reply);
    clear_error_index(&reply);
    SnmpMessage out;
    EXPECT_EQ(out.load(reply, d.community, d.version), 0);
    // Sent from the socket that received the request, so the reply comes from the address the tool
    // asked.
    sendto(sink.fd, out.data(), out.len(), 0, (const sockaddr *)&from, sizeof from);
    // The log is read only after the tool has ended, or its output might be incomplete. Ten
    // seconds is longer than the tool's own time-out of five.
    p.wait(10000);
    return vtest::read_file(log);
}

} // namespace

TEST(SnmplibPeers, NetSnmpRequestsDecode)
{
    vtest::TempDir root("slreq");
    Agent sink;
    std::string peer = "udp:127.0.0.1:" + std::to_string(sink.port);
    {
        Decoded d;
        std::string out = request_and_answer({"snmpget", "-v2c", "-c", "getcomm", peer, SYSNAME, "1.3.6.1.2.1.1.1.0"},
                                             sink, d, root.path());
        EXPECT_EQ(d.pdu.get_type(), 0xA0);
        EXPECT_EQ(d.version, version2c);
        EXPECT_STREQ(d.community.get_printable(), "getcomm");
        ASSERT_EQ(d.pdu.get_vb_count(), 2);
        EXPECT_EQ(d.name(0), SYSNAME);
        // A get request carries no values, so each binding arrives as null.
        EXPECT_EQ(d.syntax(0), 5UL);
        EXPECT_EQ(d.name(1), "1.3.6.1.2.1.1.1.0");
        EXPECT_NE(d.pdu.get_request_id(), 0UL);
        EXPECT_TRUE(contains(out, ".1.3.6.1.2.1.1.5.0 = STRING: \"answer-0\"")) << out;
        EXPECT_TRUE(contains(out, ".1.3.6.1.2.1.1.1.0 = STRING: \"answer-1\"")) << out;
    }
    {
        Decoded d;
        std::string out =
            request_and_answer({"snmpgetnext", "-v1", "-c", "nextcomm", peer, "1.3.6.1.2.1.1"}, sink, d, root.path());
        EXPECT_EQ(d.pdu.get_type(), 0xA1);
        EXPECT_EQ(d.version, version1);
        EXPECT_STREQ(d.community.get_printable(), "nextcomm");
        ASSERT_EQ(d.pdu.get_vb_count(), 1);
        EXPECT_EQ(d.name(0), "1.3.6.1.2.1.1");
        EXPECT_TRUE(contains(out, "answer-0")) << out;
    }
    {
        Decoded d;
        std::string out = request_and_answer(
            {"snmpbulkget", "-v2c", "-c", "bulk", "-Cn1", "-Cr7", peer, SYSNAME, "1.3.6.1.2.1.2"}, sink, d,
            root.path());
        EXPECT_EQ(d.pdu.get_type(), 0xA5);
        EXPECT_EQ(d.pdu.get_error_status(), 1); // non-repeaters
        EXPECT_EQ(d.pdu.get_error_index(), 7);  // max-repetitions
        ASSERT_EQ(d.pdu.get_vb_count(), 2);
        EXPECT_EQ(d.name(1), "1.3.6.1.2.1.2");
        EXPECT_TRUE(contains(out, "answer-0")) << out;
    }
    {
        Decoded d;
        std::string out = request_and_answer({"snmpset", "-v2c", "-c", "setcomm", peer,
                                              "1.3.6.1.2.1.1.4.0", "s", "new contact",
                                              "1.3.6.1.4.1.232.1.1", "i", "-42",
                                              "1.3.6.1.4.1.232.1.2", "u", "4000000000",
                                              "1.3.6.1.4.1.232.1.3", "a", "192.168.7.8",
                                              "1.3.6.1.4.1.232.1.4", "o", "1.3.6.1.4.1.232.9",
                                              "1.3.6.1.4.1.232.1.5", "t", "8640000",
                                              "1.3.6.1.4.1.232.1.6", "x", "00FF10"},
                                             sink, d, root.path());
        EXPECT_EQ(d.pdu.get_type(), 0xA3);
        EXPECT_STREQ(d.community.get_printable(), "setcomm");
        ASSERT_EQ(d.pdu.get_vb_count(), 7);
        // Covers the first six bindings; the seventh is a binary string with a printed form of its
        // own and is checked after the loop. The ticks 8640000 are 86,400 seconds, exactly one
        // day.
        struct {
            SmiUINT32 syntax;
            const char *value;
        } want[] = {{4, "new contact"},          {2, "-42"},
                    {0x42, "4000000000"},        {0x40, "192.168.7.8"},
                    {6, "1.3.6.1.4.1.232.9"},    {0x43, "1 day 0:00:00.00"}};
        for (int i = 0; i < 6; i++) {
            EXPECT_EQ(d.syntax(i), want[i].syntax) << i;
            EXPECT_EQ(d.value(i), want[i].value) << i;
        }
        EXPECT_EQ(d.syntax(6), 4UL);
        // Only the start of the hex dump is compared: two spaces, then two digits and a space for
        // each of three bytes, 11 characters.
        EXPECT_EQ(d.value(6).substr(0, 11), "  00 FF 10 ");
        EXPECT_TRUE(contains(out, "STRING: \"new contact\"")) << out;
        EXPECT_TRUE(contains(out, "IpAddress: 192.168.7.8")) << out;
        EXPECT_TRUE(contains(out, "Gauge32: 4000000000")) << out;
    }
}

namespace {

struct SnmpdFixture : public ::testing::Test {
    // Declared before the agent and therefore destroyed after it, so the directory outlives the
    // agent that works in it.
    vtest::TempDir root{"slsnmpd"};
    vtest::Snmpd agent;
    void SetUp() override
    {
        vtest::SnmpdOptions opt;
        opt.init_modules = "system_mib,snmp_mib,vacm_vars,usmUser";
        // A fatal failure in SetUp makes the framework skip the test body, so no test runs against
        // an agent that did not start.
        ASSERT_TRUE(vtest::start_snmpd(agent, root / "snmpd", opt));
    }
    CTarget target(const char *read = "public", const char *write = "private", snmp_version v = version2c)
    {
        UdpAddress to(("127.0.0.1/" + std::to_string(agent.port)).c_str());
        CTarget t(to, read, write);
        t.set_version(v);
        // The unit is a hundredth of a second, so this waits two seconds.
        t.set_timeout(200);
        return t;
    }
};

} // namespace

TEST_F(SnmpdFixture, GetGetNextAndBulk)
{
    int status;
    Snmp snmp(status);
    CTarget t = target();
    Pdu pdu = one_binding(SYSNAME);
    // The PDU is both request and result: after the call it holds the agent's response, which is
    // why its type is now 0xA2.
    ASSERT_EQ(snmp.get(pdu, t), 0);
    Vb got;
    pdu.get_vb(got, 0);
    EXPECT_STREQ(got.get_printable_value(), "vesk-test");
    EXPECT_EQ(pdu.get_type(), 0xA2);

    // Without the trailing 0 this OID comes just before the instance, so the next object is the
    // system name itself.
    Pdu next = one_binding("1.3.6.1.2.1.1.5");
    ASSERT_EQ(snmp.get_next(next, t), 0);
    next.get_vb(got, 0);
    EXPECT_STREQ(got.get_printable_oid(), SYSNAME);
    EXPECT_STREQ(got.get_printable_value(), "vesk-test");

    Pdu bulk = one_binding("1.3.6.1.2.1.1");
    // With no non-repeaters and three repetitions, the single binding is followed by its three
    // successors, in the order of their OIDs.
    ASSERT_EQ(snmp.get_bulk(bulk, t, 0, 3), 0);
    ASSERT_EQ(bulk.get_vb_count(), 3);
    const char *names[] = {"1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.2.0", "1.3.6.1.2.1.1.3.0"};
    for (int i = 0; i < 3; i++) {
        bulk.get_vb(got, i);
        EXPECT_STREQ(got.get_printable_oid(), names[i]);
    }
    bulk.get_vb(got, 2);
    EXPECT_EQ(got.get_syntax(), 0x43UL);

    // On a v1 target a bulk request goes out as get-next.
    CTarget v1 = target("public", "private", version1);
    Pdu v1bulk = one_binding("1.3.6.1.2.1.1");
    ASSERT_EQ(snmp.get_bulk(v1bulk, v1, 0, 3), 0);
    // One binding instead of three shows that the repetitions were not applied.
    EXPECT_EQ(v1bulk.get_vb_count(), 1);

    // Missing objects: v2c exceptions, v1 error status.
    Pdu missing = one_binding("1.3.6.1.2.1.1.99.0");
    // The v2c call succeeds as a whole because the exception sits in the binding, as a syntax of
    // 0x80 or above.
    ASSERT_EQ(snmp.get(missing, t), 0);
    missing.get_vb(got, 0);
    EXPECT_GE(got.get_syntax(), 0x80UL);
    Pdu missing1 = one_binding("1.3.6.1.2.1.1.99.0");
    // In v1 there are no exceptions per binding, so the same missing object makes the whole
    // request fail.
    EXPECT_EQ(snmp.get(missing1, v1), SNMP_ERROR_NO_SUCH_NAME);
}

TEST_F(SnmpdFixture, Set)
{
    int status;
    Snmp snmp(status);
    CTarget t = target();
    const char *authen = "1.3.6.1.2.1.11.30.0"; // snmpEnableAuthenTraps: 1 enabled, 2 disabled
    // Returns the result code instead of checking it, because the refusals below expect an error.
    auto set_to = [&](SnmpTarget &target, const SnmpSyntax &value) {
        Pdu pdu;
        Vb vb((Oid(authen)));
        vb.set_value(value);
        pdu += vb;
        return snmp.set(pdu, target);
    };
    // Reads the value back from the agent with a new request, so a set that only reports success
    // is noticed. The checks are non-fatal because a fatal one can't be used in a function that
    // returns a value.
    auto current = [&]() {
        Pdu pdu = one_binding(authen);
        Vb vb;
        long v = 0;
        EXPECT_EQ(snmp.get(pdu, t), 0);
        pdu.get_vb(vb, 0);
        EXPECT_EQ(vb.get_value(v), 0);
        return v;
    };
    // Writing both values makes at least one of them a real change, whatever the agent started
    // with.
    for (long want : {1L, 2L}) {
        int rc = set_to(t, SnmpInt32(want));
        EXPECT_EQ(rc, 0) << Snmp::error_msg(rc);
        EXPECT_EQ(current(), want);
    }
    // The agent's refusals come back as the error status.
    int rc = set_to(t, SnmpInt32(7));
    EXPECT_EQ(rc, SNMP_ERROR_WRONG_VALUE) << Snmp::error_msg(rc);
    // The text "1" would be a valid number, so it is the type alone that the agent refuses.
    rc = set_to(t, OctetStr("1"));
    EXPECT_EQ(rc, SNMP_ERROR_WRONG_TYPE) << Snmp::error_msg(rc);
    // The last accepted value was the 2 from the loop; neither refused request may have changed
    // it.
    EXPECT_EQ(current(), 2);
}

TEST(SnmplibPeers, SilentPortTimesOutWithoutSpinning)
{
    // The port is open but nobody answers, so the requests arrive and can be counted, and no
    // port-unreachable error ends the wait early.
    Agent silent;
    int status;
    Snmp snmp(status);
    UdpAddress to(silent.address().c_str());
    CTarget t(to, "public", "private");
    t.set_timeout(50); // half a second
    t.set_retry(1);
    Pdu pdu = one_binding(SYSNAME);
    rusage before, after;
    getrusage(RUSAGE_SELF, &before);
    msec start;
    EXPECT_EQ(snmp.get(pdu, t), SNMP_CLASS_TIMEOUT);
    msec end;
    getrusage(RUSAGE_SELF, &after);
    // One request and one retry at 500 ms each make 1000 ms. The lower bound allows 20 ms for
    // rounding, the upper one leaves room for a busy machine.
    unsigned long elapsed = (unsigned long)end - (unsigned long)start;
    EXPECT_GE(elapsed, 980UL);
    EXPECT_LT(elapsed, 2500UL);
    // The finished request must not leave an entry behind in the library's shared event list.
    EXPECT_EQ(snmpEventList->GetCount(), 0);
    // The request and one retry reached the port.
    std::vector<unsigned char> bytes;
    EXPECT_TRUE(silent.receive(bytes, nullptr, 100));
    EXPECT_TRUE(silent.receive(bytes, nullptr, 100));
    // The third receive has to come up empty: more than one retry would be as wrong as none.
    EXPECT_FALSE(silent.receive(bytes, nullptr, 100));
    // The wait slept in select instead of spinning.
    double cpu = (after.ru_utime.tv_sec - before.ru_utime.tv_sec) + (after.ru_stime.tv_sec - before.ru_stime.tv_sec) +
                 (after.ru_utime.tv_usec - before.ru_utime.tv_usec) / 1e6 +
                 (after.ru_stime.tv_usec - before.ru_stime.tv_usec) / 1e6;
    // User and system time are added up in seconds. A busy loop would use close to a full second
    // of processor time over the same wait, well above this limit.
    EXPECT_LT(cpu, 0.3);

    // The asynchronous form reports the time-out to its callback.
    struct Seen {
        int reason = 0;
    } seen;
    // The lambda captures nothing, so it can be passed as a plain function pointer; the result
    // gets out through the data pointer.
    auto cb = [](int reason, Snmp *, Pdu &, SnmpTarget &, void *data) { static_cast<Seen *>(data)->reason = reason; };
    Pdu async = one_binding(SYSNAME);
    // This call returns before any answer, so seen must stay alive until the callback has run.
    ASSERT_EQ(snmp.get(async, t, cb, &seen), 0);
    // The time-out is handled only while events are processed, so the loop has to drive the
    // library itself. A reason of 0 means that the callback has not run yet, and 5000 ms is well
    // beyond the one second needed.
    ASSERT_TRUE(vtest::wait_until([&] {
        SNMPProcessEvents();
        return seen.reason != 0;
    }, 5000, 1));
    EXPECT_EQ(seen.reason, SNMP_CLASS_TIMEOUT);
    EXPECT_EQ(snmpEventList->GetCount(), 0);
}
