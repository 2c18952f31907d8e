// SCSI/SAS MIB module: the scalar group at 232.5.1 and the two SAS tables.
#include "ztkScsi.h"

#include "collector.h"
#include "libztkhost/host_tables.h"
#include "mib_status.h"
#include "pci_vmw.h"
#include "vesk_trap.h"
#include "vesk_util.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <pthread.h>
#include <unistd.h>

namespace {

// Used both for the scalar answers in ztkScsi_value and for vesk_mib_set_revision in init_ztkScsi,
// so the two places cannot report different revisions.
const unsigned char kRevMajor = 1, kRevMinor = 43;

// Answers a GET on the scalar group; ztkScsi_def points here, and the shared helper picks the
// value from the object number.
bool ztkScsi_value(unsigned object, long *value)
{
    return vesk_mib_revision_value(object, kRevMajor, kRevMinor, ZTK_HEALTH_SCSI, value);
}

const oid ztkScsiMib_oid[] = {1, 3, 6, 1, 4, 1, 232, 5, 1};
const vesk_scalar_def ztkScsi_def = {"ztkScsi", ztkScsiMib_oid, OID_LENGTH(ztkScsiMib_oid), 1, 3, ztkScsi_value,
                                     "ztkScsi_handlery", "ztkScsi_handler"};

// Both loaders belong to the data source linked into the program; these wrappers let the table
// definitions below stay the same for either one.
int hba_load(netsnmp_container *c) { return netsnmp_arch_sashba_container_load(c); }
int drv_load(netsnmp_container *c) { return netsnmp_arch_sasphydrv_container_load(c); }

#define HBA ztkSasHbaTable_entry
// Each entry ties a MIB column number to a field of the row struct; text columns also name the
// field holding their length, so a loader must set both. The HBA macro only shortens the struct
// name and ends with the list.
const vesk_column hba_columns[] = {
    VESK_COL_INTEGER(1, HBA, ztkSasHbaIndex),
    VESK_COL_OCTETS(2, HBA, ztkSasHbaHwLocation, ztkSasHbaHwLocation_len),
    VESK_COL_INTEGER(3, HBA, ztkSasHbaModel),
    VESK_COL_INTEGER(4, HBA, ztkSasHbaStatus),
    VESK_COL_INTEGER(5, HBA, ztkSasHbaCondition),
    VESK_COL_INTEGER(6, HBA, ztkSasHbaOverallCondition),
    VESK_COL_OCTETS(7, HBA, ztkSasHbaSerialNumber, ztkSasHbaSerialNumber_len),
    VESK_COL_OCTETS(8, HBA, ztkSasHbaFwVersion, ztkSasHbaFwVersion_len),
    VESK_COL_OCTETS(9, HBA, ztkSasHbaBiosVersion, ztkSasHbaBiosVersion_len),
    VESK_COL_OCTETS(10, HBA, ztkSasHbaPciLocation, ztkSasHbaPciLocation_len),
};
#undef HBA

#define DRV ztkSasPhyDrvTable_entry
// SendSasTrap repeats several of these column numbers by hand (1, 2, 3, 4, 5, 7, 10, 16 and 17),
// so renumbering a column here means changing it there too.
const vesk_column drv_columns[] = {
    VESK_COL_INTEGER(1, DRV, ztkSasPhyDrvHbaIndex),
    VESK_COL_INTEGER(2, DRV, ztkSasPhyDrvIndex),
    VESK_COL_OCTETS(3, DRV, ztkSasPhyDrvLocationString, ztkSasPhyDrvLocationString_len),
    VESK_COL_OCTETS(4, DRV, ztkSasPhyDrvModel, ztkSasPhyDrvModel_len),
    VESK_COL_INTEGER(5, DRV, ztkSasPhyDrvStatus),
    VESK_COL_INTEGER(6, DRV, ztkSasPhyDrvCondition),
    VESK_COL_OCTETS(7, DRV, ztkSasPhyDrvFWRev, ztkSasPhyDrvFWRev_len),
    VESK_COL_INTEGER(8, DRV, ztkSasPhyDrvSize),
    VESK_COL_COUNTER(9, DRV, ztkSasPhyDrvUsedReallocs),
    VESK_COL_OCTETS(10, DRV, ztkSasPhyDrvSerialNumber, ztkSasPhyDrvSerialNumber_len),
    VESK_COL_INTEGER(11, DRV, ztkSasPhyDrvMemberLogDrv),
    VESK_COL_INTEGER(12, DRV, ztkSasPhyDrvRotationalSpeed),
    VESK_COL_OCTETS(13, DRV, ztkSasPhyDrvOsName, ztkSasPhyDrvOsName_len),
    VESK_COL_INTEGER(14, DRV, ztkSasPhyDrvPlacement),
    VESK_COL_INTEGER(15, DRV, ztkSasPhyDrvHotPlug),
    VESK_COL_INTEGER(16, DRV, ztkSasPhyDrvType),
    VESK_COL_OCTETS(17, DRV, ztkSasPhyDrvSasAddress, ztkSasPhyDrvSasAddress_len),
    VESK_COL_INTEGER(18, DRV, ztkSasPhyDrvMediaType),
    VESK_COL_INTEGER(19, DRV, ztkSasPhyDrvSSDWearStatus),
    VESK_COL_COUNTER(20, DRV, ztkSasPhyDrvPowerOnHours),
    VESK_COL_GAUGE(21, DRV, ztkSasPhyDrvSSDPercntEndrnceUsed),
    VESK_COL_COUNTER(22, DRV, ztkSasPhyDrvSSDEstTimeRemainingHours),
    VESK_COL_INTEGER(23, DRV, ztkSasPhyDrvAuthenticationStatus),
    VESK_COL_INTEGER(24, DRV, ztkSasPhyDrvVoskCarrierAppFWRev),
    VESK_COL_INTEGER(25, DRV, ztkSasPhyDrvVoskCarrierBootldrFWRev),
    VESK_COL_GAUGE(26, DRV, ztkSasPhyDrvCurrTemperature),
    VESK_COL_GAUGE(27, DRV, ztkSasPhyDrvTemperatureThreshold),
    VESK_COL_OCTETS(28, DRV, ztkSasPhyDrvSsBoxModel, ztkSasPhyDrvSsBoxModel_len),
    VESK_COL_OCTETS(29, DRV, ztkSasPhyDrvSsBoxFwRev, ztkSasPhyDrvSsBoxFwRev_len),
    VESK_COL_OCTETS(30, DRV, ztkSasPhyDrvSsBoxVendor, ztkSasPhyDrvSsBoxVendor_len),
    VESK_COL_OCTETS(31, DRV, ztkSasPhyDrvSsBoxSerialNumber, ztkSasPhyDrvSsBoxSerialNumber_len),
};
#undef DRV

// The entry OIDs in SendSasTrap are these two table OIDs with a final 1 added; the pairs have to
// stay in step.
const oid ztkSasHbaTable_oid[] = {1, 3, 6, 1, 4, 1, 232, 5, 5, 1, 1};
const oid ztkSasPhyDrvTable_oid[] = {1, 3, 6, 1, 4, 1, 232, 5, 5, 2, 1};

// The 10 here and the 31 in drv_def equal the last column number of their column lists.
const vesk_table_def hba_def = vesk_table_of<ztkSasHbaTable_entry>(
    "ztkSasHbaTable", ztkSasHbaTable_oid, 10, {120, VESK_CACHE_REBUILD_PRELOAD}, hba_load, hba_columns, true);
const vesk_table_def drv_def = vesk_table_of<ztkSasPhyDrvTable_entry>(
    "ztkSasPhyDrvTable", ztkSasPhyDrvTable_oid, 31, {120, VESK_CACHE_KEEP_ROWS}, drv_load, drv_columns, true);

} // namespace

