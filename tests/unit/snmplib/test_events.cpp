// Request ids, status texts, the event queues and the pump, with a local
// UDP socket standing in for the agent.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "eventlist.h"
#include "msgqueue.h"
#include "notifyqueue.h"
#include "oid_def.h"
#include "snmpmsg.h"
#include "userdefined.h"
#include "usertimeout.h"
#include "uxsnmp.h"
#include "udp_peer.h"
#include "vtest.h"

namespace {

// Drives SNMP sessions over loopback: request ids, error texts, traps, asynchronous and blocking
// requests, notification filters, and user inputs and timeouts. Requests go to an Agent socket,
// which reads the datagram and, where a test needs it, answers. An asynchronous reply reaches the
// record callback once the test pumps pending events, and record notes the reason and first value
// in the CallbackLog passed as callback data. Request ids, event queues and the notification port
// are process-wide state, so the exact ids and counts checked here need a fresh start for each
// test.
struct CallbackLog {
    std::vector<int> reasons;
    std::vector<std::string> values;
};

// The data pointer is cast unchecked, so it must point to a CallbackLog that is alive whenever the
// callback can run. A Pdu without a binding at index 0 adds a reason but no value, so the two
// vectors need not have equal length.
void record(int reason, Snmp *, Pdu &pdu, SnmpTarget &, void *data)
{
    CallbackLog *log = static_cast<CallbackLog *>(data);
    log->reasons.push_back(reason);
    Vb vb;
    if (pdu.get_vb(vb, 0))
        log->values.push_back(vb.get_printable_value());
}

} // namespace

TEST(SnmpSession, RequestIdsStartAt1000AndWrap)
{
    // Each test runs in a process of its own.
    EXPECT_EQ(MyMakeReqId(), 1000UL);
    unsigned long id = 0;
    // The first call already took 1000, so these 31767 calls run from 1001 to 32767. The call
    // after the loop must therefore wrap to 1000, not continue to 32768.
    for (int i = 1001; i <= 32767; i++)
        id = MyMakeReqId();
    EXPECT_EQ(id, 32767UL);
    EXPECT_EQ(MyMakeReqId(), 1000UL);
}

TEST(SnmpSession, ErrorTexts)
{
    // Negative codes come from the library and positive ones from an agent's error status, and
    // each side has its own fallback text. The rows test gaps and edges: -9 lies between known
    // codes, -24 lies just past -23, and 19 just past the last known status, 18.
    struct {
        int code;
        const char *text;
    } cases[] = {
        {0, "Success"},
        {-1, "Tessrin: Operation failed"},
        {-5, "Tessrin: SNMP request timed out"},
        {-9, "Unknown error code"},
        {-22, "Tessrin: Transport operation failed"},
        {-23, "Tessrin: Blocked Mode Shutdown"},
        {-24, "Unknown error code"},
        {-30, "Unknown error code"},
        {2, "SNMP: Variable does not exist"},
        {18, "SNMP: Cannot create variable, Inconsistent Name"},
        {19, "SNMP: Unknown Error Status"},
        {25, "SNMP: Unknown Error Status"},
    };
    for (auto &c : cases)
        EXPECT_STREQ(Snmp::error_msg(c.code), c.text) << c.code;
}

