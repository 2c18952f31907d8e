// The bindings of one AgentX Notify PDU as the SNMP library's values. Kept
// apart from dreltd.h: the library's names clash with net-snmp's.
#ifndef DRELTD_TRAP_H
#define DRELTD_TRAP_H

#include "oid.h"
#include "vb.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct NotifyContent {
    std::string trap_oid;        // snmpTrapOID.0, "" when absent
    Oid trap_id;                 // the same as an Oid; empty when absent or cut
    unsigned long timestamp = 0; // sysUpTime.0
    std::vector<Vb> vbs;         // the forwarded bindings, in order (25 at most)
};

// Walks the bindings of the Notify PDU in BUF (LEN bytes received), never
// past LEN nor the PDU's payload. Returns the number of bindings walked.
int decode_notify(const uint8_t *buf, size_t len, NotifyContent *out);
// One trap per destination of the last configuration read. Gives 1.
int sendSNMPTrap(const char *trapoid, unsigned long timestamp, std::vector<Vb> &vbs);

#endif
