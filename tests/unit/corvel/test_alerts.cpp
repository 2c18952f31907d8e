// The change masks of the controller data library and the event tables of
// the alert classes, case by case.
#include "corvel_fixture.h"

#include "MPMRASMIF.h"
#include "VRQ_CorvelDiskDriveIndication.h"
#include "VRQ_CorvelIndication.h"
#include "VRQ_CorvelStorageVolumeIndication.h"

#include <cstring>
#include <gtest/gtest.h>

using json = nlohmann::json;
using namespace VRQ;

namespace {

CorvelControllerData dataOf(const json &fields)
{
    CorvelLibrary lib;
    CorvelController *c = lib.one(fields);
    return c->getCVData();
}

TEST(ChangeMasks, ControllerDataBitsByField)
{
    const json base = {{"ControllerSerialNumber", "P1"}, {"BatteryStatus", 1}, {"CacheStatus", 1},
                       {"NumberOfSCSIBuses", 2},        {"PCISlotNumber", 3}, {"ControllerOperationalStatus", 1}};
    struct Case {
        const char *what;
        json edit;
        std::vector<std::string> drop;
        uint32_t want;
    } cases[] = {
        {"nothing changed", json::object(), {}, 0},
        {"battery", {{"BatteryStatus", 2}}, {}, 0x400},
        {"cache status: the shared bit", {{"CacheStatus", 2}}, {}, 0x800000},
        {"SCSI buses: the same bit", {{"NumberOfSCSIBuses", 1}}, {}, 0x800000},
        {"slot only", {{"PCISlotNumber", 4}}, {}, 0x2},
        {"status and serial", {{"ControllerOperationalStatus", 3}, {"ControllerSerialNumber", "P2"}}, {}, 0x24},
        // A field that can no longer be read differs from one that could.
        {"battery unreadable", json::object(), {"BatteryStatus"}, 0x400},
        {"a field not compared", {{"ControllerTemperature", 50}}, {}, 0},
    };
    CorvelControllerData last = dataOf(base);
    for (const auto &c : cases) {
        json fresh = base;
        fresh.update(c.edit);
        for (const auto &d : c.drop)
            fresh.erase(d);
        EXPECT_EQ(dataOf(fresh).compare(last), c.want) << c.what;
    }
}

TEST(ChangeMasks, ItemsMatchTheirRecordAnywhereInTheLastList)
{
    CorvelLibrary lib;
    json d1 = {{"SerialNumber", "S1"}, {"Bay", 1}, {"Status", 1}, {"Paths", {{{"Port", "1I"}, {"Bay", 1}}}}};
    json d2 = {{"SerialNumber", "S2"}, {"Bay", 2}, {"Status", 1}};
    CorvelController *c = lib.one({{"ControllerSerialNumber", "P"}}, {d1, d2});
    std::vector<CorvelPhysicalDisk> last = c->getAllPhysicalDisks();
    for (auto &d : last)
        d.setLastAllPhysicalPaths(d.getPaths());

    json moved = d1;
    moved["Status"] = 3;
    moved["Bay"] = 5;
    json gone = {{"SerialNumber", "S9"}};
    json path = d2;
    path["Paths"] = {{{"Port", "2I"}, {"Bay", 2}}};
    lib.one({{"ControllerSerialNumber", "P"}}, {d2, moved, gone, path});
    std::vector<CorvelPhysicalDisk> now = c->getAllPhysicalDisks();
    for (auto &d : now)
        d.setLastAllPhysicalPaths(d.getPaths());
    struct Case {
        size_t at;
        uint32_t mask;
        unsigned index;
    } cases[] = {
        {0, 0, 1},            // S2 unchanged, found at position 1
        {1, 0x10 | 0x4, 0},   // S1: status and bay
        {2, 0x1, 99},         // S9: not found, index untouched
        {3, 0x200, 1},        // S2 again with other paths
    };
    for (const auto &k : cases) {
        unsigned index = 99;
        if (k.index != 99)
            index = static_cast<unsigned>(k.at);
        EXPECT_EQ(now[k.at].compare(last, index), k.mask) << k.at;
        EXPECT_EQ(index, k.index) << k.at;
    }
}

TEST(DriveAlert, WhatEachEventSends)
{
    struct Case {
        int event;
        uint16_t oldStatus, newStatus, failureCode;
        bool sent;
        unsigned trap;
        int flags, status;
        uint16_t failure;
    } cases[] = {
        {1, 3, 1, 9, true, 3046, 8, 2, 0},
        {1, 32771, 1, 0, false, 0, 0, 0, 0},       // back from a path in error: nothing
        {2, 1, 3, 9, true, 3046, 16, 3, 9},        // keeps the failure code
        {3, 1, 32773, 0, true, 0, 0, 0, 0},        // delivered, no trap
        {4, 1, 2, 9, true, 3046, 12, 4, 0},        // failure code 0 whatever it is given
        {5, 1, 32768, 7, true, 3046, 12, 7, 7},    // queued for secure erase
        {5, 1, 32771, 7, false, 0, 0, 0, 0},       // path in error straight from OK
        {5, 3, 32771, 7, true, 3046, 8, 2, 0},     // path in error after another state
        {5, 1, 32777, 7, true, 3046, 12, 1, 7},    // any other state
        {6, 1, 5, 0, true, 3049, 12, 8, 0},
        {7, 1, 32775, 0, true, 3046, 16, 9, 0},
        {8, 4, 1, 0, true, 3049, 16, 4, 0},
        {9, 1, 4, 0, true, 3049, 16, 4, 0},
        {12, 1, 0, 0, true, 3046, 8, 2, 0},
        {13, 1, 32769, 0, true, 3046, 12, 5, 0},
        {14, 1, 32770, 0, true, 3046, 12, 6, 0},
        {15, 1, 1, 0, true, 0, 0, 0, 0},
    };
    for (const auto &c : cases) {
        VRQ_CorvelDiskDriveIndication::Mirror m;
        EXPECT_EQ(VRQ_CorvelDiskDriveIndication::mirror(c.event, c.oldStatus, c.newStatus, c.failureCode, m), c.sent)
            << c.event << " " << c.newStatus;
        if (!c.sent)
            continue;
        EXPECT_EQ(m.trap, c.trap) << c.event;
        EXPECT_EQ(m.flags, c.flags) << c.event;
        EXPECT_EQ(m.driveStatus, c.status) << c.event;
        EXPECT_EQ(m.failureCode, c.failure) << c.event;
    }
}

TEST(VolumeAlert, LogicalDriveStatusOfEachEvent)
{
    struct Case {
        int event, extendedStatus, want;
    } cases[] = {
        {1, 0, 2},      {2, 4, 3},      {2, 0, 1},      {3, 32768, 9},  {3, 32770, 10}, {3, 32771, 11},
        {3, 32772, 5},  {3, 32773, 4},  {3, 32776, 6},  {3, 32777, 7},  {3, 32778, 8},  {3, 32779, 16},
        {3, 32769, 1},  {3, 32774, 1},  {3, 32775, 1},  {3, 12, 1},     {4, 0, 15},     {5, 2, 12},
        {6, 0, 14},     {7, 0, 13},     {8, 0, 20},     {9, 0, 1},      {10, 0, 24},    {11, 0, 18},
        {12, 0, 19},    {13, 0, 1},     {14, 0, 0},     {0, 0, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(VRQ_CorvelStorageVolumeIndication::logicalDriveStatus(c.event, c.extendedStatus), c.want)
            << c.event << " " << c.extendedStatus;
}

TEST(GeneralAlert, AcceleratorErrorCodeOfACacheState)
{
    const int want[] = {2, 2, 15, 12, 4, 6, 9, 5, 5, 13, 10, 3, 8, 17, 2, 21, 25, 26, 27, 28, 29};
    for (uint16_t s = 0; s <= 20; s++)
        EXPECT_EQ(VRQ_CorvelIndication::acceleratorErrorCode(s), want[s]) << s;
    EXPECT_EQ(VRQ_CorvelIndication::acceleratorErrorCode(21), 1);
    EXPECT_EQ(VRQ_CorvelIndication::acceleratorErrorCode(65535), 1);
}

// The failure-code binding: an INTEGER of length 2, taken by the
// pass-through as the 16-bit value.
TEST(DriveAlert, FailureCodeBindingIsTwoBytesLong)
{
    vtest::TempDir dir{"trap16"};
    EnvGuard journal{"VRQ_TRAPJOURNAL", dir / "traps.jsonl"};
    EnvGuard logFile{"VRQ_LOGFILE", dir / "log.txt"};
    varbind b;
    std::vector<uint32_t> oid = {1, 3, 6, 1, 4, 1, 232, 3, 2, 5, 1, 1, 55, 1, 65537};
    ASSERT_TRUE(makeInteger16Varbind(b, oid, 0xBEEF));
    EXPECT_EQ(b.variable_type, 2u);
    EXPECT_EQ(b.len_data_bytes, 2u);
    EXPECT_EQ(b.data[0], 0xEF);
    EXPECT_EQ(b.data[1], 0xBE);
    for (size_t i = 2; i < sizeof b.data; i++)
        EXPECT_EQ(b.data[i], 0) << i;
    Logger log("T");
    MPMRASMIF mif(log);
    ASSERT_EQ(mif.sentSnmpTrapPassThrough(3046, {b}), 0);
    json line = json::parse(vtest::split_lines(vtest::read_file(dir / "traps.jsonl"))[0]);
    EXPECT_EQ(line["bindings"][0]["value"], 0xBEEF);
    // Lengths other than 2 and 4 are still refused.
    b.len_data_bytes = 3;
    EXPECT_EQ(mif.sentSnmpTrapPassThrough(3046, {b}), -2);
}

} // namespace
