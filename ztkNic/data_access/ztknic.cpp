// The NIC data model: state, mutex, refresh and condition roll-ups.
#include "ztknic.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include "collector.h"
#include "common_utilities.h"
#include "mib_status.h"
#include "port_map.h"
#include "vesk_globals.h"
#include "vesk_util.h"

ztkNic_t NicMibVars;

int iLibNotInitialized = 1;
// Set to 1 while the adapter rows have still to be allocated; the next due refresh then runs
// first_pass.
int vesk_nic_startup = 0;
int nicMibVarsInitialized = 0;
int iNicProcFileCount = -1;
int statusRemap = 1;
int iIpRemap = 1;
int iRouteRemap = 1;
// Earliest time of the next refresh. Zero means at once, and also marks the refresh as a first or
// forced one.
time_t iTimeToRecache = 0;
time_t iTimeToUpdateDriverDate = 0;

namespace {

pthread_mutex_t strMibVarMutex = PTHREAD_MUTEX_INITIALIZER;

bool exists(const char *abs)
{
    struct stat st;
    return stat(vesk_path(abs).c_str(), &st) == 0;
}

void delete_done_file(void)
{
    unlink(vesk_path(VESK_NIC_DONE).c_str());
}

void publish_condition(int cond)
{
    vesk_mib_set_condition(ZTK_MIB_NIC, ZTK_HEALTH_NIC, (unsigned char)cond);
}

// The pointers keep their old values, so the caller must zero the record before anything reads it,
// as InitLibZtkNic does.
void free_model_arrays(void)
{
    free(NicMibVars.pIfLog);
    free(NicMibVars.pIfPhys);
    free(NicMibVars.pIpTable);
    free(NicMibVars.pIpRouteTable);
}

// The first pass: reads the adapter list and allocates the rows. False when
// the list gave no adapter or an allocation failed: the model is left empty
// and the pass is tried again at the next due refresh.
bool first_pass(void)
{
    // Limits the log to one message per run of failed passes; a successful pass arms it again.
    static bool reported = false;
    vesk_nic_startup = 0;
    statusRemap = 1;
    nicDev *devs = nullptr;
    int n = getNicDevices(&devs);
    iNicProcFileCount = n;
    NicMibVars.NumPhysNics = NicMibVars.NumLogNics = n;
    if (n > 0) {
        NicMibVars.pIfPhys = static_cast<ztkNicIfPhysical_t *>(calloc((size_t)n, sizeof(ztkNicIfPhysical_t)));
        if (NicMibVars.pIfPhys)
            for (int k = 0; k < n; k++)
                nic_fill_identity(&NicMibVars.pIfPhys[k], &devs[k]);
        // The logical rows are tried only once the physical ones exist, so the check below handles
        // either allocation failing.
        if (NicMibVars.pIfPhys)
            NicMibVars.pIfLog = static_cast<ztkNicIfLogical_t *>(calloc((size_t)n, sizeof(ztkNicIfLogical_t)));
    }
    free(devs);
    if (n <= 0 || !NicMibVars.pIfPhys || !NicMibVars.pIfLog) {
        if (!reported)
            snmp_log(LOG_ERR, "NIC model: %s; the adapter list is read again at the next refresh\n",
                     n <= 0 ? "no adapter listed" : "out of memory for the adapter rows");
        reported = true;
        // Puts the module back in its state before the pass: a count of -1 keeps the row loop of
        // the refresh from running, and the startup flag brings the next due refresh back here.
        iNicProcFileCount = -1;
        vesk_nic_startup = 1;
        NicMibVars.NumPhysNics = NicMibVars.NumLogNics = 0;
        free(NicMibVars.pIfPhys);
        free(NicMibVars.pIfLog);
        NicMibVars.pIfPhys = nullptr;
        NicMibVars.pIfLog = nullptr;
        delete_done_file();
        return false;
    }
    reported = false;
    nicMibVarsInitialized = 1;
    return true;
}

ztkNicIfLogical_t *logical_row(int i)
{
    return NicMibVars.pIfLog && i < NicMibVars.NumLogNics ? &NicMibVars.pIfLog[i] : nullptr;
}

// Stores condition COND in row P and its logical row L with the adapter
// status and state, and the map status, it gives.
void set_condition(ztkNicIfPhysical_t &p, ztkNicIfLogical_t *l, int cond)
{
    // Ok gives adapter status 2, failed gives 4, and both degraded and other give 1. The map
    // status uses a different scale, where failed is 5.
    int status = cond == NIC_COND_OK ? 2 : cond == NIC_COND_FAILED ? 4 : 1;
    p.AdapterCondition = cond;
    p.AdapterStatus = p.AdapterState = status;
    if (l) {
        l->MapCondition = cond;
        l->MapAdapterOKCount = cond == NIC_COND_OK ? 1 : 0;
        l->MapStatus = nic_map_status(cond);
    }
}

} // namespace

