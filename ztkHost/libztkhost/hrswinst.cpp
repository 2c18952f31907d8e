// hrSWInstalledTable: every package of the installed-software table.
#include "host_tables.h"

#include <cstring>

#include "mib_table.h"
#include "swdate.h"
#include "swtable.h"

namespace {

// A row owns copies of the texts, so it stays valid after the software table's lock is released.
struct hrSwInstalledTable_entry_s {
    vesk_row_index<1> index;
    int64_t sw_index;
    char sw_name[64];
    size_t sw_name_len;
    oid sw_ID[2];
    size_t sw_ID_len;
    int64_t sw_type;
    u_char sw_date[256];
    size_t sw_date_len;
};
typedef hrSwInstalledTable_entry_s hrSWInstalled_entry;

const vesk_column hrswinst_columns[] = {
    VESK_COL_INTEGER(1, hrSwInstalledTable_entry_s, sw_index),
    VESK_COL_OCTETS(2, hrSwInstalledTable_entry_s, sw_name, sw_name_len),
    VESK_COL_OID(3, hrSwInstalledTable_entry_s, sw_ID, sw_ID_len),
    VESK_COL_INTEGER(4, hrSwInstalledTable_entry_s, sw_type),
    VESK_COL_OCTETS(5, hrSwInstalledTable_entry_s, sw_date, sw_date_len),
};

const oid hrswinst_oid[] = {1, 3, 6, 1, 2, 1, 25, 6, 3};

} // namespace

// The lock is held from fetching the table until the last row is copied, because sw points into
// data shared with other users of that lock. A null table gives no rows but still counts as a
// successful load.
int netsnmp_arch_hrSWInstalled_container_load(netsnmp_container *container)
{
    if (lock_swtbl_mutex() != 0) {
        DEBUGMSGTL(("hrSWInst", "installed-software table lock failed\n"));
        return -1;
    }
    int count = 0;
    sw_table *sw = get_software_installed_table(&count);
    for (int i = 0; sw && i < count; i++) {
        // Keys follow the package's position, starting at 1. A row that cannot be made is skipped
        // and leaves a gap, so the later packages keep their numbers.
        hrSWInstalled_entry *row = vesk_row_create<hrSWInstalled_entry>((unsigned long)i + 1);
        if (!row)
            continue;
        row->sw_index = i + 1;
        // In HOST-RESOURCES-MIB 3 is a device driver and 4 an application; the package's tag
        // decides, not its name.
        row->sw_type = strstr(sw[i].swtag, "driver") ? 3 : 4;
        // The first word of the name, cut to the column.
        char word[sizeof sw[i].name] = "";
        sscanf(sw[i].name, "%127s", word);
        row->sw_name_len = vesk_copy_column(row->sw_name, sizeof row->sw_name, word);
        process_rel_date(row->sw_name, sw[i].installdate, row->sw_date);
        // process_rel_date fills seven octets; the eighth, the tenths of a second in DateAndTime,
        // is set to 0 to reach the 8-octet form.
        row->sw_date[7] = 0;
        row->sw_date_len = 8;
        row->sw_ID_len = 2;
        DEBUGMSGTL(("hrSWInst", "row %d: %s\n", i + 1, row->sw_name));
        vesk_row_commit(container, row);
    }
    unlock_swtbl_mutex();
    return 0;
}

namespace {
const vesk_table_def hrswinst_def =
    vesk_table_of<hrSwInstalledTable_entry_s>("hrSWInstalledTable", hrswinst_oid, 5, {120, VESK_CACHE_REBUILD_ON_USE},
                               netsnmp_arch_hrSWInstalled_container_load, hrswinst_columns);
}
VESK_TABLE(hrSWInstalledTable, hrSwInstalledTable_entry_s, hrswinst_def)
