// SAS topology list primitives, status rules and reply parsers, without
// devices.
#include "saslist.h"
#include "saspoll.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Makes an unlinked node for the tests. It belongs to the caller until InsertPhyDrv puts it in a
// list, after which FreePhysDrvList releases it with the rest.
SAS_LL_PHYDRV *drive(uint32_t index, const char *serial, uint64_t addr, BYTE type)
{
    void *mem;
    EXPECT_EQ(0, SasGetMemory(sizeof(SAS_LL_PHYDRV), &mem));
    auto *d = static_cast<SAS_LL_PHYDRV *>(mem);
    d->Data.Index = index;
    d->Data.bDrvType = type;
    snprintf(d->Data.SerialNumber, sizeof d->Data.SerialNumber, "%s", serial);
    // The most significant byte goes first: i = 0 shifts by 56 and i = 7 by 0, so
    // 0x5000C50000000001 is stored as 50 00 C5 00 00 00 00 01.
    for (int i = 0; i < 8; i++)
        d->bSASAddress[i] = (BYTE)(addr >> (56 - 8 * i));
    return d;
}

// Uses the same byte order as drive(), so the result can be compared with an address held in a
// node or in a reply.
std::vector<BYTE> addr_bytes(uint64_t addr)
{
    std::vector<BYTE> b(8);
    for (int i = 0; i < 8; i++)
        b[i] = (BYTE)(addr >> (56 - 8 * i));
    return b;
}

TEST(SasList, DrivesInsertInIndexOrderAndRemoveByIdentity)
{
    SAS_LL_PHYDRV *head = nullptr;
    // The indexes arrive as 5, 1, 3, so the ascending order checked below can only come from
    // InsertPhyDrv. The head may change with an insertion (1 goes before 5), which is why the
    // returned pointer must be kept.
    for (uint32_t i : {5u, 1u, 3u})
        head = InsertPhyDrv(head, drive(i, "", 0, 2));
    std::vector<uint32_t> order;
    for (SAS_LL_PHYDRV *d = head; d; d = d->pNext)
        order.push_back(d->Data.Index);
    EXPECT_EQ((std::vector<uint32_t>{1, 3, 5}), order);
    SAS_LL_PHYDRV *three = FindPhyDrv(head, 3);
    EXPECT_EQ(three, RemovePhyDrv(&head, three));
    // The node is already unlinked but not yet freed, so its address is still good to search for.
    // Removal only unlinks; the memory stays with the caller, who frees it next.
    EXPECT_EQ(nullptr, RemovePhyDrv(&head, three));
    SasFreeMemory(three);
    FreePhysDrvList(head);
}

SAS_LL_HBA *hba(uint32_t index, BYTE slot)
{
    void *mem;
    EXPECT_EQ(0, SasGetMemory(sizeof(SAS_LL_HBA), &mem));
    auto *h = static_cast<SAS_LL_HBA *>(mem);
    h->Data.Index = index;
    h->Data.Slot = slot;
    return h;
}

TEST(SasList, HbasBySlotAndByIndex)
{
    SAS_LL_HBA *head = nullptr;
    // Pairs of index and slot. The list is kept by index, giving 0, 1, 2, and both 1 and 2 sit in
    // slot 7; the removal by slot must therefore return index 1, although 2 was inserted first.
    // That leaves 0 followed by 2, so head->pNext below is the HBA with index 2.
    for (auto is : {std::make_pair(2u, 7), std::make_pair(0u, 3), std::make_pair(1u, 7)})
        head = InsertHba(head, hba(is.first, (BYTE)is.second));
    // The first HBA in list order with that slot.
    SAS_LL_HBA *h = RemoveHbaBySlot(&head, 7);
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(1u, h->Data.Index);
    SasFreeMemory(h);
    EXPECT_EQ(nullptr, RemoveHbaBySlot(&head, 9));
    // Released with its child lists; an index not listed gives -1.
    head->pNext->pPhyDrvHead = InsertPhyDrv(nullptr, drive(4, "", 0, 2));
    EXPECT_EQ(0, FreeHbaByIndex(&head, 2));
    EXPECT_EQ(-1, FreeHbaByIndex(&head, 2));
    ASSERT_NE(nullptr, head);
    EXPECT_EQ(0u, head->Data.Index);
    EXPECT_EQ(nullptr, head->pNext);
    // Freeing the last HBA must also clear the caller's head, or it would point at released
    // memory.
    EXPECT_EQ(0, FreeHbaByIndex(&head, 0));
    EXPECT_EQ(nullptr, head);
}

