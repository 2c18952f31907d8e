// veskd's SAS data access: the library's controller list and its mutex, the
// time-gated refresh with driver dates, adapter UIDs and device paths from
// the collector's listings, the loaders of both SAS tables (drive-status
// traps included) and the SAS driver rows.
#include "sas_storelib.h"

#include "collector.h"
#include "drive_passthru.h"
#include "libztkhost/host_tables.h"
#include "mib_status.h"
#include "pci_vmw.h"
#include "swtable.h"
#include "vesk_devio.h"
#include "vesk_globals.h"
#include "vesk_trap.h"
#include "vesk_util.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

SL_CTRL_LIST_T gSasCtrlList;
int NumSasHost = 0;
int sas_first_run_from_boot = 0;
int forceRefreshSas = 0;

namespace {

pthread_mutex_t sasMutex;
pthread_mutexattr_t sasMutexAttr;
int sasInitialized = 0;
time_t timeToRefreshSas = 0;
time_t timeToUpdateDriverDate = 0;
int DiskCondition = 2;

std::string rooted(const char *abs) { return vesk_path(abs); }
bool file_exists(const char *abs) { return access(rooted(abs).c_str(), F_OK) == 0; }
void remove_file(const char *abs) { unlink(rooted(abs).c_str()); }

bool read_line(FILE *f, char *line, size_t size)
{
    if (!fgets(line, (int)size, f))
        return false;
    line[strcspn(line, "\n")] = '\0';
    return true;
}

void skip_lines(FILE *f, int n)
{
    char line[1024];
    for (int i = 0; i < n && read_line(f, line, sizeof line); i++) {
    }
}

// Copies at most MAX characters of TEXT into a column, returning its length.
size_t copy_cut(char *buf, size_t cap, const char *text, size_t max)
{
    std::string t(text, strnlen(text, max));
    return vesk_copy_column(buf, cap, t.c_str());
}

// The collector's listings, read once its done file is there; then removed.
void read_collector_listings()
{
    if (!file_exists(VESK_SAS_DONE))
        return;
    if (!file_exists(VESK_SAS2_FILE) || !file_exists(VESK_SAS_FILE)) {
        remove_file(VESK_SAS2_FILE);
        remove_file(VESK_SAS_FILE);
        remove_file(VESK_SAS_DONE);
        return;
    }
    FILE *adapters = fopen(rooted(VESK_SAS2_FILE).c_str(), "r");
    if (!adapters) {
        remove_file(VESK_SAS_DONE);
        return;
    }
    sas_read_adapter_uids(&gSasList, adapters, isVMwareESXi_5);
    FILE *paths = fopen(rooted(VESK_SAS_FILE).c_str(), "r");
    if (!paths) {
        fclose(adapters);
        remove_file(VESK_SAS_DONE);
        return;
    }
    sas_read_device_paths(&gSasList, paths);
    fclose(adapters);
    fclose(paths);
    remove_file(VESK_SAS2_FILE);
    remove_file(VESK_SAS_FILE);
    remove_file(VESK_SAS_DONE);
}

} // namespace

// ---- Listings ------------------------------------------------------------------

void sas_read_adapter_uids(SAS_HEAD *list, FILE *adapters, int generation)
{
    for (uint32_t n = 0; list->pHead && n < list->count; n++) {
        SASHBA &h = list->pHead[n];
        rewind(adapters);
        char line[1024];
        while (read_line(adapters, line, sizeof line))
            if (sas_adapter_line_uid(line, generation, h.busNumber, h.deviceNumber, h.functionNumber, h.OS_HBA_UID,
                                     sizeof h.OS_HBA_UID))
                break;
    }
}

