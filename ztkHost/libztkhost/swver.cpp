// ztkHoSwVer: the maker's packages of the installed-software table, then one
// row per distinct driver of the network, SAS and Fibre Channel adapters.
#include "host_tables.h"

#include <cstring>
#include <sys/stat.h>

#include "mib_table.h"
#include "swdate.h"
#include "swtable.h"
#include "vesk_util.h"

namespace {

// Package rows and driver rows share this layout. Name, version, description and date are filled
// by fill_and_insert, type and location by the caller before that.
struct ztkSwVerTable_entry {
    vesk_row_index<1> index;
    int64_t version_index;
    int64_t version_status;
    int64_t version_type;
    char version_name[256];
    char version_desc[512];
    u_char version_date[256];
    size_t version_date_length;
    char version_loc[256];
    char version_version[256];
};
typedef ztkSwVerTable_entry netsnmp_swver_entry_t;

// Columns 8 and 9 both answer version_version.
const vesk_column swver_columns[] = {
    VESK_COL_INTEGER(1, ztkSwVerTable_entry, version_index),
    VESK_COL_INTEGER(2, ztkSwVerTable_entry, version_status),
    VESK_COL_INTEGER(3, ztkSwVerTable_entry, version_type),
    VESK_COL_TEXT(4, ztkSwVerTable_entry, version_name),
    VESK_COL_TEXT(5, ztkSwVerTable_entry, version_desc),
    VESK_COL_OCTETS(6, ztkSwVerTable_entry, version_date, version_date_length),
    VESK_COL_TEXT(7, ztkSwVerTable_entry, version_loc),
    VESK_COL_TEXT(8, ztkSwVerTable_entry, version_version),
    VESK_COL_TEXT(9, ztkSwVerTable_entry, version_version),
};

enum { SWVER_DRIVER = 2, SWVER_AGENT = 3, SWVER_OTHER = 5 };
const char driver_dir[] = "/usr/lib/vmware/vmkmod";

// The key also becomes the first column. Status 1 is a starting value that fill_and_insert
// replaces with 2 before the row is inserted.
netsnmp_swver_entry_t *netsnmp_swver_entry_create(unsigned long index)
{
    ztkSwVerTable_entry *row = vesk_row_create<ztkSwVerTable_entry>(index);
    if (!row)
        return nullptr;
    row->version_index = (int64_t)index;
    row->version_status = 1;
    row->version_type = SWVER_DRIVER;
    return row;
}

// Fills the columns every row has and inserts the row.
void fill_and_insert(netsnmp_container *container, ztkSwVerTable_entry *row, const char *name, const char *version,
                     const char *desc, const char *date)
{
    row->version_status = 2;
    vesk_strlcpy(row->version_name, name, sizeof row->version_name);
    vesk_strlcpy(row->version_version, version, sizeof row->version_version);
    vesk_strlcpy(row->version_desc, desc, sizeof row->version_desc);
    process_rel_date(row->version_name, date, row->version_date);
    // process_rel_date writes exactly seven octets, so that is the length answered, whatever the
    // size of the field. The installed-software table adds an eighth octet of its own.
    row->version_date_length = 7;
    DEBUGMSGTL(("swver:table", "row %ld: %s type %ld\n", (long)row->version_index, row->version_name,
                (long)row->version_type));
    // The commit comes last, so that the row is complete when it enters the container; callers do
    // not touch it afterwards.
    vesk_row_commit(container, row);
}

// ---- Install locations of the maker's packages ----------------------------

struct LocKey {
    const char *key;
    bool equals; // the name equals the key (else: contains it)
    const char *dir;
};
// Key slots a rule does not use are zero-initialized, and their null key tells
// apply_location_rules to pass over them.
struct LocRule {
    LocKey keys[4];
    const char *probe_file;  // when set: DIR/FILE, then PROBE_DIR2/FILE, first found
    const char *probe_dir2;
};

// Tried in order; every rule that matches overwrites the location. Within a
// rule the first key that matches decides.
const LocRule loc_rules[] = {
    {{{"vrq", false, "/usr/lib/cim"}}, nullptr, nullptr},
    {{{"vesk", false, "/opt/vesk"}}, nullptr, nullptr},
    {{{"fcen64", false, "/opt/fcen64"}, {"fcen32", false, "/opt/fcen32"}, {"fcenable", false, "/opt/fcenable"}},
     nullptr, nullptr},
    {{{"orva-arraycli", false, "/opt/orva/arraycli/bin"}}, nullptr, nullptr},
    {{{"storeadm", false, "/opt/storeadm/bin"}}, nullptr, nullptr},
    {{{"orva-bootcfg", false, "/opt/orva/tools"},
      {"orva-sysconf", false, "/opt/orva/tools"},
      {"orva-systest", false, "/opt/orva/tools"}},
     nullptr, nullptr},
    {{{"orva-nicconf", false, "/opt/orva/utils"},
      {"orva-biosconf", false, "/opt/orva/utils"},
      {"orva-mpconf", false, "/opt/orva/utils"},
      {"orva-utils", true, "/opt/orva/utils"}},
     nullptr, nullptr},
    {{{"orva-cfgclone", false, "/opt/orva/utils"}}, "cfgclone", "/opt/orva/tools"},
    {{{"orva-build", false, "/opt/orva/build"}, {"orva-ztk-build", false, "/opt/orva/build"}}, nullptr, nullptr},
    {{{"oem-build", false, "/opt/oem/build"}}, nullptr, nullptr},
};

// "orva-utils" needs the exact name, so "orva-utils-extra" does not match it; the other keys match
// anywhere in the name.
bool key_matches(const LocKey &k, const char *name)
{
    return k.equals ? strcmp(name, k.key) == 0 : strstr(name, k.key) != nullptr;
}

// Any existing entry of that name counts, as only the success of stat is looked at.
bool file_in(const char *dir, const char *file)
{
    struct stat st;
    return stat(vesk_path((std::string(dir) + "/" + file).c_str()).c_str(), &st) == 0;
}

// LOC keeps its former contents when no rule matches. A name with both "vrq" and "vesk" first gets
// /usr/lib/cim and then /opt/vesk, because the later rule overwrites, so the order of loc_rules
// matters.
void apply_location_rules(const char *name, char *loc, size_t cap)
{
    for (const LocRule &r : loc_rules) {
        for (const LocKey &k : r.keys) {
            if (!k.key || !key_matches(k, name))
                continue;
            // A rule with a probe file sets a location only where that file is found. For
            // "orva-cfgclone" /opt/orva/utils is tried before /opt/orva/tools; with the file in
            // neither, LOC is left as it was.
            if (!r.probe_file)
                vesk_strlcpy(loc, k.dir, cap);
            else if (file_in(k.dir, r.probe_file))
                vesk_strlcpy(loc, k.dir, cap);
            else if (file_in(r.probe_dir2, r.probe_file))
                vesk_strlcpy(loc, r.probe_dir2, cap);
            // Leaves only the key loop; the following rules are still tried.
            break;
        }
    }
}

// The comparison is exact and case-sensitive, so another spelling makes the package count as
// foreign.
bool maker_vendor(const char *vendor)
{
    return strcmp(vendor, "Orva") == 0 || strcmp(vendor, "Orvex") == 0 || strcmp(vendor, "orva") == 0;
}

// The keys may stand anywhere in the name, even inside a longer word.
bool driver_package(const char *name)
{
    static const char *const keys[] = {"char", "scsi", "kelm", "cru", "nmi"};
    for (const char *k : keys)
        if (strstr(name, k))
            return true;
    return false;
}

// ---- Driver rows -----------------------------------------------------------

swver_driver_source driver_sources[SWVER_DRIVER_KINDS];

// Indexed by swver_driver_kind, so the order must follow that enum. Each format takes exactly one
// string; a SAS description is answered as it stands.
const char *const driver_desc_format[SWVER_DRIVER_KINDS] = {"NIC Driver for %s", "%s", "FC Driver for %s"};
// The limit applies to each kind separately, not to the whole table.
enum { MAX_DRIVER_NAMES = 32 };

const oid swver_oid[] = {1, 3, 6, 1, 4, 1, 232, 11, 2, 7, 2};
const vesk_data_source swver_source = {"swver_table", swver_oid, OID_LENGTH(swver_oid),
                                       {120, VESK_CACHE_REBUILD_ON_USE}, netsnmp_arch_swver_table_container_load};

} // namespace

