// The controller data library: fixture reloads with stable controllers,
// change counters, fields that cannot be read, bad fixtures, the identify
// journal and the list functions.
#include "corvel_fixture.h"

#include <gtest/gtest.h>

using json = nlohmann::json;

namespace {

// Feeds JSON records to the data library and reads them back through its controller objects, lists
// and counters. The usual pattern is to load a fixture, keep the controller pointer and any lists
// copied from it, load or write a second fixture, and then ask the same pointer again. What a test
// expects therefore depends on the order of its loads, because a later fixture replaces the
// content behind a pointer while copied lists keep the earlier state. The helper below builds the
// smallest drive record the comparisons need: a serial number plus the box and bay that stand in
// for it when it is empty.
json drive(const std::string &serial, int box, int bay)
{
    return {{"SerialNumber", serial}, {"EnclosureBoxNumber", box}, {"Bay", bay}};
}

// Each step is measured against the one before it, not against the first load, so the steps cannot
// be reordered freely. The serial stays "P2" from the second step on, which is why the data
// counter moves there and not again.
TEST(CorvelMRA, ReloadKeepsControllersAndMovesTheRightCounter)
{
    CorvelLibrary lib;
    // json::array is written out because braces around a single json value can be taken as a copy
    // of that value instead of a list with one element.
    CorvelController *c = lib.one({{"ControllerSerialNumber", "P1"}}, json::array({drive("D1", 1, 1)}));
    // Baselines are taken after the first load, so the test assumes nothing about the numbers the
    // counters start from.
    unsigned data = c->getControllerDataCount(), disks = c->getDiskVectorCount();
    unsigned significant = c->getPossibleSignificantDiskVectorChangeCount();

    // The last three members are the expected increments for one load. The final step both drops
    // D1's Status and adds D2, yet the disk counter is expected to move by one: it counts changed
    // loads, not changed drives.
    struct Step {
        json data, drives;
        int dataMoves, diskMoves, significantMoves;
    } steps[] = {
        {{{"ControllerSerialNumber", "P1"}}, json::array({drive("D1", 1, 1)}), 0, 0, 0}, // same content
        {{{"ControllerSerialNumber", "P2"}}, json::array({drive("D1", 1, 1)}), 1, 0, 0}, // controller data
        {{{"ControllerSerialNumber", "P2"}},
         {{{"SerialNumber", "D1"}, {"EnclosureBoxNumber", 1}, {"Bay", 1}, {"Status", 3}}},
         0,
         1,
         0},                                                                                   // a drive's state
        {{{"ControllerSerialNumber", "P2"}}, {drive("D1", 1, 1), drive("D2", 1, 2)}, 0, 1, 1}, // a new drive
    };
    for (const auto &s : steps) {
        // This call also performs the load for the step. It is an ASSERT because the counters
        // below are read through c and would say nothing about this load if another object came
        // back.
        ASSERT_EQ(lib.one(s.data, s.drives), c) << "the controller object stays the same";
        // The subtraction is unsigned, so a counter that went backwards would wrap to a huge
        // number and fail here as well.
        EXPECT_EQ(c->getControllerDataCount() - data, static_cast<unsigned>(s.dataMoves)) << s.data.dump();
        EXPECT_EQ(c->getDiskVectorCount() - disks, static_cast<unsigned>(s.diskMoves)) << s.drives.dump();
        EXPECT_EQ(c->getPossibleSignificantDiskVectorChangeCount() - significant,
                  static_cast<unsigned>(s.significantMoves))
            << s.drives.dump();
        // The new values become the baseline of the next step; without this the expected moves
        // would have to be running totals.
        data = c->getControllerDataCount();
        disks = c->getDiskVectorCount();
        significant = c->getPossibleSignificantDiskVectorChangeCount();
    }
    EXPECT_EQ(c->getAllPhysicalDisks().size(), 2u);
    // Snapshots are the caller's: a reload leaves them alone.
    c->setLastAllPhysicalDisks({});
    lib.one({{"ControllerSerialNumber", "P3"}});
    EXPECT_TRUE(c->getLastAllPhysicalDisks().empty());
}

// The getters that take an argument report a status and write the argument on success alone, so
// the test presets arguments to recognisable values. The check methods have no status to return
// and answer false for a field that cannot be read.
TEST(CorvelMRA, GettersOfFieldsThatCannotBeRead)
{
    CorvelLibrary lib;
    // BatteryStatus and HBAModeSupported carry good values and are also named under "unavailable",
    // so it is that list alone that makes them unreadable. The size 8589934592 is 2 to the power
    // 33: a read cut to 32 bits would give 0.
    CorvelController *c = lib.one({{"CacheSerialNumber", "C1"},
                                   {"RebuildPriority", 3},
                                   {"ControllerTemperature", -4},
                                   {"CacheParityReadErrors", 7},
                                   {"ExtendedCacheSizeTotal", 8589934592},
                                   {"CacheStatus", "ok"},
                                   {"BatteryStatus", 2},
                                   {"unavailable", {"BatteryStatus", "HBAModeSupported"}},
                                   {"HBAModeSupported", true},
                                   {"SplitCacheSupported", true}},
                                  {{{"Model", "M"}, {"unavailable", {"Model"}}, {"Bay", 4}}});
    CorvelControllerData d = c->getCVData();
    std::string text = "kept";
    EXPECT_EQ(d.getCacheSerialNumber(text), MRA_STATUS_SUCCESS);
    EXPECT_EQ(text, "C1");
    text = "kept";
    EXPECT_EQ(d.getControllerSerialNumber(text), MRA_STATUS_DATA_NOT_AVAILABLE);
    EXPECT_EQ(text, "kept"); // the argument stays as it was
    uint16_t u16 = 99;
    EXPECT_EQ(d.getRebuildPriority(u16), MRA_STATUS_SUCCESS);
    EXPECT_EQ(u16, 3);
    // The successful read above left 3 in the variable; resetting it to 99 lets the next check
    // tell an untouched argument from a stale one.
    u16 = 99;
    EXPECT_EQ(d.getBatteryStatus(u16), MRA_STATUS_DATA_NOT_AVAILABLE); // marked unavailable
    EXPECT_EQ(u16, 99);
    EXPECT_EQ(d.getCacheStatus(u16), MRA_STATUS_DATA_NOT_AVAILABLE); // of the wrong type
    int32_t s32 = 0;
    EXPECT_EQ(d.getControllerTemperature(s32), MRA_STATUS_SUCCESS);
    EXPECT_EQ(s32, -4);
    unsigned long long u64 = 0;
    EXPECT_EQ(d.getExtendedCacheSizeTotal(u64), MRA_STATUS_SUCCESS);
    EXPECT_EQ(u64, 8589934592ull);
    // The record says true, but the "unavailable" entry wins. The last of these three checks
    // covers a field that is simply absent.
    EXPECT_FALSE(d.checkHBAModeSupported());
    EXPECT_TRUE(d.checkSplitCacheSupported());
    EXPECT_FALSE(d.checkSanitizeEraseSupported());
    physloc_t loc;
    EXPECT_EQ(d.getPhysloc(loc), MRA_STATUS_DATA_NOT_AVAILABLE);
    // The list starts with an element so that a getter which cleared it before failing would be
    // noticed.
    std::vector<std::string> ports = {"x"};
    EXPECT_EQ(d.getCVPorts(ports), MRA_STATUS_DATA_NOT_AVAILABLE);
    EXPECT_EQ(ports, std::vector<std::string>{"x"});
    // Drive getters return the value itself, so a Model marked unavailable and a serial number
    // that is absent both read as an empty string, while the bay is still served.
    CorvelPhysicalDisk p = c->getAllPhysicalDisks().at(0);
    EXPECT_EQ(p.getModel(), "");
    EXPECT_EQ(p.getSerialNumber(), "");
    EXPECT_EQ(p.getBay(), 4);
    EXPECT_FALSE(p.hasMNPData());
}

TEST(CorvelMRA, BadFixturesAreLoggedAndKeepWhatWasRead)
{
    CorvelLibrary lib;
    CorvelController *c = lib.one({{"ControllerSerialNumber", "P1"}}, json::array({drive("D1", 1, 1)}));
    // Half written: the previous data stays.
    vtest::write_file(lib.dir / "new.json", "{\"controllers\": [{\"id\": \"c\", \"data\": {");
    // The truncated text is written under another name and renamed over the fixture, so the
    // library meets the bad content in one step and never an empty file in between.
    rename((lib.dir / "new.json").c_str(), (lib.dir / "controllers.json").c_str());
    std::string serial;
    // Nothing asks for a reload explicitly between the rename and this read. The log check below
    // shows that the new file was looked at and rejected, not merely overlooked.
    EXPECT_EQ(c->getCVData().getControllerSerialNumber(serial), 0);
    EXPECT_EQ(serial, "P1");
    EXPECT_NE(lib.logText().find("unreadable"), std::string::npos);
    // Records of the wrong kind are skipped, the rest is served.
    lib.write({{"controllers",
                {{{"id", "c"},
                  {"data", {{"ControllerSerialNumber", "P2"}}},
                  {"physicalDisks", {7, drive("D2", 1, 2)}},
                  {"enclosures", "none"}},
                 "junk"}}});
    // The controller with id "c" is still the same object, and the string "junk" beside it must
    // not turn into a second controller.
    ASSERT_EQ(lib.mra->getFirstData(), c);
    EXPECT_EQ(lib.mra->getNextData(c), nullptr);
    // Of the entries 7 and D2 only the second is an object, so one drive remains. The ASSERT
    // guards the index on the next line.
    ASSERT_EQ(c->getAllPhysicalDisks().size(), 1u);
    EXPECT_EQ(c->getAllPhysicalDisks()[0].getSerialNumber(), "D2");
    EXPECT_TRUE(c->getAllEnclosures().empty());
    std::string log = lib.logText();
    EXPECT_NE(log.find("a record of \"physicalDisks\" is not an object; ignored"), std::string::npos);
    EXPECT_NE(log.find("\"enclosures\" is not an array; ignored"), std::string::npos);
    EXPECT_NE(log.find("a record of \"controllers\" is not an object; ignored"), std::string::npos);
}

TEST(CorvelMRA, ControllerGoneFromTheFixtureReadsAsRemoved)
{
    CorvelLibrary lib;
    lib.write({{"controllers",
                {{{"id", "a"},
                  {"data", {{"ControllerOperationalStatus", 1}}},
                  {"physicalDisks", json::array({drive("A", 1, 1)})}},
                 {{"id", "b"}, {"data", {{"ControllerOperationalStatus", 1}}}}}}});
    // The library is created again after the file is written, so its enumeration starts from "a"
    // and "b". The pointers are fetched after this, since they belong to the new library.
    lib.mra.reset(internalCorvelControllerMRAFactory(lib.log));
    CorvelController *a = lib.mra->getFirstData();
    CorvelController *b = lib.mra->getNextData(a);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->getAllPhysicalDisks().size(), 1u);
    lib.write({{"controllers", {{{"id", "b"}, {"data", {{"ControllerOperationalStatus", 2}}}}}}});
    EXPECT_EQ(lib.mra->getFirstData(), a); // enumeration order stays
    // Starting from OK shows that the removed state really came from the getter. The fixture has
    // no record of "a" any more, so this status is supplied by the library.
    controllerOperationalStatusEnum s = controllerOperationalStatusOK;
    EXPECT_EQ(a->getCVData().getControllerOperationalStatus(s), 0);
    EXPECT_EQ(s, controllerOperationalRemoved);
    EXPECT_TRUE(a->getAllPhysicalDisks().empty());
    // The variable still holds the removed state from "a", so reading degraded proves that "b" was
    // refreshed from its new value 2.
    EXPECT_EQ(b->getCVData().getControllerOperationalStatus(s), 0);
    EXPECT_EQ(s, controllerOperationalStatusDegraded);
}

