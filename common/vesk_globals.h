// Process-wide globals describing the hypervisor, and the running flag that
// every process of the agent polls.
#ifndef VESK_GLOBALS_H
#define VESK_GLOBALS_H

#include <pthread.h>

extern int vesk_running;
extern int isVMwareHypervisor;
extern int isVMwareClassic;
// Hypervisor generation code 0..4: 0 unknown, 1 "5.0.0", 2 "5.1.0", 3 other
// "5.", 4 "6." (wins over 1..3).
extern int isVMwareESXi_5;
extern int bb_interval;
// Initialised and destroyed by the program's entry point; nothing else uses it.
extern pthread_mutex_t veskMutex;

extern const char *main_process_name;      // "vesk-main"
extern const char *collector_process_name; // "vesk-dc"
extern const char *bb_process_name;        // "vesk-hlx"
extern const char *VESKVERSION;            // "670.11.3.5-6"

// Sets the three hypervisor globals from uname (through the identity seam).
void init_osType(void);

#endif
