// The running-world tables ztkHoSwRunning and hrSWRunTable, both over the
// collector's "ps -cu" listings (one file and done file each) and one parser.
#include "host_tables.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "collector.h"
#include "data_file.h"
#include "mib_table.h"
#include "vesk_util.h"

// The offset is counted in characters, so "WID  CID  World Name  Command" gives 22. The same
// column is then applied to every line of the listing, which works because the listing is aligned.
int get_command_name_column_num(const char *header)
{
    const char *p = header ? strstr(header, "Command") : nullptr;
    return p ? (int)(p - header) : 0;
}

// The world id, cid and name are read as blank-separated words, the path and parameters by column.
// On failure path and params come back empty while wid, cid and name are left as they were, so
// callers must check the result before using those.
int get_process_info(const char *line, int cmd_col, int *wid, int *cid, char *name, char *path, char *params)
{
    // Parsing goes into local buffers first, which lets each output be null on its own.
    char pbuf[128] = "", abuf[128] = "", nbuf[128] = "";
    int w = 0, c = 0;
    if (path)
        memset(path, 0, 128);
    if (params)
        memset(params, 0, 128);
    // Two numbers suffice; a line without a third word is accepted with an empty name.
    if (!line || sscanf(line, "%d %d %127s", &w, &c, nbuf) < 2)
        return -1;
    size_t len = strlen(line);
    // The command starts at the header's column; a shorter line has none.
    if (cmd_col >= 0 && (size_t)cmd_col < len) {
        const char *p = line + cmd_col;
        size_t n = 0;
        while (p[n] && p[n] != ' ' && p[n] != '\n' && n < sizeof pbuf - 1) {
            pbuf[n] = p[n];
            n++;
        }
        // Without this skip the parameters of a path longer than 127 characters would start in the
        // middle of the path.
        while (p[n] && p[n] != ' ' && p[n] != '\n')
            n++; // the rest of an over-long path
        // Parameters exist only when exactly one blank follows the path; two blanks or the line
        // end mean there are none.
        if (p[n] == ' ' && p[n + 1] && p[n + 1] != ' ' && p[n + 1] != '\n') {
            const char *q = p + n + 1;
            size_t m = 0;
            // Single blanks belong to the parameters and a double blank ends them: "/bin/sh -c run
            // x" gives the path "/bin/sh" and the parameters "-c run". Anything beyond 127
            // characters is dropped.
            while (q[m] && q[m] != '\n' && !(q[m] == ' ' && q[m + 1] == ' ') && m < sizeof abuf - 1) {
                abuf[m] = q[m];
                m++;
            }
        }
    }
    if (wid)
        *wid = w;
    if (cid)
        *cid = c;
    if (name)
        vesk_strlcpy(name, nbuf, 128);
    if (path)
        vesk_strlcpy(path, pbuf, 128);
    if (params)
        vesk_strlcpy(params, abuf, 128);
    return 0;
}

