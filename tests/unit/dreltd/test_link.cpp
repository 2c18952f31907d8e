// The channel link: AgentX framing and reassembly, the hello / connect / bye
// exchanges against a processor stand-in, and one received packet served in
// place (log texts and shutdown requests answered, AgentX bounds checked).
#include "dreltd.h"

#include "kelm_chan.h"
#include "seq_peer.h"
#include "sim_server.h"
#include "vesk_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sys/socket.h>

namespace {

// One simulated root with a syslog sink for the whole program.
class Root : public ::testing::Environment {
public:
    // The server has to be up before VESK_ROOT can name its root, and both variables are set
    // before the settings are reset. A failed start ends the setup at the assertion.
    void SetUp() override
    {
        vesk_e2e::SimOptions o;
        o.snmp = false;
        o.kelmsim = false;
        o.tag = "dreltd-link";
        sim().reset(new vesk_e2e::SimServer(o));
        ASSERT_TRUE(sim()->start()) << sim()->error();
        setenv("VESK_ROOT", sim()->root().c_str(), 1);
        setenv("VESK_TIME_SCALE", "200", 1);
        vesk_reset_settings_for_tests();
    }
    void TearDown() override { sim().reset(); }
    static std::unique_ptr<vesk_e2e::SimServer> &sim()
    {
        // Created on first use, so the order of static initialisation does not matter. SetUp,
        // TearDown and the helper below share this one pointer.
        static std::unique_ptr<vesk_e2e::SimServer> s;
        return s;
    }
};
::testing::Environment *const root_env = ::testing::AddGlobalTestEnvironment(new Root);

// Dereferences the shared pointer, so it may be called only between SetUp and TearDown of the
// environment, which is where the test bodies run.
vesk_e2e::SimServer &sim() { return *Root::sim(); }

// A little-endian PDU of 20 + PAYLOAD bytes. The payload counts 1, 2, 3 and so on, reaching 0 at
// the 256th byte, so shifted or lost bytes show up in a comparison.
Bytes agentx_pdu(uint8_t type, size_t payload)
{
    Bytes p = cat({{1, type, 0, 0}, le32(1), le32(2), le32(3), le32((uint32_t)payload)});
    for (size_t i = 0; i < payload; i++)
        p.push_back((uint8_t)(i + 1));
    return p;
}

// A channel descriptor whose far end the test reads and writes.
struct Pair {
    // fd[0] goes to the code under test and fd[1] stays with the test. SOCK_SEQPACKET keeps packet
    // boundaries, so one reply() returns exactly one packet.
    int fd[2] = {-1, -1};
    Pair() { socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fd); }
    ~Pair()
    {
        close(fd[0]);
        close(fd[1]);
    }
    // Waits at most two seconds and gives empty Bytes on timeout or error, so a missing answer
    // fails the comparison in the test and does not hang it.
    Bytes reply()
    {
        uint8_t buf[4096];
        struct pollfd p = {fd[1], POLLIN, 0};
        if (poll(&p, 1, 2000) <= 0)
            return {};
        ssize_t n = recv(fd[1], buf, sizeof buf, 0);
        return n > 0 ? Bytes(buf, buf + n) : Bytes();
    }
    // True only if nothing arrives within 50 ms. A packet left unread from an earlier step also
    // makes it false, so expected replies have to be taken first.
    bool quiet()
    {
        struct pollfd p = {fd[1], POLLIN, 0};
        return poll(&p, 1, 50) == 0;
    }
};

// Passes the real packet length, as a read would return it, apart from the size the packet claims
// in its own header. Several cases below make the two differ.
int handle(Pair &pr, const Bytes &pkt, uint8_t *out)
{
    return bmc_handle(pr.fd[0], pkt.data(), (int)pkt.size(), out);
}

} // namespace

