// NVMe disks: identity and health from the NVMe driver, placed by their PCI
// address and bay; the PCIe disk table's loader with the NVMe traps.
#include "ztkSe.h"

#include "nvme_mgmt.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <net-snmp/agent/net-snmp-agent-includes.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "drive_passthru.h"
#include "vesk_trap.h"
#include "vesk_util.h"

// Filled by get_nvme_disks, which hands out a pointer to this array rather than a copy, so a later
// refresh overwrites what a caller still holds. Only the first gNVMeDiskCount entries are
// meaningful.
nvme_disk_table gNVMeDiskTable[NVME_MAX_DISKS];
int gNVMeDiskCount = 0;
// Worst status among the disks that could be opened at the last refresh: 2 is the base value and 3
// the highest a disk is given.
long ztkSePcieDiskCondition = 2;

namespace {

// The list handed to Nvme_Open. It is replaced only after a successful listing, so a failed one
// leaves the former list in place.
nvme_adapter_list adapterList;
// Shared by the table loader and check_nvme_status, which keep separate time stamps below.
int forceRefreshNVMe = 0;
time_t timeToRefreshNVMe = 0;
time_t trapRefreshNVMe = 0;
// Both SMBIOS arrays are owned here: nvme_init takes them and nvme_deinit releases them with
// free().
SMBIOS_SYSTEMSLOT *pSlotInfo = nullptr;
int slotCount = 0;
ZTKSMBIOS_DEVICE_COR *pCorInfo = nullptr;
int corCount = 0;
// Pairs nvme_init with nvme_deinit; a repeated call of either does nothing.
int nvme_pci_init_done = 0;

const uint64_t kTimeoutUs = 2000000;
// The driver's temperatures are in whole kelvins; subtracting this gives degrees Celsius, so 310
// becomes 37.
const int kKelvin = 273;

// Fixes the direction at 1, data to the caller, for the reads made in this file.
usr_io admin_request(uint8_t opcode, uint32_t nsid, uint32_t cdw10, void *buf, uint32_t len)
{
    return nvme_admin_request(opcode, nsid, cdw10, 1, kTimeoutUs, buf, len);
}

// A text field of the identify data cut before its first byte that is not a
// letter or digit.
void alnum_field(char *out, size_t cap, const uint8_t *field, size_t n)
{
    size_t i = 0;
    // The i + 1 < cap test keeps room for the terminator. Padding blanks end the text, and so does
    // a blank inside it: "AB12 X9" gives "AB12". A field that starts with a blank gives an empty
    // string.
    while (i < n && i + 1 < cap && isalnum(field[i])) {
        out[i] = (char)field[i];
        i++;
    }
    out[i] = '\0';
}

// Reads a little-endian number of up to 8 bytes, starting at the most significant one: the bytes
// 34 12 give 0x1234.
uint64_t le(const uint8_t *p, int bytes)
{
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; i--)
        v = v << 8 | p[i];
    return v;
}

} // namespace

// Until this has run, get_nvme_uefi_loc finds no records and disks are located by bay number only.
void nvme_init(void)
{
    if (nvme_pci_init_done)
        return;
    nvme_pci_init_done = 1;
    take_smbios_records(SMBIOS_TYPE_SYSTEM_SLOT, &pSlotInfo, &slotCount);
    take_smbios_records(SMBIOS_TYPE_DEVICE_COR, &pCorInfo, &corCount);
}

void nvme_deinit(void)
{
    if (!nvme_pci_init_done)
        return;
    // The pointers are cleared after the release because get_nvme_uefi_loc tests them before it
    // walks the arrays.
    free(pSlotInfo);
    free(pCorInfo);
    pSlotInfo = nullptr;
    pCorInfo = nullptr;
    slotCount = corCount = 0;
    nvme_pci_init_done = 0;
    // The next start reads the disks at once, as at the first.
    forceRefreshNVMe = 0;
    timeToRefreshNVMe = trapRefreshNVMe = 0;
    gNVMeDiskCount = 0;
    ztkSePcieDiskCondition = 2;
}

