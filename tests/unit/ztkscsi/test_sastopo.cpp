// SAS topology list against simulated controllers: enumeration, the adapter,
// drive, tape, RAID and box records of a refresh, drives pulled and returned,
// and malformed controller replies.
#include "sas_expected.h"
#include "sasroot.h"

#include "sasioctl.h"
#include "saspoll.h"
#include "vesk_devio.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>

namespace {

// Each test starts with its own list head and a fresh simulated tree. CreateSasLists only finds
// and opens the adapters; drives, boxes and RAID sets appear with UpdateSasData, so tests call the
// two in that order.
class SasTopo : public ::testing::Test {
protected:
    SAS_LL_HEAD head{};

    void SetUp() override
    {
        // Enumeration otherwise runs only once in a process, and every test after the first would
        // find no adapter.
        SasResetEnumeration();
        sasroot::reset({"ioc0"});
    }
    void TearDown() override { FreeSasList(&head); }

    // The standard host: the direct-attached adapter as position 0 and the
    // expander adapter as position 1.
    void two_adapters(const std::string &extra0 = "", const std::string &extra1 = "")
    {
        sasroot::install("mptctl_sas", 0, "direct", extra0);
        sasroot::install("mpt2ctl", 0, "expander", extra1);
        // The count of 2 covers ioc0 from /proc/mpt and then IOC 0 of the second generation. A
        // failed assertion here ends only this helper, not the test.
        ASSERT_EQ(0, CreateSasLists(&head, 2));
    }

    // Searches by recorded index and not by place in the list, because a position without a
    // controller leaves a gap in the indexes.
    SAS_LL_HBA *hba(uint32_t index)
    {
        for (SAS_LL_HBA *h = head.pHead; h; h = h->pNext)
            if (h->Data.Index == index)
                return h;
        return nullptr;
    }
    std::vector<uint32_t> hba_indexes()
    {
        std::vector<uint32_t> v;
        for (SAS_LL_HBA *h = head.pHead; h; h = h->pNext)
            v.push_back(h->Data.Index);
        return v;
    }
};

// Counts nodes whatever their status, so missing drives and ghosts are included.
size_t count_drives(SAS_LL_HBA *h)
{
    size_t n = 0;
    for (SAS_LL_PHYDRV *d = h->pPhyDrvHead; d; d = d->pNext)
        n++;
    return n;
}

TEST_F(SasTopo, NoSasFunctionGivesAnEmptyListAndConditionOne)
{
    sasroot::install("mptctl_sas", 0, "direct");
    // A controller file is installed, but a host count of 0 means that no position is tried. The
    // refresh of the empty list still succeeds and sets the overall condition to 1.
    EXPECT_EQ(0, CreateSasLists(&head, 0));
    EXPECT_EQ(nullptr, head.pHead);
    EXPECT_EQ(9, head.bCommonCodeMajorVersion);
    EXPECT_EQ(0, UpdateSasData(&head));
    EXPECT_EQ(1, head.bOverallCondition);
    EXPECT_EQ(1, head.bAgentStart);
}

TEST_F(SasTopo, EnumerationWalksProcEntriesThenTheSecondGeneration)
{
    // Entries ioc0 and ioc1 and a host count of 3: positions 0 and 1 are the
    // first-generation IOCs 0 and 1, position 2 the second generation's IOC 0.
    // IOC 1 has no controller behind it, so position 1 stays a gap.
    sasroot::reset({"ioc1", "ioc0", "other"});
    sasroot::install("mptctl_sas", 0, "direct");
    sasroot::install("mpt2ctl", 0, "expander");
    EXPECT_EQ(0, CreateSasLists(&head, 3));
    EXPECT_EQ((std::vector<uint32_t>{0, 2}), hba_indexes());
    EXPECT_EQ(0, SasIocNumber(hba(0)->hHBA));
    // Both adapters report IOC number 0 although their indexes are 0 and 2: the IOC number counts
    // within one control node, the index over both.
    EXPECT_EQ(0, SasIocNumber(hba(2)->hHBA));
    ASSERT_EQ(0, UpdateSasData(&head));
    EXPECT_EQ(5, hba(0)->Data.Model);
    EXPECT_EQ(9, hba(2)->Data.Model);
    // The enumeration runs once per process: a second call finds nothing and
    // releases the adapters not found again.
    EXPECT_EQ(0, CreateSasLists(&head, 3));
    EXPECT_EQ(nullptr, head.pHead);
}

TEST_F(SasTopo, LastCandidateFailingToOpenReturnsMinusOne)
{
    sasroot::install("mptctl_sas", 0, "direct");
    // Position 1 has no data file here, and since it is the last one tried its failure becomes the
    // return value. In the test above the gap lay in the middle and the result was 0. The adapter
    // already opened stays in the list in both cases.
    EXPECT_EQ(-1, CreateSasLists(&head, 2));
    EXPECT_EQ((std::vector<uint32_t>{0}), hba_indexes());
}

TEST_F(SasTopo, AdapterRecords)
{
    two_adapters();
    ASSERT_EQ(0, UpdateSasData(&head));
    struct Row {
        uint32_t index;
        BYTE model;
        uint32_t board;
        const char *fw, *bios, *serial, *drvName, *drvVersion;
        BYTE bus, overall;
    } rows[] = {
        {0, 5, 0x3229103C, "1.28.0.1", "7.24.1.0", "PBKTV0ARH1A2B3", "mptsas", "4.28.00.03", 5, 3},
        {1, 9, 0x00441590, "2.0.3.4", "8.1.0.2", "PCZED0ARH9Z8Y7", "mpt2sas", "20.100.00.00", 11, 2},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.index);
        SAS_LL_HBA *h = hba(r.index);
        ASSERT_NE(nullptr, h);
        EXPECT_EQ(r.model, h->Data.Model);
        EXPECT_EQ(r.board, h->Data.boardID);
        EXPECT_STREQ(r.fw, h->Data.FirmwareVersion);
        EXPECT_STREQ(r.bios, h->Data.BIOSVersion);
        EXPECT_STREQ(r.serial, h->Data.SerialNumber);
        EXPECT_STREQ(r.drvName, h->Data.driverName);
        EXPECT_STREQ(r.drvVersion, h->Data.driverVersion);
        EXPECT_EQ(r.bus, h->Data.bus);
        EXPECT_EQ(2, h->Data.Status);
        EXPECT_EQ(2, h->Data.Condition);
        EXPECT_STREQ("Slot 0", h->Data.HWLocation);
        // The adapter's own Condition is 2 in both rows; OverallCondition also takes in what is
        // attached, which raises adapter 0 to 3.
        EXPECT_EQ(r.overall, h->Data.OverallCondition);
    }
    // The worst adapter: the SMART trip of drive 3 on adapter 0.
    EXPECT_EQ(3, head.bOverallCondition);
}

