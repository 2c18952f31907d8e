// The management-processor provider inside cimbroker with the base-server
// provider loaded, on the rack5 host with two processors: every class and
// association against values read off the fixture by hand, membership
// changes and their persistence, the alerts with their trap mirrors while
// the fixture changes under a running provider, and parallel requests
// during PerformWork passes.
#include "broker_lines.h"
#include "broker_pipe.h"
#include "mp_expected.h"
#include "vtest.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <map>
#include <set>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>


namespace {


using namespace broker_lines;
using namespace mp_expected;

// One cimbroker process fed through a FIFO, so that the test can change the
// fixture between commands while the providers run.
struct MPLite : ::testing::Test {
    vtest::TempDir root{"mp"};
    vtest::BrokerPipe broker;

    void SetUp() override
    {
        vtest::copy_tree(std::string(MP_HOSTS) + "/rack5", root.path());
        vtest::mkdirs(root / "vmfs/devices/char/mem");
        std::string out, err;
        ASSERT_EQ(vtest::run({MP_SMBIOSGEN, root / "sim/smbios.desc", root / "vmfs/devices/char/mem/smbios"}, &out,
                             &err),
                  0)
            << out << err;
        fixture(kMP1);
        fixture(kMP2);
    }
    void TearDown() override { finish(); }

    // Replaces the fixture's processor lines with MP1 and MP2.
    void processors(const std::string &mp1, const std::string &mp2)
    {
        vtest::write_file(root / "sim/baseserver.conf",
                          withProcessors(vtest::read_file(root / "sim/baseserver.conf"), mp1, mp2));
    }
    void fixture(const std::string &line)
    {
        vtest::write_file(root / "sim/baseserver.conf", vtest::read_file(root / "sim/baseserver.conf") + line + "\n");
    }

    void start()
    {
        std::vector<std::string> env = vtest::snmp_env(root / "snmp");
        for (const std::string &e : {"VESK_ROOT=" + root.path(), "VRQ_LOGFILE=" + (root / "vrq.log"),
                                     std::string("VRQ_INDICATIONDB=") + MP_SHIPPED_DB,
                                     "VRQ_DATASTOREDIR=" + (root / "store"),
                                     "VRQ_TRAPJOURNAL=" + (root / "traps.jsonl"), std::string("VRQ_HOSTNAME=rack5")})
            env.push_back(e);
        broker.start(MP_CIMBROKER, {"--indications", root / "indications.jsonl"}, root / "script.fifo", env,
                     root / "out.jsonl");
        send("load VRQMPLite \"" MP_PROVIDER "\" VRQ_MP* VRQ_Management* VRQ_AutoStartMP\n"
             "autostart VRQ_AutoStartMP\n"
             "load VRQBaseServer \"" MP_BSPROVIDER "\" VRQ_*\nautostart VRQ_AutoStartBaseServer\n");
    }
    void send(const std::string &script) { broker.send(script); }
    void sync() { broker.sync(); }
    BrokerRun finish()
    {
        BrokerRun r;
        if (broker.finish())
            r.lines = jsonLines(root / "out.jsonl");
        return r;
    }
    BrokerRun run(const std::string &script)
    {
        start();
        send(script);
        return finish();
    }

