// The test providers inside cimbroker: every request kind, the typed values,
// the status upcall between two providers, indications and their trap mirror.
#include "MPMRASMIF.h"
#include "vtest.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>

using json = nlohmann::json;

namespace {

const char kPrologue[] =
    "load VRQTestA \"" VRQTEST_LIB_A "\" VRQTEST_* VRQ_AutoStartTestA\n"
    "load VRQTestB \"" VRQTEST_LIB_B "\" VRQ_ComputerSystem VRQ_AutoStartTestB\n"
    "autostart VRQ_AutoStartTestA\n"
    "autostart VRQ_AutoStartTestB\n";

const char kE1[] = "VRQTEST_Element.CreationClassName=\"VRQTEST_Element\",Id=\"E1\"";
const char kE2[] = "VRQTEST_Element.CreationClassName=\"VRQTEST_Element\",Id=\"E2\"";
const char kCS[] = "VRQ_ComputerSystem.CreationClassName=\"VRQ_ComputerSystem\",Name=\"testhost\"";
const char kC1[] = "VRQTEST_Collection.InstanceID=\"C1\"";

struct BrokerRun {
    int rc = -1;
    std::string err;
    std::vector<json> lines;
    // Result lines (items and the closing status line) of the Nth command OP.
    std::vector<json> items(const std::string &op, int nth = 0) const
    {
        std::vector<json> out;
        int seen = 0;
        for (const auto &l : lines) {
            if (!l.contains("op") || l["op"] != op)
                continue;
            if (l.contains("rc") && !l.contains("instance") && !l.contains("path")) {
                if (seen++ == nth)
                    return out;
                out.clear();
                continue;
            }
            if (seen == nth)
                out.push_back(l);
        }
        return out;
    }
    json status(const std::string &op, int nth = 0) const
    {
        int seen = 0;
        for (const auto &l : lines)
            if (l.contains("op") && l["op"] == op && l.contains("rc") && !l.contains("instance") &&
                !l.contains("path") && seen++ == nth)
                return l;
        return json();
    }
    // The lines whose KEY is VALUE.
    std::vector<json> with(const std::string &key, const std::string &value) const
    {
        std::vector<json> out;
        for (const auto &l : lines)
            if (l.contains(key) && l[key] == value)
                out.push_back(l);
        return out;
    }
    std::vector<json> events(const std::string &ev) const { return with("event", ev); }
};

std::set<std::string> ids(const std::vector<json> &items)
{
    std::set<std::string> s;
    for (const auto &i : items) {
        const json &p = i.contains("path") ? i["path"] : i["instance"]["path"];
        std::string cls = p["class"];
        std::string id;
        for (auto &k : p["keys"].items())
            if (k.key() != "CreationClassName")
                id += (id.empty() ? "" : ",") + k.value()["value"].get<std::string>();
        s.insert(cls + ":" + id);
    }
    return s;
}

std::vector<json> readLines(const std::string &file)
{
    std::vector<json> out;
    for (auto &l : vtest::split_lines(vtest::read_file(file)))
        if (!l.empty())
            out.push_back(json::parse(l));
    return out;
}

struct Cim : ::testing::Test {
    vtest::TempDir root{"cim"};
    std::vector<std::string> extraEnv;

    void SetUp() override
    {
        vtest::write_file(root / "db.txt", vtest::read_file(VRQTEST_SHIPPED_DB) + vtest::read_file(VRQTEST_TEST_DB));
    }
    std::string log() const { return vtest::read_file(root / "vrq.log"); }
    std::vector<json> indications() const { return readLines(root / "indications.jsonl"); }
    std::vector<json> traps() const { return readLines(root / "traps.jsonl"); }

