/*
 * Checks the IPMI exchange and the NVRAM variables carried over it, from the trap interval calls
 * down to single request packets. NvramPeer plays the processor: its handler takes a request
 * apart, reads or stores a variable in a map and builds the reply, all on the SeqPeer's thread. A
 * test seeds the map, or sets a mutation or a number of requests to drop, while no request is
 * under way, then makes the call and compares results, stored bytes and recorded packets.
 */
#include "kelm_chan.h"
#include "kelm_ipmi.h"
#include "seq_peer.h"
#include "test_root.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

// Environment registered by test_channel.cpp (same program).

namespace {

// The processor's IPMI service with NVRAM variables, answering on one device.
// MUTATE may change a reply before it leaves; the first DROP requests get none.
struct NvramPeer {
    // Guards the state below, which answer() uses on the peer's thread while var() reads it from
    // the test's.
    std::mutex m;
    std::map<std::string, Bytes> vars;
    std::function<void(Bytes &)> mutate;
    int drop = 0;
    std::unique_ptr<SeqPeer> peer;

    explicit NvramPeer(int dev = 0) : peer(new SeqPeer(RootEnv::dev(dev)))
    {
        peer->set_handler([this](const Bytes &req) { return answer(req); });
    }
    ~NvramPeer() { peer.reset(); } // the handler goes before the state

