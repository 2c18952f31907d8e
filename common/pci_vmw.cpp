/*
 * Builds a process-wide table of PCI functions from the hypervisor's text listing and SMBIOS slot
 * records, then serves copies of it. PCIinit loads the slot map first, because each record looks
 * up its slot while it is being filled, then makes sure a listing file exists and parses it.
 * Parsing takes two passes over the file: one counts the records to size the array, the other
 * fills it. The globals below hold the result until PCI_deInit frees them. Accessors that return
 * device records need PCIinit to have run and copy under pciLibMutex.
 */
#include "pci_vmw.h"

#include "vesk_util.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>

// Owned by this library and released with free(). Only the first pciDeviceCount entries are valid;
// the allocation can be larger when fewer records were filled than counted.
PCIDevice *pciDevices = nullptr;
int pciDeviceCount = 0;
PCI_SLOT_MAP *pciSlotTable = nullptr;
int pciSlotCount = 0;
SMBIOS_SYSTEMSLOT *systemSlots = nullptr;
int smbSlotCount = 0;
int pciLibInitialized = 0;
pthread_mutex_t pciLibMutex;
char pcilist[256];
char esx5x_kelmio_pciids_file[256];

#define PCI_LINE_LEN 1024
#define PCI_RECORD_LINES 33
// getPCIDeviceEntry has read 14 lines once it knows the class, and 14 + 19 makes the 33 lines of a
// full record.
#define PCI_BRIDGE_REST_LINES 19 // lines after "Device Class" in a record

// ---- Listing file -------------------------------------------------------------

int pci_listing_ensure(const char *path)
{
    if (!path || !path[0])
        return -1;
    struct stat st;
    if (stat(path, &st) == 0) {
        if (st.st_size > 0)
            return 0;
        // A failed earlier run can leave an empty file; never trust it.
        vesk_syslog("PCI listing %s is empty; running the listing again", path);
    }
    // The shell is needed for the redirection, which keeps error text out of the listing, so the
    // path has to be quoted for it.
    std::string cmd = vesk_shell_quote(vesk_path("/sbin/localcli")) + " hardware pci list 2>/dev/null";
    std::string out;
    int status = vesk_run_argv({"/bin/sh", "-c", cmd}, &out);
    if (status == -1)
        return -1; // not started, or cut off: the output may be partial
    // The exit status is not examined: a listing that parses is used.
    if (pci_listing_devices(out) == 0) {
        vesk_syslog("PCI listing command gave no listing (%zu bytes of output)", out.size());
        return -1;
    }
    // Written only after the output has proved to hold devices, so a run without a listing leaves
    // no file that later starts would accept.
    if (vesk_write_file_atomic(path, out.data(), out.size(), 0644) != 0) {
        vesk_syslog("Cannot write PCI listing %s", path);
        return -1;
    }
    // May be non-zero although the file is now in place; PCIinit passes it on as its own result.
    return status;
}

// ---- Listing parse ------------------------------------------------------------

bool pci_read_line(FILE *fp, char *buf, size_t len) { return vesk_read_line(fp, buf, len); }

void pci_text_after(const char *line, char sep, char *out, size_t len)
{
    if (!out || len == 0)
        return;
    out[0] = '\0';
    if (!line)
        return;
    const char *p = strchr(line, sep);
    if (!p || p[1] == '\0')
        return;
    // Skips the separator and the blank behind it: "   Module Name: abc" gives "abc". The check of
    // p[1] above guarantees that p + 2 is at worst the terminator.
    vesk_strlcpy(out, p + 2, len);
    size_t n = strlen(out);
    while (n > 0 && (out[n - 1] == '\n' || out[n - 1] == '\r'))
        out[--n] = '\0';
}

