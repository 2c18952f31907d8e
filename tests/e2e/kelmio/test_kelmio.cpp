// The channel road end to end: the test sub-agent's "kelmio:" session through
// kelmsim to a real snmpd, queried with snmpget, its traps at snmptrapd, event
// texts, bad frames, processor resets, and the NVRAM variables reached over
// IPMI from this process through kelmsim.
#include "chan_peer.h"
#include "sim_server.h"
#include "snmp_answers.h"

#include "kelm_chan.h"
#include "kelm_ipmi.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>

using vesk_e2e::json;
using vesk_e2e::SimServer;

namespace {

const char *kScalar = ".1.3.6.1.4.1.8072.9999.1.0";
// Compared as a whole with what snmpget returns, so a different type, OID spelling or number of
// answers fails as well as a wrong value.
const vtest::SnmpAnswers scalar_answer = {{kScalar, "STRING", "vesk test sub-agent"}};
// Shortens the 90-second reset pause to 90000 / 30 = 3000 ms. The 15-second reopen interval is
// expected at full length, which is why the tests wait up to 25 s for it.
const int kScale = 30; // VESK_TIME_SCALE of the sub-agent

// Little-endian u32 of a frame's bytes at OFFSET.
uint32_t le32_at(const json &j, size_t offset)
{
    std::string h = j["hex"];
    uint32_t v = 0;
    // Two hex digits make one byte, and the loop starts at the highest: "30000000" is read as 00,
    // 00, 00, 30 and gives 48.
    for (int i = 3; i >= 0; i--)
        v = (v << 8) | (uint32_t)std::stoul(h.substr((offset + (size_t)i) * 2, 2), nullptr, 16);
    return v;
}

bool is_frame(const json &j, const char *dir, int cmd)
{
    // Directions are seen from kelmsim, so "in" is what the host sent. The key is tested first
    // because not every journal entry is a frame.
    return j.contains("dir") && j["dir"] == dir && j["cmd"] == cmd;
}
// Op 1 opens a session and op 2 is the goodbye; both travel as command 0x0093, so the op has to be
// compared as well.
bool is_hello(const json &j, int op) { return is_frame(j, "in", 0x0093) && j.value("op", 0) == op; }

// Hex of a frame's bytes from OFFSET, LEN bytes.
std::string hex_at(const json &j, size_t offset, size_t len)
{
    std::string h = j["hex"];
    return h.substr(offset * 2, len * 2);
}

// Fixture with a running simulator but no sub-agent yet, so that a test can first occupy endpoints
// or arm a fault. The sub-agent is then started by start_subagent, or directly where its first
// session is meant to fail.
class Road : public ::testing::Test {
protected:
    void SetUp() override
    {
#ifndef VESK_TEST_SUBAGENT
        // Skipping in SetUp keeps the test body from running, so sim may stay null here.
        GTEST_SKIP() << "vesk_test_subagent is not built";
#else
        vesk_e2e::SimOptions o;
        o.time_scale = kScale;
        sim.reset(new SimServer(o));
        ASSERT_TRUE(sim->start()) << sim->error();
#endif
    }

    // Starts the sub-agent and waits until its scalar is registered.
    void start_subagent()
    {
#ifdef VESK_TEST_SUBAGENT
        agent = &sim->start_product({VESK_TEST_SUBAGENT, "-f"});
        // PDU type 3 is Register. wait_journal gives the index of the matching entry, or a
        // negative number when none came in time.
        ASSERT_GE(sim->wait_journal([](const json &j) { return j.contains("dir") && j["dir"] == "in" && j.value("pdu", 0) == 3; }, 20000), 0)
            << "no Register PDU\n" << log();
        // The Register's Response has gone down too.
        ASSERT_TRUE(vtest::wait_until([&] {
            auto out = sim->frames("out");
            int responses = 0;
            for (auto &f : out)
                responses += f.value("pdu", 0) == 18;
            // One Response answers the Open and the next one the Register. A query sent after only
            // the first could reach snmpd before it knows the scalar.
            return responses >= 2;
        }));
#endif
    }

