/*
 * Runs the transport functions against a peer that plays the processor's end of the device socket.
 * A test sets up the peer, opens a transport, then sends PDUs or has the peer push raw frames, and
 * compares return values, errno, transport flags, frame bytes and log text. The peer has to exist
 * before the transport is opened, because opening sends a hello and waits for the answer. It is
 * also declared first, so that it is destroyed last and can still take the goodbye sent when the
 * transport closes. The library log and the hello flags are shared by the whole process and are
 * put back before each test.
 */
#include "kelmio_fixture.h"

#include "kelm_chan.h"

#include <chrono>

VESK_TEST_ROOT_ENV;

namespace {

class Kelmio : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Registers the log callback on the first call only; later calls return at once, so the
        // callback is not added again for each test.
        LibLog::install();
        LibLog::clear();
        // The flags outlive a test that changes them. 4 is also the default that hello_frame()
        // uses for the expected frames.
        kelmio_set_hello_flags(4);
    }
};

TEST_F(Kelmio, OpenSaysHelloOnDevice15AndCloseSaysGoodbye)
{
    KelmPeer p;
    TransportPtr t = open_transport();
    ASSERT_TRUE(t);
    const std::string path = RootEnv::dev(15);
    // LibLog::has() compares whole lines, so the expected text needs the closing newline as well.
    EXPECT_TRUE(LibLog::has(LOG_INFO, "vesk-snmp: Opened Kelm " + path + ", fd = [" +
                                          std::to_string(t->sock) + "].\n"))
        << LibLog::dump();
    // No wait is needed here: the open returned only after the peer had answered this very frame.
    EXPECT_EQ(p.peer->received().at(0), hello_frame(KELM_OP_HELLO));
    EXPECT_TRUE(t->flags & NETSNMP_TRANSPORT_FLAG_STREAM);
    EXPECT_EQ(t->msgMaxSize, 1472u);
    EXPECT_EQ(t->domain_length, 9);
    EXPECT_EQ(kdata(t)->idx, 15);
    // The hello goes out with sequence number 0 and does not advance the counter, so the first PDU
    // will get number 1.
    EXPECT_EQ(kdata(t)->from_kelm_seq, 0);

    // The text is allocated for the caller, who has to free it.
    char *addr = netsnmp_kelm_fmtaddr(t.get(), nullptr, 0);
    EXPECT_EQ(std::string(addr), "KELMIO:" + path);
    free(addr);

    // Called directly to see its result. The deleter of TransportPtr calls it once more at the end
    // of the test and meets the same closed state as the second call below, which gives -1.
    EXPECT_EQ(netsnmp_kelm_close(t.get()), 0);
    ASSERT_TRUE(p.peer->wait_received(2));
    EXPECT_EQ(p.peer->received().at(1), hello_frame(KELM_OP_BYE));
    EXPECT_EQ(t->sock, -1);
    EXPECT_EQ(netsnmp_kelm_close(t.get()), -1);
    EXPECT_TRUE(p.peer->wait_disconnected());
    EXPECT_EQ(netsnmp_kelm_accept(t.get()), 0);
}

TEST_F(Kelmio, HelloCarriesTheFlagsSetAtStartUp)
{
    KelmPeer p;
    // Has to come before the open, since the hello is written inside it.
    kelmio_set_hello_flags(6);
    TransportPtr t = open_transport();
    ASSERT_TRUE(t);
    EXPECT_EQ(p.peer->received().at(0), hello_frame(KELM_OP_HELLO, 6));
}

