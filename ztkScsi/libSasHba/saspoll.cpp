// SAS topology: the entry points, discovery (adapter phys, expanders,
// enclosures, end devices) and the per-refresh update of drives, RAID sets,
// boxes and tapes with the condition roll-up.
#include "saspoll.h"
#include "sasioctl.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// Builds the adapter list and refreshes what lies behind each adapter. CreateSasLists sets up the
// adapter nodes, and UpdateSasData then takes each one through a fixed order: read the adapter and
// clear the seen marks, query its phys, work through the expanders, read the RAID sets, drop what
// was not seen, and roll the conditions up. Directly attached devices, expander phys and enclosure
// bays all meet in ProcessPhyDevice, which sorts them into drives, tapes, boxes and expanders.
// State lives in the adapter node and its lists, so a later step relies on the marks and indexes
// left by an earlier one.
template <typename T>
T *alloc_node()
{
    void *mem;
    return SasGetMemory(sizeof(T), &mem) == 0 ? static_cast<T *>(mem) : nullptr;
}

// Both bounds are included.
bool model_in(BYTE model, int lo, int hi) { return model >= lo && model <= hi; }

void sas_address_text(char *dest, const BYTE *addr) { HexArrayToString(dest, addr, 8); }

} // namespace

const char gszVendorZentak[] = "ZENTAK";
const char gszVendorOrva[] = "ORVA";

namespace {

// The five storage-array model identifiers of the maker.
const char *const tbm_models[] = {"OSA-A2000", "OSA-P2000", "OSA-D2600", "OSA-P2000G3S", "OSA-MSA2040S"};

} // namespace

// ---- Model tables ----------------------------------------------------------------

BYTE SasModelFromBoardId(uint32_t boardId)
{
    static const struct {
        uint32_t id;
        BYTE model;
    } table[] = {
        {0x1312103C, 3}, {0x132C103C, 3}, {0x170D103C, 3}, {0x3228103C, 3}, {0x1704103C, 4},
        {0x3229103C, 5}, {0x322B103C, 6}, {0x322D103C, 7}, {0x3371103C, 8}, {0x00441590, 9},
        {0x00421590, 10}, {0x00461590, 11}, {0x00411590, 12}, {0x00431590, 13},
    };
    // An identifier that is not in the table gives 2, which lies outside the ranges 3 to 8 and 9
    // to 13 tested elsewhere, so such an adapter gets no port names.
    for (const auto &r : table)
        if (r.id == boardId)
            return r.model;
    return 2;
}

const char *GetPortId(BYTE model, BYTE phy)
{
    // The first four phys form one connector and the others the second: model 5 gives "2I" for phy
    // 2 and "1E" for phy 6. Models 9 to 13 are not covered here; callers ask the adapter for
    // those.
    bool low = phy < 4;
    switch (model) {
    case 3:
        return low ? "2I" : "1I";
    case 4:
    case 6:
        return low ? "1I" : "??";
    case 5:
        return low ? "2I" : "1E";
    case 7:
        return low ? "1E" : "2E";
    case 8:
        return low ? "2E" : "1E";
    }
    return "??";
}

bool IsInternalPort(BYTE model, BYTE phy)
{
    // Models 5 and 13 are split: phys 0 to 3 are internal and the rest external. Models without a
    // case count as external.
    switch (model) {
    case 3:
    case 4:
    case 6:
    case 9:
    case 11:
    case 12:
        return true;
    case 5:
    case 13:
        return phy < 4;
    }
    return false;
}

bool CheckTBMSupported(const char *product)
{
    // Matching by prefix lets a product text with trailing blanks or a suffix still match.
    for (const char *m : tbm_models)
        if (strncmp(product, m, strlen(m)) == 0)
            return true;
    return false;
}

// ---- Status rules ----------------------------------------------------------------

void SetPhyDrvCondition(SAS_LL_PHYDRV *d)
{
    BYTE c;
    // Folds the detailed status into four levels, where a higher number is worse and 1 means
    // unknown. The gone states 6 to 9, 11 and 13 set by TestAndRemoveDrive land on 4.
    switch (d->Data.Status) {
    case 2:
        c = 2;
        break;
    case 3:
    case 10:
    case 12:
        c = 3;
        break;
    case 4: case 5: case 6: case 7: case 8: case 9: case 11: case 13:
        c = 4;
        break;
    default:
        c = 1;
    }
    d->Data.Condition = c;
}

void FinishPhyDrvStatus(SAS_LL_PHYDRV *d)
{
    ZTK_SAS_PHYSICAL &p = d->Data;
    // A predictive failure value above 2 turns an unknown or good drive into 3, and worse states
    // are left alone. The authentication rule comes second and overrides anything but 5. The
    // condition has to be derived after this.
    if ((p.Status == 1 || p.Status == 2) && p.PredictiveFailure > 2)
        p.Status = 3;
    if (p.Status != 5 && p.phyDrvAuthenticationStatus == 3)
        p.Status = 12;
}

void UpdateHBAPollCycles(SAS_LL_HBA *hba, SAS_LL_PHYDRV *d)
{
    uint32_t t = hba->ulPollTime;
    uint32_t &n = d->Data.phyDrvPollsRemaining;
    // With a poll time of 300 the counter restarts at 3600 / 300 - 1 = 11 and falls to 0 again
    // eleven refreshes later, so the slow reads run on one refresh in twelve. A poll time of 0
    // keeps it at 0 and they run on every refresh.
    if (t == 0) {
        n = 0;
    } else if (n != 0) {
        n--;
    } else if (t > 3600) {
        // Above 3600 the quotient would be 0 and subtracting 1 would wrap, so the poll time is
        // capped and the counter stays at 0.
        hba->ulPollTime = 3600;
    } else {
        n = 3600 / t - 1;
    }
}

void UpdateSSDWearStatus(SAS_LL_PHYDRV *d, uint32_t hours, uint32_t used)
{
    ZTK_SAS_PHYSICAL &p = d->Data;
    // Later tests override earlier ones, so their order is the priority. The estimate must already
    // be stored in the drive. With USED at 9700 the result is 4 whatever the remaining hours say;
    // at 9800 it is 5.
    BYTE w = p.phyDrvSSDEstHoursRemaining < 1368 ? 3 : 2;
    if (hours == 0 || used == 0)
        w = 2;
    if (used >= 9500 && used <= 9799)
        w = 4;
    if (used >= 9800)
        w = 5;
    // This is the one branch that also changes the drive status, so the condition has to be
    // derived after the wear update.
    if (used >= 10000 && p.phyDrvWLLSmart == 1) {
        w = 6;
        p.Status = 10;
    }
    if (p.phyDrvWorkLoadLogInvalid == 1)
        w = 1;
    p.phyDrvSSDWearStatus = w;
}

namespace {

// 1 is the unknown wear state, and the three figures take the unknown mark 0xFFFFFFFF.
void wear_unknown(ZTK_SAS_PHYSICAL &p)
{
    p.phyDrvSSDWearStatus = 1;
    p.phyDrvPowerOnHours = p.phyDrvSSDPercentEnduranceUsed = p.phyDrvSSDEstHoursRemaining = 0xFFFFFFFFu;
}

} // namespace

void CsmiUpdateSSDData(SAS_LL_HBA *hba, SAS_LL_PHYDRV *d)
{
    ZTK_SAS_PHYSICAL &p = d->Data;
    bool sata = p.bDrvType == 3;
    bool ssd = false, wll = false;
    // SATA and SAS drives are asked in different ways, but both calls fill the same two answers,
    // so the rest is shared.
    int rc = sata ? CsmiCheckSataPhyDrvSSDSupport(hba, d, &ssd, &wll) : CsmiCheckSasPhyDrvSSDSupport(hba, d, &ssd, &wll);
    if (rc != 0) {
        p.phyDrvMediaType = 1;
        wear_unknown(p);
    } else {
        // Media type 3 with speed code 5 marks a solid state drive. A SATA drive that is not one
        // goes back to speed code 1, while a SAS drive keeps the speed read earlier.
        if (ssd) {
            p.phyDrvMediaType = 3;
            p.RotationalSpeed = 5;
        } else {
            p.phyDrvMediaType = 2;
            if (sata)
                p.RotationalSpeed = 1;
        }
        p.phyDrvSupportsWorkLoadLogPage = wll ? 1 : 0;
        if (!wll || !ssd)
            wear_unknown(p);
    }
    // Workload figures are read on models 9 to 13; on others any old figures are wiped.
    if (!model_in(hba->Data.Model, 9, 13)) {
        wear_unknown(p);
        return;
    }
    // Leaving here while the countdown runs keeps the figures of the last read in place.
    // UpdateHBAPollCycles must therefore have run before this method.
    if (rc != 0 || !ssd || !wll || p.phyDrvPollsRemaining != 0)
        return;
    uint32_t h = 0, u = 0;
    rc = sata ? CsmiGetSataPhyDrvWorkloadLoggingInfo(hba, d, &h, &u) : CsmiGetSasPhyDrvWorkloadLoggingInfo(hba, d, &h, &u);
    if (rc != 0) {
        wear_unknown(p);
        return;
    }
    uint32_t est;
    // Values beyond these limits count as no valid reading. The invalid flag then makes
    // UpdateSSDWearStatus answer 1 whatever the other figures are.
    if (h == 0xFFFF || u > 0x7FFF) {
        h = u = est = 0xFFFFFFFFu;
        p.phyDrvWorkLoadLogInvalid = 1;
    } else if (h == 0 || u == 0) {
        est = 0xFFFFFFFFu;
    } else {
        // Assumes that wear goes on at the same pace. 1000 hours at 500, which is 5 percent, give
        // a total life of 1000 / 0.05 = 20000 hours, so about 19000 remain. The zero test above
        // prevents a division by 0.
        float fh = (float)h, fu = (float)u / 10000.0f;
        est = (uint32_t)(fh / fu - fh);
    }
    p.phyDrvPowerOnHours = h;
    p.phyDrvSSDPercentEnduranceUsed = u;
    p.phyDrvSSDEstHoursRemaining = est;
    UpdateSSDWearStatus(d, h, u);
}

