// veskd on rack5 through dreltd: its AgentX session crosses /var/agentx/bmc,
// the relay, the channel and kelmsim to snmpd; in reverse mode its Notifies
// reach the destinations of snmp.xml as SNMPv1 traps.
#include "agent_identity.h"
#include "dreltd_host.h"
#include "host_os_expected.h"

#include "snmp_answers.h"
#include "vtest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <csignal>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace dreltd_e2e;
using vesk_e2e::json;
using vtest::SnmpAnswers;

namespace {

const std::vector<std::string> kIdentity = [] {
    std::vector<std::string> env = agent_e2e::gen4_identity();
    env.push_back(std::string("VESK_DEVSIM=") + DEVSIM_LIB);
    return env;
}();

Bytes unhex(const std::string &h)
{
    Bytes b;
    for (size_t i = 0; i + 1 < h.size(); i += 2)
        b.push_back((uint8_t)std::stoi(h.substr(i, 2), nullptr, 16));
    return b;
}

// A 32-bit field of AgentX PDU P in the byte order its header flags.
uint32_t pdu32(const Bytes &p, size_t off)
{
    if (p.size() < off + 4)
        return 0;
    if (p[2] & 0x10)
        return (uint32_t)p[off] << 24 | (uint32_t)p[off + 1] << 16 | (uint32_t)p[off + 2] << 8 | p[off + 3];
    return get32(p, off);
}

// The subtree of a Register PDU as dotted text, "[<range_subid>-<upper bound>]"
// added for a range registration.
std::string register_subtree(const Bytes &p)
{
    size_t at = 20;
    if (p[2] & 0x08) // non-default context
        at += 4 + ((pdu32(p, at) + 3) / 4) * 4;
    if (p.size() < at + 8)
        return "?";
    uint8_t range = p[at + 2];
    at += 4;
    uint8_t n = p[at], prefix = p[at + 1];
    std::string text = prefix ? "1.3.6.1." + std::to_string(prefix) : "";
    at += 4;
    for (uint8_t i = 0; i < n; i++, at += 4)
        text += (text.empty() ? "" : ".") + std::to_string(pdu32(p, at));
    if (range)
        text += "[" + std::to_string(range) + "-" + std::to_string(pdu32(p, at)) + "]";
    return text;
}

class Gen5 : public ::testing::Test {
protected:
    void SetUp() override
    {
        dest = trap_addresses()[0];
        vesk_e2e::SimOptions o;
        o.host = "rack5";
        o.tag = "gen5";
        const std::string target = dest;
        o.prepare = [target](const std::string &root) {
            prepare_host(root);
            vtest::write_file(root + "/etc/vmware/snmp.xml",
                              "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<config>\n<snmpSettings>"
                              "<enable>true</enable><port>161</port>\n<targets>" + target +
                                  "@162 public</targets>\n</snmpSettings>\n</config>\n");
            // The test trap every 30 s (1 s at time scale 30), little-endian.
            vtest::mkdirs(root + "/sim/nvram");
            vtest::write_file(root + "/sim/nvram/XRHVM8", std::string("\x1e\x00\x00\x00", 4));
        };
        sim.reset(new vesk_e2e::SimServer(o));
        ASSERT_TRUE(sim->start()) << sim->error();

        // The forward relay, then veskd on its socket.
        std::string out;
        ASSERT_EQ(run_product(*sim, DRELTD, {}, &out), 0) << out;
        ASSERT_TRUE(vtest::wait_for_path(sim->path("/var/agentx/bmc")));
        agent = &sim->start_product({VESKD, "-f"}, kIdentity);
        ASSERT_TRUE(vtest::wait_until([&] {
            helpers = vesk_e2e::children_of(agent->pid());
            return helpers.count("veskd-dc") && helpers.count("veskd-hlx");
        }, 20000)) << vtest::read_file(sim->product_log("veskd"));
    }
    void TearDown() override
    {
        for (auto &h : helpers)
            kill(h.second, SIGTERM);
        if (sim)
            end_daemons(sim->root());
        sink.proc.stop();
    }
    SnmpAnswers query(const char *tool, const std::vector<std::string> &oids) const
    {
        return vtest::snmp_query(tool, sim->snmpd().peer(), oids);
    }
    // Waits until QUERY answers WANT (each request buys veskd a loop pass).
    bool answers(const char *tool, const std::vector<std::string> &oids, const SnmpAnswers &want,
                 SnmpAnswers *last, int timeout_ms = 30000) const
    {
        return vtest::wait_until([&] { return (*last = query(tool, oids)) == want; }, timeout_ms, 200);
    }
    std::vector<std::string> v2_traps(int specific) const
    {
        std::vector<std::string> out;
        for (auto &t : sim->traps().traps())
            if (vtest::trap_oid(t) == ".1.3.6.1.4.1.232.0." + std::to_string(specific))
                out.push_back(t);
        return out;
    }

