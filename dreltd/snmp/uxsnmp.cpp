/*
 * Sends SNMP requests and traps over a UDP socket and decodes what comes back. The request calls
 * pass through request into snmp_engine, which resolves the target, gives the Pdu a fresh id,
 * encodes and sends it, queues it in snmpEventList and then either returns or blocks for the
 * response. Traps share the resolving and sending but are not queued. The receive functions go the
 * other way, from datagram to SnmpMessage to Pdu. Sessions share the id counter and the event
 * lists, and notification registrations are keyed by session.
 */
#include "uxsnmp.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "eventlist.h"
#include "oid_def.h"
#include "snmpmsg.h"

static int ref_count = 0;
// Starts at the top of the range so that the first id handed out wraps to 1000.
static long current_rid = 32767;

int snmp_session_count() { return ref_count; }

// Request ids run from 1000 to 32767 and then start over. An id still queued is skipped so that a
// response cannot be matched to the wrong request; without an event list the next id is taken as
// it is.
unsigned long MyMakeReqId()
{
    // At most one full cycle: every id in use cannot happen with real queues.
    for (int tries = 0; tries <= 32767 - 1000 + 1; tries++) {
        current_rid++;
        if (current_rid > 32767)
            current_rid = 1000;
        if (!snmpEventList || !snmpEventList->GetEntry((unsigned long)current_rid))
            break;
    }
    return (unsigned long)current_rid;
}

// Negative values are library statuses and index the first table by magnitude; zero and above are
// the error status of a response and index the second. So -5 gives the time-out text and 5 the
// general error text, while -24 and 19 lie just past the tables and get the unknown texts.
const char *Snmp::error_msg(int status)
{
    static const char *const lib[] = {
        "Success",
        "Tessrin: Operation failed",
        "Tessrin: Resource unavailable",
        "Tessrin: Internal error",
        "Tessrin: Unsupported function",
        "Tessrin: SNMP request timed out",
        "Tessrin: Received SNMP Response",
        "Tessrin: Received SNMP Notification (trap or inform)",
        "Tessrin: Closing session with outstanding requests",
        "Unknown error code",
        "Tessrin: Class not valid",
        "Tessrin: Invalid Pdu",
        "Tessrin: Invalid Target",
        "Tessrin: Invalid (null) Callback Function",
        "Tessrin: Invalid Request Id",
        "Tessrin: Invalid Notification Id",
        "Tessrin: SNMP Operation not supported on specified Target",
        "Tessrin: Invalid Object Identifier",
        "Tessrin: Invalid Address",
        "Tessrin: Agent indicates error in SNMP request",
        "Tessrin: Transport is not supported",
        "Tessrin: Transport is in use",
        "Tessrin: Transport operation failed",
        "Tessrin: Blocked Mode Shutdown",
    };
    static const char *const pdu[] = {
        "Success",
        "SNMP: Response PDU Too Big",
        "SNMP: Variable does not exist",
        "SNMP: Cannot modify variable: Bad Value",
        "SNMP: Cannot modify object, Read Only",
        "SNMP: Cannot perform operation, General Error",
        "SNMP: Cannot access variable, No Access",
        "SNMP: Cannot create/modify variable, Wrong Type",
        "SNMP: Cannot create/set variable, Wrong Length",
        "SNMP: Cannot create/set variable, Wrong Encoding",
        "SNMP: Cannot create/set variable, Wrong Value",
        "SNMP: Cannot create variable, Creation Not Allowed",
        "SNMP: Cannot create/set variable, Inconsistent Value",
        "SNMP: Cannot create/set variable, Resource Unavailable",
        "SNMP: Cannot create/set variable, Commit Failed",
        "SNMP: Cannot create/set variable, Undo Failed",
        "SNMP: Cannot perform operation, Authorization Error",
        "SNMP: Cannot create/set variable, Not Writable",
        "SNMP: Cannot create variable, Inconsistent Name",
    };
    if (status < 0)
        return -status < (int)(sizeof lib / sizeof lib[0]) ? lib[-status] : "Unknown error code";
    return status < (int)(sizeof pdu / sizeof pdu[0]) ? pdu[status] : "SNMP: Unknown Error Status";
}