namespace {

// One parsed line of a listing.
struct World {
    int wid, cid;
    // 128 bytes each is what get_process_info clears and fills, so these sizes must not shrink on
    // their own.
    char name[128], path[128], params[128];
};

// Holds what differs between the two tables, so that load_listing can serve both with the same
// reading and clean-up steps.
struct Listing {
    const char *file, *done;
    const char *loader;    // in the header failure text
    const char *alloc_msg; // to the error output when a row cannot be made (null: none)
    // Adds the row of W (accepted lines are counted from 1 in ORDER); false
    // when out of memory.
    bool (*add)(netsnmp_container *container, const World &w, unsigned long order);
};

// Reads one listing from header to end and passes each accepted world to l.add. It returns -1 when
// the done file is missing, the listing cannot be opened, the header is unexpected or a row cannot
// be made. In the last case the rows added so far stay in the container.
int load_listing(netsnmp_container *container, const Listing &l)
{
    // Nothing is logged or removed here, since a listing that is not ready yet is an ordinary
    // state.
    if (!vesk_data_exists(l.done))
        return -1;
    FILE *f = fopen(vesk_path(l.file).c_str(), "r");
    if (!f) {
        snmp_log(LOG_ERR, "Unable to open %s\n", l.file);
        // The done file goes away along with the failed open, so the next load stops at the check
        // above until a new one appears.
        unlink(vesk_path(l.done).c_str());
        return -1;
    }
    char line[1024];
    vesk_line_kind k = vesk_read_line(f, line, sizeof line);
    int cmd_col = 0;
    // An empty listing has no header to check; it skips the loop, is released like any other and
    // counts as a good load without rows.
    if (k != VESK_LINE_END) {
        // "WID" in the first line shows that the file is a world listing. Otherwise the files are
        // released just as after a complete read, and no line of it is parsed.
        if (!strstr(line, "WID")) {
            snmp_log(LOG_ERR, "Unexpected contents in %s file.  %s() Failed.\n", l.file, l.loader);
            fclose(f);
            vesk_data_release(l.file, l.done);
            return -1;
        }
        cmd_col = get_command_name_column_num(line);
    }
    unsigned long accepted = 0;
    int rc = 0;
    // Only full lines are parsed, so a last line that is incomplete ends the loop without a row.
    while (k != VESK_LINE_END && (k = vesk_read_line(f, line, sizeof line)) == VESK_LINE_FULL) {
        World w;
        // Lines that do not start with two numbers and lines with a cid of 0 are passed over
        // without using up an order number.
        if (get_process_info(line, cmd_col, &w.wid, &w.cid, w.name, w.path, w.params) != 0 || w.cid == 0)
            continue;
        // The order number grows only after a success, so the numbers run 1, 2, 3 without gaps
        // whatever lines were skipped.
        if (!l.add(container, w, accepted + 1)) {
            if (l.alloc_msg)
                fprintf(stderr, "%s", l.alloc_msg);
            rc = -1;
            break;
        }
        accepted++;
    }
    fclose(f);
    vesk_data_release(l.file, l.done);
    return rc;
}

// ---- ztkHoSwRunning --------------------------------------------------------

struct ztkSwRunTable_entry {
    vesk_row_index<1> index;
    int64_t hrSWRun_index;
    // Holds 64 characters and the terminator, so a longer parsed name is cut.
    char hrSWRun_name[65];
    // The description, version, date and event time are columns of the table, but the listing has
    // no source for them and the loader does not write them.
    char hrSWRun_description[512];
    char hrSWRun_version[256];
    char hrSWRun_date[256];
    int64_t hrSWRun_monitor, hrSWRun_state, hrSWRun_count, hrSWRun_CountMin, hrSWRun_CountMax;
    char hrSWRun_EventTime[256];
    int64_t hrSWRun_Status, hrSWRun_ConfigStatus;
    char hrSWRun_Identifier[256];
    int64_t hrSWRun_RedundancyMode;
};

const vesk_column swrun_columns[] = {
    VESK_COL_INTEGER(1, ztkSwRunTable_entry, hrSWRun_index),      VESK_COL_TEXT(2, ztkSwRunTable_entry, hrSWRun_name),
    VESK_COL_TEXT(3, ztkSwRunTable_entry, hrSWRun_description),   VESK_COL_TEXT(4, ztkSwRunTable_entry, hrSWRun_version),
    VESK_COL_TEXT(5, ztkSwRunTable_entry, hrSWRun_date),          VESK_COL_INTEGER(6, ztkSwRunTable_entry, hrSWRun_monitor),
    VESK_COL_INTEGER(7, ztkSwRunTable_entry, hrSWRun_state),      VESK_COL_INTEGER(8, ztkSwRunTable_entry, hrSWRun_count),
    VESK_COL_INTEGER(9, ztkSwRunTable_entry, hrSWRun_CountMin),   VESK_COL_INTEGER(10, ztkSwRunTable_entry, hrSWRun_CountMax),
    VESK_COL_TEXT(11, ztkSwRunTable_entry, hrSWRun_EventTime),    VESK_COL_INTEGER(12, ztkSwRunTable_entry, hrSWRun_Status),
    VESK_COL_INTEGER(13, ztkSwRunTable_entry, hrSWRun_ConfigStatus), VESK_COL_TEXT(14, ztkSwRunTable_entry, hrSWRun_Identifier),
    VESK_COL_INTEGER(15, ztkSwRunTable_entry, hrSWRun_RedundancyMode),
};

// Sets the columns whose values are the same for every world; add_swrun then supplies the name and
// the identifier.
ztkSwRunTable_entry *netsnmp_swrun_entry_create(unsigned long index)
{
    ztkSwRunTable_entry *row = vesk_row_create<ztkSwRunTable_entry>(index);
    if (!row)
        return nullptr;
    row->hrSWRun_index = (int64_t)index;
    row->hrSWRun_monitor = 1;
    row->hrSWRun_state = 2;
    row->hrSWRun_count = row->hrSWRun_CountMin = row->hrSWRun_CountMax = 1;
    row->hrSWRun_Status = 2;
    row->hrSWRun_ConfigStatus = 1;
    row->hrSWRun_RedundancyMode = 1;
    return row;
}

// The key is the position among the accepted lines, not the world id, so a world can get another
// key after a reload. The id itself is answered as text in the identifier column.
bool add_swrun(netsnmp_container *container, const World &w, unsigned long order)
{
    ztkSwRunTable_entry *row = netsnmp_swrun_entry_create(order);
    if (!row)
        return false;
    snprintf(row->hrSWRun_Identifier, sizeof row->hrSWRun_Identifier, "%d", w.wid);
    vesk_strlcpy(row->hrSWRun_name, w.name, sizeof row->hrSWRun_name);
    DEBUGMSGTL(("swrun:", "row %lu: %s (%d)\n", order, row->hrSWRun_name, w.wid));
    vesk_row_commit(container, row);
    return true;
}

// The null message means that running out of memory prints nothing here, but the load still
// returns -1.
const Listing swrun_listing = {VESK_SWRUN_FILE, VESK_SWRUN_DONE, "netsnmp_arch_swrun_container_load", nullptr,
                               add_swrun};

const oid swrun_oid[] = {1, 3, 6, 1, 4, 1, 232, 11, 2, 6, 1};
const vesk_data_source swrun_source = {"swrun_table", swrun_oid, OID_LENGTH(swrun_oid),
                                       {120, VESK_CACHE_REBUILD_ON_USE}, netsnmp_arch_swrun_table_container_load};

// ---- hrSWRunTable ----------------------------------------------------------

struct hrSWRun_Table_entry_s {
    vesk_row_index<1> index;
    int64_t hrSWRunIndex;
    char hrSWRunName[64];
    // The lengths are kept beside the texts because the octet columns are answered by length.
    size_t hrSWRunName_len;
    oid hrSWRunID[2];
    size_t hrSWRunID_len;
    char hrSWRunPath[128];
    size_t hrSWRunPath_len;
    char hrSWRunParameters[128];
    size_t hrSWRunParameters_len;
    int64_t hrSWRunType, hrSWRunStatus;
};

const vesk_column hrswrun_columns[] = {
    VESK_COL_INTEGER(1, hrSWRun_Table_entry_s, hrSWRunIndex),
    VESK_COL_OCTETS(2, hrSWRun_Table_entry_s, hrSWRunName, hrSWRunName_len),
    VESK_COL_OID(3, hrSWRun_Table_entry_s, hrSWRunID, hrSWRunID_len),
    VESK_COL_OCTETS(4, hrSWRun_Table_entry_s, hrSWRunPath, hrSWRunPath_len),
    VESK_COL_OCTETS(5, hrSWRun_Table_entry_s, hrSWRunParameters, hrSWRunParameters_len),
    VESK_COL_INTEGER(6, hrSWRun_Table_entry_s, hrSWRunType),
    VESK_COL_INTEGER(7, hrSWRun_Table_entry_s, hrSWRunStatus),
};

// Here the world id is the row's key, so the order number is ignored.
bool add_hrswrun(netsnmp_container *container, const World &w, unsigned long)
{
    // Returning true matters: false would be taken for lack of memory and end the whole load.
    if (!w.name[0])
        return true; // a world without a name is not listed here
    // Going through unsigned keeps a negative id from being sign-extended: -1 becomes 4294967295
    // instead of the largest 64-bit value.
    hrSWRun_Table_entry_s *row = vesk_row_create<hrSWRun_Table_entry_s>((unsigned long)(unsigned)w.wid);
    if (!row)
        return false;
    // In HOST-RESOURCES-MIB type 4 is an application and status 1 is running; every listed world
    // gets these two values.
    row->hrSWRunType = 4;
    row->hrSWRunStatus = 1;
    row->hrSWRunIndex = w.wid;
    row->hrSWRunID_len = 2; // {0, 0}
    row->hrSWRunName_len = vesk_copy_octets(row->hrSWRunName, sizeof row->hrSWRunName, w.name);
    row->hrSWRunPath_len = vesk_copy_octets(row->hrSWRunPath, sizeof row->hrSWRunPath, w.path);
    row->hrSWRunParameters_len = vesk_copy_octets(row->hrSWRunParameters, sizeof row->hrSWRunParameters, w.params);
    DEBUGMSGTL(("hrswrun:", "row %d: %.*s\n", w.wid, (int)row->hrSWRunName_len, row->hrSWRunName));
    vesk_row_commit(container, row); // a world id already listed adds no row
    return true;
}

const Listing hrswrun_listing = {VESK_HRSWRUN_FILE, VESK_HRSWRUN_DONE, "netsnmp_arch_hrSWRun_container_load",
                                 "Unable to allocate entry for hrSWRun container", add_hrswrun};

const oid hrswrun_oid[] = {1, 3, 6, 1, 2, 1, 25, 4, 2};

} // namespace