// Ages a drive that no longer answers, in two steps. The first call moves its status to the
// matching gone state, for example 2 to 6 or 10 to 11. A later call finds the gone state and frees
// the node if no logical drive uses it. The caller must not touch D afterwards.
void TestAndRemoveDrive(SAS_LL_HBA *hba, SAS_LL_PHYDRV *d)
{
    ZTK_SAS_PHYSICAL &p = d->Data;
    switch (p.Status) {
    case 2: case 3: case 4: case 5:
        p.Status = (BYTE)(p.Status + 4);
        break;
    case 10:
    case 12:
        p.Status = (BYTE)(p.Status + 1);
        break;
    case 0:
    case 1:
        break;
    default:
        if (p.MemberLogDrv == 4 && RemovePhyDrv(&hba->pPhyDrvHead, d))
            SasFreeMemory(d);
        return;
    }
    SetPhyDrvCondition(d);
    // Counts as dealt with, so the sweep in CreateSasLogDrvList does not age the drive a second
    // time in the same refresh.
    d->Status = 1;
}

// ---- Drive refresh -----------------------------------------------------------------

void UpdatePhyDrvData(SAS_LL_HBA *hba, SAS_LL_PHYDRV *d, const CSMI_SAS_PHY_ENTITY *e)
{
    ZTK_SAS_PHYSICAL &p = d->Data;
    // Starts from good; the queries and rules below can only be judged against a fresh value, not
    // the status of the last refresh.
    p.Status = 2;
    // Another address means another drive in this place, and a ghost has just what a RAID set said
    // about it. Clearing these values forces them to be read again below. The test must come
    // before the new address is copied in.
    if (memcmp(d->bSASAddress, e->Attached.bSASAddress, 8) != 0 || d->bGhost) {
        p.SerialNumber[0] = '\0';
        p.Capacity = 0;
        p.RotationalSpeed = 0;
    }
    memcpy(d->bSASAddress, e->Attached.bSASAddress, 8);
    sas_address_text(p.szSASAddress, d->bSASAddress);
    p.MemberLogDrv = 4;
    p.Placement = 1;
    p.HotPlug = 3;
    p.bPhyIdentifier = e->Identify.bPhyIdentifier;
    memcpy(p.HWLocation, hba->Data.HWLocation, sizeof p.HWLocation);
    BYTE proto = e->Attached.bTargetPortProtocol;
    // Compares the whole protocol value, so a device that reports several protocols at once gets
    // 1.
    p.bDrvType = proto == CSMI_SAS_PROTOCOL_SATA ? 3 : proto == CSMI_SAS_PROTOCOL_SSP ? 2 : 1;
    bool sata = p.bDrvType == 3;
    // The serial number is kept once known, except for SATA drives, which are asked at each
    // refresh. Capacity follows the same rule.
    if (!p.SerialNumber[0] || sata)
        CsmiGetSerialNumber(hba, e, p.SerialNumber, sizeof p.SerialNumber);
    if (p.Capacity == 0 || sata)
        CsmiGetCapacity(hba, d);
    if (p.RotationalSpeed == 0) {
        if (sata)
            p.RotationalSpeed = 1;
        else
            CsmiGetDriveSpeed(hba, d);
    }
    if (!(hba->ulHbaDisableFlags & SAS_DISABLE_SMART))
        GetCsmiSmartStatus(hba, d);
    // Moves the countdown before anything tests it: the reallocation read below and the wear read
    // in CsmiUpdateSSDData both depend on the new value.
    UpdateHBAPollCycles(hba, d);
    if (!sata && !(hba->ulHbaDisableFlags & SAS_DISABLE_REALLOCS) && p.phyDrvPollsRemaining == 0)
        CsmiGetUsedReallocs(hba, d);
    GetDriveName(hba, d);
    // Known models replace the general values set above; placement 2 is internal and 3 external.
    if (model_in(hba->Data.Model, 3, 13)) {
        p.HotPlug = 2;
        p.Placement = IsInternalPort(hba->Data.Model, e->Identify.bPhyIdentifier) ? 2 : 3;
    }
    CsmiUpdateSSDData(hba, d);
    CsmiGetVoskCarrierAuthenticationStatus(hba, d);
    // Missing basics outweigh what the health queries reported: no model text gives 4, no capacity
    // gives 5.
    if (!p.Model[0])
        p.Status = 4;
    else if (p.Capacity == 0)
        p.Status = 5;
    // The status has to be final before the condition is derived from it, so these two calls come
    // last and in this order.
    FinishPhyDrvStatus(d);
    SetPhyDrvCondition(d);
}

// ---- Discovery: end devices ------------------------------------------------------------

void ProcessPhyDrvIdentifyInfo(SAS_LL_PHYDRV *d, const BUS_INQUIRY_DATA *inq)
{
    ZTK_SAS_PHYSICAL &p = d->Data;
    p.Model[0] = '\0';
    // The text is eight bytes of vendor followed by sixteen of product. Zero bytes become blanks,
    // since a zero inside a short vendor name would end the text before the product.
    if (inq->bVendorId[0]) {
        memcpy(p.Model, inq->bVendorId, 8);
        memcpy(p.Model + 8, inq->bProductId, 16);
        for (int i = 0; i < 24; i++)
            if (!p.Model[i])
                p.Model[i] = ' ';
        p.Model[24] = '\0';
    }
    CopyField(p.FWRev, sizeof p.FWRev, inq->bProductRevision, 4);
}

int ProcessDiskDriveInfo(SAS_LL_PHYDRV *d, SAS_LL_HBA *hba, const CSMI_SAS_PHY_ENTITY *e, const POSITION *pos,
                         const BUS_INQUIRY_DATA *inq, BYTE behindExpander)
{
    if (!d) {
        char serial[41];
        // A drive not known at this position may have moved, so it is searched by address and
        // serial number before a new node is made. That keeps its Index.
        if (CsmiGetSerialNumber(hba, e, serial, sizeof serial) == 0)
            d = FindPhyDrvByName(hba->pPhyDrvHead, e->Attached.bSASAddress, (const BYTE *)serial, strlen(serial));
    }
    if (!d) {
        d = alloc_node<SAS_LL_PHYDRV>();
        if (!d)
            return -1;
        d->Data.HbaIndex = hba->Data.Index;
        d->Position = *pos;
        // The list is sorted by Index, so it has to be assigned before InsertPhyDrv.
        d->Data.Index = ++hba->NextIndex;
        if (behindExpander == 1)
            d->Data.phyDrvBehindExpander = 1;
        hba->pPhyDrvHead = InsertPhyDrv(hba->pPhyDrvHead, d);
    }
    // The model text must be in place before UpdatePhyDrvData, which gives status 4 to a drive
    // without one.
    ProcessPhyDrvIdentifyInfo(d, inq);
    UpdatePhyDrvData(hba, d, e);
    // Cleared after the update, because UpdatePhyDrvData uses the ghost mark to decide that cached
    // values must be read again.
    d->bGhost = 0;
    d->Status = 1;
    return 0;
}

