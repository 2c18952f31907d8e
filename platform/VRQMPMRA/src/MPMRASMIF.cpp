/*
 * Packs values into fixed-size trap bindings and passes a list of them on as one trap.
 * sentSnmpTrapPassThrough first decodes the records into Binding objects with their bounds
 * checked, then looks at the failure switch, then sends to the configured sink, if there is one.
 * Its return value is also the journalled result: 0 taken, -1 failure switch or failed send, -2
 * bad binding, -3 sink refused. Trouble with the journal is logged but does not alter that value.
 * The SNMP library is set up once per process, at the first send.
 */
#include "MPMRASMIF.h"

#include "VRQSettings.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <nlohmann/json.hpp>
#include <unistd.h>

namespace VRQ {

namespace {

// Callers check the size against VarbindMaxOidComponents first; a longer OID would be written past
// the array.
void setOid(varbind &out, const std::vector<uint32_t> &oid)
{
    out.num_oid_components = static_cast<uint32_t>(oid.size());
    for (size_t i = 0; i < oid.size(); i++)
        out.oid_components[i] = oid[i];
}

} // namespace

bool makeIntegerVarbind(varbind &out, const std::vector<uint32_t> &oid, int32_t value)
{
    // Clearing before the check leaves a refused record with 0 OID components, which decode turns
    // down if it is passed on anyway.
    memset(&out, 0, sizeof out);
    if (oid.empty() || oid.size() > VarbindMaxOidComponents)
        return false;
    setOid(out, oid);
    out.variable_type = VarbindInteger;
    out.len_data_bytes = 4;
    memcpy(out.data, &value, sizeof value);
    return true;
}

bool makeInteger16Varbind(varbind &out, const std::vector<uint32_t> &oid, uint16_t value)
{
    // Building with the value 0 first clears the data field, so bytes 2 and 3 stay zero when the
    // 16-bit value goes in.
    if (!makeIntegerVarbind(out, oid, 0))
        return false;
    out.len_data_bytes = 2;
    memcpy(out.data, &value, sizeof value);
    return true;
}

bool makeStringVarbind(varbind &out, const std::vector<uint32_t> &oid, const std::string &text)
{
    memset(&out, 0, sizeof out);
    if (oid.empty() || oid.size() > VarbindMaxOidComponents)
        return false;
    setOid(out, oid);
    out.variable_type = VarbindOctetString;
    // The cut is by bytes: a text of 60 keeps its first 47, and the NUL lands in data[47], the
    // last byte of the field.
    size_t n = text.size() > VarbindMaxText ? VarbindMaxText : text.size();
    memcpy(out.data, text.data(), n);
    out.data[n] = 0;
    out.len_data_bytes = static_cast<uint32_t>(n);
    return true;
}

bool parseOid(const std::string &text, std::vector<uint32_t> &oid)
{
    // oid is filled as the text is read, so after a false return it may hold the leading
    // components. One leading dot is accepted.
    oid.clear();
    size_t i = 0;
    if (!text.empty() && text[0] == '.')
        i = 1;
    while (i < text.size()) {
        if (!isdigit(static_cast<unsigned char>(text[i])))
            return false;
        unsigned long long v = 0;
        while (i < text.size() && isdigit(static_cast<unsigned char>(text[i]))) {
            v = v * 10 + static_cast<unsigned>(text[i] - '0');
            // Tested after each digit, so v is at most UINT32_MAX before the next multiplication
            // and cannot overflow 64 bits. "4294967296" fails at its last digit.
            if (v > UINT32_MAX)
                return false;
            i++;
        }
        oid.push_back(static_cast<uint32_t>(v));
        if (i < text.size()) {
            // Refuses a trailing dot as in "1.3."; "1..3" is caught by the digit test of the next
            // round.
            if (text[i] != '.' || i + 1 == text.size())
                return false;
            i++;
        }
    }
    return !oid.empty();
}

} // namespace VRQ

