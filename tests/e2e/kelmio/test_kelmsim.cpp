// kelmsim on its own: a hand-built channel peer (no product code) checks the
// processor side of every exchange: exclusive use, hello/goodbye, the AgentX
// relay to a real snmpd, events and their acknowledgements, the settings and
// IPMI/NVRAM requests, the injected faults and the handling of bad frames.
#include "chan_peer.h"
#include "sim_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <random>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "wire.h"

using namespace chanpeer;
using vesk_e2e::json;
using vesk_e2e::SimOptions;
using vesk_e2e::SimServer;

namespace {

// Written without the leading dot; the text of the OID received on the channel has one, so the
// comparison in the relay test adds it.
const char *kScalar = "1.3.6.1.4.1.8072.9999.1.0";

// GoogleTest builds a new fixture object per test, so each test starts its own kelmsim with an
// empty journal and no held endpoints or armed faults. A failed start in SetUp is fatal and skips
// the test body.
class Kelmsim : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(sim.start()) << sim.error(); }
    SimServer sim;
};

// Opens endpoint N and says hello; the reply must be accepted.
void open_session(SimServer &sim, Endpoint &e, int n)
{
    // The ASSERT macros return from this helper alone, not from the calling test, so a failed
    // handshake is recorded and the caller still goes on.
    ASSERT_EQ(e.open(sim.endpoint(n)), 1);
    ASSERT_TRUE(e.send(hello(1)));
    Bytes r;
    ASSERT_TRUE(e.recv(&r));
    ASSERT_EQ(r.size(), 12u);
    // Reply commands are the request command with the top bit set, here 0x0093 to 0x8093. The
    // frame header holds size at 0, seqno at 2, command at 4 and service at 6; the hello reply has
    // its error code at 8.
    EXPECT_EQ(get16(r, 4), 0x8093);
    EXPECT_EQ(get16(r, 2), 0);
    EXPECT_EQ(get32(r, 8), 0u);
}

// Sends one PDU and returns the PDU of the next frame.
Pdu exchange(Endpoint &e, uint16_t seq, const Pdu &p, Bytes *raw = nullptr)
{
    // Non-fatal checks are used because a function that returns a value cannot contain ASSERT
    // macros; after a failure the caller gets a PDU that may still be default-built. The next
    // frame is taken as the answer without matching it, so nothing else may be queued on the
    // endpoint.
    Pdu out;
    Bytes r;
    EXPECT_TRUE(e.send(agentx_frame(seq, encode(p))));
    EXPECT_TRUE(e.recv(&r));
    if (raw)
        *raw = r;
    // The PDU starts at offset 16, after the frame header and the AgentX length field at offset
    // 12.
    EXPECT_TRUE(decode(r, 16, &out));
    return out;
}

Bytes ipmi_request(uint16_t seq, uint8_t netfn, uint8_t cmd, const Bytes &data)
{
    // The network function fills the upper six bits of its byte, which is why replies are checked
    // with r[8] >> 2. Netfn 0x36 goes out as 0xD8 and a reply with 0x37 comes back as 0xDC. IPMI
    // frames use command 0 with service 1.
    Bytes body = {(uint8_t)(netfn << 2), cmd};
    body.insert(body.end(), data.begin(), data.end());
    Bytes f = frame(seq, 0, 1, body);
    return f;
}

Bytes nvram_body(uint8_t sub, uint16_t size, const std::string &name, const Bytes &value = {})
{
    // Layout: subtype, two-byte size, NUL-terminated name, value. The size is passed separately
    // from the value so that tests can make them disagree. A read of XRHVM8 with size 4 takes 3 +
    // 6 + 1 = 10 bytes.
    Bytes b = {sub, 0, 0};
    set16(b, 1, size);
    b.insert(b.end(), name.begin(), name.end());
    b.push_back(0);
    b.insert(b.end(), value.begin(), value.end());
    return b;
}

Bytes request(Endpoint &e, const Bytes &msg, int timeout_ms = 2000)
{
    Bytes r;
    EXPECT_TRUE(e.send(msg));
    // The result of recv is not checked, so a missing reply shows up as a wrong size in the
    // caller. Callers must check the size before they index into the reply.
    e.recv(&r, timeout_ms);
    return r;
}

bool has_notes(const std::vector<json> &frames)
{
    // A note marks an oddity that kelmsim tolerated, an error a frame it gave up on; a clean
    // exchange has neither.
    for (auto &f : frames)
        if (f.contains("notes") || f.contains("error"))
            return true;
    return false;
}

} // namespace

TEST_F(Kelmsim, EndpointsAreExclusive)
{
    Endpoint a, b;
    ASSERT_EQ(a.open(sim.endpoint(3)), 1);
    EXPECT_EQ(b.open(sim.endpoint(3)), 0) << "a held endpoint is busy";
    EXPECT_EQ(b.open(sim.endpoint(4)), 1) << "others stay free";
    a.close();
    // kelmsim learns of the close asynchronously. Without waiting for its journal entry, the
    // reopen below could still find the endpoint busy.
    ASSERT_GE(sim.wait_journal([](const json &j) { return j.value("ev", "") == "close" && j["ep"] == 3; }), 0);
    EXPECT_EQ(a.open(sim.endpoint(3)), 1) << "free again after the holder closed";

    ASSERT_TRUE(sim.ctl("refuse 7")["ok"]);
    EXPECT_EQ(b.open(sim.endpoint(7)), 0);
    ASSERT_TRUE(sim.ctl("refuse 7 off")["ok"]);
    EXPECT_EQ(b.open(sim.endpoint(7)), 1);

    // Two refusals are due: the second open of endpoint 3 while it was held, and the open of
    // endpoint 7 while it was set to refuse.
    int refused = 0;
    for (auto &j : sim.journal())
        if (j.value("ev", "") == "connect" && j["granted"] == false)
            refused++;
    EXPECT_EQ(refused, 2);
}