    std::string log() const
    {
        return vtest::read_file(sim->product_log("vesk_test_subagent")) + "\n--- syslog\n" +
               vtest::read_file(sim->syslog_path()) + "\n--- journal\n" +
               vtest::read_file(sim->journal_path());
    }

    // A line with NEEDLE in the sub-agent's log or the syslog.
    bool logged(const std::string &needle, int timeout_ms = 10000) const
    {
        // Both files are searched from their start on each poll, so a line written before this
        // call counts too.
        return vtest::wait_until(
            [&] {
                return vtest::read_file(sim->product_log("vesk_test_subagent")).find(needle) != std::string::npos ||
                       vtest::read_file(sim->syslog_path()).find(needle) != std::string::npos;
            },
            timeout_ms, 50);
    }

    vtest::SnmpAnswers get_scalar()
    {
        // The query goes to snmpd, not to the sub-agent, so a right answer has crossed the AgentX
        // session and the channel both ways.
        return vtest::snmp_query("snmpget", sim->snmpd().peer(), {kScalar});
    }
    // The sub-agent's scalar answers as it should.
    bool scalar_answers() { return get_scalar() == scalar_answer; }

    std::unique_ptr<SimServer> sim;
    vtest::Proc *agent = nullptr;
};

// Sequence numbers of the host's AgentX and ack frames rise by one from 1 after
// each hello (the hello itself carries 0).
void expect_session_numbering(const std::vector<json> &journal)
{
    // Negative until the first hello, so frames before it are not checked.
    int want = -1;
    for (auto &j : journal) {
        if (is_hello(j, 1)) {
            // A hello restarts the count, so a journal with several sessions passes as hello, 1,
            // 2, 3, hello, 1, 2.
            want = 1;
            continue;
        }
        if (!j.contains("dir") || j["dir"] != "in" || want < 0)
            continue;
        int cmd = j["cmd"];
        // AgentX requests, AgentX Responses and event acknowledgements share one counter. Goodbyes
        // and other commands neither use up a number nor get checked.
        if (cmd == 0x0094 || cmd == 0x8094 || cmd == 0x8095) {
            EXPECT_EQ(j["seqno"], want) << j.dump();
            want++;
        }
    }
}

} // namespace

TEST_F(Road, ScalarIsAnsweredThroughTheChannel)
{
    start_subagent();
    EXPECT_EQ(get_scalar(), scalar_answer) << log();

    auto in = sim->frames("in");
    // The entries indexed below need this: the hello, the Open and at least one frame more.
    ASSERT_GE(in.size(), 3u);
    const json &h = in[0];
    EXPECT_EQ(h["ep"], 15);
    // 12 bytes are the 8-byte header and a 4-byte body with op and flags.
    EXPECT_EQ(h["bytes"], 12);
    EXPECT_EQ(h["pktsize"], 12);
    EXPECT_EQ(h["cmd"], 0x0093);
    EXPECT_EQ(h["seqno"], 0);
    EXPECT_EQ(h["svc"], 0);
    EXPECT_EQ(h["op"], 1);
    EXPECT_EQ(h["flags"], 4);
    EXPECT_EQ(in[1]["cmd"], 0x0094);
    EXPECT_EQ(in[1]["pdu"], 1) << "Open first";
    EXPECT_EQ(in[1]["seqno"], 1);
    expect_session_numbering(sim->journal());

    int responses = 0;
    for (auto &f : in) {
        EXPECT_FALSE(f.contains("notes") || f.contains("error")) << f.dump();
        if (f.value("pdu", 0) != 18)
            continue;
        responses++;
        EXPECT_EQ(f["cmd"], 0x8094);
        // The PDU starts at byte 16 of the frame and its payload length at byte 16 of the PDU. A
        // payload of 48 bytes gives a PDU of 68 and a frame of 84.
        uint32_t pdu_len = le32_at(f, 16 + 16) + 20; // AgentX payload length + header
        EXPECT_EQ(f["pktsize"], 16 + pdu_len);
        EXPECT_EQ(f["bytes"], 16 + pdu_len);
    }
    EXPECT_GE(responses, 1) << "the Get was answered by a Response";

    // SIGTERM: the sub-agent closes its session with a goodbye and exits 0.
    int st = agent->stop(SIGTERM, 10000);
    // WIFEXITED is asked first, so a process ended by the signal itself does not pass as exit
    // status 0.
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st << log();
    EXPECT_GE(sim->wait_journal([](const json &j) { return is_hello(j, 2); }, 3000), 0) << log();
}