TEST_F(SasTopo, DirectAttachedDriveRecords)
{
    two_adapters();
    ASSERT_EQ(0, UpdateSasData(&head));
    SAS_LL_HBA *h = hba(0);
    // Capacity is in MiB and rounded down: 586072368 / 2048 = 286168.1 gives 286168. Each index is
    // the phy plus 1. In the member column, 2 marks the drives of the RAID set (1 and 3) and 4 the
    // drive outside it. Drive 3 has its SMART trip in predictive, status and condition alike, all
    // 3.
    struct Row {
        uint32_t index;
        const char *model, *fw, *serial, *sas, *location;
        uint32_t capacity, blocks, reallocs;
        BYTE type, speed, status, predictive, condition, member, phy;
    } rows[] = {
        // 586072368 blocks of 512 bytes: 2048 blocks per MiB.
        {1, "SEAGATE ST300MM0006     ", "0003", "S0K1A2B3", "5000C50012340001", "Port 2I Bay 1", 286168, 586072368, 3,
         2, 3, 2, 2, 2, 2, 0},
        {2, "ATA     ST1000NX0313    ", "SN04", "W470V8YZ", "4433221100000001", "Port 2I Device 1", 953869, 1953525168,
         0, 3, 1, 2, 2, 2, 4, 1},
        {3, "SEAGATE ST300MM0006     ", "0003", "S0K1A2B4", "5000C50012340002", "Port 2I Device 2", 286168, 586072368, 0,
         2, 4, 3, 3, 3, 2, 2},
    };
    ASSERT_EQ(3u, count_drives(h));
    for (const Row &r : rows) {
        SCOPED_TRACE(r.index);
        SAS_LL_PHYDRV *d = FindPhyDrv(h->pPhyDrvHead, r.index);
        ASSERT_NE(nullptr, d);
        const ZTK_SAS_PHYSICAL &p = d->Data;
        EXPECT_EQ(0u, p.HbaIndex);
        EXPECT_STREQ(r.model, p.Model);
        EXPECT_STREQ(r.fw, p.FWRev);
        EXPECT_STREQ(r.serial, p.SerialNumber);
        EXPECT_STREQ(r.sas, p.szSASAddress);
        EXPECT_STREQ(r.location, p.LocationString);
        EXPECT_EQ(r.capacity, p.Capacity);
        EXPECT_EQ(512u, p.BlockSize);
        EXPECT_EQ(r.blocks, p.NumOfBlocks);
        EXPECT_EQ(r.reallocs, p.UsedReallocs);
        EXPECT_EQ(r.type, p.bDrvType);
        EXPECT_EQ(r.speed, p.RotationalSpeed);
        EXPECT_EQ(r.status, p.Status);
        EXPECT_EQ(r.predictive, p.PredictiveFailure);
        EXPECT_EQ(r.condition, p.Condition);
        EXPECT_EQ(r.member, p.MemberLogDrv);
        EXPECT_EQ(r.phy, p.bPhyIdentifier);
        EXPECT_EQ(2, p.HotPlug);   // model 5
        EXPECT_EQ(2, p.Placement); // phys 0-3 of model 5 are internal
        EXPECT_EQ(2, p.phyDrvMediaType);
        EXPECT_EQ(1, p.phyDrvSSDWearStatus);
        EXPECT_EQ(0xFFFFFFFFu, p.phyDrvPowerOnHours);
        EXPECT_EQ(1, p.phyDrvAuthenticationStatus);
        EXPECT_STREQ("Slot 0", p.HWLocation);
        EXPECT_EQ(0, d->bGhost);
    }
}

