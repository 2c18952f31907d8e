// The NVMe driver's management interfaces, answered from the data files under
// $VESK_ROOT/sim/nvme/ (NVME.md). Files are read at every call, so a test may
// change a disk while the agent runs.
#include "vmkmgmt.h"
#include "sim_words.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct vmk_MgmtUserHandleInt {
    bool global;
    std::string signature; // adapter interfaces: the signature name
};

namespace {

std::string data_dir()
{
    const char *root = getenv("VESK_ROOT");
    return std::string(root ? root : "") + "/sim/nvme/";
}

void complain(const std::string &file, size_t line, const char *what)
{
    fprintf(stderr, "vmkmgmt: %s:%zu: %s\n", file.c_str(), line, what);
}

// Calls LINE_FN with the words of each non-empty line of FILE and its line
// number; false when the file is missing, a line does not split, or LINE_FN
// refuses one (after a complaint naming the line).
bool for_each_line(const std::string &file, const std::function<const char *(const std::vector<std::string> &)> &line_fn)
{
    std::ifstream in(file);
    if (!in)
        return false;
    std::string l;
    size_t n = 0;
    while (std::getline(in, l)) {
        n++;
        std::vector<std::string> w;
        if (!simtext::split_words(l, &w)) {
            complain(file, n, "unterminated quote");
            return false;
        }
        if (w.empty())
            continue;
        if (const char *bad = line_fn(w)) {
            complain(file, n, bad);
            return false;
        }
    }
    return true;
}

struct Adapter {
    std::string name, signature;
    uint64_t status = 1;
};

// The adapter list: "NAME SIGNATURE [STATUS]" per line; "count N" makes the
// driver report N adapters whatever the lines say. False when the driver is
// not there (no file) or the file is bad.
bool read_adapters(std::vector<Adapter> *out, long long *reported)
{
    *reported = -1;
    return for_each_line(data_dir() + "adapters", [&](const std::vector<std::string> &w) -> const char * {
        long long v = 0;
        if (w[0] == "count") {
            if (w.size() != 2 || !simtext::parse_num(w[1], 0, 0xFFFFFFFFLL, &v))
                return "count takes one number";
            *reported = v;
            return nullptr;
        }
        Adapter a;
        a.name = w[0];
        if (w.size() < 2 || w.size() > 3 || a.name.size() >= 32 || w[1].size() >= 32 ||
            (w.size() == 3 && !simtext::parse_num(w[2], 0, 0x7FFFFFFFLL, &v)))
            return "expected NAME SIGNATURE [STATUS]";
        a.signature = w[1];
        if (w.size() == 3)
            a.status = (uint64_t)v;
        out->push_back(a);
        return nullptr;
    });
}

const long long kNoThreshold = -1000;

// One disk: identity, health and faults.
struct Disk {
    std::string model, serial, firmware;
    long long namespaces = 1, blocks = 0, lba_size = 512;
    long long temperature = 35, threshold = 70; // degrees; threshold kNoThreshold: not reported
    long long spare = 100, spare_threshold = 10, wear = 0, warning = 0, hours = 0;
    std::map<std::string, long long> fail; // command -> status
};

const char *const kCommands[] = {"open", "identify-controller", "identify-namespace", "smart-log",
                                 "temp-threshold"};

bool read_disk(const std::string &name, Disk *d)
{
    const std::string file = data_dir() + name + ".nvme";
    bool ok = for_each_line(file, [&](const std::vector<std::string> &w) -> const char * {
        const std::string &k = w[0];
        if (k == "model" || k == "serial" || k == "firmware") {
            if (w.size() != 2)
                return "expected one text";
            (k == "model" ? d->model : k == "serial" ? d->serial : d->firmware) = w[1];
            return nullptr;
        }
        if (k == "fail") {
            long long st = 0;
            bool known = false;
            for (const char *c : kCommands)
                known = known || (w.size() == 3 && w[1] == c);
            if (!known || !simtext::parse_num(w[2], 1, 0x7FFFFFFF, &st))
                return "expected fail COMMAND STATUS";
            d->fail[w[1]] = st;
            return nullptr;
        }
        struct {
            const char *key;
            long long *v;
            long long lo, hi;
        } nums[] = {
            {"namespaces", &d->namespaces, 0, 1024}, {"blocks", &d->blocks, 0, (1LL << 62)},
            {"lba-size", &d->lba_size, 512, 65536}, {"temperature", &d->temperature, -273, 65262},
            {"threshold", &d->threshold, -273, 65262}, {"spare", &d->spare, 0, 100},
            {"spare-threshold", &d->spare_threshold, 0, 100}, {"wear", &d->wear, 0, 255},
            {"critical-warning", &d->warning, 0, 255}, {"power-on-hours", &d->hours, 0, 0xFFFFFFFFLL},
        };
        for (auto &e : nums) {
            if (k != e.key)
                continue;
            if (k == "threshold" && w.size() == 2 && w[1] == "none")
                d->threshold = kNoThreshold;
            else if (w.size() != 2 || !simtext::parse_num(w[1], e.lo, e.hi, e.v))
                return "bad number";
            if (k == "lba-size" && (d->lba_size & (d->lba_size - 1)))
                return "lba-size is a power of two";
            return nullptr;
        }
        return "unknown key";
    });
    if (!ok && !std::ifstream(file))
        complain(file, 0, "no such disk");
    return ok;
}

bool adapter_of_signature(const std::string &sig, Adapter *out)
{
    std::vector<Adapter> list;
    long long reported;
    if (!read_adapters(&list, &reported))
        return false;
    for (auto &a : list)
        if (a.signature == sig) {
            *out = a;
            return true;
        }
    return false;
}

bool same_callback(const vmk_MgmtCallbackInfo &c, vmk_uint64 id, std::vector<std::pair<uint32_t, vmk_MgmtParmType>> p)
{
    if (c.callbackId != id || c.location != VMK_MGMT_CALLBACK_KERNEL || !c.synchronous || c.numParameters != p.size())
        return false;
    for (size_t i = 0; i < p.size(); i++)
        if (c.parameterSizes[i] != p[i].first || c.parameterTypes[i] != p[i].second)
            return false;
    return true;
}

// The signature is one the driver published: version, names and callbacks.
bool signature_ok(const vmk_MgmtApiSignature *sig, bool global)
{
    if (!sig || sig->version != NVME_MGMT_VERSION || strncmp(sig->vendor.string, NVME_MGMT_VENDOR, 32) != 0 ||
        !sig->callbacks)
        return false;
    if (global)
        return sig->numCallbacks == 1 &&
               same_callback(sig->callbacks[0], NVME_CB_LIST_ADAPTERS,
                             {{4, VMK_MGMT_PARMTYPE_OUT}, {sizeof(nvmeAdapterInfo) * 64, VMK_MGMT_PARMTYPE_OUT}});
    return sig->numCallbacks == 2 &&
           same_callback(sig->callbacks[0], NVME_CB_ADAPTER_INFO, {{4, VMK_MGMT_PARMTYPE_IN}, {208, VMK_MGMT_PARMTYPE_OUT}}) &&
           same_callback(sig->callbacks[1], NVME_CB_IOCTL,
                         {{4, VMK_MGMT_PARMTYPE_IN}, {sizeof(usr_io), VMK_MGMT_PARMTYPE_INOUT}});
}

// Writes TEXT blank-padded into a fixed identify field.
void put_field(uint8_t *p, size_t n, const std::string &text)
{
    memset(p, ' ', n);
    memcpy(p, text.data(), text.size() < n ? text.size() : n);
}

void put_le(uint8_t *p, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; i++)
        p[i] = (uint8_t)(v >> (8 * i));
}