TEST(DreltdLink, AgentxFramesArePaddedToSixteen)
{
    // A frame is a 16-byte header plus the PDU rounded up to 16: 33 bytes become 48, and the frame
    // 64. Type 18 sets 0x8000 in the command and reverse mode sets 0x0100, so both together turn
    // 0x0094 into 0x8194.
    struct Case {
        size_t pdu;
        uint8_t type;
        int reverse;
        size_t frame;
        uint16_t cmd;
    } cases[] = {
        {20, 1, 0, 48, 0x0094}, {32, 1, 0, 48, 0x0094},  {33, 1, 0, 64, 0x0094},   {16, 6, 0, 32, 0x0094},
        {4080, 6, 0, 4096, 0x0094}, {24, 18, 0, 48, 0x8094}, {24, 12, 1, 48, 0x0194}, {24, 18, 1, 48, 0x8194},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.pdu) + " bytes, type " + std::to_string(c.type));
        reverse_mode = c.reverse;
        service = 13;
        // The builder cannot make less than its 20-byte header, so the 16-byte case starts from a
        // bare header and the resize below cuts it.
        Bytes pdu = agentx_pdu(c.type, c.pdu >= 20 ? c.pdu - 20 : 0);
        pdu.resize(c.pdu);
        uint8_t out[4096];
        // With a non-zero fill, the zero check on the tail proves that the padding was written and
        // not just left as it was.
        memset(out, 0xEE, sizeof out);
        ASSERT_EQ(agentx_frame(out, pdu.data(), pdu.size(), 7), c.frame);
        Bytes f(out, out + c.frame);
        EXPECT_EQ(rd16(f, 0), c.frame);
        EXPECT_EQ(rd16(f, 2), 7);
        EXPECT_EQ(rd16(f, 4), c.cmd);
        EXPECT_EQ(rd16(f, 6), 13);
        EXPECT_EQ(rd32(f, 8), 0u);
        // The header keeps the unpadded PDU length, which is how a receiver can tell the PDU from
        // the padding after it.
        EXPECT_EQ(rd32(f, 12), c.pdu);
        EXPECT_TRUE(std::equal(pdu.begin(), pdu.end(), f.begin() + 16));
        EXPECT_TRUE(std::all_of(f.begin() + 16 + (long)c.pdu, f.end(), [](uint8_t b) { return b == 0; }));
    }
    // The mode is a process-wide global, and the last row may leave it at 1 for the tests that
    // follow.
    reverse_mode = 0;
}

// bmc_send numbers its frames from the process counter: the first carries 1.
TEST(DreltdLink, SendNumbersFramesFromTheCounter)
{
    Pair pr;
    // The counter is global and other tests move it, so it is set here to make the expected
    // numbers 1 and 2 certain.
    from_bmc_seq = 0;
    reverse_mode = 0;
    Bytes pdu = agentx_pdu(6, 4);
    ASSERT_EQ(bmc_send(pdu.data(), pdu.size(), pr.fd[0]), 1);
    ASSERT_EQ(bmc_send(pdu.data(), pdu.size(), pr.fd[0]), 1);
    EXPECT_EQ(rd16(pr.reply(), 2), 1);
    EXPECT_EQ(rd16(pr.reply(), 2), 2);
    EXPECT_EQ(bmc_send(pdu.data(), pdu.size(), -1), -1);
    // 20 + 4061 = 4081 bytes, one more than a frame takes.
    Bytes huge = agentx_pdu(6, 4061);
    EXPECT_EQ(bmc_send(huge.data(), huge.size(), pr.fd[0]), -1);
    // Both good frames have been read by now, so silence proves that the refused PDU was not sent
    // even in part.
    EXPECT_TRUE(pr.quiet());
}