int nic_map_status(int cond)
{
    return cond == NIC_COND_OK ? 2 : cond == NIC_COND_FAILED ? 5 : 1;
}

int nic_if_oper_status(int link)
{
    switch (link) {
    case link_up:
        return 1;
    case link_down:
    case link_failed:
        return 2;
    default:
        return 4; // unknown
    }
}

// The caller starts the target at NIC_COND_OK and calls this once per adapter that is not ok.
// Failed overrides everything and degraded overrides all but failed, so degraded followed by
// failed gives 4, and failed followed by degraded stays 4.
void nic_rollup_condition(int *target, int adapter_condition, int link_status_at_boot)
{
    switch (adapter_condition) {
    case NIC_COND_FAILED:
        *target = NIC_COND_FAILED;
        break;
    case NIC_COND_DEGRADED:
        if (*target != NIC_COND_FAILED)
            *target = NIC_COND_DEGRADED;
        break;
    case NIC_COND_OTHER:
        if (*target != NIC_COND_DEGRADED && *target != NIC_COND_FAILED)
            *target = link_status_at_boot == 1 ? NIC_COND_OTHER : NIC_COND_OK;
        break;
    default:
        break;
    }
}

int InitLibZtkNic(void)
{
    if (!iLibNotInitialized)
        return 0;
    iLibNotInitialized = 0;
    pthread_mutex_init(&strMibVarMutex, nullptr);
    // A record left by an earlier initialisation is released before zeroing.
    free_model_arrays();
    memset(&NicMibVars, 0, sizeof NicMibVars);
    // A start after deInitLibZtkNic reads everything again at once.
    iNicProcFileCount = -1;
    statusRemap = iIpRemap = iRouteRemap = 1;
    iTimeToRecache = iTimeToUpdateDriverDate = 0;
    NicMibVars.MibRevMajor = 1;
    NicMibVars.MibRevMinor = 13;
    NicMibVars.MibCondition = NIC_COND_OK;
    NicMibVars.OsCommonPollFreq = 20;
    NicMibVars.MapOverallCondition = NIC_COND_OK;
    publish_condition(NIC_COND_OK);
    vesk_nic_startup = 1;
    nicMibVarsInitialized = 0;
    // The result is not checked: a host without network-class PCI functions still initialises, and
    // port map lookups then find nothing.
    port_map_init();
    return 0;
}

// No thread may hold or wait for the mutex here, since destroying a mutex in use is undefined. The
// adapter rows stay allocated until the next InitLibZtkNic releases them.
int deInitLibZtkNic(void)
{
    port_map_deinit();
    iLibNotInitialized = 1;
    nicMibVarsInitialized = 0;
    pthread_mutex_destroy(&strMibVarMutex);
    return 0;
}

int lock_mibvar_mutex(void)
{
    // The first reader brings the library up, also after a deinit, so readers need no init call of
    // their own.
    if (iLibNotInitialized)
        InitLibZtkNic();
    return pthread_mutex_lock(&strMibVarMutex);
}

int unlock_mibvar_mutex(void)
{
    return pthread_mutex_unlock(&strMibVarMutex);
}

ztkNic_t *pGetNICTable(void)
{
    return &NicMibVars;
}

void vForceVariableRecache(void)
{
    // Takes effect at the next pstrGetNicMibVariables call; nothing is read here.
    iTimeToRecache = 0;
}

int iUpdateIfLastChange(ztkNicIfPhysical_t *row)
{
    if (row)
        row->ulLastChanged = (uint64_t)_get_kern_uptime();
    return 0;
}

uint64_t iGetIfLastChange(const char *name)
{
    for (int i = 0; name && NicMibVars.pIfPhys && i < NicMibVars.NumPhysNics; i++)
        if (strcmp(NicMibVars.pIfPhys[i].InterfaceName, name) == 0)
            return NicMibVars.pIfPhys[i].ulLastChanged;
    // Zero is the answer for an unknown name, so a caller cannot tell it from a row whose stored
    // value is zero.
    return 0;
}

int NICdone_wait(void)
{
    if (exists(VESK_NIC_DONE) || exists(VESK_NICLIST_FILE))
        return 0;
    return 1;
}

