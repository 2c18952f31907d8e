// Simulated SAS controllers behind the control nodes /dev/mptctl_sas and
// /dev/mpt2ctl: every CSMI request is checked (header, record length) and
// answered from $VESK_ROOT/sim/sas/<node>/ioc<N>.sas for the IOC number the
// header names, re-read when the file changes. SASCTL.md describes the file.
#include "devsim.h"

#include "csmi.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace devsim {

namespace {

typedef std::vector<uint8_t> Bytes;

struct Addr {
    uint8_t b[8] = {0};
    bool operator<(const Addr &o) const { return memcmp(b, o.b, 8) < 0; }
    bool operator==(const Addr &o) const { return memcmp(b, o.b, 8) == 0; }
};

enum Kind { DISK, TAPE, ENCLOSURE, EXPANDER };

struct Dev {
    Kind kind = DISK;
    std::string name;
    Addr addr;
    bool sata = false;
    bool present = true;
    std::string vendor, model, firmware, serial;
    uint64_t blocks = 0;
    uint32_t block_size = 512;
    int rpm = 10000;
    bool smart_trip = false;
    bool smart_disabled = false;
    bool ssd = false;
    int defects = 0;
    int bay = 0; // location bay of a direct-attached drive
    // carrier
    bool carrier = false;
    int i2c = 0, auth = 1, app_fw = 0, boot_fw = 0;
    // expander
    int phys = 0;
    std::map<int, std::string> links; // expander phy -> device
    int virtual_phy = -1;             // phy of its enclosure processor
    std::string enclosure;
    // enclosure
    bool carriers = false;
    bool no_eip = false; // additional element status without element indexes
    int slots = 0;
    std::map<int, std::string> bays; // bay -> drive
    std::map<int, int> slot_codes;   // bay -> SES status code
    std::vector<int> psu, fan, temp;
    std::map<int, unsigned> page_length; // page -> declared length override
};

struct RaidMember {
    std::string disk;
    int usage = 1, status = 0;
};

struct RaidSet {
    int type = 1, status = 0, info = 0;
    uint32_t capacity = 0, stripe = 0;
    int count_override = -1;
    std::vector<RaidMember> members;
};

struct Fault {
    enum Mode { ERROR, IOCTL, GARBLE } mode = ERROR;
    int err = EIO;
};

struct Phy {
    Addr addr;
    std::string dev;
};

struct Adapter {
    uint32_t board = 0;
    std::string serial;
    int fw[4] = {0}, bios[4] = {0}, pci[3] = {0};
    int status = 1;
    std::string drv_name, drv_desc;
    int drv[4] = {0};
    int host_no = 0;
    int max_drives = 16;
    std::map<int, std::string> connectors;
    std::map<int, Phy> phys;
    std::map<std::string, Dev> devs;
    std::map<int, RaidSet> raid;
    std::map<uint32_t, Fault> faults;
};

bool parse_addr(const std::string &s, Addr *a)
{
    if (s.size() != 16)
        return false;
    for (int i = 0; i < 8; i++)
        if (!parse_hex_byte(s.substr(2 * i, 2), &a->b[i]))
            return false;
    return true;
}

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
    for (size_t i = from; i < w.size(); i++) {
        const std::string &k = w[i];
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
        return parse_addr(w[2], &p.addr) && (a->phys[(int)v] = p, true);
    }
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
    if (k == "bay" && (n == 4 || n == 5) && dev(w[1]) && parse_num(w[2], 1, 255, &v)) {
        Dev *e = dev(w[1]);
        int bay = (int)v;
        if (w[3] != "-")
            e->bays[bay] = w[3];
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
    if (k == "ses-length" && n == 4 && dev(w[1]) && parse_num(w[2], 0, 255, &v)) {
        long long len;
        if (!parse_num(w[3], 0, 65535, &len))
            return false;
        dev(w[1])->page_length[(int)v] = (unsigned)len;
        return true;
    }
    if (k == "carrier" && n == 6 && dev(w[1])) {
        Dev *d = dev(w[1]);
        int vals[4];
        if (!parse_ints(w, 2, vals, 4, 255))
            return false;
        d->carrier = true;
        d->i2c = vals[0], d->auth = vals[1], d->app_fw = vals[2], d->boot_fw = vals[3];
        return true;
    }
    if (k == "raid" && n >= 2 && parse_num(w[1], 0, 253, &v)) {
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
        return n % 2 == 0;
    }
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
        if (!split_words(line, &w) || (!w.empty() && !load_line(w, a))) {
            log("%s:%d: bad line", file.c_str(), no);
            return false;
        }
    }
    return true;
}

// ---- SCSI targets -----------------------------------------------------------------

struct Scsi {
    uint8_t status = 0; // 0 good, 2 check condition
    Bytes data;
};