TEST(CorvelMRA, IdentifyIsJournalledWithItsResult)
{
    CorvelLibrary lib;
    lib.write({{"controllers",
                {{{"id", "a"}, {"identifyResult", -3}, {"physicalDisks", {drive("A", 1, 1), drive("B", 1, 2)}}}}}});
    lib.mra.reset(internalCorvelControllerMRAFactory(lib.log));
    CorvelController *a = lib.mra->getFirstData();
    // The return value is the fixture's identifyResult, which lets a test play a failing
    // controller; the call is expected in the journal even so.
    EXPECT_EQ(a->identifyAllPhysicalDisks(50), -3);
    EXPECT_EQ(a->identifyPhysicalDisks({a->getAllPhysicalDisks()[1]}, 7), -3);
    auto lines = vtest::split_lines(vtest::read_file(lib.dir / "identify.jsonl"));
    // The journal holds one JSON object per line in call order. The ASSERT protects the two index
    // accesses that follow.
    ASSERT_GE(lines.size(), 2u);
    json first = json::parse(lines[0]), second = json::parse(lines[1]);
    EXPECT_EQ(first["controller"], "a");
    EXPECT_EQ(first["drives"], json({"A", "B"}));
    EXPECT_EQ(first["duration"], 50);
    EXPECT_EQ(first["result"], -3);
    EXPECT_EQ(second["drives"], json({"B"}));
    EXPECT_EQ(second["duration"], 7);
}