    std::vector<ojson> indications() const { return jsonLines(root / "indications.jsonl"); }
    // The event ids ("VRQMP-0005" -> 5) of the recorded management-processor indications.
    std::vector<int> eventIds() const
    {
        std::vector<int> ids;
        for (const auto &i : indications())
            if (i["instance"]["path"]["class"] == "VRQ_MPIndication")
                ids.push_back(
                    std::stoi(i["instance"]["properties"]["EventID"]["value"].get<std::string>().substr(6)));
        return ids;
    }
    std::vector<ojson> traps() const { return jsonLines(root / "traps.jsonl"); }
};

const std::string kCSId = "VRQ_ComputerSystem:CreationClassName=VRQ_ComputerSystem,Name=rack5";
const std::string kMPId1 = "VRQ_ManagementProcessor:CreationClassName=VRQ_ManagementProcessor,"
                           "Name=ORVQ:VRQ_ManagementProcessor:1";
const std::string kMPId2 = "VRQ_ManagementProcessor:CreationClassName=VRQ_ManagementProcessor,"
                           "Name=ORVQ:VRQ_ManagementProcessor:2";
const std::string kCtlId1 = "VRQ_ManagementController:CreationClassName=VRQ_ManagementController,"
                            "SystemCreationClassName=VRQ_ComputerSystem,SystemName=rack5,"
                            "DeviceID=ORVQ:VRQ_ManagementController:1";
const std::string kFWId1 = "VRQ_MPFirmware:InstanceID=ORVQ:VRQ_MPFirmware:1";
const std::string kCollId = "VRQ_MPCollection:InstanceID=ORVQ:VRQ_MPCollection:1";
const std::string kViewId = "VRQ_MPConsolidatedStatusView:InstanceID=ORVQ:VRQ_MPConsolidatedStatusView:1";

TEST_F(MPLite, ClassesMatchTheFixture)
{
    BrokerRun r = run("enum VRQ_ManagementProcessor\nenum VRQ_ManagementController\nenum VRQ_MPFirmware\n"
                      "enum VRQ_MPCollection\nenum VRQ_MPConsolidatedStatusView\nenum VRQ_MPMemberOfCollection\n"
                      "enum VRQ_AutoStartMP\nget " +
                      std::string(kMPPath2) + "\nget VRQ_MPCollection.InstanceID=\"ORVQ:VRQ_MPCollection:2\"\n");
    auto mps = r.items("enum", 0);
    ASSERT_EQ(mps.size(), 2u);
    EXPECT_EQ(mps[0]["path"]["host"], "rack5");
    EXPECT_EQ(mps[0]["path"]["namespace"], "root/orvq");
    expectProps(mps[0]["properties"], processor1(), "processor 1");
    expectProps(mps[1]["properties"], processor2(), "processor 2");

    auto ctl = r.items("enum", 1);
    ASSERT_EQ(ctl.size(), 2u);
    EXPECT_EQ(pathId(ctl[0]), kCtlId1);
    expectProps(ctl[0]["properties"], controller(1, "Orvex MP 5"), "controller 1");
    expectProps(ctl[1]["properties"], controller(2, "Orvex MP 5 Aux"), "controller 2");

    auto fw = r.items("enum", 2);
    ASSERT_EQ(fw.size(), 2u);
    expectProps(fw[0]["properties"], firmware1(), "firmware 1");
    expectProps(fw[1]["properties"], firmware2(), "firmware 2");

    auto coll = r.items("enum", 3);
    ASSERT_EQ(coll.size(), 1u);
    expectProps(coll[0]["properties"], collection(2, "OK"), "collection");
    auto v = r.items("enum", 4);
    ASSERT_EQ(v.size(), 1u);
    expectProps(v[0]["properties"], view(2, {2, 2}, {true, true}), "view");

    auto members = r.items("enum", 5);
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(pathId(members[1]), "VRQ_MPMemberOfCollection:Collection=" + ref(kCollection) + ",Member=" + ref(kMPPath2));
    EXPECT_EQ(members[1]["properties"]["Included"], ojson({{"type", "boolean"}, {"value", true}}));

    auto as = r.items("enum", 6);
    ASSERT_EQ(as.size(), 1u);
    expectProps(as[0]["properties"],
                {{"ProviderName", "string", "VRQMPLite"},
                 {"WorkerMethodNameSpace", "string", "root/orvq"},
                 {"WorkerPollInterval", "uint16", 30},
                 {"WorkerPollIntervalStagger", "uint16", 30},
                 {"ProviderStartedHostname", "string", "rack5"}},
                "autostart");

    auto got = r.items("get", 0);
    ASSERT_EQ(got.size(), 1u);
    expectProps(got[0]["properties"], processor2(), "get processor 2");
    EXPECT_EQ(r.rcs("get"), (std::vector<int>{0, 6}));
}

// Each association class: its instances' keys in order, and following one
// end to the other both ways, the computer system included.
TEST_F(MPLite, AssociationsLinkBothWays)
{
    const std::string mp1 = kMPPath1, cs = kCS;
    BrokerRun r = run("enumnames VRQ_MPControllerMP\nenum VRQ_MPElementFirmwareIdentity\n"
                      "enumnames VRQ_MPInstalledFirmwareIdentity\nenumnames VRQ_MPHostedCollection\n"
                      "enumnames VRQ_MPComponentCS\nenumnames VRQ_MPScopedConsolidatedStatusView\n"
                      "enumnames VRQ_MPControllerPCIDevice\n"
                      "associatornames " + cs + " assocClass=VRQ_MPComponentCS\n"
                      "associatornames " + mp1 + " assocClass=VRQ_MPComponentCS\n"
                      "associatornames " + mp1 + "\n"
                      "associatornames " + cs + " resultClass=VRQ_MPConsolidatedStatusView\n"
                      "associatornames " + std::string(kCollection) + " assocClass=VRQ_MPMemberOfCollection\n"
                      "associators " + mp1 + " assocClass=VRQ_MPControllerMP\n"
                      "referencenames " + mp1 + " role=Member\n");
    using Ids = std::multiset<std::string>;
    // The links of a class as path identities.
    auto linkIds = [](const std::string &cls) {
        Ids ids;
        for (const Link &l : linksOf(cls))
            ids.insert(cls + ":" + l.role1 + "=" + ref(l.end1.c_str()) + "," + l.role2 + "=" + ref(l.end2.c_str()));
        return ids;
    };
    EXPECT_EQ(r.ids("enumnames", 0), linkIds("VRQ_MPControllerMP"));
    auto efi = r.items("enum", 0);
    ASSERT_EQ(efi.size(), 2u);
    EXPECT_EQ(pathIds(efi), linkIds("VRQ_MPElementFirmwareIdentity"));
    expectProps(efi[0]["properties"],
                {{"Antecedent", "reference", ref(kFWPath1)},
                 {"Dependent", "reference", ref(kMPPath1)},
                 {"UpgradeCondition", "uint16", 3},
                 {"ElementSoftwareStatus", "uint16[]", {6, 2}}},
                "element firmware identity");
    EXPECT_EQ(r.ids("enumnames", 1), linkIds("VRQ_MPInstalledFirmwareIdentity"));
    EXPECT_EQ(r.ids("enumnames", 2), linkIds("VRQ_MPHostedCollection"));
    EXPECT_EQ(r.ids("enumnames", 3), linkIds("VRQ_MPComponentCS"));
    EXPECT_EQ(r.ids("enumnames", 4), linkIds("VRQ_MPScopedConsolidatedStatusView"));
    EXPECT_EQ(r.ids("enumnames", 5), Ids{});

    EXPECT_EQ(r.ids("associatornames", 0), (Ids{kMPId1, kMPId2}));
    EXPECT_EQ(r.ids("associatornames", 1), (Ids{kCSId}));
    // The firmware is linked twice (element and installed identity), and found once.
    EXPECT_EQ(r.ids("associatornames", 2), (Ids{kCtlId1, kFWId1, kCSId, kCollId}));
    EXPECT_EQ(r.ids("associatornames", 3), (Ids{kViewId}));
    EXPECT_EQ(r.ids("associatornames", 4), (Ids{kMPId1, kMPId2}));
    auto ctl = r.items("associators", 0);
    ASSERT_EQ(ctl.size(), 1u);
    EXPECT_EQ(ctl[0]["properties"]["DeviceID"]["value"], "ORVQ:VRQ_ManagementController:1");
    EXPECT_EQ(r.ids("referencenames", 0),
              (Ids{"VRQ_MPMemberOfCollection:Collection=" + ref(kCollection) + ",Member=" + ref(kMPPath1)}));
}



// Processor 1 reports Error (NIC failed): leaving it out of the collection
// brings the group status to OK; the change survives a restart.
TEST_F(MPLite, MembershipChangeMovesTheGroupStatusAndPersists)
{
    processors(mp1With({{kNic, "6"}}), kMP2);
    BrokerRun r = run(std::string("get ") + kCollection + "\nmodify " + memberPath(kMPPath1) +
                      " Included=boolean:false\nget " + kCollection + "\nget " + kViewPath + "\nget " + memberPath(kMPPath1) +
                      "\n");
    EXPECT_EQ(r.rcs("modify"), (std::vector<int>{0}));
    auto before = r.items("get", 0);
    ASSERT_EQ(before.size(), 1u);
    expectProps(before[0]["properties"], collection(6, "Error"), "collection before");
    auto after = r.items("get", 1);
    ASSERT_EQ(after.size(), 1u);
    expectProps(after[0]["properties"], collection(2, "OK"), "collection after");
    auto v = r.items("get", 2);
    ASSERT_EQ(v.size(), 1u);
    expectProps(v[0]["properties"], view(2, {6, 2}, {false, true}), "view");
    auto m = r.items("get", 3);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0]["properties"]["Included"], ojson({{"type", "boolean"}, {"value", false}}));
    EXPECT_NE(vtest::read_file(root / "etc/cim/vrq/evfilters.conf").find("MPEVFilter = 01111111"),
              std::string::npos);

    // A new provider: the store and the bits keep processor 1 out.
    BrokerRun again = run(std::string("get ") + kCollection + "\nget " + memberPath(kMPPath1) + "\n");
    auto coll = again.items("get", 0);
    ASSERT_EQ(coll.size(), 1u);
    expectProps(coll[0]["properties"], collection(2, "OK"), "collection after restart");
    auto m2 = again.items("get", 1);
    ASSERT_EQ(m2.size(), 1u);
    EXPECT_EQ(m2[0]["properties"]["Included"], ojson({{"type", "boolean"}, {"value", false}}));
}

