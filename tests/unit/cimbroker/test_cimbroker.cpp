// cimbroker driven through its command line with a provider written in C.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "broker_run.h"

using cimbroker::Json;
using namespace cimbroker_test;

namespace {

// Every check here starts cimbroker as a separate process with a list of commands and then
// inspects the JSON lines it printed. Provider state lives in that process, so commands that
// depend on each other must go into one runBroker call. A load command gives provider name,
// library and class pattern; CP_* does not cover CPB_Status, which keeps the two providers'
// classes apart though they share a library.
const char *kLoadA = "load CProvA " CPROV_LIB " CP_*";
const char *kLoadB = "load CProvB " CPROV_LIB " CPB_*";

} // namespace

// Follows each CMPI type from the C provider to the JSON output, then checks paths and a failed
// lookup. The expected values mirror those set by element() in cprov.c and must change with them.
TEST(Cimbroker, EnumerateAndGetKeepExactTypes)
{
    BrokerRun r = runBroker({kLoadA, "enum CP_Element", "enumnames CP_Element", "get CP_Element.CreationClassName=CP_Element,Name=e2",
                       "get CP_Element.CreationClassName=CP_Element,Name=e9"});
    EXPECT_EQ(r.rc, 1) << r.err; // the missing instance
    auto inst = r.with("op", "enum");
    ASSERT_EQ(inst.size(), 4u); // three instances and the status line
    EXPECT_EQ(r.status("enum")["count"], 3);
    // The provider returns its elements in a fixed order, so the first line is e1, whose Text is
    // the constant "fixed".
    const Json &e1 = inst[0];
    struct Case {
        const char *name, *type;
        Json value;
    } cases[] = {
        {"U8", "uint8", 8},
        {"U16", "uint16", 16},
        {"U32", "uint32", 32},
        {"U64", "uint64", 1ULL << 40},
        {"S32", "sint32", -32},
        {"R32", "real32", 1.5},
        {"Flag", "boolean", true},
        {"Text", "string", "fixed"},
        {"When", "datetime", "20240101120000.000000+000"},
        {"Codes", "uint16[]", Json::array({2, 6})},
        {"Names", "string[]", Json::array({"a", nullptr})},
        {"Owner", "reference", "root/orvq:CP_Element.CreationClassName=\"CP_Element\",Name=\"e1\""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(prop(e1, c.name)["type"], c.type) << c.name;
        EXPECT_EQ(prop(e1, c.name)["value"], c.value) << c.name;
    }
    EXPECT_EQ(e1["instance"]["path"]["keys"]["Name"]["value"], "e1");

    auto names = r.with("op", "enumnames");
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names[1]["path"]["text"], "root/orvq:CP_Element.CreationClassName=\"CP_Element\",Name=\"e2\"");

    auto got = r.with("op", "get");
    // A get that succeeds prints an instance line and a status line, while one that fails prints
    // only the status. Hence three lines for two commands.
    ASSERT_EQ(got.size(), 3u); // instance, status, status of the missing one
    EXPECT_EQ(got[0]["instance"]["path"]["keys"]["Name"]["value"], "e2");
    EXPECT_EQ(r.status("get", 0)["rc"], 0);
    EXPECT_EQ(r.status("get", 1)["rc"], 6);
    EXPECT_EQ(r.status("get", 1)["rcName"], "CMPI_RC_ERR_NOT_FOUND");
    EXPECT_EQ(r.status("get", 1)["message"], "no such element");
}

// Echo sends every argument back as an output argument, so a type must survive both the command
// parser and the provider call.
TEST(Cimbroker, InvokeMethodWithTypedArguments)
{
    // 4000000000 lies above the signed 32-bit maximum of 2147483647, so it shows that uint32 is
    // not handled as signed. K is quoted twice, once for C++ and once for the command parser,
    // which sees Name=\"e1\" inside a quoted value.
    BrokerRun r = runBroker({kLoadA, "invoke CP_Element.Name=e1 Echo A=uint8:7 B=uint16:30 C=uint32:4000000000 D=uint64:5 "
                               "E=sint32:-1 F=real32:0.25 G=boolean:true H=\"some text\" "
                               "I=datetime:20240101120000.000000+060 J=uint16[]:[1,2] K=ref:\"root/orvq:CP_Element.Name=\\\"e1\\\"\"",
                       "invoke CP_Element.Name=e1 NoSuchMethod"});
    auto inv = r.with("op", "invoke");
    // Invoke prints a single line per command, holding the status, the return value and the output
    // arguments together.
    ASSERT_EQ(inv.size(), 2u);
    EXPECT_EQ(inv[0]["rc"], 0);
    EXPECT_EQ(inv[0]["return"], Json::parse(R"({"type":"uint32","value":11})"));
    const Json &out = inv[0]["out"];
    const char *expected[][2] = {{"A", "uint8"},   {"B", "uint16"},  {"C", "uint32"},   {"D", "uint64"},
                                 {"E", "sint32"},  {"F", "real32"},  {"G", "boolean"},  {"H", "string"},
                                 {"I", "datetime"}, {"J", "uint16[]"}, {"K", "reference"}};
    for (const auto &e : expected)
        EXPECT_EQ(out[e[0]]["type"], e[1]) << e[0];
    EXPECT_EQ(out["C"]["value"], 4000000000u);
    EXPECT_EQ(out["H"]["value"], "some text");
    // The input was 12:00 with an offset of +060 minutes, which is 11:00 in UTC.
    EXPECT_EQ(out["I"]["value"], "20240101110000.000000+000");
    EXPECT_EQ(inv[1]["rc"], 17);
    EXPECT_EQ(r.rc, 1);
}

