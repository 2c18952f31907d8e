// Host trap forwarding: the host's SNMP configuration and management address,
// AgentX Notify decoding into bindings, one SNMPv1 trap per destination.
#include "dreltd.h"
#include "trap.h"

#include "vesk_util.h"

#include "address.h"
#include "integer.h"
#include "octet.h"
#include "oid.h"
#include "pdu.h"
#include "target.h"
#include "timetick.h"
#include "uxsnmp.h"
#include "vb.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <syslog.h>

// The state of the last configuration read. snmpEnabled() rewrites the flag and the destinations,
// and the sending functions below use them without reading the file again, so it has to run before
// the first trap.
int snmp_enabled = 0;
int numDest = 0;
std::vector<std::string> trapTargets;
char host_ipaddr[32] = "";

namespace {

const char *const INTERNET_OID = "1.3.6.1";
// These names are looked for as substrings of the dotted text, so an instance suffix such as ".0"
// still matches.
const char *const sysUpTime = "1.3.6.1.2.1.1.3";
const char *const snmpTrapOID = "1.3.6.1.6.3.1.1.4.1";
const char *const snmpTrapCommunity = "1.3.6.1.6.3.18.1.4";
const char *const dreltipv4File = "ipv4.txt";
const char *const SNMP_XML = "/etc/vmware/snmp.xml";
constexpr size_t TARGETS_MAX = 2048;
constexpr size_t ADDR_MAX = 31;
constexpr size_t TRAPOID_MAX = 255;
constexpr int MAX_VBS = 25;

// Debug line of the host-trap code: always with the reverse-mode identity.
void log(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void log(const char *fmt, ...)
{
    if (!debug_mode)
        return;
    char msg[512];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(msg, sizeof msg, fmt, ap);
    va_end(ap);
    vesk_log_record("dreltd_rev", LOG_PID, LOG_USER, LOG_INFO, msg);
}

// Sub-identifiers an AgentX object identifier can expand to: INTERNET_OID,
// the prefix and 255 of its own.
constexpr size_t AGENTX_SUBIDS = 4 + 1 + 255;

// The AgentX object identifier at P (header + sub-identifiers) as an Oid and
// as dotted text: "1.3.6.1.<prefix>." before the sub-identifiers when the
// prefix is nonzero.
struct AgentxOid {
    // The count field is one byte, so the four internet sub-identifiers, the prefix and at most
    // 255 others always fit.
    unsigned long sub[AGENTX_SUBIDS];
    int count = 0;
    // A 32-bit sub-identifier has at most ten digits; with its dot that is 11 characters, and one
    // more holds the terminator.
    char text[AGENTX_SUBIDS * 11 + 1];

    // HDR is needed because its flags settle the byte order of the sub-identifiers. The caller
    // must already have checked that 4 + 4 * p[0] bytes are readable at P. With a count of 2,
    // prefix 4 and sub-identifiers 1 and 99, the text is "1.3.6.1.4.1.99".
    AgentxOid(const uint8_t *hdr, const uint8_t *p)
    {
        unsigned n = p[0], prefix = p[1];
        if (prefix) {
            static const Oid internet(INTERNET_OID);
            for (unsigned long i = 0; i < internet.len(); i++)
                sub[count++] = internet[(int)i];
            sub[count++] = prefix;
        }
        for (unsigned i = 0; i < n; i++)
            sub[count++] = agentx_get32(hdr, p + 4 + 4 * i);
        char *t = text;
        for (int i = 0; i < count; i++) {
            if (i)
                *t++ = '.';
            // Digits come out lowest first and are then copied backwards. The do loop runs at
            // least once, so a zero sub-identifier still gives "0".
            char digits[10];
            int d = 0;
            unsigned long v = sub[i];
            do {
                digits[d++] = (char)('0' + v % 10);
                v /= 10;
            } while (v);
            while (d)
                *t++ = digits[--d];
        }
        *t = 0;
    }
    Oid oid() const { return Oid(sub, count); }
    bool contains(const char *part) const { return strstr(text, part) != nullptr; }
};

void send_trap(Pdu &pdu, CTarget &target, const char *dest, const char *trapoid)
{
    int status = 0;
    // The session lives for this one trap, so a socket that fails to open costs one destination
    // and the caller goes on to the next.
    Snmp snmp(status);
    if (status != 0) {
        log("Unable to construct Tessrin session, failed to send traps\n");
        return;
    }
    plainlog(LOG_INFO, "dreltd_rev: Sending trap [%s] to dest [%s] ...\n", trapoid, dest);
    status = snmp.trap(pdu, target);
    log("snmp.trap() returns status [%d]\n", status);
}

} // namespace

// A type without a name gives an empty string, so the log lines that print it stay well formed.
void get_vbtype_str(int type, char out[64])
{
    const char *s = "";
    switch (type) {
    case 2: s = "INTEGER"; break;
    case 4: s = "OCTET_STRING"; break;
    case 6: s = "OID"; break;
    case 64: s = "IPADDRESS"; break;
    case 65: s = "COUNTER32"; break;
    case 66: s = "GAUGE32"; break;
    case 67: s = "TIMETICKS"; break;
    case 68: s = "OPAQUE"; break;
    case 70: s = "COUNTER64"; break;
    }
    snprintf(out, 64, "%s", s);
}

int snmpEnabled(void)
{
    log("snmpEnabled() start\n");
    // The destinations are those of this read alone.
    trapTargets.clear();
    numDest = 0;
    std::ifstream in(vesk_path(SNMP_XML));
    if (!in) {
        snmp_enabled = 0;
        return 0;
    }
    int result = 0;
    std::vector<std::string> lines;
    std::string line;
    // The whole file is kept before any target is parsed, since the targets line may come before
    // the enable line. Both tags are matched within a single line, and text past 4095 characters
    // of a line is ignored.
    while (std::getline(in, line)) {
        if (line.size() > 4095)
            line.resize(4095);
        if (line.find("<enable>true") != std::string::npos)
            result = 1;
        lines.push_back(line);
    }
    if (result) {
        for (const std::string &l : lines) {
            size_t open = l.find("<targets>");
            if (open == std::string::npos)
                continue;
            size_t start = open + strlen("<targets>");
            // The closing tag must be on the same line as the opening one; otherwise the line
            // yields no destinations.
            size_t close = l.find("</targets>", start);
            if (close == std::string::npos)
                continue;
            std::string list = l.substr(start, std::min(close - start, TARGETS_MAX));
            size_t pos = 0;
            for (;;) {
                size_t at = list.find('@', pos);
                if (at == std::string::npos)
                    break;
                numDest++;
                if (numDest > MAX_TRAP_DEST)
                    break;
                trapTargets.push_back(list.substr(pos, std::min(at - pos, ADDR_MAX)));
                size_t semi = list.find(';', at);
                if (semi == std::string::npos)
                    break;
                pos = semi + 1;
            }
        }
    }
    snmp_enabled = result;
    return result;
}

int host_snmp_enabled(void) { return snmpEnabled(); }

void get_host_ipaddress(void)
{
    // Cleared first, so a missing file or an absent vmk0 row leaves an empty address rather than
    // the previous one.
    host_ipaddr[0] = 0;
    std::string path = vesk_path((std::string(DRELTD_DIR) + "/" + dreltipv4File).c_str());
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        log("[%s] DID NOT FIND. \n", path.c_str());
        return;
    }
    log("[%s] FOUND. \n", path.c_str());
    std::ifstream in(path);
    if (!in) {
        log("get_host_ipaddress(): Unable to open %s\n", path.c_str());
        return;
    }
    std::string line;
    // The empty body is intended: the condition itself reads and discards the first two lines.
    // From the third on, the first word is taken as the interface name and the second as its
    // address.
    for (int skip = 0; skip < 2 && std::getline(in, line); skip++)
        ;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string name, addr;
        words >> name >> addr;
        if (name.find("vmk0") != std::string::npos) {
            vesk_strlcpy(host_ipaddr, addr.c_str(), sizeof host_ipaddr);
            log("get_host_ipaddress(): Found vmk0! IPaddress is [%s]\n", host_ipaddr);
            return;
        }
    }
}

