// Simulated SATA and SAS disks: /vmfs/devices/disks/<name>, answered from
// $VESK_ROOT/sim/disks/<name>.disk (format in DISKS.md). Only SG_IO is
// served. Command blocks are decoded and checked as a drive (behind the
// hypervisor's SCSI-to-ATA translation for SATA) would: unknown operation
// codes, wrong lengths, directions or fields end in CHECK CONDITION.
#include "devsim.h"
#include "disk_data.h"
#include "sim_words.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <scsi/sg.h>

namespace devsim {

namespace {

using namespace diskfile;

// ---- Replies ---------------------------------------------------------------------

const uint8_t GOOD = 0x00, CHECK_CONDITION = 0x02;
const uint8_t SK_RECOVERED = 0x1, SK_ILLEGAL_REQUEST = 0x5, SK_ABORTED = 0xB;
const uint8_t ASC_INVALID_OPCODE = 0x20, ASC_INVALID_FIELD = 0x24;

// What a command produced, before ioctl() cuts it to the caller's buffer. Status and data are
// independent: an ATA command can return data together with CHECK CONDITION. The default limit of
// 0 means that a result without an explicit limit transfers nothing.
struct Result {
    uint8_t status = GOOD;
    Bytes sense;
    Bytes data;         // the whole reply before the allocation length
    size_t limit = 0;   // allocation length
};

// Builds fixed-format sense data (0x70). Byte 7 counts the bytes after itself: 18 - 8 = 10.
Result check_condition(uint8_t key, uint8_t asc, uint8_t ascq)
{
    Result r;
    r.status = CHECK_CONDITION;
    r.sense.assign(18, 0);
    r.sense[0] = 0x70;
    r.sense[2] = key;
    r.sense[7] = 10;
    r.sense[12] = asc;
    r.sense[13] = ascq;
    return r;
}

Result invalid_field()
{
    return check_condition(SK_ILLEGAL_REQUEST, ASC_INVALID_FIELD, 0);
}

Result invalid_opcode()
{
    return check_condition(SK_ILLEGAL_REQUEST, ASC_INVALID_OPCODE, 0);
}

Result ata_abort()
{
    return check_condition(SK_ABORTED, 0, 0);
}

Result data_reply(Bytes data, size_t limit)
{
    Result r;
    r.data = std::move(data);
    r.limit = limit;
    return r;
}

// Text into a fixed field, blank-padded (SCSI order).
void put_text(Bytes &b, size_t off, size_t width, const std::string &s)
{
    for (size_t i = 0; i < width; i++)
        b[off + i] = i < s.size() ? (uint8_t)s[i] : ' ';
}

// Text into IDENTIFY words: the first character of each pair in the high byte.
void put_ata_text(Bytes &b, size_t word, size_t chars, const std::string &s)
{
    for (size_t i = 0; i < chars; i++) {
        uint8_t c = i < s.size() ? (uint8_t)s[i] : ' ';
        // The exclusive-or swaps the two bytes of each word. For word 10, character 0 goes to byte
        // 21 and character 1 to byte 20.
        b[word * 2 + (i ^ 1)] = c;
    }
}

// Word N lies at byte 2N, low byte first, whatever the byte order of the host.
void put_word(Bytes &b, size_t word, unsigned v)
{
    b[word * 2] = (uint8_t)(v & 0xFF);
    b[word * 2 + 1] = (uint8_t)(v >> 8);
}

// A device statistic: value little-endian in bytes 0-5, flags in byte 7
// (0x80 supported, 0x40 valid).
void put_stat(Bytes &b, size_t off, long long value, bool valid)
{
    for (int i = 0; i < 6; i++)
        b[off + i] = (uint8_t)((unsigned long long)value >> (8 * i));
    b[off + 7] = valid ? 0xC0 : 0x80;
}

// Most significant byte first, as SCSI fields are. With bytes = 2, the value 40 is stored as 00
// 28.
void put_be(Bytes &b, size_t off, int bytes, unsigned long long v)
{
    for (int i = 0; i < bytes; i++)
        b[off + i] = (uint8_t)(v >> (8 * (bytes - 1 - i)));
}

// A negative temperature means unknown and becomes the marker of the format being built: callers
// pass 0xFF for SCSI log pages and 0x80 for ATA data.
uint8_t temp_byte(int t, uint8_t none)
{
    return t < 0 ? none : (uint8_t)t;
}

// One opened disk. ioctl() checks the request, execute() picks the handler, and the handlers build
// whole replies from d_. Faults and patches from the disk data are applied in ioctl() alone, so
// handlers need not know of them.
class Disk : public Device {
public:
    explicit Disk(DiskData d) : d_(std::move(d)) {}
    int ioctl(unsigned long request, void *arg) override;

private:
    Result execute(const uint8_t *cdb, int len, int dir, const uint8_t *out, size_t dxfer_len);
    Result inquiry(const uint8_t *cdb);
    Result log_sense(const uint8_t *cdb);
    Result ata(const uint8_t *cdb, int dir, size_t dxfer_len, const uint8_t *out);
    Bytes identify() const;
    bool stats_page(unsigned page, Bytes *b) const;
    Bytes sct_status() const;
    Bytes sct_table() const;
    bool ata_log(unsigned log, unsigned page, Bytes *b) const;
    std::string selector(const uint8_t *cdb, int len) const;
    const Fault *fault(const std::string &sel, Fault::Mode mode) const;