TEST_F(SasTopo, TapeAndRaidSet)
{
    two_adapters();
    ASSERT_EQ(0, UpdateSasData(&head));
    SAS_LL_HBA *h = hba(0);
    SAS_LL_TAPE_DRV *t = FindTapeDrvByIndex(h->pTapeDrvHead, 4); // phy 3 + 1
    ASSERT_NE(nullptr, t);
    EXPECT_STREQ("ZENTAK Ultrium 6-SCSI", t->Data.Name);
    EXPECT_STREQ("J5SW", t->Data.FWRev);
    EXPECT_STREQ("HU1234ABCD", t->Data.SerialNumber);
    EXPECT_STREQ("Device 4", t->Data.LocationString);
    EXPECT_STREQ("500110A000000001", t->Data.szSASAddress);
    EXPECT_EQ(2, t->Data.Status);
    EXPECT_EQ(2, t->Data.Condition);

    SAS_LL_LOGDRV *l = FindLogDrv(h->pLogDrvHead, 1);
    ASSERT_NE(nullptr, l);
    EXPECT_EQ(nullptr, l->pNext);
    EXPECT_EQ(2, l->Data.RaidLevel); // CSMI type 1
    EXPECT_EQ(2, l->Data.Status);
    EXPECT_EQ(2, l->Data.Condition);
    EXPECT_EQ(285696u, l->Data.Capacity);
    EXPECT_EQ(128u, l->Data.StripeSize);
    EXPECT_EQ(0xFFFFFFFFu, l->Data.RebuildingDisk);
    // The members are stored as drive indexes and not as phys: 1 and 3 are the drives on phys 0
    // and 2.
    ASSERT_EQ(2u, l->Data.DiskIds.NumEntries);
    EXPECT_EQ(1u, l->Data.DiskIds.drives[0]);
    EXPECT_EQ(3u, l->Data.DiskIds.drives[1]);
    EXPECT_EQ(0u, l->Data.SpareIds.NumEntries);

    // The tape stops answering: it keeps its node, offline.
    sasroot::change("mptctl_sas", 0, "direct", "tape t1 500110A000000001 absent");
    ASSERT_EQ(0, UpdateSasData(&head));
    t = FindTapeDrvByIndex(h->pTapeDrvHead, 4);
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(3, t->Data.Status);
    EXPECT_EQ(4, t->Data.Condition);
    // The tape's condition of 4 now outweighs the 3 from the SMART trip of drive 3, so tapes count
    // towards the adapter's overall condition too.
    EXPECT_EQ(4, h->Data.OverallCondition);
}

