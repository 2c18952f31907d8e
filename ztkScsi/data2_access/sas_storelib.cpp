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
#include <unistd.h>

SL_CTRL_LIST_T gSasCtrlList;
int NumSasHost = 0;
// 1 from library start until the first drive table load finishes, so that the drives found at boot
// are not taken for new ones.
int sas_first_run_from_boot = 0;

namespace {

// Stays 0 when no controller function is found or the library does not start, so a later
// initialize_SasList tries again.
int sasInitialized = 0;
int DiskCondition = 2;

// The collector's listings, read once its done file is there; then removed.
void read_collector_listings()
{
    if (!sas_collector_listings_ready())
        return;
    FILE *adapters = fopen(vesk_path(VESK_SAS2_FILE).c_str(), "r");
    if (!adapters) {
        sas_collector_listings_done(true);
        return;
    }
    // The adapter listing goes first because the device paths are matched against the OS_HBA_UID
    // it fills in.
    sas_read_adapter_uids(&gSasList, adapters, isVMwareESXi_5);
    fclose(adapters);
    FILE *paths = fopen(vesk_path(VESK_SAS_FILE).c_str(), "r");
    if (!paths) {
        sas_collector_listings_done(true);
        return;
    }
    sas_read_device_paths(&gSasList, paths);
    fclose(paths);
    sas_collector_listings_done(false);
}

} // namespace

// ---- Listings ------------------------------------------------------------------

void sas_read_adapter_uids(SAS_HEAD *list, FILE *adapters, int generation)
{
    for (uint32_t n = 0; list->pHead && n < list->count; n++) {
        SASHBA &h = list->pHead[n];
        // The file is read from its start for each controller, so its lines need not follow the
        // order of the list.
        rewind(adapters);
        char line[1024];
        while (sas_read_line(adapters, line, sizeof line))
            if (sas_adapter_line_uid(line, generation, h.busNumber, h.deviceNumber, h.functionNumber, h.OS_HBA_UID,
                                     sizeof h.OS_HBA_UID))
                break;
    }
}

