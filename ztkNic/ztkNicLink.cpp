/*
 * Watches the physical network adapters for link changes and reports them as SNMP traps. The
 * periodic check polls the adapters, compares each result with the state recorded in the row and
 * marks the row as restored or lost. If anything changed, it recaches the model and a second pass
 * sends the traps for the marked rows. The binding and trap code reads the rows through the shared
 * pointer pstrNicMibVars and takes a 0-based row position, so the pointer must be set and the
 * position in range before a trap can be built.
 */
#include "ztkNicLink.h"

#include <net-snmp/agent/net-snmp-agent-includes.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "common_utilities.h"
#include "smbios_vmw.h"
#include "vesk_trap.h"
#include "vesk_util.h"

// Zero lets the first check scan at once.
time_t timeToScan = 0;
ztkNic_t *pstrNicMibVars = nullptr;

namespace {

const oid slot_oid[] = {1, 3, 6, 1, 4, 1, 232, 18, 2, 3, 1, 1, 5};
const oid port_oid[] = {1, 3, 6, 1, 4, 1, 232, 18, 2, 3, 1, 1, 10};
const oid status_oid[] = {1, 3, 6, 1, 4, 1, 232, 18, 2, 3, 1, 1, 14};
const oid part_oid[] = {1, 3, 6, 1, 4, 1, 232, 18, 2, 3, 1, 1, 32};
const oid server_id_oid[] = {1, 3, 6, 1, 4, 1, 232, 2, 2, 4, 17, 0};
const oid board_oid[] = {1, 3, 6, 1, 4, 1, 232, 1, 2, 13, 1, 1, 5};
const oid ip_addr_oid[] = {1, 3, 6, 1, 2, 1, 4, 20, 1, 1};
const oid ipv6_oid[] = {1, 3, 6, 1, 4, 1, 232, 18, 2, 2, 1, 1, 20};

const oid if_index_oid[] = {1, 3, 6, 1, 2, 1, 2, 2, 1, 1};
const oid if_admin_oid[] = {1, 3, 6, 1, 2, 1, 2, 2, 1, 7};
const oid if_oper_oid[] = {1, 3, 6, 1, 2, 1, 2, 2, 1, 8};
const oid snmptrap_oid[] = {1, 3, 6, 1, 6, 3, 1, 1, 4, 1, 0};
const oid link_down_oid[] = {1, 3, 6, 1, 6, 3, 1, 1, 5, 3};
const oid link_up_oid[] = {1, 3, 6, 1, 6, 3, 1, 1, 5, 4};

struct Oid {
    oid v[MAX_OID_LEN];
    size_t n = 0;
};

// Builds a full object identifier from a column base and its index values. The 13 numbers of
// slot_oid and a tail of {1} give a length of 14. The base and the tail together must not exceed
// MAX_OID_LEN.
template <size_t N>
Oid instance(const oid (&base)[N], std::initializer_list<oid> tail)
{
    Oid o;
    memcpy(o.v, base, sizeof base);
    o.n = N;
    for (oid t : tail)
        o.v[o.n++] = t;
    return o;
}

void add_integer(netsnmp_variable_list **vars, const Oid &o, long value)
{
    snmp_varlist_add_variable(vars, o.v, o.n, ASN_INTEGER, reinterpret_cast<const u_char *>(&value), sizeof value);
}

void add_text(netsnmp_variable_list **vars, const Oid &o, const char *text)
{
    snmp_varlist_add_variable(vars, o.v, o.n, ASN_OCTET_STR, reinterpret_cast<const u_char *>(text), strlen(text));
}

// Checks only the upper bound and the presence of the rows; callers reject negative positions
// first.
bool valid_position(int p)
{
    return pstrNicMibVars && pstrNicMibVars->pIfPhys && p < pstrNicMibVars->NumPhysNics;
}

// The server id of the first SMBIOS type 195 record, at most 22 characters.
void server_id(char *out, size_t len)
{
    ZTKSMBIOS_SERV_SYS_ID *recs = nullptr;
    int n = 0;
    if (getSmbiosRecordsByType(SMBIOS_TYPE_SERV_SYS_ID, &recs, &n) == 0 && recs && n > 0) {
        char id[23];
        // The field is copied by width, not as a string, so the null is added by hand. When no
        // record is found, out is not written and the caller's default text stays.
        memcpy(id, recs[0].serverSystemIdStr, 22);
        id[22] = 0;
        vesk_strlcpy(out, id, len);
    }
    free(recs);
}

} // namespace

