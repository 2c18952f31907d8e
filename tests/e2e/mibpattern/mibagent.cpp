// Test sub-agent for the MIB module pattern: three tables (one per cache flag
// set) and a scalar group, fed from <dir>/rows.txt ("index number text" per
// line), connected to an AgentX master on a unix socket. SIGUSR1 sends an
// enterprise trap through the trap convention.
#include "mib_table.h"
#include "vesk_trap.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string data_dir;
volatile sig_atomic_t running = 1;
volatile sig_atomic_t trap_wanted = 0;

struct vtest_row {
    vesk_row_header hdr;
    oid idx[1];
    int64_t number;
    char text[256];
    size_t text_len;
    uint64_t counter;
    uint32_t addr;
};
static_assert(offsetof(vtest_row, idx) == sizeof(vesk_row_header), "index array follows the header");

void count_load(const char *table)
{
    std::string path = data_dir + "/loads." + table;
    FILE *f = fopen(path.c_str(), "a");
    if (f) {
        fputs("load\n", f);
        fclose(f);
    }
}

int load_rows(netsnmp_container *container, const char *table, vesk_table *state, bool reuse)
{
    count_load(table);
    FILE *f = fopen((data_dir + "/rows.txt").c_str(), "r");
    if (!f)
        return -1;
    char line[512];
    while (fgets(line, sizeof line, f)) {
        unsigned long index;
        long long number;
        char text[300] = "";
        if (sscanf(line, "%lu %lld %299[^\n]", &index, &number, text) < 2)
            continue;
        oid idx[1] = {index};
        vtest_row *row = reuse ? static_cast<vtest_row *>(vesk_table_find_row(container, idx, 1)) : nullptr;
        bool created = false;
        if (!row) {
            row = static_cast<vtest_row *>(vesk_table_create_row(state, idx, 1));
            created = true;
        }
        if (!row)
            continue;
        row->number = number;
        row->text_len = vesk_copy_column(row->text, sizeof row->text, text);
        row->counter = 4294967295u;
        row->addr = htonl(0x7f000001u);
        if (created)
            vesk_table_insert_row(container, row);
    }
    fclose(f);
    return 0;
}

int column(void *r, unsigned col, netsnmp_variable_list *var)
{
    auto *row = static_cast<vtest_row *>(r);
    switch (col) {
    case 1: vesk_set_integer(var, ASN_INTEGER, (uint64_t)row->number); break;
    case 2: vesk_set_string(var, row->text, row->text_len); break;
    case 3: vesk_set_integer(var, ASN_COUNTER, row->counter); break;
    case 4: vesk_set_ipaddress(var, row->addr); break;
    default: return SNMP_NOSUCHOBJECT; // column 5 exists in the table but is not answered
    }
    return SNMP_ERR_NOERROR;
}

const oid keep_oid[] = {1, 3, 6, 1, 4, 1, 8072, 9999, 2};
const oid rebuild_oid[] = {1, 3, 6, 1, 4, 1, 8072, 9999, 3};
const oid onuse_oid[] = {1, 3, 6, 1, 4, 1, 8072, 9999, 4};
const oid scalar_oid[] = {1, 3, 6, 1, 4, 1, 8072, 9999, 5};

int load_keep(netsnmp_container *c);
int load_rebuild(netsnmp_container *c);
int load_onuse(netsnmp_container *c);

const vesk_table_def keep_def = {"vtestKeepTable", keep_oid, OID_LENGTH(keep_oid), 1, 5, 1,
                                 VESK_CACHE_KEEP_ROWS, load_keep, column, false, sizeof(vtest_row), 1};
const vesk_table_def rebuild_def = {"vtestRebuildTable", rebuild_oid, OID_LENGTH(rebuild_oid), 1, 5, 1,
                                    VESK_CACHE_REBUILD_PRELOAD, load_rebuild, column, false, sizeof(vtest_row), 1};
const vesk_table_def onuse_def = {"vtestOnUseTable", onuse_oid, OID_LENGTH(onuse_oid), 1, 5, 1,
                                  VESK_CACHE_REBUILD_ON_USE, load_onuse, column, false, sizeof(vtest_row), 1};

} // namespace

VESK_TABLE_FUNCTIONS(vtestKeepTable, keep_state, keep_def)
VESK_TABLE_FUNCTIONS(vtestRebuildTable, rebuild_state, rebuild_def)
VESK_TABLE_FUNCTIONS(vtestOnUseTable, onuse_state, onuse_def)

namespace {

int load_keep(netsnmp_container *c) { return load_rows(c, "keep", &keep_state, true); }
int load_rebuild(netsnmp_container *c) { return load_rows(c, "rebuild", &rebuild_state, false); }
int load_onuse(netsnmp_container *c) { return load_rows(c, "onuse", &onuse_state, false); }

bool scalar_value(unsigned object, long *value)
{
    switch (object) {
    case 1: *value = 1; return true;
    case 2: *value = 43; return true;
    case 3: *value = 2; return true;
    default: return false;
    }
}

int vtestScalars_handler(netsnmp_mib_handler *, netsnmp_handler_registration *reginfo,
                         netsnmp_agent_request_info *reqinfo, netsnmp_request_info *requests)
{
    return vesk_scalar_group_handle(reginfo, reqinfo, requests, scalar_value,
                                    "vtestScalars_handler: unknown mode (%d)\n",
                                    "vtestScalars_handler: unknown object (%u)\n");
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: %s AGENTX-SOCKET DATA-DIR\n", argv[0]);
        return 2;
    }
    data_dir = argv[2];
    snmp_enable_stderrlog();
    netsnmp_ds_set_boolean(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_ROLE, 1);
    netsnmp_ds_set_string(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_X_SOCKET, argv[1]);
    init_agent("vtest");
    init_snmp("vtest");
    initialize_table_vtestKeepTable();
    initialize_table_vtestRebuildTable();
    initialize_table_vtestOnUseTable();
    vesk_scalar_def sdef = {"vtestScalars", scalar_oid, OID_LENGTH(scalar_oid), 1, 3, vtestScalars_handler};
    vesk_scalar_group_register(&sdef);
    signal(SIGTERM, [](int) { running = 0; });
    signal(SIGINT, [](int) { running = 0; });
    signal(SIGUSR1, [](int) { trap_wanted = 1; });
    FILE *ready = fopen((data_dir + "/ready").c_str(), "w");
    if (ready)
        fclose(ready);
    while (running) {
        if (agent_check_and_process(1) < 0 && !running)
            break;
        if (trap_wanted) {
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
