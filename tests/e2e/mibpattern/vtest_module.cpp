/*
 * Supplies the table toolkit with rows parsed from text files, and with three fixed scalars. A
 * loader passes a lambda to read_lines, which records the load and hands over the file line by
 * line; the lambda parses a line, then creates, fills and commits a row. Column arrays tie row
 * fields to column numbers and SNMP types, and the definitions join them with an OID, a cache
 * setting and a loader. The loaders find their files through data_dir, so init_vtestModule sets it
 * before it registers anything.
 */
#include "vtest_module.h"

#include "mib_table.h"

#include <cstdio>
#include <cstring>

namespace {

// Loaders receive just a container, so the directory reaches them through this variable.
std::string data_dir;

// Notes one load of TABLE in loads.<TABLE>, then calls PARSE with each line
// of the data file NAME; -1 when the file is missing.
template <class Parse>
int read_lines(const char *table, const char *name, Parse parse)
{
    // Written before the data file is opened, so a load that finds no file is counted too. Append
    // mode keeps the earlier loads.
    FILE *log = fopen((data_dir + "/loads." + table).c_str(), "a");
    if (log) {
        fputs("load\n", log);
        fclose(log);
    }
    FILE *f = fopen((data_dir + "/" + name).c_str(), "r");
    if (!f)
        return -1;
    // Holds 511 characters; a longer line would reach PARSE in pieces, each taken for a line of
    // its own.
    char line[512];
    while (fgets(line, sizeof line, f))
        parse(line);
    fclose(f);
    return 0;
}

// ---- Three tables over rows.txt: "index number text" per line --------------

struct vtest_row {
    vesk_row_index<1> index;
    int64_t number;
    char text[256];
    size_t text_len;
    uint64_t counter;
    uint32_t addr;
};

// Column 5 exists in the tables but is not answered.
const vesk_column vtest_columns[] = {
    VESK_COL_INTEGER(1, vtest_row, number),
    VESK_COL_OCTETS(2, vtest_row, text, text_len),
    VESK_COL_COUNTER(3, vtest_row, counter),
    VESK_COL_IPADDRESS(4, vtest_row, addr),
};

// With REUSE a line updates the row that already has its index, if there is one; without it each
// line makes a new row.
int load_rows(netsnmp_container *container, const char *table, bool reuse)
{
    return read_lines(table, "rows.txt", [&](const char *line) {
        unsigned long index;
        long long number;
        char text[300] = "";
        // Two fields are enough: without text the row gets the empty string set above. A blank or
        // malformed line is skipped and the load goes on.
        if (sscanf(line, "%lu %lld %299[^\n]", &index, &number, text) < 2)
            return;
        vtest_row *row = reuse ? vesk_row_find_or_create<vtest_row>(container, table, index)
                               : vesk_row_create<vtest_row>(index);
        if (!row)
            return;
        // Kept in 64 bits here: 4294967295 from the file is stored whole and becomes -1 only when
        // answered as a 32-bit INTEGER.
        row->number = number;
        row->text_len = vesk_copy_column(row->text, sizeof row->text, text);
        row->counter = 4294967295u;
        // The address is kept in network byte order, so 0x7f000001 is answered as 127.0.0.1.
        row->addr = htonl(0x7f000001u);
        vesk_row_commit(container, row);
    });
}

int load_keep(netsnmp_container *c) { return load_rows(c, "vtestKeepTable", true); }
int load_rebuild(netsnmp_container *c) { return load_rows(c, "vtestRebuildTable", false); }
int load_onuse(netsnmp_container *c) { return load_rows(c, "vtestOnUseTable", false); }

const oid keep_oid[] = {1, 3, 6, 1, 4, 1, 8072, 9999, 2};
const oid rebuild_oid[] = {1, 3, 6, 1, 4, 1, 8072, 9999, 3};
const oid onuse_oid[] = {1, 3, 6, 1, 4, 1, 8072, 9999, 4};

// The table is declared with 5 columns while vtest_columns describes 4, which makes a GET of
// column 5 answer noSuchObject.
const vesk_table_def keep_def =
    vesk_table_of<vtest_row>("vtestKeepTable", keep_oid, 5, {1, VESK_CACHE_KEEP_ROWS}, load_keep, vtest_columns);
const vesk_table_def rebuild_def = vesk_table_of<vtest_row>("vtestRebuildTable", rebuild_oid, 5,
                                                            {1, VESK_CACHE_REBUILD_PRELOAD}, load_rebuild, vtest_columns);
// Also loaded once right after registering, outside the cache.
const vesk_table_def onuse_def = vesk_table_of<vtest_row>("vtestOnUseTable", onuse_oid, 5, {1, VESK_CACHE_REBUILD_ON_USE},
                                                          load_onuse, vtest_columns, true);

} // namespace

VESK_TABLE(vtestKeepTable, vtest_row, keep_def)
VESK_TABLE(vtestRebuildTable, vtest_row, rebuild_def)
VESK_TABLE(vtestOnUseTable, vtest_row, onuse_def)