netsnmp_variable_list *ztknic_trap_bindings(int specific_type, int physNicIndex)
{
    int status;
    if (specific_type == ZTK_TRAP_NIC_CONNECTIVITY_RESTORED)
        status = 2;
    else if (specific_type == ZTK_TRAP_NIC_CONNECTIVITY_LOST)
        status = 4;
    else
        return nullptr;
    if (physNicIndex < 0 || !valid_position(physNicIndex))
        return nullptr;
    const ztkNicIfPhysical_t &p = pstrNicMibVars->pIfPhys[physNicIndex];
    oid n = (oid)physNicIndex + 1;
    char sid[64] = "Not Available", board[256], part[256], ipv4[41] = "0.0.0.0", ipv6[41] = "0.0.0.0";
    vesk_strlcpy(board, p.AdapterName, sizeof board);
    vesk_strlcpy(part, p.AdapterPartNumber, sizeof part);
    server_id(sid, sizeof sid);
    // The first logical row whose leading map byte equals the adapter's 1-based number supplies
    // the addresses. An empty address in it leaves the default in place, and later rows are not
    // looked at.
    for (int i = 0; pstrNicMibVars->pIfLog && i < pstrNicMibVars->NumLogNics; i++) {
        const ztkNicIfLogical_t &l = pstrNicMibVars->pIfLog[i];
        if ((unsigned char)l.MapPhysicalAdapters[0] != (n & 0xFF))
            continue;
        if (l.MapIPV4Address[0])
            vesk_strlcpy(ipv4, l.MapIPV4Address, sizeof ipv4);
        if (l.MapIPV6Address[0])
            vesk_strlcpy(ipv6, l.MapIPV6Address, sizeof ipv6);
        break;
    }
    unsigned f[4] = {0, 0, 0, 0};
    sscanf(ipv4, "%u.%u.%u.%u", &f[0], &f[1], &f[2], &f[3]);
    // The address is used twice: its four numbers become the index of the ip_addr_oid binding, and
    // the same numbers as bytes become its value.
    u_char addr[4] = {(u_char)f[0], (u_char)f[1], (u_char)f[2], (u_char)f[3]};

    netsnmp_variable_list *vars = nullptr;
    add_integer(&vars, instance(slot_oid, {n}), p.AdapterSlot);
    add_integer(&vars, instance(port_oid, {n}), p.AdapterPort);
    add_text(&vars, instance(server_id_oid, {}), sid);
    add_integer(&vars, instance(status_oid, {n}), status);
    add_text(&vars, instance(board_oid, {(oid)(uint32_t)p.PCI_Bus, (oid)(uint32_t)p.PCI_Slot}), board);
    add_text(&vars, instance(part_oid, {n}), part);
    Oid a = instance(ip_addr_oid, {f[0], f[1], f[2], f[3]});
    snmp_varlist_add_variable(&vars, a.v, a.n, ASN_IPADDRESS, addr, sizeof addr);
    add_text(&vars, instance(ipv6_oid, {n}), ipv6);
    return vars;
}

int send_ztknic_trap(int specific_type, int physNicIndex)
{
    if (specific_type != ZTK_TRAP_NIC_CONNECTIVITY_RESTORED && specific_type != ZTK_TRAP_NIC_CONNECTIVITY_LOST)
        return 0;
    if (physNicIndex < 0) {
        snmp_log(LOG_ERR, "ERROR: send_ztknic_trap(): physNicIndex is < 0!!!\n");
        return 1;
    }
    netsnmp_variable_list *own = ztknic_trap_bindings(specific_type, physNicIndex);
    if (!own) {
        snmp_log(LOG_ERR, "ERROR: send_ztknic_trap(): physNicIndex %d is not an adapter\n", physNicIndex);
        return 1;
    }
    int cond = specific_type == ZTK_TRAP_NIC_CONNECTIVITY_RESTORED ? 2 : 4;
    netsnmp_variable_list *vars = vesk_trap_begin(cond);
    netsnmp_variable_list *last = vars;
    // The common bindings must stay ahead of the adapter's own, so the new list is hung on the
    // tail.
    while (last->next_variable)
        last = last->next_variable;
    last->next_variable = own;
    DEBUGMSGTL(("ztkNic", "sending trap %d for %s\n", specific_type,
                pstrNicMibVars->pIfPhys[physNicIndex].InterfaceName));
    vesk_trap_send(specific_type, vars);
    return 0;
}