// These macros supply the initialize_ functions that init_ztkScsi calls and the _state objects
// that the container getters read.
VESK_SCALAR_GROUP(ztkScsi, ztkScsi_def)
VESK_TABLE(ztkSasHbaTable, ztkSasHbaTable_entry, hba_def)
VESK_TABLE(ztkSasPhyDrvTable, ztkSasPhyDrvTable_entry, drv_def)

netsnmp_container *ztkSasHbaTable_container(void)
{
    return ztkSasHbaTable_state.registered ? ztkSasHbaTable_state.container : nullptr;
}

// check_sasdrv_status relies on the null result to skip its load while the table is not
// registered.
netsnmp_container *ztkSasPhyDrvTable_container(void)
{
    return ztkSasPhyDrvTable_state.registered ? ztkSasPhyDrvTable_state.container : nullptr;
}

// Brings the module up in dependency order: revision and condition first, then the data source,
// then the scalars and tables that draw on it, then the driver list for the software-version
// table.
void init_ztkScsi(void)
{
    vesk_mib_set_revision(ZTK_MIB_SCSI, kRevMajor, kRevMinor);
    vesk_mib_set_condition(ZTK_MIB_SCSI, ZTK_HEALTH_SCSI, 2);
    // Comes before the tables are registered, so that no table load can run ahead of the data
    // source's list and mutex.
    initialize_SasList();
    initialize_ztkScsi();
    initialize_table_ztkSasHbaTable();
    initialize_table_ztkSasPhyDrvTable();
    swver_set_driver_source(SWVER_SAS_DRIVERS, sas_swver_drivers);
    vesk_mib_set_registered(ZTK_MIB_SCSI);
    vesk_mib_set_condition(ZTK_MIB_SCSI, -1, 2);
}

