// ztkNicIfPhysAdapterTable (1.3.6.1.4.1.232.18.2.3.1): one row per physical
// adapter of the NIC model.
#include "ztkNic.h"

#include <cstring>

#include "mib_table.h"

namespace {

// Publishes one row per physical adapter of the NIC model, with identity, state, error counters
// and speed. The loader locks the model for its whole run and passes each adapter to fill, which
// refreshes the row kept under that AdapterIndex. Most columns are straight copies, but speed and
// duplex depend on the link being up, and one column is a constant. The interface table uses the
// same AdapterIndex as its key, so equal row numbers in the two tables mean the same adapter.
struct ztkNicIfPhysAdapterTable_entry {
    vesk_row_index<1> index;
    int64_t ztkNicIfPhysAdapterIndex;
    // Four raw bytes, not a number or text; the column serves the array at its fixed size, so no
    // length member is needed.
    u_char ztkNicIfPhysAdapterIfNumber[4];
    int64_t ztkNicIfPhysAdapterRole;
    u_char ztkNicIfPhysAdapterMACAddress[6];
    // Signed, since two of these tables' INTEGER values can be negative: a high memory address,
    // and the aggregation group below.
    int64_t ztkNicIfPhysAdapterSlot, ztkNicIfPhysAdapterIoAddr, ztkNicIfPhysAdapterIrq, ztkNicIfPhysAdapterDma,
        ztkNicIfPhysAdapterMemAddr, ztkNicIfPhysAdapterPort, ztkNicIfPhysAdapterDuplexState,
        ztkNicIfPhysAdapterCondition, ztkNicIfPhysAdapterState, ztkNicIfPhysAdapterStatus,
        ztkNicIfPhysAdapterStatsValid;
    // Wide enough that copying a model counter of 32 or 64 bits loses nothing at this point.
    uint64_t ztkNicIfPhysAdapterGoodTransmits, ztkNicIfPhysAdapterGoodReceives, ztkNicIfPhysAdapterBadTransmits,
        ztkNicIfPhysAdapterBadReceives, ztkNicIfPhysAdapterAlignmentErrors, ztkNicIfPhysAdapterFCSErrors,
        ztkNicIfPhysAdapterSingleCollisionFrames, ztkNicIfPhysAdapterMultipleCollisionFrames,
        ztkNicIfPhysAdapterDeferredTransmissions, ztkNicIfPhysAdapterLateCollisions,
        ztkNicIfPhysAdapterExcessiveCollisions, ztkNicIfPhysAdapterInternalMacTransmitErrors,
        ztkNicIfPhysAdapterCarrierSenseErrors, ztkNicIfPhysAdapterFrameTooLongs,
        ztkNicIfPhysAdapterInternalMacReceiveErrors;
    char ztkNicIfPhysAdapterHwLocation[256];
    char ztkNicIfPhysAdapterPartNumber[256];
    uint64_t ztkNicIfPhysAdapterSpeed;
    int64_t ztkNicIfPhysAdapterConfSpeedDuplex, ztkNicIfPhysAdapterAggregationGID;
    uint64_t ztkNicIfPhysAdapterSpeedMbps, ztkNicIfPhysAdapterInOctets, ztkNicIfPhysAdapterOutOctets;
    char ztkNicIfPhysAdapterName[256];
    int64_t ztkNicIfPhysAdapterIoBayNo;
    char ztkNicIfPhysAdapterFWVersion[256];
    int64_t ztkNicIfPhysAdapterVirtualPortNumber;
    char ztkNicIfPhysAdapterHwPciLocation[256];
};
using Row = ztkNicIfPhysAdapterTable_entry;

// The macro has to suit the member's declaration: FIXED for the byte arrays, TEXT for the 256-byte
// strings, COUNTER and GAUGE for the unsigned members, INTEGER for the signed ones. A new column
// also needs a value in fill and a higher number than 43 in the table definition.
const vesk_column ztkNicIfPhysAdapterTable_columns[] = {
    VESK_COL_INTEGER(1, Row, ztkNicIfPhysAdapterIndex),
    VESK_COL_FIXED(2, Row, ztkNicIfPhysAdapterIfNumber),
    VESK_COL_INTEGER(3, Row, ztkNicIfPhysAdapterRole),
    VESK_COL_FIXED(4, Row, ztkNicIfPhysAdapterMACAddress),
    VESK_COL_INTEGER(5, Row, ztkNicIfPhysAdapterSlot),
    VESK_COL_INTEGER(6, Row, ztkNicIfPhysAdapterIoAddr),
    VESK_COL_INTEGER(7, Row, ztkNicIfPhysAdapterIrq),
    VESK_COL_INTEGER(8, Row, ztkNicIfPhysAdapterDma),
    VESK_COL_INTEGER(9, Row, ztkNicIfPhysAdapterMemAddr),
    VESK_COL_INTEGER(10, Row, ztkNicIfPhysAdapterPort),
    VESK_COL_INTEGER(11, Row, ztkNicIfPhysAdapterDuplexState),
    VESK_COL_INTEGER(12, Row, ztkNicIfPhysAdapterCondition),
    VESK_COL_INTEGER(13, Row, ztkNicIfPhysAdapterState),
    VESK_COL_INTEGER(14, Row, ztkNicIfPhysAdapterStatus),
    VESK_COL_INTEGER(15, Row, ztkNicIfPhysAdapterStatsValid),
    VESK_COL_COUNTER(16, Row, ztkNicIfPhysAdapterGoodTransmits),
    VESK_COL_COUNTER(17, Row, ztkNicIfPhysAdapterGoodReceives),
    VESK_COL_COUNTER(18, Row, ztkNicIfPhysAdapterBadTransmits),
    VESK_COL_COUNTER(19, Row, ztkNicIfPhysAdapterBadReceives),
    VESK_COL_COUNTER(20, Row, ztkNicIfPhysAdapterAlignmentErrors),
    VESK_COL_COUNTER(21, Row, ztkNicIfPhysAdapterFCSErrors),
    VESK_COL_COUNTER(22, Row, ztkNicIfPhysAdapterSingleCollisionFrames),
    VESK_COL_COUNTER(23, Row, ztkNicIfPhysAdapterMultipleCollisionFrames),
    VESK_COL_COUNTER(24, Row, ztkNicIfPhysAdapterDeferredTransmissions),
    VESK_COL_COUNTER(25, Row, ztkNicIfPhysAdapterLateCollisions),
    VESK_COL_COUNTER(26, Row, ztkNicIfPhysAdapterExcessiveCollisions),
    VESK_COL_COUNTER(27, Row, ztkNicIfPhysAdapterInternalMacTransmitErrors),
    VESK_COL_COUNTER(28, Row, ztkNicIfPhysAdapterCarrierSenseErrors),
    VESK_COL_COUNTER(29, Row, ztkNicIfPhysAdapterFrameTooLongs),
    VESK_COL_COUNTER(30, Row, ztkNicIfPhysAdapterInternalMacReceiveErrors),
    VESK_COL_TEXT(31, Row, ztkNicIfPhysAdapterHwLocation),
    VESK_COL_TEXT(32, Row, ztkNicIfPhysAdapterPartNumber),
    VESK_COL_GAUGE(33, Row, ztkNicIfPhysAdapterSpeed),
    VESK_COL_INTEGER(34, Row, ztkNicIfPhysAdapterConfSpeedDuplex),
    VESK_COL_INTEGER(35, Row, ztkNicIfPhysAdapterAggregationGID),
    VESK_COL_GAUGE(36, Row, ztkNicIfPhysAdapterSpeedMbps),
    VESK_COL_COUNTER(37, Row, ztkNicIfPhysAdapterInOctets),
    VESK_COL_COUNTER(38, Row, ztkNicIfPhysAdapterOutOctets),
    VESK_COL_TEXT(39, Row, ztkNicIfPhysAdapterName),
    VESK_COL_INTEGER(40, Row, ztkNicIfPhysAdapterIoBayNo),
    VESK_COL_TEXT(41, Row, ztkNicIfPhysAdapterFWVersion),
    VESK_COL_INTEGER(42, Row, ztkNicIfPhysAdapterVirtualPortNumber),
    VESK_COL_TEXT(43, Row, ztkNicIfPhysAdapterHwPciLocation),
};

// Sets each member on every call. That matters because nic_update_rows hands back existing rows: a
// member left out here would keep its value from an earlier load.
void fill(Row *r, const ztkNicIfPhysical_t &p)
{
    r->ztkNicIfPhysAdapterIndex = p.AdapterIndex;
    // Copied by fixed size, because any of the four bytes may be zero and a string copy would stop
    // there.
    memcpy(r->ztkNicIfPhysAdapterIfNumber, p.AdapterIfNumber, 4);
    r->ztkNicIfPhysAdapterRole = p.AdapterRole;
    memcpy(r->ztkNicIfPhysAdapterMACAddress, p.AdapterMACAddress, 6);
    r->ztkNicIfPhysAdapterSlot = p.AdapterSlot;
    r->ztkNicIfPhysAdapterIoAddr = p.AdapterIoAddr;
    r->ztkNicIfPhysAdapterIrq = p.AdapterIrq;
    r->ztkNicIfPhysAdapterDma = p.AdapterDma;
    // An address above 2147483647 does not fit a signed 32-bit INTEGER and so reads negative:
    // 0xFEB00000 (4272947200) becomes -22020096. A client gets the address back by taking the
    // value as unsigned.
    r->ztkNicIfPhysAdapterMemAddr = nic_wire_integer(p.AdapterMemAddr);
    r->ztkNicIfPhysAdapterPort = p.AdapterPort;
    // The duplex column, which comes before this one in the table, is set further down because it
    // depends on the link test there.
    r->ztkNicIfPhysAdapterCondition = p.AdapterCondition;
    r->ztkNicIfPhysAdapterState = p.AdapterState;
    r->ztkNicIfPhysAdapterStatus = p.AdapterStatus;
    // Passed on for the client to judge by; the counters below are copied whatever it says.
    r->ztkNicIfPhysAdapterStatsValid = p.AdapterStatsValid;
    r->ztkNicIfPhysAdapterGoodTransmits = p.AdapterGoodTransmits;
    r->ztkNicIfPhysAdapterGoodReceives = p.AdapterGoodReceives;
    // This and the next value also feed the output and input error columns of the interface table,
    // so a change of source here should be matched there.
    r->ztkNicIfPhysAdapterBadTransmits = p.AdapterBadTransmits;
    r->ztkNicIfPhysAdapterBadReceives = p.AdapterBadReceives;
    r->ztkNicIfPhysAdapterAlignmentErrors = p.AdapterAlignmentErrors;
    r->ztkNicIfPhysAdapterFCSErrors = p.AdapterFCSErrors;
    r->ztkNicIfPhysAdapterSingleCollisionFrames = p.AdapterSingleCollisionFrames;
    r->ztkNicIfPhysAdapterMultipleCollisionFrames = p.AdapterMultipleCollisionFrames;
    r->ztkNicIfPhysAdapterDeferredTransmissions = p.AdapterDeferredTransmissions;
    r->ztkNicIfPhysAdapterLateCollisions = p.AdapterLateCollisions;
    r->ztkNicIfPhysAdapterExcessiveCollisions = p.AdapterExcessiveCollisions;
    r->ztkNicIfPhysAdapterInternalMacTransmitErrors = p.AdapterInternalMacTransmitErrors;
    r->ztkNicIfPhysAdapterCarrierSenseErrors = p.AdapterCarrierSenseErrors;
    r->ztkNicIfPhysAdapterFrameTooLongs = p.AdapterFrameTooLongs;
    r->ztkNicIfPhysAdapterInternalMacReceiveErrors = p.AdapterInternalMacReceiveErrors;
    // The size passed is that of the destination member, so each string is bounded by its own
    // column buffer, not by the length of the model's text.
    vesk_copy_column(r->ztkNicIfPhysAdapterHwLocation, sizeof r->ztkNicIfPhysAdapterHwLocation, p.AdapterHwLocation);
    vesk_copy_column(r->ztkNicIfPhysAdapterPartNumber, sizeof r->ztkNicIfPhysAdapterPartNumber, p.AdapterPartNumber);
    // Speed and duplex only for a link seen up and up now.
    bool up = p.link_status_at_boot == 1 && p.AdapterStatus == 2;
    // The plain Mbps figure survives where the next column can't hold the speed: a 25000 Mbps link
    // that is up reads 25000 here and 0 there, and a 1000 Mbps link reads 1000 and 1000000000. A 0
    // in both columns comes from a link that is not up or a model speed of 0.
    r->ztkNicIfPhysAdapterSpeedMbps = up ? p.AdapterMapSpeedMbps : 0;
    r->ztkNicIfPhysAdapterSpeed = up ? nic_speed_bps(p.AdapterMapSpeedMbps) : 0;
    // Without a link the model's duplex value is ignored and 1 is reported in its place.
    r->ztkNicIfPhysAdapterDuplexState = up ? p.AdapterDuplexState : 1;
    // Not subject to the link test: the configured setting is reported even while the link is
    // down.
    r->ztkNicIfPhysAdapterConfSpeedDuplex = p.AdapterConfiguredSpeedDuplex;
    // The same for each adapter and not read from the model.
    r->ztkNicIfPhysAdapterAggregationGID = -1;
    // The octet counters come from the same model fields as those of the interface table, but each
    // table has its own cache, so the two may show different moments.
    r->ztkNicIfPhysAdapterInOctets = p.AdapterInOctets;
    r->ztkNicIfPhysAdapterOutOctets = p.AdapterOutOctets;
    // The adapter name is also the interface table's description and the description of the driver
    // entry in the software-version table.
    vesk_copy_column(r->ztkNicIfPhysAdapterName, sizeof r->ztkNicIfPhysAdapterName, p.AdapterName);
    r->ztkNicIfPhysAdapterIoBayNo = p.AdapterIoBayNo;
    vesk_copy_column(r->ztkNicIfPhysAdapterFWVersion, sizeof r->ztkNicIfPhysAdapterFWVersion, p.AdapterFWVersion);
    r->ztkNicIfPhysAdapterVirtualPortNumber = p.AdapterVirtualPort;
    vesk_copy_column(r->ztkNicIfPhysAdapterHwPciLocation, sizeof r->ztkNicIfPhysAdapterHwPciLocation,
                     p.AdapterHwPciLocation);
}

const oid ztkNicIfPhysAdapterTable_oid[] = {1, 3, 6, 1, 4, 1, 232, 18, 2, 3, 1};
// The 43 has to agree with the last column number above. Rows are kept between loads, which suits
// a loader that updates by key.
const vesk_table_def ztkNicIfPhysAdapterTable_def = vesk_table_of<Row>(
    "ztkNicIfPhysAdapterTable", ztkNicIfPhysAdapterTable_oid, 43, {60, VESK_CACHE_KEEP_ROWS},
    netsnmp_arch_ifphys_container_load, ztkNicIfPhysAdapterTable_columns, true);

} // namespace

int netsnmp_arch_ifphys_container_load(netsnmp_container *container)
{
    // Declared first so that the row count, the keys and the copied values all come from the same
    // locked model.
    NicModelReader m;
    // A null list gives a count of 0. The key is the adapter's own index rather than its position,
    // so an adapter keeps its row even if the order of the model's list changes.
    nic_update_rows<Row>(container, m->pIfPhys ? m->NumPhysNics : 0, [&](int i) { return m->pIfPhys[i].AdapterIndex; },
                         [&](Row *r, int i) { fill(r, m->pIfPhys[i]); });
    // Reports success even if some rows could not be created; nic_update_rows skips those and goes
    // on with the next adapter.
    return 0;
}

VESK_TABLE(ztkNicIfPhysAdapterTable, Row, ztkNicIfPhysAdapterTable_def)