    BrokerRun run(const std::string &script)
    {
        vtest::write_file(root / "script.txt", std::string(kPrologue) + script);
        std::vector<std::string> env = vtest::snmp_env(root / "snmp");
        for (const std::string &e :
             {"VESK_ROOT=" + root.path(), "VRQ_LOGFILE=" + (root / "vrq.log"), "VRQ_INDICATIONDB=" + (root / "db.txt"),
              "VRQ_DATASTOREDIR=" + (root / "store"), "VRQ_TRAPJOURNAL=" + (root / "traps.jsonl"),
              std::string("VRQ_HOSTNAME=testhost"), "VRQ_SETTINGS_FILE=" + (root / "settings.conf")})
            env.push_back(e);
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        BrokerRun r;
        std::string out;
        r.rc = vtest::run({VRQTEST_CIMBROKER, "--indications", root / "indications.jsonl", root / "script.txt"}, &out,
                          &r.err, 60000, env);
        for (auto &l : vtest::split_lines(out))
            if (!l.empty())
                r.lines.push_back(json::parse(l));
        return r;
    }
};

TEST_F(Cim, EnumerateAndGetWithMissingPathNotFound)
{
    BrokerRun r = run(std::string("enumnames VRQTEST_Element\nenum VRQTEST_Element\nget ") + kE2 +
                "\nget VRQTEST_Element.CreationClassName=\"VRQTEST_Element\",Id=\"E9\"\n");
    ASSERT_EQ(r.status("enumnames")["rc"], 0) << r.err;
    auto names = r.items("enumnames");
    EXPECT_EQ(ids(names), (std::set<std::string>{"VRQTEST_Element:E1", "VRQTEST_Element:E2", "VRQTEST_Element:E3"}));
    for (const auto &n : names) {
        EXPECT_EQ(n["path"]["host"], "testhost");
        EXPECT_EQ(n["path"]["namespace"], "root/orvq");
    }
    auto insts = r.items("enum");
    ASSERT_EQ(insts.size(), 3u);
    EXPECT_EQ(insts[0]["instance"]["properties"]["Index"]["type"], "uint32");
    auto got = r.items("get", 0);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]["instance"]["properties"]["ElementName"]["value"], "Test element 2");
    EXPECT_EQ(r.status("get", 0)["rc"], 0);
    EXPECT_EQ(r.status("get", 1)["rc"], 6);
    EXPECT_EQ(r.status("get", 1)["count"], 0);
}