void deinit_ztkScsi(void)
{
    // The software-version table is detached first; otherwise it could still call
    // sas_swver_drivers after the list behind it has been torn down.
    swver_set_driver_source(SWVER_SAS_DRIVERS, nullptr);
    uninitialize_Sas();
}

// ---- Shared by both data sources ------------------------------------------------

time_t trapRefreshSas = 0;
int forceRefreshSas = 0;

namespace {
// Starts at 0, so the first call of sas_refresh_due is due at once; the driver-date time below
// works the same way.
time_t timeToRefreshSas = 0;
time_t lastRefreshSas = 0; // time of the last refresh, 0 before the first
time_t timeToUpdateDriverDate = 0;
pthread_mutex_t sasMutex;
// Kept beside the mutex so that sas_mutex_destroy can release the attributes as well.
pthread_mutexattr_t sasMutexAttr;

bool file_exists(const char *abs) { return access(vesk_path(abs).c_str(), F_OK) == 0; }
// The result of unlink is ignored, so removing a file that is already gone does no harm;
// sas_collector_listings_done depends on this when a listing is missing.
void remove_file(const char *abs) { unlink(vesk_path(abs).c_str()); }
} // namespace

// Decides and books the refresh in one step: a true result has already moved the timers, so the
// caller should then do the refresh. On false, DRIVER_DATES is left unwritten.
bool sas_refresh_due(bool *driver_dates)
{
    time_t now = vesk_time(nullptr);
    // Only the force flag is dropped here; the normal timer still decides below. With a refresh at
    // 1000, a forced call at 1005 is cleared and returns false because 1005 is before 1120, while
    // a forced call at 1015 runs and moves the next refresh to 1135. The test of lastRefreshSas
    // lets a forced first refresh through.
    if (forceRefreshSas && lastRefreshSas && now - lastRefreshSas < kSasForcedRefreshMinAge)
        forceRefreshSas = 0;
    if (!forceRefreshSas && now < timeToRefreshSas)
        return false;
    forceRefreshSas = 0;
    lastRefreshSas = now;
    timeToRefreshSas = now + kSasRefreshSeconds;
    *driver_dates = now >= timeToUpdateDriverDate;
    // Driver dates keep their own timer because forced refreshes may come sooner. After a refresh
    // at 1000, a forced one at 1060 leaves them alone, and the next timed one at 1180 renews them.
    if (*driver_dates)
        timeToUpdateDriverDate = now + kSasRefreshSeconds;
    return true;
}

