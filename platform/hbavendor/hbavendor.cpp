// Stand-in vendor library of the Fibre Channel HBA API (version 1 entry
// points and the PCI-location extension), answering from
// $VESK_ROOT/sim/hba/<HBAVENDOR_NAME>.hba, read again at every call so that
// a test may change it while the agent runs. README.md gives the format.
#include <ctime> // the API header uses struct tm

#include <hbaapi.h>
#include <vendorhbaapi.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#ifndef HBAVENDOR_NAME
#error "HBAVENDOR_NAME names the fixture file"
#endif

namespace {

// A port as the fixture's port and stats lines fill it; both kinds of line write into the same
// object, so attributes and counters a line doesn't mention stay zero.
struct Port {
    HBA_PORTATTRIBUTES attrs{};
    HBA_PORTSTATISTICS stats{};
};

struct Target {
    // Which adapter port the target sits behind, and its number there. Both come from the target
    // line and are matched as given, so they need not follow the order of the lines.
    HBA_UINT32 port = 0, index = 0;
    HBA_PORTATTRIBUTES attrs{};
    // The vendor and product answer a SCSI INQUIRY; these defaults stand when the target line
    // names neither.
    std::string vendor = "TALVIK", product = "DISK", os_name;
    unsigned long long blocks = 0;
};

struct Adapter {
    std::string name;
    // Taken from the fixture, not handed out at open. Since open_adapter returns 0 for failure, an
    // adapter needs a nonzero handle for a caller to tell the two apart.
    HBA_HANDLE handle = 0;
    HBA_ADAPTERATTRIBUTES attrs{};
    HBA_UINT32 subsystem = 0;
    HBA_UINT8 bus = 0, devfn = 0, domain = 0;
    // Keyed by the port number written in the fixture, so numbers may have gaps. The reported
    // NumberOfPorts comes from the adapter line's "ports" value and is not derived from this map.
    std::map<HBA_UINT32, Port> ports;
    std::vector<Target> targets;
};

struct Data {
    // False when the fixture could not be opened; the other members are then empty.
    bool ok = false;
    std::vector<Adapter> adapters;
    std::map<std::string, HBA_STATUS> fail; // entry point (or "entry adapter") -> status
    std::map<std::string, bool> missing;    // entry points left out of the table
};

// Words of a line; "..." keeps blanks.
std::vector<std::string> words(const std::string &line)
{
    // For example, the line: adapter "my hba" handle 0x10 # note, gives four words: adapter, my
    // hba, handle and 0x10. A quote or # is special only where a word begins, and "" yields an
    // empty word, so a key can be given an empty value.
    std::vector<std::string> w;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            i++;
        if (i >= line.size() || line[i] == '#')
            break;
        std::string t;
        if (line[i] == '"') {
            size_t e = line.find('"', i + 1);
            // Without a closing quote the word runs to the end of the line.
            t = line.substr(i + 1, e == std::string::npos ? std::string::npos : e - i - 1);
            i = e == std::string::npos ? line.size() : e + 1;
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
                t += line[i++];
        }
        w.push_back(t);
    }
    return w;
}

// Base 0 lets the fixture use decimal, 0x hex or leading-zero octal: "0x10" is 16 and "010" is 8.
// Text that is no number gives 0.
unsigned long long num(const std::string &s) { return strtoull(s.c_str(), nullptr, 0); }

// Reads two hex digits per byte with no separators, at most eight bytes. A shorter string sets
// only the leading bytes: "5006" gives 0x50, 0x06 and leaves the other six as they were.
void wwn(const std::string &s, HBA_WWN *w)
{
    for (int i = 0; i < 8 && (size_t)(2 * i + 2) <= s.size(); i++)
        w->wwn[i] = (HBA_UINT8)strtoul(s.substr(2 * i, 2).c_str(), nullptr, 16);
}

// Cuts the string to size - 1 characters and always ends it with a null byte, as the fixed arrays
// of the API structures need.
void text(char *dst, size_t size, const std::string &s) { snprintf(dst, size, "%s", s.c_str()); }

// Returns the first match when names repeat. The pointer aims into d.adapters, so it holds only
// until that vector grows or d goes away.
Adapter *find(Data &d, const std::string &name)
{
    for (Adapter &a : d.adapters)
        if (a.name == name)
            return &a;
    return nullptr;
}

