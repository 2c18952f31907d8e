// SCSI/SAS MIB module: the scalar group at 232.5.1 and the two SAS tables.
#include "ztkScsi.h"

#include "mib_status.h"
#include "vesk_trap.h"
#include "vesk_util.h"

#include <cstdio>
#include <cstring>

namespace {

const unsigned char kRevMajor = 1, kRevMinor = 43;

bool ztkScsi_value(unsigned object, long *value)
{
    return vesk_mib_revision_value(object, kRevMajor, kRevMinor, ZTK_HEALTH_SCSI, value);
}

const oid ztkScsiMib_oid[] = {1, 3, 6, 1, 4, 1, 232, 5, 1};
const vesk_scalar_def ztkScsi_def = {"ztkScsi", ztkScsiMib_oid, OID_LENGTH(ztkScsiMib_oid), 1, 3, ztkScsi_value,
                                     "ztkScsi_handlery", "ztkScsi_handler"};

int hba_load(netsnmp_container *c) { return netsnmp_arch_sashba_container_load(c); }
int drv_load(netsnmp_container *c) { return netsnmp_arch_sasphydrv_container_load(c); }

#define HBA ztkSasHbaTable_entry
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

const oid ztkSasHbaTable_oid[] = {1, 3, 6, 1, 4, 1, 232, 5, 5, 1, 1};
const oid ztkSasPhyDrvTable_oid[] = {1, 3, 6, 1, 4, 1, 232, 5, 5, 2, 1};

const vesk_table_def hba_def = vesk_table_of<ztkSasHbaTable_entry>(
    "ztkSasHbaTable", ztkSasHbaTable_oid, 10, {120, VESK_CACHE_REBUILD_PRELOAD}, hba_load, hba_columns, true);
const vesk_table_def drv_def = vesk_table_of<ztkSasPhyDrvTable_entry>(
    "ztkSasPhyDrvTable", ztkSasPhyDrvTable_oid, 31, {120, VESK_CACHE_KEEP_ROWS}, drv_load, drv_columns, true);

} // namespace

VESK_SCALAR_GROUP(ztkScsi, ztkScsi_def)
VESK_TABLE(ztkSasHbaTable, ztkSasHbaTable_entry, hba_def)
VESK_TABLE(ztkSasPhyDrvTable, ztkSasPhyDrvTable_entry, drv_def)

netsnmp_container *ztkSasHbaTable_container(void)
{
    return ztkSasHbaTable_state.registered ? ztkSasHbaTable_state.container : nullptr;
}

netsnmp_container *ztkSasPhyDrvTable_container(void)
{
    return ztkSasPhyDrvTable_state.registered ? ztkSasPhyDrvTable_state.container : nullptr;
}

void init_ztkScsi(void)
{
    vesk_mib_set_revision(ZTK_MIB_SCSI, kRevMajor, kRevMinor);
    vesk_mib_set_condition(ZTK_MIB_SCSI, ZTK_HEALTH_SCSI, 2);
    initialize_SasList();
    initialize_ztkScsi();
    initialize_table_ztkSasHbaTable();
    initialize_table_ztkSasPhyDrvTable();
    vesk_mib_set_registered(ZTK_MIB_SCSI);
    vesk_mib_set_condition(ZTK_MIB_SCSI, -1, 2);
}

void deinit_ztkScsi(void)
{
    uninitialize_Sas();
}

// ---- Shared by both data sources ------------------------------------------------

time_t trapRefreshSas = 0;

int sas_placement_from_location(const char *location)
{
    const char *p = strstr(location, "Port");
    if (!p || strlen(p) < 5)
        return 1;
    int num;
    char c;
    if (sscanf(p + 5, "%d%c ", &num, &c) != 2)
        return 1;
    return c == 'I' ? 2 : c == 'E' ? 3 : 1;
}


bool sas_adapter_line_uid(const char *line, int generation, unsigned bus, unsigned dev, unsigned func, char *uid,
                          size_t cap)
{
    const char *colon = strchr(line, ':');
    if (!strchr(line, '(') || !colon)
        return false;
    unsigned b = 0, d = 0, f = 0;
    sscanf(colon + 1, generation == 4 ? "%02x:%02x.%01x" : "%u:%u.%u", &b, &d, &f);
    const char *word = strstr(line, "sas.");
    if (b != bus || d != dev || f != func || !word || cap == 0)
        return false;
    size_t n = strcspn(word, " \t");
    if (n > cap - 1)
        n = cap - 1;
    memcpy(uid, word, n);
    uid[n] = '\0';
    return true;
}

int check_sasdrv_status(void)
{
    time_t now = vesk_time(nullptr);
    if (now < trapRefreshSas)
        return 0;
    trapRefreshSas = now + kSasRefreshSeconds;
    forceRefreshSas = 1;
    if (netsnmp_container *c = ztkSasPhyDrvTable_container())
        netsnmp_arch_sasphydrv_container_load(c);
    return 0;
}

// ---- Trap ----------------------------------------------------------------------

void SendSasTrap(int trap, const ztkSasHbaTable_entry *hba, const ztkSasPhyDrvTable_entry *drv)
{
    if (trap != ZTK_TRAP_SAS_DRIVE_STATUS)
        return;
    oid h = (oid)drv->ztkSasPhyDrvHbaIndex, d = (oid)drv->ztkSasPhyDrvIndex;
    static const oid hbaEntry[] = {1, 3, 6, 1, 4, 1, 232, 5, 5, 1, 1, 1};
    static const oid drvEntry[] = {1, 3, 6, 1, 4, 1, 232, 5, 5, 2, 1, 1};
    const size_t n = OID_LENGTH(drvEntry);
    netsnmp_variable_list *vars = vesk_trap_begin((int)drv->ztkSasPhyDrvCondition);
    vesk_trap_add_column(&vars, hbaEntry, OID_LENGTH(hbaEntry), 2, {h}, ASN_OCTET_STR, hba->ztkSasHbaHwLocation,
                         hba->ztkSasHbaHwLocation_len);
    vesk_trap_add_column(&vars, drvEntry, n, 3, {h, d}, ASN_OCTET_STR, drv->ztkSasPhyDrvLocationString,
                         drv->ztkSasPhyDrvLocationString_len);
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
