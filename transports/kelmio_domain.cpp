/*
 * Carries AgentX PDUs as framed messages over a processor channel device, presented to net-snmp as
 * a stream transport. Registration hands the library two create functions; both end in
 * netsnmp_kelm_transport, which opens a device, trades hello frames and returns a transport with
 * its callbacks set. Sending puts a 16-byte head before the PDU, and receiving strips it, checks
 * the lengths and also logs and acknowledges event texts. The per-transport data holds the
 * sequence numbers and exists once the hello was accepted, so receive and send refuse to run
 * without it. Closing says goodbye while the descriptor is still open.
 */
#include "kelmio_domain.h"

#include "kelm_chan.h"
#include "vesk_util.h"

#include <net-snmp/output_api.h>
#include <net-snmp/net-snmp-includes.h>
#include <net-snmp/agent/ds_agent.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <poll.h>
#include <sys/uio.h>
#include <syslog.h>

const oid netsnmp_snmpKELMIODomain[9] = {1, 3, 6, 1, 2, 1, 100, 1, 232};

namespace {

// The AgentX frames of the channel (little-endian): to the processor, and
// from it with a status word; the PDU follows the 16-byte head.
struct pkt_0094 {
    pkt_hdr hdr;
    // This word shares its place with errcode below, so the length sits at offset 12 in both
    // frames and the receiver can read it through pkt_8094 for either command.
    uint32_t rsvd, agentx_req_len;
};
struct pkt_8094 {
    pkt_hdr hdr;
    uint32_t errcode, agentx_resp_len;
};
// The structs supply sizes and offsets; the frames themselves are put together and read byte by
// byte. A field added to one of them would move the offsets, and this check then stops the build.
static_assert(sizeof(pkt_0094) == KELM_FRAME_HEAD && sizeof(pkt_8094) == KELM_FRAME_HEAD, "AgentX frame heads");

// The library links this very object into its list of domains, so it needs static storage.
netsnmp_tdomain kelmDomain;
uint16_t hello_flags = KELM_HELLO_FLAGS_DEFAULT;

// Hello and goodbye replies are waited for at most three times.
const int kHelloWaits = 3;
// Before scaling, three silent polls add up to 30 seconds during which the caller is blocked.
const int kHelloPollMs = 10000;

// The monotonic clock keeps a change of the system time from stretching or cutting a deadline. For
// example, 5 s and 250000000 ns give 5250.
uint64_t real_ms()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000u + (uint64_t)ts.tv_nsec / 1000000u;
}

// Null for a transport whose hello has not been accepted yet, as well as for a null transport;
// callers test the result before using it.
netsnmp_kelm_data *state(netsnmp_transport *t)
{
    return t ? static_cast<netsnmp_kelm_data *>(t->data) : nullptr;
}

// Writes one frame given in pieces, retrying for a bounded time while the
// channel is busy.
ssize_t write_frame(int fd, const struct iovec *iov, int iovcnt, size_t len)
{
    // The limit is measured on the clock from entry, so time spent inside the writes counts as
    // well as the pauses.
    const uint64_t deadline = real_ms() + KELM_BUSY_LIMIT_MS;
    for (;;) {
        ssize_t n = kelm_dev_writev(fd, iov, iovcnt);
        // A short count is returned as it is; the caller compares it with the frame length.
        if (n >= 0 || errno != EBUSY)
            return n;
        // Tested after a refused write, so at least one attempt is made however late it is.
        if (real_ms() >= deadline) {
            snmp_log(LOG_ERR, "snmpKELMDomain: channel busy for %d ms, frame of %u bytes not written\n",
                     KELM_BUSY_LIMIT_MS, (unsigned)len);
            // Set again because logging may have changed errno.
            errno = EBUSY;
            return -1;
        }
        vesk_usleep(100);
    }
}