// Parses the whole fixture into a fresh value, so no state carries over between calls. Lines are
// taken in order: a port, stats or target line counts only if its adapter line came earlier, and
// lines that match no known form are skipped.
Data load()
{
    Data d;
    const char *root = getenv("VESK_ROOT");
    std::string file = std::string(root ? root : "") + "/sim/hba/" HBAVENDOR_NAME ".hba";
    std::ifstream in(file);
    if (!in)
        return d;
    d.ok = true;
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> w = words(line);
        if (w.empty())
            continue;
        if (w[0] == "adapter" && w.size() >= 2) {
            Adapter a;
            a.name = w[1];
            // Key and value words come in pairs, hence the step of 2. A last key without a value
            // is dropped, and unknown keys are passed over.
            for (size_t i = 2; i + 1 < w.size(); i += 2) {
                const std::string &k = w[i], &v = w[i + 1];
                HBA_ADAPTERATTRIBUTES &t = a.attrs;
                if (k == "handle") a.handle = (HBA_HANDLE)num(v);
                else if (k == "manufacturer") text(t.Manufacturer, sizeof t.Manufacturer, v);
                else if (k == "serial") text(t.SerialNumber, sizeof t.SerialNumber, v);
                else if (k == "model") text(t.Model, sizeof t.Model, v);
                else if (k == "description") text(t.ModelDescription, sizeof t.ModelDescription, v);
                else if (k == "hardware") text(t.HardwareVersion, sizeof t.HardwareVersion, v);
                else if (k == "driver-version") text(t.DriverVersion, sizeof t.DriverVersion, v);
                else if (k == "rom") text(t.OptionROMVersion, sizeof t.OptionROMVersion, v);
                else if (k == "firmware") text(t.FirmwareVersion, sizeof t.FirmwareVersion, v);
                else if (k == "driver") text(t.DriverName, sizeof t.DriverName, v);
                else if (k == "node-wwn") wwn(v, &t.NodeWWN);
                else if (k == "ports") t.NumberOfPorts = (HBA_UINT32)num(v);
                else if (k == "vendor-id") t.VendorSpecificID = (HBA_UINT32)num(v);
                else if (k == "subsystem") a.subsystem = (HBA_UINT32)num(v);
                else if (k == "bus") a.bus = (HBA_UINT8)num(v);
                else if (k == "devfn") a.devfn = (HBA_UINT8)num(v);
                else if (k == "domain") a.domain = (HBA_UINT8)num(v);
            }
            d.adapters.push_back(a);
        } else if ((w[0] == "port" || w[0] == "stats") && w.size() >= 3 && find(d, w[1])) {
            // The map creates the port on first mention, so a port line and a stats line with the
            // same number add to one entry in either order.
            Port &p = find(d, w[1])->ports[(HBA_UINT32)num(w[2])];
            for (size_t i = 3; i + 1 < w.size(); i += 2) {
                const std::string &k = w[i], &v = w[i + 1];
                // Converted for every value, even a name or WWN, where n simply goes unused.
                HBA_INT64 n = (HBA_INT64)num(v);
                if (k == "wwn") wwn(v, &p.attrs.PortWWN);
                else if (k == "node-wwn") wwn(v, &p.attrs.NodeWWN);
                else if (k == "fabric") wwn(v, &p.attrs.FabricName);
                else if (k == "fcid") p.attrs.PortFcId = (HBA_UINT32)n;
                else if (k == "type") p.attrs.PortType = (HBA_PORTTYPE)n;
                else if (k == "state") p.attrs.PortState = (HBA_PORTSTATE)n;
                else if (k == "speed") p.attrs.PortSpeed = (HBA_PORTSPEED)n;
                else if (k == "supported-speed") p.attrs.PortSupportedSpeed = (HBA_PORTSPEED)n;
                else if (k == "name") text(p.attrs.OSDeviceName, sizeof p.attrs.OSDeviceName, v);
                else if (k == "tx-frames") p.stats.TxFrames = n;
                else if (k == "rx-frames") p.stats.RxFrames = n;
                else if (k == "tx-words") p.stats.TxWords = n;
                else if (k == "rx-words") p.stats.RxWords = n;
                else if (k == "error-frames") p.stats.ErrorFrames = n;
                else if (k == "dumped-frames") p.stats.DumpedFrames = n;
                else if (k == "link-failures") p.stats.LinkFailureCount = n;
                else if (k == "loss-of-sync") p.stats.LossOfSyncCount = n;
                else if (k == "loss-of-signal") p.stats.LossOfSignalCount = n;
                else if (k == "invalid-crc") p.stats.InvalidCRCCount = n;
                else if (k == "invalid-tx-words") p.stats.InvalidTxWordCount = n;
            }
        } else if (w[0] == "target" && w.size() >= 4 && find(d, w[1])) {
            Target t;
            t.port = (HBA_UINT32)num(w[2]);
            t.index = (HBA_UINT32)num(w[3]);
            for (size_t i = 4; i + 1 < w.size(); i += 2) {
                const std::string &k = w[i], &v = w[i + 1];
                if (k == "wwn") wwn(v, &t.attrs.PortWWN);
                else if (k == "node-wwn") wwn(v, &t.attrs.NodeWWN);
                else if (k == "fcid") t.attrs.PortFcId = (HBA_UINT32)num(v);
                else if (k == "state") t.attrs.PortState = (HBA_PORTSTATE)num(v);
                else if (k == "vendor") t.vendor = v;
                else if (k == "product") t.product = v;
                else if (k == "name") t.os_name = v;
                else if (k == "blocks") t.blocks = num(v);
            }
            find(d, w[1])->targets.push_back(t);
        } else if (w[0] == "fail" && (w.size() == 3 || w.size() == 4)) {
            // The form is: fail, entry, status, then optionally an adapter. "fail attributes 2
            // hba0" stores 2 under "attributes hba0", while "fail attributes 2" stores it under
            // "attributes" for every adapter. A later line with the same key replaces the earlier
            // one.
            d.fail[w.size() == 4 ? w[1] + " " + w[3] : w[1]] = (HBA_STATUS)num(w[2]);
        } else if (w[0] == "missing" && w.size() == 2) {
            d.missing[w[1]] = true;
        }
    }
    return d;
}