void sas_read_device_paths(SAS_HEAD *list, FILE *paths)
{
    for (uint32_t n = 0; list->pHead && n < list->count; n++) {
        SASHBA &h = list->pHead[n];
        uint32_t seen = 0;
        for (PHYDRV *d = h.pPhyDrv; d && seen < h.driveCount; d = d->pNext, seen++) {
            rewind(paths);
            char line[1024];
            while (read_line(paths, line, sizeof line)) {
                const char *uid = strstr(line, "sas.");
                if (!uid)
                    continue;
                if (strncmp(uid, h.OS_HBA_UID, 16) != 0) {
                    skip_lines(paths, 16);
                    continue;
                }
                // <adapter>-sas.<drive address>-<device>[:...]
                const char *d1 = strchr(line, '-');
                const char *d2 = d1 ? strchr(d1 + 1, '-') : nullptr;
                std::string address = d2 && d2 - d1 - 1 > 4 ? std::string(d1 + 5, d2) : "";
                if (address.size() > 127)
                    address.resize(127);
                if (!d2 || address != d->sasAddress) {
                    skip_lines(paths, 15);
                    continue;
                }
                const char *name = d2 + 1;
                const char *colon = strchr(name, ':');
                size_t len = colon ? (size_t)(colon - name) : strcspn(name, " \t");
                std::string device(name, len < 255 ? len : 255);
                snprintf(d->OsName, sizeof d->OsName, "/vmfs/devices/disks/%s", device.c_str());
                break;
            }
        }
    }
}

// ---- List ----------------------------------------------------------------------

SAS_HEAD *getSasList(void) { return &gSasList; }
int lock_sas_mutex(void) { return pthread_mutex_lock(&sasMutex); }
int unlock_sas_mutex(void) { return pthread_mutex_unlock(&sasMutex); }

void get_sas_driver_info(SASHBA *hbas, uint32_t count)
{
    if (lock_swtbl_mutex() != 0) {
        DEBUGMSGTL(("swver:sashba", "lock_swtbl_mutex() returned ERROR.\n"));
        return;
    }
    int n = 0;
    sw_table *rows = get_software_installed_table(&n);
    for (uint32_t k = 0; rows && n > 0 && hbas && k < count; k++) {
        for (int i = 0; i < n; i++) {
            if (strcmp(rows[i].name, hbas[k].driverName) == 0) {
                vesk_strlcpy(hbas[k].driverDate, rows[i].installdate, sizeof hbas[k].driverDate);
                vesk_strlcpy(hbas[k].driverDesc, rows[i].description, sizeof hbas[k].driverDesc);
                break;
            }
        }
    }
    unlock_swtbl_mutex();
}

int sas_driver_rows(std::vector<swver_driver> *out)
{
    if (lock_sas_mutex() != 0) {
        DEBUGMSGTL(("sas:ztkHoSwVer", "lock_sas_mutex() returned ERROR.\n"));
        return -1;
    }
    const SAS_HEAD *list = getSasList();
    for (uint32_t k = 0; list->pHead && k < list->count; k++) {
        const SASHBA &h = list->pHead[k];
        out->push_back({h.driverName, h.driverVersion, h.driverDate, h.driverDesc});
    }
    unlock_sas_mutex();
    return 0;
}

void initialize_SasList(void)
{
    DEBUGMSGTL(("sashba:", "sasInitialized = %d\n", sasInitialized));
    if (!sasInitialized) {
        pthread_mutexattr_init(&sasMutexAttr);
        pthread_mutexattr_settype(&sasMutexAttr, PTHREAD_MUTEX_ERRORCHECK);
        pthread_mutex_init(&sasMutex, &sasMutexAttr);
        PCIDevice *table = nullptr;
        int count = 0, sas = 0;
        if (getPciDeviceInfo(&table, &count, 1) < 0 || !table || count <= 0) {
            fputs("ERROR! Unable to get PCI Devices Table and Count from PCI func!\n", stderr);
        } else {
            for (int i = 0; i < count; i++)
                if (table[i].subClassCode == 0 || table[i].subClassCode == 7)
                    sas++;
        }
        free(table);
        if (sas > 0) {
            memset(&gSasCtrlList, 0, sizeof gSasCtrlList);
            if (initStorLib(&gSasCtrlList) == SL_SUCCESS) {
                gSasList = {0, nullptr};
                NumSasHost = gSasCtrlList.count;
                CreateSasLists(&gSasList, (uint32_t)NumSasHost);
                sasInitialized = 1;
                sas_first_run_from_boot = 1;
            }
        }
        swver_set_driver_source(SWVER_SAS_DRIVERS, sas_driver_rows);
    }
    getSasData();
    trapRefreshSas = vesk_time(nullptr) + kSasRefreshSeconds;
}