// Makes the constructor's socket call fail by lowering the descriptor limit, then checks that only
// a session that opened successfully is counted.
TEST(SnmpSession, ConstructorReportsSocketFailure)
{
    {
        // Warms the sanitizers' type cache, which needs descriptors itself.
        int warm_status;
        Snmp warm(warm_status);
    }
    rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    // No descriptor left for the socket.
    int probe = dup(0);
    ASSERT_GE(probe, 0);
    close(probe);
    // Only the soft limit is changed. The hard limit keeps its old value, so the process may raise
    // the soft limit again afterwards without privileges.
    rlimit tight = old;
    // dup returns the lowest free descriptor, and the limit is one more than the highest number
    // allowed. If 0 to 2 are open, probe is 3 and a limit of 3 leaves no number for a new socket.
    tight.rlim_cur = (rlim_t)probe;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    int count = snmp_session_count();
    // Starts at the success value, so the check below passes only if the constructor writes the
    // failure code.
    int status = 0;
    {
        Snmp s(status);
        EXPECT_EQ(status, SNMP_CLASS_TL_FAILED);
        EXPECT_EQ(snmp_session_count(), count);
    }
    setrlimit(RLIMIT_NOFILE, &old);
    // The destructor of the failed session has run by now. An unchanged count shows that it did
    // not subtract a session that was never added.
    EXPECT_EQ(snmp_session_count(), count);
    Snmp ok(status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(snmp_session_count(), count + 1);
}

TEST(SnmpSession, TrapArgumentsAndTags)
{
    int status;
    Snmp snmp(status);
    ASSERT_EQ(status, 0);
    Agent sink;
    UdpAddress to(sink.address().c_str());
    CTarget target(to);
    Pdu pdu = one_binding("1.3.6.1.2.1.1.5.0");
    pdu.set_notify_id(Oid("1.3.6.1.4.1.232.0.11003"));

    // The three refusals are provoked one at a time: too many bindings with a good target, then a
    // good Pdu with an empty target, then one with an address type that has no transport.
    Vb many[26];
    Pdu invalid(many, 26);
    EXPECT_EQ(snmp.trap(invalid, target), SNMP_CLASS_INVALID_PDU);
    CTarget no_address;
    EXPECT_EQ(snmp.trap(pdu, no_address), SNMP_CLASS_INVALID_TARGET);
    MacAddress mac("00:1a:2b:3c:4d:5e");
    CTarget mac_target(mac);
    EXPECT_EQ(snmp.trap(pdu, mac_target), SNMP_CLASS_TL_UNSUPPORTED);
    std::vector<unsigned char> got;
    // One look after all three calls is enough, because the socket would have queued a datagram
    // sent by any of them.
    EXPECT_FALSE(sink.receive(got, nullptr, 200)) << "nothing is sent for refused traps";

    EXPECT_EQ(snmp.trap(pdu, target), 0);
    ASSERT_TRUE(sink.receive(got));
    ASSERT_GT(got.size(), 16u);
    // The byte 0x82 says that two length bytes follow, so the message header takes 4 bytes. The
    // version integer fills bytes 4 to 6, the community tag is byte 7, its length byte 8 and its
    // text starts at 9. With a 6-byte community the PDU tag is at 7 + 2 + 6 = 15, within the size
    // checked above.
    EXPECT_EQ(got[0], 0x30);
    EXPECT_EQ(got[1], 0x82);
    EXPECT_EQ(got[4], 0x02);
    EXPECT_EQ(got[6], 0x00);                 // version 1
    EXPECT_EQ(got[7 + 2 + got[8]], 0xA4);    // after the community
    // The target was built from an address alone, so this is the community that CTarget supplies
    // by default.
    EXPECT_EQ(std::string(got.begin() + 9, got.begin() + 9 + got[8]), "tarmok");
    // Changing the version on the same target changes both the version field and the PDU tag, from
    // 0xA4 for a v1 trap to 0xA7 for a v2 one.
    target.set_version(version2c);
    EXPECT_EQ(snmp.trap(pdu, target), 0);
    ASSERT_TRUE(sink.receive(got));
    EXPECT_EQ(got[6], 0x01);
    EXPECT_EQ(got[7 + 2 + got[8]], 0xA7);
    // Request ids are stamped on the Pdu.
    EXPECT_GE(pdu.get_request_id(), 1000UL);
}

TEST(SnmpSession, TrapDefaultPortIs162)
{
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(162);
    // Ports below 1024 commonly need privileges, and a trap daemon may already hold this one, so a
    // failed bind skips the test instead of failing it.
    if (bind(fd, (sockaddr *)&sa, sizeof sa) != 0) {
        close(fd);
        GTEST_SKIP() << "127.0.0.1:162 is not free here";
    }
    int status;
    Snmp snmp(status);
    Pdu pdu = one_binding("1.3.6.1.2.1.1.5.0");
    pdu.set_notify_id(Oid("1.3.6.1.4.1.232.0.1"));
    IpAddress ip("127.0.0.1");
    UdpAddress no_port("127.0.0.1");
    // Both address forms lack a port: a plain IP address, and a UDP address whose text names none.
    // The casts give the braced list the single element type it needs.
    for (const Address *address : {static_cast<const Address *>(&ip), static_cast<const Address *>(&no_port)}) {
        CTarget target(*address);
        EXPECT_EQ(snmp.trap(pdu, target), 0) << (const char *)*address;
        // select overwrites the set and may change the timeout, so both are built anew in each
        // pass.
        fd_set r;
        FD_ZERO(&r);
        FD_SET(fd, &r);
        timeval tv = {3, 0};
        ASSERT_EQ(select(fd + 1, &r, nullptr, nullptr, &tv), 1) << (const char *)*address;
        unsigned char buf[2048];
        // Taking the datagram off the socket matters for the next pass, where select must wake for
        // the second trap and not for a leftover of the first.
        EXPECT_GT(recv(fd, buf, sizeof buf, 0), 0);
    }
    close(fd);
}

TEST(SnmpEvents, AsyncResponseRunsCallbackOnce)
{
    int status;
    Snmp snmp(status);
    Agent agent;
    UdpAddress to(agent.address().c_str());
    CTarget target(to, "public", "private");
    target.set_version(version2c);
    CallbackLog log;
    Pdu pdu = one_binding("1.3.6.1.2.1.1.5.0");
    ASSERT_EQ(snmp.get(pdu, target, record, &log), 0);
    EXPECT_EQ(snmpEventList->GetCount(), 1);
    std::vector<unsigned char> req;
    sockaddr_in from;
    ASSERT_TRUE(agent.receive(req, &from));
    // The final argument asks for two identical replies. The first completes the request, so the
    // second finds no waiting entry.
    agent.answer(req, from, "answer", 2);
    // The callback runs inside the pump, so the condition has to call it on every poll; merely
    // sleeping would never fill the log.
    ASSERT_TRUE(vtest::wait_until([&] {
        SNMPProcessPendingEvents();
        return !log.reasons.empty();
    }, 3000, 5));
    // The duplicate is read and dropped.
    usleep(50000);
    // Pumps once more, to give the second reply its chance to cause a wrong second callback before
    // the count is checked.
    SNMPProcessPendingEvents();
    ASSERT_EQ(log.reasons.size(), 1u);
    EXPECT_EQ(log.reasons[0], SNMP_CLASS_ASYNC_RESPONSE);
    EXPECT_EQ(log.values[0], "answer");
    EXPECT_EQ(snmpEventList->GetCount(), 0);
}

TEST(SnmpEvents, BlockingGetReturnsResponse)
{
    int status;
    Snmp snmp(status);
    Agent agent;
    UdpAddress to(agent.address().c_str());
    CTarget target(to, "public", "private");
    // The agent answers from a second process while the session waits.
    pid_t child = fork();
    // The child inherits the agent's socket and can read the request sent to its port. The parent
    // cannot answer itself, because it is held inside the blocking get.
    if (child == 0) {
        std::vector<unsigned char> req;
        sockaddr_in from;
        if (agent.receive(req, &from))
            agent.answer(req, from, "blocked");
        // _exit skips destructors and exit handlers, so the child neither tears down its copy of
        // the session nor carries on with the test run.
        _exit(0);
    }
    Pdu pdu = one_binding("1.3.6.1.2.1.1.5.0");
    // The blocking form writes the response into the caller's Pdu, which is why the binding read
    // below holds the agent's value and not the one sent.
    EXPECT_EQ(snmp.get(pdu, target), 0);
    Vb vb;
    pdu.get_vb(vb, 0);
    EXPECT_STREQ(vb.get_printable_value(), "blocked");
    EXPECT_EQ(snmpEventList->GetCount(), 0);
    int ws;
    waitpid(child, &ws, 0);
}

TEST(SnmpEvents, CallbackRulesAndCancel)
{
    int status;
    Snmp snmp(status);
    Agent agent;
    UdpAddress to(agent.address().c_str());
    CTarget target(to);
    Pdu pdu = one_binding("1.3.6.1.2.1.1.5.0");
    CallbackLog log;
    pdu.set_type(sNMP_PDU_GET);
    // A blocking type with a callback, an asynchronous one without.
    Pdu p1(pdu);
    p1.set_type(sNMP_PDU_GET);
    // Passing the two callback arguments selects the asynchronous form, and a null callback there
    // is refused.
    EXPECT_EQ(snmp.get_next(p1, target, nullptr, nullptr), SNMP_CLASS_INVALID_CALLBACK);
    EXPECT_EQ(snmp.get(pdu, target, record, &log), 0);
    // get stores the id it assigned in the caller's Pdu, and that id is the handle cancel needs.
    unsigned long rid = pdu.get_request_id();
    EXPECT_EQ(snmp.cancel(rid), 0);
    // The first cancel removed the entry, so the same id is now unknown.
    EXPECT_EQ(snmp.cancel(rid), SNMP_CLASS_INVALID_REQID);
    // Cancelling is silent: the callback does not run, unlike when a session is closed with
    // requests outstanding.
    EXPECT_TRUE(log.reasons.empty());
}

TEST(SnmpEvents, RequestsUseTheirCommunityAndVersion)
{
    // Declared before the session and so destroyed after it, since closing a session with open
    // requests calls back into this log.
    CallbackLog log;
    int status;
    Snmp snmp(status);
    Agent agent;
    UdpAddress to(agent.address().c_str());
    CTarget target(to, "reader", "writer");
    // The tag is the PDU type byte expected on the wire. Only set uses the write community.
    // Version 1 has no get-bulk, so the last row expects the get-next tag 0xA1.
    struct {
        int kind;
        const char *community;
        int tag;
    } cases[] = {{0, "reader", 0xA0}, {1, "reader", 0xA1}, {2, "writer", 0xA3}, {3, "reader", 0xA1}};
    for (auto &c : cases) {
        Pdu pdu = one_binding("1.3.6.1.2.1.1.5.0");
        // Starts as a failure, so a row whose kind has no case stops at the assertion.
        int rc = -1;
        switch (c.kind) {
        case 0: rc = snmp.get(pdu, target, record, &log); break;
        case 1: rc = snmp.get_next(pdu, target, record, &log); break;
        case 2: rc = snmp.set(pdu, target, record, &log); break;
        case 3: rc = snmp.get_bulk(pdu, target, 1, 5, record, &log); break; // v1: get-next
        }
        ASSERT_EQ(rc, 0) << c.kind;
        std::vector<unsigned char> req;
        ASSERT_TRUE(agent.receive(req));
        Pdu got;
        OctetStr community;
        snmp_version version;
        // Decodes the datagram the agent received, so the checks below apply to what was sent and
        // not to the caller's Pdu.
        ASSERT_EQ(Agent::unload(req, got, community, version), 0);
        EXPECT_STREQ(community.get_printable(), c.community) << c.kind;
        EXPECT_EQ(got.get_type(), c.tag) << c.kind;
        EXPECT_EQ(version, version1);
        EXPECT_GE(got.get_request_id(), 1000UL);
        // Withdraws the request, so that no later event for it can add to the log, which must be
        // empty at the end.
        snmp.cancel(got.get_request_id());
    }
    target.set_version(version2c);
    Pdu bulk = one_binding("1.3.6.1.2.1.1");
    ASSERT_EQ(snmp.get_bulk(bulk, target, 1, 5, record, &log), 0);
    std::vector<unsigned char> req;
    ASSERT_TRUE(agent.receive(req));
    Pdu got;
    OctetStr community;
    snmp_version version;
    ASSERT_EQ(Agent::unload(req, got, community, version), 0);
    EXPECT_EQ(got.get_type(), 0xA5);
    // A bulk request has no error fields; their places carry non-repeaters, here 1, and
    // max-repetitions, here 5.
    EXPECT_EQ(got.get_error_status(), 1);
    EXPECT_EQ(got.get_error_index(), 5);
    EXPECT_EQ(snmp.cancel(got.get_request_id()), 0);
    EXPECT_TRUE(log.reasons.empty());
}

TEST(SnmpEvents, ClosingSessionEndsOutstandingRequests)
{
    Agent agent;
    UdpAddress to(agent.address().c_str());
    CTarget target(to);
    CallbackLog log;
    // Counts are compared with this starting value, so the test depends only on its own two
    // requests.
    int before = snmpEventList->GetCount();
    {
        int status;
        Snmp snmp(status);
        Pdu a = one_binding("1.3.6.1.2.1.1.5.0"), b = one_binding("1.3.6.1.2.1.1.6.0");
        // The agent never answers, so both requests are still queued when the inner scope ends.
        // The session's destructor then calls each callback with the destroyed reason and removes
        // both entries.
        ASSERT_EQ(snmp.get(a, target, record, &log), 0);
        ASSERT_EQ(snmp.get_next(b, target, record, &log), 0);
        EXPECT_EQ(snmpEventList->GetCount(), before + 2);
    }
    EXPECT_EQ(snmpEventList->GetCount(), before);
    EXPECT_EQ(log.reasons, (std::vector<int>{SNMP_CLASS_SESSION_DESTROYED, SNMP_CLASS_SESSION_DESTROYED}));
}

TEST(SnmpEvents, NotificationRegistrationAndFilter)
{
    int port = vtest::free_udp_port();
    // The port has to be set before the first registration, because registering is what opens the
    // listening socket.
    CNotifyEventQueue::set_listen_port((unsigned short)port);
    int status;
    Snmp snmp(status);
    OidCollection ids;
    TargetCollection targets;
    EXPECT_EQ(notifyEventList->notify_fd(), -1);
    EXPECT_EQ(snmp.notify_register(ids, targets, record, nullptr), 0);
    EXPECT_GE(notifyEventList->notify_fd(), 0);
    EXPECT_TRUE(vtest::udp_port_bound(port));
    // Registering again replaces the entry.
    ids += coldStart;
    EXPECT_EQ(snmp.notify_register(ids, targets, record, nullptr), 0);
    EXPECT_EQ(notifyEventList->GetCount(), 1);
    OidCollection got_ids;
    TargetCollection got_targets;
    snmp.get_notify_filter(got_ids, got_targets);
    ASSERT_EQ(got_ids.size(), 1);
    EXPECT_TRUE(got_ids[0] == coldStart);

    CNotifyEvent *e = notifyEventList->GetEntry(&snmp);
    ASSERT_TRUE(e);
    CTarget sender(IpAddress("127.0.0.1"), "public", "public");
    // The registered list holds coldStart alone, so that identifier passes and linkUp is refused.
    // The empty target list puts no limit on the sender.
    EXPECT_EQ(e->notify_filter(coldStart, sender), 1);
    EXPECT_EQ(e->notify_filter(linkUp, sender), 0);

    EXPECT_EQ(snmp.notify_unregister(), 0);
    // Removing the last registration closes the socket and frees the port. Unregistering again is
    // harmless and still returns 0.
    EXPECT_EQ(notifyEventList->notify_fd(), -1);
    EXPECT_FALSE(vtest::udp_port_bound(port));
    EXPECT_EQ(snmp.notify_unregister(), 0);

    // Filters on the sender's address and community.
    CNotifyEvent open_entry(&snmp, OidCollection(), TargetCollection(), AddressCollection());
    EXPECT_EQ(open_entry.notify_filter(linkUp, sender), 1);
    TargetCollection only;
    // The sender's write community is "public" and this one's is "x", yet the filter passes, so
    // only the read community is compared. The two refusals below each change one property,
    // showing that address and community must both match.
    only += CTarget(IpAddress("127.0.0.1"), "public", "x");
    CNotifyEvent by_target(&snmp, OidCollection(), only, AddressCollection());
    EXPECT_EQ(by_target.notify_filter(linkUp, sender), 1);
    CTarget other_comm(IpAddress("127.0.0.1"), "secret", "secret");
    EXPECT_EQ(by_target.notify_filter(linkUp, other_comm), 0);
    CTarget other_host(IpAddress("127.0.0.2"), "public", "public");
    EXPECT_EQ(by_target.notify_filter(linkUp, other_host), 0);
}

TEST(SnmpEvents, NotificationReceivedAndDelivered)
{
    int port = vtest::free_udp_port();
    CNotifyEventQueue::set_listen_port((unsigned short)port);
    int status;
    Snmp snmp(status), sender(status);
    CallbackLog log;
    ASSERT_EQ(snmp.notify_register(OidCollection(), TargetCollection(), record, &log), 0);
    // The text form is address, slash, port, which directs the trap to the port the notification
    // queue listens on.
    UdpAddress to(("127.0.0.1/" + std::to_string(port)).c_str());
    CTarget target(to, "public", "public");
    target.set_version(version2c);
    Pdu pdu = one_binding("1.3.6.1.2.1.1.5.0");
    pdu.set_notify_id(linkUp);
    ASSERT_EQ(sender.trap(pdu, target), 0);
    ASSERT_TRUE(vtest::wait_until([&] {
        SNMPProcessPendingEvents();
        return !log.reasons.empty();
    }, 3000, 5));
    EXPECT_EQ(log.reasons[0], SNMP_CLASS_NOTIFICATION);
    EXPECT_EQ(log.values[0], "0:00:00.00"); // sysUpTime.0 leads a v2c trap

    // With trap identifiers registered, v2c and v1 traps pass by their
    // identifier.
    OidCollection only_link_up;
    only_link_up += linkUp;
    ASSERT_EQ(snmp.notify_register(only_link_up, TargetCollection(), record, &log), 0);
    // The identifiers ending in 1 and 4 are coldStart and linkUp. A v1 trap carries a generic
    // number instead of the identifier, so the receiver must rebuild it before filtering: generic
    // 3 becomes the identifier ending in 4.
    struct {
        const char *id;
        snmp_version version;
        bool delivered;
    } cases[] = {
        {"1.3.6.1.6.3.1.1.5.1", version2c, false},
        {"1.3.6.1.6.3.1.1.5.4", version2c, true},
        {"1.3.6.1.6.3.1.1.5.1", version1, false},
        {"1.3.6.1.6.3.1.1.5.4", version1, true},
    };
    for (auto &c : cases) {
        // Without this, a reason left from the previous row would end the wait at once.
        log.reasons.clear();
        Pdu t = one_binding("1.3.6.1.2.1.1.5.0");
        t.set_notify_id(Oid(c.id));
        target.set_version(c.version);
        ASSERT_EQ(sender.trap(t, target), 0);
        // The result is ignored because a filtered trap is expected to run into the limit, which
        // is shorter for those rows. The size check afterwards decides.
        vtest::wait_until([&] {
            SNMPProcessPendingEvents();
            return !log.reasons.empty();
        }, c.delivered ? 3000 : 300, 5);
        EXPECT_EQ(log.reasons.size(), c.delivered ? 1u : 0u) << c.id << " v" << c.version;
    }
    OidCollection enterprise_id;
    // In v1 this travels as enterprise 1.3.6.1.4.1.232 with specific number 11003. It passes the
    // filter only if the receiver puts the 0 arc back between the two.
    enterprise_id += Oid("1.3.6.1.4.1.232.0.11003");
    ASSERT_EQ(snmp.notify_register(enterprise_id, TargetCollection(), record, &log), 0);
    log.reasons.clear();
    Pdu ent = one_binding("1.3.6.1.2.1.1.5.0");
    ent.set_notify_id(Oid("1.3.6.1.4.1.232.0.11003"));
    target.set_version(version1);
    ASSERT_EQ(sender.trap(ent, target), 0);
    EXPECT_TRUE(vtest::wait_until([&] {
        SNMPProcessPendingEvents();
        return !log.reasons.empty();
    }, 3000, 5));
}

TEST(SnmpEvents, UserInputsAndTimeouts)
{
    // With no timeout queued there is no next expiry, and the result is the largest signed 64-bit
    // value.
    EXPECT_EQ(SNMPGetNextTimeout(), 0x7FFFFFFFFFFFFFFFUL);
    EXPECT_EQ(eventList.Done(), 0);

    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    // The unread byte makes sv[0] readable while its empty send buffer makes it writable, so both
    // conditions hold in the same pass.
    ASSERT_EQ(write(sv[1], "x", 1), 1);
    struct Ctx {
        int calls = 0;
        UdId id = 0;
    } ctx;
    auto cb = [](void *data, int source, UdId id) {
        Ctx *c = static_cast<Ctx *>(data);
        c->calls++;
        EXPECT_EQ(id, c->id);
        (void)source;
        // The callback removes its own input while the pump is still handling it, so the pump must
        // cope with the entry vanishing during the call.
        SNMPRemoveInput(id);
    };
    ctx.id = SNMPAddInput(sv[0], UdInputReadMask | UdInputWriteMask, cb, &ctx);
    SNMPProcessPendingEvents();
    EXPECT_EQ(ctx.calls, 1); // ready for reading and writing: one call
    EXPECT_EQ(udEventList->GetCount(), 0);
    close(sv[0]);
    close(sv[1]);

    struct Fired {
        int n = 0;
    } fired;
    auto tcb = [](void *data, UtId) { static_cast<Fired *>(data)->n++; };
    UtId t = SNMPAddTimeOut(250, tcb, &fired);
    // Timeouts are added in milliseconds but reported here in hundredths of a second, so 250
    // becomes 25. The lower bound leaves room for a slow run.
    Uint32 hundredths = SNMPGetNextTimeout();
    EXPECT_GE(hundredths, 20UL); // 25 when read within the same millisecond
    EXPECT_LE(hundredths, 25UL);
    msec start;
    while (fired.n == 0)
        SNMPProcessEvents();
    msec end;
    // The clock was started after the timeout was added, so slightly less than 250 ms may be
    // measured; the bound allows 10 ms for that.
    EXPECT_GE((unsigned long)end - (unsigned long)start, 240UL);
    EXPECT_EQ(utEventList->GetCount(), 0);
    SNMPRemoveTimeOut(t); // already gone: nothing happens

    UtId never = SNMPAddTimeOut(100000, tcb, &fired);
    SNMPRemoveTimeOut(never);
    EXPECT_EQ(utEventList->GetCount(), 0);
}

TEST(SnmpEvents, ExitRequestsEndMainLoops)
{
    auto tcb = [](void *data, UtId) { (*static_cast<int *>(data))++; };
    int passes = 0;
    // Exit requests are counted and kept even when no loop is running. These two end one main loop
    // each, after its 10 ms timeout has run, and the count returns to 0. If they were merged,
    // nothing would end the second loop.
    SNMPExitMainLoop();
    SNMPExitMainLoop();
    SNMPAddTimeOut(10, tcb, &passes);
    SNMPMainLoop();
    EXPECT_EQ(passes, 1);
    SNMPAddTimeOut(10, tcb, &passes);
    SNMPMainLoop();
    EXPECT_EQ(passes, 2);
    EXPECT_EQ(eventList.GetDone(), 0);
}
