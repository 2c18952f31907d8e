// The Entity MIB module: entPhysicalTable (1.3.6.1.2.1.47.1.1.1) and
// entLogicalTable (1.3.6.1.2.1.47.1.2.1), registered from hypervisor
// generation 2 on.
#ifndef ENTITY_MIB_H
#define ENTITY_MIB_H

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <net-snmp/agent/net-snmp-agent-includes.h>

void init_entityPhysical(void);
void init_entityLogical(void);
// The tables' registrations, run by the two initialisers above.
void initialize_table_entityPhysical(void);
void initialize_table_entityLogical(void);
int netsnmp_arch_entityPhysical_container_load(netsnmp_container *container);
int netsnmp_arch_entityLogical_container_load(netsnmp_container *container);

#endif
