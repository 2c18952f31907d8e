/*
 * Defines the process-wide values and derives the hypervisor flags from the texts of uname. The
 * flags are cleared first, so a failed uname leaves them at 0.
 */
#include "vesk_globals.h"

#include <cstring>

#include "vesk_util.h"

int vesk_running = 0;
int isVMwareHypervisor = 0;
int isVMwareClassic = 0;
int isVMwareESXi_5 = 0;
int bb_interval = 0;
pthread_mutex_t veskMutex;

const char *main_process_name = "vesk-main";
const char *collector_process_name = "vesk-dc";
const char *bb_process_name = "vesk-hlx";
const char *VESKVERSION = "670.11.3.5-6";

void init_osType(void)
{
    isVMwareHypervisor = 0;
    isVMwareClassic = 0;
    isVMwareESXi_5 = 0;
    struct utsname u;
    if (vesk_uname(&u) != 0)
        return;
    if (strncmp(u.sysname, "VMkern", 6) == 0)
        isVMwareHypervisor = 1;
    if (strstr(u.release, "ESX")) {
        isVMwareClassic = 1;
        return;
    }
    if (!isVMwareHypervisor)
        return;
    if (strstr(u.release, "5.")) {
        if (strstr(u.release, "5.0.0"))
            isVMwareESXi_5 = 1;
        else if (strstr(u.release, "5.1.0"))
            isVMwareESXi_5 = 2;
        else
            isVMwareESXi_5 = 3;
    }
    // Tested separately, after the "5." branch, because "6.5.0" also contains "5.": it first gets
    // 3 and is corrected to 4 here.
    if (strstr(u.release, "6."))
        isVMwareESXi_5 = 4;
}