// A failed socket call leaves construct_status at failure, which the destructor reads to know that
// there is no socket to close or session to uncount.
Snmp::Snmp(int &status, unsigned short)
    : iv_snmp_session(-1), pdu_handler(nullptr), construct_status(SNMP_CLASS_TL_FAILED), notify_targets(nullptr),
      notify_ids(nullptr), listen_addresses(nullptr), notifycallback(nullptr), notifycallback_data(nullptr)
{
    iv_snmp_session = socket(AF_INET, SOCK_DGRAM, 0);
    if (iv_snmp_session < 0) {
        status = construct_status = SNMP_CLASS_TL_FAILED;
        return;
    }
    ref_count++;
    status = construct_status = SNMP_CLASS_SUCCESS;
}

Snmp::~Snmp()
{
    if (construct_status != SNMP_CLASS_SUCCESS)
        return;
    close(iv_snmp_session);
    if (ref_count > 0)
        ref_count--;
    // Queued requests and the registration were added with a pointer to this session, so they must
    // go before it does.
    if (snmpEventList)
        snmpEventList->DeleteSocketEntry(iv_snmp_session);
    if (notifyEventList)
        notifyEventList->DeleteEntry(this);
}

// The destination of TARGET as a UDP address with DEFAULT_PORT when the
// target holds a plain IP address or port 0; a status on failure.
static int udp_destination(SnmpTarget &target, unsigned short default_port, UdpAddress &out, OctetStr &read,
                           OctetStr &write, snmp_version &version)
{
    if (!target.valid())
        return SNMP_CLASS_INVALID_TARGET;
    GenAddress address;
    unsigned long timeout;
    int retries;
    if (!target.resolve_to_C(read, write, address, timeout, retries, version))
        return SNMP_CLASS_UNSUPPORTED;
    if (!address.valid())
        return SNMP_CLASS_INVALID_TARGET;
    addr_type kind = address.get_type();
    if (kind != type_ip && kind != type_udp)
        return SNMP_CLASS_TL_UNSUPPORTED;
    out = UdpAddress(address);
    if (!out.valid())
        return SNMP_CLASS_RESOURCE_UNAVAIL;
    // A plain IP address carries no port, so the default is set whatever the conversion gave; a
    // UDP address keeps its own unless that is 0. With default 161, port 1161 stays and port 0
    // becomes 161.
    if (kind == type_ip || out.get_port() == 0)
        out.set_port(default_port);
    return SNMP_CLASS_SUCCESS;
}

// Sends one notification without queueing it, so success means only that the datagram was handed
// to the network. The target's read community is used and port 162 is the default.
int Snmp::trap(Pdu &pdu, SnmpTarget &target)
{
    if (!pdu.valid())
        return SNMP_CLASS_INVALID_PDU;
    if (!target.valid())
        return SNMP_CLASS_INVALID_TARGET;
    UdpAddress to;
    OctetStr read, write;
    snmp_version version;
    int status = udp_destination(target, 162, to, read, write, version);
    if (status != SNMP_CLASS_SUCCESS)
        return status;
    set_request_id(&pdu, MyMakeReqId());
    // The request id goes into the caller's Pdu, but the trap type is set on a copy, so the
    // caller's type stays as it was.
    Pdu copy(pdu);
    copy.set_type(version == version2c ? sNMP_PDU_TRAP : sNMP_PDU_V1TRAP);
    SnmpMessage msg;
    status = msg.load(copy, read, version);
    if (status != SNMP_CLASS_SUCCESS)
        return status;
    if (send_snmp_request(iv_snmp_session, msg.data(), (size_t)msg.len(), to) != 0)
        return SNMP_CLASS_TL_FAILED;
    return SNMP_CLASS_SUCCESS;
}

