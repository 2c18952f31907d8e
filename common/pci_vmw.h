// PCI device table: one record per PCI function, built once at start-up from
// the hypervisor's PCI listing (/opt/vesk/pcilist.txt, made by
// "/sbin/localcli hardware pci list" when absent), the SMBIOS system-slot
// records and the PCI-ID name files, plus the two built-in model tables
// (network adapters, Fibre Channel host bus adapters).
//
// Accessors hand out copies; the table itself never changes after PCIinit.
// pciLibMutex guards the readers of the table; getPCISlotNum and the model
// tables take no lock.
#ifndef PCI_VMW_H
#define PCI_VMW_H

#include <cstdint>
#include <cstdio>
#include <pthread.h>
#include <string>

#include "smbios_vmw.h"

#define VESK_BUNDLE_DIR "/opt/vesk"
#define PCI_LIST_FILE "pcilist.txt"
#define PCI_KELM_IDS_FILE "pci.ids"
#define PCI_LIST_COMMAND "/sbin/localcli hardware pci list"

#define PCI_HWDATA_OEM_DIR "/usr/share/hwdata/oem.pciids.d"
#define PCI_HWDATA_DEFAULT_DIR "/usr/share/hwdata/default.pciids.d"
#define PCI_HWDATA_DRIVER_DIR "/usr/share/hwdata/driver.pciids.d"
#define PCI_VMWARE_IDS_FILE "/etc/vmware/pci.ids"

#define PCIMRI_SLOT_TYPE_UNKNOWN 1
#define PCI_STATUS_DEFAULT 0x0010

#define PCI_CLASS_MASS_STORAGE 1
#define PCI_CLASS_NETWORK 2
#define PCI_CLASS_BRIDGE 6

#define PCI_VENDOR_ORVA 0x103C
#define PCI_VENDOR_ORVEX 0x1590

typedef struct _PCIDevice {
    int segmentNum;
    int busNum;
    int deviceNum;   // 0-31
    int functionNum; // 0-7
    int classCode;   // base class
    int subClassCode;
    int progIF;
    int deviceID;
    int vendorID;
    int revisionID;
    int subsystemID;       // the listing's "SubDevice ID"
    int subsystemVendorID; // the listing's "SubVendor ID"
    char vendorName[128];
    char productName[128];
    char revisionStr[32]; // "%02x"
    int slot;             // 0 = not in a slot
    int slotType;         // SMBIOS slot type; PCIMRI_SLOT_TYPE_UNKNOWN without a slot
    int IRQ;
    int status; // always PCI_STATUS_DEFAULT
    char devName[128];      // "VMkernel Name", empty when none
    char busdevfuncStr[16]; // "0" + the listing's address
    char driverName[128];   // "Module Name"
    char slotDescr[128];    // "Slot Description"
} PCIDevice;

typedef struct _PCI_SLOT_MAP {
    int bus;
    int devfn; // device in bits 7-3, function in bits 2-0
    int slot;  // SMBIOS slot id
} PCI_SLOT_MAP;

// Parse buffer of one listing record, laid out like a configuration header.
typedef struct _PCIDEV_CONFIG_HEADER {
    uint16_t VendorID;
    uint16_t DeviceID;
    uint16_t Command;
    uint16_t Status;
    uint8_t RevisionID;
    uint8_t ProgIf;
    uint8_t SubClass;
    uint8_t BaseClass;
    uint8_t CacheLineSize;
    uint8_t LatencyTimer;
    uint8_t HeaderType;
    uint8_t BIST;
    uint32_t BaseAddresses[6];
    uint32_t CIS;
    uint16_t SubVendorID;
    uint16_t SubSystemID;
    uint32_t ROMBaseAddress;
    uint32_t Reserved2[2];
    uint8_t InterruptLine;
    uint8_t InterruptPin;
    uint8_t MinimumGrant;
    uint8_t MaximumLatency;
    char deviceName[128];
} PCIDEV_CONFIG_HEADER;

// One listing record as getPCIDeviceEntry reads it.
typedef struct _PCI_LISTING_RECORD {
    PCIDEV_CONFIG_HEADER hdr;
    int segment;
    int bus;
    int devfn;
    int physicalSlot; // low 8 bits of "Physical Slot"; 255 becomes 0
    char devName[128];
    char driverName[128];
    char slotDescr[128];
} PCI_LISTING_RECORD;

// Row of the built-in network-adapter table.
typedef struct _nic_hw_db {
    int32_t pci_ven;
    int32_t pci_dev;
    int32_t pci_sub_ven;
    int32_t pci_sub_dev;
    const char *poem;
    const char *popt_sku_part_number;
    const char *pspares_part_number;
    const char *pboard_rev;
    const char *pport_type;
    const char *pbus_type;
    int32_t inf_name_len;
    const char *pname; // model name
} nic_hw_db;

#define FCA_MODEL_NAME_LEN 128
#define FCA_GENERIC_MODEL_NAME "Generic FCHBA Model"
#define FCA_GENERIC_MODEL 18