TEST_F(Kelmsim, HelloAndGoodbyeAreAnsweredWithSeqnoZero)
{
    Endpoint e;
    open_session(sim, e, 15);
    // Op 2 is the goodbye. Its reply has the same form as the hello reply, with seqno 0, so
    // neither takes a number from the session's frame count.
    Bytes r = request(e, hello(2));
    ASSERT_EQ(r.size(), 12u);
    EXPECT_EQ(get16(r, 0), 12);
    EXPECT_EQ(get16(r, 2), 0);
    EXPECT_EQ(get16(r, 4), 0x8093);
    EXPECT_EQ(get32(r, 8), 0u);
    auto in = sim.frames("in");
    ASSERT_EQ(in.size(), 2u);
    EXPECT_EQ(in[0]["op"], 1);
    EXPECT_EQ(in[0]["flags"], 4);
    EXPECT_EQ(in[0]["pktsize"], 12);
    EXPECT_EQ(in[1]["op"], 2);
}

// Open, Register, a Get from snmpget answered through the channel, a Notify
// that reaches snmptrapd, Close: every PDU crosses kelmsim both ways.
TEST_F(Kelmsim, RelaysAgentxToTheMasterBothWays)
{
    Endpoint e;
    open_session(sim, e, 15);
    Bytes raw;
    Pdu open = exchange(e, 1, open_pdu(1, oid("1.3.6.1.4.1.8072.9999"), "kelmsim peer"), &raw);
    ASSERT_EQ(open.type, RESPONSE);
    EXPECT_EQ(response_error(open), 0);
    EXPECT_EQ(get16(raw, 4), 0x8094);
    // 16 bytes of frame header, 20 of AgentX header, then the payload. The field at offset 12
    // counts the PDU alone, so it is 16 less than the frame size.
    EXPECT_EQ(get16(raw, 0), 16 + 20 + open.payload.size());
    EXPECT_EQ(get32(raw, 12), 20 + open.payload.size());
    // The master assigns the session id in its Open response, and the later Register, Notify and
    // Close must carry it.
    uint32_t session = open.session;
    ASSERT_NE(session, 0u);
    Pdu reg = exchange(e, 2, register_pdu(session, 2, oid(kScalar)));
    ASSERT_EQ(reg.type, RESPONSE);
    EXPECT_EQ(response_error(reg), 0);

    // snmpget blocks until the agent answers, and this thread plays the agent, so the command has
    // to run on another one. The lambda captures by reference; that holds even if an ASSERT
    // returns early, because the future from std::async waits for its task when destroyed.
    auto get = std::async(std::launch::async, [&] {
        std::string out;
        sim.snmpget({kScalar}, &out);
        return out;
    });
    Bytes f;
    ASSERT_TRUE(e.recv(&f, 5000)) << "the master's Get arrives on the channel";
    EXPECT_EQ(get16(f, 4), 0x0094);
    Pdu req;
    ASSERT_TRUE(decode(f, 16, &req));
    ASSERT_EQ(req.type, GET);
    Oid asked;
    ASSERT_TRUE(first_range(req, &asked));
    EXPECT_EQ(oid_text(asked), std::string(".") + kScalar);
    // The host numbers its own frames separately from those sent down: Open 1, Register 2, this
    // Response 3, Notify 4, Close 5.
    ASSERT_TRUE(e.send(agentx_frame(3, encode(response_pdu(req, asked, "kelmsim peer value")))));
    std::string out = get.get();
    EXPECT_NE(out.find("kelmsim peer value"), std::string::npos) << out;

    Pdu ack = exchange(e, 4, notify_pdu(session, 4, oid("1.3.6.1.4.1.8072.9999.0.7")));
    EXPECT_EQ(ack.type, RESPONSE);
    // The Response to the Notify does not show that the trap has been delivered, so the snmptrapd
    // output is polled until the OID appears.
    ASSERT_TRUE(vtest::wait_until([&] {
        for (auto &t : sim.traps().traps())
            if (t.find("OID: .1.3.6.1.4.1.8072.9999.0.7") != std::string::npos)
                return true;
        return false;
    })) << vtest::read_file(sim.traps().log());

    Pdu closed = exchange(e, 5, close_pdu(session, 5));
    EXPECT_EQ(closed.type, RESPONSE);

    // Frames sent down are numbered 1, 2, ... and Responses travel as 0x8094.
    uint16_t want = 1;
    for (auto &j : sim.frames("out")) {
        // The hello reply carries seqno 0 and stands outside the numbering.
        if (j["cmd"] == 0x8093)
            continue;
        EXPECT_EQ(j["seqno"], want++);
        EXPECT_EQ(j["cmd"], j["pdu"] == RESPONSE ? 0x8094 : 0x0094);
        EXPECT_EQ(j["pktsize"], j["bytes"]);
    }
    EXPECT_EQ(want, 6) << "Open, Register, Get, Notify and Close answers";
    // No notes also means that kelmsim found the host's own numbering, 1 to 5, and its frame
    // commands in order.
    EXPECT_FALSE(has_notes(sim.frames())) << vtest::read_file(sim.journal_path());
}