// Common path of the get, set, bulk and inform calls. The caller's Pdu is changed on the way: its
// request id, error index and type are overwritten, even when encoding or sending then fails.
// Needs a live snmpEventList.
int Snmp::snmp_engine(Pdu &pdu, long non_reps, long max_reps, SnmpTarget &target, snmp_callback cb, void *cbd)
{
    if (!pdu.valid())
        return SNMP_CLASS_INVALID_PDU;
    unsigned short type = pdu.get_type();
    unsigned short action;
    switch (type) {
    case sNMP_PDU_GET_ASYNC:
    case sNMP_PDU_GET: action = sNMP_PDU_GET; break;
    case sNMP_PDU_GETNEXT_ASYNC:
    case sNMP_PDU_GETNEXT: action = sNMP_PDU_GETNEXT; break;
    case sNMP_PDU_SET_ASYNC:
    case sNMP_PDU_SET: action = sNMP_PDU_SET; break;
    case sNMP_PDU_GETBULK_ASYNC:
    case sNMP_PDU_GETBULK: action = sNMP_PDU_GETBULK; break;
    case sNMP_PDU_INFORM: action = sNMP_PDU_INFORM; break;
    default: action = sNMP_PDU_GET; break;
    }
    bool blocking_type = type == sNMP_PDU_GET || type == sNMP_PDU_GETNEXT || type == sNMP_PDU_SET ||
                         type == sNMP_PDU_GETBULK;
    // The range test relies on the four async types being numbered consecutively.
    bool async_type = type >= sNMP_PDU_GET_ASYNC && type <= sNMP_PDU_GETBULK_ASYNC;
    // A blocking type takes no callback and an async type requires one. An inform has a single
    // type for both uses, so there the callback itself decides whether to wait.
    if ((cb && blocking_type) || (!cb && async_type))
        return SNMP_CLASS_INVALID_CALLBACK;

    UdpAddress to;
    OctetStr read, write;
    snmp_version version;
    int status = udp_destination(target, 161, to, read, write, version);
    if (status == SNMP_CLASS_UNSUPPORTED)
        status = SNMP_CLASS_INVALID_TARGET;
    if (status != SNMP_CLASS_SUCCESS)
        return status;
    const OctetStr &community = (action == sNMP_PDU_SET || action == sNMP_PDU_INFORM) ? write : read;

    clear_error_index(&pdu);
    unsigned long rid = MyMakeReqId();
    // The same id goes into the message and the queue entry; it is how the response finds its
    // request.
    set_request_id(&pdu, rid);
    // A GetBulk message carries non-repeaters and max-repetitions in the places of error status
    // and error index, so those two setters are used for them. SNMPv1 has no GetBulk; the request
    // becomes a GetNext and both counts are dropped. With 1 and 10 on v2c, the status field holds
    // 1 and the index field 10.
    if (action == sNMP_PDU_GETBULK) {
        if (version == version2c) {
            set_error_status(&pdu, (int)non_reps);
            set_error_index(&pdu, (int)max_reps);
        } else {
            action = sNMP_PDU_GETNEXT;
        }
    }
    pdu.set_type(action);
    Pdu copy(pdu);
    SnmpMessage msg;
    status = msg.load(copy, community, version);
    if (status != SNMP_CLASS_SUCCESS) {
        printf("snmp message load error !\n");
        return status;
    }
    if (send_snmp_request(iv_snmp_session, msg.data(), (size_t)msg.len(), to) != 0)
        return SNMP_CLASS_TL_FAILED;
    // Queued only after a successful send, so a failed one leaves no entry behind. A response
    // arriving before this point waits in the socket buffer until it is read.
    snmpEventList->AddEntry(rid, this, iv_snmp_session, target, pdu, msg.data(), msg.len(), to, cb, cbd);
    if (async_type || (type == sNMP_PDU_INFORM && cb))
        return SNMP_CLASS_SUCCESS;
    return SNMPBlockForResponse(rid, pdu);
}

int Snmp::request(Pdu &pdu, unsigned short type, SnmpTarget &target, snmp_callback cb, void *cbd, long non_reps,
                  long max_reps)
{
    pdu.set_type(type);
    return snmp_engine(pdu, non_reps, max_reps, target, cb, cbd);
}

int Snmp::get(Pdu &pdu, SnmpTarget &target) { return request(pdu, sNMP_PDU_GET, target); }

int Snmp::get(Pdu &pdu, SnmpTarget &target, snmp_callback callback, void *data)
{
    return request(pdu, sNMP_PDU_GET_ASYNC, target, callback, data);
}

int Snmp::get_next(Pdu &pdu, SnmpTarget &target) { return request(pdu, sNMP_PDU_GETNEXT, target); }