// Bytes of the AgentX PDU whose 20-byte header starts at PDU: the header and
// the payload length it gives, read in the byte order its flags name.
uint64_t agentx_pdu_size(const uint8_t *pdu)
{
    // With the network-order flag set, length bytes 00 00 00 08 mean 8 and the result is 28;
    // without it the same bytes are read lowest first and mean 0x08000000. The 64-bit result keeps
    // a length near 4294967295 from wrapping to a small, plausible size. The caller must hold all
    // 20 header bytes.
    const uint8_t *l = pdu + 16;
    uint32_t payload = pdu[2] & KELM_AGENTX_NETWORK_BYTE_ORDER
                           ? ((uint32_t)l[0] << 24) | ((uint32_t)l[1] << 16) | ((uint32_t)l[2] << 8) | l[3]
                           : kelm_get32(l);
    return (uint64_t)KELM_AGENTX_HEAD + payload;
}

// A bad frame ends the session: the library closes a stream transport on -1.
int bad_frame()
{
    errno = EAGAIN;
    return -1;
}

// Sends the hello (op 1) or goodbye (op 2). Returns true when all 12 bytes
// went out; otherwise logs, passes the error to check_Kelm_reset.
bool send_hello_frame(int fd, uint16_t op)
{
    uint8_t f[12];
    kelm_hdr_put(f, sizeof f, 0, KELM_CMD_HELLO, 0);
    kelm_put16(f + 8, op);
    // The configurable flags travel in the hello; a goodbye carries the default whatever was set.
    kelm_put16(f + 10, op == KELM_OP_HELLO ? hello_flags : KELM_HELLO_FLAGS_DEFAULT);
    ssize_t n = kelm_dev_write(fd, f, sizeof f);
    // Saved here because the pause and the logging below may overwrite errno before
    // check_Kelm_reset needs it.
    int err = errno;
    vesk_usleep(1000);
    if (n == (ssize_t)sizeof f)
        return true;
    if (op == KELM_OP_HELLO)
        snmp_log(LOG_ERR, "Failed: Writing KELM SNMP_HELLO_HELLO errno =%d\n", err);
    else
        snmp_log(LOG_ERR, "Failed: Writing SNMP_HELLO_BYE send=%d errno =%d\n", (int)n, err);
    // With ENODEV this holds the caller for the 90-second pause before it learns of the failure.
    check_Kelm_reset(err);
    return false;
}

// Waits for the reply to a hello or goodbye: three polls, replies other than
// seqno 0 with command 0x8093 thrown away. True when accepted.
bool wait_hello_reply(int fd, uint16_t op)
{
    const bool hello = op == KELM_OP_HELLO;
    const char *fn = hello ? "do_hello" : "go_bye";
    // Timeouts, interrupted polls, wake-ups without data and old replies draw on the same count.
    // One old reply followed by two timeouts therefore uses up all three waits.
    for (int waits = 0; waits < kHelloWaits;) {
        struct pollfd p = {fd, POLLIN, 0};
        int rc = poll(&p, 1, vesk_scaled_timeout_ms(kHelloPollMs));
        if (rc == 0) {
            if (++waits == kHelloWaits)
                snmp_log(LOG_ERR, "Failed: Timed outwaiting for %s response\n",
                         hello ? "SNMP_HELLO_HELLO" : "SNMP_HELLO_BYE");
            continue;
        }
        if (rc < 0) {
            if (errno == EINTR) {
                waits++;
                continue;
            }
            snmp_log(LOG_ERR, "Failed: poll() error=%d\n", errno);
            return false;
        }
        // A hang-up or error condition makes poll return at once; counting it as a wait keeps the
        // loop from spinning.
        if (!(p.revents & POLLIN)) {
            waits++;
            continue;
        }
        uint8_t r[12];
        int n = kelmio_read(fd, r, sizeof r);
        if (n < 0) {
            int err = errno;
            snmp_log(LOG_ERR, "Failed: %s() read() error=%d\n", fn, err);
            check_Kelm_reset(err);
            return false;
        }
        // The reply is 12 bytes, an 8-byte header and the error word; with fewer, the word read
        // below would be partly uninitialized.
        if (n < (int)sizeof r) {
            snmp_log(LOG_ERR, "Failed: %s() read() < len %d\n", fn, n);
            return false;
        }
        pkt_hdr h;
        kelm_hdr_get(r, &h);
        // Hello and goodbye go out with sequence number 0, so their reply must carry it too.
        if (h.seqno != 0 || h.cmdno != KELM_CMD_HELLO_REPLY) {
            waits++; // an old reply
            continue;
        }
        uint32_t err = kelm_get32(r + 8);
        if (err != 0) {
            if (hello)
                snmp_log(LOG_ERR, "Failed: do_hello() read()<errcode error=%d\n", (int)err);
            else
                snmp_log(LOG_ERR, "Failed: go_bye() read() returned err=%d\n", (int)err);
            return false;
        }
        return true;
    }
    return false;
}

} // namespace