// Changes that are refused with nothing written: another property, a value
// that is not a boolean, a processor that does not exist, another class;
// and setting the current value, or a request whose property list names no
// property, writes nothing either and succeeds.
TEST_F(MPLite, InvalidMembershipChangesAreRefused)
{
    run("enumnames VRQ_MPCollection\n"); // start-up stores both processors' keys
    std::string store = vtest::read_file(root / "store/VRQMPLite.store");
    std::string bits = vtest::read_file(root / "etc/cim/vrq/evfilters.conf");
    ASSERT_NE(store.find("ORVQ:VRQ_ManagementProcessor:2"), std::string::npos) << store;
    const std::string mp3 =
        "VRQ_ManagementProcessor.CreationClassName=\"VRQ_ManagementProcessor\",Name=\"ORVQ:VRQ_ManagementProcessor:3\"";
    BrokerRun r = run("modify " + memberPath(kMPPath2) + " Other=false\n" +       // 4
                      "modify " + memberPath(kMPPath2) + " Included=uint16:0\n" + // 4
                      "modify " + memberPath(mp3.c_str()) + " Included=boolean:false\n" + // 6
                      "modify " + std::string(kMPPath2) + " Included=boolean:false\n" +   // 7
                      "modify " + memberPath(kMPPath2) + " Included=boolean:true\n" +     // 0, unchanged
                      "modifynolist " + memberPath(kMPPath2) + " Included=boolean:false\n" + // 0, nothing named
                      "get " + memberPath(kMPPath2) + "\n");
    EXPECT_EQ(r.rcs("modify"), (std::vector<int>{4, 4, 6, 7, 0, 0}));
    auto m = r.items("get", 0);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0]["properties"]["Included"], ojson({{"type", "boolean"}, {"value", true}}));
    EXPECT_EQ(vtest::read_file(root / "store/VRQMPLite.store"), store);
    EXPECT_EQ(vtest::read_file(root / "etc/cim/vrq/evfilters.conf"), bits);
}

