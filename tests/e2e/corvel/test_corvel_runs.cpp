// The array-controller provider inside cimbroker: Identify, the PerformWork
// pass, drives coming and going, the fixtures C2 (two controllers) and C3
// (read failures) and a host without controllers.
#include "corvel_fixture.h"

#include <gtest/gtest.h>

namespace cvtest {
namespace {

// Drives a broker process with scripts of commands and compares its JSON answers, its log text and
// a journal of identify calls with exact expected values. A test writes its controller data with
// setFixture before run, since the script works on that data, and may pass run a list of
// callbacks, one per "echo phase N" line, that replace the data while the script is under way.
// Results are picked by operation name and position, so items("get", 1) belongs to the second get
// of the script, and adding a command shifts the later indexes. A tick performs one pass, after
// which changed drives and rolled-up status show in the answers.
TEST_F(Corvel, IdentifyJournalsTheDrivesAndAnswersItsCodes)
{
    json c1 = fixture("C1");
    setFixture(c1);
    std::string as = kAS;
    std::string drive = drivePath("PXYZ0A1234", kC1Drives[1]);
    // Eight invokes in the order of the want table below. Three reach the drives: the first, the
    // one on the drive path and the last. The others differ by a uint16 argument, a missing
    // argument, a method called Blink, the controller path in place of the array system, and a
    // drive that does not exist.
    BrokerRun r = run("invoke " + as +
                          " Identify Duration=uint32:30\n"
                          "invoke " +
                          as +
                          " Identify Duration=uint16:30\n"
                          "invoke " +
                          as +
                          " Identify\n"
                          "invoke " +
                          as +
                          " Blink Duration=uint32:30\n"
                          "invoke " +
                          drive +
                          " Identify Duration=uint32:0\n"
                          "invoke " +
                          std::string(kAC) +
                          " Identify Duration=uint32:5\n"
                          "invoke VRQ_CVDiskDrive.CreationClassName=\"VRQ_CVDiskDrive\",DeviceID=\"gone\","
                          "SystemCreationClassName=\"VRQ_CVArraySystem\",SystemName=\"PXYZ0A1234\" Identify "
                          "Duration=uint32:1\n"
                          "echo phase 1\nsleep 2\n"
                          "invoke " +
                          as + " Identify Duration=uint32:7\n",
                      {[&] {
                          // Takes effect at phase 1; the two-second sleep in the script leaves
                          // time for the new data to be in place before the last Identify, which
                          // must then meet the result -5.
                          c1["controllers"][0]["identifyResult"] = -5;
                          setFixture(c1);
                      }});
    std::vector<json> invokes;
    // Not every output line has an "op" member, and reading a missing key of a const json object
    // is undefined, so contains has to come first.
    for (const auto &l : r.lines)
        if (l.contains("op") && l["op"] == "invoke")
            invokes.push_back(l);
    // Must stop the test on a mismatch: the loop below indexes want, which has exactly eight
    // entries, by the position of the invoke.
    ASSERT_EQ(invokes.size(), 8u) << log();
    // The method's own return value, apart from rc, which stays 0 even for a refused call. 17
    // answers the five calls that leave no journal entry, and 2 is what the controller result -5
    // becomes.
    const int want[] = {0, 17, 17, 17, 0, 17, 17, 2};
    for (size_t k = 0; k < invokes.size(); k++) {
        EXPECT_EQ(invokes[k]["rc"], 0) << k;
        EXPECT_EQ(invokes[k]["return"], (json{{"type", "uint32"}, {"value", want[k]}})) << k;
    }
    // Three entries for eight calls: a refused Identify must not get as far as the controller.
    auto journal = identifyJournal();
    ASSERT_EQ(journal.size(), 3u);
    // Serials as the journal holds them, with the blanks inside and around the first one kept. An
    // Identify on the array system addresses all five drives in one call, while one on a drive
    // path names that drive alone.
    std::vector<std::string> all = {" ZA1 0001 ", "ZA10002", "ZA10003", "ZA10004", "ZA10005"};
    EXPECT_EQ(journal[0]["drives"], json(all));
    // The journal counts in tenths of the unit the caller uses: 30 becomes 300, 7 becomes 70, and
    // 0 stays 0.
    EXPECT_EQ(journal[0]["duration"], 300);
    EXPECT_EQ(journal[0]["result"], 0);
    EXPECT_EQ(journal[1]["drives"], json({"ZA10002"}));
    EXPECT_EQ(journal[1]["duration"], 0);
    EXPECT_EQ(journal[2]["duration"], 70);
    EXPECT_EQ(journal[2]["result"], -5);
    for (const auto &j : journal)
        EXPECT_GE(j["end"].get<long long>(), j["start"].get<long long>());
}

// An Identify sent while a pass holds the request mutex waits for it: no
// identify interval overlaps a pass in the log.
TEST_F(Corvel, IdentifyWhilePerformWorkRunsIsSerialised)
{
    // Delays of 300 ms in both the identify and the reads stretch each side, so that a missing
    // lock would show as an overlap instead of going unnoticed in a quick run.
    json c1 = fixture("C1");
    c1["controllers"][0]["identifyDelayMs"] = 300;
    c1["controllers"][0]["readDelayMs"] = 300;
    setFixture(c1);
    // Each line starts two ticks and one Identify side by side. It is sent twice, which gives the
    // two identify calls and four passes counted below.
    std::string line = "parallel tick ; invoke " + std::string(kAS) + " Identify Duration=uint32:1 ; tick\n";
    BrokerRun r = run(line + line);
    ASSERT_EQ(r.status, 0) << log();
    // Start and end are in microseconds: the 300 ms delay is the 300000 checked below.
    auto journal = identifyJournal();
    ASSERT_EQ(journal.size(), 2u);
    // Both identify calls lasted at least their delay.
    for (const auto &j : journal)
        EXPECT_GE(j["end"].get<long long>() - j["start"].get<long long>(), 300000);
    // No identify runs inside a pass (from "handling controller" to
    // "starting array system manage dynamic"), and no pass inside an
    // identify.
    std::string text = log();
    // Walks the log span by span, from one marker to the next closing marker, fails if the text
    // between holds the third string, and returns the number of spans. A span that never closes
    // fails and ends the walk uncounted.
    auto noneWithin = [&](const std::string &from, const std::string &to, const std::string &inside) {
        int n = 0;
        for (size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; n++) {
            size_t end = text.find(to, pos);
            EXPECT_NE(end, std::string::npos) << from;
            if (end == std::string::npos)
                break;
            EXPECT_EQ(text.substr(pos, end - pos).find(inside), std::string::npos) << from << " ... " << to;
            // The search goes on from the end of the span, so an opening marker inside it is not
            // counted. Two passes that overlapped would therefore count as one and break the
            // expected total of four.
            pos = end;
        }
        return n;
    };
    // The bare name matches both the start and the done line, so an identify that only begins or
    // only ends inside a pass is caught too.
    int passes = noneWithin("handling controller", "starting array system manage dynamic", "identifyPhysicalDisks");
    EXPECT_EQ(noneWithin("identifyPhysicalDisks start", "identifyPhysicalDisks done", "handling controller"), 2);
    // Without the two counts the test would pass on a log in which the markers do not occur at
    // all.
    EXPECT_EQ(passes, 4);
}

TEST_F(Corvel, PerformWorkSendsHeartbeatRollsUpAndPostsStatus)
{
    // Has to be set before run, which starts the broker with this environment.
    extraEnv = {"VRQ_HEARTBEATINDICATIONSENABLED=1"};
    setFixture(fixture("C1"));
    BrokerRun r =
        run(std::string("tick\nsubscribe VRQCorvel\ntick\nget ") + kAS + "\nget " + kColl + "\nget " + kCS + "\n");
    ASSERT_EQ(r.status, 0) << log();
    // Two ticks but one heartbeat expected.
    auto ind = indications();
    ASSERT_EQ(ind.size(), 1u); // the first pass ran before the subscription
    EXPECT_EQ(ind[0]["instance"]["path"]["class"], "VRQ_CorvelIndication");
    EXPECT_EQ(ind[0]["instance"]["properties"]["EventID"]["value"], "VRQCV-GEN-0100");
    // Drive ZA10004 is in error: a non-failure problem of the array.
    EXPECT_EQ(props(r.items("get", 0).at(0)["instance"]),
              arraySystem("PXYZ0A1234", "Corvel in Slot 3", 3, 10, "Physical Drive Non-Failure Problem"));
    // The value 3 travels upwards: from the drive to the array system, from there to the
    // collection's group status, and on to the host, whose status list ends up as {3, 3} with the
    // collection's class posted beside it. at(0) throws if a get returned nothing, which fails the
    // test there.
    auto coll = props(r.items("get", 1).at(0)["instance"]);
    EXPECT_EQ(coll["GroupOperationalStatus"], json({"uint16[]", {3}}));
    auto host = props(r.items("get", 2).at(0)["instance"]);
    EXPECT_EQ(host["PostedClassNames"], json({"string[]", {"VRQ_CVStorageSpecificCollection"}}));
    EXPECT_EQ(host["OperationalStatus"], json({"uint16[]", {3, 3}}));
    std::string text = log();
    EXPECT_NE(text.find("Array System status changed. Old: 2 New 3"), std::string::npos);
    EXPECT_NE(text.find("Controller Operational Status bad, 3"), std::string::npos);
}

TEST_F(Corvel, DriveAddedAndRemovedFollowsWithItsAssociations)
{
    json c1 = fixture("C1");
    setFixture(c1);
    json added = c1;
    // A copy of the fifth drive, so that only the serial and the bay tell the new one apart;
    // everything else about it is known to be readable.
    json newDrive = c1["controllers"][0]["physicalDisks"][4];
    newDrive["SerialNumber"] = "ZA10006";
    newDrive["Bay"] = 6;
    added["controllers"][0]["physicalDisks"].push_back(newDrive);
    // Built from added, not from c1: phase 2 takes one drive away and keeps the new one, so six
    // drives become five and ZA10006 must survive.
    json removed = added;
    removed["controllers"][0]["physicalDisks"].erase(2); // ZA10003
    std::string newPath = drivePath("PXYZ0A1234", "MB2000GCWDA-ZA10006");
    // Index 2 here must stay the same drive as the erase(2) above.
    std::string gonePath = drivePath("PXYZ0A1234", kC1Drives[2]);
    // The objects whose references and associators are walked after phase 2. The removed drive is
    // among them on purpose: asking for it must still succeed, with no links in the answer.
    std::vector<std::string> tree = {kAS, kAC, kColl, kCS};
    for (const auto &d : kC1Drives)
        tree.push_back(drivePath("PXYZ0A1234", d));
    tree.push_back(newPath);
    tree.push_back(firmwarePath("ZA10006"));
    // Each phase needs its tick after the sleep, as the pass is what picks up the changed drive
    // list. The enumnames are numbered across both phases: 0 for the drives of phase 1, then 1
    // drives, 2 drive links and 3 firmware of phase 2.
    BrokerRun r = run("echo phase 1\nsleep 2\ntick\nenumnames VRQ_CVDiskDrive\nassociatornames " + std::string(kAS) +
                          " resultClass=VRQ_CVDiskDrive\nget " + newPath +
                          "\necho phase 2\nsleep 2\ntick\n"
                          "enumnames VRQ_CVDiskDrive\nenumnames VRQ_CVArraySystemDiskDrive\nget " +
                          gonePath + "\n" + walkAll(tree) + "enumnames VRQ_CVDiskDriveFirmware\n",
                      {[&] { setFixture(added); }, [&] { setFixture(removed); }});
    std::set<std::string> six, five;
    for (const auto &d : kC1Drives)
        six.insert(full(drivePath("PXYZ0A1234", d)));
    six.insert(full(newPath));
    five = six;
    five.erase(full(gonePath));
    EXPECT_EQ(r.paths("enumnames", 0), six);
    EXPECT_EQ(r.paths("associatornames", 0), six);
    ASSERT_EQ(r.items("get", 0).size(), 1u) << log();
    EXPECT_EQ(props(r.items("get", 0)[0]["instance"])["ElementName"], json({"string", "Port 2I Box 1 Bay 6"}));
    EXPECT_EQ(r.paths("enumnames", 1), five);
    // One link to the array system per remaining drive.
    EXPECT_EQ(r.items("enumnames", 2).size(), 5u);
    // 6 is the CIM status "not found".
    EXPECT_EQ(r.statusOf("get", 1)["rc"], 6);
    std::set<std::string> firmware;
    // The firmware goes with its drive, so ZA10003 is missing here. The first serial appears
    // without the blanks it has in the fixture.
    for (const char *serial : {"ZA10001", "ZA10002", "ZA10004", "ZA10005", "ZA10006"})
        firmware.insert(full(firmwarePath(serial)));
    EXPECT_EQ(r.paths("enumnames", 3), firmware);
    // No association points at the removed drive, and every reference of
    // the tree still resolves (ends that are gone would answer nothing).
    for (const auto &l : r.lines)
        if (l.contains("instance")) {
            // Only lines with an instance are searched, because the name listings of phase 1
            // rightly still contain this drive.
            EXPECT_EQ(l.dump().find("ZA10003"), std::string::npos) << l.dump();
        }
    // The k-th references and associators answers belong to tree[k], so walkAll has to be given
    // the same list in the same order.
    for (size_t k = 0; k < tree.size(); k++) {
        EXPECT_EQ(r.statusOf("references", static_cast<int>(k))["rc"], 0) << tree[k];
        EXPECT_EQ(r.statusOf("associators", static_cast<int>(k))["rc"], 0) << tree[k];
        // The distinct other ends of the references (two links may join the
        // same pair, as the firmware and the array system).
        std::set<std::string> ends = otherEnds(r.items("references", static_cast<int>(k)), full(tree[k]),
                                               [](const auto &i) { return i["instance"]["properties"]; });
        EXPECT_EQ(ends.size(), r.items("associators", static_cast<int>(k)).size()) << tree[k];
    }
    std::string text = log();
    EXPECT_NE(text.find("found disk to remove"), std::string::npos);
    // The total of 17 checked below is 2 + 4 + 3 + 7 + 1, in the order in which the next comment
    // names the links.
    EXPECT_NE(text.find("found disk firmware to remove"), std::string::npos);
    // The drive's links to the array system and to its firmware; the four
    // links of its one path's target port and endpoint; its package's to the
    // cage, the drive and the drive's location; its extent's to the array
    // system, the drive, the pool, the two volumes, the spare that stands in
    // for it and the redundancy set; the initiator-target-unit path of its
    // path.
    EXPECT_NE(text.find("removing association instances 17:"), std::string::npos)
        << text.substr(std::min(text.rfind("removing association instances"), text.size()), 40);
}

TEST_F(Corvel, C2KeepsTheTwoControllersApart)
{
    json c2 = fixture("C2");
    setFixture(c2);
    // Both controllers have a drive without serial in box 1 bay 1. Only the controller number at
    // the front of the id, as in 1-1:1 and 2-1:1, separates them, so removing one shows whether
    // the other is left alone.
    json removed = c2;
    removed["controllers"][1]["physicalDisks"].erase(0); // controller 2's drive without serial, box 1 bay 1
    const std::string n1 = "PCTRL0001", n2 = "EMBEDDED-PL0200000000000000-2";
    std::string as1 = "VRQ_CVArraySystem.CreationClassName=\"VRQ_CVArraySystem\",Name=\"" + n1 + "\"";
    std::string as2 = "VRQ_CVArraySystem.CreationClassName=\"VRQ_CVArraySystem\",Name=\"" + n2 + "\"";
    // The tick comes before the gets because the problem status of the second array is only worked
    // out by a pass.
    BrokerRun r = run("enumnames VRQ_CVDiskDrive\ntick\nget " + as1 + "\nget " + as2 + "\nget " + kColl +
                          "\necho phase 1\nsleep 2\ntick\nenumnames VRQ_CVDiskDrive\nassociatornames " + as1 +
                          " resultClass=VRQ_CVDiskDrive\nassociatornames " + as2 + " resultClass=VRQ_CVDiskDrive\n",
                      {[&] { setFixture(removed); }});
    std::set<std::string> before = {full(drivePath(n1, "1-1:1")), full(drivePath(n1, "MB1000-C1D2")),
                                    full(drivePath(n2, "2-1:1")), full(drivePath(n2, "MB1000-C2D2"))};
    EXPECT_EQ(r.paths("enumnames", 0), before);
    EXPECT_EQ(props(r.items("get", 0).at(0)["instance"]),
              arraySystem(n1, "Corvel in Slot 1", 2, 5, "Array is operating properly"));
    EXPECT_EQ(props(r.items("get", 1).at(0)["instance"]),
              arraySystem(n2, "Corvel Embedded", 3, 10, "Controller Non-Failure Problem"));
    // One array at 2 and one at 3 give the collection 3: the worse status wins.
    EXPECT_EQ(props(r.items("get", 2).at(0)["instance"])["GroupOperationalStatus"], json({"uint16[]", {3}}));
    std::set<std::string> after = before;
    after.erase(full(drivePath(n2, "2-1:1")));
    EXPECT_EQ(r.paths("enumnames", 1), after) << log();
    // The first array keeps both drives, including the one whose box and bay equal those of the
    // removed drive.
    EXPECT_EQ(r.paths("associatornames", 0),
              (std::set<std::string>{full(drivePath(n1, "1-1:1")), full(drivePath(n1, "MB1000-C1D2"))}));
    EXPECT_EQ(r.paths("associatornames", 1), (std::set<std::string>{full(drivePath(n2, "MB1000-C2D2"))}));
}

TEST_F(Corvel, C3LeavesOutWhatCannotBeReadAndServesTheRest)
{
    setFixture(fixture("C3"));
    const std::string name = "UNKNOWN-PL0000000000000000-1";
    // VRQ_CVArraySystem is read on both sides of the tick, as enum 1 and enum 3, to show the
    // status before and after the pass.
    BrokerRun r = run("enum VRQ_CVArrayController\nenum VRQ_CVArraySystem\nenum VRQ_CVDiskDrive\ntick\n"
                      "enum VRQ_CVArraySystem\n");
    ASSERT_EQ(r.status, 0) << log();
    // Compares the complete property set, so a property that is added, dropped or given another
    // type also fails here.
    EXPECT_EQ(props(r.items("enum", 0).at(0)["instance"]), json::parse(R"({
      "CreationClassName": ["string", "VRQ_CVArrayController"],
      "ElementName": ["string", "Corvel Unknown External"],
      "Name": ["string", "UNKNOWN-PL0000000000000000-1"],
      "NameFormat": ["string", "Other"],
      "OtherIdentifyingInfo": ["string[]", ["Corvel Unknown External"]],
      "IdentifyingDescriptions": ["string[]", ["Other Vendor Specific Name"]],
      "HealthState": ["uint16", 0],
      "OperationalStatus": ["uint16[]", [0]],
      "StatusDescriptions": ["string[]", ["Array controller Unknown"]],
      "EnabledDefault": ["uint16", 2], "EnabledState": ["uint16", 5], "RequestedState": ["uint16", 12],
      "Dedicated": ["uint16[]", [0]],
      "RebuildPriority": ["uint16", 2],
      "IsSplitCacheSupported": ["boolean", true],
      "SplitWriteSize": ["uint32", 4],
      "EncryptionStatus": ["uint16[]", [1, 2, 3, 4, 5, 6, 7, 8]],
      "IsHBAModeSupported": ["boolean", false],
      "IsSanitizeEraseSupported": ["boolean", false]})"));
    EXPECT_EQ(props(r.items("enum", 1).at(0)["instance"]),
              arraySystem(name, "Corvel Unknown External", 2, 5, "Array is operating properly"));
    // Status unreadable (0), then a drive problem raises it to 3.
    EXPECT_EQ(props(r.items("enum", 3).at(0)["instance"]),
              arraySystem(name, "Corvel Unknown External", 3, 10, "Physical Drive Non-Failure Problem"));
    // Keyed by DeviceID so that the checks do not depend on the order in which the drives are
    // listed.
    std::map<std::string, json> drives;
    for (const auto &i : r.items("enum", 2))
        drives[i["instance"]["path"]["keys"]["DeviceID"]["value"]] = props(i["instance"]);
    ASSERT_EQ(drives.size(), 2u); // the record that is not an object is left out
    // With no usable serial the id is made from controller, box and bay: 1-2:7 is controller 1,
    // box 2, bay 7. If the id were missing, the map would hand back a null and the comparisons
    // below would fail.
    json blank = drives["1-2:7"];
    // A name of three blanks is passed on as it is, while the other drive's name is an empty
    // string; neither keeps the drive from being served.
    EXPECT_EQ(blank["Name"], json({"string", "   "}));
    EXPECT_EQ(blank["ElementName"], json({"string", ""}));
    EXPECT_EQ(blank["OperationalStatus"], json({"uint16[]", {0}}));
    EXPECT_EQ(blank["StatusDescriptions"], json({"string[]", {"Physical Disk Unknown"}}));
    EXPECT_EQ(blank["TotalPowerOnHours"], json({"uint64", 0}));
    json unnamed = drives["1-2:8"];
    EXPECT_EQ(unnamed["Name"], json({"string", ""}));
    // The two lists run in parallel: 3 goes with the degraded text and 32772 with the unknown
    // extended status.
    EXPECT_EQ(unnamed["OperationalStatus"], json({"uint16[]", {3, 32772}}));
    EXPECT_EQ(unnamed["StatusDescriptions"],
              json({"string[]", {"Physical Disk is degraded.", "Physical Disk has unknown extended status."}}));
    EXPECT_EQ(unnamed["DriveConfiguration"], json({"uint16", 3}));
    std::string text = log();
    EXPECT_NE(text.find("a record of \"physicalDisks\" is not an object; ignored"), std::string::npos);
    EXPECT_NE(text.find("\"logicalDisks\" is not an array; ignored"), std::string::npos);
}

TEST_F(Corvel, NoControllerGivesAnEmptyTree)
{
    // The inner pair makes this an object with the key "controllers" and an empty array, so the
    // data is well formed and merely lists nothing.
    setFixture(json{{"controllers", json::array()}});
    BrokerRun r = run("enumnames VRQ_CVArraySystem\nenumnames VRQ_CVStorageSpecificCollection\ntick\n");
    // Finding no controller is not an error for the broker: the script, tick included, must end
    // with status 0.
    ASSERT_EQ(r.status, 0) << log();
    EXPECT_TRUE(r.items("enumnames", 0).empty());
    EXPECT_TRUE(r.items("enumnames", 1).empty());
    std::string text = log();
    EXPECT_NE(text.find("failed to _internalCVControllerMRA::getFirstData()"), std::string::npos);
    // The pass still runs its update of the associations and finds nothing to do. The blank before
    // 0 and the colon after it keep counts such as 10 from matching.
    EXPECT_NE(text.find("removing association instances 0:"), std::string::npos);
    EXPECT_NE(text.find("adding instances 0:"), std::string::npos);
}

} // namespace
} // namespace cvtest