int ProcessTapeDriveInfo(SAS_LL_HBA *hba, const CSMI_SAS_PHY_ENTITY *e, const POSITION *pos, const BUS_INQUIRY_DATA *inq)
{
    // Phy 4 gives tape 5. The identity texts are filled in when the node is created; for a known
    // tape just the state at the end is renewed.
    uint32_t index = pos->PhyId + 1;
    SAS_LL_TAPE_DRV *t = FindTapeDrvByIndex(hba->pTapeDrvHead, index);
    if (!t) {
        t = alloc_node<SAS_LL_TAPE_DRV>();
        if (!t)
            return -1;
        ZTK_SAS_TAPE_DRV &r = t->Data;
        r.HbaIndex = hba->Data.Index;
        r.Index = index;
        memcpy(r.HWLocation, hba->Data.HWLocation, sizeof r.HWLocation);
        snprintf(r.LocationString, sizeof r.LocationString, "Device %u", index);
        sas_address_text(r.szSASAddress, e->Attached.bSASAddress);
        const BUS_INQUIRY_DATA *src = inq;
        BUS_INQUIRY_DATA page;
        // The vendor part of the inquiry data begins at byte 36, so this tests the low half of
        // byte 41. The second inquiry page replaces the first one when its vendor is one of the
        // two accepted names; otherwise the normal inquiry stands.
        if ((inq->bVendorSpecific[41 - 36] & 0x0F) == 0x0C && CsmiGetZentakInquiry(hba, e, &page) == 0) {
            char vendor[9];
            CopyField(vendor, sizeof vendor, page.bVendorId, 8);
            RemoveTrailingBlanks(vendor);
            if (strcasecmp(vendor, gszVendorZentak) == 0 || strcasecmp(vendor, gszVendorOrva) == 0)
                src = &page;
        }
        char vendor[9], product[17];
        CopyField(vendor, sizeof vendor, src->bVendorId, 8);
        RemoveTrailingBlanks(vendor);
        CopyField(product, sizeof product, src->bProductId, 16);
        snprintf(r.Name, sizeof r.Name, "%s %s", vendor, product);
        RemoveTrailingBlanks(r.Name);
        CopyField(r.FWRev, sizeof r.FWRev, src->bProductRevision, 4);
        if (!r.SerialNumber[0])
            CsmiGetSerialNumber(hba, e, r.SerialNumber, sizeof r.SerialNumber);
        hba->pTapeDrvHead = InsertTapeDrv(hba->pTapeDrvHead, t);
    }
    // UpdateHba has set the tape to 3 and 4 at the start of the refresh; answering here brings it
    // back to good.
    t->Data.Status = 2;
    t->Data.Condition = 2;
    t->DataStatus = 1;
    return 0;
}

// ---- Discovery: boxes ------------------------------------------------------------------

namespace {

// Sets the starting values where zero would not be a usable code. The part conditions start at 1,
// so an enclosure that gives no element status rolls up to condition 1. The remaining fields stay
// zero from the allocation.
void DefaultBox(SAS_LL_HBA *hba, SAS_LL_BOX *b)
{
    ZTK_STORAGE_SYSTEM &s = b->SsBox.RegStorSys;
    s.ztkSSboxType = 1;
    s.ztkSSboxFanStatus = 4;
    s.ztkSSboxCondition = 1;
    s.ztkSSboxTempStatus = 5;
    s.ztkSSboxSidePanelStatus = 1;
    s.ztkSSboxFtpsStatus = 5;
    s.ztkSSboxBackPlaneVersion = 1;
    s.ztkSSboxTotalBays = 1;
    s.ztkSSboxPlacement = 1;
    s.ztkSSboxDuplexOption = 1;
    s.ztkSSboxFanTrapStatus = 2;
    s.ztkSSboxFanCondition = 1;
    s.ztkSSboxTempTrapStatus = 2;
    s.ztkSSboxTempCondition = 1;
    s.ztkSSboxFtpsTrapStatus = 2;
    s.ztkSSboxFtpsCondition = 1;
    s.ztkSSboxBackplaneSpeed = 1;
    s.ztkSSboxConnectionType = 3;
    s.ztkSSboxConnectionStatus = 2;
    s.ztkSSboxTargetBasedManagement = 2;
    memcpy(s.ztkSSboxHardwareLocation, hba->Data.HWLocation, sizeof s.ztkSSboxHardwareLocation);
    b->isTrapPending = 0;
}

SAS_LL_BOX *NewBox(SAS_LL_HBA *hba, const CSMI_SAS_PHY_ENTITY *e, const POSITION *pos)
{
    SAS_LL_BOX *b = alloc_node<SAS_LL_BOX>();
    if (!b)
        return nullptr;
    DefaultBox(hba, b);
    ZTK_STORAGE_SYSTEM &s = b->SsBox.RegStorSys;
    // Both indexes form the sort key of the box registry and have to be set before InsertBox at
    // the end.
    s.ztkSSboxNewCntlrIndex = hba->Data.Index;
    s.ztkSSboxBusIndex = (BYTE)++hba->NextBoxIndex;
    b->Position = *pos;
    memcpy(b->bSASAddress, e->Attached.bSASAddress, 8);
    sas_address_text(b->szSASAddress, b->bSASAddress);
    char port[32] = "";
    char conn[5] = "";
    BYTE model = hba->Data.Model;
    // Models 3 to 8 take the connector name from the fixed table and models 9 to 13 from the
    // adapter. Without a name the text shows the bus index and the connector stays empty.
    if (model_in(model, 3, 8)) {
        CopyField(conn, sizeof conn, GetPortId(model, e->Identify.bPhyIdentifier), 4);
        snprintf(port, sizeof port, "Port %s", conn);
    } else if (model_in(model, 9, 13) && CsmiGetPortId(hba, e->Identify.bPhyIdentifier, conn, sizeof conn) == 0) {
        snprintf(port, sizeof port, "Port %s", conn);
    } else {
        conn[0] = '\0';
        snprintf(port, sizeof port, "Index %d", s.ztkSSboxBusIndex);
    }
    // Four of the five bytes are copied; a two-character name such as "1E" brings its terminator
    // along.
    memcpy(s.ztkSSboxHostConnector, conn, sizeof s.ztkSSboxHostConnector);
    // Counts per connector: with boxes 1 and 2 already on "1E" this one becomes "Port 1E Box 3".
    // Boxes without a connector name share one count.
    s.ztkSSboxBoxOnConnector = (BYTE)FindNextBoxNumber(hba->pBoxHead, conn);
    snprintf(s.ztkSSboxLocationString, sizeof s.ztkSSboxLocationString, "%s Box %u", port, s.ztkSSboxBoxOnConnector);
    char serial[24];
    if (CsmiGetSerialNumber(hba, e, serial, sizeof serial) == 0)
        memcpy(s.ztkSSboxSerialNumber, serial, sizeof serial);
    hba->pBoxHead = InsertBox(hba->pBoxHead, b);
    return b;
}

void UpdateBoxModelRev(ZTK_STORAGE_SYSTEM &s, const BYTE *vendor, const BYTE *product, const BYTE *rev)
{
    // An empty vendor means an empty answer, so the texts known so far are kept.
    if (!vendor[0])
        return;
    CopyField(s.ztkSSboxVendor, sizeof s.ztkSSboxVendor, vendor, 8);
    CopyField(s.ztkSSboxModel, sizeof s.ztkSSboxModel, product, 16);
    CopyField(s.ztkSSboxFWRev, sizeof s.ztkSSboxFWRev, rev, 4);
}

} // namespace

void SesRankElements(SesRanks *r, const BYTE *config, size_t configLen, const BYTE *status, size_t statusLen,
                     BYTE *totalBays, BYTE *slotCodes)
{
    static const BYTE rank[3][8] = {
        // code: 0  1  2  3  4  5  6  7
        {0, 2, 5, 4, 5, 3, 1, 1}, // power supply
        {0, 3, 5, 4, 5, 5, 2, 2}, // cooling
        {0, 3, 5, 4, 5, 2, 2, 2}, // temperature
    };
    // The start values are deliberately crossed, best at the worst rank and worst at the best, so
    // the first ranked element replaces them. If none is ranked they stay 5 and 1, which
    // SesStatusFromRanks recognizes.
    for (int k = 0; k < 3; k++) {
        r->best[k] = 5;
        r->worst[k] = 1;
    }
    if (configLen < 12 || statusLen < 8)
        return;
    size_t types = config[10];
    // The type headers of four bytes follow a block whose length is in byte 11: a value of 36 puts
    // the first header at offset 48.
    size_t hdr = 12 + (size_t)config[11];
    size_t elem = 8;
    for (size_t t = 0; t < types; t++, hdr += 4) {
        if (hdr + 4 > configLen)
            break;
        BYTE type = config[hdr];
        size_t n = config[hdr + 1];
        int k = type == 0x02 ? 0 : type == 0x03 ? 1 : type == 0x04 ? 2 : -1;
        // The bay count and slot codes come from this type alone. SLOTCODES needs 256 entries,
        // because N can be 255 and the overall element is stored too.
        if (type == 0x17)
            *totalBays = (BYTE)n;
        // The status page has one overall element ahead of the N single ones, so each type takes N
        // + 1 places. ELEM runs on for types that are not ranked as well, or later types would
        // read the wrong elements.
        for (size_t i = 0; i <= n; i++, elem += 4) {
            if (elem + 4 > statusLen)
                return;
            BYTE code = status[elem] & 0x0F;
            if (type == 0x17)
                slotCodes[i] = code;
            // Code 0 carries no information, and codes above 7 have no column in the rank table.
            if (code == 0 || code > 7 || k < 0)
                continue;
            if (rank[k][code] < r->best[k])
                r->best[k] = rank[k][code];
            if (rank[k][code] > r->worst[k])
                r->worst[k] = rank[k][code];
        }
    }
}

