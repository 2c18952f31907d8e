// Discovery and refresh of the SAS topology list, and the reply parsers they
// use (pure functions over a reply and its size).
#ifndef SASPOLL_H
#define SASPOLL_H

#include "saslist.h"

#include <vector>

extern const char gszVendorZentak[];
extern const char gszVendorOrva[];

BYTE SasModelFromBoardId(uint32_t boardId);
const char *GetPortId(BYTE model, BYTE phy);
bool IsInternalPort(BYTE model, BYTE phy);
bool CheckTBMSupported(const char *product);

// Status rules.
void SetPhyDrvCondition(SAS_LL_PHYDRV *d);
void FinishPhyDrvStatus(SAS_LL_PHYDRV *d);
void UpdateHBAPollCycles(SAS_LL_HBA *hba, SAS_LL_PHYDRV *d);
void UpdateSSDWearStatus(SAS_LL_PHYDRV *d, uint32_t hours, uint32_t used);
void CsmiUpdateSSDData(SAS_LL_HBA *hba, SAS_LL_PHYDRV *d);
void TestAndRemoveDrive(SAS_LL_HBA *hba, SAS_LL_PHYDRV *d);

// Refresh.
int UpdateHba(SAS_LL_HBA *hba);
void UpdateSasHbaData(SAS_LL_HBA *hba);
void UpdatePhyDrvData(SAS_LL_HBA *hba, SAS_LL_PHYDRV *d, const CSMI_SAS_PHY_ENTITY *e);
void CreateSasLogDrvList(SAS_LL_HBA *hba);
void UpdateLogDrvData(SAS_LL_HBA *hba, SAS_LL_LOGDRV *ld, const CSMI_SAS_RAID_CONFIG_BUFFER *cfg, size_t size);
void SasGetLogicalDriveMapping(SAS_LL_HBA *hba);
SAS_LL_LOGDRV *FindMatchingLocation(SAS_LL_HBA *hba, BYTE host, BYTE path, BYTE target, BYTE lun,
                                    CSMI_SAS_GET_LOCATION_BUFFER *buf, size_t size);
void UpdatePhyDrvLocationInfo(SAS_LL_HBA *hba);

// Discovery.
int ProcessPhyInfo(SAS_LL_HBA *hba);
int ProcessExpanders(SAS_LL_HBA *hba);

// ---- Reply parsers ------------------------------------------------------------

// SES configuration (page 0x01) and enclosure status (page 0x02): best and
// worst rank per element kind (0 power supply, 1 cooling, 2 temperature);
// array device slots give *TOTALBAYS and their status codes in SLOTCODES
// (256 entries, entry 0 the overall element). Lengths are the pages' own,
// capped at the buffers.
struct SesRanks {
    BYTE best[3];
    BYTE worst[3];
};
void SesRankElements(SesRanks *r, const BYTE *config, size_t configLen, const BYTE *status, size_t statusLen,
                     BYTE *totalBays, BYTE *slotCodes);
// Status and condition of element kind KIND from its ranks.
void SesStatusFromRanks(int kind, BYTE best, BYTE worst, BYTE *status, BYTE *cond);
// Length of a diagnostic page (its header's length + 4), capped at SIZE.
size_t SesPageLength(const BYTE *page, size_t size);

// The devices of an additional element status page (0x0A).
struct SesBayDevice {
    unsigned count;  // type-0 descriptor number, from 1
    unsigned bay;
    BYTE deviceType; // phy descriptor byte 0 & 0x70
    BYTE protocol;   // target protocol bits
    BYTE sasAddress[8];
};
void SesParseAdditionalStatus(const BYTE *page, size_t size, std::vector<SesBayDevice> *out);

// SMP DISCOVER response (from the frame type on).
struct SmpDiscoverReply {
    BYTE deviceType; // attached device type, 0-7
    BYTE targetBits;
    BYTE phyAddress[8];
    BYTE attachedAddress[8];
    bool virtualPhy;
};
void ParseSmpDiscover(const BYTE *r, size_t size, SmpDiscoverReply *out);

#endif