namespace {

// A varbind after checking. The type tells which of integer and text holds the value; the other
// keeps its default.
struct Binding {
    std::vector<uint32_t> oid;
    uint32_t type = 0;
    int32_t integer = 0;
    std::string text;
};

std::string oidText(const std::vector<uint32_t> &oid)
{
    std::string s;
    for (size_t i = 0; i < oid.size(); i++) {
        if (i)
            s += '.';
        s += std::to_string(oid[i]);
    }
    return s;
}

// Reads a record with its bounds checked; false (and WHY) when it is unusable.
bool decode(const varbind &vb, Binding &b, std::string &why, const Logger &log, size_t index)
{
    // This must precede the copy below, since the count decides how much of the 24-element array
    // is read.
    if (vb.num_oid_components == 0 || vb.num_oid_components > VRQ::VarbindMaxOidComponents) {
        why = "binding " + std::to_string(index) + " has " + std::to_string(vb.num_oid_components) +
              " OID components";
        return false;
    }
    b.oid.assign(vb.oid_components, vb.oid_components + vb.num_oid_components);
    b.type = vb.variable_type;
    if (vb.variable_type == VRQ::VarbindInteger) {
        if (vb.len_data_bytes == 2) {
            // A 16-bit code in bytes 0 and 1.
            uint16_t v;
            memcpy(&v, vb.data, sizeof v);
            // The value is widened without a sign: bytes FF FF become 65535, not -1.
            b.integer = v;
            return true;
        }
        if (vb.len_data_bytes != 4) {
            why = "INTEGER binding " + std::to_string(index) + " has length " + std::to_string(vb.len_data_bytes);
            return false;
        }
        memcpy(&b.integer, vb.data, sizeof b.integer);
        return true;
    }
    if (vb.variable_type == VRQ::VarbindOctetString) {
        size_t n = vb.len_data_bytes;
        // Too long a text is cut with a warning, whereas a wrong INTEGER length refuses the
        // binding. The length decides where the text ends, not the NUL.
        if (n > VRQ::VarbindMaxText) {
            log.warn("text of binding %zu is %zu bytes long; cut to %zu", index, n, VRQ::VarbindMaxText);
            n = VRQ::VarbindMaxText;
        }
        b.text.assign(reinterpret_cast<const char *>(vb.data), n);
        return true;
    }
    why = "binding " + std::to_string(index) + " has type " + std::to_string(vb.variable_type);
    return false;
}

void journal(const Logger &log, unsigned trap, const std::vector<Binding> &bindings, int result,
             const std::string &note)
{
    // An empty setting switches the journal off.
    std::string path = VRQ::VRQSettings::get("TrapJournal");
    if (path.empty())
        return;
    nlohmann::json j;
    j["time"] = static_cast<long long>(time(nullptr));
    j["enterprise"] = "1.3.6.1.4.1.232";
    j["trap"] = trap;
    j["trapOID"] = "1.3.6.1.4.1.232.0." + std::to_string(trap);
    nlohmann::json list = nlohmann::json::array();
    for (const auto &b : bindings) {
        nlohmann::json e;
        e["oid"] = oidText(b.oid);
        e["type"] = b.type;
        if (b.type == VRQ::VarbindInteger)
            e["value"] = b.integer;
        else
            e["value"] = b.text;
        list.push_back(e);
    }
    j["bindings"] = list;
    j["result"] = result;
    if (!note.empty())
        j["note"] = note;
    // Binding texts may hold bytes that are not valid UTF-8; the replace handler substitutes them,
    // where the default handler would throw. Indent -1 and the escaping of newlines keep the
    // object on one line.
    std::string line = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    // O_APPEND places the write at the current end of the file even with several writers,
    // O_NOFOLLOW makes the open fail if the last path component is a symbolic link, and O_CLOEXEC
    // keeps the descriptor out of programs started later.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        log.error("cannot open trap journal %s: %s", path.c_str(), strerror(errno));
        return;
    }
    // The line and its newline go out in one write, so that records from concurrent calls do not
    // get mixed.
    ssize_t w = write(fd, line.data(), line.size());
    if (w != static_cast<ssize_t>(line.size()))
        log.error("short write to trap journal %s", path.c_str());
    close(fd);
}

// "127.0.0.1:port" or "localhost:port" into a net-snmp peer name; only the
// loopback network is accepted.
bool loopbackPeer(const std::string &sink, std::string &peer)
{
    size_t colon = sink.rfind(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    std::string host = sink.substr(0, colon), port = sink.substr(colon + 1);
    // At most five digits, so strtol cannot overflow; the range test then removes 0 and 65536 to
    // 99999.
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
        return false;
    long p = strtol(port.c_str(), nullptr, 10);
    if (p <= 0 || p > 65535)
        return false;
    // inet_pton takes dotted numbers only, so the name is replaced before the check.
    if (host == "localhost")
        host = "127.0.0.1";
    struct in_addr a;
    // After ntohl the top byte is the first number of the address; 127 there covers the whole
    // loopback network.
    if (inet_pton(AF_INET, host.c_str(), &a) != 1 || (ntohl(a.s_addr) >> 24) != 127)
        return false;
    peer = "udp:" + host + ":" + std::to_string(p);
    return true;
}

std::once_flag snmpInitOnce;

void initSnmpLibrary()
{
    // These options have to be set before init_snmp, which would otherwise read the machine's SNMP
    // configuration and load saved state.
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_PERSIST_STATE, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_LOAD, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_SAVE, 1);
    netsnmp_ds_set_int(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_MIB_WARNINGS, 0);
    init_snmp("VRQMPMRA");
}