TEST_F(Cim, AssociatorsAndReferencesHonourEachFilter)
{
    struct Case {
        std::string command;
        std::set<std::string> want;
    } cases[] = {
        {std::string("associatornames ") + kE1,
         {"VRQTEST_Element:E2", "VRQ_ComputerSystem:testhost", "VRQTEST_Collection:C1"}},
        {std::string("associatornames ") + kE1 + " assocClass=VRQTEST_ElementPair", {"VRQTEST_Element:E2"}},
        {std::string("associatornames ") + kE1 + " resultClass=VRQ_ComputerSystem", {"VRQ_ComputerSystem:testhost"}},
        {std::string("associatornames ") + kE1 + " role=Dependent", {"VRQ_ComputerSystem:testhost"}},
        {std::string("associatornames ") + kE1 + " resultRole=Collection", {"VRQTEST_Collection:C1"}},
        {std::string("associatornames ") + kE1 + " assocClass=VRQTEST_ElementGroup role=Member resultRole=System",
         {"VRQ_ComputerSystem:testhost"}},
        {std::string("associatornames ") + kE1 + " role=Nothing", {}},
        {std::string("associatornames ") + kE2, {"VRQTEST_Element:E1", "VRQTEST_Element:E3"}},
        {std::string("associators ") + kE1 + " assocClass=VRQTEST_ElementPair", {"VRQTEST_Element:E2"}},
        {std::string("referencenames ") + kE1 + " role=Antecedent", {"VRQTEST_ElementPair:"}},
        {std::string("references ") + kE1 + " resultClass=VRQTEST_HostedElement", {"VRQTEST_HostedElement:"}},
    };
    std::string script;
    for (const auto &c : cases)
        script += c.command + "\n";
    script += std::string("associators ") + kE1 + " resultClass=VRQ_ComputerSystem\n";
    script += std::string("references ") + kE1 + "\n";
    script += std::string("references ") + kE1 + " resultClass=VRQTEST_ElementGroup role=Member\n";
    BrokerRun r = run(script);
    std::map<std::string, int> nth;
    for (const auto &c : cases) {
        std::string op = c.command.substr(0, c.command.find(' '));
        int n = nth[op]++;
        ASSERT_EQ(r.status(op, n)["rc"], 0) << c.command << "\n" << r.err;
        auto items = r.items(op, n);
        std::set<std::string> got;
        for (auto s : ids(items)) // association paths: keep only the class
            got.insert(s.rfind("VRQTEST_ElementPair", 0) == 0 || s.rfind("VRQTEST_HostedElement", 0) == 0
                           ? s.substr(0, s.find(':') + 1)
                           : s);
        EXPECT_EQ(got, c.want) << c.command;
        EXPECT_EQ(items.size(), c.want.size()) << c.command;
    }
    // The host system is not in the collection: its instance came from the
    // other provider through the broker.
    auto cs = r.items("associators", nth["associators"]);
    ASSERT_EQ(cs.size(), 1u);
    EXPECT_TRUE(cs[0]["instance"]["properties"].contains("PostedClassNames"));
    auto refs = r.items("references", nth["references"]);
    EXPECT_EQ(refs.size(), 3u);
    auto group = r.items("references", nth["references"] + 1);
    ASSERT_EQ(group.size(), 1u);
    EXPECT_EQ(group[0]["instance"]["properties"]["MemberCount"]["type"], "uint16");
    EXPECT_EQ(group[0]["instance"]["properties"]["MemberCount"]["value"], 3);
    EXPECT_EQ(group[0]["instance"]["properties"]["System"]["type"], "reference");
}

TEST_F(Cim, ExactTypesSurviveTheRoad)
{
    BrokerRun r = run("enum VRQTEST_Typed\n");
    auto items = r.items("enum");
    ASSERT_EQ(items.size(), 1u) << r.err;
    const json &p = items[0]["instance"]["properties"];
    struct Case {
        const char *name, *type;
        json value;
    } cases[] = {
        {"U8", "uint8", 200},
        {"U16", "uint16", 65535},
        {"U32", "uint32", 4000000000u},
        {"U64", "uint64", 18000000000000000000ull},
        {"S32", "sint32", -5},
        {"R32", "real32", 1.5},
        {"Flag", "boolean", true},
        {"Text", "string", "quote \" and backslash \\"},
        {"When", "datetime", "20231114221320.000000+000"},
        {"Interval", "datetime", "00000001010101.000000:000"},
        {"U16A", "uint16[]", json::array({2, 3})},
        {"StrA", "string[]", json::array({"a", nullptr, "c"})},
        {"BoolA", "boolean[]", json::array({true, false})},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(p.contains(c.name)) << c.name;
        EXPECT_EQ(p[c.name]["type"], c.type) << c.name;
        EXPECT_EQ(p[c.name]["value"], c.value) << c.name;
    }
    EXPECT_EQ(p["Ref"]["type"], "reference");
    EXPECT_NE(p["Ref"]["value"].get<std::string>().find("Id=\"E1\""), std::string::npos);
}

