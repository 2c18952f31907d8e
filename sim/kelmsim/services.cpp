// The dispatch table: one row per (service, command) the processor answers.
#include "services.h"

namespace kelmsim {

const Route kRoutes[] = {
    {0, 0x0093, on_hello, hello_fields},     // hello/goodbye
    {0, 0x0094, on_agentx, agentx_fields},   // AgentX PDU from the host
    {0, 0x8094, on_agentx, agentx_fields},   // AgentX Response from the host
    {0, 0x8095, on_event_ack, nullptr},      // event acknowledgement
    {0, 0x0032, on_net4, nullptr},           // IPv4 settings
    {0, 0x0120, on_net6, nullptr},           // IPv6 settings
    {1, kAnyCmd, on_ipmi, ipmi_fields},      // IPMI
    {healthlog::kService, kAnyCmd, on_healthlog, nullptr}, // health log
};
const size_t kRouteCount = sizeof kRoutes / sizeof kRoutes[0];

const char *const kScopes[] = {"hello", "bye", "agentx", "ipmi", "net", "hl"};
const size_t kScopeCount = sizeof kScopes / sizeof kScopes[0];

const Route *find_route(uint16_t svc, uint16_t cmd)
{
    for (const Route &r : kRoutes)
        if (r.svc == svc && (r.cmd == cmd || r.cmd == kAnyCmd))
            return &r;
    return nullptr;
}

} // namespace kelmsim
