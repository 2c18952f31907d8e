/*
 * Fills the PCI slot and PCI function tables from two in-memory copies: the PCI device list and
 * the SMBIOS slot records. Start-up takes the copies before it registers the tables, and the
 * loaders read nothing else, so a hardware change stays unseen until the copies are dropped and
 * taken again. The slot loader first makes rows for devices that are present, then adds free slots
 * whose index is not yet taken. The function loader turns each device entry into a row, swapping
 * in subsystem IDs for some network adapters. Both pointer and count pairs are shared state, owned
 * here and released at shutdown.
 */
#include "ztkSe.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Heap buffers owned by this module. The loaders only read them, and netsnmp_arch_pci_deinit frees
// them.
SMBIOS_SYSTEMSLOT *pPciSlotInfo = nullptr;
int pciSlotInfoCount = 0;
PCIDevice *pPciDeviceTbl = nullptr;
int deviceCount = 0;

namespace {

// Keeps a second init from overwriting the two pointers and leaking their buffers. It is set even
// if both queries fail, so a failed query is not repeated until a deinit has cleared it.
bool pci_init_done = false;

// The embedded software-RAID controller shows one of two model names.
const int kSwRaidVendor = PCI_VENDOR_ORVA, kSwRaidDevice = 0x193F, kSwRaidSubsystemA = 0x00E4;
// The slot loader picks this name for subsystem ID 0x00E4 and the other name for any other
// subsystem ID of the same controller.
const char *const kSwRaidModelA = "Embedded SR100 Software RAID";
const char *const kSwRaidModelB = "Embedded SR200 Software RAID";

// Case-sensitive search anywhere in the designation: "PCI-E Slot 1" and "Mezzanine 2" pass, while
// "M.2 Slot" does not. Both passes of the slot loader use it to leave out other kinds of slot.
bool is_pci_slot(const SMBIOS_SYSTEMSLOT &s)
{
    return strstr(s.slotDesignation, "PCI") || strstr(s.slotDesignation, "Mezzanine");
}

using SlotRow = ztkSePciSlotTable_entry_s;
using FunctRow = ztkSePciFunctTable_entry_s;

// The first number is the column's position in the MIB, so entries must keep their numbers. Text
// and byte columns name a length field as well, and the loaders must set it whenever they fill the
// buffer.
const vesk_column slot_columns[] = {
    VESK_COL_INTEGER(1, SlotRow, ztkSePciSlotBusNumberIndex),
    VESK_COL_INTEGER(2, SlotRow, ztkSePciSlotDeviceNumberIndex),
    VESK_COL_INTEGER(3, SlotRow, ztkSePciPhysSlot),
    VESK_COL_OCTETS(4, SlotRow, ztkSePciSlotSubSystemID, ztkSePciSlotSubSystemID_len),
    VESK_COL_OCTETS(5, SlotRow, ztkSePciSlotBoardName, ztkSePciSlotBoardName_len),
    VESK_COL_INTEGER(6, SlotRow, ztkSePciSlotWidth),
    VESK_COL_INTEGER(7, SlotRow, ztkSePciSlotSpeed),
    VESK_COL_INTEGER(8, SlotRow, ztkSePciSlotExtendedInfo),
    VESK_COL_INTEGER(9, SlotRow, ztkSePciSlotType),
    VESK_COL_INTEGER(10, SlotRow, ztkSePciSlotCurrentMode),
    VESK_COL_INTEGER(11, SlotRow, ztkSePciMaxSlotSpeed),
    VESK_COL_INTEGER(12, SlotRow, ztkSePciXMaxSlotSpeed),
    VESK_COL_INTEGER(13, SlotRow, ztkSePciCurrentSlotSpeed),
};
const oid slot_oid[] = {1, 3, 6, 1, 4, 1, 232, 1, 2, 13, 1};
// The 13 equals the last column number in slot_columns, so a new column means changing both
// places.
const vesk_table_def slot_def =
    vesk_table_of<SlotRow>("ztkSePciSlotTable", slot_oid, 13, {1200, VESK_CACHE_REBUILD_ON_USE},
                           netsnmp_arch_pcislot_container_load, slot_columns);

const vesk_column funct_columns[] = {
    VESK_COL_INTEGER(1, FunctRow, ztkSePciFunctBusNumberIndex),
    VESK_COL_INTEGER(2, FunctRow, ztkSePciFunctDeviceNumberIndex),
    VESK_COL_INTEGER(3, FunctRow, ztkSePciFunctIndex),
    VESK_COL_OCTETS(4, FunctRow, ztkSePciFunctClassCode, ztkSePciFunctClassCode_len),
    VESK_COL_OCTETS(5, FunctRow, ztkSePciFunctClassDescription, ztkSePciFunctClassDescription_len),
    VESK_COL_INTEGER(6, FunctRow, ztkSePciFunctDeviceID),
    VESK_COL_INTEGER(7, FunctRow, ztkSePciFunctVendorID),
    VESK_COL_INTEGER(8, FunctRow, ztkSePciFunctRevID),
    VESK_COL_INTEGER(9, FunctRow, ztkSePciFunctIntLine),
    VESK_COL_INTEGER(10, FunctRow, ztkSePciFunctDevStatus),
};
const oid funct_oid[] = {1, 3, 6, 1, 4, 1, 232, 1, 2, 13, 2};
const vesk_table_def funct_def =
    vesk_table_of<FunctRow>("ztkSePciFunctTable", funct_oid, 10, {1200, VESK_CACHE_REBUILD_ON_USE},
                            netsnmp_arch_pcifunc_container_load, funct_columns);

// The speed and mode columns every slot row carries; EXTENDED and MODE differ
// between occupied and free slots.
void set_slot_constants(SlotRow *row, int extended, int mode)
{
    // None of these values comes from the hardware records; apart from the two parameters they are
    // the same for every slot.
    row->ztkSePciSlotSpeed = 2;
    row->ztkSePciSlotExtendedInfo = extended;
    row->ztkSePciSlotCurrentMode = mode;
    row->ztkSePciMaxSlotSpeed = 0;
    row->ztkSePciXMaxSlotSpeed = -1;
    row->ztkSePciCurrentSlotSpeed = 0;
}

// Uses the same four numbers for the row's index and its fields, so the two cannot drift apart.
// The row is not yet in a container: the caller must fill it and commit it. Returns null when no
// row could be created, and callers then skip that entry.
SlotRow *new_slot_row(int bus, int device, int function, int slot)
{
    SlotRow *row = vesk_row_create<SlotRow>(bus, device, function, slot);
    if (row) {
        row->ztkSePciSlotBusNumberIndex = bus;
        row->ztkSePciSlotDeviceNumberIndex = device;
        row->ztkSePciSlotFuncNumberIndex = function;
        row->ztkSePciPhysSlot = slot;
    }
    return row;
}

} // namespace

