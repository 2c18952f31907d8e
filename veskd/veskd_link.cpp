/*
 * Carries AgentX traffic for a net-snmp sub-agent and changes some of it on the way out. A custom
 * transport domain wraps the library's unix stream and swaps its send function, so one hook can
 * rewrite the Open PDU and copy Notify PDUs to a second socket. Two globals, a descriptor and the
 * last connect result, describe that second socket; the polling, mirroring and closing functions
 * share them without a lock. The domain must be registered before the library opens the session,
 * because the socket setting refers to it by prefix.
 */
#include "veskd_link.h"

#include <net-snmp/net-snmp-includes.h>
#include <net-snmp/agent/net-snmp-agent-includes.h>
#include <net-snmp/library/snmpUnixDomain.h>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "vesk_sockpath.h"
#include "vesk_util.h"

oid vesk_version_sysoid[13] = {1, 3, 6, 1, 4, 1, 232, 11, 2, 2, 4, 0, 0};
int vesk_version_sysoid_len = 13;

int drelt_sockfd = -1;
int rev_connect = -1;
const char *dreltRevFile = "drelt_rev.text";
char drelt_rev_file[256] = "";

int drelt_rev_running(void)
{
    snprintf(drelt_rev_file, sizeof drelt_rev_file, "%s/%s", vesk_path(VESKD_MARKER_DIR).c_str(), dreltRevFile);
    struct stat st;
    // Only the stat result counts, so an unreadable directory gives the same 0 as a missing
    // marker.
    return stat(drelt_rev_file, &st) == 0 ? 1 : 0;
}

int dreltd_rev_connect(void)
{
    DEBUGMSGTL(("veskd-rev", "dreltd_rev_connect: start.\n"));
    if (drelt_sockfd == -1) {
        DEBUGMSGTL(("veskd-rev", "dreltd_rev_connect: Open socket...\n"));
        drelt_sockfd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (drelt_sockfd == -1)
            return 0;
    }
    // Within this code drelt_rev_close resets both globals together, so a set result here goes
    // with an open descriptor.
    if (rev_connect != -1)
        return 0;
    DEBUGMSGTL(("veskd-rev", "dreltd_rev_connect: Connect socket...\n"));
    std::string path = vesk_path(VESKD_REVERSE_SOCKET);
    rev_connect = vesk_sock_connect(drelt_sockfd, path.c_str());
    if (rev_connect == -1) {
        DEBUGMSGTL(("veskd-rev", "dreltd_rev_connect: client connect Failed!\n"));
        // POSIX leaves a socket's state unspecified after a failed connect. Dropping the
        // descriptor puts both globals at -1, and the next call starts with a new socket.
        close(drelt_sockfd);
        drelt_sockfd = -1;
    } else {
        DEBUGMSGTL(("veskd-rev", "dreltd_rev_connect: client connect Success!\n"));
        vesk_syslog("Connected to Drelt Reverse Proxy.\n");
    }
    return 0;
}

void drelt_rev_close(void)
{
    if (drelt_sockfd != -1)
        close(drelt_sockfd);
    // Both values go back to -1 together: drelt_rev_keep reconnects when either is -1, and
    // drelt_rev_mirror drops PDUs until then.
    drelt_sockfd = -1;
    rev_connect = -1;
}

void drelt_rev_keep(void)
{
    if (!drelt_rev_running()) {
        // This test makes the disconnect appear in the log once, not on each pass while the marker
        // is missing.
        if (drelt_sockfd != -1) {
            drelt_rev_close();
            vesk_syslog("Disconnected from Drelt Reverse Proxy.\n");
        }
    } else if (drelt_sockfd == -1 || rev_connect == -1) {
        dreltd_rev_connect();
    }
}

