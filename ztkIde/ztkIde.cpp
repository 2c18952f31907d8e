/*
 * Serves SNMP requests for the embedded SATA controller and its disks, and sends the trap for a
 * disk. A scalar callback and two column lists map object numbers to values, and each table
 * definition pairs its list with the loader that fills the rows. init_ztkIde records the module's
 * revision and condition and then registers the group and the tables. check_ide_drv_status runs
 * the disk loader on a timer of its own, and ztkIde_deinit resets the module's state so that a
 * later start begins afresh.
 */
#include "ztkIde.h"
#include "data_access/ide_access.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <net-snmp/agent/net-snmp-agent-includes.h>

#include <cstdlib>

#include "mib_status.h"
#include "vesk_trap.h"
#include "vesk_util.h"

using namespace ztkide;

namespace {

// ztkIde_value answers objects 1 and 2 with the same two numbers written as literals, so a new
// revision has to be entered in both places.
enum { IDE_MAJOR = 1, IDE_MINOR = 9 };

// Handed by address to vesk_check_and_load, so it carries state from one check_ide_drv_status call
// to the next.
time_t trapRefreshIde = 0;

// ---- Scalars ---------------------------------------------------------------

bool ztkIde_value(unsigned object, long *value)
{
    // Objects 1 and 2 are constants, while 3 reads the health array at the time of the request.
    // Any other number returns false and leaves *value untouched.
    switch (object) {
    case 1: *value = 1; return true;
    case 2: *value = 9; return true;
    case 3: *value = vesk_health_array()[ZTK_HEALTH_IDE]; return true;
    default: return false;
    }
}
const oid ztkIde_oid[] = {1, 3, 6, 1, 4, 1, 232, 14, 1};
const vesk_scalar_def ztkIde_def = {"ztkIde", ztkIde_oid, OID_LENGTH(ztkIde_oid), 1, 3, ztkIde_value,
                                    "ztkIde_handlery", "ztkIde_handler"};

// ---- Tables ----------------------------------------------------------------

using Ctl = ztkIdeControllerTable_entry;
// A text column names two members, the buffer and its length. The bus, device and function members
// of the row have no column here.
const vesk_column ctl_columns[] = {
    VESK_COL_INTEGER(1, Ctl, ztkIdeControllerIndex),
    VESK_COL_INTEGER(2, Ctl, ztkIdeControllerOverallCondition),
    VESK_COL_OCTETS(3, Ctl, ztkIdeControllerModel, ztkIdeControllerModel_len),
    VESK_COL_OCTETS(4, Ctl, ztkIdeControllerFwRev, ztkIdeControllerFwRev_len),
    VESK_COL_INTEGER(5, Ctl, ztkIdeControllerSlot),
    VESK_COL_INTEGER(6, Ctl, ztkIdeControllerStatus),
    VESK_COL_INTEGER(7, Ctl, ztkIdeControllerCondition),
    VESK_COL_OCTETS(8, Ctl, ztkIdeControllerSerialNumber, ztkIdeControllerSerialNumber_len),
    VESK_COL_OCTETS(9, Ctl, ztkIdeControllerHwLocation, ztkIdeControllerHwLocation_len),
    VESK_COL_OCTETS(10, Ctl, ztkIdeControllerPciLocation, ztkIdeControllerPciLocation_len),
};
const oid ctl_oid[] = {1, 3, 6, 1, 4, 1, 232, 14, 2, 3, 1};
// The 10 has to equal the number of entries in ctl_columns; a column added there needs this count
// raised too, as does the 26 of disk_def.
const vesk_table_def ctl_def = vesk_table_of<Ctl>("ztkIdeControllerTable", ctl_oid, 10,
                                                  {300, VESK_CACHE_REBUILD_PRELOAD},
                                                  netsnmp_arch_idecntlr_container_load, ctl_columns);

using Disk = ztkIdeAtaDiskTable_entry;
// Columns 20 and 22 are counters, 21 and 23 to 26 gauges. Their unsigned 32-bit range is what lets
// IDE_NOT_AVAILABLE, 4294967295, go out unchanged; a signed INTEGER could not hold it.
const vesk_column disk_columns[] = {
    VESK_COL_INTEGER(1, Disk, ztkIdeAtaDiskControllerIndex),
    VESK_COL_INTEGER(2, Disk, ztkIdeAtaDiskIndex),
    VESK_COL_OCTETS(3, Disk, ztkIdeAtaDiskModel, ztkIdeAtaDiskModel_len),
    VESK_COL_OCTETS(4, Disk, ztkIdeAtaDiskFwRev, ztkIdeAtaDiskFwRev_len),
    VESK_COL_OCTETS(5, Disk, ztkIdeAtaDiskSerialNumber, ztkIdeAtaDiskSerialNumber_len),
    VESK_COL_INTEGER(6, Disk, ztkIdeAtaDiskStatus),
    VESK_COL_INTEGER(7, Disk, ztkIdeAtaDiskCondition),
    VESK_COL_INTEGER(8, Disk, ztkIdeAtaDiskCapacity),
    VESK_COL_INTEGER(9, Disk, ztkIdeAtaDiskSmartEnabled),
    VESK_COL_INTEGER(10, Disk, ztkIdeAtaDiskTransferMode),
    VESK_COL_INTEGER(11, Disk, ztkIdeAtaDiskChannel),
    VESK_COL_INTEGER(12, Disk, ztkIdeAtaDiskNumber),
    VESK_COL_INTEGER(13, Disk, ztkIdeAtaDiskLogicalDriveMember),
    VESK_COL_INTEGER(14, Disk, ztkIdeAtaDiskIsSpare),
    VESK_COL_OCTETS(15, Disk, ztkIdeAtaDiskOsName, ztkIdeAtaDiskOsName_len),
    VESK_COL_INTEGER(16, Disk, ztkIdeAtaDiskType),
    VESK_COL_INTEGER(17, Disk, ztkIdeAtaDiskSataVersion),
    VESK_COL_INTEGER(18, Disk, ztkIdeAtaDiskMediaType),
    VESK_COL_INTEGER(19, Disk, ztkIdeAtaDiskSSDWearStatus),
    VESK_COL_COUNTER(20, Disk, ztkIdeAtaDiskPowerOnHours),
    VESK_COL_GAUGE(21, Disk, ztkIdeAtaDiskSSDPercntEndrnceUsed),
    VESK_COL_COUNTER(22, Disk, ztkIdeAtaDiskSSDEstTimeRemainingHours),
    VESK_COL_GAUGE(23, Disk, ztkIdeAtaDiskCurrTemperature),
    VESK_COL_GAUGE(24, Disk, ztkIdeAtaDiskTemperatureThreshold),
    VESK_COL_GAUGE(25, Disk, ztkIdeAtaDiskMaximumOperatingTemp),
    VESK_COL_GAUGE(26, Disk, ztkIdeAtaDiskDestructiveOperatingTemp),
};
const oid disk_oid[] = {1, 3, 6, 1, 4, 1, 232, 14, 2, 4, 1};
const vesk_table_def disk_def = vesk_table_of<Disk>("ztkIdeAtaDiskTable", disk_oid, 26,
                                                    {60, VESK_CACHE_KEEP_ROWS},
                                                    netsnmp_arch_idedisk_container_load, disk_columns, true);

} // namespace

