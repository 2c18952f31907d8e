/*
 * Builds and refreshes a model of the SAS controllers: one record per controller, each with linked
 * lists of enclosures and drives. A refresh clears the seen marks, reads the controller, then its
 * enclosures, then the drives named in the enclosures' slot lists, and marks what it meets. Drives
 * left unmarked have gone: they first turn to an absent status and may be removed on a later
 * refresh. Last, the drives' conditions are rolled up into the controller's. The steps depend on
 * this order, and the controller array must be created before the first refresh.
 */
#include "sas_lists.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pci_vmw.h"
#include "storelib_binding.h"
#include "vesk_util.h"

SAS_HEAD gSasList = {0, nullptr};

namespace {

// The enclosure list is asked for with this much first, to learn its size.
const uint32_t kEnclHeadAsk = 40;
// Largest enclosure list taken in.
const uint32_t kEnclListMax = 1 << 20;

// Source fields have a fixed width and need not end in a null, so at most width - 1 bytes are
// taken and a null is added: a 32-byte field copied to a 32-byte text keeps 31. The width must be
// at least 1.
void copy_text(char *dst, size_t width, const char *src, size_t len)
{
    size_t n = len < width - 1 ? len : width - 1;
    memcpy(dst, src, n);
    dst[n] = '\0';
    dst[strnlen(dst, n)] = '\0';
}

void GetHBASlot(SASHBA *hba)
{
    int slot = 0;
    getPCISlotNum((int)hba->busNumber, hba->deviceNumber, hba->functionNumber, &slot);
    // The slot is narrowed to one byte, so -1 becomes 255, the value that leaves the location text
    // empty.
    hba->Slot = (uint8_t)slot;
    if (hba->Slot == 255)
        hba->HWLocation[0] = '\0';
    else
        snprintf(hba->HWLocation, sizeof hba->HWLocation, "Slot %d", hba->Slot);
}

// The pass's marks: no enclosure explored yet, no drive seen in a slot yet.
void ClearBoxExplored(SASHBA *hba)
{
    for (STORBOX *b = hba->pStorBox; b; b = b->pNext)
        b->DataStatus = 0;
}

void ClearPhyDrvStatus(SASHBA *hba)
{
    for (PHYDRV *d = hba->pPhyDrv; d; d = d->pNext) {
        d->DataStatus = 0;
        d->slotNumber = 0;
    }
}

void GetHBAInfo(int n, SASHBA *hba)
{
    // Static storage survives between calls, so it is cleared on each one, and two calls must not
    // overlap.
    static MR_CTRL_INFO ci;
    MR_DRV_DRIVER_VERSION dv;
    MR_DRV_PCI_INFORMATION pci;
    memset(&ci, 0, sizeof ci);
    memset(&dv, 0, sizeof dv);
    memset(&pci, 0, sizeof pci);
    GetCtrlInfoFunc(&ci, n);
    GetDriverVersion(&dv, n);
    GetPCIInfo(&pci, n);
    hba->Index = (uint32_t)n;
    // OverallCondition has to start again at 2 on each pass, because RollUp only raises it.
    hba->Status = hba->Condition = hba->OverallCondition = 2;
    hba->busNumber = pci.busNumber;
    hba->deviceNumber = pci.deviceNumber;
    hba->functionNumber = pci.functionNumber;
    GetHBASlot(hba);
    copy_text(hba->driverName, sizeof hba->driverName, dv.driverName, sizeof dv.driverName);
    copy_text(hba->driverVersion, sizeof hba->driverVersion, dv.driverVersion, sizeof dv.driverVersion);
    copy_text(hba->serialNo, sizeof hba->serialNo, ci.serialNo, sizeof ci.serialNo);
    copy_text(hba->productName, sizeof hba->productName, ci.productName, sizeof ci.productName);
    copy_text(hba->FWpackageVersion, sizeof hba->FWpackageVersion, ci.packageVersion, sizeof ci.packageVersion);
    copy_text(hba->BiosVersion, sizeof hba->BiosVersion, ci.image0Version, sizeof ci.image0Version);
    hba->supportEnclEnumeration = (ci.adapterOperations & CI_SUPPORT_ENCL_ENUMERATION) ? 1 : 0;
    hba->Model = ci.pci.subVendorId == 0x1590 && ci.pci.subDevId == 0x022C ? 14 : 2;
    hba->driveCount = ci.pdDiskPresentCount;
    ClearBoxExplored(hba);
    ClearPhyDrvStatus(hba);
}

STORBOX *new_box(uint32_t slots)
{
    // The structure already contains one pdIdList entry, so room for slots more gives indexes 0 to
    // slots. With 24 slots that is 25 entries.
    size_t size = sizeof(STORBOX) + sizeof(uint16_t) * slots; // pdIdList holds slots + 1
    auto *b = static_cast<STORBOX *>(calloc(1, size));
    return b;
}

// Asks for the list twice, first into a small buffer to learn its full size and then in full. The
// records are created on the first pass that finds usable entries; later passes only refresh them.
void GetStorBoxInfo(int n, SASHBA *hba)
{
    struct {
        MR_ENCL_LIST_EXT head;
        uint8_t first[kEnclHeadAsk - sizeof(MR_ENCL_LIST_EXT)];
    } ask = {};
    GetEnclListExt(&ask, n, sizeof ask);
    uint32_t count = ask.head.count;
    uint32_t total = ask.head.totalSize;
    // The zeroed buffer gives a count of 0 if the request wrote nothing. A total above 1 MiB, or
    // too small for the list's own head, is also refused.
    if (count == 0 || total < sizeof(MR_ENCL_LIST_EXT) || total > kEnclListMax)
        return;
    auto *list = static_cast<uint8_t *>(calloc(1, total));
    if (!list)
        return;
    GetEnclListExt(list, n, total);
    MR_SAS_CONNECTORS conn;
    GetSASConnectorFunc(&conn, n);
    uint32_t conn_count = conn.count;
    const uint32_t conn_room = sizeof conn.connectors / sizeof conn.connectors[0];
    if (conn_count > conn_room)
        conn_count = conn_room;

    // The entry at AT as the list lays it out, checked against the buffer;
    // null when it does not fit.
    auto entry_at = [&](size_t at) -> const MR_ENCL_INFO_EXT * {
        // The fixed part must lie inside the buffer before slotCount can be read from it. The
        // entry's stated size must then cover slotCount + 1 ids, which also makes every step to
        // the next entry move forward.
        if (at + offsetof(MR_ENCL_INFO_EXT, pdIdList) > total)
            return nullptr;
        const auto *e = reinterpret_cast<const MR_ENCL_INFO_EXT *>(list + at);
        size_t need = offsetof(MR_ENCL_INFO_EXT, pdIdList) + sizeof e->pdIdList[0] * (e->slotCount + 1u);
        return e->sizeOfThisEnclInfo >= need && at + e->sizeOfThisEnclInfo <= total ? e : nullptr;
    };
    if (!hba->pStorBox) {
        STORBOX **tail = &hba->pStorBox;
        size_t at = sizeof(MR_ENCL_LIST_EXT);
        for (uint32_t i = 0; i < count; i++) {
            const MR_ENCL_INFO_EXT *e = entry_at(at);
            if (!e)
                break;
            if (STORBOX *b = new_box(e->slotCount)) {
                *tail = b;
                tail = &b->pNext;
            }
            at += e->sizeOfThisEnclInfo;
        }
        if (!hba->pStorBox) {
            free(list);
            return;
        }
    }
    size_t at = sizeof(MR_ENCL_LIST_EXT);
    STORBOX *by_position = hba->pStorBox;
    for (uint32_t i = 0; i < count; i++) {
        const MR_ENCL_INFO_EXT *e = entry_at(at);
        if (!e)
            break;
        uint16_t id = e->deviceId;
        uint32_t slots = e->slotCount;
        STORBOX *b = nullptr;
        // A boxCount of 0 means the records have no identity yet, so they are taken in list order.
        // Afterwards a record is found by its device id, whatever the order of the list.
        if (hba->boxCount == 0) {
            b = by_position;
            if (!b)
                break;
            by_position = b->pNext;
            b->Index = i;
            b->deviceId = id;
            b->slotCount = slots;
        } else {
            for (b = hba->pStorBox; b && b->deviceId != id; b = b->pNext) {
            }
            if (!b)
                break;
        }
        b->pdCount = e->pdCount;
        b->enclConnectorIndex = e->enclConnectorIndex;
        b->Position = {hba->Index, b->enclConnectorIndex};
        // An index outside the connector table leaves portName as it was.
        if (b->enclConnectorIndex < conn_count) {
            const MR_SAS_CONNECTOR &c = conn.connectors[b->enclConnectorIndex];
            copy_text(b->portName, sizeof b->portName, c.name, sizeof c.name);
        }
        uint32_t keep = b->slotCount < slots ? b->slotCount : slots; // the record's room
        for (uint32_t s = 0; s <= keep; s++)
            b->pdIdList[s] = e->pdIdList[s];
        b->DataStatus = 1;
        at += e->sizeOfThisEnclInfo;
    }
    if (hba->boxCount == 0)
        hba->boxCount = count;
    free(list);
}

void inquiry_text(char *out, size_t width, const char *src, size_t len)
{
    char buf[64] = "";
    // len must be below 64, leaving room in buf for the null.
    memcpy(buf, src, len);
    buf[len] = '\0';
    getStr(buf, (int)len);
    vesk_strlcpy(out, buf, width);
}

void UpdatePhyDrvData(PHYDRV *d, const STORBOX *box, const MR_PD_ADDRESS &ent, int n)
{
    MR_PD_INFO pi;
    GetPDInfo(&pi, ent.deviceId, n);
    d->HbaIndex = (uint32_t)n;
    d->deviceId = ent.deviceId;
    d->enclDeviceId = ent.enclDeviceId;
    d->slotNumber = ent.slotNumber;
    vesk_strlcpy(d->portName, box->portName, sizeof d->portName);
    snprintf(d->drvLocationStr, sizeof d->drvLocationStr, "%s Bay %d", d->portName, d->slotNumber);
    FormatSASAddr(ent.sasAddr[0], d->sasAddress, sizeof d->sasAddress);
    // An unknown reading keeps the previous temperature.
    if (pi.temperature != PI_TEMPERATURE_UNKNOWN)
        d->currTemperature = pi.temperature;
    const MR_PD_INQUIRY_DATA &inq = pi.inquiryData;
    char vendor[16], product[24];
    inquiry_text(vendor, sizeof vendor, inq.vendorId, sizeof inq.vendorId);
    inquiry_text(product, sizeof product, inq.productId, sizeof inq.productId);
    inquiry_text(d->serialnum, sizeof d->serialnum, inq.serialNo, sizeof inq.serialNo);
    if (vendor[0] || product[0])
        snprintf(d->model, sizeof d->model, "%s %s", vendor, product);
    else
        d->model[0] = '\0';
    copy_text(d->fwrev, sizeof d->fwrev, inq.productRevision, sizeof inq.productRevision);
    d->driveType = (uint8_t)(pi.interfaceType >> 12 & 0xF);
    // Bytes are shifted down to MiB, and the 64-bit cast widens the product before it can overflow
    // 32 bits. A block size of 512 times 2097152 blocks gives 1024.
    d->driveSize = (uint32_t)(((uint64_t)pi.userDataBlockSize * pi.rawSize) >> 20);
    bool ssd = pi.mediaType != 0;
    d->mediaType = ssd ? 3 : 2;
    d->RotationalSpeed = ssd ? 5 : 1;
    // Membership in a logical drive gives 2 and none gives 4; either spare flag then overrides
    // both with 3.
    d->MemberLogDrv = GetLDOfPD(n, d->deviceId) > 0 ? 2 : 4;
    if (pi.properties & (PI_PROP_COMMISSIONED_SPARE | PI_PROP_EMERGENCY_SPARE))
        d->MemberLogDrv = 3;
    d->HotPlug = 2;
    d->UsedReallocs = 0;
    d->SSDWearStatus = 1;
    d->PowerOnHours = d->SSDPercentEnduranceUsed = d->SSDEstHoursRemaining = 0xFFFFFFFFu;
    d->AuthenticationStatus = 1;
    d->VoskCarrierAppFWVersion = d->VoskCarrierBootldrFwVersion = 0;
    // Resetting to OK on each pass is what brings a returned drive back from an absent status. The
    // missing model is tested first, so a drive with neither model nor size is SAS_PD_NO_MODEL.
    d->Status = SAS_PD_OK;
    if (!d->model[0])
        d->Status = SAS_PD_NO_MODEL;
    else if (d->driveSize == 0)
        d->Status = SAS_PD_NO_SIZE;
    SetPhyDrvCondition(d);
}

void InsertPhyDrv(SASHBA *hba, PHYDRV *d)
{
    if (!hba->pPhyDrv || hba->pPhyDrv->Index >= d->Index) {
        d->pNext = hba->pPhyDrv;
        hba->pPhyDrv = d;
        return;
    }
    PHYDRV *p = hba->pPhyDrv;
    while (p->pNext && p->pNext->Index < d->Index)
        p = p->pNext;
    d->pNext = p->pNext;
    p->pNext = d;
}

// Matches on the enclosure and device ids; the slot plays no part, so a drive that shows the same
// ids in another slot keeps its record and Index.
PHYDRV *FindPhyDrvBySlot(SASHBA *hba, uint16_t encl, uint16_t dev)
{
    for (PHYDRV *d = hba->pPhyDrv; d; d = d->pNext)
        if (d->enclDeviceId == encl && d->deviceId == dev)
            return d;
    return nullptr;
}

void GetDisksInfo(int n, SASHBA *hba)
{
    // With no drives present nothing gets marked, and UpdatePhyDrvList then treats every recorded
    // drive as gone.
    if (hba->driveCount == 0)
        return;
    static MR_PD_LIST pd_list;
    if (GetPDListFunc(&pd_list, sizeof pd_list, n) != SL_SUCCESS)
        return;
    for (STORBOX *b = hba->pStorBox; b; b = b->pNext) {
        if (b->pdCount == 0 || b->slotCount == 0)
            continue;
        // Bays are numbered from 1; entry 0 of pdIdList is passed over.
        for (uint32_t s = 1; s <= b->slotCount; s++) {
            uint16_t id = b->pdIdList[s];
            if (id == EI_EMPTY_SLOT)
                continue;
            int e = FindPdinList(&pd_list, b->deviceId, id);
            if (e < 0)
                continue; // no drive-list entry: not a drive of this enclosure
            const MR_PD_ADDRESS &ent = pd_list.addr[e];
            PHYDRV *d = FindPhyDrvBySlot(hba, ent.enclDeviceId, ent.deviceId);
            if (!d) {
                d = static_cast<PHYDRV *>(calloc(1, sizeof(PHYDRV)));
                if (!d)
                    continue;
                // Indexes start at 1 and are not reused after a drive is removed, so an Index in
                // the drive table does not pass to another drive.
                d->Index = ++hba->NextIndex;
                d->Status = SAS_PD_OK;
                d->Condition = 2;
                d->Position = {b->enclConnectorIndex, s};
                InsertPhyDrv(hba, d);
            }
            UpdatePhyDrvData(d, b, ent, n);
            d->DataStatus = 1;
        }
    }
}

// Handles a drive not met in this pass. A present status moves to its absent twin, for example 2
// to 6, which gives condition 4. If the drive is still missing on the next pass, 6 falls to the
// default branch: a non-member is unlinked and freed, while a member or spare stays listed.
void TestAndRemoveDrive(SASHBA *hba, PHYDRV *d)
{
    switch (d->Status) {
    case 0:
    case 1:
        break;
    case 2: d->Status = 6; break;
    case 3: d->Status = 7; break;
    case 4: d->Status = 8; break;
    case 5: d->Status = 9; break;
    case 10: d->Status = 11; break;
    case 12: d->Status = 13; break;
    default:
        if (d->MemberLogDrv == 4) {
            PHYDRV **pp = &hba->pPhyDrv;
            while (*pp && *pp != d)
                pp = &(*pp)->pNext;
            if (*pp)
                *pp = d->pNext;
            free(d);
        }
        return;
    }
    SetPhyDrvCondition(d);
    d->DataStatus = 1;
}

void UpdatePhyDrvList(SASHBA *hba)
{
    for (PHYDRV *d = hba->pPhyDrv, *next; d; d = next) {
        // Read before the call, because the drive may be freed in it.
        next = d->pNext;
        if (d->DataStatus == 0)
            TestAndRemoveDrive(hba, d);
    }
}

// The controller's condition from its drives: the worst of non-members,
// drives at 3 and spares (a failed spare counts as degraded), so a spare seen
// later never lowers what an earlier drive raised.
void RollUp(SASHBA *hba)
{
    for (PHYDRV *d = hba->pPhyDrv; d; d = d->pNext) {
        uint8_t c = d->Condition;
        if (d->MemberLogDrv == 3 && c == 4)
            c = 3;
        else if (d->MemberLogDrv != 4 && d->MemberLogDrv != 3 && c != 3)
            continue;
        if (c > hba->OverallCondition)
            hba->OverallCondition = c;
    }
}

} // namespace

