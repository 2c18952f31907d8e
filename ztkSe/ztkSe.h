// Standard-equipment MIB tables: the PCI slot and PCI function tables
// (1.3.6.1.4.1.232.1.2.13), built from copies of the PCI device table and the
// SMBIOS system-slot records taken once at start-up.
#ifndef ZTKSE_H
#define ZTKSE_H

#include "mib_table.h"
#include "pci_vmw.h"
#include "smbios_vmw.h"

#include <cstdlib>

// Takes TYPE's SMBIOS records into *RECORDS and *COUNT when there is at
// least one (they stay null and 0 otherwise).
template <class T>
void take_smbios_records(int type, T **records, int *count)
{
    // The results go into locals first, so the caller's pointer and count change only when the
    // whole call has succeeded.
    T *r = nullptr;
    int n = 0;
    // All three tests must pass. On success the buffer belongs to the caller, who releases it with
    // free(), as netsnmp_arch_pci_deinit does for the slot records.
    if (getSmbiosRecordsByType(type, &r, &n) == 0 && r && n > 0) {
        *records = r;
        *count = n;
    } else {
        // A call that fails or reports no records may still have handed back a buffer, so it is
        // released here. When r is still null, free() does nothing.
        free(r);
    }
}

// Module data: the copies the tables are built from.
extern SMBIOS_SYSTEMSLOT *pPciSlotInfo;
// Number of records behind pPciSlotInfo. The pointer and the count are set together and cleared
// together, so a null pointer goes with 0.
extern int pciSlotInfoCount;
extern PCIDevice *pPciDeviceTbl;
extern int deviceCount;

// Slot row, indexed by bus, device, function and slot number in that order. The function number is
// part of the index and is kept in the row, but slot_columns gives it no column of its own.
struct ztkSePciSlotTable_entry_s {
    vesk_row_index<4> index;
    int64_t ztkSePciSlotBusNumberIndex;
    int64_t ztkSePciSlotDeviceNumberIndex;
    int64_t ztkSePciSlotFuncNumberIndex;
    int64_t ztkSePciPhysSlot;
    // Eight characters without a terminator, so readers must go by the length field. A device row
    // holds hex digits, vendor ID then device ID; a free slot holds eight 0xFF bytes.
    u_char ztkSePciSlotSubSystemID[9];
    size_t ztkSePciSlotSubSystemID_len;
    char ztkSePciSlotBoardName[256];
    size_t ztkSePciSlotBoardName_len;
    // The SMBIOS data bus width code less 2, or 2 for a device whose slot has no matching SMBIOS
    // record.
    int64_t ztkSePciSlotWidth;
    int64_t ztkSePciSlotSpeed;
    int64_t ztkSePciSlotExtendedInfo;
    int64_t ztkSePciSlotType;
    int64_t ztkSePciSlotCurrentMode;
    int64_t ztkSePciMaxSlotSpeed;
    int64_t ztkSePciXMaxSlotSpeed;
    int64_t ztkSePciCurrentSlotSpeed;
};

// Function row, indexed by bus, device and function. The slot table filters out many secondary
// functions, but here each PCI function in the device copy gets its own row.
struct ztkSePciFunctTable_entry_s {
    vesk_row_index<3> index;
    int64_t ztkSePciFunctBusNumberIndex;
    int64_t ztkSePciFunctDeviceNumberIndex;
    int64_t ztkSePciFunctIndex;
    // Three binary bytes are used, lowest part first: programming interface, subclass, base class.
    // Interface 2, subclass 8, class 1 is stored as 02 08 01.
    u_char ztkSePciFunctClassCode[4];
    size_t ztkSePciFunctClassCode_len;
    // Room for the 80 characters that get_pci_class_desc may return, plus the terminator.
    char ztkSePciFunctClassDescription[81];
    size_t ztkSePciFunctClassDescription_len;
    int64_t ztkSePciFunctDeviceID;
    int64_t ztkSePciFunctVendorID;
    int64_t ztkSePciFunctRevID;
    int64_t ztkSePciFunctIntLine;
    int64_t ztkSePciFunctDevStatus;
};