TEST(DreltdLink, StreamJoinsAndSplitsPdus)
{
    Bytes a = agentx_pdu(6, 8), b = agentx_pdu(18, 12), c = agentx_pdu(12, 40);
    AgentxStream s;
    std::vector<uint8_t> got;
    // Two PDUs in one read.
    Bytes two = cat({a, b});
    ASSERT_TRUE(s.feed(two.data(), two.size()));
    ASSERT_TRUE(s.next(&got));
    EXPECT_EQ(got, a);
    ASSERT_TRUE(s.next(&got));
    EXPECT_EQ(got, b);
    EXPECT_FALSE(s.next(&got));
    // One PDU over three reads, the header itself split.
    ASSERT_TRUE(s.feed(c.data(), 7));
    EXPECT_FALSE(s.next(&got));
    ASSERT_TRUE(s.feed(c.data() + 7, 20));
    EXPECT_FALSE(s.next(&got));
    ASSERT_TRUE(s.feed(c.data() + 27, c.size() - 27));
    ASSERT_TRUE(s.next(&got));
    EXPECT_EQ(got, c);
    EXPECT_EQ(s.pending(), 0u);
    // A header in network byte order.
    Bytes nbo = {1, 6, 0x10, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 9, 9, 9, 9};
    ASSERT_TRUE(s.feed(nbo.data(), nbo.size()));
    ASSERT_TRUE(s.next(&got));
    EXPECT_EQ(got, nbo);
    // What can never become a PDU.
    AgentxStream t;
    // Four bytes are enough for the refusal: a wrong version fails feed() at once, without waiting
    // for the rest of a header.
    const Bytes v2 = {2, 6, 0, 0};
    EXPECT_FALSE(t.feed(v2.data(), v2.size()));
    EXPECT_FALSE(t.next(&got));
}

// TO is clamped to the end, so the default means "the rest". FROM is not clamped and must lie
// within B and not past TO.
Bytes slice(const Bytes &b, size_t from, size_t to = std::string::npos)
{
    return Bytes(b.begin() + (long)from, b.begin() + (long)std::min(to, b.size()));
}

