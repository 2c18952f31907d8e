/*
 * Exchanges packets with the management processor over a channel that is either a device node or a
 * Unix socket standing in for one. The kelm_dev functions hide the difference: they remember the
 * kind of each descriptor in fd_kind and map socket errors to what a device would report.
 * getResponse builds a request and reply round on top of them, and settings_request wraps that in
 * openMP and closeMP for the two address queries. A descriptor from kelm_dev_open should go back
 * through kelm_dev_close, so that its remembered kind is cleared.
 */
#include "kelm_chan.h"

#include "vesk_sockpath.h"
#include "vesk_util.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// How long the socket back-end waits for the grant byte and for a reply.
const int kSockWaitMs = 2000;

// Back-end of each descriptor kelm_dev_open returned, until kelm_dev_close:
// the write and the fetch then need no fstat. Descriptors opened elsewhere
// (or above the table) are asked each time.
const unsigned char kKindUnknown = 0, kKindSocket = 1, kKindDevice = 2;
const int kKindFds = 1024;
// Static storage starts at zero, which is kKindUnknown. Entries are independent of one another and
// guard no other data, so relaxed ordering is enough.
std::atomic<unsigned char> fd_kind[kKindFds];

// Ignores a descriptor outside the table, including the -1 of a failed open.
void set_kind(int fd, unsigned char kind)
{
    if (fd >= 0 && fd < kKindFds)
        fd_kind[fd].store(kind, std::memory_order_relaxed);
}