TEST_F(Road, ColdStartReachesSnmptrapd)
{
    // snmpd announces its own start with a coldStart first; the sub-agent's
    // comes second, after its Notify crossed the channel.
    ASSERT_TRUE(sim->traps().wait_traps(1, 15000)) << vtest::read_file(sim->traps().log());
    // Started only after snmpd's own trap has arrived; otherwise the order of the two would be
    // open and traps[1] might be the wrong one.
    start_subagent();
    EXPECT_GE(sim->wait_journal([](const json &j) { return j.contains("dir") && j["dir"] == "in" && j.value("pdu", 0) == 12; }), 0)
        << log();
    ASSERT_TRUE(sim->traps().wait_traps(2, 15000)) << vtest::read_file(sim->traps().log());
    auto traps = sim->traps().traps();
    // Exactly two, so a repeated trap fails the test as well.
    ASSERT_EQ(traps.size(), 2u);
    vtest::SnmpAnswers bindings = vtest::parse_trap_bindings(traps[1]);
    ASSERT_GE(bindings.size(), 2u) << traps[1];
    EXPECT_EQ(bindings[0].oid, ".1.3.6.1.2.1.1.3.0") << traps[1];
    EXPECT_EQ(bindings[0].type, "Timeticks") << traps[1];
    // The uptime differs from run to run, so only its OID and type are checked above, and the
    // exact comparison begins at the second binding. Its value, ending in 5.1, is the coldStart
    // OID.
    EXPECT_EQ(vtest::SnmpAnswers(bindings.begin() + 1, bindings.end()),
              (vtest::SnmpAnswers{{".1.3.6.1.6.3.1.1.4.1.0", "OID", ".1.3.6.1.6.3.1.1.5.1"},
                                  // the library's own enterprise for a generic trap (its Linux agent OID)
                                  {".1.3.6.1.6.3.1.1.4.3.0", "OID", ".1.3.6.1.4.1.8072.3.2.10"}}))
        << traps[1];
}

TEST_F(Road, OpensDeviceNineWhenFifteenToTenAreHeld)
{
    // Endpoints 15 down to 10 stay taken until the array goes out of scope at the end of the test,
    // so the sub-agent finds them busy throughout.
    chanpeer::Endpoint held[6];
    for (int i = 0; i < 6; i++)
        ASSERT_EQ(held[i].open(sim->endpoint(15 - i)), 1);
    start_subagent();
    EXPECT_TRUE(logged("vesk-snmp: Opened Kelm " + sim->endpoint(9) + ", fd = [")) << log();
    EXPECT_EQ(get_scalar(), scalar_answer) << log();
    // The held endpoints never send anything, so the frames seen here are the sub-agent's.
    for (auto &f : sim->frames("in"))
        EXPECT_EQ(f["ep"], 9) << f.dump();
    int busy = 0;
    // The && is evaluated before the addition, so "granted" is read only from connect entries. The
    // six connections made above were granted and do not count.
    for (auto &j : sim->journal())
        busy += j.value("ev", "") == "connect" && j["granted"] == false;
    EXPECT_EQ(busy, 6) << "15 down to 10 were tried first";
}