// Recomputes the conditions from the link states already held in the rows, without loading any
// row. With two links recorded up at boot, one now up and one now down, the rows get 2 and 4 and
// the overall condition becomes 4.
void updateNIChealth(void)
{
    NicMibVars.MibCondition = NIC_COND_OK;
    NicMibVars.MapOverallCondition = NIC_COND_OK;
    for (int i = 0; NicMibVars.pIfPhys && i < NicMibVars.NumPhysNics; i++) {
        ztkNicIfPhysical_t &p = NicMibVars.pIfPhys[i];
        int cond = NIC_COND_OTHER;
        if (p.link_status_at_boot == 1) {
            if (p.AdapterIfStatus == link_up)
                cond = NIC_COND_OK;
            else if (p.AdapterIfStatus == link_down)
                cond = NIC_COND_FAILED;
            else
                p.AdapterIfStatus = link_degraded;
        }
        set_condition(p, logical_row(i), cond);
        if (cond != NIC_COND_OK) {
            nic_rollup_condition(&NicMibVars.MibCondition, cond, p.link_status_at_boot);
            NicMibVars.MapOverallCondition = NicMibVars.MibCondition;
        }
    }
    publish_condition(NicMibVars.MibCondition);
}

// The caller guarantees that the physical rows exist and that the index is within them; neither is
// checked here.
void nic_condition_of_unloaded(int i)
{
    ztkNicIfPhysical_t &p = NicMibVars.pIfPhys[i];
    if (p.link_status_at_boot == -1)
        return;
    int cond = NIC_COND_OTHER;
    if (p.link_status_at_boot == 1)
        cond = p.AdapterIfStatus == link_up ? NIC_COND_OK : NIC_COND_FAILED;
    set_condition(p, logical_row(i), cond);
}

ztkNic_t *pstrGetNicMibVariables(void)
{
    time_t now = vesk_time(nullptr);
    // After a full refresh at time 1000, calls up to 1059 return the stored record and the call at
    // 1060 refreshes again.
    if (now < iTimeToRecache) {
        delete_done_file();
        return &NicMibVars;
    }
    if (NICdone_wait() != 0) {
        // With no collector files to read, a first or forced call still brings the conditions up
        // to date from the rows held. Later calls leave them alone and only look for the files
        // again every 30 seconds.
        if (iTimeToRecache == 0)
            updateNIChealth();
        iTimeToRecache = now + 30;
        return &NicMibVars;
    }
    // Must be tested before the new deadline is stored below, which overwrites the zero that marks
    // a forced refresh.
    if (iTimeToRecache == 0)
        statusRemap = 1;
    iIpRemap = 1;
    iRouteRemap = 1;
    // Stored before the first pass, so a pass that fails is also retried only after 60 seconds.
    iTimeToRecache = now + 60;

    if (vesk_nic_startup && !first_pass())
        return &NicMibVars;

    iGetIpAddrInfo(1);

    NicMibVars.MapOverallCondition = NIC_COND_OK;
    // The rows need no null check here: a positive count is left only by a first pass that
    // allocated both arrays.
    for (int i = 0; i < iNicProcFileCount; i++) {
        if (iLoadPhysStruct(i) != 0)
            nic_condition_of_unloaded(i);
        const ztkNicIfPhysical_t &p = NicMibVars.pIfPhys[i];
        if (p.AdapterCondition != NIC_COND_OK)
            nic_rollup_condition(&NicMibVars.MapOverallCondition, p.AdapterCondition, p.link_status_at_boot);
    }
    // Driver dates have their own, slower deadline: read at 1000, they are skipped by a refresh at
    // 1060 and read again at 1120.
    if (now >= iTimeToUpdateDriverDate) {
        get_driver_date();
        iTimeToUpdateDriverDate = now + 120;
    }
    // Cleared only after the loop, so the flag keeps one value for all rows unless a load changes
    // it.
    statusRemap = 0;
    NicMibVars.NumPhysNics = NicMibVars.NumLogNics = iNicProcFileCount < 1 ? 0 : iNicProcFileCount;

    NicMibVars.MibCondition = NIC_COND_OK;
    for (int i = 0; NicMibVars.pIfPhys && i < NicMibVars.NumPhysNics; i++) {
        const ztkNicIfPhysical_t &p = NicMibVars.pIfPhys[i];
        if (p.AdapterCondition != NIC_COND_OK)
            nic_rollup_condition(&NicMibVars.MibCondition, p.AdapterCondition, p.link_status_at_boot);
    }
    publish_condition(NicMibVars.MibCondition);

    if (iIpRemap) {
        updateIpAddrIfIndex(1);
        iIpRemap = 0;
    }
    // Routes are read only on the VMware platforms; elsewhere the flag simply stays set.
    if (isVMwareHypervisor || isVMwareClassic) {
        if (iRouteRemap)
            iGetIpRouteInfo(1);
        iRouteRemap = 0;
    }
    delete_done_file();
    return &NicMibVars;
}
