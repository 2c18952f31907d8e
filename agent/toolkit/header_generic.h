// Exact or next match of a scalar instance (<object>.0) for old-style
// variable tables. The agent links only libnetsnmpagent and libnetsnmp, so it
// carries its own.
#ifndef VESK_HEADER_GENERIC_H
#define VESK_HEADER_GENERIC_H

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <net-snmp/agent/net-snmp-agent-includes.h>

int header_generic(struct variable *vp, oid *name, size_t *length, int exact, size_t *var_len,
                   WriteMethod **write_method);

#endif