// Completion status: generic command status codes.
enum { SC_SUCCESS = 0, SC_INVALID_FIELD = 0x02, SC_INVALID_NS = 0x0B };

void complete(usr_io *io, int sc)
{
    io->comp.dw3 = (io->cmd.cdw0 >> 16) | (1u << 16) | ((uint32_t)sc << 17);
    io->status = sc == SC_SUCCESS ? 0 : 0x0bad0001u;
}

int log_lba(long long size)
{
    int n = 0;
    while ((1LL << n) < size)
        n++;
    return n;
}

long long kelvin(long long celsius) { return celsius + 273; }

// Executes one admin command of disk D.
VMK_ReturnStatus admin(const Disk &d, usr_io *io)
{
    const uint8_t opcode = io->cmd.cdw0 & 0xFF;
    uint8_t *buf = reinterpret_cast<uint8_t *>((uintptr_t)io->addr);
    auto fail = [&](const char *cmd) {
        auto f = d.fail.find(cmd);
        if (f == d.fail.end())
            return false;
        io->status = (uint32_t)f->second;
        return true;
    };
    switch (opcode) {
    case 0x06: { // identify
        if (io->length != 4096 || !buf || io->direction != 1 || io->namespace_ != 0xFF)
            return VMK_BAD_PARAM;
        const uint32_t cns = io->cmd.cdw10 & 0xFF;
        if (cns == 1 && io->cmd.nsid == 0) {
            if (fail("identify-controller"))
                return VMK_OK;
            memset(buf, 0, 4096);
            put_field(buf + 4, 20, d.serial);
            put_field(buf + 24, 40, d.model);
            put_field(buf + 64, 8, d.firmware);
            put_le(buf + 516, (uint64_t)d.namespaces, 4);
            complete(io, SC_SUCCESS);
        } else if (cns == 0) {
            if (fail("identify-namespace"))
                return VMK_OK;
            if (io->cmd.nsid == 0 || io->cmd.nsid > (uint32_t)d.namespaces) {
                complete(io, SC_INVALID_NS);
                return VMK_OK;
            }
            memset(buf, 0, 4096);
            put_le(buf + 0, (uint64_t)d.blocks, 8);  // size
            put_le(buf + 8, (uint64_t)d.blocks, 8);  // capacity
            put_le(buf + 16, (uint64_t)d.blocks, 8); // utilisation
            buf[25] = 1;                            // one format
            buf[26] = 0;                            // format 0 in use
            buf[128 + 2] = (uint8_t)log_lba(d.lba_size);
            complete(io, SC_SUCCESS);
        } else {
            complete(io, SC_INVALID_FIELD);
        }
        return VMK_OK;
    }
    case 0x02: { // get log page
        const uint32_t lid = io->cmd.cdw10 & 0xFF, numd = ((io->cmd.cdw10 >> 16) & 0xFFF) + 1;
        if (!buf || io->direction != 1 || io->length < numd * 4)
            return VMK_BAD_PARAM;
        if (lid != 0x02 || (io->cmd.nsid != 0xFFFFFFFFu && io->cmd.nsid != 0)) {
            complete(io, SC_INVALID_FIELD);
            return VMK_OK;
        }
        if (fail("smart-log"))
            return VMK_OK;
        uint8_t page[512] = {};
        uint8_t warning = (uint8_t)d.warning;
        if (d.spare < d.spare_threshold)
            warning |= 0x01;
        if (d.threshold != kNoThreshold && d.temperature > d.threshold)
            warning |= 0x02;
        page[0] = warning;
        put_le(page + 1, (uint64_t)kelvin(d.temperature), 2);
        page[3] = (uint8_t)d.spare;
        page[4] = (uint8_t)d.spare_threshold;
        page[5] = (uint8_t)d.wear;
        put_le(page + 128, (uint64_t)d.hours, 8);
        memcpy(buf, page, numd * 4 < sizeof page ? numd * 4 : sizeof page);
        complete(io, SC_SUCCESS);
        return VMK_OK;
    }
    case 0x0A: { // get features
        if ((io->cmd.cdw10 & 0xFF) != 0x04) {
            complete(io, SC_INVALID_FIELD);
            return VMK_OK;
        }
        if (fail("temp-threshold"))
            return VMK_OK;
        if (d.threshold == kNoThreshold) {
            complete(io, SC_INVALID_FIELD);
            return VMK_OK;
        }
        complete(io, SC_SUCCESS);
        io->comp.dw0 = (uint32_t)kelvin(d.threshold) & 0xFFFF;
        return VMK_OK;
    }
    default:
        complete(io, 0x01); // invalid opcode
        return VMK_OK;
    }
}

} // namespace