TEST_F(Kelmsim, AnomaliesOfTheHostAreNoted)
{
    Endpoint e;
    open_session(sim, e, 12);
    // Seqno 5 where 1 is due, and an Open carried in a 0x8094 frame.
    Bytes f = agentx_frame(5, encode(open_pdu(1, oid("1.3.6.1.4.1.8072.9999"), "x")));
    set16(f, 4, 0x8094);
    // A reply still arrives, which shows that these anomalies are recorded without ending the
    // session, unlike the frames in BadFramesFromTheHostCloseTheSession.
    Bytes r = request(e, f);
    ASSERT_FALSE(r.empty());
    auto in = sim.frames("in");
    ASSERT_EQ(in.size(), 2u);
    // Entry 0 is the hello from open_session, so the altered frame is entry 1. Both anomalies must
    // be noted on this one frame.
    std::string notes = in[1]["notes"].dump();
    EXPECT_NE(notes.find("seqno 5 where 1 was due"), std::string::npos) << notes;
    EXPECT_NE(notes.find("PDU type 1 in a 0x8094 frame"), std::string::npos) << notes;
}

TEST_F(Kelmsim, AnswersTheNetworkSettingsRequests)
{
    ASSERT_TRUE(sim.ctl("set ipv4 10.1.2.3")["ok"]);
    ASSERT_TRUE(sim.ctl("set ipv6 2001:db8::ff00:42:8329/64@1,fe80::202:b3ff:fe1e:8329/64")["ok"]);
    Endpoint e;
    // The settings requests are answered without a hello, so the endpoint is opened directly. The
    // seqno 0xDEAD is echoed in the reply and not checked against a session count.
    ASSERT_EQ(e.open(sim.endpoint(0)), 1);
    Bytes r4 = request(e, frame(0xDEAD, 0x0032, 0, {}));
    ASSERT_EQ(r4.size(), 276u);
    EXPECT_EQ(get16(r4, 0), 276);
    EXPECT_EQ(get16(r4, 2), 0xDEAD);
    EXPECT_EQ(get16(r4, 4), 0x8032);
    EXPECT_EQ(Bytes(r4.begin() + 32, r4.begin() + 36), (Bytes{3, 2, 1, 10}));

    Bytes r6 = request(e, frame(0xDEAD, 0x0120, 0, {}));
    ASSERT_EQ(r6.size(), 512u);
    EXPECT_EQ(get16(r6, 4), 0x8120);
    EXPECT_EQ(get32(r6, 8), 0u);
    EXPECT_EQ(get32(r6, 12), 3u);
    // Entries are 20 bytes long and start at offset 20, so entry i begins at 20 + 20 * i. Within
    // an entry the address comes first, the prefix length is at 16 and the state at 18, where 0
    // means usable. The "@1" in the setting gives the first address state 1.
    EXPECT_EQ(r6[20 + 18], 1) << "first entry not usable";
    EXPECT_EQ(r6[40 + 18], 0) << "second entry usable";
    EXPECT_EQ(r6[40], 0xfe);
    EXPECT_EQ(r6[41], 0x80);
    EXPECT_EQ(r6[40 + 16], 64);
    // An unused slot needs a nonzero state, or a reader would take its contents for a usable
    // address.
    for (int i = 2; i < 12; i++)
        EXPECT_NE(r6[20 + 20 * i + 18], 0) << "unused entry " << i;

    ASSERT_TRUE(sim.ctl("set ipv6-errcode 5")["ok"]);
    ASSERT_TRUE(sim.ctl("set ipv6-options 2")["ok"]);
    // The error code and options land in the words at 8 and 12, while the reply keeps its full 512
    // bytes even when it reports an error.
    r6 = request(e, frame(0xDEAD, 0x0120, 0, {}));
    ASSERT_EQ(r6.size(), 512u);
    EXPECT_EQ(get32(r6, 8), 5u);
    EXPECT_EQ(get32(r6, 12), 2u);
    EXPECT_FALSE(sim.ctl("set ipv4 300.1.1.1")["ok"]);
}