TEST(SasList, FindLowestPhyAmongUnmappedLogicalDrives)
{
    SAS_LL_LOGDRV *head = nullptr;
    // Only logical drives with an empty OsName and at least one member are candidates. Here these
    // are 2 (lowest member 9), 4 (lowest 5) and 5 (lowest 6), so 4 wins even though it is neither
    // first in the list nor lowest by its own index.
    struct Ld {
        uint32_t index;
        const char *os;
        std::vector<uint32_t> members;
    } lds[] = {{1, "/dev/sg0", {1}}, {2, "", {9, 12}}, {3, "", {}}, {4, "", {5, 20}}, {5, "", {6}}};
    for (const Ld &l : lds) {
        void *mem;
        ASSERT_EQ(0, SasGetMemory(sizeof(SAS_LL_LOGDRV), &mem));
        auto *n = static_cast<SAS_LL_LOGDRV *>(mem);
        n->Data.Index = l.index;
        snprintf(n->Data.OsName, sizeof n->Data.OsName, "%s", l.os);
        for (uint32_t m : l.members)
            InsertItemInList(&n->Data.DiskIds, 16, m);
        head = InsertLogDrv(head, n);
    }
    // Drive 1 belongs to a mapped drive; logical drive 3 has no member.
    SAS_LL_LOGDRV *low = FindLowestPhy(head);
    ASSERT_NE(nullptr, low);
    EXPECT_EQ(4u, low->Data.Index);
    // A name takes logical drive 4 out of the choice. Of the lowest members left, 9 and 6, the
    // smaller belongs to logical drive 5.
    snprintf(low->Data.OsName, sizeof low->Data.OsName, "/dev/sg1");
    EXPECT_EQ(5u, FindLowestPhy(head)->Data.Index);
    EXPECT_EQ(nullptr, FindLowestPhy(nullptr));
    FreeLogDrvList(head);
}