void put_text(Bytes &b, size_t off, size_t width, const std::string &s)
{
    for (size_t i = 0; i < width; i++)
        b[off + i] = i < s.size() ? (uint8_t)s[i] : ' ';
}

void put_be(Bytes &b, size_t off, int bytes, uint64_t v)
{
    for (int i = 0; i < bytes; i++)
        b[off + i] = (uint8_t)(v >> (8 * (bytes - 1 - i)));
}

Scsi check() { return Scsi{2, {}}; }

Bytes inquiry(const Dev &d)
{
    Bytes b(116, 0);
    b[0] = d.kind == TAPE ? 0x01 : d.kind == ENCLOSURE ? 0x0D : 0x00;
    b[2] = 6;
    b[3] = 2;
    b[4] = 111;
    put_text(b, 8, 8, d.sata ? "ATA" : d.vendor);
    put_text(b, 16, 16, d.model);
    put_text(b, 32, 4, d.firmware);
    if (d.kind == ENCLOSURE && d.carriers)
        b[54] |= 0x04;
    return b;
}

Bytes vpd_serial(const Dev &d)
{
    Bytes b(4 + d.serial.size(), 0);
    b[1] = 0x80;
    b[3] = (uint8_t)d.serial.size();
    put_text(b, 4, d.serial.size(), d.serial);
    return b;
}

// SES pages of an enclosure.
Bytes ses_page(const Adapter &a, const Dev &e, int page)
{
    struct Type {
        uint8_t type;
        int n;
        const std::vector<int> *codes;
    };
    std::vector<int> slotv;
    for (int i = 1; i <= e.slots; i++) {
        auto it = e.slot_codes.find(i);
        slotv.push_back(it == e.slot_codes.end() ? 5 : it->second);
    }
    std::vector<Type> types = {{0x17, e.slots, &slotv}, {0x02, (int)e.psu.size(), &e.psu},
                               {0x03, (int)e.fan.size(), &e.fan}, {0x04, (int)e.temp.size(), &e.temp}};
    Bytes b(8, 0);
    b[0] = (uint8_t)page;
    if (page == 0x01) {
        const size_t enc_len = 36;
        b.resize(12 + enc_len + 4 * types.size(), 0);
        b[10] = (uint8_t)types.size();
        b[11] = enc_len;
        put_text(b, 20, 8, e.vendor);
        put_text(b, 28, 16, e.model);
        size_t o = 12 + enc_len;
        for (const Type &t : types) {
            b[o] = t.type;
            b[o + 1] = (uint8_t)t.n;
            o += 4;
        }
    } else if (page == 0x02) {
        for (const Type &t : types) {
            b.push_back(0); // overall element: unsupported
            b.push_back(0), b.push_back(0), b.push_back(0);
            for (int c : *t.codes) {
                b.push_back((uint8_t)c);
                b.push_back(0), b.push_back(0), b.push_back(0);
            }
        }
    } else if (page == 0x0A) {
        for (int bay = 1; bay <= e.slots; bay++) {
            auto it = e.bays.find(bay);
            const Dev *d = nullptr;
            if (it != e.bays.end()) {
                auto di = a.devs.find(it->second);
                if (di != a.devs.end() && di->second.present)
                    d = &di->second;
            }
            int phys = d ? 1 : 0;
            // With EIP: element index at byte 3, the SAS part at byte 4 with
            // its slot number at byte 7 and the phy descriptors at byte 8.
            // Without: the SAS part at byte 2, the phy descriptors at byte 4.
            size_t sas = e.no_eip ? 2 : 4, ph = e.no_eip ? 4 : 8;
            Bytes desc(ph + 28 * phys, 0);
            desc[0] = (e.no_eip ? 0 : 0x10) | 0x06; // SAS
            desc[1] = (uint8_t)(desc.size() - 2);
            desc[sas] = (uint8_t)phys;
            if (!e.no_eip) {
                desc[3] = (uint8_t)bay;
                desc[7] = (uint8_t)bay;
            }
            if (d) {
                desc[ph] = 0x10;
                desc[ph + 3] = d->sata ? 0x01 : 0x08;
                memcpy(&desc[ph + 4], e.addr.b, 8);
                memcpy(&desc[ph + 12], d->addr.b, 8);
            }
            b.insert(b.end(), desc.begin(), desc.end());
        }
    } else {
        return Bytes();
    }
    unsigned len = (unsigned)(b.size() - 4);
    auto ov = e.page_length.find(page);
    if (ov != e.page_length.end())
        len = ov->second;
    put_be(b, 2, 2, len);
    return b;
}

