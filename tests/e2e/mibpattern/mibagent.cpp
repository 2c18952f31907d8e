// Test sub-agent serving the test MIB module (vtest_module.h) from DATA-DIR,
// connected to an AgentX master on a unix socket. SIGUSR1 sends an enterprise
// trap through the trap convention.
#include "mib_table.h"
#include "vesk_trap.h"
#include "vtest_module.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Written by the signal handlers and read by the loop in main; volatile sig_atomic_t is a type
// that a handler may write while the main flow reads it.
volatile sig_atomic_t running = 1;
volatile sig_atomic_t trap_wanted = 0;

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: %s AGENTX-SOCKET DATA-DIR\n", argv[0]);
        return 2;
    }
    snmp_enable_stderrlog();
    // Role 1 turns the library into an AgentX sub-agent. The role and the socket must be set
    // before init_agent, which acts on them.
    netsnmp_ds_set_boolean(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_ROLE, 1);
    netsnmp_ds_set_string(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_X_SOCKET, argv[1]);
    init_agent("vtest");
    init_snmp("vtest");
    init_vtestModule(argv[2]);
    signal(SIGTERM, [](int) { running = 0; });
    signal(SIGINT, [](int) { running = 0; });
    signal(SIGUSR1, [](int) { trap_wanted = 1; });
    // Created after the handlers are installed, so a process that waits for this file can send
    // SIGUSR1 without the signal's default action ending the agent.
    FILE *ready = fopen((std::string(argv[2]) + "/ready").c_str(), "w");
    if (ready)
        fclose(ready);
    while (running) {
        if (agent_check_and_process(1) < 0 && !running)
            break;
        if (trap_wanted) {
            // Cleared before the trap is built, so a signal that arrives during the send leaves
            // the flag set for a later pass.
            trap_wanted = 0;
            static const oid extra_oid[] = {1, 3, 6, 1, 4, 1, 232, 18, 2, 3, 1, 1, 1, 7};
            netsnmp_variable_list *vars = vesk_trap_begin(4);
            long ifindex = 7;
            snmp_varlist_add_variable(&vars, extra_oid, OID_LENGTH(extra_oid), ASN_INTEGER,
                                      reinterpret_cast<const u_char *>(&ifindex), sizeof ifindex);
            vesk_trap_send(ZTK_TRAP_NIC_CONNECTIVITY_LOST, vars);
        }
    }
    snmp_shutdown("vtest");
    return 0;
}
