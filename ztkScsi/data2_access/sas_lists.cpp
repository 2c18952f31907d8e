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

void copy_text(char *dst, size_t width, const uint8_t *src, size_t len)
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
    static uint8_t ci[MR_CTRL_INFO_SIZE];
    uint8_t dv[MR_DRV_DRIVER_VERSION_SIZE], pci[MR_DRV_PCI_INFORMATION_SIZE];
    memset(ci, 0, sizeof ci);
    memset(dv, 0, sizeof dv);
    memset(pci, 0, sizeof pci);
    GetCtrlInfoFunc(ci, n);
    GetDriverVersion(dv, n);
    GetPCIInfo(pci, n);
    hba->Index = (uint32_t)n;
    hba->Status = hba->Condition = hba->OverallCondition = 2;
    hba->busNumber = (uint32_t)sl_get(pci, PCI_BUS, 4);
    hba->deviceNumber = (uint8_t)sl_get(pci, PCI_DEVICE, 1);
    hba->functionNumber = (uint8_t)sl_get(pci, PCI_FUNCTION, 1);
    GetHBASlot(hba);
    copy_text(hba->driverName, sizeof hba->driverName, dv + DV_DRIVER_NAME, DV_DRIVER_NAME_LEN);
    copy_text(hba->driverVersion, sizeof hba->driverVersion, dv + DV_DRIVER_VERSION, DV_DRIVER_VERSION_LEN);
    copy_text(hba->serialNo, sizeof hba->serialNo, ci + CI_SERIAL_NO, CI_SERIAL_NO_LEN);
    copy_text(hba->productName, sizeof hba->productName, ci + CI_PRODUCT_NAME, CI_PRODUCT_NAME_LEN);
    copy_text(hba->FWpackageVersion, sizeof hba->FWpackageVersion, ci + CI_PACKAGE_VERSION, CI_PACKAGE_VERSION_LEN);
    copy_text(hba->BiosVersion, sizeof hba->BiosVersion, ci + CI_IMAGE0_VERSION, CI_IMAGE0_VERSION_LEN);
    hba->supportEnclEnumeration = (sl_get(ci, CI_ADAPTER_OPERATIONS, 4) & CI_SUPPORT_ENCL_ENUMERATION) ? 1 : 0;
    hba->Model = sl_get(ci, CI_SUB_VENDOR_ID, 2) == 0x1590 && sl_get(ci, CI_SUB_DEV_ID, 2) == 0x022C ? 14 : 2;
    hba->driveCount = (uint32_t)sl_get(ci, CI_PD_DISK_PRESENT, 2);
    ClearBoxExplored(hba);
    ClearPhyDrvStatus(hba);
}

STORBOX *new_box(uint32_t slots)
{
    size_t size = sizeof(STORBOX) + sizeof(uint16_t) * slots; // pdIdList holds slots + 1
    auto *b = static_cast<STORBOX *>(calloc(1, size));
    return b;
}

