// SAS data access: the agent's SAS topology list and its mutex, the
// time-gated refresh with driver dates and device nodes from the collector's
// listings, the loaders of both SAS tables, the drive-status check and trap
// 5022.
#include "sas_vmware.h"

#include "collector.h"
#include "drive_passthru.h"
#include "mib_status.h"
#include "pci_vmw.h"
#include "swtable.h"
#include "vesk_devio.h"
#include "vesk_globals.h"
#include "vesk_trap.h"
#include "vesk_util.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

int sas_first_run_from_boot = 0;
int forceRefreshSas = 0;

namespace {

SAS_LL_HEAD saslist;
pthread_mutex_t sasMutex;
pthread_mutexattr_t sasMutexAttr;
int sasInitialized = 0;
int NumSasHost = 0;
time_t timeToRefreshSas = 0;
time_t timeToUpdateDriverDate = 0;
int DiskCondition = 2;


std::string rooted(const char *abs) { return vesk_path(abs); }
bool file_exists(const char *abs) { return access(rooted(abs).c_str(), F_OK) == 0; }
void remove_file(const char *abs) { unlink(rooted(abs).c_str()); }

// Copies at most MAX characters of TEXT into a column, returning its length.
size_t copy_cut(char *buf, size_t cap, const char *text, size_t max)
{
    std::string t(text, strnlen(text, max));
    return vesk_copy_column(buf, cap, t.c_str());
}

void get_sas_driver_date(SAS_LL_HBA *first)
{
    if (lock_swtbl_mutex() != 0) {
        DEBUGMSGTL(("swver:sashba", "lock_swtbl_mutex() returned ERROR.\n"));
        return;
    }
    int n = 0;
    sw_table *rows = get_software_installed_table(&n);
    if (rows && n > 0) {
        for (SAS_LL_HBA *h = first; h; h = h->pNext) {
            const char *pkg = strncmp(h->Data.driverName, "mpt2", 4) == 0 ? "mpt2sas" : "mptsas";
            std::string alt = std::string("scsi-") + pkg;
            for (int i = 0; i < n; i++) {
                if ((strcmp(rows[i].name, pkg) == 0 || alt == rows[i].name) &&
                    strstr(rows[i].version, h->Data.driverVersion)) {
                    snprintf(h->Data.driverDate, sizeof h->Data.driverDate, "%s", rows[i].installdate);
                    break;
                }
            }
        }
    }
    unlock_swtbl_mutex();
}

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

void refresh_device_nodes()
{
    if (!file_exists(VESK_SAS_DONE))
        return;
    if (!file_exists(VESK_SAS2_FILE) || !file_exists(VESK_SAS_FILE)) {
        remove_file(VESK_SAS2_FILE);
        remove_file(VESK_SAS_FILE);
        remove_file(VESK_SAS_DONE);
        return;
    }
    std::string adapters = rooted(VESK_SAS2_FILE), paths = rooted(VESK_SAS_FILE);
    FILE *f = fopen(adapters.c_str(), "r");
    if (!f) {
        remove_file(VESK_SAS_DONE);
        return;
    }
    fclose(f);
    sas_match_adapter_uids(&saslist, adapters.c_str(), isVMwareESXi_5);
    f = fopen(paths.c_str(), "r");
    if (!f) {
        remove_file(VESK_SAS_DONE);
        return;
    }
    fclose(f);
    sas_match_drive_nodes(&saslist, paths.c_str());
    remove_file(VESK_SAS2_FILE);
    remove_file(VESK_SAS_FILE);
    remove_file(VESK_SAS_DONE);
}

} // namespace

// ---- Listings ------------------------------------------------------------------

void sas_match_adapter_uids(SAS_LL_HEAD *list, const char *adapterFile, int generation)
{
    FILE *f = fopen(adapterFile, "r");
    if (!f)
        return;
    for (SAS_LL_HBA *h = list->pHead; h; h = h->pNext) {
        rewind(f);
        char line[1024];
        while (read_line(f, line, sizeof line))
            if (sas_adapter_line_uid(line, generation, h->Data.bus, h->Data.dev, h->Data.func, h->Data.OS_HBA_UID,
                                     sizeof h->Data.OS_HBA_UID))
                break;
    }
    fclose(f);
}