TEST_F(Kelmio, OpenSkipsBusyDevicesDownwards)
{
    std::vector<std::unique_ptr<SeqPeer>> busy;
    // A grant of 0 makes a peer stand for a device in use. Devices 15 down to 10 are taken, so the
    // search has to get as far as 9.
    for (int n = 15; n >= 10; n--)
        busy.emplace_back(new SeqPeer(RootEnv::dev(n), 0));
    KelmPeer p9(9);
    KelmPeer p8(8);
    TransportPtr t = open_transport();
    ASSERT_TRUE(t);
    char *addr = netsnmp_kelm_fmtaddr(t.get(), nullptr, 0);
    std::string a(addr);
    free(addr);
    // The last 13 characters of the address are the name of the device opened; with 15 to 10
    // refused it has to be that of device 9.
    EXPECT_EQ(a.substr(a.size() - 13), "kelmio-d0ccb9");
    // The search ends at the first device that accepts, so device 8 sees no connection at all.
    EXPECT_EQ(p8.peer->connections(), 0);
}

TEST_F(Kelmio, OpenFailsWithoutAFreeDevice)
{
    std::vector<std::unique_ptr<SeqPeer>> busy;
    // Numbers 0 to 15 are taken, which leaves the search nothing to fall back on; the result is an
    // empty pointer and one error line.
    for (int n = 0; n < 16; n++)
        busy.emplace_back(new SeqPeer(RootEnv::dev(n), 0));
    EXPECT_FALSE(open_transport());
    EXPECT_TRUE(LibLog::has(LOG_ERR, "Failed: no available Kelm devicess\n")) << LibLog::dump();
}

TEST_F(Kelmio, HelloReplies)
{
    // Twelve bytes: the 8-byte header with sequence number 0, then a 32-bit error code, where 0
    // means accepted. The cases below change one of these parts at a time. A reply with another
    // sequence number, such as 7, is passed over and the next one read. A null log text means that
    // only the outcome is checked.
    const Bytes ok = cat({hdr(12, 0, KELM_CMD_HELLO_REPLY), le32(0)});
    struct {
        const char *what;
        std::vector<Bytes> replies;
        bool opens;
        const char *log;
    } cases[] = {
        {"accepted", {ok}, true, nullptr},
        {"old reply first", {cat({hdr(12, 7, KELM_CMD_HELLO_REPLY), le32(0)}), ok}, true, nullptr},
        {"three old replies",
         {cat({hdr(12, 1, KELM_CMD_HELLO_REPLY), le32(0)}), cat({hdr(12, 2, KELM_CMD_HELLO_REPLY), le32(0)}),
          cat({hdr(12, 3, KELM_CMD_HELLO_REPLY), le32(0)})},
         false, nullptr},
        {"seqno 0 but not a hello reply",
         {cat({hdr(12, 0, KELM_CMD_AGENTX_STATUS), le32(0)}), cat({hdr(12, 0, 0x8095), le32(0)}),
          cat({hdr(12, 0, 0x0093), le32(0)})},
         false, nullptr},
        {"refused", {cat({hdr(12, 0, KELM_CMD_HELLO_REPLY), le32(7)})}, false,
         "Failed: do_hello() read()<errcode error=7\n"},
        {"short reply", {hdr(8, 0, KELM_CMD_HELLO_REPLY)}, false, "Failed: do_hello() read() < len 8\n"},
        {"no reply", {}, false, "Failed: Timed outwaiting for SNMP_HELLO_HELLO response\n"},
    };
    for (const auto &c : cases) {
        LibLog::clear();
        // A new peer for each case, so that frame numbers 0 and 1 below are the hello and goodbye
        // of this case alone.
        KelmPeer p;
        // Must be set before the open. It replaces only the answer to the hello; the goodbye still
        // gets the normal reply. The reference to the case is good for as long as the peer, which
        // ends with this pass of the loop.
        p.hello_reply = [&](const Bytes &) { return c.replies; };
        TransportPtr t = open_transport();
        EXPECT_EQ((bool)t, c.opens) << c.what;
        if (c.log) {
            EXPECT_TRUE(LibLog::has(LOG_ERR, c.log)) << c.what << "\n" << LibLog::dump();
        }
        // After a successful open the goodbye is sent only when the transport goes out of scope,
        // so there is nothing to check yet.
        if (!c.opens) {
            // A failed open says goodbye and releases the device.
            ASSERT_TRUE(p.peer->wait_received(2)) << c.what;
            EXPECT_EQ(p.peer->received().at(1), hello_frame(KELM_OP_BYE)) << c.what;
            EXPECT_TRUE(p.peer->wait_disconnected()) << c.what;
        }
    }
}

