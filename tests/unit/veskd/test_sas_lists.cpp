// veskd's SAS controller and drive lists from the stand-in library: every
// record field derived from the fixture, a pulled drive going absent and then
// away, and the controller's roll-up taking the worst drive state.
#include "sas_lists.h"
#include "storelib_binding.h"
#include "storelib_root.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>

namespace {

using json = nlohmann::json;
using storelib_test::Root;

// The library's fixture plus a third drive: not in a logical drive, slot 4.
json fixture()
{
    json doc = json::parse(storelib_test::kFixture);
    doc["controllers"][0]["drives"].push_back(json::parse(R"({"deviceId": 10, "enclDeviceId": 252, "slot": 4,
        "sasAddress": "5000c500a1b2c3e0", "vendor": "SEAGATE", "product": "ST600MM0009", "revision": "N004",
        "serial": "W0M1XYZ9", "rawSize": 1172123568, "temperature": 28, "blockSize": 512, "lds": 0})"));
    return doc;
}

json drives_of(const SASHBA &h)
{
    json out = json::array();
    for (const PHYDRV *d = h.pPhyDrv; d; d = d->pNext)
        out.push_back({d->Index, d->deviceId, d->Status, d->Condition, d->MemberLogDrv});
    return out;
}

void set_fixture(const std::string &path, const json &doc)
{
    vtest::write_file(path + ".new", doc.dump());
    rename((path + ".new").c_str(), path.c_str());
}

TEST(SasLists, RecordsFromTheLibrary)
{
    Root r(STORELIB_SO, fixture().dump());
    json o = json::parse(r.run([] {
        SL_CTRL_LIST_T list = {};
        initStorLib(&list);
        CreateSasLists(&gSasList, list.count);
        UpdateSasData(&gSasList);
        const SASHBA &h = gSasList.pHead[0];
        json out;
        out["count"] = gSasList.count;
        out["hba"] = {h.Index, h.busNumber, h.deviceNumber, h.functionNumber, h.Status, h.Condition,
                      h.OverallCondition, h.supportEnclEnumeration, h.Slot, h.Model, h.serialNo, h.productName,
                      h.FWpackageVersion, h.BiosVersion, h.HWLocation, h.driverName, h.driverVersion, h.driveCount,
                      h.boxCount};
        const STORBOX *b = h.pStorBox;
        out["box"] = {b->Index, b->Position.Index, b->Position.PhyId, b->deviceId, b->slotCount,
                      b->enclConnectorIndex, b->portName, b->pdCount, b->pNext == nullptr};
        out["drives"] = json::array();
        for (const PHYDRV *d = h.pPhyDrv; d; d = d->pNext)
            out["drives"].push_back({d->Index, d->HbaIndex, d->Position.Index, d->Position.PhyId, d->enclDeviceId,
                                     d->deviceId, d->driveSize, d->currTemperature, d->driveType, d->mediaType,
                                     d->slotNumber, d->Status, d->Condition, d->MemberLogDrv, d->RotationalSpeed,
                                     d->HotPlug, d->SSDWearStatus, d->PowerOnHours, d->portName, d->drvLocationStr,
                                     d->sasAddress, d->model, d->fwrev, d->serialnum, d->OsName});
        FreeSasLists(&gSasList);
        deinitStoreLib();
        printf("%s", out.dump().c_str());
    }));
    EXPECT_EQ(o["count"], 1);
    EXPECT_EQ(o["hba"], json({0, 59, 0, 0, 2, 2, 2, 1, 0, 2, "SKC1234567", "Vesk RAID 8i", "51.16.0-4076",
                              "5.160.01-3415", "Slot 0", "lsi_mr3", "7.716.03.00", 3, 1}));
    EXPECT_EQ(o["box"], json({0, 0, 1, 252, 4, 1, "C1", 3, true}));
    // Sizes: 512-byte blocks >> 20 (2344225968 -> 1144641, 937703088 -> 457862,
    // 1172123568 -> 572325 MiB); the SSD's unknown temperature leaves 0.
    const unsigned unknown = 0xFFFFFFFFu;
    EXPECT_EQ(o["drives"][0], json({1, 0, 1, 1, 252, 8, 1144641, 31, 1, 2, 1, 2, 2, 2, 1, 2, 1, unknown, "C1",
                                    "C1 Bay 1", "5000c500a1b2c3d4", "SEAGATE ST1200MM0099", "ST31", "WFK0ABCD", ""}));
    EXPECT_EQ(o["drives"][1], json({2, 0, 1, 3, 252, 9, 457862, 0, 3, 3, 3, 2, 2, 3, 5, 2, 1, unknown, "C1",
                                    "C1 Bay 3", "0000000012345678", "ATA MZ7KM480", "GB32", "S2HSNX0H", ""}));
    EXPECT_EQ(o["drives"][2], json({3, 0, 1, 4, 252, 10, 572325, 28, 1, 2, 4, 2, 2, 4, 1, 2, 1, unknown, "C1",
                                    "C1 Bay 4", "5000c500a1b2c3e0", "SEAGATE ST600MM0009", "N004", "W0M1XYZ9", ""}));
}

TEST(SasLists, PulledDrivesAndTheWorstCondition)
{
    Root r(STORELIB_SO, fixture().dump());
    std::string path = r.dir.path() + "/sim/storelib.json";
    json o = json::parse(r.run([&] {
        SL_CTRL_LIST_T list = {};
        initStorLib(&list);
        CreateSasLists(&gSasList, list.count);
        UpdateSasData(&gSasList);
        json out;
        // Drive 10 (no logical drive) and drive 8 (a member) pulled; the spare
        // loses its model text (failed).
        json doc = fixture();
        auto &drives = doc["controllers"][0]["drives"];
        drives.erase(2);
        drives.erase(0);
        drives[0]["vendor"] = "";
        drives[0]["product"] = "";
        set_fixture(path, doc);
        UpdateSasData(&gSasList);
        out["first"] = {drives_of(gSasList.pHead[0]), gSasList.pHead[0].OverallCondition};
        UpdateSasData(&gSasList);
        out["second"] = {drives_of(gSasList.pHead[0]), gSasList.pHead[0].OverallCondition};
        // Back: a new drive record with the next index.
        set_fixture(path, fixture());
        UpdateSasData(&gSasList);
        out["back"] = {drives_of(gSasList.pHead[0]), gSasList.pHead[0].OverallCondition};
        FreeSasLists(&gSasList);
        deinitStoreLib();
        printf("%s", out.dump().c_str());
    }));
    // Absent: 2 -> 6, condition 4. The failed spare (status 4) rolls up as 3
    // and does not lower the 4 of the pulled non-member before it.
    EXPECT_EQ(o["first"], json::parse("[[[1,8,6,4,2],[2,9,4,4,3],[3,10,6,4,4]], 4]"));
    // Still missing: the non-member goes, the member stays absent; the spare
    // alone leaves the controller degraded.
    EXPECT_EQ(o["second"], json::parse("[[[1,8,6,4,2],[2,9,4,4,3]], 3]"));
    // Drive 8 is found again in place; drive 10 gets index 4.
    EXPECT_EQ(o["back"], json::parse("[[[1,8,2,2,2],[2,9,2,2,3],[4,10,2,2,4]], 2]"));
}

TEST(SasLists, DriveLookupAnswersMinusOneWhenAbsent)
{
    uint8_t list[MR_PD_LIST_VESKD_SIZE] = {};
    sl_put(list, PDL_COUNT, 4, 3);
    const uint16_t entries[3][2] = {{252, 252}, {8, 252}, {9, 252}}; // {device, enclosure}
    for (int i = 0; i < 3; i++) {
        sl_put(list, MR_PD_LIST_HEAD + i * MR_PD_ADDRESS_SIZE + PDA_DEVICE_ID, 2, entries[i][0]);
        sl_put(list, MR_PD_LIST_HEAD + i * MR_PD_ADDRESS_SIZE + PDA_ENCL_DEVICE_ID, 2, entries[i][1]);
    }
    const struct {
        uint16_t encl, dev;
        int want;
    } cases[] = {{252, 8, 1}, {252, 9, 2}, {252, 252, -1}, {252, 7, -1}, {253, 8, -1}};
    for (auto &c : cases)
        EXPECT_EQ(FindPdinList(list, c.encl, c.dev), c.want) << c.encl << "/" << c.dev;
    // A count beyond the buffer is capped at its entries.
    sl_put(list, PDL_COUNT, 4, 100000);
    EXPECT_EQ(FindPdinList(list, 252, 7), -1);
}

} // namespace