void SesStatusFromRanks(int kind, BYTE best, BYTE worst, BYTE *status, BYTE *cond)
{
    // Rows: worst 5 with best 5; worst 5 otherwise or 4; 3; 2; none with best
    // 5; none with best 1. Columns: power supply, fan, temperature.
    static const BYTE table[6][3][2] = {
        {{4, 4}, {3, 4}, {4, 4}}, {{3, 3}, {5, 3}, {3, 3}}, {{5, 2}, {2, 2}, {2, 2}},
        {{2, 2}, {1, 1}, {1, 1}}, {{5, 2}, {4, 2}, {5, 2}}, {{1, 1}, {4, 2}, {5, 2}},
    };
    int row;
    // With one good fan (code 1, rank 3) and one failed fan (code 2, rank 5), best is 3 and worst
    // 5, which picks row 1 and gives fan status 5 with condition 3. With both failed, row 0 gives
    // 3 and 4.
    if (worst == 5 && best == 5)
        row = 0;
    else if (worst >= 4)
        row = 1;
    else if (worst == 3)
        row = 2;
    else if (worst == 2)
        row = 3;
    else
        row = best == 5 ? 4 : 5;
    *status = table[row][kind][0];
    *cond = table[row][kind][1];
}

// Needed ahead of its definition because the calls form a cycle: ProcessPhyDevice calls
// ProcessBox, that calls ProcessSes, and that calls ProcessPhyDevice for the bays.
int ProcessPhyDevice(SAS_LL_HBA *hba, CSMI_SAS_PHY_ENTITY *e, const POSITION *pos, BYTE behindExpander);

int ProcessSes(SAS_LL_HBA *hba, const CSMI_SAS_PHY_ENTITY *e, SAS_LL_BOX *box)
{
    const size_t kPage = 2048;
    BYTE config[kPage], status[kPage], add[kPage];
    ZTK_STORAGE_SYSTEM &s = box->SsBox.RegStorSys;
    // Without the configuration page the status elements cannot be told apart, so the box keeps
    // its earlier values.
    int rc = SspReceiveDiagnosticResults(hba, e, 0x01, config, kPage);
    if (rc != 0)
        return rc;
    SesRanks ranks;
    // In the other case the lengths of 0 make SesRankElements stop after setting its start ranks,
    // so the null pointers are not reached. The box then gets the values for no elements, with
    // condition 2 for all three parts.
    bool seen = SspReceiveDiagnosticResults(hba, e, 0x02, status, kPage) == 0 && config[10] != 0;
    if (seen)
        SesRankElements(&ranks, config, SesPageLength(config, kPage), status, SesPageLength(status, kPage),
                        &s.ztkSSboxTotalBays, s.ztkSSboxArrayDeviceElementStatus);
    else
        SesRankElements(&ranks, config, 0, status, 0, nullptr, nullptr);
    SesStatusFromRanks(0, ranks.best[0], ranks.worst[0], &s.ztkSSboxFtpsStatus, &s.ztkSSboxFtpsCondition);
    SesStatusFromRanks(1, ranks.best[1], ranks.worst[1], &s.ztkSSboxFanStatus, &s.ztkSSboxFanCondition);
    SesStatusFromRanks(2, ranks.best[2], ranks.worst[2], &s.ztkSSboxTempStatus, &s.ztkSSboxTempCondition);

    rc = SspReceiveDiagnosticResults(hba, e, 0x0A, add, kPage);
    if (rc != 0)
        return rc;
    std::vector<SesBayDevice> devs;
    SesParseAdditionalStatus(add, kPage, &devs);
    for (const SesBayDevice &dev : devs) {
        // The device is described as if it sat on the adapter phy of the enclosure, so the same
        // queries work for it.
        CSMI_SAS_PHY_ENTITY ent;
        memset(&ent, 0, sizeof ent);
        ent.Identify.bPhyIdentifier = e->Identify.bPhyIdentifier;
        ent.bPortIdentifier = e->bPortIdentifier;
        ent.Attached.bDeviceType = dev.deviceType;
        ent.Attached.bTargetPortProtocol = dev.protocol;
        memcpy(ent.Attached.bSASAddress, dev.sasAddress, 8);
        POSITION pos = {SAS_BOX_POSITION + s.ztkSSboxBusIndex, dev.bay};
        SAS_LL_PHYDRV *d = FindPhyDrvBySasAddress(hba->pPhyDrvHead, dev.sasAddress);
        if (d) {
            // The position changes before ProcessPhyDevice is called, because that method looks
            // the drive up by position.
            d->Position = pos;
            BYTE code = s.ztkSSboxArrayDeviceElementStatus[dev.count & 0xFF];
            // 2 means the enclosure does not support authentication, 3 a failure, 4 success and 1
            // unknown. FinishPhyDrvStatus later turns a 3 into drive status 12.
            BYTE auth = !s.ztkSSboxSupportsDriveAuthentication ? 2 : code == 3 ? 3 : code == 1 ? 4 : 1;
            d->Data.phyDrvAuthenticationStatus = auth;
            if (auth >= 2) {
                d->BayId = dev.bay;
                if (CsmiGetExpndrAttchdVoskCarrierData(hba, e, d, dev.bay) != 0)
                    d->Data.phyDrvVoskCarrierAppFWVersion = d->Data.phyDrvVoskCarrierBootldrFwVersion = 0;
            }
            // The drive was already handled in this refresh, perhaps over another path, so just
            // its bay and authentication state are renewed.
            if (d->Status == 1)
                continue;
        }
        ProcessPhyDevice(hba, &ent, &pos, 1);
    }
    return 0;
}

size_t SesPageLength(const BYTE *page, size_t size)
{
    if (size < 4)
        return 0;
    // The big-endian length does not count the first four bytes: 0x01 0x2C gives 300 + 4 = 304.
    // The result is held to the buffer.
    size_t n = ((size_t)page[2] << 8 | page[3]) + 4;
    return n < size ? n : size;
}

void SesParseAdditionalStatus(const BYTE *page, size_t size, std::vector<SesBayDevice> *out)
{
    out->clear();
    if (size < 4)
        return;
    // Descriptors start below the page's length value; each is read only
    // within the buffer.
    size_t walk = (size_t)page[2] << 8 | page[3];
    if (walk > size)
        walk = size;
    unsigned count = 0;
    for (size_t off = 8; off < walk && off + 2 <= size;) {
        const BYTE *desc = page + off;
        // The length byte does not count the first two bytes. OFF moves on before the checks, so a
        // skipped descriptor still leads to the next one. A value of 34 gives 36 bytes: 8 of head
        // and one phy of 28.
        size_t len = (size_t)desc[1] + 2;
        off += len;
        if (off > size)
            break;
        // With EIP the protocol part starts at byte 4 and its phy descriptors
        // 4 bytes into it; without, at byte 2 and 2 bytes into it.
        bool eip = (desc[0] & 0x10) != 0;
        size_t proto = eip ? 4 : 2, phyStart = proto + (eip ? 4 : 2);
        if (phyStart > len)
            continue;
        const BYTE *p = desc + proto;
        // The top two bits give the descriptor type; values other than 0 have another layout and
        // are not read.
        if ((p[1] >> 6) != 0)
            continue;
        // Numbers the accepted descriptors from 1, the same way as the slot codes that ProcessSes
        // looks up with it. It also stands in for the bay number when the descriptor has none.
        count++;
        unsigned phys = p[0];
        unsigned bay = proto + 4 <= len && p[3] ? p[3] : count;
        for (unsigned i = 0; i < phys; i++) {
            size_t po = phyStart + (size_t)i * 28;
            // The phy count is the device's own claim, so reading stops where the descriptor ends.
            if (po + 28 > len)
                break;
            const BYTE *ph = desc + po;
            static const BYTE zero[8] = {0};
            // A zero attached address means nothing is connected through this phy.
            if (memcmp(ph + 4, zero, 8) == 0)
                continue;
            SesBayDevice dev;
            dev.count = count;
            dev.bay = bay;
            // The device type stays in its upper bits, the form that the attached device type of a
            // phy entity uses.
            dev.deviceType = ph[0] & 0x70;
            dev.protocol = ph[3];
            memcpy(dev.sasAddress, ph + 12, 8);
            out->push_back(dev);
        }
    }
}

