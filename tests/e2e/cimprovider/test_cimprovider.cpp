// The test providers inside cimbroker: every request kind, the typed values,
// the status upcall between two providers, indications and their trap mirror.
#include "MPMRASMIF.h"
#include "expected.h"
#include "vtest.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>

using json = nlohmann::json;

namespace {

// Put in front of every script by Cim::run, since each run starts a new broker with nothing
// loaded. VRQ_ComputerSystem goes to VRQTestB and the VRQTEST_ classes to VRQTestA, so a request
// that needs both has to cross between the libraries.
const char kPrologue[] =
    "load VRQTestA \"" VRQTEST_LIB_A "\" VRQTEST_* VRQ_AutoStartTestA\n"
    "load VRQTestB \"" VRQTEST_LIB_B "\" VRQ_ComputerSystem VRQ_AutoStartTestB\n"
    "autostart VRQ_AutoStartTestA\n"
    "autostart VRQ_AutoStartTestB\n";

using namespace expected;

// NAME=VALUE in cimbroker's script syntax: strings quoted, others typed.
std::string valueArg(const std::string &name, const std::string &type, const json &value)
{
    // dump() adds the quotes and escapes of a JSON string: Label with the string x gives
    // Label="x", while Status with uint16 and 6 gives Status=uint16:6.
    return name + "=" + (type == "string" ? value.dump() : type + ":" + value.dump());
}

// Outcome of one broker process: exit code, error text, and standard output parsed as one JSON
// object per line. The lookups count commands per operation, from 0, so the second "get" of a
// script is nth 1 whatever other commands stand between.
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
            // A line with "rc" but neither "instance" nor "path" closes a command. For nth 1, the
            // first closing line raises seen to 1, the items after it are collected, and the
            // second closing line returns them.
            if (l.contains("rc") && !l.contains("instance") && !l.contains("path")) {
                if (seen++ == nth)
                    return out;
                out.clear();
                continue;
            }
            if (seen == nth)
                out.push_back(l);
        }
        // Reached when the command wanted has no closing line. The result then holds whatever
        // items came before the output ended, possibly none.
        return out;
    }
    json status(const std::string &op, int nth = 0) const
    {
        int seen = 0;
        for (const auto &l : lines)
            if (l.contains("op") && l["op"] == op && l.contains("rc") && !l.contains("instance") &&
                !l.contains("path") && seen++ == nth)
                return l;
        // A null value, whose "rc" doesn't compare equal to 0, so a check for success fails if the
        // command never finished.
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

// Reduces items to short names that can be compared as a set, in the form class:key. An element
// with Id E2 becomes "VRQTEST_Element:E2". CreationClassName is left out as it repeats the class,
// and an association keeps its class name with nothing after the colon. Duplicates collapse, so a
// caller that cares about them must compare sizes too.
std::set<std::string> ids(const std::vector<json> &items)
{
    std::set<std::string> s;
    for (const auto &i : items) {
        // Name requests put the path directly in the line, while instance requests carry it inside
        // the instance.
        const json &p = i.contains("path") ? i["path"] : i["instance"]["path"];
        std::string cls = p["class"];
        std::string id;
        if (!isAssociationClass(cls))
            for (auto &k : p["keys"].items())
                if (k.key() != "CreationClassName")
                    id += (id.empty() ? "" : ",") + k.value()["value"].get<std::string>();
        s.insert(cls + ":" + id);
    }
    return s;
}

// Blank lines are skipped. A line that isn't valid JSON throws and so fails the test that reads
// it.
std::vector<json> readLines(const std::string &file)
{
    std::vector<json> out;
    for (auto &l : vtest::split_lines(vtest::read_file(file)))
        if (!l.empty())
            out.push_back(json::parse(l));
    return out;
}

// Each test gets its own fixture and so its own directory, with the log, journals and data store
// inside. Files stay between several run() calls of one test, which is how a restart of the broker
// is tried out.
struct Cim : ::testing::Test {
    vtest::TempDir root{"cim"};
    // Must be filled before run() is called, as it is read there.
    std::vector<std::string> extraEnv;

    void SetUp() override
    {
        // Written during setup and not in run(), so that a test can edit the database before it
        // starts the broker.
        vtest::write_file(root / "db.txt", vtest::read_file(VRQTEST_SHIPPED_DB) + vtest::read_file(VRQTEST_TEST_DB));
    }
    std::string log() const { return vtest::read_file(root / "vrq.log"); }
    std::vector<json> indications() const { return readLines(root / "indications.jsonl"); }
    std::vector<json> traps() const { return readLines(root / "traps.jsonl"); }

    // Writes the script, runs the broker on it to the end and parses its output. Indications and
    // traps go to files of their own, read afterwards through indications() and traps().
    BrokerRun run(const std::string &script)
    {
        vtest::write_file(root / "script.txt", std::string(kPrologue) + script);
        std::vector<std::string> env = vtest::snmp_env(root / "snmp");
        // The host name is wrapped in std::string because the loop deduces one element type from
        // the braces. A bare literal among strings would not compile.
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
    // The two gets differ in their target: kE2 exists and kE9 doesn't, so they are get 0 and get 1
    // in the checks below.
    BrokerRun r = run("enumnames VRQTEST_Element\nenum VRQTEST_Element\nget " + kE2 + "\nget " + kE9 + "\n");
    ASSERT_EQ(r.status("enumnames")["rc"], 0) << r.err;
    auto names = r.items("enumnames");
    EXPECT_EQ(ids(names), kElements);
    for (const auto &n : names) {
        EXPECT_EQ(n["path"]["host"], kHost);
        EXPECT_EQ(n["path"]["namespace"], kNameSpace);
    }
    auto insts = r.items("enum");
    // The fixture writes no settings file, so the provider builds its default of three elements.
    ASSERT_EQ(insts.size(), 3u);
    EXPECT_EQ(insts[0]["instance"]["properties"]["Index"]["type"], kElementIndexType);
    auto got = r.items("get", 0);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]["instance"]["properties"]["ElementName"]["value"], kE2ElementName);
    EXPECT_EQ(r.status("get", 0)["rc"], 0);
    // 6 is CMPI_RC_ERR_NOT_FOUND. The count shows that no instance was sent along with the error.
    EXPECT_EQ(r.status("get", 1)["rc"], 6);
    EXPECT_EQ(r.status("get", 1)["count"], 0);
}