    size_t syslog_count(const std::string &text) const
    {
        size_t n = 0;
        for (auto &l : sim->syslog())
            n += l.find(text) != std::string::npos;
        return n;
    }
    // The AgentX PDUs of TYPE that reached kelmsim in 0x0094 frames.
    std::vector<Bytes> agentx_in(int type) const
    {
        std::vector<Bytes> out;
        for (auto &j : sim->frames("in")) {
            if (j.value("cmd", 0) != 0x0094 || j.value("pdu", -1) != type)
                continue;
            Bytes f = unhex(j["hex"]);
            if (f.size() >= 36)
                out.push_back(Bytes(f.begin() + 16, f.begin() + 16 + std::min<long>(get32(f, 12), (long)f.size() - 16)));
        }
        return out;
    }
    // The subtrees of the Register PDUs, session by session in order.
    struct Session {
        uint32_t id;
        std::vector<std::string> registered;
    };
    std::vector<Session> sessions() const
    {
        std::vector<Session> out;
        for (const Bytes &p : agentx_in(3)) {
            std::string subtree = register_subtree(p);
            uint32_t id = pdu32(p, 4);
            if (out.empty() || out.back().id != id)
                out.push_back({id, {}});
            out.back().registered.push_back(subtree);
        }
        return out;
    }

    std::string dest;
    std::unique_ptr<vesk_e2e::SimServer> sim;
    vtest::Proc *agent = nullptr;
    std::map<std::string, pid_t> helpers;
    vtest::TrapSink sink;
};

} // namespace

TEST_F(Gen5, HostOsObjectsThroughTheRelay)
{
    // The fact-free records of the host OS group, and veskd's 256-octet health
    // array: SCSI 10, IDE 12, Fibre Channel 13 and network 14 at 2, the rest 0.
    const SnmpAnswers group = host_os_expected::group({});
    SnmpAnswers want;
    for (size_t i : {0, 1, 2, 6, 8, 13})
        want.push_back(group[i]);
    std::string health(256, '\0');
    for (int byte : {10, 12, 13, 14})
        health[byte] = 2;
    want.push_back({host_os_expected::root + ".2.10.7.0", "STRING", health});
    std::vector<std::string> oids;
    for (auto &w : want)
        oids.push_back(w.oid);
    SnmpAnswers last;
    EXPECT_TRUE(answers("snmpget", oids, want, &last)) << ::testing::PrintToString(last)
                                                         << vtest::read_file(sim->product_log("veskd"));

    // A walk of the group's first subtree: the three module records.
    const SnmpAnswers walk = {group[0], group[1], group[2]};
    EXPECT_TRUE(answers("snmpwalk", {host_os_expected::root + ".1"}, walk, &last)) << ::testing::PrintToString(last);

    // The session crossed the relay: veskd's AgentX PDUs arrived at kelmsim
    // as service-13 frames (Open first).
    std::vector<json> f;
    for (auto &j : sim->frames("in"))
        if (j.value("cmd", 0) == 0x0094)
            f.push_back(j);
    ASSERT_FALSE(f.empty());
    EXPECT_EQ(f[0]["svc"], 13);
    EXPECT_EQ(f[0]["pdu"], 1);
}

