// The NIC link monitor (step 0 of the main loop's round robin) and its
// connectivity traps 18011 (restored) and 18012 (lost).
#ifndef ZTKNIC_LINK_H
#define ZTKNIC_LINK_H

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <ctime>

#include "ztknic.h"

// Seconds since the epoch before which the monitor does nothing.
extern time_t timeToScan;
// The model as the monitor last took it.
extern ztkNic_t *pstrNicMibVars;

// One scan at most every 30 seconds; returns 0.
int check_nic_link_status(void);
// Sends 18011 or 18012 for the physical row at PHYSNICINDEX (0-based).
// 0 when sent or when the number is neither; 1 for a position outside the rows.
int send_ztknic_trap(int specific_type, int physNicIndex);
// The bindings of that trap after sysName.0 and ztkHoTrapFlags.0, or null for
// another number or a position outside the rows. The caller frees the list.
netsnmp_variable_list *ztknic_trap_bindings(int specific_type, int physNicIndex);
// The standard linkUp (18011) or linkDown (18012) notification of the adapter.
int send_mib2_linkTrap(int specific_type, int physNicIndex);

#endif
