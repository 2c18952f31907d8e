// Test-side peer of kelmsim: a channel endpoint client that builds frames by
// hand, and the few AgentX PDUs a sub-agent needs (Open, Register, Response,
// Notify, Close), encoded in little-endian order. Independent of the
// product's own packet code, so kelmsim can be checked on its own.
#ifndef KELMIO_CHAN_PEER_H
#define KELMIO_CHAN_PEER_H

#include <cstdint>
#include <string>
#include <vector>

namespace chanpeer {

using Bytes = std::vector<uint8_t>;

uint16_t get16(const Bytes &b, size_t off);
uint32_t get32(const Bytes &b, size_t off);
void set16(Bytes &b, size_t off, uint16_t v);
void set32(Bytes &b, size_t off, uint32_t v);

// pkt_hdr followed by BODY.
Bytes frame(uint16_t seqno, uint16_t cmd, uint16_t svc, const Bytes &body);
Bytes hello(uint16_t op, uint16_t flags = 4);
// 0x0094/0x8094 frame around one PDU.
Bytes agentx_frame(uint16_t seqno, const Bytes &pdu);

class Endpoint {
public:
    Endpoint() = default;
    ~Endpoint();
    Endpoint(const Endpoint &) = delete;
    Endpoint &operator=(const Endpoint &) = delete;
    // Connects and reads the grant byte: 1 granted, 0 busy, -1 failure.
    int open(const std::string &path);
    void close();
    bool send(const Bytes &msg);
    // Next message, waiting up to TIMEOUT_MS; false on time-out. *HUP set
    // when the peer hung up.
    bool recv(Bytes *msg, int timeout_ms = 3000, bool *hup = nullptr);
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

// ---- AgentX ------------------------------------------------------------------

struct Oid {
    std::vector<uint32_t> sub;
    bool include = false;
};
Oid oid(const std::string &dotted);
std::string oid_text(const Oid &o);

enum : uint8_t { OPEN = 1, CLOSE = 2, REGISTER = 3, GET = 5, GETNEXT = 6, NOTIFY = 12, PING = 13, RESPONSE = 18 };

struct Pdu {
    uint8_t type = 0;
    uint8_t flags = 0;
    uint32_t session = 0, transaction = 0, packet = 0;
    Bytes payload;
};
Bytes encode(const Pdu &p);
// One PDU from BYTES (length checked); false when malformed.
bool decode(const Bytes &bytes, size_t off, Pdu *p);

Pdu open_pdu(uint32_t packet, const Oid &id, const std::string &descr);
Pdu register_pdu(uint32_t session, uint32_t packet, const Oid &subtree);
Pdu close_pdu(uint32_t session, uint32_t packet);
// Notify with sysUpTime.0 and snmpTrapOID.0 = TRAP.
Pdu notify_pdu(uint32_t session, uint32_t packet, const Oid &trap);
// Response to REQ with one OctetString binding NAME = VALUE.
Pdu response_pdu(const Pdu &req, const Oid &name, const std::string &value);
// The master's side: a Get of NAME, and the Response (no bindings) that
// accepts REQ, naming SESSION.
Pdu get_pdu(uint32_t session, uint32_t transaction, uint32_t packet, const Oid &name);
Pdu ack_pdu(const Pdu &req, uint32_t session);
// The first binding of a Response: its name, type and (OctetString) value.
bool first_binding(const Pdu &resp, Oid *name, uint16_t *type, std::string *octets);
// First search-range start OID of a Get/GetNext.
bool first_range(const Pdu &req, Oid *start);
// Error field of a Response (sysUpTime u32, error u16, index u16).
int response_error(const Pdu &p);

} // namespace chanpeer

#endif
