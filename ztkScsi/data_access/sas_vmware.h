// veskhelper's SAS data source: the SAS topology list of its CSMI library.
#ifndef SAS_VMWARE_H
#define SAS_VMWARE_H

#include "saslist.h"
#include "ztkScsi.h"

void load_Disk_Data(ztkSasPhyDrvTable_entry *row, const ZTK_SAS_PHYSICAL *d);
SAS_LL_HEAD *getSasList(void);
// Device nodes from the collector's listings (steps of the refresh), given
// their paths and the hypervisor generation: adapter UIDs from the adapter
// listing, then each drive's node from the path listing.
void sas_match_adapter_uids(SAS_LL_HEAD *list, const char *adapterFile, int generation);
void sas_match_drive_nodes(SAS_LL_HEAD *list, const char *pathFile);

#endif
