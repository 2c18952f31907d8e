/*
 * Builds SCSI and ATA command blocks, sends them to a drive through one routine, sg_command, and
 * decodes the replies into buffers or integers. An ATA request is filled in as AtaRegs, packed by
 * build_ata_pt16 and, for reads, run by ata_read_sector, which insists on a whole sector. SCSI log
 * pages go through log_sense, after which the reader checks the page code and the length itself.
 * The parse functions touch no drive and work on page copies fetched earlier. Nothing is
 * remembered between calls, so the caller looks after the descriptors it passes and the buffers it
 * receives.
 */
#include "drive_passthru.h"

#include "vesk_devio.h"
#include "vesk_util.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <scsi/sg.h>
#include <syslog.h>

namespace {

const char DISK_DIR[] = "/vmfs/devices/disks/";

const unsigned ATA_TIMEOUT_MS = 60000;
const unsigned SCT_TIMEOUT_MS = 20000;
const unsigned SCSI_TIMEOUT_MS = 60000;

// SCSI status and sense keys used here.
const unsigned char SAM_GOOD = 0x00;
const unsigned char SAM_CHECK_CONDITION = 0x02;
const unsigned char SK_NO_SENSE = 0x0;
const unsigned char SK_RECOVERED_ERROR = 0x1;

// ATA PASS-THROUGH (16) fields.
const unsigned char ATA_PT16 = 0x85;
const unsigned char PT_PIO_IN = 0x08;       // protocol 4 in bits 4-1
const unsigned char PT_PIO_IN_EXT = 0x09;   // ... with the 48-bit extend bit
const unsigned char PT_PIO_OUT = 0x0A;      // protocol 5
const unsigned char PT_NON_DATA = 0x06;     // protocol 3
const unsigned char PT_FLAGS_IN = 0x0E;     // T_DIR in, BYT_BLOK, length in count
const unsigned char PT_FLAGS_OUT = 0x06;    // T_DIR out, BYT_BLOK, length in count
const unsigned char PT_FLAGS_CK_COND = 0x20; // return the ATA registers in sense
const unsigned char ATA_IDENTIFY = 0xEC;
const unsigned char ATA_READ_LOG_EXT = 0x2F;
const unsigned char ATA_SMART = 0xB0;
const unsigned char SMART_READ_LOG = 0xD5;
const unsigned char SMART_WRITE_LOG = 0xD6;
const unsigned char SMART_RETURN_STATUS = 0xDA;
const unsigned char LOG_DEVICE_STATISTICS = 0x04;
const unsigned char LOG_SCT_STATUS = 0xE0;
const unsigned char LOG_SCT_DATA = 0xE1;

const unsigned char SCSI_INQUIRY = 0x12;
const unsigned char SCSI_LOG_SENSE = 0x4D;
const unsigned char LOG_PC_CUMULATIVE = 0x40;

// Starts out all zero, so a command whose ioctl fails leaves no returned bytes and no sense data
// to read.
struct Reply {
    int returned = 0;            // data bytes the drive returned
    unsigned char sense[32] = {};
    int sense_len = 0;
    unsigned char status = 0;
};

// Result of one command.
enum Outcome { CMD_OK = 0, CMD_IOCTL_FAILED = -1, CMD_FAILED = 1 };

// Takes the sense key from byte 2 of fixed-format sense (0x70, 0x71) or byte 1 of descriptor
// format (0x72, 0x73). Fewer than three bytes or another format give -1, which matches neither key
// sg_command accepts, so such a CHECK CONDITION counts as failed.
int sense_key(const Reply &r)
{
    if (r.sense_len < 3)
        return -1;
    unsigned char code = r.sense[0] & 0x7F;
    if (code == 0x70 || code == 0x71)
        return r.sense[2] & 0x0F;
    if (code == 0x72 || code == 0x73)
        return r.sense[1] & 0x0F;
    return -1;
}

// Sends CDB with SG_IO; DIR is an SG_DXFER_* direction for BUF of LEN bytes.
Outcome sg_command(int fd, const unsigned char *cdb, int cdb_len, int dir, void *buf,
                   unsigned len, unsigned timeout_ms, Reply *r)
{
    sg_io_hdr_t io;
    memset(&io, 0, sizeof io);
    io.interface_id = 'S';
    io.cmd_len = (unsigned char)cdb_len;
    io.cmdp = const_cast<unsigned char *>(cdb);
    io.mx_sb_len = sizeof r->sense;
    io.sbp = r->sense;
    // A zero length forces the direction to none and the pointer to null, whatever the caller
    // passed.
    io.dxfer_direction = len ? dir : SG_DXFER_NONE;
    io.dxfer_len = len;
    io.dxferp = len ? buf : nullptr;
    io.timeout = timeout_ms;
    if (vesk_dev_ioctl(fd, SG_IO, &io) < 0)
        return CMD_IOCTL_FAILED;
    r->sense_len = io.sb_len_wr < (unsigned char)sizeof r->sense ? io.sb_len_wr : (int)sizeof r->sense;
    r->status = io.status;
    int resid = io.resid;
    // A residual outside 0 to LEN is taken as nothing transferred. With LEN 512, a residual of 500
    // gives 12 returned bytes, while -1 or 600 gives 0.
    if (resid < 0 || (unsigned)resid > len)
        resid = (int)len;
    r->returned = (int)len - resid;
    // Host and driver status are judged before the SCSI status, because the header was zeroed and
    // 0 reads as GOOD even when the command never reached the drive.
    if (io.host_status != 0 || (io.driver_status & ~0x08) != 0) // DRIVER_SENSE alone is fine
        return CMD_FAILED;
    if (io.status == SAM_GOOD)
        return CMD_OK;
    // A drive asked to return its ATA registers does so as sense data with CHECK CONDITION, so
    // get_sata_health depends on the two harmless keys being accepted here.
    if (io.status == SAM_CHECK_CONDITION) {
        int key = sense_key(*r);
        if (key == SK_NO_SENSE || key == SK_RECOVERED_ERROR)
            return CMD_OK;
    }
    return CMD_FAILED;
}

// ATA PASS-THROUGH (16) command block. Each 16-bit register goes into two
// bytes, bits 15 to 8 first.
struct AtaRegs {
    unsigned char protocol;
    unsigned char flags;
    unsigned short features;
    unsigned short count;
    unsigned short lba_low;
    unsigned short lba_mid;
    unsigned short lba_high;
    unsigned char device;
    unsigned char command;
};

// Register i lands in bytes 3 + 2i and 4 + 2i. For example lba_mid is register 3, so 0x4F gives
// cdb[9] = 0 and cdb[10] = 0x4F. Byte 15, the control byte, stays zero from the memset.
void build_ata_pt16(const AtaRegs &a, unsigned char cdb[16])
{
    memset(cdb, 0, 16);
    cdb[0] = ATA_PT16;
    cdb[1] = a.protocol;
    cdb[2] = a.flags;
    const unsigned short regs[5] = {a.features, a.count, a.lba_low, a.lba_mid, a.lba_high};
    for (int i = 0; i < 5; i++) {
        cdb[3 + 2 * i] = (unsigned char)(regs[i] >> 8);
        cdb[4 + 2 * i] = (unsigned char)(regs[i] & 0xFF);
    }
    cdb[13] = a.device;
    cdb[14] = a.command;
}

// Runs one ATA data-in command of one 512-byte sector; the full sector must
// arrive. Returns a new copy, or null.
unsigned char *ata_read_sector(int fd, const AtaRegs &a, unsigned timeout_ms)
{
    unsigned char cdb[16];
    build_ata_pt16(a, cdb);
    unsigned char *buf = static_cast<unsigned char *>(calloc(1, SATA_PAGE_SIZE));
    if (!buf)
        return nullptr;
    Reply r;
    // A short transfer is refused even with good status; otherwise the parsers, which index fixed
    // offsets, would take the zeros from calloc for drive data.
    if (sg_command(fd, cdb, 16, SG_DXFER_FROM_DEV, buf, SATA_PAGE_SIZE, timeout_ms, &r) != CMD_OK ||
        r.returned < SATA_PAGE_SIZE) {
        free(buf);
        return nullptr;
    }
    return buf;
}

// Fills the registers shared by the SMART commands. The 0x4F and 0xC2 in LBA mid and high are the
// signature a drive requires before it accepts a SMART command, and get_sata_health looks for the
// same pair in the answer.
AtaRegs smart_regs(unsigned char feature, unsigned char protocol, unsigned char flags,
                   unsigned short count, unsigned char log)
{
    AtaRegs a{};
    a.protocol = protocol;
    a.flags = flags;
    a.features = feature;
    a.count = count;
    a.lba_low = log;
    a.lba_mid = 0x4F;
    a.lba_high = 0xC2;
    a.command = ATA_SMART;
    return a;
}

// LOG SENSE (10) of PAGE with cumulative values into BUF of LEN bytes (the
// allocation length). Returns the outcome; *RETURNED is the bytes held.
Outcome log_sense(int fd, unsigned char page, unsigned char *buf, unsigned len, int *returned)
{
    // The top two bits of byte 2 select the kind of value and the low six the page, so page 0x0D
    // is sent as 0x4D. The allocation length sits in bytes 7 and 8, high byte first.
    unsigned char cdb[10] = {SCSI_LOG_SENSE, 0, (unsigned char)(LOG_PC_CUMULATIVE | page), 0, 0, 0, 0,
                             (unsigned char)(len >> 8), (unsigned char)(len & 0xFF), 0};
    Reply r;
    Outcome o = sg_command(fd, cdb, sizeof cdb, SG_DXFER_FROM_DEV, buf, len, SCSI_TIMEOUT_MS, &r);
    *returned = r.returned;
    return o;
}

// Page code of a log page (byte 0 without the DS and SPF bits).
unsigned char log_page_code(const unsigned char *page)
{
    return page[0] & 0x3F;
}

} // namespace