// FD must not be negative, since only the upper bound of the table is tested; the write and fetch
// functions refuse negative values beforehand.
bool is_socket(int fd)
{
    unsigned char kind = fd < kKindFds ? fd_kind[fd].load(std::memory_order_relaxed) : kKindUnknown;
    if (kind != kKindUnknown)
        return kind == kKindSocket;
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

// Waits up to MS for input on FD. 1 readable, 0 time-out, -1 error (errno).
int wait_input(int fd, int ms)
{
    // Fixing the end time once keeps interrupted polls from extending the wait. The monotonic
    // clock is not affected by changes to the system time.
    uint64_t deadline = 0;
    {
        struct timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        deadline = (uint64_t)ts.tv_sec * 1000u + (uint64_t)ts.tv_nsec / 1000000u + (uint64_t)ms;
    }
    for (;;) {
        struct pollfd p = {fd, POLLIN, 0};
        struct timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        uint64_t now = (uint64_t)ts.tv_sec * 1000u + (uint64_t)ts.tv_nsec / 1000000u;
        int left = now >= deadline ? 0 : (int)(deadline - now);
        int rc = poll(&p, 1, left);
        if (rc < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        // A hang-up or socket error also makes poll return a positive count, so 1 can mean that
        // the next receive will report the end of the connection.
        return rc > 0 ? 1 : 0;
    }
}

// The next message already queued on FD, scattered over IOV. Returns its
// whole length (more than IOV holds when it was cut), or -1 with errno.
ssize_t recv_queued(int fd, const struct iovec *iov, int iovcnt)
{
    struct msghdr m = {};
    m.msg_iov = const_cast<struct iovec *>(iov);
    m.msg_iovlen = (size_t)iovcnt;
    ssize_t n;
    do {
        // MSG_TRUNC yields the real message length even if the iovecs are smaller, and
        // MSG_DONTWAIT leaves any waiting to wait_input with its time limit.
        n = recvmsg(fd, &m, MSG_DONTWAIT | MSG_TRUNC);
    } while (n < 0 && errno == EINTR);
    return n;
}

// Bytes the iovecs hold.
size_t iov_bytes(const struct iovec *iov, int iovcnt)
{
    size_t n = 0;
    for (int i = 0; i < iovcnt; i++)
        n += iov[i].iov_len;
    return n;
}

// Copies LEN bytes of SRC over IOV (as far as it holds).
void iov_scatter(const struct iovec *iov, int iovcnt, const uint8_t *src, size_t len)
{
    for (int i = 0; i < iovcnt && len > 0; i++) {
        size_t n = iov[i].iov_len < len ? iov[i].iov_len : len;
        memcpy(iov[i].iov_base, src, n);
        src += n;
        len -= n;
    }
}

// Socket back-end open: connect, then the grant byte decides.
int sock_open(const char *path)
{
    // SOCK_SEQPACKET keeps message boundaries, so one send is one packet, as with a write to the
    // device.
    int fd = vesk_unix_connect(path, SOCK_SEQPACKET);
    if (fd < 0)
        return -1;
    int w = wait_input(fd, kSockWaitMs);
    unsigned char grant = 0;
    ssize_t n = -1;
    if (w > 0) {
        do {
            n = recv(fd, &grant, 1, 0);
        } while (n < 0 && errno == EINTR);
    }
    // Only a single byte of value 1 grants the channel. A time-out leaves n at -1 and a closed
    // peer gives 0, and both end in EBUSY below.
    if (n == 1 && grant == 1) {
        set_kind(fd, kKindSocket);
        return fd;
    }
    // Closed before errno is set, because close may change errno.
    close(fd);
    // Refused, closed without a grant, or no answer: the device is not ours.
    errno = EBUSY;
    return -1;
}

} // namespace

void kelm_hdr_get(const void *buf, pkt_hdr *h)
{
    const uint8_t *b = static_cast<const uint8_t *>(buf);
    h->pktsize = kelm_get16(b);
    h->seqno = kelm_get16(b + 2);
    h->cmdno = kelm_get16(b + 4);
    h->svc = kelm_get16(b + 6);
}

void kelm_hdr_put(void *buf, uint16_t pktsize, uint16_t seqno, uint16_t cmdno, uint16_t svc)
{
    uint8_t *b = static_cast<uint8_t *>(buf);
    kelm_put16(b, pktsize);
    kelm_put16(b + 2, seqno);
    kelm_put16(b + 4, cmdno);
    kelm_put16(b + 6, svc);
}

// ---- Channel device API ----------------------------------------------------

std::string kelm_dev_path(int n)
{
    return vesk_path((KELM_DEV_PREFIX + std::to_string(n)).c_str());
}

int kelm_dev_open(const char *path)
{
    if (!path) {
        errno = EINVAL;
        return -1;
    }
    struct stat st;
    if (stat(path, &st) == 0 && S_ISSOCK(st.st_mode))
        return sock_open(path);
    // Any path that is not an existing socket is opened as a device, so a missing node fails here
    // with the errno of open.
    int fd = open(path, O_RDWR | O_EXCL | O_CLOEXEC);
    set_kind(fd, kKindDevice);
    return fd;
}

int kelm_dev_open_n(int n)
{
    if (n < 0 || n >= KELM_DEV_COUNT) {
        errno = EINVAL;
        return -1;
    }
    return kelm_dev_open(kelm_dev_path(n).c_str());
}

ssize_t kelm_dev_write(int fd, const void *buf, size_t len)
{
    // An iovec has no const pointer, hence the cast; the write path only reads the buffer.
    struct iovec iov = {const_cast<void *>(buf), len};
    return kelm_dev_writev(fd, buf ? &iov : nullptr, 1);
}

ssize_t kelm_dev_writev(int fd, const struct iovec *iov, int iovcnt)
{
    if (fd < 0 || !iov || iovcnt < 1 || iovcnt > KELM_IOV_MAX) {
        errno = EBADF;
        return -1;
    }
    if (!is_socket(fd)) {
        if (iovcnt == 1)
            return write(fd, iov[0].iov_base, iov[0].iov_len);
        // The device takes a packet per write: gather the pieces first.
        size_t len = iov_bytes(iov, iovcnt);
        // A packet's size field has 16 bits, and the gather buffer below has the same limit of
        // 65535 bytes. It lives on the stack, so the calling thread needs room for it.
        if (len > 0xFFFF) {
            errno = EMSGSIZE;
            return -1;
        }
        uint8_t pkt[0xFFFF];
        size_t at = 0;
        for (int i = 0; i < iovcnt; i++) {
            memcpy(pkt + at, iov[i].iov_base, iov[i].iov_len);
            at += iov[i].iov_len;
        }
        return write(fd, pkt, len);
    }
    struct msghdr m = {};
    m.msg_iov = const_cast<struct iovec *>(iov);
    m.msg_iovlen = (size_t)iovcnt;
    ssize_t n;
    do {
        // MSG_NOSIGNAL turns a vanished peer into an EPIPE error instead of a SIGPIPE that could
        // end the process.
        n = sendmsg(fd, &m, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    // A lost connection is reported as a missing device, so callers need not know which back-end
    // they use.
    if (n < 0 && (errno == EPIPE || errno == ECONNRESET || errno == ENOTCONN))
        errno = ENODEV;
    return n;
}

int kelm_dev_fetch(int fd, void *buf)
{
    struct iovec iov = {buf, KELM_FETCH_MAX};
    return kelm_dev_fetchv(fd, buf ? &iov : nullptr, 1);
}

int kelm_dev_fetchv(int fd, const struct iovec *iov, int iovcnt)
{
    if (fd < 0 || !iov || iovcnt < 1 || iovcnt > KELM_IOV_MAX) {
        errno = EBADF;
        return -1;
    }
    if (!is_socket(fd)) {
        // The ioctl is given no buffer length, so the caller's memory is passed directly only if
        // it is one piece of at least KELM_FETCH_MAX bytes. Otherwise the reply goes through a
        // local buffer and is scattered, and rc may then exceed what the iovecs hold.
        if (iovcnt == 1 && iov[0].iov_len >= KELM_FETCH_MAX)
            return ioctl(fd, KELM_IOCTL_FETCH, iov[0].iov_base);
        uint8_t reply[KELM_FETCH_MAX];
        int rc = ioctl(fd, KELM_IOCTL_FETCH, reply);
        if (rc > 0)
            iov_scatter(iov, iovcnt, reply, rc < KELM_FETCH_MAX ? (size_t)rc : sizeof reply);
        return rc;
    }
    // A reply already queued (the caller usually polled for it) is taken at
    // once; only when none is there does the fetch wait for one.
    ssize_t n = recv_queued(fd, iov, iovcnt);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        int w = wait_input(fd, kSockWaitMs);
        if (w < 0)
            return -1;
        // A time-out looks like a non-blocking read without data, so the caller can tell it from a
        // lost device.
        if (w == 0) {
            errno = EAGAIN;
            return -1;
        }
        n = recv_queued(fd, iov, iovcnt);
    }
    // On this kind of socket a zero-length result is taken as the peer having closed.
    if (n == 0 || (n < 0 && (errno == ECONNRESET || errno == ENOTCONN || errno == EPIPE))) {
        errno = ENODEV;
        return -1;
    }
    // The ioctl's buffer bounds a reply.
    return n > KELM_FETCH_MAX ? KELM_FETCH_MAX : (int)n;
}

int kelm_dev_close(int fd)
{
    // The kind is cleared before the close, because another thread may be given the same number as
    // soon as it is free, and its new entry must not be wiped.
    set_kind(fd, kKindUnknown);
    return close(fd);
}

// ---- Request operations ----------------------------------------------------

int openMP(void)
{
    // Takes the first channel that opens, in ascending order; a busy or missing one is passed
    // over. With none left it returns -1 and errno from the last attempt.
    for (int n = 0; n < KELM_DEV_COUNT; n++) {
        int fd = kelm_dev_open_n(n);
        if (fd >= 0)
            return fd;
    }
    return -1;
}

void closeMP(int fd)
{
    if (fd != -1)
        kelm_dev_close(fd);
}

// Returns the reply length as fetched, which can be larger than LEN. The whole buffer is defined
// afterwards: with LEN 8 and a 5-byte reply, bytes 5 to 7 are zeroed, and after a failure all 8
// are.
int kelmio_read(int fd, void *buffer, int len)
{
    uint8_t none[1];
    size_t want = buffer && len > 0 ? (size_t)len : 0;
    // Without a usable buffer the reply is still fetched into a dummy byte, so it does not stay
    // queued and get mistaken for the answer to the next request.
    struct iovec iov = {want ? buffer : none, want ? want : sizeof none};
    int rc = kelm_dev_fetchv(fd, &iov, 1);
    // Zeros after what the reply wrote.
    size_t wrote = rc > 0 ? ((size_t)rc < want ? (size_t)rc : want) : 0;
    if (want > wrote)
        memset(static_cast<uint8_t *>(buffer) + wrote, 0, want - wrote);
    return rc;
}

int getResponse(int fd, uint16_t cmd, void *inBuf, size_t inSz, void *outBuf, size_t outSz,
                int *resp_len)
{
    // The buffer starts with the packet header, which is written in place, and the total has to
    // fit its 16-bit size field.
    if (!inBuf || inSz < sizeof(pkt_hdr) || inSz > 0xFFFF)
        return -1;
    // For KELM_CMD_RAW the header the caller prepared is sent unchanged.
    if (cmd != KELM_CMD_RAW)
        kelm_hdr_put(inBuf, (uint16_t)inSz, KELM_REQ_SEQNO, cmd, 0);
    ssize_t w = kelm_dev_write(fd, inBuf, inSz);
    if (w < 0 || (size_t)w != inSz)
        return -1;
    vesk_usleep(100);
    int outLen = outSz > (size_t)KELM_FETCH_MAX ? KELM_FETCH_MAX : (int)outSz;
    // kelmio_read clears only the part it is told about, so the space beyond KELM_FETCH_MAX is
    // zeroed here.
    if (outBuf && outSz > (size_t)outLen)
        memset(static_cast<uint8_t *>(outBuf) + outLen, 0, outSz - (size_t)outLen);
    int rc = kelmio_read(fd, outBuf, outBuf ? outLen : 0);
    if (rc < 0)
        return -1;
    // Set on success only, and may be larger than OUTSZ when the reply was cut.
    if (resp_len)
        *resp_len = rc;
    return 0;
}

void kelm_format_ipv4(const uint8_t ip_addr[4], char *text, size_t len)
{
    if (!text || len == 0)
        return;
    snprintf(text, len, "%d.%d.%d.%d", ip_addr[3], ip_addr[2], ip_addr[1], ip_addr[0]);
}

void kelm_format_ipv6(const uint8_t addr[16], char *text, size_t len)
{
    if (!text || len == 0)
        return;
    // First run of all-zero groups.
    int run_start = -1, run_len = 0;
    // The search stops at the first run, even if a later one is longer, and a single zero group
    // counts as a run. For fe80:0:0:0:1:2:3:4 it finds start 1 and length 3.
    for (int g = 0; g < 8; g++) {
        if (addr[2 * g] == 0 && addr[2 * g + 1] == 0) {
            int s = g;
            while (g < 8 && addr[2 * g] == 0 && addr[2 * g + 1] == 0)
                g++;
            run_start = s;
            run_len = g - s;
            break;
        }
    }
    std::string out;
    char grp[8];
    for (int g = 0; g < 8; g++) {
        if (g == run_start) {
            out += "::";
            // Together with the loop's own increment this skips the whole run. The example above
            // becomes "fe80::0001:0002:0003:0004", as groups keep their leading zeros; eight zero
            // groups give "::".
            g += run_len - 1;
            continue;
        }
        if (!out.empty() && out.back() != ':')
            out += ':';
        snprintf(grp, sizeof grp, "%02x%02x", addr[2 * g], addr[2 * g + 1]);
        out += grp;
    }
    vesk_strlcpy(text, out.c_str(), len);
}

namespace {

// The settings replies (little-endian, packed): network settings (0x0032)
// and IPv6 settings (0x0120), read at these offsets.
#pragma pack(push, 1)
struct pkt_8032 {
    pkt_hdr hdr;
    uint32_t errcode, rsvd1, options;
    uint8_t rsvd2[3], port_condition;
    uint16_t mtu;
    uint8_t mac[6];
    uint8_t ip_addr[4], subnet[4], gateway[4], dns[4];
    char host_name[50], product_name[50], domain_name[128];
};
struct v6addr {
    uint8_t address[16];
    uint8_t prefix_length, source, state, rsvd;
};
struct pkt_8120 {
    pkt_hdr hdr;
    uint32_t errcode, ipv6_options, dhcp_options;
    v6addr address[12];
    uint32_t rsvd1[5];
    v6addr dns[3], gateway, routes[3][2];
    uint32_t rsvd2[8];
};
#pragma pack(pop)
// The readers take fields from raw bytes by offsetof, so a change in packing or field order would
// silently shift them; these checks stop the build instead.
static_assert(sizeof(pkt_8032) == 276 && offsetof(pkt_8032, ip_addr) == 32, "network settings reply");
static_assert(sizeof(v6addr) == 20 && sizeof(pkt_8120) == 512 && offsetof(pkt_8120, address) == 20,
              "IPv6 settings reply");

} // namespace

// One header-only settings request on a device of its own: 1 when no device
// is free, -1 when the exchange failed, 0 with the reply in REPLY (zeroed first).
static int settings_request(uint16_t cmd, uint8_t *reply, size_t size)
{
    int fd = openMP();
    if (fd < 0)
        return 1;
    // Header only: getResponse fills in all eight bytes.
    uint8_t req[8] = {};
    int rc = getResponse(fd, cmd, req, sizeof req, reply, size, nullptr);
    // Closed whether or not the exchange worked, since a channel held open could keep others from
    // using it.
    closeMP(fd);
    return rc;
}

// TEXT needs room for KELM_IPV4_TEXT bytes and is left unchanged on failure.
int get_Kelm_IPv4(char *text)
{
    uint8_t reply[sizeof(pkt_8032)] = {};
    int rc = settings_request(KELM_CMD_GET_IPV4, reply, sizeof reply);
    if (rc != 0)
        return rc;
    if (text)
        kelm_format_ipv4(reply + offsetof(pkt_8032, ip_addr), text, KELM_IPV4_TEXT);
    return 0;
}

int get_Kelm_IPv6(char *text, int *ipv6Enabled, int *ipv4Enabled)
{
    uint8_t reply[sizeof(pkt_8120)] = {};
    int rc = settings_request(KELM_CMD_GET_IPV6, reply, sizeof reply);
    if (rc != 0)
        return rc;
    // The exchange worked but the processor reported an error, so the outputs are left untouched.
    if (kelm_get32(reply + offsetof(pkt_8120, errcode)) != 0)
        return 1;
    // Bit 0 is the IPv6 switch and bit 1 the IPv4 switch: a value of 2 reports IPv4 on and IPv6
    // off.
    uint32_t options = kelm_get32(reply + offsetof(pkt_8120, ipv6_options));
    if (ipv6Enabled)
        *ipv6Enabled = (int)(options & 1u);
    if (ipv4Enabled)
        *ipv4Enabled = (int)((options >> 1) & 1u);
    char out[KELM_IPV6_TEXT] = "";
    if (options & 1u) {
        const uint8_t *entries = reply + offsetof(pkt_8120, address);
        // The first of the twelve entries with state 0 is used. If none has it, or IPv6 is off,
        // TEXT becomes empty and the call still returns 0.
        for (int i = 0; i < 12; i++) {
            const uint8_t *e = entries + sizeof(v6addr) * i;
            if (e[offsetof(v6addr, state)] == 0) {
                kelm_format_ipv6(e, out, sizeof out);
                break;
            }
        }
    }
    if (text)
        vesk_strlcpy(text, out, KELM_IPV6_TEXT);
    return 0;
}