// Row of the built-in Fibre Channel adapter table.
typedef struct _FCA_HBA_LIST {
    uint64_t ulBoardId; // subsystem id << 16 | subsystem vendor id
    uint64_t ulHbaApiModelLength;
    char szHbaApiModel[32]; // the model the adapter's HBA API library reports
    uint8_t bRegModel;      // model value handed to the FC module
    char szHbaOrvaModel[FCA_MODEL_NAME_LEN];
} FCA_HBA_LIST;

extern const nic_hw_db nic_hw[];
extern const int nic_hw_count;
extern const FCA_HBA_LIST gFcaHbaList[];
extern const int gFcaHbaCount;

// Library state (process-global).
extern PCIDevice *pciDevices;
extern int pciDeviceCount;
extern PCI_SLOT_MAP *pciSlotTable;
extern int pciSlotCount;
extern SMBIOS_SYSTEMSLOT *systemSlots;
extern int smbSlotCount;
extern int pciLibInitialized;
extern pthread_mutex_t pciLibMutex;
extern char pcilist[256];
extern char esx5x_kelmio_pciids_file[256];

// ---- Building and releasing -------------------------------------------------

// -1 when already built; otherwise the status of the last step reporting one
// (the SMBIOS slot map, then the listing command when it had to run).
int PCIinit(void);
// Frees everything and clears the built flag; 0.
int PCI_deInit(void);

// Makes sure the listing file PATH holds a listing: an existing non-empty file
// is used as it stands; an absent or empty one is (re)made by running the
// listing command. Its output is used whenever it parses (at least one device
// record), whatever the command's exit status, and is written to a temporary
// file renamed over PATH, so PATH is whole or absent. 0 when PATH is ready
// without running anything, else the command's status (-1 when it gave no
// listing, did not finish in time or the file could not be written).
int pci_listing_ensure(const char *path);

// Device records (non-bridge functions with a base class) of a listing read
// from FP / held in TEXT: the records the table is built from.
int pci_count_devices(FILE *fp);
int pci_listing_devices(const std::string &text);

// ---- Accessors ----------------------------------------------------------------

// A new copy (caller frees with free()) of all records (CLASSCODE 0), of one
// base class (> 0) or of none (< 0). -1 when not built or out of memory.
int getPciDeviceInfo(PCIDevice **table, int *count, int classCode);
// A copy of the first record at that location; -1 when absent or not built.
int getPCIDevice(int bus, int device, int function, PCIDevice *dev);
// The record's slot; -1 when absent, the table is empty or not built.
int getPCIDeviceSlotNum(int bus, int device, int function, int *slot);
// The SMBIOS slot id for BUS and DEVICE (the function is not compared), 0 when
// none; always returns 0.
int getPCISlotNum(int bus, int device, int function, int *slot);
// First network-adapter row with these four ids, or null.
const nic_hw_db *get_nic_hw_info(uint16_t vendor, uint16_t device, uint16_t subVendor, uint16_t subDevice);
// Looks the board id up in the FC adapter table. Found: MODEL (at least
// FCA_MODEL_NAME_LEN bytes, may be null) gets the model name, *FCOE (may be
// null) 1 when it contains "Converged" or "Flex", else 0; returns bRegModel.
// Not found: MODEL gets "Generic FCHBA Model", *FCOE is left alone, returns 18.
int getFcaHostCntlrModel(int boardId, char *model, int *fcoe);
// The FC adapter row of a board id (compared as an unsigned 32-bit value), or null.
const FCA_HBA_LIST *get_fca_hba_row(uint32_t boardId);

// ---- Parsing and names (used by the build; offered for tests) ---------------

// Reads one listing line into BUF (1024 bytes); the rest of a longer line is
// dropped. False at end of file.
bool pci_read_line(FILE *fp, char *buf, size_t len);
// The text starting two characters after the first SEP of LINE, without the
// line end, cut to LEN-1; empty when LINE has no SEP or nothing follows it.
void pci_text_after(const char *line, char sep, char *out, size_t len);
// Parses the 33 lines that follow an "Address" line. Returns 1 for a bridge
// (base class 6; the rest of its record is consumed), 0 otherwise.
int getPCIDeviceEntry(FILE *fp, PCI_LISTING_RECORD *rec);
// Builds pciDevices from the listing file PATH. 0, or -1 when it holds no
// function to keep.
int getPCIDevicesFrom_HDWARE_PCI_LIST(const char *path);
// Builds the slot map from SMBIOS type 9 records; 0 when a slot was mapped.
int getPCISlotTableFromSmBios(void);

// Vendor lookup from the current position of FP; 0 and NAME on success.
int pci_get_vendor_name(FILE *fp, int vendor, char *name, size_t len);
// Product lookup inside the current vendor block (subsystem values < 0: by
// device only); 0 and NAME on success.
int pci_get_product_name(FILE *fp, int device, int subVendor, int subDevice, char *name, size_t len);
// Full search for one function. VENDORNAME (128 bytes) receives the vendor
// text of the last file whose vendor line matched; PRODUCTNAME (128 bytes)
// only on success (0).
int pci_get_device_name(int vendor, int device, int subVendor, int subDevice, char *vendorName,
                        char *productName);
// Vendor and product names of one record, with the model-table overrides.
void getVendorAndProductName(PCIDevice *dev);

#endif