TEST_F(SasTopo, ExpanderDrivesInEnclosureBays)
{
    two_adapters();
    ASSERT_EQ(0, UpdateSasData(&head));
    SAS_LL_HBA *h = hba(1);
    ASSERT_NE(nullptr, h->pExpanderHead);
    EXPECT_EQ(nullptr, h->pExpanderHead->pNext);
    // Expanders and drives draw their indexes from one counter on the adapter, so the first drive
    // behind this expander gets 2.
    EXPECT_EQ(1u, h->pExpanderHead->Index);
    EXPECT_EQ(16, h->pExpanderHead->NumberOfPhys);

    ASSERT_NE(nullptr, h->pBoxHead);
    EXPECT_EQ(nullptr, h->pBoxHead->pNext);
    const ZTK_STORAGE_SYSTEM &s = h->pBoxHead->SsBox.RegStorSys;
    EXPECT_EQ(1, s.ztkSSboxBusIndex);
    EXPECT_STREQ("D3600", s.ztkSSboxModel);
    EXPECT_STREQ("ORVA", s.ztkSSboxVendor);
    EXPECT_STREQ("1.20", s.ztkSSboxFWRev);
    EXPECT_STREQ("2M22330047", s.ztkSSboxSerialNumber);
    EXPECT_STREQ("Port 1I Box 1", s.ztkSSboxLocationString);
    EXPECT_EQ(12, s.ztkSSboxTotalBays);
    // Power supplies OK (rank 2): status 2; fans and sensors OK (rank 3):
    // status 2; all conditions 2.
    EXPECT_EQ(2, s.ztkSSboxFtpsStatus);
    EXPECT_EQ(2, s.ztkSSboxFanStatus);
    EXPECT_EQ(2, s.ztkSSboxTempStatus);
    EXPECT_EQ(2, s.ztkSSboxCondition);
    // The array is indexed by bay, with entry 0 for the overall element, so 12 is the last bay.
    EXPECT_EQ(1, s.ztkSSboxArrayDeviceElementStatus[12]);

    // Drives b01..b12 on expander phys 0-11 get indexes 2..13 (the expander
    // took 1), bays 1..12.
    ASSERT_EQ(12u, count_drives(h));
    for (uint32_t bay = 1; bay <= 12; bay++) {
        SCOPED_TRACE(bay);
        // The index is one above the bay all through this loop: bay 1 is drive 2 and bay 12 is
        // drive 13.
        SAS_LL_PHYDRV *d = FindPhyDrv(h->pPhyDrvHead, bay + 1);
        ASSERT_NE(nullptr, d);
        char sas[17], loc[64], serial[16];
        // The address ends in the bay as two hex digits and the serial has it in decimal: bay 10
        // gives 0A in the one and 10 in the other. The address takes 16 characters, so the buffer
        // needs 17.
        snprintf(sas, sizeof sas, "5000C500567800%02X", bay);
        snprintf(loc, sizeof loc, "Port 1I Box 1 Bay %u", bay);
        snprintf(serial, sizeof serial, "EA0%02uXYZ", bay);
        EXPECT_STREQ(sas, d->Data.szSASAddress);
        EXPECT_STREQ(loc, d->Data.LocationString);
        EXPECT_STREQ(serial, d->Data.SerialNumber);
        EXPECT_EQ(572325u, d->Data.Capacity); // 1172123568 / 2048
        // For a drive in an enclosure, Position.Index is the box number added to SAS_BOX_POSITION,
        // and PhyId holds the bay instead of a phy.
        EXPECT_EQ(SAS_BOX_POSITION + 1, d->Position.Index);
        EXPECT_EQ(bay, d->Position.PhyId);
        // The same value for all twelve drives, so this field cannot tell drives behind one
        // expander apart; the bay in Position does.
        EXPECT_EQ(4, d->Data.bPhyIdentifier);
        EXPECT_EQ(1, d->Data.phyDrvBehindExpander);
        EXPECT_EQ(2, d->Data.phyDrvAuthenticationStatus); // no carrier support
        EXPECT_EQ(2, d->Data.Status);
        EXPECT_EQ(2, d->Data.Placement);
        EXPECT_STREQ("D3600", d->Data.ztkSSboxModel);
    }

    // A second refresh finds the same nodes.
    ASSERT_EQ(0, UpdateSasData(&head));
    // The count stays at 12 because the refresh matches the drives it finds to the nodes it has;
    // without that match it would add a second set.
    EXPECT_EQ(12u, count_drives(h));
    EXPECT_EQ(nullptr, h->pExpanderHead->pNext);
    EXPECT_STREQ("Port 1I Box 1 Bay 5", FindPhyDrv(h->pPhyDrvHead, 6)->Data.LocationString);
}

