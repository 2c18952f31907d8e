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

struct Port {
    HBA_PORTATTRIBUTES attrs{};
    HBA_PORTSTATISTICS stats{};
};

struct Adapter {
    std::string name;
    HBA_HANDLE handle = 0;
    HBA_ADAPTERATTRIBUTES attrs{};
    HBA_UINT32 subsystem = 0;
    HBA_UINT8 bus = 0, devfn = 0, domain = 0;
    std::map<HBA_UINT32, Port> ports;
};

struct Data {
    bool ok = false;
    std::vector<Adapter> adapters;
    std::map<std::string, HBA_STATUS> fail; // entry point -> status
    std::map<std::string, bool> missing;    // entry points left out of the table
};

// Words of a line; "..." keeps blanks.
std::vector<std::string> words(const std::string &line)
{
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

unsigned long long num(const std::string &s) { return strtoull(s.c_str(), nullptr, 0); }

void wwn(const std::string &s, HBA_WWN *w)
{
    for (int i = 0; i < 8 && (size_t)(2 * i + 2) <= s.size(); i++)
        w->wwn[i] = (HBA_UINT8)strtoul(s.substr(2 * i, 2).c_str(), nullptr, 16);
}

void text(char *dst, size_t size, const std::string &s) { snprintf(dst, size, "%s", s.c_str()); }

Adapter *find(Data &d, const std::string &name)
{
    for (Adapter &a : d.adapters)
        if (a.name == name)
            return &a;
    return nullptr;
}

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
            Port &p = find(d, w[1])->ports[(HBA_UINT32)num(w[2])];
            for (size_t i = 3; i + 1 < w.size(); i += 2) {
                const std::string &k = w[i], &v = w[i + 1];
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
        } else if (w[0] == "fail" && w.size() == 3) {
            d.fail[w[1]] = (HBA_STATUS)num(w[2]);
        } else if (w[0] == "missing" && w.size() == 2) {
            d.missing[w[1]] = true;
        }
    }
    return d;
}

bool failing(const Data &d, const char *entry, HBA_STATUS *rc)
{
    auto it = d.fail.find(entry);
    if (it == d.fail.end())
        return false;
    *rc = it->second;
    return true;
}

Adapter *by_handle(Data &d, HBA_HANDLE h)
{
    for (Adapter &a : d.adapters)
        if (a.handle == h)
            return &a;
    return nullptr;
}

HBA_UINT32 get_version()
{
    HBA_STATUS rc;
    return failing(load(), "version", &rc) ? 0 : 1;
}

HBA_STATUS load_library()
{
    HBA_STATUS rc;
    Data d = load();
    if (!d.ok)
        return HBA_STATUS_ERROR;
    return failing(d, "load", &rc) ? rc : HBA_STATUS_OK;
}

HBA_STATUS free_library() { return HBA_STATUS_OK; }

HBA_UINT32 number_of_adapters() { return (HBA_UINT32)load().adapters.size(); }

HBA_STATUS adapter_name(HBA_UINT32 index, char *name)
{
    Data d = load();
    if (index >= d.adapters.size())
        return HBA_STATUS_ERROR_ILLEGAL_INDEX;
    snprintf(name, 256, "%s", d.adapters[index].name.c_str());
    return HBA_STATUS_OK;
}

HBA_HANDLE open_adapter(char *name)
{
    Data d = load();
    HBA_STATUS rc;
    Adapter *a = find(d, name);
    return a && !failing(d, "open", &rc) ? a->handle : 0;
}

void close_adapter(HBA_HANDLE) {}

HBA_STATUS adapter_attributes(HBA_HANDLE h, HBA_ADAPTERATTRIBUTES *out)
{
    Data d = load();
    HBA_STATUS rc;
    if (failing(d, "attributes", &rc))
        return rc;
    Adapter *a = by_handle(d, h);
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
    if (failing(d, entry, &rc))
        return rc;
    Adapter *a = by_handle(d, h);
    if (!a)
        return HBA_STATUS_ERROR_INVALID_HANDLE;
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

} // namespace

struct ZTKFC_ADAPTERATTRIBUTES_REC {
    HBA_ADAPTERATTRIBUTES attributes;
    HBA_UINT32 SubsystemID;
    HBA_UINT8 BusID, DevFuncID, DomainID, pad;
};
static_assert(sizeof(ZTKFC_ADAPTERATTRIBUTES_REC) == 2200, "extension record");

extern "C" __attribute__((visibility("default"))) HBA_STATUS HBA_RegisterLibrary(HBA_ENTRYPOINTS *t)
{
    Data d = load();
    HBA_STATUS rc;
    if (failing(d, "register", &rc))
        return rc;
    memset(t, 0, sizeof *t);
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
    return HBA_STATUS_OK;
}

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
    memset(out, 0, sizeof *out);
    out->attributes = a->attrs;
    out->SubsystemID = a->subsystem;
    out->BusID = a->bus;
    out->DevFuncID = a->devfn;
    out->DomainID = a->domain;
    return HBA_STATUS_OK;
}
