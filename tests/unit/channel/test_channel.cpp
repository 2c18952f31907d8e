/*
 * Exercises the channel calls from address formatting through device open, write and fetch up to
 * the complete settings requests. Each exchange runs against a SeqPeer bound to a device path
 * below the test root: the call under test sends a packet, the peer's thread records and answers
 * it, and the test compares both the recorded request and the caller's results. A peer has to be
 * listening before the open and serves one connection at a time. Calls that pick their own device
 * try the lowest first, which is why the settings peers sit on device 0.
 */
#include "kelm_chan.h"
#include "seq_peer.h"
#include "test_root.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <memory>

// Needed once per program; test_ipmi.cpp uses RootEnv without such a line.
VESK_TEST_ROOT_ENV;

namespace {

// Peers on devices 0..N-1 that refuse the open.
std::vector<std::unique_ptr<SeqPeer>> busy_devices(int first, int last)
{
    // Held by pointer because a SeqPeer can be neither copied nor moved. The devices refuse only
    // while the returned vector lives, and both bounds are included: (0, 15) makes sixteen.
    std::vector<std::unique_ptr<SeqPeer>> v;
    for (int n = first; n <= last; n++)
        v.emplace_back(new SeqPeer(RootEnv::dev(n), 0));
    return v;
}

TEST(Format, Ipv4FromLeastSignificantByteFirst)
{
    // The last byte is printed first: 0xAC, 0x10, 0x00, 0x0A gives 172, 16, 0, 10.
    struct {
        uint8_t b[4];
        const char *text;
    } cases[] = {
        {{0x0A, 0x00, 0x10, 0xAC}, "172.16.0.10"},
        {{0, 0, 0, 0}, "0.0.0.0"},
        {{0xFF, 0xFF, 0xFF, 0xFF}, "255.255.255.255"},
        {{1, 2, 3, 4}, "4.3.2.1"},
    };
    for (const auto &c : cases) {
        char text[KELM_IPV4_TEXT];
        kelm_format_ipv4(c.b, text, sizeof text);
        EXPECT_STREQ(text, c.text);
    }
}

// Writes each group high byte first, so 0xfe80 becomes fe 80, the opposite of le16.
Bytes v6(std::initializer_list<uint16_t> groups)
{
    Bytes b;
    for (uint16_t g : groups) {
        b.push_back((uint8_t)(g >> 8));
        b.push_back((uint8_t)g);
    }
    return b;
}

TEST(Format, Ipv6FirstZeroRunCompressedOthersInFull)
{
    // Groups keep four lowercase digits, so the address ending in 1 reads "::0001" and not "::1".
    // Only the first zero run turns into "::", wherever it stands, even as the last group.
    struct {
        Bytes addr;
        const char *text;
    } cases[] = {
        {v6({0xfe80, 0, 0, 0, 0x0202, 0xb3ff, 0xfe1e, 0x8329}), "fe80::0202:b3ff:fe1e:8329"},
        {v6({0x2001, 0x0db8, 0, 0, 0, 0xff00, 0x0042, 0x8329}), "2001:0db8::ff00:0042:8329"},
        {v6({0x2001, 0x0db8, 0, 0, 0, 0, 0, 0}), "2001:0db8::"},
        {v6({0, 0, 0, 0, 0, 0, 0, 0}), "::"},
        {v6({0, 0, 0, 0, 0, 0, 0, 1}), "::0001"},
        // A single zero group is compressed too; a later run stays in full.
        {v6({0x2001, 0, 0x0001, 0, 0, 0x0002, 0x0003, 0x0004}), "2001::0001:0000:0000:0002:0003:0004"},
        {v6({0x1111, 0x2222, 0x3333, 0x4444, 0x5555, 0x6666, 0x7777, 0x8888}),
         "1111:2222:3333:4444:5555:6666:7777:8888"},
        {v6({0xABCD, 0x00ef, 0x1, 0x2, 0x3, 0x4, 0x5, 0}), "abcd:00ef:0001:0002:0003:0004:0005::"},
    };
    for (const auto &c : cases) {
        char text[KELM_IPV6_TEXT];
        kelm_format_ipv6(c.addr.data(), text, sizeof text);
        EXPECT_STREQ(text, c.text);
    }
}

TEST(Device, OpenFollowsTheGrantByte)
{
    struct {
        int grant;
        bool opens;
    } cases[] = {{1, true}, {0, false}, {-1, false}};
    for (const auto &c : cases) {
        // Built anew for each case; its destructor removes the socket file, so the open after the
        // loop finds no listener.
        SeqPeer peer(RootEnv::dev(3), c.grant);
        ASSERT_TRUE(peer.ok());
        // Cleared so that a value left by an earlier call cannot pass for the expected one.
        errno = 0;
        int fd = kelm_dev_open_n(3);
        if (c.opens) {
            EXPECT_GE(fd, 0);
            closeMP(fd);
        } else {
            EXPECT_EQ(fd, -1) << "grant " << c.grant;
            EXPECT_EQ(errno, EBUSY) << "grant " << c.grant;
        }
    }
    // No endpoint at all.
    EXPECT_EQ(kelm_dev_open_n(3), -1);
    // The numbers just outside 0 to 15 on either side.
    EXPECT_EQ(kelm_dev_open_n(16), -1);
    EXPECT_EQ(kelm_dev_open_n(-1), -1);
}

TEST(Device, PathsUnderTheRoot)
{
    EXPECT_EQ(kelm_dev_path(9), RootEnv::root() + "/vmfs/devices/char/vmkdriver/kelmio-d0ccb9");
}

TEST(Device, SecondOpenOfAHeldDeviceIsRefused)
{
    // This peer grants, so the refusal below comes from the connection it already holds; the first
    // descriptor must stay open until then.
    SeqPeer peer(RootEnv::dev(5));
    int a = kelm_dev_open_n(5);
    ASSERT_GE(a, 0);
    errno = 0;
    EXPECT_EQ(kelm_dev_open_n(5), -1);
    EXPECT_EQ(errno, EBUSY);
    closeMP(a);
}

TEST(Device, EachPacketIsOneMessageAndFetchReturnsTheNext)
{
    SeqPeer peer(RootEnv::dev(2));
    // Two messages per packet: its bytes reversed, then a single 7. The two writes thus queue
    // {3,2,1}, {7}, {2,1}, {7}, and the fetches below read the first three in that order.
    peer.set_handler([](const Bytes &m) { return std::vector<Bytes>{Bytes(m.rbegin(), m.rend()), {7}}; });
    int fd = kelm_dev_open_n(2);
    ASSERT_GE(fd, 0);
    uint8_t pkt[3] = {1, 2, 3};
    EXPECT_EQ(kelm_dev_write(fd, pkt, 3), 3);
    EXPECT_EQ(kelm_dev_write(fd, pkt, 2), 2);
    // Must come before the indexing: a write returns without waiting for the peer to record the
    // packet.
    ASSERT_TRUE(peer.wait_received(2));
    EXPECT_EQ(peer.received()[0], (Bytes{1, 2, 3}));
    EXPECT_EQ(peer.received()[1], (Bytes{1, 2}));
    uint8_t buf[KELM_FETCH_MAX];
    ASSERT_EQ(kelm_dev_fetch(fd, buf), 3);
    EXPECT_EQ(Bytes(buf, buf + 3), (Bytes{3, 2, 1}));
    ASSERT_EQ(kelm_dev_fetch(fd, buf), 1);
    EXPECT_EQ(buf[0], 7);
    ASSERT_EQ(kelm_dev_fetch(fd, buf), 2);
    closeMP(fd);
}

// A packet in pieces goes out as one message; a reply is scattered over the
// pieces given, and its whole length is returned also when they hold less.
TEST(Device, PiecesMakeOneMessageAndAReplyFillsThePiecesInOrder)
{
    SeqPeer peer(RootEnv::dev(3));
    // One packet yields both replies used below: the echo of five bytes, which fits the pieces,
    // and seven bytes, which do not.
    peer.set_handler([](const Bytes &m) { return std::vector<Bytes>{m, Bytes{9, 8, 7, 6, 5, 4, 3}}; });
    int fd = kelm_dev_open_n(3);
    ASSERT_GE(fd, 0);
    uint8_t head[2] = {1, 2}, body[3] = {3, 4, 5};
    struct iovec out[2] = {{head, sizeof head}, {body, sizeof body}};
    EXPECT_EQ(kelm_dev_writev(fd, out, 2), 5);
    ASSERT_TRUE(peer.wait_received(1));
    EXPECT_EQ(peer.received()[0], (Bytes{1, 2, 3, 4, 5}));

    uint8_t a[2], b[8];
    // The piece covers only the first four bytes of b; the marks show whether a fetch wrote
    // further than it should.
    memset(b, 0xEE, sizeof b);
    struct iovec in[2] = {{a, sizeof a}, {b, 4}};
    ASSERT_EQ(kelm_dev_fetchv(fd, in, 2), 5);
    EXPECT_EQ(Bytes(a, a + 2), (Bytes{1, 2}));
    // The fourth byte keeps its mark: a scattered fetch does not zero what the reply leaves over,
    // unlike kelmio_read.
    EXPECT_EQ(Bytes(b, b + 4), (Bytes{3, 4, 5, 0xEE}));
    // Seven bytes into six: cut, the length still the reply's.
    ASSERT_EQ(kelm_dev_fetchv(fd, in, 2), 7);
    EXPECT_EQ(Bytes(a, a + 2), (Bytes{9, 8}));
    EXPECT_EQ(Bytes(b, b + 5), (Bytes{7, 6, 5, 4, 0xEE}));

    errno = 0;
    // Zero pieces to send and a null list to fetch into both give -1.
    EXPECT_EQ(kelm_dev_writev(fd, out, 0), -1);
    EXPECT_EQ(kelm_dev_fetchv(fd, nullptr, 1), -1);
    closeMP(fd);
}

TEST(Device, FetchTimesOutWithEagainAndHangupReadsAsReset)
{
    // No handler is set, so nothing will arrive and the first fetch has to wait its time out.
    SeqPeer peer(RootEnv::dev(4));
    int fd = kelm_dev_open_n(4);
    ASSERT_GE(fd, 0);
    uint8_t buf[KELM_FETCH_MAX];
    auto t0 = std::chrono::steady_clock::now();
    errno = 0;
    EXPECT_EQ(kelm_dev_fetch(fd, buf), -1);
    EXPECT_EQ(errno, EAGAIN);
    auto waited = std::chrono::steady_clock::now() - t0;
    // The wait is about two seconds; the wide upper bound leaves room for a loaded machine.
    EXPECT_GE(waited, std::chrono::milliseconds(1900));
    EXPECT_LT(waited, std::chrono::milliseconds(4000));

    ASSERT_TRUE(peer.connected());
    peer.hangup();
    errno = 0;
    EXPECT_EQ(kelm_dev_fetch(fd, buf), -1);
    // A closed connection has its own errno, so a caller can tell a lost device from one that is
    // merely slow.
    EXPECT_EQ(errno, ENODEV);
    // A write after the hang-up fails the same way and raises no SIGPIPE.
    errno = 0;
    EXPECT_EQ(kelm_dev_write(fd, buf, 8), -1);
    EXPECT_EQ(errno, ENODEV);
    closeMP(fd);
}

TEST(Device, LongSocketPathReachedThroughItsDirectory)
{
    // A Unix socket address holds 107 characters plus the terminating NUL. The two long names come
    // to 122 with their slashes, so the limit is passed however short the root is.
    std::string dir = RootEnv::root() + "/" + std::string(60, 'a') + "/" + std::string(60, 'b');
    vtest::mkdirs(dir);
    std::string path = dir + "/kelmio-d0ccb0";
    // Guards the test itself: a path that fits would prove nothing here.
    ASSERT_GT(path.size(), 107u);
    SeqPeer peer(path);
    ASSERT_TRUE(peer.ok());
    int fd = kelm_dev_open(path.c_str());
    ASSERT_GE(fd, 0);
    uint8_t pkt[8] = {8, 0};
    EXPECT_EQ(kelm_dev_write(fd, pkt, sizeof pkt), 8);
    EXPECT_TRUE(peer.wait_received(1));
    closeMP(fd);
}

TEST(OpenMP, TriesDevicesUpwardsAndFailsWhenAllAreBusy)
{
    {
        // Confined to this block so that the sixteen listeners and their files are gone before
        // devices 0 to 4 are set up again.
        auto busy = busy_devices(0, 15);
        EXPECT_EQ(openMP(), -1);
    }
    auto busy = busy_devices(0, 2);
    SeqPeer free3(RootEnv::dev(3));
    SeqPeer free4(RootEnv::dev(4));
    int fd = openMP();
    ASSERT_GE(fd, 0);
    // Waits because the peer raises its count after sending the grant byte. Device 4 must stay at
    // zero, which shows the search ends at the first grant.
    EXPECT_TRUE(vtest::wait_until([&] { return free3.connections() == 1; }, 2000));
    EXPECT_EQ(free4.connections(), 0);
    closeMP(fd);
    closeMP(-1); // harmless
}

TEST(KelmioRead, CopiesTheFirstBytesAndZeroesTheRest)
{
    SeqPeer peer(RootEnv::dev(6));
    peer.set_handler([](const Bytes &) { return std::vector<Bytes>{{1, 2, 3, 4, 5}}; });
    int fd = kelm_dev_open_n(6);
    ASSERT_GE(fd, 0);
    uint8_t out[8];

    memset(out, 0xEE, sizeof out);
    // Only provokes a reply; the handler ignores what was sent.
    kelm_dev_write(fd, out, 1);
    EXPECT_EQ(kelmio_read(fd, out, sizeof out), 5);
    // The five reply bytes are followed by zeros where 0xEE stood.
    EXPECT_EQ(Bytes(out, out + 8), (Bytes{1, 2, 3, 4, 5, 0, 0, 0}));

    memset(out, 0xEE, sizeof out);
    kelm_dev_write(fd, out, 1);
    EXPECT_EQ(kelmio_read(fd, out, 3), 5); // the reply length, not the copy
    // With room for three, the copy stops there and the fourth byte keeps its mark, though the
    // result is still 5. A caller must compare the result with its buffer size before relying on
    // the data.
    EXPECT_EQ(Bytes(out, out + 4), (Bytes{1, 2, 3, 0xEE}));

    // A failed fetch leaves zeros.
    memset(out, 0xEE, sizeof out);
    // No write precedes this read, so no reply is due and the fetch times out.
    EXPECT_LT(kelmio_read(fd, out, sizeof out), 0);
    EXPECT_EQ(Bytes(out, out + 8), Bytes(8, 0));
    closeMP(fd);
}

TEST(GetResponse, FillsTheHeaderUnlessTheCallerBuiltIt)
{
    SeqPeer peer(RootEnv::dev(7));
    peer.set_handler([](const Bytes &m) {
        // Echoes the request, sets the top bit of the command through its high byte at offset 5
        // (0x0032 becomes 0x8032) and pads to 12 bytes. The header's size field still says 10, so
        // the length of 12 expected below can only be that of the packet received.
        Bytes r = m;
        r[4] |= 0; // same bytes back, command with bit 15
        r[5] |= 0x80;
        r.resize(12, 0x5A);
        return std::vector<Bytes>{r};
    });
    int fd = kelm_dev_open_n(7);
    ASSERT_GE(fd, 0);

    // Eight bytes of room for the header, then two of payload. The call fills in size 10, sequence
    // 0xDEAD, the command and service 0.
    uint8_t in[10] = {0, 0, 0, 0, 0, 0, 0, 0, 0xAB, 0xCD};
    uint8_t out[16];
    memset(out, 0xEE, sizeof out);
    int len = -5;
    ASSERT_EQ(getResponse(fd, 0x0032, in, sizeof in, out, sizeof out, &len), 0);
    EXPECT_EQ(len, 12);
    ASSERT_TRUE(peer.wait_received(1));
    EXPECT_EQ(peer.received()[0], cat({hdr(10, 0xDEAD, 0x0032, 0), {0xAB, 0xCD}}));
    EXPECT_EQ(rd16(Bytes(out, out + 16), 4), 0x8032);
    EXPECT_EQ(out[12], 0); // zeros after the reply

    // 0x00FF: the header is the caller's.
    Bytes own = cat({hdr(10, 7, 0x1234, 1), {0x01, 0x02}});
    // The command argument only selects this mode; 0x1234 in the caller's header is what goes out.
    // The length pointer may be null.
    ASSERT_EQ(getResponse(fd, KELM_CMD_RAW, own.data(), own.size(), out, sizeof out, nullptr), 0);
    ASSERT_TRUE(peer.wait_received(2));
    EXPECT_EQ(peer.received()[1], cat({hdr(10, 7, 0x1234, 1), {0x01, 0x02}}));

    // No reply: the fetch fails, so does the request.
    peer.set_handler(nullptr);
    // The peer still records the packet, but without a handler it sends nothing.
    EXPECT_EQ(getResponse(fd, 0x0032, in, sizeof in, out, sizeof out, &len), -1);
    closeMP(fd);
    // No descriptor: the write fails.
    EXPECT_EQ(getResponse(-1, 0x0032, in, sizeof in, out, sizeof out, &len), -1);
}

// Processor-side answers of the two settings requests on device 0.
struct SettingsPeer {
    SeqPeer peer{RootEnv::dev(0)};
    explicit SettingsPeer(std::function<Bytes(const Bytes &)> reply)
    {
        // REPLY is captured by value, since the handler outlives the constructor's parameter.
        peer.set_handler([reply](const Bytes &m) { return std::vector<Bytes>{reply(m)}; });
    }
};

Bytes reply_8032(const Bytes &ip)
{
    // A 276-byte reply with the address at offset 32, least significant byte first, and zeros
    // elsewhere.
    Bytes r(276, 0);
    Bytes h = hdr(276, 0xDEAD, 0x8032);
    std::copy(h.begin(), h.end(), r.begin());
    std::copy(ip.begin(), ip.end(), r.begin() + 32);
    return r;
}

TEST(KelmIPv4, AsksWithAHeaderOnlyRequest)
{
    SettingsPeer sp([](const Bytes &) { return reply_8032({0x0A, 0x00, 0x10, 0xAC}); });
    char text[KELM_IPV4_TEXT] = "x";
    ASSERT_EQ(get_Kelm_IPv4(text), 0);
    EXPECT_STREQ(text, "172.16.0.10");
    // No wait is needed: the peer records a request before answering it, and the answer has
    // arrived.
    ASSERT_EQ(sp.peer.received().size(), 1u);
    EXPECT_EQ(sp.peer.received()[0], hdr(8, 0xDEAD, 0x0032));
    // Also needed for the next call: while the peer still counts the old connection it would
    // refuse device 0, and no other device listens.
    EXPECT_TRUE(sp.peer.wait_disconnected()); // the device is closed again
    // A null text pointer is accepted and the exchange still succeeds.
    EXPECT_EQ(get_Kelm_IPv4(nullptr), 0);
}

TEST(KelmIPv4, ShortReplyReadsAsZeros)
{
    // Eight bytes end well before the address at offset 32, so the zeros behind the reply are what
    // gets formatted.
    SettingsPeer sp([](const Bytes &) { return hdr(8, 0xDEAD, 0x8032); });
    char text[KELM_IPV4_TEXT];
    ASSERT_EQ(get_Kelm_IPv4(text), 0);
    EXPECT_STREQ(text, "0.0.0.0");
}

TEST(KelmAddresses, NoFreeDeviceAndFailedExchange)
{
    char text[KELM_IPV6_TEXT] = "keep";
    int v6 = 9, v4 = 9;
    {
        auto busy = busy_devices(0, 15);
        // 1 means no device could be opened, against -1 below for an exchange that failed. The
        // text stays as it was in both cases.
        EXPECT_EQ(get_Kelm_IPv4(text), 1);
        EXPECT_EQ(get_Kelm_IPv6(text, &v6, &v4), 1);
    }
    SeqPeer silent(RootEnv::dev(0)); // never answers: the fetch times out
    EXPECT_EQ(get_Kelm_IPv4(text), -1);
    EXPECT_STREQ(text, "keep");
}

// Entries beyond ENTRIES are all-zero addresses in state REST_STATE.
Bytes reply_8120(uint32_t errcode, uint32_t options, const std::vector<std::pair<Bytes, uint8_t>> &entries,
                 uint8_t rest_state = 1)
{
    // Layout: header, errcode at 8, options at 12, then from offset 20 twelve entries of 20 bytes.
    // Within an entry the address takes 16 bytes, the prefix length is at 16 and the state at 18,
    // so the second entry starts at 40 with its state at 58.
    Bytes r(512, 0);
    Bytes h = cat({hdr(512, 0xDEAD, 0x8120), le32(errcode), le32(options)});
    std::copy(h.begin(), h.end(), r.begin());
    for (size_t i = 0; i < 12; i++)
        r[20 + 20 * i + 18] = rest_state;
    for (size_t i = 0; i < entries.size(); i++) {
        size_t off = 20 + 20 * i;
        std::copy(entries[i].first.begin(), entries[i].first.end(), r.begin() + off);
        r[off + 16] = 64;                // prefix length
        r[off + 18] = entries[i].second; // state
    }
    return r;
}

TEST(KelmIPv6, TakesTheFirstUsableAddress)
{
    const Bytes a = v6({0xfe80, 0, 0, 0, 0x0202, 0xb3ff, 0xfe1e, 0x8329});
    const Bytes b = v6({0x2001, 0x0db8, 0, 0, 0, 0xff00, 0x0042, 0x8329});
    // Option bit 0 feeds the v6 result and bit 1 the v4 result: 3 gives 1 and 1, 2 gives 0 and 1.
    // Only state 0 makes an entry usable. Finding none, or having bit 0 clear, empties the text
    // but still returns 0, while a set errcode returns 1 and leaves all three outputs alone.
    struct {
        const char *what;
        Bytes reply;
        int rc;
        const char *text;
        int v6, v4;
    } cases[] = {
        {"first entry", reply_8120(0, 3, {{a, 0}, {b, 0}}), 0, "fe80::0202:b3ff:fe1e:8329", 1, 1},
        {"skips a non-zero state", reply_8120(0, 1, {{a, 2}, {b, 0}}), 0, "2001:0db8::ff00:0042:8329", 1, 0},
        {"all states non-zero", reply_8120(0, 3, {{a, 1}, {b, 1}}), 0, "", 1, 1},
        {"an all-zero usable entry", reply_8120(0, 1, {{a, 1}}, 0), 0, "::", 1, 0},
        {"IPv6 disabled", reply_8120(0, 2, {{a, 0}}), 0, "", 0, 1},
        {"errcode set", reply_8120(5, 3, {{a, 0}}), 1, "keep", 9, 9},
    };
    for (const auto &c : cases) {
        SettingsPeer sp([&](const Bytes &) { return c.reply; });
        char text[KELM_IPV6_TEXT] = "keep";
        // Nine is neither 0 nor 1, so an output left unwritten shows.
        int v6e = 9, v4e = 9;
        EXPECT_EQ(get_Kelm_IPv6(text, &v6e, &v4e), c.rc) << c.what;
        EXPECT_STREQ(text, c.text) << c.what;
        EXPECT_EQ(v6e, c.v6) << c.what;
        EXPECT_EQ(v4e, c.v4) << c.what;
        ASSERT_TRUE(sp.peer.wait_received(1));
        EXPECT_EQ(sp.peer.received()[0], hdr(8, 0xDEAD, 0x0120)) << c.what;
        EXPECT_TRUE(sp.peer.wait_disconnected());
    }
}

} // namespace