void drelt_rev_mirror(const unsigned char *pkt, size_t len)
{
    if (drelt_sockfd == -1 || rev_connect == -1)
        return;
    size_t done = 0;
    while (done < len) {
        // A stream send may take only part of the buffer, so the loop resumes behind the bytes
        // already taken: for a 100-byte PDU, sends of 60 and 40 move done to 60 and then 100.
        ssize_t n = send(drelt_sockfd, pkt + done, len - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += (size_t)n;
    }
    if (done != len) {
        // The reader must not take the rest of the stream for a PDU. With the
        // marker gone dreltd has ended the link, as the next pass would.
        int err = errno;
        // errno was saved first because the stat inside drelt_rev_running can overwrite it before
        // strerror reads it.
        if (drelt_rev_running())
            vesk_syslog("Drelt Reverse Proxy write failed (%s); link closed.\n", strerror(err));
        else
            vesk_syslog("Disconnected from Drelt Reverse Proxy.\n");
        drelt_rev_close();
    }
}

namespace {

uint32_t get32(const unsigned char *p, bool net)
{
    // Building the value byte by byte works at any alignment and on any host order. Bytes 00 00 00
    // 1C give 28 in network order and 0x1C000000 otherwise. The casts keep a byte of 0x80 or more
    // from being shifted into the sign bit of an int.
    return net ? (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]
               : (uint32_t)p[3] << 24 | (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0];
}

void put32(std::vector<unsigned char> &out, uint32_t v, bool net)
{
    unsigned char b[4] = {(unsigned char)(v >> 24), (unsigned char)(v >> 16), (unsigned char)(v >> 8),
                          (unsigned char)v};
    if (net)
        out.insert(out.end(), b, b + 4);
    else
        out.insert(out.end(), {b[3], b[2], b[1], b[0]});
}

// Length of the AgentX object identifier at P (at most AVAIL bytes), 0 when
// it does not fit.
size_t oid_size(const unsigned char *p, size_t avail)
{
    if (avail < 4)
        return 0;
    // The first byte counts the sub-identifiers, each 4 bytes long behind a 4-byte head: a count
    // of 8 gives 36. A valid result is at least 4, which leaves 0 free to mean failure.
    size_t n = 4 + 4 * (size_t)p[0];
    return n <= avail ? n : 0;
}

// Length of the AgentX octet string at P, padding included; 0 when it does not fit.
size_t string_size(const unsigned char *p, size_t avail, bool net)
{
    if (avail < 4)
        return 0;
    uint64_t n = get32(p, net);
    // The sum is 64 bits wide so that a length near the 32-bit limit cannot wrap and pass the
    // check. A text of 5 bytes takes 4 + 8 = 12, an empty one 4.
    uint64_t total = 4 + ((n + 3) / 4) * 4;
    return total <= avail ? (size_t)total : 0;
}

// The identifier in RFC 2741 form, 1.3.6.1.X prefix folded as the library does.
void put_oid(std::vector<unsigned char> &out, const oid *id, size_t n, bool net)
{
    size_t first = 0;
    unsigned char prefix = 0;
    // The fifth arc must fit one byte and not be 0, since a prefix of 0 means that nothing was
    // folded. vesk_version_sysoid folds to prefix 4 and 13 - 5 = 8 arcs, 36 bytes in all.
    if (n >= 5 && id[0] == 1 && id[1] == 3 && id[2] == 6 && id[3] == 1 && id[4] > 0 && id[4] < 256) {
        prefix = (unsigned char)id[4];
        first = 5;
    }
    out.insert(out.end(), {(unsigned char)(n - first), prefix, 0, 0});
    for (size_t i = first; i < n; i++)
        put32(out, (uint32_t)id[i], net);
}

void put_string(std::vector<unsigned char> &out, const char *s, bool net)
{
    size_t n = strlen(s);
    put32(out, (uint32_t)n, net);
    out.insert(out.end(), s, s + n);
    // The outer modulo avoids four needless zeros when the length is already a multiple of 4: 28
    // needs none, 29 needs three.
    out.insert(out.end(), (4 - n % 4) % 4, 0);
}

} // namespace

std::vector<unsigned char> veskd_rewrite_open(const unsigned char *pkt, size_t len)
{
    std::vector<unsigned char> out;
    if (len < VESKD_AGENTX_HEAD + 4 || pkt[1] != AGENTX_PDU_OPEN)
        return out;
    bool net = pkt[2] & VESKD_AGENTX_NETWORK_ORDER;
    uint64_t payload = get32(pkt + 16, net);
    // The declared length must match the buffer exactly; the later bounds all derive from LEN.
    if (payload + VESKD_AGENTX_HEAD != len)
        return out;
    const unsigned char *body = pkt + VESKD_AGENTX_HEAD + 4;
    size_t avail = len - VESKD_AGENTX_HEAD - 4;
    size_t id = oid_size(body, avail);
    // The old identifier and description are only measured, to prove that both are present; their
    // contents are dropped.
    if (!id || !string_size(body + id, avail - id, net))
        return out;
    out.assign(pkt, pkt + VESKD_AGENTX_HEAD + 4); // header, time-out and reserved bytes
    put_oid(out, vesk_version_sysoid, (size_t)vesk_version_sysoid_len, net);
    put_string(out, VESKD_OPEN_DESCR, net);
    std::vector<unsigned char> len_field;
    // The payload length is known only after both fields are appended, so it is patched in last.
    // With the 13-arc identifier and the 28-character description it is 92 - 20 = 72.
    put32(len_field, (uint32_t)(out.size() - VESKD_AGENTX_HEAD), net);
    std::copy(len_field.begin(), len_field.end(), out.begin() + 16);
    return out;
}

namespace {

const oid veskdx_domain_oid[] = {1, 3, 6, 1, 4, 1, 232, 11, 2, 2, 4, 1};
netsnmp_tdomain veskdx_domain;
int (*unix_send)(netsnmp_transport *, const void *, int, void **, int *) = nullptr;

// Every PDU to the master leaves here: the Open with veskd's identity, each
// Notify also to the reverse link, then the unix stream's own send.
int veskdx_send(netsnmp_transport *t, const void *buf, int size, void **opaque, int *olength)
{
    const auto *pkt = static_cast<const unsigned char *>(buf);
    if (size >= VESKD_AGENTX_HEAD && pkt[1] == AGENTX_PDU_OPEN) {
        std::vector<unsigned char> open = veskd_rewrite_open(pkt, (size_t)size);
        // An Open that could not be rewritten falls through and is sent unchanged.
        if (!open.empty())
            return unix_send(t, open.data(), (int)open.size(), opaque, olength);
    }
    // The mirror returns no result, so a failed copy costs the reverse link but not the send to
    // the master.
    if (size >= VESKD_AGENTX_HEAD && pkt[1] == AGENTX_PDU_NOTIFY)
        drelt_rev_mirror(pkt, (size_t)size);
    return unix_send(t, buf, size, opaque, olength);
}

netsnmp_transport *veskdx_create_tstring(const char *str, int local, const char *default_target)
{
    const char *path = str && *str ? str : default_target;
    // Only the connecting side is offered; a request for a listening transport gets null.
    if (local || !path)
        return nullptr;
    struct sockaddr_un addr;
    socklen_t len;
    int dirfd;
    if (vesk_sockaddr_un(path, &addr, &len, &dirfd) != 0) {
        snmp_log(LOG_ERR, "veskd: AgentX socket path unusable: %s: %s\n", path, strerror(errno));
        return nullptr;
    }
    netsnmp_transport *t = netsnmp_unix_transport(&addr, 0);
    // The descriptor stays open until the transport has been made, and is closed on failure too.
    if (dirfd >= 0)
        close(dirfd);
    if (!t)
        return nullptr;
    // One pointer serves all transports made here, which holds because the library gives its unix
    // transports the same send function.
    unix_send = t->f_send;
    t->f_send = veskdx_send;
    return t;
}

netsnmp_transport *veskdx_create_ostring(const void *, size_t, int)
{
    return nullptr;
}

} // namespace

void veskd_agentx_ctor(void)
{
    // The library frees the prefix list at shutdown (not its strings).
    auto **prefix = static_cast<const char **>(calloc(2, sizeof(const char *)));
    if (!prefix) {
        snmp_log(LOG_ERR, "veskd: out of memory registering the veskdx transport\n");
        return;
    }
    prefix[0] = "veskdx";
    veskdx_domain.name = veskdx_domain_oid;
    veskdx_domain.name_length = OID_LENGTH(veskdx_domain_oid);
    veskdx_domain.prefix = prefix;
    veskdx_domain.f_create_from_tstring_new = veskdx_create_tstring;
    veskdx_domain.f_create_from_ostring = veskdx_create_ostring;
    // The library links this very structure into its domain list, so it must have static lifetime.
    netsnmp_tdomain_register(&veskdx_domain);
}

void veskd_subagent_defaults(void)
{
    std::string socket = "veskdx:" + vesk_path(VESKD_AGENTX_SOCKET);
    netsnmp_ds_set_string(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_X_SOCKET, socket.c_str());
    netsnmp_ds_set_boolean(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_ROLE, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_LOG_TIMESTAMP, 1);
}

void veskd_session_defaults(void)
{
    veskd_agentx_ctor();
    // This setting is in microseconds, and 120,000,000 still fits an int; the ping interval below
    // is in seconds.
    netsnmp_ds_set_int(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_AGENTX_TIMEOUT, 120 * 1000000);
    netsnmp_ds_set_int(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_AGENTX_PING_INTERVAL, 15);
    netsnmp_ds_set_int(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_TIMEOUT, 10);
    netsnmp_ds_set_int(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_RETRIES, 0);
}