// Turns a table of cases into one script, runs it once, and then walks the table again in the same
// order to match each case with its result.
TEST_F(Cim, AssociatorsAndReferencesHonourEachFilter)
{
    std::string script;
    for (const auto &c : kAssocCases) {
        script += c.op + " " + c.path;
        for (const auto &f : {std::make_pair("assocClass", c.assocClass), std::make_pair("resultClass", c.resultClass),
                              std::make_pair("role", c.role), std::make_pair("resultRole", c.resultRole)})
            if (!f.second.empty())
                script += std::string(" ") + f.first + "=" + f.second;
        script += "\n";
    }
    // These two commands follow the table, so their position is the number of table cases with the
    // same operation, which is what nth holds after the loop.
    script += "associators " + kE1 + " resultClass=VRQ_ComputerSystem\n";
    script += "references " + kE1 + " resultClass=VRQTEST_ElementGroup role=Member\n";
    BrokerRun r = run(script);
    std::map<std::string, int> nth;
    for (const auto &c : kAssocCases) {
        // Counted per operation, because items() and status() number the commands of each
        // operation separately.
        int n = nth[c.op]++;
        ASSERT_EQ(r.status(c.op, n)["rc"], 0) << c.op << " " << c.path << "\n" << r.err;
        auto items = r.items(c.op, n);
        EXPECT_EQ(ids(items), c.want) << c.op << " " << c.path << " " << c.assocClass << c.resultClass << c.role
                                      << c.resultRole;
        // The set comparison would hide an object returned twice, so the number of items is
        // checked as well.
        EXPECT_EQ(items.size(), c.want.size()) << c.op;
    }
    // The host system is not in the collection: its instance came from the
    // other provider through the broker.
    auto cs = r.items("associators", nth["associators"]);
    ASSERT_EQ(cs.size(), 1u);
    EXPECT_TRUE(cs[0]["instance"]["properties"].contains("PostedClassNames"));
    auto group = r.items("references", nth["references"]);
    ASSERT_EQ(group.size(), 1u);
    EXPECT_EQ(group[0]["instance"]["properties"]["MemberCount"], kGroupMemberCount);
    EXPECT_EQ(group[0]["instance"]["properties"]["System"]["type"], "reference");
}