void kelmio_set_hello_flags(uint16_t flags)
{
    // Takes effect with the next hello; a session already open keeps the flags it announced.
    hello_flags = flags;
}

uint16_t kelmio_hello_flags(void)
{
    return hello_flags;
}

void check_Kelm_reset(int errcode)
{
    if (errcode != ENODEV)
        return;
    snmp_log(LOG_INFO, "vesk-snmp detected Kelm reset.\n");
    vesk_sleep(90);
}

void netsnmp_kelmio_ctor(void)
{
    // The library frees the prefix array at shutdown.
    const char **prefix = static_cast<const char **>(calloc(2, sizeof(char *)));
    if (!prefix) {
        snmp_log(LOG_ERR, "snmpKELMDomain: malloc prefix failed\n");
        return;
    }
    // The second slot stays null from calloc and ends the list.
    prefix[0] = "kelmio";
    // On a repeated call the library still refers to the first array through kelmDomain, so its
    // pointer is kept to be put back if registration is refused. The other fields are rewritten
    // with the same values.
    const char **old = kelmDomain.prefix;
    kelmDomain.name = netsnmp_snmpKELMIODomain;
    kelmDomain.name_length = sizeof netsnmp_snmpKELMIODomain / sizeof(oid);
    kelmDomain.prefix = prefix;
    kelmDomain.f_create_from_tstring_new = netsnmp_kelm_create_tstring;
    kelmDomain.f_create_from_ostring = netsnmp_kelm_create_ostring;
    if (!netsnmp_tdomain_register(&kelmDomain)) {
        // Still registered from an earlier call: keep the array it holds.
        kelmDomain.prefix = old;
        free(prefix);
    }
}

netsnmp_transport *netsnmp_kelm_create_tstring(const char *str, int local, const char *default_target)
{
    (void)local;
    return netsnmp_kelm_transport(str, str ? strlen(str) : 0, default_target);
}

netsnmp_transport *netsnmp_kelm_create_ostring(const void *o, size_t o_len, int local)
{
    (void)local;
    return netsnmp_kelm_transport(static_cast<const char *>(o), o_len, nullptr);
}

