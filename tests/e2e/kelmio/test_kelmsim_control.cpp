// kelmsim's control table and help, its buffered journal, and an endpoint
// whose host stops reading.
#include "chan_peer.h"
#include "sim_server.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

using namespace chanpeer;
using vesk_e2e::json;
using vesk_e2e::SimOptions;
using vesk_e2e::SimServer;

namespace {

SimOptions no_snmp()
{
    SimOptions o;
    o.snmp = false;
    o.tag = "kctl";
    return o;
}

class KelmsimControl : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(sim.start()) << sim.error(); }
    SimServer sim{no_snmp()};
};

std::string ctl_program()
{
    std::string prog = SimServer::kelmsim_program();
    return prog.substr(0, prog.rfind('/')) + "/kelmsimctl";
}

size_t count(const std::vector<json> &records, const char *dir, int cmd)
{
    size_t n = 0;
    for (auto &j : records)
        if (j.value("dir", "") == dir && j.value("cmd", -1) == cmd)
            n++;
    return n;
}

} // namespace

// Every command the help lists, in its order, each run once with the answer
// it gives on a simulator without sessions ("quit" is only listed).
TEST_F(KelmsimControl, HelpListsEveryControlCommand)
{
    struct Case {
        const char *name, *line;
        bool ok;
        const char *error;
    } cases[] = {
        {"ping", "ping", true, ""},
        {"status", "status", true, ""},
        {"events", "events", true, ""},
        {"event", "event nobody listens", false, "no session on the endpoint"},
        {"fault", "fault drop scope=net", true, ""},
        {"clear-faults", "clear-faults", true, ""},
        {"badframe", "badframe unknown ep=3", false, "no client on the endpoint"},
        {"reset", "reset down=0", true, ""},
        {"refuse", "refuse all off", true, ""},
        {"set", "set hostname kelm-b", true, ""},
        {"hl-clear", "hl-clear", true, ""},
        {"hl-disable", "hl-disable both", false, "hl-disable sw|hw|off"},
        {"hl-supported", "hl-supported off", true, ""},
        {"hl-answer", "hl-answer 5 count=0", false, "bad count: 0"},
        {"hl-reset-on", "hl-reset-on log-blob after=-1", false, "hl-reset-on NAME [code=C] [after=N]"},
        {"hl-forget", "hl-forget descriptors classes", true, ""},
        {"hl-table", "hl-table", true, ""},
        // Service 13, the proxy daemon's session.
        {"proxy13", "proxy13 on", true, ""},
        {"notify", "notify reset", false, "no connected reverse session on the endpoint"},
        {"shutdown", "shutdown reboot delay=5", false, "no session on the endpoint"},
        {"shutdowns", "shutdowns", true, ""},
        {"mark", "mark listed", true, ""},
        {"quit", nullptr, true, ""},
        {"help", "help", true, ""},
    };
    json help = sim.ctl("help");
    ASSERT_TRUE(help["ok"]) << help.dump();
    ASSERT_EQ(help["help"].size(), std::size(cases)) << help.dump();
    std::string out;
    ASSERT_EQ(vtest::run({ctl_program(), "-r", sim.root(), "help"}, &out), 0) << out;
    std::vector<std::string> listed;
    for (auto &l : vtest::split_lines(out))
        if (!l.empty() && l[0] != ' ')
            listed.push_back(l.substr(0, l.find(' ')));
    ASSERT_EQ(listed.size(), std::size(cases)) << out;
    for (size_t i = 0; i < std::size(cases); i++) {
        const Case &c = cases[i];
        std::string usage = help["help"][i]["command"];
        EXPECT_EQ(usage.substr(0, usage.find(' ')), c.name);
        EXPECT_FALSE(help["help"][i]["effect"].get<std::string>().empty()) << c.name;
        EXPECT_EQ(listed[i], c.name) << out;
        if (!c.line)
            continue;
        json a = sim.ctl(c.line);
        EXPECT_EQ(a["ok"], c.ok) << c.line << ": " << a.dump();
        EXPECT_EQ(a.value("error", ""), c.error) << c.line;
    }
    std::string fault = help["help"][4]["effect"];
    EXPECT_NE(fault.find("scope S (hello, bye, agentx, ipmi, net, hl, rev, any)"), std::string::npos) << fault;
    json a = sim.ctl("frobnicate");
    EXPECT_EQ(a["ok"], false);
    EXPECT_EQ(a["error"], "unknown command: frobnicate");
}