TEST_F(Kelmio, SendWrapsEachPduInAFrame)
{
    KelmPeer p;
    TransportPtr t = open_transport();
    ASSERT_TRUE(t);

    // Byte 1 of a PDU is its type, and it selects the command of the frame: a response goes out as
    // KELM_CMD_AGENTX_STATUS, the other two as KELM_CMD_AGENTX.
    Bytes response(120, 0x11);
    response[0] = 1;
    response[1] = KELM_AGENTX_RESPONSE;
    Bytes notify(40, 0x22);
    notify[0] = 1;
    notify[1] = 12;
    Bytes largest(1472, 0x33);

    // A value left by an earlier receive; sending the response has to set it back to 0.
    kdata(t)->to_kelm_seq = 99;
    // The result counts the whole frame: 8 bytes of header, 4 of status and 4 of length come
    // before the PDU, so 120 gives 136.
    EXPECT_EQ(netsnmp_kelm_send(t.get(), response.data(), (int)response.size(), nullptr, nullptr), 136);
    EXPECT_EQ(kdata(t)->to_kelm_seq, 0);
    EXPECT_EQ(netsnmp_kelm_send(t.get(), notify.data(), (int)notify.size(), nullptr, nullptr), 56);
    EXPECT_EQ(netsnmp_kelm_send(t.get(), largest.data(), (int)largest.size(), nullptr, nullptr), 1488);
    // Four frames are the hello and three PDUs; frames() leaves the hello out, hence 3 below.
    ASSERT_TRUE(p.peer->wait_received(4));
    auto f = p.frames();
    ASSERT_EQ(f.size(), 3u);
    // Both commands draw on one counter, so the numbers run 1, 2, 3 whatever the type.
    EXPECT_EQ(f[0], cat({hdr(136, 1, KELM_CMD_AGENTX_STATUS), le32(0), le32(120), response}));
    EXPECT_EQ(f[1], cat({hdr(56, 2, KELM_CMD_AGENTX), le32(0), le32(40), notify}));
    EXPECT_EQ(f[2], cat({hdr(1488, 3, KELM_CMD_AGENTX), le32(0), le32(1472), largest}));

    // One byte over msgMaxSize. Clearing errno first makes sure that the value checked comes from
    // this call.
    Bytes too_long(1473, 0);
    errno = 0;
    EXPECT_EQ(netsnmp_kelm_send(t.get(), too_long.data(), 1473, nullptr, nullptr), -1);
    EXPECT_EQ(errno, EMSGSIZE);
    errno = 0;
    EXPECT_EQ(netsnmp_kelm_send(t.get(), nullptr, 10, nullptr, nullptr), -1);
    EXPECT_EQ(errno, EFAULT);
    EXPECT_EQ(netsnmp_kelm_send(nullptr, notify.data(), 10, nullptr, nullptr), -1);
    // A refused send uses up no sequence number, so the processor sees no gap.
    EXPECT_EQ(kdata(t)->from_kelm_seq, 3);
    EXPECT_EQ(p.frames().size(), 3u); // nothing written for the refused ones
}

// One frame pushed by the peer and what a single receive has to make of it. An empty pdu means
// that neither the buffer's contents nor the sequence number is compared.
struct FrameCase {
    const char *what;
    Bytes frame;
    int size;      // caller's buffer
    int result;
    int err;       // errno after the call
    Bytes pdu;     // bytes expected in the caller's buffer
};

// The sizes are passed in rather than computed from the PDU, so that a case can make them
// disagree. A consistent frame has pktsize = 16 + len, for example 36 for 20 bytes.
Bytes agentx(uint16_t cmd, uint16_t pktsize, uint32_t status, uint32_t len, const Bytes &pdu, uint16_t seq = 41)
{
    return cat({hdr(pktsize, seq, cmd), le32(status), le32(len), pdu});
}