namespace {

// Reads the next line and scans one number with FMT (ending in %x or %d);
// the value stays 0 when the line is missing or does not match.
unsigned scan_number(FILE *fp, const char *fmt)
{
    char line[PCI_LINE_LEN];
    unsigned v = 0;
    // A line is consumed even when it doesn't match, so one odd field does not shift the fields
    // after it.
    if (pci_read_line(fp, line, sizeof line) && sscanf(line, fmt, &v) != 1)
        v = 0;
    return v;
}

// OUT must have room for 128 bytes, as the formats use %127s. The word ends at the first white
// space; a line that doesn't match empties OUT, and a missing line leaves it as it was.
void scan_word(FILE *fp, const char *fmt, char *out)
{
    char line[PCI_LINE_LEN];
    if (pci_read_line(fp, line, sizeof line) && sscanf(line, fmt, out) != 1)
        out[0] = '\0';
}

void skip_lines(FILE *fp, int n)
{
    char line[PCI_LINE_LEN];
    for (int i = 0; i < n; i++)
        pci_read_line(fp, line, sizeof line);
}

// "Physical Slot": the low 8 bits of the value, 255 (none) as 0.
int scan_physical_slot(FILE *fp)
{
    char line[PCI_LINE_LEN];
    if (!pci_read_line(fp, line, sizeof line))
        return 0;
    int pos = -1;
    // %n is not counted as a conversion, so a full match returns 0. POS moves off -1 only if the
    // label matched, which tells a match from a different line.
    if (sscanf(line, "   Physical Slot: %n", &pos) != 0 || pos < 0)
        return 0;
    char *end = nullptr;
    long long v = strtoll(line + pos, &end, 10);
    // No digits after the label, as with a textual value, means no slot.
    if (end == line + pos)
        return 0;
    // 261 (0x105) becomes 5; both -1 and 4294967295 become 255 and so 0.
    int slot = (int)((unsigned long long)v & 0xFF);
    return slot == 255 ? 0 : slot;
}

} // namespace

int getPCIDeviceEntry(FILE *fp, PCI_LISTING_RECORD *rec)
{
    // Fields whose lines are missing, and those a bridge record never reaches, stay zero or empty
    // because of this.
    memset(rec, 0, sizeof *rec);
    char line[PCI_LINE_LEN];
    PCIDEV_CONFIG_HEADER &h = rec->hdr;

    // Fields are found by position: each call below takes exactly one line, so neither the order
    // nor the skip counts can change on their own.
    rec->segment = (int)scan_number(fp, "   Segment: 0x%x");               // 1
    rec->bus = (int)scan_number(fp, "   Bus: 0x%x");                       // 2
    unsigned device = scan_number(fp, "   Slot: 0x%x");                    // 3
    unsigned function = scan_number(fp, "   Function: 0x%x");              // 4
    // Packs device and function into one byte: device 3, function 2 gives 0x18 | 2 = 0x1A.
    // addPciDevice takes it apart again.
    rec->devfn = (int)(((device << 3) & 0xFF) | (function & 7));
    scan_word(fp, "   VMkernel Name: %127s", rec->devName);               // 5
    skip_lines(fp, 1);                                                     // 6
    if (pci_read_line(fp, line, sizeof line)) {                            // 7
        pci_text_after(line, ':', h.deviceName, sizeof h.deviceName);
        // A name that starts with a "<...>" part is replaced by the text behind the ">" and its
        // blank; LINE is still intact, so it can be cut a second time.
        if (h.deviceName[0] == '<')
            pci_text_after(line, '>', h.deviceName, sizeof h.deviceName);
    }
    skip_lines(fp, 2);                                                     // 8-9
    h.VendorID = (uint16_t)scan_number(fp, "   Vendor ID: 0x%x");          // 10
    h.DeviceID = (uint16_t)scan_number(fp, "   Device ID: 0x%x");          // 11
    h.SubVendorID = (uint16_t)scan_number(fp, "   SubVendor ID: 0x%x");    // 12
    h.SubSystemID = (uint16_t)scan_number(fp, "   SubDevice ID: 0x%x");    // 13
    unsigned cls = scan_number(fp, "   Device Class: 0x%x");               // 14
    // The low byte is the subclass and the next one the base class: 0x0604 gives base 6, subclass
    // 4, a bridge.
    h.SubClass = (uint8_t)(cls & 0xFF);
    h.BaseClass = (uint8_t)((cls >> 8) & 0xFF);
    if (h.BaseClass == PCI_CLASS_BRIDGE) {
        // The rest of the record is read away so that the caller's search for the next "Address"
        // line starts behind it.
        skip_lines(fp, PCI_BRIDGE_REST_LINES);
        return 1;
    }
    skip_lines(fp, 1);                                                     // 15
    h.ProgIf = (uint8_t)scan_number(fp, "   Programming Interface: 0x%x"); // 16
    h.RevisionID = (uint8_t)scan_number(fp, "   Revision ID: 0x%x");       // 17
    skip_lines(fp, 1);                                                     // 18
    h.InterruptLine = (uint8_t)scan_number(fp, "   IRQ: %d");              // 19
    skip_lines(fp, 5);                                                     // 20-24
    scan_word(fp, "   Module Name: %127s", rec->driverName);              // 25
    skip_lines(fp, 1);                                                     // 26
    rec->physicalSlot = scan_physical_slot(fp);                            // 27
    if (pci_read_line(fp, line, sizeof line))                              // 28
        pci_text_after(line, ':', rec->slotDescr, sizeof rec->slotDescr);
    skip_lines(fp, 5);                                                     // 29-33
    return 0;
}

