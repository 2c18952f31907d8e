// The test providers inside sfcb, through CIM-XML with wbemcli: the same
// requests and the same expected answers as the cimbroker suite. What sfcb
// does differently: it drops the null elements of arrays, answers with its
// own host in paths, refuses a mistyped argument before the provider sees
// it, and has no autostart: a client invokes PerformWork.
#include "cprovider/expected.h"
#include "expected.h"
#include "listener.h"
#include "sfcbd.h"

#include <gtest/gtest.h>

using namespace expected;
using vtest::WbemRun;
namespace wbem = vtest::wbem;

namespace {

// VALUE as sfcb puts it on the wire: without the null elements of arrays.
json typed(const std::string &type, const json &value)
{
    return vtest::wireTyped(type, value);
}

// "Class:keys" as in the shared tables.
std::string id(const wbem::Path &p)
{
    std::string s = p.className + ":";
    // The keys of an association are whole paths, so the class alone names it, with nothing after
    // the colon.
    if (isAssociationClass(p.className))
        return s;
    bool first = true;
    for (const auto &k : p.keys)
        if (k.first != "CreationClassName") {
            // CreationClassName repeats the class and is left out: class VRQTEST_Element with the
            // other key E1 becomes "VRQTEST_Element:E1". S already holds the class, so a flag, not
            // emptiness, decides about the comma.
            s += (first ? "" : ",") + k.second;
            first = false;
        }
    return s;
}

// The path of an item of wbemcli's answer.
const wbem::Path &pathOf(const wbem::Path &p)
{
    // The two overloads let ids() and cplainNames() take a list of paths or of instances.
    return p;
}
const wbem::Path &pathOf(const wbem::Instance &i)
{
    return i.path;
}

// Order and repeats are lost in the set, so a test that cares about duplicates has to compare the
// count as well.
template <class T>
std::set<std::string> ids(const std::vector<T> &items)
{
    std::set<std::string> s;
    for (const auto &i : items)
        s.insert(id(pathOf(i)));
    return s;
}

// A VALUE as wbemcli reads it after "NAME=": strings quoted, arrays
// comma-separated (wbemcli types them from the class).
std::string wbemValue(const json &value)
{
    // dump() adds the quotes and escapes of a string and leaves numbers and booleans bare: "x"
    // stays quoted, 6 is 6.
    if (!value.is_array())
        return value.dump();
    std::string s;
    // ["a","b"] becomes "a","b" without the brackets, and an empty array becomes an empty text.
    for (const auto &e : value)
        s += (s.empty() ? "" : ",") + e.dump();
    return s;
}

// Joins the properties into the single argument that wbemcli's "mi" takes, such as
// Label="x",Included=true.
std::string wbemAssignments(const std::vector<Property> &props)
{
    std::string s;
    for (const auto &p : props)
        s += (s.empty() ? "" : ",") + p.name + "=" + wbemValue(p.value);
    return s;
}

// The class, registration and library directory of a set of providers.
struct Providers {
    std::vector<std::string> mofs, regs, dirs;
};
// The order of the class files is kept down to sfcbmof, so VRQTestB.mof is compiled before
// VRQTestA.mof.
const Providers kVrqTest = {{VRQTEST_MOFDIR "/VRQTestB.mof", VRQTEST_MOFDIR "/VRQTestA.mof"},
                            {VRQTEST_MOFDIR "/VRQTestA.reg", VRQTEST_MOFDIR "/VRQTestB.reg"},
                            {VRQTEST_PROVIDER_DIR}};
const Providers kCPlain = {{VRQTEST_MOFDIR "/CPlain.mof"}, {VRQTEST_MOFDIR "/CPlain.reg"}, {CPLAIN_PROVIDER_DIR}};

// A fresh root, broker and listener for each test; the test itself calls up(). Members are
// destroyed in reverse order: the listener stops first, then the broker, and the directory goes
// last because stopping the broker still reads its log there. Values in extraEnv count only if set
// before up().
class Sfcb : public ::testing::Test {
protected:
    vtest::TempDir root{"sfcb"};
    vtest::Sfcbd broker;
    vtest::CimListener listener;
    std::vector<std::string> extraEnv;