TEST_F(Cim, InvokeMethodWithTypedArguments)
{
    BrokerRun r = run("invoke VRQTEST_Typed.InstanceID=\"T1\" Echo A=uint8:7 B=uint16:9 C=uint32:10 D=uint64:11 "
                "E=sint32:-12 F=boolean:true G=\"text\" H=uint16[]:[1,2]\n"
                "invoke VRQTEST_Typed.InstanceID=\"T1\" Add X=uint32:4000000000 Y=uint16:7\n"
                "invoke VRQTEST_Typed.InstanceID=\"T1\" Add X=\"four\" Y=uint16:7\n"
                "invoke VRQTEST_Typed.InstanceID=\"T1\" Add X=uint32:1\n"
                "invoke VRQTEST_Typed.InstanceID=\"T1\" Nothing\n"
                "invoke VRQTEST_Typed.InstanceID=\"T9\" Echo\n");
    std::vector<json> inv = r.with("op", "invoke");
    ASSERT_EQ(inv.size(), 6u) << r.err;
    EXPECT_EQ(inv[0]["rc"], 0);
    EXPECT_EQ(inv[0]["return"], json({{"type", "uint32"}, {"value", 8}}));
    const json &out = inv[0]["out"];
    EXPECT_EQ(out["A"], json({{"type", "uint8"}, {"value", 7}}));
    EXPECT_EQ(out["B"], json({{"type", "uint16"}, {"value", 9}}));
    EXPECT_EQ(out["D"], json({{"type", "uint64"}, {"value", 11}}));
    EXPECT_EQ(out["E"], json({{"type", "sint32"}, {"value", -12}}));
    EXPECT_EQ(out["F"], json({{"type", "boolean"}, {"value", true}}));
    EXPECT_EQ(out["H"], json({{"type", "uint16[]"}, {"value", {1, 2}}}));
    EXPECT_EQ(inv[1]["return"], json({{"type", "uint64"}, {"value", 4000000007ull}}));
    EXPECT_EQ(inv[2]["rc"], 4); // mistyped argument
    EXPECT_EQ(inv[2]["message"], "X");
    EXPECT_EQ(inv[3]["rc"], 4); // missing argument
    EXPECT_EQ(inv[3]["message"], "Y");
    EXPECT_EQ(inv[4]["rc"], 17);
    EXPECT_EQ(inv[5]["rc"], 6);
}

TEST_F(Cim, ModifyInstanceChangesAndKeepsTheSetting)
{
    const std::string s1 = "VRQTEST_Setting.InstanceID=\"S1\"";
    BrokerRun r = run("get " + s1 + "\nmodify " + s1 + " Included=boolean:false Label=\"changed label\"\nget " + s1 +
                "\nmodify VRQTEST_Setting.InstanceID=\"S2\" Label=x\nmodify " + s1 + " Included=\"no\"\n");
    ASSERT_EQ(r.items("get", 0).size(), 1u) << r.err;
    EXPECT_EQ(r.items("get", 0)[0]["instance"]["properties"]["Included"]["value"], true);
    EXPECT_EQ(r.status("modify", 0)["rc"], 0);
    auto after = r.items("get", 1);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0]["instance"]["properties"]["Included"], json({{"type", "boolean"}, {"value", false}}));
    EXPECT_EQ(after[0]["instance"]["properties"]["Label"]["value"], "changed label");
    EXPECT_EQ(r.status("modify", 1)["rc"], 6);
    EXPECT_EQ(r.status("modify", 2)["rc"], 13); // a string where a boolean belongs

    // A new broker process finds the flag in the data store, keyed by the
    // object path text, in a file named by the store alone.
    BrokerRun again = run("get " + s1 + "\n");
    ASSERT_EQ(again.items("get").size(), 1u);
    EXPECT_EQ(again.items("get")[0]["instance"]["properties"]["Included"]["value"], false);
    EXPECT_EQ(again.items("get")[0]["instance"]["properties"]["Label"]["value"], "initial");
    EXPECT_TRUE(vtest::file_exists(root / "store/VRQTestA.store"));
}