// Each binding is a 2-byte type, 2 reserved bytes, a name and a value whose size depends on the
// type. The sizes are checked before anything is read, and a binding that does not fit ends the
// walk while those decoded earlier stay in OUT. The result counts walked bindings, including those
// not stored in vbs.
int decode_notify(const uint8_t *buf, size_t len, NotifyContent *out)
{
    out->trap_oid.clear();
    out->trap_id = Oid();
    out->timestamp = 0;
    out->vbs.clear();
    if (len < AGENTX_HDR)
        return 0;
    const uint8_t *hdr = buf;
    // The smaller of the received and the declared length bounds the walk, so neither a short
    // datagram nor a large length field leads past the data.
    size_t end = std::min(len, agentx_pdu_len(hdr));
    size_t pos = AGENTX_HDR;
    int index = 0;
    char typestr[64];
    // Eight bytes cover the type, the reserved bytes and the header of the name, which is what
    // must be readable before vb[4] can be trusted as a count.
    while (pos + 8 <= end) {
        const uint8_t *vb = buf + pos;
        int type = agentx_get16(hdr, vb);
        // A name of 2 sub-identifiers takes 4 + 8 = 12 bytes, which puts the value at offset 16 of
        // the binding.
        size_t name_len = 4 + 4 * (size_t)vb[4];
        size_t data = 4 + name_len; // offset of the value in the binding
        if (pos + data > end)
            break;
        const uint8_t *d = vb + data;
        const AgentxOid name(hdr, vb + 4);
        size_t vblen = 0;
        get_vbtype_str(type, typestr);
        switch (type) {
        case 2: case 65: case 66: case 67: {
            vblen = data + 4;
            if (pos + vblen > end)
                return index;
            uint32_t v = agentx_get32(hdr, d);
            log("vb[%d] OID: [%s] [%s] [0x%x] vblen [%d] vbtype [%d]\n", index, name.text, typestr, v, (int)vblen,
                type);
            // The uptime becomes the trap's timestamp and is kept out of vbs, since
            // send_notification() sets it on the Pdu separately.
            if (name.contains(sysUpTime)) {
                out->timestamp = v;
            } else if ((int)out->vbs.size() < MAX_VBS) {
                Vb b{name.oid()};
                // Time ticks keep their type. The other three are stored as signed integers with
                // the same 32 bits, so 0xffffffff becomes -1.
                if (type == 67)
                    b.set_value(TimeTicks(v));
                else
                    b.set_value(SnmpInt32((long)(int32_t)v));
                out->vbs.push_back(b);
            }
            break;
        }
        case 4: case 64: case 68: {
            if (pos + data + 4 > end)
                return index;
            uint32_t l = agentx_get32(hdr, d);
            // The length is compared with the bytes that remain instead of being added to the
            // position. The test above ensures the subtraction cannot wrap, however large l is.
            if (l > end - pos - data - 4)
                return index;
            // Octet strings are padded to a multiple of four: a length of 5 occupies 8 bytes, a
            // length of 8 also 8.
            vblen = data + 4 + ((size_t)l + 3) / 4 * 4;
            if (pos + vblen > end)
                return index;
            const uint8_t *bytes = d + 4;
            std::string text;
            if (type == 64) {
                for (uint32_t i = 0; i < l; i++)
                    text += (i ? "." : "") + std::to_string(bytes[i]);
            } else {
                // The text stops at the first zero byte, and that shortened text is what gets
                // forwarded. The hex dump below starts from the full value.
                const void *nul = memchr(bytes, 0, l);
                text.assign((const char *)bytes, nul ? (size_t)((const uint8_t *)nul - bytes) : l);
            }
            std::string hexs;
            char two[3];
            // Stops at 126 hex digits, the first 63 bytes; the dump is for the log alone.
            for (uint32_t i = 0; i < l && hexs.size() < 126; i++) {
                snprintf(two, sizeof two, "%02x", bytes[i]);
                hexs += two;
            }
            log("vb[%d] OID: [%s] [%s] [%s] vblen [%d]\n", index, name.text, typestr, text.c_str(), (int)vblen);
            log("OctetString in Hex [%s]\n", hexs.c_str());
            // The community binding is walked and logged but not forwarded.
            if (!name.contains(snmpTrapCommunity) && (int)out->vbs.size() < MAX_VBS) {
                Vb b{name.oid()};
                if (type == 64)
                    b.set_value(IpAddress(text.c_str()));
                else
                    b.set_value(OctetStr(text.c_str()));
                out->vbs.push_back(b);
            }
            break;
        }
        case 6: {
            if (pos + data + 4 > end)
                return index;
            // The value is itself an object identifier, its first byte being the count: 3
            // sub-identifiers take 4 + 12 bytes. The bound is tested before AgentxOid reads them.
            vblen = data + 4 + 4 * (size_t)d[0];
            if (pos + vblen > end)
                return index;
            const AgentxOid value(hdr, d);
            log("vb[%d] OID: [%s] [%s] [%s] vblen [%d]\n", index, name.text, typestr, value.text, (int)vblen);
            // The trap's identity is taken out of the bindings and set on the Pdu later. Text over
            // 255 characters is cut and trap_id left empty, which makes send_trap_to_host() use
            // the text instead.
            if (name.contains(snmpTrapOID)) {
                out->trap_oid.assign(value.text, strnlen(value.text, TRAPOID_MAX));
                // A cut text is parsed as it stands when the trap is sent.
                out->trap_id = out->trap_oid.size() == strlen(value.text) ? value.oid() : Oid();
            } else if ((int)out->vbs.size() < MAX_VBS) {
                Vb b{name.oid()};
                b.set_value(value.oid());
                out->vbs.push_back(b);
            }
            break;
        }
        // These types carry no value, so the binding ends after its name. It counts as walked but
        // is not forwarded.
        case 5: case 128: case 129: case 130:
            vblen = data;
            break;
        // The eight value bytes are stepped over without being forwarded.
        case 70:
            vblen = data + 8;
            break;
        default:
            // The size of an unknown type cannot be told, so the start of the next binding cannot
            // be found either.
            return index;
        }
        if (pos + vblen > end)
            return index;
        log("before update: vb ptr [%p] buf2 [%p] len [0x%x] vblen [0x%x]\n", (const void *)vb, (const void *)buf,
            (unsigned)len, (unsigned)vblen);
        pos += vblen;
        index++;
        log("Total bytes processed [%d/%d]. new vb ptr [%p] buf2 [%p] len [0x%x] vblen [0x%x]\n", (int)pos,
            (int)end, (const void *)(buf + pos), (const void *)buf, (unsigned)len, (unsigned)vblen);
    }
    return index;
}