void uninitialize_Sas(void)
{
    pthread_mutex_destroy(&sasMutex);
    pthread_mutexattr_destroy(&sasMutexAttr);
    deinitStoreLib();
    memset(&gSasCtrlList, 0, sizeof gSasCtrlList);
}

void getSasData(void)
{
    time_t now = vesk_time(nullptr);
    if (!forceRefreshSas && now < timeToRefreshSas)
        return;
    forceRefreshSas = 0;
    timeToRefreshSas = now + kSasRefreshSeconds;
    UpdateSasData(&gSasList);
    if (now >= timeToUpdateDriverDate) {
        get_sas_driver_info(gSasList.pHead, gSasList.count);
        timeToUpdateDriverDate = now + kSasRefreshSeconds;
    }
    read_collector_listings();
}

// ---- Loaders -------------------------------------------------------------------

int netsnmp_arch_sashba_container_load(netsnmp_container *container)
{
    if (lock_sas_mutex() != 0) {
        DEBUGMSGTL(("sashba:container:load", "lock_sas_mutex() returned ERROR.\n"));
        return -1;
    }
    getSasData();
    if (NumSasHost < 1) {
        unlock_sas_mutex();
        return -1;
    }
    int rc = 0;
    for (uint32_t k = 0; gSasList.pHead && k < gSasList.count; k++) {
        const SASHBA &h = gSasList.pHead[k];
        auto *row = vesk_row_find_or_create<ztkSasHbaTable_entry>(container, "sashba:container:load", k + 1);
        if (!row)
            continue;
        row->ztkSasHbaIndex = k + 1;
        row->ztkSasHbaCondition = h.Condition;
        row->ztkSasHbaOverallCondition = h.OverallCondition;
        row->ztkSasHbaStatus = h.Status;
        row->ztkSasHbaModel = h.Model;
        row->ztkSasHbaSerialNumber_len =
            copy_cut(row->ztkSasHbaSerialNumber, sizeof row->ztkSasHbaSerialNumber, h.serialNo, sizeof h.serialNo);
        row->ztkSasHbaHwLocation_len = vesk_copy_column(row->ztkSasHbaHwLocation, sizeof row->ztkSasHbaHwLocation, h.HWLocation);
        char pci[32];
        snprintf(pci, sizeof pci, "0000:%02x:%02x.%1x", h.busNumber, h.deviceNumber, h.functionNumber);
        row->ztkSasHbaPciLocation_len = vesk_copy_column(row->ztkSasHbaPciLocation, sizeof row->ztkSasHbaPciLocation, pci);
        row->ztkSasHbaFwVersion_len = vesk_copy_column(row->ztkSasHbaFwVersion, sizeof row->ztkSasHbaFwVersion, h.FWpackageVersion);
        row->ztkSasHbaBiosVersion_len = vesk_copy_column(row->ztkSasHbaBiosVersion, sizeof row->ztkSasHbaBiosVersion, h.BiosVersion);
        rc = vesk_row_commit(container, row);
        DEBUGMSGTL(("sashba:container:print", "row %u: %s %s fw %s bios %s\n", k + 1, row->ztkSasHbaPciLocation,
                    row->ztkSasHbaSerialNumber, row->ztkSasHbaFwVersion, row->ztkSasHbaBiosVersion));
    }
    unlock_sas_mutex();
    return rc;
}

long sas_get_remaining_hours(ztkSasPhyDrvTable_entry *row)
{
    uint64_t remaining = ssd_remaining_hours(&row->ztkSasPhyDrvPowerOnHours, &row->ztkSasPhyDrvSSDPercntEndrnceUsed);
    DEBUGMSGTL(("sas", "Remaining Hours calculated [%d]. \n", (int)remaining));
    return (long)remaining;
}