// ---- Slot map -----------------------------------------------------------------

int getPCISlotTableFromSmBios(void)
{
    SMBIOS_SYSTEMSLOT *slots = nullptr;
    int n = 0;
    if (getSmbiosRecordsByType(SMBIOS_TYPE_SYSTEM_SLOT, &slots, &n) != 0 || !slots || n <= 0) {
        // Covers a call that failed after allocating; free() accepts null.
        free(slots);
        return -1;
    }
    // Ownership passes to the global before the map is allocated, so PCI_deInit frees the records
    // even if that allocation fails.
    systemSlots = slots;
    smbSlotCount = n;
    pciSlotTable = static_cast<PCI_SLOT_MAP *>(calloc((size_t)n, sizeof(PCI_SLOT_MAP)));
    pciSlotCount = 0;
    if (!pciSlotTable)
        return -1;
    for (int i = 0; i < n; i++) {
        // Records without a usable location are left out of the map, which is why pciSlotCount can
        // be below smbSlotCount. They remain in systemSlots.
        if (slots[i].busNum == 0xFF || slots[i].devFuncNum == 0xFF)
            continue;
        pciSlotTable[pciSlotCount].bus = slots[i].busNum;
        pciSlotTable[pciSlotCount].devfn = slots[i].devFuncNum;
        pciSlotTable[pciSlotCount].slot = slots[i].slotID;
        pciSlotCount++;
    }
    return pciSlotCount > 0 ? 0 : -1;
}

int getPCISlotNum(int bus, int device, int function, int *slot)
{
    (void)function;
    int found = 0;
    for (int i = 0; pciSlotTable && i < pciSlotCount; i++) {
        // Only the device bits are compared, so all functions of one card get the same slot: devfn
        // 0x1A and 0x18 both stand for device 3. The first entry that matches wins.
        if (pciSlotTable[i].bus == bus && ((pciSlotTable[i].devfn & 0xF8) >> 3) == device) {
            found = pciSlotTable[i].slot;
            break;
        }
    }
    if (slot)
        *slot = found;
    return 0;
}

// ---- Table build ----------------------------------------------------------------

namespace {

// DEV must be a zeroed entry: the name lookups may leave its strings unwritten, and the empty
// product name is then the sign to use the listing's text.
void addPciDevice(PCIDevice *dev, const PCI_LISTING_RECORD &rec)
{
    const PCIDEV_CONFIG_HEADER &h = rec.hdr;
    dev->segmentNum = rec.segment;
    dev->busNum = rec.bus;
    dev->deviceNum = (rec.devfn & 0xF8) >> 3;
    dev->functionNum = rec.devfn & 7;
    dev->classCode = h.BaseClass;
    dev->subClassCode = h.SubClass;
    dev->progIF = h.ProgIf;
    dev->deviceID = h.DeviceID;
    dev->vendorID = h.VendorID;
    dev->revisionID = h.RevisionID;
    dev->subsystemID = h.SubSystemID;
    dev->subsystemVendorID = h.SubVendorID;
    dev->IRQ = h.InterruptLine;
    dev->status = h.Status;

    // For this one id pair the listing's own name is used without any file search, so vendorName
    // stays empty.
    if (h.VendorID == PCI_VENDOR_ORVA && h.DeviceID == 0x193F)
        vesk_strlcpy(dev->productName, h.deviceName, sizeof dev->productName);
    else
        getVendorAndProductName(dev);
    if (dev->productName[0] == '\0')
        vesk_strlcpy(dev->productName, h.deviceName, sizeof dev->productName);

    getPCISlotNum(dev->busNum, dev->deviceNum, dev->functionNum, &dev->slot);
    if (dev->slot == 0) {
        dev->slotType = PCIMRI_SLOT_TYPE_UNKNOWN;
    } else {
        // Stays 0 if no SMBIOS record has this slot id.
        dev->slotType = 0;
        for (int i = 0; systemSlots && i < smbSlotCount; i++) {
            if (systemSlots[i].slotID == dev->slot) {
                dev->slotType = systemSlots[i].slotType;
                break;
            }
        }
    }
    snprintf(dev->revisionStr, sizeof dev->revisionStr, "%02x", dev->revisionID);
}

// A slot number from the listing when SMBIOS gave none.
void slot_fallback(PCIDevice *dev, const PCI_LISTING_RECORD &rec)
{
    // SMBIOS has priority, then the listing's physical slot, then a number in the description.
    // slotType is not touched, so a slot found here keeps the unknown type.
    if (dev->slot != 0)
        return;
    if (rec.physicalSlot > 0) {
        dev->slot = rec.physicalSlot;
        return;
    }
    // Reads dev->slotDescr, so the caller must have copied the description first. "PCI Slot 4"
    // gives 4; a description without a number after the word leaves the slot at 0.
    const char *p = strstr(dev->slotDescr, "Slot");
    const char *fmt = "Slot %d";
    if (!p) {
        p = strstr(dev->slotDescr, "slot");
        fmt = "slot %d";
    }
    int n = 0;
    if (p && sscanf(p, fmt, &n) == 1)
        dev->slot = n;
}

bool has_text(const char *line, const char *what)
{
    return strstr(line, what) != nullptr;
}

} // namespace