VESK_SCALAR_GROUP(ztkIde, ztkIde_def)
VESK_TABLE(ztkIdeControllerTable, ztkIdeControllerTable_entry, ctl_def)
VESK_TABLE(ztkIdeAtaDiskTable, ztkIdeAtaDiskTable_entry, disk_def)

// ---- Module ----------------------------------------------------------------

void init_ztkIde(void)
{
    vesk_mib_set_revision(ZTK_MIB_IDE, IDE_MAJOR, IDE_MINOR);
    vesk_mib_set_condition(ZTK_MIB_IDE, ZTK_HEALTH_IDE, 2);
    initialize_ztkIde();
    initialize_table_ztkIdeControllerTable();
    initialize_table_ztkIdeAtaDiskTable();
    vesk_mib_set_registered(ZTK_MIB_IDE);
    // Set again after the registration calls, so that init ends with condition 2 whatever they did
    // to it.
    vesk_mib_set_condition(ZTK_MIB_IDE, ZTK_HEALTH_IDE, 2);
}

void ztkIde_deinit(void)
{
    // Pointer, count and built flag are cleared together, so nothing can take the freed table for
    // a valid one. A second call is harmless, because free accepts null.
    free(pSataHostDeviceTbl);
    pSataHostDeviceTbl = nullptr;
    sataHostDeviceCount = 0;
    sata_table_built = false;
    // The next start loads and checks at once, as the first did.
    forceRefreshIde = 0;
    timeToRefreshIde = trapRefreshIde = 0;
}

int check_ide_drv_status(void)
{
    // Runs the loader that disk_def also names, but timed by trapRefreshIde, so the disks are
    // examined even when no client reads the table.
    vesk_check_and_load(&trapRefreshIde, 60, &forceRefreshIde, disk_oid, OID_LENGTH(disk_oid),
                        netsnmp_arch_idedisk_container_load);
    return 0;
}

void SendIdeTrap(int trap, const ztkIdeAtaDiskTable_entry *disk)
{
    // This is disk_oid with the entry arc 1 added. An SNMP instance is named entry, column, index:
    // column 6 of disk 3 on controller 0 ends in 1.6.0.3.
    static const oid entry[] = {1, 3, 6, 1, 4, 1, 232, 14, 2, 4, 1, 1};
    // The mask keeps the low three bits of the status, so 2 stays 2 and 10 would also give 2. The
    // disk pointer is read at once and must not be null.
    netsnmp_variable_list *vars = vesk_trap_begin((int)disk->ztkIdeAtaDiskStatus & 7);
    const oid index[] = {(oid)disk->ztkIdeAtaDiskControllerIndex, (oid)disk->ztkIdeAtaDiskIndex};
    vesk_trap_row row(&vars, entry, OID_LENGTH(entry), index, 2);
    // The first argument of each call is the column number from disk_columns and must stay in step
    // with it, hence the jump from 6 to 11.
    row.integer(1, (long)disk->ztkIdeAtaDiskControllerIndex);
    row.integer(2, (long)disk->ztkIdeAtaDiskIndex);
    row.octets(3, disk->ztkIdeAtaDiskModel, disk->ztkIdeAtaDiskModel_len);
    row.octets(4, disk->ztkIdeAtaDiskFwRev, disk->ztkIdeAtaDiskFwRev_len);
    row.octets(5, disk->ztkIdeAtaDiskSerialNumber, disk->ztkIdeAtaDiskSerialNumber_len);
    row.integer(6, (long)disk->ztkIdeAtaDiskStatus);
    row.integer(11, (long)disk->ztkIdeAtaDiskChannel);
    row.integer(12, (long)disk->ztkIdeAtaDiskNumber);
    vesk_trap_send(trap, vars);
}