int Snmp::get_next(Pdu &pdu, SnmpTarget &target, snmp_callback callback, void *data)
{
    return request(pdu, sNMP_PDU_GETNEXT_ASYNC, target, callback, data);
}

int Snmp::set(Pdu &pdu, SnmpTarget &target) { return request(pdu, sNMP_PDU_SET, target); }

int Snmp::set(Pdu &pdu, SnmpTarget &target, snmp_callback callback, void *data)
{
    return request(pdu, sNMP_PDU_SET_ASYNC, target, callback, data);
}

int Snmp::get_bulk(Pdu &pdu, SnmpTarget &target, int non_repeaters, int max_reps)
{
    return request(pdu, sNMP_PDU_GETBULK, target, nullptr, nullptr, non_repeaters, max_reps);
}

int Snmp::get_bulk(Pdu &pdu, SnmpTarget &target, int non_repeaters, int max_reps, snmp_callback callback,
                   void *data)
{
    return request(pdu, sNMP_PDU_GETBULK_ASYNC, target, callback, data, non_repeaters, max_reps);
}

int Snmp::inform(Pdu &pdu, SnmpTarget &target) { return request(pdu, sNMP_PDU_INFORM, target); }

int Snmp::inform(Pdu &pdu, SnmpTarget &target, snmp_callback callback, void *data)
{
    return request(pdu, sNMP_PDU_INFORM, target, callback, data);
}

int Snmp::cancel(unsigned long rid) { return snmpEventList->DeleteEntry(rid); }

int Snmp::notify_register(const OidCollection &trapids, const TargetCollection &targets, snmp_callback callback,
                          void *data)
{
    AddressCollection none;
    return notify_register(trapids, targets, none, callback, data);
}

int Snmp::notify_register(const OidCollection &trapids, const TargetCollection &targets,
                          const AddressCollection &addresses, snmp_callback callback, void *data)
{
    notifycallback = callback;
    notifycallback_data = data;
    // A session has one registration at most: the earlier one goes before the new filters are
    // added.
    notifyEventList->DeleteEntry(this);
    return notifyEventList->AddEntry(this, trapids, targets, addresses);
}

int Snmp::notify_unregister()
{
    notifycallback = nullptr;
    notifycallback_data = nullptr;
    notifyEventList->DeleteEntry(this);
    return SNMP_CLASS_SUCCESS;
}

int Snmp::get_notify_filter(OidCollection &trapids, TargetCollection &targets)
{
    CNotifyEvent *e = notifyEventList->GetEntry(this);
    // Cleared first, so a session without a registration gets two empty lists; the result is
    // success either way.
    trapids.clear();
    targets.clear();
    if (e) {
        trapids = e->ids();
        targets = e->targets();
    }
    return SNMP_CLASS_SUCCESS;
}

int send_snmp_request(int sock, const unsigned char *send_buf, size_t send_len, const Address &address)
{
    if (address.get_type() != type_udp)
        return -1;
    const UdpAddress &udp = static_cast<const UdpAddress &>(address);
    struct sockaddr_in to;
    memset(&to, 0, sizeof to);
    to.sin_family = AF_INET;
    // The dotted host part of the printable text.
    char host[OUTBUFF];
    // The text has the form host/port; cutting at the slash leaves what inet_pton can read. A host
    // that is not dotted IPv4 makes the send fail.
    snprintf(host, sizeof host, "%s", (const char *)udp);
    char *slash = strchr(host, '/');
    if (slash)
        *slash = 0;
    if (inet_pton(AF_INET, host, &to.sin_addr) != 1)
        return -1;
    to.sin_port = htons(udp.get_port());
    ssize_t n = sendto(sock, send_buf, send_len, 0, (struct sockaddr *)&to, sizeof to);
    return (n < 0 || (size_t)n != send_len) ? -1 : 0;
}

// One datagram from SOCK; its length, or a status.
static int receive_datagram(int sock, unsigned char *buf, size_t size, struct sockaddr_in *from)
{
    struct sockaddr_storage ss;
    socklen_t slen = sizeof ss;
    ssize_t n;
    do {
        // recvfrom overwrites slen with the size of the sender's address, so it is reset before
        // each try.
        slen = sizeof ss;
        n = recvfrom(sock, buf, size, 0, (struct sockaddr *)&ss, &slen);
    } while (n < 0 && errno == EINTR);
    if (n <= 0)
        return SNMP_CLASS_TL_FAILED;
    // The family is checked before the copy because sockaddr_in describes IPv4 addresses alone; a
    // caller passing null skips the check.
    if (from) {
        if (ss.ss_family != AF_INET)
            return SNMP_CLASS_TL_FAILED;
        memcpy(from, &ss, sizeof *from);
    }
    return (int)n;
}