TEST_F(Kelmsim, KeepsNvramVariablesAsFiles)
{
    Endpoint e;
    ASSERT_EQ(e.open(sim.endpoint(1)), 1);
    std::string file = sim.root() + "/sim/nvram/XRHVM8";

    // Subtype 4 reads a variable and subtype 5 writes it. The reply has network function, command
    // and completion code at 8 to 10, then subtype at 11, status at 12, value size at 13 and the
    // value from 15. A missing variable is reported in the status, while the completion code stays
    // 0.
    Bytes r = request(e, ipmi_request(7, 0x36, 0x02, nvram_body(4, 4, "XRHVM8")));
    ASSERT_EQ(r.size(), 11u + 4);
    EXPECT_EQ(get16(r, 0), r.size());
    EXPECT_EQ(get16(r, 2), 7) << "the reply echoes PktSeq";
    EXPECT_EQ(get16(r, 6), 1);
    EXPECT_EQ(r[8] >> 2, 0x37);
    EXPECT_EQ(r[9], 0x02);
    EXPECT_EQ(r[10], 0) << "completion code";
    EXPECT_EQ(r[11], 4);
    EXPECT_EQ(r[12], 0x88) << "absent variable";

    Bytes value = {0x80, 0x51, 0x01, 0x00};
    r = request(e, ipmi_request(8, 0x36, 0x02, nvram_body(5, 4, "XRHVM8", value)));
    ASSERT_EQ(r.size(), 15u);
    EXPECT_EQ(r[10], 0);
    EXPECT_EQ(r[11], 5);
    EXPECT_EQ(r[12], 0);
    // The length is given explicitly because the value ends in a zero byte; built from the literal
    // alone, the expected string would stop after three bytes.
    EXPECT_EQ(vtest::read_file(file), std::string("\x80\x51\x01\x00", 4));

    r = request(e, ipmi_request(9, 0x36, 0x02, nvram_body(4, 4, "XRHVM8")));
    ASSERT_EQ(r.size(), 11u + 4 + 4);
    EXPECT_EQ(r[12], 0);
    EXPECT_EQ(get16(r, 13), 4);
    EXPECT_EQ(Bytes(r.begin() + 15, r.end()), value);

    // The value comes back whole even when the caller's buffer is smaller.
    r = request(e, ipmi_request(10, 0x36, 0x02, nvram_body(4, 2, "XRHVM8")));
    ASSERT_EQ(r.size(), 19u);
    EXPECT_EQ(get16(r, 13), 4);

    // Requests fail at two levels. A malformed or unknown one gets a nonzero completion code,
    // while a well-formed write with an unacceptable name gets completion code 0 and a nonzero
    // status in the NVRAM body.
    struct Bad {
        const char *what;
        Bytes data;
        uint8_t netfn, cmd, ccode;
        int status; // -1: no NVRAM body expected
    } cases[] = {
        {"unknown command", {}, 0x06, 0x01, 0xC1, -1},
        {"value shorter than usSize", nvram_body(5, 8, "XRHVM6", {1}), 0x36, 0x02, 0xCC, -1},
        {"name without NUL", {5, 1, 0, 'A', 'B'}, 0x36, 0x02, 0xCC, -1},
        {"unknown subtype", nvram_body(9, 0, "XRHVM6"), 0x36, 0x02, 0xCC, -1},
        {"name leaving the directory", nvram_body(5, 1, "../../escape", {1}), 0x36, 0x02, 0, 1},
        {"hidden name", nvram_body(5, 1, ".x", {1}), 0x36, 0x02, 0, 1},
    };
    for (auto &c : cases) {
        r = request(e, ipmi_request(11, c.netfn, c.cmd, c.data));
        ASSERT_GE(r.size(), 11u) << c.what;
        // An IPMI response uses the request's network function plus one, for example 0x06 to 0x07,
        // even when the command is rejected.
        EXPECT_EQ(r[8] >> 2, c.netfn + 1) << c.what;
        EXPECT_EQ(r[10], c.ccode) << c.what;
        if (c.status >= 0) {
            ASSERT_GE(r.size(), 15u) << c.what;
            EXPECT_EQ(r[12], c.status) << c.what;
        }
    }
    // From sim/nvram, "../../escape" would resolve to this path under the root. The next check
    // shows that the rejected short write left no file behind.
    EXPECT_FALSE(vtest::file_exists(sim.root() + "/escape"));
    EXPECT_FALSE(vtest::file_exists(sim.root() + "/sim/nvram/XRHVM6"));
}

