// MIB-II ifTable (1.3.6.1.2.1.2.2) and ifNumber (1.3.6.1.2.1.2.1.0) for the
// physical adapters of the NIC model.
#include "ztkNic.h"

#include <cstring>

#include "mib_table.h"

namespace {

// Publishes each physical adapter of the NIC model as a MIB-II interface row, and the adapter
// count as a scalar beside the table. The loader holds one NicModelReader for its whole run, so
// the model stays locked while nic_update_rows finds or creates a row per AdapterIndex and fill
// copies the values into it. The scalar locks the model separately through get_interfaceIfNumber,
// so a count and a set of cached rows can stem from different states of the model.
struct interfaceTable_entry {
    vesk_row_index<1> index;
    int64_t interfaceIndex;
    char interfaceDescription[256];
    int64_t interfaceType, interfaceMTU;
    uint64_t interfaceSpeed;
    u_char interfacePhysicalAddress[6];
    int64_t interfaceAdminStatus, interfaceOperatingStatus;
    uint64_t interfaceLastChange, interfaceInOctets, interfaceInUcastPackets, interfaceInNUcastPackets,
        interfaceInDiscards, interfaceInErrors, interfaceInUnknownProtos, interfaceOutOctets,
        interfaceOutUcastPackets, interfaceOutNUcastPackets, interfaceOutDiscards, interfaceOutErrors,
        interfaceOutQLength;
};
using Row = interfaceTable_entry;

// The numbers are the MIB-II column numbers; the 21 in interfaceTable_def has to stay in step with
// the last of them.
const vesk_column interfaceTable_columns[] = {
    VESK_COL_INTEGER(1, Row, interfaceIndex),
    VESK_COL_TEXT(2, Row, interfaceDescription),
    VESK_COL_INTEGER(3, Row, interfaceType),
    VESK_COL_INTEGER(4, Row, interfaceMTU),
    VESK_COL_GAUGE(5, Row, interfaceSpeed),
    VESK_COL_FIXED(6, Row, interfacePhysicalAddress),
    VESK_COL_INTEGER(7, Row, interfaceAdminStatus),
    VESK_COL_INTEGER(8, Row, interfaceOperatingStatus),
    VESK_COL_TIMETICKS(9, Row, interfaceLastChange),
    VESK_COL_COUNTER(10, Row, interfaceInOctets),
    VESK_COL_COUNTER(11, Row, interfaceInUcastPackets),
    VESK_COL_COUNTER(12, Row, interfaceInNUcastPackets),
    VESK_COL_COUNTER(13, Row, interfaceInDiscards),
    VESK_COL_COUNTER(14, Row, interfaceInErrors),
    VESK_COL_COUNTER(15, Row, interfaceInUnknownProtos),
    VESK_COL_COUNTER(16, Row, interfaceOutOctets),
    VESK_COL_COUNTER(17, Row, interfaceOutUcastPackets),
    VESK_COL_COUNTER(18, Row, interfaceOutNUcastPackets),
    VESK_COL_COUNTER(19, Row, interfaceOutDiscards),
    VESK_COL_COUNTER(20, Row, interfaceOutErrors),
    VESK_COL_GAUGE(21, Row, interfaceOutQLength),
};

void fill(Row *r, const ztkNicIfPhysical_t &p)
{
    r->interfaceIndex = p.AdapterIndex;
    vesk_copy_column(r->interfaceDescription, sizeof r->interfaceDescription, p.AdapterName);
    r->interfaceType = 6; // ethernetCsmacd
    r->interfaceMTU = p.AdapterMTU;
    // Saturates instead of wrapping: 1000 Mbps gives 1000000000, while 10000 Mbps gives
    // 4294967295.
    r->interfaceSpeed = nic_if_speed(p.AdapterMapSpeedMbps);
    // Raw bytes rather than text, since a MAC address may contain zero bytes.
    memcpy(r->interfacePhysicalAddress, p.AdapterMACAddress, 6);
    // Derived from the link at boot, not from a configured setting: 1 reads up(1), any other value
    // down(2).
    r->interfaceAdminStatus = p.link_status_at_boot == 1 ? 1 : 2;
    r->interfaceOperatingStatus = nic_if_oper_status(p.AdapterIfStatus);
    // TimeTicks count hundredths of a second, hence the factor: 5 becomes 500. The cast keeps the
    // result within 32 bits.
    r->interfaceLastChange = (uint32_t)(iGetIfLastChange(p.InterfaceName) * 100u);
    r->interfaceInOctets = p.AdapterInOctets;
    r->interfaceInUcastPackets = p.AdapterInUCastPackets;
    r->interfaceInNUcastPackets = p.AdapterInNUCastPackets;
    r->interfaceInDiscards = p.AdapterInDiscards;
    r->interfaceInErrors = p.AdapterBadReceives;
    // A constant, like interfaceOutQLength below; neither is read from the model.
    r->interfaceInUnknownProtos = 0;
    r->interfaceOutOctets = p.AdapterOutOctets;
    r->interfaceOutUcastPackets = p.AdapterOutUCastPackets;
    r->interfaceOutNUcastPackets = p.AdapterOutNUCastPackets;
    r->interfaceOutDiscards = p.AdapterOutDiscards;
    r->interfaceOutErrors = p.AdapterBadTransmits;
    r->interfaceOutQLength = 0;
}

const oid interfaceTable_oid[] = {1, 3, 6, 1, 2, 1, 2, 2};
// VESK_CACHE_KEEP_ROWS goes with a loader that refills existing rows in place instead of clearing
// the container first.
const vesk_table_def interfaceTable_def =
    vesk_table_of<Row>("interfaceTable", interfaceTable_oid, 21, {60, VESK_CACHE_KEEP_ROWS},
                       netsnmp_arch_interface_container_load, interfaceTable_columns, true);

bool if_number_value(unsigned object, long *value)
{
    // Any other object is refused with *value left untouched; the 1, 1 range in
    // interfaceIfNumber_def matches this test.
    if (object != 1)
        return false;
    *value = get_interfaceIfNumber();
    return true;
}

const oid interfaceIfNumber_oid[] = {1, 3, 6, 1, 2, 1, 2};
const vesk_scalar_def interfaceIfNumber_def = {"interfaceIfNumber", interfaceIfNumber_oid,
                                               OID_LENGTH(interfaceIfNumber_oid), 1, 1, if_number_value,
                                               "interfaceIfNumber_handler", "interfaceIfNumber_handler"};

} // namespace

int netsnmp_arch_interface_container_load(netsnmp_container *container)
{
    NicModelReader m;
    // A null adapter list counts as zero rows, so neither lambda runs and pIfPhys is not
    // dereferenced.
    nic_update_rows<Row>(container, m->pIfPhys ? m->NumPhysNics : 0, [&](int i) { return m->pIfPhys[i].AdapterIndex; },
                         [&](Row *r, int i) { fill(r, m->pIfPhys[i]); });
    return 0;
}

int get_interfaceIfNumber(void)
{
    // The count is read before the reader's destructor releases the lock.
    NicModelReader m;
    return m->NumPhysNics;
}

VESK_TABLE(interfaceTable, Row, interfaceTable_def)
VESK_SCALAR(interfaceIfNumber, interfaceIfNumber_def)
