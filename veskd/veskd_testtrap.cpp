/*
 * Sends a fixed-text trap once directly and then from a repeating net-snmp alarm that calls the
 * same function, so repeats depend on the main loop running the library's alarms.
 */
#include "veskd_testtrap.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <net-snmp/agent/net-snmp-agent-includes.h>

#include <cstring>

#include "kelm_ipmi.h"
#include "vesk_trap.h"
#include "vesk_util.h"

int testtrap_interval = 0;

namespace {

const oid ztkHoGenericData_oid[] = {1, 3, 6, 1, 4, 1, 232, 11, 2, 8, 1, 0};
const char *const GenericData = "Generic Trap Data";

} // namespace

void SendztkHostGenericTrap(unsigned int, void *)
{
    DEBUGMSGTL(("ztkHost", "Sending periodic test trap\n"));
    netsnmp_variable_list *vars = vesk_trap_begin(0);
    snmp_varlist_add_variable(&vars, ztkHoGenericData_oid, OID_LENGTH(ztkHoGenericData_oid), ASN_OCTET_STR,
                              reinterpret_cast<const u_char *>(GenericData), strlen(GenericData));
    DEBUGMSGTL(("ztkhost:", "Free varbind list...\n"));
    vesk_trap_send(ZTK_TRAP_HOST_PERIODIC_TEST, vars);
    DEBUGMSGTL(("ztkhost:", "Done freeing varbind list...\n"));
}

void veskd_start_test_trap(void)
{
    // The casts read the low 32 bits as signed: 0xFFFFFFFF becomes -1 and leaves the trap off.
    testtrap_interval = (int)(int32_t)(uint32_t)getPeriodicTrapInterval();
    if (testtrap_interval <= 0)
        return;
    SendztkHostGenericTrap(0, nullptr);
    // The product is formed in long long because 3,000,000 seconds already overflow an int in
    // milliseconds.
    int ms = vesk_scaled_timeout_ms((long long)testtrap_interval * 1000);
    // For example, 2500 ms becomes 2 s and 500000 microseconds.
    struct timeval tv = {ms / 1000, (ms % 1000) * 1000};
    if (snmp_alarm_register_hr(tv, SA_REPEAT, SendztkHostGenericTrap, nullptr) == 0)
        DEBUGMSGTL(("ztkHost", "Alarm register failed\n"));
}
