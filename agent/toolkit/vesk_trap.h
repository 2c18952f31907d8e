// The agent's enterprise trap: enterprise 1.3.6.1.4.1.232, generic 6, a
// specific number per event, sysName.0 and ztkHoTrapFlags.0 first, then the
// sender's own bindings. Sent through the AgentX session as a Notify.
#ifndef VESK_TRAP_H
#define VESK_TRAP_H

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <cstdint>
#include <initializer_list>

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
// Adds bindings at the instances of one table row, <entry>.<column>.<index>,
// to a binding list.
class vesk_trap_row {
public:
    // ENTRY: the table's entry OID (<table>.1); INDEX: the row's index values.
    vesk_trap_row(netsnmp_variable_list **vars, const oid *entry, size_t entry_len, const oid *index,
                  size_t index_len);
    void integer(unsigned column, long value);
    void octets(unsigned column, const void *data, size_t len);
    void add(unsigned column, u_char type, const void *value, size_t len);

private:
    netsnmp_variable_list **vars_;
    oid name_[MAX_OID_LEN];
    size_t len_ = 0, column_at_ = 0;
};

// Appends a table column binding: COLUMN's OID (the table entry's OID
// ENTRY, then the column number and the index values) with TYPE and VALUE.
void vesk_trap_add_column(netsnmp_variable_list **vars, const oid *entry, size_t entry_len, oid column,
                          std::initializer_list<oid> index, u_char type, const void *value, size_t len);
// The same for an INTEGER column.
void vesk_trap_add_integer(netsnmp_variable_list **vars, const oid *entry, size_t entry_len, oid column,
                           std::initializer_list<oid> index, long value);
// Sends the enterprise trap SPECIFIC with the list and frees the list.
void vesk_trap_send(int specific, netsnmp_variable_list *vars);

#endif
