// SAS topology list: memory, list primitives, box registry, text routines.
#include "saslist.h"
#include "sasioctl.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

// Keeps the nodes of the SAS topology in singly linked lists and supplies their allocation,
// insertion, search, removal and release. The typed functions hand a key, a test or a cleanup step
// to shared templates, so the list handling itself exists once. Boxes have a second home in
// storage_boxes, a process-wide sorted array of pointers into the box nodes; a box is registered
// when it is linked and must be unregistered before its node is freed. The text routines turn
// fixed-size device fields into terminated strings. There is no locking, so callers have to
// serialize access.
STORAGE_LIST storage_boxes;

int SasGetMemory(size_t size, void **out)
{
    *out = calloc(1, size ? size : 1);
    // A request for 0 bytes was raised to 1, because calloc may return null for 0 and that would
    // read as a failure here.
    return *out ? 0 : -1;
}

int SasFreeMemory(void *p)
{
    free(p);
    return 0;
}

namespace {

// Sorted insert: NODE goes before the first node whose key is not smaller.
template <typename N, typename K>
N *insert_sorted(N *head, N *node, K key)
{
    // PP points at the link to change, which is HEAD itself or the pNext of the node before, so an
    // insert at the front needs no special case. With keys 1 and 3, a new 2 stops at the link that
    // leads to 3.
    N **pp = &head;
    while (*pp && key(*pp) < key(node))
        pp = &(*pp)->pNext;
    node->pNext = *pp;
    *pp = node;
    return head;
}

template <typename N>
N *remove_node(N **head, N *node)
{
    for (N **pp = head; *pp; pp = &(*pp)->pNext) {
        if (*pp == node) {
            *pp = node->pNext;
            // The removed node must not lead back into the list; from here on it belongs to the
            // caller.
            node->pNext = nullptr;
            return node;
        }
    }
    return nullptr;
}

template <typename N, typename P>
N *find_node(N *head, P pred)
{
    for (N *n = head; n; n = n->pNext)
        if (pred(n))
            return n;
    return nullptr;
}

template <typename N, typename F>
void free_list(N *head, F each)
{
    while (head) {
        // The link is read first because the node is gone after SasFreeMemory.
        N *next = head->pNext;
        each(head);
        SasFreeMemory(head);
        head = next;
    }
}

bool same_position(const POSITION &a, const POSITION *b)
{
    return b && a.Index == b->Index && a.PhyId == b->PhyId;
}

bool nonzero(const BYTE *addr)
{
    for (int i = 0; i < 8; i++)
        if (addr[i])
            return true;
    return false;
}

} // namespace

SAS_LL_HBA *InsertHba(SAS_LL_HBA *head, SAS_LL_HBA *node)
{
    return insert_sorted(head, node, [](SAS_LL_HBA *n) { return n->Data.Index; });
}

SAS_LL_PHYDRV *InsertPhyDrv(SAS_LL_PHYDRV *head, SAS_LL_PHYDRV *node)
{
    return insert_sorted(head, node, [](SAS_LL_PHYDRV *n) { return n->Data.Index; });
}

SAS_LL_LOGDRV *InsertLogDrv(SAS_LL_LOGDRV *head, SAS_LL_LOGDRV *node)
{
    return insert_sorted(head, node, [](SAS_LL_LOGDRV *n) { return n->Data.Index; });
}

SAS_LL_TAPE_DRV *InsertTapeDrv(SAS_LL_TAPE_DRV *head, SAS_LL_TAPE_DRV *node)
{
    return insert_sorted(head, node, [](SAS_LL_TAPE_DRV *n) { return n->Data.Index; });
}

SAS_LL_BOX *InsertBox(SAS_LL_BOX *head, SAS_LL_BOX *node)
{
    // The controller index and bus index of the node must be set by now: the registry sorts on
    // both, and the list below sorts on the bus index.
    BoxInsertInstance(&node->SsBox);
    return insert_sorted(head, node, [](SAS_LL_BOX *n) { return n->SsBox.RegStorSys.ztkSSboxBusIndex; });
}

void InsertExpander(SAS_LL_EXPANDER **head, SAS_LL_EXPANDER *node)
{
    // When the address is already listed the new node is released here, so a caller must not touch
    // NODE after this call.
    if (FindExpanderBySasAddress(*head, node->bSASAddress)) {
        SasFreeMemory(node);
        return;
    }
    SAS_LL_EXPANDER **pp = head;
    // New expanders go to the tail, so a walk from the head meets them in the order of discovery.
    while (*pp)
        pp = &(*pp)->pNext;
    node->pNext = nullptr;
    *pp = node;
}

