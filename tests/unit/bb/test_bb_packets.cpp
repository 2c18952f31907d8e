// The recorder's device and message layers against a processor stand-in on
// channel device 15: the request bytes of every message, the sequence
// counter, the answers and their checks, and the reset path.
#include "bb_log.h"
#include "bb_test.h"

#include <functional>
#include <sys/stat.h>

VESK_TEST_ROOT_ENV;

namespace {

// Bytes expected at one offset of a captured request.
struct Want {
    size_t off;
    Bytes bytes;
};

// Without a terminating zero, so a test that cares about the byte after the text has to name it
// itself.
Bytes text(const std::string &s) { return Bytes(s.begin(), s.end()); }

// Tells whether a reset left its mark file; reset_state() removes the file, so each fresh state
// starts unmarked.
bool reset_marked()
{
    struct stat st;
    return stat((RootEnv::root() + BB_RESET_MARK).c_str(), &st) == 0;
}

// Runs the recorder against a peer on device 15, the first one tried, since devices are taken from
// the highest number down.
class Packets : public BbState {
protected:
    // A fresh state; the stand-in has seen the last connection go, so the
    // next open is granted.
    void fresh()
    {
        // Closing comes first, because the peer can only see the connection go once the recorder
        // has let go of it.
        reset_state();
        ASSERT_TRUE(peer.wait_disconnected());
    }
    // Each test gets a new peer, so received() starts empty. Within a test it keeps growing across
    // fresh(), which is why the loops below count from an offset.
    SeqPeer peer{RootEnv::dev(15)};
};

// One request with the sequence number it must carry from a fresh state: 1 for a message that
// counts, 0 for one that does not.
struct MessageCase {
    const char *name;
    std::function<int()> send;
    uint16_t seqno;
    std::vector<Want> fields; // from offset 8 on
};

// The bytes not listed are zero, which fills the block up to its 96 bytes.
const uint8_t kToc[96] = {0x84, 33, 5, 0, 0x05, 0, 1, 0, 'D', 'r', 'i', 'v', 'e', 'r'};
// The zero in the middle shows that the data is copied by its length of 4 and not as a C string,
// which would end after "ab".
const char kData[] = "ab\0c";

TEST_F(Packets, EachMessageIsOneWholePacketWithItsFields)
{
    // The array registration sends the word at 52 with 0x08000000 added: 0x04000000 goes out as
    // 0x0C000000. For the log messages one more byte than the length is compared, to show that a
    // zero follows the data.
    const std::vector<MessageCase> cases = {
        {"register", [] { int h; return bb_register("VESK", 33, 0, 962, &h); }, 1,
         {{8, le32(2)}, {12, le32(1)}, {16, text("VESK")}, {20, le32(0)}, {48, le32(33)}, {52, le32(0)},
          {56, le32(962)}, {60, le32(0)}}},
        {"register_array", [] { int h; return bb_register_array("VESK", 33, 0x04000000, 8, 4, &h); }, 1,
         {{8, le32(2)}, {12, le32(1)}, {16, text("VESK")}, {48, le32(33)}, {52, le32(0x0C000000)},
          {56, le32(8)}, {60, le32(4)}}},
        {"unregister", [] { return bb_unregister(0x101); }, 1, {{8, le32(2)}, {12, le32(2)}, {16, le32(0x101)}}},
        {"details", [] { return bb_code_set(0x101, 21); }, 1,
         {{8, le32(2)}, {12, le32(3)}, {16, le32(0x101)}, {20, le32(2)}, {24, le32(0)}, {28, le32(21)},
          {32, le32(0)}}},
        {"descriptor_code", [] { return bb_descriptor_code(0x101, 96, kToc); }, 1,
         {{8, le32(2)}, {12, le32(4)}, {16, le32(0x101)}, {20, le32(2)}, {24, le32(96)},
          {28, Bytes(kToc, kToc + 96)}, {124, le32(0)}}},
        {"descriptor_field", [] { return bb_descriptor_field(0x102, 96, kToc); }, 1,
         {{12, le32(4)}, {16, le32(0x102)}, {20, le32(3)}, {24, le32(96)}, {28, Bytes(kToc, kToc + 8)}}},
        {"log_blob", [] { return bb_log(0x101, kData, 4); }, 1,
         {{8, le32(2)}, {12, le32(6)}, {16, le32(0x101)}, {20, le32(4)}, {24, le32(0)}, {28, le32(0)},
          {32, Bytes{'a', 'b', 0, 'c', 0}}}},
        {"log_array", [] { return bb_log_array(0x102, kData, 4); }, 1,
         {{12, le32(7)}, {16, le32(0x102)}, {20, le32(4)}, {32, Bytes{'a', 'b', 0, 'c', 0}}}},
        {"status", [] { int s = 0; bb_status(0x101, &s); return s; }, 0,
         {{8, le32(3)}, {12, le32(11)}, {16, le32(0x101)}, {20, le32(0)}}},
        {"supported", [] { int s = 0; return bb_supported(&s); }, 0, {{8, le32(3)}, {12, le32(13)}, {16, le32(0)}}},
        {"info", [] { int s = 0; return bb_disabled(0x101, &s); }, 0, {{8, le32(3)}, {12, le32(7)}, {16, le32(0)}}},
    };
    // One answer serves all messages, as only the requests are looked at here.
    peer.set_handler([](const Bytes &) { return std::vector<Bytes>{reply(0, 0x55)}; });
    size_t seen = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        c.send();
        ASSERT_TRUE(peer.wait_received(seen + 1));
        Bytes got = peer.received()[seen++];
        ASSERT_EQ(got.size(), (size_t)BB_PKT_SIZE);
        // Requests of full packet size carry 0 here, unlike the class allocation, whose header
        // gives its 52 bytes.
        EXPECT_EQ(rd16(got, 0), 0); // pktsize
        EXPECT_EQ(rd16(got, 2), c.seqno);
        EXPECT_EQ(rd16(got, 4), 0);
        EXPECT_EQ(rd16(got, 6), BB_SERVICE);
        for (const Want &w : c.fields)
            EXPECT_EQ(Bytes(got.begin() + (long)w.off, got.begin() + (long)(w.off + w.bytes.size())), w.bytes)
                << "at offset " << w.off;
    }
}