TEST(SasList, FindPhyDrvByNameRules)
{
    SAS_LL_PHYDRV *head = nullptr;
    head = InsertPhyDrv(head, drive(1, "SASSERIAL1", 0x5000C50000000001ull, 2));
    head = InsertPhyDrv(head, drive(2, "WD-WMC1234567890", 0x4433221100000001ull, 3));
    head = InsertPhyDrv(head, drive(3, "SASDUP", 0x5000C50000000001ull, 2));
    // Drives 1 and 3 are SAS (type 2) with one shared address, drive 2 is SATA (type 3). The SATA
    // cases pass address 1, which no listed drive has, so a match there can come only from the
    // serial. Its stored serial is exactly 16 characters long: 14 characters fail, and the 21 with
    // EXTRA at the end match because the comparison stops at 16.
    struct Case {
        const char *what;
        uint64_t addr;
        const char *serial;
        uint32_t want; // 0: none
    } cases[] = {
        {"SAS by address; first of two with it", 0x5000C50000000001ull, "OTHER", 1},
        {"SAS address differs: serial not compared", 0x5000C50000000009ull, "SASSERIAL1", 0},
        {"SATA by serial, blanks removed, case ignored", 0x1ull, "  wd-wmc 1234567890", 2},
        {"a shorter serial does not match", 0x1ull, "WD-WMC12345678", 0},
        {"serial compared over 16 characters", 0x1ull, "WD-WMC1234567890EXTRA", 2},
        {"zero address falls back to the serial", 0, "SASSERIAL1", 1},
        {"no serial, no address", 0, "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<BYTE> a = addr_bytes(c.addr);
        SAS_LL_PHYDRV *d = FindPhyDrvByName(head, a.data(), (const BYTE *)c.serial, strlen(c.serial));
        // 0 can stand for no match because the indexes in this list start at 1.
        EXPECT_EQ(c.want, d ? d->Data.Index : 0u);
    }
    FreePhysDrvList(head);
}

TEST(SasList, DriveListKeepsOrderAndRefusesTheSeventeenth)
{
    SAS_DRV_LIST l{};
    for (uint32_t v : {9u, 2u, 7u, 2u})
        EXPECT_EQ(0, InsertItemInList(&l, SAS_MAX_DRV_LIST, v));
    // Equal values are kept, not merged: 9, 2, 7, 2 becomes 2, 2, 7, 9.
    EXPECT_EQ((std::vector<uint32_t>{2, 2, 7, 9}), std::vector<uint32_t>(l.drives, l.drives + l.NumEntries));
    // Twelve more values, 100 to 111, bring the list from 4 entries to its limit of 16.
    for (uint32_t v = 100; l.NumEntries < 16; v++)
        EXPECT_EQ(0, InsertItemInList(&l, SAS_MAX_DRV_LIST, v));
    SAS_DRV_LIST before = l;
    // The value 1 would belong at the very front. An insertion that moved entries before checking
    // for room would therefore change the list, and the comparison with the copy would show it.
    EXPECT_EQ(-1, InsertItemInList(&l, SAS_MAX_DRV_LIST, 1));
    EXPECT_EQ(0, memcmp(&before, &l, sizeof l));
}

TEST(SasList, BoxRegistryFullAndUnknownBox)
{
    // One box more than the registry holds. The registry works on the boxes themselves, so this
    // vector must not be resized while they are registered.
    std::vector<STOR_BOX_INSTANCE> boxes(129);
    for (size_t i = 0; i < 128; i++) {
        boxes[i].RegStorSys.ztkSSboxNewCntlrIndex = (uint32_t)(i % 2);
        boxes[i].RegStorSys.ztkSSboxBusIndex = (BYTE)(200 - i);
        ASSERT_EQ(0, BoxInsertInstance(&boxes[i]));
    }
    // Ordered by adapter, then bus index; positions recorded in the box.
    EXPECT_EQ(0u, storage_boxes.stor_boxes[0]->RegStorSys.ztkSSboxNewCntlrIndex);
    // Even i go to adapter 0 with bus indexes 200 down to 74, the last at i = 126, so 74 comes
    // first.
    EXPECT_EQ(74, storage_boxes.stor_boxes[0]->RegStorSys.ztkSSboxBusIndex);
    // Box 1 has bus index 199, the highest of adapter 1, and ends in the last position, 127. It
    // was the second box inserted, so its recorded position has to be rewritten as later boxes are
    // sorted in before it.
    EXPECT_EQ(127, boxes[1].bStorageInstance);
    testing::internal::CaptureStderr();
    EXPECT_EQ(-1, BoxInsertInstance(&boxes[128]));
    EXPECT_EQ("tovsasd: Storage Box Array Full\n", testing::internal::GetCapturedStderr());
    testing::internal::CaptureStderr();
    EXPECT_EQ(-1, BoxDeleteInstance(&boxes[128]));
    EXPECT_EQ("tovsasd:Error Deleting storbox entry\n", testing::internal::GetCapturedStderr());
    // The registry is global, so it has to be emptied before the vector goes out of scope;
    // otherwise it would keep pointers to destroyed boxes.
    for (size_t i = 0; i < 128; i++)
        ASSERT_EQ(0, BoxDeleteInstance(&boxes[i]));
    EXPECT_EQ(0, storage_boxes.bNumInstance);
}

TEST(SasStatus, ConditionFromStatusAndMissingRule)
{
    // The last column is the status after TestAndRemoveDrive, with 0 for a drive that is released.
    // An ok drive goes from 2 to 6 and one with status 10 goes to 11; 6 and 11 are themselves the
    // missing codes, so a drive that already has one is dropped the second time.
    struct Row {
        BYTE status, condition, missing;
    } rows[] = {
        {1, 1, 1}, {2, 2, 6}, {3, 3, 7}, {4, 4, 8}, {5, 4, 9}, {10, 3, 11}, {12, 3, 13}, {6, 4, 0}, {11, 4, 0},
    };
    SAS_LL_HBA hba{};
    for (const Row &r : rows) {
        SCOPED_TRACE(int(r.status));
        SAS_LL_PHYDRV *d = drive(1, "", 0, 2);
        d->Data.Status = r.status;
        SetPhyDrvCondition(d);
        EXPECT_EQ(r.condition, d->Data.Condition);
        hba.pPhyDrvHead = InsertPhyDrv(nullptr, d);
        // 4 marks a drive outside any RAID set, which is what allows its release.
        d->Data.MemberLogDrv = 4;
        TestAndRemoveDrive(&hba, d);
        if (r.missing) {
            EXPECT_EQ(r.missing, d->Data.Status);
            // The node has a Status of its own beside the one in its record: Data.Status takes the
            // missing code, while this one becomes 1. Neither may be read in the other branch,
            // where the node is already gone.
            EXPECT_EQ(1, d->Status);
            FreePhysDrvList(hba.pPhyDrvHead);
        } else {
            EXPECT_EQ(nullptr, hba.pPhyDrvHead); // a missing non-member is released
        }
    }
}

TEST(SasStatus, WearStatusTable)
{
    // The column used runs up to 10000 for a fully worn drive, and the estimate fits hours * 10000
    // / used - hours: 1000 * 10000 / 100 - 1000 = 99000. The rows with 9799 and 9800 have the same
    // estimate, 102, so the step from wear 4 to 5 depends on used alone. A set smart flag gives
    // wear 6 and status 10; an invalid log lowers the wear to 1 but leaves status 10.
    struct Row {
        uint32_t hours, used, estimate;
        BYTE smart, invalid, wear, status;
    } rows[] = {
        {1000, 100, 99000, 0, 0, 2, 2},    {1000, 9000, 111, 0, 0, 3, 2},  {0, 0, 0xFFFFFFFF, 0, 0, 2, 2},
        {5000, 9500, 263, 0, 0, 4, 2},     {5000, 9799, 102, 0, 0, 4, 2},  {5000, 9800, 102, 0, 0, 5, 2},
        {5000, 10000, 0, 0, 0, 5, 2},      {5000, 10000, 0, 1, 0, 6, 10},  {5000, 10000, 0, 1, 1, 1, 10},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.used);
        SAS_LL_PHYDRV d{};
        d.Data.Status = 2;
        d.Data.phyDrvSSDEstHoursRemaining = r.estimate;
        d.Data.phyDrvWLLSmart = r.smart;
        d.Data.phyDrvWorkLoadLogInvalid = r.invalid;
        UpdateSSDWearStatus(&d, r.hours, r.used);
        EXPECT_EQ(r.wear, d.Data.phyDrvSSDWearStatus);
        EXPECT_EQ(r.status, d.Data.Status);
    }
}