// Looks for a failure set for this entry on adapter a first, then for one set for the entry in
// general, so the narrower line wins. *rc is written only when the result is true. Without an
// adapter only the general line is consulted.
bool failing(const Data &d, const char *entry, HBA_STATUS *rc, const Adapter *a = nullptr)
{
    auto it = a ? d.fail.find(std::string(entry) + " " + a->name) : d.fail.end();
    if (it == d.fail.end())
        it = d.fail.find(entry);
    if (it == d.fail.end())
        return false;
    *rc = it->second;
    return true;
}

// With repeated handles the adapter listed first answers. The pointer lives no longer than d.
Adapter *by_handle(Data &d, HBA_HANDLE h)
{
    for (Adapter &a : d.adapters)
        if (a.handle == h)
            return &a;
    return nullptr;
}

// Reports version 1, or 0 when the fixture has a "fail version" line; the status on that line is
// not passed on, as this entry point returns no status.
HBA_UINT32 get_version()
{
    HBA_STATUS rc;
    return failing(load(), "version", &rc) ? 0 : 1;
}

HBA_STATUS load_library()
{
    HBA_STATUS rc;
    Data d = load();
    // This is where an unreadable fixture shows as an error; number_of_adapters would just report
    // 0.
    if (!d.ok)
        return HBA_STATUS_ERROR;
    return failing(d, "load", &rc) ? rc : HBA_STATUS_OK;
}

HBA_STATUS free_library() { return HBA_STATUS_OK; }

HBA_UINT32 number_of_adapters() { return (HBA_UINT32)load().adapters.size(); }

// The index is the position of the adapter line in the fixture as it stands now, so editing the
// file between calls can shift it.
HBA_STATUS adapter_name(HBA_UINT32 index, char *name)
{
    Data d = load();
    if (index >= d.adapters.size())
        return HBA_STATUS_ERROR_ILLEGAL_INDEX;
    // The API passes no buffer size, so the caller must provide 256 bytes; longer names are cut to
    // 255 characters.
    snprintf(name, 256, "%s", d.adapters[index].name.c_str());
    return HBA_STATUS_OK;
}

HBA_HANDLE open_adapter(char *name)
{
    Data d = load();
    HBA_STATUS rc;
    Adapter *a = find(d, name);
    // failing is called without the adapter, so only a general "fail open" line has effect here,
    // and any such line turns the answer into 0.
    return a && !failing(d, "open", &rc) ? a->handle : 0;
}

// Nothing to release: opening keeps no state, and a handle is looked up afresh in the fixture on
// each call.
void close_adapter(HBA_HANDLE) {}