int ProcessBox(SAS_LL_HBA *hba, CSMI_SAS_PHY_ENTITY *e, const POSITION *pos)
{
    SAS_LL_BOX *box = FindBoxBySasAddress(hba->pBoxHead, e->Attached.bSASAddress);
    BUS_INQUIRY_DATA inq;
    if (!box) {
        bool array = false;
        // Peripheral type 0x0D is an enclosure. Whether it is a storage array is settled before
        // the node exists and applied once it is created.
        if (CsmiGetIdentifyInfo(hba, e, &inq) == 0 && inq.bPeripheralType == 0x0D) {
            char product[17];
            CopyField(product, sizeof product, inq.bProductId, 16);
            array = CheckTBMSupported(product);
        }
        box = NewBox(hba, e, pos);
        if (!box)
            return -1;
        // An array reports no element status of its own here, so it gets fixed values. The two 3s
        // mark it as a connected array, which box_pass and the condition roll-up test later.
        if (array) {
            ZTK_STORAGE_SYSTEM &s = box->SsBox.RegStorSys;
            s.ztkSSboxConnectionStatus = 3;
            s.ztkSSboxTargetBasedManagement = 3;
            s.ztkSSboxTotalBays = 0xFF;
            s.ztkSSboxFanStatus = s.ztkSSboxTempStatus = s.ztkSSboxFtpsStatus = 1;
            s.ztkSSboxCondition = 2;
            s.ztkSSboxSerialNumber[0] = '\0';
            // bAgentStart is copied to the adapter after its refresh. Starting from 0 it is first
            // 1 during the third refresh, so arrays found at startup raise no trap.
            if (hba->bAgentStart == 1)
                box->isTrapPending = 1;
        }
    }
    ZTK_STORAGE_SYSTEM &s = box->SsBox.RegStorSys;
    // A serial number that could not be read when the box was created is
    // asked again (storage arrays have none).
    if (!s.ztkSSboxSerialNumber[0] && s.ztkSSboxTargetBasedManagement != 3) {
        char serial[24];
        if (CsmiGetSerialNumber(hba, e, serial, sizeof serial) == 0)
            memcpy(s.ztkSSboxSerialNumber, serial, sizeof serial);
    }
    // Devices that do not identify as an enclosure are asked over SMP, where vendor, product and
    // revision sit at bytes 12, 20 and 36. The bay count then comes from the phy number: phy 26
    // gives 24.
    if (CsmiGetIdentifyInfo(hba, e, &inq) != 0 || inq.bPeripheralType != 0x0D) {
        BYTE resp[84];
        if (CsmiSmpReportManufacturerInformation(hba, e, resp, sizeof resp) == 0)
            UpdateBoxModelRev(s, resp + 12, resp + 20, resp + 36);
        s.ztkSSboxTotalBays = (BYTE)(pos->PhyId - 2);
    } else {
        UpdateBoxModelRev(s, inq.bVendorId, inq.bProductId, inq.bProductRevision);
        // The blanks have to go before the model is tested and shown, since inquiry fields are
        // padded to full length.
        RemoveTrailingBlanks(s.ztkSSboxVendor);
        RemoveTrailingBlanks(s.ztkSSboxModel);
        RemoveTrailingBlanks(s.ztkSSboxFWRev);
        if (CheckTBMSupported(s.ztkSSboxModel)) {
            TBM_INQUIRY_DATA tbm;
            if (CsmiGetTBMInquiry(hba, e, &tbm) == 0) {
                CopyField(s.ztkSSboxLocalManageIpAddress, sizeof s.ztkSSboxLocalManageIpAddress, tbm.LocalManagIP, sizeof tbm.LocalManagIP);
                CopyField(s.ztkSSboxPartnerManageIpAddress, sizeof s.ztkSSboxPartnerManageIpAddress, tbm.PartnerManagIP, sizeof tbm.PartnerManagIP);
                sas_address_text(s.ztkSSboxInitiatorSasAddress, e->Identify.bSASAddress);
                sas_address_text(s.ztkSSboxTargetSasAddress, e->Attached.bSASAddress);
                s.ztkSSboxCondition = 2;
            }
        } else {
            // Bit 2 of inquiry byte 54. It must be set before ProcessSes, which uses it to work
            // out the authentication state of the drives.
            s.ztkSSboxSupportsDriveAuthentication = (inq.bVendorSpecific[54 - 36] & 0x04) ? 1 : 0;
            ProcessSes(hba, e, box);
        }
    }
    if (s.ztkSSboxTargetBasedManagement != 3) {
        // The worst of the three parts wins: fan 2, temperature 3 and power supply 4 give 4.
        // Arrays keep the condition set above.
        BYTE c = s.ztkSSboxFanCondition > s.ztkSSboxTempCondition ? s.ztkSSboxFanCondition : s.ztkSSboxTempCondition;
        if (c == 0)
            c = 1;
        if (s.ztkSSboxFtpsCondition > c)
            c = s.ztkSSboxFtpsCondition;
        s.ztkSSboxCondition = c;
    }
    // Marks the box as seen, which saves it from box_pass at the end of the refresh.
    box->Status = 1;
    return 0;
}

// ---- Discovery: phys and expanders ----------------------------------------------------------

int ProcessPhyDevice(SAS_LL_HBA *hba, CSMI_SAS_PHY_ENTITY *e, const POSITION *pos, BYTE behindExpander)
{
    // D is the drive known at this position from an earlier refresh, or null.
    SAS_LL_PHYDRV *d = FindPhyDrvByPosition(hba->pPhyDrvHead, pos);
    BYTE type = e->Attached.bDeviceType;
    if (type == CSMI_SAS_END_DEVICE) {
        BUS_INQUIRY_DATA inq;
        int rc = CsmiGetIdentifyInfo(hba, e, &inq);
        if (rc == 0) {
            // An answer without a vendor is ignored. A drive known here keeps its cleared mark and
            // is left to the sweep in CreateSasLogDrvList.
            if (!inq.bVendorId[0])
                return 0;
            switch (inq.bPeripheralType) {
            case 0x00:
                return ProcessDiskDriveInfo(d, hba, e, pos, &inq, behindExpander);
            case 0x01:
                return (hba->ulHbaDisableFlags & SAS_DISABLE_TAPE) ? 0 : ProcessTapeDriveInfo(hba, e, pos, &inq);
            case 0x0D: {
                char vendor[9];
                // Enclosures of other vendors are passed over; the prefix test ignores case and
                // padding.
                CopyField(vendor, sizeof vendor, inq.bVendorId, 8);
                if (strncasecmp(vendor, gszVendorOrva, strlen(gszVendorOrva)) == 0)
                    return ProcessBox(hba, e, pos);
                return 0;
            }
            }
            return 0;
        }
        // A drive that stops answering is aged at once. The call may free D, so just RC is used
        // after it.
        if (d)
            TestAndRemoveDrive(hba, d);
        return rc;
    }
    if (type == CSMI_SAS_EDGE_EXPANDER_DEVICE || type == CSMI_SAS_FANOUT_EXPANDER_DEVICE) {
        // A listed expander is not added twice. Its cleared Status already has ProcessExpanders
        // query it again.
        if (FindExpanderBySasAddress(hba->pExpanderHead, e->Attached.bSASAddress))
            return 0;
        SAS_LL_EXPANDER *x = alloc_node<SAS_LL_EXPANDER>();
        if (!x)
            return -1;
        x->bPhyIdentifier = e->Identify.bPhyIdentifier;
        x->bPortIdentifier = model_in(hba->Data.Model, 9, 13) ? e->bPortIdentifier : 0;
        x->bNegotiatedLinkRate = e->bNegotiatedLinkRate;
        x->bTargetPortProtocol = e->Attached.bTargetPortProtocol;
        memcpy(x->bSASAddress, e->Attached.bSASAddress, 8);
        x->Position = *pos;
        // Drives behind this expander store the number in their position, so it must be set before
        // its phys are queried.
        x->Index = ++hba->NextIndex;
        InsertExpander(&hba->pExpanderHead, x);
        return 0;
    }
    if (d)
        TestAndRemoveDrive(hba, d);
    return 0;
}