// The get must run in the same process as the first modify to see the change. The other two cover
// the provider's refusals: e3 is not writable (6), and a uint16 is not accepted for Text (13).
TEST(Cimbroker, ModifyInstance)
{
    BrokerRun r = runBroker({kLoadA, "modify CP_Element.CreationClassName=CP_Element,Name=e2 Text=\"changed\"",
                       "get CP_Element.CreationClassName=CP_Element,Name=e2",
                       "modify CP_Element.CreationClassName=CP_Element,Name=e3 Text=\"x\"",
                       "modify CP_Element.CreationClassName=CP_Element,Name=e2 Text=uint16:5"});
    EXPECT_EQ(r.status("modify", 0)["rc"], 0);
    auto got = r.with("op", "get");
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(prop(got[0], "Text")["value"], "changed");
    EXPECT_EQ(r.status("modify", 1)["rc"], 6);
    EXPECT_EQ(r.status("modify", 2)["rc"], 13);
}

// Runs all cases in one process. A filter that matches nothing must give a count of 0 with an OK
// status, which is why the program is still expected to exit with 0.
TEST(Cimbroker, AssociationFilters)
{
    const std::string e1 = "CP_Element.CreationClassName=CP_Element,Name=e1";
    const std::string e2 = "CP_Element.CreationClassName=CP_Element,Name=e2";
    struct Case {
        std::string command;
        size_t count;
        const char *op;
    } cases[] = {
        {"associators " + e1, 1, "associators"},
        {"associators " + e1 + " assocClass=CP_Link resultClass=CP_Element role=Antecedent resultRole=Dependent", 1,
         "associators"},
        {"associators " + e1 + " role=Dependent", 0, "associators"},
        {"associators " + e1 + " resultRole=Antecedent", 0, "associators"},
        {"associators " + e2 + " resultClass=CP_Other", 0, "associators"},
        {"associatornames " + e2, 1, "associatornames"},
        {"associatornames " + e2 + " role=Dependent", 1, "associatornames"},
        {"references " + e1, 1, "references"},
        {"references " + e1 + " role=Dependent", 0, "references"},
        {"referencenames " + e2 + " resultClass=CP_Link role=Dependent", 1, "referencenames"},
        {"referencenames " + e2 + " resultClass=CP_Link role=Antecedent", 0, "referencenames"},
    };
    std::vector<std::string> commands{kLoadA};
    for (const Case &c : cases)
        commands.push_back(c.command);
    BrokerRun r = runBroker(commands);
    EXPECT_EQ(r.rc, 0) << r.err;
    std::map<std::string, size_t> seen;
    for (const Case &c : cases) {
        // status() numbers the commands of each op separately, so a counter is kept per op. It
        // starts at 0, and the order of the cases is the order of the commands.
        Json st = r.status(c.op, seen[c.op]++);
        EXPECT_EQ(st["rc"], 0) << c.command;
        EXPECT_EQ(st["count"], c.count) << c.command;
    }
    auto a = r.with("op", "associators");
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a[0]["instance"]["path"]["keys"]["Name"]["value"], "e2");
    auto refs = r.with("op", "references");
    EXPECT_EQ(refs[0]["instance"]["properties"]["Dependent"]["type"], "reference");
    auto rn = r.with("op", "referencenames");
    EXPECT_EQ(rn[0]["path"]["keys"]["Antecedent"]["type"], "reference");
}