// Finds the device node of each drive by searching the listing for a line with the controller's
// UID and the drive's SAS address. A drive without such a line keeps the OsName it had.
void sas_read_device_paths(SAS_HEAD *list, FILE *paths)
{
    for (uint32_t n = 0; list->pHead && n < list->count; n++) {
        SASHBA &h = list->pHead[n];
        uint32_t seen = 0;
        for (PHYDRV *d = h.pPhyDrv; d && seen < h.driveCount; d = d->pNext, seen++) {
            rewind(paths);
            char line[1024];
            while (sas_read_line(paths, line, sizeof line)) {
                const char *uid = strstr(line, "sas.");
                if (!uid)
                    continue;
                // The 16 characters compared include the leading "sas." itself, so OS_HBA_UID has
                // to begin with it too.
                if (strncmp(uid, h.OS_HBA_UID, 16) != 0) {
                    sas_skip_lines(paths, 16);
                    continue;
                }
                // <adapter>-sas.<drive address>-<device>[:...]
                const char *d1 = strchr(line, '-');
                const char *d2 = d1 ? strchr(d1 + 1, '-') : nullptr;
                // The text between the first two dashes must be longer than its four-character
                // prefix. In a line such as sas.12-sas.50-dev:1 the address is 50 and the device
                // name, which ends at the colon, is dev.
                std::string address = d2 && d2 - d1 - 1 > 4 ? std::string(d1 + 5, d2) : "";
                if (address.size() > 127)
                    address.resize(127);
                if (!d2 || address != d->sasAddress) {
                    sas_skip_lines(paths, 15);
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

// Copies date and description from the first installed-software row whose name equals the driver
// name; with no match the old texts stay. Table loads arrive here holding the SAS mutex, so the
// order is that mutex first and the software table's second; the reverse order elsewhere could
// deadlock.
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

int sas_swver_drivers(std::vector<swver_driver> *out)
{
    if (lock_sas_mutex() != 0) {
        DEBUGMSGTL(("sas:ztkHoSwVer", "lock_sas_mutex() returned ERROR.\n"));
        return -1;
    }
    const SAS_HEAD *list = getSasList();
    for (uint32_t k = 0; list->pHead && k < list->count; k++) {
        const SASHBA &h = list->pHead[k];
        out->push_back({swver_field(h.driverName), swver_field(h.driverVersion), swver_field(h.driverDate),
                        swver_field(h.driverDesc)});
    }
    unlock_sas_mutex();
    return 0;
}

void initialize_SasList(void)
{
    DEBUGMSGTL(("sashba:", "sasInitialized = %d\n", sasInitialized));
    if (!sasInitialized) {
        sas_mutex_create();
        if (sas_count_pci_functions() > 0) {
            memset(&gSasCtrlList, 0, sizeof gSasCtrlList);
            if (initStorLib(&gSasCtrlList) == SL_SUCCESS) {
                // CreateSasLists refuses a list that already has records, so it is given an empty
                // one.
                gSasList = {0, nullptr};
                NumSasHost = gSasCtrlList.count;
                CreateSasLists(&gSasList, (uint32_t)NumSasHost);
                sasInitialized = 1;
                sas_first_run_from_boot = 1;
            }
        }
    }
    getSasData();
    trapRefreshSas = vesk_time(nullptr) + kSasRefreshSeconds;
}

void uninitialize_Sas(void)
{
    sas_mutex_destroy();
    deinitStoreLib();
    memset(&gSasCtrlList, 0, sizeof gSasCtrlList);
}

void getSasData(void)
{
    bool driver_dates = false;
    if (!sas_refresh_due(&driver_dates))
        return;
    // Driver dates are looked up by the driverName read here, and the listings are matched by the
    // PCI numbers and SAS addresses it fills in, so this step has to come first.
    UpdateSasData(&gSasList);
    if (driver_dates)
        get_sas_driver_info(gSasList.pHead, gSasList.count);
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
        sas_fill_hba_row(row, k + 1, {h.Model, h.Status, h.Condition, h.OverallCondition, h.serialNo, sizeof h.serialNo,
                                      h.HWLocation, h.busNumber, h.deviceNumber, h.functionNumber, h.FWpackageVersion,
                                      h.BiosVersion});
        printHbaData(row);
        rc = vesk_row_commit(container, row);
    }
    unlock_sas_mutex();
    return rc;
}

// Reads both figures from the row, so they must be stored there before the call.
long sas_get_remaining_hours(ztkSasPhyDrvTable_entry *row)
{
    uint64_t remaining = ssd_remaining_hours(&row->ztkSasPhyDrvPowerOnHours, &row->ztkSasPhyDrvSSDPercntEndrnceUsed);
    DEBUGMSGTL(("sas", "Remaining Hours calculated [%d]. \n", (int)remaining));
    return (long)remaining;
}

// Fills the row from the drive record, then asks the device itself for temperatures and, on solid
// state drives, for wear. The record's status may change on the way, so status and condition are
// written to the row last.
void load_Disk_Data(ztkSasPhyDrvTable_entry *row, PHYDRV *d)
{
    sas_fill_drive_row(row, {d->fwrev, d->model, d->OsName, d->serialnum, d->drvLocationStr, d->sasAddress,
                             d->driveSize, d->UsedReallocs, d->MemberLogDrv, d->RotationalSpeed, d->mediaType,
                             d->SSDWearStatus, d->PowerOnHours, d->SSDPercentEnduranceUsed, d->SSDEstHoursRemaining,
                             d->AuthenticationStatus, d->VoskCarrierAppFWVersion, d->VoskCarrierBootldrFwVersion,
                             d->HotPlug, d->driveType, d->currTemperature});

    // A drive with no known device path, or one that cannot be opened, keeps the figures copied
    // from its record.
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
            // Only reached for a drive that is not SATA and returned no page; this gives a current
            // temperature and leaves the threshold alone.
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
                // Status 10 makes SetPhyDrvCondition below give condition 3. A model refresh that
                // meets the drive sets its status afresh, so the wear has to be found again after
                // it.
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

// Walks the controller rows and the controller records side by side, updates or creates the drive
// rows, sends a trap when a status has changed and publishes the worst condition. The mutex is
// held throughout.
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
        // A refresh can free drive records, so it has to happen before any drive pointer is taken.
        getSasData();
        array = gSasList.pHead;
    }
    // The k-th controller row is paired with the k-th record by position alone, which relies on
    // the container returning its rows in index order.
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
                // At boot a healthy drive (2) matches its old status and sends nothing. A drive
                // that appears later starts from 1, so even a healthy one differs and sends a
                // trap.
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
            // A drive going from 2 to 6 sends one trap; the stored status then equals the row's,
            // so the next load is silent if nothing changes.
            if (d->OldStatus != row->ztkSasPhyDrvStatus) {
                SendSasTrap(ZTK_TRAP_SAS_DRIVE_STATUS, hrow, row);
                d->OldStatus = (uint8_t)row->ztkSasPhyDrvStatus;
            }
            // DiskCondition starts at 2, so conditions 1 and 2 do not change it and only 3 or 4
            // raise it.
            if (row->ztkSasPhyDrvCondition > DiskCondition)
                DiskCondition = (int)row->ztkSasPhyDrvCondition;
        }
    }
    vesk_mib_set_condition(ZTK_MIB_SCSI, ZTK_HEALTH_SCSI, (unsigned char)DiskCondition);
    // Cleared only here, so a load that returned early still leaves the next one to count as the
    // first.
    sas_first_run_from_boot = 0;
    unlock_sas_mutex();
    return 1;
}