int pci_count_devices(FILE *fp)
{
    char line[PCI_LINE_LEN];
    int count = 0;
    while (pci_read_line(fp, line, sizeof line)) {
        if (!has_text(line, "Device Class:"))
            continue;
        unsigned cls = 0;
        if (sscanf(line, "   Device Class: 0x%x", &cls) != 1)
            cls = 0;
        unsigned base = (cls >> 8) & 0xFF;
        // Must drop the same records as the fill loop in getPCIDevicesFrom_HDWARE_PCI_LIST, since
        // this count sizes the array. Class 0x0200 counts (base 2), 0x0604 does not (bridge), and
        // neither does an unreadable class, taken as 0.
        if (base != PCI_CLASS_BRIDGE && base != 0)
            count++;
    }
    return count;
}

int pci_listing_devices(const std::string &text)
{
    // Some C libraries refuse a zero-sized fmemopen buffer, and empty text holds no device anyway.
    // The cast is harmless because the stream is opened for reading only.
    if (text.empty())
        return 0;
    FILE *fp = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
    if (!fp)
        return 0;
    int n = pci_count_devices(fp);
    fclose(fp);
    return n;
}

int getPCIDevicesFrom_HDWARE_PCI_LIST(const char *path)
{
    FILE *fp = path ? fopen(path, "r") : nullptr;
    if (!fp)
        return -1;
    char line[PCI_LINE_LEN];
    int count = pci_count_devices(fp);
    if (count == 0) {
        fclose(fp);
        return -1;
    }
    pciDevices = static_cast<PCIDevice *>(calloc((size_t)count, sizeof(PCIDevice)));
    if (!pciDevices) {
        fclose(fp);
        return -1;
    }
    // Counting has read the file to its end.
    rewind(fp);
    int filled = 0;
    // The bound on FILLED keeps writes inside the array whatever the second pass finds.
    while (filled < count && pci_read_line(fp, line, sizeof line)) {
        if (!has_text(line, "Address"))
            continue;
        char addr[15] = "";
        if (sscanf(line, "   Address: %14s", addr) != 1)
            addr[0] = '\0';
        char busdevfunc[16];
        // The sizes fit exactly: "0", at most 14 characters of address and the terminator make 16
        // bytes. "000:03:00.0" becomes "0000:03:00.0".
        snprintf(busdevfunc, sizeof busdevfunc, "0%s", addr);
        PCI_LISTING_RECORD rec;
        if (getPCIDeviceEntry(fp, &rec) == 1)
            continue; // bridge
        if (rec.hdr.BaseClass == 0)
            continue;
        // The listing lines read here give no status, so a fixed value is set before addPciDevice
        // copies it.
        rec.hdr.Status = PCI_STATUS_DEFAULT;
        PCIDevice *dev = &pciDevices[filled];
        addPciDevice(dev, rec);
        // Has to come before slot_fallback, which searches this text for a slot number.
        vesk_strlcpy(dev->slotDescr, rec.slotDescr, sizeof dev->slotDescr);
        slot_fallback(dev, rec);
        vesk_strlcpy(dev->busdevfuncStr, busdevfunc, sizeof dev->busdevfuncStr);
        vesk_strlcpy(dev->devName, rec.devName, sizeof dev->devName);
        vesk_strlcpy(dev->driverName, rec.driverName, sizeof dev->driverName);
        filled++;
    }
    fclose(fp);
    // Only records actually read are handed out, never zeroed ones.
    pciDeviceCount = filled;
    if (filled == 0) {
        free(pciDevices);
        pciDevices = nullptr;
        return -1;
    }
    return 0;
}

