// The NIC data model: the agent's one picture of the host's network adapters,
// the logical interface over each, the VMkernel interfaces with their
// addresses and uplinks, and the IPv4 routes. One process-wide record
// (NicMibVars) guarded by strMibVarMutex; refreshed by pstrGetNicMibVariables
// at most once a minute from the collector's network files and the drivers.
//
// Every reader:
//     lock_mibvar_mutex();
//     ztkNic_t *m = pstrGetNicMibVariables();
//     ... read m ...
//     unlock_mibvar_mutex();
#ifndef ZTKNIC_H
#define ZTKNIC_H

#include <cstdint>
#include <ctime>

// Conditions.
enum { NIC_COND_OTHER = 1, NIC_COND_OK = 2, NIC_COND_DEGRADED = 3, NIC_COND_FAILED = 4 };

typedef enum {
    link_unknown = 0,
    link_up = 1,
    link_down = 2,
    link_failed = 3,
    link_degraded = 4,
} link_status_t;

#define NIC_IFNAME_LEN 17
#define NIC_TEXT_LEN 257
#define NIC_MAX_UPLINKS 32

typedef struct {
    uint16_t VendorID, DeviceID, SubsysVendorID, SubsysDeviceID;
    char InterfaceName[NIC_IFNAME_LEN];
    int AdapterIndex;
    char AdapterIfNumber[256];
    int AdapterRole;
    unsigned char AdapterMACAddress[6];
    unsigned char SoftwareMACAddress[6];
    int AdapterSlot;
    int PCI_Slot;
    int AdapterIoAddr;
    int AdapterIrq;
    int AdapterDma;
    unsigned int AdapterMemAddr;
    int AdapterPort;
    int AdapterVirtualPort;
    int PCI_Bus;
    int AdapterDuplexState;
    int AdapterCondition;
    int AdapterState;
    int AdapterStatus;
    int AdapterStatsValid;
    int AdapterAutoNegotiate;
    int AdapterConfiguredSpeedDuplex;
    uint32_t AdapterGoodTransmits, AdapterGoodReceives, AdapterBadTransmits, AdapterBadReceives,
        AdapterAlignmentErrors, AdapterFCSErrors, AdapterSingleCollisionFrames, AdapterMultipleCollisionFrames,
        AdapterDeferredTransmissions, AdapterLateCollisions, AdapterExcessiveCollisions,
        AdapterInternalMacTransmitErrors, AdapterCarrierSenseErrors, AdapterFrameTooLongs,
        AdapterInternalMacReceiveErrors;
    char AdapterHwLocation[NIC_TEXT_LEN];
    char AdapterHwPciLocation[NIC_TEXT_LEN];
    unsigned int AdapterMapSpeedMbps;
    char AdapterPartNumber[NIC_TEXT_LEN];
    uint32_t AdapterInOctets, AdapterOutOctets;
    char AdapterName[NIC_TEXT_LEN];
    int AdapterIoBayNo;
    char AdapterFWVersion[NIC_TEXT_LEN];
    int AdapterMTU;
    int AdapterIfStatus;
    uint32_t AdapterInUCastPackets, AdapterInNUCastPackets, AdapterOutUCastPackets, AdapterOutNUCastPackets,
        AdapterInDiscards, AdapterOutDiscards;
    int connectivityRestoredDetected;
    int connectivityLostDetected;
    int link_status_at_boot;
    int nStats;
    uint64_t ulLastChanged;
    char pchDriverName[256];
    char pchDriverVersion[128];
    char pchDriverDate[128];
    int iInterfaceNumber;
    int native;
    char busdevfuncStr[16];
    unsigned int busdevfunc[4];
    unsigned int nicHandle;
} ztkNicIfPhysical_t;

typedef struct {
    char InterfaceName[NIC_IFNAME_LEN];
    int MapIndex;
    char MapIfNumber[NIC_TEXT_LEN];
    char MapDescription[NIC_TEXT_LEN];
    int MapGroupType;
    int MapAdapterCount;
    int MapAdapterOKCount;
    char MapPhysicalAdapters[17];
    unsigned char MapMACAddress[6];
    int MapSwitchoverMode;
    int MapCondition;
    int MapStatus;
    int MapNumSwitchovers;
    char MapHwLocation[NIC_TEXT_LEN];
    char MapHwPciLocation[NIC_TEXT_LEN];
    unsigned int MapSpeedMbps;
    unsigned int VlanCount;
    char MapVlans[NIC_TEXT_LEN];
    char MapIPV4Address[NIC_TEXT_LEN];
    char MapIPV6Address[NIC_TEXT_LEN];
    char netMask[NIC_TEXT_LEN];
    char broadcast[NIC_TEXT_LEN];
    unsigned int ipv4_dhcp;
    unsigned int ipv6_dhcp;
    int mtu;
} ztkNicIfLogical_t;

