/*
 * Encodes and decodes little-endian channel frames and the AgentX PDUs inside them, and exchanges
 * them as whole messages over a SOCK_SEQPACKET socket. A PDU is filled in by one of the builders,
 * turned into bytes by encode, wrapped by agentx_frame and sent with Endpoint::send. In the other
 * direction decode takes the PDU from offset 16 of a received frame, and first_binding,
 * first_range or response_error read its payload. The payload builders append by writing at
 * b.size(), so their calls must stay in wire order.
 */
#include "chan_peer.h"

#include "wire.h"

#include <cerrno>
#include <cstring>
#include <sstream>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace chanpeer {

// A field that does not fit in the buffer reads as 0, so a caller that must tell missing from zero
// checks the size itself, as response_error does.
uint16_t get16(const Bytes &b, size_t off) { return off + 2 <= b.size() ? (uint16_t)(b[off] | (b[off + 1] << 8)) : 0; }

uint32_t get32(const Bytes &b, size_t off)
{
    if (off + 4 > b.size())
        return 0;
    return (uint32_t)b[off] | ((uint32_t)b[off + 1] << 8) | ((uint32_t)b[off + 2] << 16) |
           ((uint32_t)b[off + 3] << 24);
}

// Grows the buffer with zeros when needed, so an offset of b.size() appends while a smaller one
// overwrites in place.
void set16(Bytes &b, size_t off, uint16_t v)
{
    if (b.size() < off + 2)
        b.resize(off + 2);
    b[off] = (uint8_t)v;
    b[off + 1] = (uint8_t)(v >> 8);
}

void set32(Bytes &b, size_t off, uint32_t v)
{
    if (b.size() < off + 4)
        b.resize(off + 4);
    for (int i = 0; i < 4; i++)
        b[off + i] = (uint8_t)(v >> (8 * i));
}

Bytes frame(uint16_t seqno, uint16_t cmd, uint16_t svc, const Bytes &body)
{
    Bytes f(8);
    f.insert(f.end(), body.begin(), body.end());
    // The length includes the 8 header bytes: a 4-byte hello body gives 12. It has 16 bits, so a
    // body may hold at most 65527 bytes.
    set16(f, 0, (uint16_t)f.size());
    set16(f, 2, seqno);
    set16(f, 4, cmd);
    set16(f, 6, svc);
    return f;
}

Bytes hello(uint16_t op, uint16_t flags)
{
    Bytes body(4);
    set16(body, 0, op);
    set16(body, 2, flags);
    return frame(0, 0x0093, 0, body);
}

Bytes agentx_frame(uint16_t seqno, const Bytes &pdu)
{
    Bytes body(8);
    // The first four body bytes stay zero and the PDU length follows them, which puts the PDU
    // itself at byte 16 of the frame.
    set32(body, 4, (uint32_t)pdu.size());
    body.insert(body.end(), pdu.begin(), pdu.end());
    // The command follows the PDU's type byte; the size test keeps an empty or one-byte PDU from
    // being indexed past its end.
    return frame(seqno, pdu.size() > 1 && pdu[1] == RESPONSE ? 0x8094 : 0x0094, 0, body);
}

// ---- Endpoint ------------------------------------------------------------------

Endpoint::~Endpoint() { close(); }

int Endpoint::open(const std::string &path)
{
    close();
    fd_ = kelmsim::unix_connect(path, SOCK_SEQPACKET, nullptr);
    if (fd_ < 0)
        return -1;
    Bytes b;
    bool hup = false;
    // The grant is a message of exactly one byte; a time-out, a hang-up or any other size counts
    // as failure.
    if (!recv(&b, 3000, &hup) || b.size() != 1) {
        close();
        return -1;
    }
    // A refused connection is closed here too, so fd_ stays open only when 1 is returned.
    if (b[0] != 1) {
        close();
        return 0;
    }
    return 1;
}

void Endpoint::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    // Forgetting the descriptor lets close run again, from open or the destructor, without closing
    // a number the system has since reused.
    fd_ = -1;
}