TEST_F(SasTopo, PulledDriveGoesMissingThenAwayAndComesBackNew)
{
    two_adapters();
    ASSERT_EQ(0, UpdateSasData(&head));
    SAS_LL_HBA *h = hba(0);
    // The extra line names s1 again with the word absent, and the refreshes below see the drive as
    // pulled.
    sasroot::change("mptctl_sas", 0, "direct",
                    "sata-disk s1 4433221100000001 model \"ST1000NX0313\" firmware \"SN04\" serial \"W470V8YZ\" absent");
    ASSERT_EQ(0, UpdateSasData(&head));
    SAS_LL_PHYDRV *d = FindPhyDrv(h->pPhyDrvHead, 2);
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(6, d->Data.Status); // missing, last seen ok
    EXPECT_EQ(4, d->Data.Condition);
    EXPECT_EQ(4, h->Data.OverallCondition);
    // Missed again: released (not a RAID member).
    ASSERT_EQ(0, UpdateSasData(&head));
    // The node d pointed to has been released by this refresh, so d must be looked up again before
    // it is used.
    EXPECT_EQ(nullptr, FindPhyDrv(h->pPhyDrvHead, 2));
    EXPECT_EQ(2u, count_drives(h));
    // Back: a new node with a new index (indexes are never reused).
    sasroot::change("mptctl_sas", 0, "direct", "");
    ASSERT_EQ(0, UpdateSasData(&head));
    EXPECT_EQ(nullptr, FindPhyDrv(h->pPhyDrvHead, 2));
    // Indexes 1 to 3 were given out by the first refresh, so the returning drive gets 4 although 2
    // is free.
    d = FindPhyDrv(h->pPhyDrvHead, 4);
    ASSERT_NE(nullptr, d);
    EXPECT_STREQ("W470V8YZ", d->Data.SerialNumber);
    EXPECT_EQ(2, d->Data.Status);
}

TEST_F(SasTopo, SmartTripAppearsAtTheNextRefresh)
{
    two_adapters();
    ASSERT_EQ(0, UpdateSasData(&head));
    SAS_LL_HBA *h = hba(1);
    EXPECT_EQ(2, FindPhyDrv(h->pPhyDrvHead, 4)->Data.Status);
    std::string text = "disk b03 5000C50056780003 vendor \"ORVA\" model \"EG0600FBDSR\" firmware \"HPD2\" serial "
                       "\"EA003XYZ\" blocks 1172123568 rpm 10000 smart-trip";
    // Drive 4 is bay 3, whose disk is b03. The line repeats the whole description of the disk and
    // adds only smart-trip, so nothing but the SMART state differs between the two refreshes.
    sasroot::change("mpt2ctl", 0, "expander", text);
    ASSERT_EQ(0, UpdateSasData(&head));
    SAS_LL_PHYDRV *d = FindPhyDrv(h->pPhyDrvHead, 4);
    EXPECT_EQ(3, d->Data.PredictiveFailure);
    EXPECT_EQ(3, d->Data.Status);
    EXPECT_EQ(3, d->Data.Condition);
    EXPECT_EQ(3, h->Data.OverallCondition);
}

TEST_F(SasTopo, SixteenByteCapacity)
{
    // 2^32 + 1000 blocks of 4096 bytes: READ CAPACITY(10) answers 0xFFFFFFFF,
    // the 16-byte command the real size; 256 blocks per MiB.
    two_adapters("disk d1 5000C50012340001 vendor \"SEAGATE\" model \"ST300MM0006\" firmware \"0003\" serial "
                 "\"S0K1A2B3\" blocks 4294968296 block-size 4096 rpm 10000");
    ASSERT_EQ(0, UpdateSasData(&head));
    const ZTK_SAS_PHYSICAL &p = FindPhyDrv(hba(0)->pPhyDrvHead, 1)->Data;
    // 2^32 / 256 = 16777216, and 1000 / 256 adds 3 after rounding down.
    EXPECT_EQ(16777219u, p.Capacity); // 4294968296 / 256
    EXPECT_EQ(4096u, p.BlockSize);
    // The block count does not fit in 32 bits. The field is left at 0 instead of holding the low
    // half, 1000, which would look like a real size.
    EXPECT_EQ(0u, p.NumOfBlocks);
}