// Sends two Identify commands through one buffer, first for the controller, then for namespace 1.
// The first failing status is returned, and what was stored before it stays in the entry.
int get_nvme_device_info(nvme_handle *handle, nvme_disk_table *disk)
{
    // Must hold 4096 bytes, the length Nvme_Identify asks the driver to fill.
    uint8_t id[4096];
    int rc = Nvme_Identify(handle, -1, id);
    if (rc != 0) {
        DEBUGMSGTL(("pcie_disk", "Failed to get controller info, %s.\n", disk->devname));
        return rc;
    }
    alnum_field(disk->serialnum, sizeof disk->serialnum, id + 4, 20);
    alnum_field(disk->model, sizeof disk->model, id + 24, 40);
    // Unlike serial number and model, the revision is copied as it stands, blanks included; the
    // field has no terminator of its own.
    memcpy(disk->fwrev, id + 64, 8);
    disk->fwrev[8] = '\0';
    // Overwrites the controller data, so everything needed from it has to be copied out before
    // this call.
    rc = Nvme_Identify(handle, 1, id);
    if (rc != 0) {
        DEBUGMSGTL(("pcie_disk", "Failed to get namespace info, %s.\n", disk->devname));
        return rc;
    }
    // Size in logical blocks of the format in use (LBADS, a power of two).
    const uint64_t blocks = le(id, 8);
    // The low four bits select one of the LBA format descriptors. These start at byte 128, take 4
    // bytes each and hold the block size exponent in byte 2, so format 1 is read from byte 134.
    const unsigned format = id[26] & 0x0F;
    const unsigned lbads = id[128 + 4 * format + 2];
    // An exponent outside 9 to 31 is replaced by 9, that is 512-byte blocks.
    const unsigned shift = lbads >= 9 && lbads <= 31 ? lbads : 9;
    // Bytes shifted down to MiB: 1953525168 blocks with shift 9 give 953869. The fraction is
    // dropped.
    disk->size = (int64_t)((blocks << shift) >> 20);
    return 0;
}

// Reads the SMART / health log of the controller into the entry. On failure the temperature, hours
// and percentage keep the values the caller left there.
int get_nvme_device_log(nvme_handle *handle, nvme_disk_table *disk)
{
    uint8_t page[512];
    memset(page, 0, sizeof page);
    // The upper half of dword 10 is the number of dwords minus one: 127 asks for 128 dwords,
    // exactly the 512 bytes of the page.
    usr_io uio = admin_request(0x02, 0xFFFFFFFFu, 0x02 | (127u << 16), page, sizeof page);
    int rc = Nvme_AdminPassthru(handle, &uio);
    if (rc == 0) {
        disk->poweronhours = (int64_t)le(page + 128, 4);
        // The temperature is an unaligned 16-bit value at byte 1, so it is assembled byte by byte.
        disk->temp = (int64_t)le(page + 1, 2) - kKelvin;
        disk->percentused = page[5];
        // Byte 0 holds the critical warning bits; one set bit is enough to override the status
        // derived from the adapter list.
        if (page[0] != 0)
            disk->status = 3;
    } else {
        DEBUGMSGTL(("pcie_disk", "Failed to get log info, [0x%x]  [%s].\n", (unsigned)rc, disk->devname));
    }
    // Runs after a failed read too. get_nvme_disks has zeroed the entry by then, so the wear
    // status is then the one for 0 percent.
    disk->wearStatus = drive_wear_status(disk->percentused);
    return rc;
}

// Get Features returns its value in dword 0 of the completion, so the request carries no data
// buffer.
int get_nvme_device_temp_threshold(nvme_handle *handle, nvme_disk_table *disk)
{
    usr_io uio = admin_request(0x0A, 0, 0x04, nullptr, 0);
    int rc = Nvme_AdminPassthru(handle, &uio);
    if (rc == 0) {
        // The low 16 bits are the threshold in kelvins: 343 is stored as 70.
        disk->threshold_temp = (int64_t)(uio.comp.dw0 & 0xFFFF) - kKelvin;
        // Tells a threshold that was read from the zero of a cleared entry; the status and the
        // temperature traps depend on it.
        disk->threshold_known = true;
    } else {
        DEBUGMSGTL(("pcie_disk", "Failed to get feature info, Temperature Threshold.\n"));
    }
    return rc;
}

