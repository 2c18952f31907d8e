// The two codecs under comparison, behind a neutral interface: this
// library's and net-snmp's live in separate translation units because their
// names clash.
#ifndef SNMPLIB_BENCH_TRAP_CODEC_H
#define SNMPLIB_BENCH_TRAP_CODEC_H

#include <cstddef>

// The benchmark's v2c trap: trap identifier 1.3.6.1.4.1.232.0.11003, time
// stamp 12345, community "public" and ten bindings of mixed types.
struct TrapCodec {
    virtual ~TrapCodec() {}
    // Encodes the trap into OUT (1500 bytes); the message length, 0 on failure.
    virtual size_t encode(unsigned char *out) = 0;
    // Decodes a message into the codec's own object model; the number of
    // bindings found, -1 on failure.
    virtual int decode(const unsigned char *data, size_t len) = 0;
};

TrapCodec *make_snmplib_codec();
TrapCodec *make_netsnmp_codec();

#endif