// One message from SOCK decoded into PDU and COMMUNITY; its length in BUF,
// or a status.
static int receive_message(int sock, unsigned char (&buf)[2048], struct sockaddr_in *from, Pdu &pdu,
                           OctetStr &community)
{
    int n = receive_datagram(sock, buf, sizeof buf, from);
    if (n < 0)
        return n;
    SnmpMessage msg;
    snmp_version version;
    if (msg.load(buf, (unsigned long)n) != SNMP_CLASS_SUCCESS || msg.unload(pdu, community, version) != 0)
        return SNMP_CLASS_ERROR;
    return n;
}

int receive_snmp_response(int sock, Pdu &pdu)
{
    unsigned char buf[2048];
    OctetStr community;
    int n = receive_message(sock, buf, nullptr, pdu, community);
    // One int carries both outcomes: negative for a receive or decoding failure, otherwise the
    // error status in the response, the same split error_msg uses.
    return n < 0 ? n : pdu.get_error_status();
}

// The notification identifier of a received trap, for the registrations'
// filters: a v2c notification's snmpTrapOID.0 value; for a v1 trap a generic
// trap identifier, or the enterprise, 0 and the specific number.
static void received_notify_id(const unsigned char *data, int len, Pdu &pdu)
{
    static const Oid trap_oid("1.3.6.1.6.3.1.1.4.1.0");
    if (pdu.get_type() != sNMP_PDU_V1TRAP) {
        for (int i = 0; i < pdu.get_vb_count(); i++) {
            Vb vb;
            pdu.get_vb(vb, i);
            Oid id;
            // The first binding with this name whose value is an object identifier wins; without
            // one the Pdu's notify id is left unchanged.
            if (vb.get_oid() == trap_oid && vb.get_value(id) == SNMP_CLASS_SUCCESS) {
                pdu.set_notify_id(id);
                return;
            }
        }
        return;
    }
    // The enterprise and the trap numbers are taken from the raw message, so its bytes are parsed
    // a second time.
    snmp_pdu *raw = snmp_pdu_create(0);
    unsigned char comm[SNMP_MAX_COMMUNITY_LEN];
    int clen;
    long version;
    if (raw && snmp_parse(raw, data, comm, &clen, &version, len) == 0) {
        const Oid *generic[] = {&coldStart, &warmStart, &linkDown, &linkUp, &authenticationFailure, &egpNeighborLoss};
        Oid enterprise(raw->enterprise, raw->enterprise_length);
        pdu.set_notify_enterprise(enterprise);
        // Generic traps 0 to 5 index the array in the protocol's order, coldStart to
        // egpNeighborLoss. Any other number is taken as enterprise-specific: enterprise E with
        // specific number 12 becomes E.0.12.
        if (raw->trap_type >= 0 && raw->trap_type < 6) {
            pdu.set_notify_id(*generic[raw->trap_type]);
        } else {
            enterprise += 0UL;
            // Going through unsigned int keeps a negative number within 32 bits: -1 gives
            // 4294967295, not a 64-bit value.
            enterprise += (unsigned long)(unsigned int)raw->specific_type;
            pdu.set_notify_id(enterprise);
        }
    }
    snmp_free_pdu(raw);
}

int receive_snmp_notification(int sock, Pdu &pdu, CTarget &target)
{
    unsigned char buf[2048];
    struct sockaddr_in from;
    OctetStr community;
    int n = receive_message(sock, buf, &from, pdu, community);
    if (n < 0)
        return n;
    received_notify_id(buf, n, pdu);
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
    // Only the sender's IP address is kept, not its port, so a later send to this target uses the
    // default port.
    IpAddress sender(text);
    target.set_address(sender);
    target.set_readcommunity(community);
    target.set_writecommunity(community);
    return SNMP_CLASS_SUCCESS;
}
