// veskd -f on a simulated server with snmpd as its AgentX master behind a
// relay on veskd's socket path, for the end-to-end tests of veskd.
#ifndef VESKD_SERVER_H
#define VESKD_SERVER_H

#include "agent_identity.h"
#include "agentx_stream.h"
#include "sim_server.h"
#include "snmp_answers.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace veskd_e2e {

using vesk_e2e::json;
using vesk_e2e::SimOptions;
using vesk_e2e::SimServer;
using vtest::SnmpAnswers;

// The hypervisor release of the agent tests, and the device simulator for
// the network adapters' driver nodes.
inline const std::vector<std::string> kIdentity = [] {
    std::vector<std::string> env = agent_e2e::gen4_identity();
    env.push_back(std::string("VESK_DEVSIM=") + DEVSIM_LIB);
    return env;
}();

inline SimOptions opts(const std::string &host, bool peers)
{
    SimOptions o;
    o.host = host;
    o.tag = "veskd";
    o.snmp = peers;
    o.kelmsim = peers;
    return o;
}

inline std::string comm_of(pid_t pid)
{
    std::string c = vtest::read_file("/proc/" + std::to_string(pid) + "/comm");
    if (!c.empty() && c.back() == '\n')
        c.pop_back();
    return c;
}

// veskd -f on rack5 (PREPARE changes the root before anything starts).
class VeskdServer {
public:
    explicit VeskdServer(std::function<void(const std::string &)> prepare = nullptr)
    {
        SimOptions o = opts("rack5", true);
        o.prepare = prepare;
        s = std::make_unique<SimServer>(o);
    }
    ~VeskdServer()
    {
        for (auto &h : helpers)
            kill(h.second, SIGTERM);
    }
    std::unique_ptr<SimServer> s;
    std::unique_ptr<StreamPeer> relay;
    vtest::Proc *agent = nullptr;
    std::map<std::string, pid_t> helpers;
    std::vector<std::string> argv = {VESKD, "-f"}; // set before start()

    bool start()
    {
        if (!s->start()) {
            ADD_FAILURE() << s->error();
            return false;
        }
        vtest::mkdirs(s->path("/var/agentx"));
        relay = std::make_unique<StreamPeer>(s->path("/var/agentx/bmc"), s->agentx_socket());
        if (!relay->listening()) {
            ADD_FAILURE() << "relay";
            return false;
        }
        agent = &s->start_product(argv, kIdentity);
        if (!vtest::wait_until([&] { return !pdus(3).empty(); }, 20000)) {
            ADD_FAILURE() << "no AgentX Register\n" << vtest::read_file(s->product_log("veskd"));
            return false;
        }
        return vtest::wait_until([&] {
            helpers = vesk_e2e::children_of(agent->pid());
            return helpers.count("veskd-dc") && helpers.count("veskd-hlx");
        }, 5000);
    }
    // What snmpd received from veskd, PDUs of TYPE (0: all).
    std::vector<AgentxPdu> pdus(int type = 0) const
    {
        std::vector<AgentxPdu> out;
        for (auto &p : veskd_e2e::agentx_pdus(relay->received()))
            if (type == 0 || p.type == type)
                out.push_back(p);
        return out;
    }
    SnmpAnswers get(const std::vector<std::string> &oids) const
    {
        return vtest::snmp_query("snmpget", s->snmpd().peer(), oids);
    }
    // Waits for COND while polling snmpd (each request buys veskd a loop pass).
    bool polling_until(const std::function<bool()> &cond, int timeout_ms = 20000) const
    {
        return vtest::wait_until([&] {
            get({".1.3.6.1.2.1.2.1.0"});
            return cond();
        }, timeout_ms, 100);
    }
    void patch_adapter(const std::string &name, const json &patch) const
    {
        ASSERT_TRUE(s->patch_adapter(name, patch));
    }
    // The trap lines of enterprise-specific trap SPECIFIC.
    std::vector<std::string> traps(int specific) const
    {
        std::vector<std::string> out;
        for (auto &t : s->traps().traps())
            if (vtest::trap_oid(t) == ".1.3.6.1.4.1.232.0." + std::to_string(specific))
                out.push_back(t);
        return out;
    }
    size_t trap_count(int specific) const { return traps(specific).size(); }
    size_t syslog_count(const std::string &text) const
    {
        size_t n = 0;
        for (auto &l : s->syslog())
            n += l.find(text) != std::string::npos;
        return n;
    }
};

} // namespace veskd_e2e

#endif