void load_Disk_Data(ztkSasPhyDrvTable_entry *row, PHYDRV *d)
{
    row->ztkSasPhyDrvFWRev_len = vesk_copy_column(row->ztkSasPhyDrvFWRev, sizeof row->ztkSasPhyDrvFWRev, d->fwrev);
    row->ztkSasPhyDrvModel_len = vesk_copy_column(row->ztkSasPhyDrvModel, sizeof row->ztkSasPhyDrvModel, d->model);
    memset(row->ztkSasPhyDrvOsName, 0, sizeof row->ztkSasPhyDrvOsName);
    row->ztkSasPhyDrvOsName_len = vesk_copy_column(row->ztkSasPhyDrvOsName, sizeof row->ztkSasPhyDrvOsName, d->OsName);
    row->ztkSasPhyDrvSerialNumber_len =
        copy_cut(row->ztkSasPhyDrvSerialNumber, sizeof row->ztkSasPhyDrvSerialNumber, d->serialnum, 40);
    row->ztkSasPhyDrvLocationString_len =
        vesk_copy_column(row->ztkSasPhyDrvLocationString, sizeof row->ztkSasPhyDrvLocationString, d->drvLocationStr);
    row->ztkSasPhyDrvSasAddress_len =
        vesk_copy_column(row->ztkSasPhyDrvSasAddress, sizeof row->ztkSasPhyDrvSasAddress, d->sasAddress);
    row->ztkSasPhyDrvSize = d->driveSize;
    row->ztkSasPhyDrvMediaType = d->mediaType;
    row->ztkSasPhyDrvType = d->driveType;
    row->ztkSasPhyDrvCurrTemperature = d->currTemperature;
    row->ztkSasPhyDrvAuthenticationStatus = d->AuthenticationStatus;
    row->ztkSasPhyDrvVoskCarrierAppFWRev = d->VoskCarrierAppFWVersion;
    row->ztkSasPhyDrvVoskCarrierBootldrFWRev = d->VoskCarrierBootldrFwVersion;
    row->ztkSasPhyDrvUsedReallocs = d->UsedReallocs;
    row->ztkSasPhyDrvRotationalSpeed = d->RotationalSpeed;
    row->ztkSasPhyDrvMemberLogDrv = d->MemberLogDrv;
    row->ztkSasPhyDrvHotPlug = d->HotPlug;
    row->ztkSasPhyDrvPowerOnHours = d->PowerOnHours;
    row->ztkSasPhyDrvSSDPercntEndrnceUsed = d->SSDPercentEnduranceUsed;
    row->ztkSasPhyDrvSSDWearStatus = d->SSDWearStatus;
    row->ztkSasPhyDrvSSDEstTimeRemainingHours = d->SSDEstHoursRemaining;
    row->ztkSasPhyDrvPlacement = sas_placement_from_location(d->drvLocationStr);
    row->ztkSasPhyDrvTemperatureThreshold = 0;

    int fd = d->OsName[0] ? open_disk_node(d->OsName, O_RDWR | O_NONBLOCK) : -1;
    if (fd >= 0) {
        const bool sata = row->ztkSasPhyDrvType == PI_INTERFACE_SATA;
        if (sata) {
            if (unsigned char *page = get_sata_temp(fd)) {
                row->ztkSasPhyDrvTemperatureThreshold = (uint64_t)sata_parse_mcot(page);
                free(page);
            }
        } else if (unsigned char *page = get_sas_temp(fd)) {
            row->ztkSasPhyDrvTemperatureThreshold = (uint64_t)sas_parse_mcot(page);
            free(page);
        } else {
            int t = get_unit_temp(fd);
            if (t >= 0)
                row->ztkSasPhyDrvCurrTemperature = (uint64_t)t;
        }
        if (row->ztkSasPhyDrvMediaType == 3) {
            // A failed query is "not available", never a figure: -1 widened
            // would pass every guard of the estimate.
            int hours = sata ? get_sata_pwron(fd) : get_sas_pwron(fd);
            int used = sata ? get_sata_ssd_wear(fd) : get_sas_ssd_wear(fd);
            row->ztkSasPhyDrvPowerOnHours = hours < 0 ? DRIVE_NOT_AVAILABLE : (uint64_t)hours;
            if (used < 0 || used == 255) {
                // The drive does not report its wear: unknown, the status stays.
                row->ztkSasPhyDrvSSDPercntEndrnceUsed = DRIVE_NOT_AVAILABLE;
                row->ztkSasPhyDrvSSDWearStatus = 1;
            } else {
                row->ztkSasPhyDrvSSDPercntEndrnceUsed = (uint64_t)used;
                row->ztkSasPhyDrvSSDWearStatus = drive_wear_status(used);
                if (row->ztkSasPhyDrvSSDWearStatus == 6)
                    d->Status = SAS_PD_WORN;
            }
            row->ztkSasPhyDrvSSDEstTimeRemainingHours = (uint64_t)sas_get_remaining_hours(row);
        }
        vesk_dev_close(fd);
    }
    SetPhyDrvCondition(d);
    row->ztkSasPhyDrvStatus = d->Status;
    row->ztkSasPhyDrvCondition = d->Condition;
}

