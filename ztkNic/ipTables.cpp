// MIB-II ipAddrTable (1.3.6.1.2.1.4.20) and ipRouteTable (1.3.6.1.2.1.4.21)
// from the NIC model's VMkernel-interface and route rows, both indexed by a
// row number.
#include "ztkNic.h"

#include "mib_table.h"

namespace {

// ---- addresses: one row per (interface row, uplink) -------------------------

struct ipAddressTable_entry {
    // The key is a running number, not the address, because one address can fill several rows:
    // with two uplinks it appears twice, under different numbers.
    vesk_row_index<1> index;
    uint32_t ipAddress;
    int64_t ipAddressIfIndex;
    uint32_t ipAddressNetMask;
    // MIB-II defines the broadcast column as an INTEGER, not an address, so it is signed here,
    // unlike the address and mask.
    int64_t ipAddressBcastAddr, ipAddressReasmMaxSize;
};

const vesk_column ipAddressTable_columns[] = {
    VESK_COL_IPADDRESS(1, ipAddressTable_entry, ipAddress),
    VESK_COL_INTEGER(2, ipAddressTable_entry, ipAddressIfIndex),
    VESK_COL_IPADDRESS(3, ipAddressTable_entry, ipAddressNetMask),
    VESK_COL_INTEGER(4, ipAddressTable_entry, ipAddressBcastAddr),
    VESK_COL_INTEGER(5, ipAddressTable_entry, ipAddressReasmMaxSize),
};

const oid ipAddressTable_oid[] = {1, 3, 6, 1, 2, 1, 4, 20};
// VESK_CACHE_REBUILD_ON_USE goes with the loader's clearing of the container: row numbers are
// handed out afresh on each load, so old rows can't be matched to new ones.
const vesk_table_def ipAddressTable_def =
    vesk_table_of<ipAddressTable_entry>("ipAddressTable", ipAddressTable_oid, 5, {60, VESK_CACHE_REBUILD_ON_USE},
                                        netsnmp_arch_ipAddress_container_load, ipAddressTable_columns, true);

// ---- routes -------------------------------------------------------------------

struct ipRouteTable_entry {
    vesk_row_index<1> index;
    uint32_t ipRouteDest;
    // Signed and wider than the model's metrics, so that a metric of 4294967295 can be held as -1,
    // the MIB-II value for a metric not in use.
    int64_t ipRouteIfIndex, ipRouteMetric1, ipRouteMetric2, ipRouteMetric3, ipRouteMetric4;
    uint32_t ipRouteNextHop;
    int64_t ipRouteType, ipRouteProto, ipRouteAge;
    uint32_t ipRouteMask;
    int64_t ipRouteMetric5;
};
using RouteRow = ipRouteTable_entry;

const vesk_column ipRouteTable_columns[] = {
    VESK_COL_IPADDRESS(1, RouteRow, ipRouteDest),
    VESK_COL_INTEGER(2, RouteRow, ipRouteIfIndex),
    VESK_COL_INTEGER(3, RouteRow, ipRouteMetric1),
    VESK_COL_INTEGER(4, RouteRow, ipRouteMetric2),
    VESK_COL_INTEGER(5, RouteRow, ipRouteMetric3),
    VESK_COL_INTEGER(6, RouteRow, ipRouteMetric4),
    VESK_COL_IPADDRESS(7, RouteRow, ipRouteNextHop),
    VESK_COL_INTEGER(8, RouteRow, ipRouteType),
    VESK_COL_INTEGER(9, RouteRow, ipRouteProto),
    VESK_COL_INTEGER(10, RouteRow, ipRouteAge),
    VESK_COL_IPADDRESS(11, RouteRow, ipRouteMask),
    VESK_COL_INTEGER(12, RouteRow, ipRouteMetric5),
};

const oid ipRouteTable_oid[] = {1, 3, 6, 1, 2, 1, 4, 21};
// Unlike the address table, routes keep their rows between loads; the loader overwrites them by
// position.
const vesk_table_def ipRouteTable_def =
    vesk_table_of<RouteRow>("ipRouteTable", ipRouteTable_oid, 12, {60, VESK_CACHE_KEEP_ROWS},
                            netsnmp_arch_ipRoute_container_load, ipRouteTable_columns, true);

} // namespace