namespace {

// One trap of identifier ID (TRAPOID as text) per destination. Gives 1.
int send_notification(const Oid &id, const char *trapoid, unsigned long timestamp, std::vector<Vb> &vbs)
{
    // One Pdu and one target serve all destinations; only the address changes between sends.
    Pdu pdu;
    for (size_t i = 0; i < vbs.size() && i < (size_t)MAX_VBS; i++)
        pdu += vbs[i];
    pdu.set_notify_id(id);
    pdu.set_notify_timestamp(TimeTicks(timestamp));
    CTarget target;
    target.set_version(version1);
    if (trapTargets.empty()) {
        log("dreltd_rev: no trap destinations defined!\n");
        return 1;
    }
    for (const std::string &dest : trapTargets) {
        GenAddress address(dest.c_str());
        target.set_address(address);
        send_trap(pdu, target, dest.c_str(), trapoid);
    }
    return 1;
}

} // namespace

int sendSNMPTrap(const char *trapoid, unsigned long timestamp, std::vector<Vb> &vbs)
{
    return send_notification(Oid(trapoid), trapoid, timestamp, vbs);
}

int send_trap_to_host(const uint8_t *buf, size_t len)
{
    log("rev mode: send_trap_to_host\n");
    // Tests the flag left by the last snmpEnabled() call, so a configuration change takes effect
    // only after that has run again.
    if (!snmp_enabled) {
        log("send_trap_to_host(): Host SNMP Disabled. Cannot send trap thru Host.\n");
        return 0;
    }
    log("send_trap_to_host(): Host SNMP Enabled. Continuing to send trap thru Host.\n");
    NotifyContent n;
    // The count is not used: a notification cut short is still sent with the bindings that were
    // decoded.
    decode_notify(buf, len, &n);
    log("dreltd_rev: trapOid is [%s].\n", n.trap_oid.c_str());
    int ret = 0;
    // The return value tells whether "6061" occurs in the trap's dotted text, not whether sending
    // worked. It is 0 for other traps, and also when host SNMP is disabled.
    if (n.trap_oid.find("6061") != std::string::npos) {
        ret = 1;
        log("dreltd_rev: Found 6061 string in trapOid indicating Kelm reset.  Set ret to [%d]\n", ret);
    } else {
        log("dreltd_rev: No Kelm reset string in trapOid.  Set ret to [%d]\n", ret);
    }
    // The decoded identifier is preferred because it needs no parsing; the text is parsed only
    // when that is empty.
    if (n.trap_id.valid())
        send_notification(n.trap_id, n.trap_oid.c_str(), n.timestamp, n.vbs);
    else
        sendSNMPTrap(n.trap_oid.c_str(), n.timestamp, n.vbs);
    log("dreltd_rev: Returning ret [%d]\n", ret);
    return ret;
}