// ---- Build and release -----------------------------------------------------------

int PCIinit(void)
{
    if (pciLibInitialized)
        return -1;
    std::string dir = vesk_path(VESK_BUNDLE_DIR);
    snprintf(pcilist, sizeof pcilist, "%s/%s", dir.c_str(), PCI_LIST_FILE);
    snprintf(esx5x_kelmio_pciids_file, sizeof esx5x_kelmio_pciids_file, "%s/%s", dir.c_str(),
             PCI_KELM_IDS_FILE);

    int rc = getPCISlotTableFromSmBios();
    struct stat st;
    // With a non-empty listing in place nothing is run, and RC stays the result of the slot map.
    if (stat(pcilist, &st) != 0 || st.st_size == 0)
        rc = pci_listing_ensure(pcilist);
    // The result is not passed on. Without usable records the table stays empty and the library
    // still counts as built, so accessors report no devices.
    getPCIDevicesFrom_HDWARE_PCI_LIST(pcilist);

    pciLibInitialized = 1;
    pthread_mutex_init(&pciLibMutex, nullptr);
    return rc;
}

int PCI_deInit(void)
{
    if (!pciLibInitialized)
        return 0;
    // Pointers and counts are reset along with the memory, so that PCIinit can build everything
    // afresh afterwards.
    free(systemSlots);
    systemSlots = nullptr;
    smbSlotCount = 0;
    free(pciSlotTable);
    pciSlotTable = nullptr;
    pciSlotCount = 0;
    free(pciDevices);
    pciDevices = nullptr;
    pciDeviceCount = 0;
    pciLibInitialized = 0;
    pthread_mutex_destroy(&pciLibMutex);
    return 0;
}

// ---- Accessors -----------------------------------------------------------------

namespace {

// Reads the table without locking; getPciDeviceInfo calls it with pciLibMutex held.
int getDeviceCount(int classCode)
{
    if (classCode < 0)
        return 0;
    if (classCode == 0)
        return pciDeviceCount;
    int n = 0;
    for (int i = 0; i < pciDeviceCount; i++)
        if (pciDevices[i].classCode == classCode)
            n++;
    return n;
}

// The result points into the table itself, so it may only be used while the caller holds
// pciLibMutex. The first match is returned; the segment is not compared.
const PCIDevice *find_device(int bus, int device, int function)
{
    for (int i = 0; pciDevices && i < pciDeviceCount; i++) {
        const PCIDevice &d = pciDevices[i];
        if (d.busNum == bus && d.deviceNum == device && d.functionNum == function)
            return &d;
    }
    return nullptr;
}

} // namespace

int getPciDeviceInfo(PCIDevice **table, int *count, int classCode)
{
    if (!table || !count)
        return -1;
    *table = nullptr;
    *count = 0;
    if (!pciLibInitialized)
        return -1;
    pthread_mutex_lock(&pciLibMutex);
    int n = getDeviceCount(classCode);
    int rc = 0;
    // No matching device is not an error: the call returns 0 with a null table and a count of 0.
    if (n > 0) {
        PCIDevice *copy = static_cast<PCIDevice *>(calloc((size_t)n, sizeof(PCIDevice)));
        if (!copy) {
            rc = -1;
        } else {
            int k = 0;
            for (int i = 0; i < pciDeviceCount && k < n; i++)
                if (classCode == 0 || pciDevices[i].classCode == classCode)
                    copy[k++] = pciDevices[i];
            *table = copy;
            *count = n;
        }
    }
    pthread_mutex_unlock(&pciLibMutex);
    return rc;
}

int getPCIDevice(int bus, int device, int function, PCIDevice *dev)
{
    if (!dev || !pciLibInitialized)
        return -1;
    pthread_mutex_lock(&pciLibMutex);
    const PCIDevice *d = find_device(bus, device, function);
    // Copied before the unlock, so the caller never holds a pointer into the table.
    if (d)
        *dev = *d;
    pthread_mutex_unlock(&pciLibMutex);
    return d ? 0 : -1;
}

int getPCIDeviceSlotNum(int bus, int device, int function, int *slot)
{
    PCIDevice d;
    // getPCIDevice does the built check and the locking. A slot of 0 is still a success and means
    // the device is not in a slot.
    if (!slot || getPCIDevice(bus, device, function, &d) != 0)
        return -1;
    *slot = d.slot;
    return 0;
}