TEST_F(Cim, IndicationsAreDeliveredRecordedAndMirroredAsTraps)
{
    std::string send = std::string("invoke ") + kC1 + " SendTestIndication EventID=uint32:";
    BrokerRun r = run(send + "1\nsubscribe VRQTestA\n" + send + "2\n" + send + "3\n" + send +
                "9\nindications fail\n" + send + "1\nindications deliver\n");
    std::vector<json> inv = r.with("op", "invoke");
    ASSERT_EQ(inv.size(), 5u) << r.err;
    EXPECT_EQ(inv[0]["return"]["value"], 1); // not yet enabled
    EXPECT_EQ(inv[1]["return"]["value"], 0);
    EXPECT_EQ(inv[2]["return"]["value"], 0);
    EXPECT_EQ(inv[3]["return"]["value"], 2); // no database record
    EXPECT_EQ(inv[4]["return"]["value"], 3); // delivery refused

    auto ind = indications();
    ASSERT_EQ(ind.size(), 2u);
    const json &p2 = ind[0]["instance"]["properties"];
    EXPECT_EQ(ind[0]["instance"]["path"]["class"], "VRQTEST_Indication");
    EXPECT_EQ(p2["Summary"]["value"], "Test summary two");
    EXPECT_EQ(p2["EventID"]["value"], "VRQTEST-0002");
    EXPECT_EQ(p2["PerceivedSeverity"], json({{"type", "uint16"}, {"value", 3}}));
    EXPECT_EQ(p2["TrapID"], json({{"type", "sint32"}, {"value", 11003}}));
    EXPECT_EQ(p2["IndicationOIDs"]["value"][0], "1.3.6.1.4.1.232.0.11003");
    const json &p3 = ind[1]["instance"]["properties"];
    EXPECT_EQ(p3["IndicationOIDs"]["value"], json::array({"-1", nullptr, nullptr, nullptr}));
    EXPECT_FALSE(p3.contains("TrapID"));

    // Traps of events 2 and of the refused delivery; none for event 3.
    auto t = traps();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0]["trap"], 11003);
    ASSERT_EQ(t[0]["bindings"].size(), 3u);
    EXPECT_EQ(t[0]["bindings"][0]["value"], 12);
    EXPECT_EQ(t[0]["bindings"][1]["value"], "testhost");
    EXPECT_EQ(t[0]["bindings"][2]["value"], "Orva Test Trap");
    EXPECT_NE(log().find("indication send failure: "), std::string::npos);
    EXPECT_NE(log().find("No DB record for EventID: 9"), std::string::npos);
}

TEST_F(Cim, FailedTrapMirrorStillDeliversTheIndication)
{
    extraEnv = {"VRQ_TRAPFAIL=1"};
    BrokerRun r = run(std::string("subscribe VRQTestA\ninvoke ") + kC1 + " SendTestIndication EventID=uint32:1\n");
    EXPECT_EQ(indications().size(), 1u) << r.err;
    EXPECT_NE(log().find("Failed sending snmp trap to Kelm 11003"), std::string::npos);
}