// Each fault shapes the next matching reply, then the replies are normal again.
TEST_F(Kelmsim, FaultsShapeTheNextReplies)
{
    Endpoint e;
    ASSERT_EQ(e.open(sim.endpoint(2)), 1);
    const Bytes net4 = frame(0xDEAD, 0x0032, 0, {});

    ASSERT_TRUE(sim.ctl("fault drop scope=net")["ok"]);
    Bytes r;
    ASSERT_TRUE(e.send(net4));
    // Silence can only be shown by a timeout, so this wait is kept short.
    EXPECT_FALSE(e.recv(&r, 400)) << "dropped";
    EXPECT_EQ(request(e, net4).size(), 276u) << "the next one is answered";

    ASSERT_TRUE(sim.ctl("fault delay ms=400 scope=net")["ok"]);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(request(e, net4, 3000).size(), 276u);
    // The bound is 20 ms below the requested delay to leave room for timer differences.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(380));

    // With no scope given the fault applies to these network replies too, and count=2 makes it
    // last for two of them before the full 276 bytes return.
    ASSERT_TRUE(sim.ctl("fault short len=10 count=2")["ok"]);
    EXPECT_EQ(request(e, net4).size(), 10u);
    EXPECT_EQ(request(e, net4).size(), 10u);
    EXPECT_EQ(request(e, net4).size(), 276u);

    ASSERT_TRUE(sim.ctl("fault netfn value=0x36 scope=ipmi")["ok"]);
    // A reply outside the scope does not use up the fault; it stays armed until the IPMI request
    // below.
    EXPECT_EQ(request(e, net4).size(), 276u) << "an IPMI fault leaves other replies alone";
    r = request(e, ipmi_request(3, 0x36, 0x02, nvram_body(4, 4, "XRHVM8")));
    ASSERT_GE(r.size(), 11u);
    EXPECT_EQ(r[8] >> 2, 0x36);

    ASSERT_TRUE(sim.ctl("fault stale n=2 scope=ipmi")["ok"]);
    ASSERT_TRUE(e.send(ipmi_request(64, 0x36, 0x02, nvram_body(4, 4, "XRHVM8"))));
    std::vector<uint16_t> seqs;
    // Reads until the channel has been quiet for 400 ms, so extra or misplaced replies would also
    // end up in the list.
    while (e.recv(&r, 400))
        seqs.push_back(get16(r, 2));
    EXPECT_EQ(seqs, (std::vector<uint16_t>{1, 2, 64})) << "two stale copies, then the reply";

    ASSERT_TRUE(sim.ctl("fault errcode value=7 scope=hello")["ok"]);
    r = request(e, hello(1));
    ASSERT_EQ(r.size(), 12u);
    EXPECT_EQ(get32(r, 8), 7u);

    // With only=1 the real reply is withheld. It would carry seqno 0, so its absence from the list
    // can be told from the stale numbers 1, 2 and 3.
    ASSERT_TRUE(sim.ctl("fault stale n=3 only=1 scope=hello")["ok"]);
    ASSERT_TRUE(e.send(hello(1)));
    seqs.clear();
    while (e.recv(&r, 400))
        seqs.push_back(get16(r, 2));
    EXPECT_EQ(seqs, (std::vector<uint16_t>{1, 2, 3})) << "only stale hello replies";

    EXPECT_FALSE(sim.ctl("fault explode")["ok"]);
    EXPECT_FALSE(sim.ctl("fault drop scope=nowhere")["ok"]);
    // Zero shows both that the faults above were used up and that the two rejected commands armed
    // nothing.
    EXPECT_EQ(sim.ctl("status")["faults"], 0);
}

// A frame the processor cannot take ends the session with a journal error;
// kelmsim itself keeps serving.
TEST_F(Kelmsim, BadFramesFromTheHostCloseTheSession)
{
    // A valid Open frame is the base, and each variant below breaks one length field, so a
    // rejection can be traced to that field.
    Bytes agentx = agentx_frame(1, encode(open_pdu(1, oid("1.3.6.1.4.1.8072.9999"), "x")));
    Bytes long_len = agentx;
    set32(long_len, 12, get32(agentx, 12) + 4);
    Bytes bad_pdu_len = agentx;
    // Offset 16 is where the PDU starts and 16 more reaches the payload length in its AgentX
    // header. 999 is neither the real length nor a multiple of four.
    set32(bad_pdu_len, 16 + 16, 999);
    Bytes oversize = agentx;
    set16(oversize, 0, (uint16_t)(agentx.size() + 1));
    struct Case {
        const char *what;
        // Set for cases that must fail for their own defect inside a session, not for lack of a
        // hello. The valid AgentX frame leaves it false because the missing session is what that
        // case tests.
        bool hello_first;
        Bytes msg;
    } cases[] = {
        {"shorter than a header", false, {1, 2, 3, 4}},
        {"pktsize beyond the bytes", true, oversize},
        {"unknown command", true, frame(1, 0x0077, 0, {})},
        {"unknown service", false, frame(1, 0x0001, 9, {})},
        {"hello of the wrong size", false, frame(0, 0x0093, 0, {1, 0})},
        {"AgentX length past the frame", true, long_len},
        {"AgentX payload length wrong", true, bad_pdu_len},
        {"AgentX outside a session", false, agentx},
        {"event ack too short", true, frame(1, 0x8095, 0, {})},
        {"message longer than any frame", false, Bytes(9000, 0)},
    };
    int ep = 0;
    for (auto &c : cases) {
        Endpoint e;
        if (c.hello_first)
            open_session(sim, e, ep);
        else
            ASSERT_EQ(e.open(sim.endpoint(ep)), 1);
        // Taken after the handshake, so an error journalled by an earlier case cannot satisfy the
        // wait below.
        size_t mark = sim.journal().size();
        ASSERT_TRUE(e.send(c.msg)) << c.what;
        Bytes r;
        bool hup = false;
        // recv also fails on a timeout; hup tells a closed channel from mere silence.
        EXPECT_FALSE(e.recv(&r, 3000, &hup)) << c.what;
        EXPECT_TRUE(hup) << c.what;
        EXPECT_GE(sim.wait_journal([](const json &j) { return j.contains("error"); }, 3000, mark), 0) << c.what;
        // A new endpoint per case avoids racing with kelmsim's release of the previous one. Ten
        // cases use 0 to 9, and the last check uses 15.
        ep = (ep + 1) % 16;
    }
    EXPECT_TRUE(sim.ctl("ping")["ok"]);
    Endpoint e;
    open_session(sim, e, 15);
}