int CsmiSmpDiscover(SAS_LL_HBA *hba, SAS_LL_EXPANDER *x, BYTE phy)
{
    BYTE r[64];
    int rc = CsmiSmpDiscoverRequest(hba, x, phy, r, sizeof r);
    if (rc != 0)
        return rc;
    SmpDiscoverReply rep;
    ParseSmpDiscover(r, sizeof r, &rep);
    // A phy that reports the expander's own address leads to no further device.
    if (memcmp(rep.attachedAddress, x->bSASAddress, 8) == 0)
        return 0;
    POSITION pos = {x->Index, phy};
    BYTE proto = 0;
    // The reply's bits are mapped one by one to the protocol flags: 0x0A sets SMP and SSP.
    if (rep.targetBits & 0x01)
        proto |= CSMI_SAS_PROTOCOL_SATA;
    if (rep.targetBits & 0x02)
        proto |= CSMI_SAS_PROTOCOL_SMP;
    if (rep.targetBits & 0x04)
        proto |= CSMI_SAS_PROTOCOL_STP;
    if (rep.targetBits & 0x08)
        proto |= CSMI_SAS_PROTOCOL_SSP;
    // Types 2 and up are expanders. The address check stops the walk from going round when two
    // expanders report each other. A new node goes to the end of the list, where ProcessExpanders
    // finds it.
    if (rep.deviceType >= 2) {
        if (FindExpanderBySasAddress(hba->pExpanderHead, rep.attachedAddress))
            return 0;
        SAS_LL_EXPANDER *n = alloc_node<SAS_LL_EXPANDER>();
        if (!n)
            return -1;
        // Phy and port are inherited, so an expander at any depth carries those of the adapter phy
        // it is reached through.
        n->bPhyIdentifier = x->bPhyIdentifier;
        n->bPortIdentifier = x->bPortIdentifier;
        n->bTargetPortProtocol = proto;
        memcpy(n->bSASAddress, rep.attachedAddress, 8);
        n->Position = pos;
        n->Index = ++hba->NextIndex;
        n->BoxIndex = x->BoxIndex;
        InsertExpander(&hba->pExpanderHead, n);
        return 0;
    }
    if (rep.deviceType != 1)
        return 0;
    CSMI_SAS_PHY_ENTITY ent;
    memset(&ent, 0, sizeof ent);
    memcpy(ent.Identify.bSASAddress, rep.phyAddress, 8);
    memcpy(ent.Attached.bSASAddress, rep.attachedAddress, 8);
    ent.Identify.bPhyIdentifier = x->bPhyIdentifier;
    ent.bPortIdentifier = x->bPortIdentifier;
    ent.Attached.bDeviceType = CSMI_SAS_END_DEVICE;
    ent.Attached.bTargetPortProtocol = proto;
    // A virtual phy belongs to a device inside the expander's own enclosure, so it is handled as a
    // box and not as a drive.
    if (rep.virtualPhy)
        return ProcessBox(hba, &ent, &pos);
    SAS_LL_PHYDRV *d = FindPhyDrvBySasAddress(hba->pPhyDrvHead, rep.attachedAddress);
    // A drive reachable over several phys is handled once per refresh, on the first phy that leads
    // to it.
    if (d && d->Status == 1)
        return 0;
    if (!(rep.targetBits & 0x09))
        return 0;
    // A drive that moved gets its new position first, so the lookup in ProcessPhyDevice finds its
    // node instead of making another.
    if (d)
        d->Position = pos;
    return ProcessPhyDevice(hba, &ent, &pos, 1);
}

void ParseSmpDiscover(const BYTE *r, size_t size, SmpDiscoverReply *out)
{
    memset(out, 0, sizeof *out);
    // Byte 43 is the last one read. A shorter reply leaves everything zero, and device type 0
    // makes CsmiSmpDiscover do nothing.
    if (size < 44)
        return;
    out->deviceType = (r[12] >> 4) & 0x07;
    out->targetBits = r[15];
    memcpy(out->phyAddress, r + 16, 8);
    memcpy(out->attachedAddress, r + 24, 8);
    out->virtualPhy = (r[43] & 0x80) != 0;
}

int ProcessExpanders(SAS_LL_HBA *hba)
{
    for (;;) {
        // The search restarts at the head after each expander, because querying one may have added
        // others behind it.
        SAS_LL_EXPANDER *x = hba->pExpanderHead;
        while (x && x->Status != 0)
            x = x->pNext;
        if (!x)
            return 0;
        // Set before the query, so an expander that fails to answer is not picked again and the
        // loop ends.
        x->Status = 1;
        if ((x->bTargetPortProtocol & CSMI_SAS_PROTOCOL_SMP) && CsmiSmpReportGeneral(hba, x) == 0)
            for (unsigned p = 0; p < x->NumberOfPhys; p++)
                CsmiSmpDiscover(hba, x, (BYTE)p);
    }
}

int ProcessPhyInfo(SAS_LL_HBA *hba)
{
    void *mem;
    if (SasGetMemory(sizeof(CSMI_SAS_PHY_INFO_BUFFER), &mem) != 0)
        return -1;
    auto *b = static_cast<CSMI_SAS_PHY_INFO_BUFFER *>(mem);
    int rc = CsmiSasGetPhyInfo(hba->hHBA, b);
    if (rc == 0) {
        // The count from the adapter is capped at the entries the record holds.
        unsigned want = b->bNumberOfPhys < 32 ? b->bNumberOfPhys : 32;
        unsigned taken = 0;
        // Used entries may have gaps between them, so all 32 are looked at and the used ones are
        // counted. Stopping at the adapter's number by index would miss those behind a gap.
        for (unsigned i = 0; i < 32 && taken < want; i++) {
            // Works on a copy, so the port number set below does not change the buffer.
            CSMI_SAS_PHY_ENTITY e = b->Phy[i];
            if (e.Identify.bDeviceType == 0)
                continue;
            taken++;
            e.bPortIdentifier = 0xFF;
            POSITION pos = {0, e.Identify.bPhyIdentifier};
            ProcessPhyDevice(hba, &e, &pos, 0);
        }
        // Runs after the adapter phys, which supply the first expanders for it to start from.
        ProcessExpanders(hba);
    }
    SasFreeMemory(mem);
    return rc;
}

// ---- Locations ------------------------------------------------------------------------------

void UpdatePhyDrvLocationInfo(SAS_LL_HBA *hba)
{
    char port[64] = "";
    BYTE model = hba->Data.Model;
    for (SAS_LL_PHYDRV *d = hba->pPhyDrvHead; d; d = d->pNext) {
        ZTK_SAS_PHYSICAL &p = d->Data;
        // A ghost has no known place, so its text shows the drive index instead.
        if (d->bGhost) {
            snprintf(p.LocationString, sizeof p.LocationString, "Unknown (%u)", p.Index);
            continue;
        }
        if (d->Position.Index & SAS_BOX_POSITION) {
            // The cast keeps the low byte, which is the bus index: 0x10000003 finds box 3. If the
            // box is gone the drive falls through to the port text.
            SAS_LL_BOX *box = FindBoxByIndex(hba->pBoxHead, (BYTE)d->Position.Index);
            if (box) {
                d->BayId = (BYTE)d->Position.PhyId;
                if (d->BayId) {
                    const ZTK_STORAGE_SYSTEM &s = box->SsBox.RegStorSys;
                    snprintf(port, sizeof port, "%s", s.ztkSSboxLocationString);
                    snprintf(p.LocationString, sizeof p.LocationString, "%s Bay %d", port, d->BayId);
                    // The drive record carries its own copy of the box data, renewed at each
                    // refresh.
                    memcpy(p.ztkSSboxModel, s.ztkSSboxModel, sizeof p.ztkSSboxModel);
                    memcpy(p.ztkSSboxFWRev, s.ztkSSboxFWRev, sizeof p.ztkSSboxFWRev);
                    memcpy(p.ztkSSboxVendor, s.ztkSSboxVendor, sizeof p.ztkSSboxVendor);
                    memcpy(p.ztkSSboxSerialNumber, s.ztkSSboxSerialNumber, sizeof p.ztkSSboxSerialNumber);
                }
                continue;
            }
        }
        if (model_in(model, 3, 8)) {
            snprintf(port, sizeof port, "Port %s", GetPortId(model, (BYTE)d->Position.PhyId));
        } else if (model_in(model, 9, 13)) {
            char conn[5];
            if (CsmiGetPortId(hba, (BYTE)d->Position.PhyId, conn, sizeof conn) != 0)
                snprintf(conn, sizeof conn, "??");
            snprintf(port, sizeof port, "Port %s", conn);
        }
        // The bay text is rewritten each time, while the text with the phy number is set just when
        // there is none yet. An example is "Port 1I Device 3".
        if (d->BayId)
            snprintf(p.LocationString, sizeof p.LocationString, "%s Bay %d", port, d->BayId);
        else if (!p.LocationString[0])
            snprintf(p.LocationString, sizeof p.LocationString, "%s Device %u", port, d->Position.PhyId);
    }
}

// ---- RAID sets ------------------------------------------------------------------------------

