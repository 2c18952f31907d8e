// The NVMe driver's management interfaces, answered from the data files under
// $VESK_ROOT/sim/nvme/ (NVME.md). Files are read at every call, so a test may
// change a disk while the agent runs.
#include "vmkmgmt.h"
#include "sim_words.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

// Simulates an NVMe driver's management interface on top of plain text files. Init checks the
// caller's signature and that the adapter and its disk can be read, then hands out a handle that
// carries just the interface kind and the signature name. An invoke on the global handle lists
// adapters; on an adapter handle it journals the request, rebuilds the disk from its files and
// runs one admin command on it. No disk state stays in memory between calls: commands that change
// slots or namespaces write NAME.state, and a downloaded image waits in NAME.fw. A handle must
// come from init and ends with destroy.
struct vmk_MgmtUserHandleInt {
    bool global;
    std::string signature; // adapter interfaces: the signature name
};

namespace {

std::string data_dir()
{
    // With VESK_ROOT unset the root is empty, so the path becomes the absolute /sim/nvme/.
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
    // A missing file gives false without a complaint, so the caller decides whether that is an
    // error worth reporting.
    std::ifstream in(file);
    if (!in)
        return false;
    std::string l;
    size_t n = 0;
    while (std::getline(in, l)) {
        // Blank lines are counted too, so the number in a complaint matches the line in the file.
        n++;
        std::vector<std::string> w;
        if (!simtext::split_words(l, &w)) {
            complain(file, n, "unterminated quote");
            return false;
        }
        if (w.empty())
            continue;
        // LINE_FN returns null to accept a line, or the text of the complaint. Lines before a
        // refused one have already taken effect, so the caller's output may be half filled when
        // this returns false.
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
    // The -1 set above means that no count line was seen. A line starting with "count" is always
    // taken as the override, so no adapter can have that name.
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
        // Names and signatures may have at most 31 characters. The status is parsed only when a
        // third word is there; otherwise the adapter keeps its default of 1.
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

// Lies below -273, the lowest threshold a data file may give, so it cannot be mistaken for a real
// temperature.
const long long kNoThreshold = -1000;

// One disk: identity, health and faults.
struct Namespace {
    // A namespace with units has units * unit_blocks blocks: 2 units of the default 2097152 give
    // 4194304. One with units 0 takes its size from the disk's blocks value and occupies no unit
    // range.
    long long first_unit = 0, units = 0; // units 0: one of the disk's own namespaces
};

// The initial values stand for every key the data file leaves out, so an empty NAME.nvme still
// describes a disk with one namespace, 0 blocks and 512-byte sectors.
struct Disk {
    std::string name;
    std::string model, serial, firmware;
    long long namespaces = 1, blocks = 0, lba_size = 512;
    long long temperature = 35, threshold = 70; // degrees; threshold kNoThreshold: not reported
    long long spare = 100, spare_threshold = 10, wear = 0, warning = 0, hours = 0;
    long long nvm_units = 64, unit_blocks = 2097152; // for the vendor namespace command
    std::map<std::string, long long> fail;           // command -> status
    // Kept by the driver in NAME.state once a command changed them.
    std::string slot[8]; // firmware revisions of slots 1 to 7
    // Next is the slot waiting for a reset, 0 when there is none.
    int active = 1, next = 0;
    std::map<uint32_t, Namespace> ns;
};

// The names a fail line may use. A new command needs its name here, or the data file is refused,
// and also a lookup of that name where the command runs.
const char *const kCommands[] = {"open", "identify-controller", "identify-namespace", "smart-log",
                                 "temp-threshold", "firmware-log", "fw-download", "fw-activate",
                                 "format", "namespace"};

// The state the driver keeps for disk D (firmware slots, namespaces) after
// the first command that changed it; the data file's values before.
bool read_state(Disk *d)
{
    const std::string file = data_dir() + d->name + ".state";
    // No state file means that no command has changed the disk, so the values already in D stay.
    if (!std::ifstream(file))
        return true;
    // The state file replaces slots and namespaces as a whole. Without the clearing, a deleted
    // namespace, which simply has no ns line, would come back from the data file's values.
    d->ns.clear();
    for (auto &r : d->slot)
        r.clear();
    return for_each_line(file, [&](const std::vector<std::string> &w) -> const char * {
        long long a = 0, b = 0, c = 0;
        // The range 0 to 7 keeps both values usable as an index into the eight entries of slot.
        if (w[0] == "active" || w[0] == "next") {
            if (w.size() != 2 || !simtext::parse_num(w[1], 0, 7, &a))
                return "expected active|next SLOT";
            (w[0] == "active" ? d->active : d->next) = (int)a;
        } else if (w[0] == "slot") {
            if (w.size() != 3 || !simtext::parse_num(w[1], 1, 7, &a) || w[2].size() > 8)
                return "expected slot N REVISION";
            d->slot[a] = w[2];
        } else if (w[0] == "ns") {
            // IDs stop at 0xFFFFFFFE because 0xFFFFFFFF addresses all namespaces. The limit of
            // 2^40 on both unit values keeps their sum far from overflow.
            if (w.size() != 4 || !simtext::parse_num(w[1], 1, 0xFFFFFFFELL, &a) ||
                !simtext::parse_num(w[2], 0, 1LL << 40, &b) || !simtext::parse_num(w[3], 0, 1LL << 40, &c))
                return "expected ns ID FIRST-UNIT UNITS";
            d->ns[(uint32_t)a] = Namespace{b, c};
        } else {
            return "unknown state";
        }
        return nullptr;
    });
}

void write_state(const Disk &d)
{
    // The file is rewritten completely, so D must be a full disk from read_disk with the change
    // applied. Anything missing from D is lost at the next read.
    std::ofstream out(data_dir() + d.name + ".state", std::ios::trunc);
    out << "active " << d.active << "\nnext " << d.next << "\n";
    for (int i = 1; i <= 7; i++)
        if (!d.slot[i].empty())
            out << "slot " << i << " " << d.slot[i] << "\n";
    for (auto &n : d.ns)
        out << "ns " << n.first << " " << n.second.first_unit << " " << n.second.units << "\n";
}

bool read_disk(const std::string &name, Disk *d)
{
    // The order matters: data file, then slot 1 and the default namespaces, then the saved state
    // over them, and last the firmware revision of the active slot.
    const std::string file = data_dir() + name + ".nvme";
    d->name = name;
    bool ok = for_each_line(file, [&](const std::vector<std::string> &w) -> const char * {
        const std::string &k = w[0];
        if (k == "model" || k == "serial" || k == "firmware") {
            if (w.size() != 2)
                return "expected one text";
            (k == "model" ? d->model : k == "serial" ? d->serial : d->firmware) = w[1];
            return nullptr;
        }
        if (k == "fw-slot") {
            long long n = 0;
            if (w.size() != 3 || !simtext::parse_num(w[1], 2, 7, &n) || w[2].size() > 8)
                return "expected fw-slot N REVISION (slots 2 to 7; slot 1 holds the firmware)";
            d->slot[n] = w[2];
            return nullptr;
        }
        if (k == "fail") {
            long long st = 0;
            bool known = false;
            // The word count is tested inside the loop, so known stays false for a line of the
            // wrong length and w[2] below is never read for it.
            for (const char *c : kCommands)
                known = known || (w.size() == 3 && w[1] == c);
            if (!known || !simtext::parse_num(w[2], 1, 0x7FFFFFFF, &st))
                return "expected fail COMMAND STATUS";
            d->fail[w[1]] = st;
            return nullptr;
        }
        // Each key points at its field in D and has its accepted range. Temperatures end at 65262
        // because 65262 + 273 = 65535, the largest value the two-byte kelvin fields can hold.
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
            {"nvm-units", &d->nvm_units, 0, 1LL << 40}, {"unit-blocks", &d->unit_blocks, 1, 1LL << 40},
        };
        for (auto &e : nums) {
            if (k != e.key)
                continue;
            // The word none must be caught before the number check, which would refuse it.
            if (k == "threshold" && w.size() == 2 && w[1] == "none")
                d->threshold = kNoThreshold;
            else if (w.size() != 2 || !simtext::parse_num(w[1], e.lo, e.hi, e.v))
                return "bad number";
            // A power of two shares no bit with the number below it: 4096 & 4095 is 0, while 3000
            // & 2999 is not. Identify reports the size as an exponent, so other sizes could not be
            // expressed.
            if (k == "lba-size" && (d->lba_size & (d->lba_size - 1)))
                return "lba-size is a power of two";
            return nullptr;
        }
        return "unknown key";
    });
    // A bad line has already been reported by for_each_line; just the missing file still needs its
    // complaint.
    if (!ok && !std::ifstream(file))
        complain(file, 0, "no such disk");
    if (!ok)
        return false;
    // Eight characters is the width of the revision in both the identify data and the slot log.
    if (d->firmware.size() > 8)
        d->firmware.resize(8);
    d->slot[1] = d->firmware;
    // Namespaces 1 to N exist from the start with units 0. This must come before read_state, which
    // throws them away when a state file exists.
    for (long long i = 1; i <= d->namespaces; i++)
        d->ns[(uint32_t)i] = Namespace{};
    if (!read_state(d))
        return false;
    // After an activation the running revision is that of the active slot. If that slot is empty,
    // the data file's firmware stays.
    if (d->active >= 1 && d->active <= 7 && !d->slot[d->active].empty())
        d->firmware = d->slot[d->active];
    return true;
}

// The first adapter with the signature wins when several share it. An unreadable list and an
// unknown signature both give false.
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
    // The parameter count must match before the loop below, which indexes the callback's arrays by
    // the size of P.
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
    // The order of the callbacks counts as well as their shape. The information callback must be
    // declared, although invoking it on an adapter handle gives VMK_NOT_SUPPORTED.
    return sig->numCallbacks == 2 &&
           same_callback(sig->callbacks[0], NVME_CB_ADAPTER_INFO, {{4, VMK_MGMT_PARMTYPE_IN}, {208, VMK_MGMT_PARMTYPE_OUT}}) &&
           same_callback(sig->callbacks[1], NVME_CB_IOCTL,
                         {{4, VMK_MGMT_PARMTYPE_IN}, {sizeof(usr_io), VMK_MGMT_PARMTYPE_INOUT}});
}

// Writes TEXT blank-padded into a fixed identify field.
void put_field(uint8_t *p, size_t n, const std::string &text)
{
    // Longer text is cut and no terminator is written: "ABC" in a field of 8 becomes ABC and five
    // blanks.
    memset(p, ' ', n);
    memcpy(p, text.data(), text.size() < n ? text.size() : n);
}

// Stores the low byte first: 308 (0x0134) in two bytes becomes 0x34, 0x01. At most 8 bytes make
// sense for the 64-bit value.
void put_le(uint8_t *p, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; i++)
        p[i] = (uint8_t)(v >> (8 * i));
}