    void SetUp() override
    {
        std::string why = vtest::Sfcbd::unavailable();
        // A skip in SetUp() keeps the test body from running, so a machine without sfcb or wbemcli
        // reports skipped tests, not failed ones.
        if (!why.empty())
            GTEST_SKIP() << why;
        // The shipped records and the test's own are joined in one file, which up() names to the
        // provider in VRQ_INDICATIONDB.
        vtest::write_file(root / "db.txt",
                          vtest::read_file(VRQTEST_SHIPPED_DB) + vtest::read_file(VRQTEST_TEST_DB));
    }

    // Starts sfcbd with PROVIDERS (and the interop namespace for indications).
    bool up(bool interop = false, const Providers &providers = kVrqTest)
    {
        // May be called again after broker.stop(). The root stays the same, so the provider's data
        // store outlives the broker.
        vtest::SfcbOptions o;
        o.mofs = providers.mofs;
        o.regs = providers.regs;
        o.providerDirs = providers.dirs;
        o.interop = interop;
        o.env = vtest::snmp_env(root / "snmp");
        // The files named here lie under the test's root, so tests do not see each other's logs,
        // stores or settings.
        for (const std::string &e :
             {"VESK_ROOT=" + root.path(), "VRQ_LOGFILE=" + (root / "vrq.log"), "VRQ_INDICATIONDB=" + (root / "db.txt"),
              "VRQ_DATASTOREDIR=" + (root / "store"), "VRQ_TRAPJOURNAL=" + (root / "traps.jsonl"),
              std::string("VRQ_HOSTNAME=") + kHost, "VRQ_SETTINGS_FILE=" + (root / "settings.conf")})
            o.env.push_back(e);
        // A test's own settings come last in the list.
        o.env.insert(o.env.end(), extraEnv.begin(), extraEnv.end());
        return broker.start(root / "broker", o);
    }

    // The provider's log, not the broker's; broker.log() has the output of sfcbd.
    std::string log() const { return vtest::read_file(root / "vrq.log"); }

    // wbemcli OP on PATH in NS. MORE: leading option pairs ("-ac", "C")
    // go before the URL, the rest (properties, a method call) after it.
    WbemRun cli(const std::string &op, const std::string &path, const std::vector<std::string> &more = {},
                const std::string &ns = kNameSpace)
    {
        std::vector<std::string> args = {op, "-nl"};
        size_t options = 0;
        // {"-arc", "X", "-ar", "Y"} goes before the URL as a whole, while {"Label=\"x\""} ends the
        // loop at once and goes after it. An option without its value would break the pairs.
        for (; options < more.size() && !more[options].empty() && more[options][0] == '-'; options += 2)
            args.insert(args.end(), more.begin() + options, more.begin() + options + 2);
        args.push_back(broker.url(path, ns));
        args.insert(args.end(), more.begin() + options, more.end());
        return broker.wbemcli(args);
    }
    // A failed request is reported but not fatal, and the list is then whatever could be parsed.
    // Callers assert its size before they index it.
    std::vector<wbem::Instance> instances(const std::string &op, const std::string &path,
                                          const std::vector<std::string> &more = {})
    {
        WbemRun r = cli(op, path, more);
        EXPECT_EQ(r.rc, 0) << op << " " << path << ": " << r.err << broker.log();
        return wbem::parseInstances(r.out);
    }
    wbem::Instance get(const std::string &path)
    {
        auto insts = instances("gi", path);
        // Anything but exactly one instance gives an empty one, so the checks that follow fail on
        // absent properties and do not read past the end.
        return insts.size() == 1 ? insts[0] : wbem::Instance();
    }
    // The typed value of property NAME of INST, or null when absent.
    static json prop(const wbem::Instance &inst, const std::string &name, const std::string &type)
    {
        auto it = inst.properties.find(name);
        // The result has type and value, as in the shared tables; callers add ["value"] to compare
        // the value alone. That works on the null of an absent property too and gives null again.
        return it == inst.properties.end() ? json() : wbem::typedValue(type, it->second);
    }
    WbemRun invoke(const std::string &path, const std::string &method, const std::vector<Arg> &args = {})
    {
        std::string call = method;
        // A dot comes before the first argument and commas before the others: SetStatus with
        // Status 6 becomes "SetStatus.Status=6". Without arguments the bare method name is sent.
        for (size_t i = 0; i < args.size(); i++)
            call += (i ? "," : ".") + args[i].name + "=" + wbemValue(args[i].value);
        return cli("cm", path, {call});
    }
    // Reads the return value as uint32 whatever the method declares, and gives the bare number.
    // invoke() is the one to use when a failure is expected.
    json invokeReturn(const std::string &path, const std::string &method, const std::vector<Arg> &args = {})
    {
        WbemRun r = invoke(path, method, args);
        EXPECT_EQ(r.rc, 0) << method << ": " << r.err;
        return wbem::typedValue("uint32", wbem::parseMethod(r.out).returnValue)["value"];
    }