netsnmp_transport *netsnmp_kelm_transport(const char *instring, size_t instring_len,
                                          const char *default_target)
{
    (void)instring;
    (void)instring_len;
    (void)default_target;
    // The address text has no influence on which device is used, so "kelmio:" and an empty string
    // lead to the same search. Zeroed memory leaves the callbacks null until the hello has
    // succeeded.
    netsnmp_transport *t = static_cast<netsnmp_transport *>(calloc(1, sizeof(netsnmp_transport)));
    if (!t) {
        snmp_log(LOG_ERR, "snmpKELMDomain: malloc netsnmp_transport failed");
        return nullptr;
    }
    t->domain = netsnmp_snmpKELMIODomain;
    t->domain_length = sizeof netsnmp_snmpKELMIODomain / sizeof(oid);
    // Marks "no device"; 0 would be a valid descriptor.
    t->sock = -1;

    int idx = -1;
    std::string path;
    for (int n = KELM_DEV_COUNT - 1; n >= 0; n--) {
        path = kelm_dev_path(n);
        int fd = kelm_dev_open(path.c_str());
        if (fd >= 0) {
            t->sock = fd;
            idx = n;
            break;
        }
    }
    if (t->sock < 0) {
        // Nothing is attached to the transport yet, so a plain free is enough.
        free(t);
        snmp_log(LOG_ERR, "Failed: no available Kelm devicess\n");
        return nullptr;
    }
    snmp_log(LOG_INFO, "vesk-snmp: Opened Kelm %s, fd = [%d].\n", path.c_str(), t->sock);
    // As a stream, the library gathers received bytes until a PDU is complete and treats a failed
    // receive as the end of the session.
    t->flags |= NETSNMP_TRANSPORT_FLAG_STREAM;

    // The result is not tested here because the wait decides: without an accepted reply there is
    // no transport.
    send_hello_frame(t->sock, KELM_OP_HELLO);
    if (!wait_hello_reply(t->sock, KELM_OP_HELLO)) {
        // Freeing the transport releases memory but not the descriptor, so the close has to come
        // first. It also sends a goodbye and waits for its reply, which with a silent processor
        // costs a second round of waits.
        netsnmp_kelm_close(t);
        netsnmp_transport_free(t);
        return nullptr;
    }

    netsnmp_kelm_data *d = static_cast<netsnmp_kelm_data *>(calloc(1, sizeof(netsnmp_kelm_data)));
    if (!d) {
        snmp_log(LOG_ERR, "snmpKELMDomain: malloc netsnmp_kelm_data failed");
        netsnmp_kelm_close(t);
        netsnmp_transport_free(t);
        return nullptr;
    }
    d->idx = idx;
    // Owned by the transport from here on; the library frees it along with the transport, hence
    // calloc.
    t->data = d;
    t->data_length = sizeof *d;
    t->msgMaxSize = KELM_AGENTX_MAX;
    t->f_recv = netsnmp_kelm_recv;
    t->f_send = netsnmp_kelm_send;
    t->f_close = netsnmp_kelm_close;
    t->f_accept = netsnmp_kelm_accept;
    t->f_fmtaddr = netsnmp_kelm_fmtaddr;
    return t;
}

