// entLogicalTable: one row, the hypervisor's own SNMP agent, while enabled.
#include "entityMIB.h"

#include "data_access/entity_vmware.h"
#include "mib_table.h"
#include "vesk_util.h"

namespace {

// Publishes at most one row for the hypervisor's SNMP agent, copied from the shared entmiblog. A
// load refreshes entmiblog, stops if the agent is disabled, and otherwise fills a new row and
// commits it to the container. The column list tells the table code where each value sits in the
// row, and the table definition joins that list to the loader.
struct entityLogical_entry_s {
    vesk_row_index<1> index;
    int64_t entLogicalIndex;
    char entLogicalDescr[256];
    oid entLogicalType[6];
    size_t entLogicalType_len;
    char entLogicalCommunity[256];
    char entLogicalTAddress[256];
    oid entLogicalTDomain[9];
    size_t entLogicalTDomain_len;
    char entLogicalContextEngineID[256];
    char entLogicalContextName[256];
};
using LogRow = entityLogical_entry_s;

const vesk_column log_columns[] = {
    VESK_COL_INTEGER(1, LogRow, entLogicalIndex),
    VESK_COL_TEXT(2, LogRow, entLogicalDescr),
    VESK_COL_OID(3, LogRow, entLogicalType, entLogicalType_len),
    VESK_COL_TEXT(4, LogRow, entLogicalCommunity),
    VESK_COL_TEXT(5, LogRow, entLogicalTAddress),
    VESK_COL_OID(6, LogRow, entLogicalTDomain, entLogicalTDomain_len),
    VESK_COL_TEXT(7, LogRow, entLogicalContextEngineID),
    VESK_COL_TEXT(8, LogRow, entLogicalContextName),
};

const oid log_oid[] = {1, 3, 6, 1, 2, 1, 47, 1, 2, 1};
const vesk_table_def log_def =
    vesk_table_of<LogRow>("entityLogical", log_oid, 8, {300, VESK_CACHE_REBUILD_ON_USE},
                          netsnmp_arch_entityLogical_container_load, log_columns);

} // namespace

int netsnmp_arch_entityLogical_container_load(netsnmp_container *container)
{
    get_entlogdata();
    const entmiblog_str &l = entmiblog;
    // A disabled agent is a successful load with no row, so the table is empty; only a failed row
    // creation or commit reports an error.
    if (!l.snmpEnabled)
        return 0;
    LogRow *row = vesk_row_create<LogRow>(1);
    if (!row)
        return -1;
    row->entLogicalIndex = 1;
    vesk_strlcpy(row->entLogicalDescr, l.entLogicalDescr, sizeof row->entLogicalDescr);
    memcpy(row->entLogicalType, mib2_oid, sizeof mib2_oid);
    // The length counts sub-identifiers, not bytes: mib2_oid has 6 elements, so this is 6, while
    // the memcpy above takes the size in bytes.
    row->entLogicalType_len = OID_LENGTH(mib2_oid);
    vesk_strlcpy(row->entLogicalCommunity, l.entLogicalCommunity, sizeof row->entLogicalCommunity);
    vesk_strlcpy(row->entLogicalTAddress, l.entLogicalTAddress, sizeof row->entLogicalTAddress);
    memcpy(row->entLogicalTDomain, l.entLogicalTDomain, sizeof l.entLogicalTDomain);
    row->entLogicalTDomain_len = OID_LENGTH(l.entLogicalTDomain);
    vesk_strlcpy(row->entLogicalContextEngineID, l.entLogicalContextEngineID, sizeof row->entLogicalContextEngineID);
    // The context name stays empty whatever entmiblog holds.
    row->entLogicalContextName[0] = '\0';
    return vesk_row_commit(container, row);
}

VESK_TABLE(entLogicalTable, LogRow, log_def)

void initialize_table_entityLogical(void)
{
    initialize_table_entLogicalTable();
}

void init_entityLogical(void)
{
    // Clearing entmiblog comes first; done after a load, it would wipe the data just read.
    netsnmp_arch_entityLogical_init();
    initialize_table_entityLogical();
}