// A control answer comes after its journal records; a reply after the records
// of every frame before it, however many came in one burst.
TEST_F(KelmsimControl, JournalIsWrittenBeforeAnswersAndReplies)
{
    ASSERT_TRUE(sim.ctl("mark before the burst")["ok"]);
    auto j = sim.journal();
    ASSERT_FALSE(j.empty());
    EXPECT_EQ(j.back()["ev"], "mark");
    EXPECT_EQ(j.back()["detail"], "before the burst");

    Endpoint e;
    ASSERT_EQ(e.open(sim.endpoint(6)), 1);
    const int burst = 40;
    for (int i = 1; i <= burst; i++)
        ASSERT_TRUE(e.send(frame((uint16_t)i, 0x0032, 0, {})));
    Bytes r;
    for (int i = 1; i <= burst; i++) {
        ASSERT_TRUE(e.recv(&r)) << i;
        ASSERT_EQ(get16(r, 2), i);
        // Read at once: the records up to this reply are there already.
        auto now = sim.journal();
        EXPECT_GE(count(now, "in", 0x0032), (size_t)i) << i;
        EXPECT_GE(count(now, "out", 0x8032), (size_t)i) << i;
    }
}

// A host that stops reading fills its endpoint: kelmsim keeps the replies in
// order, serves everyone else meanwhile, and delivers them all once the host
// reads again.
TEST_F(KelmsimControl, FullEndpointWaitsWithoutStoppingOthers)
{
    Endpoint slow, other;
    ASSERT_EQ(slow.open(sim.endpoint(4)), 1);
    ASSERT_EQ(other.open(sim.endpoint(5)), 1);
    int small = 4096;
    setsockopt(slow.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    const int requests = 600; // 600 replies of 512 bytes: more than the socket holds
    for (int i = 1; i <= requests; i++)
        ASSERT_TRUE(slow.send(frame((uint16_t)i, 0x0120, 0, {}))) << i;
    ASSERT_TRUE(vtest::wait_until([&] { return count(sim.frames("in"), "in", 0x0120) == (size_t)requests; }));
    pid_t pid = sim.ctl("ping").value("pid", -1);
    ASSERT_GT(pid, 0);
    double cpu0 = vtest::cpu_seconds(pid);
    usleep(500000);
    EXPECT_LT(vtest::cpu_seconds(pid) - cpu0, 0.1) << "waiting for the host costs no CPU";

    ASSERT_TRUE(other.send(frame(7, 0x0032, 0, {})));
    Bytes r;
    ASSERT_TRUE(other.recv(&r));
    EXPECT_EQ(get16(r, 4), 0x8032);
    EXPECT_TRUE(sim.ctl("ping")["ok"]);

    for (int i = 1; i <= requests; i++) {
        ASSERT_TRUE(slow.recv(&r)) << i;
        ASSERT_EQ(r.size(), 512u) << i;
        ASSERT_EQ(get16(r, 2), i);
    }
    EXPECT_FALSE(slow.recv(&r, 200)) << "nothing more";
}

// Event texts travel as given; the control answer shows UTF-8 as it is and a
// byte that is not UTF-8 as U+FFFD.
TEST_F(KelmsimControl, EventTextsAreShownAsTheyWereSent)
{
    struct Case {
        std::string text, shown;
    } cases[] = {
        {"L\xc3\xbc" "fter 3 ausgefallen", "L\xc3\xbc" "fter 3 ausgefallen"},
        {"raw \xff byte", "raw \xef\xbf\xbd byte"},
    };
    Endpoint e;
    ASSERT_EQ(e.open(sim.endpoint(15)), 1);
    ASSERT_TRUE(e.send(hello(1)));
    Bytes r;
    ASSERT_TRUE(e.recv(&r));
    for (size_t i = 0; i < std::size(cases); i++) {
        ASSERT_TRUE(sim.ctl("event " + cases[i].text)["ok"]) << i;
        ASSERT_TRUE(e.recv(&r)) << i;
        EXPECT_EQ(std::string(r.begin() + 16, r.end()), cases[i].text) << i;
        json ev = sim.ctl("events");
        ASSERT_EQ(ev["events"].size(), i + 1);
        EXPECT_EQ(ev["events"][i]["text"], cases[i].shown) << i;
    }
}
