/*
 * Turns one in-memory copy of the SMBIOS image into arrays of fixed-size records. SmBiosInit must
 * succeed first: it reads the device, finds the entry point and sets the file-wide table state.
 * getSmbiosRecordsByType then picks a Decoder and runs walk_table twice under smbiosMutex, once to
 * count the matching structures and once to decode them into zeroed memory. Each structure reaches
 * its decoder as a Raw, whose accessors answer 0 for a field past the formatted length.
 * SmBiosDeinit drops the state, after which SmBiosInit may run again.
 */
#include "smbios_vmw.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <pthread.h>
#include <syslog.h>
#include <unistd.h>

#include "fwtable.h"
#include "vesk_util.h"

// Reader state. The image copy is written only by _toString (under
// smbiosMutex) and never refreshed.
static uint8_t *psmbiosTableEP = nullptr;   // the 64 KiB image copy
static uint8_t *psmbiosTable = nullptr;     // start of the structure table in it
static unsigned smbiosTableLength = 0;      // wSTLength of the entry point
static size_t smbiosImageBytes = 0;         // bytes read from the device
static int smbiosInitialized = 0;
// Exists only between a successful SmBiosInit and SmBiosDeinit, so smbiosInitialized is tested
// before locking it.
static pthread_mutex_t smbiosMutex;

namespace {

// One structure of the table: its bytes, formatted length and whole size
// (formatted area and string set, which the walk has found to end in two NULs
// inside the table).
struct Raw {
    uint8_t *p;
    unsigned len;
    size_t size;