    DiskData d_;
    // State left by an accepted SCT command. It lives as long as this open, so a second open of
    // the same disk does not see it. sct_status() reports action and function, and the flag
    // unlocks the history table.
    unsigned sct_action_ = 0, sct_function_ = 0;
    bool sct_table_ready_ = false;
};

std::string hexsel(const char *pre, unsigned v)
{
    char s[32];
    snprintf(s, sizeof s, "%s%02x", pre, v & 0xFF);
    return s;
}

// Names a command so that faults and patches can refer to it. It works on the raw command block
// before execute() checks it, so a command that will be rejected can have a name too. Example:
// READ LOG EXT for log 4, page 1 gives "read-log-04-01". An empty result means no name, and then
// only "any" faults apply.
std::string Disk::selector(const uint8_t *cdb, int len) const
{
    switch (cdb[0]) {
    case 0x12:
        return (cdb[1] & 1) ? hexsel("vpd-", cdb[2]) : "inquiry";
    case 0x4D:
        return hexsel("log-sense-", cdb[2] & 0x3F);
    case 0x85: {
        // ioctl() lets blocks of 6 bytes through, but the tests below read up to byte 14. The
        // other cases need no more than byte 2.
        if (len < 16)
            return "";
        bool ext = cdb[1] & 1;
        unsigned features = cdb[4] | (ext ? cdb[3] << 8 : 0);
        if (cdb[14] == 0xEC)
            return "identify";
        if (cdb[14] == 0x2F) {
            char s[32];
            snprintf(s, sizeof s, "read-log-%02x-%02x", cdb[8], cdb[10]);
            return s;
        }
        if (cdb[14] == 0xB0) {
            if (features == 0xD5)
                return hexsel("smart-log-", cdb[8]);
            if (features == 0xD6)
                return hexsel("smart-write-", cdb[8]);
            if (features == 0xDA)
                return "smart-status";
        }
        return "";
    }
    }
    return "";
}

// The first entry that fits wins, so an "any" fault listed before a specific one of the same mode
// hides it.
const Fault *Disk::fault(const std::string &sel, Fault::Mode mode) const
{
    for (const Fault &f : d_.faults)
        if (f.mode == mode && (f.sel == "any" || f.sel == sel))
            return &f;
    return nullptr;
}

// Returns -1 only for a malformed request or an IOCTL fault. A command that the drive rejects
// still returns 0 and reports the failure through status and sense, as SG_IO does. The order is
// fixed: IOCTL fault, execution, patches, CHECK fault, then the length limits.
int Disk::ioctl(unsigned long request, void *arg)
{
    if (request != SG_IO) {
        errno = ENOTTY;
        return -1;
    }
    sg_io_hdr_t *h = static_cast<sg_io_hdr_t *>(arg);
    if (!h) {
        errno = EFAULT;
        return -1;
    }
    if (h->interface_id != 'S') {
        errno = ENOSYS;
        return -1;
    }
    // A pointer may be null only where its length is 0.
    if (!h->cmdp || (h->dxfer_len && !h->dxferp) || (h->mx_sb_len && !h->sbp)) {
        errno = EFAULT;
        return -1;
    }
    // Scatter lists are refused because the transfer below treats dxferp as one flat buffer.
    if (h->cmd_len < 6 || h->cmd_len > 16 || h->iovec_count != 0) {
        errno = EINVAL;
        return -1;
    }
    int dir = h->dxfer_direction;
    if (dir != SG_DXFER_NONE && dir != SG_DXFER_TO_DEV && dir != SG_DXFER_FROM_DEV && dir != SG_DXFER_TO_FROM_DEV) {
        errno = EINVAL;
        return -1;
    }
    // Treated as a read, so the checks further down deal with three directions only.
    if (dir == SG_DXFER_TO_FROM_DEV)
        dir = SG_DXFER_FROM_DEV;
    // Without data the direction has no meaning. Normalising it here lets a non-data ATA command
    // pass its direction check whatever the caller had set.
    if (h->dxfer_len == 0)
        dir = SG_DXFER_NONE;
    const uint8_t *cdb = h->cmdp;
    std::string sel = selector(cdb, h->cmd_len);
    // Tested before execution, so a command failed this way leaves the SCT state untouched.
    if (const Fault *f = fault(sel, Fault::IOCTL)) {
        errno = f->err;
        return -1;
    }
    const uint8_t *out = dir == SG_DXFER_TO_DEV ? static_cast<const uint8_t *>(h->dxferp) : nullptr;
    Result r = execute(cdb, h->cmd_len, dir, out, dir == SG_DXFER_NONE ? 0 : h->dxfer_len);
    if (r.status == GOOD || r.status == CHECK_CONDITION) {
        // Patches overwrite finished replies and may lengthen them, filling any gap with zeros.
        // They never turn an empty reply into data. The IDENTIFY checksum has been computed by
        // now, so a patch that alters that data must also set byte 511 if the sum is to stay
        // right.
        for (const Patch &p : d_.patches) {
            if (p.sel != sel || r.data.empty())
                continue;
            if (r.data.size() < p.offset + p.bytes.size())
                r.data.resize(p.offset + p.bytes.size(), 0);
            memcpy(&r.data[p.offset], p.bytes.data(), p.bytes.size());
        }
    }
    // Replaces the result completely, so patched data is dropped and nothing is transferred. The
    // command has already run, though, and an SCT command keeps its effect.
    if (const Fault *f = fault(sel, Fault::CHECK))
        r = check_condition(f->key, f->asc, f->ascq);
    // The transfer is the smallest of reply, allocation length, SHORT limit and caller's buffer. A
    // standard INQUIRY has 96 bytes: with an allocation length of 36 and a 64-byte buffer, 36 are
    // copied and resid is 28.
    size_t n = r.data.size() < r.limit ? r.data.size() : r.limit;
    if (const Fault *f = fault(sel, Fault::SHORT))
        n = n < f->bytes ? n : f->bytes;
    size_t copied = 0;
    if (dir == SG_DXFER_FROM_DEV) {
        copied = n < h->dxfer_len ? n : h->dxfer_len;
        if (copied)
            memcpy(h->dxferp, r.data.data(), copied);
    }
    h->resid = dir == SG_DXFER_FROM_DEV ? (int)(h->dxfer_len - copied) : 0;
    h->status = r.status;
    // The old sg form of the status, shifted right by one: CHECK CONDITION 0x02 becomes 1.
    h->masked_status = r.status >> 1;
    h->msg_status = 0;
    h->host_status = 0;
    // Sense data is cut to the caller's buffer without an error, and sb_len_wr tells how much was
    // written.
    size_t sl = r.sense.size() < h->mx_sb_len ? r.sense.size() : h->mx_sb_len;
    if (sl)
        memcpy(h->sbp, r.sense.data(), sl);
    h->sb_len_wr = (unsigned char)sl;
    h->driver_status = r.sense.empty() ? 0 : 0x08; // DRIVER_SENSE
    h->duration = 1;
    h->info = (r.status || h->driver_status) ? SG_INFO_CHECK : SG_INFO_OK;
    return 0;
}

// Length of the command block of an operation code's group; 0 when unknown.
int group_length(uint8_t opcode)
{
    // The top three bits of an operation code select its group: 0x12 is in group 0 (6 bytes), 0x4D
    // in group 2 (10) and 0x85 in group 4 (16).
    switch (opcode >> 5) {
    case 0:
        return 6;
    case 1:
    case 2:
        return 10;
    case 4:
        return 16;
    case 5:
        return 12;
    }
    return 0;
}

// The operation code is judged before the length, so an unknown command reports an invalid opcode
// even when its length is wrong too. A SAS disk does not know 0x85. The length check also
// guarantees the handlers that every byte they read from the block exists.
Result Disk::execute(const uint8_t *cdb, int len, int dir, const uint8_t *out, size_t dxfer_len)
{
    uint8_t op = cdb[0];
    bool known = op == 0x12 || op == 0x4D || (op == 0x85 && d_.sata);
    if (!known)
        return invalid_opcode();
    if (len != group_length(op))
        return invalid_field();
    if (op == 0x85)
        return ata(cdb, dir, dxfer_len, out);
    // INQUIRY and LOG SENSE move data from the drive only.
    unsigned alloc = op == 0x12 ? (cdb[3] << 8 | cdb[4]) : (cdb[7] << 8 | cdb[8]);
    // An allocation length of 0 is valid and moves nothing, so the direction is checked only when
    // data is expected.
    if (alloc && dir != SG_DXFER_FROM_DEV)
        return invalid_field();
    return op == 0x12 ? inquiry(cdb) : log_sense(cdb);
}

Result Disk::inquiry(const uint8_t *cdb)
{
    unsigned alloc = cdb[3] << 8 | cdb[4];
    bool evpd = cdb[1] & 1;
    // Without the EVPD bit the page code must be 0, and the remaining bits of byte 1 are not
    // supported.
    if ((cdb[1] & 0xFE) || (!evpd && cdb[2]))
        return invalid_field();
    if (!evpd) {
        Bytes b(96, 0);
        b[0] = 0x00; // direct-access block device
        b[2] = d_.sata ? 0x05 : 0x06;
        b[3] = 0x02;
        // Additional length, counted from byte 5: 96 - 5 = 91.
        b[4] = (uint8_t)(b.size() - 5);
        b[7] = 0x02; // command queuing
        std::string rev = d_.firmware;
        if (d_.sata) {
            // The translation layer shows "ATA", the model's first 16
            // characters and four characters of the firmware revision.
            put_text(b, 8, 8, "ATA");
            // "ABCD1234" shows as "1234". If there are at most four characters, or the fifth is
            // blank, the whole string is passed and put_text keeps its first four.
            rev = d_.firmware.size() > 4 && d_.firmware[4] != ' ' ? d_.firmware.substr(4, 4) : d_.firmware;
        } else {
            put_text(b, 8, 8, d_.vendor);
        }
        put_text(b, 16, 16, d_.model);
        put_text(b, 32, 4, rev);
        return data_reply(b, alloc);
    }
    switch (cdb[2]) {
    case 0x00: {
        Bytes b = {0x00, 0x00, 0x00, 0x02, 0x00, 0x80};
        return data_reply(b, alloc);
    }
    case 0x80: {
        // SATA: the IDENTIFY serial field as stored (20 characters).
        std::string sn = d_.serial;
        if (d_.sata) {
            // Pads a short serial with blanks and cuts a longer one to 20.
            sn.resize(20, ' ');
        }
        // Keeps the page, with its 4-byte header, within 255 bytes, so that a one-byte allocation
        // length can cover it.
        if (sn.size() > 251)
            sn.resize(251);
        Bytes b(4 + sn.size(), 0);
        b[1] = 0x80;
        put_be(b, 2, 2, sn.size());
        memcpy(&b[4], sn.data(), sn.size());
        return data_reply(b, alloc);
    }
    }
    return invalid_field();
}

// Each page starts with a 4-byte header whose bytes 2 and 3 count what follows. A parameter has
// its own 4-byte head, with the number of value bytes in the last one.
Result Disk::log_sense(const uint8_t *cdb)
{
    unsigned alloc = cdb[7] << 8 | cdb[8];
    unsigned page = cdb[2] & 0x3F;
    if (d_.sata)
        return invalid_opcode(); // not translated for ATA drives
    if ((cdb[1] & 0x01) || cdb[3] || cdb[5] || cdb[6])
        return invalid_field(); // saving, subpages and parameter pointers unsupported
    Bytes b;
    switch (page) {
    case 0x00:
        b = {0x00, 0x00, 0x00, 0x00, 0x00, 0x0D, 0x15, 0x2F};
        // Page codes are listed in ascending order, so 0x11 goes between 0x0D and 0x15. The length
        // set afterwards is then 5 instead of 4.
        if (d_.wear >= 0)
            b.insert(b.begin() + 6, 0x11);
        b[3] = (uint8_t)(b.size() - 4);
        break;
    case 0x0D: // temperature: current (code 0), reference (code 1)
        b = {0x0D, 0x00, 0x00, 0x0C, 0x00, 0x00, 0x03, 0x02, 0x00, temp_byte(d_.temperature, 0xFF),
             0x00, 0x01, 0x03, 0x02, 0x00, temp_byte(d_.max_temperature, 0xFF)};
        break;
    case 0x11: // solid state media: percentage used endurance indicator
        if (d_.wear < 0)
            return invalid_field();
        b = {0x11, 0x00, 0x00, 0x08, 0x00, 0x01, 0x03, 0x04, 0x00, 0x00, 0x00, (uint8_t)d_.wear};
        break;
    case 0x15: { // background scan results: status parameter and one medium scan parameter
        // Header, status parameter (4 + 12) and scan parameter (4 + 20) make 44 bytes, so the page
        // length is 40.
        b.assign(4 + 16 + 24, 0);
        b[0] = 0x15;
        put_be(b, 2, 2, b.size() - 4);
        b[6] = 0x03;
        b[7] = 0x0C;
        put_be(b, 8, 4, (unsigned long long)d_.power_on_minutes);
        b[13] = 0x01; // scan active
        put_be(b, 14, 2, 12);
        put_be(b, 20, 2, 1);
        b[22] = 0x03;
        b[23] = 0x14;
        // Dates the scan entry 600 minutes before the current power-on time, but not below 0: 1000
        // gives 400, and 500 gives 0.
        put_be(b, 24, 4, (unsigned long long)(d_.power_on_minutes > 600 ? d_.power_on_minutes - 600 : 0));
        break;
    }
    case 0x2F: // informational exceptions
        b = {0x2F, 0x00, 0x00, 0x08, 0x00, 0x00, 0x03, 0x04, (uint8_t)(d_.smart_exceeded ? 0x5D : 0x00),
             0x00, temp_byte(d_.temperature, 0xFF), temp_byte(d_.max_temperature, 0xFF)};
        break;
    default:
        return invalid_field();
    }
    return data_reply(b, alloc);
}

// Builds the 512-byte IDENTIFY DEVICE data. The integrity word must be computed last because it
// covers all the other bytes.
Bytes Disk::identify() const
{
    Bytes b(512, 0);
    put_word(b, 0, 0x0040);
    put_word(b, 1, 16383);
    put_word(b, 3, 16);
    put_word(b, 6, 63);
    put_ata_text(b, 10, 20, d_.serial);
    put_ata_text(b, 23, 8, d_.firmware);
    put_ata_text(b, 27, 40, d_.model);
    put_word(b, 47, 0x8010);
    put_word(b, 49, 0x2F00);
    put_word(b, 53, 0x0007);
    // Words 60 and 61 hold the capacity reachable with 28-bit addresses, so larger disks show the
    // maximum there. The full count follows in words 100 to 103, lowest word first.
    uint64_t s28 = d_.sectors < 0x0FFFFFFF ? d_.sectors : 0x0FFFFFFF;
    put_word(b, 60, (unsigned)(s28 & 0xFFFF));
    put_word(b, 61, (unsigned)(s28 >> 16));
    put_word(b, 63, 0x0007);
    put_word(b, 64, 0x0003);
    put_word(b, 75, 31);
    put_word(b, 76, 0x010E);
    put_word(b, 80, 0x07E0);
    put_word(b, 82, 0x746B);
    put_word(b, 83, 0x7D01);
    put_word(b, 84, 0x6163);
    put_word(b, 85, 0x7469);
    put_word(b, 86, 0xBC01);
    put_word(b, 87, 0x6163);
    put_word(b, 88, 0x407F);
    for (int i = 0; i < 4; i++)
        put_word(b, 100 + i, (unsigned)((d_.sectors >> (16 * i)) & 0xFFFF));
    put_word(b, 106, 0x4000);
    put_word(b, 206, 0x003D);
    put_word(b, 217, (unsigned)d_.rotation);
    put_word(b, 222, 0x10FF);
    // Integrity word: signature 0xA5 and a checksum making the sum 0.
    b[510] = 0xA5;
    // Adds bytes 0 to 510, signature included. If the low byte of the sum is 0x30, the checksum is
    // 0xD0, and the two add up to 0 modulo 256. A sum of 0 gives 0x100, which the cast turns into
    // 0.
    unsigned sum = 0;
    for (int i = 0; i < 511; i++)
        sum += b[i];
    b[511] = (uint8_t)(0x100 - (sum & 0xFF));
    return b;
}

// Device statistics log (0x04): page 0 lists the pages; 1 general, 5
// temperature, 7 solid state (only with a wear value).
bool Disk::stats_page(unsigned page, Bytes *out) const
{
    // A page that is not served returns false and leaves the output untouched, and the caller then
    // aborts the command.
    Bytes b(512, 0);
    b[0] = 0x01; // revision 1
    b[2] = (uint8_t)page;
    switch (page) {
    case 0: {
        Bytes list = {0, 1, 5};
        if (d_.wear >= 0)
            list.push_back(7);
        // Byte 8 holds the number of entries and the page numbers follow from byte 9: 3 entries,
        // or 4 with a wear value.
        b[8] = (uint8_t)list.size();
        memcpy(&b[9], list.data(), list.size());
        break;
    }
    case 1:
        put_stat(b, 8, 112, true); // lifetime power-on resets
        // Stored in minutes, reported in whole hours: 150 becomes 2.
        put_stat(b, 16, d_.power_on_minutes / 60, true);
        // Both sector counts are derived from the capacity, so they stay the same from one read to
        // the next.
        put_stat(b, 24, (long long)(d_.sectors / 7), true); // logical sectors written
        put_stat(b, 40, (long long)(d_.sectors / 5), true); // logical sectors read
        break;
    case 5: {
        // put_stat has to come first since it clears the six value bytes, and the temperature is
        // then put into the lowest. An unknown temperature stays marked as supported but not
        // valid.
        put_stat(b, 8, 0, d_.temperature >= 0);
        b[8] = temp_byte(d_.temperature, 0x80);
        put_stat(b, 32, 0, d_.temperature >= 0); // highest
        b[32] = temp_byte(d_.temperature < 0 ? -1 : d_.temperature + 9, 0x80);
        put_stat(b, 88, 0, d_.max_temperature >= 0);
        b[88] = temp_byte(d_.max_temperature, 0x80);
        put_stat(b, 104, 0, true); // specified minimum operating temperature
        break;
    }
    case 7:
        if (d_.wear < 0)
            return false;
        put_stat(b, 8, 0, true);
        b[8] = (uint8_t)d_.wear;
        break;
    default:
        return false;
    }
    *out = b;
    return true;
}

// The extremes are offsets from the current temperature. At 30 degrees, bytes 200 to 204 hold 30,
// 27, 39, 18 and 44. Without a current temperature all five are 0x80.
Bytes Disk::sct_status() const
{
    Bytes b(512, 0);
    put_word(b, 0, 0x0003); // format version
    put_word(b, 1, 0x0104); // SCT version
    put_word(b, 2, 0x0001); // SCT command set version
    put_word(b, 8, sct_action_);
    put_word(b, 9, sct_function_);
    b[200] = temp_byte(d_.temperature, 0x80);
    b[201] = temp_byte(d_.temperature < 0 ? -1 : d_.temperature - 3, 0x80);
    b[202] = temp_byte(d_.temperature < 0 ? -1 : d_.temperature + 9, 0x80);
    b[203] = temp_byte(d_.temperature < 0 ? -1 : 18, 0x80);
    b[204] = temp_byte(d_.temperature < 0 ? -1 : d_.temperature + 14, 0x80);
    b[205] = temp_byte(d_.max_temperature, 0x80);
    // Low byte first, this gives 4F C2 for a healthy disk and F4 2C for one over its threshold,
    // the same pairs that SMART RETURN STATUS puts into the LBA registers.
    put_word(b, 107, d_.smart_exceeded ? 0x2CF4 : 0xC24F);
    return b;
}

// SCT temperature history table (data table 2).
Bytes Disk::sct_table() const
{
    Bytes b(512, 0);
    put_word(b, 0, 0x0002);
    put_word(b, 1, 1); // sampling period, minutes
    put_word(b, 2, 1); // interval, minutes
    b[6] = temp_byte(d_.max_temperature, 0x80);
    b[7] = temp_byte(d_.max_temperature, 0x80);
    put_word(b, 15, 478); // circular buffer size
    size_t n = d_.history.size();
    // Index of the newest reading, so the history is stored oldest first. With 60 readings it is
    // 59, bytes 34 to 93 are filled, and the remaining entries are 0x80. The 478 entries end
    // exactly at byte 512.
    put_word(b, 16, n ? (unsigned)(n - 1) : 0); // newest entry
    for (size_t i = 0; i < 478; i++)
        b[34 + i] = i < n ? temp_byte(d_.history[i], 0x80) : 0x80;
    return b;
}

bool Disk::ata_log(unsigned log, unsigned page, Bytes *b) const
{
    if (log == 0x04)
        return stats_page(page, b);
    if (log == 0x00 && page == 0) { // log directory
        Bytes dir(512, 0);
        put_word(dir, 0, 0x0001);
        // The word at a log's address holds its page count. For the statistics log that is the
        // highest page number plus one, 8 with page 7 and 6 without, so it also spans pages that
        // stats_page() refuses.
        put_word(dir, 0x04, d_.wear >= 0 ? 8 : 6);
        put_word(dir, 0xE0, 1);
        put_word(dir, 0xE1, 1);
        *b = dir;
        return true;
    }
    return false;
}

// Handles ATA PASS-THROUGH (16). Fields of the SCSI block that contradict each other end in an
// illegal request, while an ATA command the drive does not accept ends in an abort, as if the
// drive itself had refused it.
Result Disk::ata(const uint8_t *cdb, int dir, size_t dxfer_len, const uint8_t *out)
{
    unsigned protocol = (cdb[1] >> 1) & 0x0F;
    bool ext = cdb[1] & 1;
    bool ck_cond = cdb[2] & 0x20;
    bool t_dir_in = cdb[2] & 0x08;
    bool byt_blok = cdb[2] & 0x04;
    unsigned t_length = cdb[2] & 0x03;
    // Each register takes two bytes of the block, the high one first and used only with the extend
    // bit. For reg(1), the count, these are bytes 5 and 6.
    auto reg = [&](int i) { return (unsigned)cdb[4 + 2 * i] | (ext ? (unsigned)cdb[3 + 2 * i] << 8 : 0); };
    unsigned features = reg(0), count = reg(1), lba_low = reg(2), lba_mid = reg(3), lba_high = reg(4);
    uint8_t command = cdb[14];

    // Protocols served: 3 non-data, 4 PIO data-in, 5 PIO data-out.
    if (protocol != 3 && protocol != 4 && protocol != 5)
        return invalid_field();
    size_t xfer = 0;
    if (protocol == 3) {
        if (t_length != 0 || dir != SG_DXFER_NONE)
            return invalid_field();
    } else {
        // Data protocols: direction and length as the command block says.
        if (t_length != 2 || t_dir_in != (protocol == 4))
            return invalid_field();
        // The count is in 512-byte blocks or in bytes, depending on byt_blok: a count of 2 means
        // 1024 or 2 bytes.
        xfer = byt_blok ? (size_t)count * 512 : count;
        int want = protocol == 4 ? SG_DXFER_FROM_DEV : SG_DXFER_TO_DEV;
        // The caller's buffer may be larger than the transfer but not smaller. The WRITE LOG case
        // below relies on this when it reads the parameter bytes from out.
        if (xfer == 0 || dir != want || dxfer_len < xfer)
            return invalid_field();
    }

    Bytes data;
    // The registers return as they were sent unless RETURN STATUS changes them.
    uint8_t ret_mid = (uint8_t)lba_mid, ret_high = (uint8_t)lba_high;
    if (command == 0xEC) {
        if (protocol != 4 || xfer != 512)
            return ata_abort();
        data = identify();
    } else if (command == 0x2F) { // READ LOG EXT
        if (protocol != 4)
            return ata_abort();
        unsigned log = lba_low & 0xFF;
        unsigned first = lba_mid;
        size_t pages = xfer / 512;
        if (xfer % 512)
            return ata_abort();
        // One command may read consecutive pages, and a single refused page aborts it without
        // data. For log 4 from page 0, two pages give 1024 bytes, but three fail because page 2 is
        // not served.
        for (size_t i = 0; i < pages; i++) {
            Bytes p;
            if (!ata_log(log, first + (unsigned)i, &p))
                return ata_abort();
            data.insert(data.end(), p.begin(), p.end());
        }
    } else if (command == 0xB0) { // SMART
        // SMART commands must carry this signature in the middle and high LBA registers.
        if ((lba_mid & 0xFF) != 0x4F || (lba_high & 0xFF) != 0xC2)
            return ata_abort();
        unsigned log = lba_low & 0xFF;
        switch (features & 0xFF) {
        case 0xD5: // READ LOG
            if (protocol != 4 || xfer != 512)
                return ata_abort();
            if (log == 0xE0)
                data = sct_status();
            else if (log == 0xE1 && sct_table_ready_)
                data = sct_table();
            else
                return ata_abort();
            break;
        case 0xD6: { // WRITE LOG: SCT command
            if (protocol != 5 || xfer != 512 || log != 0xE0)
                return ata_abort();
            // Little-endian words at the start of the 512-byte parameter block. The only request
            // accepted is action 5, function 1, table 2, and the state changes only once it has
            // passed.
            unsigned action = out[0] | out[1] << 8, function = out[2] | out[3] << 8, table = out[4] | out[5] << 8;
            if (action != 5 || function != 1 || table != 2)
                return ata_abort();
            sct_action_ = action;
            sct_function_ = function;
            sct_table_ready_ = true;
            break;
        }
        case 0xDA: // RETURN STATUS
            if (protocol != 3)
                return ata_abort();
            // The health verdict is carried by these two registers alone, so the caller sees it
            // only if it also sets ck_cond.
            ret_mid = d_.smart_exceeded ? 0xF4 : 0x4F;
            ret_high = d_.smart_exceeded ? 0x2C : 0xC2;
            break;
        default:
            return ata_abort();
        }
    } else {
        return ata_abort();
    }

    Result r = data_reply(data, xfer);
    // The caller asked for the registers, and sense data is the only way to return them. A
    // successful command therefore ends in CHECK CONDITION with the key for a recovered error, and
    // its data is still transferred. The lengths count what follows them: 22 - 8 = 14 in byte 7,
    // and 12 in the descriptor.
    if (ck_cond) {
        // ATA registers in an ATA Status Return descriptor.
        r.status = CHECK_CONDITION;
        r.sense.assign(22, 0);
        r.sense[0] = 0x72;
        r.sense[1] = SK_RECOVERED;
        r.sense[3] = 0x1D; // ATA PASS-THROUGH INFORMATION AVAILABLE
        r.sense[7] = 14;
        r.sense[8] = 0x09;
        r.sense[9] = 12;
        r.sense[10] = ext ? 1 : 0;
        r.sense[13] = (uint8_t)count;
        r.sense[15] = (uint8_t)lba_low;
        r.sense[17] = ret_mid;
        r.sense[19] = ret_high;
        r.sense[21] = 0x50; // device ready, seek complete
    }
    return r;
}

} // namespace

std::unique_ptr<Device> open_disk(const OpenRequest &req, int *err)
{
    // O_ACCMODE covers two bits, so a fourth value exists that is none of the three access modes.
    int mode = req.flags & O_ACCMODE;
    if (mode != O_RDONLY && mode != O_WRONLY && mode != O_RDWR) {
        *err = EINVAL;
        return nullptr;
    }
    DiskData d;
    if (!load_disk(req.root + "/sim/disks/" + req.name + ".disk", &d, err))
        return nullptr;
    // The disk data can demand that the open itself fails, with an error number of its choice.
    if (d.open_errno) {
        *err = d.open_errno;
        return nullptr;
    }
    return std::unique_ptr<Device>(new Disk(std::move(d)));
}

} // namespace devsim
