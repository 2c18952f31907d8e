// The broker's function tables: the services a provider calls (upcalls,
// routed through the Broker behind CMPIBroker.hdl) and the factories of
// encapsulated objects.
#ifndef CIMBROKER_UPCALLS_H
#define CIMBROKER_UPCALLS_H

#include "cmpift.h"

namespace cimbroker {

extern const CMPIBrokerFT kBrokerFT;
extern const CMPIBrokerEncFT kBrokerEncFT;

} // namespace cimbroker

#endif