HBA_STATUS adapter_attributes(HBA_HANDLE h, HBA_ADAPTERATTRIBUTES *out)
{
    Data d = load();
    HBA_STATUS rc;
    Adapter *a = by_handle(d, h);
    // Tested before the handle check, so a general failure is returned even for an unknown handle.
    // by_handle may have given null, which failing accepts.
    if (failing(d, "attributes", &rc, a))
        return rc;
    if (!a)
        return HBA_STATUS_ERROR_INVALID_HANDLE;
    *out = a->attrs;
    return HBA_STATUS_OK;
}

// One port's attributes or statistics (MEMBER of the port), unless ENTRY fails.
template <class T>
HBA_STATUS port_item(HBA_HANDLE h, HBA_UINT32 port, const char *entry, T Port::*member, T *out)
{
    Data d = load();
    HBA_STATUS rc;
    // No adapter is passed, so failures for "port" and "stats" apply to all adapters and come
    // ahead of the handle and port checks.
    if (failing(d, entry, &rc))
        return rc;
    Adapter *a = by_handle(d, h);
    if (!a)
        return HBA_STATUS_ERROR_INVALID_HANDLE;
    // find rather than operator[], which would create an empty port and make every number look
    // valid.
    auto it = a->ports.find(port);
    if (it == a->ports.end())
        return HBA_STATUS_ERROR_ILLEGAL_INDEX;
    *out = it->second.*member;
    return HBA_STATUS_OK;
}

HBA_STATUS port_attributes(HBA_HANDLE h, HBA_UINT32 port, HBA_PORTATTRIBUTES *out)
{
    return port_item(h, port, "port", &Port::attrs, out);
}

HBA_STATUS port_statistics(HBA_HANDLE h, HBA_UINT32 port, HBA_PORTSTATISTICS *out)
{
    return port_item(h, port, "stats", &Port::stats, out);
}

// ---- Calls the agent offers but does not make ----------------------------------
// Each is written to $VESK_ROOT/sim/hba/<name>.calls ("entry handle args"),
// so that a test sees what reached the vendor.

void journal(const char *entry, HBA_HANDLE h, const std::string &args = "")
{
    const char *root = getenv("VESK_ROOT");
    std::string file = std::string(root ? root : "") + "/sim/hba/" HBAVENDOR_NAME ".calls";
    if (FILE *f = fopen(file.c_str(), "a")) {
        fprintf(f, "%s 0x%x%s%s\n", entry, h, args.empty() ? "" : " ", args.c_str());
        fclose(f);
    }
}

std::string wwn_text(const HBA_WWN &w)
{
    // Sixteen hex digits and the ending null. Each snprintf writes two digits plus a null that the
    // next round overwrites, which is why its limit is 3.
    char t[17];
    for (int i = 0; i < 8; i++)
        snprintf(t + 2 * i, 3, "%02x", w.wwn[i]);
    return t;
}

bool same_wwn(const HBA_WWN &a, const HBA_WWN &b) { return memcmp(a.wwn, b.wwn, 8) == 0; }

// The adapter of handle H for ENTRY, or null with *RC the answer.
Adapter *adapter_for(Data &d, const char *entry, HBA_HANDLE h, HBA_STATUS *rc)
{
    Adapter *a = by_handle(d, h);
    // A failure line beats the handle check. On the way out *rc is set to the invalid-handle
    // status even if an adapter is found, so callers may read it only when the result is null.
    if (failing(d, entry, rc, a))
        return nullptr;
    *rc = HBA_STATUS_ERROR_INVALID_HANDLE;
    return a;
}

// One call of an offered entry point: written to the journal, the fixture
// read, the handle's adapter found (null with RC the answer).
struct Call {
    Data d;
    HBA_STATUS rc = HBA_STATUS_OK;
    // Points into d, so it must not outlive this object, and a copied Call would still point into
    // the first one's data.
    Adapter *a = nullptr;
    Call(const char *entry, HBA_HANDLE h, const std::string &args = "")
    {
        // Written before the fixture is read, so calls that then fail or name an unknown handle
        // are recorded too.
        journal(entry, h, args);
        d = load();
        a = adapter_for(d, entry, h, &rc);
    }
};

// Accepts either the port or the node WWN. Targets that share a node WWN are told apart only by
// port WWN; for the shared name the first one listed is returned.
const Target *target_by_wwn(const Adapter &a, const HBA_WWN &w)
{
    for (const Target &t : a.targets)
        if (same_wwn(t.attrs.PortWWN, w) || same_wwn(t.attrs.NodeWWN, w))
            return &t;
    return nullptr;
}