TEST_F(Road, EventTextIsLoggedAndAcknowledged)
{
    start_subagent();
    // The printf conversions are there on purpose: if the text were used as a format string, it
    // would not come out unchanged.
    const std::string text = "Fan 3 failed: %s %d%% (code %n)";
    json a = sim->ctl("event " + text);
    ASSERT_TRUE(a["ok"]) << a.dump();
    std::string line = sim->wait_syslog(text);
    ASSERT_FALSE(line.empty()) << log();
    // LOG_USER is 1 << 3 = 8 and LOG_ALERT is 1, together 9.
    EXPECT_EQ(line.rfind("<9>", 0), 0u) << "LOG_USER|LOG_ALERT: " << line;
    // The 2 is the length of ": ". Comparing the end of the line shows that nothing follows the
    // text.
    EXPECT_EQ(line.substr(line.size() - text.size() - 2), ": " + text) << line;

    json ev;
    ASSERT_TRUE(vtest::wait_until([&] {
        ev = sim->ctl("events");
        // The state leaves "pending" only after the event has been settled, so the loop waits for
        // that and the check below names the outcome.
        return ev["events"].size() == 1 && ev["events"][0]["state"] != "pending";
    }));
    EXPECT_EQ(ev["events"][0]["state"], "acked") << ev.dump();
    long ack = sim->wait_journal([](const json &j) { return is_frame(j, "in", 0x8095); });
    ASSERT_GE(ack, 0);
    json f = sim->journal()[(size_t)ack];
    // The 8-byte header and 8 bytes of body, which are compared as zeros below.
    EXPECT_EQ(f["bytes"], 16);
    EXPECT_EQ(f["pktsize"], 16);
    EXPECT_EQ(hex_at(f, 8, 8), "0000000000000000") << "errcode and eventno 0";

    // The session goes on: no new hello, and the scalar still answers.
    EXPECT_EQ(get_scalar(), scalar_answer) << log();
    int hellos = 0;
    for (auto &j : sim->journal())
        hellos += is_hello(j, 1);
    // A second hello would mean that the event had cost the session, even if the scalar answers
    // again by now.
    EXPECT_EQ(hellos, 1);
    expect_session_numbering(sim->journal());
}

// The parameter is the kind of bad frame, passed on as the argument of the "badframe" control
// command.
class BadFrame : public Road, public ::testing::WithParamInterface<const char *> {};

// The host drops the session with a goodbye and opens a new one on its
// reopen interval, numbering again from 1.
TEST_P(BadFrame, EndsTheSessionAndANewOneFollows)
{
    start_subagent();
    // The journal's length before the fault; the search for the goodbye starts here and sees only
    // later entries.
    size_t mark = sim->journal().size();
    ASSERT_TRUE(sim->ctl(std::string("badframe ") + GetParam())["ok"]);
    long bye = sim->wait_journal([](const json &j) { return is_hello(j, 2); }, 10000, mark);
    ASSERT_GE(bye, 0) << log();
    auto t0 = std::chrono::steady_clock::now();
    // The wait is longer than the 20 s allowed below, so a late reopen fails on its measured time
    // and only a missing one fails here.
    long again = sim->wait_journal([](const json &j) { return is_hello(j, 1); }, 25000, (size_t)bye);
    ASSERT_GE(again, 0) << log();
    EXPECT_LE(std::chrono::steady_clock::now() - t0, std::chrono::seconds(20)) << "reopen interval 15 s";
    // Searched from the second hello on, since the first session's Open is also in the journal.
    long open = sim->wait_journal([](const json &j) { return j.contains("dir") && j["dir"] == "in" && j.value("pdu", 0) == 1; },
                                  10000, (size_t)again);
    ASSERT_GE(open, 0) << log();
    EXPECT_EQ(sim->journal()[(size_t)open]["seqno"], 1);
    // Polled, because the Open has only just been seen and the scalar must be registered again
    // before snmpd can answer.
    EXPECT_TRUE(vtest::wait_until([&] { return scalar_answers(); }, 10000, 200))
        << log();
    expect_session_numbering(sim->journal());
}

INSTANTIATE_TEST_SUITE_P(Kinds, BadFrame, ::testing::Values("oversize", "unknown"));

// One way to spoil the hello reply. The fault is a complete control command; an empty logged text
// means that no log line is checked.
struct HelloFaultCase {
    const char *name;
    const char *fault;
    const char *logged;
};