    // A field counts as present only when whole: with len 7, w(0x06) needs 8 bytes and gives 0
    // although byte 6 exists.
    bool has(unsigned off, unsigned n) const { return off + n <= len; }
    uint8_t b(unsigned off) const { return has(off, 1) ? p[off] : 0; }
    uint16_t w(unsigned off) const
    {
        return has(off, 2) ? (uint16_t)(p[off] | p[off + 1] << 8) : 0;
    }
    uint32_t d(unsigned off) const
    {
        return has(off, 4) ? (uint32_t)p[off] | (uint32_t)p[off + 1] << 8 |
                                 (uint32_t)p[off + 2] << 16 | (uint32_t)p[off + 3] << 24
                           : 0;
    }
};

// String NUM of the structure's string set, made printable in place;
// "Undefined" for 0, an empty string or a number past the set.
const char *_toString(const Raw &s, unsigned num)
{
    if (num == 0)
        return SMBIOS_UNDEFINED_STR;
    char *str = reinterpret_cast<char *>(s.p + s.len);
    const char *end = reinterpret_cast<const char *>(s.p + s.size);
    // Numbers start at 1 and each pass skips one string with its NUL. In the 6-byte set "A", "BC"
    // and closing NUL, number 2 steps 2 bytes to "BC"; number 3 steps 3 more onto the closing NUL
    // and gives "Undefined".
    for (unsigned i = 1; i < num; i++) {
        if (*str == '\0')
            return SMBIOS_UNDEFINED_STR;
        str += strnlen(str, (size_t)(end - str)) + 1;
        if (str >= end)
            return SMBIOS_UNDEFINED_STR;
    }
    if (*str == '\0')
        return SMBIOS_UNDEFINED_STR;
    // The dots go into the shared image, so callers must hold smbiosMutex. Only non-zero bytes are
    // replaced, by another non-zero byte, so string ends and structure borders do not move.
    for (char *c = str; c < end && *c; c++)
        if ((unsigned char)*c < 0x20 || (unsigned char)*c > 0x7E)
            *c = '.';
    return str;
}

// Copies the string whose number lies at OFF into DST (cut to LEN - 1); a
// number beyond the formatted area leaves DST empty.
void copy_string(const Raw &s, unsigned off, void *dst, size_t len)
{
    if (s.has(off, 1))
        vesk_strlcpy(static_cast<char *>(dst), _toString(s, s.p[off]), len);
}

void copy_header(SMBIOS_HEADER *h, const Raw &s)
{
    // These reads need no has() test because walk_table passes on no structure with a formatted
    // length below 4.
    h->byType = s.p[0];
    h->byLength = s.p[1];
    h->wHandle = (uint16_t)(s.p[2] | s.p[3] << 8);
}

void DmiBios_Decode(void *records, const Raw &s, int index)
{
    SMBIOS_BIOS_INFORMATION *r = static_cast<SMBIOS_BIOS_INFORMATION *>(records) + index;
    copy_header(&r->header, s);
    copy_string(s, 0x04, r->vendor, sizeof r->vendor);
    copy_string(s, 0x05, r->version, sizeof r->version);
    copy_string(s, 0x08, r->releaseDate, sizeof r->releaseDate);
    r->address = s.w(0x06);
    // The test keeps romSize at 0 when the byte is missing; b() alone would answer 0 and yield 64.
    // Byte 0x0F gives (15 + 1) * 64 = 1024, and 0xFF, read as -1, gives 0.
    if (s.has(0x09, 1))
        r->romSize = (uint16_t)(((int)(int8_t)s.b(0x09) + 1) * 64);
    for (unsigned k = 0; k < sizeof r->characteristics; k++)
        r->characteristics[k] = s.b(0x0A + k);
    if (s.len > 0x14) {
        r->extCharacteristics1 = s.b(0x12);
        r->extCharacteristics2 = s.b(0x13);
    }
}

uint16_t swap16(uint16_t v) { return (uint16_t)(v >> 8 | v << 8); }
uint32_t swap32(uint32_t v)
{
    return v >> 24 | (v >> 8 & 0xFF00) | (v << 8 & 0xFF0000) | v << 24;
}

// Writes the 36-character text of the 16 bytes at 0x08: three little-endian numbers, then eight
// bytes in stored order. The swap test looks for the bits of a time-based UUID in reversed order:
// 0xD411 does not hold all bits of 0x11D0 but holds those of 0xD011, so it becomes 0x11D4, while
// 0x4A3C fails the second mask and stays.
void uuid_text(const Raw &s, char *out, size_t len)
{
    uint32_t time_low = s.d(0x08);
    uint16_t time_mid = s.w(0x0C);
    uint16_t time_hi = s.w(0x0E);
    // Firmware that stored the first three fields big-endian: swap them back.
    if (time_hi != 0 && (time_hi & 0x11D0) != 0x11D0 && (time_hi & 0xD011) == 0xD011) {
        time_low = swap32(time_low);
        time_mid = swap16(time_mid);
        time_hi = swap16(time_hi);
    }
    snprintf(out, len, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", time_low, time_mid,
             time_hi, s.b(0x10), s.b(0x11), s.b(0x12), s.b(0x13), s.b(0x14), s.b(0x15), s.b(0x16),
             s.b(0x17));
}

void DmiSystemInfo_decode(void *records, const Raw &s, int index)
{
    SMBIOS_SYSTEM_INFORMATION *r = static_cast<SMBIOS_SYSTEM_INFORMATION *>(records) + index;
    copy_header(&r->header, s);
    // The length decides how much is decoded. With 8 to 24 bytes there are texts but no UUID; with
    // 25 or 26 the UUID is added, skuNumber becomes "." and family stays empty; from 27 on both
    // texts are read.
    if (s.len <= 7)
        return;
    copy_string(s, 0x04, r->manufacturer, sizeof r->manufacturer);
    copy_string(s, 0x05, r->productName, sizeof r->productName);
    copy_string(s, 0x06, r->version, sizeof r->version);
    copy_string(s, 0x07, r->serialNumber, sizeof r->serialNumber);
    if (s.len <= 0x18)
        return;
    uuid_text(s, reinterpret_cast<char *>(r->systemUUID), sizeof r->systemUUID);
    r->wakeupType = s.b(0x18);
    if (s.len > 0x1A) {
        copy_string(s, 0x19, r->skuNumber, sizeof r->skuNumber);
        copy_string(s, 0x1A, r->family, sizeof r->family);
    } else {
        vesk_strlcpy(reinterpret_cast<char *>(r->skuNumber), ".", sizeof r->skuNumber);
    }
}

void DmiChassis_Decode(void *records, const Raw &s, int index)
{
    SMBIOS_CHASSIS_INFORMATION *r = static_cast<SMBIOS_CHASSIS_INFORMATION *>(records) + index;
    copy_header(&r->header, s);
    copy_string(s, 0x04, r->manufacturer, sizeof r->manufacturer);
    r->type = (uint8_t)(s.b(0x05) & 0x7F);
    r->lockPresent = (uint8_t)(s.b(0x05) >> 7);
    copy_string(s, 0x06, r->version, sizeof r->version);
    copy_string(s, 0x07, r->serialNumber, sizeof r->serialNumber);
    copy_string(s, 0x08, r->assetTag, sizeof r->assetTag);
}

void DmiSystemSlot_Decode(void *records, const Raw &s, int index)
{
    SMBIOS_SYSTEMSLOT *r = static_cast<SMBIOS_SYSTEMSLOT *>(records) + index;
    copy_header(&r->header, s);
    copy_string(s, 0x04, r->slotDesignation, sizeof r->slotDesignation);
    r->slotType = s.b(0x05);
    r->dataBusWidth = s.b(0x06);
    r->currentUsage = s.b(0x07);
    r->slotLength = s.b(0x08);
    r->slotID = s.w(0x09);
    r->characteristics1 = s.b(0x0B);
    r->characteristics2 = s.b(0x0C);
    if (s.len > 0x0D) {
        r->segmentGroupNum = s.w(0x0D);
        r->busNum = s.b(0x0F);
        r->devFuncNum = s.b(0x10);
    }
}

void DmiOnboardDevicesEx_decode(void *records, const Raw &s, int index)
{
    SMBIOS_ONBOARD_DEVICES_EX_INFORMATION *r =
        static_cast<SMBIOS_ONBOARD_DEVICES_EX_INFORMATION *>(records) + index;
    copy_header(&r->header, s);
    copy_string(s, 0x04, r->byReference, sizeof r->byReference);
    r->byDeviceType = s.b(0x05) & 0x7F;
    r->byDevTypeInstance = s.b(0x06);
    r->wSegment = s.w(0x07);
    r->byBusNumber = s.b(0x09);
    // Device in the upper five bits, function in the lower three: 0xA3 gives device 20 and
    // function 3.
    uint8_t devfn = s.b(0x0A);
    r->byFunctionNumber = devfn & 7;
    r->byDeviceNumber = devfn >> 3;
}

void DmiORVQServerSystemId_decode(void *records, const Raw &s, int index)
{
    ZTKSMBIOS_SERV_SYS_ID *r = static_cast<ZTKSMBIOS_SERV_SYS_ID *>(records) + index;
    copy_header(&r->header, s);
    // Only a length of exactly 5, the header and one string number, is accepted; any other leaves
    // the text empty.
    if (s.len == 5)
        copy_string(s, 0x04, r->serverSystemIdStr, sizeof r->serverSystemIdStr);
}

void DmiDeviceCorrelation_decode(void *records, const Raw &s, int index)
{
    ZTKSMBIOS_DEVICE_COR *r = static_cast<ZTKSMBIOS_DEVICE_COR *>(records) + index;
    copy_header(&r->header, s);
    r->devHandle = s.w(0x04);
    r->smbusHandle = s.w(0x06);
    r->pciVendor = s.w(0x08);
    r->pciDevice = s.w(0x0A);
    r->pciSubVen = s.w(0x0C);
    r->pciSubDev = s.w(0x0E);
    r->pciClass = s.b(0x10);
    r->pciSubClass = s.b(0x11);
    r->parentHandle = s.w(0x12);
    r->flags = s.w(0x14);
    r->devType = s.b(0x16);
    r->devLoc = s.b(0x17);
    r->devInst = s.b(0x18);
    r->devSubInst = s.b(0x19);
    r->bay = s.b(0x1A);
    r->enc = s.b(0x1B);
    copy_string(s, 0x1C, r->uefiPath, sizeof r->uefiPath);
    copy_string(s, 0x1D, r->uefiName, sizeof r->uefiName);
    copy_string(s, 0x1E, r->Name, sizeof r->Name);
    copy_string(s, 0x1F, r->uefiLoc, sizeof r->uefiLoc);
    r->map2dev = s.w(0x20);
}

void DmiFWInventory_decode(void *records, const Raw &s, int index)
{
    ZTKSMBIOS_FW_INV *r = static_cast<ZTKSMBIOS_FW_INV *>(records) + index;
    copy_header(&r->header, s);
    r->devHandle = s.w(0x04);
    r->fwPackageVer = s.d(0x06);
    copy_string(s, 0x0A, r->fwPackageVerStr, sizeof r->fwPackageVerStr);
}

// Ties a structure type to its record size and decoder. The decoder must index RECORDS by the very
// record type whose size stands in the row, or it would write outside its slot.
struct Decoder {
    int type;
    size_t size;
    void (*decode)(void *, const Raw &, int);
};

const Decoder decoders[] = {
    {SMBIOS_TYPE_BIOS, sizeof(SMBIOS_BIOS_INFORMATION), DmiBios_Decode},
    {SMBIOS_TYPE_SYSTEM, sizeof(SMBIOS_SYSTEM_INFORMATION), DmiSystemInfo_decode},
    {SMBIOS_TYPE_CHASSIS, sizeof(SMBIOS_CHASSIS_INFORMATION), DmiChassis_Decode},
    {SMBIOS_TYPE_SYSTEM_SLOT, sizeof(SMBIOS_SYSTEMSLOT), DmiSystemSlot_Decode},
    {SMBIOS_TYPE_ONBOARD_DEVICES_EX, sizeof(SMBIOS_ONBOARD_DEVICES_EX_INFORMATION),
     DmiOnboardDevicesEx_decode},
    {SMBIOS_TYPE_SERV_SYS_ID, sizeof(ZTKSMBIOS_SERV_SYS_ID), DmiORVQServerSystemId_decode},
    {SMBIOS_TYPE_DEVICE_COR, sizeof(ZTKSMBIOS_DEVICE_COR), DmiDeviceCorrelation_decode},
    {SMBIOS_TYPE_FW_INV, sizeof(ZTKSMBIOS_FW_INV), DmiFWInventory_decode},
};

// Callers index the returned arrays by these packed types, so a changed field or lost packing
// stops the build here.
static_assert(sizeof(SMBIOSEntryPoint) == 0x1F, "entry point layout");
static_assert(sizeof(SMBIOS_BIOS_INFORMATION) == 4 + 128 + 64 + 64 + 4 + 2 + 8 + 1 + 1, "type 0");
static_assert(sizeof(SMBIOS_SYSTEM_INFORMATION) == 4 + 64 + 128 * 3 + 255 + 1 + 128 + 64, "type 1");
static_assert(sizeof(SMBIOS_SYSTEMSLOT) == 4 + 128 + 4 + 2 + 2 + 2 + 2, "type 9");
static_assert(sizeof(SMBIOS_ONBOARD_DEVICES_EX_INFORMATION) == 4 + 128 + 1 + 1 + 2 + 1 + 1, "type 41");
static_assert(sizeof(ZTKSMBIOS_SERV_SYS_ID) == 4 + 32, "type 195");
static_assert(sizeof(ZTKSMBIOS_DEVICE_COR) == 4 + 2 * 6 + 2 + 2 * 2 + 6 + 128 * 4 + 2, "type 203");
static_assert(sizeof(ZTKSMBIOS_FW_INV) == 4 + 2 + 4 + 128, "type 240");

// The zero fill is needed: decoders skip fields that a structure lacks and rely on them being 0 or
// empty already.
void *allocMemForRecords(const Decoder &d, int count)
{
    return calloc((size_t)count, d.size);
}

// Calls FN for every whole structure of the table, in order. The walk goes by
// the table length (cut to the bytes read) and ends at a formatted length
// below 4 or a structure whose formatted area or strings would run past the
// end of the table. LOG reports such an early end.
template <typename Fn>
void walk_table(bool log, Fn fn)
{
    size_t start = (size_t)(psmbiosTable - psmbiosTableEP);
    // The table length is the entry point's own claim and may exceed the data, hence the cut to
    // the bytes read.
    size_t end = start + smbiosTableLength;
    if (end > smbiosImageBytes)
        end = smbiosImageBytes;
    size_t pos = start;
    while (pos < end) {
        if (end - pos < 4) {
            if (log)
                vesk_syslog_pri(LOG_WARNING, "SMBIOS: structure header at table offset %zu cut off by the end of the table",
                                pos - start);
            return;
        }
        unsigned len = psmbiosTableEP[pos + 1];
        if (len < 4) {
            if (log)
                vesk_syslog_pri(LOG_WARNING, "SMBIOS: structure at table offset %zu has formatted length %u; table walk stopped",
                                pos - start, len);
            return;
        }
        // The string set follows the formatted area and ends at the first two NULs in a row;
        // without strings there are just those two. With pos 100, len 24 and strings "A" and "BC",
        // q goes from 124 to 128 and the next structure starts at 130.
        size_t q = pos + len;
        while (q + 1 < end && (psmbiosTableEP[q] != 0 || psmbiosTableEP[q + 1] != 0))
            q++;
        // Also true when the formatted area alone passes the end, since q then starts beyond it.
        if (q + 1 >= end) {
            if (log)
                vesk_syslog_pri(LOG_WARNING, "SMBIOS: structure at table offset %zu runs past the end of the table",
                                pos - start);
            return;
        }
        size_t next = q + 2;
        fn(Raw{psmbiosTableEP + pos, len, next - pos});
        pos = next;
    }
}

} // namespace