int netsnmp_arch_swrun_table_container_load(netsnmp_container *container)
{
    return load_listing(container, swrun_listing);
}

int netsnmp_arch_hrSWRun_container_load(netsnmp_container *container)
{
    return load_listing(container, hrswrun_listing);
}

// Returns 0 when the listing is ready and 1 when it is not, like HHSWdone_wait for the other
// listing.
int HCSWdone_wait(void)
{
    return vesk_data_exists(VESK_SWRUN_DONE) ? 0 : 1;
}

int HHSWdone_wait(void)
{
    return vesk_data_exists(VESK_HRSWRUN_DONE) ? 0 : 1;
}

VESK_DATA_SOURCE(netsnmp_swrun_table, swrun_source)

namespace {
const vesk_table_def swrun_def = vesk_table_on<ztkSwRunTable_entry>("ztkHoSwRunning", swrun_oid, 15, netsnmp_swrun_table_container,
                                                         netsnmp_swrun_table_cache, swrun_columns);
// This table is given its loader directly, while the one above is built on separately named
// container and cache functions that other code can call as well.
const vesk_table_def hrswrun_def = vesk_table_of<hrSWRun_Table_entry_s>("hrSWRunTable", hrswrun_oid, 7,
                                                             {120, VESK_CACHE_REBUILD_ON_USE},
                                                             netsnmp_arch_hrSWRun_container_load, hrswrun_columns);
} // namespace

VESK_TABLE(ztkHoSwRunning, ztkSwRunTable_entry, swrun_def)
VESK_TABLE(hrSWRunTable, hrSWRun_Table_entry_s, hrswrun_def)

void initialize_table_ztkSwRunningTable(void)
{
    // The exported name differs from the table's own name, so this forwards to the initializer for
    // ztkHoSwRunning.
    initialize_table_ztkHoSwRunning();
}