// GoogleTest finds this by argument lookup and prints the case's name instead of the bytes of the
// struct.
void PrintTo(const HelloFaultCase &c, std::ostream *os) { *os << c.name; }

class HelloFault : public Road, public ::testing::WithParamInterface<HelloFaultCase> {};

// A hello reply the host cannot accept fails the open (with a goodbye); the
// sub-agent opens again on its reopen interval and then succeeds.
TEST_P(HelloFault, FailsTheOpenThenTheNextOneSucceeds)
{
    // Armed before the sub-agent starts, so that its very first hello meets the fault.
    // start_subagent is not used because it waits for a Register, which the failed open does not
    // reach.
    ASSERT_TRUE(sim->ctl(GetParam().fault)["ok"]);
#ifdef VESK_TEST_SUBAGENT
    agent = &sim->start_product({VESK_TEST_SUBAGENT, "-f"});
#endif
    long first = sim->wait_journal([](const json &j) { return is_hello(j, 1); }, 10000);
    ASSERT_GE(first, 0) << log();
    long bye = sim->wait_journal([](const json &j) { return is_hello(j, 2); }, 10000, (size_t)first);
    ASSERT_GE(bye, 0) << "the failed open says goodbye\n" << log();
    // Only the entries between the failed hello and its goodbye are looked at; AgentX frames after
    // the reopen are expected.
    for (size_t i = (size_t)first + 1; i < (size_t)bye; i++)
        EXPECT_FALSE(is_frame(sim->journal()[i], "in", 0x0094)) << "no AgentX frame after a failed hello";
    if (*GetParam().logged) {
        EXPECT_TRUE(logged(GetParam().logged)) << log();
    }
    // Starting at the goodbye keeps the first hello from being found again.
    long again = sim->wait_journal([](const json &j) { return is_hello(j, 1); }, 25000, (size_t)bye);
    ASSERT_GE(again, 0) << log();
    EXPECT_TRUE(vtest::wait_until([&] { return scalar_answers(); }, 10000, 200))
        << log();
    expect_session_numbering(sim->journal());
}

// The last argument names each test after its case, so the names must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Replies, HelloFault,
    ::testing::Values(HelloFaultCase{"stale", "fault stale n=3 only=1 scope=hello", ""},
                      HelloFaultCase{"short", "fault short len=6 scope=hello", "Failed: do_hello() read() < len"},
                      HelloFaultCase{"refused", "fault errcode value=3 scope=hello", "Failed: do_hello() read()<errcode error=3"}),
    [](const ::testing::TestParamInfo<HelloFaultCase> &i) { return std::string(i.param.name); });

// A Response whose frame carries a non-zero errcode is not taken: the host
// drops the session and opens a new one.
TEST_F(Road, ResponseFrameWithAnErrcodeIsRefused)
{
    ASSERT_TRUE(sim->ctl("fault errcode value=5 scope=agentx")["ok"]);
#ifdef VESK_TEST_SUBAGENT
    agent = &sim->start_product({VESK_TEST_SUBAGENT, "-f"});
#endif
    long bye = sim->wait_journal([](const json &j) { return is_hello(j, 2); }, 10000);
    ASSERT_GE(bye, 0) << log();
    // PDU 3 is Register. It is sent only after the Open was accepted, so finding one here would
    // mean that the errcode had been overlooked.
    for (size_t i = 0; i < (size_t)bye; i++)
        EXPECT_NE(sim->journal()[i].value("pdu", 0), 3) << "no Register before the goodbye";
    long again = sim->wait_journal([](const json &j) { return is_hello(j, 1); }, 25000, (size_t)bye);
    ASSERT_GE(again, 0) << log();
    EXPECT_TRUE(vtest::wait_until([&] { return scalar_answers(); }, 10000, 200))
        << log();
}