int sendTrap(const Logger &log, const std::string &peer, unsigned trap, const std::vector<Binding> &bindings)
{
    std::call_once(snmpInitOnce, initSnmpLibrary);
    netsnmp_session s;
    snmp_sess_init(&s);
    s.version = SNMP_VERSION_2c;
    // peername is a pointer to writable char, so the const argument is copied; the copy must live
    // until the session is open.
    std::string peerCopy = peer;
    s.peername = &peerCopy[0];
    static char community[] = "public";
    s.community = reinterpret_cast<u_char *>(community);
    s.community_len = strlen(community);
    // The snmp_sess calls work on this handle alone rather than on the library's shared session
    // list, so concurrent sends each have their own session.
    void *handle = snmp_sess_open(&s);
    if (!handle) {
        log.error("cannot open a session to %s", peer.c_str());
        return -1;
    }
    netsnmp_pdu *pdu = snmp_pdu_create(SNMP_MSG_TRAP2);
    // An SNMPv2 trap starts with the uptime and then the trap OID; the caller's bindings must
    // follow these two.
    oid upOid[] = {1, 3, 6, 1, 2, 1, 1, 3, 0};
    oid trapOidOid[] = {1, 3, 6, 1, 6, 3, 1, 1, 4, 1, 0};
    u_long ticks = static_cast<u_long>(get_uptime());
    snmp_pdu_add_variable(pdu, upOid, OID_LENGTH(upOid), ASN_TIMETICKS, &ticks, sizeof ticks);
    // Trap 6 becomes 1.3.6.1.4.1.232.0.6, the same form as trapOID in the journal. As a value the
    // OID is measured in bytes, while the variable names are measured in components.
    oid trapOid[] = {1, 3, 6, 1, 4, 1, 232, 0, static_cast<oid>(trap)};
    snmp_pdu_add_variable(pdu, trapOidOid, OID_LENGTH(trapOidOid), ASN_OBJECT_ID, trapOid, sizeof trapOid);
    for (const auto &b : bindings) {
        // Components are copied one by one because the library's oid type can be wider than 32
        // bits. decode has already limited their number to the size of this array.
        oid name[VRQ::VarbindMaxOidComponents];
        for (size_t i = 0; i < b.oid.size(); i++)
            name[i] = b.oid[i];
        if (b.type == VRQ::VarbindInteger) {
            // The library reads an ASN_INTEGER through a long, so the 32-bit value is widened
            // first.
            long v = b.integer;
            snmp_pdu_add_variable(pdu, name, b.oid.size(), ASN_INTEGER, &v, sizeof v);
        } else {
            snmp_pdu_add_variable(pdu, name, b.oid.size(), ASN_OCTET_STR, b.text.data(), b.text.size());
        }
    }
    int rc = 0;
    // A return of 0 means failure and leaves the PDU with the caller, hence the free; after
    // success the library has released it. Traps are not acknowledged, so success means sent, not
    // received.
    if (snmp_sess_send(handle, pdu) == 0) {
        log.error("sending trap %u to %s failed", trap, peer.c_str());
        snmp_free_pdu(pdu);
        rc = -1;
    }
    snmp_sess_close(handle);
    return rc;
}

} // namespace

MPMRASMIF::MPMRASMIF(Logger &log) : _log(log)
{
    _log.appendLogSource(":MPMRASMIF");
}

MPMRASMIF::~MPMRASMIF() = default;

int MPMRASMIF::sentSnmpTrapPassThrough(const unsigned int &trapNumber, const std::vector<varbind> &bindings)
{
    std::vector<Binding> decoded;
    decoded.reserve(bindings.size());
    for (size_t i = 0; i < bindings.size(); i++) {
        Binding b;
        std::string why;
        // Decoding finishes before anything is sent, so one bad binding refuses the whole trap.
        // The journal then lists the bindings ahead of it, and the reason counts bindings from 1.
        if (!decode(bindings[i], b, why, _log, i + 1)) {
            _log.error("trap %u refused: %s", trapNumber, why.c_str());
            journal(_log, trapNumber, decoded, -2, why);
            return -2;
        }
        decoded.push_back(b);
    }
    if (VRQ::VRQSettings::getBool("TrapFail", false)) {
        _log.error("trap %u refused: pass-through switched to fail", trapNumber);
        journal(_log, trapNumber, decoded, -1, "failure switch");
        return -1;
    }
    int rc = 0;
    std::string sink = VRQ::VRQSettings::get("TrapSink");
    std::string note;
    if (!sink.empty()) {
        std::string peer;
        if (!loopbackPeer(sink, peer)) {
            _log.error("trap sink %s is not a loopback address; trap %u not sent", sink.c_str(), trapNumber);
            note = "sink refused";
            // A refused sink fails the call, but the trap is still journalled below.
            rc = -3;
        } else {
            rc = sendTrap(_log, peer, trapNumber, decoded);
            note = rc == 0 ? "sent to " + peer : "send failed";
        }
    }
    // Without a sink the trap is just journalled: rc stays 0, and the empty note is left out of
    // the entry.
    journal(_log, trapNumber, decoded, rc, note);
    return rc;
}
