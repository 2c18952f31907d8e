// What veskd has of its own among the values the shared modules read
// (veskhelper defines the same names in its profile).
#include "mib_status.h"
#include "veskd_testtrap.h"

unsigned char ztkHostMibHealthStatusArray[256];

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
    return false;
}

const char *vesk_loop_debug_token(void)
{
    return "veskd";
}

void vesk_host_module_started(void)
{
    veskd_start_test_trap();
}