void init_ztkStdPciTable(void);
void deinit_ztkStdPciTable(void);
void netsnmp_arch_pci_init(void);
void netsnmp_arch_pci_deinit(void);
int netsnmp_arch_pcislot_container_load(netsnmp_container *container);
int netsnmp_arch_pcifunc_container_load(netsnmp_container *container);
// Slot-table type value of an SMBIOS slot type code.
int get_pci_slot_type(int smbios_slot_type);
// Class text of a base class and subclass (at most 80 characters).
const char *get_pci_class_desc(int base_class, int sub_class);

// ---- NVMe disks (PCIe disk table 1.3.6.1.4.1.232.1.2.23) --------------------

#define NVME_MAX_DISKS 64

// Disk row, indexed by PCI bus, device and function. The three diskOld fields and threshold_known
// have no column in the table definition, so they are working state that SNMP clients do not see.
struct ztkSePcieDisk_entry {
    vesk_row_index<3> index;
    uint64_t ztkSePCIeDiskPCIBusIndex;
    uint64_t ztkSePCIeDiskPCIDeviceIndex;
    uint64_t ztkSePCIeDiskPCIFunctionIndex;
    char ztkSePCIeDiskModel[256];
    size_t ztkSePCIeDiskModel_len;
    char ztkSePCIeDiskFwRev[256];
    size_t ztkSePCIeDiskFwRev_len;
    char ztkSePCIeDiskSerialNumber[256];
    size_t ztkSePCIeDiskSerialNumber_len;
    uint64_t ztkSePCIeDiskCapacity;
    int64_t ztkSePCIeDiskCondition;
    int64_t ztkSePCIeDiskCurrentTemperature;
    int64_t ztkSePCIeDiskThresholdTemperature;
    char ztkSePCIeDiskHwLocation[256];
    size_t ztkSePCIeDiskHwLocation_len;
    char ztkSePCIeDiskOsName[256];
    size_t ztkSePCIeDiskOsName_len;
    int64_t ztkSePCIeDiskWearStatus;
    uint64_t ztkSePCIeDiskPowerOnHours;
    uint64_t ztkSePCIeDiskPercntEndrnceUsed;
    int64_t diskOldCondition;
    int64_t diskOldWearStatus;
    int64_t diskOldTemperature;
    bool threshold_known; // the disk reported its threshold at the latest read
};

// Disk data as collected, before it becomes a table row. The text members have no stored lengths
// here, unlike those in ztkSePcieDisk_entry, so a row's length fields must be worked out when the
// text is copied.
struct nvme_disk_table {
    int bus, dev, func;
    char devname[256];
    char model[256];
    char serialnum[256];
    char fwrev[256];
    char hwloc[256];
    int64_t size;
    int64_t temp;
    int64_t threshold_temp;
    int64_t status;
    int64_t wearStatus;
    int64_t poweronhours;
    int64_t percentused;
    bool threshold_known; // false: the threshold test is skipped
};

// Fixed storage: gNVMeDiskCount must not go above NVME_MAX_DISKS, or readers would run past the
// array.
extern nvme_disk_table gNVMeDiskTable[NVME_MAX_DISKS];
extern int gNVMeDiskCount;
// Overall condition, served as a scalar beside the disk table. init_ztkSePcieDiskTable resets it
// to 2.
extern long ztkSePcieDiskCondition;