TEST_F(Packets, ClassAllocationIs52BytesAndCutsTheName)
{
    peer.set_handler([](const Bytes &) { return std::vector<Bytes>{reply(33)}; });
    const std::string longname = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"; // 36 characters
    EXPECT_EQ(bb_class_allocate(longname.c_str()), 33);
    ASSERT_TRUE(peer.wait_received(1));
    Bytes got = peer.received()[0];
    ASSERT_EQ(got.size(), 52u);
    // The 52 bytes are 8 of header, three words (12) and a name field of 32. The 36 characters are
    // therefore cut to 31, so that the last byte stays zero.
    EXPECT_EQ(got, cat({hdr(52, 1, 0, 17), le32(2), le32(13), le32(0), text(longname.substr(0, 31)), Bytes{0}}));
    EXPECT_EQ(bb_fd >= 0, true) << "the answer code is the class number, not a failure";
}

TEST_F(Packets, BlackboxRequestsCountControlRequestsCarryZero)
{
    peer.set_handler([](const Bytes &) { return std::vector<Bytes>{reply(0, 7)}; });
    int h = 0, s = 0;
    bb_register("VESK", 33, 0, 962, &h);
    bb_status(h, &s);
    bb_code_set(h, 3);
    bb_supported(&s);
    bb_log(h, "x", 1);
    ASSERT_TRUE(peer.wait_received(5));
    std::vector<uint16_t> seq;
    for (const Bytes &b : peer.received())
        seq.push_back(rd16(b, 2));
    // Register, code set and log take 1, 2 and 3; the status and support queries between them
    // carry 0 and leave the counter alone.
    EXPECT_EQ(seq, (std::vector<uint16_t>{1, 0, 2, 0, 3}));
    // The counter is raised before it is sent, so the next request already shows the wrap.
    s_sequence = 65535;
    bb_code_set(h, 3);
    bb_code_set(h, 3);
    ASSERT_TRUE(peer.wait_received(7));
    EXPECT_EQ(rd16(peer.received()[5], 2), 0) << "wraps from 65535 to 0";
    EXPECT_EQ(rd16(peer.received()[6], 2), 1);
}

