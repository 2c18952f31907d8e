// The ATA disk table's data access inside the agent: the state the loaders
// share with the module, and the reading of one disk.
#ifndef ZTKIDE_ACCESS_H
#define ZTKIDE_ACCESS_H

#include "ztkIde.h"

#include <ctime>

namespace ztkide {

// The SATA host table was built (it may be empty).
extern bool sata_table_built;
// Refresh state of the ATA disk loader.
extern int forceRefreshIde;
extern time_t timeToRefreshIde;

// Reads what the disk answers into ROW; false when the node cannot be opened.
bool read_disk(ztkIdeAtaDiskTable_entry *row, const ide_disk_record &rec);

} // namespace ztkide

#endif