TEST_F(Road, ProcessorResetPausesTheAgentThenReopens)
{
    start_subagent();
    // The first session's hello lies before this index, so the search for the next one cannot
    // match it.
    size_t mark = sim->journal().size();
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(sim->ctl("reset")["ok"]);
    // The whole process sleeps for the pause: watch its system call.
    std::string syscall_file = "/proc/" + std::to_string(agent->pid()) + "/syscall";
    auto sleeping = [&] {
        // The file starts with the number of the system call the main thread is blocked in. While
        // the thread runs it says "running", which strtol turns into 0, as it does an empty read,
        // and 0 is neither sleep call.
        long nr = std::strtol(vtest::read_file(syscall_file).c_str(), nullptr, 10);
        return nr == SYS_nanosleep || nr == SYS_clock_nanosleep;
    };
    ASSERT_TRUE(logged("vesk-snmp detected Kelm reset.")) << log();
    // Polled every 5 ms, because the time between this point and the end of the sleep is what gets
    // measured.
    ASSERT_TRUE(vtest::wait_until(sleeping, 2000, 5)) << "the pause begins";
    auto slept_from = std::chrono::steady_clock::now();
    ASSERT_TRUE(vtest::wait_until([&] { return !sleeping(); }, 10000, 5)) << "the pause ends";
    auto slept = std::chrono::steady_clock::now() - slept_from;
    RecordProperty("pause_ms", (int)std::chrono::duration_cast<std::chrono::milliseconds>(slept).count());
    // 90000 / 30 = 3000 ms, so the limits are 2300 and 4500 ms. The lower margin is needed because
    // the log line is polled for first, and the measurement starts some time after the sleep does.
    EXPECT_GE(slept, std::chrono::milliseconds(90 * 1000 / kScale - 700)) << "the 90-second pause, time-scaled";
    EXPECT_LE(slept, std::chrono::milliseconds(90 * 1000 / kScale + 1500));
    long again = sim->wait_journal([](const json &j) { return is_hello(j, 1); }, 40000, mark);
    ASSERT_GE(again, 0) << log();
    EXPECT_LE(std::chrono::steady_clock::now() - t0, std::chrono::seconds(25)) << "reopened on the ping interval";
    EXPECT_TRUE(vtest::wait_until([&] { return scalar_answers(); }, 10000, 200))
        << log();
    expect_session_numbering(sim->journal());
}

// ---- requests from this process through kelmsim -----------------------------

class Direct : public ::testing::Test {
protected:
    void SetUp() override
    {
        vesk_e2e::SimOptions o;
        // No SNMP daemons are needed: these tests call the product's functions directly in this
        // process.
        o.snmp = false;
        sim.reset(new SimServer(o));
        ASSERT_TRUE(sim->start()) << sim->error();
        // The product code in this process reaches kelmsim through the root.
        setenv("VESK_ROOT", sim->root().c_str(), 1);
        // The final 1 overwrites an existing value. For VESK_ROOT this matters between tests in
        // one process, as a later test would otherwise keep the root of an earlier server.
        setenv("VESK_TIME_SCALE", "30", 1);
    }
    std::vector<json> ipmi_requests() const
    {
        std::vector<json> out;
        // Service 1 marks the IPMI requests; other frames from the host are left out, so the
        // counts below are exchanges only.
        for (auto &f : sim->frames("in"))
            if (f["svc"] == 1)
                out.push_back(f);
        return out;
    }
    // Reads the file behind the simulated variable, which checks the stored bytes without going
    // through the product's own read.
    std::string variable(const char *name) const { return vtest::read_file(sim->root() + "/sim/nvram/" + name); }

    std::unique_ptr<SimServer> sim;
};

using Nvram = Direct;
using Settings = Direct;

