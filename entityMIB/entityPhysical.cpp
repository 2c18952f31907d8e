// entPhysicalTable: one row, the server itself.
#include "entityMIB.h"

#include "data_access/entity_vmware.h"
#include "mib_table.h"
#include "vesk_util.h"

namespace {

// Publishes one row for the server itself, taken from the shared entmibphys. Each load has
// get_entphysdata derive entmibphys from the SMBIOS records kept at start-up, then copies values
// into a new row and commits it to the container. The column list links the row's members to MIB
// column numbers, and the table definition ties that list to the loader. The row holds its own
// copies, so a later change to entmibphys does not reach it.
struct entityPhysical_entry_s {
    vesk_row_index<1> index;
    int64_t entPhysicalIndex;
    char entPhysicalDescr[256];
    oid entPhysicalVendorType[2];
    size_t entPhysicalVendorType_len;
    int64_t entPhysicalContainedIn, entPhysicalClass, entPhysicalParentRelPos;
    char entPhysicalName[256], entPhysicalHWRev[256], entPhysicalFWRev[256], entPhysicalSWRev[256];
    char entPhysicalSerialNum[32];
    char entPhysicalMfgName[256], entPhysicalModelName[256];
    char entPhysicalAlias[32], entPhysicalAssetID[32];
    int64_t entPhysicalIsFRU;
    u_char entPhysicalMfgDate[32];
    size_t entPhysicalMfgDate_len;
    char entPhysicalUris[256];
};
using PhysRow = entityPhysical_entry_s;

const vesk_column phys_columns[] = {
    VESK_COL_INTEGER(1, PhysRow, entPhysicalIndex),
    VESK_COL_TEXT(2, PhysRow, entPhysicalDescr),
    VESK_COL_OID(3, PhysRow, entPhysicalVendorType, entPhysicalVendorType_len),
    VESK_COL_INTEGER(4, PhysRow, entPhysicalContainedIn),
    VESK_COL_INTEGER(5, PhysRow, entPhysicalClass),
    VESK_COL_INTEGER(6, PhysRow, entPhysicalParentRelPos),
    VESK_COL_TEXT(7, PhysRow, entPhysicalName),
    VESK_COL_TEXT(8, PhysRow, entPhysicalHWRev),
    VESK_COL_TEXT(9, PhysRow, entPhysicalFWRev),
    VESK_COL_TEXT(10, PhysRow, entPhysicalSWRev),
    VESK_COL_TEXT(11, PhysRow, entPhysicalSerialNum),
    VESK_COL_TEXT(12, PhysRow, entPhysicalMfgName),
    VESK_COL_TEXT(13, PhysRow, entPhysicalModelName),
    VESK_COL_TEXT(14, PhysRow, entPhysicalAlias),
    VESK_COL_TEXT(15, PhysRow, entPhysicalAssetID),
    VESK_COL_INTEGER(16, PhysRow, entPhysicalIsFRU),
    VESK_COL_OCTETS(17, PhysRow, entPhysicalMfgDate, entPhysicalMfgDate_len),
    VESK_COL_TEXT(18, PhysRow, entPhysicalUris),
};

const oid phys_oid[] = {1, 3, 6, 1, 2, 1, 47, 1, 1, 1};
// The 18 matches the highest column number in phys_columns, so a column added there has to be
// reflected here.
const vesk_table_def phys_def =
    vesk_table_of<PhysRow>("entityPhysical", phys_oid, 18, {1200, VESK_CACHE_REBUILD_ON_USE},
                           netsnmp_arch_entityPhysical_container_load, phys_columns);

} // namespace

int netsnmp_arch_entityPhysical_container_load(netsnmp_container *container)
{
    // Must run before the fields are read: p below refers to the global itself, not to a snapshot.
    get_entphysdata();
    const entmibphys_str &p = entmibphys;
    PhysRow *row = vesk_row_create<PhysRow>(1);
    if (!row)
        return -1;
    // The same value as the index given to vesk_row_create; the two must agree, or column 1 would
    // contradict the row's own index.
    row->entPhysicalIndex = 1;
    vesk_strlcpy(row->entPhysicalDescr, p.entPhysicalDescr, sizeof row->entPhysicalDescr);
    row->entPhysicalVendorType_len = p.entPhysicalVendorType_len;
    // The numbers are int in entmibphys but int64_t in the row, so they are assigned one at a
    // time; the two structs differ in layout and cannot be copied as a block.
    row->entPhysicalContainedIn = p.entPhysicalContainedIn;
    row->entPhysicalClass = p.entPhysicalClass;
    row->entPhysicalParentRelPos = p.entPhysicalParentRelPos;
    vesk_strlcpy(row->entPhysicalName, p.entPhysicalName, sizeof row->entPhysicalName);
    vesk_strlcpy(row->entPhysicalHWRev, p.entPhysicalHWRev, sizeof row->entPhysicalHWRev);
    vesk_strlcpy(row->entPhysicalFWRev, p.entPhysicalFWRev, sizeof row->entPhysicalFWRev);
    vesk_strlcpy(row->entPhysicalSWRev, p.entPhysicalSWRev, sizeof row->entPhysicalSWRev);
    vesk_strlcpy(row->entPhysicalSerialNum, p.entPhysicalSerialNum, sizeof row->entPhysicalSerialNum);
    vesk_strlcpy(row->entPhysicalMfgName, p.entPhysicalMfgName, sizeof row->entPhysicalMfgName);
    vesk_strlcpy(row->entPhysicalModelName, p.entPhysicalModelName, sizeof row->entPhysicalModelName);
    vesk_strlcpy(row->entPhysicalAlias, p.entPhysicalAlias, sizeof row->entPhysicalAlias);
    vesk_strlcpy(row->entPhysicalAssetID, p.entPhysicalAssetID, sizeof row->entPhysicalAssetID);
    row->entPhysicalIsFRU = p.entPhysicalIsFRU;
    // The date is binary and may contain zero octets, so it is copied whole with memcpy. A text
    // copy would stop at the first zero: an unknown date, 8 zero octets, would look empty. The
    // separate length marks how many of the 32 bytes count.
    memcpy(row->entPhysicalMfgDate, p.entPhysicalMfgDate, sizeof row->entPhysicalMfgDate);
    row->entPhysicalMfgDate_len = p.entPhysicalMfgDate_len;
    vesk_strlcpy(row->entPhysicalUris, p.entPhysicalUris, sizeof row->entPhysicalUris);
    return vesk_row_commit(container, row);
}

VESK_TABLE(entPhysicalTable, PhysRow, phys_def)

void initialize_table_entityPhysical(void)
{
    initialize_table_entPhysicalTable();
}

void init_entityPhysical(void)
{
    // The SMBIOS records have to be kept before the table is registered, because every load
    // derives its row from them.
    netsnmp_arch_entityPhysical_init();
    initialize_table_entityPhysical();
}
