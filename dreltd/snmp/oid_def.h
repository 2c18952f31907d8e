// File-local instances of the generic-trap identifiers, for the sources that
// map notifications (each includer gets its own set).
#ifndef DRELTD_SNMP_OID_DEF_H
#define DRELTD_SNMP_OID_DEF_H

#include "oid.h"

static coldStartOid coldStart;
static warmStartOid warmStart;
static linkDownOid linkDown;
static linkUpOid linkUp;
static authenticationFailureOid authenticationFailure;
static egpNeighborLossOid egpNeighborLoss;
static snmpTrapEnterpriseOid snmpTrapEnterprise;

#endif
