/*
 * Starts, polls and stops the MIB modules by walking tables of function pointers.
 * init_vesk_modules runs the start table, run_vesk_loop alternates agent polling with one status
 * check per pass, and deinit_vesk_modules runs the stop table and then releases the shared tables.
 * The loop runs while vesk_running is nonzero, so that flag has to be set beforehand, as
 * vesk_platform_start does; stop_server clears it. The last function chooses where the network
 * library's log goes.
 */
#include "vesk_agent.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <net-snmp/agent/net-snmp-agent-includes.h>

#include <syslog.h>
#include <unistd.h>

#include "ent_mib.h"
#include "mib_status.h"
#include "entityMIB.h"
#include "pci_vmw.h"
#include "smbios_vmw.h"
#include "swtable.h"
#include "vesk_globals.h"
#include "vesk_util.h"
#include "ztkHost.h"
#include "ztkNic.h"
#include "ztkNicLink.h"
#include "ztkIde.h"
#include "ztkSe.h"
#include "ztkFca.h"
#include "ztkScsi.h"

namespace {

void deinit_host(void)
{
    deinit_ztkHost();
}

void deinit_nic(void)
{
    deinit_ztkNic();
}

// Gives update_ent_mib_xml the int (*)(void) form that the check table calls.
int update_entity_record(void)
{
    return update_ent_mib_xml();
}

} // namespace

// Start order of the MIB modules.
const vesk_module_step vesk_init_steps[] = {
    {"INIT_ZTKNIC", init_ztkNic},
    {"INIT_ZTKSCSI", init_ztkScsi},
    {"INIT_ZTKIDE", init_ztkIde},
    {"INIT_ZTKFIBREARRAY", init_ztkFibreArray},
    {"INIT_ZTKSTDPCITABLE", init_ztkStdPciTable},
    {"INIT_ZTKHOST", init_ztkHost},
    {"INIT_ZTKSEUSBPORTTABLE", init_ztkSeUSBPortTable},
};
// Derived from the table, so a row added or removed changes the count by itself; the seven rows
// above give 7.
const int vesk_init_step_count = sizeof vesk_init_steps / sizeof vesk_init_steps[0];

// Hypervisor generation 2 or later.
const vesk_module_step vesk_entity_init_steps[] = {
    {"INIT_ENTITYPHYSICAL", init_entityPhysical},
    {"INIT_ENTITYLOGICAL", init_entityLogical},
};
const int vesk_entity_init_step_count = sizeof vesk_entity_init_steps / sizeof vesk_entity_init_steps[0];

// Stop order; the shared tables follow.
const vesk_module_step vesk_deinit_steps[] = {
    {"deinit_ztkScsi", deinit_ztkScsi},
    {"ztkIde_deinit", ztkIde_deinit},
    {"deinit_ztkStdPciTable", deinit_ztkStdPciTable},
    {"deinit_ztkNic", deinit_nic},
    {"deinit_ztkHost", deinit_host},
    {"ztkFca_deinit", ztkFca_deinit},
};
const int vesk_deinit_step_count = sizeof vesk_deinit_steps / sizeof vesk_deinit_steps[0];

// The main loop's round robin (a null token: the loop's own).
const vesk_check_step vesk_check_steps[7] = {
    {"check_nic_link_status", nullptr, "Calling check_nic_link_status...\n", check_nic_link_status, 0},
    {"check_sasdrv_status", nullptr, "Calling check_sasdrv_status...\n", check_sasdrv_status, 0},
    {"check_ide_drv_status", "vesk", "Calling check_ide_drv_status...\n", check_ide_drv_status, 0},
    {"check_FcaHostCntlr_status", nullptr, "Calling check_FcaHostCntlr_status...\n", check_FcaHostCntlr_status, 0},
    {"check_nvme_status", "pcie", "Calling check_nvme_disk_events...\n", check_nvme_status, 0},
    {"check_usb_device_events", nullptr, "Calling check_usb_device_events...\n", check_usb_device_events, 0},
    {"update_ent_mib_xml", nullptr, "Updating entity MIB XML...\n", update_entity_record, 2},
};