int SmBiosInit(int smbiosOnly)
{
    // A repeated call keeps the first copy and ignores smbiosOnly, so the firmware table is built
    // here only if the first successful call asked for it.
    if (smbiosInitialized)
        return 0;
    std::string path = vesk_path(SMBIOS_DEVICE_PATH);
    int fd = open(path.c_str(), O_RDONLY | O_SYNC | O_CLOEXEC);
    if (fd < 0) {
        vesk_syslog_pri(LOG_ERR, "SMBIOS: cannot open %s: %s", path.c_str(), strerror(errno));
        return -1;
    }
    uint8_t *image = static_cast<uint8_t *>(calloc(1, SMBIOS_IMAGE_SIZE));
    if (!image) {
        close(fd);
        return -1;
    }
    size_t got = 0;
    // One read may return fewer bytes than asked, so it is repeated until the buffer is full or
    // the data ends. An error other than EINTR also ends the loop but keeps the bytes so far.
    while (got < SMBIOS_IMAGE_SIZE) {
        ssize_t n = read(fd, image + got, SMBIOS_IMAGE_SIZE - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += (size_t)n;
    }
    close(fd);

    size_t anchor = 0;
    bool found = false;
    for (size_t off = 0; off + 4 <= got; off += 4) {
        if (memcmp(image + off, "_SM_", 4) == 0) {
            anchor = off;
            found = true;
            break;
        }
    }
    // Bytes 5, 0x16 and 0x17 of the entry point are used below and must have come from the device.
    if (found && anchor + sizeof(SMBIOSEntryPoint) > got) {
        vesk_syslog_pri(LOG_ERR, "SMBIOS: entry point at offset %zu cut off (%zu bytes read)",
                        anchor, got);
        found = false;
    }
    if (!found) {
        if (got == 0)
            vesk_syslog_pri(LOG_ERR, "SMBIOS: nothing read from %s", path.c_str());
        else
            vesk_syslog_pri(LOG_ERR, "SMBIOS: no \"_SM_\" anchor in %zu bytes of %s", got,
                            path.c_str());
        free(image);
        return -1;
    }

    psmbiosTableEP = image;
    smbiosImageBytes = got;
    // The table is looked for at the entry point plus the length in its byte 5: anchor 0 and
    // length 0x1F give offset 31. The address field dwSTAddr plays no part.
    size_t start = anchor + image[anchor + 5];
    if (start > got)
        start = got; // the table lies outside the bytes read: empty
    psmbiosTable = image + start;
    smbiosTableLength = (unsigned)(image[anchor + 0x16] | image[anchor + 0x17] << 8);
    pthread_mutex_init(&smbiosMutex, nullptr);
    // Set before getFwTable runs, because getSmbiosRecordsByType answers -1 while the flag is 0.
    // The outcome of getFwTable does not change the return value.
    smbiosInitialized = 1;

    if (smbiosOnly == 0)
        getFwTable(&pVeskFwTable, &veskFwCount);
    return 0;
}

int getSmbiosRecordsByType(int type, void **records, int *count)
{
    // Outputs are cleared before any check, so a caller can pass the pointer to free() after a
    // failure too.
    if (records)
        *records = nullptr;
    if (count)
        *count = 0;
    if (!smbiosInitialized || !records)
        return -1;
    const Decoder *dec = nullptr;
    for (const Decoder &d : decoders)
        if (d.type == type)
            dec = &d;
    if (!dec)
        return -1;

    pthread_mutex_lock(&smbiosMutex);
    int n = 0;
    // Counting first gives the exact array size. Only this pass logs, so an early end is reported
    // once per request.
    walk_table(true, [&](const Raw &s) {
        if (s.p[0] == type)
            n++;
    });
    void *out = n > 0 ? allocMemForRecords(*dec, n) : nullptr;
    if (!out) {
        pthread_mutex_unlock(&smbiosMutex);
        return -1;
    }
    int index = 0;
    walk_table(false, [&](const Raw &s) {
        // The lock is held across both passes, so they meet the same structures; index < n still
        // bounds the writes.
        if (s.p[0] == type && index < n)
            dec->decode(out, s, index++);
    });
    pthread_mutex_unlock(&smbiosMutex);
    *records = out;
    if (count)
        *count = n;
    return 0;
}

void SmBiosDeinit(void)
{
    // No lock is taken here, so no other thread may still be reading. Record arrays handed out
    // earlier stay valid, as they hold copies and no pointers into the image.
    if (!smbiosInitialized)
        return;
    free(psmbiosTableEP);
    psmbiosTableEP = nullptr;
    psmbiosTable = nullptr;
    smbiosTableLength = 0;
    smbiosImageBytes = 0;
    free(pVeskFwTable);
    pVeskFwTable = nullptr;
    veskFwCount = 0;
    smbiosInitialized = 0;
    pthread_mutex_destroy(&smbiosMutex);
}
