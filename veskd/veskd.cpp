// veskd: the AgentX sub-agent of the generation-5 management processor, whose
// session runs over a unix socket to dreltd's relay; with its collector
// ("veskd-dc") and health-log recorder ("veskd-hlx") processes.
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <net-snmp/agent/net-snmp-agent-includes.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <string>
#include <syslog.h>
#include <unistd.h>

#include "bb_daemon.h"
#include "collector.h"
#include "vesk_agent.h"
#include "vesk_globals.h"
#include "vesk_util.h"
#include "veskd_link.h"

namespace {

const char *const app_name = "veskd";
// Read for each message, so the destination can change while the callback stays registered.
bool log_stderr = false;

// The network library's log: stderr in the foreground, else syslog under
// "veskd". The library's connect line is given veskd's wording.
int veskd_log(int, int, void *serverarg, void *)
{
    auto *m = static_cast<struct snmp_log_message *>(serverarg);
    if (!m || !m->msg)
        return 0;
    // Built once and compared whole, including the line end; a message differing in one character
    // passes through unchanged.
    static const std::string connected =
        std::string("NET-SNMP version ") + netsnmp_get_version() + " AgentX subagent connected\n";
    std::string text = m->msg;
    if (text == connected)
        text = std::string("NET-SNMP version ") + netsnmp_get_version() + " Vesk AgentX subagent connected\n";
    if (log_stderr) {
        fputs(text.c_str(), stderr);
        fflush(stderr);
    } else {
        vesk_log_record(app_name, LOG_PID, LOG_DAEMON, m->priority, text.c_str());
    }
    return 0;
}

void veskd_log_to(bool to_stderr)
{
    log_stderr = to_stderr;
    // Turns off every log output of the library, the callback one included, so enabling the
    // callback has to come last.
    snmp_disable_log();
    // A second registration, for instance with -f given twice, would write each message twice.
    static bool registered = false;
    if (!registered)
        snmp_register_callback(SNMP_CALLBACK_LIBRARY, SNMP_CALLBACK_LOGGING, veskd_log, nullptr);
    registered = true;
    snmp_enable_calllog();
}

} // namespace

int main(int argc, char **argv)
{
    // Drops descriptors inherited from the parent, keeping 0 to 2. It must come before anything
    // here opens a file; if the limit is unknown (-1) the loop does nothing.
    for (int fd = (int)sysconf(_SC_OPEN_MAX) - 1; fd >= 3; fd--)
        close(fd);

    main_process_name = "veskd";
    collector_process_name = "veskd-dc";
    bb_process_name = "veskd-hlx";
    vesk_set_syslog_ident("veskd");
    vesk_set_hlx_ident("veskd-hlx");

    bool foreground = false;
    snmp_disable_log();

    int c;
    opterr = 1;
    // The two colons make the argument of -D optional: it must be attached to the letter, and a
    // bare -D gives a null optarg.
    while ((c = getopt(argc, argv, "D::fLOIAS")) != -1) {
        switch (c) {
        case 'D':
            vesk_debug_option(optarg);
            break;
        case 'f':
            foreground = true;
            veskd_log_to(true);
            break;
        case 'L':
            break;
        case 'S':
            // The result of the check becomes the exit status, before the platform is started or a
            // process launched.
            return vesk_supported_check_only("veskd", 5);
        default:
            fprintf(stderr, "unknown option %c\n", c);
            vesk_usage(app_name);
            return 0;
        }
    }

    if (!vesk_platform_start("veskd", 5, ""))
        return 1;
    static const vesk_collector_variant collector = {"lsi_mr3", "/opt/vesk/ipv4.txt"};
    vesk_set_collector_variant(&collector);
    vesk_start_collector();

    veskd_subagent_defaults();

    if (!foreground) {
        veskd_log_to(false);
        vesk_set_process_name(main_process_name);
        // The first argument lets the parent exit at once; the second sends stderr to /dev/null,
        // which is why the log was moved to syslog beforehand.
        if (netsnmp_daemonize(1, 0) != 0)
            exit(-1);
    }
    snmp_log(LOG_INFO, "veskd ver %s is running...\n", VESKVERSION);

    vesk_start_recorder();

    vesk_version_sysoid[12] = 25;
    init_agent(app_name);
    veskd_session_defaults();
    init_snmp(app_name);

    init_vesk_modules();
    // A stop requested during initialization skips the start trap and the ready line, but still
    // passes through the loop call and the orderly shutdown below.
    if (!vesk_stop_requested()) {
        send_easy_trap(0, 0);
        snmp_log(LOG_INFO, "---- veskd done with initialize...\n");
    }

    run_vesk_loop(drelt_rev_keep);

    vesk_syslog("performing shutdown...");
    // Modules are taken down while the library is still up.
    deinit_vesk_modules();
    snmp_shutdown(app_name);
    drelt_rev_close();
    pthread_mutex_destroy(&veskMutex);
    static const char *const data_files[] = {"vesk*.txt"};
    // The count must match the number of patterns in the array.
    vesk_remove_tmp_files(data_files, 1);
    vesk_syslog("veskd ver %s: veskd has shutdown.", VESKVERSION);
    return 0;
}