// Completion status: generic command status codes (type 0) and the
// command-specific ones (type 1, CS_ below).
enum { SC_SUCCESS = 0, SC_INVALID_OPCODE = 0x01, SC_INVALID_FIELD = 0x02, SC_INVALID_FORMAT = 0x0A, SC_INVALID_NS = 0x0B };
// These must be passed to complete() with type 1; with the default type 0 the same numbers would
// mean generic errors.
enum {
    CS_INVALID_FW_SLOT = 0x06,
    CS_INVALID_FW_IMAGE = 0x07,
    CS_NEEDS_RESET = 0x0B, // activation needs a conventional reset
    CS_OVERLAPPING_RANGE = 0x14,
    CS_INSUFFICIENT_CAPACITY = 0x15,
};

// Handlers use this for errors of the command itself and then return VMK_OK. A malformed request
// instead gets VMK_BAD_PARAM and no completion.
void complete(usr_io *io, int sc, int sct = 0)
{
    // The command ID from the upper half of dword 0 goes to bits 0-15, the phase bit is 16, the
    // code starts at bit 17 and the type at bit 25. CS_NEEDS_RESET with type 1 and command ID 0
    // gives 0x02170000.
    io->comp.dw3 = (io->cmd.cdw0 >> 16) | (1u << 16) | ((uint32_t)sc << 17) | ((uint32_t)sct << 25);
    // Every completion but success gets the same nonzero status; the reason is found in dw3.
    io->status = sc == SC_SUCCESS && sct == 0 ? 0 : 0x0bad0001u;
}