void GetStorBoxInfo(int n, SASHBA *hba)
{
    uint8_t head[kEnclHeadAsk] = {};
    GetEnclListExt(head, n, sizeof head);
    uint32_t count = (uint32_t)sl_get(head, EL_COUNT, 4);
    uint32_t total = (uint32_t)sl_get(head, EL_TOTAL_SIZE, 4);
    if (count == 0 || total < MR_ENCL_LIST_HEAD || total > kEnclListMax)
        return;
    auto *list = static_cast<uint8_t *>(calloc(1, total));
    if (!list)
        return;
    GetEnclListExt(list, n, total);
    uint8_t conn[MR_SAS_CONNECTORS_SIZE];
    GetSASConnectorFunc(conn, n);
    uint32_t conn_count = (uint32_t)sl_get(conn, SC_COUNT, 4);
    if (conn_count > MR_SAS_CONNECTORS_MAX)
        conn_count = MR_SAS_CONNECTORS_MAX;

    // Each entry as the list lays it out, checked against the buffer.
    auto entry_ok = [&](size_t at, uint32_t *len, uint32_t *slots) {
        if (at + MR_ENCL_INFO_PDLIST > total)
            return false;
        *len = (uint32_t)sl_get(list, at + EI_SIZE, 4);
        *slots = (uint32_t)sl_get(list, at + EI_SLOT_COUNT, 2);
        return *len >= MR_ENCL_INFO_PDLIST + 2 * (*slots + 1) && at + *len <= total;
    };
    if (!hba->pStorBox) {
        STORBOX **tail = &hba->pStorBox;
        size_t at = MR_ENCL_LIST_HEAD;
        for (uint32_t i = 0; i < count; i++) {
            uint32_t len, slots;
            if (!entry_ok(at, &len, &slots))
                break;
            if (STORBOX *b = new_box(slots)) {
                *tail = b;
                tail = &b->pNext;
            }
            at += len;
        }
        if (!hba->pStorBox) {
            free(list);
            return;
        }
    }
    size_t at = MR_ENCL_LIST_HEAD;
    STORBOX *by_position = hba->pStorBox;
    for (uint32_t i = 0; i < count; i++) {
        uint32_t len, slots;
        if (!entry_ok(at, &len, &slots))
            break;
        const uint8_t *e = list + at;
        uint16_t id = (uint16_t)sl_get(e, EI_DEVICE_ID, 2);
        STORBOX *b = nullptr;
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
        b->pdCount = (uint16_t)sl_get(e, EI_PD_COUNT, 2);
        b->enclConnectorIndex = (uint8_t)sl_get(e, EI_CONNECTOR, 1);
        b->Position = {hba->Index, b->enclConnectorIndex};
        if (b->enclConnectorIndex < conn_count)
            copy_text(b->portName, sizeof b->portName,
                      conn + SC_FIRST + b->enclConnectorIndex * MR_SAS_CONNECTOR_SIZE + SC_NAME, SC_NAME_LEN);
        uint32_t keep = b->slotCount < slots ? b->slotCount : slots; // the record's room
        for (uint32_t s = 0; s <= keep; s++)
            b->pdIdList[s] = (uint16_t)sl_get(e, MR_ENCL_INFO_PDLIST + 2 * s, 2);
        b->DataStatus = 1;
        at += len;
    }
    if (hba->boxCount == 0)
        hba->boxCount = count;
    free(list);
}

void inquiry_text(char *out, size_t width, const uint8_t *src, size_t len)
{
    char buf[64] = "";
    memcpy(buf, src, len);
    buf[len] = '\0';
    getStr(buf, (int)len);
    vesk_strlcpy(out, buf, width);
}