void sas_match_drive_nodes(SAS_LL_HEAD *list, const char *pathFile)
{
    FILE *f = fopen(pathFile, "r");
    if (!f)
        return;
    for (SAS_LL_HBA *h = list->pHead; h; h = h->pNext) {
        for (SAS_LL_PHYDRV *d = h->pPhyDrvHead; d; d = d->pNext) {
            rewind(f);
            char line[1024];
            while (read_line(f, line, sizeof line)) {
                const char *uid = strstr(line, "sas.");
                if (!uid)
                    continue;
                if (strncmp(uid, h->Data.OS_HBA_UID, 16) != 0 || strlen(h->Data.OS_HBA_UID) < 1) {
                    skip_lines(f, 16);
                    continue;
                }
                const char *d1 = strchr(line, '-');
                const char *d2 = d1 ? strchr(d1 + 1, '-') : nullptr;
                if (!d1 || !d2 || d2 - d1 < 5) {
                    skip_lines(f, 15);
                    continue;
                }
                std::string target(d1 + 5, d2);
                if (target.size() > 127)
                    target.resize(127);
                for (char &c : target)
                    if (c >= 'a' && c <= 'f')
                        c = (char)toupper((unsigned char)c);
                const char *name = d2 + 1;
                size_t n = strchr(name, ':') ? strcspn(name, ":") : strcspn(name, " \t");
                std::string dev(name, n < 255 ? n : 255);
                std::string node = "/vmfs/devices/disks/" + dev;
                if (target == d->Data.szSASAddress) {
                    snprintf(d->Data.OsName, sizeof d->Data.OsName, "%s", node.c_str());
                    break;
                }
                char serial[64];
                if (!dev.empty() && dev.find('/') == std::string::npos && dev != "." && dev != ".." &&
                    get_unit_sn(node.c_str(), serial, sizeof serial) == 0) {
                    RemoveTrailingBlanks(serial);
                    if (strcmp(serial, d->Data.SerialNumber) == 0) {
                        snprintf(d->Data.OsName, sizeof d->Data.OsName, "%s", node.c_str());
                        break;
                    }
                }
                skip_lines(f, 15);
            }
        }
    }
    fclose(f);
}

// ---- List ----------------------------------------------------------------------

SAS_LL_HEAD *getSasList(void) { return &saslist; }
int lock_sas_mutex(void) { return pthread_mutex_lock(&sasMutex); }
int unlock_sas_mutex(void) { return pthread_mutex_unlock(&sasMutex); }

void initialize_SasList(void)
{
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
        NumSasHost = sas;
        CreateSasLists(&saslist, NumSasHost);
        sasInitialized = 1;
        sas_first_run_from_boot = 1;
    }
    getSasData();
    trapRefreshSas = vesk_time(nullptr) + kSasRefreshSeconds;
}

void uninitialize_Sas(void)
{
    pthread_mutex_destroy(&sasMutex);
    pthread_mutexattr_destroy(&sasMutexAttr);
}

void getSasData(void)
{
    time_t now = vesk_time(nullptr);
    if (!forceRefreshSas && now < timeToRefreshSas)
        return;
    forceRefreshSas = 0;
    timeToRefreshSas = now + kSasRefreshSeconds;
    UpdateSasData(&saslist);
    if (now >= timeToUpdateDriverDate) {
        get_sas_driver_date(saslist.pHead);
        timeToUpdateDriverDate = now + kSasRefreshSeconds;
    }
    refresh_device_nodes();
}

// ---- Loaders -------------------------------------------------------------------

int netsnmp_arch_sashba_container_load(netsnmp_container *container)
{
    if (lock_sas_mutex() != 0) {
        DEBUGMSGTL(("sashba:container:load", "lock_sas_mutex() returned ERROR.\n"));
        return -1;
    }
    getSasData();
    if (NumSasHost <= 0) {
        unlock_sas_mutex();
        return -1;
    }
    unsigned n = 1;
    for (SAS_LL_HBA *h = saslist.pHead; h; h = h->pNext) {
        auto *row = vesk_row_find_or_create<ztkSasHbaTable_entry>(container, "sashba:container:load", n);
        if (!row)
            continue;
        const ZTK_SAS_HBA &d = h->Data;
        row->ztkSasHbaIndex = n;
        row->ztkSasHbaCondition = d.Condition;
        row->ztkSasHbaOverallCondition = d.OverallCondition;
        row->ztkSasHbaStatus = d.Status;
        row->ztkSasHbaModel = d.Model;
        row->ztkSasHbaSerialNumber_len =
            copy_cut(row->ztkSasHbaSerialNumber, sizeof row->ztkSasHbaSerialNumber, d.SerialNumber, 80);
        row->ztkSasHbaHwLocation_len = vesk_copy_column(row->ztkSasHbaHwLocation, sizeof row->ztkSasHbaHwLocation, d.HWLocation);
        char pci[32];
        snprintf(pci, sizeof pci, "0000:%02x:%02x.%1x", d.bus, d.dev, d.func);
        row->ztkSasHbaPciLocation_len = vesk_copy_column(row->ztkSasHbaPciLocation, sizeof row->ztkSasHbaPciLocation, pci);
        row->ztkSasHbaFwVersion_len = vesk_copy_column(row->ztkSasHbaFwVersion, sizeof row->ztkSasHbaFwVersion, d.FirmwareVersion);
        row->ztkSasHbaBiosVersion_len = vesk_copy_column(row->ztkSasHbaBiosVersion, sizeof row->ztkSasHbaBiosVersion, d.BIOSVersion);
        vesk_row_commit(container, row);
        n++;
    }
    unlock_sas_mutex();
    return 0;
}

