// The NIC MIB module: the enterprise branch 1.3.6.1.4.1.232.18 (ztkNic) with
// its logical-map and physical-adapter tables, and the MIB-II ifTable,
// ifNumber, ipAddrTable and ipRouteTable, all read from the NIC model.
#ifndef ZTKNIC_MODULE_H
#define ZTKNIC_MODULE_H

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <cstdint>

#include "mib_table.h"
#include "ztknic.h"

void init_ztkNic(void);
int deinit_ztkNic(void);

// Registrations, in the order init_ztkNic makes them.
void init_ztkNicIfPhysAdapterTable(void);
void init_ztkNicIfLogMapTable(void);
void initialize_ztkNicIfLogMapOverallCondition(void);
void init_interfaceTable(void);
void initialize_interfaceIfNumber(void);
void init_ipAddressTable(void);
void init_ipRouteTable(void);
void initialize_ztkNic(void);

// Loaders.
int netsnmp_arch_ifphys_container_load(netsnmp_container *container);
int netsnmp_arch_iflog_container_load(netsnmp_container *container);
int netsnmp_arch_interface_container_load(netsnmp_container *container);
int netsnmp_arch_ipAddress_container_load(netsnmp_container *container);
int netsnmp_arch_ipRoute_container_load(netsnmp_container *container);

int get_ztkNicIfLogMapOverallCondition(void);
int get_interfaceIfNumber(void);

// The NIC model for one reader: locked and refreshed when due on
// construction, unlocked on destruction.
class NicModelReader {
public:
    NicModelReader();
    ~NicModelReader();
    NicModelReader(const NicModelReader &) = delete;
    NicModelReader &operator=(const NicModelReader &) = delete;
    ztkNic_t *operator->() const { return model_; }
    ztkNic_t &operator*() const { return *model_; }

private:
    ztkNic_t *model_;
};

// The body of a loader that keeps its rows (flags 31): for each of the N
// model rows, the table row under INDEX(i), found or created (logged under
// "ztknic:container:load" when re-used), filled by FILL(row, i) and committed.
template <class Row, class Index, class Fill>
void nic_update_rows(netsnmp_container *container, int n, Index index, Fill fill)
{
    for (int i = 0; i < n; i++) {
        Row *r = vesk_row_find_or_create<Row>(container, "ztknic:container:load", index(i));
        if (!r)
            continue;
        fill(r, i);
        vesk_row_commit(container, r);
    }
}

// An unsigned 32-bit model value as the 32-bit INTEGER carries it
// (4294967295 reads -1).
inline int64_t nic_wire_integer(uint32_t v)
{
    return (int32_t)v;
}

// Bits per second of MBPS for the enterprise speed columns: 0 when it does
// not fit 32 bits.
uint64_t nic_speed_bps(unsigned mbps);
// ifSpeed: saturates at 4294967295.
uint64_t nic_if_speed(unsigned mbps);

#endif
