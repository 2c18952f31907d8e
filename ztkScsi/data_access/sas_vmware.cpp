// SAS data access: the agent's SAS topology list and its mutex, the
// time-gated refresh with driver dates and device nodes from the collector's
// listings, the loaders of both SAS tables, the drive-status check and trap
// 5022.
#include "sas_vmware.h"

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

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

// Set to 1 when the list is first created and back to 0 at the end of a complete drive-table load.
// It decides the OldStatus of new drive rows, and so whether they raise a trap.
int sas_first_run_from_boot = 0;

namespace {

// Shared by both table loaders and the software-version rows, which hold the SAS mutex while they
// walk it.
SAS_LL_HEAD saslist;
int sasInitialized = 0;
int NumSasHost = 0;
int DiskCondition = 2;


void get_sas_driver_date(SAS_LL_HBA *first)
{
    // The table loaders reach this with the SAS mutex held, so the lock order is SAS mutex, then
    // software-table mutex. Code that holds the second must not wait for the first.
    if (lock_swtbl_mutex() != 0) {
        DEBUGMSGTL(("swver:sashba", "lock_swtbl_mutex() returned ERROR.\n"));
        return;
    }
    int n = 0;
    sw_table *rows = get_software_installed_table(&n);
    if (rows && n > 0) {
        for (SAS_LL_HBA *h = first; h; h = h->pNext) {
            // A driver name starting with mpt2 looks for package mpt2sas, other names for mptsas;
            // both are also accepted with scsi- in front. The row's version has to contain the
            // driver's version as a substring, since a package version can carry more text. The
            // first matching row wins, and a controller without one keeps its driverDate.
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

// The device node the collector's path listing gave each drive at the last
// refresh that read one, by (HBA index, drive index, SAS address): a refresh
// without a fresh listing puts it back, since the list refresh empties it.
std::map<std::tuple<uint32_t, uint32_t, std::string>, std::string> listedNodes;

// True when a fresh path listing was read.
bool read_device_nodes()
{
    if (!sas_collector_listings_ready())
        return false;
    std::string adapters = vesk_path(VESK_SAS2_FILE), paths = vesk_path(VESK_SAS_FILE);
    if (access(adapters.c_str(), R_OK) != 0) {
        sas_collector_listings_done(true);
        return false;
    }
    // Adapter UIDs come first, because the drive matching below compares each path line with the
    // OS_HBA_UID set here.
    sas_match_adapter_uids(&saslist, adapters.c_str(), isVMwareESXi_5);
    if (access(paths.c_str(), R_OK) != 0) {
        sas_collector_listings_done(true);
        return false;
    }
    sas_match_drive_nodes(&saslist, paths.c_str());
    sas_collector_listings_done(false);
    return true;
}

void refresh_device_nodes()
{
    static const char kDisks[] = "/vmfs/devices/disks/";
    // A fresh listing rebuilds the map from the nodes just matched; without one, the remembered
    // nodes are copied back into the list. A drive that isn't in the map keeps the OsName it has.
    bool fresh = read_device_nodes();
    if (fresh)
        listedNodes.clear();
    for (SAS_LL_HBA *h = saslist.pHead; h; h = h->pNext)
        for (SAS_LL_PHYDRV *d = h->pPhyDrvHead; d; d = d->pNext) {
            // With the address in the key, a different drive that turns up at the same two indexes
            // doesn't inherit the old drive's node.
            auto key = std::make_tuple(h->Data.Index, d->Data.Index, std::string(d->Data.szSASAddress));
            if (fresh) {
                // Only nodes under this directory are remembered, so a name from another source,
                // such as /dev/sg3, is not kept as if the listing had given it. The minus 1 leaves
                // the terminator out of the prefix comparison.
                if (strncmp(d->Data.OsName, kDisks, sizeof kDisks - 1) == 0)
                    listedNodes[key] = d->Data.OsName;
                continue;
            }
            auto it = listedNodes.find(key);
            if (it != listedNodes.end())
                snprintf(d->Data.OsName, sizeof d->Data.OsName, "%s", it->second.c_str());
        }
}

} // namespace

// ---- Listings ------------------------------------------------------------------

void sas_match_adapter_uids(SAS_LL_HEAD *list, const char *adapterFile, int generation)
{
    FILE *f = fopen(adapterFile, "r");
    if (!f)
        return;
    // Each controller searches the listing from its start, so the lines may be in another order
    // than the controllers. The first line that yields a UID for the bus, device and function ends
    // the search.
    for (SAS_LL_HBA *h = list->pHead; h; h = h->pNext) {
        rewind(f);
        char line[1024];
        while (sas_read_line(f, line, sizeof line))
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
    // For each drive the listing is read again from the top until a path line fits, first by SAS
    // address and then by the serial number read from the device itself. A drive that fits no line
    // keeps its OsName.
    for (SAS_LL_HBA *h = list->pHead; h; h = h->pNext) {
        for (SAS_LL_PHYDRV *d = h->pPhyDrvHead; d; d = d->pNext) {
            rewind(f);
            char line[1024];
            while (sas_read_line(f, line, sizeof line)) {
                const char *uid = strstr(line, "sas.");
                if (!uid)
                    continue;
                // The 16 characters from "sas." onward must equal the start of this controller's
                // UID; otherwise the path belongs to another adapter.
                if (strncmp(uid, h->Data.OS_HBA_UID, 16) != 0 || strlen(h->Data.OS_HBA_UID) < 1) {
                    sas_skip_lines(f, 16);
                    continue;
                }
                const char *d1 = strchr(line, '-');
                const char *d2 = d1 ? strchr(d1 + 1, '-') : nullptr;
                // The target address starts five characters after the first dash and ends at the
                // second, so -sas.5000c500a1b2c3d4- gives 5000c500a1b2c3d4. With a gap under five
                // the start would lie beyond the end, and the string could not be built.
                if (!d1 || !d2 || d2 - d1 < 5) {
                    sas_skip_lines(f, 15);
                    continue;
                }
                std::string target(d1 + 5, d2);
                if (target.size() > 127)
                    target.resize(127);
                // The comparison with szSASAddress is case-sensitive, so the hex letters are
                // raised: 5000c500 becomes 5000C500.
                for (char &c : target)
                    if (c >= 'a' && c <= 'f')
                        c = (char)toupper((unsigned char)c);
                const char *name = d2 + 1;
                // The device name ends at a colon if the rest of the line has one, otherwise at
                // the first blank. For example, "naa.5000c5001234:" gives naa.5000c5001234.
                size_t n = strchr(name, ':') ? strcspn(name, ":") : strcspn(name, " \t");
                std::string dev(name, n < 255 ? n : 255);
                std::string node = "/vmfs/devices/disks/" + dev;
                if (target == d->Data.szSASAddress) {
                    snprintf(d->Data.OsName, sizeof d->Data.OsName, "%s", node.c_str());
                    break;
                }
                char serial[64];
                // Fallback when the address differs: the device's own serial number decides. The
                // name must first be a single path component, because a slash or a double dot
                // could lead the open out of the disks directory.
                if (!dev.empty() && dev.find('/') == std::string::npos && dev != "." && dev != ".." &&
                    get_unit_sn(node.c_str(), serial, sizeof serial) == 0) {
                    // Trailing padding would make the exact comparison with the stored serial
                    // number fail.
                    RemoveTrailingBlanks(serial);
                    if (strcmp(serial, d->Data.SerialNumber) == 0) {
                        snprintf(d->Data.OsName, sizeof d->Data.OsName, "%s", node.c_str());
                        break;
                    }
                }
                sas_skip_lines(f, 15);
            }
        }
    }
    fclose(f);
}

// ---- List ----------------------------------------------------------------------

SAS_LL_HEAD *getSasList(void) { return &saslist; }

int sas_swver_drivers(std::vector<swver_driver> *out)
{
    // Rows are appended, so what OUT already holds stays. If the lock can't be taken, OUT is
    // unchanged and the result is -1.
    if (lock_sas_mutex() != 0) {
        DEBUGMSGTL(("sas:ztkHoSwVer", "lock_sas_mutex() returned ERROR.\n"));
        return -1;
    }
    for (const SAS_LL_HBA *h = getSasList()->pHead; h; h = h->pNext)
        out->push_back({swver_field(h->Data.driverName), swver_field(h->Data.driverVersion),
                        swver_field(h->Data.driverDate), swver_field(h->Data.driverDesc)});
    unlock_sas_mutex();
    return 0;
}

void initialize_SasList(void)
{
    // The mutex, the controller count and the list are set up once; later calls just refresh. The
    // count has to be known before CreateSasLists, which takes it as an argument.
    if (!sasInitialized) {
        sas_mutex_create();
        NumSasHost = sas_count_pci_functions();
        CreateSasLists(&saslist, NumSasHost);
        sasInitialized = 1;
        sas_first_run_from_boot = 1;
    }
    getSasData();
    trapRefreshSas = vesk_time(nullptr) + kSasRefreshSeconds;
}

void uninitialize_Sas(void)
{
    sas_mutex_destroy();
}

void getSasData(void)
{
    bool driver_dates = false;
    // Calls made before the refresh is due return here and leave the list as it was, so the
    // loaders can call this each time.
    if (!sas_refresh_due(&driver_dates))
        return;
    // The list update has to come first: the driver dates and device nodes are written into its
    // entries, and the update empties the nodes.
    UpdateSasData(&saslist);
    if (driver_dates)
        get_sas_driver_date(saslist.pHead);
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
    // With no SAS controllers the load reports -1, the same result as a failed lock.
    if (NumSasHost <= 0) {
        unlock_sas_mutex();
        return -1;
    }
    unsigned n = 1;
    // Rows are numbered from 1 in list order, and the number advances only once a row has been
    // made, so the indexes have no gaps. The drive loader pairs these rows with the list by
    // position and depends on that order.
    for (SAS_LL_HBA *h = saslist.pHead; h; h = h->pNext) {
        auto *row = vesk_row_find_or_create<ztkSasHbaTable_entry>(container, "sashba:container:load", n);
        if (!row)
            continue;
        const ZTK_SAS_HBA &d = h->Data;
        sas_fill_hba_row(row, n, {d.Model, d.Status, d.Condition, d.OverallCondition, d.SerialNumber, 80, d.HWLocation,
                                  d.bus, d.dev, d.func, d.FirmwareVersion, d.BIOSVersion});
        printHbaData(row);
        vesk_row_commit(container, row);
        n++;
    }
    unlock_sas_mutex();
    return 0;
}

void load_Disk_Data(ztkSasPhyDrvTable_entry *row, const ZTK_SAS_PHYSICAL *d)
{
    sas_fill_drive_row(row, {d->FWRev, d->Model, d->OsName, d->SerialNumber, d->LocationString, d->szSASAddress,
                             d->Capacity, d->UsedReallocs, d->MemberLogDrv, d->RotationalSpeed, d->phyDrvMediaType,
                             d->phyDrvSSDWearStatus, d->phyDrvPowerOnHours, d->phyDrvSSDPercentEnduranceUsed,
                             d->phyDrvSSDEstHoursRemaining, d->phyDrvAuthenticationStatus,
                             d->phyDrvVoskCarrierAppFWVersion, d->phyDrvVoskCarrierBootldrFwVersion, d->HotPlug,
                             d->bDrvType, 0});
    // Temperatures are read live from the device. Without a node, or if it can't be opened, the
    // row keeps what sas_fill_drive_row left there.
    if (d->OsName[0]) {
        int fd = open_disk_node(d->OsName, O_RDWR | O_NONBLOCK);
        if (fd >= 0) {
            if (d->bDrvType == 3) {
                if (unsigned char *page = get_sata_temp(fd)) {
                    // Readings of zero or less are stored as 0, because a negative value cast to
                    // the unsigned column would become a huge number. The page belongs to this
                    // function and is freed after parsing.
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
                // Last resort for a drive of another type that returned no SAS temperature page.
                // It gives a current temperature only, so the threshold stays as it was.
                int t = get_unit_temp(fd);
                if (t >= 0)
                    row->ztkSasPhyDrvCurrTemperature = (uint64_t)t;
            }
            vesk_dev_close(fd);
        }
    }
    // The drive loader compares this column with OldStatus right after this function returns, so
    // it has to be set here.
    row->ztkSasPhyDrvStatus = d->Status;
    row->ztkSasPhyDrvCondition = d->Condition;
    row->ztkSasPhyDrvSsBoxModel_len = vesk_copy_column(row->ztkSasPhyDrvSsBoxModel, sizeof row->ztkSasPhyDrvSsBoxModel, d->ztkSSboxModel);
    row->ztkSasPhyDrvSsBoxSerialNumber_len =
        sas_copy_cut(row->ztkSasPhyDrvSsBoxSerialNumber, sizeof row->ztkSasPhyDrvSsBoxSerialNumber, d->ztkSSboxSerialNumber,
                 sizeof d->ztkSSboxSerialNumber);
    row->ztkSasPhyDrvSsBoxFwRev_len = sas_copy_cut(row->ztkSasPhyDrvSsBoxFwRev, sizeof row->ztkSasPhyDrvSsBoxFwRev,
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
    // Starts again at 2 on each load, so the reported condition can drop once a drive has
    // recovered.
    DiskCondition = 2;
    // The results differ by case: -1 for a failed lock, 0 when there is no controller table, 1
    // after a complete pass.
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
    // Table rows and list controllers are walked in step, the first row with the first controller
    // and so on. If the list ends first, the remaining rows get no drives.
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
                // Saved before load_Disk_Data overwrites the status; the trap test below needs
                // both values.
                row->OldStatus = row->ztkSasPhyDrvStatus;
            } else {
                row = vesk_row_create<ztkSasPhyDrvTable_entry>(hrow->ztkSasHbaIndex, d->Data.Index);
                if (!row)
                    continue;
                // A new row has no earlier status, so one is assumed. A drive with status 2 found
                // in the first run equals its OldStatus of 2 and sends no trap; found later it is
                // compared with 1, and the trap goes out.
                row->OldStatus = sas_first_run_from_boot ? 2 : 1;
            }
            row->ztkSasPhyDrvHbaIndex = hrow->ztkSasHbaIndex;
            row->ztkSasPhyDrvIndex = d->Data.Index;
            load_Disk_Data(row, &d->Data);
            printDData(row);
            // An existing row is already in the container, so just new ones are committed. If that
            // fails, the row is not used further: no trap, and no effect on the condition.
            if (created && vesk_row_commit(container, row) != 0)
                continue;
            if (row->OldStatus != row->ztkSasPhyDrvStatus)
                SendSasTrap(ZTK_TRAP_SAS_DRIVE_STATUS, hrow, row);
            // Keeps the highest value seen: drives with conditions 2, 3 and 2 give 3.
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
