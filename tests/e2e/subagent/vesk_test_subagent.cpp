// A minimal AgentX sub-agent over the "kelmio:" transport, set up the way the
// agent program sets up its session. It serves one read-only scalar
// .1.3.6.1.4.1.8072.9999.1.0 = "vesk test sub-agent", sends a coldStart trap
// once the session is open, and runs until SIGTERM or SIGINT.
//
//   vesk_test_subagent [-f] [-D<tokens>]
//     -f   log to standard error (with time stamps)
// The seams come from the environment (VESK_ROOT, VESK_TIME_SCALE, ...).
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <net-snmp/agent/net-snmp-agent-includes.h>

#include "kelmio_domain.h"
#include "vesk_globals.h"
#include "vesk_util.h"

#include <csignal>
#include <cstring>
#include <unistd.h>

namespace {

const char *kApp = "vesk_test_subagent";
const char kValue[] = "vesk test sub-agent";
const oid kScalar[] = {1, 3, 6, 1, 4, 1, 8072, 9999, 1};

void stop_server(int)
{
    vesk_running = 0;
}

int scalar_handler(netsnmp_mib_handler *, netsnmp_handler_registration *,
                   netsnmp_agent_request_info *reqinfo, netsnmp_request_info *requests)
{
    if (reqinfo->mode == MODE_GET) {
        for (netsnmp_request_info *r = requests; r; r = r->next)
            snmp_set_var_typed_value(r->requestvb, ASN_OCTET_STR, kValue, sizeof kValue - 1);
    }
    return SNMP_ERR_NOERROR;
}

} // namespace

int main(int argc, char **argv)
{
    snmp_disable_log();
    int opt;
    while ((opt = getopt(argc, argv, "fD::")) != -1) {
        switch (opt) {
        case 'f':
            snmp_enable_stderrlog();
            break;
        case 'D':
            debug_register_tokens(optarg ? optarg : "ALL");
            snmp_set_do_debugging(1);
            break;
        default:
            fprintf(stderr, "usage: %s [-f] [-D<tokens>]\n", kApp);
            return 2;
        }
    }

    vesk_running = 1;
    vesk_install_stop_handlers(stop_server);

    kelmio_subagent_defaults();

    init_agent(kApp);
    kelmio_session_defaults();
    init_snmp(kApp);

    netsnmp_handler_registration *reg = netsnmp_create_handler_registration(
        "veskTestScalar", scalar_handler, kScalar, OID_LENGTH(kScalar), HANDLER_CAN_RONLY);
    if (!reg || netsnmp_register_read_only_scalar(reg) != MIB_REGISTERED_OK)
        snmp_log(LOG_ERR, "vesk test sub-agent: scalar registration failed\n");

    send_easy_trap(0, 0);
    snmp_log(LOG_INFO, "vesk test sub-agent running\n");

    while (vesk_running) {
        if (agent_check_and_process(1) < 0)
            break;
    }

    snmp_shutdown(kApp);
    snmp_log(LOG_INFO, "vesk test sub-agent stopped\n");
    return 0;
}