// An AgentX Response of N bytes (N >= 20) whose header gives PAYLOAD bytes
// (N - 20 unless told), little-endian or in network byte order; FILL after
// the header.
Bytes agentx_pdu(uint32_t n, uint8_t fill, bool network_order = false, long payload = -1)
{
    uint32_t p = payload < 0 ? n - 20 : (uint32_t)payload;
    Bytes len = network_order ? Bytes({(uint8_t)(p >> 24), (uint8_t)(p >> 16), (uint8_t)(p >> 8), (uint8_t)p}) : le32(p);
    // Only the length follows the byte order flag 0x10; the three ids are little-endian in both
    // forms. A length of 8 is 00 00 00 08 in network order and 08 00 00 00 otherwise.
    return cat({Bytes({1, 18, (uint8_t)(network_order ? 0x10 : 0), 0}), le32(7), le32(8), le32(9), len,
                Bytes(n - 20, fill)});
}

TEST_F(Kelmio, ReceiveChecksEveryFrame)
{
    const Bytes pdu20 = agentx_pdu(20, 0x5A);
    const Bytes pdu1472 = agentx_pdu(1472, 0x6B);
    const Bytes pdu28be = agentx_pdu(28, 0x3C, true);
    // Network byte order flagged, the length (8) written little-endian.
    Bytes pdu28mixed = agentx_pdu(28, 0);
    // Read as the flag says, 08 00 00 00 is 134217728; with the 20 bytes of header that makes the
    // 134217748 in the log line checked below.
    pdu28mixed[2] = 0x10;
    const FrameCase cases[] = {
        {"AgentX frame", agentx(0x0094, 36, 0, 20, pdu20), 1472, 20, 0, pdu20},
        {"AgentX frame with status 0", agentx(0x8094, 36, 0, 20, pdu20), 1472, 20, 0, pdu20},
        {"largest PDU", agentx(0x0094, 1488, 0, 1472, pdu1472), 1472, 1472, 0, pdu1472},
        {"padding after the PDU", cat({agentx(0x0094, 40, 0, 20, pdu20), Bytes(4, 0)}), 1472, 20, 0, pdu20},
        {"header in network byte order", agentx(0x0094, 44, 0, 28, pdu28be), 1472, 28, 0, pdu28be},
        // One PDU per frame: its own header must give the bytes the frame holds.
        {"AgentX header promises more", agentx(0x0094, 36, 0, 20, agentx_pdu(20, 0, false, 64)), 1472, -1, EAGAIN,
         {}},
        {"AgentX header promises fewer", agentx(0x0094, 56, 0, 40, agentx_pdu(40, 0, false, 8)), 1472, -1, EAGAIN,
         {}},
        {"length read in the other byte order", agentx(0x0094, 44, 0, 28, pdu28mixed),
         1472, -1, EAGAIN, {}},
        {"PDU shorter than an AgentX header", agentx(0x0094, 26, 0, 10, Bytes(10, 0)), 1472, -1, EAGAIN, {}},
        {"status set", agentx(0x8094, 36, 5, 20, pdu20), 1472, -1, 5, {}},
        {"pktsize beyond the bytes", agentx(0x0094, 36, 0, 20, Bytes(14, 0x5A)), 1472, -1, EAGAIN, {}},
        {"pktsize below the frame head", agentx(0x0094, 12, 0, 0, {}), 1472, -1, EAGAIN, {}},
        {"length beyond pktsize", agentx(0x0094, 36, 0, 30, cat({pdu20, Bytes(10, 0)})), 1472, -1, EAGAIN, {}},
        {"length over 1472", agentx(0x0094, 1488, 0, 1473, pdu1472), 1472, -1, EAGAIN, {}},
        {"length over the caller's buffer", agentx(0x0094, 36, 0, 20, pdu20), 10, -1, EAGAIN, {}},
        {"frame larger than the transport holds", agentx(0x0094, 2000, 0, 20, Bytes(1984, 0)), 1472, -1, EAGAIN,
         {}},
        {"header only", hdr(8, 1, 0x0094), 1472, -1, EAGAIN, {}},
        {"four bytes", {0x10, 0, 1, 0}, 1472, -1, EAGAIN, {}},
        {"unknown command", agentx(0x0042, 36, 0, 20, pdu20), 1472, -1, EAGAIN, {}},
        {"hello reply accepted", cat({hdr(12, 0, KELM_CMD_HELLO_REPLY), le32(0)}), 1472, 0, 0, {}},
        {"hello reply with error", cat({hdr(12, 0, KELM_CMD_HELLO_REPLY), le32(3)}), 1472, -1, 3, {}},
        {"short hello reply", hdr(8, 0, KELM_CMD_HELLO_REPLY), 1472, -1, EAGAIN, {}},
    };
    // One transport serves every case, which also shows that a rejected frame does not spoil the
    // reading of the next.
    KelmPeer p;
    TransportPtr t = open_transport();
    ASSERT_TRUE(t);
    for (const auto &c : cases) {
        // Cleared so that the 41 checked below can only come from the frame of this case.
        kdata(t)->to_kelm_seq = 0;
        p.peer->push(c.frame);
        // Longer than the largest size passed, and filled with a marker, so that the byte just
        // past the caller's size can be checked for an overrun.
        Bytes buf(1600, 0xEE);
        // A value no case expects: a good frame has to set errno to 0, not leave it as it was.
        errno = 12345;
        int rc = netsnmp_kelm_recv(t.get(), buf.data(), c.size, nullptr, nullptr);
        int err = errno;
        EXPECT_EQ(rc, c.result) << c.what;
        EXPECT_EQ(err, c.err) << c.what;
        // A hello reply also returns 0, but it is not reported as an empty packet the way an event
        // is.
        EXPECT_FALSE(t->flags & NETSNMP_TRANSPORT_FLAG_EMPTY_PKT) << c.what;
        EXPECT_EQ(buf[(size_t)c.size], 0xEE) << c.what; // nothing beyond the caller's buffer
        if (!c.pdu.empty()) {
            EXPECT_EQ(Bytes(buf.begin(), buf.begin() + (long)c.pdu.size()), c.pdu) << c.what;
            EXPECT_EQ(kdata(t)->to_kelm_seq, 41) << c.what;
        }
    }
    // The frame has 16 bytes before the PDU and 14 after, 30 in all, against the 36 announced.
    EXPECT_TRUE(LibLog::has(LOG_ERR, "snmpKELMDomain: Unexpected rcv pktsz [36] greater than bytes read [30]...\n"))
        << LibLog::dump();
    // The count compared: the bytes this side holds, not what the channel had.
    EXPECT_TRUE(LibLog::has(LOG_ERR, "snmpKELMDomain: Unexpected rcv pktsz [2000] greater than bytes read [1488]...\n"))
        << LibLog::dump();
    // The totals are header plus payload: 20 + 64 = 84 and 20 + 8 = 28.
    EXPECT_TRUE(LibLog::has(LOG_ERR, "snmpKELMDomain: AgentX PDU header gives 84 bytes, frame holds 20\n"));
    EXPECT_TRUE(LibLog::has(LOG_ERR, "snmpKELMDomain: AgentX PDU header gives 28 bytes, frame holds 40\n"));
    EXPECT_TRUE(LibLog::has(LOG_ERR, "snmpKELMDomain: AgentX PDU header gives 134217748 bytes, frame holds 28\n"));
    EXPECT_TRUE(LibLog::has(LOG_ERR, "snmpKELMDomain: AgentX PDU of 10 bytes is shorter than its header\n"));
    EXPECT_TRUE(LibLog::has(LOG_ERR, "snmpKELMDomain: Unexpected pkt recvd (cmd = 0x0042)\n"));
    EXPECT_TRUE(p.frames().empty()); // no frame answers a bad one
}