void init_vesk_modules(void)
{
    // A stop during start-up skips the modules not yet started.
    for (int i = 0; i < vesk_init_step_count && !vesk_stop_requested(); i++) {
        DEBUGMSGTL(("vesk", "****CALLING %s()...****\n", vesk_init_steps[i].name));
        if (vesk_init_steps[i].call)
            vesk_init_steps[i].call();
    }
    if (isVMwareESXi_5 >= 2) {
        DEBUGMSGTL(("vesk", "****Detected ESXi 5.1 or later.  INITIALIZING ENTITY MIB...*****\n"));
        for (int i = 0; i < vesk_entity_init_step_count && !vesk_stop_requested(); i++)
            if (vesk_entity_init_steps[i].call)
                vesk_entity_init_steps[i].call();
    }
}

// The steps run without asking which modules were started, so a stop step can run for a module
// whose start was skipped by an early stop.
void deinit_vesk_modules(void)
{
    for (int i = 0; i < vesk_deinit_step_count; i++)
        if (vesk_deinit_steps[i].call)
            vesk_deinit_steps[i].call();
    deinit_sw_installed_table();
    PCI_deInit();
    SmBiosDeinit();
    vesk_sleep(2);
}

namespace {

// Empties the stop descriptor so that it does not stay readable and wake the poll again. The loop
// ends when read returns 0 or an error, which requires a non-blocking descriptor.
void drain_stop_fd(int fd, void *)
{
    char b[64];
    while (read(fd, b, sizeof b) > 0) {
    }
}

} // namespace

void run_vesk_loop(void (*each_pass)(void))
{
    const int steps = sizeof vesk_check_steps / sizeof vesk_check_steps[0];
    int step = 0;
    const char *token = vesk_loop_debug_token();
    // A stop that lands between the check below and the wait for input
    // still ends the wait at once.
    const int stop_fd = vesk_stop_fd();
    // Registering the descriptor puts it among those the agent waits on, so a byte written to it
    // wakes agent_check_and_process. A negative descriptor leaves the loop relying on vesk_running
    // alone.
    if (stop_fd >= 0)
        register_readfd(stop_fd, drain_stop_fd, nullptr);
    while (vesk_running) {
        DEBUGMSGTL((token, "Top of while-loop.  Calling agent_check_process...\n"));
        // The argument 1 lets the call block until there is a request or a timer is due. The flag
        // is tested again because a stop may arrive during that wait; the hook and the check are
        // then skipped.
        if (agent_check_and_process(1) < 0 || !vesk_running)
            break;
        if (each_pass)
            each_pass();
        const vesk_check_step &s = vesk_check_steps[step];
        // A step that needs a newer hypervisor still uses up its turn: below generation 2, the
        // seventh pass of each round makes no check.
        if (isVMwareESXi_5 >= s.min_generation) {
            DEBUGMSGTL((s.token ? s.token : token, "%s", s.debug));
            if (s.call)
                s.call();
        }
        // One check per pass keeps requests from waiting behind a whole round. The position runs
        // from 0 to 6 and then returns to 0.
        step = step == steps - 1 ? 0 : step + 1;
    }
    if (stop_fd >= 0)
        unregister_readfd(stop_fd);
}

// Has the signature of a signal handler, so it only clears the flag; the cleanup happens after
// run_vesk_loop returns, outside the handler.
void stop_server(int)
{
    vesk_running = 0;
}

namespace {

std::string snmp_syslog_ident;

// Library log callback: hands each message that has text to vesk_log_record with its own priority.
int log_to_layer(int, int, void *serverarg, void *)
{
    auto *m = static_cast<struct snmp_log_message *>(serverarg);
    if (m && m->msg)
        vesk_log_record(snmp_syslog_ident.c_str(), LOG_PID, LOG_DAEMON, m->priority, m->msg);
    return 0;
}

} // namespace

void vesk_snmp_log_to_syslog(const char *ident)
{
    // With no root set, the library writes to syslog itself and no callback is needed.
    if (!vesk_root()[0]) {
        snmp_enable_syslog_ident(ident, LOG_DAEMON);
        return;
    }
    // Copied into a string that outlives this call, because the callback reads it for later
    // messages.
    snmp_syslog_ident = ident;
    // Must come before snmp_enable_calllog: disabling switches off the handlers present at that
    // moment, and would silence the callback handler too if it ran last.
    snmp_disable_log();
    snmp_register_callback(SNMP_CALLBACK_LIBRARY, SNMP_CALLBACK_LOGGING, log_to_layer, nullptr);
    snmp_enable_calllog();
}
