// ztkHoFileSysTable: one row per file system of the collector's df output.
#include "host_tables.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "collector.h"
#include "data_file.h"
#include "mib_table.h"
#include "vesk_globals.h"
#include "vesk_util.h"

namespace {

// One row per df line. The first eight counters hold the figures taken from df; the fields after
// them are worked out once at load, so that a request needs no arithmetic. The loader fills size,
// used and avail in megabytes, while units, minspace, minpercent and the two inums counters keep
// the all-ones mark set at creation.
struct netsnmp_fsys_info_s {
    vesk_row_index<1> index;
    char path[1025];   // file-system type
    char device[1025]; // mount point
    uint64_t size, used, avail, units, inums_total, inums_avail, minspace, minpercent;
    // Answered values made at load.
    int64_t number;
    int64_t size_answer, used_answer; // size and used within the 32-bit INTEGER
    char descr[255];
    size_t descr_len;
    uint64_t percent_used;
    int64_t inums_used;
    int64_t kind;
};

// Columns 2 and 9 answer the same descr text; the sizes come from the capped copies, not from the
// 64-bit fields.
const vesk_column fsys_columns[] = {
    VESK_COL_INTEGER(1, netsnmp_fsys_info_s, number),
    VESK_COL_OCTETS(2, netsnmp_fsys_info_s, descr, descr_len),
    VESK_COL_INTEGER(3, netsnmp_fsys_info_s, size_answer),
    VESK_COL_INTEGER(4, netsnmp_fsys_info_s, used_answer),
    VESK_COL_INTEGER(5, netsnmp_fsys_info_s, percent_used),
    VESK_COL_INTEGER(6, netsnmp_fsys_info_s, inums_total),
    VESK_COL_INTEGER(7, netsnmp_fsys_info_s, inums_used),
    VESK_COL_INTEGER(8, netsnmp_fsys_info_s, kind),
    VESK_COL_OCTETS(9, netsnmp_fsys_info_s, descr, descr_len),
};

// All ones in a counter means "not known", which the loader tests for inums_total. A null result
// means no row could be made.
netsnmp_fsys_info_s *netsnmp_filesys_entry_create(unsigned long index)
{
    netsnmp_fsys_info_s *row = vesk_row_create<netsnmp_fsys_info_s>(index);
    if (!row)
        return nullptr;
    row->size = row->used = row->avail = row->units = row->inums_total = row->inums_avail = row->minspace =
        row->minpercent = ~0ull;
    return row;
}

// Bytes per unit of df's numbers. The header's size column names the unit
// ("Bytes", "1K-blocks", "1024-blocks"); without one the generation decides:
// bytes from generation 1 on, KiB blocks before.
unsigned long long df_unit(const char *header)
{
    char first[64] = "", second[64] = "";
    // The unit is the second header word, so "Filesystem Bytes Used" gives 1. A header with fewer
    // than two words, or with another second word, falls through to the generation check.
    if (sscanf(header, "%63s %63s", first, second) == 2) {
        if (strcmp(second, "Bytes") == 0)
            return 1;
        if (strcmp(second, "1K-blocks") == 0 || strcmp(second, "1024-blocks") == 0)
            return 1024;
    }
    return isVMwareESXi_5 != 0 ? 1 : 1024;
}

// A df number in KiB.
uint64_t kib(const char *word, unsigned long long unit)
{
    // Text that is not a number reads as 0. A negative figure is raised to 0 because the cast to
    // unsigned would turn it into a huge size.
    long long v = strtoll(word, nullptr, 10);
    if (v < 0)
        v = 0;
    // Block units count as KiB already; only bytes need dividing. With unit 1, 5368709120 becomes
    // 5242880 KiB, and the loader's further division by 1024 makes it 5120 MB.
    return unit == 1 ? (uint64_t)v / 1024 : (uint64_t)v;
}

// A size in megabytes as the 32-bit INTEGER column answers it: 2147483647
// for 2^31 MB (2 PiB) or more.
int64_t as_integer(uint64_t mb)
{
    return mb > 2147483647u ? 2147483647 : (int64_t)mb;
}

// The mount point of a df line: the rest of the line after the fifth word
// (datastore names may hold blanks), without the line end. Empty when the
// line has fewer words.
void mount_point(const char *line, char *out, size_t len)
{
    const char *p = line;
    for (int word = 0; word < 5; word++) {
        // For "VMFS-5 900 300 600 33% /vmfs/volumes/my store" five rounds leave p before
        // "/vmfs/volumes/my store". On a short line both loops stop at the line end or the
        // terminator, so the remaining rounds do nothing and the result is empty.
        while (*p == ' ' || *p == '\t')
            p++;
        while (*p && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r')
            p++;
    }
    while (*p == ' ' || *p == '\t')
        p++;
    size_t n = strcspn(p, "\r\n");
    // Cuts an over-long mount point so that the terminating zero still fits.
    if (n >= len)
        n = len - 1;
    memcpy(out, p, n);
    out[n] = 0;
}

const oid fsys_oid[] = {1, 3, 6, 1, 4, 1, 232, 11, 2, 4, 1};
const vesk_data_source fsys_source = {"filesys_table", fsys_oid, OID_LENGTH(fsys_oid),
                                      {120, VESK_CACHE_REBUILD_ON_USE}, netsnmp_arch_filesys_table_container_load};

} // namespace

VESK_DATA_SOURCE(netsnmp_filesys_table, fsys_source)

namespace {
const vesk_table_def fsys_def =
    vesk_table_on<netsnmp_fsys_info_s>("ztkHoFileSysTable", fsys_oid, 9, netsnmp_filesys_table_container,
                           netsnmp_filesys_table_cache, fsys_columns);
}
VESK_TABLE(ztkHoFileSysTable, netsnmp_fsys_info_s, fsys_def)

int HFSYSdone_wait(void)
{
    // The sense is turned round from vesk_data_exists: 0 means ready, 1 means not yet.
    return vesk_data_exists(VESK_FSYS_DONE) ? 0 : 1;
}

netsnmp_container *netsnmp_filesys_table_container_load(netsnmp_container *container)
{
    // Set only when the caller passes null, so below a non-null own also means that the module's
    // container is the one being filled.
    netsnmp_container *own = container ? nullptr : netsnmp_filesys_table_container();
    if (!container && !own) {
        snmp_log(LOG_ERR, "no container specified/found for filesys table\n");
        return nullptr;
    }
    // A failed load clears and reports null just for the module's own container. A caller's
    // container comes back even then, with whatever rows were added before the failure.
    if (netsnmp_arch_filesys_table_container_load(container ? container : own) != 0 && own) {
        CONTAINER_CLEAR(own, vesk_row_free_cb, nullptr);
        return nullptr;
    }
    return container ? container : own;
}

int netsnmp_arch_filesys_table_container_load(netsnmp_container *container)
{
    // Without the done file the listing is not touched and the container gets no rows from this
    // call.
    if (HFSYSdone_wait() != 0) {
        DEBUGMSGTL(("filesys", "no done file %s\n", VESK_FSYS_DONE));
        return -1;
    }
    FILE *f = fopen(vesk_path(VESK_FSYS_FILE).c_str(), "r");
    if (!f) {
        fprintf(stderr, "Unable to open %s\n", VESK_FSYS_FILE);
        // Removing the done file makes later loads stop at the check above until a new one
        // appears, instead of failing on the open again.
        unlink(vesk_path(VESK_FSYS_DONE).c_str());
        return -1;
    }
    char line[3072];
    vesk_line_kind k = vesk_read_line(f, line, sizeof line);
    // The first line is used up here as the header that names the unit. An empty file gets a unit
    // too, but it is never used because the loop below does not run.
    unsigned long long unit = k == VESK_LINE_END ? 1 : df_unit(line);
    unsigned long index = 0;
    while (k != VESK_LINE_END && (k = vesk_read_line(f, line, sizeof line)) != VESK_LINE_END) {
        // A cut-off line could carry a truncated number or mount point, so it gives no row; the
        // rows before it stay and the load still counts as good.
        if (k == VESK_LINE_PARTIAL) {
            DEBUGMSGTL(("filesys", "incomplete last line skipped\n"));
            break;
        }
        // The buffers start empty, so a line with missing words still gives a row, with 0 for the
        // missing numbers.
        char type[1025] = "", total[64] = "", used[64] = "", avail[64] = "", mount[1025] = "";
        mount_point(line, mount, sizeof mount);
        // Each width is one less than its buffer, leaving room for the terminator. The fifth word,
        // the percentage, is not read since it is worked out below.
        sscanf(line, "%1024s %63s %63s %63s", type, total, used, avail);
        // Row keys start at 0; the increment here is why number is set to index - 1 further down.
        netsnmp_fsys_info_s *row = netsnmp_filesys_entry_create(index++);
        if (!row) {
            fprintf(stderr, "Unable to allocate an entry for filesys table !!\n");
            // Rows already committed stay in the container; the wrapper clears them only when the
            // container is the module's own.
            fclose(f);
            unlink(vesk_path(VESK_FSYS_DONE).c_str());
            return -1;
        }
        vesk_strlcpy(row->path, type, sizeof row->path);
        vesk_strlcpy(row->device, mount, sizeof row->device);
        // KiB to megabytes, rounded down, so a file system below 1 MB shows as 0.
        row->size = kib(total, unit) / 1024;
        row->used = kib(used, unit) / 1024;
        row->avail = kib(avail, unit) / 1024;
        row->size_answer = as_integer(row->size);
        row->used_answer = as_integer(row->used);
        row->number = (int64_t)(index - 1);
        // Room for both full texts: 1024 + 4 + 1024 characters and the terminator make 2053 bytes.
        // The fitting to the 255-byte column happens in the copy.
        char descr[2100];
        snprintf(descr, sizeof descr, "%s on %s", row->path, row->device);
        row->descr_len = vesk_copy_column(row->descr, sizeof row->descr, descr);
        // Based on the available space, not on the used figure: size 1000 and avail 250 give 750 *
        // 100 / 1000 = 75. Multiplying first keeps the integer division from losing the fraction,
        // and size 0 is answered as 0 to avoid dividing by it.
        row->percent_used = row->size == 0 ? 0 : (row->size - row->avail) * 100 / row->size;
        // df delivers no inode counts here, so inums_total still has its creation mark and the
        // answer is -1.
        row->inums_used = row->inums_total == ~0ull ? -1 : (int64_t)(row->inums_total - row->inums_avail);
        row->kind = 2;
        DEBUGMSGTL(("filesys:table", "row %lu: %s\n", index - 1, row->descr));
        vesk_row_commit(container, row);
    }
    fclose(f);
    vesk_data_release(VESK_FSYS_FILE, VESK_FSYS_DONE);
    return 0;
}
