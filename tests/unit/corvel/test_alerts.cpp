// The change masks of the controller data library and the event tables of
// the alert classes, case by case.
#include "corvel_fixture.h"

#include "MPMRASMIF.h"
#include "VRQ_CorvelDiskDriveIndication.h"
#include "VRQ_CorvelIndication.h"
#include "VRQ_CorvelStorageVolumeIndication.h"
#include "VRQ_CVArrayController.h"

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

std::vector<std::string> serials(const std::vector<CorvelPhysicalDisk> &l)
{
    std::vector<std::string> out;
    for (const auto &d : l)
        out.push_back(d.getSerialNumber());
    return out;
}

// With indications off the monitor sends nothing but fills every change
// list; the two path-change lists are the caller's and only appended to.
TEST(ChangeMonitor, ChangeListsWithIndicationsOff)
{
    CorvelLibrary lib;
    auto disk = [](const char *serial, int bay) {
        return json{{"SerialNumber", serial}, {"EnclosureBoxNumber", 1}, {"Bay", bay}, {"Status", 1},
                    {"Configuration", 2},     {"Paths", {{{"Port", "1I"}, {"EnclosureBoxNumber", 1}, {"Bay", bay}}}}};
    };
    json d1 = disk("D1", 1), d2 = disk("D2", 2), d3 = disk("D3", 3);
    json volume = {{"SerialNumber", "V1"}, {"Status", 2}, {"Members", {"D1", "D2"}}};
    json box = {{"EnclosureBoxNumber", 1}, {"SerialNumber", "E1"}, {"OverallStatus", 2},
                {"Paths", {{{"Port", "1I"}, {"EnclosureBoxNumber", 1}}}}};
    json data = {{"ControllerSerialNumber", "P"}, {"ControllerOperationalStatus", 1}};
    CorvelController *c = lib.one(data, {d1, d2, d3}, json::array({volume}), json::array({box}));
    // The snapshots as the provider's factory stores them: last paths set.
    std::vector<CorvelPhysicalDisk> drives = c->getAllPhysicalDisks();
    for (auto &d : drives)
        d.setLastAllPhysicalPaths(d.getPaths());
    c->setLastAllPhysicalDisks(drives);
    std::vector<CorvelEnclosure> boxes = c->getAllEnclosures();
    for (auto &e : boxes)
        e.setLastAllPhysicalPaths(e.getPaths());
    c->setLastAllEnclosures(boxes);
    c->setConsumedDiskVectorCount(c->getDiskVectorCount());
    c->setConsumedControllerDataCount(c->getControllerDataCount());
    VRQ::VRQ_CVArrayController ac(lib.log, "root/orvq", 1, c);

    VRQ::ControllerChanges ch;
    ch.pathChangePhysicalDisks = c->getAllPhysicalDisks();
    ch.pathChangeEnclosures = c->getAllEnclosures();
    ch.newPhysicalDisks = c->getAllPhysicalDisks();
    ac.manageDynamic(false, CmpiCpp::CmpiContext(), ch);
    // Nothing moved: the last lists, the caller's path lists as they were.
    EXPECT_EQ(serials(ch.currentPhysicalDisks), (std::vector<std::string>{"D1", "D2", "D3"}));
    EXPECT_EQ(ch.currentEnclosures.size(), 1u);
    EXPECT_EQ(ch.currentLogicalDisks.size(), 1u);
    EXPECT_TRUE(ch.newPhysicalDisks.empty());
    EXPECT_EQ(ch.pathChangePhysicalDisks.size(), 3u);
    EXPECT_EQ(ch.pathChangeEnclosures.size(), 1u);

    // D1 becomes a spare drive's data drive, D2 goes, D4 comes, D3 is an
    // active spare on another port; the enclosure is reached through 2I.
    d1["Configuration"] = 3;
    d3["IsActiveSpare"] = true;
    d3["Paths"] = {{{"Port", "2I"}, {"EnclosureBoxNumber", 1}, {"Bay", 3}}};
    box["Paths"] = {{{"Port", "2I"}, {"EnclosureBoxNumber", 1}}};
    // The next state, the snapshots left as the monitor stored them.
    lib.write({{"controllers",
                {{{"id", "c"},
                  {"data", data},
                  {"physicalDisks", {d1, d3, disk("D4", 4)}},
                  {"logicalDisks", json::array({volume})},
                  {"enclosures", json::array({box})}}}}});
    ch.pathChangePhysicalDisks.clear();
    ch.pathChangeEnclosures.clear();
    ac.manageDynamic(false, CmpiCpp::CmpiContext(), ch);
    EXPECT_EQ(serials(ch.newPhysicalDisks), std::vector<std::string>{"D4"});
    EXPECT_EQ(serials(ch.removedPhysicalDisks), std::vector<std::string>{"D2"});
    EXPECT_EQ(serials(ch.configChangePhysicalDisks), std::vector<std::string>{"D1"});
    EXPECT_EQ(serials(ch.spareChangePhysicalDisks), std::vector<std::string>{"D3"});
    EXPECT_EQ(serials(ch.pathChangePhysicalDisks), std::vector<std::string>{"D3"});
    ASSERT_EQ(ch.pathChangeEnclosures.size(), 1u);
    // The logical drive's members from the fresh list: D2 is gone.
    ASSERT_EQ(ch.currentLogicalDisks.size(), 1u);
    EXPECT_EQ(serials(ch.currentLogicalDisks[0].getLastAllPhysicalDisks()), std::vector<std::string>{"D1"});
    EXPECT_EQ(lib.logText().find("Send Indication"), std::string::npos);

    // A counter that moves back counts as moved; with nothing different the
    // lists of changes stay empty.
    unsigned now = c->getDiskVectorCount();
    c->setConsumedDiskVectorCount(now + 4);
    ac.manageDynamic(false, CmpiCpp::CmpiContext(), ch);
    EXPECT_NE(lib.logText().find("Disk vector count changed: Old: " + std::to_string(now + 4) +
                                 " New: " + std::to_string(now)),
              std::string::npos);
    EXPECT_TRUE(ch.newPhysicalDisks.empty());
    EXPECT_TRUE(ch.configChangePhysicalDisks.empty());
    EXPECT_EQ(c->getConsumedDiskVectorCount(), now);
}