    // Needs up(true), since the subscription lives in the interop namespace. A fatal failure ends
    // only this helper, so callers ask HasFatalFailure() afterwards.
    void subscribe()
    {
        // The listener starts first because its port is part of the destination.
        ASSERT_TRUE(listener.start());
        ASSERT_TRUE(broker.subscribe(listener.port(), kIndicationClass, kNameSpace, "vrqtest"))
            << broker.error() << broker.log();
    }
};

TEST_F(Sfcb, EnumerateAndGetWithMissingPathNotFound)
{
    ASSERT_TRUE(up()) << broker.error();
    WbemRun names = cli("ein", "VRQTEST_Element");
    ASSERT_EQ(names.rc, 0) << names.err << broker.log();
    auto paths = wbem::parsePaths(names.out);
    // Names are compared as a set, so their order is free; the instances are counted further down.
    EXPECT_EQ(ids(paths), kElements) << names.out;
    for (const auto &p : paths)
        EXPECT_EQ(p.nameSpace, kNameSpace);
    auto insts = instances("ei", "VRQTEST_Element");
    ASSERT_EQ(insts.size(), 3u);
    // The JSON library tells signed from unsigned numbers, so this also checks that the type was
    // applied, not just that a number came back.
    for (const auto &i : insts)
        EXPECT_TRUE(prop(i, "Index", kElementIndexType)["value"].is_number_unsigned()) << i.properties.at("Index");
    EXPECT_EQ(prop(get(kE2), "ElementName", "string")["value"], kE2ElementName);
    WbemRun missing = cli("gi", kE9);
    EXPECT_NE(missing.rc, 0);
    // 6 is the CIM status for "not found".
    EXPECT_EQ(missing.failure().code, 6) << missing.err;
}

TEST_F(Sfcb, AssociatorsAndReferencesHonourEachFilter)
{
    ASSERT_TRUE(up()) << broker.error();
    // The shared table spells the operations out; wbemcli has short names for them. An operation
    // missing here makes at() throw.
    static const std::map<std::string, std::string> ops = {
        {"associatornames", "ain"}, {"associators", "ai"}, {"referencenames", "rin"}, {"references", "ri"}};
    for (const auto &c : kAssocCases) {
        // Only filters that are set become options, so a case with four empty strings asks without
        // any filter.
        std::vector<std::string> options;
        for (const auto &f : {std::make_pair("-ac", c.assocClass), std::make_pair("-arc", c.resultClass),
                              std::make_pair("-ar", c.role), std::make_pair("-arr", c.resultRole)})
            if (!f.second.empty())
                options.insert(options.end(), {f.first, f.second});
        WbemRun r = cli(ops.at(c.op), c.path, options);
        std::string what = c.op + " " + c.path + " " + c.assocClass + c.resultClass + c.role + c.resultRole;
        ASSERT_EQ(r.rc, 0) << what << "\n" << r.err << broker.log();
        std::set<std::string> got;
        size_t count;
        // Operations with "names" in them answer with paths, the other two with whole instances.
        if (c.op.find("names") != std::string::npos) {
            auto paths = wbem::parsePaths(r.out);
            got = ids(paths);
            count = paths.size();
        } else {
            auto insts = wbem::parseInstances(r.out);
            got = ids(insts);
            count = insts.size();
        }
        EXPECT_EQ(got, c.want) << what << "\n" << r.out;
        // The set hides duplicates; the count shows an object that was returned twice.
        EXPECT_EQ(count, c.want.size()) << what;
    }
    // The host system's instance comes from the other provider.
    auto cs = instances("ai", kE1, {"-arc", "VRQ_ComputerSystem"});
    ASSERT_EQ(cs.size(), 1u);
    // A property looked up here shows that a full instance came back, not just its path.
    EXPECT_TRUE(cs[0].properties.count("PostedClassNames"));
    auto group = instances("ri", kE1, {"-arc", "VRQTEST_ElementGroup", "-ar", "Member"});
    ASSERT_EQ(group.size(), 1u);
    EXPECT_EQ(prop(group[0], "MemberCount", "uint16"), kGroupMemberCount);
    // The System key holds a path as text, so it is parsed once more before it can be compared.
    EXPECT_EQ(id(wbem::parsePath(group[0].path.key("System"))), "VRQ_ComputerSystem:" + kHost);
}

TEST_F(Sfcb, ExactTypesSurviveTheRoad)
{
    ASSERT_TRUE(up()) << broker.error();
    auto items = instances("ei", "VRQTEST_Typed");
    ASSERT_EQ(items.size(), 1u);
    // The expected value goes through typed() because sfcb leaves out null array elements; prop()
    // is compared with its type.
    for (const auto &c : kTypedProperties)
        EXPECT_EQ(prop(items[0], c.name, c.type), typed(c.type, c.value)) << c.name << ": " << items[0].properties[c.name];
    // Compared by class and keys, since the text of a reference also carries the host sfcb puts
    // in.
    wbem::Path ref = wbem::parsePath(items[0].properties["Ref"]);
    EXPECT_EQ(id(ref), "VRQTEST_Element:E1") << items[0].properties["Ref"];
}

TEST_F(Sfcb, InvokeMethodWithTypedArguments)
{
    ASSERT_TRUE(up()) << broker.error();
    for (const auto &c : kMethodCases) {
        WbemRun r = invoke(c.path, c.method, c.args);
        std::string what = c.path + " " + c.method + " " + std::to_string(c.args.size());
        if (c.rc != 0) {
            EXPECT_NE(r.rc, 0) << what;
            // For a mistyped argument the code is the broker's own, which need not be the one in
            // the table.
            EXPECT_EQ(r.failure().code, c.mistyped ? kBrokerTypeCheckRc : c.rc) << what << ": " << r.err;
            // A mistyped argument never reaches the provider here.
            if (!c.message.empty() && !c.mistyped) {
                EXPECT_EQ(r.failure().message, c.message) << what;
            }
            continue;
        }
        ASSERT_EQ(r.rc, 0) << what << ": " << r.err << broker.log();
        wbem::MethodResult m = wbem::parseMethod(r.out);
        ASSERT_TRUE(m.valid) << r.out;
        EXPECT_EQ(m.method, c.method);
        // c.ret holds type and value, so both have to match.
        EXPECT_EQ(wbem::typedValue(c.ret["type"], m.returnValue), c.ret) << what;
        // The output arguments are checked for Echo alone, which returns what it was sent.
        if (c.method != "Echo")
            continue;
        ASSERT_EQ(m.out.size(), kEchoArgs.size()) << r.out;
        for (const auto &a : kEchoArgs) {
            // wbemcli names an array's element type.
            std::string type = a.type.substr(0, a.type.find('['));
            EXPECT_EQ(m.out[a.name].first, type) << a.name;
            EXPECT_EQ(wbem::typedValue(a.type, m.out[a.name].second), typed(a.type, a.value)) << a.name;
        }
    }
}

TEST_F(Sfcb, ModifyInstanceChangesAndKeepsTheSetting)
{
    ASSERT_TRUE(up()) << broker.error();
    // The value before the change is checked first; otherwise a flag that was already set would
    // pass as modified.
    EXPECT_EQ(prop(get(kS1), "Included", "boolean"), kIncludedBefore);
    WbemRun mi = cli("mi", kS1, {wbemAssignments(kSettingChange)});
    ASSERT_EQ(mi.rc, 0) << mi.err << broker.log();
    wbem::Instance after = get(kS1);
    for (const auto &c : kSettingChange)
        EXPECT_EQ(prop(after, c.name, c.type), typed(c.type, c.value)) << c.name;
    // One modification is of a missing instance, the other carries a value of the wrong type. The
    // latter is turned down with the broker's type check code.
    WbemRun missing = cli("mi", kS2, {"Label=\"x\""});
    EXPECT_EQ(missing.failure().code, kModifyMissingRc) << missing.err;
    WbemRun mistyped = cli("mi", kS1, {"Included=\"no\""});
    EXPECT_EQ(mistyped.failure().code, kBrokerTypeCheckRc) << mistyped.err;

    // A new broker finds the flag in the provider's data store.
    broker.stop();
    ASSERT_TRUE(up()) << broker.error();
    wbem::Instance again = get(kS1);
    // Relies on Included being the first entry of kSettingChange; a reordered table breaks this
    // line.
    EXPECT_EQ(prop(again, "Included", "boolean"), typed("boolean", kSettingChange[0].value));
    // Label has an expected value of its own after the restart, apart from the table of changes.
    EXPECT_EQ(prop(again, "Label", "string"), kLabelAfterRestart);
    EXPECT_TRUE(vtest::file_exists(root / "store/VRQTestA.store"));
}

TEST_F(Sfcb, IndicationsReachTheListenerWithTheirProperties)
{
    ASSERT_TRUE(up(true)) << broker.error();
    bool subscribed = false;
    for (const auto &e : kEventCases) {
        // The cases run in table order, and the subscription is made just before the first that
        // wants one. It is never taken back, so cases meant to run without it have to come first.
        if (e.subscribed && !subscribed) {
            subscribe();
            if (HasFatalFailure())
                return;
            subscribed = true;
        }
        EXPECT_EQ(invokeReturn(kC1, "SendTestIndication", {{"EventID", "uint32", e.eventID}}), e.ret) << e.eventID;
    }
    ASSERT_TRUE(listener.waitFor(kIndications.size())) << broker.log() << log();
    auto ind = listener.indications();
    // waitFor() is given the number to wait for; this catches an indication too many, and it
    // guards the index into kIndications.
    ASSERT_EQ(ind.size(), kIndications.size());
    for (size_t i = 0; i < ind.size(); i++) {
        EXPECT_EQ(ind[i]["class"], kIndicationClass);
        for (const auto &c : kIndications[i])
            EXPECT_EQ(ind[i]["properties"][c.name], typed(c.type, c.value)) << i << " " << c.name;
    }
    // sfcb sends every property of the class: the unset one as null.
    EXPECT_TRUE(ind[1]["properties"].value(kNoTrapProperty, json::object()).value("value", json()).is_null())
        << ind[1].dump();
    EXPECT_NE(log().find("No DB record for EventID: 9"), std::string::npos);

    // Only event 2 is mirrored as a trap.
    std::vector<json> traps;
    // One JSON object per line; an empty line would make the parser throw.
    for (const auto &l : vtest::split_lines(vtest::read_file(root / "traps.jsonl")))
        if (!l.empty())
            traps.push_back(json::parse(l));
    ASSERT_EQ(traps.size(), 1u);
    EXPECT_EQ(traps[0]["trap"], kTrapOfEvent2);
    EXPECT_EQ(bindingValues(traps[0]), kTrapBindingsOfEvent2);
}

TEST_F(Sfcb, PerformWorkInvokedByAClientPostsStatusToTheOtherProvider)
{
    ASSERT_TRUE(up()) << broker.error();
    // One round asks both providers in turn, A and then B. A failed assertion leaves just the
    // lambda, and the test continues with its checks.
    auto work = [&] {
        for (const auto &a : {kAutoStartA, kAutoStartB}) {
            WbemRun r = invoke(a, "PerformWork");
            ASSERT_EQ(r.rc, 0) << a << ": " << r.err << broker.log();
            EXPECT_EQ(wbem::typedValue("uint32", wbem::parseMethod(r.out).returnValue), kWorkReturn);
        }
    };
    // Read before any work is done, so that the change after the first round can be put down to
    // PerformWork.
    EXPECT_EQ(prop(get(kCS), "PostedClassNames", "string[]")["value"], kPostedBefore);
    work();
    wbem::Instance mid = get(kCS);
    EXPECT_EQ(prop(mid, "PostedClassNames", "string[]")["value"], kPostedAfter);
    EXPECT_EQ(prop(mid, "OperationalStatus", "uint16[]")["value"], kStatusAfterFirst);
    // The status is set between the rounds, and the host system is read only after the second one,
    // which is to carry the new value over.
    EXPECT_EQ(invokeReturn(kC1, "SetStatus", {{"Status", "uint16", 6}}), 0);
    work();
    wbem::Instance last = get(kCS);
    EXPECT_EQ(prop(last, "OperationalStatus", "uint16[]")["value"], kStatusAfterSet6);
    EXPECT_EQ(prop(last, "HealthState", "uint16")["value"], kHealthAfterSet6);
    // Two rounds have run by now; an extra call of work() above would change this count.
    EXPECT_EQ(prop(get(kC1), "WorkCount", "uint32")["value"], kWorkCountAfterTwo);
    EXPECT_NE(log().find(kPostLog), std::string::npos) << log();
    auto as = instances("ei", "VRQ_AutoStartTestA");
    ASSERT_EQ(as.size(), 1u);
    for (const auto &c : kAutoStartAProperties)
        EXPECT_EQ(prop(as[0], c.name, c.type), typed(c.type, c.value)) << c.name;
}

// The heartbeat of a later PerformWork reads the context and the filter
// the provider kept from the activation; the broker's own are gone by then.
TEST_F(Sfcb, HeartbeatUsesTheKeptFilterContext)
{
    // Must come before up(), which hands the environment to sfcbd and through it to the provider
    // processes.
    extraEnv = {"VRQ_HEARTBEATINDICATIONSENABLED=1"};
    ASSERT_TRUE(up(true)) << broker.error();
    // Called once without a subscription and twice with one, while two indications are expected in
    // all: the first call must succeed and deliver nothing.
    EXPECT_EQ(invokeReturn(kAutoStartA, "PerformWork"), 0);
    subscribe();
    if (HasFatalFailure())
        return;
    for (int i = 0; i < 2; i++)
        EXPECT_EQ(invokeReturn(kAutoStartA, "PerformWork"), 0) << i;
    ASSERT_TRUE(listener.waitFor(2)) << broker.log() << log();
    auto ind = listener.indications();
    EXPECT_EQ(ind.size(), 2u);
    for (const auto &i : ind)
        EXPECT_EQ(i["properties"]["EventID"]["value"], kHeartbeatEventID);
    EXPECT_NE(log().find(kHeartbeatLog), std::string::npos) << log();
    // The provider runs in a process of its own, so a crash is looked for in the broker's log.
    EXPECT_EQ(broker.log().find("SIGSEGV"), std::string::npos) << broker.log();
}

TEST_F(Sfcb, ConstructorFailureReachesTheClient)
{
    extraEnv = {"VRQ_TESTFAILCONSTRUCTION=1"};
    ASSERT_TRUE(up()) << broker.error();
    // The request itself has to fail, though the broker came up normally; the refusal appears when
    // a client asks for the class.
    WbemRun r = cli("ei", "VRQTEST_Element");
    EXPECT_NE(r.rc, 0);
    // The factory's status, with the constructor's text, reaches the client.
    EXPECT_EQ(r.failure().code, 1) << r.err;
    EXPECT_NE(r.failure().message.find("construction refused by setting"), std::string::npos) << r.err;
    EXPECT_NE(log().find("constructor threw CmpiStatus exception: "), std::string::npos) << log();
}

// ---- the plain C provider ----

// The table name of a path: "e1", "e2" (by Name) or "link".
std::string cplainName(const wbem::Path &p)
{
    if (p.className == "CPL_Link")
        return "link";
    // A class other than the two known ones yields its own name, so an unexpected object is
    // readable in the failed comparison.
    return p.className == "CPL_Element" ? p.key("Name") : p.className;
}

// Keeps order and repeats, unlike ids(), so the plain C provider's answers are compared exactly as
// they arrive.
template <class T>
std::vector<std::string> cplainNames(const std::vector<T> &items)
{
    std::vector<std::string> out;
    for (const auto &i : items)
        out.push_back(cplainName(pathOf(i)));
    return out;
}

std::string cplainPath(const std::string &name)
{
    return "CPL_Element.CreationClassName=\"CPL_Element\",Name=\"" + name + "\"";
}

// Every property of INST, typed as the table types them, equals the table's.
void expectProperties(const wbem::Instance &inst, const std::vector<cplain::Property> &want)
{
    // With the count equal and each expected name found below, there is no room for an extra
    // property.
    EXPECT_EQ(inst.properties.size(), want.size()) << inst.path.className;
    for (const auto &p : want) {
        auto it = inst.properties.find(p.name);
        // Fatal because the iterator is used on the next line; the remaining properties are then
        // not checked.
        ASSERT_NE(it, inst.properties.end()) << p.name;
        EXPECT_EQ(wbem::typedValue(p.type, it->second), typed(p.type, p.value)) << p.name;
    }
}

TEST_F(Sfcb, PlainCProviderEnumeratesAndGetsExactly)
{
    ASSERT_TRUE(up(false, kCPlain)) << broker.error();
    auto elements = instances("ei", "CPL_Element");
    // Both elements are indexed below, so the count must hold first. The names then fix which is
    // which.
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_EQ(cplainNames(elements), (std::vector<std::string>{"e1", "e2"}));
    expectProperties(elements[0], cplain::elementProperties(cplain::kE1));
    expectProperties(elements[1], cplain::elementProperties(cplain::kE2));
    // The keys are compared as a list, so their order counts too.
    EXPECT_EQ(elements[0].path.keys, (std::vector<std::pair<std::string, std::string>>{
                                         {"CreationClassName", "CPL_Element"}, {"Name", "e1"}}));
    WbemRun names = cli("ein", "CPL_Element");
    EXPECT_EQ(cplainNames(wbem::parsePaths(names.out)), (std::vector<std::string>{"e1", "e2"})) << names.err;
    expectProperties(get(cplainPath("e2")), cplain::elementProperties(cplain::kE2));
    WbemRun missing = cli("gi", cplainPath(cplain::kMissing));
    EXPECT_EQ(missing.failure().code, 6) << missing.err;
    // The text is compared as well as the code, so the provider's own message has to reach the
    // client.
    EXPECT_EQ(missing.failure().message, cplain::kMissingMessage);
    auto links = instances("ei", "CPL_Link");
    ASSERT_EQ(links.size(), 1u);
    // The ends of the link are checked twice over for Dependent: as a property of the instance and
    // as a key in its path. Each is a path in text form.
    EXPECT_EQ(cplainName(wbem::parsePath(links[0].properties["Antecedent"])), "e1");
    EXPECT_EQ(cplainName(wbem::parsePath(links[0].properties["Dependent"])), "e2");
    EXPECT_EQ(cplainName(wbem::parsePath(links[0].path.key("Dependent"))), "e2");
}

TEST_F(Sfcb, PlainCProviderAssociationsWithEveryFilter)
{
    ASSERT_TRUE(up(false, kCPlain)) << broker.error();
    static const std::map<std::string, std::string> ops = {
        {"associatornames", "ain"}, {"associators", "ai"}, {"referencenames", "rin"}, {"references", "ri"}};
    for (const auto &c : cplain::kAssocCases) {
        std::vector<std::string> options;
        for (const auto &f : {std::make_pair("-ac", c.assocClass), std::make_pair("-arc", c.resultClass),
                              std::make_pair("-ar", c.role), std::make_pair("-arr", c.resultRole)})
            if (!f.second.empty())
                options.insert(options.end(), {f.first, f.second});
        WbemRun r = cli(ops.at(c.op), cplainPath(c.from), options);
        std::string what = c.op + " " + c.from + " " + c.assocClass + c.resultClass + c.role + c.resultRole;
        ASSERT_EQ(r.rc, 0) << what << "\n" << r.err << broker.log();
        if (c.op.find("names") != std::string::npos) {
            // Compared as lists: a wrong order or a repeated name fails here, and no separate
            // count is needed.
            EXPECT_EQ(cplainNames(wbem::parsePaths(r.out)), c.want) << what << "\n" << r.out;
        } else {
            auto insts = wbem::parseInstances(r.out);
            EXPECT_EQ(cplainNames(insts), c.want) << what << "\n" << r.out;
            // Any associators case with a result is expected to begin with e2, here with all its
            // properties. A new case that leads to another element would need a different table.
            if (c.op == "associators" && !insts.empty())
                expectProperties(insts[0], cplain::elementProperties(cplain::kE2));
        }
    }
}

TEST_F(Sfcb, PlainCProviderMethodsModifyAndTheKeptActivationContext)
{
    ASSERT_TRUE(up(false, kCPlain)) << broker.error();
    const std::string e1 = cplainPath(cplain::kE1.name);
    for (const auto &c : cplain::kMethodCases) {
        std::vector<Arg> args;
        // The plain C tables have an argument type of their own; it is copied field by field into
        // the one invoke() takes.
        for (const auto &a : c.args)
            args.push_back({a.name, a.type, a.value});
        WbemRun r = invoke(e1, c.method, args);
        if (c.rc != 0) {
            EXPECT_EQ(r.failure().code, c.rc) << c.method << ": " << r.err;
            // For an undeclared method only the code is compared, not the message.
            if (!c.undeclared) {
                EXPECT_EQ(r.failure().message, c.message) << c.method;
            }
            continue;
        }
        ASSERT_EQ(r.rc, 0) << c.method << ": " << r.err << broker.log();
        wbem::MethodResult m = wbem::parseMethod(r.out);
        EXPECT_EQ(wbem::typedValue(c.ret["type"], m.returnValue), c.ret) << c.method;
        // sfcb's contexts carry no CMPIInitNameSpace entry: the kept context
        // is there (0, not 1) and readable, but names no namespace.
        std::vector<cplain::Property> out = c.method == "KeptContext" ? std::vector<cplain::Property>() : c.out;
        // The exact count comes first: m.out[...] would otherwise quietly add a missing argument
        // as an empty one.
        ASSERT_EQ(m.out.size(), out.size()) << r.out;
        for (const auto &o : out) {
            EXPECT_EQ(m.out[o.name].first, o.type) << o.name;
            EXPECT_EQ(wbem::typedValue(o.type, m.out[o.name].second), typed(o.type, o.value)) << o.name;
        }
    }
    // dump() supplies the quotes and escapes around the new name.
    WbemRun mi = cli("mi", e1, {"ElementName=" + json(cplain::kRenamed).dump()});
    ASSERT_EQ(mi.rc, 0) << mi.err;
    // A copy of the table's element with just the name changed, so the comparison also proves that
    // the other properties were kept.
    cplain::Element renamed = cplain::kE1;
    renamed.elementName = cplain::kRenamed;
    expectProperties(get(e1), cplain::elementProperties(renamed));
    // Modifying a missing element has to report "not found", as getting one does.
    WbemRun missing = cli("mi", cplainPath(cplain::kMissing), {"ElementName=\"x\""});
    EXPECT_EQ(missing.failure().code, 6) << missing.err;
    EXPECT_EQ(broker.log().find("SIGSEGV"), std::string::npos) << broker.log();
}

} // namespace