struct AnswerCase {
    const char *name;
    Bytes answer;
    int rc;          // what bb_disabled returns
    bool closed;     // the channel was closed with reset
};

TEST_F(Packets, InfoAnswersDecideDisabled)
{
    // The info block's words at 28 and 32 are the software and hardware state; either one non-zero
    // gives 9 and keeps the channel open. Any other failure closes it with a reset: an answer code
    // is passed on, while a reply of the wrong size gives -1. The 10-byte reply ends inside the
    // answer code at 8 to 11.
    const std::vector<AnswerCase> cases = {
        {"enabled", reply(0, 32, cat({Bytes(8, 0), le32(1), le32(0), le32(0)})), 0, false},
        {"hardware disabled", reply(0, 32, cat({Bytes(8, 0), le32(1), le32(0), le32(3)})), 9, false},
        {"software disabled", reply(0, 32, cat({Bytes(8, 0), le32(1), le32(1), le32(0)})), 9, false},
        {"answer code", reply(7, 0, cat({Bytes(8, 0), le32(1), le32(1), le32(1)})), 7, true},
        {"reply without the info block", reply(0, 32, {}, 40), -1, true},
        {"reply shorter than the answer code", Bytes{0xf0, 3, 0, 0, 0, 0x80, 17, 0, 0, 0}, -1, true},
        {"reply longer than a packet", reply(0, 32, {}, BB_PKT_SIZE + 8), -1, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        // The handler keeps its own copy, because it stays installed after this turn of the loop.
        Bytes a = c.answer;
        peer.set_handler([a](const Bytes &) { return std::vector<Bytes>{a}; });
        int status = -7;
        EXPECT_EQ(bb_disabled(0x101, &status), c.rc);
        EXPECT_EQ(bb_fd == -1, c.closed);
        EXPECT_EQ(Kelm_reset, c.closed ? 1 : 0);
        EXPECT_EQ(reset_marked(), c.closed);
        // The status word is handed out for 0 and 9 only; after a failure the caller's -7 is
        // untouched.
        EXPECT_EQ(status, c.rc == 0 || c.rc == 9 ? 32 : -7);
    }
}

TEST_F(Packets, FailedStatusLeavesTheWordAndForgetsTheRegistration)
{
    peer.set_handler([](const Bytes &) { return std::vector<Bytes>{reply(5, 0x8000)}; });
    // Set by hand so that the return to -1 can be seen. A handle kept across a reset would belong
    // to a registration that is given up.
    s_vesk_bb_class = 33;
    s_MainFeeder.Handle = 0x101;
    int status = 0x1234;
    bb_status(0x101, &status);
    EXPECT_EQ(status, 0x1234);
    EXPECT_EQ(s_vesk_bb_class, -1);
    EXPECT_EQ(s_MainFeeder.Handle, -1);
    EXPECT_EQ(Kelm_reset, 1);
}

TEST_F(Packets, RegisterReplyWithoutItsHandleIsAFailure)
{
    // 13 bytes hold the answer code 0 but only the first byte of the handle, so success in the
    // code alone is not enough.
    peer.set_handler([](const Bytes &) { return std::vector<Bytes>{reply(0, 0, {}, 13)}; });
    int h = 77;
    EXPECT_EQ(bb_register("VESK", 33, 0, 962, &h), -1);
    EXPECT_EQ(h, 77);
    // Waits until the peer has noticed the close; otherwise the next open could come too early to
    // be granted.
    ASSERT_TRUE(peer.wait_disconnected());
    peer.set_handler([](const Bytes &) { return std::vector<Bytes>{reply(0, 0x105)}; });
    EXPECT_EQ(bb_register("VESK", 33, 0, 962, &h), 0);
    EXPECT_EQ(h, 0x105);
    EXPECT_EQ(peer.connections(), 2) << "the failed exchange closed the device; the next one opened it again";
}

TEST_F(Packets, SilentProcessorFailsTheExchange)
{
    // Takes the request and sends nothing back, so the exchange has to end by itself with -1.
    peer.set_handler([](const Bytes &) { return std::vector<Bytes>{}; });
    int s = 0;
    EXPECT_EQ(bb_supported(&s), -1);
    EXPECT_EQ(bb_fd, -1);
    EXPECT_EQ(Kelm_reset, 1);
}

TEST(Devices, HighestFreeDeviceIsTaken)
{
    std::vector<std::unique_ptr<SeqPeer>> busy;
    // Takes devices 15 to 1, which leaves 0 as the only one that can be opened.
    for (int n = 15; n >= 1; n--)
        busy.emplace_back(new SeqPeer(RootEnv::dev(n), 0));
    SeqPeer free0(RootEnv::dev(0));
    free0.set_handler([](const Bytes &) { return std::vector<Bytes>{reply(0)}; });
    // This test does not use the BbState fixture, so it closes the global channel itself, before
    // and after.
    close_bb(0);
    init_bb();
    ASSERT_NE(bb_fd, -1);
    EXPECT_EQ(bb_code_set(1, 1), 0);
    EXPECT_TRUE(free0.wait_received(1));
    close_bb(0);
}

TEST(Devices, NoDeviceMeansAFailedExchangeAndAReset)
{
    // No peer exists for any device here, so the open itself fails.
    close_bb(0);
    Kelm_reset = 0;
    EXPECT_EQ(bb_code_set(1, 1), -1);
    EXPECT_EQ(bb_fd, -1);
    EXPECT_EQ(Kelm_reset, 1);
    // Cleared by hand, as no TearDown does it for the tests that follow.
    Kelm_reset = 0;
}

} // namespace

