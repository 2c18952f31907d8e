// veskd's SAS data source: the controller list built from the RAID management
// library, the loaders of both SAS tables over it, and the SAS driver rows of
// the software-version table.
#ifndef SAS_STORELIB_H
#define SAS_STORELIB_H

#include "sas_lists.h"
#include "storelib_binding.h"
#include "ztkScsi.h"

#include <cstdio>

extern SL_CTRL_LIST_T gSasCtrlList;
extern int NumSasHost;

void load_Disk_Data(ztkSasPhyDrvTable_entry *row, PHYDRV *d);
long sas_get_remaining_hours(ztkSasPhyDrvTable_entry *row);
SAS_HEAD *getSasList(void);
// Driver date and description of each controller from the installed-software
// table.
void get_sas_driver_info(SASHBA *hbas, uint32_t count);
// Adapter UIDs from the collector's adapter listing, then each drive's device
// path from its path listing (steps of getSasData).
void sas_read_adapter_uids(SAS_HEAD *list, FILE *adapters, int generation);
void sas_read_device_paths(SAS_HEAD *list, FILE *paths);

#endif