// Settings and Nvram are two names for the Direct fixture, so both suites get the same set-up.
TEST_F(Settings, ProcessorAddressesAsText)
{
    char text[64] = "untouched";
    ASSERT_TRUE(sim->ctl("set ipv4 172.16.0.10")["ok"]);
    EXPECT_EQ(get_Kelm_IPv4(text), 0);
    EXPECT_STREQ(text, "172.16.0.10");

    // The first three members are set in the simulator, the others are the expected results.
    // Options 1 turns on v6, 2 turns on v4 and 3 both. Groups come out padded to four digits, the
    // "::" stays and the prefix length goes. An entry marked @1 or @2 is passed over, so the
    // second row yields its second address. With an errcode of 7 the call returns 1 and leaves its
    // outputs alone.
    struct Case {
        const char *ipv6, *options, *errcode;
        int result;
        const char *text;
        int v6, v4;
    } cases[] = {
        {"fe80::202:b3ff:fe1e:8329/64", "3", "0", 0, "fe80::0202:b3ff:fe1e:8329", 1, 1},
        {"2001:db8::1/64@1,2001:db8::ff00:42:8329/64", "1", "0", 0, "2001:0db8::ff00:0042:8329", 1, 0},
        {"2001:db8::/64", "3", "0", 0, "2001:0db8::", 1, 1},
        {"fe80::1/64", "2", "0", 0, "", 0, 1},
        {"fe80::1/64@2", "3", "0", 0, "", 1, 1},
        {"none", "3", "0", 0, "", 1, 1},
        {"fe80::1/64", "3", "7", 1, "untouched", -1, -1},
    };
    for (auto &c : cases) {
        ASSERT_TRUE(sim->ctl(std::string("set ipv6 ") + c.ipv6)["ok"]) << c.ipv6;
        ASSERT_TRUE(sim->ctl(std::string("set ipv6-options ") + c.options)["ok"]);
        ASSERT_TRUE(sim->ctl(std::string("set ipv6-errcode ") + c.errcode)["ok"]);
        // Restored for each case, otherwise the failing row could not show that the text was left
        // as it was.
        strcpy(text, "untouched");
        int v6 = -1, v4 = -1;
        EXPECT_EQ(get_Kelm_IPv6(text, &v6, &v4), c.result) << c.ipv6;
        EXPECT_STREQ(text, c.text) << c.ipv6;
        EXPECT_EQ(v6, c.v6) << c.ipv6;
        EXPECT_EQ(v4, c.v4) << c.ipv6;
    }
    for (auto &f : sim->frames("in")) {
        // These requests carry a fixed sequence number and, being 8 bytes long, no body.
        EXPECT_EQ(f["seqno"], 0xDEAD);
        EXPECT_EQ(f["bytes"], 8) << "header-only requests";
    }
}

TEST_F(Nvram, PeriodicTrapIntervalIsStoredInXrhvm8)
{
    EXPECT_EQ(getPeriodicTrapInterval(), 0u) << "absent: created with 0";
    // The read itself has created the variable, as four zero bytes.
    EXPECT_EQ(variable("XRHVM8"), std::string(4, '\0'));

    ASSERT_EQ(setPeriodicTrapInterval(86400), 0);
    // 86400 is 0x00015180, stored lowest byte first. The explicit length keeps the trailing zero
    // byte, at which the literal would otherwise end.
    EXPECT_EQ(variable("XRHVM8"), std::string("\x80\x51\x01\x00", 4));
    auto reqs = ipmi_requests();
    ASSERT_FALSE(reqs.empty());
    // The write was the last exchange before the list was taken, so it is the last entry.
    const json &set = reqs.back();
    // PktLen 24 = 14 + 10, service 1, NetFn 0x36 << 2, command 2, then the
    // 14-byte body: write, usSize 4, "XRHVM8", NUL, the value.
    EXPECT_EQ(hex_at(set, 0, 2), "1800");
    // Frame command 0, then service 1, two bytes each.
    EXPECT_EQ(hex_at(set, 4, 4), "00000100");
    EXPECT_EQ(hex_at(set, 8, 2), "d802");
    // 1 + 2 + 6 + 1 + 4 = 14 bytes, starting after the 8-byte frame header and the NetFn and
    // command bytes.
    EXPECT_EQ(hex_at(set, 10, 14), "050400" "585248564d38" "00" "80510100");
    EXPECT_EQ(getPeriodicTrapInterval(), 86400u);
}