void load_Disk_Data(ztkSasPhyDrvTable_entry *row, const ZTK_SAS_PHYSICAL *d)
{
    row->ztkSasPhyDrvFWRev_len = vesk_copy_column(row->ztkSasPhyDrvFWRev, sizeof row->ztkSasPhyDrvFWRev, d->FWRev);
    row->ztkSasPhyDrvModel_len = vesk_copy_column(row->ztkSasPhyDrvModel, sizeof row->ztkSasPhyDrvModel, d->Model);
    memset(row->ztkSasPhyDrvOsName, 0, sizeof row->ztkSasPhyDrvOsName);
    row->ztkSasPhyDrvOsName_len = vesk_copy_column(row->ztkSasPhyDrvOsName, sizeof row->ztkSasPhyDrvOsName, d->OsName);
    row->ztkSasPhyDrvSerialNumber_len =
        copy_cut(row->ztkSasPhyDrvSerialNumber, sizeof row->ztkSasPhyDrvSerialNumber, d->SerialNumber, 40);
    row->ztkSasPhyDrvLocationString_len =
        vesk_copy_column(row->ztkSasPhyDrvLocationString, sizeof row->ztkSasPhyDrvLocationString, d->LocationString);
    row->ztkSasPhyDrvSasAddress_len =
        vesk_copy_column(row->ztkSasPhyDrvSasAddress, sizeof row->ztkSasPhyDrvSasAddress, d->szSASAddress);
    row->ztkSasPhyDrvSize = d->Capacity;
    row->ztkSasPhyDrvUsedReallocs = d->UsedReallocs;
    row->ztkSasPhyDrvMemberLogDrv = d->MemberLogDrv;
    row->ztkSasPhyDrvRotationalSpeed = d->RotationalSpeed;
    row->ztkSasPhyDrvMediaType = d->phyDrvMediaType;
    row->ztkSasPhyDrvSSDWearStatus = d->phyDrvSSDWearStatus;
    row->ztkSasPhyDrvPowerOnHours = d->phyDrvPowerOnHours;
    row->ztkSasPhyDrvSSDPercntEndrnceUsed = d->phyDrvSSDPercentEnduranceUsed;
    row->ztkSasPhyDrvSSDEstTimeRemainingHours = d->phyDrvSSDEstHoursRemaining;
    row->ztkSasPhyDrvAuthenticationStatus = d->phyDrvAuthenticationStatus;
    row->ztkSasPhyDrvVoskCarrierAppFWRev = d->phyDrvVoskCarrierAppFWVersion;
    row->ztkSasPhyDrvVoskCarrierBootldrFWRev = d->phyDrvVoskCarrierBootldrFwVersion;
    row->ztkSasPhyDrvPlacement = sas_placement_from_location(d->LocationString);
    row->ztkSasPhyDrvCurrTemperature = 0;
    row->ztkSasPhyDrvTemperatureThreshold = 0;
    row->ztkSasPhyDrvHotPlug = d->HotPlug;
    row->ztkSasPhyDrvType = d->bDrvType;
    if (d->OsName[0]) {
        int fd = open_disk_node(d->OsName, O_RDWR | O_NONBLOCK);
        if (fd >= 0) {
            if (d->bDrvType == 3) {
                if (unsigned char *page = get_sata_temp(fd)) {
                    int cur = sata_parse_current(page), max = sata_parse_mcot(page);
                    row->ztkSasPhyDrvCurrTemperature = cur > 0 ? (uint64_t)cur : 0;
                    row->ztkSasPhyDrvTemperatureThreshold = max > 0 ? (uint64_t)max : 0;
                    free(page);
                }
            } else if (unsigned char *page = get_sas_temp(fd)) {
                int cur = sas_parse_current(page), max = sas_parse_mcot(page);
                row->ztkSasPhyDrvCurrTemperature = cur > 0 ? (uint64_t)cur : 0;
                row->ztkSasPhyDrvTemperatureThreshold = max > 0 ? (uint64_t)max : 0;
                free(page);
            } else {
                int t = get_unit_temp(fd);
                if (t >= 0)
                    row->ztkSasPhyDrvCurrTemperature = (uint64_t)t;
            }
            vesk_dev_close(fd);
        }
    }
    row->ztkSasPhyDrvStatus = d->Status;
    row->ztkSasPhyDrvCondition = d->Condition;
    row->ztkSasPhyDrvSsBoxModel_len = vesk_copy_column(row->ztkSasPhyDrvSsBoxModel, sizeof row->ztkSasPhyDrvSsBoxModel, d->ztkSSboxModel);
    row->ztkSasPhyDrvSsBoxSerialNumber_len =
        copy_cut(row->ztkSasPhyDrvSsBoxSerialNumber, sizeof row->ztkSasPhyDrvSsBoxSerialNumber, d->ztkSSboxSerialNumber,
                 sizeof d->ztkSSboxSerialNumber);
    row->ztkSasPhyDrvSsBoxFwRev_len = copy_cut(row->ztkSasPhyDrvSsBoxFwRev, sizeof row->ztkSasPhyDrvSsBoxFwRev,
                                               d->ztkSSboxFWRev, sizeof d->ztkSSboxFWRev);
    row->ztkSasPhyDrvSsBoxVendor_len =
        vesk_copy_column(row->ztkSasPhyDrvSsBoxVendor, sizeof row->ztkSasPhyDrvSsBoxVendor, d->ztkSSboxVendor);
}