// Random frames, most with a plausible header, never bring kelmsim down.
TEST_F(Kelmsim, SurvivesRandomFrames)
{
    // The fixed seed repeats the random numbers, but a run can still vary a little: a reopen draws
    // one more number, and when it happens depends on when the hang-up is seen.
    std::mt19937 rng(20261222);
    const uint16_t cmds[] = {0x0093, 0x0094, 0x8094, 0x8095, 0x0032, 0x0120, 0x0000, 0x7777};
    Endpoint e;
    int reopened = 0;
    for (int i = 0; i < 600; i++) {
        if (e.fd() < 0) {
            ASSERT_EQ(e.open(sim.endpoint(i % 16)), 1) << i;
            reopened++;
            // About half of the connections say hello, so random frames meet kelmsim both inside
            // and outside a session. The hello reply is drained by the recv loop below.
            if (rng() % 2) {
                ASSERT_TRUE(e.send(hello(1)));
            }
        }
        Bytes m(rng() % 200);
        for (auto &b : m)
            b = (uint8_t)rng();
        // Eight bytes are needed for the header fields. About three in four such frames get a
        // plausible header, so they pass the first checks and reach the deeper parsing.
        if (m.size() >= 8 && rng() % 4) {
            set16(m, 0, (uint16_t)(rng() % 3 ? m.size() : rng()));
            set16(m, 4, cmds[rng() % 8]);
            // Four times in five the service fits the command: 1 for command 0x0000, whose low
            // byte at m[4] is zero, and 0 for the others.
            set16(m, 6, (uint16_t)(rng() % 5 ? (m[4] == 0 ? 1 : 0) : rng()));
            // 36 is the 16-byte frame header plus the 20-byte AgentX header, so the writes up to
            // offset 35 stay inside the buffer. A 60-byte frame gets PDU length 44 and, half the
            // time, the matching payload length 24.
            if (get16(m, 4) == 0x0094 && m.size() >= 36) {
                set32(m, 12, (uint32_t)m.size() - 16);
                m[16] = 1;
                set32(m, 32, rng() % 2 ? (uint32_t)m.size() - 36 : rng());
            }
        }
        if (!e.send(m)) {
            e.close();
            continue;
        }
        Bytes r;
        bool hup = false;
        // Empties the channel and gives kelmsim 20 ms to hang up, so a rejected frame leads to a
        // reopen in the next round.
        while (e.recv(&r, 20, &hup)) {
        }
        if (hup)
            e.close();
    }
    // The count includes the first open. Without this check the test could pass even if hardly any
    // frame had reached the rejection path.
    EXPECT_GT(reopened, 10) << "bad frames closed sessions";
    EXPECT_TRUE(sim.ctl("ping")["ok"]);
    Endpoint fresh;
    open_session(sim, fresh, 15);
}

TEST_F(Kelmsim, InjectsEventsAndChecksTheirAcks)
{
    Endpoint e;
    open_session(sim, e, 15);
    // The conversion characters must arrive unchanged; text used as a printf format on the way
    // would be altered. These 32 bytes make a 48-byte frame with no terminating NUL.
    const std::string text = "Server power restored %s %n 100%";
    json a = sim.ctl("event " + text);
    ASSERT_TRUE(a["ok"]) << a.dump();
    Bytes f;
    ASSERT_TRUE(e.recv(&f));
    ASSERT_EQ(f.size(), 16 + text.size());
    EXPECT_EQ(get16(f, 0), f.size());
    EXPECT_EQ(get16(f, 2), 1);
    EXPECT_EQ(get16(f, 4), 0x0095);
    EXPECT_EQ(get16(f, 8), text.size());
    EXPECT_EQ(std::string(f.begin() + 16, f.end()), text);

    // An acknowledgement has an 8-byte body with the error code at its start; zero accepts the
    // event.
    ASSERT_TRUE(e.send(frame(1, 0x8095, 0, Bytes(8, 0))));
    ASSERT_TRUE(sim.ctl("event second")["ok"]);
    ASSERT_TRUE(e.recv(&f));
    EXPECT_EQ(get16(f, 2), 2);
    Bytes bad(8, 0);
    bad[0] = 1; // errcode 1
    ASSERT_TRUE(e.send(frame(2, 0x8095, 0, bad)));
    ASSERT_TRUE(sim.ctl("event third")["ok"]);
    ASSERT_TRUE(e.recv(&f));
    // Well formed and without an error code, but numbered 9 where 3 is due, so the number alone
    // makes it a bad acknowledgement.
    ASSERT_TRUE(e.send(frame(9, 0x8095, 0, Bytes(8, 0))));

    json ev;
    // kelmsim handles the acknowledgements asynchronously. They were sent in order on one channel,
    // so once the third is settled the first two are as well. The size is tested before indexing.
    ASSERT_TRUE(vtest::wait_until([&] {
        ev = sim.ctl("events");
        return ev["events"].size() == 3 && ev["events"][2]["state"] != "pending";
    }));
    EXPECT_EQ(ev["events"][0]["state"], "acked");
    EXPECT_EQ(ev["events"][0]["text"], text);
    EXPECT_EQ(ev["events"][1]["state"], "bad-ack");
    EXPECT_EQ(ev["events"][2]["state"], "bad-ack") << "seqno 9 after 2";
    EXPECT_FALSE(sim.ctl("event ep=4 nobody")["ok"]) << "no session on endpoint 4";
}