int netsnmp_arch_ipAddress_container_load(netsnmp_container *container)
{
    // Taken before the container is cleared and held until return, so all rows come from one state
    // of the model.
    NicModelReader m;
    // Every load rebuilds the rows, also the first cache load after the
    // direct one (the library frees a cache's rows only once it has loaded it).
    CONTAINER_CLEAR(container, vesk_row_free_cb, nullptr);
    // Incremented before use, so keys start at 1, as the route keys do. Two interfaces with
    // ifcount 2 and 1 give rows 1 and 2, then row 3.
    unsigned long number = 0;
    // The null test sits in the loop condition: without an address list the load still succeeds
    // and leaves the table empty.
    for (int r = 0; m->pIpTable && r < m->NumIPs; r++) {
        const ipTable_t &a = m->pIpTable[r];
        // The second bound keeps j below NIC_MAX_UPLINKS whatever ifcount says. An interface with
        // ifcount 0 gets no row.
        for (unsigned j = 0; j < a.ifcount && j < NIC_MAX_UPLINKS; j++) {
            ipAddressTable_entry *row = vesk_row_create<ipAddressTable_entry>(++number);
            // The number is already used up, so a failed creation leaves a gap in the keys and the
            // later rows keep theirs.
            if (!row)
                continue;
            row->ipAddress = a.ipAddress;
            // The one column that differs between the rows of one interface.
            row->ipAddressIfIndex = a.ifIndex[j];
            row->ipAddressNetMask = a.netMask;
            row->ipAddressBcastAddr = a.bcastAddr;
            row->ipAddressReasmMaxSize = a.reasmMaxSz;
            vesk_row_commit(container, row);
        }
    }
    return 0;
}

int netsnmp_arch_ipRoute_container_load(netsnmp_container *container)
{
    NicModelReader m;
    // Row k + 1 stands for position k in the model's list, not for a particular route. When routes
    // shift, a re-used row takes on another route, so the fill must set each column or a value of
    // the former route would remain.
    nic_update_rows<RouteRow>(container, m->pIpRouteTable ? m->NumRoutes : 0, [](int k) { return k + 1; },
                              [&](RouteRow *row, int k) {
                                  const ipRouteTable_t &rt = m->pIpRouteTable[k];
                                  row->ipRouteDest = rt.routeDest;
                                  row->ipRouteIfIndex = rt.routeIfIndex;
                                  // The metrics go through nic_wire_integer to turn 4294967295
                                  // into -1; the interface index, type, protocol and age are
                                  // stored as they come.
                                  row->ipRouteMetric1 = nic_wire_integer(rt.routeMetric1);
                                  row->ipRouteMetric2 = nic_wire_integer(rt.routeMetric2);
                                  row->ipRouteMetric3 = nic_wire_integer(rt.routeMetric3);
                                  row->ipRouteMetric4 = nic_wire_integer(rt.routeMetric4);
                                  row->ipRouteNextHop = rt.routeNextHop;
                                  row->ipRouteType = rt.routeType;
                                  row->ipRouteProto = rt.routeProto;
                                  row->ipRouteAge = rt.routeAge;
                                  row->ipRouteMask = rt.routeMask;
                                  row->ipRouteMetric5 = nic_wire_integer(rt.routeMetric5);
                              });
    return 0;
}

VESK_TABLE(ipAddressTable, ipAddressTable_entry, ipAddressTable_def)
VESK_TABLE(ipRouteTable, RouteRow, ipRouteTable_def)