int netsnmp_arch_sasphydrv_container_load(netsnmp_container *container)
{
    DEBUGMSGTL(("sasphydrv:container:load", "loading\n"));
    if (lock_sas_mutex() != 0) {
        DEBUGMSGTL(("sasphydrv:container:load", "lock_sas_mutex() returned ERROR.\n"));
        return -1;
    }
    DiskCondition = 2;
    netsnmp_container *hbas = ztkSasHbaTable_container();
    if (!hbas) {
        unlock_sas_mutex();
        return 0;
    }
    void *hrow_it = CONTAINER_FIRST(hbas);
    SASHBA *array = nullptr;
    if (hrow_it) {
        getSasData();
        array = gSasList.pHead;
    }
    for (uint32_t k = 0; hrow_it && k < gSasList.count; k++, hrow_it = CONTAINER_NEXT(hbas, hrow_it)) {
        if (!array) {
            DEBUGMSGTL(("sasphydrv:container:load", "ERROR! Matching pHbaList is NULL!\n"));
            break;
        }
        auto *hrow = static_cast<ztkSasHbaTable_entry *>(hrow_it);
        for (PHYDRV *d = array[k].pPhyDrv; d; d = d->pNext) {
            const oid key[2] = {(oid)hrow->ztkSasHbaIndex, (oid)d->Index};
            auto *row = static_cast<ztkSasPhyDrvTable_entry *>(vesk_row_find(container, key, 2));
            if (row) {
                load_Disk_Data(row, d);
            } else {
                row = vesk_row_create<ztkSasPhyDrvTable_entry>(hrow->ztkSasHbaIndex, d->Index);
                if (!row)
                    continue;
                row->ztkSasPhyDrvHbaIndex = hrow->ztkSasHbaIndex;
                row->ztkSasPhyDrvIndex = d->Index;
                if (sas_first_run_from_boot) {
                    d->OldStatus = SAS_PD_OK;
                } else {
                    d->OldStatus = 1;
                    DEBUGMSGTL(("sasphydrv:container:load", "New drive entry detected.  Initialize oldstatus to OK.\n"));
                }
                load_Disk_Data(row, d);
                if (vesk_row_commit(container, row) != 0)
                    continue;
            }
            if (d->OldStatus != row->ztkSasPhyDrvStatus) {
                SendSasTrap(ZTK_TRAP_SAS_DRIVE_STATUS, hrow, row);
                d->OldStatus = (uint8_t)row->ztkSasPhyDrvStatus;
            }
            if (row->ztkSasPhyDrvCondition > DiskCondition)
                DiskCondition = (int)row->ztkSasPhyDrvCondition;
        }
    }
    vesk_mib_set_condition(ZTK_MIB_SCSI, ZTK_HEALTH_SCSI, (unsigned char)DiskCondition);
    sas_first_run_from_boot = 0;
    unlock_sas_mutex();
    return 1;
}
