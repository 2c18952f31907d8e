// Per-MIB status and health arrays of the agent's main process: every
// enterprise module publishes there that it is loaded, its MIB revision and
// its overall condition. Reported by the host MIB.
#ifndef VESK_MIB_STATUS_H
#define VESK_MIB_STATUS_H

#include <cstddef>

struct MibStatusEntry {
    unsigned char stat;  // 1 once the module has registered its objects
    unsigned char cond;  // 1 other, 2 ok, 3 degraded, 4 failed
    unsigned char major; // MIB major revision
    unsigned char minor; // MIB minor revision
};
static_assert(sizeof(MibStatusEntry) == 4, "four bytes per entry");

enum { ZTK_MIB_STATUS_ENTRIES = 20 };

extern MibStatusEntry ztkHostMibStatusArray[ZTK_MIB_STATUS_ENTRIES];

// The health array differs between the agent programs (64 octets in
// veskhelper, 256 in veskd): each program defines ztkHostMibHealthStatusArray
// in its own profile source (profile_veskhelper.cpp), and the modules reach it
// only through these accessors.
unsigned char *vesk_health_array(void);
size_t vesk_health_array_size(void);
// True when the network port map gives a device's later functions the PCI
// ids of its function 0 (veskhelper), false when each keeps its own (veskd).
bool vesk_port_map_function0_ids(void);
// Debug token of the main loop's own lines ("vesk" in veskhelper, "veskd").
const char *vesk_loop_debug_token(void);
// Run at the end of the host module's start (veskd: the periodic test trap).
void vesk_host_module_started(void);

// MIB numbers (status entry) and health bytes of the modules that have them.
enum {
    ZTK_MIB_SCSI = 5, ZTK_HEALTH_SCSI = 10,
    ZTK_MIB_HOST = 11,
    ZTK_MIB_IDE = 14, ZTK_HEALTH_IDE = 12,
    ZTK_MIB_FCA = 16, ZTK_HEALTH_FCA = 13,
    ZTK_MIB_NIC = 18, ZTK_HEALTH_NIC = 14,
};

// Zeroes both arrays (start-up, before any module starts).
void vesk_clear_mib_status(void);
// Writes the revision of MIB into its entry.
void vesk_mib_set_revision(int mib, unsigned char major, unsigned char minor);
// Writes COND into the entry's condition and, when HEALTH >= 0, the health byte.
void vesk_mib_set_condition(int mib, int health, unsigned char cond);
// Marks the module registered.
void vesk_mib_set_registered(int mib);
// A module's revision-and-condition scalars: object 1 MAJOR, 2 MINOR, 3 the
// health byte HEALTH. False for any other object.
bool vesk_mib_revision_value(unsigned object, unsigned char major, unsigned char minor, int health, long *value);

#endif
