// SCSI/SAS MIB module (enterprise 232.5): scalars, ztkSasHbaTable and
// ztkSasPhyDrvTable, the drive-status check and trap 5022. The tables' data
// come from one of two data sources, each program linking one through its
// profile: veskhelper's SAS topology list (data_access/sas_vmware.h) or
// veskd's RAID management library (data2_access/sas_storelib.h).
#ifndef ZTKSCSI_H
#define ZTKSCSI_H

#include "mib_table.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <vector>

struct swver_driver;

struct ztkSasHbaTable_entry {
    vesk_row_index<1> index;
    uint64_t ztkSasHbaIndex;
    char ztkSasHbaHwLocation[128];
    size_t ztkSasHbaHwLocation_len;
    int64_t ztkSasHbaModel;
    int64_t ztkSasHbaStatus;
    int64_t ztkSasHbaCondition;
    int64_t ztkSasHbaOverallCondition;
    char ztkSasHbaSerialNumber[81];
    size_t ztkSasHbaSerialNumber_len;
    char ztkSasHbaFwVersion[17];
    size_t ztkSasHbaFwVersion_len;
    char ztkSasHbaBiosVersion[32];
    size_t ztkSasHbaBiosVersion_len;
    char ztkSasHbaPciLocation[128];
    size_t ztkSasHbaPciLocation_len;
};
typedef ztkSasHbaTable_entry ztkSasHbaTable_entry_s;

struct ztkSasPhyDrvTable_entry {
    vesk_row_index<2> index;
    uint64_t ztkSasPhyDrvHbaIndex;
    uint64_t ztkSasPhyDrvIndex;
    char ztkSasPhyDrvLocationString[256];
    size_t ztkSasPhyDrvLocationString_len;
    char ztkSasPhyDrvModel[41];
    size_t ztkSasPhyDrvModel_len;
    int64_t ztkSasPhyDrvStatus;
    int64_t ztkSasPhyDrvCondition;
    char ztkSasPhyDrvFWRev[9];
    size_t ztkSasPhyDrvFWRev_len;
    int64_t ztkSasPhyDrvSize;
    uint64_t ztkSasPhyDrvUsedReallocs;
    char ztkSasPhyDrvSerialNumber[41];
    size_t ztkSasPhyDrvSerialNumber_len;
    int64_t ztkSasPhyDrvMemberLogDrv;
    int64_t ztkSasPhyDrvRotationalSpeed;
    char ztkSasPhyDrvOsName[256];
    size_t ztkSasPhyDrvOsName_len;
    int64_t ztkSasPhyDrvPlacement;
    int64_t ztkSasPhyDrvHotPlug;
    int64_t ztkSasPhyDrvType;
    char ztkSasPhyDrvSasAddress[17];
    size_t ztkSasPhyDrvSasAddress_len;
    int64_t ztkSasPhyDrvMediaType;
    int64_t ztkSasPhyDrvSSDWearStatus;
    uint64_t ztkSasPhyDrvPowerOnHours;
    uint64_t ztkSasPhyDrvSSDPercntEndrnceUsed;
    uint64_t ztkSasPhyDrvSSDEstTimeRemainingHours;
    int64_t ztkSasPhyDrvAuthenticationStatus;
    int64_t ztkSasPhyDrvVoskCarrierAppFWRev;
    int64_t ztkSasPhyDrvVoskCarrierBootldrFWRev;
    uint64_t ztkSasPhyDrvCurrTemperature;
    uint64_t ztkSasPhyDrvTemperatureThreshold;
    char ztkSasPhyDrvSsBoxModel[128];
    size_t ztkSasPhyDrvSsBoxModel_len;
    char ztkSasPhyDrvSsBoxSerialNumber[128];
    size_t ztkSasPhyDrvSsBoxSerialNumber_len;
    char ztkSasPhyDrvSsBoxFwRev[128];
    size_t ztkSasPhyDrvSsBoxFwRev_len;
    char ztkSasPhyDrvSsBoxVendor[128];
    size_t ztkSasPhyDrvSsBoxVendor_len;
    int64_t OldStatus;
};
typedef ztkSasPhyDrvTable_entry ztkSasPhyDrvTable_entry_s;

// ---- Module ----------------------------------------------------------------

void init_ztkScsi(void);
void deinit_ztkScsi(void);
void initialize_table_ztkSasHbaTable(void);
void initialize_table_ztkSasPhyDrvTable(void);
// Containers of the registered tables (null before registration).
netsnmp_container *ztkSasHbaTable_container(void);
netsnmp_container *ztkSasPhyDrvTable_container(void);

// ---- SAS data access (the data source's) --------------------------------------