// Looks at one instance that carries values near the edges of their types, to show that they pass
// through the provider and broker unchanged.
TEST_F(Cim, ExactTypesSurviveTheRoad)
{
    BrokerRun r = run("enum VRQTEST_Typed\n");
    auto items = r.items("enum");
    ASSERT_EQ(items.size(), 1u) << r.err;
    const json &p = items[0]["instance"]["properties"];
    for (const auto &c : kTypedProperties) {
        ASSERT_TRUE(p.contains(c.name)) << c.name;
        // Type and value are compared as one object, so a uint16 that arrives as a uint32 fails
        // even when the number is right.
        EXPECT_EQ(p[c.name], json({{"type", c.type}, {"value", c.value}})) << c.name;
    }
    EXPECT_EQ(p["Ref"]["type"], "reference");
    // The reference is matched by a part of its text, since the full path also holds parts that
    // don't matter here. E1 is the element that _buildTree hands to the typed instance.
    EXPECT_NE(p["Ref"]["value"].get<std::string>().find("Id=\"E1\""), std::string::npos);
}

TEST_F(Cim, InvokeMethodWithTypedArguments)
{
    std::string script;
    for (const auto &c : kMethodCases) {
        script += "invoke " + c.path + " " + c.method;
        for (const auto &a : c.args)
            script += " " + valueArg(a.name, a.type, a.value);
        script += "\n";
    }
    BrokerRun r = run(script);
    std::vector<json> inv = r.with("op", "invoke");
    // Has to hold before the loop, which pairs result i with case i by position alone.
    ASSERT_EQ(inv.size(), kMethodCases.size()) << r.err;
    for (size_t i = 0; i < kMethodCases.size(); i++) {
        const MethodCase &c = kMethodCases[i];
        EXPECT_EQ(inv[i]["rc"], c.rc) << c.method << " " << i;
        // A successful call is judged by its return value, a failed one by its message, and the
        // message only where the table names one.
        if (c.rc == 0) {
            EXPECT_EQ(inv[i]["return"], c.ret) << c.method;
        } else if (!c.message.empty()) {
            EXPECT_EQ(inv[i]["message"], c.message) << c.method;
        }
    }
    // Reads the output arguments of call 0, so the first entry of kMethodCases must be the Echo
    // call with kEchoArgs.
    for (const auto &a : kEchoArgs)
        EXPECT_EQ(inv[0]["out"][a.name], json({{"type", a.type}, {"value", a.value}})) << a.name;
}

TEST_F(Cim, ModifyInstanceChangesAndKeepsTheSetting)
{
    std::string change;
    for (const auto &c : kSettingChange)
        change += " " + valueArg(c.name, c.type, c.value);
    // The order gives the indexes used below: get 0 is before the change and get 1 after it.
    // Modify 0 is valid, modify 1 names an instance that doesn't exist, and modify 2 passes a
    // string for the boolean flag.
    BrokerRun r = run("get " + kS1 + "\nmodify " + kS1 + change + "\nget " + kS1 + "\nmodify " + kS2 +
                      " Label=x\nmodify " + kS1 + " Included=\"no\"\n");
    ASSERT_EQ(r.items("get", 0).size(), 1u) << r.err;
    EXPECT_EQ(r.items("get", 0)[0]["instance"]["properties"]["Included"], kIncludedBefore);
    EXPECT_EQ(r.status("modify", 0)["rc"], 0);
    auto after = r.items("get", 1);
    ASSERT_EQ(after.size(), 1u);
    for (const auto &c : kSettingChange)
        EXPECT_EQ(after[0]["instance"]["properties"][c.name], json({{"type", c.type}, {"value", c.value}}));
    EXPECT_EQ(r.status("modify", 1)["rc"], kModifyMissingRc);
    EXPECT_EQ(r.status("modify", 2)["rc"], kModifyMistypedRc);

    // A new broker process finds the flag in the data store, keyed by the
    // object path text, in a file named by the store alone.
    BrokerRun again = run("get " + kS1 + "\n");
    ASSERT_EQ(again.items("get").size(), 1u);
    // The first entry of kSettingChange must be the Included flag. Label is checked against a
    // separate value because it is kept in memory only and is lost with the first process.
    EXPECT_EQ(again.items("get")[0]["instance"]["properties"]["Included"]["value"], kSettingChange[0].value);
    EXPECT_EQ(again.items("get")[0]["instance"]["properties"]["Label"], kLabelAfterRestart);
    EXPECT_TRUE(vtest::file_exists(root / "store/VRQTestA.store"));
}

