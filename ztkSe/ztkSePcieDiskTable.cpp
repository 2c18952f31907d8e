// The PCIe disk table and the overall NVMe condition scalar.
#include "ztkSe.h"

namespace {

using Row = ztkSePcieDisk_entry;
// Text columns pair a buffer with a length field, so a loader that changes the text must also
// update the length.
const vesk_column columns[] = {
    VESK_COL_INTEGER(1, Row, ztkSePCIeDiskPCIBusIndex),
    VESK_COL_INTEGER(2, Row, ztkSePCIeDiskPCIDeviceIndex),
    VESK_COL_INTEGER(3, Row, ztkSePCIeDiskPCIFunctionIndex),
    VESK_COL_OCTETS(4, Row, ztkSePCIeDiskModel, ztkSePCIeDiskModel_len),
    VESK_COL_OCTETS(5, Row, ztkSePCIeDiskFwRev, ztkSePCIeDiskFwRev_len),
    VESK_COL_OCTETS(6, Row, ztkSePCIeDiskSerialNumber, ztkSePCIeDiskSerialNumber_len),
    VESK_COL_GAUGE(7, Row, ztkSePCIeDiskCapacity),
    VESK_COL_INTEGER(8, Row, ztkSePCIeDiskCondition),
    VESK_COL_INTEGER(9, Row, ztkSePCIeDiskCurrentTemperature),
    VESK_COL_INTEGER(10, Row, ztkSePCIeDiskThresholdTemperature),
    VESK_COL_OCTETS(11, Row, ztkSePCIeDiskHwLocation, ztkSePCIeDiskHwLocation_len),
    VESK_COL_OCTETS(12, Row, ztkSePCIeDiskOsName, ztkSePCIeDiskOsName_len),
    VESK_COL_INTEGER(13, Row, ztkSePCIeDiskWearStatus),
    VESK_COL_COUNTER(14, Row, ztkSePCIeDiskPowerOnHours),
    VESK_COL_GAUGE(15, Row, ztkSePCIeDiskPercntEndrnceUsed),
};
const oid table_oid[] = {1, 3, 6, 1, 4, 1, 232, 1, 2, 23, 1};
// Asks for rows to be kept between loads, where the PCI tables ask for a rebuild, so the loader
// has to cope with rows from an earlier load.
const vesk_table_def table_def = vesk_table_of<Row>("ztkSePcieDiskTable", table_oid, 15, {120, VESK_CACHE_KEEP_ROWS},
                                                    netsnmp_arch_pcie_disk_container_load, columns);

// Answers only for object 2. For any other number it returns false and leaves *value untouched.
// The condition is read at request time, so the latest value is served.
bool condition_value(unsigned object, long *value)
{
    if (object != 2)
        return false;
    *value = ztkSePcieDiskCondition;
    return true;
}
const oid scalar_oid[] = {1, 3, 6, 1, 4, 1, 232, 1, 2, 23, 2};
const vesk_scalar_def scalar_def = {"ztkSePcieDisk", scalar_oid, OID_LENGTH(scalar_oid), 2, 2, condition_value,
                                    "ztkSePciDisk_handler", "ztkSePcieDisk_handler"};

} // namespace

// The table's own init_ztkSePcieDiskTable also registers the scalar (below).
VESK_TABLE_OPS(ztkSePcieDiskTable, ztkSePcieDisk_entry, table_def)
VESK_SCALAR_GROUP(ztkSePCIeDisk, scalar_def)

void init_ztkSePcieDiskTable(void)
{
    // Set before the scalar is registered, so the first request already finds a value. It
    // overwrites any earlier result, so a condition check must come after this call to have an
    // effect.
    ztkSePcieDiskCondition = 2;
    initialize_table_ztkSePcieDiskTable();
    initialize_ztkSePCIeDisk();
}