// Appends each request as it arrived to sim/nvme/requests when that file
// exists: "NAME CODE", the 120 bytes in hex (the two buffer addresses as 0),
// whether a data buffer was given, and the data sent to the disk in hex ("-"
// when none).
void journal(const std::string &adapter, uint32_t code, const usr_io *io)
{
    const std::string file = data_dir() + "requests";
    if (!std::ifstream(file))
        return;
    // The addresses are cleared in a copy, since the caller's request is still to be executed with
    // them. They differ from run to run and would make journals hard to compare.
    usr_io copy = *io;
    copy.addr = copy.meta_addr = 0;
    const uint8_t *b = reinterpret_cast<const uint8_t *>(&copy);
    std::string line = adapter + " " + std::to_string(code) + " ";
    char hex[3];
    for (size_t i = 0; i < sizeof copy; i++) {
        snprintf(hex, sizeof hex, "%02x", b[i]);
        line += hex;
    }
    line += io->addr ? " buf " : " nobuf ";
    const uint8_t *data = reinterpret_cast<const uint8_t *>((uintptr_t)io->addr);
    // Direction 0 means data going to the disk. Payloads above 1 MiB are journalled as "-".
    if (io->direction == 0 && data && io->length > 0 && io->length <= (1u << 20)) {
        for (uint32_t i = 0; i < io->length; i++) {
            snprintf(hex, sizeof hex, "%02x", data[i]);
            line += hex;
        }
    } else {
        line += "-";
    }
    std::ofstream(file, std::ios::app) << line << "\n";
}