int netsnmp_kelm_recv(netsnmp_transport *t, void *buf, int size, void **opaque, int *olength)
{
    // Cleared so that an EAGAIN left from an earlier call is not taken for the outcome of this
    // read when it returns 0.
    errno = 0;
    if (opaque)
        *opaque = nullptr;
    if (olength)
        *olength = 0;
    netsnmp_kelm_data *d = state(t);
    if (!t || t->sock < 0 || !d)
        return -1;

    // The frame's header here, its payload straight into the library's buffer.
    uint8_t frame[KELM_FRAME_HEAD];
    uint8_t *payload = static_cast<uint8_t *>(buf);
    // The smaller of the caller's size and 1472: a size of 65536 gives 1472, 512 gives 512, and a
    // null buffer gives 0, which leaves the payload piece out of the read.
    const size_t room = payload && size > 0 ? ((size_t)size < KELM_AGENTX_MAX ? (size_t)size : KELM_AGENTX_MAX) : 0;
    struct iovec iov[2] = {{frame, sizeof frame}, {payload, room}};
    int rc = kelm_dev_fetchv(t->sock, iov, room ? 2 : 1);
    if (rc <= 0) {
        if (errno == EAGAIN) {
            // On a stream, a result of 0 normally means that the peer has closed. This flag tells
            // the library that there was just nothing to deliver.
            t->flags |= NETSNMP_TRANSPORT_FLAG_EMPTY_PKT;
            return 0;
        }
        return rc;
    }
    // The bytes this side holds of the frame.
    const int fetched = rc < (int)(sizeof frame + room) ? rc : (int)(sizeof frame + room);
    // Zeroing the missing part keeps stack garbage out of the header fields when the frame was
    // shorter than 16 bytes.
    if (fetched < (int)sizeof frame)
        memset(frame + fetched, 0, sizeof frame - (size_t)fetched);
    pkt_hdr h;
    kelm_hdr_get(frame, &h);

    switch (h.cmdno) {
    case KELM_CMD_EVENT: {
        if (fetched < KELM_FRAME_HEAD) {
            snmp_log(LOG_ERR, "snmpKELMDomain: short event frame [%d bytes]\n", fetched);
            return bad_frame();
        }
        // The text ends inside the bytes fetched, whatever its size field says.
        size_t len = kelm_get16(frame + 8);
        // A size field of 200 in a frame of 116 fetched bytes is cut to 100.
        if (len > (size_t)(fetched - KELM_FRAME_HEAD))
            len = (size_t)(fetched - KELM_FRAME_HEAD);
        char text[KELM_AGENTX_MAX + 1];
        // With no payload buffer the length is 0 here, so memcpy is not given a null pointer.
        if (len)
            memcpy(text, payload, len);
        text[len] = '\0';
        vesk_syslog_pri(LOG_ALERT, "%s", text);

        d->to_kelm_seq = 0;
        // The ack overwrites the received head, so whatever is needed from it must have been read
        // by now. It draws its number from the same counter as the AgentX sends, which wraps from
        // 65535 to 0.
        kelm_hdr_put(frame, KELM_FRAME_HEAD, ++d->from_kelm_seq, KELM_CMD_EVENT_ACK, 0);
        kelm_put32(frame + 8, 0);  // errcode
        kelm_put32(frame + 12, 0); // eventno
        struct iovec ack = {frame, KELM_FRAME_HEAD};
        (void)write_frame(t->sock, &ack, 1, KELM_FRAME_HEAD);
        // A failed ack is tolerated: the event is already logged and the session goes on.
        errno = 0;
        t->flags |= NETSNMP_TRANSPORT_FLAG_EMPTY_PKT;
        return 0;
    }
    case KELM_CMD_AGENTX:
    case KELM_CMD_AGENTX_STATUS: {
        // Both bounds matter: at least 16 keeps the subtraction below from going negative, and at
        // most the fetched bytes keeps the PDU inside what was really read.
        if (h.pktsize < KELM_FRAME_HEAD || h.pktsize > fetched) {
            snmp_log(LOG_ERR, "snmpKELMDomain: Unexpected rcv pktsz [%d] greater than bytes read [%d]...\n",
                     h.pktsize, fetched);
            return bad_frame();
        }
        uint32_t alen = kelm_get32(frame + offsetof(pkt_8094, agentx_resp_len));
        if (!buf || size < 0 || alen > (uint32_t)(h.pktsize - KELM_FRAME_HEAD) ||
            alen > KELM_AGENTX_MAX || alen > (uint32_t)size) {
            snmp_log(LOG_ERR, "snmpKELMDomain: bad AgentX length [%u] in frame of %d bytes\n",
                     alen, (int)h.pktsize);
            return bad_frame();
        }
        d->to_kelm_seq = h.seqno;
        // For command 0x0094 these bytes are the reserved word, so they are not looked at as a
        // status.
        if (h.cmdno == KELM_CMD_AGENTX_STATUS && kelm_get32(frame + offsetof(pkt_8094, errcode)) != 0) {
            errno = (int)kelm_get32(frame + offsetof(pkt_8094, errcode));
            return -1;
        }
        // Each frame holds exactly one PDU: one whose own header promises
        // more bytes would leave the library waiting for bytes that never
        // come, and fewer would start the next PDU inside this one.
        if (alen < KELM_AGENTX_HEAD) {
            snmp_log(LOG_ERR, "snmpKELMDomain: AgentX PDU of %u bytes is shorter than its header\n", alen);
            return bad_frame();
        }
        // The minimum just checked guarantees the 20 header bytes this call reads.
        uint64_t whole = agentx_pdu_size(payload);
        if (whole != alen) {
            snmp_log(LOG_ERR, "snmpKELMDomain: AgentX PDU header gives %llu bytes, frame holds %u\n",
                     (unsigned long long)whole, alen);
            return bad_frame();
        }
        errno = 0;
        return (int)alen;
    }
    case KELM_CMD_HELLO_REPLY: {
        if (fetched < 12) {
            snmp_log(LOG_ERR, "snmpKELMDomain: short hello reply [%d bytes]\n", fetched);
            return bad_frame();
        }
        uint32_t err = kelm_get32(frame + 8);
        errno = (int)err;
        return err == 0 ? 0 : -1;
    }
    default:
        snmp_log(LOG_ERR, "snmpKELMDomain: Unexpected pkt recvd (cmd = 0x%04x)\n", h.cmdno);
        return bad_frame();
    }
}

