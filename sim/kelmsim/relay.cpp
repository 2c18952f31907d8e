// Service 0, the channel session: hello/goodbye (0x0093), AgentX PDUs relayed
// to and from the master (0x0094/0x8094), injected events (0x0095) and their
// acknowledgements (0x8095).
#include "services.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/socket.h>

namespace kelmsim {

namespace {

constexpr uint16_t CMD_HELLO_R = 0x8093;
constexpr uint16_t CMD_AGENTX = 0x0094, CMD_AGENTX_R = 0x8094;
constexpr uint16_t CMD_EVENT = 0x0095;
constexpr uint8_t AGENTX_RESPONSE = 18;
constexpr uint8_t AGENTX_NBO = 0x10;
constexpr size_t kAgentxHeader = 20;
constexpr uint32_t kMaxUpstreamPayload = 65536;

// Byte 2 of the header picks the byte order of the length in bytes 16 to 19, so 00 00 00 08 with
// the flag and 08 00 00 00 without it both mean 8. The caller must hold a full 20-byte header.
uint32_t agentx_payload_len(const uint8_t *h)
{
    if (h[2] & AGENTX_NBO)
        return ((uint32_t)h[16] << 24) | ((uint32_t)h[17] << 16) | ((uint32_t)h[18] << 8) | h[19];
    return le32(h + 16);
}

// A gap is noted but the number received is adopted, so one jump gives one note. With rx_seq 5, a
// frame numbered 8 is reported as "8 where 6 was due" and the next one due is 9.
void check_seq(Client &c, uint16_t seq, Rec &r)
{
    // The cast wraps the 16-bit counter: after 65535 the number due is 0.
    uint16_t want = (uint16_t)(c.rx_seq + 1);
    if (seq != want)
        r.note("seqno " + std::to_string(seq) + " where " + std::to_string(want) + " was due");
    c.rx_seq = seq;
}

} // namespace

// Takes the next number from tx_seq at once, so call it when the frame is certain to be handed on,
// and in sending order. Bytes 6 and 7 stay zero, which is service 0; callers fill bytes 8 to 15 as
// their command needs.
Bytes session_frame(Client &c, uint16_t cmd, size_t body)
{
    Bytes f(16 + body, 0);
    put16(&f[0], (uint16_t)f.size());
    put16(&f[2], ++c.tx_seq);
    put16(&f[4], cmd);
    return f;
}

void hello_fields(const uint8_t *p, size_t n, Rec &r)
{
    // frame_rec calls this before the handler has checked anything beyond the 8-byte header, so
    // the length is tested here as well.
    if (n >= 12) {
        r.j["op"] = le16(p + 8);
        r.j["flags"] = le16(p + 10);
    }
}

void agentx_fields(const uint8_t *p, size_t n, Rec &r)
{
    if (n >= 16 + kAgentxHeader)
        r.j["pdu"] = p[17];
}

void on_hello(Sim &sim, Client &c, const uint8_t *p, size_t n, Rec &r)
{
    // dispatch has already made sure that pktsize is at most n, so once pktsize is 12 the reads up
    // to byte 11 stay inside the message. An error recorded here makes on_client drop the
    // endpoint.
    uint16_t pktsize = le16(p);
    if (pktsize != 12) {
        r.error("hello of " + std::to_string(pktsize) + " bytes");
        return;
    }
    if (n != 12)
        r.note("hello message of " + std::to_string(n) + " bytes");
    if (le16(p + 2) != 0)
        r.note("hello with seqno " + std::to_string(le16(p + 2)));
    uint16_t op = le16(p + 8);
    Bytes rep(12, 0);
    put16(&rep[0], 12);
    put16(&rep[4], CMD_HELLO_R);
    const char *scope = "hello";
    if (op == 1) {
        // A repeated hello starts over: the old master connection and its half-read PDU go before
        // a new one is opened.
        sim.close_upstream(c);
        c.session = true;
        c.max_pdu = kMaxPdu;
        // Since session_frame increments before use, the first frame sent after hello is number 1,
        // and 1 is also due from the host.
        c.rx_seq = c.tx_seq = 0;
        sim.active_ep = c.ep;
        // A master that can't be reached sets the status word to 1 but leaves the session open;
        // on_agentx tries to connect again at the next PDU. With no master configured the status
        // stays 0.
        if (!sim.cfg.agentx.empty() && !sim.connect_upstream(c, &r))
            put32(&rep[8], 1);
    } else if (op == 2) {
        scope = "bye";
        sim.close_upstream(c);
        c.session = false;
        // Another endpoint may have said hello since; its claim to be the latest session must
        // survive this goodbye.
        if (sim.active_ep == c.ep)
            sim.active_ep = -1;
    } else {
        r.note("unknown hello op " + std::to_string(op));
        put32(&rep[8], 1);
    }
    sim.reply(c, std::move(rep), scope);
}

void on_agentx(Sim &sim, Client &c, const uint8_t *p, size_t n, Rec &r)
{
    uint16_t pktsize = le16(p), cmd = le16(p + 4);
    // At least 36 bytes are needed, the frame header plus the AgentX header, before the PDU's type
    // and length fields may be read.
    if (pktsize < 16 + kAgentxHeader) {
        r.error("AgentX frame of " + std::to_string(pktsize) + " bytes");
        return;
    }
    // The order of the tests below counts: len is known to fit before it is subtracted, so the
    // unsigned difference can't wrap. A PDU of 28 bytes passes with a pktsize from 44 to 59 and
    // fails with 60.
    uint32_t len = le32(p + 12);
    // The frame may be padded with up to 15 zero bytes to a multiple of 16.
    if (len > (uint32_t)pktsize - 16 || (uint32_t)pktsize - 16 - len >= 16 || len > c.max_pdu) {
        r.error("AgentX length " + std::to_string(len) + " in a frame of " + std::to_string(pktsize));
        return;
    }
    const uint8_t *pdu = p + 16;
    uint32_t plen = agentx_payload_len(pdu);
    // The sum is taken in 64 bits because a payload length close to 2^32 would wrap to a small
    // number and could match len. Equality also means that the frame holds exactly one PDU.
    if (pdu[0] != 1 || (uint64_t)plen + kAgentxHeader != len) {
        r.error("AgentX PDU of version " + std::to_string(pdu[0]) + " with payload " + std::to_string(plen) +
                " in " + std::to_string(len) + " bytes");
        return;
    }
    if (!c.session) {
        r.error("AgentX frame outside a session");
        return;
    }
    if (n != pktsize)
        r.note("frame message of " + std::to_string(n) + " bytes");
    if (le32(p + 8) != 0)
        r.note("reserved word " + std::to_string(le32(p + 8)));
    bool response = pdu[1] == AGENTX_RESPONSE;
    if (response != (cmd == CMD_AGENTX_R))
        r.note("PDU type " + std::to_string(pdu[1]) + " in a " + hex4(cmd) + " frame");
    // The counter moves once the frame has passed the checks that end the session, and it moves
    // even if the PDU is then dropped for want of a master.
    check_seq(c, le16(p + 2), r);
    // This is also how the relay recovers after the master hangs up: on_upstream leaves c.up at
    // -1, and the host's next PDU opens a new connection.
    if (c.up < 0 && !sim.connect_upstream(c, &r)) {
        r.note("PDU dropped: no AgentX master");
        return;
    }
    const uint8_t *q = pdu;
    // Counting len, not pktsize, keeps the frame's padding out of the stream to the master.
    size_t left = len;
    while (left > 0) {
        ssize_t w = send(c.up, q, left, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR)
            continue;
        // Part of the PDU may already be sent, and the master would take the next PDU for the rest
        // of it, so the connection is given up.
        if (w <= 0) {
            r.note(std::string("upstream write failed: ") + strerror(errno));
            sim.close_upstream(c);
            return;
        }
        q += w;
        left -= (size_t)w;
    }
}

// The master's side is a byte stream, so one read may hold several PDUs or a piece of one. Bytes
// gather in upbuf, whole PDUs are cut off the front, and an incomplete tail waits for the next
// call.
void relay_upstream(Sim &sim, Client &c, const uint8_t *p, size_t n)
{
    c.upbuf.insert(c.upbuf.end(), p, p + n);
    size_t used = 0;
    while (c.upbuf.size() - used >= kAgentxHeader) {
        const uint8_t *h = c.upbuf.data() + used;
        uint32_t plen = agentx_payload_len(h);
        // Tested before waiting for the whole PDU, so a wild length can't make upbuf grow without
        // end. No later PDU boundary can be trusted after it, hence the close, which also empties
        // upbuf and forces the return.
        if (plen > kMaxUpstreamPayload) {
            sim.journal_event("upstream-error", c.ep, "AgentX payload of " + std::to_string(plen));
            sim.close_upstream(c);
            return;
        }
        size_t total = kAgentxHeader + plen;
        if (c.upbuf.size() - used < total)
            break;
        // The boundary is known here, so an oversized PDU is skipped and the stream goes on. The
        // frame is built in the other branch, so a skipped PDU uses up no sequence number.
        if (total > c.max_pdu) {
            sim.journal_event("upstream-error", c.ep, "PDU of " + std::to_string(total) + " bytes dropped");
        } else if (c.session) {
            Bytes f = session_frame(c, h[1] == AGENTX_RESPONSE ? CMD_AGENTX_R : CMD_AGENTX, total);
            put32(&f[12], (uint32_t)total);
            memcpy(&f[16], h, total);
            sim.reply(c, std::move(f), "agentx");
        }
        used += total;
    }
    c.upbuf.erase(c.upbuf.begin(), c.upbuf.begin() + (long)used);
}

void on_event_ack(Sim &sim, Client &c, const uint8_t *p, size_t n, Rec &r) { ack_event(sim, c, p, n, r, 1); }

void ack_event(Sim &sim, Client &c, const uint8_t *p, size_t n, Rec &r, uint16_t step)
{
    uint16_t pktsize = le16(p);
    // The ack carries no event id. Events are appended as they are sent, so the first pending one
    // of this endpoint is the oldest.
    auto ev = std::find_if(sim.events.begin(), sim.events.end(),
                           [&](const Event &e) { return e.ep == c.ep && e.state == "pending"; });
    std::string bad;
    // The order guards the reads: bytes 8 to 15 are looked at once both sizes are known to be 16.
    if (pktsize != 16 || n != 16)
        bad = "ack of " + std::to_string(pktsize) + " bytes in " + std::to_string(n);
    else if (le32(p + 8) != 0 || le32(p + 12) != 0)
        bad = "ack with errcode " + std::to_string(le32(p + 8)) + " eventno " + std::to_string(le32(p + 12));
    if (pktsize < 16) {
        r.error(bad);
        return;
    }
    // With 7 as the last number, step 1 expects 8 and leaves rx_seq at 8; step 0 expects 7 and
    // also leaves 8. Either way the next frame due is 9. The counter follows the received number
    // even when the ack is bad.
    uint16_t before = c.rx_seq, seq = le16(p + 2);
    if (seq != (uint16_t)(before + step) && bad.empty())
        bad = "ack seqno " + std::to_string(seq) + " after " + std::to_string(before);
    // The host's next frame is numbered one past the last number it used.
    c.rx_seq = (uint16_t)(seq + 1 - step);
    if (!bad.empty())
        r.note(bad);
    if (ev == sim.events.end()) {
        r.note("ack without a pending event");
        return;
    }
    ev->state = bad.empty() ? "acked" : "bad-ack";
    ev->note = bad;
    r.j["event"] = ev->id;
}

// "event [ep=N] TEXT": TEXT is sent exactly as given.
json ctl_event(Sim &sim, const CtlArgs &a)
{
    std::string text = a.rest();
    int ep = sim.active_ep;
    if (text.compare(0, 3, "ep=") == 0) {
        auto sp = text.find(' ');
        // "ep=2 link down" sends "link down" to endpoint 2, and "ep=2" alone sends an empty text.
        // A text that itself starts with "ep=" needs the endpoint given in front of it.
        long x;
        if (!parse_long(text.substr(3, sp == std::string::npos ? std::string::npos : sp - 3), &x))
            return fail("bad ep");
        ep = (int)x;
        text = sp == std::string::npos ? "" : text.substr(sp + 1);
    }
    if (ep < 0 || ep >= kEndpoints || !sim.clients[ep] || !sim.clients[ep]->session)
        return fail("no session on the endpoint");
    if (text.size() > kMaxMsg - 16)
        return fail("text too long");
    Client &c = *sim.clients[ep];
    Bytes f = session_frame(c, CMD_EVENT, text.size());
    put16(&f[8], (uint16_t)text.size());
    memcpy(&f[16], text.data(), text.size());
    Event e;
    e.id = sim.next_event++;
    e.ep = ep;
    e.text = text;
    // session_frame has just advanced tx_seq, so this is the number the event's frame carries.
    e.seqno = c.tx_seq;
    sim.events.push_back(e);
    // Queued directly and not through reply, so injected faults don't touch events.
    sim.queue(c, std::move(f));
    json j = ok();
    j["id"] = e.id;
    j["ep"] = ep;
    return j;
}

// "badframe oversize|unknown [ep=N] [cmd=C]": a frame the host must reject.
json ctl_badframe(Sim &sim, const CtlArgs &a)
{
    if (a.w.size() < 2 || (a.w[1] != "oversize" && a.w[1] != "unknown"))
        return fail("badframe oversize|unknown");
    int ep = pick_ep(sim, a, 2);
    long cmd = 0x0077;
    std::string v;
    if (a.find("cmd", 2, &v) && !parse_long(v, &cmd))
        return fail("bad cmd");
    if (ep < 0 || ep >= kEndpoints || !sim.clients[ep])
        return fail("no client on the endpoint");
    // Unlike ctl_event, this needs a connected client but no open session.
    Client &c = *sim.clients[ep];
    Bytes f;
    if (a.w[1] == "oversize") {
        // An AgentX frame announcing more bytes than it carries.
        f = session_frame(c, CMD_AGENTX, kAgentxHeader);
        // The three lengths agree with one another, 100 for the frame, 84 for the PDU and 64 for
        // its payload, but 36 bytes are sent.
        put16(&f[0], (uint16_t)(f.size() + 64));
        put32(&f[12], kAgentxHeader + 64);
        f[16] = 1;
        f[17] = 13; // Ping
        put32(&f[16 + 16], 64);
    } else {
        f = session_frame(c, (uint16_t)cmd, 0);
    }
    sim.queue(c, std::move(f));
    json j = ok();
    j["ep"] = ep;
    return j;
}

} // namespace kelmsim