// There is one download area per disk, shared by fw_download, which fills it, and fw_activate,
// which uses it up.
std::string image_file(const Disk &d) { return data_dir() + d.name + ".fw"; }

std::string read_image(const Disk &d)
{
    // A missing file reads as an empty image, so the next piece must then start at offset 0 and a
    // commit is refused.
    std::ifstream in(image_file(d), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Firmware Image Download: the pieces must follow one another (offset 0
// starts a new image).
VMK_ReturnStatus fw_download(const Disk &d, usr_io *io)
{
    const uint8_t *buf = reinterpret_cast<const uint8_t *>((uintptr_t)io->addr);
    // Dword 10 holds the number of dwords minus one and dword 11 the offset in dwords: 1023 and
    // 1024 mean 4096 bytes at offset 4096. Widening before the +1 keeps 0xFFFFFFFF from wrapping
    // to 0.
    const uint64_t len = ((uint64_t)io->cmd.cdw10 + 1) * 4, offset = (uint64_t)io->cmd.cdw11 * 4;
    if (!buf || io->direction != 0 || io->length != len || len > 131072)
        return VMK_BAD_PARAM;
    std::string image = offset == 0 ? std::string() : read_image(d);
    // The offset must equal the bytes stored so far. A gap or a repeated piece is refused and
    // leaves the stored image as it was.
    if (offset != image.size()) {
        complete(io, CS_OVERLAPPING_RANGE, 1);
        return VMK_OK;
    }
    image.append(reinterpret_cast<const char *>(buf), len);
    std::ofstream(image_file(d), std::ios::binary | std::ios::trunc) << image;
    complete(io, SC_SUCCESS);
    return VMK_OK;
}

// Firmware Commit: actions 0 (store the downloaded image in the slot), 1
// (store and activate at the next reset), 2 (activate the slot at the next
// reset), 3 (store and activate now). Slot 0: the first free slot. The
// image's first 8 bytes are its revision.
VMK_ReturnStatus fw_activate(const Disk &disk, usr_io *io)
{
    // Changes go to a copy and last only through write_state; the next call reads them back from
    // the file.
    Disk d = disk;
    if (io->direction != 1 || io->length != 0)
        return VMK_BAD_PARAM;
    // Bits 0-2 are the slot and bits 3-5 the action: 0x1A is slot 2 with action 3.
    int slot = (int)(io->cmd.cdw10 & 7);
    const int action = (int)((io->cmd.cdw10 >> 3) & 7);
    if (action > 3) {
        complete(io, SC_INVALID_FIELD);
        return VMK_OK;
    }
    if (action == 2) {
        // Activating needs a slot that already holds firmware, so slot 0 is no request to choose
        // one here.
        if (slot == 0 || d.slot[slot].empty()) {
            complete(io, CS_INVALID_FW_SLOT, 1);
            return VMK_OK;
        }
        d.next = slot;
        write_state(d);
        // The choice is already saved, yet the caller sees a nonzero status; this code tells that
        // a reset is due rather than that the command failed.
        complete(io, CS_NEEDS_RESET, 1);
        return VMK_OK;
    }
    std::string image = read_image(d);
    if (image.size() < 8) {
        complete(io, CS_INVALID_FW_IMAGE, 1);
        return VMK_OK;
    }
    // Runs just for slot 0. A slot named by the caller is overwritten even when it is occupied.
    for (int s = 1; s <= 7 && slot == 0; s++)
        if (d.slot[s].empty())
            slot = s;
    if (slot == 0) {
        complete(io, CS_INVALID_FW_SLOT, 1);
        return VMK_OK;
    }
    std::string rev = image.substr(0, 8);
    // Strips trailing blanks and zero bytes; the length 2 is needed because the string would
    // otherwise end at the zero. If nothing else is there, npos + 1 wraps to 0 and the whole text
    // is erased.
    rev.erase(rev.find_last_not_of(std::string(" \0", 2)) + 1);
    for (char &c : rev) // kept as one word of the state file
        if (!isgraph((unsigned char)c) || c == '"')
            c = '_';
    // An empty revision marks a free slot, so an image without a readable one is stored as "-".
    d.slot[slot] = rev.empty() ? "-" : rev;
    // The image is used up, so another commit that stores needs a new download first.
    remove(image_file(d).c_str());
    // Action 0 reaches neither branch: the slot is filled, but active and next stay as they were.
    if (action == 3)
        d.active = slot;
    else if (action == 1)
        d.next = slot;
    write_state(d);
    if (action == 1)
        complete(io, CS_NEEDS_RESET, 1);
    else
        complete(io, SC_SUCCESS);
    return VMK_OK;
}

// The vendor namespace command: dword 12 = 3 creates namespace NSID over
// units dword 13 .. (dword 14 of them), 2 deletes it.
VMK_ReturnStatus namespace_config(const Disk &disk, usr_io *io)
{
    Disk d = disk;
    // The one-byte namespace field of the request must agree with the low byte of the command's
    // namespace ID.
    if (io->direction != 0 || io->length != 0 || io->addr || io->namespace_ != (uint8_t)io->cmd.nsid)
        return VMK_BAD_PARAM;
    const uint32_t id = io->cmd.nsid;
    const bool known = d.ns.count(id) > 0;
    if (io->cmd.cdw12 == 2) {
        if (!known) {
            complete(io, SC_INVALID_NS);
            return VMK_OK;
        }
        d.ns.erase(id);
    } else if (io->cmd.cdw12 == 3) {
        // Held in 64 bits so that first + units cannot wrap.
        const long long first = io->cmd.cdw13, units = io->cmd.cdw14;
        // The data file's namespaces value is the highest ID that can be created, and an existing
        // ID must be deleted before it is created again.
        if (id == 0 || id > (uint32_t)d.namespaces || known) {
            complete(io, SC_INVALID_NS);
            return VMK_OK;
        }
        // Ranges include their first unit and exclude their end. With 64 units and units 0-31
        // taken, 32 units from 32 fit, while 32 units from 16 overlap. Namespaces with units 0
        // block nothing.
        bool overlaps = units == 0 || first + units > d.nvm_units;
        for (auto &n : d.ns)
            overlaps = overlaps || (n.second.units > 0 && first < n.second.first_unit + n.second.units &&
                                    n.second.first_unit < first + units);
        if (overlaps) {
            complete(io, CS_INSUFFICIENT_CAPACITY, 1);
            return VMK_OK;
        }
        d.ns[id] = Namespace{first, units};
    } else {
        complete(io, SC_INVALID_FIELD);
        return VMK_OK;
    }
    write_state(d);
    complete(io, SC_SUCCESS);
    return VMK_OK;
}

// Format NVM: the disk has one LBA format (0) without metadata or protection.
VMK_ReturnStatus format_nvm(const Disk &d, usr_io *io)
{
    // Namespace ID 0xFFFFFFFF formats all namespaces, so the one-byte field is not compared for
    // it.
    if (io->direction != 0 || io->length != 0 || io->addr ||
        (io->cmd.nsid != 0xFFFFFFFFu && io->namespace_ != (uint8_t)io->cmd.nsid))
        return VMK_BAD_PARAM;
    const uint32_t c = io->cmd.cdw10;
    // The fields are the format number, the metadata setting, the protection type and the secure
    // erase setting; 0x200 asks for secure erase 1 with format 0. When several are wrong, the
    // order of the tests below decides which status is given.
    const uint32_t lbaf = c & 0xF, ms = (c >> 4) & 1, pi = (c >> 5) & 7, ses = (c >> 9) & 7;
    if (io->cmd.nsid != 0xFFFFFFFFu && !d.ns.count(io->cmd.nsid))
        complete(io, SC_INVALID_NS);
    else if (ses > 2)
        complete(io, SC_INVALID_FIELD);
    else if (lbaf != 0 || ms != 0 || pi != 0)
        complete(io, SC_INVALID_FORMAT);
    else
        complete(io, SC_SUCCESS);
    return VMK_OK;
}

// The smallest power of two that holds SIZE: 512 gives 9 and 4096 gives 12. It is exact for the
// sizes read_disk accepts.
int log_lba(long long size)
{
    int n = 0;
    while ((1LL << n) < size)
        n++;
    return n;
}

// Callers must rule out kNoThreshold first, as it would turn into a meaningless negative
// temperature.
long long kelvin(long long celsius) { return celsius + 273; }

// Executes one admin command of disk D.
VMK_ReturnStatus admin(const Disk &d, usr_io *io)
{
    const uint8_t opcode = io->cmd.cdw0 & 0xFF;
    uint8_t *buf = reinterpret_cast<uint8_t *>((uintptr_t)io->addr);
    // Looks up a configured fault. If there is one, its status goes into the request, the
    // completion dwords stay untouched and the caller must return without doing the command.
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
            // The fault is looked up after the request has been checked, so a malformed identify
            // still gives VMK_BAD_PARAM.
            if (fail("identify-controller"))
                return VMK_OK;
            memset(buf, 0, 4096);
            put_field(buf + 4, 20, d.serial);
            put_field(buf + 24, 40, d.model);
            put_field(buf + 64, 8, d.firmware);
            // This is the configured number of namespace IDs; deleting a namespace does not lower
            // it.
            put_le(buf + 516, (uint64_t)d.namespaces, 4);
            complete(io, SC_SUCCESS);
        } else if (cns == 0) {
            if (fail("identify-namespace"))
                return VMK_OK;
            auto n = d.ns.find(io->cmd.nsid);
            if (n == d.ns.end()) {
                complete(io, SC_INVALID_NS);
                return VMK_OK;
            }
            const uint64_t blocks = n->second.units ? (uint64_t)(n->second.units * d.unit_blocks) : (uint64_t)d.blocks;
            memset(buf, 0, 4096);
            put_le(buf + 0, blocks, 8);  // size
            put_le(buf + 8, blocks, 8);  // capacity
            put_le(buf + 16, blocks, 8); // utilisation
            buf[25] = 1;                            // one format
            buf[26] = 0;                            // format 0 in use
            // Byte 2 of the first format descriptor, which starts at 128, holds the sector size as
            // a power of two.
            buf[128 + 2] = (uint8_t)log_lba(d.lba_size);
            complete(io, SC_SUCCESS);
        } else {
            complete(io, SC_INVALID_FIELD);
        }
        return VMK_OK;
    }
    case 0x02: { // get log page
        // The length field counts dwords minus one: 0x7F asks for 128 dwords, which is 512 bytes.
        const uint32_t lid = io->cmd.cdw10 & 0xFF, numd = ((io->cmd.cdw10 >> 16) & 0xFFF) + 1;
        if (!buf || io->direction != 1 || io->length < numd * 4)
            return VMK_BAD_PARAM;
        if ((lid != 0x02 && lid != 0x03) || (io->cmd.nsid != 0xFFFFFFFFu && io->cmd.nsid != 0)) {
            complete(io, SC_INVALID_FIELD);
            return VMK_OK;
        }
        uint8_t page[512] = {};
        if (lid == 0x03) { // firmware slot information
            if (fail("firmware-log"))
                return VMK_OK;
            // The active slot is in bits 0-2 and the next one in bits 4-6: active 1 with next 3
            // gives 0x31.
            page[0] = (uint8_t)((d.active & 7) | (d.next & 7) << 4);
            // Slot 1 starts at byte 8, slot 2 at 16 and so on. Free slots stay zero instead of
            // blank.
            for (int s = 1; s <= 7; s++)
                if (!d.slot[s].empty())
                    put_field(page + 8 * s, 8, d.slot[s]);
            // A request may ask for more than the 512-byte page; the rest of the caller's buffer
            // is then left as it was.
            memcpy(buf, page, numd * 4 < sizeof page ? numd * 4 : sizeof page);
            complete(io, SC_SUCCESS);
            return VMK_OK;
        }
        if (fail("smart-log"))
            return VMK_OK;
        // The configured bits are kept and the two derived ones added. Both comparisons are
        // strict, so 70 degrees at a threshold of 70 raises nothing.
        uint8_t warning = (uint8_t)d.warning;
        if (d.spare < d.spare_threshold)
            warning |= 0x01;
        // Without the first test, a disk that reports no threshold would warn at every
        // temperature, since all of them lie above -1000.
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
        // Dword 0 carries the feature's value; complete() does not set it. The default of 70
        // degrees is returned as 343.
        io->comp.dw0 = (uint32_t)kelvin(d.threshold) & 0xFFFF;
        return VMK_OK;
    }
    default: {
        // The commands of management tools, each with the name of its fault.
        static const struct {
            uint8_t opcode;
            const char *fault;
            VMK_ReturnStatus (*run)(const Disk &, usr_io *);
        } tools[] = {{0x10, "fw-activate", fw_activate},
                     {0x11, "fw-download", fw_download},
                     {0x80, "format", format_nvm},
                     {0xC1, "namespace", namespace_config}};
        // Here the fault comes before the handler's own checks, so even a malformed request gets
        // the configured status, and nothing on disk changes.
        for (auto &t : tools)
            if (t.opcode == opcode)
                return fail(t.fault) ? VMK_OK : t.run(d, io);
        complete(io, SC_INVALID_OPCODE);
        return VMK_OK;
    }
    }
}

} // namespace