void initialize_SasList(void);
void uninitialize_Sas(void);
void getSasData(void);
int netsnmp_arch_sashba_container_load(netsnmp_container *container);
int netsnmp_arch_sasphydrv_container_load(netsnmp_container *container);
// The SAS drivers of the software-version table, one per controller of the
// list; -1 when the SAS mutex is not taken.
int sas_swver_drivers(std::vector<swver_driver> *out);
extern int sas_first_run_from_boot;

// ---- Shared by both data sources ------------------------------------------------

// Set by the run-loop check: the next refresh ignores the 120-second timer.
extern int forceRefreshSas;
// The schedule of getSasData: true when a refresh is due (forced, or 120 s
// after the last one), which sets the next one; *DRIVER_DATES then tells
// whether the driver dates are due too (every 120 s).
bool sas_refresh_due(bool *driver_dates);

int check_sasdrv_status(void);
void SendSasTrap(int trap, const ztkSasHbaTable_entry *hba, const ztkSasPhyDrvTable_entry *drv);
// Placement from a location text: 2 after "Port <n>I", 3 after "Port <n>E", else 1.
int sas_placement_from_location(const char *location);
// One line of the collector's adapter listing: when it has "(" and ":", and
// the PCI location after its first ":" ("%02x:%02x.%01x" at hypervisor
// generation 4, else "%d:%d.%d") is BUS:DEV.FUNC, copies the blank-delimited
// word from "sas." into UID (cut to CAP - 1) and returns true; false when the
// location differs or the line has no "sas.".
bool sas_adapter_line_uid(const char *line, int generation, unsigned bus, unsigned dev, unsigned func, char *uid,
                          size_t cap);
// sasMutex, error-checking: made at the data source's start, destroyed at its
// stop; guards the data source's list.
void sas_mutex_create(void);
void sas_mutex_destroy(void);
int lock_sas_mutex(void);
int unlock_sas_mutex(void);
// PCI functions of class 1 (mass storage) with subclass 0 (SCSI) or 7 (SAS);
// 0, with an error line on stderr, when the PCI table has none.
int sas_count_pci_functions(void);

// 0 when the collector's SAS done file exists, else 1.
int SASdone_wait(void);
// The collector's SAS listings (/tmp/vesk-sas2.txt adapters, /tmp/vesk-sas.txt
// paths): ready once its done file exists; when one of the two is missing,
// all three files are removed and nothing is ready.
bool sas_collector_listings_ready(void);
// Removes the done file (NOT_OPENED: only it, when a listing could not be
// opened) or all three files once both listings were read.
void sas_collector_listings_done(bool not_opened);
// One line of a listing without its newline; false at the end.
bool sas_read_line(FILE *f, char *line, size_t size);
void sas_skip_lines(FILE *f, int n);
// Copies at most MAX characters of TEXT into a column, returning its length.
size_t sas_copy_cut(char *buf, size_t cap, const char *text, size_t max);

// What a data source knows of one controller, for its host-controller row.
struct sas_hba_values {
    long model, status, condition, overall_condition;
    const char *serial;
    size_t serial_max; // characters of SERIAL taken
    const char *location;
    unsigned bus, dev, func;
    const char *firmware, *bios;
};
// Fills every column of ROW (row index INDEX) from V.
void sas_fill_hba_row(ztkSasHbaTable_entry *row, unsigned index, const sas_hba_values &v);

// What a data source knows of one drive, for the columns of its drive row
// that both fill the same way.
struct sas_drive_values {
    const char *fwrev, *model, *os_name, *serial, *location, *sas_address;
    int64_t size;
    uint64_t used_reallocs;
    int64_t member, rotational_speed, media_type, wear_status;
    uint64_t power_on_hours, percent_used, remaining_hours;
    int64_t authentication, carrier_app_fw, carrier_bootloader_fw, hot_plug, type;
    uint64_t temperature;
};
// Fills those columns of ROW from V: the texts (the serial number cut to 40
// characters, the device path cleared first), the numbers, the placement
// from the location text, threshold 0.
void sas_fill_drive_row(ztkSasPhyDrvTable_entry *row, const sas_drive_values &v);

// Debug dumps of one row under "sashba:container:print" and
// "sasphydrv:container:print".
void printHbaData(const ztkSasHbaTable_entry *row);
void printDData(const ztkSasPhyDrvTable_entry *row);

// Time of the run-loop check's next drive-table load.
extern time_t trapRefreshSas;
const time_t kSasRefreshSeconds = 120;
// A forced refresh within this many seconds of the last refresh is not run:
// the list is as fresh as it would make it.
const time_t kSasForcedRefreshMinAge = 10;

#endif
