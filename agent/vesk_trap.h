// The agent's enterprise trap: enterprise 1.3.6.1.4.1.232, generic 6, a
// specific number per event, sysName.0 and ztkHoTrapFlags.0 first, then the
// sender's own bindings. Sent through the AgentX session as a Notify.
#ifndef VESK_TRAP_H
#define VESK_TRAP_H

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <cstdint>

// The 4-byte trap-flags value, read as one host-order 32-bit integer.
struct ztkHoTrapFlags_st {
    unsigned agent_type : 1;
    unsigned client_ipaddr_type : 1;
    unsigned trap_condition : 3;
    unsigned reserved0 : 3;
    unsigned reserved : 24;
};
static_assert(sizeof(ztkHoTrapFlags_st) == 4, "trap flags are four bytes");

// Specific trap numbers.
enum {
    ZTK_TRAP_NIC_CONNECTIVITY_RESTORED = 18011,
    ZTK_TRAP_NIC_CONNECTIVITY_LOST = 18012,
    ZTK_TRAP_ATA_DISK_STATUS = 14004,
    ZTK_TRAP_USB_READ_ERRORS = 1010,
    ZTK_TRAP_USB_WRITE_ERRORS = 1011,
    ZTK_TRAP_USB_REDUNDANCY_LOST = 1012,
    ZTK_TRAP_USB_REDUNDANCY_REGAINED = 1013,
    ZTK_TRAP_USB_SYNC_FAILED = 1014,
    ZTK_TRAP_NVME_TEMP_HIGH = 1015,
    ZTK_TRAP_NVME_TEMP_OK = 1016,
    ZTK_TRAP_NVME_CONDITION = 1017,
    ZTK_TRAP_NVME_WEAR = 1018,
    ZTK_TRAP_SAS_DRIVE_STATUS = 5022,
    ZTK_TRAP_FCA_CONTROLLER_STATUS = 16028,
    ZTK_TRAP_HOST_PERIODIC_TEST = 11003,
};

// The trap-flags INTEGER for a reported condition (condition & 7, times 4).
int32_t vesk_trap_flags_value(int condition);

// Starts a binding list with sysName.0 and ztkHoTrapFlags.0 for CONDITION.
netsnmp_variable_list *vesk_trap_begin(int condition);
// Sends the enterprise trap SPECIFIC with the list and frees the list.
void vesk_trap_send(int specific, netsnmp_variable_list *vars);

#endif