Scsi scsi(const Adapter &a, const Dev &d, const uint8_t *cdb, int len)
{
    uint8_t op = cdb[0];
    Scsi r;
    if (op == 0x12) {
        if (len != 6)
            return check();
        if (!(cdb[1] & 1)) {
            r.data = inquiry(d);
        } else if (cdb[2] == 0x80 && !d.serial.empty()) {
            r.data = vpd_serial(d);
        } else {
            return check();
        }
        return r;
    }
    if (d.kind == ENCLOSURE) {
        if (op != 0x1C || len != 6 || !(cdb[1] & 1))
            return check();
        r.data = ses_page(a, d, cdb[2]);
        return r.data.empty() ? check() : r;
    }
    if (d.kind != DISK)
        return check();
    uint64_t last = d.blocks ? d.blocks - 1 : 0;
    switch (op) {
    case 0x25:
        if (len != 10)
            return check();
        r.data.assign(8, 0);
        put_be(r.data, 0, 4, last > 0xFFFFFFFFull ? 0xFFFFFFFFull : last);
        put_be(r.data, 4, 4, d.block_size);
        return r;
    case 0x9E:
        if (len != 16 || (cdb[1] & 0x1F) != 0x10)
            return check();
        r.data.assign(32, 0);
        put_be(r.data, 0, 8, last);
        put_be(r.data, 8, 4, d.block_size);
        return r;
    case 0x1A: {
        if (len != 6)
            return check();
        uint8_t page = cdb[2] & 0x3F;
        if (page == 0x1C) {
            r.data.assign(4 + 12, 0);
            r.data[4] = 0x1C;
            r.data[5] = 10;
            r.data[6] = d.smart_disabled ? 0x08 : 0;
        } else if (page == 0x04 && !d.sata) {
            r.data.assign(4 + 24, 0);
            r.data[4] = 0x04;
            r.data[5] = 22;
            put_be(r.data, 24, 2, (uint64_t)d.rpm);
        } else {
            return check();
        }
        r.data[0] = (uint8_t)(r.data.size() - 1);
        return r;
    }
    case 0x4D: {
        if (len != 10)
            return check();
        uint8_t page = cdb[2] & 0x3F;
        if (page == 0x00) {
            std::vector<uint8_t> pages = {0x00, 0x2F};
            if (d.ssd)
                pages.push_back(0x11);
            r.data.assign(4 + pages.size(), 0);
            put_be(r.data, 2, 2, pages.size());
            memcpy(&r.data[4], pages.data(), pages.size());
        } else if (page == 0x2F) {
            r.data.assign(12, 0);
            r.data[0] = 0x2F;
            put_be(r.data, 2, 2, 8);
            r.data[7] = 4;
            r.data[8] = d.smart_trip ? 0x5D : 0;
            r.data[9] = 0;
        } else {
            return check();
        }
        return r;
    }
    case 0x37:
        if (len != 10 || d.sata)
            return check();
        r.data.assign(4, 0);
        r.data[1] = 0x05; // grown list, physical sector format
        put_be(r.data, 2, 2, (uint64_t)d.defects * 8);
        return r;
    }
    return check();
}

Bytes identify(const Dev &d)
{
    Bytes b(512, 0);
    auto text = [&](size_t word, size_t chars, const std::string &s) {
        for (size_t i = 0; i < chars; i++) {
            char c = i < s.size() ? s[i] : ' ';
            b[2 * word + (i ^ 1)] = (uint8_t)c;
        }
    };
    text(10, 20, d.serial);
    text(23, 8, d.firmware);
    text(27, 40, d.model);
    uint16_t rot = d.ssd ? 1 : (uint16_t)d.rpm;
    b[434] = (uint8_t)rot;
    b[435] = (uint8_t)(rot >> 8);
    return b;
}

// ---- Controller device --------------------------------------------------------------

class Controller : public Device {
public:
    Controller(std::string dir) : dir_(std::move(dir)) {}
    int ioctl(unsigned long request, void *arg) override;

private:
    std::string dir_;
    struct Cache {
        time_t mtime = 0;
        long mtime_ns = 0;
        off_t size = -1;
        ino_t ino = 0;
        bool ok = false;
        Adapter a;
    };
    std::map<uint32_t, Cache> cache_;

    const Adapter *adapter(uint32_t ioc);
    int answer(const Adapter &a, uint32_t code, uint8_t *buf, size_t size, bool garble);
};

const Adapter *Controller::adapter(uint32_t ioc)
{
    std::string file = dir_ + "/ioc" + std::to_string(ioc) + ".sas";
    struct stat st;
    if (stat(file.c_str(), &st) != 0) {
        cache_.erase(ioc);
        return nullptr;
    }
    Cache &c = cache_[ioc];
    if (c.size != st.st_size || c.ino != st.st_ino || c.mtime != st.st_mtim.tv_sec || c.mtime_ns != st.st_mtim.tv_nsec) {
        c.ino = st.st_ino;
        c.a = Adapter();
        c.ok = load_adapter(file, &c.a);
        c.size = st.st_size;
        c.mtime = st.st_mtim.tv_sec;
        c.mtime_ns = st.st_mtim.tv_nsec;
    }
    return c.ok ? &c.a : nullptr;
}

