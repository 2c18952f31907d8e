/*
 * Builds and sends SNMP enterprise traps. A sender calls vesk_trap_begin for a list holding the
 * host name and the flags, appends its own table columns through vesk_trap_row or the
 * vesk_trap_add functions, then passes the list to vesk_trap_send, which ends its life. Bindings
 * keep the order in which they were added.
 */
#include "vesk_trap.h"

#include <net-snmp/agent/net-snmp-agent-includes.h>

#include <cstring>

#include "vesk_util.h"

static const oid enterprise_oid[] = {1, 3, 6, 1, 4, 1, 232};
static const oid sysName_oid[] = {1, 3, 6, 1, 2, 1, 1, 5, 0};
static const oid ztkHoTrapFlags_oid[] = {1, 3, 6, 1, 4, 1, 232, 11, 2, 11, 1, 0};

int32_t vesk_trap_flags_value(int condition)
{
    ztkHoTrapFlags_st flags;
    memset(&flags, 0, sizeof flags);
    // The mask keeps the value inside the 3-bit field. Two one-bit fields lie below it, so
    // condition 10 becomes 2 and the integer reads 8.
    flags.trap_condition = (unsigned)condition & 7u;
    int32_t v;
    memcpy(&v, &flags, sizeof v);
    return v;
}

netsnmp_variable_list *vesk_trap_begin(int condition)
{
    netsnmp_variable_list *vars = nullptr;
    struct utsname u;
    // If vesk_uname fails, the sysName binding is still added with a zero-length string, so the
    // flags stay in second place.
    const char *node = "";
    if (vesk_uname(&u) == 0)
        node = u.nodename;
    snmp_varlist_add_variable(&vars, sysName_oid, OID_LENGTH(sysName_oid), ASN_OCTET_STR,
                              reinterpret_cast<const u_char *>(node), strlen(node));
    int32_t flags = vesk_trap_flags_value(condition);
    snmp_varlist_add_variable(&vars, ztkHoTrapFlags_oid, OID_LENGTH(ztkHoTrapFlags_oid), ASN_INTEGER,
                              reinterpret_cast<const u_char *>(&flags), sizeof flags);
    return vars;
}

void vesk_trap_send(int specific, netsnmp_variable_list *vars)
{
    netsnmp_send_traps(SNMP_TRAP_ENTERPRISESPECIFIC, specific, enterprise_oid, OID_LENGTH(enterprise_oid), vars,
                       nullptr, 0);
    snmp_free_varbind(vars);
}

vesk_trap_row::vesk_trap_row(netsnmp_variable_list **vars, const oid *entry, size_t entry_len, const oid *index,
                             size_t index_len)
    : vars_(vars)
{
    // An index that would overrun name_ is cut to fit. With an entry of 11 numbers and an index of
    // 2, the column goes in slot 11, the index in 12 and 13, and len_ is 14.
    if (entry_len + 1 + index_len > MAX_OID_LEN)
        index_len = MAX_OID_LEN - entry_len - 1;
    memcpy(name_, entry, entry_len * sizeof(oid));
    column_at_ = entry_len;
    memcpy(name_ + entry_len + 1, index, index_len * sizeof(oid));
    len_ = entry_len + 1 + index_len;
}

void vesk_trap_row::add(unsigned column, u_char type, const void *value, size_t len)
{
    // Only the column slot changes between calls, so one row object can add many columns of the
    // same row.
    name_[column_at_] = column;
    snmp_varlist_add_variable(vars_, name_, len_, type, static_cast<const u_char *>(value), len);
}

void vesk_trap_row::integer(unsigned column, long value) { add(column, ASN_INTEGER, &value, sizeof value); }

void vesk_trap_row::octets(unsigned column, const void *data, size_t len) { add(column, ASN_OCTET_STR, data, len); }

void vesk_trap_add_column(netsnmp_variable_list **vars, const oid *entry, size_t entry_len, oid column,
                          std::initializer_list<oid> index, u_char type, const void *value, size_t len)
{
    // An oversized name is dropped here, before the constructor could shorten the index and so
    // name a different row.
    if (entry_len + 1 + index.size() > MAX_OID_LEN)
        return;
    vesk_trap_row(vars, entry, entry_len, index.begin(), index.size()).add((unsigned)column, type, value, len);
}

void vesk_trap_add_integer(netsnmp_variable_list **vars, const oid *entry, size_t entry_len, oid column,
                           std::initializer_list<oid> index, long value)
{
    vesk_trap_add_column(vars, entry, entry_len, column, index, ASN_INTEGER, &value, sizeof value);
}