// A membership change whose bits cannot be written answers an error and
// leaves the old membership in force, in memory and in the store.
TEST_F(MPLite, FailedMembershipWriteKeepsTheOldFilter)
{
    start();
    send(std::string("get ") + memberPath(kMPPath1) + "\n");
    sync();
    std::string store = vtest::read_file(root / "store/VRQMPLite.store");
    // The settings' temporary file of this process cannot be made.
    std::string blocker = root / ("etc/cim/vrq/evfilters.conf.tmp." + std::to_string(broker.proc.pid()));
    vtest::mkdirs(blocker);
    send("modify " + memberPath(kMPPath1) + " Included=boolean:false\nget " + memberPath(kMPPath1) + "\n");
    sync();
    EXPECT_EQ(vtest::read_file(root / "store/VRQMPLite.store"), store);
    ::rmdir(blocker.c_str());
    send("modify " + memberPath(kMPPath1) + " Included=boolean:false\nget " + memberPath(kMPPath1) + "\n");
    BrokerRun r = finish();
    EXPECT_EQ(r.rcs("modify"), (std::vector<int>{1, 0}));
    const bool want[] = {true, true, false};
    for (int i = 0; i < 3; i++) {
        auto m = r.items("get", i);
        ASSERT_EQ(m.size(), 1u);
        EXPECT_EQ(m[0]["properties"]["Included"], ojson({{"type", "boolean"}, {"value", want[i]}})) << i;
    }
    EXPECT_NE(vtest::read_file(root / "store/VRQMPLite.store"), store);
}