TEST(Cimbroker, UpcallsRouteBetweenProvidersAndIndicationsAreRecorded)
{
    vtest::TempDir dir;
    const std::string log = dir / "indications.jsonl";
    // The order of commands carries the test: the first tick delivers its indication, get reads
    // CProvB's status after that pass, and the second tick runs while deliveries are made to fail.
    BrokerRun r = runBroker({kLoadA, kLoadB, "autostart CP_AutoStart", "tick", "get CPB_Status.Name=status",
                       "indications fail", "tick", "indications deliver"},
                      {"--hypervisor", CIMBROKER_FIXTURES "/hypervisor.json", "--indications", log});
    EXPECT_EQ(r.rc, 0) << r.err;
    auto work = r.with("event", "performwork");
    // Only CProvA is put on the schedule, so two ticks make two passes.
    ASSERT_EQ(work.size(), 2u);
    EXPECT_EQ(work[0]["rc"], 0);
    EXPECT_EQ(work[0]["return"]["value"], 0);
    EXPECT_EQ(work[0]["path"], "root/orvq:CP_AutoStart.ProviderName=\"CProvA\"");
    // The provider saw the refused delivery.
    EXPECT_EQ(work[1]["return"]["value"], 2);

    // PerformWork of A reached B's PostStatus through the broker.
    bool posted = false;
    for (const Json &u : r.with("event", "upcall"))
        if (u["op"] == "invokeMethod" && u["method"] == "PostStatus" && u["from"] == "CProvA" && u["rc"] == 0 &&
            u["path"] == "root/orvq:CPB_Status")
            posted = true;
    EXPECT_TRUE(posted);
    auto status = r.with("op", "get");
    ASSERT_FALSE(status.empty());
    EXPECT_EQ(prop(status[0], "LastClass")["value"], "CP_Element");
    EXPECT_EQ(prop(status[0], "LastStatus"), Json::parse(R"({"type":"uint16","value":6})"));
    // Two hypervisor identities from the fixture, through the enumerate upcall.
    EXPECT_EQ(prop(status[0], "HypervisorCount")["value"], 2);

    auto ind = r.with("event", "indication");
    ASSERT_EQ(ind.size(), 2u);
    EXPECT_EQ(ind[0]["delivered"], true);
    EXPECT_EQ(ind[0]["from"], "CProvA");
    EXPECT_EQ(ind[0]["instance"]["properties"]["PassCount"]["type"], "uint32");
    EXPECT_EQ(ind[1]["delivered"], false);
    std::vector<std::string> recorded = vtest::split_lines(vtest::read_file(log));
    while (!recorded.empty() && recorded.back().empty())
        recorded.pop_back();
    // A refused indication still appears as an event but is not written to the log, so only the
    // one from the first pass is there, with PassCount 1.
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(Json::parse(recorded[0])["instance"]["properties"]["PassCount"]["value"], 1);
}

TEST(Cimbroker, RunFollowsTheAutostartSchedule)
{
    // Interval 1 s, stagger 0; 3 s at twenty times speed.
    BrokerRun r = runBroker({kLoadA, "autostart CP_AutoStart", "run 3"}, {}, {"VESK_TIME_SCALE=20"});
    EXPECT_EQ(r.rc, 0) << r.err;
    // Three passes are expected from 3 s at 1 s each, which take about 0.15 s of real time. One
    // more or one less is accepted, as a pass may fall on either side of the limits.
    size_t n = r.with("event", "performwork").size();
    EXPECT_GE(n, 2u);
    EXPECT_LE(n, 4u);
}

TEST(Cimbroker, ProviderNamedFactoryIsPreferredToTheGenericOne)
{
    // One library, both providers: CProvA has a named method factory, CProvB
    // only the generic one; "HowMade" answers 1 for the named one.
    BrokerRun r = runBroker({kLoadA, kLoadB, "invoke CP_Element.Name=e1 HowMade", "invoke CPB_Status.Name=status HowMade"});
    EXPECT_EQ(r.rc, 0) << r.err;
    auto inv = r.with("op", "invoke");
    ASSERT_EQ(inv.size(), 2u);
    // The extra parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    EXPECT_EQ(inv[0]["return"], (Json{{"type", "uint32"}, {"value", 1}}));
    EXPECT_EQ(inv[1]["return"], (Json{{"type", "uint32"}, {"value", 0}}));
}