extern "C" VMK_ReturnStatus vmk_MgmtUserInit(vmk_MgmtApiSignature *sig, vmk_uint64, vmk_MgmtUserHandle *handle)
{
    if (!sig || !handle)
        return VMK_BAD_PARAM;
    *handle = nullptr;
    std::string name(sig->name.string, strnlen(sig->name.string, sizeof sig->name.string));
    const bool global = name == NVME_MGMT_NAME;
    std::vector<Adapter> list;
    long long reported;
    if (!read_adapters(&list, &reported))
        return VMK_NOT_FOUND; // the driver is not loaded
    if (!signature_ok(sig, global))
        return VMK_BAD_PARAM;
    if (!global) {
        Adapter a;
        Disk d;
        if (!adapter_of_signature(name, &a) || !read_disk(a.name, &d))
            return VMK_NOT_FOUND;
        auto f = d.fail.find("open");
        if (f != d.fail.end())
            return (VMK_ReturnStatus)f->second;
    }
    *handle = new vmk_MgmtUserHandleInt{global, name};
    return VMK_OK;
}

extern "C" VMK_ReturnStatus vmk_MgmtUserCallbackInvokeInt(vmk_MgmtUserHandle handle, vmk_uint64 instance_id,
                                                          vmk_uint64 callback_id, vmk_uint32 num_params, ...)
{
    if (!handle || instance_id != 0 || num_params != 2)
        return VMK_BAD_PARAM;
    va_list ap;
    va_start(ap, num_params);
    void *p1 = va_arg(ap, void *);
    void *p2 = va_arg(ap, void *);
    va_end(ap);
    if (!p1 || !p2)
        return VMK_BAD_PARAM;
    if (handle->global) {
        if (callback_id != NVME_CB_LIST_ADAPTERS)
            return VMK_NOT_SUPPORTED;
        std::vector<Adapter> list;
        long long reported;
        if (!read_adapters(&list, &reported))
            return VMK_FAILURE;
        auto *count = static_cast<uint32_t *>(p1);
        auto *entries = static_cast<nvmeAdapterInfo *>(p2);
        memset(entries, 0, sizeof(nvmeAdapterInfo) * NVME_MAX_ADAPTERS);
        for (size_t i = 0; i < list.size() && i < NVME_MAX_ADAPTERS; i++) {
            snprintf(entries[i].name, sizeof entries[i].name, "%s", list[i].name.c_str());
            snprintf(entries[i].signature, sizeof entries[i].signature, "%s", list[i].signature.c_str());
            entries[i].status = list[i].status;
            entries[i].cookie = i + 1;
        }
        *count = reported >= 0 ? (uint32_t)reported : (uint32_t)list.size();
        return VMK_OK;
    }
    if (callback_id != NVME_CB_IOCTL)
        return VMK_NOT_SUPPORTED;
    if (*static_cast<uint32_t *>(p1) != NVME_IOCTL_ADMIN_CMD)
        return VMK_NOT_SUPPORTED;
    Adapter a;
    Disk d;
    if (!adapter_of_signature(handle->signature, &a) || !read_disk(a.name, &d))
        return VMK_NOT_FOUND; // the adapter went away
    return admin(d, static_cast<usr_io *>(p2));
}

extern "C" VMK_ReturnStatus vmk_MgmtUserDestroy(vmk_MgmtUserHandle handle)
{
    if (!handle)
        return VMK_BAD_PARAM;
    delete handle;
    return VMK_OK;
}