TEST_F(Gen5, TestTrapAsV1TrapInReverseMode)
{
    sink.addresses = {dest};
    ASSERT_TRUE(vtest::start_trapsink(sink, sim->root() + "/sim/trapd162"));
    std::string out;
    ASSERT_EQ(run_product(*sim, DRELTD, {"-E"}, &out), 0) << out;
    EXPECT_EQ(out, "Drelt Reverse Mode is Enabled.\nStarting Drelt Reverse Proxy Service...\n");
    ASSERT_TRUE(vtest::wait_for_path(sim->path("/opt/vesk/drelt_rev.text")));
    // veskd links on a later pass; snmpget requests drive its passes.
    ASSERT_TRUE(vtest::wait_until([&] {
        query("snmpget", {".1.3.6.1.2.1.2.1.0"});
        return !sink.traps().empty();
    }, 30000, 200)) << vtest::read_file(sim->syslog_path());
    EXPECT_NE(sim->wait_syslog("Connected to Drelt Reverse Proxy."), "");

    // "TRAP v1 <enterprise> <agent> <generic> .<specific> <ticks> TRAP, SNMP v1, community <c> | ..."
    const std::string line = sink.traps()[0];
    std::istringstream in(line);
    std::string trap, v1, enterprise, address, generic, specific, uptime;
    in >> trap >> v1 >> enterprise >> address >> generic >> specific >> uptime;
    EXPECT_EQ(enterprise, ".1.3.6.1.4.1.232");
    EXPECT_EQ(address, kVmk0);
    EXPECT_EQ(generic, "6");
    EXPECT_EQ(specific, ".11003");
    // The library's default community: the target carries none of its own.
    size_t at = line.find(", community ");
    ASSERT_NE(at, std::string::npos) << line;
    at += 12;
    EXPECT_EQ(line.substr(at, line.find(' ', at) - at), "tarmok");
    // The Notify's bindings without sysUpTime.0 and snmpTrapOID.0.
    char host[256] = "";
    gethostname(host, sizeof host - 1);
    const SnmpAnswers bindings = {
        {".1.3.6.1.2.1.1.5.0", "STRING", host},
        {".1.3.6.1.4.1.232.11.2.11.1.0", "INTEGER", "0"},
        {".1.3.6.1.4.1.232.11.2.8.1.0", "STRING", "Generic Trap Data"},
        {".1.3.6.1.6.3.1.1.4.3.0", "OID", ".1.3.6.1.4.1.232"},
    };
    EXPECT_EQ(vtest::parse_trap_bindings(line), bindings) << line;
    // Its time stamp is the sysUpTime.0 of the same Notify as snmpd forwarded it.
    ASSERT_TRUE(vtest::wait_until([&] {
        for (auto &t : v2_traps(11003)) {
            SnmpAnswers b = vtest::parse_trap_bindings(t);
            if (!b.empty() && b[0].value == uptime)
                return true;
        }
        return false;
    }, 5000)) << uptime << "\n" << vtest::read_file(sim->traps().log());

    // -D: dreltd's reverse-mode processes end and veskd's next pass, or its
    // next mirror write, finds the marker gone.
    EXPECT_EQ(daemon_pids(sim->root()).size(), 4u) << "listener, relay and the two reverse-mode processes";
    EXPECT_EQ(run_product(*sim, DRELTD, {"-D"}, &out), 0);
    EXPECT_EQ(out, "Stopping Drelt Reverse Proxy Service...\nDisabling Drelt Reverse Mode...\n");
    EXPECT_TRUE(vtest::wait_until([&] { return daemon_pids(sim->root()).size() == 2; }, 10000));
    EXPECT_TRUE(vtest::wait_until([&] {
        query("snmpget", {".1.3.6.1.2.1.2.1.0"});
        return syslog_count("Disconnected from Drelt Reverse Proxy.") == 1;
    }, 15000, 200)) << vtest::read_file(sim->syslog_path());
    // Test traps go on reaching snmpd; the closed link is not a failed write.
    size_t v2 = v2_traps(11003).size();
    EXPECT_TRUE(vtest::wait_until([&] { return v2_traps(11003).size() >= v2 + 2; }, 10000));
    EXPECT_EQ(syslog_count("Drelt Reverse Proxy write failed"), 0u);
    EXPECT_EQ(syslog_count("Disconnected from Drelt Reverse Proxy."), 1u);
}

// A Response too large for one channel frame is dropped by the relay: that
// request fails alone, the next is answered at once on the same session.
TEST_F(Gen5, AnswerTooLargeForOneFrameFailsAlone)
{
    const std::string health_oid = host_os_expected::root + ".2.10.7.0";
    std::string health(256, '\0');
    for (int byte : {10, 12, 13, 14})
        health[byte] = 2;
    const SnmpAnswers one = {{health_oid, "STRING", health}};
    SnmpAnswers last;
    ASSERT_TRUE(answers("snmpget", {health_oid}, one, &last)) << ::testing::PrintToString(last);
    const std::vector<pid_t> relay = daemon_pids(sim->root());
    ASSERT_EQ(relay.size(), 2u) << "listener and relay";
    const size_t opens = agentx_in(1).size();
    ASSERT_EQ(opens, 1u);

    // Fourteen health arrays: the header, the (empty) context the library
    // adds, uptime, error and index, then 14 bindings of type, OID (prefix
    // form, 7 arcs) and 256 octets: 20 + 4 + 8 + 14 * (4 + 32 + 4 + 256) = 4176
    // bytes. The relay answers the master genErr in its place (-Cf: the
    // client does not retry without the failed binding).
    std::vector<std::string> args = {"-Cf"};
    args.insert(args.end(), 14, health_oid);
    std::string err;
    SnmpAnswers big = vtest::snmp_query("snmpget", sim->snmpd().peer(), args, &err);
    EXPECT_TRUE(big.empty()) << ::testing::PrintToString(big);
    EXPECT_NE(err.find("Reason: (genError)"), std::string::npos) << err;
    EXPECT_NE(sim->wait_syslog("AgentX PDU of 4176 bytes from the agent is too large for one frame (4080 at most): "
                               "dropped."),
              "");
    EXPECT_EQ(syslog_count("too large for one frame"), 1u) << "answered at once: the client did not retry";
    EXPECT_EQ(query("snmpget", {health_oid}), one) << "answered on the first try";
    // Thirteen still fit one frame.
    SnmpAnswers thirteen;
    for (int i = 0; i < 13; i++)
        thirteen.push_back(one[0]);
    EXPECT_EQ(query("snmpget", std::vector<std::string>(13, health_oid)), thirteen);

    // No reconnect: the same relay, one Open, the session never lost.
    EXPECT_EQ(daemon_pids(sim->root()), relay);
    EXPECT_EQ(agentx_in(1).size(), opens);
    EXPECT_EQ(syslog_count("connection dropped"), 0u);
    EXPECT_EQ(vtest::read_file(sim->product_log("veskd")).find("AgentX master disconnected"), std::string::npos);
}