namespace {

// The outer list has one entry per request, the inner one the packets sent back for it.
struct SupportCase {
    const char *name;
    std::vector<std::vector<Bytes>> answers; // per request; empty: no answer
    bool supported;
    size_t requests;
};

TEST_F(Packets, FailedSupportQueryIsAskedAgainNotTakenForAVerdict)
{
    // An exchange that fails, by silence or by a 6-byte reply, is no verdict and leads to a second
    // query. A whole reply decides at once: code 0 means not supported, any other code supported,
    // even with a zero word as in reply(5).
    const std::vector<SupportCase> cases = {
        {"no answer, then supported", {{}, {reply(1, 1)}}, true, 2},
        {"not supported", {{reply(0, 0)}}, false, 1},
        {"any non-zero answer code is support", {{reply(5)}}, true, 1},
        {"a cut answer, then not supported", {{reply(1, 1, {}, 6)}, {reply(0)}}, false, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        size_t first = peer.received().size();
        auto answers = std::make_shared<std::vector<std::vector<Bytes>>>(c.answers);
        // Shared, so that all copies of the handler advance the same position. Once the answers
        // are used up the peer stays silent.
        auto next = std::make_shared<size_t>(0);
        peer.set_handler([answers, next](const Bytes &) {
            return *next < answers->size() ? (*answers)[(*next)++] : std::vector<Bytes>{};
        });
        EXPECT_EQ(bb_support_decision(), c.supported);
        EXPECT_EQ(peer.received().size() - first, c.requests);
        // The repeated query must be the same message as the first.
        for (size_t i = first; i < peer.received().size(); i++)
            EXPECT_EQ(rd32(peer.received()[i], 12), 13u) << "SUPPORTED";
    }
}

} // namespace
