// Received datagrams: a message loaded from the bytes, decoded into a Pdu,
// and what decoded encoded again.
#include <cstddef>
#include <cstdint>

#include "snmpmsg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    SnmpMessage m;
    if (m.load(data, size) != 0)
        return 0;
    Pdu pdu;
    OctetStr community;
    snmp_version version;
    if (m.unload(pdu, community, version) != 0)
        return 0;
    for (int i = 0; i < pdu.get_vb_count(); i++) {
        Vb vb;
        pdu.get_vb(vb, i);
        vb.get_printable_oid();
        vb.get_printable_value();
    }
    community.get_printable();
    SnmpMessage again;
    again.load(pdu, community, version);
    return 0;
}