void sas_mutex_create(void)
{
    pthread_mutexattr_init(&sasMutexAttr);
    // With error checking, a second lock by the same thread returns an error instead of hanging,
    // and so does an unlock by a thread that does not hold it. Callers must therefore check the
    // result of lock_sas_mutex before touching the list.
    pthread_mutexattr_settype(&sasMutexAttr, PTHREAD_MUTEX_ERRORCHECK);
    pthread_mutex_init(&sasMutex, &sasMutexAttr);
}

// No thread may hold or wait for the mutex at this point, since destroying a mutex in use is
// undefined.
void sas_mutex_destroy(void)
{
    pthread_mutex_destroy(&sasMutex);
    pthread_mutexattr_destroy(&sasMutexAttr);
}

int lock_sas_mutex(void) { return pthread_mutex_lock(&sasMutex); }
int unlock_sas_mutex(void) { return pthread_mutex_unlock(&sasMutex); }

int sas_count_pci_functions(void)
{
    PCIDevice *table = nullptr;
    int count = 0, sas = 0;
    // The loop below tests only the subclass, so the limit to mass storage controllers rests on
    // the 1 passed here.
    if (getPciDeviceInfo(&table, &count, 1) < 0 || !table || count <= 0) {
        fputs("ERROR! Unable to get PCI Devices Table and Count from PCI func!\n", stderr);
    } else {
        for (int i = 0; i < count; i++)
            if (table[i].subClassCode == 0 || table[i].subClassCode == 7)
                sas++;
    }
    // The table is this function's to free on both paths; on failure it may still be null, which
    // free accepts.
    free(table);
    return sas;
}

// The sense is that of an exit status: 0 means the collector has finished.
int SASdone_wait(void)
{
    return file_exists(VESK_SAS_DONE) ? 0 : 1;
}

bool sas_collector_listings_ready(void)
{
    // Until the done file exists the listings are left alone, as the collector may still be
    // writing them.
    if (SASdone_wait() != 0)
        return false;
    if (file_exists(VESK_SAS2_FILE) && file_exists(VESK_SAS_FILE))
        return true;
    // The done file is there but a listing is not. Clearing the whole set keeps later calls from
    // meeting the same incomplete set again.
    sas_collector_listings_done(false);
    return false;
}

void sas_collector_listings_done(bool not_opened)
{
    if (!not_opened) {
        remove_file(VESK_SAS2_FILE);
        remove_file(VESK_SAS_FILE);
    }
    // Removed last: if the process stops after deleting the listings, the leftover done file leads
    // sas_collector_listings_ready to clean up on its next call.
    remove_file(VESK_SAS_DONE);
}

// Reads at most SIZE - 1 characters per call, so a longer line comes back in pieces over several
// calls.
bool sas_read_line(FILE *f, char *line, size_t size)
{
    if (!fgets(line, (int)size, f))
        return false;
    // strcspn gives the full length when there is no newline, so a last line without one is kept
    // whole.
    line[strcspn(line, "\n")] = '\0';
    return true;
}

// Stops early at the end of the file without reporting it; the caller notices at its next
// sas_read_line. A line should stay within 1022 characters to count as one.
void sas_skip_lines(FILE *f, int n)
{
    char line[1024];
    for (int i = 0; i < n && sas_read_line(f, line, sizeof line); i++) {
    }
}

size_t sas_copy_cut(char *buf, size_t cap, const char *text, size_t max)
{
    // strnlen looks no further than MAX characters, so TEXT needs no terminator within them; the
    // temporary string supplies the one that vesk_copy_column is given.
    std::string t(text, strnlen(text, max));
    return vesk_copy_column(buf, cap, t.c_str());
}