// ---- Device nodes ------------------------------------------------------------

bool disk_path_ok(const char *path)
{
    if (!path)
        return false;
    // Leaves out the terminating zero, so that strncmp compares just the 20 characters of the
    // prefix.
    size_t dl = sizeof DISK_DIR - 1;
    if (strncmp(path, DISK_DIR, dl) != 0)
        return false;
    const char *name = path + dl;
    // A further slash or a dot name could lead out of the directory although the prefix matched.
    if (!name[0] || strchr(name, '/') || !strcmp(name, ".") || !strcmp(name, ".."))
        return false;
    return true;
}

int open_disk_node(const char *path, int flags)
{
    if (!disk_path_ok(path)) {
        char shown[128];
        vesk_strlcpy(shown, path ? path : "(null)", sizeof shown);
        vesk_syslog_pri(LOG_ERR, "refused device path %s: not a node under %s", shown, DISK_DIR);
        // Set after the log call, which might change errno itself.
        errno = EACCES;
        return -1;
    }
    return vesk_dev_open(path, flags);
}

// ---- ATA -----------------------------------------------------------------------

unsigned char *get_sata_log(int fd, int page)
{
    AtaRegs a{};
    a.protocol = PT_PIO_IN_EXT;
    a.flags = PT_FLAGS_IN;
    a.count = 1;
    a.lba_low = LOG_DEVICE_STATISTICS;
    // READ LOG EXT takes the log address in LBA low and the page number in LBA mid; only the low
    // eight bits of PAGE are sent.
    a.lba_mid = (unsigned short)(page & 0xFF);
    a.command = ATA_READ_LOG_EXT;
    return ata_read_sector(fd, a, ATA_TIMEOUT_MS);
}