TEST(SasStatus, PollCycles)
{
    // The counter spreads work over an hour of polls. At 120 seconds there are 3600 / 120 = 30
    // polls, and the current one is taken off, which leaves 29; the next call counts down to 28. A
    // poll time of 7200 is cut to 3600, giving 1 - 1 = 0, and a poll time of 0 clears the counter
    // without a division.
    struct Row {
        uint32_t poll, before, after, pollAfter;
    } rows[] = {{0, 5, 0, 0}, {120, 0, 29, 120}, {120, 29, 28, 120}, {7200, 0, 0, 3600}, {3600, 0, 0, 3600}};
    for (const Row &r : rows) {
        SAS_LL_HBA hba{};
        SAS_LL_PHYDRV d{};
        hba.ulPollTime = r.poll;
        d.Data.phyDrvPollsRemaining = r.before;
        UpdateHBAPollCycles(&hba, &d);
        EXPECT_EQ(r.after, d.Data.phyDrvPollsRemaining) << r.poll << " " << r.before;
        EXPECT_EQ(r.pollAfter, hba.ulPollTime);
    }
}

TEST(SasModel, BoardIdsPortsAndPlacement)
{
    EXPECT_EQ(3, SasModelFromBoardId(0x170D103C));
    EXPECT_EQ(13, SasModelFromBoardId(0x00431590));
    EXPECT_EQ(2, SasModelFromBoardId(0x12345678));
    // The port name and the placement are separate answers: model 4, phy 5 has no known port name
    // yet counts as internal. On model 5 the boundary lies between phy 3 (internal, 2I) and phy 4
    // (external, 1E).
    struct Row {
        BYTE model, phy;
        const char *port;
        bool internal;
    } rows[] = {{3, 0, "2I", true}, {3, 4, "1I", true}, {4, 5, "??", true}, {5, 3, "2I", true}, {5, 4, "1E", false},
                {7, 0, "1E", false}, {8, 6, "1E", false}, {13, 4, "??", false}, {2, 0, "??", false}};
    for (const Row &r : rows) {
        EXPECT_STREQ(r.port, GetPortId(r.model, r.phy)) << int(r.model) << "/" << int(r.phy);
        EXPECT_EQ(r.internal, IsInternalPort(r.model, r.phy)) << int(r.model) << "/" << int(r.phy);
    }
}

