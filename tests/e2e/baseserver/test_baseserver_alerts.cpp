// The base-server provider inside cimbroker: the status roll-up, the test
// method and the worker's alerts with their trap mirrors.
#include "baseserver_fixture.h"

#include <gtest/gtest.h>

namespace bstest {
namespace {

// The roll-up after each post: element 0 of OperationalStatus, then the
// posted values in class-name order.
TEST_F(BaseServer, StatusRollUpOfPostedStatuses)
{
    useHost("rack5");
    const std::string cs = kRackCS;
    auto post = [&](const std::string &cls, int status) {
        return "invoke " + cs + " PostStatus ClassName=" + cls + " Status=uint16:" + std::to_string(status) + "\n";
    };
    const std::string get = "get " + cs + "\n";
    BrokerRun r = run(get + post("VRQ_Beta", 2) + post("VRQ_Alpha", 2) + get + post("VRQ_Beta", 6) + get +
                      post("VRQ_Beta", 7) + get + post("VRQ_Beta", 10) + get + post("VRQ_Beta", 2) + get +
                      post("VRQ_Beta", 99) + get + "invoke " + cs + " PostStatus ClassName=VRQ_Beta\ninvoke " + cs +
                      " PostStatus ClassName=uint16:3 Status=uint16:2\nenum VRQ_ComputerSystem\n"
                      "enum VRQ_OperatingSystem\n");
    const std::string prefix =
        "One or more of the subsystems that make up this computer system have an Operational status value of ";
    const ojson names = {"VRQ_ComputerSystem", "VRQ_Alpha", "VRQ_Beta"};
    struct Case {
        ojson status, names, descriptions;
        int health;
        const char *text;
    } cases[] = {
        {{2}, {"VRQ_ComputerSystem"}, {"OK"}, 0, "OK"},
        {{2, 2, 2}, names, {"OK", "OK", "OK"}, 5, "OK"},
        {{6, 2, 6}, names, {prefix + "Error", "OK", "Error"}, 20, "Error"},
        {{6, 2, 7}, names, {prefix + "Error", "OK", "Non-Recoverable Error"}, 20, "Error"},
        {{3, 2, 10}, names, {prefix + "Degraded", "OK", "Stopped"}, 10, "Degraded"},
        {{2, 2, 2}, names, {"OK", "OK", "OK"}, 5, "OK"}, // the poster went back: recovered
        // A value outside the enumeration counts as unknown, kept as posted.
        {{0, 2, 99}, names, {prefix + "Unknown", "OK", "Unknown"}, 0, "Degraded"},
    };
    int n = 0;
    for (const auto &c : cases) {
        auto got = r.items("get", n);
        ASSERT_EQ(got.size(), 1u) << n << r.err;
        const ojson &p = got[0]["properties"];
        EXPECT_EQ(p["OperationalStatus"], ojson({{"type", "uint16[]"}, {"value", c.status}})) << n;
        EXPECT_EQ(p["OperationalStatusClassNames"], ojson({{"type", "string[]"}, {"value", c.names}})) << n;
        EXPECT_EQ(p["StatusDescriptions"], ojson({{"type", "string[]"}, {"value", c.descriptions}})) << n;
        EXPECT_EQ(p["HealthState"], ojson({{"type", "uint16"}, {"value", c.health}})) << n;
        EXPECT_EQ(p["Status"], ojson({{"type", "string"}, {"value", c.text}})) << n;
        EXPECT_EQ(p["TimeOfLastStateChange"]["value"], "19700101000000.000000+000");
        n++;
    }
    for (int i = 0; i < 7; i++)
        EXPECT_EQ(r.status("invoke", i)["return"], ojson({{"type", "uint32"}, {"value", 0}})) << i;
    EXPECT_EQ(r.status("invoke", 7)["rc"], 4);
    EXPECT_EQ(r.status("invoke", 7)["message"], "Status");
    EXPECT_EQ(r.status("invoke", 8)["rc"], 4);
    EXPECT_EQ(r.status("invoke", 8)["message"], "ClassName");
    auto en = r.items("enum", 0);
    ASSERT_EQ(en.size(), 1u);
    EXPECT_EQ(en[0]["properties"]["OperationalStatus"]["value"], ojson({0, 2, 99}));
    auto os = r.items("enum", 1);
    ASSERT_EQ(os.size(), 1u);
    EXPECT_EQ(os[0]["properties"]["OperationalStatus"]["value"], ojson({2}));
    EXPECT_FALSE(os[0]["properties"].contains("OperationalStatusClassNames"));
    EXPECT_NE(log().find("Group status now (VRQ_Alpha, 2) (VRQ_Beta, 99) "), std::string::npos);
}

TEST_F(BaseServer, SendTestIndicationArguments)
{
    useHost("rack5");
    struct Case {
        std::string args;
        int rc;
        std::string message;
        int ret;
    } cases[] = {
        {"EventID=uint32:100", 4, "Invalid value for EventID parameter in SendTestEvent()", 0},
        {"EventID=uint32:104", 4, "Invalid value for EventID parameter in SendTestEvent()", 0},
        {"", 4, "Incorrect number of arguments in SendTestEvent()", 0},
        {"EventID=uint32:101 TestIndicationID=uint32:102", 4, "Incorrect number of arguments in SendTestEvent()", 0},
        {"EventID=\"x\"", 4, "Invalid type for EventID parameter in SendTestEvent()", 0},
        {"TestIndicationID=\"x\"", 4, "Invalid type for TestIndicationID parameter in SendTestEvent()", 0},
        {"Other=uint32:101", 4, "TestIndicationID parameter not found in SendTestEvent()", 0},
        {"EventID=uint32:103", 0, "", 0},
        {"EventID=uint32:101", 0, "", 3}, // the first is still queued
    };
    std::string script;
    for (const auto &c : cases)
        script += std::string("invoke ") + kRackCS + " SendTestIndication " + c.args + "\n";
    script += "invoke VRQ_ComputerSystem.Name=\"rack5\" NoSuchMethod\n";
    // Queued regardless of the subscription; sent by the first pass that may.
    script += "tick\nsubscribe VRQBaseServer\ntick\n";
    script += std::string("invoke ") + kRackCS + " SendTestIndication TestIndicationID=uint32:102\ntick\ntick\n";
    BrokerRun r = run(script);
    int n = 0;
    for (const auto &c : cases) {
        ojson s = r.status("invoke", n++);
        EXPECT_EQ(s["rc"], c.rc) << c.args << r.err;
        if (c.rc != 0)
            EXPECT_EQ(s["message"], c.message) << c.args;
        else
            EXPECT_EQ(s["return"], ojson({{"type", "uint32"}, {"value", c.ret}})) << c.args;
    }
    EXPECT_EQ(r.status("invoke", n++)["rc"], 17);
    EXPECT_EQ(r.status("invoke", n)["return"]["value"], 0);

    EXPECT_EQ(eventIds(), (std::vector<int>{1, 103, 102}));
    auto ind = indications();
    ASSERT_EQ(ind.size(), 3u);
    const ojson &started = ind[0]["instance"]["properties"];
    expectAlert(started, bsalerts::kStarted, "started");
    EXPECT_FALSE(started.contains("TrapID"));
    const ojson &critical = ind[1]["instance"]["properties"];
    EXPECT_EQ(ind[1]["instance"]["path"]["class"], "VRQ_BaseServerIndication");
    EXPECT_EQ(ind[1]["namespace"], "root/orvq");
    expectAlert(critical, bsalerts::kCriticalTest, "test");
    // The summary of a test alert ends with the indication's id.
    std::string summary = critical["Summary"]["value"];
    const std::string &stem = bsalerts::kCriticalTestSummaryStem;
    ASSERT_EQ(summary.compare(0, stem.size(), stem), 0) << summary;
    EXPECT_EQ(summary.substr(stem.size()), critical["IndicationIdentifier"]["value"].get<std::string>());

    auto t = traps();
    ASSERT_EQ(t.size(), 2u);
    const int flags[] = {16, 12};
    for (size_t i = 0; i < 2; i++) {
        EXPECT_EQ(t[i]["trap"], 11003);
        EXPECT_EQ(t[i]["result"], 0);
        EXPECT_EQ(t[i]["bindings"],
                  ojson::parse(R"([{"oid":"1.3.6.1.2.1.1.5","type":4,"value":"rack5"},)"
                               R"({"oid":"1.3.6.1.4.1.232.11.2.11.1","type":2,"value":)" +
                               std::to_string(flags[i]) +
                               R"(},{"oid":"1.3.6.1.4.1.232.11.2.8.1.0","type":4,"value":"Orva Test Trap"}])"));
    }
}

const char kMarkerText[] = "OS boot completed Indication is sent.\n This file is used for sending boot up indication. "
                           "Do not delete this file manually. \n";

// Shutdown cause 2 and two self-test errors on the blade: the start-of-day,
// thermal and self-test alerts once each, with their traps; the OS start-up
// alert once per marker file. The host's fixture flag "partitioned" is the
// only partition switch there is: no framework setting says it again.
TEST_F(BaseServer, StartOfDayShutdownAndSelfTestAlertsOnce)
{
    useHost("blade3");
    ASSERT_FALSE(vtest::file_exists(root / "etc/cim/vrq/settings.conf"));
    BrokerRun r = run("tick\nsubscribe VRQBaseServer\ntick\ntick\ntick\n");
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(eventIds(), bsalerts::kBladeEvents);
    auto ind = indications();
    ASSERT_EQ(ind.size(), 4u);
    expectAlert(ind[0]["instance"]["properties"], bsalerts::kBladeOSStartUp, "OS start-up");
    expectAlert(ind[2]["instance"]["properties"], bsalerts::kBladeThermal, "thermal");
    EXPECT_FALSE(ind[2]["instance"]["properties"].contains("VariableNames"));
    expectAlert(ind[3]["instance"]["properties"], bsalerts::kBladeSelfTest, "self-test");
    auto t = traps();
    ASSERT_EQ(t.size(), 2u);
    for (size_t i = 0; i < 2; i++) {
        EXPECT_EQ(t[i]["trap"], bsalerts::kBladeTraps[i]);
        EXPECT_EQ(t[i]["trapOID"], "1.3.6.1.4.1.232.0." + std::to_string(bsalerts::kBladeTraps[i]));
        EXPECT_EQ(t[i]["bindings"], ojson::parse(R"([{"oid":"1.3.6.1.2.1.1.5","type":4,"value":"blade3"},)"
                                                 R"({"oid":"1.3.6.1.4.1.232.11.2.11.1","type":2,"value":8}])"));
    }
    EXPECT_EQ(vtest::read_file(root / "opt/vrq/os-start-up.txt"),
              std::string(kMarkerText) + "20240402063000.000000+000");
    EXPECT_NE(vtest::read_file(root / "sim/baseserver.state").find("os.startupReported = 1"), std::string::npos);

    // A new provider object: the marker keeps the OS start-up alert from
    // coming again; the other start-of-day alert is this object's own.
    vtest::write_file(root / "indications.jsonl", "");
    run("subscribe VRQBaseServer\ntick\n");
    EXPECT_EQ(eventIds(), (std::vector<int>{1, 201, 202}));
}

TEST_F(BaseServer, ShutdownCauses)
{
    struct Case {
        int cause;
        std::vector<int> events;
        std::vector<unsigned> traps;
    } cases[] = {
        {1, {1, 200}, {6025}}, {2, {1, 201}, {6026}}, {3, {1, 203}, {}}, {4, {1, 204}, {}},
        {7, {1}, {}}, // outside the causes: cleared without an alert
        {0, {1}, {}},
    };
    useHost("rack5");
    for (const auto &c : cases) {
        fixture("shutdownCause = " + std::to_string(c.cause));
        vtest::write_file(root / "indications.jsonl", "");
        vtest::write_file(root / "traps.jsonl", "");
        run("subscribe VRQBaseServer\ntick\ntick\n");
        EXPECT_EQ(eventIds(), c.events) << c.cause;
        std::vector<unsigned> got;
        for (const auto &t : traps())
            got.push_back(t["trap"]);
        EXPECT_EQ(got, c.traps) << c.cause;
    }
}

// Faults of the data: a self-test text list shorter than its code list (the
// code without a text is still reported, with an empty text), and no
// hypervisor start time to convert.
TEST_F(BaseServer, ShortSelfTestTextsAndNoBootTime)
{
    useHost("blade3");
    fixture("post.code = 33");
    ASSERT_EQ(remove((root / "sim/cim/VMware_HypervisorSoftwareIdentity.json").c_str()), 0);
    BrokerRun r = run("enum VRQ_OperatingSystem\nsubscribe VRQBaseServer\ntick\nenumnames VRQ_ComputerSystemChassis\n");
    ASSERT_EQ(r.rc, 0) << r.err;
    auto os = r.items("enum");
    ASSERT_EQ(os.size(), 1u);
    EXPECT_FALSE(os[0]["properties"].contains("LastBootUpTime"));
    EXPECT_EQ(os[0]["properties"]["Caption"]["value"], "");
    EXPECT_EQ(r.items("enumnames").size(), 3u);
    auto ind = indications();
    ASSERT_EQ(ind.size(), 4u);
    EXPECT_EQ(ind[0]["instance"]["properties"]["EventTime"]["value"], "19700101000000.000000+000");
    EXPECT_EQ(ind[3]["instance"]["properties"]["VariableValues"]["value"],
              ojson({"5", "Memory module in slot 4 not supported", "17", "Fan 3 missing", "33", ""}));
    // Every code has its pair of elements in each array, also the one without a text.
    EXPECT_EQ(ind[3]["instance"]["properties"]["VariableNames"]["value"],
              ojson({"POST Error Code", "POST Error String", "POST Error Code", "POST Error String",
                     "POST Error Code", "POST Error String"}));
    EXPECT_EQ(ind[3]["instance"]["properties"]["VariableTypes"]["value"], ojson({3, 1, 3, 1, 3, 1}));
    EXPECT_EQ(vtest::read_file(root / "opt/vrq/os-start-up.txt"), kMarkerText);
}

TEST_F(BaseServer, HeartbeatOnEveryScheduledPass)
{
    useHost("rack5");
    extraEnv = {"VRQ_HEARTBEATINDICATIONSENABLED=1", "VESK_TIME_SCALE=300"};
    BrokerRun r = run("subscribe VRQBaseServer\nrun 95\n"); // passes at 0, 30, 60 and 90 s
    size_t passes = 0;
    for (const auto &w : r.events("performwork"))
        if (w["path"].dump().find("VRQ_AutoStartBaseServer") != std::string::npos)
            passes++;
    ASSERT_GE(passes, 3u) << r.err;
    std::vector<int> want(passes, 100);
    want.insert(want.begin(), 1);
    EXPECT_EQ(eventIds(), want);
    // The heartbeat's summary ends with the indication's id.
    auto ind = indications();
    const ojson &hb = ind.back()["instance"]["properties"];
    EXPECT_EQ(hb["Summary"]["value"], "Server provider heartbeat " + hb["IndicationIdentifier"]["value"].get<std::string>());
    EXPECT_TRUE(traps().empty());
}

// An interval of one day, on a clock that runs a day per second: the first
// pass sends the periodic test alert, the next ones only when a day has
// passed. The configuration file present on every pass reads the same
// interval again, which starts no new period.
TEST_F(BaseServer, PeriodicTestAlertByInterval)
{
    useHost("rack5");
    vtest::write_file(root / "etc/cim/vrq/evfilters.conf", "TimeIntervalEV = 1\n");
    vtest::write_file(root / "tmp/VRQ.EVConf", "");
    extraEnv = {"VESK_TIME_SCALE=86400"};
    run("subscribe VRQBaseServer\ntick\ntick\ntick\nsleep 86400\ntick\ntick\n");
    EXPECT_EQ(eventIds(), (std::vector<int>{1, 101, 101}));
    EXPECT_EQ(traps().size(), 2u);

    // The framework's test switch adds one more 101 on every pass.
    vtest::write_file(root / "indications.jsonl", "");
    extraEnv.push_back("VRQ_TESTINDICATIONSENABLED=1");
    run("subscribe VRQBaseServer\ntick\ntick\n");
    EXPECT_EQ(eventIds(), (std::vector<int>{1, 101, 101, 101}));

    // A value that cannot be read switches the alert off.
    vtest::write_file(root / "etc/cim/vrq/evfilters.conf", "TimeIntervalEV = many\n");
    vtest::write_file(root / "indications.jsonl", "");
    extraEnv.pop_back();
    run("subscribe VRQBaseServer\ntick\ntick\n");
    EXPECT_EQ(eventIds(), (std::vector<int>{1}));
}

} // namespace
} // namespace bstest