unsigned char *get_sata_statlog(int fd)
{
    return get_sata_log(fd, 1);
}

unsigned char *get_sata_temp(int fd)
{
    return get_sata_log(fd, 5);
}

unsigned char *get_sata_ssdlog(int fd)
{
    return get_sata_log(fd, 7);
}

char *get_sata_DiskRev(int fd)
{
    AtaRegs a{};
    a.protocol = PT_PIO_IN;
    a.flags = PT_FLAGS_IN;
    a.count = 1;
    a.command = ATA_IDENTIFY;
    unsigned char *id = ata_read_sector(fd, a, ATA_TIMEOUT_MS);
    if (!id)
        return nullptr;
    char *rev = static_cast<char *>(calloc(1, 9));
    if (rev) {
        // IDENTIFY text holds two characters per 16-bit word, the first in the high byte, and
        // words arrive low byte first. Word 23 starts at byte 46, so bytes 46 and 47 holding "BA"
        // become "AB". The ninth byte stays zero from calloc and ends the text.
        for (int i = 0; i < 8; i += 2) {
            rev[i] = (char)id[46 + i + 1];
            rev[i + 1] = (char)id[46 + i];
        }
    }
    free(id);
    return rev;
}

unsigned char *get_sata_sct_stat(int fd)
{
    return ata_read_sector(fd, smart_regs(SMART_READ_LOG, PT_PIO_IN, PT_FLAGS_IN, 1, LOG_SCT_STATUS),
                           SCT_TIMEOUT_MS);
}