int netsnmp_arch_sasphydrv_container_load(netsnmp_container *container)
{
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
    // The container is kept in index order.
    std::vector<ztkSasHbaTable_entry *> hbaRows;
    for (void *r = CONTAINER_FIRST(hbas); r; r = CONTAINER_NEXT(hbas, r))
        hbaRows.push_back(static_cast<ztkSasHbaTable_entry *>(r));
    if (!hbaRows.empty())
        getSasData();
    SAS_LL_HBA *h = saslist.pHead;
    for (ztkSasHbaTable_entry *hrow : hbaRows) {
        if (!h) {
            DEBUGMSGTL(("sasphydrv:container:load", "ERROR! Matching pHbaList is NULL!\n"));
            break;
        }
        for (SAS_LL_PHYDRV *d = h->pPhyDrvHead; d; d = d->pNext) {
            oid values[2] = {(oid)hrow->ztkSasHbaIndex, (oid)d->Data.Index};
            auto *row = static_cast<ztkSasPhyDrvTable_entry *>(vesk_row_find(container, values, 2));
            bool created = !row;
            if (row) {
                row->OldStatus = row->ztkSasPhyDrvStatus;
            } else {
                row = vesk_row_create<ztkSasPhyDrvTable_entry>(hrow->ztkSasHbaIndex, d->Data.Index);
                if (!row)
                    continue;
                row->OldStatus = sas_first_run_from_boot ? 2 : 1;
            }
            row->ztkSasPhyDrvHbaIndex = hrow->ztkSasHbaIndex;
            row->ztkSasPhyDrvIndex = d->Data.Index;
            load_Disk_Data(row, &d->Data);
            if (created && vesk_row_commit(container, row) != 0)
                continue;
            if (row->OldStatus != row->ztkSasPhyDrvStatus)
                SendSasTrap(ZTK_TRAP_SAS_DRIVE_STATUS, hrow, row);
            if (row->ztkSasPhyDrvCondition > DiskCondition)
                DiskCondition = (int)row->ztkSasPhyDrvCondition;
        }
        h = h->pNext;
    }
    vesk_mib_set_condition(ZTK_MIB_SCSI, ZTK_HEALTH_SCSI, (unsigned char)DiskCondition);
    sas_first_run_from_boot = 0;
    unlock_sas_mutex();
    return 1;
}
