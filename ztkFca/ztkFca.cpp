// Fibre Channel MIB module: the scalar group at 232.16.1 and
// ztkFcaHostCntlrTable.
#include "ztkFca.h"

#include "libztkhost/host_tables.h"
#include "mib_status.h"
#include "vesk_util.h"

// Stays 0 until the first call of fca_load, which then sets it on every load.
time_t fcTimeToScan = 0;

namespace {

const unsigned char kRevMajor = 1, kRevMinor = 34;
// Holds the result of ztkFca_init. While it is nonzero fca_load refuses to load, and the first
// load through the cache clears it, so it can hold back only the load at startup.
int load_delay = 0;

bool ztkFca_value(unsigned object, long *value)
{
    return vesk_mib_revision_value(object, kRevMajor, kRevMinor, ZTK_HEALTH_FCA, value);
}

const oid ztkFcaMib_oid[] = {1, 3, 6, 1, 4, 1, 232, 16, 1};
const vesk_scalar_def ztkFca_def = {"ztkFca", ztkFcaMib_oid, OID_LENGTH(ztkFcaMib_oid), 1, 3, ztkFca_value,
                                    "handle_ztkFcaMibRevMajor", "ztkFibreArray_handler"};

// Every load through the cache (and the first one) moves the next status
// check on.
int fca_load(netsnmp_container *c)
{
    // The time moves before load_delay is tested, so a load that is put off also postpones the
    // check: at time 1000 the next one becomes due at 1120.
    fcTimeToScan = vesk_time(nullptr) + 120;
    // With a delay pending the container is left untouched and the caller gets -1.
    return load_delay ? -1 : netsnmp_arch_fcahc_container_load(c);
}

int fca_cache_load(netsnmp_container *c)
{
    load_delay = 0; // a later load runs the data access's own delay rule
    return fca_load(c);
}

#define ROW ztkFcaHostCntlrTable_entry
// Each octet column pairs a buffer with its own length field, so code that fills a row must set
// both. The column numbers are part of the published MIB and must not be renumbered.
const vesk_column fca_columns[] = {
    VESK_COL_INTEGER(1, ROW, ztkFcaHostCntlrIndex),
    VESK_COL_INTEGER(2, ROW, ztkFcaHostCntlrSlot),
    VESK_COL_INTEGER(3, ROW, ztkFcaHostCntlrModel),
    VESK_COL_INTEGER(4, ROW, ztkFcaHostCntlrStatus),
    VESK_COL_INTEGER(5, ROW, ztkFcaHostCntlrCondition),
    VESK_COL_OCTETS(6, ROW, ztkFcaHostCntlrWorldWideName, ztkFcaHostCntlrWorldWideName_len),
    VESK_COL_OCTETS(7, ROW, ztkFcaHostCntlrStorBoxList, ztkFcaHostCntlrStorBoxList_len),
    VESK_COL_INTEGER(8, ROW, ztkFcaHostCntlrOverallCondition),
    VESK_COL_OCTETS(9, ROW, ztkFcaHostCntlrTapeCntlrList, ztkFcaHostCntlrTapeCntlrList_len),
    VESK_COL_OCTETS(10, ROW, ztkFcaHostCntlrSerialNumber, ztkFcaHostCntlrSerialNumber_len),
    VESK_COL_OCTETS(11, ROW, ztkFcaHostCntlrHwLocation, ztkFcaHostCntlrHwLocation_len),
    VESK_COL_OCTETS(12, ROW, ztkFcaHostCntlrWorldWidePortName, ztkFcaHostCntlrWorldWidePortName_len),
    VESK_COL_OCTETS(13, ROW, ztkFcaHostCntlrFirmwareVersion, ztkFcaHostCntlrFirmwareVersion_len),
    VESK_COL_OCTETS(14, ROW, ztkFcaHostCntlrOptionRomVersion, ztkFcaHostCntlrOptionRomVersion_len),
    VESK_COL_OCTETS(15, ROW, ztkFcaHostCntlrPciLocation, ztkFcaHostCntlrPciLocation_len),
};
#undef ROW

const oid ztkFcaHostCntlrTable_oid[] = {1, 3, 6, 1, 4, 1, 232, 16, 2, 7, 1};
// The cache is given fca_cache_load, not fca_load, because only the former lifts the startup
// delay. The 15 equals the last column number in fca_columns, so the two have to change together.
const vesk_table_def fca_def = vesk_table_of<ztkFcaHostCntlrTable_entry>(
    "ztkFcaHostCntlrTable", ztkFcaHostCntlrTable_oid, 15, {300, VESK_CACHE_KEEP_ROWS}, fca_cache_load, fca_columns);

} // namespace

VESK_SCALAR_GROUP(ztkFibreArray, ztkFca_def)
VESK_TABLE(ztkFcaHostCntlrTable, ztkFcaHostCntlrTable_entry, fca_def)

netsnmp_container *ztkFcaHostCntlrTable_container(void)
{
    // Gives null until the table is registered, which is why callers test the pointer before they
    // use it.
    return ztkFcaHostCntlrTable_state.registered ? ztkFcaHostCntlrTable_state.container : nullptr;
}

// The data access starts first (its result is the library-load delay), then
// the table registers and, unless the load was put off, is loaded once.
static void start_ztkFcaHostCntlrTable(void)
{
    // This has to come before fca_load, which reads load_delay. If it returns 5, say, the load
    // below gives -1 and the rows wait for the first cache load. The result of that first load is
    // not checked, so a failure does not stop the module from starting.
    load_delay = ztkFca_init();
    initialize_table_ztkFcaHostCntlrTable();
    if (netsnmp_container *c = ztkFcaHostCntlrTable_container())
        fca_load(c);
}

void init_ztkFibreArray(void)
{
    vesk_mib_set_revision(ZTK_MIB_FCA, kRevMajor, kRevMinor);
    vesk_mib_set_condition(ZTK_MIB_FCA, ZTK_HEALTH_FCA, 2);
    initialize_ztkFibreArray();
    start_ztkFcaHostCntlrTable();
    swver_set_driver_source(SWVER_FC_DRIVERS, fca_swver_drivers);
    // The module is marked as registered only once its scalars, table and driver source have been
    // set up.
    vesk_mib_set_registered(ZTK_MIB_FCA);
    vesk_mib_set_condition(ZTK_MIB_FCA, -1, 2);
}