// Record size the request needs: fixed codes their own size, variable ones
// their header plus what they announce; 0 for an unknown code.
size_t record_size(uint32_t code, const uint8_t *buf, size_t length)
{
    switch (code) {
    case CC_CSMI_SAS_GET_DRIVER_INFO: return sizeof(CSMI_SAS_DRIVER_INFO_BUFFER);
    case CC_CSMI_SAS_GET_CNTLR_CONFIG: return sizeof(CSMI_SAS_CNTLR_CONFIG_BUFFER);
    case CC_CSMI_SAS_GET_CNTLR_STATUS: return sizeof(CSMI_SAS_CNTLR_STATUS_BUFFER);
    case CC_CSMI_SAS_GET_RAID_INFO: return sizeof(CSMI_SAS_RAID_INFO_BUFFER);
    case CC_CSMI_SAS_GET_PHY_INFO: return sizeof(CSMI_SAS_PHY_INFO_BUFFER);
    case CC_CSMI_SAS_SMP_PASSTHRU: return sizeof(CSMI_SAS_SMP_PASSTHRU_BUFFER);
    case CC_CSMI_SAS_GET_SATA_SIGNATURE: return sizeof(CSMI_SAS_SATA_SIGNATURE_BUFFER);
    case CC_CSMI_SAS_GET_SCSI_ADDRESS: return sizeof(CSMI_SAS_GET_SCSI_ADDRESS_BUFFER);
    case CC_CSMI_SAS_GET_DEVICE_ADDRESS: return sizeof(CSMI_SAS_GET_DEVICE_ADDRESS_BUFFER);
    case CC_CSMI_SAS_GET_CONNECTOR_INFO: return sizeof(CSMI_SAS_CONNECTOR_INFO_BUFFER);
    case CC_CSMI_SAS_GET_VOSK_CARRIER_INFO: return sizeof(CSMI_SAS_VOSK_CARRIER_INFO_BUFFER);
    case CC_CSMI_SAS_READ_I2C: return sizeof(CSMI_SAS_I2C_TRANSFER_BUFFER);
    case CC_CSMI_SAS_GET_RAID_CONFIG:
        return length >= sizeof(CSMI_SAS_RAID_CONFIG_BUFFER) ? length : sizeof(CSMI_SAS_RAID_CONFIG_BUFFER);
    case CC_CSMI_SAS_GET_LOCATION:
        return length >= sizeof(CSMI_SAS_GET_LOCATION_BUFFER) + sizeof(CSMI_SAS_LOCATION_IDENTIFIER)
                   ? length
                   : sizeof(CSMI_SAS_GET_LOCATION_BUFFER) + sizeof(CSMI_SAS_LOCATION_IDENTIFIER);
    case CC_CSMI_SAS_SSP_PASSTHRU:
        return sizeof(CSMI_SAS_SSP_PASSTHRU_BUFFER) +
               reinterpret_cast<const CSMI_SAS_SSP_PASSTHRU_BUFFER *>(buf)->uDataLength;
    case CC_CSMI_SAS_STP_PASSTHRU:
        return sizeof(CSMI_SAS_STP_PASSTHRU_BUFFER) +
               reinterpret_cast<const CSMI_SAS_STP_PASSTHRU_BUFFER *>(buf)->uDataLength;
    }
    return 0;
}

int Controller::ioctl(unsigned long request, void *arg)
{
    if (!arg) {
        errno = EFAULT;
        return -1;
    }
    uint32_t code = (uint32_t)request;
    if (request == ORVA_HOST_INFO_IOCTL) {
        auto *info = static_cast<orva_host_info_t *>(arg);
        const Adapter *a = adapter(info->hdr.iocnum);
        if (!a) {
            errno = ENODEV;
            return -1;
        }
        auto f = a->faults.find(code);
        if (f != a->faults.end() && f->second.mode != Fault::GARBLE) {
            errno = f->second.err;
            return -1;
        }
        info->host_no = (uint16_t)a->host_no;
        return 0;
    }
    uint8_t *buf = static_cast<uint8_t *>(arg);
    IOCTL_HEADER *hdr = static_cast<IOCTL_HEADER *>(arg);
    // A pass-through record announces its data length after the header; it
    // is only read once the header says the record holds it.
    size_t length = (size_t)hdr->Length + sizeof(IOCTL_HEADER);
    bool ssp = code == CC_CSMI_SAS_SSP_PASSTHRU, stp = code == CC_CSMI_SAS_STP_PASSTHRU;
    size_t base = ssp ? sizeof(CSMI_SAS_SSP_PASSTHRU_BUFFER) : sizeof(CSMI_SAS_STP_PASSTHRU_BUFFER);
    size_t want = (ssp || stp) && length < base ? 0 : record_size(code, buf, length);
    if (!ssp && !stp && want == 0) {
        errno = ENOTTY;
        return -1;
    }
    const Adapter *a = adapter(hdr->IOControllerNumber);
    if (!a) {
        errno = ENODEV;
        return -1;
    }
    if (want == 0 || length != want || hdr->Timeout == 0) {
        hdr->ReturnCode = CSMI_SAS_STATUS_INVALID_PARAMETER;
        return 0;
    }
    bool garble = false;
    auto f = a->faults.find(code);
    if (f != a->faults.end()) {
        if (f->second.mode == Fault::IOCTL) {
            errno = f->second.err;
            return -1;
        }
        if (f->second.mode == Fault::ERROR) {
            hdr->ReturnCode = CSMI_SAS_STATUS_FAILED;
            return 0;
        }
        garble = true;
    }
    hdr->ReturnCode = (uint32_t)answer(*a, code, buf, length, garble);
    return 0;
}