TEST(CorvelMRA, NewAndRemovedItemsAndLookups)
{
    CorvelLibrary lib;
    CorvelController *c = lib.one({}, {drive("A", 1, 1), drive("", 1, 2), drive("B", 2, 1)},
                                  {{{"SerialNumber", "L1"}, {"Members", {"A", "B", "X"}}}, {{"SerialNumber", "L2"}}},
                                  {{{"EnclosureBoxNumber", 1}}, {{"EnclosureBoxNumber", 2}}});
    // These lists are copied before the second load and form the earlier side of every comparison
    // below.
    std::vector<CorvelPhysicalDisk> last = c->getAllPhysicalDisks();
    std::vector<CorvelLogicalDisk> lastL = c->getAllLogicalDisks();
    std::vector<CorvelEnclosure> lastE = c->getAllEnclosures();
    // A moves from 1:1 to 3:3, the drive without a serial from 1:2 to 1:3, and C takes the place
    // 2:1 that B had.
    lib.one({}, {drive("A", 3, 3), drive("", 1, 3), drive("C", 2, 1)}, {{{"SerialNumber", "L2"}}},
            {{{"EnclosureBoxNumber", 2}}, {{"EnclosureBoxNumber", 3}}});
    std::vector<CorvelPhysicalDisk> now = c->getAllPhysicalDisks();
    auto serials = [](const std::vector<CorvelPhysicalDisk> &v) {
        std::vector<std::string> s;
        for (const auto &d : v)
            s.push_back(d.getSerialNumber() + "@" + std::to_string(d.getEnclosureBoxNumber()) + ":" +
                        std::to_string(d.getBay()));
        return s;
    };
    std::vector<CorvelPhysicalDisk> added, removed;
    findNewCVPhysicalDisks(last, now, added);
    findRemovedCVPhysicalDisks(last, now, removed);
    // A drive with a serial is the same drive wherever it moves; one without
    // is known by its box and bay.
    EXPECT_EQ(serials(added), (std::vector<std::string>{"@1:3", "C@2:1"}));
    // B is removed although its place is occupied, because C there has another serial number. A
    // appears in neither list.
    EXPECT_EQ(serials(removed), (std::vector<std::string>{"@1:2", "B@2:1"}));

    // Box and bay are passed as 0 and still C is found at index 2: a given serial number decides
    // alone.
    EXPECT_EQ(findPhysicalDiskInVector("C", 0, 0, now), 2);
    EXPECT_EQ(findPhysicalDiskInVector("", 1, 3, now), 1);
    EXPECT_EQ(findPhysicalDiskInVector("", 3, 3, now), -1); // "A" is there, but has a serial
    // A serial-less drive sits at 1:3, but an unknown serial does not fall back to the location.
    EXPECT_EQ(findPhysicalDiskInVector("Z", 1, 3, now), -1);

    EXPECT_EQ(lastL.at(0).logicalToAllPhysicals(last).size(), 2u); // members A and B; X is not a drive
    auto l = c->getAllLogicalDisks();
    EXPECT_EQ(findRemovedCVLogicalDisks(lastL, l).at(0).getSerialNumber(), "L1");
    EXPECT_TRUE(findNewCVLogicalDisks(lastL, l).empty());
    EXPECT_EQ(findLogicalDiskInVector("L2", l), 0);
    auto e = c->getAllEnclosures();
    EXPECT_EQ(findNewCVEnclosures(lastE, e).at(0).getEnclosureBoxNumber(), 3u);
    EXPECT_EQ(findRemovedCVEnclosures(lastE, e).at(0).getEnclosureBoxNumber(), 1u);
    EXPECT_EQ(findEnclosureInVector(3, e), 1);
}

