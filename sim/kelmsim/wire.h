// Byte-level helpers of the management-processor simulator: little-endian
// fields, hex text, and unix socket addresses that may be longer than
// sun_path (reached through a directory descriptor).
#ifndef KELMSIM_WIRE_H
#define KELMSIM_WIRE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>

namespace kelmsim {

using Bytes = std::vector<uint8_t>;

inline uint16_t le16(const uint8_t *p) { return (uint16_t)(p[0] | (p[1] << 8)); }
inline uint32_t le32(const uint8_t *p)
{
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}
inline void put16(uint8_t *p, uint16_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
inline void put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = (uint8_t)(v >> (8 * i));
}

std::string hex(const uint8_t *p, size_t n);

// A unix socket address for PATH. Paths too long for sun_path go through
// "/proc/self/fd/<dirfd>/<name>"; *DIRFD then holds a descriptor the caller
// closes after bind/connect (-1 otherwise). Returns false when PATH cannot be
// reached.
bool unix_addr(const std::string &path, struct sockaddr_un *sa, socklen_t *len, int *dirfd);

// Listening socket of TYPE bound at PATH (an old socket file is removed first).
int unix_listen(const std::string &path, int type, int backlog, std::string *err);
// Connected socket of TYPE to PATH, or -1.
int unix_connect(const std::string &path, int type, std::string *err);

// One control exchange: sends LINE and a newline to the control socket at
// PATH and reads one answer line (waiting up to 5 s). Returns false with *ERR
// when the socket cannot be reached or nothing was answered.
bool ctl_request(const std::string &path, const std::string &line, std::string *answer, std::string *err);

// Milliseconds of the monotonic clock; seconds of the wall clock.
int64_t mono_ms();
double wall_s();

} // namespace kelmsim

#endif