unsigned char *get_sata_sct_data(int fd)
{
    return ata_read_sector(fd, smart_regs(SMART_READ_LOG, PT_PIO_IN, PT_FLAGS_IN, 1, LOG_SCT_DATA),
                           SCT_TIMEOUT_MS);
}

// Has to succeed before get_sata_sct_data, which then reads the table selected here. The request
// fills a whole sector, because SMART WRITE LOG transfers full blocks; the bytes not set below
// stay zero.
int setup_sata_sct_data(int fd)
{
    // SCT command: action code 5 (data table), function 1 (read table),
    // table 2 (temperature history); words little-endian.
    unsigned char req[SATA_PAGE_SIZE] = {};
    req[0] = 5;
    req[2] = 1;
    req[4] = 2;
    unsigned char cdb[16];
    build_ata_pt16(smart_regs(SMART_WRITE_LOG, PT_PIO_OUT, PT_FLAGS_OUT, 1, LOG_SCT_STATUS), cdb);
    Reply r;
    return sg_command(fd, cdb, 16, SG_DXFER_TO_DEV, req, sizeof req, SCT_TIMEOUT_MS, &r) == CMD_OK ? 0 : -1;
}

int get_sata_health(int fd)
{
    unsigned char cdb[16];
    build_ata_pt16(smart_regs(SMART_RETURN_STATUS, PT_NON_DATA, PT_FLAGS_CK_COND, 0, 0), cdb);
    Reply r;
    if (sg_command(fd, cdb, 16, SG_DXFER_NONE, nullptr, 0, ATA_TIMEOUT_MS, &r) != CMD_OK)
        return -1;
    // The ATA registers come back in the ATA Status Return descriptor (0x09)
    // of descriptor-format sense data.
    if (r.sense_len < 8 || ((r.sense[0] & 0x7F) != 0x72 && (r.sense[0] & 0x7F) != 0x73))
        return -1;
    // Byte 7 counts the sense bytes after the 8-byte header. It is cut to what was received: a
    // lone 14-byte status descriptor gives 8 + 14 = 22, within the 32-byte buffer.
    int end = 8 + r.sense[7];
    if (end > r.sense_len)
        end = r.sense_len;
    // A descriptor is a type byte, a length byte and that many more bytes, so the step is 2 plus
    // the length. The bound d + 2 <= end keeps both leading bytes within the received data.
    for (int d = 8; d + 2 <= end; d += 2 + r.sense[d + 1]) {
        if (r.sense[d] != 0x09)
            continue;
        if (r.sense[d + 1] < 12 || d + 14 > end)
            return -1;
        unsigned char mid = r.sense[d + 9], high = r.sense[d + 11];
        // The drive leaves the 0x4F, 0xC2 signature unchanged while its thresholds hold and turns
        // it into 0xF4, 0x2C once one is exceeded. Another pair says nothing about health and
        // gives -1.
        if (mid == 0x4F && high == 0xC2)
            return 1;
        if (mid == 0xF4 && high == 0x2C)
            return 0;
        return -1;
    }
    return -1;
}