// Separates two kinds of failure: a request that a provider or the broker refuses lets the script
// go on and ends in exit code 1, while an error in the script itself stops it with exit code 2.
TEST(Cimbroker, RefusedNamesUnknownClassesAndScriptErrors)
{
    BrokerRun r = runBroker({"load Foreign " CPROV_LIB " CP_*", "enum CP_Element", "enum VRQ_Nobody"});
    EXPECT_EQ(r.rc, 1);
    auto create = r.with("event", "create");
    ASSERT_FALSE(create.empty());
    EXPECT_EQ(create[0]["ok"], false);
    // The factory's status reaches the client.
    EXPECT_EQ(create[0]["rc"], 6);
    EXPECT_EQ(create[0]["message"], "no such provider in cprov");
    // The load command does not fail by itself. The factory is asked when the first request needs
    // it, and its refusal becomes the status of that request.
    EXPECT_EQ(r.status("enum", 0)["rc"], 6);
    EXPECT_EQ(r.status("enum", 0)["message"], "no such provider in cprov");
    // No loaded pattern covers this class, so the answer is 5, invalid class, instead of the
    // factory's 6.
    EXPECT_EQ(r.status("enum", 1)["rc"], 5);
    // A refused factory is asked again on the next request.
    BrokerRun again = runBroker({"load Foreign " CPROV_LIB " CP_*", "enum CP_Element", "enum CP_Element"});
    EXPECT_EQ(again.with("event", "create").size(), 2u);

    struct Case {
        std::vector<std::string> commands;
        const char *message;
    } errors[] = {
        {{"frobnicate"}, "unknown command frobnicate"},
        {{"get root/orvq:"}, "path without class"},
        {{"load X /nonexistent/lib.so"}, "cannot load"},
        {{kLoadA, "invoke CP_Element.Name=e1 Echo A=uint8:300"}, "out of range"},
        {{"associators VRQ_X.Name=a colour=red"}, "unknown filter"},
    };
    for (const Case &c : errors) {
        BrokerRun e = runBroker(c.commands);
        EXPECT_EQ(e.rc, 2);
        auto err = e.with("op", "error");
        // Exactly one error line is expected, and the text is searched for a part of the message,
        // so the wording around it may vary.
        ASSERT_EQ(err.size(), 1u) << c.message;
        EXPECT_NE(err[0]["message"].get<std::string>().find(c.message), std::string::npos)
            << err[0]["message"].get<std::string>();
    }
    // Processing stops at the error.
    BrokerRun stop = runBroker({"frobnicate", "echo after"});
    EXPECT_TRUE(stop.with("op", "echo").empty());
}

// Uses a script file in place of -e commands and loads no provider: the hypervisor command alone
// supplies the class. The comment line and the blank line must be skipped for the exit code to be
// 0.
TEST(Cimbroker, ScriptFileAndHypervisorClass)
{
    vtest::TempDir dir;
    const std::string script = dir / "s.cim";
    vtest::write_file(script, "# hypervisor identities\n"
                              "hypervisor " CIMBROKER_FIXTURES "/hypervisor.json\n"
                              "\n"
                              "enum root/cimv2:VMware_HypervisorSoftwareIdentity\n"
                              "get root/cimv2:VMware_HypervisorSoftwareIdentity.InstanceID=esx\n");
    BrokerRun r = runBroker({}, {script});
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.status("enum")["count"], 2);
    auto got = r.with("op", "get");
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(prop(got[0], "LastStartTime")["type"], "datetime");
}

TEST(Cimbroker, ParallelCommandsRunTogether)
{
    // Each op occurs once, so results are looked up by op and the test does not depend on the
    // order in which the commands finish.
    BrokerRun r = runBroker({kLoadA, kLoadB, "parallel enum CP_Element ; enumnames CP_Element ; get CPB_Status.Name=status ; "
                                     "associators CP_Element.CreationClassName=CP_Element,Name=e1 assocClass=CP_Link"});
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.status("enum")["count"], 3);
    EXPECT_EQ(r.status("enumnames")["count"], 3);
    EXPECT_EQ(r.status("get")["rc"], 0);
    EXPECT_EQ(r.status("associators")["count"], 1);
    // The empty command between the two semicolons counts as a script error, hence 2.
    EXPECT_EQ(runBroker({"parallel echo a ; ; echo b"}).rc, 2);
}

TEST(Cimbroker, SubscribeAndCleanup)
{
    // The enum makes the broker create the instance interface and the invoke creates the method
    // interface. No association command is run, so that kind must be missing from the cleanup
    // events.
    BrokerRun r = runBroker({kLoadA, "subscribe CProvA", "enum CP_Element", "invoke CP_Element.Name=e1 Echo",
                             "cleanup CProvA terminating", "subscribe Nobody"});
    // The C provider has no indication interface.
    EXPECT_EQ(r.status("subscribe", 0)["rc"], 7);
    EXPECT_EQ(r.status("subscribe", 1)["rc"], 6);
    std::vector<std::string> kinds;
    for (const Json &c : r.with("event", "cleanup")) {
        EXPECT_EQ(c["rc"], 0);
        kinds.push_back(c["kind"]);
    }
    // Only the interfaces handed out are cleaned up.
    EXPECT_EQ(kinds, (std::vector<std::string>{"instance", "method"}));
    EXPECT_EQ(r.status("cleanup")["rc"], 0);
}
