// kelmsim's health log fed arbitrary requests after a valid registration:
// the input is a run of packets, each a two-byte length and its bytes.
#include <cstdint>
#include <cstring>

#include "svc_healthlog.h"

using kelmsim::healthlog::Bytes;
using kelmsim::healthlog::Log;

namespace {

Bytes packet(uint32_t type, uint32_t sub, uint16_t seq, size_t size = 1008)
{
    Bytes b(size, 0);
    b[2] = (uint8_t)seq;
    b[6] = 17;
    b[8] = (uint8_t)type;
    b[12] = (uint8_t)sub;
    return b;
}

void put32(Bytes &b, size_t off, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b[off + (size_t)i] = (uint8_t)(v >> (8 * i));
}

// Class 33, feeders 0x101 (blob) and 0x102 (array), code 5 with two fields.
void register_all(Log &log)
{
    Bytes a = packet(2, 13, 1, 52);
    a[0] = 52;
    memcpy(&a[20], "VESK", 4);
    log.handle(a.data(), a.size());
    for (uint32_t flags : {0u, 0x0C000000u}) {
        Bytes r = packet(2, 1, 2);
        memcpy(&r[16], "VESK", 4);
        put32(r, 48, 33);
        put32(r, 52, flags);
        put32(r, 56, flags ? 8 : 962);
        put32(r, 60, flags ? 4 : 0);
        log.handle(r.data(), r.size());
    }
    const uint8_t descs[][8] = {{0x84, 33, 5, 0, 0x05, 0, 1, 0}, {0x8C, 33, 5, 0, 0x65, 2, 1, 0},
                                {0x8C, 33, 5, 1, 0x15, 0, 1, 0}};
    for (const auto &d : descs) {
        Bytes p = packet(2, 4, 3);
        put32(p, 16, 0x101);
        put32(p, 20, d[0] == 0x84 ? 2 : 3);
        put32(p, 24, 96);
        memcpy(&p[28], d, 8);
        memcpy(&p[36], "Name", 4);
        log.handle(p.data(), p.size());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Log log;
    register_all(log);
    size_t off = 0;
    while (off + 2 <= size) {
        size_t n = (size_t)(data[off] | (data[off + 1] << 8)) % 1100;
        off += 2;
        if (n > size - off)
            n = size - off;
        // Short inputs stand for the start of a whole packet.
        Bytes p(data + off, data + off + n);
        if (n >= 16 && n < 1008 && (data[off] & 1))
            p.resize(1008, 0);
        log.handle(p.data(), p.size());
        off += n;
    }
    log.table();
    return 0;
}
