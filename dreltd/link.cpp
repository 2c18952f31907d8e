// The channel link: opening the device, hello / connect / bye exchanges,
// AgentX framing, reception of one packet with the processor's log and
// shutdown requests served in place, and the shutdown timer.
#include "dreltd.h"

#include "kelm_chan.h"
#include "vesk_util.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <syslog.h>
#include <unistd.h>

// Carries the traffic between the daemon and the processor over one Kelm device. A link starts
// with bmc_init, then a hello or connect run through exchange with one of the constant Exchange
// tables, and ends with a bye. After that bmc_send wraps outgoing PDUs in padded frames, while
// bmc_recv_into takes one packet through bmc_recv and bmc_handle and feeds its PDU to the caller's
// stream. Log and shutdown packets are answered inside bmc_handle, so callers see them as "nothing
// received". The descriptor, the sequence number and the shutdown timer's PID are process-wide
// state.
int service = DRELTD_SERVICE;
// Negative means closed. bmc_init opens a device only in that state, so whoever closes the
// descriptor by another way than bmc_close must set this back to -1.
int bmc_fd = -1;
// Shared by bmc_send, which raises it before use, and serve_log, which raises it after use. From
// 5, a log reply carries 5 and leaves 6, and the next frame sent carries 7. The packet takes the
// low 16 bits, so the number wraps there.
int from_bmc_seq = 0;
// Set by an abort request and cleared by a reboot or power-off request; serve_shutdown starts a
// timer only while it is 0.
int cancel_shutdown = 0;
pid_t shutdn_pid = 0;

