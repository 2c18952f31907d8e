// Trap pass-through of the management-processor data library: hands one
// enterprise-specific trap (enterprise 1.3.6.1.4.1.232) with its bindings to
// the management processor.
//
// In this build every trap is journalled (setting "TrapJournal", one JSON
// object per line), and sent as an SNMPv2c trap to a loopback receiver when
// the setting "TrapSink" ("127.0.0.1:port" or "localhost:port") is set. The
// setting "TrapFail" makes every call fail.
#ifndef VRQ_MPMRASMIF_H
#define VRQ_MPMRASMIF_H

#include "Logger.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One variable binding: a fixed 156-byte record, all fields in host order.
struct varbind {
    uint32_t variable_type;      // 2 INTEGER, 4 OCTET STRING
    uint32_t num_oid_components; // components used (at most 24)
    uint32_t len_data_bytes;     // INTEGER: 4 (2 for a 16-bit code); OCTET STRING: text length without the NUL
    uint32_t oid_components[24];
    uint8_t data[48];            // INTEGER: 32-bit value; OCTET STRING: text and NUL
};
static_assert(sizeof(varbind) == 156, "varbind is 156 bytes");
static_assert(offsetof(varbind, variable_type) == 0, "varbind layout");
static_assert(offsetof(varbind, num_oid_components) == 4, "varbind layout");
static_assert(offsetof(varbind, len_data_bytes) == 8, "varbind layout");
static_assert(offsetof(varbind, oid_components) == 12, "varbind layout");
static_assert(offsetof(varbind, data) == 108, "varbind layout");

namespace VRQ {

const uint32_t VarbindInteger = 2;
const uint32_t VarbindOctetString = 4;
const size_t VarbindMaxOidComponents = 24;
const size_t VarbindMaxText = 47; // the data field less the terminating NUL

// Fill a cleared record. OIDs of more than 24 components are refused (false,
// record left cleared); texts longer than 47 bytes are cut to 47.
bool makeIntegerVarbind(varbind &out, const std::vector<uint32_t> &oid, int32_t value);
// An INTEGER of length 2: the 16-bit value in bytes 0 and 1.
bool makeInteger16Varbind(varbind &out, const std::vector<uint32_t> &oid, uint16_t value);
bool makeStringVarbind(varbind &out, const std::vector<uint32_t> &oid, const std::string &text);
// Dotted OID text ("1.3.6.1.2.1.1.5") into components; false when malformed.
bool parseOid(const std::string &text, std::vector<uint32_t> &oid);

} // namespace VRQ

class MPMRASMIF {
public:
    explicit MPMRASMIF(Logger &log);
    ~MPMRASMIF();

    // 0 when the trap was taken; non-zero when it was refused (a malformed
    // binding, the failure switch, or a send that failed).
    int sentSnmpTrapPassThrough(const unsigned int &trapNumber, const std::vector<varbind> &bindings);

private:
    Logger _log;
};

#endif
