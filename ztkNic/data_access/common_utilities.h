// Driver queries and the address-side tables of the NIC model:
//  - the ethtool control interface (SIOCETHTOOL, SIOCGIFHWADDR) through the
//    device-I/O seam: the adapter's node /dev/<name> on a hypervisor host, an
//    IPv4 socket elsewhere;
//  - the native NIC management library (NicMgmtCall) for adapters without a
//    driver node;
//  - the VMkernel-interface, virtual-switch and route tables built from the
//    collector's network files.
// All of it runs with the NIC model mutex held.
#ifndef ZTKNIC_COMMON_UTILITIES_H
#define ZTKNIC_COMMON_UTILITIES_H

#include <cstdint>
#include <cstdio>

#include "ztknic.h"

typedef struct {
    char pdriver_name[32];
    char pdriver_version[32];
    char pfirmware_version[32];
    char pbus_info[32];
    uint8_t duplex;  // 1 full, 0 half
    uint8_t autoneg; // nonzero: on
    // Speed in Mb/s, all 32 bits of the driver's value (25, 40, 100 Gb/s links).
    uint32_t link_speed;
    link_status_t link_status;
    unsigned char perm_addr[6];
    uint32_t n_stats;
} ethtool_info;

typedef struct {
    char pip_addr[32];
    char pnetmask[32];
    char pbroadcast[32];
    char pcurrent_mac[32];
    char pipv6_addr[NIC_TEXT_LEN];
    char pipv6_shorthand_addr[NIC_TEXT_LEN];
    uint32_t pipv6_refix_length;
    int ipv6_scope;
    link_status_t if_status;
    int ipv4_dhcp;
    int ipv6_dhcp;
    int mtu;
} dynamic_interface_info_t;

typedef struct {
    char ifname[20];
    int n_stats;
    uint32_t AdapterInOctets, AdapterOutOctets, AdapterGoodTransmits, AdapterGoodReceives,
        AdapterDeferredTransmissions, AdapterLateCollisions, AdapterCarrierSenseErrors,
        AdapterInternalMacTransmitErrors, AdapterAlignmentErrors, AdapterFCSErrors, AdapterFrameTooLongs,
        AdapterInternalMacReceiveErrors, AdapterSingleCollisionFrames, AdapterMultipleCollisionFrames,
        AdapterExcessiveCollisions, AdapterInUCastPackets, AdapterInNUCastPackets, AdapterOutUCastPackets,
        AdapterOutNUCastPackets, AdapterInDiscards, AdapterOutDiscards;
} nic_stats_t;

// Upper bound on a driver's statistics count before it sizes a buffer.
enum { NIC_MAX_STATS = 4096 };

// ---- ethtool interface -------------------------------------------------------

// Control descriptor for NAME: its node on a hypervisor host (TYPE and
// PROTOCOL unused), else an IPv4 socket of TYPE/PROTOCOL. Negative on failure
// (also for a name that is not a valid adapter name).
int openSocket(const char *name, int type, int protocol);
void closeSocket(int fd);
int get_ethtool_info(const char *name, ethtool_info *info);
link_status_t get_phys_link_status(int fd, const char *name);
int vmw_get_stat_values(nic_stats_t *stats);
int get_dynamic_interface_info(const char *name, dynamic_interface_info_t *info, int NumIPs,
                               const ipTable_t *rows);
int getBusDevFunc(const char *text, int *bus, int *device, int *function);
int get_slot_info(const char *text, int *port);
// Speed in Mb/s of an ethtool speed value (0 for unknown).
uint32_t nic_ethtool_speed(uint32_t speed);
// "%.2X:...": the six bytes of MAC into OUT (at least 18 bytes).
void nic_format_mac(const unsigned char mac[6], char *out, size_t len);

// ---- native NIC management library -------------------------------------------

struct NicMgmtProperties;
void initCommonMgmtProps(NicMgmtProperties *props, const char *name);
void deinitCommonMgmtProps(NicMgmtProperties *props);
int get_ethtool_info_native_common(const ztkNicIfPhysical_t *row, ethtool_info *info);
link_status_t get_phys_link_status_native_common(const ztkNicIfPhysical_t *row);
int vmw_get_stat_values_native_common(const ztkNicIfPhysical_t *row, nic_stats_t *stats);
int get_dynamic_interface_info_native_common(const ztkNicIfPhysical_t *row, dynamic_interface_info_t *info,
                                             int NumIPs, const ipTable_t *rows);

// ---- VMkernel interfaces, uplinks and routes --------------------------------

// The collector's file ABS (under the root) for reading; null, errno set,
// when it cannot be opened or is not a regular file.
FILE *nic_open_data_file(const char *abs);
// Skips N lines of FP (1024 bytes a line; the rest of a longer one dropped).
void nic_skip_lines(FILE *fp, int n);
// The number of lines after HEADER_LINES (at most MAX_ROWS); FP is left
// right after the header again. A listing with more rows is cut there, with
// one warning naming FILE.
int nic_listing_rows(FILE *fp, int header_lines, int max_rows, const char *file);

typedef struct {
    char vswname[64];
    uint32_t ifcount;
    char ifname[NIC_MAX_UPLINKS][128];
    uint32_t mtu;
} vsw_tbl;

enum { NIC_MAX_VSWITCHES = 256 };
extern vsw_tbl vswTbl[NIC_MAX_VSWITCHES];

typedef struct {
    char routeDest[NIC_TEXT_LEN], routeMask[NIC_TEXT_LEN], routeNextHop[NIC_TEXT_LEN], vmkname[NIC_TEXT_LEN];
    unsigned int routeIfIndex, routeType, routeProto, routeAge;
    unsigned int routeMetric1, routeMetric2, routeMetric3, routeMetric4, routeMetric5;
} commonRouteTable_t;

// Dotted quad as a number with the first octet in the lowest-order byte.
uint32_t nic_dotted_quad(const char *text);
void iGetIpAddrInfo(int rebuild);
int get_numIPs(void);
void update_ipAddressTable(int count, ipTable_t *rows);
void update_ipv6_addrs(int count, ipTable_t *rows);
void update_vswitch_names(int count, ipTable_t *rows);
// Number of virtual switches read (the valid entries of vswTbl).
int update_vmnic_names(int count, ipTable_t *rows);
void updateIpAddrIfIndex(int run);
int vmw_get_ip(const char *name, dynamic_interface_info_t *info, int count, const ipTable_t *rows);
void iGetIpRouteInfo(int rebuild);
// Parsed route list (new array, freed by the caller with free()); its length.
int vmw_get_route_info(commonRouteTable_t **routes);
void get_vmk_ifindex(ipRouteTable_t *route, const char *vmkname);

#endif
