// Firmware table: the firmware package version of each PCI device as the
// system firmware reports it in SMBIOS, keyed by PCI location. Built once by
// SmBiosInit(0) from the joins type 240 -> 203 -> 9 (slot) or 41 (onboard
// device); read-only afterwards, freed by SmBiosDeinit.
#ifndef FWTABLE_H
#define FWTABLE_H

#include <cstdint>

typedef struct _VESK_FW_TBL {
    uint8_t busNumber;      // 0 when no slot or onboard record was found
    uint8_t deviceNumber;
    uint8_t functionNumber;
    char fwPackageVerStr[128];
    char Name[128];    // of the matching type 203 record, empty when none
    char uefiLoc[128]; // likewise
} VESK_FW_TBL;

// The process-wide table and its row count, owned by the SMBIOS reader.
extern VESK_FW_TBL *pVeskFwTable;
extern int veskFwCount;

// Builds a new table (calloc'ed, freed by the caller with free()); no table
// and count 0 when it cannot be built. COUNT may be null.
void getFwTable(VESK_FW_TBL **table, int *count);
// Hands out the process-wide table and its row count (not a copy; read-only).
// 0 when both out arguments are given, else -1.
int getVeskFwTable(VESK_FW_TBL **table, int *count);
// Copies into VERSION (128 bytes) the version of the first row with this bus
// and device number (the function is not compared). 0 when a row matched;
// -1 with VERSION unchanged otherwise.
int getFwVersionfromBios(uint8_t bus, uint8_t device, char *version);

#endif