void sas_fill_hba_row(ztkSasHbaTable_entry *row, unsigned index, const sas_hba_values &v)
{
    row->ztkSasHbaIndex = index;
    row->ztkSasHbaCondition = v.condition;
    row->ztkSasHbaOverallCondition = v.overall_condition;
    row->ztkSasHbaStatus = v.status;
    row->ztkSasHbaModel = v.model;
    // The cut for the serial number comes from the data source through serial_max, unlike the
    // drive row, where it is fixed at 40.
    row->ztkSasHbaSerialNumber_len =
        sas_copy_cut(row->ztkSasHbaSerialNumber, sizeof row->ztkSasHbaSerialNumber, v.serial, v.serial_max);
    row->ztkSasHbaHwLocation_len = vesk_copy_column(row->ztkSasHbaHwLocation, sizeof row->ztkSasHbaHwLocation, v.location);
    char pci[32];
    // Bus, device and function are written in hex after a fixed domain of 0000: bus 26, device 0,
    // function 1 gives "0000:1a:00.1".
    snprintf(pci, sizeof pci, "0000:%02x:%02x.%1x", v.bus, v.dev, v.func);
    row->ztkSasHbaPciLocation_len = vesk_copy_column(row->ztkSasHbaPciLocation, sizeof row->ztkSasHbaPciLocation, pci);
    row->ztkSasHbaFwVersion_len = vesk_copy_column(row->ztkSasHbaFwVersion, sizeof row->ztkSasHbaFwVersion, v.firmware);
    row->ztkSasHbaBiosVersion_len = vesk_copy_column(row->ztkSasHbaBiosVersion, sizeof row->ztkSasHbaBiosVersion, v.bios);
}

void printHbaData(const ztkSasHbaTable_entry *row)
{
    // Texts are printed with "%.*s" and their stored length, which is cast because a precision
    // must be an int. The double parentheses are needed since the net-snmp macro takes the whole
    // argument list as one argument.
    DEBUGMSGTL(("sashba:container:print",
                "row %lu: %.*s model %ld status %ld condition %ld overall %ld serial \"%.*s\" fw %.*s bios %.*s pci %.*s\n",
                (unsigned long)row->ztkSasHbaIndex, (int)row->ztkSasHbaHwLocation_len, row->ztkSasHbaHwLocation,
                (long)row->ztkSasHbaModel, (long)row->ztkSasHbaStatus, (long)row->ztkSasHbaCondition,
                (long)row->ztkSasHbaOverallCondition, (int)row->ztkSasHbaSerialNumber_len, row->ztkSasHbaSerialNumber,
                (int)row->ztkSasHbaFwVersion_len, row->ztkSasHbaFwVersion, (int)row->ztkSasHbaBiosVersion_len,
                row->ztkSasHbaBiosVersion, (int)row->ztkSasHbaPciLocation_len, row->ztkSasHbaPciLocation));
}

