/*
 * Joins SMBIOS records by handle into a table that maps a PCI location to a firmware package
 * version, and answers lookups from the process-wide copy. getFwTable only builds and hands over a
 * table; pVeskFwTable and veskFwCount are set elsewhere, and the lookups find nothing until then.
 */
#include "fwtable.h"

#include <cstdlib>

#include "smbios_vmw.h"
#include "vesk_util.h"

VESK_FW_TBL *pVeskFwTable = nullptr;
int veskFwCount = 0;

void getFwTable(VESK_FW_TBL **table, int *count)
{
    if (table)
        *table = nullptr;
    if (count)
        *count = 0;
    if (!table)
        return;

    ZTKSMBIOS_FW_INV *inv = nullptr;
    ZTKSMBIOS_DEVICE_COR *cor = nullptr;
    SMBIOS_SYSTEMSLOT *slots = nullptr;
    SMBIOS_ONBOARD_DEVICES_EX_INFORMATION *onboard = nullptr;
    int invCount = 0, corCount = 0, slotCount = 0, onboardCount = 0;

    // Both record types are required: the inventory supplies the rows, and the type 203 records
    // are the sole link from a row to its device.
    if (getSmbiosRecordsByType(SMBIOS_TYPE_FW_INV, &inv, &invCount) != 0 ||
        getSmbiosRecordsByType(SMBIOS_TYPE_DEVICE_COR, &cor, &corCount) != 0) {
        free(inv);
        return;
    }
    // Failure is not fatal here, as either kind of location record is enough to build the table.
    getSmbiosRecordsByType(SMBIOS_TYPE_SYSTEM_SLOT, &slots, &slotCount);
    getSmbiosRecordsByType(SMBIOS_TYPE_ONBOARD_DEVICES_EX, &onboard, &onboardCount);

    VESK_FW_TBL *rows = nullptr;
    if (slotCount > 0 || onboardCount > 0)
        rows = static_cast<VESK_FW_TBL *>(calloc((size_t)invCount, sizeof(VESK_FW_TBL)));
    if (rows) {
        for (int i = 0; i < invCount; i++) {
            VESK_FW_TBL *row = &rows[i];
            vesk_strlcpy(row->fwPackageVerStr, inv[i].fwPackageVerStr, sizeof row->fwPackageVerStr);
            for (int c = 0; c < corCount; c++) {
                // An inventory record names its type 203 record by handle, and that record in turn
                // names its slot or onboard device. If several match, the last one wins.
                if (cor[c].header.wHandle != inv[i].devHandle)
                    continue;
                vesk_strlcpy(row->Name, cor[c].Name, sizeof row->Name);
                vesk_strlcpy(row->uefiLoc, cor[c].uefiLoc, sizeof row->uefiLoc);
                bool inSlot = false;
                for (int s = 0; s < slotCount; s++) {
                    if (slots[s].header.wHandle != cor[c].devHandle)
                        continue;
                    inSlot = true;
                    row->busNumber = slots[s].busNum;
                    // The byte packs the device into the upper five bits and the function into the
                    // lower three: 0x1A gives device 3, function 2.
                    row->deviceNumber = (uint8_t)(slots[s].devFuncNum >> 3);
                    row->functionNumber = slots[s].devFuncNum & 7;
                }
                // A slot match takes precedence, so onboard records are searched only without one.
                if (inSlot)
                    continue;
                for (int o = 0; o < onboardCount; o++) {
                    if (onboard[o].header.wHandle != cor[c].devHandle)
                        continue;
                    row->busNumber = onboard[o].byBusNumber;
                    row->deviceNumber = onboard[o].byDeviceNumber;
                    row->functionNumber = onboard[o].byFunctionNumber;
                }
            }
        }
        *table = rows;
        if (count)
            *count = invCount;
    }
    free(inv);
    free(cor);
    free(slots);
    free(onboard);
}

int getVeskFwTable(VESK_FW_TBL **table, int *count)
{
    // The caller borrows the table and must not free it or use it after SmBiosDeinit.
    if (!table || !count)
        return -1;
    *table = pVeskFwTable;
    *count = veskFwCount;
    return 0;
}

int getFwVersionfromBios(uint8_t bus, uint8_t device, char *version)
{
    if (!version)
        return -1;
    for (int i = 0; i < veskFwCount && pVeskFwTable; i++) {
        if (pVeskFwTable[i].busNumber == bus && pVeskFwTable[i].deviceNumber == device) {
            vesk_strlcpy(version, pVeskFwTable[i].fwPackageVerStr, 128);
            return 0;
        }
    }
    return -1;
}