// ---- A table over a data-access source: items.txt ---------------------------
// "index name gauge ticks mac-hex oid descr" per line.

namespace {

// The buffers are small on purpose of the fixture: name holds 15 characters and a terminator,
// while descr holds 8 bytes without one and relies on descr_len.
struct vtest_item {
    vesk_row_index<1> index;
    char name[16];
    uint64_t gauge;
    uint64_t ticks;
    u_char mac[6];
    oid id[8];
    size_t id_len;
    char descr[8];
    size_t descr_len;
};

// A computed column gets no type from the column array, so this function sets both type and value.
int item_index(const vtest_item &row, netsnmp_variable_list *var)
{
    snmp_set_var_typed_integer(var, ASN_INTEGER, (long)row.index.idx[0]);
    return SNMP_ERR_NOERROR;
}

// Column 8 exists in the table but is not answered.
const vesk_column item_columns[] = {
    VESK_COL_COMPUTED(1, vtest_item, item_index),
    VESK_COL_TEXT(2, vtest_item, name),
    VESK_COL_GAUGE(3, vtest_item, gauge),
    VESK_COL_TIMETICKS(4, vtest_item, ticks),
    VESK_COL_FIXED(5, vtest_item, mac),
    VESK_COL_OID(6, vtest_item, id, id_len),
    VESK_COL_OCTETS(7, vtest_item, descr, descr_len),
};

int load_items(netsnmp_container *container)
{
    return read_lines("vtestItemTable", "items.txt", [&](const char *line) {
        unsigned long index;
        unsigned long long gauge, ticks;
        char name[64], mac[16], id[128], descr[64] = "";
        // Each width is one less than its buffer, leaving room for the terminator. Six fields are
        // required; the seventh, descr, may be missing and is then empty.
        if (sscanf(line, "%lu %63s %llu %llu %15s %127s %63[^\n]", &index, name, &gauge, &ticks, mac, id, descr) < 6)
            return;
        vtest_item *row = vesk_row_create<vtest_item>(index);
        if (!row)
            return;
        vesk_copy_column(row->name, sizeof row->name, name);
        row->gauge = gauge;
        row->ticks = ticks;
        // Takes two hex digits per byte, so "0a1b2c3d4e5f" gives 0x0a, 0x1b and so on. It stops at
        // the end of the string and before a single left-over digit.
        for (size_t i = 0; i < sizeof row->mac && mac[2 * i] && mac[2 * i + 1]; i++)
            sscanf(mac + 2 * i, "%2hhx", &row->mac[i]);
        // read_objid takes the capacity in id_len and replaces it with the number of arcs read, so
        // it must be set anew for each row.
        row->id_len = sizeof row->id / sizeof row->id[0];
        if (!read_objid(id, row->id, &row->id_len))
            row->id_len = 0;
        // Stored as given; the column answers at most its buffer.
        size_t n = strlen(descr);
        // For "toolongdescription" 8 bytes are copied but descr_len becomes 18; the answer is
        // "toolongd".
        memcpy(row->descr, descr, n < sizeof row->descr ? n : sizeof row->descr);
        row->descr_len = n;
        vesk_row_commit(container, row);
    });
}

const oid item_oid[] = {1, 3, 6, 1, 4, 1, 8072, 9999, 6};
const vesk_data_source item_source = {"vtestItems", item_oid, OID_LENGTH(item_oid),
                                      {120, VESK_CACHE_REBUILD_ON_USE}, load_items};

} // namespace

VESK_DATA_SOURCE(vtestItems, item_source)

namespace {
// Uses the container and cache of vtestItems, so it has to follow the VESK_DATA_SOURCE line that
// names them.
const vesk_table_def item_def =
    vesk_table_on<vtest_item>("vtestItemTable", item_oid, 8, vtestItems_container, vtestItems_cache, item_columns);
}

VESK_TABLE(vtestItemTable, vtest_item, item_def)

// ---- Scalar group ------------------------------------------------------------

namespace {

// Returning false means that the object does not exist; the cases match the range 1 to 3 given in
// scalar_def.
bool scalar_value(unsigned object, long *value)
{
    switch (object) {
    case 1: *value = 1; return true;
    case 2: *value = 43; return true;
    case 3: *value = 2; return true;
    default: return false;
    }
}

const oid scalar_oid[] = {1, 3, 6, 1, 4, 1, 8072, 9999, 5};
const vesk_scalar_def scalar_def = {"vtestScalars", scalar_oid, OID_LENGTH(scalar_oid), 1, 3, scalar_value,
                                    "vtestScalars_handlery", "vtestScalars_handler"};

} // namespace

VESK_SCALAR_GROUP(vtestScalars, scalar_def)

void init_vtestModule(const std::string &dir)
{
    // Must come first: vtestOnUseTable is loaded as soon as it is registered and already needs the
    // directory.
    data_dir = dir;
    init_vtestKeepTable();
    init_vtestRebuildTable();
    init_vtestOnUseTable();
    init_vtestItemTable();
    initialize_vtestScalars();
}