void printDData(const ztkSasPhyDrvTable_entry *r)
{
    DEBUGMSGTL(("sasphydrv:container:print",
                "row %lu.%lu: \"%.*s\" model \"%.*s\" fw %.*s serial \"%.*s\" sas %.*s node \"%.*s\" status %ld (was %ld) "
                "condition %ld\n",
                (unsigned long)r->ztkSasPhyDrvHbaIndex, (unsigned long)r->ztkSasPhyDrvIndex,
                (int)r->ztkSasPhyDrvLocationString_len, r->ztkSasPhyDrvLocationString, (int)r->ztkSasPhyDrvModel_len,
                r->ztkSasPhyDrvModel, (int)r->ztkSasPhyDrvFWRev_len, r->ztkSasPhyDrvFWRev,
                (int)r->ztkSasPhyDrvSerialNumber_len, r->ztkSasPhyDrvSerialNumber, (int)r->ztkSasPhyDrvSasAddress_len,
                r->ztkSasPhyDrvSasAddress, (int)r->ztkSasPhyDrvOsName_len, r->ztkSasPhyDrvOsName,
                (long)r->ztkSasPhyDrvStatus, (long)r->OldStatus, (long)r->ztkSasPhyDrvCondition));
    // A second message under the same token carries the remaining columns of the row, indented to
    // read as a continuation.
    DEBUGMSGTL(("sasphydrv:container:print",
                "  size %ld reallocs %lu member %ld speed %ld placement %ld hot-plug %ld type %ld media %ld wear %ld "
                "hours %lu used %lu left %lu auth %ld carrier %ld/%ld temperature %lu of %lu box \"%.*s\" %.*s "
                "\"%.*s\" \"%.*s\"\n",
                (long)r->ztkSasPhyDrvSize, (unsigned long)r->ztkSasPhyDrvUsedReallocs, (long)r->ztkSasPhyDrvMemberLogDrv,
                (long)r->ztkSasPhyDrvRotationalSpeed, (long)r->ztkSasPhyDrvPlacement, (long)r->ztkSasPhyDrvHotPlug,
                (long)r->ztkSasPhyDrvType, (long)r->ztkSasPhyDrvMediaType, (long)r->ztkSasPhyDrvSSDWearStatus,
                (unsigned long)r->ztkSasPhyDrvPowerOnHours, (unsigned long)r->ztkSasPhyDrvSSDPercntEndrnceUsed,
                (unsigned long)r->ztkSasPhyDrvSSDEstTimeRemainingHours, (long)r->ztkSasPhyDrvAuthenticationStatus,
                (long)r->ztkSasPhyDrvVoskCarrierAppFWRev, (long)r->ztkSasPhyDrvVoskCarrierBootldrFWRev,
                (unsigned long)r->ztkSasPhyDrvCurrTemperature, (unsigned long)r->ztkSasPhyDrvTemperatureThreshold,
                (int)r->ztkSasPhyDrvSsBoxModel_len, r->ztkSasPhyDrvSsBoxModel, (int)r->ztkSasPhyDrvSsBoxFwRev_len,
                r->ztkSasPhyDrvSsBoxFwRev, (int)r->ztkSasPhyDrvSsBoxVendor_len, r->ztkSasPhyDrvSsBoxVendor,
                (int)r->ztkSasPhyDrvSsBoxSerialNumber_len, r->ztkSasPhyDrvSsBoxSerialNumber));
}

// "Port 1I:1:4" gives number 1 and letter I, so 2; "Port 2E:1:4" gives 3; "Port 3:1" finds a colon
// after the number and gives 1, as does a text without "Port".
int sas_placement_from_location(const char *location)
{
    const char *p = strstr(location, "Port");
    // Keeps p + 5 inside the string: a text that ends right after "Port" has only four characters
    // left, and p + 5 would lie past its terminator.
    if (!p || strlen(p) < 5)
        return 1;
    int num;
    char c;
    // The %c does not skip blanks, so the letter must follow the number directly. Both items have
    // to be read; a text ending after the digits gives 1.
    if (sscanf(p + 5, "%d%c ", &num, &c) != 2)
        return 1;
    return c == 'I' ? 2 : c == 'E' ? 3 : 1;
}