SAS_LL_HBA *RemoveHbaByIndex(SAS_LL_HBA **head, uint32_t index)
{
    SAS_LL_HBA *n = find_node(*head, [&](SAS_LL_HBA *h) { return h->Data.Index == index; });
    return n ? remove_node(head, n) : nullptr;
}

SAS_LL_HBA *RemoveHbaBySlot(SAS_LL_HBA **head, BYTE slot)
{
    SAS_LL_HBA *n = find_node(*head, [&](SAS_LL_HBA *h) { return h->Data.Slot == slot; });
    return n ? remove_node(head, n) : nullptr;
}

int FreeHbaByIndex(SAS_LL_HBA **head, uint32_t index)
{
    SAS_LL_HBA *n = RemoveHbaByIndex(head, index);
    return n ? FreeHbaData(n) : -1;
}

SAS_LL_PHYDRV *RemovePhyDrv(SAS_LL_PHYDRV **head, SAS_LL_PHYDRV *node) { return remove_node(head, node); }
SAS_LL_LOGDRV *RemoveLogDrv(SAS_LL_LOGDRV **head, SAS_LL_LOGDRV *node) { return remove_node(head, node); }
SAS_LL_EXPANDER *RemoveExpander(SAS_LL_EXPANDER **head, SAS_LL_EXPANDER *node) { return remove_node(head, node); }

SAS_LL_BOX *RemoveBox(SAS_LL_BOX **head, SAS_LL_BOX *node)
{
    SAS_LL_BOX *b = remove_node(head, node);
    // The registry points into this node, so its entry has to go before the caller frees the
    // memory.
    if (b)
        BoxDeleteInstance(&b->SsBox);
    return b;
}

SAS_LL_PHYDRV *FindPhyDrv(SAS_LL_PHYDRV *head, uint32_t index)
{
    return find_node(head, [&](SAS_LL_PHYDRV *d) { return d->Data.Index == index; });
}

SAS_LL_PHYDRV *FindPhyDrvByPosition(SAS_LL_PHYDRV *head, const POSITION *pos)
{
    return find_node(head, [&](SAS_LL_PHYDRV *d) { return same_position(d->Position, pos); });
}

SAS_LL_EXPANDER *FindExpanderByPosition(SAS_LL_EXPANDER *head, const POSITION *pos)
{
    return find_node(head, [&](SAS_LL_EXPANDER *e) { return same_position(e->Position, pos); });
}

SAS_LL_PHYDRV *FindPhyDrvBySasAddress(SAS_LL_PHYDRV *head, const BYTE *addr)
{
    return find_node(head, [&](SAS_LL_PHYDRV *d) { return memcmp(d->bSASAddress, addr, 8) == 0; });
}

SAS_LL_BOX *FindBoxBySasAddress(SAS_LL_BOX *head, const BYTE *addr)
{
    return find_node(head, [&](SAS_LL_BOX *b) { return memcmp(b->bSASAddress, addr, 8) == 0; });
}

SAS_LL_EXPANDER *FindExpanderBySasAddress(SAS_LL_EXPANDER *head, const BYTE *addr)
{
    return find_node(head, [&](SAS_LL_EXPANDER *e) { return memcmp(e->bSASAddress, addr, 8) == 0; });
}

SAS_LL_PHYDRV *FindPhyDrvByName(SAS_LL_PHYDRV *head, const BYTE *addr, const BYTE *serial, size_t serialSize)
{
    char given[41];
    // Despite its name this drops every blank, inside the serial number too, and leaves an empty
    // text for a blank field.
    RemoveLeadingBlanks(given, sizeof given, serial, serialSize);
    for (SAS_LL_PHYDRV *d = head; d; d = d->pNext) {
        // For a drive that is not SATA (type 3), the address alone decides when both sides have
        // one, and a mismatch skips the serial number. In the other cases the first 16 characters
        // of the serial numbers are compared without regard to case, and an empty serial number
        // matches nothing.
        if (d->Data.bDrvType != 3 && nonzero(d->bSASAddress) && addr && nonzero(addr)) {
            if (memcmp(d->bSASAddress, addr, 8) == 0)
                return d;
            continue;
        }
        if (given[0] && strncasecmp(given, d->Data.SerialNumber, 16) == 0)
            return d;
    }
    return nullptr;
}