TEST_F(Kelmio, EventTextIsLoggedAndAcknowledged)
{
    SyslogSink sink;
    ASSERT_TRUE(sink.ok());
    KelmPeer p;
    TransportPtr t = open_transport();
    ASSERT_TRUE(t);
    Bytes pdu(8, 1);
    // Takes sequence number 1, so the first acknowledgement below has to carry 2.
    ASSERT_GT(netsnmp_kelm_send(t.get(), pdu.data(), (int)pdu.size(), nullptr, nullptr), 0);

    // The text starts 16 bytes into the frame and is as long as the smaller of its size field and
    // the bytes present: 500 with three bytes gives "abc", 2 with five gives "xy". The %s has to
    // reach the log as it stands.
    struct {
        const char *what;
        Bytes frame;
        std::string text;
    } cases[] = {
        {"text with a format", cat({hdr(30, 9, KELM_CMD_EVENT), le16(14), le16(3), le32(0),
                                    Bytes({'F', 'a', 'n', ' ', '%', 's', ' ', 'f', 'a', 'i', 'l', 'e', 'd', '!'})}),
         "Fan %s failed!"},
        {"size beyond the bytes", cat({hdr(19, 9, KELM_CMD_EVENT), le16(500), le16(0), le32(0), Bytes({'a', 'b', 'c'})}),
         "abc"},
        {"size shorter than the text", cat({hdr(21, 9, KELM_CMD_EVENT), le16(2), le16(0), le32(0),
                                            Bytes({'x', 'y', 'z', 'z', 'z'})}),
         "xy"},
        {"empty", cat({hdr(16, 9, KELM_CMD_EVENT), le16(0), le16(0), le32(0)}), ""},
    };
    // The last number used. It equals the count of frames the peer holds besides the hello, so it
    // serves below as both.
    uint16_t seq = 1;
    for (const auto &c : cases) {
        p.peer->push(c.frame);
        errno = 77;
        Bytes buf(1472, 0);
        EXPECT_EQ(netsnmp_kelm_recv(t.get(), buf.data(), (int)buf.size(), nullptr, nullptr), 0) << c.what;
        EXPECT_EQ(errno, 0) << c.what;
        EXPECT_TRUE(t->flags & NETSNMP_TRANSPORT_FLAG_EMPTY_PKT) << c.what;
        // The flag belongs to one message. Clearing it here makes the next pass prove that its own
        // read set it.
        t->flags &= ~NETSNMP_TRANSPORT_FLAG_EMPTY_PKT;

        std::string rec = sink.next();
        EXPECT_EQ(rec.rfind("<9>", 0), 0u) << c.what << ": " << rec; // LOG_USER | LOG_ALERT
        EXPECT_EQ(rec.substr(rec.find("]: ") + 3), c.text) << c.what;

        ++seq;
        ASSERT_TRUE(vtest::wait_until([&] { return p.frames().size() >= seq; }, 2000)) << c.what;
        // The acknowledgement carries this side's running number, not the 9 of the event.
        EXPECT_EQ(p.frames().back(), cat({hdr(16, seq, KELM_CMD_EVENT_ACK), le32(0), le32(0)})) << c.what;
    }

    // A frame too short for the event fields ends the session.
    p.peer->push(hdr(12, 9, KELM_CMD_EVENT));
    Bytes buf(1472, 0);
    EXPECT_EQ(netsnmp_kelm_recv(t.get(), buf.data(), (int)buf.size(), nullptr, nullptr), -1);
    EXPECT_EQ(errno, EAGAIN);

    // The session goes on: the next PDU carries the next number.
    ASSERT_GT(netsnmp_kelm_send(t.get(), pdu.data(), (int)pdu.size(), nullptr, nullptr), 0);
    ASSERT_TRUE(vtest::wait_until([&] { return p.frames().size() >= (size_t)seq + 1; }, 2000));
    // Four acknowledgements bring seq to 5, so this PDU carries 6; the short event frame was not
    // acknowledged and used no number.
    EXPECT_EQ(rd16(p.frames().back(), 2), seq + 1);
}