int FindPdinList(const void *pd_list, uint16_t encl, uint16_t d)
{
    const auto *list = static_cast<const MR_PD_LIST *>(pd_list);
    uint32_t count = list->count;
    // The reported count is capped at the array's room.
    const uint32_t room = sizeof list->addr / sizeof list->addr[0];
    if (count > room)
        count = room;
    for (uint32_t i = 0; i < count; i++) {
        const MR_PD_ADDRESS &e = list->addr[i];
        if (e.deviceId == d && e.enclDeviceId == encl && e.deviceId != e.enclDeviceId)
            return (int)i;
    }
    return -1;
}

// Translates a status into a condition: OK is 2, worn (10) is 3, a missing model or size and the
// absent forms are 4, and a status outside the listed ones is 1.
void SetPhyDrvCondition(PHYDRV *d)
{
    switch (d->Status) {
    case 2: d->Condition = 2; break;
    case 3: case 10: case 12: d->Condition = 3; break;
    case 4: case 5: case 6: case 7: case 8: case 9: case 11: case 13: d->Condition = 4; break;
    default: d->Condition = 1; break;
    }
}

// Fills an empty list only; one that already has records is left alone. If the allocation fails,
// count stays 0, so loops over the list do nothing.
void CreateSasLists(SAS_HEAD *list, uint32_t count)
{
    if (!list || count == 0 || list->count || list->pHead)
        return;
    list->pHead = static_cast<SASHBA *>(calloc(count, sizeof(SASHBA)));
    list->count = list->pHead ? count : 0;
}

void UpdateSasData(SAS_HEAD *list)
{
    if (!list || !list->pHead)
        return;
    for (uint32_t n = 0; n < list->count; n++) {
        SASHBA *hba = &list->pHead[n];
        GetHBAInfo((int)n, hba);
        GetStorBoxInfo((int)n, hba);
        GetDisksInfo((int)n, hba);
        UpdatePhyDrvList(hba);
        RollUp(hba);
    }
}

void FreeSasLists(SAS_HEAD *list)
{
    if (!list || !list->pHead)
        return;
    for (uint32_t n = 0; n < list->count; n++) {
        for (STORBOX *b = list->pHead[n].pStorBox, *nb; b; b = nb) {
            nb = b->pNext;
            free(b);
        }
        for (PHYDRV *d = list->pHead[n].pPhyDrv, *nd; d; d = nd) {
            nd = d->pNext;
            free(d);
        }
    }
    free(list->pHead);
    list->pHead = nullptr;
    list->count = 0;
}