TEST_F(Nvram, ReadsAnAbsentVariableAndValuesTooLongForTheBuffer)
{
    int fd = openMP();
    ASSERT_GE(fd, 0);
    uint8_t status = 0xff;
    unsigned long length = 99;
    uint8_t buf[4] = {};
    // The return value tells only that the exchange worked; that the variable is absent shows in
    // the status, 0x88. The odd starting values of status and length prove that both were written.
    EXPECT_EQ(OsGetEV(fd, "XRHVM6", buf, 1, &status, &length), 0);
    EXPECT_EQ(status, 0x88);
    EXPECT_EQ(length, 0u);

    vtest::write_file(sim->root() + "/sim/nvram/XRHVM6", std::string("\x01\x02\x03", 3));
    // Three bytes do not fit in two: the call returns 0 with status 0, and only the length of 0
    // tells the caller that nothing was copied.
    EXPECT_EQ(OsGetEV(fd, "XRHVM6", buf, 2, &status, &length), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(length, 0u) << "value longer than the buffer is not copied";
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(OsGetEV(fd, "XRHVM6", buf, 4, &status, &length), 0);
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(buf[2], 3);
    closeMP(fd);
}

TEST_F(Nvram, SixtyFifthExchangeUsesSequenceNumberOne)
{
    int fd = openMP();
    ASSERT_GE(fd, 0);
    // Numbers run from 1 to 64 and then return to 1, not 0, so it takes 65 exchanges to see the
    // wrap.
    for (int i = 0; i < 65; i++) {
        uint8_t status, buf[4];
        unsigned long length;
        // The variable does not exist, but the call still returns 0, and each one costs a single
        // request, which the exact count below relies on.
        ASSERT_EQ(OsGetEV(fd, "XRHVM8", buf, 4, &status, &length), 0) << i;
    }
    closeMP(fd);
    auto reqs = ipmi_requests();
    ASSERT_EQ(reqs.size(), 65u);
    EXPECT_EQ(reqs[0]["seqno"], 1);
    EXPECT_EQ(reqs[63]["seqno"], 64);
    EXPECT_EQ(reqs[64]["seqno"], 1);
}

TEST_F(Nvram, ReplyWithTheRequestNetFnIsRefused)
{
    // An IPMI reply carries the request's NetFn plus one, here 0x37, so 0x36 coming back is a
    // mismatch.
    ASSERT_TRUE(sim->ctl("fault netfn value=0x36 scope=ipmi")["ok"]);
    int fd = openMP();
    ASSERT_GE(fd, 0);
    uint8_t status = 0xee, buf[4];
    unsigned long length;
    EXPECT_EQ(OsGetEV(fd, "XRHVM8", buf, 4, &status, &length), 1);
    // The starting value must survive, so a caller cannot take the status from a refused reply.
    EXPECT_EQ(status, 0xee) << "no verdict from a refused reply";
    EXPECT_EQ(ipmi_requests().size(), 1u) << "a mismatch is not retried";
    closeMP(fd);
}

TEST_F(Nvram, FailedExchangeIsRetriedOnce)
{
    int fd = openMP();
    ASSERT_GE(fd, 0);
    uint8_t status = 0xee, buf[4];
    unsigned long length;
    ASSERT_TRUE(sim->ctl("fault drop scope=ipmi")["ok"]);
    // The first request goes unanswered and the second succeeds, so the caller sees a normal
    // result; 0x88 says that the variable is absent.
    EXPECT_EQ(OsGetEV(fd, "XRHVM8", buf, 4, &status, &length), 0);
    EXPECT_EQ(status, 0x88);
    auto reqs = ipmi_requests();
    ASSERT_EQ(reqs.size(), 2u);
    // The whole frame is compared, so the retry keeps its sequence number too.
    EXPECT_EQ(reqs[0]["hex"], reqs[1]["hex"]) << "the same request again";

    ASSERT_TRUE(sim->ctl("fault drop scope=ipmi count=2")["ok"]);
    EXPECT_NE(OsGetEV(fd, "XRHVM8", buf, 4, &status, &length), 0) << "two failures end the exchange";
    // Two requests from the first call and two from this one: there is no third attempt.
    EXPECT_EQ(ipmi_requests().size(), 4u);
    closeMP(fd);
}