int send_mib2_linkTrap(int specific_type, int physNicIndex)
{
    const oid *trap;
    if (specific_type == ZTK_TRAP_NIC_CONNECTIVITY_RESTORED)
        trap = link_up_oid;
    else if (specific_type == ZTK_TRAP_NIC_CONNECTIVITY_LOST)
        trap = link_down_oid;
    else
        return 0;
    if (physNicIndex < 0 || !valid_position(physNicIndex))
        return 1;
    const ztkNicIfPhysical_t &p = pstrNicMibVars->pIfPhys[physNicIndex];
    // Interface rows are indexed by AdapterIndex, not by the row position plus one that
    // ztknic_trap_bindings uses.
    oid n = (oid)p.AdapterIndex;
    netsnmp_variable_list *vars = nullptr;
    // The notification's identity goes in as the snmpTrapOID binding, ahead of the others. The
    // size of link_up_oid serves both cases because both identifiers have ten numbers.
    snmp_varlist_add_variable(&vars, snmptrap_oid, OID_LENGTH(snmptrap_oid), ASN_OBJECT_ID,
                              reinterpret_cast<const u_char *>(trap), sizeof link_up_oid);
    add_integer(&vars, instance(if_index_oid, {n}), p.AdapterIndex);
    add_integer(&vars, instance(if_admin_oid, {n}), p.AdapterIfStatus < 2 ? p.AdapterIfStatus : 2);
    add_integer(&vars, instance(if_oper_oid, {n}), nic_if_oper_status(p.AdapterIfStatus));
    send_v2trap(vars);
    // send_v2trap leaves the list with its caller, so it is freed here.
    snmp_free_varbind(vars);
    return 0;
}

int check_nic_link_status(void)
{
    time_t now = vesk_time(nullptr);
    if (now < timeToScan)
        return 0;
    // The next time is set before the work, so a pass that finds the model uninitialized also
    // waits. A scan at 1000 turns away calls up to 1029 and lets one at 1030 through.
    timeToScan = now + 30;
    if (!nicMibVarsInitialized) {
        lock_mibvar_mutex();
        pstrGetNicMibVariables();
        unlock_mibvar_mutex();
        if (!nicMibVarsInitialized)
            return 0;
    }
    lock_mibvar_mutex();
    pstrNicMibVars = pGetNICTable();
    bool changed = false;
    for (int i = 0; pstrNicMibVars->pIfPhys && i < pstrNicMibVars->NumPhysNics; i++) {
        ztkNicIfPhysical_t &p = pstrNicMibVars->pIfPhys[i];
        link_status_t cur =
            p.native ? get_phys_link_status_native_common(&p) : get_phys_link_status(-1, p.InterfaceName);
        DEBUGMSGTL(("ztkNic2", "%s: link %d, recorded %d, at boot %d\n", p.InterfaceName, cur, p.AdapterIfStatus,
                    p.link_status_at_boot));
        if (p.link_status_at_boot == -1) {
            // Never loaded: the first link state is recorded without a trap
            // (seen up, or not up since); changes count from then on.
            p.link_status_at_boot = cur == link_up ? 1 : 2;
            p.AdapterIfStatus = cur;
            continue;
        }
        // Up counts as restored when the recorded state was not up, or when the adapter has not
        // been up since its first scan (2), which then becomes 1.
        if (cur == link_up && (p.AdapterIfStatus != link_up || p.link_status_at_boot == 2)) {
            iUpdateIfLastChange(&p);
            p.connectivityRestoredDetected = 1;
            p.connectivityLostDetected = 0;
            p.AdapterIfStatus = link_up;
            if (p.link_status_at_boot == 2)
                p.link_status_at_boot = 1;
            changed = true;
        } else if (cur != link_up && p.AdapterIfStatus == link_up && p.link_status_at_boot == 1) {
            // Only a link that was recorded as up and has been seen up (1) can be lost. Once the
            // new state is stored, the next scan finds it down already and raises nothing.
            iUpdateIfLastChange(&p);
            p.connectivityRestoredDetected = 0;
            p.connectivityLostDetected = 1;
            p.AdapterIfStatus = cur;
            changed = true;
        }
    }
    if (changed) {
        vForceVariableRecache();
        // The pointer is taken again after the recache, because this loop and the trap code both
        // read the rows through it.
        pstrNicMibVars = pstrGetNicMibVariables();
        for (int i = 0; pstrNicMibVars->pIfPhys && i < pstrNicMibVars->NumPhysNics; i++) {
            ztkNicIfPhysical_t &p = pstrNicMibVars->pIfPhys[i];
            if (p.connectivityRestoredDetected) {
                send_ztknic_trap(ZTK_TRAP_NIC_CONNECTIVITY_RESTORED, i);
                p.connectivityRestoredDetected = 0;
            } else if (p.connectivityLostDetected) {
                send_ztknic_trap(ZTK_TRAP_NIC_CONNECTIVITY_LOST, i);
                p.connectivityLostDetected = 0;
            }
        }
    }
    unlock_mibvar_mutex();
    return 0;
}
