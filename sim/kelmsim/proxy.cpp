// Service 13, the proxy daemon's session: its hello (0x0093, refused while
// service 13 is switched off, so that the host falls back to service 0), the
// reverse hello / connect / bye (0x0193), processor notifications to the host
// (0x0194), the acks of log texts (0x8095) and shutdown requests (0x0195 /
// 0x8195) with reboot, power-off, delay and abort.
#include "services.h"

#include <algorithm>
#include <cstring>

namespace kelmsim {

namespace {

// A reply code is the request's code with bit 0x8000 set: 0x0093 is answered by 0x8093, 0x0193 by
// 0x8193.
constexpr uint16_t CMD_HELLO_R = 0x8093;
constexpr uint16_t CMD_REV_R = 0x8193;
constexpr uint16_t CMD_REV_NOTIFY = 0x0194;
constexpr uint16_t CMD_SHUTDOWN = 0x0195;
constexpr size_t kRevReply = 4084;
constexpr uint8_t AGENTX_NOTIFY = 12;
const char *const kResetTrap = "1.3.6.1.4.1.232.0.6061";

// State of the proxy service, by endpoint.
struct ProxyState {
    bool off = false;                 // service 13 refuses its hello
    // Set by op 3 of proxy_rev and cleared by ops 1 and 2; ctl_notify sends nothing while it is
    // false.
    bool connected[kEndpoints] = {};  // reverse hello and connect done
    int next_request = 1;
    struct Request {
        int id;
        int ep;
        // Sequence number of the request frame; the ack must carry the next one.
        uint16_t seqno;
        std::string state; // pending, acked, bad-ack
    };
    // Kept in sending order, which the matching of acks relies on. Answered requests stay, so that
    // "shutdowns" can list them.
    std::vector<Request> shutdowns;
} state;

// Appends an OID in AgentX form: count, prefix, two zero bytes, then one 32-bit word for each
// sub-identifier. For example 1.3.6.1.2.1.1.3.0 shrinks to prefix 2 and the four words 1, 1, 3, 0,
// which makes 20 bytes.
void put_oid(Bytes &b, const std::vector<uint32_t> &oid)
{
    std::vector<uint32_t> sub = oid;
    uint8_t prefix = 0;
    // The prefix stands for a leading 1.3.6.1.N. It has one byte and 0 means no prefix, so N must
    // be 1 to 255; other OIDs are written in full.
    if (sub.size() >= 5 && sub[0] == 1 && sub[1] == 3 && sub[2] == 6 && sub[3] == 1 && sub[4] > 0 && sub[4] < 256) {
        prefix = (uint8_t)sub[4];
        sub.erase(sub.begin(), sub.begin() + 5);
    }
    b.push_back((uint8_t)sub.size());
    b.push_back(prefix);
    b.push_back(0);
    b.push_back(0);
    for (uint32_t s : sub) {
        uint8_t w[4];
        put32(w, s);
        b.insert(b.end(), w, w + 4);
    }
}

// Reads a dotted OID, with or without a leading dot. The digit test comes before parse_long
// because that would also take signs and hex. An empty text or an empty part, as in "1..3", fails.
bool parse_oid(const std::string &text, std::vector<uint32_t> *out)
{
    out->clear();
    size_t i = text[0] == '.' ? 1 : 0;
    while (i < text.size()) {
        size_t dot = text.find('.', i);
        std::string part = text.substr(i, dot == std::string::npos ? std::string::npos : dot - i);
        long v;
        if (part.empty() || part.find_first_not_of("0123456789") != std::string::npos || !parse_long(part, &v) ||
            v > 0xFFFFFFFFL)
            return false;
        out->push_back((uint32_t)v);
        if (dot == std::string::npos)
            break;
        i = dot + 1;
    }
    // The upper limit also keeps the count within the single byte put_oid has for it.
    return out->size() >= 2 && out->size() <= 128;
}

void put_u32(Bytes &b, uint32_t v)
{
    uint8_t w[4];
    put32(w, v);
    b.insert(b.end(), w, w + 4);
}

// Writes the unpadded length, then the data, then zeros up to a multiple of four: "abc" takes 4 +
// 3 + 1 bytes. The padding is measured on the whole buffer, so B must already be aligned; every
// piece written here keeps it so.
void put_octets(Bytes &b, const Bytes &data)
{
    put_u32(b, (uint32_t)data.size());
    b.insert(b.end(), data.begin(), data.end());
    while (b.size() % 4)
        b.push_back(0);
}

// One binding "TYPE:OID=VALUE" (TYPE int, counter, gauge, ticks, str, ip,
// oid, null, c64); false on bad text.
bool put_binding(Bytes &b, const std::string &text, std::string *err)
{
    // The first colon and the first equals sign split the text, so a string value may contain
    // both. Without an equals sign the name runs to the end and the value is empty, which suits
    // "null:OID".
    auto colon = text.find(':');
    auto eq = text.find('=');
    std::string type = text.substr(0, colon);
    std::string name = colon == std::string::npos ? "" : text.substr(colon + 1, eq == std::string::npos ? eq : eq - colon - 1);
    std::string value = eq == std::string::npos ? "" : text.substr(eq + 1);
    std::vector<uint32_t> oid;
    if (colon == std::string::npos || !parse_oid(name, &oid)) {
        *err = "bad binding: " + text;
        return false;
    }
    static const struct {
        const char *name;
        uint16_t code;
    } kTypes[] = {{"int", 2}, {"str", 4}, {"null", 5}, {"oid", 6}, {"ip", 64}, {"counter", 65},
                  {"gauge", 66}, {"ticks", 67}, {"c64", 70}};
    // No entry of the table has code 0, so it can mark an unknown type.
    uint16_t code = 0;
    for (auto &t : kTypes)
        if (type == t.name)
            code = t.code;
    if (!code) {
        *err = "bad binding type: " + type;
        return false;
    }
    // The type fills the first two bytes and the other two stay zero. From here on B grows, so
    // after a later failure it holds half a binding and the caller must drop it, as ctl_notify
    // does by giving up.
    uint8_t h[4] = {};
    put16(h, code);
    b.insert(b.end(), h, h + 4);
    put_oid(b, oid);
    long v = 0;
    switch (code) {
    case 2: case 65: case 66: case 67:
        if (!parse_long(value, &v)) {
            *err = "bad number: " + text;
            return false;
        }
        // Only the low 32 bits are sent: -1 becomes 0xFFFFFFFF.
        put_u32(b, (uint32_t)v);
        break;
    case 70:
        if (!parse_long(value, &v)) {
            *err = "bad number: " + text;
            return false;
        }
        // The low word goes first: 4294967298 is sent as 2, then 1.
        put_u32(b, (uint32_t)v);
        put_u32(b, (uint32_t)((unsigned long)v >> 32));
        break;
    case 4:
        put_octets(b, Bytes(value.begin(), value.end()));
        break;
    case 64: {
        uint8_t a[4];
        if (!parse_ipv4(value, a)) {
            *err = "bad address: " + text;
            return false;
        }
        // AgentX carries an address as an octet string of length 4, so it takes 8 bytes.
        put_octets(b, Bytes(a, a + 4));
        break;
    }
    case 6: {
        std::vector<uint32_t> o;
        if (!parse_oid(value, &o)) {
            *err = "bad OID value: " + text;
            return false;
        }
        put_oid(b, o);
        break;
    }
    // Only null gets here; it has no value bytes, and text after the equals sign is ignored.
    default:
        break;
    }
    return true;
}

} // namespace

void proxy_hello(Sim &sim, Client &c, const uint8_t *p, size_t n, Rec &r)
{
    // Only op 1 is refused. Other ops, and frames too short to hold one, still reach on_hello, so
    // a session opened earlier can say goodbye while the service is off.
    if (state.off && n >= 12 && le16(p + 8) == 1) {
        r.note("service 13 is off: hello refused");
        Bytes rep(12, 0);
        put16(&rep[0], 12);
        put16(&rep[4], CMD_HELLO_R);
        put32(&rep[8], 1);
        sim.reply(c, std::move(rep), "hello");
        return;
    }
    on_hello(sim, c, p, n, r);
    if (n >= 12 && le16(p + 8) == 1)
        c.max_pdu = kMaxProxyPdu;
}

void proxy_rev(Sim &sim, Client &c, const uint8_t *p, size_t n, Rec &r)
{
    // Both the stated and the received length must be 16, which also covers the read of the op at
    // offset 8. An error here ends the session without a reply.
    if (le16(p) != 16 || n != 16) {
        r.error("reverse hello of " + std::to_string(le16(p)) + " bytes in " + std::to_string(n));
        return;
    }
    if (le16(p + 2) != 0)
        r.note("reverse hello with seqno " + std::to_string(le16(p + 2)));
    uint16_t op = le16(p + 8);
    Bytes rep = reply_frame(p, kRevReply);
    put16(&rep[2], 0); // ends the host's series of waits at once; "more" 0
    put16(&rep[4], CMD_REV_R);
    // The expected order is 1 (hello), 3 (connect), 2 (bye). Hello starts afresh: it closes the
    // old AgentX connection, zeroes both sequence numbers and takes over as active endpoint, but
    // notifications wait for the connect.
    if (op == 1) {
        sim.close_upstream(c);
        c.session = true;
        c.rx_seq = c.tx_seq = 0;
        sim.active_ep = c.ep;
        state.connected[c.ep] = false;
    } else if (op == 3) {
        if (!c.session) {
            r.note("connect before the reverse hello");
            // A refused op is still answered, with 1 in the errcode word.
            put32(&rep[8], 1);
        } else {
            state.connected[c.ep] = true;
        }
    } else if (op == 2) {
        c.session = false;
        state.connected[c.ep] = false;
        // Another endpoint may have become the active one since, and its claim must survive this
        // bye.
        if (sim.active_ep == c.ep)
            sim.active_ep = -1;
    } else {
        r.note("unknown reverse op " + std::to_string(op));
        put32(&rep[8], 1);
    }
    sim.reply(c, std::move(rep), "rev");
}

// Handler for codes that make sense in one direction only; a host that sends one gets its session
// ended.
void proxy_outbound(Sim &, Client &, const uint8_t *p, size_t, Rec &r)
{
    r.error(hex4(le16(p + 4)) + " is sent by the processor only");
}

void proxy_log_ack(Sim &sim, Client &c, const uint8_t *p, size_t n, Rec &r) { ack_event(sim, c, p, n, r, 0); }

void proxy_shutdown_ack(Sim &sim, Client &c, const uint8_t *p, size_t n, Rec &r)
{
    (void)sim;
    uint16_t seq = le16(p + 2);
    // The ack names no request, so it is taken for the oldest pending one of this endpoint.
    auto it = std::find_if(state.shutdowns.begin(), state.shutdowns.end(),
                           [&](const ProxyState::Request &q) { return q.ep == c.ep && q.state == "pending"; });
    if (it == state.shutdowns.end()) {
        r.note("shutdown ack without a pending request");
        return;
    }
    std::string bad;
    // The length is tested first because the errcode lies in the last four of the 12 bytes. The
    // cast lets the sequence number wrap: a request of 65535 expects an ack of 0.
    if (le16(p) != 12 || n != 12)
        bad = "shutdown ack of " + std::to_string(le16(p)) + " bytes in " + std::to_string(n);
    else if (le32(p + 8) != 0)
        bad = "shutdown ack with errcode " + std::to_string(le32(p + 8));
    else if (seq != (uint16_t)(it->seqno + 1))
        bad = "shutdown ack seqno " + std::to_string(seq) + " for a request of " + std::to_string(it->seqno);
    if (!bad.empty())
        r.note(bad);
    // A bad ack settles the request too, so the next ack is matched with the next request.
    it->state = bad.empty() ? "acked" : "bad-ack";
    r.j["request"] = it->id;
}

void rev_fields(const uint8_t *p, size_t n, Rec &r)
{
    if (n >= 12) {
        // Op and errcode share offset 8: a request has the op there, a reply the 32-bit errcode,
        // so replies are journalled with both readings.
        r.j["op"] = le16(p + 8);
        if (le16(p + 4) & 0x8000)
            r.j["errcode"] = le32(p + 8);
    }
}

void shutdown_fields(const uint8_t *p, size_t n, Rec &r)
{
    if (n >= 16 && le16(p + 4) == CMD_SHUTDOWN) {
        r.j["action"] = le32(p + 8);
        r.j["delay"] = le32(p + 12);
        const char *text = (const char *)p + 16;
        // The text may come without a closing NUL, so the search stops at the end of the frame.
        r.j["reason"] = std::string(text, strnlen(text, n - 16));
    }
}

// "proxy13 on|off": service 13 answers its hello, or refuses it.
json ctl_proxy13(Sim &, const CtlArgs &a)
{
    if (a.w.size() != 2 || (a.w[1] != "on" && a.w[1] != "off"))
        return fail("proxy13 on|off");
    // This is looked at only when a hello arrives; sessions already open go on.
    state.off = a.w[1] == "off";
    return ok();
}

// "notify [ep=N] trap=OID|reset [uptime=N] [TYPE:OID=VALUE ...]"
json ctl_notify(Sim &sim, const CtlArgs &a)
{
    int ep = pick_ep(sim, a, 1);
    // The range is tested before EP is used as an index.
    if (ep < 0 || ep >= kEndpoints || !sim.clients[ep] || !state.connected[ep])
        return fail("no connected reverse session on the endpoint");
    std::string trap, v;
    long uptime = 0;
    Bytes vbs;
    std::string err;
    // Bindings collect in VBS in the order given. They are kept apart because two others must come
    // before them, and the trap may be named after them.
    for (size_t i = 1; i < a.w.size(); i++) {
        const std::string &w = a.w[i];
        if (w == "reset")
            trap = kResetTrap;
        else if (w.compare(0, 5, "trap=") == 0)
            trap = w.substr(5);
        else if (w.compare(0, 7, "uptime=") == 0) {
            if (!parse_long(w.substr(7), &uptime))
                return fail("bad uptime");
        } else if (w.compare(0, 3, "ep=") == 0)
            continue;
        else if (!put_binding(vbs, w, &err))
            return fail(err);
    }
    if (trap.empty())
        return fail("notify needs trap=OID or reset");
    // SNMP wants sysUpTime.0 and snmpTrapOID.0 as the first two bindings of a notification. This
    // is also where a malformed trap OID is found.
    Bytes payload;
    if (!put_binding(payload, "ticks:1.3.6.1.2.1.1.3.0=" + std::to_string(uptime), &err) ||
        !put_binding(payload, "oid:1.3.6.1.6.3.1.1.4.1.0=" + trap, &err))
        return fail(err);
    payload.insert(payload.end(), vbs.begin(), vbs.end());
    // The AgentX header has 20 bytes: version, type, flags, then session, transaction and packet
    // ids, and at 16 the payload length without the header. Flags of 0 mean little-endian numbers
    // and no context string.
    Bytes pdu(20, 0);
    pdu[0] = 1;
    pdu[1] = AGENTX_NOTIFY;
    put32(&pdu[12], (uint32_t)sim.next_event);
    put32(&pdu[16], (uint32_t)payload.size());
    pdu.insert(pdu.end(), payload.begin(), payload.end());
    if (pdu.size() > 4080)
        return fail("notification too long");
    Client &c = *sim.clients[ep];
    // The body starts at offset 16, after the frame header and two words, the second of which
    // holds the PDU's length.
    Bytes f = session_frame(c, CMD_REV_NOTIFY, pdu.size());
    put16(&f[6], 13);
    put32(&f[12], (uint32_t)pdu.size());
    memcpy(&f[16], pdu.data(), pdu.size());
    // Queued directly and not through reply(), so injected reply faults leave it alone.
    sim.queue(c, std::move(f));
    json j = ok();
    j["ep"] = ep;
    j["bytes"] = pdu.size();
    return j;
}

// "shutdown reboot|poweroff|abort|action=N [delay=S] [ep=N] [reason=TEXT...]"
json ctl_shutdown(Sim &sim, const CtlArgs &a)
{
    if (a.w.size() < 2)
        return fail("shutdown reboot|poweroff|abort|action=N [delay=S] [ep=N] [reason=TEXT]");
    // "action=N" sends any number as it is, so a host can be tried with actions that have no name
    // here.
    long action;
    if (a.w[1] == "reboot")
        action = 1;
    else if (a.w[1] == "poweroff")
        action = 0;
    else if (a.w[1] == "abort")
        action = 2;
    else if (a.w[1].compare(0, 7, "action=") != 0 || !parse_long(a.w[1].substr(7), &action))
        return fail("bad action: " + a.w[1]);
    long delay = 0;
    std::string v;
    if (a.find("delay", 2, &v) && !parse_long(v, &delay))
        return fail("bad delay");
    int ep = pick_ep(sim, a, 2);
    if (ep < 0 || ep >= kEndpoints || !sim.clients[ep] || !sim.clients[ep]->session)
        return fail("no session on the endpoint");
    // The reason comes from the raw line and not from the split words, so its spaces survive. It
    // has to be last, since everything after "reason=" belongs to it: "reason=fan failed" gives
    // "fan failed".
    auto at = a.line.find("reason=");
    std::string reason = at == std::string::npos ? "" : a.line.substr(at + 7);
    // The 17 bytes are the 16 before the text and one for its closing NUL, so the longest reason
    // is 8175 bytes.
    if (reason.size() > kMaxMsg - 17)
        return fail("reason too long");
    Client &c = *sim.clients[ep];
    Bytes f = session_frame(c, CMD_SHUTDOWN, reason.size() + 1);
    put16(&f[6], 13);
    put32(&f[8], (uint32_t)action);
    put32(&f[12], (uint32_t)delay);
    memcpy(&f[16], reason.data(), reason.size());
    // After session_frame, c.tx_seq is the number of this frame, the one proxy_shutdown_ack
    // compares the ack with.
    state.shutdowns.push_back({state.next_request++, ep, c.tx_seq, "pending"});
    sim.queue(c, std::move(f));
    json j = ok();
    j["id"] = state.shutdowns.back().id;
    j["ep"] = ep;
    return j;
}

// "shutdowns": the shutdown requests sent, with their ack state.
json ctl_shutdowns(Sim &, const CtlArgs &)
{
    json list = json::array();
    // A state changes only when an ack comes in, so a request the host never answers is listed as
    // pending.
    for (auto &q : state.shutdowns)
        list.push_back({{"id", q.id}, {"ep", q.ep}, {"seqno", q.seqno}, {"state", q.state}});
    json j = ok();
    j["shutdowns"] = list;
    return j;
}

} // namespace kelmsim
