// Simulated SAS controllers: reading an IOC file (SASCTL.md).
#include "sasctl.h"

#include "devsim.h"

#include <fstream>

namespace devsim {
namespace sasctl {

namespace {

// Turns the text of an IOC file into an Adapter. load_adapter splits each line into words and
// passes it to load_line, which picks a branch by the first word and leaves the values to the
// small parsers. Order matters in the file: a line that extends a device or a RAID set is accepted
// only after the line that defines it. Reading stops at the first bad line, and what was stored
// before it stays in the adapter, so a caller should not use the adapter after a false return.
bool parse_addr(const std::string &s, Addr *a)
{
    // Exactly 16 hex digits without separators; the first pair becomes b[0], so addresses compare
    // in the order they are written.
    if (s.size() != 16)
        return false;
    for (int i = 0; i < 8; i++)
        if (!parse_hex_byte(s.substr(2 * i, 2), &a->b[i]))
            return false;
    return true;
}

// The words a fail line may use for a request. A request without an entry here cannot be given a
// fault from the file.
const struct {
    const char *name;
    uint32_t code;
} code_names[] = {
    {"driver-info", CC_CSMI_SAS_GET_DRIVER_INFO}, {"cntlr-config", CC_CSMI_SAS_GET_CNTLR_CONFIG},
    {"cntlr-status", CC_CSMI_SAS_GET_CNTLR_STATUS}, {"raid-info", CC_CSMI_SAS_GET_RAID_INFO},
    {"raid-config", CC_CSMI_SAS_GET_RAID_CONFIG}, {"phy-info", CC_CSMI_SAS_GET_PHY_INFO},
    {"smp", CC_CSMI_SAS_SMP_PASSTHRU}, {"ssp", CC_CSMI_SAS_SSP_PASSTHRU}, {"stp", CC_CSMI_SAS_STP_PASSTHRU},
    {"sata-signature", CC_CSMI_SAS_GET_SATA_SIGNATURE}, {"scsi-address", CC_CSMI_SAS_GET_SCSI_ADDRESS},
    {"device-address", CC_CSMI_SAS_GET_DEVICE_ADDRESS}, {"connector-info", CC_CSMI_SAS_GET_CONNECTOR_INFO},
    {"location", CC_CSMI_SAS_GET_LOCATION}, {"carrier-info", CC_CSMI_SAS_GET_VOSK_CARRIER_INFO},
    {"read-i2c", CC_CSMI_SAS_READ_I2C}, {"host-info", ORVA_HOST_INFO_IOCTL},
};

// Looks for an exact match and leaves *code untouched when there is none.
bool parse_code(const std::string &s, uint32_t *code)
{
    for (const auto &c : code_names)
        if (s == c.name) {
            *code = c.code;
            return true;
        }
    return false;
}

// Reads key/value settings W[FROM..] of a device line.
bool device_settings(const std::vector<std::string> &w, size_t from, Dev *d)
{
    long long v;
    // Branches with a value step i over it. A value out of range makes its condition false and the
    // chain runs to the last else, so "rpm 70000" rejects the line just as an unknown word does.
    for (size_t i = from; i < w.size(); i++) {
        const std::string &k = w[i];
        // The plain flags are tested before this is used, so they may end the line. A key that
        // needs a value may not, which is what lets the later branches read w[i + 1].
        bool more = i + 1 < w.size();
        if (k == "absent")
            d->present = false;
        else if (k == "smart-trip")
            d->smart_trip = true;
        else if (k == "smart-disabled")
            d->smart_disabled = true;
        else if (k == "ssd")
            d->ssd = true;
        else if (k == "carriers")
            d->carriers = true;
        else if (k == "no-eip")
            d->no_eip = true;
        else if (!more)
            return false;
        else if (k == "vendor")
            d->vendor = w[++i];
        else if (k == "model")
            d->model = w[++i];
        else if (k == "firmware")
            d->firmware = w[++i];
        else if (k == "serial")
            d->serial = w[++i];
        else if (k == "blocks" && parse_num(w[i + 1], 0, 0x7FFFFFFFFFFFLL, &v))
            d->blocks = (uint64_t)v, i++;
        else if (k == "block-size" && parse_num(w[i + 1], 0, 0xFFFFFFFFLL, &v))
            d->block_size = (uint32_t)v, i++;
        else if (k == "rpm" && parse_num(w[i + 1], 0, 65535, &v))
            d->rpm = (int)v, i++;
        else if (k == "defects" && parse_num(w[i + 1], 0, 16383, &v))
            d->defects = (int)v, i++;
        else if (k == "bay" && parse_num(w[i + 1], 0, 255, &v))
            d->bay = (int)v, i++;
        else if (k == "phys" && parse_num(w[i + 1], 0, 255, &v))
            d->phys = (int)v, i++;
        else if (k == "slots" && parse_num(w[i + 1], 0, 255, &v))
            d->slots = (int)v, i++;
        else
            return false;
    }
    return true;
}

// Appends to *out, so a second psu, fan or temp line for the same enclosure adds elements instead
// of replacing them. A line without codes is valid and adds none.
bool parse_codes(const std::vector<std::string> &w, size_t from, std::vector<int> *out)
{
    long long v;
    for (size_t i = from; i < w.size(); i++) {
        if (!parse_num(w[i], 0, 15, &v))
            return false;
        out->push_back((int)v);
    }
    return true;
}

// Needs exactly N words from FROM to the end: "firmware" takes four numbers, so the line must have
// five words. On a bad number the earlier ones are already in OUT.
bool parse_ints(const std::vector<std::string> &w, size_t from, int *out, size_t n, long long hi)
{
    if (w.size() != from + n)
        return false;
    long long v;
    for (size_t i = 0; i < n; i++) {
        if (!parse_num(w[from + i], 0, hi, &v))
            return false;
        out[i] = (int)v;
    }
    return true;
}

// Handles one line; W must not be empty. Most branches test word count and range in their
// condition, so a malformed line matches nothing and reaches the final false. The comma
// expressions store the value and yield true.
bool load_line(const std::vector<std::string> &w, Adapter *a)
{
    const std::string &k = w[0];
    long long v;
    size_t n = w.size();
    if (k == "board" && n == 2 && parse_num(w[1], 0, 0xFFFFFFFFLL, &v))
        return a->board = (uint32_t)v, true;
    if (k == "serial" && n == 2)
        return a->serial = w[1], true;
    if (k == "firmware")
        return parse_ints(w, 1, a->fw, 4, 65535);
    if (k == "bios")
        return parse_ints(w, 1, a->bios, 4, 65535);
    if (k == "pci")
        return parse_ints(w, 1, a->pci, 3, 255);
    if (k == "status" && n == 2 && parse_num(w[1], 0, 0xFFFF, &v))
        return a->status = (int)v, true;
    if (k == "host" && n == 2 && parse_num(w[1], 0, 65535, &v))
        return a->host_no = (int)v, true;
    if (k == "max-drives" && n == 2 && parse_num(w[1], 0, 0xFFFF, &v))
        return a->max_drives = (int)v, true;
    if (k == "driver" && n == 7) {
        a->drv_name = w[1];
        a->drv_desc = w[2];
        return parse_ints(w, 3, a->drv, 4, 65535);
    }
    if (k == "connector" && n == 3 && parse_num(w[1], 0, 31, &v))
        return a->connectors[(int)v] = w[2], true;
    if (k == "phy" && n == 4 && parse_num(w[1], 0, 31, &v)) {
        Phy p;
        p.dev = w[3];
        // The address is parsed before the phy is stored, so a bad one leaves no entry. The device
        // name is not resolved here and may be defined further down.
        return parse_addr(w[2], &p.addr) && (a->phys[(int)v] = p, true);
    }
    // The device is built aside and stored only when complete. A second line with the same name
    // replaces the whole device, dropping links, bays and other details added to the first.
    if ((k == "disk" || k == "sata-disk" || k == "tape" || k == "enclosure" || k == "expander") && n >= 3) {
        Dev d;
        d.kind = k == "tape" ? TAPE : k == "enclosure" ? ENCLOSURE : k == "expander" ? EXPANDER : DISK;
        d.sata = k == "sata-disk";
        d.name = w[1];
        if (!parse_addr(w[2], &d.addr) || !device_settings(w, 3, &d))
            return false;
        a->devs[d.name] = d;
        return true;
    }
    // Gives null for an undefined name, which makes the conditions below false and the line bad.
    // This is why a device line must come before its link, bay, psu or carrier lines.
    auto dev = [&](const std::string &name) -> Dev * {
        auto it = a->devs.find(name);
        return it == a->devs.end() ? nullptr : &it->second;
    };
    if (k == "link" && n == 4 && dev(w[1]) && parse_num(w[2], 0, 255, &v))
        return dev(w[1])->links[(int)v] = w[3], true;
    if (k == "virtual-phy" && n == 4 && dev(w[1]) && parse_num(w[2], 0, 255, &v)) {
        dev(w[1])->virtual_phy = (int)v;
        dev(w[1])->enclosure = w[3];
        return true;
    }
    // Bays count from 1, as ses_page numbers the slots.
    if (k == "bay" && (n == 4 || n == 5) && dev(w[1]) && parse_num(w[2], 1, 255, &v)) {
        Dev *e = dev(w[1]);
        int bay = (int)v;
        if (w[3] != "-")
            e->bays[bay] = w[3];
        // An empty bay gets code 5 and an occupied one 1, unless a fifth word sets the code: "bay
        // e 3 - 2" gives slot 3 code 2 and no drive. The bay number was copied out because v is
        // reused for that word.
        e->slot_codes[bay] = w[3] == "-" ? 5 : 1;
        if (n == 5) {
            if (!parse_num(w[4], 0, 15, &v))
                return false;
            e->slot_codes[bay] = (int)v;
        }
        return true;
    }
    if ((k == "psu" || k == "fan" || k == "temp") && n >= 2 && dev(w[1]))
        return parse_codes(w, 2, k == "psu" ? &dev(w[1])->psu : k == "fan" ? &dev(w[1])->fan : &dev(w[1])->temp);
    // Replaces only the length that ses_page declares for this page, not the bytes it builds.
    if (k == "ses-length" && n == 4 && dev(w[1]) && parse_num(w[2], 0, 255, &v)) {
        long long len;
        if (!parse_num(w[3], 0, 65535, &len))
            return false;
        dev(w[1])->page_length[(int)v] = (unsigned)len;
        return true;
    }
    if (k == "carrier" && n == 6 && dev(w[1])) {
        Dev *d = dev(w[1]);
        // Parsed into a temporary so that a bad line leaves the drive's carrier data unchanged.
        int vals[4];
        if (!parse_ints(w, 2, vals, 4, 255))
            return false;
        d->carrier = true;
        d->i2c = vals[0], d->auth = vals[1], d->app_fw = vals[2], d->boot_fw = vals[3];
        return true;
    }
    if (k == "raid" && n >= 2 && parse_num(w[1], 0, 253, &v)) {
        // Creates the set if it is new, so "raid 0" alone gives a set with defaults. A later line
        // with the same number changes just the settings it names.
        RaidSet &r = a->raid[(int)v];
        for (size_t i = 2; i + 1 < n; i += 2) {
            long long x;
            if (!parse_num(w[i + 1], 0, 0xFFFFFFFFLL, &x))
                return false;
            if (w[i] == "type")
                r.type = (int)x;
            else if (w[i] == "status")
                r.status = (int)x;
            else if (w[i] == "info")
                r.info = (int)x;
            else if (w[i] == "capacity")
                r.capacity = (uint32_t)x;
            else if (w[i] == "stripe")
                r.stripe = (uint32_t)x;
            else if (w[i] == "drive-count")
                r.count_override = (int)(x & 0xFF);
            else
                return false;
        }
        // The word, the number and whole pairs make an even count. "raid 0 type" has three words:
        // the loop skips the lone key and this rejects it.
        return n % 2 == 0;
    }
    // The set must exist already, but the disk name is not checked. Members keep file order, which
    // is also their order in the RAID reply.
    if (k == "member" && n == 5 && parse_num(w[1], 0, 253, &v) && a->raid.count((int)v)) {
        RaidMember m;
        m.disk = w[2];
        int vals[2];
        if (!parse_ints(w, 3, vals, 2, 255))
            return false;
        m.usage = vals[0], m.status = vals[1];
        a->raid[(int)v].members.push_back(m);
        return true;
    }
    if (k == "fail" && n >= 3) {
        uint32_t code;
        if (!parse_code(w[1], &code))
            return false;
        // The error number is read only for "ioctl"; the other modes keep the default EIO. A later
        // fail line for the same request replaces this fault.
        Fault f;
        if (w[2] == "error" && n == 3)
            f.mode = Fault::ERROR;
        else if (w[2] == "garble" && n == 3)
            f.mode = Fault::GARBLE;
        else if (w[2] == "ioctl" && n == 4 && parse_errno(w[3], &f.err))
            f.mode = Fault::IOCTL;
        else
            return false;
        a->faults[code] = f;
        return true;
    }
    return false;
}

} // namespace

// A file that cannot be opened returns false without a log line; a bad line is logged with its
// number. *A is added to, not reset, so pass a fresh one.
bool load_adapter(const std::string &file, Adapter *a)
{
    std::ifstream in(file);
    if (!in)
        return false;
    std::string line;
    int no = 0;
    while (std::getline(in, line)) {
        no++;
        std::vector<std::string> w;
        // A line without words is skipped but still counted, which keeps the logged number right.
        if (!split_words(line, &w) || (!w.empty() && !load_line(w, a))) {
            log("%s:%d: bad line", file.c_str(), no);
            return false;
        }
    }
    return true;
}

} // namespace sasctl
} // namespace devsim