VESK_TABLE(ztkSePciSlotTable, ztkSePciSlotTable_entry_s, slot_def)
VESK_TABLE(ztkSePciFunctTable, ztkSePciFunctTable_entry_s, funct_def)

int get_pci_slot_type(int code)
{
    // The ranges do not overlap, and anything outside them falls through to 2. For example, 165
    // gives 6, 31 gives 7, 20 gives 8, and both 164 and 24 give 2.
    if (code > 164)
        return 6;
    if (code == 31 || code == 32)
        return 7;
    if (code >= 20 && code <= 23)
        return 8;
    return 2;
}

// Returns a pointer to static text, never null, which the caller must not free.
const char *get_pci_class_desc(int base, int sub)
{
    struct ClassTexts {
        int base;
        const char *const *subs;
        size_t nsubs;
        const char *other;
    };
    // The position in each of these arrays is the subclass code, so entries must not be reordered
    // or removed. Base 1 with subclass 8 gives "SSD Controller"; subclass 9 is past the end and
    // gives "Storage Controller".
    static const char *const storage[] = {"SCSI Controller", "IDE Controller", "Floppy disk controller",
                                          "IPI controller", "RAID Controller", "ATA with ADMA Controller",
                                          "SATA Contrller", "SAS Controller", "SSD Controller"};
    static const char *const network[] = {"Ethernet Controller", "Token ring", "FDDI Controller", "ATM controller"};
    static const char *const display[] = {"VGA/8514 Compatible Controller", "XGA Controller"};
    static const char *const multimedia[] = {"Video device", "Audio device"};
    static const char *const memory[] = {"RAM Controller", "Flash memory controller"};
    static const char *const bridge[] = {"Host/PCI bridge", "PCI/ISA bridge"};
    static const char *const serial[] = {"Firewire Controller", "ACCESS bus Controller", "SSA Controller",
                                         "USB Controller"};
// Yields the array and its element count as two initialisers. It works only on true arrays, since
// sizeof on a pointer would give a wrong count.
#define VESK_TEXTS(a) a, sizeof a / sizeof a[0]
    static const ClassTexts classes[] = {
        {1, VESK_TEXTS(storage), "Storage Controller"},
        {2, VESK_TEXTS(network), "Network Controller"},
        {3, VESK_TEXTS(display), "Display Controller"},
        {4, VESK_TEXTS(multimedia), "Multimedia Device"},
        {5, VESK_TEXTS(memory), "Memory Controller"},
        {6, VESK_TEXTS(bridge), "Bridge Device"},
        {8, nullptr, 0, "Base System Peripheral"},
        {0x0C, VESK_TEXTS(serial), "Serial Bus Controller"},
        {0x11, nullptr, 0, "Signal Processing Controller"},
    };
#undef VESK_TEXTS
    // A class without a subclass list has a count of 0, so it always gives its general text. A
    // base class that is not listed, such as 7, ends at "Other".
    for (const ClassTexts &c : classes)
        if (c.base == base)
            return sub >= 0 && (size_t)sub < c.nsubs ? c.subs[sub] : c.other;
    return "Other";
}

