// Start-up steps both agent programs take, with the names each passes in.
#include "vesk_agent.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <cstdio>
#include <sys/prctl.h>
#include <unistd.h>

#include "bb_daemon.h"
#include "collector.h"
#include "pci_vmw.h"
#include "smbios_vmw.h"
#include "supported.h"
#include "swtable.h"
#include "vesk_globals.h"
#include "vesk_util.h"
#include "mib_status.h"
#include "ztkHost.h"
#include "ztkIde.h"
#include "ztkSe.h"

namespace {

// Passes the text as an argument, not as the format, so a percent sign in it is printed as it
// stands.
void collector_lib_log(int priority, const char *text)
{
    snmp_log(priority, "%s", text);
}

// Work of the USB boot-device module at start-up.
void usb_init(void)
{
    get_usb_dev();
    netsnmp_arch_usb_init();
    read_usb_log();
    // Done last, after the log has been read. The result is ignored, so a file that does not exist
    // is no obstacle.
    unlink(vesk_path(VESK_USBD_DONE).c_str());
}

} // namespace

void vesk_usage(const char *program)
{
    printf("usage: %s [-D<tokens>] [-f] [-L]\n", program);
    puts("\t-f      Do not fork() from the calling shell.\n"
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

// Registering tokens only selects what may be printed; the second call turns the output on.
void vesk_debug_option(const char *tokens)
{
    debug_register_tokens(tokens);
    snmp_set_do_debugging(1);
}

void vesk_set_process_name(const char *name)
{
    // Linux names the calling thread and keeps at most 15 characters, so longer names are cut.
    prctl(PR_SET_NAME, name, 0, 0, 0);
}

int vesk_supported_check_only(const char *log_name, int generation)
{
    vesk_syslog("%s ver %s: Running check for supported server...", log_name, VESKVERSION);
    SmBiosInit(1);
    // The answer is held so that the SMBIOS data can be released before returning. It is then
    // turned into an exit status: 0 for supported, 1 for not.
    int ok = system_is_supported(generation);
    SmBiosDeinit();
    return ok ? 0 : 1;
}

bool vesk_platform_start(const char *log_name, int generation, const char *pci_fail_prefix)
{
    SmBiosInit(0);
    // Tested before the mutex, the stop handlers and the data clearing, so an unsupported server
    // leaves those untouched.
    if (!system_is_supported(generation)) {
        vesk_syslog("%s ver %s: Server not supported.", log_name, VESKVERSION);
        return false;
    }
    vesk_syslog("%s ver %s: Supported server detected.", log_name, VESKVERSION);
    pthread_mutex_init(&veskMutex, nullptr);
    vesk_clear_data("all");
    // Set before the handlers are installed; in the other order, a stop arriving in between would
    // be overwritten and the main loop would run on.
    vesk_running = 1;
    vesk_install_stop_handlers(stop_server);
    init_osType();
    // A PCI failure is only logged, and start-up carries on with the remaining steps.
    if (PCIinit() < 0)
        vesk_syslog("%s PCI initialization failed. Some functionality may not exist.", pci_fail_prefix);
    usb_init();
    get_hdist_data();
    init_distro();
    init_sw_installed_table();
    // The path is quoted because it passes through a shell. With -p, a directory that already
    // exists is not an error.
    vesk_systemCmd(("mkdir -p " + vesk_shell_quote(vesk_path("/etc/config/ent_mib"))).c_str());
    return true;
}

void vesk_start_collector(void)
{
    vesk_collector_hooks hooks = {get_ide_data, BB_GET_DRIVER_DATA, BB_GET_SERVICE_DATA, collector_lib_log};
    // The hooks are set before the fork so that the child inherits them.
    vesk_set_collector_hooks(&hooks);
    // A forked child inherits its parent's name, so the name is changed before the fork and the
    // parent takes its own back afterwards.
    vesk_set_process_name(collector_process_name);
    vesk_collector_daemon();
    vesk_set_process_name(main_process_name);
}

void vesk_start_recorder(void)
{
    // Cleared before the fork, so both processes begin with zeroed arrays.
    vesk_clear_mib_status();
    vesk_set_process_name(bb_process_name);
    bb_main_daemon();
    vesk_set_process_name(main_process_name);
}