int get_sata_pwron(int fd)
{
    unsigned char *page = get_sata_statlog(fd);
    if (!page)
        return -1;
    int hours = -1;
    // Byte 2 repeats the page number, so a reply for another page is not decoded. Masking the top
    // bit keeps the result from turning negative; bytes 0x10, 0x27, 0, 0 give 10000 hours.
    if (page[2] == 1)
        hours = (int)((unsigned)page[16] | (unsigned)page[17] << 8 | (unsigned)page[18] << 16 |
                      (unsigned)(page[19] & 0x7F) << 24);
    free(page);
    return hours;
}

int get_sata_ssd_wear(int fd)
{
    unsigned char *page = get_sata_ssdlog(fd);
    if (!page)
        return 255;
    int wear = page[2] == 7 ? page[8] : 255;
    free(page);
    return wear;
}

// The 255 that the wear readers return for an absent value falls into the last band and gives 6,
// so a caller has to sort it out first.
int drive_wear_status(long long used)
{
    return used < 95 ? 2 : used < 98 ? 4 : used < 100 ? 5 : 6;
}

uint64_t ssd_remaining_hours(uint64_t *hours, uint64_t *used)
{
    const uint64_t p = *hours, w = *used;
    // The not-available value is itself above 32767, so it is exempted here and handled below,
    // where the inputs are left as they are.
    if ((w != DRIVE_NOT_AVAILABLE && w > 32767) || p == 65535) {
        *hours = *used = DRIVE_NOT_AVAILABLE;
        return DRIVE_NOT_AVAILABLE;
    }
    if (p == 0 || w == 0 || p == DRIVE_NOT_AVAILABLE || w == DRIVE_NOT_AVAILABLE)
        return DRIVE_NOT_AVAILABLE;
    // Percentage used W of the endurance took P hours: the whole takes
    // P / (W / 100) hours.
    const float fp = (float)p;
    // With 6000 hours at 25 percent used, the whole endurance is 6000 / 0.25 = 24000 hours and
    // 18000 remain. At 100 percent or more the difference is zero or negative and the result is 0.
    const float remaining = fp / ((float)w / 100.0f) - fp;
    return remaining > 0.0f ? (uint64_t)remaining : 0;
}

namespace {
int sata_temp_byte(const unsigned char *page, int offset)
{
    if (!page || page[2] != 5)
        return 0;
    return page[offset] == 0x80 ? 0 : page[offset];
}
} // namespace

int sata_parse_current(const unsigned char *page)
{
    return sata_temp_byte(page, 8);
}

int sata_parse_mcot(const unsigned char *page)
{
    return sata_temp_byte(page, 88);
}

// ---- SCSI ------------------------------------------------------------------------

int get_unit_sn(const char *path, char *serial, size_t size)
{
    if (serial && size)
        serial[0] = '\0';
    int fd = open_disk_node(path, O_RDWR | O_NONBLOCK);
    if (fd < 0)
        return 1;
    unsigned char cdb[6] = {SCSI_INQUIRY, 0x01, 0x80, 0x00, 0xFC, 0x00};
    unsigned char reply[252] = {};
    Reply r;
    int rc = 1;
    // Four bytes are the least that hold the page code and the length read next.
    if (sg_command(fd, cdb, sizeof cdb, SG_DXFER_FROM_DEV, reply, sizeof reply, SCSI_TIMEOUT_MS, &r) == CMD_OK &&
        r.returned >= 4 && reply[1] == 0x80) {
        // The length field may claim more than was transferred. With 20 claimed but 14 bytes
        // returned, only 14 - 4 = 10 characters are used.
        int len = reply[2] << 8 | reply[3];
        if (len > r.returned - 4)
            len = r.returned - 4; // only what arrived (at most 248 bytes)
        const unsigned char *text = reply + 4;
        while (len > 0 && *text == ' ') {
            text++;
            len--;
        }
        // A serial number made of blanks alone, or a buffer without room for one character, leaves
        // rc at 1.
        if (len > 0 && serial && size > 1) {
            size_t n = (size_t)len < size - 1 ? (size_t)len : size - 1;
            memcpy(serial, text, n);
            serial[n] = '\0';
            rc = 0;
        }
    }
    vesk_dev_close(fd);
    return rc;
}