// ---- SES ---------------------------------------------------------------------

struct Ses {
    // Builds a matching pair of SES pages. Each type() call adds one 4-byte descriptor to the
    // configuration page and one 4-byte element per code to the status page, so the order of calls
    // must be the same for both, as it is here.
    std::vector<BYTE> config = std::vector<BYTE>(12, 0), status = std::vector<BYTE>(8, 0);
    // One type with its element codes (the overall element first).
    void type(BYTE t, const std::vector<BYTE> &codes)
    {
        config[10]++;
        config.push_back(t);
        // The overall element is not counted, so {0, 2, 1} is announced as two elements. An empty
        // list would wrap the count to 255; the overall code must be given.
        config.push_back((BYTE)(codes.size() - 1));
        config.push_back(0);
        config.push_back(0);
        for (BYTE c : codes) {
            status.push_back(c);
            status.insert(status.end(), 3, 0);
        }
    }
};

TEST(SasSes, StatusesFromElementCodes)
{
    // The first code of each list is the overall element, 0 in these rows, so the results come
    // from the elements after it. The same situation has different numbers by kind: all critical
    // is status 4 for power supplies and sensors but 3 for fans, each with condition 4.
    struct Row {
        const char *what;
        std::vector<BYTE> psu, fan, temp;
        BYTE ps, pc, fs, fc, ts, tc;
    } rows[] = {
        {"all ok", {0, 1}, {0, 1}, {0, 1}, 2, 2, 2, 2, 2, 2},
        {"no elements", {0}, {0}, {0}, 5, 2, 4, 2, 5, 2},
        {"all critical", {0, 2, 2}, {0, 2}, {0, 4}, 4, 4, 3, 4, 4, 4},
        {"one critical of two", {0, 2, 1}, {0, 2, 1}, {0, 3}, 3, 3, 5, 3, 3, 3},
        {"not installed", {0, 5}, {0, 5}, {0, 5}, 5, 2, 3, 4, 1, 1},
        {"unknown and unsupported", {0, 6, 0}, {0, 7, 9}, {0, 6}, 1, 1, 1, 1, 1, 1},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        Ses s;
        s.type(0x02, r.psu);
        s.type(0x03, r.fan);
        s.type(0x04, r.temp);
        SesRanks k;
        BYTE bays = 1, slots[256] = {0};
        SesRankElements(&k, s.config.data(), s.config.size(), s.status.data(), s.status.size(), &bays, slots);
        BYTE st, cond;
        // The first argument names the kind and must agree with the rank index: 0 for power
        // supplies, 1 for fans, 2 for sensors.
        SesStatusFromRanks(0, k.best[0], k.worst[0], &st, &cond);
        EXPECT_EQ(r.ps, st);
        EXPECT_EQ(r.pc, cond);
        SesStatusFromRanks(1, k.best[1], k.worst[1], &st, &cond);
        EXPECT_EQ(r.fs, st);
        EXPECT_EQ(r.fc, cond);
        SesStatusFromRanks(2, k.best[2], k.worst[2], &st, &cond);
        EXPECT_EQ(r.ts, st);
        EXPECT_EQ(r.tc, cond);
    }
}