void swver_set_driver_source(swver_driver_kind kind, swver_driver_source source)
{
    // A kind out of range is ignored, and a later call for the same kind replaces the earlier
    // source. Setting null makes that kind give no rows.
    if (kind >= 0 && kind < SWVER_DRIVER_KINDS)
        driver_sources[kind] = source;
}

// Adds the package rows, which take the first keys of the table. The lock is held throughout
// because p refers straight into the shared table while its texts are copied. A null table gives
// no rows and still returns 0.
int sw_ver_Processing_for_ESXi_50_vibs(netsnmp_container *container)
{
    if (lock_swtbl_mutex() != 0) {
        DEBUGMSGTL(("swver:get_data", "installed-software table lock failed\n"));
        return -1;
    }
    int count = 0;
    sw_table *sw = get_software_installed_table(&count);
    // Counts the rows made, not the packages seen, so the keys run from 0 without gaps even though
    // most rules below skip something.
    unsigned long next = 0;
    for (int i = 0; sw && i < count; i++) {
        const sw_table &p = sw[i];
        bool maker = maker_vendor(p.vendor);
        // Packages of other vendors are taken only when their name contains "pqi".
        if (!maker && !strstr(p.name, "pqi"))
            continue;
        ztkSwVerTable_entry *row = netsnmp_swver_entry_create(next);
        if (!row)
            continue;
        next++;
        // A package that is not the maker's got here through "pqi" and is therefore listed as a
        // driver too.
        if (!maker || driver_package(p.name)) {
            row->version_type = SWVER_DRIVER;
            vesk_strlcpy(row->version_loc, driver_dir, sizeof row->version_loc);
        } else {
            // Names with "vesk" or "vrq" are agents, the maker's remaining packages are other
            // software. The location stays as created when no rule matches.
            row->version_type = strstr(p.name, "vesk") || strstr(p.name, "vrq") ? SWVER_AGENT : SWVER_OTHER;
            apply_location_rules(p.name, row->version_loc, sizeof row->version_loc);
        }
        fill_and_insert(container, row, p.name, p.version, p.description, p.installdate);
    }
    unlock_swtbl_mutex();
    return 0;
}