// Fills a fixed-width SCSI text field: left-aligned, padded with blanks, no ending null. "DISK" in
// 16 bytes gets 12 blanks; text longer than n is cut.
void put_text(HBA_UINT8 *dst, size_t n, const std::string &s)
{
    memset(dst, ' ', n);
    memcpy(dst, s.data(), s.size() < n ? s.size() : n);
}

// SCSI numbers go highest byte first whatever the host order: 512 becomes 00 00 02 00.
void put_be32(HBA_UINT8 *p, uint32_t v)
{
    p[0] = (HBA_UINT8)(v >> 24), p[1] = (HBA_UINT8)(v >> 16), p[2] = (HBA_UINT8)(v >> 8), p[3] = (HBA_UINT8)v;
}

HBA_STATUS discovered_port(HBA_HANDLE h, HBA_UINT32 port, HBA_UINT32 index, HBA_PORTATTRIBUTES *out)
{
    Call c("discovered", h, std::to_string(port) + " " + std::to_string(index));
    if (!c.a)
        return c.rc;
    Adapter *a = c.a;
    for (const Target &t : a->targets)
        if (t.port == port && t.index == index) {
            *out = t.attrs;
            return HBA_STATUS_OK;
        }
    return HBA_STATUS_ERROR_ILLEGAL_INDEX;
}

HBA_STATUS port_by_wwn(HBA_HANDLE h, HBA_WWN w, HBA_PORTATTRIBUTES *out)
{
    Call c("by-wwn", h, wwn_text(w));
    if (!c.a)
        return c.rc;
    Adapter *a = c.a;
    // The adapter's own ports are searched before the targets, so a local port wins if both carry
    // the name. Unlike target_by_wwn, node WWNs are not matched.
    for (auto &p : a->ports)
        if (same_wwn(p.second.attrs.PortWWN, w)) {
            *out = p.second.attrs;
            return HBA_STATUS_OK;
        }
    for (const Target &t : a->targets)
        if (same_wwn(t.attrs.PortWWN, w)) {
            *out = t.attrs;
            return HBA_STATUS_OK;
        }
    return HBA_STATUS_ERROR_ILLEGAL_WWN;
}

// A CT request is answered with its own 16-byte header, response code
// accept (0x8002).
HBA_STATUS ct_passthru(HBA_HANDLE h, void *req, HBA_UINT32 reqSize, void *rsp, HBA_UINT32 rspSize)
{
    Call c("ct", h, std::to_string(reqSize) + " " + std::to_string(rspSize));
    if (!c.a)
        return c.rc;
    // Both buffers must hold at least the 16-byte header, because that much is copied between them
    // whatever the sizes say.
    if (!req || !rsp || reqSize < 16 || rspSize < 16)
        return HBA_STATUS_ERROR_ARG;
    HBA_UINT8 *r = static_cast<HBA_UINT8 *>(rsp);
    // Clears the full response first, so what follows the header reads as zero.
    memset(r, 0, rspSize);
    memcpy(r, req, 16);
    // Bytes 8 and 9 hold the command or response code, high byte first; the other header bytes go
    // back as the request had them.
    r[8] = 0x80, r[9] = 0x02;
    return HBA_STATUS_OK;
}

// No event is ever pending.
HBA_STATUS event_buffer(HBA_HANDLE h, HBA_EVENTINFO *events, HBA_UINT32 *count)
{
    Call c("events", h);
    if (!c.a)
        return c.rc;
    if (!events || !count)
        return HBA_STATUS_ERROR_ARG;
    *count = 0;
    return HBA_STATUS_OK;
}

// The one piece of state that outlasts a call: it lives in the process, not the fixture. get_rnid
// therefore still sees what set_rnid stored after the fixture file has been edited.
std::map<HBA_HANDLE, HBA_MGMTINFO> &rnid_info()
{
    static std::map<HBA_HANDLE, HBA_MGMTINFO> info;
    return info;
}

HBA_STATUS set_rnid(HBA_HANDLE h, HBA_MGMTINFO *info)
{
    Call c("set-rnid", h);
    if (!c.a)
        return c.rc;
    if (!info)
        return HBA_STATUS_ERROR_ARG;
    // Stores a copy, so the caller may reuse its structure; a second set for the same handle
    // replaces the first.
    rnid_info()[h] = *info;
    return HBA_STATUS_OK;
}