int netsnmp_kelm_send(netsnmp_transport *t, const void *buf, int size, void **opaque, int *olength)
{
    (void)opaque;
    (void)olength;
    if (size > KELM_AGENTX_MAX) {
        errno = EMSGSIZE;
        return -1;
    }
    if (!buf) {
        errno = EFAULT;
        return -1;
    }
    netsnmp_kelm_data *d = state(t);
    if (!t || t->sock < 0 || !d || size < 0)
        return -1;

    uint8_t frame[KELM_FRAME_HEAD];
    const uint8_t *pdu = static_cast<const uint8_t *>(buf);
    kelm_put32(frame + offsetof(pkt_0094, rsvd), 0);
    kelm_put32(frame + offsetof(pkt_0094, agentx_req_len), (uint32_t)size);
    d->to_kelm_seq = 0;
    // For a Response, the zero word written above lands where the 0x8094 frame has its errcode and
    // so reports success.
    const uint16_t cmd = size >= 2 && pdu[1] == KELM_AGENTX_RESPONSE ? KELM_CMD_AGENTX_STATUS : KELM_CMD_AGENTX;
    // A 60-byte PDU makes a frame of 76; the largest, 1488, fits the header's 16-bit size.
    const size_t len = (size_t)size + KELM_FRAME_HEAD;
    kelm_hdr_put(frame, (uint16_t)len, ++d->from_kelm_seq, cmd, 0);
    // The cast is needed because iovec has no const pointer; writing does not change the PDU.
    struct iovec iov[2] = {{frame, sizeof frame}, {const_cast<uint8_t *>(pdu), (size_t)size}};

    ssize_t n = write_frame(t->sock, iov, size > 0 ? 2 : 1, len);
    if (n < 0)
        return -1;
    // The rest of a partly written frame is not sent afterwards, since it would arrive without a
    // head of its own; the send fails instead.
    if ((size_t)n != len) {
        errno = ECOMM;
        return -1;
    }
    return (int)n;
}

int netsnmp_kelm_close(netsnmp_transport *t)
{
    if (!t || t->sock < 0)
        return -1;
    // The goodbye is a courtesy: if it fails or goes unanswered, the device is closed all the
    // same. The per-transport data is not used, as this also runs before it exists.
    if (send_hello_frame(t->sock, KELM_OP_BYE))
        (void)wait_hello_reply(t->sock, KELM_OP_BYE);
    int rc = kelm_dev_close(t->sock);
    // Makes a second close, and later receives and sends, return -1 rather than use a descriptor
    // number that may have been given out again.
    t->sock = -1;
    return rc;
}

int netsnmp_kelm_accept(netsnmp_transport *t)
{
    (void)t;
    return 0;
}

char *netsnmp_kelm_fmtaddr(netsnmp_transport *t, const void *data, int len)
{
    (void)data;
    (void)len;
    netsnmp_kelm_data *d = state(t);
    if (!d)
        return strdup("KELMIO");
    std::string s = "KELMIO:" + kelm_dev_path(d->idx);
    // The caller owns the string and releases it with free.
    return strdup(s.c_str());
}

void kelmio_subagent_defaults(void)
{
    netsnmp_ds_set_string(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_X_SOCKET, "kelmio:");
    netsnmp_ds_set_boolean(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_ROLE, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_LOG_TIMESTAMP, 1);
}

void kelmio_session_defaults(void)
{
    netsnmp_kelmio_ctor();
    kelmio_set_hello_flags(KELM_HELLO_FLAGS_DEFAULT);
    // This setting is in microseconds, unlike the ping interval below, which is in seconds.
    netsnmp_ds_set_int(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_AGENTX_TIMEOUT, 120 * 1000000);
    netsnmp_ds_set_int(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_AGENTX_PING_INTERVAL, 15);
    netsnmp_ds_set_int(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_TIMEOUT, 10);
    netsnmp_ds_set_int(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_RETRIES, 0);
}