// A PDU longer than one frame holds is dropped by its announced length, over
// as many reads as it takes; the PDUs around it pass.
TEST(DreltdLink, StreamDropsPdusTooLargeForOneFrame)
{
    const Bytes big = agentx_pdu(18, 4152); // 4172 bytes
    // The two sides of the limit: 20 + 4060 = 4080 bytes still pass, 20 + 4061 = 4081 do not.
    const Bytes edge = agentx_pdu(18, 4060), over = agentx_pdu(18, 4061);
    const Bytes ping = agentx_pdu(13, 0), resp = agentx_pdu(18, 8);
    Bytes big_nbo = big;
    // Only the flag and the length are converted: 4152 is 0x1038, so 38 10 00 00 becomes 00 00 10
    // 38. The ids stay little-endian, which does no harm as this PDU is only measured and dropped.
    big_nbo[2] = 0x10;
    std::reverse(big_nbo.begin() + 16, big_nbo.begin() + 20);
    struct Case {
        const char *what;
        std::vector<Bytes> reads;
        std::vector<Bytes> want;
        std::vector<size_t> too_large;
    } cases[] = {
        {"as the socket delivers it: 4080 bytes, then the rest with the next PDU",
         {slice(big, 0, 4080), cat({slice(big, 4080), ping})}, {ping}, {4172}},
        {"between two PDUs of one read", {cat({ping, big, resp})}, {ping, resp}, {4172}},
        {"its header split over reads", {slice(big, 0, 7), slice(big, 7, 30), slice(big, 30), ping}, {ping}, {4172}},
        {"the rest one byte at a time", {slice(big, 0, 4170), slice(big, 4170, 4171), slice(big, 4171), resp},
         {resp}, {4172}},
        {"two in a row, then a PDU", {cat({big, big}), ping}, {ping}, {4172, 4172}},
        {"network byte order", {cat({big_nbo, ping})}, {ping}, {4172}},
        {"4080 bytes fit one frame", {edge}, {edge}, {}},
        {"4081 bytes do not", {over, ping}, {ping}, {4081}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        AgentxStream s;
        std::vector<AgentxHeader> too_large;
        std::vector<Bytes> got;
        for (const Bytes &r : c.reads) {
            // The third argument collects the header of each dropped PDU. feed() still returns
            // true, since an oversized PDU does not break the stream.
            ASSERT_TRUE(s.feed(r.data(), r.size(), &too_large));
            std::vector<uint8_t> pdu;
            // Drained after every read, as several PDUs can become complete in one feed().
            while (s.next(&pdu))
                got.push_back(pdu);
        }
        EXPECT_EQ(got, c.want);
        std::vector<size_t> lengths;
        for (const AgentxHeader &h : too_large) {
            // The length counts the header too, so a payload of 4152 is reported as 4172.
            lengths.push_back(agentx_pdu_len(h.data()));
            EXPECT_EQ(h[1], 18);
        }
        // Comparing whole lists also proves that a PDU dropped over several reads is reported once
        // and not once per read.
        EXPECT_EQ(lengths, c.too_large);
        // Nothing of a dropped PDU may stay buffered, or its tail would be taken for the next
        // header.
        EXPECT_EQ(s.pending(), 0u);
    }
}

// The stand-in for a dropped Response: its ids, error genErr (5), index 0.
TEST(DreltdLink, TooBigResponseKeepsTheIds)
{
    // The incoming flags 0x08 come back as 0, and 0x18 below comes back as 0x10: only the byte
    // order survives. The new payload is 8 bytes, made of a zero word, the error 5 and the index
    // 0, in the order the flag names.
    const Bytes le = cat({{1, 18, 0x08, 0}, le32(7), le32(0x0102), le32(0x0a0b0c0d), le32(4152)});
    EXPECT_EQ(agentx_too_big(le.data()),
              cat({{1, 18, 0, 0}, le32(7), le32(0x0102), le32(0x0a0b0c0d), le32(8), le32(0), {5, 0, 0, 0}}));
    const Bytes nbo = {1, 18, 0x18, 0, 0, 0, 0, 7, 0, 0, 1, 2, 0x0a, 0x0b, 0x0c, 0x0d, 0, 0, 0x10, 0x38};
    EXPECT_EQ(agentx_too_big(nbo.data()),
              Bytes({1, 18, 0x10, 0, 0, 0, 0, 7, 0, 0, 1, 2, 0x0a, 0x0b, 0x0c, 0x0d, 0, 0, 0, 8, 0, 0, 0, 0, 0, 5, 0, 0}));
}

// From the agent the dropped PDU is logged and the stream goes on; on the
// channel, where a packet carries one PDU, such a packet is dropped whole.
TEST(DreltdLink, TooLargePduFromEitherSide)
{
    const Bytes big = agentx_pdu(18, 4152), ping = agentx_pdu(13, 0);
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    Bytes all = cat({big, ping});
    ASSERT_EQ(send(sv[1], all.data(), all.size(), 0), (ssize_t)all.size());
    AgentxStream in;
    std::vector<uint8_t> pdu;
    // One call reads at most AGENTX_MAX bytes. Of the 4172 + 20 = 4192 sent, the first takes 4080
    // and yields no PDU. The second takes the other 112: the last 92 of the large PDU and the
    // whole ping.
    EXPECT_EQ(agent_recv_into(sv[0], in), AGENTX_MAX);
    EXPECT_FALSE(in.next(&pdu));
    EXPECT_EQ(agent_recv_into(sv[0], in), (long)(all.size() - AGENTX_MAX));
    ASSERT_TRUE(in.next(&pdu));
    EXPECT_EQ(pdu, ping);
    EXPECT_NE(sim().wait_syslog("AgentX PDU of 4172 bytes from the agent is too large for one frame (4080 at most): "
                                "dropped."),
              "");
    // An empty result means the text did not turn up: dropping one PDU must not be logged as a
    // lost connection.
    EXPECT_EQ(sim().wait_syslog("connection dropped", 200), "");
    close(sv[0]);
    close(sv[1]);

    Pair pr;
    // Cuts the PDU to 4080 bytes and gives that as the frame's length. The frame agrees with
    // itself, but the AgentX header inside still announces 4172.
    auto frame = [](const Bytes &p) {
        size_t n = std::min<size_t>(p.size(), AGENTX_MAX);
        return cat({hdr((uint16_t)(16 + n), 3, 0x0094, 13), le32(0), le32((uint32_t)n), slice(p, 0, n)});
    };
    AgentxStream from_bmc;
    for (const Bytes &f : {frame(big), frame(ping)})
        ASSERT_EQ(send(pr.fd[1], f.data(), f.size(), 0), (ssize_t)f.size());
    // Unlike the agent's stream, the remaining 92 bytes are not awaited. If they were, the ping in
    // the next packet would be swallowed as the tail of this PDU.
    EXPECT_FALSE(bmc_recv_into(pr.fd[0], from_bmc));
    EXPECT_EQ(from_bmc.pending(), 0u);
    EXPECT_NE(sim().wait_syslog("A channel packet that is no AgentX PDU was dropped."), "");
    ASSERT_TRUE(bmc_recv_into(pr.fd[0], from_bmc));
    ASSERT_TRUE(from_bmc.next(&pdu));
    EXPECT_EQ(pdu, ping);
}

// The exchanges against a stand-in answering the request with REPLIES.
TEST(DreltdLink, HelloConnectByeExchanges)
{
    // A forward reply is 12 bytes: the 8-byte header and the error code.
    auto fwd = [](uint16_t seq, uint32_t err) { return cat({hdr(12, seq, 0x8093), le32(err)}); };
    // A reverse reply has the error code at byte 8 and MORE at byte 14, filled with zeros up to
    // SIZE. The header claims the same SIZE, so a short reply is a consistent one.
    auto rev = [](uint16_t seq, uint32_t err, uint16_t more, size_t size = 4084) {
        Bytes r = cat({hdr((uint16_t)size, seq, 0x8193), le32(err), le16(0), le16(more)});
        r.resize(size, 0);
        return r;
    };
    // The result depends on the sequence number as well as the error code. In a reverse hello,
    // error 9 with number 1 is ignored but error 6 with number 4 fails. Number 3 succeeds when it
    // comes three times and fails when silence follows the first. A 16-byte reply is too short for
    // the hello but enough for connect.
    struct Case {
        const char *what;
        int (*run)(int);
        uint16_t cmd, op;
        std::vector<Bytes> replies;
        int result;
    } cases[] = {
        {"forward hello accepted", do_hello_fwd, 0x0093, 1, {fwd(0, 0)}, 0},
        {"forward hello refused with seqno 0", do_hello_fwd, 0x0093, 1, {fwd(0, 3)}, -1},
        {"forward hello errcode on a later seqno", do_hello_fwd, 0x0093, 1, {fwd(1, 5)}, -1},
        {"forward hello: three stale replies use the waits", do_hello_fwd, 0x0093, 1,
         {fwd(1, 0), fwd(2, 0), fwd(3, 0)}, 0},
        {"forward hello unanswered", do_hello_fwd, 0x0093, 1, {}, -1},
        {"forward hello reply too short", do_hello_fwd, 0x0093, 1, {hdr(8, 0, 0x8093)}, -1},
        {"forward bye", go_bye_fwd, 0x0093, 2, {fwd(0, 0)}, 0},
        {"forward bye refused", go_bye_fwd, 0x0093, 2, {fwd(0, 2)}, -1},
        {"reverse hello, seqno 1 more 0", do_hello_rev, 0x0193, 1, {rev(1, 0, 0)}, 0},
        {"reverse hello, seqno 1 errcode ignored", do_hello_rev, 0x0193, 1, {rev(1, 9, 0)}, 0},
        {"reverse hello, seqno 3 three times", do_hello_rev, 0x0193, 1, {rev(3, 0, 0), rev(3, 0, 0), rev(3, 0, 0)}, 0},
        {"reverse hello, seqno 3 then silence", do_hello_rev, 0x0193, 1, {rev(3, 0, 0)}, -1},
        {"reverse hello, more then done", do_hello_rev, 0x0193, 1, {rev(1, 0, 1), rev(2, 0, 0)}, 0},
        {"reverse hello, seqno 4 errcode", do_hello_rev, 0x0193, 1, {rev(4, 6, 0)}, -1},
        {"reverse hello reply of 16 bytes", do_hello_rev, 0x0193, 1, {rev(1, 0, 0, 16)}, -1},
        {"connect", do_connect_rev, 0x0193, 3, {rev(0, 0, 0)}, 0},
        {"connect reply of 16 bytes passes", do_connect_rev, 0x0193, 3, {rev(0, 0, 0, 16)}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        service = 13;
        SeqPeer peer(sim().endpoint(15));
        ASSERT_TRUE(peer.ok());
        std::vector<Bytes> replies = c.replies;
        // Set before the device is opened, so the first request already finds its answer. The
        // handler owns a copy of the replies and sends the whole list back for one request.
        peer.set_handler([replies](const Bytes &) { return replies; });
        int fd = kelm_dev_open(sim().endpoint(15).c_str());
        ASSERT_GE(fd, 0);
        EXPECT_EQ(c.run(fd), c.result);
        kelm_dev_close(fd);
        ASSERT_TRUE(peer.wait_received(1));
        Bytes req = peer.received()[0];
        // Forward requests (0x0093) are 12 bytes and carry 4 at byte 10. Reverse ones are 16
        // bytes, with 0 there and a zero word at the end.
        size_t size = c.cmd == 0x0093 ? 12 : 16;
        ASSERT_EQ(req.size(), size);
        EXPECT_EQ(rd16(req, 0), size);
        EXPECT_EQ(rd16(req, 2), 0);
        EXPECT_EQ(rd16(req, 4), c.cmd);
        EXPECT_EQ(rd16(req, 6), 13);
        EXPECT_EQ(rd16(req, 8), c.op);
        EXPECT_EQ(rd16(req, 10), c.cmd == 0x0093 ? 4 : 0);
        if (size == 16) {
            EXPECT_EQ(rd32(req, 12), 0u);
        }
    }
}

// AgentX packets from the processor: what reaches the caller.
TEST(DreltdLink, ReceivedAgentxPacketsAreBounded)
{
    // PKTSIZE 0 writes the true size, 16 + BODY. Any other value lets the header claim a size that
    // differs from what is handed in.
    auto packet = [](uint16_t cmd, uint32_t err, uint32_t len, size_t body, uint16_t pktsize = 0) {
        Bytes p = cat({hdr(pktsize ? pktsize : (uint16_t)(16 + body), 3, cmd, 13), le32(err), le32(len)});
        for (size_t i = 0; i < body; i++)
            p.push_back((uint8_t)i);
        return p;
    };
    // The result is the smallest of the length field, the bytes after the 16-byte header and 4080:
    // 5000 gives 4080, 200 with 64 received gives 64, and 40 with 48 received gives 40 without the
    // padding. A claimed packet size of 200 with only 56 received is refused with EAGAIN.
    struct Case {
        const char *what;
        Bytes pkt;
        int result;
        int err;
    } cases[] = {
        {"request", packet(0x0094, 0, 40, 40), 40, 0},
        {"response", packet(0x8094, 0, 40, 48), 40, 0},
        {"response with errcode", packet(0x8094, 5, 40, 48), -1, 5},
        {"length above 4080 passes 4080", packet(0x0094, 0, 5000, 4080), 4080, 0},
        {"length past the received bytes is cut to them", packet(0x0094, 0, 200, 64), 64, 0},
        {"pktsize beyond the read", packet(0x0094, 0, 40, 40, 200), -1, EAGAIN},
        {"16 bytes only", packet(0x0094, 0, 0, 0), 0, 0},
        {"late hello reply", packet(0x8193, 0, 0, 4068), 0, 0},
        {"late hello reply with errcode", packet(0x8193, 4, 0, 4068), -1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Pair pr;
        uint8_t out[AGENTX_MAX];
        memset(out, 0xEE, sizeof out);
        // Cleared so that a value left by an earlier call cannot pass for the expected one.
        errno = 0;
        int rc = handle(pr, c.pkt, out);
        EXPECT_EQ(rc, c.result);
        // Rows with 0 do not check errno, and that includes the late hello reply that returns -1.
        if (c.err) {
            EXPECT_EQ(errno, c.err);
        }
        if (rc > 0) {
            EXPECT_TRUE(std::equal(out, out + rc, c.pkt.begin() + 16));
        }
        EXPECT_TRUE(pr.quiet()) << "nothing is answered";
    }
}

TEST(DreltdLink, LogTextsGoToSyslogAndAreAnswered)
{
    // SIZE is the length the packet claims for its text. LOGGED is what syslog must show when that
    // length cuts the text short.
    struct Case {
        const char *what;
        uint16_t size;
        std::string text;
        std::string logged;
    } cases[] = {
        {"exact", 11, "Fan 3 fails", "Fan 3 fails"},
        {"size shorter than the text", 5, "Power supply 2 lost", "Power"},
        {"size past the packet", 400, "Drive bay 4 removed", "Drive bay 4 removed"},
    };
    service = 13;
    from_bmc_seq = 4;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Pair pr;
        // The counter makes each text unique and longer than in the table: "Fan 3 fails" becomes
        // "Fan 3 fails #4", 14 characters. The claimed 11 must then cut the marker off again.
        std::string marked = c.text + " #" + std::to_string(from_bmc_seq);
        Bytes pkt = cat({hdr((uint16_t)(16 + marked.size()), 9, 0x0095, 13), le16(c.size), le16(0), le32(0)});
        pkt.insert(pkt.end(), marked.begin(), marked.end());
        uint8_t out[AGENTX_MAX];
        int seq_before = from_bmc_seq;
        EXPECT_EQ(handle(pr, pkt, out), 0);
        Bytes rep = pr.reply();
        // The answer is numbered from the process counter and not from the request, whose number
        // is 9. The counter then moves on by one.
        ASSERT_EQ(rep, cat({hdr(16, (uint16_t)seq_before, 0x8095, 13), le32(0), le32(0)}));
        EXPECT_EQ(from_bmc_seq, seq_before + 1);
        // Size 400 goes past the 22 characters of "Drive bay 4 removed #6", so all of them are
        // logged; sizes 11 and 5 are shorter than their texts and cut them.
        std::string want = c.size >= marked.size() ? marked : c.logged;
        std::string rec = sim().wait_syslog(": " + want, 3000);
        ASSERT_FALSE(rec.empty());
        // Compares everything after the tag, so extra characters behind the text fail too, which
        // the search alone would let through.
        EXPECT_EQ(rec.substr(rec.find("]: ") + 3), want);
        // The priority is facility times 8 plus severity: 1 * 8 + 1 = 9.
        EXPECT_EQ(rec.substr(0, 3), "<9>"); // LOG_USER | LOG_ALERT
    }
}

TEST(DreltdLink, ShutdownAbortWithoutTimerAndBoundedReason)
{
    service = 13;
    // No shutdown timer is running and no cancel is noted, so the changes checked below can come
    // only from this packet.
    shutdn_pid = 0;
    cancel_shutdown = 0;
    Pair pr;
    std::string reason(300, 'r');
    // Replaces six characters with six, so the reason stays 300 long, and gives it a start that
    // can be found in the log.
    reason.replace(0, 6, "abort1");
    // No terminator: the reason is cut to 255 bytes and never read past the packet.
    Bytes pkt = cat({hdr((uint16_t)(16 + reason.size()), 41, 0x0195, 13), le32(2), le32(30)});
    pkt.insert(pkt.end(), reason.begin(), reason.end());
    uint8_t out[AGENTX_MAX];
    EXPECT_EQ(handle(pr, pkt, out), 0);
    // Here the answer takes the request's number plus one, 41 + 1 = 42, and not the process
    // counter as the answer to a log text does.
    EXPECT_EQ(pr.reply(), cat({hdr(12, 42, 0x8195, 13), le32(0)}));
    // The cancel is noted even with no timer to stop, and the pid stays 0.
    EXPECT_EQ(cancel_shutdown, 1);
    EXPECT_EQ(shutdn_pid, 0);
    std::string rec = sim().wait_syslog("abort1", 3000);
    ASSERT_FALSE(rec.empty());
    // The 255 characters kept are "abort1" and 249 times 'r'; the fixed words after them must
    // still follow in full.
    EXPECT_EQ(rec.substr(rec.find("]: ") + 3), "Shutdown due to " + reason.substr(0, 255) + " has been Aborted.");
    // 1 * 8 + 6 = 14.
    EXPECT_EQ(rec.substr(0, 4), "<14>"); // LOG_USER | LOG_INFO
}