// After the master restarts, veskd opens a new session and registers every
// subtree again, each once, as in the first session: no registration is
// refused as a duplicate.
TEST_F(Gen5, MasterRestartRegistersEachSubtreeOnce)
{
    SnmpAnswers last;
    const SnmpAnswers if_number = {{".1.3.6.1.2.1.2.1.0", "INTEGER", "8"}};
    ASSERT_TRUE(answers("snmpget", {if_number[0].oid}, if_number, &last)) << ::testing::PrintToString(last);
    std::vector<Session> first = sessions();
    ASSERT_EQ(first.size(), 1u);
    const std::vector<std::string> &subtrees = first[0].registered;
    EXPECT_EQ(std::set<std::string>(subtrees.begin(), subtrees.end()).size(), subtrees.size())
        << ::testing::PrintToString(subtrees);
    // The two scalars beside tables, at their own OIDs; the tables at theirs.
    for (const char *oid : {"1.3.6.1.2.1.2.1", "1.3.6.1.2.1.2.2", "1.3.6.1.4.1.232.18.2.2.1", "1.3.6.1.4.1.232.18.2.2.2"})
        EXPECT_EQ(std::count(subtrees.begin(), subtrees.end(), oid), 1) << oid;
    for (const char *oid : {"1.3.6.1.2.1.2", "1.3.6.1.4.1.232.18.2.2"})
        EXPECT_EQ(std::count(subtrees.begin(), subtrees.end(), oid), 0) << oid;

    ASSERT_TRUE(sim->restart_snmpd()) << sim->error();
    // veskd's next ping (every 15 s) finds its session unknown to the new master.
    std::vector<Session> now;
    EXPECT_TRUE(vtest::wait_until([&] {
        now = sessions();
        return now.size() == 2 && now[1].registered.size() >= subtrees.size();
    }, 60000, 500)) << vtest::read_file(sim->product_log("veskd"));
    ASSERT_EQ(now.size(), 2u);
    EXPECT_TRUE(answers("snmpget", {if_number[0].oid}, if_number, &last)) << ::testing::PrintToString(last);
    now = sessions();
    std::vector<std::string> a = subtrees, b = now[1].registered;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(b, a);
    std::string log = vtest::read_file(sim->snmpd().log());
    EXPECT_EQ(log.find("registering pdu failed"), std::string::npos) << log;
}

// The relay goes away, then veskd is stopped: it shuts down through the
// library's own clean-up (the veskdx transport included) and exits normally.
TEST_F(Gen5, StopAfterTheRelayEnds)
{
    SnmpAnswers last;
    const SnmpAnswers one = {host_os_expected::group({})[0]};
    ASSERT_TRUE(answers("snmpget", {one[0].oid}, one, &last)) << ::testing::PrintToString(last);
    end_daemons(sim->root());
    EXPECT_TRUE(vtest::wait_until([&] {
        return vtest::read_file(sim->product_log("veskd")).find("AgentX master disconnected us") != std::string::npos;
    }, 10000)) << vtest::read_file(sim->product_log("veskd"));
    int status = agent->stop(SIGTERM, 15000);
    EXPECT_TRUE(WIFEXITED(status)) << "wait status " << status << "\n"
                                   << vtest::read_file(sim->product_log("veskd"));
    EXPECT_NE(sim->wait_syslog("veskd has shutdown."), "");
}