// Looks the disk up by name in the PCI device table and derives the bay from the slot description.
// The outputs are zeroed first, so they are defined even when -1 is returned.
int get_nvme_pci_info(const char *devName, int *bus, int *device, int *function, int *bay)
{
    *bus = *device = *function = *bay = 0;
    // Walks from the end, so the last entry with the name wins. A null table ends the loop at
    // once.
    for (int i = deviceCount - 1; pPciDeviceTbl && i >= 0; i--) {
        const PCIDevice &d = pPciDeviceTbl[i];
        if (strcmp(d.devName, devName) != 0) // exact: vmhba3 is not vmhba30
            continue;
        *bus = d.busNum;
        *device = d.deviceNum;
        *function = d.functionNum;
        int raw = 0, a, b;
        // This form has to be tried first, because its text contains a colon as well. "bdf 5:0.0"
        // gives 5 and thus bay 4; under the colon rule below, the same text would give 0.
        if (const char *p = strstr(d.slotDescr, "bdf")) {
            // One converted number is enough, since a and b are not used further.
            if (sscanf(p, "bdf %d:%d.%d", &raw, &a, &b) < 1)
                raw = 0;
        } else if (const char *q = strchr(d.slotDescr, ':')) {
            if (sscanf(q, ":%d.%d", &raw, &a) < 1)
                raw = 0;
        }
        // Slot numbers count from 1 and bays from 0; a missing or zero slot number leaves bay 0.
        if (raw > 0)
            *bay = raw - 1;
        return 0;
    }
    return -1;
}

// Joins two SMBIOS arrays: the PCI address selects a slot record, whose handle selects the
// location record. Returns 1 when text was written; on 0 the caller's text is untouched.
int get_nvme_uefi_loc(int bus, int device, int function, char *text, size_t len)
{
    for (int s = 0; pSlotInfo && pCorInfo && s < slotCount; s++) {
        const SMBIOS_SYSTEMSLOT &slot = pSlotInfo[s];
        // devFuncNum packs the device into the upper five bits and the function into the lower
        // three: 0x1A is device 3, function 2.
        if (slot.busNum != bus || (slot.devFuncNum >> 3) != device || (slot.devFuncNum & 7) != function)
            continue;
        for (int c = 0; c < corCount; c++) {
            if (pCorInfo[c].devHandle == slot.header.wHandle) {
                vesk_strlcpy(text, pCorInfo[c].uefiLoc, len);
                return 1;
            }
        }
    }
    return 0;
}

// Rebuilds the disk table from the driver's adapter list and returns the number of entries. When
// the listing fails it returns 0 and leaves the former table, count and overall condition as they
// were.
int get_nvme_disks(nvme_disk_table **table)
{
    *table = gNVMeDiskTable;
    nvme_adapter_list list;
    memset(&list, 0, sizeof list);
    if (Nvme_GetAdapterList(&list) != 0) {
        DEBUGMSGTL(("pcie_disk", "get_nvme_disks(): FAILED to initialize NVMe.\n"));
        return 0;
    }
    // The count comes from the driver and bounds the loop below, so it is cut to the size of the
    // adapter array.
    if (list.count > NVME_MAX_ADAPTERS) {
        DEBUGMSGTL(("pcie_disk", "%u adapters reported, %d handled\n", list.count, NVME_MAX_ADAPTERS));
        list.count = NVME_MAX_ADAPTERS;
    }
    adapterList = list;
    // Zeroing matters beyond tidiness: the query functions leave fields alone on failure, and
    // those must not show the former disk's values.
    memset(gNVMeDiskTable, 0, sizeof gNVMeDiskTable);
    gNVMeDiskCount = (int)list.count;
    long overall = 2;
    for (int i = 0; i < gNVMeDiskCount; i++) {
        nvme_disk_table *d = &gNVMeDiskTable[i];
        vesk_strlcpy(d->devname, list.adapters[i].name, sizeof list.adapters[i].name);
        d->status = list.adapters[i].status == 1 ? 2 : 3;
        nvme_handle *h = Nvme_Open(&adapterList, d->devname);
        if (!h) {
            DEBUGMSGTL(("pcie_disk", "Failed to open %s.\n", d->devname));
            continue;
        }
        // The three results are ignored on purpose of the flow: each call fills what it can, and a
        // failing one does not stop the others.
        get_nvme_device_info(h, d);
        get_nvme_device_log(h, d);
        get_nvme_device_temp_threshold(h, d);
        // Has to follow the three queries, whose results it combines. It only worsens the status
        // and never resets a 3 set earlier.
        if ((d->threshold_known && d->temp > d->threshold_temp) || d->wearStatus == 6)
            d->status = 3;
        if (d->status > overall)
            overall = (long)d->status;
        Nvme_Close(h);
        // The handle is no longer needed; the location comes from the PCI and SMBIOS tables.
        int bay = 0;
        get_nvme_pci_info(d->devname, &d->bus, &d->dev, &d->func, &bay);
        // The firmware's own location text is preferred, and the bay number is used only when no
        // record matches the address.
        if (!get_nvme_uefi_loc(d->bus, d->dev, d->func, d->hwloc, sizeof d->hwloc))
            snprintf(d->hwloc, sizeof d->hwloc, "Bay %de", bay);
    }
    ztkSePcieDiskCondition = overall;
    return gNVMeDiskCount;
}