// One script covers events before and after the subscription, an unknown event, and a refused
// delivery. The return values, the indication file, the trap journal and the log are then
// compared.
TEST_F(Cim, IndicationsAreDeliveredRecordedAndMirroredAsTraps)
{
    std::string send = "invoke " + kC1 + " SendTestIndication EventID=uint32:", script;
    for (const auto &e : kEventCases) {
        // The subscription is written once, ahead of the first case marked as subscribed. Cases
        // that expect indications to be disabled must therefore stand before it in the table, as
        // nothing unsubscribes again.
        if (e.subscribed && script.find("subscribe") == std::string::npos)
            script += "subscribe VRQTestA\n";
        script += send + std::to_string(e.eventID) + "\n";
    }
    // After the table, event 1 is sent once more while the broker refuses indications. Delivery is
    // then switched back on.
    BrokerRun r = run(script + "indications fail\n" + send + "1\nindications deliver\n");
    std::vector<json> inv = r.with("op", "invoke");
    // One more result than the table has cases, for the refused send at the end.
    ASSERT_EQ(inv.size(), kEventCases.size() + 1) << r.err;
    for (size_t i = 0; i < kEventCases.size(); i++)
        EXPECT_EQ(inv[i]["return"]["value"], kEventCases[i].ret) << kEventCases[i].eventID;
    EXPECT_EQ(inv.back()["return"]["value"], 3); // delivery refused

    auto ind = indications();
    // Fixes the number first, so that the loop and the access to ind[1] stay within the vector.
    // The refused send must not appear here.
    ASSERT_EQ(ind.size(), kIndications.size());
    for (size_t i = 0; i < ind.size(); i++) {
        EXPECT_EQ(ind[i]["instance"]["path"]["class"], kIndicationClass);
        for (const auto &c : kIndications[i])
            EXPECT_EQ(ind[i]["instance"]["properties"][c.name], json({{"type", c.type}, {"value", c.value}}))
                << i << " " << c.name;
    }
    EXPECT_FALSE(ind[1]["instance"]["properties"].contains(kNoTrapProperty));

    // Traps of events 2 and of the refused delivery; none for event 3.
    auto t = traps();
    // The refused event still has its trap, because _sendEvent sends the trap before it tries
    // delivery.
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0]["trap"], kTrapOfEvent2);
    EXPECT_EQ(bindingValues(t[0]), kTrapBindingsOfEvent2);
    EXPECT_NE(log().find("indication send failure: "), std::string::npos);
    EXPECT_NE(log().find("No DB record for EventID: 9"), std::string::npos);
}

TEST_F(Cim, FailedTrapMirrorStillDeliversTheIndication)
{
    // Makes the trap fail while delivery still works. The provider ignores the trap result, so one
    // indication must arrive and the failure shows only in the log.
    extraEnv = {"VRQ_TRAPFAIL=1"};
    BrokerRun r = run("subscribe VRQTestA\ninvoke " + kC1 + " SendTestIndication EventID=uint32:1\n");
    EXPECT_EQ(indications().size(), 1u) << r.err;
    EXPECT_NE(log().find("Failed sending snmp trap to Kelm 11003"), std::string::npos);
}

TEST_F(Cim, PerformWorkOnTickPostsStatusToTheOtherProvider)
{
    std::string getCS = "get " + kCS + "\n";
    // The computer system is read before any tick, after the first, and after the second, as get
    // 0, 1 and 2. Get 3 is the collection. SetStatus falls between the ticks and changes only the
    // collection, so its 6 can reach the computer system only through the second tick.
    BrokerRun r = run(getCS + "tick\n" + getCS + "invoke " + kC1 + " SetStatus Status=uint16:6\ntick\n" + getCS +
                      "get " + kC1 + "\nenum VRQ_AutoStartTestA\n");
    auto before = r.items("get", 0);
    ASSERT_EQ(before.size(), 1u) << r.err;
    EXPECT_EQ(before[0]["instance"]["properties"]["PostedClassNames"]["value"], kPostedBefore);
    EXPECT_EQ(r.status("tick", 0)["rc"], 0);
    auto work = r.events("performwork");
    // The counts are exact, so a tick that skips a provider or calls it twice fails here.
    ASSERT_EQ(work.size(), 4u); // two providers, two ticks
    for (const auto &w : work) {
        EXPECT_EQ(w["rc"], 0);
        EXPECT_EQ(w["return"], kWorkReturn);
    }
    auto mid = r.items("get", 1);
    ASSERT_EQ(mid.size(), 1u);
    EXPECT_EQ(mid[0]["instance"]["properties"]["PostedClassNames"]["value"], kPostedAfter);
    EXPECT_EQ(mid[0]["instance"]["properties"]["OperationalStatus"]["value"], kStatusAfterFirst);
    auto last = r.items("get", 2);
    // The first number of OperationalStatus is the worst one, followed by the status of each class
    // posted.
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0]["instance"]["properties"]["OperationalStatus"]["value"], kStatusAfterSet6);
    EXPECT_EQ(last[0]["instance"]["properties"]["HealthState"]["value"], kHealthAfterSet6);
    auto c1 = r.items("get", 3);
    ASSERT_EQ(c1.size(), 1u);
    EXPECT_EQ(c1[0]["instance"]["properties"]["WorkCount"]["value"], kWorkCountAfterTwo);
    EXPECT_NE(log().find(kPostLog), std::string::npos);
    size_t posts = 0;
    // value() supplies an empty text for upcalls that have no method, where a plain lookup would
    // not work. Only the successful PostStatus calls made by VRQTestA count: one per tick, so two.
    for (const auto &u : r.events("upcall"))
        if (u["from"] == "VRQTestA" && u.value("method", "") == "PostStatus" && u["rc"] == 0)
            posts++;
    EXPECT_EQ(posts, 2u);
    auto as = r.items("enum");
    ASSERT_EQ(as.size(), 1u);
    for (const auto &c : kAutoStartAProperties)
        EXPECT_EQ(as[0]["instance"]["properties"][c.name], json({{"type", c.type}, {"value", c.value}})) << c.name;
}