// The fixture changes under the running providers: failed logins, a
// self-test error, a lasting interface error and a disconnected NIC each
// raise their alert (and trap) once; the group status reaches the
// base-server provider's roll-up.
TEST_F(MPLite, AlertsFollowTheFixtureOnce)
{
    start();
    send("subscribe VRQMPLite\n");
    for (const AlertStep &step : alertSteps()) {
        processors(step.mp1, step.mp2);
        for (int i = 0; i < step.passes; i++)
            send("tick\n");
        sync();
        EXPECT_EQ(eventIds(), step.events) << step.passes << " passes on\n" << step.mp1 << "\n" << step.mp2;
    }
    send(std::string("get ") + kCS + "\n");
    BrokerRun r = finish();

    std::vector<ojson> mp;
    for (const auto &i : indications())
        if (i["instance"]["path"]["class"] == "VRQ_MPIndication")
            mp.push_back(i["instance"]["properties"]);
    auto want = alertProps();
    ASSERT_EQ(mp.size(), want.size());
    for (size_t i = 0; i < want.size(); i++)
        for (const Prop &p : want[i]) {
            const std::string &name = std::get<0>(p), &type = std::get<1>(p);
            if (type.empty())
                EXPECT_FALSE(mp[i].contains(name)) << i << " " << name;
            else
                EXPECT_EQ(mp[i][name], ojson({{"type", type}, {"value", std::get<2>(p)}})) << i << " " << name;
        }

    auto t = traps();
    auto wantTraps = alertTraps();
    ASSERT_EQ(t.size(), wantTraps.size());
    for (size_t i = 0; i < t.size(); i++) {
        EXPECT_EQ(t[i]["trap"], wantTraps[i].first);
        EXPECT_EQ(t[i]["bindings"], wantTraps[i].second) << i;
    }

    // The collection's Degraded in the computer system's roll-up.
    auto cs = r.items("get", 0);
    ASSERT_EQ(cs.size(), 1u);
    EXPECT_EQ(cs[0]["properties"]["OperationalStatus"]["value"], ojson({3, 3}));
    EXPECT_EQ(cs[0]["properties"]["OperationalStatusClassNames"]["value"],
              ojson({"VRQ_ComputerSystem", "VRQ_MPCollection"}));
}

// Enumerations, gets and membership changes on other threads while the
// PerformWork passes run: every request answers, and the last state is
// the one the changes left.
TEST_F(MPLite, ParallelRequestsDuringPerformWork)
{
    processors(mp1With({{kNic, "6"}}), kMP2);
    std::string script = "subscribe VRQMPLite\n";
    for (int i = 0; i < 20; i++)
        script += std::string("parallel tick ; enum VRQ_ManagementProcessor ; get ") + kCollection + " ; modify " +
                  memberPath(kMPPath1) + (i % 2 ? " Included=boolean:true" : " Included=boolean:false") +
                  " ; enumnames VRQ_MPConsolidatedStatusView ; associatornames " + kCS + " assocClass=VRQ_MPComponentCS ; tick\n";
    script += std::string("get ") + kCollection + "\n";
    BrokerRun r = run(script);
    for (const auto &w : r.lines)
        if (w.value("event", "") == "performwork") {
            EXPECT_EQ(w["rc"], 0);
        }
    EXPECT_EQ(r.rcs("modify"), std::vector<int>(20, 0));
    for (int i = 0; i < 20; i++) {
        EXPECT_EQ(r.items("enum", i).size(), 2u) << i;
        EXPECT_EQ(r.items("associatornames", i).size(), 2u) << i;
        EXPECT_EQ(r.items("enumnames", i).size(), 1u) << i;
        auto g = r.items("get", i);
        ASSERT_EQ(g.size(), 1u);
        // Processor 1 in (Error) or out (OK), whichever the order was.
        int group = g[0]["properties"]["GroupOperationalStatus"]["value"][0];
        EXPECT_TRUE(group == 6 || group == 2) << group;
    }
    auto last = r.items("get", 20);
    ASSERT_EQ(last.size(), 1u);
    // The last change put processor 1 back in.
    expectProps(last[0]["properties"], collection(6, "Error"), "collection");
}


// The broker may unload the processor provider whenever it asks; the base
// server beside it refuses for good. Each interface the broker made of
// either answers so.
TEST_F(MPLite, BrokerMayUnloadTheProcessorProvider)
{
    BrokerRun r = run("enumnames VRQ_MPCollection\nassociatornames " + std::string(kCollection) +
                      "\nenumnames VRQ_ComputerSystem\ncleanup VRQMPLite\ncleanup VRQBaseServer\n");
    std::map<std::string, std::vector<int>> rcs;
    for (const auto &e : r.events("cleanup"))
        rcs[e["provider"].get<std::string>()].push_back(e["rc"].get<int>());
    const int ok = 0, neverUnload = 51; // CMPI_RC_OK, CMPI_RC_NEVER_UNLOAD
    EXPECT_EQ(rcs["VRQMPLite"], (std::vector<int>{ok, ok}));
    ASSERT_FALSE(rcs["VRQBaseServer"].empty());
    for (int rc : rcs["VRQBaseServer"])
        EXPECT_EQ(rc, neverUnload);
}

} // namespace