// Has to run before either loader, as they read only what is stored here.
void netsnmp_arch_pci_init(void)
{
    if (pci_init_done)
        return;
    pci_init_done = true;
    take_smbios_records(SMBIOS_TYPE_SYSTEM_SLOT, &pPciSlotInfo, &pciSlotInfoCount);
    PCIDevice *devs = nullptr;
    int n = 0;
    // The globals are set only for a successful, non-empty answer; otherwise they stay null and 0,
    // which the loaders treat as no devices.
    if (getPciDeviceInfo(&devs, &n, 0) == 0 && devs && n > 0) {
        pPciDeviceTbl = devs;
        deviceCount = n;
    } else {
        free(devs);
    }
}

// Returns at once if init has not run or deinit already has. Clearing the pointers and counts
// stops a later load from reading freed memory, and clearing the flag lets init take new copies.
void netsnmp_arch_pci_deinit(void)
{
    if (!pci_init_done)
        return;
    free(pPciSlotInfo);
    free(pPciDeviceTbl);
    pPciSlotInfo = nullptr;
    pPciDeviceTbl = nullptr;
    pciSlotInfoCount = deviceCount = 0;
    pci_init_done = false;
}

int netsnmp_arch_pcislot_container_load(netsnmp_container *container)
{
    // Without a device copy the load ends here, so free slots known from SMBIOS are not listed
    // either.
    if (!pPciDeviceTbl || deviceCount <= 0)
        return 0;
    for (int i = deviceCount - 1; i >= 0; i--) {
        const PCIDevice &d = pPciDeviceTbl[i];
        const bool sw_raid = d.vendorID == kSwRaidVendor && d.deviceID == kSwRaidDevice;
        // Only function 0 normally stands for a card, so an adapter with functions 0 and 1 gives
        // one row. The software-RAID controller and devices with subclass 6 are let through at any
        // function number.
        if (d.functionNum != 0 && !sw_raid && d.subClassCode != 6)
            continue;
        SlotRow *row = new_slot_row(d.busNum, d.deviceNum, d.functionNum, d.slot);
        // A row that cannot be created costs only this device; the rest are still loaded.
        if (!row)
            continue;
        // Masking to 16 bits keeps each ID at four digits, so the text is exactly eight
        // characters. Vendor 0x8086 and device 0x193F give "8086193F". The terminator is not
        // copied.
        char id[16];
        snprintf(id, sizeof id, "%04X%04X", (unsigned)d.vendorID & 0xFFFF, (unsigned)d.deviceID & 0xFFFF);
        memcpy(row->ztkSePciSlotSubSystemID, id, 8);
        row->ztkSePciSlotSubSystemID_len = 8;
        const char *board = d.productName;
        if (sw_raid)
            board = d.subsystemID == kSwRaidSubsystemA ? kSwRaidModelA : kSwRaidModelB;
        row->ztkSePciSlotBoardName_len =
            vesk_copy_column(row->ztkSePciSlotBoardName, sizeof row->ztkSePciSlotBoardName, board);
        // Default that stands when no SMBIOS record matches in the loop below.
        row->ztkSePciSlotWidth = 2;
        // Joins the device to its SMBIOS record by slot number. The first PCI-type record with
        // that number wins; a width code of 10 becomes 8.
        for (int s = 0; pPciSlotInfo && s < pciSlotInfoCount; s++) {
            if (is_pci_slot(pPciSlotInfo[s]) && pPciSlotInfo[s].slotID == d.slot) {
                row->ztkSePciSlotWidth = pPciSlotInfo[s].dataBusWidth - 2;
                break;
            }
        }
        set_slot_constants(row, 0, 1);
        row->ztkSePciSlotType = get_pci_slot_type(d.slotType);
        vesk_row_commit(container, row);
    }
    // Second pass, for slots without a device. It must follow the first, because the lookup below
    // relies on the device rows already being committed.
    for (int s = 0; pPciSlotInfo && s < pciSlotInfoCount; s++) {
        const SMBIOS_SYSTEMSLOT &slot = pPciSlotInfo[s];
        // Only usage codes 2 and 3 count as free; 2 is shown as "(No PCI Bus Controller)" and 3 as
        // "(Empty)".
        if ((slot.currentUsage != 2 && slot.currentUsage != 3) || !is_pci_slot(slot))
            continue;
        // The packed byte holds the device in its upper five bits and the function in its lower
        // three: 0x1A gives device 3, function 2. The casts are needed because braces refuse to
        // narrow the int results to the unsigned oid type.
        const oid idx[] = {slot.busNum, (oid)(slot.devFuncNum >> 3), (oid)(slot.devFuncNum & 7), slot.slotID};
        // The index is taken if a device row has it or an earlier record repeated it; the existing
        // row is kept.
        if (vesk_row_find(container, idx, 4))
            continue;
        SlotRow *row = new_slot_row(slot.busNum, slot.devFuncNum >> 3, slot.devFuncNum & 7, slot.slotID);
        if (!row)
            continue;
        // Eight 0xFF bytes stand for no device. They cannot be mistaken for the hex digits of a
        // device row.
        memset(row->ztkSePciSlotSubSystemID, 0xFF, 8);
        row->ztkSePciSlotSubSystemID_len = 8;
        row->ztkSePciSlotBoardName_len =
            vesk_copy_column(row->ztkSePciSlotBoardName, sizeof row->ztkSePciSlotBoardName,
                             slot.currentUsage == 2 ? "(No PCI Bus Controller)" : "(Empty)");
        row->ztkSePciSlotWidth = slot.dataBusWidth - 2;
        set_slot_constants(row, 2, 2);
        row->ztkSePciSlotType = get_pci_slot_type(slot.slotType);
        vesk_row_commit(container, row);
    }
    return 0;
}