// Leaves the row indexes, status, condition, OldStatus and the box columns untouched, so the data
// source has to set these itself.
void sas_fill_drive_row(ztkSasPhyDrvTable_entry *row, const sas_drive_values &v)
{
    row->ztkSasPhyDrvFWRev_len = vesk_copy_column(row->ztkSasPhyDrvFWRev, sizeof row->ztkSasPhyDrvFWRev, v.fwrev);
    row->ztkSasPhyDrvModel_len = vesk_copy_column(row->ztkSasPhyDrvModel, sizeof row->ztkSasPhyDrvModel, v.model);
    // Clearing the whole buffer leaves no tail of a longer earlier path behind a shorter new one.
    memset(row->ztkSasPhyDrvOsName, 0, sizeof row->ztkSasPhyDrvOsName);
    row->ztkSasPhyDrvOsName_len = vesk_copy_column(row->ztkSasPhyDrvOsName, sizeof row->ztkSasPhyDrvOsName, v.os_name);
    // 40 characters plus the terminator fill the 41-byte column exactly.
    row->ztkSasPhyDrvSerialNumber_len =
        sas_copy_cut(row->ztkSasPhyDrvSerialNumber, sizeof row->ztkSasPhyDrvSerialNumber, v.serial, 40);
    row->ztkSasPhyDrvLocationString_len =
        vesk_copy_column(row->ztkSasPhyDrvLocationString, sizeof row->ztkSasPhyDrvLocationString, v.location);
    row->ztkSasPhyDrvSasAddress_len =
        vesk_copy_column(row->ztkSasPhyDrvSasAddress, sizeof row->ztkSasPhyDrvSasAddress, v.sas_address);
    row->ztkSasPhyDrvSize = v.size;
    row->ztkSasPhyDrvUsedReallocs = v.used_reallocs;
    row->ztkSasPhyDrvMemberLogDrv = v.member;
    row->ztkSasPhyDrvRotationalSpeed = v.rotational_speed;
    row->ztkSasPhyDrvMediaType = v.media_type;
    row->ztkSasPhyDrvSSDWearStatus = v.wear_status;
    row->ztkSasPhyDrvPowerOnHours = v.power_on_hours;
    row->ztkSasPhyDrvSSDPercntEndrnceUsed = v.percent_used;
    row->ztkSasPhyDrvSSDEstTimeRemainingHours = v.remaining_hours;
    row->ztkSasPhyDrvAuthenticationStatus = v.authentication;
    row->ztkSasPhyDrvVoskCarrierAppFWRev = v.carrier_app_fw;
    row->ztkSasPhyDrvVoskCarrierBootldrFWRev = v.carrier_bootloader_fw;
    row->ztkSasPhyDrvHotPlug = v.hot_plug;
    row->ztkSasPhyDrvType = v.type;
    // Derived from the location text rather than passed in, so V.location must already be in its
    // final form.
    row->ztkSasPhyDrvPlacement = sas_placement_from_location(v.location);
    row->ztkSasPhyDrvCurrTemperature = v.temperature;
    row->ztkSasPhyDrvTemperatureThreshold = 0;
}

// Matches one listing line against a controller's PCI location and, on a match, extracts its
// "sas." word. UID is written only when the result is true.
bool sas_adapter_line_uid(const char *line, int generation, unsigned bus, unsigned dev, unsigned func, char *uid,
                          size_t cap)
{
    const char *colon = strchr(line, ':');
    if (!strchr(line, '(') || !colon)
        return false;
    // Starting from 0 gives the comparison below defined values even when sscanf reads fewer than
    // three fields.
    unsigned b = 0, d = 0, f = 0;
    // Parsing starts after the first colon, which skips a leading domain: from "(0000:1a:00.0)"
    // generation 4 reads bus 1a hex, which is 26. Other generations read the numbers as decimal,
    // so there the same bus has to appear as 26.
    sscanf(colon + 1, generation == 4 ? "%02x:%02x.%01x" : "%u:%u.%u", &b, &d, &f);
    const char *word = strstr(line, "sas.");
    // A CAP of 0 is refused here because CAP - 1 below would wrap around to a huge size.
    if (b != bus || d != dev || f != func || !word || cap == 0)
        return false;
    // The word ends at a blank, a tab or the end of the line. "sas.5000c500 x" gives 12
    // characters; with a CAP of 8 it is cut to the 7 characters "sas.500" and the terminator.
    size_t n = strcspn(word, " \t");
    if (n > cap - 1)
        n = cap - 1;
    memcpy(uid, word, n);
    uid[n] = '\0';
    return true;
}

