// CSMI reply records fed arbitrary contents: a RAID configuration reply
// (drive count and entries as the controller wrote them) taken into the
// topology list, and a location reply walked by its identifier count.
#include "sasioctl.h"
#include "saspoll.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 8192)
        return 0;
    // The RAID configuration buffer of a controller with 1 to 16 drives per set.
    size_t drives = data[0] % 16 + 1;
    std::vector<uint8_t> raid(csmi_raid_config_size((uint32_t)drives), 0);
    memcpy(raid.data(), data + 1, size - 1 < raid.size() ? size - 1 : raid.size());
    SAS_LL_HBA hba;
    memset(&hba, 0, sizeof hba);
    hba.Data.Model = data[0] >> 4;
    SAS_LL_LOGDRV ld;
    memset(&ld, 0, sizeof ld);
    auto *cfg = reinterpret_cast<CSMI_SAS_RAID_CONFIG_BUFFER *>(raid.data());
    UpdateLogDrvData(&hba, &ld, cfg, raid.size());
    UpdateLogDrvData(&hba, &ld, cfg, raid.size()); // again, over the drives it made
    UpdatePhyDrvLocationInfo(&hba);
    FreePhysDrvList(hba.pPhyDrvHead);

    std::vector<uint8_t> loc(sizeof(CSMI_SAS_GET_LOCATION_BUFFER) + sizeof(CSMI_SAS_LOCATION_IDENTIFIER) * 2, 0);
    memcpy(loc.data(), data + 1, size - 1 < loc.size() ? size - 1 : loc.size());
    auto *lb = reinterpret_cast<const CSMI_SAS_GET_LOCATION_BUFFER *>(loc.data());
    unsigned seen = 0;
    for (unsigned i = 0; const CSMI_SAS_LOCATION_IDENTIFIER *l = CsmiLocationAt(lb, loc.size(), i); i++)
        seen += l->bBayIdentifier;
    return (int)(seen & 0);
}