// Refreshes the rows in place and sends traps for what changed since the previous load. When no
// load is due the rows stay untouched.
int netsnmp_arch_pcie_disk_container_load(netsnmp_container *container)
{
    if (!vesk_load_due(&forceRefreshNVMe, &timeToRefreshNVMe, 120))
        return 0;
    nvme_disk_table *disks = nullptr;
    int n = get_nvme_disks(&disks);
    for (int i = 0; i < n; i++) {
        const nvme_disk_table &d = disks[i];
        // The PCI address is the row key; SendNVMeTrap builds its index in the same order.
        const oid idx[] = {(oid)d.bus, (oid)d.dev, (oid)d.func};
        auto *row = static_cast<ztkSePcieDisk_entry *>(vesk_row_find(container, idx, 3));
        const bool fresh = row == nullptr;
        if (fresh) {
            row = vesk_row_create<ztkSePcieDisk_entry>(d.bus, d.dev, d.func);
            if (!row)
                continue;
            row->ztkSePCIeDiskPCIBusIndex = (uint64_t)d.bus;
            row->ztkSePCIeDiskPCIDeviceIndex = (uint64_t)d.dev;
            row->ztkSePCIeDiskPCIFunctionIndex = (uint64_t)d.func;
            // Base values for a first sighting: a disk that first appears with condition 3, or
            // already above its threshold, therefore raises its trap in this same pass.
            row->diskOldCondition = 2;
            row->diskOldWearStatus = 2;
            row->diskOldTemperature = 0;
        } else {
            // The former values must be saved before the columns are overwritten below, or no
            // change could be detected.
            row->diskOldCondition = row->ztkSePCIeDiskCondition;
            row->diskOldWearStatus = row->ztkSePCIeDiskWearStatus;
            row->diskOldTemperature = row->ztkSePCIeDiskCurrentTemperature;
        }
        auto text = [](char *dst, size_t cap, const char *src) { return vesk_copy_column(dst, cap, src); };
        row->ztkSePCIeDiskModel_len = text(row->ztkSePCIeDiskModel, sizeof row->ztkSePCIeDiskModel, d.model);
        row->ztkSePCIeDiskFwRev_len = text(row->ztkSePCIeDiskFwRev, sizeof row->ztkSePCIeDiskFwRev, d.fwrev);
        row->ztkSePCIeDiskSerialNumber_len =
            text(row->ztkSePCIeDiskSerialNumber, sizeof row->ztkSePCIeDiskSerialNumber, d.serialnum);
        row->ztkSePCIeDiskHwLocation_len =
            text(row->ztkSePCIeDiskHwLocation, sizeof row->ztkSePCIeDiskHwLocation, d.hwloc);
        row->ztkSePCIeDiskOsName_len = text(row->ztkSePCIeDiskOsName, sizeof row->ztkSePCIeDiskOsName, d.devname);
        row->ztkSePCIeDiskCapacity = (uint64_t)d.size;
        row->ztkSePCIeDiskCondition = d.status;
        row->ztkSePCIeDiskCurrentTemperature = d.temp;
        row->ztkSePCIeDiskThresholdTemperature = d.threshold_temp;
        row->threshold_known = d.threshold_known;
        row->ztkSePCIeDiskWearStatus = d.wearStatus;
        row->ztkSePCIeDiskPowerOnHours = (uint64_t)d.poweronhours;
        row->ztkSePCIeDiskPercntEndrnceUsed = (uint64_t)d.percentused;
        // A new row is committed only after its columns are filled; if that fails, no trap is sent
        // for it. Existing rows skip the commit.
        if (fresh && vesk_row_commit(container, row) != 0)
            continue;
        const int64_t t = row->ztkSePCIeDiskCurrentTemperature, th = row->ztkSePCIeDiskThresholdTemperature;
        if (row->ztkSePCIeDiskCondition != row->diskOldCondition)
            SendNVMeTrap(ZTK_TRAP_NVME_CONDITION, row);
        // Reports the crossing, not the state. With a threshold of 70, going from 65 to 72 sends
        // this trap, 72 to 74 sends nothing, and 74 to 70 sends the one below.
        if (row->threshold_known && t > th && row->diskOldTemperature < th)
            SendNVMeTrap(ZTK_TRAP_NVME_TEMP_HIGH, row);
        if (row->threshold_known && row->diskOldTemperature > th && t <= th)
            SendNVMeTrap(ZTK_TRAP_NVME_TEMP_OK, row);
        if (row->ztkSePCIeDiskWearStatus != row->diskOldWearStatus)
            SendNVMeTrap(ZTK_TRAP_NVME_WEAR, row);
    }
    return 0;
}