SAS_LL_PHYDRV *FindPhyDrvByConfig(SAS_LL_PHYDRV *head, const CSMI_SAS_RAID_DRIVES *entry)
{
    return FindPhyDrvByName(head, entry->bSASAddress, entry->bSerialNumber, sizeof entry->bSerialNumber);
}

SAS_LL_LOGDRV *FindLogDrv(SAS_LL_LOGDRV *head, uint32_t index)
{
    // Just the low byte counts, so an INDEX of 257 finds logical drive 1.
    return find_node(head, [&](SAS_LL_LOGDRV *l) { return (BYTE)l->Data.Index == (BYTE)index; });
}

SAS_LL_LOGDRV *FindLowestPhy(SAS_LL_LOGDRV *head)
{
    SAS_LL_LOGDRV *best = nullptr;
    for (SAS_LL_LOGDRV *l = head; l; l = l->pNext) {
        // The data members are kept in ascending order: the first is the lowest.
        if (l->Data.OsName[0] || l->Data.DiskIds.NumEntries == 0)
            continue;
        // With member lists {4, 7} and {2, 9} the second wins, because 2 is below 4. On a tie the
        // earlier node stays.
        if (!best || l->Data.DiskIds.drives[0] < best->Data.DiskIds.drives[0])
            best = l;
    }
    return best;
}

SAS_LL_BOX *FindBoxByIndex(SAS_LL_BOX *head, BYTE busIndex)
{
    return find_node(head, [&](SAS_LL_BOX *b) { return b->SsBox.RegStorSys.ztkSSboxBusIndex == busIndex; });
}

SAS_LL_TAPE_DRV *FindTapeDrvByIndex(SAS_LL_TAPE_DRV *head, uint32_t index)
{
    return find_node(head, [&](SAS_LL_TAPE_DRV *t) { return t->Data.Index == index; });
}

uint32_t FindNextBoxNumber(SAS_LL_BOX *head, const char *connector)
{
    uint32_t best = 0;
    for (SAS_LL_BOX *b = head; b; b = b->pNext) {
        const ZTK_STORAGE_SYSTEM &s = b->SsBox.RegStorSys;
        // The connector field can be filled to its last byte without a terminator, hence the copy
        // with one byte more.
        char name[sizeof s.ztkSSboxHostConnector + 1];
        CopyField(name, sizeof name, s.ztkSSboxHostConnector, sizeof s.ztkSSboxHostConnector);
        if (strcasecmp(name, connector) == 0 && s.ztkSSboxBoxOnConnector > best)
            best = s.ztkSSboxBoxOnConnector;
    }
    // Boxes 1 and 3 on the connector give 4, so a gap is not filled again; a connector without
    // boxes gives 1.
    return best + 1;
}

void FreePhysDrvList(SAS_LL_PHYDRV *head) { free_list(head, [](SAS_LL_PHYDRV *) {}); }
void FreeLogDrvList(SAS_LL_LOGDRV *head) { free_list(head, [](SAS_LL_LOGDRV *) {}); }
void FreeExpanderList(SAS_LL_EXPANDER *head) { free_list(head, [](SAS_LL_EXPANDER *) {}); }
void FreeBoxList(SAS_LL_BOX *head) { free_list(head, [](SAS_LL_BOX *b) { BoxDeleteInstance(&b->SsBox); }); }

int FreeHbaData(SAS_LL_HBA *hba)
{
    if (!hba)
        return -1;
    // The adapter node owns its handle and its five lists. The node must already be unlinked,
    // since nothing here repairs a list that still leads to it.
    CloseSasHandle(hba->hHBA);
    FreePhysDrvList(hba->pPhyDrvHead);
    FreeLogDrvList(hba->pLogDrvHead);
    FreeBoxList(hba->pBoxHead);
    FreeExpanderList(hba->pExpanderHead);
    free_list(hba->pTapeDrvHead, [](SAS_LL_TAPE_DRV *) {});
    SasFreeMemory(hba);
    return 0;
}

void FreeSasList(SAS_LL_HEAD *head)
{
    SAS_LL_HBA *h = head->pHead;
    while (h) {
        SAS_LL_HBA *next = h->pNext;
        FreeHbaData(h);
        h = next;
    }
    // The emptied head makes a second call harmless and lets the list be built anew.
    head->pHead = nullptr;
}