void UpdateLogDrvData(SAS_LL_HBA *hba, SAS_LL_LOGDRV *ld, const CSMI_SAS_RAID_CONFIG_BUFFER *cfg, size_t size)
{
    ZTK_SAS_LOGICAL &l = ld->Data;
    static const BYTE levels[9] = {1, 2, 3, 4, 5, 6, 1, 1, 7};
    // The table is indexed by the RAID type of the reply: type 0 gives 2 and type 5 gives 1. Types
    // beyond its nine entries also give 1, the unknown level.
    l.RaidLevel = cfg->bRaidType < 9 ? levels[cfg->bRaidType] : 1;
    // All ones stands for no rebuild; the loop and the set status below replace it when one is
    // running.
    l.RebuildingDisk = 0xFFFFFFFFu;
    l.RebuildingPercent = 0xFF;
    l.Status = 1;
    l.Condition = 1;
    l.Capacity = cfg->uCapacity;
    l.StripeSize = cfg->uStripeSize;
    memcpy(l.HWLocation, hba->Data.HWLocation, sizeof l.HWLocation);
    // Both member lists are built again from the reply, so drives that left the set do not linger.
    memset(&l.DiskIds, 0, sizeof l.DiskIds);
    memset(&l.SpareIds, 0, sizeof l.SpareIds);
    // The drive count of the reply is held to the entries the buffer holds.
    size_t fits = (size - sizeof *cfg) / sizeof(CSMI_SAS_RAID_DRIVES);
    size_t count = cfg->bDriveCount < fits ? cfg->bDriveCount : fits;
    const auto *entries = reinterpret_cast<const CSMI_SAS_RAID_DRIVES *>(cfg + 1);
    uint32_t firstRebuilding = 0xFFFFFFFFu;
    for (size_t i = 0; i < count; i++) {
        const CSMI_SAS_RAID_DRIVES &en = entries[i];
        // An entry without SAS address and serial number names no drive.
        static const BYTE zero[8] = {0};
        char serial[41];
        RemoveLeadingBlanks(serial, sizeof serial, en.bSerialNumber, 40);
        if (memcmp(en.bSASAddress, zero, 8) == 0 && !serial[0])
            continue;
        SAS_LL_PHYDRV *d = FindPhyDrvByConfig(hba->pPhyDrvHead, &en);
        // The set names a drive that discovery did not find, so a ghost node stands in for it and
        // the member lists still have an index to point to. Fields that need the device itself get
        // their unknown values. If the drive appears later, ProcessDiskDriveInfo can match it and
        // clear the mark.
        if (!d) {
            d = alloc_node<SAS_LL_PHYDRV>();
            if (!d)
                continue;
            ZTK_SAS_PHYSICAL &p = d->Data;
            p.HbaIndex = hba->Data.Index;
            p.Index = ++hba->NextIndex;
            d->bGhost = 1;
            hba->pPhyDrvHead = InsertPhyDrv(hba->pPhyDrvHead, d);
            CopyField(p.Model, sizeof p.Model, en.bModel, 40);
            CopyField(p.FWRev, sizeof p.FWRev, en.bFirmware, 8);
            RemoveLeadingBlanks(p.SerialNumber, sizeof p.SerialNumber, en.bSerialNumber, 40);
            memcpy(d->bSASAddress, en.bSASAddress, 8);
            sas_address_text(p.szSASAddress, d->bSASAddress);
            p.HotPlug = model_in(hba->Data.Model, 3, 13) ? 2 : 1;
            p.Placement = 1;
            p.bDrvType = 1;
            p.phyDrvMediaType = 1;
            wear_unknown(p);
            p.phyDrvAuthenticationStatus = 1;
        }
        ZTK_SAS_PHYSICAL &p = d->Data;
        // The set's view replaces the status from discovery. The predictive failure and
        // authentication rules then have to be applied again, and the condition follows.
        switch (en.bDriveStatus) {
        case 0:
            p.Status = 2;
            break;
        case 1:
            p.Status = 2;
            l.RebuildingDisk = p.Index;
            // RebuildingDisk ends up as the last drive that reports a rebuild, while this keeps
            // the first. With drives 4 and 6 rebuilding, the rebuild status below changes it from
            // 6 to 4.
            if (firstRebuilding == 0xFFFFFFFFu)
                firstRebuilding = p.Index;
            break;
        case 2:
            p.Status = 5;
            break;
        case 3:
            p.Status = 3;
            break;
        default:
            p.Status = 1;
        }
        FinishPhyDrvStatus(d);
        SetPhyDrvCondition(d);
        if (en.bDriveUsage == 1) {
            p.MemberLogDrv = 2;
            InsertItemInList(&l.DiskIds, SAS_MAX_DRV_LIST, p.Index);
        } else if (en.bDriveUsage == 2) {
            p.MemberLogDrv = 3;
            InsertItemInList(&l.SpareIds, SAS_MAX_DRV_LIST, p.Index);
        } else {
            p.MemberLogDrv = 4;
            InsertItemInList(&l.DiskIds, SAS_MAX_DRV_LIST, p.Index);
        }
        // Being named by a set counts as seen, so the sweep leaves the drive alone even if it did
        // not answer itself.
        d->Status = 1;
    }
    switch (cfg->bStatus) {
    case 0:
        l.Status = 2, l.Condition = 2;
        break;
    case 1:
        l.Status = 3, l.Condition = 3;
        break;
    case 2:
        l.Status = 4, l.Condition = 3;
        // The information byte is taken as the percentage in this state; in the others it stays at
        // 0xFF.
        l.RebuildingPercent = cfg->bInformation;
        if (firstRebuilding != 0xFFFFFFFFu)
            l.RebuildingDisk = firstRebuilding;
        break;
    case 3:
        l.Status = 5, l.Condition = 4;
        break;
    case 4:
        l.Status = 6, l.Condition = 4;
        break;
    default:
        l.Status = 1, l.Condition = 1;
    }
}

namespace {

void box_pass(SAS_LL_HBA *hba)
{
    // The next node is read first, since the current one may be freed.
    SAS_LL_BOX *b = hba->pBoxHead;
    while (b) {
        SAS_LL_BOX *next = b->pNext;
        ZTK_STORAGE_SYSTEM &s = b->SsBox.RegStorSys;
        if (b->Status != 1) {
            // A lost array is kept for one more refresh as disconnected with a trap pending, so
            // the loss can be reported. If it is still missing next time the connection status is
            // no longer 3 and it is removed. Other boxes go at once.
            if (s.ztkSSboxTargetBasedManagement == 3 && s.ztkSSboxConnectionStatus == 3) {
                s.ztkSSboxConnectionStatus = 4;
                s.ztkSSboxCondition = 4;
                b->isTrapPending = 1;
            } else if (RemoveBox(&hba->pBoxHead, b)) {
                SasFreeMemory(b);
            }
        }
        b = next;
    }
}

} // namespace

void CreateSasLogDrvList(SAS_LL_HBA *hba)
{
    // Membership is worked out anew. Drives that no set claims below keep the 4.
    for (SAS_LL_PHYDRV *d = hba->pPhyDrvHead; d; d = d->pNext)
        d->Data.MemberLogDrv = 4;
    CSMI_SAS_RAID_INFO_BUFFER info;
    memset(&info, 0, sizeof info);
    void *mem = nullptr;
    size_t size = 0;
    if (CsmiSasGetRaidInfo(hba->hHBA, &info) == 0) {
        // At most 255 drive entries fit the one-byte drive count.
        uint32_t per = info.uMaxDrivesPerSet < 255 ? info.uMaxDrivesPerSet : 255;
        size = csmi_raid_config_size(per);
        if (SasGetMemory(size, &mem) != 0)
            mem = nullptr;
    }
    if (mem) {
        auto *cfg = static_cast<CSMI_SAS_RAID_CONFIG_BUFFER *>(mem);
        uint32_t answered = 0;
        // Set numbers may have gaps, so the loop counts the sets that answered and tries up to
        // number 253. That makes 254 the highest Index, which still fits the byte that FindLogDrv
        // compares.
        for (uint32_t i = 0; i <= 253 && answered < info.uNumRaidSets; i++) {
            SAS_LL_LOGDRV *ld = FindLogDrv(hba->pLogDrvHead, i + 1);
            memset(cfg, 0, size < 192 ? size : 192);
            cfg->uRaidSetIndex = i;
            if (CsmiSasGetRaidConfig(hba->hHBA, cfg, size) != 0) {
                // No set answers under this number any more, so its logical drive goes. The gap
                // does not count as an answer.
                if (ld && RemoveLogDrv(&hba->pLogDrvHead, ld))
                    SasFreeMemory(ld);
                continue;
            }
            answered++;
            if (!ld) {
                ld = alloc_node<SAS_LL_LOGDRV>();
                // Stops the loop but not the method: the sweep and the buffer release below still
                // run.
                if (!ld)
                    break;
                ld->Data.HbaIndex = hba->Data.Index;
                ld->Data.Index = i + 1;
                hba->pLogDrvHead = InsertLogDrv(hba->pLogDrvHead, ld);
            }
            UpdateLogDrvData(hba, ld, cfg, size);
        }
        // Drives with Status 0 were neither found by discovery nor named by a set. This has to
        // follow the RAID sets, because they mark drives and settle the membership that decides
        // whether a node may be freed.
        SAS_LL_PHYDRV *d = hba->pPhyDrvHead;
        while (d) {
            SAS_LL_PHYDRV *next = d->pNext;
            if (d->Status == 0) {
                if (d->Data.MemberLogDrv == 4)
                    TestAndRemoveDrive(hba, d);
                else if (RemovePhyDrv(&hba->pPhyDrvHead, d))
                    SasFreeMemory(d);
            }
            d = next;
        }
        SasGetLogicalDriveMapping(hba);
        SasFreeMemory(mem);
    }
    // Vanished boxes go first, so that the location texts are built from boxes that still exist.
    box_pass(hba);
    UpdatePhyDrvLocationInfo(hba);
}

