// Trace lines of the channel and message layers through the network library's
// debug facility (switched on with -D<tokens>).
#ifndef BB_TRACE_H
#define BB_TRACE_H

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#define BB_TRACE(token, ...) DEBUGMSGTL((token, __VA_ARGS__))

#endif
