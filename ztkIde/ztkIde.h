// IDE/SATA MIB module ztkIde (1.3.6.1.4.1.232.14): three scalars, the
// controller table and the ATA disk table of the embedded SATA controller, the
// module's status slot and health byte, trap 14004 on a disk status change.
// The disks come from the SATA disk file the collector writes (get_ide_data).
#ifndef ZTKIDE_H
#define ZTKIDE_H

#include "mib_table.h"
#include "pci_vmw.h"

#include <cstdint>
#include <string>
#include <vector>

#define IDE_DONE_FILE "/tmp/veskide.done"
#define IDE_DISK_FILE "/tmp/vesk-sataDisk.txt"
// Counters and gauges that are not available.
#define IDE_NOT_AVAILABLE 4294967295u

// SATA host table: one PCI record, built once per process.
extern PCIDevice *pSataHostDeviceTbl;
extern int sataHostDeviceCount;
extern int NumSataHost;

struct ztkIdeControllerTable_entry {
    vesk_row_index<1> index;
    int64_t ztkIdeControllerIndex;
    int64_t ztkIdeControllerOverallCondition;
    char ztkIdeControllerModel[80];
    size_t ztkIdeControllerModel_len;
    char ztkIdeControllerFwRev[27];
    size_t ztkIdeControllerFwRev_len;
    int64_t ztkIdeControllerSlot;
    int64_t ztkIdeControllerStatus;
    int64_t ztkIdeControllerCondition;
    char ztkIdeControllerSerialNumber[81];
    size_t ztkIdeControllerSerialNumber_len;
    char ztkIdeControllerHwLocation[128];
    size_t ztkIdeControllerHwLocation_len;
    char ztkIdeControllerPciLocation[128];
    size_t ztkIdeControllerPciLocation_len;
    unsigned char bus, device, function;
};

struct ztkIdeAtaDiskTable_entry {
    vesk_row_index<2> index;
    int64_t ztkIdeAtaDiskControllerIndex;
    int64_t ztkIdeAtaDiskIndex;
    char ztkIdeAtaDiskModel[41];
    size_t ztkIdeAtaDiskModel_len;
    char ztkIdeAtaDiskFwRev[9];
    size_t ztkIdeAtaDiskFwRev_len;
    char ztkIdeAtaDiskSerialNumber[41];
    size_t ztkIdeAtaDiskSerialNumber_len;
    int64_t ztkIdeAtaDiskStatus;
    int64_t ztkIdeAtaDiskCondition;
    int64_t ztkIdeAtaDiskCapacity;
    int64_t ztkIdeAtaDiskSmartEnabled;
    int64_t ztkIdeAtaDiskTransferMode;
    int64_t ztkIdeAtaDiskChannel;
    int64_t ztkIdeAtaDiskNumber;
    int64_t ztkIdeAtaDiskLogicalDriveMember;
    int64_t ztkIdeAtaDiskIsSpare;
    char ztkIdeAtaDiskOsName[256];
    size_t ztkIdeAtaDiskOsName_len;
    int64_t ztkIdeAtaDiskType;
    int64_t ztkIdeAtaDiskSataVersion;
    int64_t ztkIdeAtaDiskMediaType;
    int64_t ztkIdeAtaDiskSSDWearStatus;
    uint64_t ztkIdeAtaDiskPowerOnHours;             // IDE_NOT_AVAILABLE when unknown
    uint64_t ztkIdeAtaDiskSSDPercntEndrnceUsed;     // likewise
    uint64_t ztkIdeAtaDiskSSDEstTimeRemainingHours; // likewise
    uint64_t ztkIdeAtaDiskCurrTemperature;
    uint64_t ztkIdeAtaDiskTemperatureThreshold;
    uint64_t ztkIdeAtaDiskMaximumOperatingTemp;
    uint64_t ztkIdeAtaDiskDestructiveOperatingTemp;
    int32_t OldStatus;
};

// One disk record of the SATA disk file (three lines).
struct ide_disk_record {
    int host = 0, disk = 0;
    long long size_mb = 0;
    std::string dname, serial, model, fwrev, state;
    int ssd = 0, rated_max_temp = 0;
};
// The three lines of a record as the collector writes them (CR LF ends each).
std::string ide_disk_record_text(const ide_disk_record &r);
// The records of a SATA disk file's text; a record cut short ends the list.
std::vector<ide_disk_record> ide_parse_disk_file(const std::string &text);
// Disk status from a path state: 2 "active", 4 "dead", otherwise 1.
int ide_path_status(const std::string &state);

void init_ztkIde(void);
void ztkIde_deinit(void);
int getSataHosts(void);
int netsnmp_arch_idecntlr_container_load(netsnmp_container *container);
int netsnmp_arch_idedisk_container_load(netsnmp_container *container);
int IDEdone_wait(void);
int check_ide_drv_status(void);
void SendIdeTrap(int trap, const ztkIdeAtaDiskTable_entry *disk);
// Sets the remaining-hours column from power-on hours and percentage used
// (and marks all three not available when the disk reports nonsense).
void get_remaining_hours(ztkIdeAtaDiskTable_entry *disk);
// Wear status of a solid-state disk from its percentage used.
int ide_wear_status(uint64_t percent_used);

// Collector side (data_access/ide_data.cpp).
void get_ide_data(int esxi60u0wa);
void set_no_ide(void);
void cleanup_files(void);

#endif