int InsertItemInList(SAS_DRV_LIST *list, uint32_t max, uint32_t value)
{
    if (max > SAS_MAX_DRV_LIST)
        max = SAS_MAX_DRV_LIST;
    if (list->NumEntries >= max)
        return -1;
    uint32_t i = list->NumEntries;
    // Larger values move up one place from the end: 5 into {2, 7} moves the 7 and lands between
    // them. An equal value stops the shift, so a duplicate is stored a second time.
    while (i > 0 && list->drives[i - 1] > value) {
        list->drives[i] = list->drives[i - 1];
        i--;
    }
    list->drives[i] = value;
    list->NumEntries++;
    return 0;
}

// ---- Box registry ------------------------------------------------------------

namespace {

uint64_t box_key(const STOR_BOX_INSTANCE *b)
{
    // Controller 2 with bus index 3 gives 0x203, so boxes sort by controller first. The bus index
    // is one byte and cannot spill into the controller part.
    return (uint64_t)b->RegStorSys.ztkSSboxNewCntlrIndex << 8 | b->RegStorSys.ztkSSboxBusIndex;
}

void renumber_boxes()
{
    // The stored number equals the array position, so it has to be redone after an insert or a
    // delete shifts entries.
    for (int i = 0; i < storage_boxes.bNumInstance; i++)
        storage_boxes.stor_boxes[i]->bStorageInstance = (BYTE)i;
}

} // namespace

int BoxInsertInstance(STOR_BOX_INSTANCE *box)
{
    if (storage_boxes.bNumInstance >= SAS_MAX_BOXES) {
        fputs("tovsasd: Storage Box Array Full\n", stderr);
        return -1;
    }
    int i = storage_boxes.bNumInstance;
    // Entries with a larger key move up to open the place; the capacity check above guarantees
    // room for the last one.
    while (i > 0 && box_key(storage_boxes.stor_boxes[i - 1]) > box_key(box)) {
        storage_boxes.stor_boxes[i] = storage_boxes.stor_boxes[i - 1];
        i--;
    }
    storage_boxes.stor_boxes[i] = box;
    storage_boxes.bNumInstance++;
    renumber_boxes();
    return 0;
}

int BoxDeleteInstance(STOR_BOX_INSTANCE *box)
{
    for (int i = 0; i < storage_boxes.bNumInstance; i++) {
        if (storage_boxes.stor_boxes[i] != box)
            continue;
        // The ranges overlap, which memmove allows. Deleting entry 1 of 4 moves two pointers down.
        memmove(&storage_boxes.stor_boxes[i], &storage_boxes.stor_boxes[i + 1],
                (storage_boxes.bNumInstance - i - 1) * sizeof storage_boxes.stor_boxes[0]);
        storage_boxes.bNumInstance--;
        storage_boxes.stor_boxes[storage_boxes.bNumInstance] = nullptr;
        renumber_boxes();
        return 0;
    }
    fputs("tovsasd:Error Deleting storbox entry\n", stderr);
    return -1;
}

// ---- Text routines -------------------------------------------------------------

void HexArrayToString(char *dest, const BYTE *bytes, size_t count)
{
    // DEST needs two characters per byte plus the terminator: 17 for an 8-byte SAS address.
    for (size_t i = 0; i < count; i++)
        sprintf(dest + 2 * i, "%02X", bytes[i]);
    dest[2 * count] = '\0';
}

void RemoveTrailingBlanks(char *s)
{
    size_t n = strlen(s);
    while (n > 0 && s[n - 1] == ' ')
        s[--n] = '\0';
}

void RemoveLeadingBlanks(char *result, size_t resultSize, const BYTE *field, size_t fieldLen)
{
    size_t o = 0;
    // Copying ends at a zero byte, at the end of the field, or when just the terminator still
    // fits. The field " A1 B2" becomes "A1B2".
    for (size_t i = 0; i < fieldLen && field[i] && o + 1 < resultSize; i++)
        if (field[i] != ' ')
            result[o++] = (char)field[i];
    if (resultSize)
        result[o] = '\0';
}

void CopyField(char *dest, size_t size, const void *field, size_t len)
{
    // SIZE must be at least 1, because size - 1 would wrap at 0. An 8-byte field fills a text of 9
    // bytes completely; a text of 5 bytes takes the first four.
    size_t n = len < size - 1 ? len : size - 1;
    memcpy(dest, field, n);
    dest[n] = '\0';
    dest[strnlen(dest, n)] = '\0';
}