namespace {

// Four revision numbers in FMT, cut to the field.
void format_version(char *dest, size_t size, const char *fmt, unsigned a, unsigned b, unsigned c, unsigned d)
    __attribute__((format(printf, 3, 0)));
void format_version(char *dest, size_t size, const char *fmt, unsigned a, unsigned b, unsigned c, unsigned d)
{
    char text[64];
    snprintf(text, sizeof text, fmt, a, b, c, d);
    CopyField(dest, size, text, strlen(text));
}

} // namespace

// ---- Adapter refresh ------------------------------------------------------------------------

int UpdateHba(SAS_LL_HBA *hba)
{
    ZTK_SAS_HBA &h = hba->Data;
    // 1 is unknown and stays if the adapter does not answer.
    h.Condition = 1;
    h.Status = 1;
    CSMI_SAS_CNTLR_CONFIG_BUFFER cfg;
    memset(&cfg, 0, sizeof cfg);
    if (CsmiSasGetControllerConfig(hba->hHBA, &cfg) == 0) {
        const CSMI_SAS_CNTLR_CONFIG &c = cfg.Configuration;
        h.boardID = c.uBoardID;
        h.Model = SasModelFromBoardId(c.uBoardID);
        format_version(h.FirmwareVersion, sizeof h.FirmwareVersion, "%u.%u.%u.%u", c.usMajorRevision,
                       c.usMinorRevision, c.usBuildRevision, c.usReleaseRevision);
        format_version(h.BIOSVersion, sizeof h.BIOSVersion, "%u.%u.%u.%u", c.usBIOSMajorRevision,
                       c.usBIOSMinorRevision, c.usBIOSBuildRevision, c.usBIOSReleaseRevision);
        CopyField(h.SerialNumber, sizeof h.SerialNumber, c.szSerialNumber, sizeof c.szSerialNumber);
        GetHBASlot(hba, &c);
        h.bus = c.BusAddress.PciAddress.bBusNumber;
        h.dev = c.BusAddress.PciAddress.bDeviceNumber;
        h.func = c.BusAddress.PciAddress.bFunctionNumber;
        CSMI_SAS_CNTLR_STATUS_BUFFER st;
        memset(&st, 0, sizeof st);
        // Controller status 1 becomes good (2) and 2 becomes failed (3); anything else is unknown.
        if (CsmiSasGetControllerStatus(hba->hHBA, &st) == 0)
            h.Status = st.uStatus == 1 ? 2 : st.uStatus == 2 ? 3 : 1;
    }
    // Slot 255 means that no slot is known. The text is copied into drives, boxes and tapes, so it
    // must be ready before discovery.
    if (h.Slot == 255)
        h.HWLocation[0] = '\0';
    else
        snprintf(h.HWLocation, sizeof h.HWLocation, "Slot %d", h.Slot);
    if (h.Status > h.Condition)
        h.Condition = h.Status;
    CSMI_SAS_DRIVER_INFO_BUFFER drv;
    memset(&drv, 0, sizeof drv);
    int rc = CsmiSasGetDriverInfo(hba->hHBA, &drv);
    if (rc == 0) {
        const CSMI_SAS_DRIVER_INFO &i = drv.Information;
        CopyField(h.driverName, sizeof h.driverName, i.szName, sizeof i.szName);
        CopyField(h.driverDesc, sizeof h.driverDesc, i.szDescription, sizeof i.szDescription);
        format_version(h.driverVersion, sizeof h.driverVersion, "%u.%02u.%02u.%02u", i.usMajorRevision,
                       i.usMinorRevision, i.usBuildRevision, i.usReleaseRevision);
    }
    // Clears the seen marks of everything behind the adapter. Discovery sets them again, so this
    // has to come before ProcessPhyInfo; what is still clear afterwards has vanished.
    for (SAS_LL_EXPANDER *x = hba->pExpanderHead; x; x = x->pNext)
        x->Status = 0;
    for (SAS_LL_BOX *b = hba->pBoxHead; b; b = b->pNext)
        b->Explored = b->Status = 0;
    for (SAS_LL_PHYDRV *d = hba->pPhyDrvHead; d; d = d->pNext)
        d->Status = d->BayId = 0;
    for (SAS_LL_TAPE_DRV *t = hba->pTapeDrvHead; t; t = t->pNext) {
        // Tapes are assumed gone until ProcessTapeDriveInfo finds them, so a missing one shows up
        // in the roll-up with condition 4.
        t->DataStatus = 0;
        t->Data.Status = 3;
        t->Data.Condition = 4;
    }
    return rc;
}

void UpdateSasHbaData(SAS_LL_HBA *hba)
{
    ZTK_SAS_HBA &h = hba->Data;
    h.OverallCondition = 1;
    // The order matters: the marks are cleared, discovery sets them, and the RAID step judges by
    // them. The roll-up then reads the final conditions.
    UpdateHba(hba);
    ProcessPhyInfo(hba);
    CreateSasLogDrvList(hba);
    // Moves the overall condition up but not down, so the worst value seen remains.
    auto raise = [&](BYTE c) {
        if (c > h.OverallCondition)
            h.OverallCondition = c;
    };
    for (SAS_LL_PHYDRV *d = hba->pPhyDrvHead; d; d = d->pNext) {
        const ZTK_SAS_PHYSICAL &p = d->Data;
        // Unassigned drives count with any condition, whereas data members of a logical drive
        // count here just with condition 3.
        if (p.MemberLogDrv == 4 || p.Condition == 3)
            raise(p.Condition);
        else if (p.MemberLogDrv == 3)
            p.Condition == 4 ? (void)(h.OverallCondition = 3) : raise(p.Condition);
    }
    for (SAS_LL_TAPE_DRV *t = hba->pTapeDrvHead; t; t = t->pNext)
        raise(t->Data.Condition);
    raise(h.Condition);
}

// ---- Entry points -------------------------------------------------------------------------------

// The HBA list from the adapter enumeration: nodes of adapters already listed
// keep their handle, new ones get a node; the rest are freed.
LONG CreateSasHbaList(SAS_LL_HEAD *pSasList, int sasHostCount)
{
    // Nodes move one by one from the old list to the new one, so whatever remains on the old list
    // is no longer present.
    SAS_LL_HBA *old = pSasList->pHead;
    SAS_LL_HBA *fresh = nullptr;
    LONG result = 0;
    SAS_HANDLE cur = nullptr;
    for (;;) {
        SAS_HANDLE next;
        int index;
        int rc = SasGetNextHba(cur, &next, &index, sasHostCount);
        if (!next) {
            if (rc != 0)
                result = -1;
            break;
        }
        // A known adapter keeps its node with all its lists and its open handle, so the handle
        // just opened for it is closed.
        SAS_LL_HBA *node = RemoveHbaByIndex(&old, (uint32_t)index);
        if (node) {
            CloseSasHandle(next);
        } else {
            node = alloc_node<SAS_LL_HBA>();
            if (!node) {
                CloseSasHandle(next);
                result = -1;
                break;
            }
            node->hHBA = next;
            node->Data.Index = (uint32_t)index;
        }
        node->ulHbaDisableFlags = pSasList->ulDisableFlags;
        fresh = InsertHba(fresh, node);
        cur = next;
    }
    // Adapters that the enumeration did not return are released with everything behind them. This
    // also covers those not reached when it ended early.
    while (old) {
        SAS_LL_HBA *n = old->pNext;
        FreeHbaData(old);
        old = n;
    }
    pSasList->pHead = fresh;
    return result;
}

LONG CreateSasLists(SAS_LL_HEAD *pSasList, int sasHostCount)
{
    // Fills in version 9.0.0 unless the caller has set one. The adapter nodes are empty after this
    // call; drives and boxes appear with the first UpdateSasData.
    if (pSasList->bCommonCodeMajorVersion == 0 && pSasList->bCommonCodeMinorVersion == 0) {
        pSasList->bCommonCodeMajorVersion = 9;
        pSasList->bCommonCodeMinorVersion = 0;
        pSasList->bCommonCodePassNumber = 0;
    }
    return CreateSasHbaList(pSasList, sasHostCount);
}

LONG UpdateSasData(SAS_LL_HEAD *pSasList)
{
    BYTE worst = 1;
    for (SAS_LL_HBA *h = pSasList->pHead; h; h = h->pNext) {
        UpdateSasHbaData(h);
        // Copied after the refresh, so a new adapter sees a poll time of 0 the first time and
        // reads all wear data at once. The new values take effect at the next refresh.
        h->bAgentStart = pSasList->bAgentStart;
        h->ulPollTime = pSasList->PollTime;
        if (h->Data.OverallCondition > worst)
            worst = h->Data.OverallCondition;
    }
    pSasList->bOverallCondition = worst;
    // Set once the first pass is over. The adapters receive it at the end of the following
    // refresh.
    pSasList->bAgentStart = 1;
    return 0;
}