TEST_F(Kelmsim, SendsBadFramesAndSimulatesResets)
{
    Endpoint e;
    open_session(sim, e, 14);
    ASSERT_TRUE(sim.ctl("badframe oversize")["ok"]);
    Bytes f;
    ASSERT_TRUE(e.recv(&f));
    EXPECT_EQ(get16(f, 4), 0x0094);
    // The header claims more bytes than were delivered, which is what a host has to detect before
    // trusting the size.
    EXPECT_GT(get16(f, 0), f.size());
    ASSERT_TRUE(sim.ctl("badframe unknown cmd=0x0042")["ok"]);
    ASSERT_TRUE(e.recv(&f));
    EXPECT_EQ(get16(f, 4), 0x0042);
    EXPECT_EQ(get16(f, 2), 2) << "bad frames use the session's numbering";

    ASSERT_TRUE(sim.ctl("reset down=600")["ok"]);
    bool hup = false;
    EXPECT_FALSE(e.recv(&f, 2000, &hup));
    EXPECT_TRUE(hup) << "a reset hangs up the channel";
    Endpoint again;
    // This has to run before the restart ends, so it follows the hang-up directly; the loop below
    // then retries every 100 ms for up to 3 s.
    EXPECT_EQ(again.open(sim.endpoint(14)), 0) << "refused while the processor restarts";
    EXPECT_TRUE(vtest::wait_until([&] { return again.open(sim.endpoint(14)) == 1; }, 3000, 100));
    EXPECT_FALSE(sim.ctl("reset later")["ok"]);
}

TEST_F(Kelmsim, ControlClientPrintsOneJsonAnswer)
{
    std::string prog = SimServer::kelmsim_program();
    // The control client is expected in the same directory as kelmsim, so the program path must
    // contain a slash.
    std::string ctl = prog.substr(0, prog.rfind('/')) + "/kelmsimctl";
    std::string out;
    EXPECT_EQ(vtest::run({ctl, "-r", sim.root(), "ping"}, &out), 0);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test and leaves the changing pid open.
    EXPECT_EQ(out.rfind("{\"ok\":true,\"pid\":", 0), 0u) << out;
    // The kelmsim program also acts as a client through "ctl", here given the socket path instead
    // of the root. The status query below confirms that the command reached the running server.
    EXPECT_EQ(vtest::run({prog, "ctl", "-s", sim.root() + "/sim/kelmsim.ctl", "refuse", "5"}, &out), 0) << out;
    EXPECT_EQ(sim.ctl("status")["endpoints"][5]["refused"], true);
    EXPECT_EQ(vtest::run({ctl, "-r", sim.root(), "frobnicate"}, &out), 1);
    EXPECT_NE(out.find("unknown command"), std::string::npos) << out;
    // A server that cannot be reached gives exit status 1, the same as a rejected command.
    EXPECT_EQ(vtest::run({ctl, "-r", sim.root() + "/nowhere", "ping"}, &out), 1);
}