TEST_F(SasTopo, ZeroBlockLengthLeavesCapacityUnknown)
{
    two_adapters("sata-disk s1 4433221100000001 model \"ST1000NX0313\" firmware \"SN04\" serial \"W470V8YZ\" "
                 "blocks 1000 block-size 0");
    ASSERT_EQ(0, UpdateSasData(&head));
    const ZTK_SAS_PHYSICAL &p = FindPhyDrv(hba(0)->pPhyDrvHead, 2)->Data;
    // With a block length of 0 there is no number of blocks per MiB to divide by, so the capacity
    // stays 0. The drive still gets its node and its usual index, 2.
    EXPECT_EQ(0u, p.Capacity);
    EXPECT_EQ(5, p.Status); // failed: no capacity
    EXPECT_EQ(4, p.Condition);
}

// Malformed or failing controller replies: the refresh completes, the other
// adapter's rows are intact, nothing reads past a buffer (ASan run).
TEST_F(SasTopo, MalformedRepliesLeaveTheOtherRowsServing)
{
    // Faults of the controller records go to both adapters; the SES page
    // lengths to the enclosure behind the second.
    struct Case {
        const char *direct, *expander;
    } cases[] = {
        {"fail phy-info garble", "fail phy-info garble"},
        {"fail raid-info garble", "fail raid-info garble"},
        {"fail raid-config garble", "fail raid-config garble"},
        {"fail smp garble", "fail smp garble"},
        {"fail ssp garble", "fail ssp garble"},
        {"fail stp garble", "fail stp garble"},
        {"fail location garble", "fail location garble"},
        {"fail driver-info garble", "fail driver-info garble"},
        {"fail cntlr-config garble", "fail cntlr-config garble"},
        {"fail phy-info error", "fail phy-info error"},
        {"fail ssp ioctl EIO", "fail smp ioctl EIO"},
        {"fail raid-config error", "fail connector-info error"},
        {"raid 0 drive-count 200", ""},
        {"", "ses-length e1 1 65535"},
        {"", "ses-length e1 2 65535"},
        {"", "ses-length e1 10 65535"},
        {"", "ses-length e1 10 3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.direct) + " / " + c.expander);
        // Each case needs a fresh start: the enumeration state, the files and the list are all
        // cleared before two_adapters() fills the same head again. Without the first of these
        // calls CreateSasLists would find no adapter.
        SasResetEnumeration();
        sasroot::reset({"ioc0"});
        FreeSasList(&head);
        two_adapters(c.direct, c.expander);
        ASSERT_EQ(0, UpdateSasData(&head));
        // The second refresh works on the lists the first one left behind, including nodes marked
        // missing after a bad reply, which may be released now.
        ASSERT_EQ(0, UpdateSasData(&head));
        ASSERT_EQ(2u, hba_indexes().size());
        // Valid conditions end at 4, so a larger value would mean that a byte of a bad reply had
        // reached the result.
        EXPECT_LE(hba(0)->Data.OverallCondition, 4);
        EXPECT_LE(hba(1)->Data.OverallCondition, 4);
    }
    // The garbled texts are cut at their fields.
    SasResetEnumeration();
    sasroot::reset({"ioc0"});
    FreeSasList(&head);
    two_adapters("fail driver-info garble\nfail cntlr-config garble", "");
    ASSERT_EQ(0, UpdateSasData(&head));
    EXPECT_EQ(80u, strlen(hba(0)->Data.SerialNumber));
    // 81 characters and a terminator need 82 bytes, so driverName has to be larger than the field
    // it is filled from.
    EXPECT_EQ(81u, strlen(hba(0)->Data.driverName)); // the whole szName field
    EXPECT_STREQ("mpt2sas", hba(1)->Data.driverName);
}

TEST_F(SasTopo, RaidSetAnnouncingMoreEntriesThanItFillsMakesNoGhosts)
{
    // Set 0 announces 16 entries and fills 2 (d1, d2); a third entry names
    // a drive that is not attached (a ghost, as before).
    two_adapters("raid 0 type 1 status 0 capacity 285696 stripe 128 drive-count 16\n"
                 "disk g1 5000C50012349999 vendor \"SEAGATE\" model \"ST300MM0006\" serial \"GHOST1\" absent\n"
                 "member 0 g1 1 0");
    SAS_LL_HBA *h = nullptr;
    // Repeated refreshes would show a ghost being added again each time, either in the number of
    // drives or in NextIndex.
    for (int refresh = 1; refresh <= 3; refresh++) {
        SCOPED_TRACE(refresh);
        ASSERT_EQ(0, UpdateSasData(&head));
        h = hba(0);
        // d1, s1, d2 and the one ghost, whose index stays 4.
        EXPECT_EQ(4u, count_drives(h));
        // NextIndex holds the last index given out, not the one to come: d1, s1 and d2 have 1 to
        // 3, and the ghost has 4.
        EXPECT_EQ(4u, h->NextIndex);
        SAS_LL_PHYDRV *g = FindPhyDrv(h->pPhyDrvHead, 4);
        ASSERT_NE(nullptr, g);
        EXPECT_STREQ("Unknown (4)", g->Data.LocationString);
        EXPECT_STREQ("GHOST1", g->Data.SerialNumber);
    }
    SAS_LL_LOGDRV *l = FindLogDrv(h->pLogDrvHead, 1);
    ASSERT_NE(nullptr, l);
    // d1, d2 and the ghost. The other 13 of the 16 announced entries are unfilled and add neither
    // a member nor a drive.
    EXPECT_EQ(3u, l->Data.DiskIds.NumEntries);
}

TEST_F(SasTopo, DrivePulledBehindAnExpanderOnAControllerWithoutRaidSets)
{
    // The expander adapter has no RAID set: its RAID information answers a
    // count of 0, and the drive pass still runs.
    two_adapters();
    ASSERT_EQ(0, UpdateSasData(&head));
    SAS_LL_HBA *h = hba(1);
    ASSERT_EQ(12u, count_drives(h));
    // No RAID set means no logical drive node, so the drives here are checked without a set they
    // could belong to.
    EXPECT_EQ(nullptr, h->pLogDrvHead);
    sasroot::change("mpt2ctl", 0, "expander",
                    "disk b05 5000C50056780005 vendor \"ORVA\" model \"EG0600FBDSR\" firmware \"HPD4\" "
                    "serial \"EA005XYZ\" blocks 1172123568 rpm 10000 absent");
    ASSERT_EQ(0, UpdateSasData(&head));
    SAS_LL_PHYDRV *d = FindPhyDrv(h->pPhyDrvHead, 6); // bay 5
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(6, d->Data.Status); // missing, last seen ok
    EXPECT_EQ(4, d->Data.Condition);
    EXPECT_EQ(4, h->Data.OverallCondition);
    // The neighbour in bay 6 keeps status 2: only the drive that is gone is marked.
    EXPECT_EQ(2, FindPhyDrv(h->pPhyDrvHead, 7)->Data.Status);
    ASSERT_EQ(0, UpdateSasData(&head));
    // Not being a RAID member, the drive is released the second time it is missed, just as on the
    // direct-attached adapter.
    EXPECT_EQ(nullptr, FindPhyDrv(h->pPhyDrvHead, 6));
    EXPECT_EQ(11u, count_drives(h));
}

TEST_F(SasTopo, EnclosureWithoutElementIndexesKeepsItsBays)
{
    // Without EIP a descriptor has no bay of its own, so the bay has to come from its place in the
    // page. The locations must come out the same as with EIP.
    two_adapters("", sas_expected::expander_enclosure("no-eip"));
    // The second pass checks that drives already in the list keep their bay and box data when they
    // are matched again.
    for (int refresh = 1; refresh <= 2; refresh++) {
        SCOPED_TRACE(refresh);
        ASSERT_EQ(0, UpdateSasData(&head));
        SAS_LL_HBA *h = hba(1);
        ASSERT_EQ(12u, count_drives(h));
        for (uint32_t bay = 1; bay <= 12; bay++) {
            SCOPED_TRACE(bay);
            SAS_LL_PHYDRV *d = FindPhyDrv(h->pPhyDrvHead, bay + 1);
            ASSERT_NE(nullptr, d);
            char loc[64];
            snprintf(loc, sizeof loc, "Port 1I Box 1 Bay %u", bay);
            EXPECT_STREQ(loc, d->Data.LocationString);
            EXPECT_EQ(SAS_BOX_POSITION + 1, d->Position.Index);
            EXPECT_EQ(bay, d->Position.PhyId);
            EXPECT_EQ(2, d->Data.phyDrvAuthenticationStatus);
            EXPECT_STREQ("D3600", d->Data.ztkSSboxModel);
            EXPECT_STREQ("2M22330047", d->Data.ztkSSboxSerialNumber);
        }
    }
}

TEST_F(SasTopo, BoxSerialNumberUnreadAtCreationIsReadLater)
{
    // The enclosure does not give its serial number at first.
    two_adapters("", sas_expected::expander_enclosure("", false));
    ASSERT_EQ(0, UpdateSasData(&head));
    SAS_LL_HBA *h = hba(1);
    ASSERT_NE(nullptr, h->pBoxHead);
    EXPECT_STREQ("", h->pBoxHead->SsBox.RegStorSys.ztkSSboxSerialNumber);
    // Drives carry their own copy of the box's serial number, so it is empty here as well.
    EXPECT_STREQ("", FindPhyDrv(h->pPhyDrvHead, 2)->Data.ztkSSboxSerialNumber);
    sasroot::change("mpt2ctl", 0, "expander", sas_expected::expander_enclosure(""));
    ASSERT_EQ(0, UpdateSasData(&head));
    EXPECT_STREQ("2M22330047", h->pBoxHead->SsBox.RegStorSys.ztkSSboxSerialNumber);
    // Reading the serial number later has to update the copies in all twelve drives (indexes 2 to
    // 13) and not just the box, because the drives are not created anew.
    for (uint32_t index = 2; index <= 13; index++)
        EXPECT_STREQ("2M22330047", FindPhyDrv(h->pPhyDrvHead, index)->Data.ztkSSboxSerialNumber) << index;
}

TEST_F(SasTopo, OverlongSesPageStillGivesTheBays)
{
    // All three SES pages claim 65535 bytes at once. The parsers must go by the bytes received,
    // and the elements that did arrive still yield all 12 bays.
    two_adapters("", "ses-length e1 10 65535\nses-length e1 1 65535\nses-length e1 2 65535");
    ASSERT_EQ(0, UpdateSasData(&head));
    SAS_LL_HBA *h = hba(1);
    ASSERT_NE(nullptr, h->pBoxHead);
    EXPECT_EQ(12, h->pBoxHead->SsBox.RegStorSys.ztkSSboxTotalBays);
    EXPECT_STREQ("Port 1I Box 1 Bay 12", FindPhyDrv(h->pPhyDrvHead, 13)->Data.LocationString);
}

TEST_F(SasTopo, ControlNodeChecksTheRecord)
{
    sasroot::install("mptctl_sas", 0, "direct");
    int fd = vesk_dev_open("/dev/mptctl_sas", O_RDONLY);
    ASSERT_GE(fd, 0);
    CSMI_SAS_CNTLR_STATUS_BUFFER b;
    // A good Length is the record size less 20; one byte more or less is refused. A refused
    // parameter still makes the call return 0 and is reported only in ReturnCode, while an unknown
    // code or IOC fails the call itself with -1 and errno. Callers have to check both.
    struct Case {
        const char *what;
        uint32_t code, length, timeout, ioc;
        int rc, err;
        uint32_t ret;
    } cases[] = {
        {"good", CC_CSMI_SAS_GET_CNTLR_STATUS, sizeof b - 20, 60, 0, 0, 0, CSMI_SAS_STATUS_SUCCESS},
        {"length short", CC_CSMI_SAS_GET_CNTLR_STATUS, sizeof b - 21, 60, 0, 0, 0, CSMI_SAS_STATUS_INVALID_PARAMETER},
        {"length long", CC_CSMI_SAS_GET_CNTLR_STATUS, sizeof b - 19, 60, 0, 0, 0, CSMI_SAS_STATUS_INVALID_PARAMETER},
        {"no timeout", CC_CSMI_SAS_GET_CNTLR_STATUS, sizeof b - 20, 0, 0, 0, 0, CSMI_SAS_STATUS_INVALID_PARAMETER},
        {"unknown code", 0xCC7700FFu, sizeof b - 20, 60, 0, -1, ENOTTY, 0},
        {"unknown ioc", CC_CSMI_SAS_GET_CNTLR_STATUS, sizeof b - 20, 60, 7, -1, ENODEV, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the ReturnCode of the previous case, which could otherwise pass for an answer to
        // this one.
        memset(&b, 0, sizeof b);
        b.IoctlHeader.Length = c.length;
        b.IoctlHeader.Timeout = c.timeout;
        b.IoctlHeader.IOControllerNumber = c.ioc;
        errno = 0;
        EXPECT_EQ(c.rc, vesk_dev_ioctl(fd, c.code, &b));
        // When the call itself fails, only errno is compared; the ret column has no meaning in
        // those rows.
        if (c.rc < 0)
            EXPECT_EQ(c.err, errno);
        else
            EXPECT_EQ(c.ret, b.IoctlHeader.ReturnCode);
    }
    vesk_dev_close(fd);
}

} // namespace