// Run from the agent's loop, at most one pass per 120 seconds; the first call passes because
// trapRefreshSas starts at 0. The result is 0 whether or not a load took place.
int check_sasdrv_status(void)
{
    time_t now = vesk_time(nullptr);
    if (now < trapRefreshSas)
        return 0;
    trapRefreshSas = now + kSasRefreshSeconds;
    // Has to be set before the load, so that the refresh schedule does not turn it down as not yet
    // due. If the table is not registered, the flag stays set for the next sas_refresh_due.
    forceRefreshSas = 1;
    if (netsnmp_container *c = ztkSasPhyDrvTable_container())
        netsnmp_arch_sasphydrv_container_load(c);
    return 0;
}

// ---- Trap ----------------------------------------------------------------------

void SendSasTrap(int trap, const ztkSasHbaTable_entry *hba, const ztkSasPhyDrvTable_entry *drv)
{
    // Any other trap number is ignored without an error.
    if (trap != ZTK_TRAP_SAS_DRIVE_STATUS)
        return;
    // These two indexes form the instance part of the variables below. HBA must be the controller
    // the drive belongs to, because its location is sent under the drive's controller index.
    oid h = (oid)drv->ztkSasPhyDrvHbaIndex, d = (oid)drv->ztkSasPhyDrvIndex;
    static const oid hbaEntry[] = {1, 3, 6, 1, 4, 1, 232, 5, 5, 1, 1, 1};
    static const oid drvEntry[] = {1, 3, 6, 1, 4, 1, 232, 5, 5, 2, 1, 1};
    const size_t n = OID_LENGTH(drvEntry);
    netsnmp_variable_list *vars = vesk_trap_begin((int)drv->ztkSasPhyDrvCondition);
    // Each variable's name is the entry OID, then the column, then the indexes: the status of
    // drive 3 on controller 1 becomes 1.3.6.1.4.1.232.5.5.2.1.1.5.1.3. Controller columns take
    // only the first index.
    vesk_trap_add_column(&vars, hbaEntry, OID_LENGTH(hbaEntry), 2, {h}, ASN_OCTET_STR, hba->ztkSasHbaHwLocation,
                         hba->ztkSasHbaHwLocation_len);
    vesk_trap_add_column(&vars, drvEntry, n, 3, {h, d}, ASN_OCTET_STR, drv->ztkSasPhyDrvLocationString,
                         drv->ztkSasPhyDrvLocationString_len);
    // The indexes are sent as values too, so a receiver can read them without taking the variable
    // names apart.
    vesk_trap_add_integer(&vars, drvEntry, n, 1, {h, d}, (long)drv->ztkSasPhyDrvHbaIndex);
    vesk_trap_add_integer(&vars, drvEntry, n, 2, {h, d}, (long)drv->ztkSasPhyDrvIndex);
    vesk_trap_add_integer(&vars, drvEntry, n, 5, {h, d}, (long)drv->ztkSasPhyDrvStatus);
    vesk_trap_add_integer(&vars, drvEntry, n, 16, {h, d}, (long)drv->ztkSasPhyDrvType);
    vesk_trap_add_column(&vars, drvEntry, n, 4, {h, d}, ASN_OCTET_STR, drv->ztkSasPhyDrvModel, drv->ztkSasPhyDrvModel_len);
    vesk_trap_add_column(&vars, drvEntry, n, 7, {h, d}, ASN_OCTET_STR, drv->ztkSasPhyDrvFWRev, drv->ztkSasPhyDrvFWRev_len);
    vesk_trap_add_column(&vars, drvEntry, n, 10, {h, d}, ASN_OCTET_STR, drv->ztkSasPhyDrvSerialNumber,
                         drv->ztkSasPhyDrvSerialNumber_len);
    vesk_trap_add_column(&vars, drvEntry, n, 17, {h, d}, ASN_OCTET_STR, drv->ztkSasPhyDrvSasAddress,
                         drv->ztkSasPhyDrvSasAddress_len);
    vesk_trap_send(ZTK_TRAP_SAS_DRIVE_STATUS, vars);
}