// The controller-data diff logs what changed and stores the fresh record
// as last, also when no examined field changed; with indications off it
// sends nothing.
TEST(ChangeMonitor, ControllerDataDiffLogsAndStores)
{
    CorvelLibrary lib;
    json data = {{"ControllerSerialNumber", "P"}, {"ControllerOperationalStatus", 1}, {"PCISlotNumber", 3},
                 {"BatteryStatus", 1}};
    CorvelController *c = lib.one(data);
    c->setConsumedControllerDataCount(c->getControllerDataCount());
    c->setConsumedDiskVectorCount(c->getDiskVectorCount());
    VRQ::VRQ_CVArrayController ac(lib.log, "root/orvq", 1, c);
    VRQ::ControllerChanges ch;
    ac.manageDynamic(false, CmpiCpp::CmpiContext(), ch);

    data["PCISlotNumber"] = 4;
    lib.write({{"controllers", {{{"id", "c"}, {"data", data}}}}});
    ac.manageDynamic(false, CmpiCpp::CmpiContext(), ch);
    std::string log = lib.logText();
    EXPECT_NE(log.find("Controller data changed"), std::string::npos);
    EXPECT_EQ(log.find("CV P Data"), std::string::npos) << log;
    CorvelControllerData last;
    c->getLastCVData(last);
    int slot = 0;
    ASSERT_EQ(last.getPCISlotNumber(slot), 0);
    EXPECT_EQ(slot, 4);
    EXPECT_EQ(c->getConsumedControllerDataCount(), c->getControllerDataCount());

    data["BatteryStatus"] = 2;
    lib.write({{"controllers", {{{"id", "c"}, {"data", data}}}}});
    ac.manageDynamic(false, CmpiCpp::CmpiContext(), ch);
    log = lib.logText();
    EXPECT_NE(log.find("CV P Data Battery Status Change Old: OK (1), New: Failed (2)"), std::string::npos) << log;
    EXPECT_EQ(log.find("Send Indication"), std::string::npos);
}

} // namespace