namespace {

constexpr uint16_t CMD_HELLO = 0x0093, CMD_HELLO_R = 0x8093;
constexpr uint16_t CMD_REV = 0x0193, CMD_REV_R = 0x8193;
constexpr uint16_t CMD_AGENTX = 0x0094, CMD_AGENTX_R = 0x8094;
constexpr uint16_t CMD_REV_AGENTX = 0x0194, CMD_REV_AGENTX_R = 0x8194;
constexpr uint16_t SORN_QRX_LOG = 0x0095, CMD_LOG_R = 0x8095;
constexpr uint16_t SORN_SHUTDOWN = 0x0195, CMD_SHUTDOWN_R = 0x8195;
constexpr uint16_t OP_HELLO = 1, OP_BYE = 2, OP_CONNECT = 3;
// A full reverse reply: 16 bytes of head plus 113 registrations of 36 bytes, 16 + 4068 = 4084.
constexpr size_t REV_REPLY = 4084;
constexpr uint8_t AGENTX_RESPONSE = 18;
constexpr int WAITS = 3;
// With three waits, a silent processor is given up after 30 seconds, before vesk_scaled_timeout_ms
// adjusts the figure.
constexpr int WAIT_MS = 10000;
constexpr size_t REASON_MAX = 256; // shutdown reason text, terminator included

// Packet layouts: the fields sit at these offsets in the host's byte order
// and are read and written with kelm_get / kelm_put at offsetof().
// Sent: forward hello / bye, reverse hello / connect / bye, AgentX frame,
// replies to a log packet and to a shutdown request.
struct pkt_0093 {
    // The op that follows this header has the same offset here and in pkt_0193, which lets
    // exchange fill both requests through one buffer.
    pkt_hdr hdr;
    uint16_t op, flags;
};
struct pkt_0193 {
    pkt_hdr hdr;
    uint16_t op, rsvd;
    uint32_t sessionID;
};
// The PDU starts at byte 16 and is followed by zero padding up to a multiple of 16; agentx_req_len
// holds the length without that padding.
struct pkt_agentx_req {
    pkt_hdr hdr;
    uint32_t pkt_agentx_rsvd;
    uint32_t agentx_req_len;
    uint8_t agentx_req[AGENTX_MAX];
};
struct pkt_8095 {
    pkt_hdr hdr;
    uint32_t errcode, eventno;
};
struct pkt_8195 {
    pkt_hdr hdr;
    uint32_t errcode;
};
// Received: the hello / bye replies, an AgentX frame from the processor, a
// log packet and a shutdown request (both followed by their text).
struct pkt_8093 {
    pkt_hdr hdr;
    uint32_t errcode;
};
struct kelm_reg {
    uint8_t oid_length, prefix, reg_pri, rsvd;
    uint32_t oid[8];
};
struct pkt_8193 {
    pkt_hdr hdr;
    uint32_t errcode;
    // idx and more sit at bytes 12 and 14. rev_rule reads them by number, so a change of this
    // layout must be carried over there.
    struct {
        uint16_t idx, more;
    } flags;
    kelm_reg reg_oids[113];
};
struct pkt_agentx_resp {
    pkt_hdr hdr;
    uint32_t errcode;
    uint32_t agentx_resp_len;
    uint8_t agentx_resp[AGENTX_MAX];
};
struct pkt_0095 {
    pkt_hdr hdr;
    uint16_t size, code;
    uint32_t flags;
};
struct pkt_0195 {
    pkt_hdr hdr;
    uint32_t action, delay;
};
// The packets are built and parsed as byte buffers at these offsets, so padding added by the
// compiler would silently move fields; the asserts stop the build instead.
static_assert(sizeof(pkt_0093) == 12 && sizeof(pkt_0193) == 16 && sizeof(pkt_8095) == 16 && sizeof(pkt_8195) == 12,
              "sent packet sizes");
static_assert(offsetof(pkt_agentx_req, agentx_req) == 16 && sizeof(pkt_agentx_req) == 16 + AGENTX_MAX,
              "AgentX frame layout");
static_assert(sizeof(kelm_reg) == 36 && sizeof(pkt_8193) == REV_REPLY && offsetof(pkt_8193, reg_oids) == 16,
              "reverse reply layout");
static_assert(offsetof(pkt_agentx_resp, agentx_resp) == 16 && sizeof(pkt_agentx_resp) == KELM_FETCH_MAX,
              "AgentX frame from the processor");
static_assert(sizeof(pkt_0095) == 16 && sizeof(pkt_0195) == 16, "received packet heads");

// Writes the whole packet, repeating while the device is busy. The write's
// result (bytes or -1 with errno).
ssize_t write_busy(int fd, const void *p, size_t n)
{
    for (;;) {
        ssize_t w = kelm_dev_write(fd, p, n);
        if (w >= 0 || errno != EBUSY)
            return w;
        vesk_usleep(1000);
    }
}

// What a rule makes of one reply. WAIT_MORE reads again within the current set of waits, the two
// DONE values end the exchange, and END_SERIES leaves the current set so that the reply's more
// count decides whether another one starts.
enum Verdict { WAIT_MORE, DONE_OK, DONE_FAIL, END_SERIES };

// One table row per kind of exchange, so that the request, the length limits, the messages and the
// judgement of replies differ while the polling loop stays the same.
struct Exchange {
    uint16_t cmd;        // request command
    uint16_t op;
    // This is the size of the read buffer, while min_len is what a reply must reach: the reverse
    // hello offers 4084 bytes but accepts 17 or more.
    size_t reply_len;    // bytes fetched
    size_t min_len;      // shorter replies fail with short_text
    const char *short_text;
    const char *timeout_text;
    // Null for the byes. That holds because exchange returns from a failed bye write before it
    // would use this text as a format.
    const char *write_text; // short write of a hello or connect (byes return)
    // The check can block for 90 seconds after a reset; the connect exchange leaves it out.
    bool reset_check;    // a failed read or write runs check_Kelm_reset
    bool is_bye;
    // Receives the address of exchange's more counter; rev_rule stores into it and the two
    // forward-style rules leave it alone.
    Verdict (*rule)(const uint8_t *reply, int *more);
};

Verdict hello_fwd_rule(const uint8_t *r, int *)
{
    uint32_t err = kelm_get32(r + 8);
    // A reply with seqno 0 ends the exchange; a non-zero errcode in it is
    // a refusal, not a connection.
    if (err != 0) {
        dreltlog(LOG_ERR, "Failed: read()<errcode error=%d\n", (int)err);
        return DONE_FAIL;
    }
    return kelm_get16(r + 2) == 0 ? DONE_OK : WAIT_MORE;
}

// Judges as hello_fwd_rule does, with its own message: errcode first, then seqno 0 as the end. The
// reverse bye uses it too, so its replies never touch more.
Verdict bye_rule(const uint8_t *r, int *)
{
    uint32_t err = kelm_get32(r + 8);
    if (err != 0) {
        dreltlog(LOG_ERR, "Failed: read() returned err=%d\n", (int)err);
        return DONE_FAIL;
    }
    return kelm_get16(r + 2) == 0 ? DONE_OK : WAIT_MORE;
}

Verdict rev_rule(const uint8_t *r, int *more)
{
    *more = kelm_get16(r + 14);
    if (debug_mode) {
        debuglog("read = %d idx=%d more =%d\n", (int)kelm_get16(r), kelm_get16(r + 12), *more);
        dump_sorn(r, 16);
    }
    // A seqno of 0, 1 or 2 closes this series. For example, seqno 2 with more 0 makes exchange
    // return 0, while seqno 2 with more 1 starts three fresh waits.
    if (kelm_get16(r + 2) <= 2)
        return END_SERIES;
    uint32_t err = kelm_get32(r + 8);
    if (err != 0) {
        dreltlog(LOG_ERR, "Failed: read()<errcode error=%d\n", (int)err);
        return DONE_FAIL;
    }
    return WAIT_MORE;
}

const Exchange kHelloFwd = {CMD_HELLO, OP_HELLO, 12, 12, "Failed: read() < len %d\n",
                            "Failed: Timed out waiting for SNMP_HELLO response\n",
                            "Failed: Writing KELMIO SNMP_HELLO errno =%d\n", true, false, hello_fwd_rule};
const Exchange kByeFwd = {CMD_HELLO, OP_BYE, 12, 12, "Failed: read() < len %d\n",
                          "Failed: Timed out waiting for SNMP_HELLO response\n", nullptr, true, true, bye_rule};
const Exchange kByeRev = {CMD_REV, OP_BYE, REV_REPLY, REV_REPLY, "Failed: read() < len %d\n",
                          "Failed: Timed out waiting for SNMP_HELLO response\n", nullptr, true, true, bye_rule};
const Exchange kHelloRev = {CMD_REV, OP_HELLO, REV_REPLY, 17, "Failed: DRELT_HELLO_REV response read() < len %d\n",
                            "Failed: Timed out waiting for DRELT_HELLO response\n",
                            "Failed: Writing KELMIO DRELT_HELLO errno =%d\n", true, false, rev_rule};
const Exchange kConnectRev = {CMD_REV, OP_CONNECT, REV_REPLY, 16,
                              "Failed: DRELT_HELLO_CONNECT response read() < len %d\n",
                              "Failed: Timed out waiting for DRELT_HELLO_CONNECT response\n",
                              "Failed: Writing KELMIO DRELT_HELLO_CONNECT errno =%d\n", false, false, rev_rule};

// One exchange: 0 success, -1 failure, or (byes) the count of a short write.
int exchange(int fd, const Exchange &x)
{
    uint8_t req[16] = {};
    // 12 bytes for the forward command and 16 for the reverse one. The buffer starts zeroed, so
    // the reserved and session fields go out as 0.
    size_t len = x.cmd == CMD_HELLO ? sizeof(pkt_0093) : sizeof(pkt_0193);
    kelm_hdr_put(req, (uint16_t)len, 0, x.cmd, (uint16_t)service);
    kelm_put16(req + offsetof(pkt_0093, op), x.op);
    if (x.cmd == CMD_HELLO)
        kelm_put16(req + offsetof(pkt_0093, flags), 4);
    ssize_t w = kelm_dev_write(fd, req, len);
    // Saved at once because the pause that follows may change errno, and both the message and the
    // reset check need the write's own error.
    int werr = errno;
    vesk_usleep(1000);
    if (w != (ssize_t)len) {
        // A bye that was not fully written expects no answer and returns here. A hello or connect
        // logs the failure and goes on to the reply loop.
        if (x.is_bye) {
            dreltlog(LOG_ERR, "Failed: Writing SNMP_HELLO_BYE send=%d errno =%d\n", (int)w, werr);
            check_Kelm_reset(werr);
            return (int)w;
        }
        dreltlog(LOG_ERR, x.write_text, werr);
        if (x.reset_check)
            check_Kelm_reset(werr);
    }
    std::vector<uint8_t> reply(x.reply_len);
    // Starts nonzero so that a reverse exchange cannot count as finished before some reply has
    // said that nothing more follows.
    int more = 1;
    for (;;) {
        for (int waits = WAITS; waits > 0;) {
            struct pollfd p = {fd, POLLIN, 0};
            int rc = poll(&p, 1, vesk_scaled_timeout_ms(WAIT_MS));
            // Counted before the outcome is looked at, so timeouts, interrupted polls and
            // WAIT_MORE replies all use up one of the three. With two quiet waits and a reply on
            // the third, the exchange still proceeds.
            waits--;
            if (rc == 0) {
                if (waits > 0)
                    continue;
                dreltlog(LOG_ERR, "%s", x.timeout_text);
                return -1;
            }
            if (rc < 0) {
                if (errno == EINTR)
                    continue;
                dreltlog(LOG_ERR, "Failed: poll() error=%d\n", errno);
                return -1;
            }
            // A hang-up is read too: the read reports the reset.
            if (!(p.revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            int got = kelmio_read(fd, reply.data(), (int)reply.size());
            if (got < 0) {
                // Copied first, because logging may overwrite errno before the reset check reads
                // it.
                int err = errno;
                dreltlog(LOG_ERR, "Failed: read() error=%d\n", err);
                if (x.reset_check)
                    check_Kelm_reset(err);
                return -1;
            }
            // Must come before the rule, which reads fixed offsets up to byte 15 without a length
            // of its own.
            if ((size_t)got < x.min_len) {
                dreltlog(LOG_ERR, x.short_text, got);
                return -1;
            }
            Verdict v = x.rule(reply.data(), &more);
            if (v == DONE_OK)
                return 0;
            if (v == DONE_FAIL)
                return -1;
            if (v == END_SERIES)
                break;
        }
        // Reached when a series ended or its waits ran out. Forward exchanges and the reverse bye
        // finish here; reverse hello and connect go round again, without sending a new request,
        // until more is 0.
        if (x.rule != rev_rule || more == 0)
            return 0;
    }
}

void send_reply(int fd, const uint8_t *p, size_t n)
{
    write_busy(fd, p, n);
}

// Text of LEN bytes at P, terminated, at most CAP - 1 bytes.
void bounded_text(char *out, size_t cap, const uint8_t *p, size_t len)
{
    size_t n = std::min(len, cap - 1);
    memcpy(out, p, n);
    out[n] = 0;
}

// Logs the packet's text and answers it. The return of 0 tells bmc_recv_into that there is no PDU
// to pass on.
int serve_log(int fd, const uint8_t *pkt, size_t end)
{
    size_t size = kelm_get16(pkt + offsetof(pkt_0095, size));
    char text[KELM_FETCH_MAX];
    // The packet's own size field is limited to the bytes behind the 16-byte head. With end at 60
    // and a size of 200, 44 bytes are copied. Passing the text through "%s" keeps percent signs in
    // it from acting as a format.
    bounded_text(text, sizeof text, pkt + sizeof(pkt_0095), std::min(size, end - sizeof(pkt_0095)));
    plainlog(LOG_ALERT, "%s", text);
    uint8_t rep[sizeof(pkt_8095)] = {};
    kelm_hdr_put(rep, sizeof rep, (uint16_t)from_bmc_seq, CMD_LOG_R, (uint16_t)service);
    from_bmc_seq++;
    send_reply(fd, rep, sizeof rep);
    errno = 0;
    return 0;
}

// Bit 0 of action asks for a reboot, bit 1 for an abort, and neither for a power-off. Bit 0 is
// tested first, so action 3 is a reboot. The packet is answered in each case with the request's
// seqno plus one.
int serve_shutdown(int fd, const uint8_t *pkt, size_t end)
{
    uint32_t action = kelm_get32(pkt + offsetof(pkt_0195, action)), delay = kelm_get32(pkt + offsetof(pkt_0195, delay));
    char reason[REASON_MAX];
    const uint8_t *text = pkt + sizeof(pkt_0195);
    const size_t room = end - sizeof(pkt_0195);
    // The text may arrive without a terminator, so the search stops at the packet's end and the
    // whole room is then taken. bounded_text cuts the result to 255 characters.
    const uint8_t *nul = static_cast<const uint8_t *>(memchr(text, 0, room));
    bounded_text(reason, sizeof reason, text, nul ? (size_t)(nul - text) : room);
    debuglog("Shutdown received: action [0x%x] delay [%d] reason [%s].\n", action, (int)delay, reason);
    if (action & 1) {
        cancel_shutdown = 0;
        plainlog(LOG_ALERT, "System will reboot in %d seconds due to %s.\n", (int)delay, reason);
    } else if (action & 2) {
        plainlog(LOG_INFO, "Shutdown due to %s has been Aborted.\n", reason);
        cancel_shutdown = 1;
        if (shutdn_pid != 0) {
            plainlog(LOG_INFO, "Terminating Shutdown timer ( PID [%d])...\n", (int)shutdn_pid);
            // The timer child sleeps in a session of its own, so ending it by PID is what stops
            // the shutdown. Clearing the PID keeps a repeated abort from signalling it twice.
            kill(shutdn_pid, SIGKILL);
            shutdn_pid = 0;
        } else {
            debuglog("Shutdown timer PID is 0.  Nothing to terminate.\n");
        }
    } else {
        cancel_shutdown = 0;
        plainlog(LOG_ALERT, "System will shutdown in %d seconds due to %s.\n", (int)delay, reason);
    }
    // In this process do_shutdown returns right after the fork, so the reply below is not held up
    // by the delay.
    if (!cancel_shutdown)
        do_shutdown((int)(action & 1), delay, reason);
    uint8_t rep[sizeof(pkt_8195)] = {};
    kelm_hdr_put(rep, sizeof rep, (uint16_t)(kelm_get16(pkt + 2) + 1), CMD_SHUTDOWN_R, (uint16_t)service);
    send_reply(fd, rep, sizeof rep);
    errno = 0;
    return 0;
}

} // namespace

// Tries the highest device number first and keeps the first that opens. With nothing available
// bmc_fd stays negative, which is how callers learn of the failure.
void bmc_init(void)
{
    if (bmc_fd >= 0)
        return;
    for (int n = KELM_DEV_COUNT - 1; n >= 0; n--) {
        int fd = kelm_dev_open_n(n);
        if (fd >= 0) {
            bmc_fd = fd;
            debuglog("Opened Kelm [%s] fd [%d]\n", (KELM_DEV_PREFIX + std::to_string(n)).c_str(), fd);
            break;
        }
    }
    if (bmc_fd < 0)
        dreltlog(LOG_ERR, "Failed: no available Orva Kelm channels\n");
    vesk_usleep(1000);
}

// Clears the descriptor whatever the close returned, so a later bmc_init opens a device anew.
// Returns -1 if none was open.
int bmc_close(void)
{
    if (bmc_fd < 0)
        return -1;
    int rc = kelm_dev_close(bmc_fd);
    bmc_fd = -1;
    return rc;
}

void check_Kelm_reset(int err)
{
    // ENODEV is taken as a reset of the device. The caller is blocked for 90 seconds before it can
    // try again, while other errors return at once.
    if (err == ENODEV) {
        dreltlog(LOG_INFO, "Detected Kelm Reset.\n");
        vesk_sleep(90);
    }
}

int do_hello_fwd(int fd) { return exchange(fd, kHelloFwd); }
int go_bye_fwd(int fd) { return exchange(fd, kByeFwd); }
int do_hello_rev(int fd) { return exchange(fd, kHelloRev); }
int do_connect_rev(int fd) { return exchange(fd, kConnectRev); }

// Closes fd even when the bye failed, unlike go_bye_fwd, which leaves it open. It does not touch
// bmc_fd, so a caller passing that variable must set it to -1 afterwards.
int go_bye_rev(int fd)
{
    int rc = exchange(fd, kByeRev);
    kelm_dev_close(fd);
    return rc;
}

// Builds the frame in out and returns its padded size. The caller must have checked len and must
// provide room for the rounded size.
size_t agentx_frame(uint8_t *out, const uint8_t *pdu, size_t len, uint16_t seqno)
{
    // Rounds head plus PDU up to a multiple of 16: a 20-byte PDU gives (16 + 20 + 15) / 16 * 16 =
    // 48, and a 16-byte one gives exactly 32.
    size_t size = (offsetof(pkt_agentx_req, agentx_req) + len + 15) / 16 * 16;
    memset(out, 0, size);
    uint16_t cmd;
    // Byte 1 of an AgentX PDU is its type. The length test comes first so that a shorter buffer is
    // not read past its end.
    bool response = len > 1 && pdu[1] == AGENTX_RESPONSE;
    if (reverse_mode)
        cmd = response ? CMD_REV_AGENTX_R : CMD_REV_AGENTX;
    else
        cmd = response ? CMD_AGENTX_R : CMD_AGENTX;
    kelm_hdr_put(out, (uint16_t)size, seqno, cmd, (uint16_t)service);
    kelm_put32(out + offsetof(pkt_agentx_req, agentx_req_len), (uint32_t)len);
    memcpy(out + offsetof(pkt_agentx_req, agentx_req), pdu, len);
    return size;
}

// Returns 1 once the whole frame is written and -1 otherwise, with errno set by the write, or to
// EMSGSIZE or ECOMM here.
int bmc_send(const uint8_t *pdu, size_t len, int fd)
{
    if (fd < 0)
        return -1;
    if (len > AGENTX_MAX) {
        errno = EMSGSIZE;
        debuglog("bmc_send: errno = [0x%x] ", errno);
        return -1;
    }
    uint8_t frame[KELM_FETCH_MAX];
    // Raised once per frame, outside the busy retries, so repeated attempts carry the same number.
    from_bmc_seq++;
    size_t size = agentx_frame(frame, pdu, len, (uint16_t)from_bmc_seq);
    ssize_t w = write_busy(fd, frame, size);
    int rc = 1;
    if (w < 0) {
        rc = -1;
    } else if ((size_t)w < size) {
        errno = ECOMM;
        debuglog("bmc_send ERROR: rc [%d] gtr-eq 0 and less len [%d]", (int)w, (int)size);
        rc = -1;
    }
    if (rc < 0)
        debuglog("bmc_send: errno = [0x%x] ", errno);
    return rc;
}

// Reads one packet and hands it to bmc_handle. buf must hold AGENTX_MAX bytes. A closed descriptor
// gives 0, but an empty or failed read gives -1.
int bmc_recv(int fd, uint8_t *buf)
{
    // bmc_handle tests errno after copying a PDU, so an error left from an earlier call would
    // otherwise turn a good packet into a failure.
    errno = 0;
    if (fd < 0)
        return 0;
    uint8_t pkt[KELM_FETCH_MAX];
    int rc = kelmio_read(fd, pkt, sizeof pkt);
    if (rc <= 0) {
        debuglog("bmc_recv ERROR: kelmio_read() returns rc [%d]", rc);
        return -1;
    }
    return bmc_handle(fd, pkt, rc, buf);
}

// Returns the PDU's length when one was copied to buf, 0 when the packet was dealt with here or is
// too short, and -1 on an error.
int bmc_handle(int fd, const uint8_t *pkt, int rc, uint8_t *buf)
{
    uint16_t cmd = kelm_get16(pkt + 4);
    if (rc <= 16 || rc > KELM_FETCH_MAX) {
        debuglog("kelmio return rc <= 16 [%d]. pktcmdno [0x%x].  Setting rc to 0...", rc, cmd);
        return 0;
    }
    dump_sorn(pkt, (size_t)rc);
    uint16_t pktsize = kelm_get16(pkt);
    // Fields are read only within the bytes received and the packet's size.
    size_t end = std::min<size_t>((size_t)rc, pktsize > 16 ? pktsize : (size_t)rc);
    switch (cmd) {
    case CMD_HELLO_R:
    case CMD_REV_R: {
        debuglog("Received HELLO_RESPONSE [0x%04x].\n", cmd);
        uint32_t err = kelm_get32(pkt + 8);
        if (err == 0)
            return 0;
        dreltlog(LOG_ERR, "bmc_recv ERROR: errno is [0x%x]", err);
        return -1;
    }
    case SORN_QRX_LOG:
        return serve_log(fd, pkt, end);
    case SORN_SHUTDOWN:
        return serve_shutdown(fd, pkt, end);
    case CMD_AGENTX_R:
    case CMD_REV_AGENTX_R:
        // The processor's errcode becomes errno, and the test after the copy turns a nonzero one
        // into -1. Other commands reach that test without taking an errcode.
        errno = (int)kelm_get32(pkt + offsetof(pkt_agentx_resp, errcode));
        /* fall through */
    default: {
        debuglog("Received packet [0x%04x].\n", cmd);
        // A packet that states more bytes than arrived is refused as a whole, not passed on cut
        // short.
        if (rc < (int)pktsize) {
            errno = EAGAIN;
            dreltlog(LOG_ERR, "bmc_recv ERROR: errno is [0x%x]", errno);
            return -1;
        }
        const size_t body = offsetof(pkt_agentx_resp, agentx_resp);
        size_t n = std::min<size_t>(kelm_get32(pkt + offsetof(pkt_agentx_resp, agentx_resp_len)), AGENTX_MAX);
        // Second limit on the announced length: with end at 48, an announced 30 copies 30 bytes
        // and an announced 100 copies 32.
        n = std::min(n, end - body);
        memcpy(buf, pkt + body, n);
        if (errno != 0) {
            dreltlog(LOG_ERR, "bmc_recv ERROR: errno is [0x%x]", errno);
            return -1;
        }
        return (int)n;
    }
    }
}

// True means that the stream took new bytes and the caller should drain it with next(). False
// covers errors as well as log and shutdown packets already served.
bool bmc_recv_into(int fd, AgentxStream &in)
{
    uint8_t buf[AGENTX_MAX];
    int n = bmc_recv(fd, buf);
    if (n <= 0) {
        debuglog("proxy_bmc bmc_recv() error: Received %d bytes from BMC.  Return Success.\n", n);
        return false;
    }
    // A packet carries one PDU: one announced longer than a frame is no PDU.
    std::vector<AgentxHeader> too_large;
    // On a refusal the stream is replaced by an empty one, so leftover bytes cannot be joined to
    // the next packet's PDU.
    if (!in.feed(buf, (size_t)n, &too_large) || !too_large.empty()) {
        dreltlog(LOG_ERR, "A channel packet that is no AgentX PDU was dropped.\n");
        in = AgentxStream();
        return false;
    }
    return true;
}

// Forks a timer process and records its PID in the parent, where an abort finds it. If the fork
// fails, no timer runs and the PID stays as it was.
void do_shutdown(int reboot, unsigned delay, const char *reason)
{
    pid_t pid = fork();
    if (pid < 0)
        return;
    if (pid > 0) {
        shutdn_pid = pid;
        debuglog("Shutdown timer PID is [%d].\n", (int)pid);
        return;
    }
    setsid();
    dreltlog(LOG_INFO, "Shutdown timer started.\n");
    // Sleeps in steps of 5 seconds, so the delay is rounded up: 12 runs through 12, 7 and 2, which
    // makes 15 seconds. The signed 64-bit counter holds any unsigned delay and can fall below zero
    // to end the loop.
    for (long long left = delay; left > 0; left -= 5)
        vesk_sleep(5);
    plainlog(LOG_ALERT, reboot ? "The host is being rebooted due to %s.\n" : "The host is being shutdown due to %s.\n",
             reason);
    int status = vesk_run_machine_command(reboot ? "/bin/reboot" : "/bin/poweroff");
    debuglog("do_shutdown: system command returns [%d]\n", status);
    // The child must not return into the daemon's packet loop, and _exit skips the exit handlers
    // and stdio buffers inherited from the parent.
    _exit(0);
}
