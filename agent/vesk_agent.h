// The agent program: module start and stop tables, the main loop and the
// network library's log routing.
#ifndef VESK_AGENT_H
#define VESK_AGENT_H

// One step of a module table: the name shown in the "vesk" debug line and the
// call (null until that module is built into this agent).
struct vesk_module_step {
    const char *name;
    void (*call)(void);
};

extern const vesk_module_step vesk_init_steps[];
extern const int vesk_init_step_count;
extern const vesk_module_step vesk_entity_init_steps[];
extern const int vesk_entity_init_step_count;
extern const vesk_module_step vesk_deinit_steps[];
extern const int vesk_deinit_step_count;

// One position of the main loop's round robin.
struct vesk_check_step {
    const char *name;      // callee
    const char *token;     // debug token (null: the loop's, vesk_loop_debug_token)
    const char *debug;     // debug line
    int (*call)(void);     // null until that module is built into this agent
    int min_generation;    // runs only when isVMwareESXi_5 >= this
};
extern const vesk_check_step vesk_check_steps[7];

void init_vesk_modules(void);
void deinit_vesk_modules(void);
// The main loop; EACH_PASS (when set) runs after every agent poll, before
// the round robin's step.
void run_vesk_loop(void (*each_pass)(void) = nullptr);
void stop_server(int signal);

// The network library's log after detaching: syslog, facility LOG_DAEMON,
// identity IDENT (through the logging layer when simulated).
void vesk_snmp_log_to_syslog(const char *ident);

// Start-up steps of both programs (vesk_startup.cpp). LOG_NAME begins the
// version lines ("vesk", "veskd"), GENERATION is the management processor's.
void vesk_usage(const char *program);
void vesk_set_process_name(const char *name);
// -D<tokens>: the network library's debug tokens, debugging on.
void vesk_debug_option(const char *tokens);
// -S: the supported-server check alone; the exit status.
int vesk_supported_check_only(const char *log_name, int generation);
// SMBIOS and the supported-server check, then the platform data (tmp files
// cleared, stop handlers, hypervisor generation, PCI table with
// "<PCI_FAIL_PREFIX> PCI initialization failed..." on failure, USB, distribution,
// installed software, entity directory). False when the server is not supported.
bool vesk_platform_start(const char *log_name, int generation, const char *pci_fail_prefix);
// Forks the collector under collector_process_name.
void vesk_start_collector(void);
// Zeroes the MIB status arrays and forks the recorder under bb_process_name.
void vesk_start_recorder(void);

#endif