TEST_F(Cim, PerformWorkOnTickPostsStatusToTheOtherProvider)
{
    std::string getCS = std::string("get ") + kCS + "\n";
    BrokerRun r = run(getCS + "tick\n" + getCS + "invoke " + kC1 + " SetStatus Status=uint16:6\ntick\n" + getCS +
                "get " + kC1 + "\nenum VRQ_AutoStartTestA\n");
    auto before = r.items("get", 0);
    ASSERT_EQ(before.size(), 1u) << r.err;
    EXPECT_EQ(before[0]["instance"]["properties"]["PostedClassNames"]["value"], json::array());
    EXPECT_EQ(r.status("tick", 0)["rc"], 0);
    auto work = r.events("performwork");
    ASSERT_EQ(work.size(), 4u); // two providers, two ticks
    for (const auto &w : work) {
        EXPECT_EQ(w["rc"], 0);
        EXPECT_EQ(w["return"], json({{"type", "uint32"}, {"value", 0}}));
    }
    auto mid = r.items("get", 1);
    ASSERT_EQ(mid.size(), 1u);
    EXPECT_EQ(mid[0]["instance"]["properties"]["PostedClassNames"]["value"], json::array({"VRQTEST_Collection"}));
    EXPECT_EQ(mid[0]["instance"]["properties"]["OperationalStatus"]["value"], json::array({2, 2}));
    auto last = r.items("get", 2);
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0]["instance"]["properties"]["OperationalStatus"]["value"], json::array({6, 6}));
    EXPECT_EQ(last[0]["instance"]["properties"]["HealthState"]["value"], 20);
    auto c1 = r.items("get", 3);
    ASSERT_EQ(c1.size(), 1u);
    EXPECT_EQ(c1[0]["instance"]["properties"]["WorkCount"]["value"], 2);
    EXPECT_NE(log().find("Received status update from VRQTEST_Collection -> 6"), std::string::npos);
    size_t posts = 0;
    for (const auto &u : r.events("upcall"))
        if (u["from"] == "VRQTestA" && u.value("method", "") == "PostStatus" && u["rc"] == 0)
            posts++;
    EXPECT_EQ(posts, 2u);
    auto as = r.items("enum");
    ASSERT_EQ(as.size(), 1u);
    EXPECT_EQ(as[0]["instance"]["properties"]["WorkerPollIntervalStagger"], json({{"type", "uint16"}, {"value", 30}}));
    EXPECT_EQ(as[0]["instance"]["properties"]["ProviderName"]["value"], "VRQTestA");
}

// The heartbeat reads the filter's context and path that the provider kept
// from an earlier call: the wrapper's copies outlive the broker's objects.
TEST_F(Cim, HeartbeatUsesTheKeptFilterContext)
{
    extraEnv = {"VRQ_HEARTBEATINDICATIONSENABLED=1"};
    BrokerRun r = run("tick\nsubscribe VRQTestA VRQTEST_Indication\ntick\ntick\n");
    auto ind = indications();
    ASSERT_EQ(ind.size(), 2u) << r.err;
    EXPECT_EQ(ind[0]["instance"]["properties"]["EventID"]["value"], "VRQTEST-0003");
    EXPECT_NE(log().find("heartbeat for filter SELECT * FROM VRQTEST_Indication on "), std::string::npos) << log();
}

// PerformWork of one provider posts to the other while it holds its own
// lock; requests to both run on other threads at the same time.
TEST_F(Cim, ParallelRequestsWhilePerformWorkPostsStatus)
{
    std::string line = std::string("parallel tick ; get ") + kCS + " ; enum VRQTEST_Element ; associators " + kE1 +
                       " resultClass=VRQ_ComputerSystem ; tick ; get " + kC1 + "\n";
    std::string script;
    for (int i = 0; i < 20; i++)
        script += line;
    script += "get " + std::string(kC1) + "\n";
    BrokerRun r = run(script);
    ASSERT_EQ(r.rc, 0) << r.err;
    auto c1 = r.items("get", 40);
    ASSERT_EQ(c1.size(), 1u);
    EXPECT_EQ(c1[0]["instance"]["properties"]["WorkCount"]["value"], 40);
    for (const auto &w : r.events("performwork"))
        EXPECT_EQ(w["rc"], 0);
    EXPECT_EQ(r.events("performwork").size(), 80u);
}

TEST_F(Cim, ConstructorFailureIsLoggedAndTheBrokerGoesOn)
{
    extraEnv = {"VRQ_TESTFAILCONSTRUCTION=1"};
    BrokerRun r = run("enum VRQTEST_Element\n");
    EXPECT_NE(r.status("enum")["rc"], 0);
    EXPECT_NE(log().find("constructor threw CmpiStatus exception: "), std::string::npos) << log();
}