// What was set last, or the adapter's node WWN alone.
HBA_STATUS get_rnid(HBA_HANDLE h, HBA_MGMTINFO *info)
{
    Call c("get-rnid", h);
    if (!c.a)
        return c.rc;
    Adapter *a = c.a;
    if (!info)
        return HBA_STATUS_ERROR_ARG;
    auto it = rnid_info().find(h);
    if (it != rnid_info().end()) {
        *info = it->second;
    } else {
        memset(info, 0, sizeof *info);
        info->wwn = a->attrs.NodeWWN;
    }
    return HBA_STATUS_OK;
}

// The identification data of a known target: its node WWN.
HBA_STATUS send_rnid(HBA_HANDLE h, HBA_WWN w, HBA_WWNTYPE type, void *rsp, HBA_UINT32 *size)
{
    Call c("rnid", h, wwn_text(w) + (type == NODE_WWN ? " node" : " port"));
    if (!c.a)
        return c.rc;
    Adapter *a = c.a;
    if (!rsp || !size)
        return HBA_STATUS_ERROR_ARG;
    const Target *t = target_by_wwn(*a, w);
    if (!t)
        return HBA_STATUS_ERROR_ILLEGAL_WWN;
    // *size is the room on entry and the length on return. With 4 given, nothing is copied, *size
    // becomes 8 and the caller can retry with a large enough buffer.
    if (*size < 8) {
        *size = 8;
        return HBA_STATUS_ERROR_MORE_DATA;
    }
    memcpy(rsp, t->attrs.NodeWWN.wwn, 8);
    *size = 8;
    return HBA_STATUS_OK;
}

// Only recorded; there is no cache to refresh, since each query reads the fixture again.
void refresh_information(HBA_HANDLE h) { journal("refresh", h); }

// Only recorded; port_statistics goes on returning the counters in the fixture.
void reset_statistics(HBA_HANDLE h, HBA_UINT32 port) { journal("reset-stats", h, std::to_string(port)); }

// One LUN 0 entry per target; NumberOfEntries says how many fit and gives back
// how many there are.
HBA_STATUS target_mapping(HBA_HANDLE h, HBA_FCPTARGETMAPPING *m)
{
    Call c("mapping", h);
    if (!c.a)
        return c.rc;
    Adapter *a = c.a;
    if (!m)
        return HBA_STATUS_ERROR_ARG;
    // Saved before the next line overwrites it with the true count. With room for 1 and 3 targets,
    // the caller gets 3 and the more-data status, and no entry is written.
    HBA_UINT32 room = m->NumberOfEntries;
    m->NumberOfEntries = (HBA_UINT32)a->targets.size();
    if (a->targets.size() > room)
        return HBA_STATUS_ERROR_MORE_DATA;
    for (size_t i = 0; i < a->targets.size(); i++) {
        const Target &t = a->targets[i];
        HBA_FCPSCSIENTRY &e = m->entry[i];
        // Leaves the fields not set below at zero, among them the LUNs, which makes each entry
        // stand for LUN 0.
        memset(&e, 0, sizeof e);
        snprintf(e.ScsiId.OSDeviceName, sizeof e.ScsiId.OSDeviceName, "%s", t.os_name.c_str());
        e.ScsiId.ScsiTargetNumber = t.index;
        e.FcpId.FcId = t.attrs.PortFcId;
        e.FcpId.NodeWWN = t.attrs.NodeWWN;
        e.FcpId.PortWWN = t.attrs.PortWWN;
    }
    return HBA_STATUS_OK;
}

// No persistent binding is ever set.
HBA_STATUS persistent_binding(HBA_HANDLE h, HBA_FCPBINDING *b)
{
    Call c("binding", h);
    if (!c.a)
        return c.rc;
    if (!b)
        return HBA_STATUS_ERROR_ARG;
    b->NumberOfEntries = 0;
    return HBA_STATUS_OK;
}