// The heartbeat reads the filter's context and path that the provider kept
// from an earlier call: the wrapper's copies outlive the broker's objects.
TEST_F(Cim, HeartbeatUsesTheKeptFilterContext)
{
    extraEnv = {"VRQ_HEARTBEATINDICATIONSENABLED=1"};
    // The first tick comes before the subscription and must send nothing. The two ticks after it
    // send one heartbeat each, which makes the two indications expected below.
    BrokerRun r = run("tick\nsubscribe VRQTestA VRQTEST_Indication\ntick\ntick\n");
    auto ind = indications();
    ASSERT_EQ(ind.size(), 2u) << r.err;
    EXPECT_EQ(ind[0]["instance"]["properties"]["EventID"]["value"], kHeartbeatEventID);
    EXPECT_NE(log().find(kHeartbeatLog), std::string::npos) << log();
}

// PerformWork of one provider posts to the other while it holds its own
// lock; requests to both run on other threads at the same time.
TEST_F(Cim, ParallelRequestsWhilePerformWorkPostsStatus)
{
    // Each line runs two ticks beside four reads that reach both providers, one of them an
    // associators request answered with an instance from the other provider. Two providers that
    // waited for each other's lock would hang here.
    std::string line = "parallel tick ; get " + kCS + " ; enum VRQTEST_Element ; associators " + kE1 +
                       " resultClass=VRQ_ComputerSystem ; tick ; get " + kC1 + "\n";
    std::string script;
    for (int i = 0; i < 20; i++)
        script += line;
    script += "get " + kC1 + "\n";
    BrokerRun r = run(script);
    ASSERT_EQ(r.rc, 0) << r.err;
    // Every parallel line holds two gets, so 20 lines use indexes 0 to 39 and the single get at
    // the end is number 40. It runs after all the parallel work, so the count it reads is final.
    auto c1 = r.items("get", 40);
    ASSERT_EQ(c1.size(), 1u);
    // 20 lines with two ticks each make 40 worker calls. A smaller number would mean that an
    // increment was lost between threads.
    EXPECT_EQ(c1[0]["instance"]["properties"]["WorkCount"]["value"], 40);
    for (const auto &w : r.events("performwork"))
        EXPECT_EQ(w["rc"], 0);
    // 40 ticks times two providers.
    EXPECT_EQ(r.events("performwork").size(), 80u);
}

// The provider throws before it builds its tree. The request must then end with an error status
// line instead of taking the broker down, and the reason must be in the log.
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
    // The added 1 takes the newline along with the record, so no empty line is left in the
    // database.
    db.erase(at, db.find('\n', at) - at + 1);
    vtest::write_file(root / "db.txt", db);
    BrokerRun r = run("subscribe VRQTestA\ninvoke " + kC1 + " SendTestIndication EventID=uint32:2\n");
    EXPECT_TRUE(indications().empty()) << r.err;
    // The missing record ends _sendEvent before the trap is built, so the trap has to be absent
    // along with the indication.
    EXPECT_TRUE(traps().empty());
    EXPECT_NE(log().find("No DB record for EventID: 2"), std::string::npos);
}

