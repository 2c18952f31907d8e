// AgentX Notify PDUs built by hand for the tests (little-endian unless the
// network-byte-order flag is asked for).
#ifndef DRELTD_TEST_AGENTX_BUILD_H
#define DRELTD_TEST_AGENTX_BUILD_H

#include <cstdint>
#include <string>
#include <vector>

namespace agentx_build {

using Bytes = std::vector<uint8_t>;

// Holds only the payload; bytes() puts the 20-byte header in front at the end, when the length is
// known. Each append encodes at once, so nbo has to be set before the first one.
struct Pdu {
    bool nbo = false;
    Bytes payload;

    void u16(uint16_t v)
    {
        if (nbo)
            payload.insert(payload.end(), {(uint8_t)(v >> 8), (uint8_t)v});
        else
            payload.insert(payload.end(), {(uint8_t)v, (uint8_t)(v >> 8)});
    }
    void u32(uint32_t v)
    {
        if (nbo)
            payload.insert(payload.end(), {(uint8_t)(v >> 24), (uint8_t)(v >> 16), (uint8_t)(v >> 8), (uint8_t)v});
        else
            payload.insert(payload.end(), {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)});
    }
    // An object identifier: PREFIX (0 = none) and the sub-identifiers after it.
    void oid(uint8_t prefix, const std::vector<uint32_t> &sub)
    {
        // The count is one byte and leaves the prefix out: prefix 2 with {1, 1, 3, 0} gives 4, 2,
        // 0, 0 and then four words, 20 bytes in all.
        payload.insert(payload.end(), {(uint8_t)sub.size(), prefix, 0, 0});
        for (uint32_t s : sub)
            u32(s);
    }
    void head(uint16_t type, uint8_t prefix, const std::vector<uint32_t> &name)
    {
        u16(type);
        u16(0);
        oid(prefix, name);
    }
    void number(uint16_t type, uint8_t prefix, const std::vector<uint32_t> &name, uint32_t v)
    {
        head(type, prefix, name);
        u32(v);
    }
    void octets(uint16_t type, uint8_t prefix, const std::vector<uint32_t> &name, const Bytes &v)
    {
        head(type, prefix, name);
        // The length is that of the string without its padding: 13 bytes of text are announced as
        // 13 and followed by three zeros.
        u32((uint32_t)v.size());
        payload.insert(payload.end(), v.begin(), v.end());
        // Padding by the total payload size works because every earlier append leaves it a
        // multiple of four.
        while (payload.size() % 4)
            payload.push_back(0);
    }
    void oid_value(uint8_t prefix, const std::vector<uint32_t> &name, uint8_t vprefix,
                   const std::vector<uint32_t> &value)
    {
        head(6, prefix, name);
        oid(vprefix, value);
    }
    // sysUpTime.0 and snmpTrapOID.0 as a Notify starts.
    void notify_head(uint32_t uptime, uint8_t vprefix, const std::vector<uint32_t> &trap)
    {
        number(67, 2, {1, 1, 3, 0}, uptime);
        oid_value(6, {3, 1, 1, 4, 1, 0}, vprefix, trap);
    }
    // The whole PDU of TYPE (12 = Notify).
    Bytes bytes(uint8_t type = 12) const
    {
        Pdu h;
        h.nbo = nbo;
        // Flag 0x10 announces the byte order that u16 and u32 used for the payload, so header and
        // payload agree. The three ids after it are fixed at 1, 2 and 3.
        h.payload = {1, type, (uint8_t)(nbo ? 0x10 : 0), 0};
        h.u32(1);
        h.u32(2);
        h.u32(3);
        h.u32((uint32_t)payload.size());
        h.payload.insert(h.payload.end(), payload.begin(), payload.end());
        return h.payload;
    }
};

} // namespace agentx_build

#endif