// A SCSI command to a known target's LUN 0: FILL writes the data; a LUN
// other than 0 or a command FILL refuses ends in CHECK CONDITION, ILLEGAL
// REQUEST.
template <class Fill>
HBA_STATUS scsi_command(const char *entry, HBA_HANDLE h, const HBA_WWN &w, HBA_UINT64 lun, void *rsp,
                        HBA_UINT32 rspSize, void *sense, HBA_UINT32 senseSize, Fill fill)
{
    Call c(entry, h, wwn_text(w) + " " + std::to_string(lun) + " " + std::to_string(rspSize));
    if (!c.a)
        return c.rc;
    Adapter *a = c.a;
    if (!rsp)
        return HBA_STATUS_ERROR_ARG;
    const Target *t = target_by_wwn(*a, w);
    if (!t)
        return HBA_STATUS_ERROR_ILLEGAL_WWN;
    // fill builds the full answer here, without regard to rspSize; the cut to the caller's buffer
    // is made once, at the end.
    std::vector<HBA_UINT8> data;
    if (lun != 0 || !fill(*t, &data)) {
        // Too small a sense buffer is left untouched, but the check-condition status is still
        // returned.
        if (sense && senseSize >= 14) {
            HBA_UINT8 *s = static_cast<HBA_UINT8 *>(sense);
            memset(s, 0, senseSize);
            // Fixed-format sense data: key 5 is ILLEGAL REQUEST, and code 0x25 means the LUN is
            // not supported, 0x24 an invalid field in the command. Byte 7 counts the bytes after
            // it, 6, so the record takes 8 + 6 = 14 bytes, the minimum tested above.
            s[0] = 0x70, s[2] = 0x05, s[7] = 6, s[12] = lun != 0 ? 0x25 : 0x24;
        }
        return HBA_STATUS_SCSI_CHECK_CONDITION;
    }
    // Room beyond the answer reads as zero, and an answer longer than rspSize is cut without an
    // error, as with a SCSI allocation length.
    memset(rsp, 0, rspSize);
    memcpy(rsp, data.data(), data.size() < rspSize ? data.size() : rspSize);
    return HBA_STATUS_OK;
}

HBA_STATUS scsi_inquiry(HBA_HANDLE h, HBA_WWN w, HBA_UINT64 lun, HBA_UINT8 evpd, HBA_UINT32 page, void *rsp,
                        HBA_UINT32 rspSize, void *sense, HBA_UINT32 senseSize)
{
    return scsi_command("inquiry", h, w, lun, rsp, rspSize, sense, senseSize,
                        [&](const Target &t, std::vector<HBA_UINT8> *out) {
                            // Only the standard inquiry is answered. Asking for a vital product
                            // data page, or giving a page code without evpd, ends in sense code
                            // 0x24.
                            if (evpd || page)
                                return false;
                            // A standard inquiry of 36 bytes; byte 0 stays zero, which means a
                            // disk. Byte 4 counts the bytes after it: 36 - 5 = 31. Vendor, product
                            // and revision fill bytes 8 to 35 without gaps.
                            out->assign(36, 0);
                            (*out)[2] = 5, (*out)[3] = 2, (*out)[4] = 31;
                            put_text(out->data() + 8, 8, t.vendor);
                            put_text(out->data() + 16, 16, t.product);
                            put_text(out->data() + 32, 4, "0001");
                            return true;
                        });
}

// Takes no LUN from the caller, so it passes 0 and the LUN check in scsi_command can't refuse it.
HBA_STATUS report_luns(HBA_HANDLE h, HBA_WWN w, void *rsp, HBA_UINT32 rspSize, void *sense, HBA_UINT32 senseSize)
{
    return scsi_command("report-luns", h, w, 0, rsp, rspSize, sense, senseSize,
                        [](const Target &, std::vector<HBA_UINT8> *out) {
                            // An 8-byte header and one 8-byte entry; the length in the header's
                            // first four bytes counts the entries alone, hence 8.
                            out->assign(16, 0); // one LUN: 0
                            (*out)[3] = 8;
                            return true;
                        });
}

HBA_STATUS read_capacity(HBA_HANDLE h, HBA_WWN w, HBA_UINT64 lun, void *rsp, HBA_UINT32 rspSize, void *sense,
                         HBA_UINT32 senseSize)
{
    return scsi_command("read-capacity", h, w, lun, rsp, rspSize, sense, senseSize,
                        [](const Target &t, std::vector<HBA_UINT8> *out) {
                            out->assign(8, 0);
                            // READ CAPACITY reports the address of the last block, not the number
                            // of blocks: 2048 blocks give 2047. Zero is handled apart, because 0 -
                            // 1 would wrap round to the largest value.
                            put_be32(out->data(), t.blocks ? (uint32_t)(t.blocks - 1) : 0);
                            put_be32(out->data() + 4, 512);
                            return true;
                        });
}

} // namespace