TEST(SasSes, TwelveSlotsKeepThirteenCodesAndAShortStatusPageStops)
{
    Ses s;
    std::vector<BYTE> slots = {0};
    for (BYTE b = 1; b <= 12; b++)
        slots.push_back(b == 7 ? 3 : 1);
    s.type(0x17, slots);
    SesRanks k;
    BYTE bays = 1, codes[256];
    // The 0xEE filler shows which entries were written. Entry 0 takes the overall element and
    // entry n takes bay n, so 12 bays fill entries 0 to 12 and 13 keeps the filler.
    memset(codes, 0xEE, sizeof codes);
    SesRankElements(&k, s.config.data(), s.config.size(), s.status.data(), s.status.size(), &bays, codes);
    EXPECT_EQ(12, bays);
    EXPECT_EQ(0, codes[0]);
    EXPECT_EQ(3, codes[7]);
    EXPECT_EQ(1, codes[12]);
    EXPECT_EQ(0xEE, codes[13]);
    // The status page cut after bay 5: bays 6 on are not read.
    memset(codes, 0xEE, sizeof codes);
    // 8 header bytes and 6 elements of 4 bytes make 32: the overall element and bays 1 to 5.
    SesRankElements(&k, s.config.data(), s.config.size(), s.status.data(), 8 + 6 * 4, &bays, codes);
    EXPECT_EQ(1, codes[5]);
    EXPECT_EQ(0xEE, codes[6]);
}

// One additional-element-status descriptor of the SES layout: with EIP the
// protocol part starts at byte 4 (phy descriptors 4 bytes into it, the bay at
// its byte 3); without, at byte 2 with the phy descriptors 2 bytes into it
// (no bay of its own: BAY must be 0 then).
std::vector<BYTE> aes_descriptor(bool eip, BYTE type, BYTE bay, const std::vector<uint64_t> &devices)
{
    size_t proto = eip ? 4 : 2, phys = proto + (eip ? 4 : 2);
    std::vector<BYTE> d(phys + 28 * devices.size(), 0);
    d[0] = (eip ? 0x10 : 0) | 6;
    // The length leaves out the first two bytes: with EIP and one device the descriptor has 8 + 28
    // = 36 bytes and the value is 34. With EIP, nine devices would need 258, too much for one
    // byte.
    d[1] = (BYTE)(d.size() - 2);
    d[proto] = (BYTE)devices.size();
    d[proto + 1] = (BYTE)(type << 6);
    if (eip)
        d[proto + 3] = bay;
    for (size_t i = 0; i < devices.size(); i++) {
        BYTE *ph = &d[phys + 28 * i];
        ph[0] = 0x10;
        ph[3] = 0x08;
        // A device address of 0 leaves both address fields zero, which makes an empty phy.
        // Otherwise the field at 4 gets one fixed address and the field at 12 the device's, so a
        // parser reading the wrong field would return the same address for all devices.
        if (devices[i]) {
            std::vector<BYTE> a = addr_bytes(0x500605B0000000FEull), b = addr_bytes(devices[i]);
            memcpy(ph + 4, a.data(), 8);
            memcpy(ph + 12, b.data(), 8);
        }
    }
    return d;
}