bool Endpoint::send(const Bytes &msg)
{
    // MSG_NOSIGNAL turns a write to a closed peer into a false return instead of a SIGPIPE that
    // would end the test process.
    return fd_ >= 0 && ::send(fd_, msg.data(), msg.size(), MSG_NOSIGNAL) == (ssize_t)msg.size();
}

bool Endpoint::recv(Bytes *msg, int timeout_ms, bool *hup)
{
    if (hup)
        *hup = false;
    if (fd_ < 0)
        return false;
    struct pollfd p = {fd_, POLLIN, 0};
    // A poll error is reported like a time-out, with *hup left false and *msg untouched.
    if (poll(&p, 1, timeout_ms) <= 0)
        return false;
    uint8_t buf[8192];
    // One call takes one whole message; bytes beyond the 8192 of the buffer would be cut off.
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) {
        if (hup)
            *hup = true;
        return false;
    }
    msg->assign(buf, buf + n);
    return true;
}

// ---- AgentX ------------------------------------------------------------------

Oid oid(const std::string &dotted)
{
    Oid o;
    // The leading dot is optional here, while oid_text writes one before each number. An empty
    // string gives an empty Oid.
    std::stringstream ss(dotted[0] == '.' ? dotted.substr(1) : dotted);
    std::string part;
    while (std::getline(ss, part, '.'))
        o.sub.push_back((uint32_t)std::stoul(part));
    return o;
}

std::string oid_text(const Oid &o)
{
    std::string s;
    for (auto v : o.sub)
        s += "." + std::to_string(v);
    return s;
}

// The prefix byte stays 0 and the sub-identifiers are written in full, so ten of them take 4 + 40
// bytes. The count is one byte, which limits an Oid to 255.
static void put_oid(Bytes &b, const Oid &o)
{
    size_t off = b.size();
    b.resize(off + 4);
    b[off] = (uint8_t)o.sub.size();
    b[off + 2] = o.include ? 1 : 0;
    for (auto v : o.sub)
        set32(b, b.size(), v);
}

static bool get_oid(const Bytes &b, size_t *off, Oid *o)
{
    if (*off + 4 > b.size())
        return false;
    size_t n = b[*off];
    uint8_t prefix = b[*off + 1];
    o->include = b[*off + 2] != 0;
    o->sub.clear();
    // A non-zero prefix P stands for 1.3.6.1.P and is not counted in n: prefix 2 with n = 3 gives
    // eight sub-identifiers.
    if (prefix)
        o->sub = {1, 3, 6, 1, prefix};
    *off += 4;
    if (*off + 4 * n > b.size())
        return false;
    for (size_t i = 0; i < n; i++, *off += 4)
        o->sub.push_back(get32(b, *off));
    return true;
}

static void put_octets(Bytes &b, const std::string &s)
{
    set32(b, b.size(), (uint32_t)s.size());
    b.insert(b.end(), s.begin(), s.end());
    // Padding is counted from the start of B, so what precedes must already be a multiple of four.
    // Five characters take 4 + 5 + 3 bytes.
    while (b.size() % 4)
        b.push_back(0);
}

Bytes encode(const Pdu &p)
{
    Bytes b(20);
    b[0] = 1;
    b[1] = p.type;
    b[2] = p.flags;
    set32(b, 4, p.session);
    set32(b, 8, p.transaction);
    set32(b, 12, p.packet);
    set32(b, 16, (uint32_t)p.payload.size());
    b.insert(b.end(), p.payload.begin(), p.payload.end());
    return b;
}

bool decode(const Bytes &bytes, size_t off, Pdu *p)
{
    // Flag 0x10 is AgentX's network byte order, which get32 cannot read, so such a PDU is refused.
    if (off + 20 > bytes.size() || bytes[off] != 1 || (bytes[off + 2] & 0x10))
        return false;
    uint32_t len = get32(bytes, off + 16);
    // Bytes after the PDU are accepted; *p is written only once the length has passed.
    if (off + 20 + (size_t)len > bytes.size())
        return false;
    p->type = bytes[off + 1];
    p->flags = bytes[off + 2];
    p->session = get32(bytes, off + 4);
    p->transaction = get32(bytes, off + 8);
    p->packet = get32(bytes, off + 12);
    p->payload.assign(bytes.begin() + (long)off + 20, bytes.begin() + (long)(off + 20 + len));
    return true;
}