int get_unit_temp(int fd)
{
    unsigned char page[98] = {};
    int got = 0;
    if (log_sense(fd, 0x2F, page, sizeof page, &got) != CMD_OK || got < 11)
        return -1;
    if (log_page_code(page) != 0x2F || page[6] == 0xFF || page[10] == 0xFF)
        return -1;
    return page[10];
}

unsigned char *get_sas_temp(int fd)
{
    // Room for the 4-byte page header and two 6-byte parameters, which is as far as the two parse
    // functions look.
    unsigned char page[16] = {};
    int got = 0;
    if (log_sense(fd, 0x0D, page, sizeof page, &got) != CMD_OK || got < 4 || log_page_code(page) != 0x0D)
        return nullptr;
    int len = page[3] + 4;
    if (len > got)
        len = got;
    unsigned char *copy = static_cast<unsigned char *>(malloc((size_t)len));
    if (!copy)
        return nullptr;
    memcpy(copy, page, (size_t)len);
    // Rewriting the length lets sas_holds judge from the copy alone which bytes exist. At least
    // four bytes were received, so the difference is not negative.
    copy[3] = (unsigned char)(len - 4);
    return copy;
}

int get_sas_ssd_wear(int fd)
{
    unsigned char page[16] = {};
    int got = 0;
    Outcome o = log_sense(fd, 0x11, page, sizeof page, &got);
    if (o == CMD_IOCTL_FAILED)
        return -1;
    // Page length 8 means a single parameter with 4 value bytes, whose last one is byte 11 of the
    // page.
    if (o != CMD_OK || got < 12 || log_page_code(page) != 0x11 || page[3] != 8)
        return 255;
    return page[11];
}

int get_sas_pwron(int fd)
{
    unsigned char page[32] = {};
    int got = 0;
    if (log_sense(fd, 0x15, page, sizeof page, &got) != CMD_OK || got < 12 || log_page_code(page) != 0x15)
        return -1;
    // Bytes 0, 0, 0x0E, 0x10 are 3600 minutes, which gives 60 hours. Even the largest 32-bit count
    // divided by 60 fits an int.
    unsigned long minutes = (unsigned long)page[8] << 24 | (unsigned long)page[9] << 16 |
                            (unsigned long)page[10] << 8 | page[11];
    return (int)(minutes / 60);
}

namespace {
// Byte OFFSET of a get_sas_temp copy when it holds it; 0xFF (no reading) is 0.
int sas_temp_byte(const unsigned char *page, int offset)
{
    return page[offset] == 0xFF ? 0 : page[offset];
}
// Byte 3 plus the header gives the size of the copy. With 6 parameter bytes it is 10 bytes long,
// so offset 9 is held and offset 15 is not.
bool sas_holds(const unsigned char *page, int offset)
{
    return page && log_page_code(page) == 0x0D && offset < page[3] + 4;
}
} // namespace

int sas_parse_current(const unsigned char *page)
{
    if (!sas_holds(page, 9) || page[4] != 0 || page[5] != 0)
        return 0;
    return sas_temp_byte(page, 9);
}

int sas_parse_mcot(const unsigned char *page)
{
    if (!sas_holds(page, 15) || page[10] != 0 || page[11] != 1)
        return 0;
    return sas_temp_byte(page, 15);
}