extern "C" VMK_ReturnStatus vmk_MgmtUserInit(vmk_MgmtApiSignature *sig, vmk_uint64, vmk_MgmtUserHandle *handle)
{
    if (!sig || !handle)
        return VMK_BAD_PARAM;
    *handle = nullptr;
    // The name field may be filled to its end without a terminator, so the length is bounded by
    // its size.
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
        // The disk is read in full although the handle keeps none of it, so a broken data file
        // already shows when the interface is opened.
        if (!adapter_of_signature(name, &a) || !read_disk(a.name, &d))
            return VMK_NOT_FOUND;
        auto f = d.fail.find("open");
        // A fault on open becomes the return value itself, as there is no request yet to hold a
        // status.
        if (f != d.fail.end())
            return (VMK_ReturnStatus)f->second;
    }
    *handle = new vmk_MgmtUserHandleInt{global, name};
    return VMK_OK;
}

extern "C" VMK_ReturnStatus vmk_MgmtUserCallbackInvokeInt(vmk_MgmtUserHandle handle, vmk_uint64 instance_id,
                                                          vmk_uint64 callback_id, vmk_uint32 num_params, ...)
{
    // The count must be exactly 2 before the variable arguments are read, since two pointers are
    // always taken.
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
        // A count line overrides the number returned: with "count 5" and two adapter lines the
        // caller is told 5 and gets two filled entries.
        auto *count = static_cast<uint32_t *>(p1);
        auto *entries = static_cast<nvmeAdapterInfo *>(p2);
        // Clears the whole table, so the caller must provide room for NVME_MAX_ADAPTERS entries
        // whatever the list holds.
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
    Adapter a;
    // Looked up again by signature at each call, so an adapter removed from the list after init is
    // noticed.
    if (!adapter_of_signature(handle->signature, &a))
        return VMK_NOT_FOUND; // the adapter went away
    const uint32_t code = *static_cast<uint32_t *>(p1);
    // Journalled before the code is checked, so requests with an unsupported code are recorded
    // too.
    journal(a.name, code, static_cast<usr_io *>(p2));
    if (code != NVME_IOCTL_ADMIN_CMD)
        return VMK_NOT_SUPPORTED;
    Disk d;
    // A fresh read picks up what the previous command saved as well as edits to the data file.
    if (!read_disk(a.name, &d))
        return VMK_NOT_FOUND;
    return admin(d, static_cast<usr_io *>(p2));
}

extern "C" VMK_ReturnStatus vmk_MgmtUserDestroy(vmk_MgmtUserHandle handle)
{
    if (!handle)
        return VMK_BAD_PARAM;
    // The handle was allocated by init and must not be used after this.
    delete handle;
    return VMK_OK;
}
