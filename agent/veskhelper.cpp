// veskhelper: the AgentX sub-agent of the management processor, with its
// collector ("vesk-dc") and health-log recorder ("vesk-hlx") processes.
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <net-snmp/agent/net-snmp-agent-includes.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <sys/prctl.h>
#include <unistd.h>

#include "bb_daemon.h"
#include "collector.h"
#include "kelmio_domain.h"
#include "mib_status.h"
#include "pci_vmw.h"
#include "smbios_vmw.h"
#include "supported.h"
#include "swtable.h"
#include "vesk_agent.h"
#include "vesk_globals.h"
#include "vesk_util.h"
#include "ztkHost.h"

namespace {

const char *const app_name = "veskhelper";

void usage(void)
{
    puts("usage: veskhelper [-D<tokens>] [-f] [-L]\n"
         "\t-f      Do not fork() from the calling shell.\n"
         "\t-DTOKEN[,TOKEN,...]\n"
         "\t\tTurn on debugging output for the given TOKEN(s).\n"
         "\t\tWithout any tokens specified, it defaults to printing\n"
         "\t\tall the tokens (which is equivalent to the keyword 'ALL').\n"
         "\t\tYou might want to try ALL for extremely verbose output.\n"
         "\t\tNote: You can't put a space between the -D and the TOKENs.\n"
         "\t-I<interval>\n"
         "\t\tThe <interval> parameter indicates how often performance data\n"
         "\t\twill be logged to Dared Ire:\n"
         "\t\t\t0 = do not log any performance counters (default)\n"
         "\t\t\t1 = log performance counters every minute\n"
         "\t\t\t2 = log performance counters every 10 minutes\n"
         "\t\t\t3 = log performance counters every hour\n"
         "\t-L\tDo not open a log file; print all messages to stderr.");
}

void set_process_name(const char *name)
{
    prctl(PR_SET_NAME, name, 0, 0, 0);
}

void collector_lib_log(int priority, const char *text)
{
    snmp_log(priority, "%s", text);
}

// Work of the USB boot-device module at start-up.
void usb_init(void)
{
    get_usb_dev();
    read_usb_log();
    unlink(vesk_path(VESK_USBD_DONE).c_str());
}

int supported_check_only(void)
{
    vesk_syslog("vesk ver %s: Running check for supported server...", VESKVERSION);
    SmBiosInit(1);
    int ok = system_is_supported(4);
    SmBiosDeinit();
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    bool foreground = false;
    snmp_disable_log();

    int c;
    opterr = 1;
    while ((c = getopt(argc, argv, "D::fLSI:OA")) != -1) {
        switch (c) {
        case 'D':
            debug_register_tokens(optarg);
            snmp_set_do_debugging(1);
            break;
        case 'f':
            foreground = true;
            snmp_enable_stderrlog();
            break;
        case 'L':
            break;
        case 'S':
            return supported_check_only();
        case 'I': {
            char *end = nullptr;
            unsigned long v = strtoul(optarg, &end, 10);
            if (optarg[0] == '-' || v > 3) {
                usage();
                return 0;
            }
            bb_interval = (int)v;
            break;
        }
        default:
            fprintf(stderr, "unknown option %c\n", c);
            usage();
            return 0;
        }
    }

    // Platform data.
    SmBiosInit(0);
    if (!system_is_supported(4)) {
        vesk_syslog("vesk ver %s: Server not supported.", VESKVERSION);
        return 1;
    }
    vesk_syslog("vesk ver %s: Supported server detected.", VESKVERSION);
    vesk_clear_data("all");
    vesk_running = 1;
    vesk_install_stop_handlers(stop_server);
    init_osType();
    if (PCIinit() < 0)
        vesk_syslog("vesk PCI initialization failed. Some functionality may not exist.");
    usb_init();
    get_hdist_data();
    init_distro();
    init_sw_installed_table();
    vesk_systemCmd(("mkdir -p " + vesk_shell_quote(vesk_path("/etc/config/ent_mib"))).c_str());

    vesk_collector_hooks hooks = {nullptr, BB_GET_DRIVER_DATA, BB_GET_SERVICE_DATA, collector_lib_log};
    vesk_set_collector_hooks(&hooks);
    set_process_name(collector_process_name);
    vesk_collector_daemon();
    set_process_name(main_process_name);

    kelmio_subagent_defaults();

    if (!foreground) {
        vesk_syslog("vesk ver %s: Configuring veskhelper to log to VMware syslog....", VESKVERSION);
        vesk_snmp_log_to_syslog(app_name);
        set_process_name(main_process_name);
        if (netsnmp_daemonize(1, 0) != 0)
            exit(255);
    }
    snmp_log(LOG_INFO, "vesk ver %s is running...\n", VESKVERSION);

    vesk_clear_mib_status();
    set_process_name(bb_process_name);
    bb_main_daemon();
    set_process_name(main_process_name);

    init_agent(app_name);
    kelmio_session_defaults();
    init_snmp(app_name);

    init_vesk_modules();
    send_easy_trap(0, 0);
    snmp_log(LOG_INFO, "---- vesk done with initialize...\n");

    run_vesk_loop();

    deinit_vesk_modules();
    snmp_shutdown(app_name);
    static const char *const data_files[] = {"vesk*.txt"};
    vesk_remove_tmp_files(data_files, 1);
    vesk_syslog("vesk ver %s: veskhelper has shutdown.", VESKVERSION);
    return 0;
}