// A stand-in master that writes its PDUs in pieces and in both byte orders:
// kelmsim cuts the stream by the AgentX header and frames each PDU alone.
TEST(KelmsimUpstream, ReassemblesTheMastersStream)
{
    vtest::TempDir root("kup");
    std::string sock = root.path() + "/master.sock";
    std::string err;
    int lfd = kelmsim::unix_listen(sock, SOCK_STREAM, 4, &err);
    ASSERT_GE(lfd, 0) << err;
    // Clears the status flags, O_NONBLOCK among them, so that accept below blocks.
    fcntl(lfd, F_SETFL, 0);
    vtest::Proc p = vtest::Proc::spawn({SimServer::kelmsim_program(), "--root", root.path(), "--agentx", sock}, {},
                                       root.path() + "/kelmsim.out");
    ASSERT_TRUE(vtest::wait_for_path(root.path() + "/sim/kelmsim.ready"));
    Endpoint e;
    ASSERT_EQ(e.open(root.path() + "/vmfs/devices/char/vmkdriver/kelmio-d0ccb15"), 1);
    ASSERT_TRUE(e.send(hello(1)));
    Bytes r;
    ASSERT_TRUE(e.recv(&r));
    // The hello succeeds before accept is called, because a Unix stream connection completes as
    // soon as it enters the listen backlog.
    EXPECT_EQ(get32(r, 8), 0u);
    struct pollfd pf = {lfd, POLLIN, 0};
    ASSERT_EQ(poll(&pf, 1, 3000), 1) << "kelmsim connects on hello";
    int up = accept(lfd, nullptr, nullptr);
    ASSERT_GE(up, 0);

    // Host to master: exactly the PDU bytes.
    Bytes open = encode(open_pdu(1, oid("1.3.6.1.4.1.8072.9999"), "upstream"));
    ASSERT_TRUE(e.send(agentx_frame(1, open)));
    Bytes got(open.size());
    size_t have = 0;
    // A stream read may return part of the PDU, so reading goes on until its full length has
    // arrived.
    while (have < got.size()) {
        struct pollfd pu = {up, POLLIN, 0};
        ASSERT_EQ(poll(&pu, 1, 3000), 1);
        ssize_t n = read(up, got.data() + have, got.size() - have);
        ASSERT_GT(n, 0);
        have += (size_t)n;
    }
    EXPECT_EQ(got, open);

    // Master to host: a big-endian Response in three pieces, then two
    // little-endian PDUs and an oversized one in one write.
    Pdu resp = response_pdu(Pdu{}, oid("1.3.6.1.2.1.1.5.0"), "abc");
    Bytes be = encode(resp);
    // Flag 0x10 marks the PDU as big-endian. The payload length is rewritten to match, since the
    // stream cannot be cut correctly without it; the other fields keep their order, and the PDU is
    // expected to arrive byte for byte.
    be[2] |= 0x10;
    uint32_t len = (uint32_t)resp.payload.size();
    be[16] = (uint8_t)(len >> 24);
    be[17] = (uint8_t)(len >> 16);
    be[18] = (uint8_t)(len >> 8);
    be[19] = (uint8_t)len;
    size_t from = 0;
    // The cuts fall in awkward places: 7 splits the AgentX header and 19 leaves one byte of the
    // payload length field missing. The pause makes it likely that each piece is read separately.
    for (size_t cut : {size_t(7), size_t(19), be.size()}) {
        ASSERT_EQ(write(up, be.data() + from, cut - from), (ssize_t)(cut - from));
        from = cut;
        usleep(30000);
    }
    Pdu get;
    get.type = GET;
    get.payload = Bytes(16, 0);
    Bytes two = encode(get), huge;
    get.payload = Bytes(1500, 0);
    huge = encode(get);
    // The 1520-byte PDU sits between two small ones, so the Close after it arrives only if kelmsim
    // skips exactly the oversized bytes and stays aligned with the stream.
    two.insert(two.end(), huge.begin(), huge.end());
    Bytes last = encode(close_pdu(1, 9));
    two.insert(two.end(), last.begin(), last.end());
    ASSERT_EQ(write(up, two.data(), two.size()), (ssize_t)two.size());

    std::vector<Bytes> frames;
    while (frames.size() < 3 && e.recv(&r, 2000))
        frames.push_back(r);
    ASSERT_EQ(frames.size(), 3u) << "the oversized PDU is dropped";
    EXPECT_EQ(get16(frames[0], 4), 0x8094);
    EXPECT_EQ(Bytes(frames[0].begin() + 16, frames[0].end()), be);
    EXPECT_EQ(get16(frames[1], 4), 0x0094);
    EXPECT_EQ(frames[1].size(), 16u + 20 + 16);
    EXPECT_EQ(get16(frames[2], 4), 0x0094);
    EXPECT_EQ(Bytes(frames[2].begin() + 16, frames[2].end()), last);
    for (size_t i = 0; i < frames.size(); i++) {
        // The numbers run 1, 2, 3 without a gap, so the dropped PDU used none.
        EXPECT_EQ(get16(frames[i], 2), i + 1);
        EXPECT_EQ(get16(frames[i], 0), frames[i].size());
        EXPECT_EQ(get32(frames[i], 12), frames[i].size() - 16);
    }
    std::string journal = vtest::read_file(root.path() + "/sim/kelmsim.journal");
    EXPECT_NE(journal.find("\"ev\":\"upstream-error\""), std::string::npos);
    close(up);
    close(lfd);
}

// A root too long for sun_path, and a clean end on SIGTERM.
TEST(KelmsimProcess, ServesLongRootsAndStopsOnSigterm)
{
    vtest::TempDir base("klong");
    std::string root = base.path() + "/" + std::string(60, 'r') + "/" + std::string(40, 'o');
    vtest::mkdirs(root);
    vtest::Proc p = vtest::Proc::spawn({SimServer::kelmsim_program(), "--root", root}, {},
                                       base.path() + "/kelmsim.out");
    ASSERT_TRUE(vtest::wait_for_path(root + "/sim/kelmsim.ready")) << vtest::read_file(base.path() + "/kelmsim.out");
    std::string ep = root + "/vmfs/devices/char/vmkdriver/kelmio-d0ccb9";
    // Guards the premise: sun_path holds 108 bytes on Linux, and with a shorter path this test
    // would no longer exercise the long-root case.
    ASSERT_GT(ep.size(), 108u);
    Endpoint e;
    ASSERT_EQ(e.open(ep), 1);
    ASSERT_TRUE(e.send(hello(1)));
    Bytes r;
    ASSERT_TRUE(e.recv(&r));
    EXPECT_EQ(get16(r, 4), 0x8093);
    EXPECT_EQ(get32(r, 8), 0u) << "without a master the hello is still accepted";

    int st = p.stop(SIGTERM);
    // A process killed by SIGTERM would fail here; exiting normally with status 0 shows that the
    // signal was handled. The checks that follow confirm that the endpoint and ready file were
    // removed and that the journal ends with the stop entry.
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 0);
    EXPECT_FALSE(vtest::file_exists(ep));
    EXPECT_FALSE(vtest::file_exists(root + "/sim/kelmsim.ready"));
    auto lines = vtest::split_lines(vtest::read_file(root + "/sim/kelmsim.journal"));
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("\"ev\":\"stop\""), std::string::npos);
}
