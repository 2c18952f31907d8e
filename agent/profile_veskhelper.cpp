// What veskhelper has of its own among the values the shared modules read
// (veskd defines the same names in its profile).
#include "mib_status.h"

unsigned char ztkHostMibHealthStatusArray[64];

unsigned char *vesk_health_array(void)
{
    return ztkHostMibHealthStatusArray;
}

size_t vesk_health_array_size(void)
{
    return sizeof ztkHostMibHealthStatusArray;
}

bool vesk_port_map_function0_ids(void)
{
    return true;
}

const char *vesk_loop_debug_token(void)
{
    return "vesk";
}

void vesk_host_module_started(void) {}