TEST_F(Cim, RemovedDatabaseRecordSilencesItsEvent)
{
    std::string db = vtest::read_file(root / "db.txt");
    size_t at = db.find("VRQTEST_Indication|2|");
    ASSERT_NE(at, std::string::npos);
    db.erase(at, db.find('\n', at) - at + 1);
    vtest::write_file(root / "db.txt", db);
    BrokerRun r = run(std::string("subscribe VRQTestA\ninvoke ") + kC1 + " SendTestIndication EventID=uint32:2\n");
    EXPECT_TRUE(indications().empty()) << r.err;
    EXPECT_TRUE(traps().empty());
    EXPECT_NE(log().find("No DB record for EventID: 2"), std::string::npos);
}

// The broker's cleanup lowers the reference counts; the provider stays alive
// and keeps answering (the registry still points to it).
TEST_F(Cim, CleanupLeavesTheProviderServing)
{
    BrokerRun r = run("enumnames VRQTEST_Element\ncleanup VRQTestA\nenumnames VRQTEST_Element\ncleanup VRQTestA "
                      "terminating\ntick\nenumnames VRQTEST_Element\n");
    EXPECT_EQ(r.status("cleanup", 0)["rc"], 0) << r.err;
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(r.status("enumnames", i)["rc"], 0) << i;
        EXPECT_EQ(r.items("enumnames", i).size(), 3u) << i;
    }
    EXPECT_EQ(r.status("tick")["rc"], 0);
    EXPECT_EQ(log().find("dxtor() unloading provider"), std::string::npos);
}

// A trap handed to the pass-through reaches snmptrapd with its bindings in order.
TEST(TrapSink, PassThroughTrapReachesSnmptrapdInOrder)
{
    vtest::TempDir d("sink");
    vtest::TrapSink sink;
    ASSERT_TRUE(vtest::start_trapsink(sink, d / "trapd"));
    for (const std::string &e : vtest::snmp_env(d / "client")) {
        size_t eq = e.find('=');
        setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
    setenv("VRQ_TRAPSINK", ("127.0.0.1:" + std::to_string(sink.port)).c_str(), 1);
    setenv("VRQ_LOGFILE", (d / "log.txt").c_str(), 1);
    Logger log("T");
    MPMRASMIF mif(log);
    std::vector<varbind> b(4);
    VRQ::makeIntegerVarbind(b[0], {1, 3, 6, 1, 4, 1, 232, 11, 2, 11, 1}, 16);
    VRQ::makeStringVarbind(b[1], {1, 3, 6, 1, 2, 1, 1, 5}, "sinkhost");
    VRQ::makeIntegerVarbind(b[2], {1, 3, 6, 1, 4, 1, 232, 3, 2, 2, 1, 1, 5, 1}, 3);
    VRQ::makeStringVarbind(b[3], {1, 3, 6, 1, 4, 1, 232, 3, 2, 2, 1, 1, 20, 1}, std::string(60, 'L'));
    ASSERT_EQ(mif.sentSnmpTrapPassThrough(3015, b), 0) << vtest::read_file(d / "log.txt");
    ASSERT_TRUE(sink.wait_traps(1));
    std::string line = sink.traps()[0];
    std::vector<std::string> order = {".1.3.6.1.6.3.1.1.4.1.0 = OID: .1.3.6.1.4.1.232.0.3015",
                                      ".1.3.6.1.4.1.232.11.2.11.1 = INTEGER: 16",
                                      ".1.3.6.1.2.1.1.5 = STRING: \"sinkhost\"",
                                      ".1.3.6.1.4.1.232.3.2.2.1.1.5.1 = INTEGER: 3",
                                      ".1.3.6.1.4.1.232.3.2.2.1.1.20.1 = STRING: \"" + std::string(47, 'L') + "\""};
    size_t at = 0;
    for (const auto &o : order) {
        size_t pos = line.find(o, at);
        ASSERT_NE(pos, std::string::npos) << o << " in " << line;
        at = pos + o.size();
    }
    EXPECT_EQ(line.find(std::string(48, 'L')), std::string::npos);
    unsetenv("VRQ_TRAPSINK");
    unsetenv("VRQ_LOGFILE");
}

} // namespace