typedef struct {
    unsigned int MapIndex, MapLogIndex, MapIfIndex, MapVlanId;
    char Name[NIC_TEXT_LEN];
    char IPV6Address[NIC_TEXT_LEN];
} ztkNicIfVlan_t;

typedef struct {
    uint32_t ipAddress;
    uint32_t netMask;
    char vmkName[128];
    char vswitch[128];
    unsigned int ifcount;
    char ifName[NIC_MAX_UPLINKS][128];
    unsigned int ifIndex[NIC_MAX_UPLINKS];
    unsigned int bcastAddr;
    unsigned int reasmMaxSz;
    unsigned int ipv4_dhcp;
    unsigned int ipv6_dhcp;
    uint32_t pipv6_refix_length;
    char MapIPV4Address[NIC_TEXT_LEN];
    char MapIPV6Address[NIC_TEXT_LEN];
    char ipv4_netMask[NIC_TEXT_LEN];
    char broadcast[NIC_TEXT_LEN];
} ipTable_t;

typedef struct {
    uint32_t routeDest, routeMask, routeNextHop;
    unsigned int routeIfIndex, routeType, routeProto, routeAge;
    unsigned int routeMetric1, routeMetric2, routeMetric3, routeMetric4, routeMetric5;
} ipRouteTable_t;

typedef struct {
    int MibRevMajor;
    int MibRevMinor;
    int MibCondition;
    int OsCommonPollFreq;
    int MapOverallCondition;
    int NumLogNics;
    ztkNicIfLogical_t *pIfLog;
    int NumPhysNics;
    ztkNicIfPhysical_t *pIfPhys;
    int NumVlans;
    ztkNicIfVlan_t *pIfVlan;
    int NumIPs; // -1 when the IPv4 list could not be opened
    ipTable_t *pIpTable;
    int NumRoutes;
    ipRouteTable_t *pIpRouteTable;
} ztkNic_t;

extern ztkNic_t NicMibVars;

// Module state.
extern int iLibNotInitialized;
extern int vesk_nic_startup;
extern int nicMibVarsInitialized;
extern int iNicProcFileCount;
extern int statusRemap;
extern int iIpRemap;
extern int iRouteRemap;
extern time_t iTimeToRecache;
extern time_t iTimeToUpdateDriverDate;

int InitLibZtkNic(void);
int deInitLibZtkNic(void);
int lock_mibvar_mutex(void);
int unlock_mibvar_mutex(void);
// Refreshes when due; never null. The caller holds the mutex.
ztkNic_t *pstrGetNicMibVariables(void);
// No refresh.
ztkNic_t *pGetNICTable(void);
void vForceVariableRecache(void);
int iUpdateIfLastChange(ztkNicIfPhysical_t *row);
uint64_t iGetIfLastChange(const char *name);
// 0 when the NIC done file or the NIC list exists, 1 when both are missing.
int NICdone_wait(void);
void updateNIChealth(void);
// After a failed load of row I: a row whose link has been recorded takes its
// condition, status and state from it (a link seen up and now recorded not
// up is a failure); a row whose link was never recorded is left alone.
void nic_condition_of_unloaded(int i);

// Map status of a condition: 2 for ok, 5 for failed, else 1.
int nic_map_status(int cond);
// ifOperStatus of a link state: up 1, down and failed 2, others unknown 4.
int nic_if_oper_status(int link);
// Roll-up of one adapter's condition into TARGET.
void nic_rollup_condition(int *target, int adapter_condition, int link_status_at_boot);

// ---- Adapter list and rows ---------------------------------------------------

typedef struct {
    int native;
    int devNum;
    int vendorID;
    char devName[128];
    char busdevfuncStr[16];
    char drivername[128];
    unsigned int busdevfunc[4];
} nicDev;

// Parses the NIC list; *DEVS gets a new array (null when none). Returns its length.
int getNicDevices(nicDev **devs);
// MTU of NAME from the NIC list, 0 when not listed.
int get_mtu(const char *name);
int get_Mellanox_port(int i, int bus, int device, int function);
void get_driver_date(void);
// Loads physical row I and logical row I; 0 on success, -1 on failure.
int iLoadPhysStruct(int i);
// The first-pass identity fill of physical row ROW from list entry DEV.
void nic_fill_identity(ztkNicIfPhysical_t *row, const nicDev *dev);
// True when NAME can be a network adapter name (device path and ioctl name):
// not empty, shorter than the interface-name limit, no '/' and not "." or "..".
bool nic_valid_ifname(const char *name);

#endif