    std::vector<Bytes> answer(const Bytes &req)
    {
        std::lock_guard<std::mutex> l(m);
        if (drop > 0) {
            drop--;
            return {};
        }
        // The request must reach past the header, NetFn and command at 8 and 9, subtype at 10 and
        // the size field at 11 and 12; the name starts at 13. Other requests get no reply, which
        // the caller sees as a timeout.
        if (req.size() < 13 || req[8] != (0x36 << 2) || req[9] != 0x02)
            return {};
        uint8_t sub = req[10];
        size_t nul = 13;
        while (nul < req.size() && req[nul])
            nul++;
        // The minimum covers a name without a NUL, which then ends with the packet.
        std::string name(req.begin() + 13, req.begin() + (long)std::min(nul, req.size()));
        // Subtype, status and a 16-bit value size; a read appends the value.
        Bytes body = {sub, 0, 0, 0};
        if (sub == 5) {
            vars[name] = Bytes(req.begin() + (long)nul + 1, req.end());
        } else if (vars.count(name) == 0) {
            // Status of an absent variable. The size stays 0 and no value follows.
            body[1] = 0x88;
        } else {
            const Bytes &v = vars[name];
            body[2] = (uint8_t)v.size();
            body[3] = (uint8_t)(v.size() >> 8);
            body.insert(body.end(), v.begin(), v.end());
        }
        // Eleven bytes precede the body: the header, the response NetFn (the request's plus one,
        // shifted by two), the command and completion code 0. The sequence number is copied from
        // the request because the caller checks it.
        Bytes r = cat({hdr((uint16_t)(11 + body.size()), rd16(req, 2), 0, 1), {(uint8_t)(0x37 << 2), 0x02, 0x00}, body});
        if (mutate)
            mutate(r);
        return {r};
    }
    Bytes var(const std::string &name)
    {
        std::lock_guard<std::mutex> l(m);
        // Tested first, since indexing the map would create the missing entry.
        return vars.count(name) ? vars[name] : Bytes{};
    }
};

TEST(Nvram, SettingTheTrapIntervalStoresItLittleEndian)
{
    NvramPeer p;
    // 86400 is 0x00015180, hence the stored bytes 80 51 01 00.
    ASSERT_EQ(setPeriodicTrapInterval(86400), 0);
    ASSERT_EQ(p.peer->received().size(), 1u);
    const Bytes req = p.peer->received()[0];
    // 10-byte IPMI head, then subtype 5, usSize 4, "XRHVM8", NUL, the value.
    const Bytes body = {5, 4, 0, 'X', 'R', 'H', 'V', 'M', '8', 0, 0x80, 0x51, 0x01, 0x00};
    // The sequence number is taken from the packet itself: the counter runs on from earlier tests,
    // so only its range can be checked.
    EXPECT_EQ(req, cat({hdr(24, rd16(req, 2), 0, 1), {0xD8, 0x02}, body}));
    EXPECT_GE(rd16(req, 2), 1);
    EXPECT_LE(rd16(req, 2), 64);
    EXPECT_EQ(p.var("XRHVM8"), (Bytes{0x80, 0x51, 0x01, 0x00}));
    // The next call opens device 0 again and would be refused while the peer still holds the old
    // connection.
    EXPECT_TRUE(p.peer->wait_disconnected());

    EXPECT_EQ(getPeriodicTrapInterval(), 86400ul);
}

TEST(Nvram, AbsentVariable)
{
    NvramPeer p;
    int fd = openMP();
    ASSERT_GE(fd, 0);
    uint8_t data[4] = {9, 9, 9, 9};
    uint8_t status = 0;
    unsigned long len = 77;
    // The call succeeds because the exchange did; that the variable is missing shows only in the
    // status. The length becomes 0 and the buffer keeps its contents.
    EXPECT_EQ(OsGetEV(fd, "XRHVM6", data, sizeof data, &status, &len), 0);
    EXPECT_EQ(status, 0x88);
    EXPECT_EQ(len, 0ul);
    EXPECT_EQ(data[0], 9);
    const Bytes req = p.peer->received().back();
    // A read names the buffer size, 4, in the size field and ends at the NUL.
    EXPECT_EQ(Bytes(req.begin() + 10, req.end()), (Bytes{4, 4, 0, 'X', 'R', 'H', 'V', 'M', '6', 0}));
    closeMP(fd);
}

TEST(Nvram, GetTrapIntervalCreatesAnAbsentVariableWithZero)
{
    NvramPeer p0(0);
    NvramPeer p1(1); // the write opens a second device while the first is held
    EXPECT_EQ(getPeriodicTrapInterval(), 0ul);
    EXPECT_EQ(p1.var("XRHVM8"), (Bytes{0, 0, 0, 0}));
    // Just the read arrived here, as device 0 was still held when the write looked for a device.
    EXPECT_EQ(p0.peer->received().size(), 1u);
}

TEST(Nvram, ValueLongerThanTheBufferIsNotCopied)
{
    NvramPeer p;
    p.vars["XRHVM6"] = {1, 2, 3, 4, 5, 6};
    int fd = openMP();
    ASSERT_GE(fd, 0);
    uint8_t data[4] = {9, 9, 9, 9};
    uint8_t status = 0xFF;
    unsigned long len = 77;
    // Return value and status both report success although nothing was copied; the length of 0 is
    // the only sign of it.
    EXPECT_EQ(OsGetEV(fd, "XRHVM6", data, sizeof data, &status, &len), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(len, 0ul);
    EXPECT_EQ(Bytes(data, data + 4), (Bytes{9, 9, 9, 9}));

    uint8_t big[8] = {};
    EXPECT_EQ(OsGetEV(fd, "XRHVM6", big, sizeof big, &status, &len), 0);
    EXPECT_EQ(len, 6ul);
    EXPECT_EQ(Bytes(big, big + 6), (Bytes{1, 2, 3, 4, 5, 6}));
    closeMP(fd);
}

TEST(Ipmi, SequenceNumbersRunFrom1To64)
{
    NvramPeer p;
    int fd = openMP();
    ASSERT_GE(fd, 0);
    uint8_t status;
    uint8_t v = 1;
    // Run exchanges until one carries 64; the next one carries 1.
    uint16_t last = 0;
    // The counter's start depends on the tests before. From 1 it takes 64 exchanges to reach 64,
    // so 70 are enough from any start.
    for (int i = 0; i < 70 && last != 64; i++) {
        ASSERT_EQ(OsSetEV(fd, "XRHVM6", &v, 1, &status), 0);
        uint16_t seq = rd16(p.peer->received().back(), 2);
        // Zero stands for no previous exchange, as the counter does not use it.
        if (last) {
            EXPECT_EQ(seq, last + 1);
        }
        last = seq;
    }
    ASSERT_EQ(last, 64);
    ASSERT_EQ(OsSetEV(fd, "XRHVM6", &v, 1, &status), 0);
    EXPECT_EQ(rd16(p.peer->received().back(), 2), 1);
    closeMP(fd);
}

TEST(Ipmi, MismatchedRepliesAreRefused)
{
    // Each change breaks one thing the caller must verify before using a reply. The reply is
    // otherwise correct, so the refusal can be traced to that one check.
    struct {
        const char *what;
        std::function<void(Bytes &)> mutate;
    } cases[] = {
        {"request NetFn echoed", [](Bytes &r) { r[8] = 0x36 << 2; }},
        {"other sequence number", [](Bytes &r) { r[2] ^= 0x01; }},
        {"other command", [](Bytes &r) { r[9] = 0x03; }},
        {"no completion code", [](Bytes &r) { r.resize(10); }},
        {"header only", [](Bytes &r) { r.resize(8); }},
    };
    for (const auto &c : cases) {
        NvramPeer p;
        p.mutate = c.mutate;
        int fd = openMP();
        ASSERT_GE(fd, 0);
        uint8_t out[16];
        // The marks in reply_len and cc must survive: a refused reply writes neither.
        uint16_t reply_len = 0xBEEF;
        uint8_t cc = 0xEE;
        const uint8_t data[] = {4, 4, 0, 'A', 0};
        KCS_REQPKT req = {0x36, 0x02, data, sizeof data, out, sizeof out, &reply_len, &cc};
        // 1 stands for a reply that does not match; a failure of the channel gives -1, as the
        // dropped requests further down show.
        EXPECT_EQ(OsKcsExecCmd_SORN(fd, &req), 1) << c.what;
        EXPECT_EQ(reply_len, 0xBEEF) << c.what;
        EXPECT_EQ(cc, 0xEE) << c.what;
        uint8_t status = 0;
        EXPECT_EQ(OsSetEV(fd, "A", data, 1, &status), 1) << c.what;
        closeMP(fd);
    }
}

TEST(Ipmi, CompletionCodeAndReplyData)
{
    NvramPeer p;
    p.vars["V"] = {0xA1, 0xA2};
    int fd = openMP();
    ASSERT_GE(fd, 0);
    const uint8_t data[] = {4, 8, 0, 'V', 0};
    // Exactly the four leading body bytes plus the two of the value. The completion code goes to
    // cc and is not part of this data.
    uint8_t out[6];
    memset(out, 0xEE, sizeof out);
    uint16_t reply_len = 0;
    uint8_t cc = 0xEE;
    KCS_REQPKT req = {0x36, 0x02, data, sizeof data, out, sizeof out, &reply_len, &cc};
    ASSERT_EQ(OsKcsExecCmd_SORN(fd, &req), 0);
    EXPECT_EQ(cc, 0);
    EXPECT_EQ(reply_len, 6); // subtype, status, size and the two value bytes
    EXPECT_EQ(Bytes(out, out + 6), (Bytes{4, 0, 2, 0, 0xA1, 0xA2}));

    // A non-zero completion code fails the NVRAM command.
    p.mutate = [](Bytes &r) { r[10] = 0xC1; };
    uint8_t resp[8];
    EXPECT_EQ(OsExecuteOEMNVRAMAccessCommand(fd, data, sizeof data, resp, sizeof resp), 1);
    closeMP(fd);
}

TEST(Ipmi, AFailedExchangeIsSentOnceMore)
{
    NvramPeer p;
    p.drop = 1; // the first request gets no reply: its fetch times out
    int fd = openMP();
    ASSERT_GE(fd, 0);
    uint8_t v[4] = {1, 0, 0, 0};
    uint8_t status = 0xFF;
    EXPECT_EQ(OsSetEV(fd, "XRHVM8", v, 4, &status), 0);
    EXPECT_EQ(status, 0);
    auto got = p.peer->received();
    ASSERT_EQ(got.size(), 2u);
    // The repeat is the same packet, sequence number included, not a newly numbered request.
    EXPECT_EQ(got[0], got[1]);

    // Both attempts fail: the exchange reports the channel failure.
    p.drop = 2;
    const uint8_t data[] = {4, 4, 0, 'A', 0};
    uint8_t out[8];
    uint16_t reply_len = 0;
    uint8_t cc = 0;
    KCS_REQPKT req = {0x36, 0x02, data, sizeof data, out, sizeof out, &reply_len, &cc};
    EXPECT_EQ(OsKcsExecCmd_SORN(fd, &req), -1);
    // Two from before and two now: no third attempt is made.
    EXPECT_EQ(p.peer->received().size(), 4u);
    closeMP(fd);
}

TEST(Nvram, NoDeviceOrOversizedRequest)
{
    {
        std::vector<std::unique_ptr<SeqPeer>> busy;
        for (int n = 0; n < 16; n++)
            busy.emplace_back(new SeqPeer(RootEnv::dev(n), 0));
        EXPECT_EQ(setPeriodicTrapInterval(5), 1);
        // The failed read returns 0, the same as a stored zero, so the caller cannot tell them
        // apart.
        EXPECT_EQ(getPeriodicTrapInterval(), 0ul);
    }
    NvramPeer p;
    int fd = openMP();
    ASSERT_GE(fd, 0);
    // Too long for one request; both calls must refuse it before anything is sent.
    std::string name(600, 'N');
    uint8_t status = 0;
    uint8_t v = 0;
    unsigned long len = 0;
    EXPECT_EQ(OsSetEV(fd, name.c_str(), &v, 1, &status), 1);
    EXPECT_EQ(OsGetEV(fd, name.c_str(), &v, 1, &status, &len), 1);
    EXPECT_TRUE(p.peer->received().empty()); // nothing cut and sent
    closeMP(fd);
}

TEST(Nvram, ProcessorRefusesTheWrite)
{
    NvramPeer p;
    // The completion code at 10 stays 0, so the exchange itself succeeds and the failure comes
    // from the status alone.
    p.mutate = [](Bytes &r) { r[12] = 0x81; }; // ucStatus
    // Capturing starts before the call because the message goes to standard output.
    testing::internal::CaptureStdout();
    EXPECT_EQ(setPeriodicTrapInterval(10), 1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Set Periodic Trap Interval Failed with error [0x81]!\n");
}

} // namespace