const Dev *find_dev(const Adapter &a, const std::string &name)
{
    auto it = a.devs.find(name);
    return it == a.devs.end() ? nullptr : &it->second;
}

const Dev *find_addr(const Adapter &a, const uint8_t *addr)
{
    for (const auto &kv : a.devs)
        if (memcmp(kv.second.addr.b, addr, 8) == 0)
            return &kv.second;
    return nullptr;
}

void copy_text(char *dst, size_t size, const std::string &s)
{
    size_t n = s.size() < size - 1 ? s.size() : size - 1;
    memcpy(dst, s.data(), n);
    dst[n] = '\0';
}

void fill_identify(CSMI_SAS_IDENTIFY &id, const Dev *d)
{
    if (!d)
        return;
    id.bDeviceType = d->kind == EXPANDER ? CSMI_SAS_EDGE_EXPANDER_DEVICE : CSMI_SAS_END_DEVICE;
    id.bTargetPortProtocol = d->kind == EXPANDER ? CSMI_SAS_PROTOCOL_SMP
                             : d->sata          ? CSMI_SAS_PROTOCOL_SATA
                                                : CSMI_SAS_PROTOCOL_SSP;
    memcpy(id.bSASAddress, d->addr.b, 8);
}

// Ordinal of a device among the adapter's devices (its SCSI target id).
int target_id(const Adapter &a, const Dev *d)
{
    int i = 0;
    for (const auto &kv : a.devs) {
        if (&kv.second == d)
            return i;
        i++;
    }
    return -1;
}

