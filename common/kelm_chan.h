// The management-processor channel: the packet header shared by every user of
// the channel, the channel device API (open device N exclusively, write one
// packet, fetch one reply, close) and the short-lived request operations.
//
// The device API has two back-ends, chosen by what the path is:
//   - a character device: open(O_RDWR | O_EXCL), write(), ioctl 0x100 fetches
//     one reply;
//   - a unix socket (the simulated processor): an AF_UNIX SOCK_SEQPACKET
//     connection. Right after connect the peer sends one byte, 1 = granted or
//     0 = busy; each packet is one message; the fetch returns the next message,
//     waiting up to 2 seconds for it (then -1 with EAGAIN); a hang-up reads as
//     the reset errno ENODEV.
// Every program that talks to the processor uses this API.
#ifndef KELM_CHAN_H
#define KELM_CHAN_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <sys/uio.h>

// Channel device N is KELM_DEV_PREFIX followed by N (0..15), under the root.
#define KELM_DEV_PREFIX "/vmfs/devices/char/vmkdriver/kelmio-d0ccb"
#define KELM_DEV_COUNT 16
// ioctl request that fetches one reply, and the size of its buffer.
#define KELM_IOCTL_FETCH 0x100
#define KELM_FETCH_MAX 4096
// Pieces a scattered write or fetch takes.
#define KELM_IOV_MAX 8
// Sequence number of the short-lived requests.
#define KELM_REQ_SEQNO 0xDEAD
// Command 0x00FF: the caller has built the header itself.
#define KELM_CMD_RAW 0x00FF
#define KELM_CMD_GET_IPV4 0x0032
#define KELM_CMD_GET_IPV6 0x0120
#define KELM_REPLY_BIT 0x8000

// Channel packet header, 8 bytes, little-endian fields.
struct pkt_hdr {
    uint16_t pktsize; // whole packet, header included
    uint16_t seqno;
    uint16_t cmdno;   // replies set bit 15
    uint16_t svc;     // 0 requests and AgentX, 1 IPMI, 17 health log
};
static_assert(sizeof(pkt_hdr) == 8, "pkt_hdr is 8 bytes");

// Little-endian field access on byte buffers (no alignment assumed).
inline uint16_t kelm_get16(const void *p)
{
    const uint8_t *b = static_cast<const uint8_t *>(p);
    return (uint16_t)(b[0] | (b[1] << 8));
}
inline uint32_t kelm_get32(const void *p)
{
    const uint8_t *b = static_cast<const uint8_t *>(p);
    return (uint32_t)b[0] | ((uint32_t)b[1] << 8) | ((uint32_t)b[2] << 16) | ((uint32_t)b[3] << 24);
}
inline void kelm_put16(void *p, uint16_t v)
{
    uint8_t *b = static_cast<uint8_t *>(p);
    b[0] = (uint8_t)v;
    b[1] = (uint8_t)(v >> 8);
}
inline void kelm_put32(void *p, uint32_t v)
{
    uint8_t *b = static_cast<uint8_t *>(p);
    for (int i = 0; i < 4; i++)
        b[i] = (uint8_t)(v >> (8 * i));
}
// Reads / writes the four header fields at the start of BUF (8 bytes).
void kelm_hdr_get(const void *buf, pkt_hdr *h);
void kelm_hdr_put(void *buf, uint16_t pktsize, uint16_t seqno, uint16_t cmdno, uint16_t svc);

// ---- Channel device API ----------------------------------------------------

// Path of channel device N under the root.
std::string kelm_dev_path(int n);
// Opens the channel device at PATH for exclusive use. Returns a descriptor, or
// -1 with errno set (EBUSY when another user holds it).
int kelm_dev_open(const char *path);
// Opens channel device N (0..15).
int kelm_dev_open_n(int n);
// Writes one packet. Returns the bytes written or -1 with errno (ENODEV when
// the processor went away).
ssize_t kelm_dev_write(int fd, const void *buf, size_t len);
// Fetches one reply into BUF, which holds KELM_FETCH_MAX bytes (the ioctl's
// buffer). Returns the reply length, or -1 with errno (EAGAIN when nothing
// arrived in time, ENODEV on a hang-up).
int kelm_dev_fetch(int fd, void *buf);
// The same with the packet in pieces (at most KELM_IOV_MAX), written as one
// packet.
ssize_t kelm_dev_writev(int fd, const struct iovec *iov, int iovcnt);
// Fetches one reply scattered over IOV (at most KELM_IOV_MAX pieces). Returns
// the reply length, at most KELM_FETCH_MAX and more than IOV holds when the
// reply was cut, or -1 with errno as kelm_dev_fetch.
int kelm_dev_fetchv(int fd, const struct iovec *iov, int iovcnt);
// Closes the descriptor.
int kelm_dev_close(int fd);

// ---- Request operations ----------------------------------------------------

// First of devices 0, 1, ... 15 that opens; -1 when none does.
int openMP(void);
// Closes FD unless it is -1.
void closeMP(int fd);
// Fetches one reply into the first LEN bytes of BUFFER (zeros after the
// reply where it was shorter or the fetch failed). Returns the fetch result:
// the reply length, or -1.
int kelmio_read(int fd, void *buffer, int len);
// One request and its reply. Unless CMD is KELM_CMD_RAW, fills the header at
// the start of IN_BUF (pktsize IN_SZ, seqno 0xDEAD, CMD, svc 0). Returns 0 and
// the reply length in *RESP_LEN, or -1 when the write or the fetch failed.
int getResponse(int fd, uint16_t cmd, void *inBuf, size_t inSz, void *outBuf, size_t outSz,
                int *resp_len);

// Text sizes the address requests write (terminator included).
#define KELM_IPV4_TEXT 16
#define KELM_IPV6_TEXT 40
// The processor's IPv4 address as dotted text (TEXT holds KELM_IPV4_TEXT bytes).
// 0 done, 1 no free device, -1 exchange failed.
int get_Kelm_IPv4(char *text);
// The processor's first usable IPv6 address (TEXT holds KELM_IPV6_TEXT bytes)
// and its two enable bits. 0 done, 1 no free device or errcode set (outputs
// untouched), -1 exchange failed.
int get_Kelm_IPv6(char *text, int *ipv6Enabled, int *ipv4Enabled);

// Dotted text of the reply's ip_addr field (4 bytes, least significant first).
void kelm_format_ipv4(const uint8_t ip_addr[4], char *text, size_t len);
// The 16 address bytes as eight four-digit groups, the first run of zero
// groups written as "::".
void kelm_format_ipv6(const uint8_t addr[16], char *text, size_t len);

#endif