// The index kept with the last logical-drive snapshot answers as the search
// of the list does (the first of equal serial numbers, an empty serial as
// any other) and follows each new snapshot.
TEST(CorvelMRA, LastLogicalDiskLookupFollowsTheSnapshot)
{
    CorvelLibrary lib;
    // L1 occurs at index 0 and again at index 2, which makes the choice between equal serial
    // numbers visible.
    CorvelController *c = lib.one({}, json::array(),
                                  {{{"SerialNumber", "L1"}, {"LogicalVolumeNumber", 0}},
                                   {{"SerialNumber", "L2"}},
                                   {{"SerialNumber", "L1"}, {"LogicalVolumeNumber", 2}},
                                   {{"SerialNumber", ""}}});
    c->setLastLogicalDisks(c->getAllLogicalDisks());
    const struct {
        const char *serial;
        int index;
    } first[] = {{"L1", 0}, {"L2", 1}, {"", 3}, {"L9", -1}};
    for (const auto &k : first) {
        EXPECT_EQ(c->findLastLogicalDisk(k.serial), k.index) << k.serial;
        EXPECT_EQ(findLogicalDiskInVector(k.serial, c->lastLogicalDisks()), k.index) << k.serial;
    }
    // Copied before the snapshot is replaced. With L2 alone in the new one its index changes from
    // 1 to 0, so an index left over from the old snapshot would answer wrongly.
    const std::vector<CorvelLogicalDisk> all = c->getAllLogicalDisks();
    c->setLastLogicalDisks({all.at(1)});
    EXPECT_EQ(c->findLastLogicalDisk("L2"), 0);
    EXPECT_EQ(c->findLastLogicalDisk("L1"), -1);
    EXPECT_EQ(c->findLastLogicalDisk(""), -1);
}

TEST(CorvelMRA, PathTexts)
{
    CorvelLibrary lib;
    CorvelController *c = lib.one(
        {}, {{{"SerialNumber", "A"},
              {"Paths", {{{"Port", "1I"}, {"EnclosureBoxNumber", 1}}, {{"Port", "2E"}, {"EnclosureBoxNumber", 3}}}}}});
    auto paths = c->getAllPhysicalDisks().at(0).getPaths();
    EXPECT_EQ(pathsToPortStr(paths), "1I,2E");
    // The box comes from each path, the bay from the argument, so both paths show bay 4. A bay of
    // -1 drops that part of the text.
    EXPECT_EQ(pathsToUserStr(paths, 4), "Port 1I Box 1 Bay 4, Port 2E Box 3 Bay 4");
    EXPECT_EQ(pathsToUserStr(paths, -1), "Port 1I Box 1, Port 2E Box 3");
    EXPECT_TRUE(isPortInPaths("2E", paths));
    EXPECT_FALSE(isPortInPaths("3I", paths));
}

} // namespace