// The broker's cleanup lowers the reference counts; the provider stays alive
// and keeps answering (the registry still points to it).
TEST_F(Cim, CleanupLeavesTheProviderServing)
{
    // Names are listed before any cleanup, after a normal one, and after a terminating one, with a
    // tick in between to exercise the worker too.
    BrokerRun r = run("enumnames VRQTEST_Element\ncleanup VRQTestA\nenumnames VRQTEST_Element\ncleanup VRQTestA "
                      "terminating\ntick\nenumnames VRQTEST_Element\n");
    EXPECT_EQ(r.status("cleanup", 0)["rc"], 0) << r.err;
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(r.status("enumnames", i)["rc"], 0) << i;
        EXPECT_EQ(r.items("enumnames", i).size(), 3u) << i;
    }
    EXPECT_EQ(r.status("tick")["rc"], 0);
    // The destructor writes this text, so its absence shows that the provider object was not
    // destroyed by either cleanup.
    EXPECT_EQ(log().find("dxtor() unloading provider"), std::string::npos);
}

// A trap handed to the pass-through reaches snmptrapd with its bindings in order.
TEST(TrapSink, PassThroughTrapReachesSnmptrapdInOrder)
{
    vtest::TempDir d("sink");
    vtest::TrapSink sink;
    ASSERT_TRUE(vtest::start_trapsink(sink, d / "trapd"));
    for (const std::string &e : vtest::snmp_env(d / "client")) {
        // Splits at the first equals sign only, so a value may contain further ones.
        size_t eq = e.find('=');
        setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
    // The client runs in this process, so its settings go into the process environment, and they
    // are set before the logger and the sender are built.
    setenv("VRQ_TRAPSINK", ("127.0.0.1:" + std::to_string(sink.port)).c_str(), 1);
    setenv("VRQ_LOGFILE", (d / "log.txt").c_str(), 1);
    Logger log("T");
    MPMRASMIF mif(log);
    std::vector<varbind> b(4);
    VRQ::makeIntegerVarbind(b[0], {1, 3, 6, 1, 4, 1, 232, 11, 2, 11, 1}, 16);
    VRQ::makeStringVarbind(b[1], {1, 3, 6, 1, 2, 1, 1, 5}, "sinkhost");
    VRQ::makeIntegerVarbind(b[2], {1, 3, 6, 1, 4, 1, 232, 3, 2, 2, 1, 1, 5, 1}, 3);
    // Longer than what arrives: 60 letters go in and 47 are expected back.
    VRQ::makeStringVarbind(b[3], {1, 3, 6, 1, 4, 1, 232, 3, 2, 2, 1, 1, 20, 1}, std::string(60, 'L'));
    ASSERT_EQ(mif.sentSnmpTrapPassThrough(3015, b), 0) << vtest::read_file(d / "log.txt");
    ASSERT_TRUE(sink.wait_traps(1));
    std::string line = sink.traps()[0];
    // The first entry is snmpTrapOID, made of the enterprise 1.3.6.1.4.1.232, a 0 and the trap
    // number 3015. The four bindings follow in the order they were put into the vector.
    std::vector<std::string> order = {".1.3.6.1.6.3.1.1.4.1.0 = OID: .1.3.6.1.4.1.232.0.3015",
                                      ".1.3.6.1.4.1.232.11.2.11.1 = INTEGER: 16",
                                      ".1.3.6.1.2.1.1.5 = STRING: \"sinkhost\"",
                                      ".1.3.6.1.4.1.232.3.2.2.1.1.5.1 = INTEGER: 3",
                                      ".1.3.6.1.4.1.232.3.2.2.1.1.20.1 = STRING: \"" + std::string(47, 'L') + "\""};
    size_t at = 0;
    for (const auto &o : order) {
        // Each search starts where the previous match ended, so the loop proves the order as well
        // as the presence. A binding that came too early would not be found.
        size_t pos = line.find(o, at);
        ASSERT_NE(pos, std::string::npos) << o << " in " << line;
        at = pos + o.size();
    }
    // A run of 48 letters would mean that the text was cut later than expected or not at all.
    EXPECT_EQ(line.find(std::string(48, 'L')), std::string::npos);
    // Removed again so that later tests in the same process don't send to this sink or write to
    // this log.
    unsetenv("VRQ_TRAPSINK");
    unsetenv("VRQ_LOGFILE");
}

} // namespace