TEST_F(Kelmio, NothingToReadIsAnEmptyPacket)
{
    KelmPeer p;
    TransportPtr t = open_transport();
    ASSERT_TRUE(t);
    Bytes buf(1472, 0);
    // The peer has pushed nothing, and the read returns at once. For a stream transport net-snmp
    // takes 0 bytes as a closed connection unless this flag is set.
    EXPECT_EQ(netsnmp_kelm_recv(t.get(), buf.data(), (int)buf.size(), nullptr, nullptr), 0);
    EXPECT_TRUE(t->flags & NETSNMP_TRANSPORT_FLAG_EMPTY_PKT);
}

TEST_F(Kelmio, ProcessorResetPausesTheAgent)
{
    KelmPeer p;
    TransportPtr t = open_transport();
    ASSERT_TRUE(t);
    // From here on the device is gone: the read reports ENODEV, which is the errno 19 in the log
    // line of the failed goodbye.
    p.peer->hangup();
    Bytes buf(1472, 0);
    EXPECT_EQ(netsnmp_kelm_recv(t.get(), buf.data(), (int)buf.size(), nullptr, nullptr), -1);
    EXPECT_EQ(errno, ENODEV);

    // The library closes the transport: the goodbye cannot be written.
    auto t0 = std::chrono::steady_clock::now();
    // Closing succeeds although the goodbye fails, and it includes the pause; the socket is given
    // up all the same.
    EXPECT_EQ(netsnmp_kelm_close(t.get()), 0);
    auto paused = std::chrono::steady_clock::now() - t0;
    EXPECT_TRUE(LibLog::has(LOG_INFO, "vesk-snmp detected Kelm reset.\n")) << LibLog::dump();
    EXPECT_TRUE(LibLog::has(LOG_ERR, "Failed: Writing SNMP_HELLO_BYE send=-1 errno =19\n")) << LibLog::dump();
    // 90 seconds at VESK_TIME_SCALE=100.
    EXPECT_GE(paused, std::chrono::milliseconds(850));
    EXPECT_LT(paused, std::chrono::milliseconds(5000));
    EXPECT_EQ(t->sock, -1);

    // The reset line from above would otherwise still be found. EIO is not taken for a reset, so
    // no new line may appear.
    LibLog::clear();
    check_Kelm_reset(EIO);
    EXPECT_FALSE(LibLog::has(LOG_INFO, "vesk-snmp detected Kelm reset.\n"));
}

TEST_F(Kelmio, DomainRegisteredUnderItsPrefix)
{
    KelmPeer p;
    netsnmp_kelmio_ctor();
    netsnmp_kelmio_ctor(); // a second registration changes nothing
    // Looking up the prefix also opens the device, which is why a peer has to be there.
    netsnmp_transport *t = netsnmp_tdomain_transport("kelmio:", 0, "agentx");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->f_recv, netsnmp_kelm_recv);
    // netsnmp_oid_equals() returns 0 when the two are equal.
    EXPECT_EQ(netsnmp_oid_equals(t->domain, (size_t)t->domain_length, netsnmp_snmpKELMIODomain, 9), 0);
    TransportPtr owned(t);

    // A zeroed transport has no data to take a device path from, so the address is the bare
    // prefix. It was never opened and comes from calloc, so plain free() is enough.
    netsnmp_transport *fresh = static_cast<netsnmp_transport *>(calloc(1, sizeof(netsnmp_transport)));
    char *addr = netsnmp_kelm_fmtaddr(fresh, nullptr, 0);
    EXPECT_STREQ(addr, "KELMIO");
    free(addr);
    free(fresh);
}

} // namespace