int Controller::answer(const Adapter &a, uint32_t code, uint8_t *buf, size_t size, bool garble)
{
    switch (code) {
    case CC_CSMI_SAS_GET_DRIVER_INFO: {
        auto *b = reinterpret_cast<CSMI_SAS_DRIVER_INFO_BUFFER *>(buf);
        memset(&b->Information, 0, sizeof b->Information);
        copy_text(b->Information.szName, sizeof b->Information.szName, a.drv_name);
        copy_text(b->Information.szDescription, sizeof b->Information.szDescription, a.drv_desc);
        b->Information.usMajorRevision = (uint16_t)a.drv[0];
        b->Information.usMinorRevision = (uint16_t)a.drv[1];
        b->Information.usBuildRevision = (uint16_t)a.drv[2];
        b->Information.usReleaseRevision = (uint16_t)a.drv[3];
        if (garble) // texts without their terminating NUL
            memset(b->Information.szName, 'X', sizeof b->Information.szName + sizeof b->Information.szDescription);
        return 0;
    }
    case CC_CSMI_SAS_GET_CNTLR_CONFIG: {
        auto *b = reinterpret_cast<CSMI_SAS_CNTLR_CONFIG_BUFFER *>(buf);
        CSMI_SAS_CNTLR_CONFIG &c = b->Configuration;
        memset(&c, 0, sizeof c);
        c.uBoardID = a.board;
        c.bIoBusType = CSMI_SAS_BUS_TYPE_PCI;
        c.BusAddress.PciAddress = {(uint8_t)a.pci[0], (uint8_t)a.pci[1], (uint8_t)a.pci[2], 0};
        copy_text(c.szSerialNumber, sizeof c.szSerialNumber, a.serial);
        if (garble)
            memset(c.szSerialNumber, 'X', sizeof c.szSerialNumber);
        c.usMajorRevision = (uint16_t)a.fw[0], c.usMinorRevision = (uint16_t)a.fw[1];
        c.usBuildRevision = (uint16_t)a.fw[2], c.usReleaseRevision = (uint16_t)a.fw[3];
        c.usBIOSMajorRevision = (uint16_t)a.bios[0], c.usBIOSMinorRevision = (uint16_t)a.bios[1];
        c.usBIOSBuildRevision = (uint16_t)a.bios[2], c.usBIOSReleaseRevision = (uint16_t)a.bios[3];
        return 0;
    }
    case CC_CSMI_SAS_GET_CNTLR_STATUS: {
        auto *b = reinterpret_cast<CSMI_SAS_CNTLR_STATUS_BUFFER *>(buf);
        b->uStatus = (uint32_t)a.status;
        b->uOfflineReason = 0;
        return 0;
    }
    case CC_CSMI_SAS_GET_RAID_INFO: {
        auto *b = reinterpret_cast<CSMI_SAS_RAID_INFO_BUFFER *>(buf);
        // A controller without RAID sets answers with a count of 0.
        b->uNumRaidSets = garble ? 0xFFFFFFFFu : (uint32_t)a.raid.size();
        b->uMaxDrivesPerSet = garble ? 0xFFFFFFFFu : (uint32_t)a.max_drives;
        return 0;
    }
    case CC_CSMI_SAS_GET_RAID_CONFIG: {
        auto *b = reinterpret_cast<CSMI_SAS_RAID_CONFIG_BUFFER *>(buf);
        auto it = a.raid.find((int)b->uRaidSetIndex);
        if (it == a.raid.end())
            return CSMI_SAS_STATUS_INVALID_PARAMETER;
        const RaidSet &r = it->second;
        b->uCapacity = r.capacity;
        b->uStripeSize = r.stripe;
        b->bRaidType = (uint8_t)r.type;
        b->bStatus = (uint8_t)r.status;
        b->bInformation = (uint8_t)r.info;
        b->bDriveCount = (uint8_t)(garble ? 0xFF : r.count_override >= 0 ? r.count_override : (int)r.members.size());
        size_t fits = (size - sizeof *b) / sizeof(CSMI_SAS_RAID_DRIVES);
        auto *e = reinterpret_cast<CSMI_SAS_RAID_DRIVES *>(b + 1);
        for (size_t i = 0; i < r.members.size() && i < fits; i++) {
            memset(&e[i], 0, sizeof e[i]);
            const Dev *d = find_dev(a, r.members[i].disk);
            if (d) {
                Bytes t(40, ' ');
                put_text(t, 0, 40, d->vendor + " " + d->model);
                memcpy(e[i].bModel, t.data(), 40);
                put_text(t, 0, 8, d->firmware);
                memcpy(e[i].bFirmware, t.data(), 8);
                put_text(t, 0, 40, d->serial);
                memcpy(e[i].bSerialNumber, t.data(), 40);
                memcpy(e[i].bSASAddress, d->addr.b, 8);
            }
            e[i].bDriveUsage = (uint8_t)r.members[i].usage;
            e[i].bDriveStatus = (uint8_t)r.members[i].status;
        }
        return 0;
    }
    case CC_CSMI_SAS_GET_PHY_INFO: {
        auto *b = reinterpret_cast<CSMI_SAS_PHY_INFO_BUFFER *>(buf);
        memset(&b->bNumberOfPhys, 0, sizeof *b - sizeof b->IoctlHeader);
        int n = 0;
        for (const auto &kv : a.phys) {
            CSMI_SAS_PHY_ENTITY &e = b->Phy[kv.first];
            e.Identify.bDeviceType = CSMI_SAS_END_DEVICE;
            e.Identify.bInitiatorPortProtocol = CSMI_SAS_PROTOCOL_SSP | CSMI_SAS_PROTOCOL_SMP | CSMI_SAS_PROTOCOL_STP;
            memcpy(e.Identify.bSASAddress, kv.second.addr.b, 8);
            e.Identify.bPhyIdentifier = (uint8_t)kv.first;
            e.bPortIdentifier = (uint8_t)kv.first;
            e.bNegotiatedLinkRate = 0x0A;
            const Dev *d = find_dev(a, kv.second.dev);
            if (d && d->present)
                fill_identify(e.Attached, d);
            n++;
        }
        b->bNumberOfPhys = (uint8_t)(garble ? 0xFF : n);
        return 0;
    }
    case CC_CSMI_SAS_SMP_PASSTHRU: {
        auto *b = reinterpret_cast<CSMI_SAS_SMP_PASSTHRU_BUFFER *>(buf);
        memset(b->Response, 0, sizeof b->Response);
        b->bConnectionStatus = 0;
        b->uResponseBytes = 0;
        const Dev *x = find_addr(a, b->bDestinationSASAddress);
        if (!x || x->kind != EXPANDER || !x->present || b->Request[0] != 0x40 || b->uRequestLength < 4 ||
            b->uRequestLength > sizeof b->Request) {
            b->bConnectionStatus = 2; // no destination
            return 0;
        }
        Bytes r(4, 0);
        r[0] = 0x41;
        r[1] = b->Request[1];
        switch (b->Request[1]) {
        case 0x00:
            r.resize(32, 0);
            r[9] = (uint8_t)x->phys;
            break;
        case 0x01:
            r.resize(60, 0);
            put_text(r, 12, 8, x->vendor);
            put_text(r, 20, 16, x->model);
            put_text(r, 36, 4, x->firmware);
            break;
        case 0x10: {
            if (b->uRequestLength < 12) {
                r[2] = 0x02; // invalid request frame length... function failed
                break;
            }
            int phy = b->Request[9];
            if (phy >= x->phys) {
                r[2] = 0x10; // phy does not exist
                break;
            }
            r.resize(56, 0);
            r[9] = (uint8_t)phy;
            memcpy(&r[16], x->addr.b, 8);
            const Dev *d = nullptr;
            bool virt = phy == x->virtual_phy;
            if (virt)
                d = find_dev(a, x->enclosure);
            else if (x->links.count(phy))
                d = find_dev(a, x->links.at(phy));
            if (d && d->present) {
                r[12] = (uint8_t)((d->kind == EXPANDER ? 2 : 1) << 4);
                r[15] = d->kind == EXPANDER ? 0x02 : d->sata ? 0x01 : 0x08;
                memcpy(&r[24], d->addr.b, 8);
                if (virt)
                    r[43] = 0x80;
            }
            break;
        }
        default:
            r[2] = 0x01; // unknown function
        }
        memcpy(b->Response, r.data(), r.size());
        b->uResponseBytes = garble ? 0xFFFFFFFFu : (uint32_t)r.size();
        return 0;
    }
    case CC_CSMI_SAS_SSP_PASSTHRU: {
        auto *b = reinterpret_cast<CSMI_SAS_SSP_PASSTHRU_BUFFER *>(buf);
        b->bConnectionStatus = 0;
        b->bStatus = 0;
        b->uDataBytes = 0;
        const Dev *d = find_addr(a, b->bDestinationSASAddress);
        if (!d || !d->present || d->kind == EXPANDER) {
            b->bConnectionStatus = 2;
            return 0;
        }
        if (b->bCDBLength < 6 || b->bCDBLength > 16) {
            b->bStatus = 2;
            return 0;
        }
        Scsi s = scsi(a, *d, b->bCDB, b->bCDBLength);
        b->bStatus = s.status;
        size_t n = s.data.size() < b->uDataLength ? s.data.size() : b->uDataLength;
        if (n)
            memcpy(b->bDataBuffer, s.data.data(), n);
        b->uDataBytes = garble ? 0xFFFFFFFFu : (uint32_t)n;
        return 0;
    }
    case CC_CSMI_SAS_STP_PASSTHRU: {
        auto *b = reinterpret_cast<CSMI_SAS_STP_PASSTHRU_BUFFER *>(buf);
        b->bConnectionStatus = 0;
        b->uDataBytes = 0;
        memset(b->bStatusFIS, 0, sizeof b->bStatusFIS);
        const Dev *d = find_addr(a, b->bDestinationSASAddress);
        if (!d || !d->present || !d->sata) {
            b->bConnectionStatus = 2;
            return 0;
        }
        Bytes data;
        uint8_t cmd = b->bCommandFIS[2];
        if (b->bCommandFIS[0] != 0x27)
            data.clear();
        else if (cmd == 0xEC)
            data = identify(*d);
        else if (cmd == 0x2F && b->bCommandFIS[4] == 0) {
            data.assign(512, 0);
            data[0] = 1;
        }
        b->bStatusFIS[0] = 0x34;
        b->bStatusFIS[2] = data.empty() ? 0x51 : 0x50; // error or ready
        size_t n = data.size() < b->uDataLength ? data.size() : b->uDataLength;
        if (n)
            memcpy(b->bDataBuffer, data.data(), n);
        b->uDataBytes = garble ? 0xFFFFFFFFu : (uint32_t)n;
        return 0;
    }
    case CC_CSMI_SAS_GET_SATA_SIGNATURE: {
        auto *b = reinterpret_cast<CSMI_SAS_SATA_SIGNATURE_BUFFER *>(buf);
        auto it = a.phys.find(b->bPhyIdentifier);
        const Dev *d = it == a.phys.end() ? nullptr : find_dev(a, it->second.dev);
        if (!d || !d->sata)
            return CSMI_SAS_STATUS_FAILED;
        memset(b->bSignatureFIS, 0, sizeof b->bSignatureFIS);
        b->bSignatureFIS[0] = 0x34;
        b->bSignatureFIS[12] = 1;
        return 0;
    }
    case CC_CSMI_SAS_GET_SCSI_ADDRESS: {
        auto *b = reinterpret_cast<CSMI_SAS_GET_SCSI_ADDRESS_BUFFER *>(buf);
        const Dev *d = find_addr(a, b->bSASAddress);
        if (!d || !d->present || d->kind == EXPANDER)
            return CSMI_SAS_STATUS_FAILED;
        b->bHostIndex = (uint8_t)a.host_no;
        b->bPathId = 0;
        b->bTargetId = (uint8_t)target_id(a, d);
        b->bLun = 0;
        return 0;
    }
    case CC_CSMI_SAS_GET_DEVICE_ADDRESS: {
        auto *b = reinterpret_cast<CSMI_SAS_GET_DEVICE_ADDRESS_BUFFER *>(buf);
        int i = 0;
        for (const auto &kv : a.devs) {
            if (i++ == b->bTargetId && b->bHostIndex == (uint8_t)a.host_no && kv.second.kind != EXPANDER) {
                memcpy(b->bSASAddress, kv.second.addr.b, 8);
                memset(b->bSASLun, 0, 8);
                return 0;
            }
        }
        return CSMI_SAS_STATUS_FAILED;
    }
    case CC_CSMI_SAS_GET_CONNECTOR_INFO: {
        auto *b = reinterpret_cast<CSMI_SAS_CONNECTOR_INFO_BUFFER *>(buf);
        memset(b->Reference, 0, sizeof b->Reference);
        if (a.connectors.empty())
            return CSMI_SAS_STATUS_FAILED;
        for (const auto &kv : a.connectors) {
            Bytes t(16, ' ');
            put_text(t, 0, 16, kv.second);
            memcpy(b->Reference[kv.first].bConnector, t.data(), 16);
        }
        return 0;
    }
    case CC_CSMI_SAS_GET_LOCATION: {
        auto *b = reinterpret_cast<CSMI_SAS_GET_LOCATION_BUFFER *>(buf);
        if (b->bLengthOfLocationIdentifier != sizeof(CSMI_SAS_LOCATION_IDENTIFIER))
            return CSMI_SAS_STATUS_INVALID_PARAMETER;
        const Dev *d = nullptr;
        int i = 0;
        for (const auto &kv : a.devs)
            if (i++ == b->bTargetId && b->bHostIndex == (uint8_t)a.host_no && b->bPathId == 0)
                d = &kv.second;
        if (!d || d->kind == EXPANDER || !d->present)
            return CSMI_SAS_STATUS_FAILED;
        auto *l = reinterpret_cast<CSMI_SAS_LOCATION_IDENTIFIER *>(b + 1);
        memset(l, 0, sizeof *l);
        l->bLocationFlags = CSMI_SAS_LOCATION_SAS_ADDRESS_VALID;
        memcpy(l->bSASAddress, d->addr.b, 8);
        if (d->bay) {
            l->bLocationFlags |= CSMI_SAS_LOCATION_BAY_IDENTIFIER_VALID;
            l->bBayIdentifier = (uint8_t)d->bay;
        }
        if (d->carrier)
            l->bI2cDeviceHandle = (uint8_t)d->i2c;
        b->bNumberOfLocationIdentifiers = garble ? 0xFF : 1;
        return 0;
    }
    case CC_CSMI_SAS_GET_VOSK_CARRIER_INFO: {
        auto *b = reinterpret_cast<CSMI_SAS_VOSK_CARRIER_INFO_BUFFER *>(buf);
        b->bDevicePresent = 0;
        b->bAuthenticationStatus = 0;
        for (const auto &kv : a.devs) {
            const Dev &d = kv.second;
            if (d.carrier && d.present && d.i2c == b->bI2cDeviceHandle) {
                b->bDevicePresent = 1;
                b->bAuthenticationStatus = (uint8_t)d.auth;
            }
        }
        return 0;
    }
    case CC_CSMI_SAS_READ_I2C: {
        auto *b = reinterpret_cast<CSMI_SAS_I2C_TRANSFER_BUFFER *>(buf);
        if (b->uOffset + (size_t)b->uTransferLength > sizeof b->bDataBuffer)
            return CSMI_SAS_STATUS_INVALID_PARAMETER;
        for (const auto &kv : a.devs) {
            const Dev &d = kv.second;
            if (d.carrier && d.present && d.i2c == b->bI2cDeviceHandle) {
                uint8_t regs[13] = {0};
                regs[0] = (uint8_t)d.i2c;
                regs[2] = (uint8_t)d.app_fw;
                regs[12] = (uint8_t)d.boot_fw;
                memset(b->bDataBuffer, 0, sizeof b->bDataBuffer);
                for (size_t i = 0; i < b->uTransferLength && b->uOffset + i < sizeof regs; i++)
                    b->bDataBuffer[i] = regs[b->uOffset + i];
                return 0;
            }
        }
        return CSMI_SAS_STATUS_FAILED;
    }
    }
    return CSMI_SAS_STATUS_BAD_CNTL_CODE;
}

} // namespace

std::unique_ptr<Device> open_sas_controller(const OpenRequest &req, int *err)
{
    int mode = req.flags & O_ACCMODE;
    if (mode != O_RDONLY && mode != O_RDWR) {
        *err = EINVAL;
        return nullptr;
    }
    std::string node = req.path.substr(req.path.rfind('/') + 1);
    (void)err;
    return std::unique_ptr<Device>(new Controller(req.root + "/sim/sas/" + node));
}

} // namespace devsim