// Declared but not defined here, so users of this header can pass handles by pointer without
// knowing their layout.
struct nvme_handle;
void nvme_init(void);
void nvme_deinit(void);
void init_ztkSePcieDiskTable(void);
int get_nvme_disks(nvme_disk_table **table);
int get_nvme_device_info(nvme_handle *handle, nvme_disk_table *disk);
int get_nvme_device_log(nvme_handle *handle, nvme_disk_table *disk);
int get_nvme_device_temp_threshold(nvme_handle *handle, nvme_disk_table *disk);
// PCI placement of an adapter name (matched exactly); 0 when found, else -1
// with all four values 0.
int get_nvme_pci_info(const char *devName, int *bus, int *device, int *function, int *bay);
int get_nvme_uefi_loc(int bus, int device, int function, char *text, size_t len);
int netsnmp_arch_pcie_disk_container_load(netsnmp_container *container);
void SendNVMeTrap(int trap, const ztkSePcieDisk_entry *row);
int check_nvme_status(void);

// ---- USB boot device (USB port table 1.3.6.1.4.1.232.1.2.15) ------------------

struct ztkSeUSBPortTable_entry {
    vesk_row_index<1> index;
    uint64_t ztkSeUSBPortIndex;
    int64_t ztkSeUSBPortType;
    char ztkSeUSBPortHwLocation[256];
    size_t ztkSeUSBPortHwLocation_len;
    int64_t ztkSeUSBPortStatus;
    char ztkSeUSBPortDeviceName[256];
    size_t ztkSeUSBPortDeviceName_len;
    int64_t ztkSeUSBPortDeviceCapacity;
    char ztkSeUSBPortDeviceManufacturer[256];
    size_t ztkSeUSBPortDeviceManufacturer_len;
    char ztkSeUSBPortDeviceModel[256];
    size_t ztkSeUSBPortDeviceModel_len;
    char ztkSeUSBPortDeviceFWVersion[256];
    size_t ztkSeUSBPortDeviceFWVersion_len;
    char ztkSeUSBPortDeviceSerialNumber[256];
    size_t ztkSeUSBPortDeviceSerialNumber_len;
    char ztkSeUSBPortDevicePartNumber[256];
    size_t ztkSeUSBPortDevicePartNumber_len;
    int64_t ztkSeUSBPortDeviceCount;
    u_char ztkSeUSBPortDeviceReadErrorCount[2]; // card 0 first; unsigned, saturating at 255
    size_t ztkSeUSBPortDeviceReadErrorCount_len;
    u_char ztkSeUSBPortDeviceWriteErrorCount[2];
    size_t ztkSeUSBPortDeviceWriteErrorCount_len;
    u_char ztkSeUSBPortDeviceReadThreshold[2];
    size_t ztkSeUSBPortDeviceReadThreshold_len;
    u_char ztkSeUSBPortDeviceWriteThreshold[2];
    size_t ztkSeUSBPortDeviceWriteThreshold_len;
    int64_t ztkSeUSBPortDeviceStatus;
    int64_t ztkSeUSBPortDeviceFeature;
    int64_t ztkSeUSBPortDeviceFailedSlot;
    int64_t ztkSeUSBPortDeviceLastSlotWithError;
    int64_t ztkSeUSBPortDeviceFaultTolerance;
    u_char ztkSeUSBPortDevicePresent[2];
    size_t ztkSeUSBPortDevicePresent_len;
};

// Working copy of the device's data, using the same type as the table row. The loader copies it
// field by field and gives the row its own index of 1.
extern ztkSeUSBPortTable_entry usb_dev;
// When this is 0 the loader adds no row and still reports success.
extern int usb_dev_count;

void init_ztkSeUSBPortTable(void);
int netsnmp_arch_usbport_container_load(netsnmp_container *container);
void netsnmp_arch_usb_init(void);
void netsnmp_arch_usb_deinit(void);
void writeUsbDevName(void);
// The loader calls this once for a new row and then copies the error counts, thresholds and status
// out of usb_dev, so what it learns has to be in usb_dev on return.
void read_Tembrel_error_log(void);
int check_usb_device_events(void);
void SendUSBTrap(int trap, int card);

#endif