TEST(SasSes, AdditionalElementStatusDescriptors)
{
    std::vector<BYTE> page(8, 0);
    page[0] = 0x0A;
    auto add = [&](const std::vector<BYTE> &d) { page.insert(page.end(), d.begin(), d.end()); };
    add(aes_descriptor(true, 0, 0, {0x5000000000000001ull}));  // count 1, bay from count
    add(aes_descriptor(false, 1, 0, {0x5000000000000002ull})); // other descriptor type: skipped
    add(aes_descriptor(false, 0, 0, {}));                      // count 2, no phy
    add(aes_descriptor(true, 0, 4, {0, 0x5000000000000003ull})); // count 3, first phy empty
    add(aes_descriptor(false, 0, 0, {0x5000000000000004ull, 0x5000000000000005ull})); // count 4, two phys
    // The page length is big-endian and leaves out the 4 bytes in front of the descriptors' header
    // part: this page has 204 bytes, so the value is 200.
    page[2] = (BYTE)((page.size() - 4) >> 8);
    page[3] = (BYTE)(page.size() - 4);
    std::vector<SesBayDevice> devs;
    SesParseAdditionalStatus(page.data(), page.size(), &devs);
    // The skipped descriptor does not advance the count, but the one without phys does, which is
    // why count 2 is absent here. A bay of 0 is replaced by the count (descriptors 1 and 4), while
    // a given bay wins: count 3 reports bay 4. Two phys in one descriptor give two entries with
    // the same count and bay.
    const struct {
        unsigned count, bay;
        uint64_t addr;
    } want[] = {{1, 1, 0x5000000000000001ull}, {3, 4, 0x5000000000000003ull}, {4, 4, 0x5000000000000004ull},
                {4, 4, 0x5000000000000005ull}};
    ASSERT_EQ(4u, devs.size());
    for (size_t i = 0; i < devs.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(want[i].count, devs[i].count);
        EXPECT_EQ(want[i].bay, devs[i].bay);
        EXPECT_EQ(addr_bytes(want[i].addr), std::vector<BYTE>(devs[i].sasAddress, devs[i].sasAddress + 8));
        EXPECT_EQ(0x10, devs[i].deviceType);
        EXPECT_EQ(0x08, devs[i].protocol);
    }

    // A length value beyond the buffer, and a descriptor running past it:
    // the last is not read.
    page[2] = 0xFF;
    page[3] = 0xFF;
    // The last descriptor takes bytes 144 to 203, and only 194 are passed, so both of its devices
    // drop out and 2 of the 4 remain. The vector still held 4 entries before the call: the parser
    // replaces its contents.
    SesParseAdditionalStatus(page.data(), page.size() - 10, &devs);
    EXPECT_EQ(2u, devs.size());
    // A length value of 8 or less: no descriptor.
    page[2] = 0;
    page[3] = 8;
    SesParseAdditionalStatus(page.data(), page.size(), &devs);
    EXPECT_TRUE(devs.empty());
}

TEST(SasSmp, DiscoverReplyFields)
{
    std::vector<BYTE> r(56, 0);
    r[12] = 0x20; // expander
    r[15] = 0x0A;
    // The address at byte 16 is a decoy; the attached device's address is the one at byte 24.
    std::vector<BYTE> a = addr_bytes(0x500605B1000000FFull), b = addr_bytes(0x5000C50000000042ull);
    memcpy(&r[16], a.data(), 8);
    memcpy(&r[24], b.data(), 8);
    r[43] = 0x80;
    SmpDiscoverReply rep;
    ParseSmpDiscover(r.data(), r.size(), &rep);
    EXPECT_EQ(2, rep.deviceType);
    EXPECT_EQ(0x0A, rep.targetBits);
    EXPECT_EQ(b, std::vector<BYTE>(rep.attachedAddress, rep.attachedAddress + 8));
    EXPECT_TRUE(rep.virtualPhy);
    // 40 bytes end before byte 43, which holds the virtual phy bit. The structure still has the
    // values of the first call, so the zeros checked next show that it is cleared even when the
    // reply is refused.
    ParseSmpDiscover(r.data(), 40, &rep); // too short: nothing taken
    EXPECT_EQ(0, rep.deviceType);
    EXPECT_FALSE(rep.virtualPhy);
}

} // namespace