// Goes through the kinds in enum order and appends one row per distinct driver name of each kind.
// It counts on the container already holding the package rows under keys 0 to n-1.
int sw_ver_get_driver_info(netsnmp_container *container)
{
    for (int kind = 0; kind < SWVER_DRIVER_KINDS; kind++) {
        if (!driver_sources[kind])
            continue;
        std::vector<swver_driver> drivers;
        int rc = driver_sources[kind](&drivers);
        if (rc < 0) {
            DEBUGMSGTL(("swver:get_driver_info", "driver source %d: lock failed\n", kind));
            // Rows of the earlier kinds stay in the container, but the load is reported as failed.
            return -1; // and no rows of the later kinds
        }
        if (rc == SWVER_SOURCE_NOT_LOADED) {
            DEBUGMSGTL(("swver:get_driver_info", "driver source %d has not loaded yet\n", kind));
            // Not a failure: whatever drivers were handed out are still listed and the later kinds
            // are still asked.
            vesk_load_incomplete();
        }
        // Starts afresh for each kind, so a driver name found under two kinds gets two rows.
        std::vector<std::string> seen;
        for (const swver_driver &d : drivers) {
            // An adapter whose driver was never read names no driver.
            if (d.name.empty())
                continue;
            bool known = false;
            for (const std::string &s : seen)
                known = known || s == d.name;
            // The first adapter that names a driver supplies its version, date and description;
            // later ones with that name are passed over.
            if (known)
                continue;
            if (seen.size() >= MAX_DRIVER_NAMES) {
                DEBUGMSGTL(("swver:get_driver_info", "more than %d drivers of kind %d\n", MAX_DRIVER_NAMES, kind));
                // Ends this kind only; the first 32 names keep their rows and the next kind is
                // read as usual.
                break;
            }
            seen.push_back(d.name);
            // The number of rows present is the next free key: after 12 package rows with keys 0
            // to 11 the first driver gets 12. Keys with gaps would break this.
            ztkSwVerTable_entry *row = netsnmp_swver_entry_create(CONTAINER_SIZE(container));
            if (!row)
                continue;
            row->version_type = SWVER_DRIVER;
            vesk_strlcpy(row->version_loc, driver_dir, sizeof row->version_loc);
            char desc[512];
            // snprintf cuts the text to 511 characters, which also fits the 512-byte column.
            snprintf(desc, sizeof desc, driver_desc_format[kind], d.description.c_str());
            fill_and_insert(container, row, d.name.c_str(), d.version.c_str(), desc, d.date.c_str());
        }
    }
    return 0;
}

int netsnmp_arch_swver_table_container_load(netsnmp_container *container)
{
    // The packages must come first, since the driver keys continue from their count. If their lock
    // fails, no driver is read and the error is returned.
    int rc = sw_ver_Processing_for_ESXi_50_vibs(container);
    if (rc == 0)
        rc = sw_ver_get_driver_info(container);
    return rc;
}

VESK_DATA_SOURCE(netsnmp_swver_table, swver_source)

namespace {
const vesk_table_def swver_def = vesk_table_on<ztkSwVerTable_entry>("ztkHoSwVer", swver_oid, 9, netsnmp_swver_table_container,
                                                         netsnmp_swver_table_cache, swver_columns);
}
VESK_TABLE(ztkHoSwVer, ztkSwVerTable_entry, swver_def)