namespace {
const oid pcie_disk_entry_oid[] = {1, 3, 6, 1, 4, 1, 232, 1, 2, 23, 1, 1};
} // namespace

// Sends one trap about a row. The row must already hold the new values, as they are what gets
// reported.
void SendNVMeTrap(int trap, const ztkSePcieDisk_entry *row)
{
    netsnmp_variable_list *vars = vesk_trap_begin((int)row->ztkSePCIeDiskCondition & 7);
    const oid index[] = {(oid)row->ztkSePCIeDiskPCIBusIndex, (oid)row->ztkSePCIeDiskPCIDeviceIndex,
                         (oid)row->ztkSePCIeDiskPCIFunctionIndex};
    // Pairs the entry OID with the row's index, so the column numbers below are relative to the
    // table entry.
    vesk_trap_row b(&vars, pcie_disk_entry_oid, OID_LENGTH(pcie_disk_entry_oid), index, 3);
    b.integer(1, (long)row->ztkSePCIeDiskPCIBusIndex);
    b.integer(2, (long)row->ztkSePCIeDiskPCIDeviceIndex);
    b.integer(3, (long)row->ztkSePCIeDiskPCIFunctionIndex);
    if (trap == ZTK_TRAP_NVME_CONDITION) {
        b.integer(8, (long)row->ztkSePCIeDiskCondition);
    } else if (trap == ZTK_TRAP_NVME_WEAR) {
        b.integer(13, (long)row->ztkSePCIeDiskWearStatus);
    } else {
        // Both temperature traps end up here and carry the reading together with its threshold.
        b.integer(9, (long)row->ztkSePCIeDiskCurrentTemperature);
        b.integer(10, (long)row->ztkSePCIeDiskThresholdTemperature);
    }
    b.octets(11, row->ztkSePCIeDiskHwLocation, row->ztkSePCIeDiskHwLocation_len);
    vesk_trap_send(trap, vars);
}

int check_nvme_status(void)
{
    // The OID of the table, one arc shorter than the entry OID used for the trap columns.
    static const oid table_oid[] = {1, 3, 6, 1, 4, 1, 232, 1, 2, 23, 1};
    vesk_check_and_load(&trapRefreshNVMe, 120, &forceRefreshNVMe, table_oid, OID_LENGTH(table_oid),
                        netsnmp_arch_pcie_disk_container_load);
    return 0;
}