int netsnmp_arch_pcifunc_container_load(netsnmp_container *container)
{
    // Testing the pointer in the loop condition covers a missing device copy; a count of 0 starts
    // i at -1, so the body never runs.
    for (int i = deviceCount - 1; pPciDeviceTbl && i >= 0; i--) {
        const PCIDevice &d = pPciDeviceTbl[i];
        FunctRow *row = vesk_row_create<FunctRow>(d.busNum, d.deviceNum, d.functionNum);
        if (!row)
            continue;
        row->ztkSePciFunctBusNumberIndex = d.busNum;
        row->ztkSePciFunctDeviceNumberIndex = d.deviceNum;
        row->ztkSePciFunctIndex = d.functionNum;
        row->ztkSePciFunctClassCode[0] = (u_char)d.progIF;
        row->ztkSePciFunctClassCode[1] = (u_char)d.subClassCode;
        row->ztkSePciFunctClassCode[2] = (u_char)d.classCode;
        row->ztkSePciFunctClassCode_len = 3;
        row->ztkSePciFunctClassDescription_len =
            vesk_copy_column(row->ztkSePciFunctClassDescription, sizeof row->ztkSePciFunctClassDescription,
                             get_pci_class_desc(d.classCode, d.subClassCode));
        // For network adapters with one of these two subsystem vendors, the card's subsystem IDs
        // are reported in place of the chip's own. One flag drives both fields, so vendor and
        // device ID always come from the same pair.
        const bool oem_nic = d.classCode == PCI_CLASS_NETWORK &&
                             (d.subsystemVendorID == 0x0E11 || d.subsystemVendorID == PCI_VENDOR_ORVA);
        row->ztkSePciFunctVendorID = oem_nic ? d.subsystemVendorID : d.vendorID;
        row->ztkSePciFunctDeviceID = oem_nic ? d.subsystemID : d.deviceID;
        row->ztkSePciFunctRevID = d.revisionID;
        row->ztkSePciFunctIntLine = d.IRQ;
        // Bit 0x0010 of the PCI status register says that the device has a capabilities list.
        // Status 0x0010 gives 2 and status 0 gives 3.
        row->ztkSePciFunctDevStatus = (d.status & 0x0010) ? 2 : 3;
        vesk_row_commit(container, row);
    }
    return 0;
}

// The order matters: the PCI copies must exist before the tables that read them are registered,
// and NVMe set-up comes before the disk table.
void init_ztkStdPciTable(void)
{
    netsnmp_arch_pci_init();
    initialize_table_ztkSePciSlotTable();
    initialize_table_ztkSePciFunctTable();
    nvme_init();
    init_ztkSePcieDiskTable();
}

void deinit_ztkStdPciTable(void)
{
    netsnmp_arch_pci_deinit();
    nvme_deinit();
}