// Extends the standard attributes with the adapter's PCI location. The fields' order and widths
// are the binary layout shared with the caller, so they can't be rearranged; pad rounds the last
// four bytes to a full word.
struct ZTKFC_ADAPTERATTRIBUTES_REC {
    HBA_ADAPTERATTRIBUTES attributes;
    HBA_UINT32 SubsystemID;
    HBA_UINT8 BusID, DevFuncID, DomainID, pad;
};
// Stops the build if the layout shifts: 8 bytes of extension leave 2192 for the attributes.
static_assert(sizeof(ZTKFC_ADAPTERATTRIBUTES_REC) == 2200, "extension record");

// Fills the caller's table of entry points. A "fail register" line returns before the table is
// touched. An unreadable fixture does not stop registration; the error comes later, from
// load_library.
extern "C" __attribute__((visibility("default"))) HBA_STATUS HBA_RegisterLibrary(HBA_ENTRYPOINTS *t)
{
    Data d = load();
    HBA_STATUS rc;
    if (failing(d, "register", &rc))
        return rc;
    // Clearing first leaves a null pointer for each entry point named in a "missing" line, which
    // is how a caller sees it as not offered.
    memset(t, 0, sizeof *t);
    // Consulted only during registration, so a "missing" line added later has no effect on a table
    // already filled. Handlers that look up failures use the same words as here.
    auto keep = [&](const char *entry) { return !d.missing.count(entry); };
    if (keep("version")) t->GetVersionHandler = get_version;
    if (keep("load")) t->LoadLibraryHandler = load_library;
    if (keep("free")) t->FreeLibraryHandler = free_library;
    if (keep("count")) t->GetNumberOfAdaptersHandler = number_of_adapters;
    if (keep("name")) t->GetAdapterNameHandler = adapter_name;
    if (keep("open")) t->OpenAdapterHandler = open_adapter;
    if (keep("close")) t->CloseAdapterHandler = close_adapter;
    if (keep("attributes")) t->GetAdapterAttributesHandler = adapter_attributes;
    if (keep("port")) t->GetAdapterPortAttributesHandler = port_attributes;
    if (keep("stats")) t->GetPortStatisticsHandler = port_statistics;
    if (keep("discovered")) t->GetDiscoveredPortAttributesHandler = discovered_port;
    if (keep("by-wwn")) t->GetPortAttributesByWWNHandler = port_by_wwn;
    if (keep("ct")) t->SendCTPassThruHandler = ct_passthru;
    if (keep("refresh")) t->RefreshInformationHandler = refresh_information;
    if (keep("reset-stats")) t->ResetStatisticsHandler = reset_statistics;
    if (keep("mapping")) t->GetFcpTargetMappingHandler = target_mapping;
    if (keep("binding")) t->GetFcpPersistentBindingHandler = persistent_binding;
    if (keep("events")) t->GetEventBufferHandler = event_buffer;
    if (keep("set-rnid")) t->SetRNIDMgmtInfoHandler = set_rnid;
    if (keep("get-rnid")) t->GetRNIDMgmtInfoHandler = get_rnid;
    if (keep("rnid")) t->SendRNIDHandler = send_rnid;
    if (keep("inquiry")) t->ScsiInquiryHandler = scsi_inquiry;
    if (keep("report-luns")) t->ReportLUNsHandler = report_luns;
    if (keep("read-capacity")) t->ReadCapacityHandler = read_capacity;
    return HBA_STATUS_OK;
}

// Exported by name and not part of the table, so "missing" lines don't affect it. Its failure word
// is "extension", and only the general form applies.
extern "C" __attribute__((visibility("default"))) HBA_STATUS ZTKFC_GetAdapterAttributes2(HBA_HANDLE h,
                                                                                      ZTKFC_ADAPTERATTRIBUTES_REC *out)
{
    Data d = load();
    HBA_STATUS rc;
    if (failing(d, "extension", &rc))
        return rc;
    Adapter *a = by_handle(d, h);
    if (!a)
        return HBA_STATUS_ERROR_INVALID_HANDLE;
    // Clears pad as well, so no stray bytes reach the caller.
    memset(out, 0, sizeof *out);
    out->attributes = a->attrs;
    out->SubsystemID = a->subsystem;
    out->BusID = a->bus;
    out->DevFuncID = a->devfn;
    out->DomainID = a->domain;
    return HBA_STATUS_OK;
}