void UpdatePhyDrvData(PHYDRV *d, const STORBOX *box, const uint8_t *pd_list, int e, int n)
{
    uint8_t pi[MR_PD_INFO_SIZE];
    const uint8_t *ent = pd_list + MR_PD_LIST_HEAD + (size_t)e * MR_PD_ADDRESS_SIZE;
    GetPDInfo(pi, (uint16_t)sl_get(ent, PDA_DEVICE_ID, 2), n);
    d->HbaIndex = (uint32_t)n;
    d->deviceId = (uint16_t)sl_get(ent, PDA_DEVICE_ID, 2);
    d->enclDeviceId = (uint16_t)sl_get(ent, PDA_ENCL_DEVICE_ID, 2);
    d->slotNumber = (uint8_t)sl_get(ent, PDA_SLOT, 1);
    vesk_strlcpy(d->portName, box->portName, sizeof d->portName);
    snprintf(d->drvLocationStr, sizeof d->drvLocationStr, "%s Bay %d", d->portName, d->slotNumber);
    FormatSASAddr(sl_get(ent, PDA_SAS_ADDR, 8), d->sasAddress, sizeof d->sasAddress);
    if (pi[PI_TEMPERATURE] != PI_TEMPERATURE_UNKNOWN)
        d->currTemperature = pi[PI_TEMPERATURE];
    char vendor[16], product[24];
    inquiry_text(vendor, sizeof vendor, pi + PI_VENDOR, PI_VENDOR_LEN);
    inquiry_text(product, sizeof product, pi + PI_PRODUCT, PI_PRODUCT_LEN);
    inquiry_text(d->serialnum, sizeof d->serialnum, pi + PI_SERIAL, PI_SERIAL_LEN);
    if (vendor[0] || product[0])
        snprintf(d->model, sizeof d->model, "%s %s", vendor, product);
    else
        d->model[0] = '\0';
    copy_text(d->fwrev, sizeof d->fwrev, pi + PI_REVISION, PI_REVISION_LEN);
    d->driveType = (uint8_t)(sl_get(pi, PI_INTERFACE, 2) >> 12 & 0xF);
    d->driveSize = (uint32_t)((sl_get(pi, PI_BLOCK_SIZE, 2) * sl_get(pi, PI_RAW_SIZE, 8)) >> 20);
    bool ssd = pi[PI_MEDIA_TYPE] != 0;
    d->mediaType = ssd ? 3 : 2;
    d->RotationalSpeed = ssd ? 5 : 1;
    d->MemberLogDrv = GetLDOfPD(n, d->deviceId) > 0 ? 2 : 4;
    if (sl_get(pi, PI_PROPERTIES, 4) & (PI_PROP_COMMISSIONED_SPARE | PI_PROP_EMERGENCY_SPARE))
        d->MemberLogDrv = 3;
    d->HotPlug = 2;
    d->UsedReallocs = 0;
    d->SSDWearStatus = 1;
    d->PowerOnHours = d->SSDPercentEnduranceUsed = d->SSDEstHoursRemaining = 0xFFFFFFFFu;
    d->AuthenticationStatus = 1;
    d->VoskCarrierAppFWVersion = d->VoskCarrierBootldrFwVersion = 0;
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

PHYDRV *FindPhyDrvBySlot(SASHBA *hba, uint16_t encl, uint16_t dev)
{
    for (PHYDRV *d = hba->pPhyDrv; d; d = d->pNext)
        if (d->enclDeviceId == encl && d->deviceId == dev)
            return d;
    return nullptr;
}

void GetDisksInfo(int n, SASHBA *hba)
{
    if (hba->driveCount == 0)
        return;
    static uint8_t pd_list[MR_PD_LIST_VESKD_SIZE];
    if (GetPDListFunc(pd_list, sizeof pd_list, n) != SL_SUCCESS)
        return;
    for (STORBOX *b = hba->pStorBox; b; b = b->pNext) {
        if (b->pdCount == 0 || b->slotCount == 0)
            continue;
        for (uint32_t s = 1; s <= b->slotCount; s++) {
            uint16_t id = b->pdIdList[s];
            if (id == EI_EMPTY_SLOT)
                continue;
            int e = FindPdinList(pd_list, b->deviceId, id);
            if (e < 0)
                continue; // no drive-list entry: not a drive of this enclosure
            const uint8_t *ent = pd_list + MR_PD_LIST_HEAD + (size_t)e * MR_PD_ADDRESS_SIZE;
            PHYDRV *d = FindPhyDrvBySlot(hba, (uint16_t)sl_get(ent, PDA_ENCL_DEVICE_ID, 2),
                                         (uint16_t)sl_get(ent, PDA_DEVICE_ID, 2));
            if (!d) {
                d = static_cast<PHYDRV *>(calloc(1, sizeof(PHYDRV)));
                if (!d)
                    continue;
                d->Index = ++hba->NextIndex;
                d->Status = SAS_PD_OK;
                d->Condition = 2;
                d->Position = {b->enclConnectorIndex, s};
                InsertPhyDrv(hba, d);
            }
            UpdatePhyDrvData(d, b, pd_list, e, n);
            d->DataStatus = 1;
        }
    }
}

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

int FindPdinList(const uint8_t *pd_list, uint16_t encl, uint16_t d)
{
    uint32_t count = (uint32_t)sl_get(pd_list, PDL_COUNT, 4);
    const uint32_t room = (MR_PD_LIST_VESKD_SIZE - MR_PD_LIST_HEAD) / MR_PD_ADDRESS_SIZE;
    if (count > room)
        count = room;
    for (uint32_t i = 0; i < count; i++) {
        const uint8_t *e = pd_list + MR_PD_LIST_HEAD + i * MR_PD_ADDRESS_SIZE;
        uint16_t id = (uint16_t)sl_get(e, PDA_DEVICE_ID, 2), en = (uint16_t)sl_get(e, PDA_ENCL_DEVICE_ID, 2);
        if (id == d && en == encl && id != en)
            return (int)i;
    }
    return -1;
}

void SetPhyDrvCondition(PHYDRV *d)
{
    switch (d->Status) {
    case 2: d->Condition = 2; break;
    case 3: case 10: case 12: d->Condition = 3; break;
    case 4: case 5: case 6: case 7: case 8: case 9: case 11: case 13: d->Condition = 4; break;
    default: d->Condition = 1; break;
    }
}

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
