// veskhelper: the AgentX sub-agent of the management processor, with its
// collector ("vesk-dc") and health-log recorder ("vesk-hlx") processes.
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <net-snmp/agent/net-snmp-agent-includes.h>

#include <cstdio>
#include <cstdlib>
#include <getopt.h>

#include "bb_daemon.h"
#include "collector.h"
#include "ztkIde.h"
#include "ztkSe.h"
#include "kelmio_domain.h"
#include "vesk_agent.h"
#include "vesk_globals.h"
#include "vesk_util.h"

namespace {

const char *const app_name = "veskhelper";

} // namespace

int main(int argc, char **argv)
{
    bool foreground = false;
    // Keeps the library quiet until -f selects stderr or the daemon branch below selects syslog.
    snmp_disable_log();

    int c;
    opterr = 1;
    while ((c = getopt(argc, argv, "D::fLSI:OA")) != -1) {
        switch (c) {
        case 'D':
            vesk_debug_option(optarg);
            break;
        case 'f':
            foreground = true;
            snmp_enable_stderrlog();
            break;
        case 'L':
            break;
        case 'S':
            // Returns from inside the option loop, so options after -S are not read and no process
            // is started.
            return vesk_supported_check_only("vesk", 4);
        case 'I': {
            char *end = nullptr;
            unsigned long v = strtoul(optarg, &end, 10);
            // strtoul accepts a minus sign and wraps the result, so the sign is tested separately.
            // Both -1 and 4 print the usage text and exit with 0.
            if (optarg[0] == '-' || v > 3) {
                vesk_usage(app_name);
                return 0;
            }
            bb_interval = (int)v;
            break;
        }
        default:
            fprintf(stderr, "unknown option %c\n", c);
            vesk_usage(app_name);
            return 0;
        }
    }

    // Platform data.
    if (!vesk_platform_start("vesk", 4, "vesk"))
        return 1;
    vesk_start_collector();

    kelmio_subagent_defaults();

    if (!foreground) {
        vesk_syslog("vesk ver %s: Configuring veskhelper to log to VMware syslog....", VESKVERSION);
        // Routed before daemonizing, which points stderr at /dev/null, so later messages still
        // have somewhere to go.
        vesk_snmp_log_to_syslog(app_name);
        vesk_set_process_name(main_process_name);
        if (netsnmp_daemonize(1, 0) != 0)
            exit(255);
    }
    snmp_log(LOG_INFO, "vesk ver %s is running...\n", VESKVERSION);

    // Forked after netsnmp_daemonize, whose original process exits, so the recorder is a child of
    // the process that stays.
    vesk_start_recorder();

    init_agent(app_name);
    // Placed between the two calls because init_snmp reads the configuration and completes the
    // library's start-up.
    kelmio_session_defaults();
    init_snmp(app_name);

    init_vesk_modules();
    // A stop during start-up skips the trap but still passes through the loop call and the full
    // shutdown below.
    if (!vesk_stop_requested()) {
        send_easy_trap(0, 0);
        snmp_log(LOG_INFO, "---- vesk done with initialize...\n");
    }

    run_vesk_loop();

    // The modules stop while the library and veskMutex still exist; both are torn down afterwards.
    deinit_vesk_modules();
    snmp_shutdown(app_name);
    pthread_mutex_destroy(&veskMutex);
    static const char *const data_files[] = {"vesk*.txt"};
    vesk_remove_tmp_files(data_files, 1);
    vesk_syslog("vesk ver %s: veskhelper has shutdown.", VESKVERSION);
    return 0;
}