Pdu open_pdu(uint32_t packet, const Oid &id, const std::string &descr)
{
    Pdu p;
    p.type = OPEN;
    p.packet = packet;
    p.payload = {5, 0, 0, 0};
    put_oid(p.payload, id);
    put_octets(p.payload, descr);
    return p;
}

Pdu register_pdu(uint32_t session, uint32_t packet, const Oid &subtree)
{
    Pdu p;
    p.type = REGISTER;
    p.flags = 0x01; // instance registration
    p.session = session;
    p.packet = packet;
    // Timeout 0, priority 127, no sub-identifier range, one reserved byte.
    p.payload = {0, 127, 0, 0};
    put_oid(p.payload, subtree);
    return p;
}

Pdu close_pdu(uint32_t session, uint32_t packet)
{
    Pdu p;
    p.type = CLOSE;
    p.session = session;
    p.packet = packet;
    p.payload = {5, 0, 0, 0}; // reasonShutdown
    return p;
}

Pdu notify_pdu(uint32_t session, uint32_t packet, const Oid &trap)
{
    Pdu p;
    p.type = NOTIFY;
    p.session = session;
    p.packet = packet;
    Bytes &b = p.payload;
    set16(b, b.size(), 67); // TimeTicks
    set16(b, b.size(), 0);
    put_oid(b, oid("1.3.6.1.2.1.1.3.0"));
    set32(b, b.size(), 42);
    set16(b, b.size(), 6); // OBJECT IDENTIFIER
    set16(b, b.size(), 0);
    put_oid(b, oid("1.3.6.1.6.3.1.1.4.1.0"));
    put_oid(b, trap);
    return p;
}

Pdu response_pdu(const Pdu &req, const Oid &name, const std::string &value)
{
    Pdu p;
    p.type = RESPONSE;
    p.session = req.session;
    p.transaction = req.transaction;
    p.packet = req.packet;
    Bytes &b = p.payload;
    set32(b, 0, 0);
    set16(b, 4, 0);
    set16(b, 6, 0);
    set16(b, b.size(), 4); // OCTET STRING
    set16(b, b.size(), 0);
    put_oid(b, name);
    put_octets(b, value);
    return p;
}

Pdu get_pdu(uint32_t session, uint32_t transaction, uint32_t packet, const Oid &name)
{
    Pdu p;
    p.type = GET;
    p.session = session;
    p.transaction = transaction;
    p.packet = packet;
    put_oid(p.payload, name);
    put_oid(p.payload, Oid{}); // no end of the range
    return p;
}

Pdu ack_pdu(const Pdu &req, uint32_t session)
{
    Pdu p;
    p.type = RESPONSE;
    p.session = session;
    p.transaction = req.transaction;
    p.packet = req.packet;
    p.payload.assign(8, 0); // sysUpTime, error, index
    return p;
}

bool first_binding(const Pdu &resp, Oid *name, uint16_t *type, std::string *octets)
{
    size_t off = 8;
    if (off + 4 > resp.payload.size())
        return false;
    *type = get16(resp.payload, off);
    off += 4;
    if (!get_oid(resp.payload, &off, name))
        return false;
    octets->clear();
    // Other types also return true, with *octets empty and the value left unread.
    if (*type != 4)
        return true;
    uint32_t n = get32(resp.payload, off);
    // A missing length field reads as 0, and counting its own four bytes makes this test catch
    // that too.
    if (off + 4 + (size_t)n > resp.payload.size())
        return false;
    octets->assign(resp.payload.begin() + (long)off + 4, resp.payload.begin() + (long)(off + 4 + n));
    return true;
}

bool first_range(const Pdu &req, Oid *start)
{
    size_t off = 0;
    return get_oid(req.payload, &off, start);
}

int response_error(const Pdu &p) { return p.payload.size() >= 8 ? get16(p.payload, 4) : -1; }

} // namespace chanpeer
