// Standard-equipment MIB tables: the PCI slot and PCI function tables
// (1.3.6.1.4.1.232.1.2.13), built from copies of the PCI device table and the
// SMBIOS system-slot records taken once at start-up.
#ifndef ZTKSE_H
#define ZTKSE_H

#include "mib_table.h"
#include "pci_vmw.h"
#include "smbios_vmw.h"

// Module data: the copies the tables are built from.
extern SMBIOS_SYSTEMSLOT *pPciSlotInfo;
extern int pciSlotInfoCount;
extern PCIDevice *pPciDeviceTbl;
extern int deviceCount;

struct ztkSePciSlotTable_entry_s {
    vesk_row_index<4> index;
    int64_t ztkSePciSlotBusNumberIndex;
    int64_t ztkSePciSlotDeviceNumberIndex;
    int64_t ztkSePciSlotFuncNumberIndex;
    int64_t ztkSePciPhysSlot;
    u_char ztkSePciSlotSubSystemID[9];
    size_t ztkSePciSlotSubSystemID_len;
    char ztkSePciSlotBoardName[256];
    size_t ztkSePciSlotBoardName_len;
    int64_t ztkSePciSlotWidth;
    int64_t ztkSePciSlotSpeed;
    int64_t ztkSePciSlotExtendedInfo;
    int64_t ztkSePciSlotType;
    int64_t ztkSePciSlotCurrentMode;
    int64_t ztkSePciMaxSlotSpeed;
    int64_t ztkSePciXMaxSlotSpeed;
    int64_t ztkSePciCurrentSlotSpeed;
};

struct ztkSePciFunctTable_entry_s {
    vesk_row_index<3> index;
    int64_t ztkSePciFunctBusNumberIndex;
    int64_t ztkSePciFunctDeviceNumberIndex;
    int64_t ztkSePciFunctIndex;
    u_char ztkSePciFunctClassCode[4];
    size_t ztkSePciFunctClassCode_len;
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

#endif
