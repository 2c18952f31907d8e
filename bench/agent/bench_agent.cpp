// Starts veskhelper on the simulated server, walks everything it serves with
// snmpbulkwalk through snmpd, and reports the walk's time and the agent's
// resident memory. Then it walks the same tree with snmpwalk (one GetNext per
// object, so every object crosses the channel as a PDU each way) and reports
// the CPU time kelmsim and veskhelper spend per relayed PDU, and their ratio.
// Then the same bulk walk for the NIC tables of a host with 32 adapters (half
// through their ethtool nodes, half through the library).
// Arguments: [bulk walks, default 5] [snmpwalks for the CPU figures, default 500].
#include "sim_server.h"
#include "snmp_answers.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <sstream>


using vesk_e2e::json;

static long status_kb(pid_t pid, const char *field)
{
    std::istringstream in(vtest::read_file("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0)
            return atol(line.c_str() + strlen(field) + 1);
    return -1;
}

// AgentX frames in the journal from record FROM on, both directions.
static size_t relayed_pdus(const vesk_e2e::SimServer &s, size_t from, size_t *end)
{
    auto j = s.journal();
    size_t n = 0;
    for (size_t i = from; i < j.size(); i++) {
        int cmd = j[i].value("cmd", 0);
        if (j[i].contains("dir") && (cmd == 0x0094 || cmd == 0x8094))
            n++;
    }
    *end = j.size();
    return n;
}

static const std::vector<std::string> identity = {"VESK_UNAME_SYSNAME=VMkernel", "VESK_UNAME_RELEASE=6.7.0"};

static bool registered(vesk_e2e::SimServer &s)
{
    return s.wait_journal([](const json &j) { return j.value("dir", "") == "in" && j.value("pdu", 0) == 3; },
                          20000) >= 0;
}

// The times of ROUNDS bulk walks of each root in ROOTS, sorted; *OBJECTS gets
// the number of objects of one round.
static std::vector<double> walk_rounds(vesk_e2e::SimServer &s, const std::vector<std::string> &roots, int rounds,
                                       size_t *objects)
{
    std::vector<double> ms;
    for (int i = 0; i < rounds; i++) {
        size_t n = 0;
        auto t0 = std::chrono::steady_clock::now();
        for (const std::string &root : roots) {
            std::string out;
            vtest::snmp_client("snmpbulkwalk", s.snmpd().peer(), {"-Cr25", root}, &out);
            n += vtest::parse_snmp_answers(out).size();
        }
        auto t1 = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        *objects = n;
    }
    std::sort(ms.begin(), ms.end());
    return ms;
}

// rack4 with 32 adapters vmnic0..vmnic31 in its NIC list and nics.json.
static void thirty_two_adapters(const std::string &root)
{
    std::string list = "Name     PCI Device    Driver  Admin Status  Link Status  Speed  Duplex  MAC Address        "
                       "MTU   Description\n"
                       "-------  ------------  ------  ------------  -----------  -----  ------  -----------------  "
                       "----  -----------\n";
    json adapters = json::object();
    for (int i = 0; i < 32; i++) {
        char name[16], pci[16], mac[32], line[256];
        snprintf(name, sizeof name, "vmnic%d", i);
        snprintf(pci, sizeof pci, "0000:%02x:00.%d", 0x20 + i / 4, i % 4);
        snprintf(mac, sizeof mac, "02:00:00:00:01:%02x", i);
        snprintf(line, sizeof line, "%-7s  %s  ixgben  Up            Up           10000  Full    %s  1500  Bench port\n",
                 name, pci, mac);
        list += line;
        json stats = json::array();
        for (const char *stat : {"rx_packets", "tx_packets", "rx_bytes", "tx_bytes", "rx_errors", "tx_errors",
                                 "rx_broadcast", "rx_multicast", "tx_dropped", "rx_length_errors"})
            stats.push_back({stat, 1000 + i});
        adapters[name] = {{"driver", "ixgben"}, {"version", "1.7.10"}, {"firmware", "0x800007f4"}, {"bus", pci},
                          {"mac", mac}, {"link", "Up"}, {"duplex", "Full"}, {"speed", 10000}, {"stats", stats},
                          {"counters", {{"packetsRx", 1000 + i}, {"bytesRx", 64000 + i}}}};
        if (i % 2 == 0) {
            vtest::write_file(root + "/dev/" + name, "");
            vtest::write_file(root + "/vmfs/devices/char/vmkdriver/" + name, "");
        }
    }
    vtest::write_file(root + "/sim/cmd/localcli/network_nic_list.out", list);
    vtest::write_file(root + "/sim/nics.json", json{{"adapters", adapters}}.dump(2));
}

static int nic_walk(int rounds)
{
    vesk_e2e::SimOptions o;
    o.host = "rack4";
    o.tag = "bench";
    o.prepare = thirty_two_adapters;
    vesk_e2e::SimServer s(o);
    if (!s.start()) {
        fprintf(stderr, "bench_agent: %s\n", s.error().c_str());
        return 1;
    }
    std::vector<std::string> env = identity;
    env.push_back(std::string("VESK_DEVSIM=") + DEVSIM_LIB);
    vtest::Proc &agent = s.start_product({VESKHELPER, "-f"}, env);
    if (!registered(s)) {
        fprintf(stderr, "bench_agent: the agent did not register\n");
        return 1;
    }
    // Filled once every table's cache has reloaded after the model's first pass.
    std::string out;
    bool full = vtest::wait_until([&] {
        s.snmpget({".1.3.6.1.2.1.2.2.1.1.32", ".1.3.6.1.4.1.232.18.2.3.1.1.1.32", ".1.3.6.1.4.1.232.18.2.2.1.1.1.32",
                   ".1.3.6.1.2.1.4.21.1.8.2"},
                  &out);
        size_t answered = 0;
        for (const std::string &line : vtest::split_lines(out))
            answered += line.rfind(".1.3.6", 0) == 0 && line.find("No Such") == std::string::npos;
        return answered == 4;
    }, 30000, 250);
    if (!full) {
        fprintf(stderr, "bench_agent: the NIC tables did not fill:\n%s", out.c_str());
        return 1;
    }
    size_t objects = 0;
    std::vector<double> ms = walk_rounds(s, {".1.3.6.1.4.1.232.18", ".1.3.6.1.2.1.2", ".1.3.6.1.2.1.4.20",
                                             ".1.3.6.1.2.1.4.21"}, rounds, &objects);
    printf("snmpbulkwalk of the NIC tables (232.18, ifTable, ipAddrTable, ipRouteTable), 32 adapters: %zu objects, "
           "median %.1f ms (min %.1f, max %.1f, %d rounds)\n",
           objects, ms[ms.size() / 2], ms.front(), ms.back(), rounds);
    printf("veskhelper resident memory with 32 adapters: VmRSS %ld kB, VmHWM %ld kB\n",
           status_kb(agent.pid(), "VmRSS:"), status_kb(agent.pid(), "VmHWM:"));
    return 0;
}

static int cpu_per_pdu(vesk_e2e::SimServer &s, pid_t kelmsim, pid_t agent_pid, int cpu_rounds);

int main(int argc, char **argv)
{
    int rounds = argc > 1 ? atoi(argv[1]) : 5;
    int cpu_rounds = argc > 2 ? atoi(argv[2]) : 500;
    vesk_e2e::SimOptions o;
    o.host = "rack4";
    o.tag = "bench";
    vesk_e2e::SimServer s(o);
    if (!s.start()) {
        fprintf(stderr, "bench_agent: %s\n", s.error().c_str());
        return 1;
    }
    vtest::Proc &agent = s.start_product({VESKHELPER, "-f"}, identity);
    if (!registered(s)) {
        fprintf(stderr, "bench_agent: the agent did not register\n");
        return 1;
    }
    size_t objects = 0;
    std::vector<double> ms = walk_rounds(s, {".1.3.6.1.4.1.232"}, rounds, &objects);
    printf("snmpbulkwalk of 1.3.6.1.4.1.232 through snmpd: %zu objects, median %.1f ms (min %.1f, max %.1f, %d rounds)\n",
           objects, ms[ms.size() / 2], ms.front(), ms.back(), rounds);
    printf("veskhelper resident memory: VmRSS %ld kB, VmHWM %ld kB\n", status_kb(agent.pid(), "VmRSS:"),
           status_kb(agent.pid(), "VmHWM:"));

    pid_t kelmsim = s.ctl("ping").value("pid", -1);
    if (kelmsim <= 0)
        return 1;
    if (cpu_rounds > 0 && cpu_per_pdu(s, kelmsim, agent.pid(), cpu_rounds) != 0)
        return 1;
    s.stop();
    return nic_walk(rounds);
}

// CPU of kelmsim and of the agent per relayed PDU, over several snmpwalk spans.
static int cpu_per_pdu(vesk_e2e::SimServer &s, pid_t kelmsim, pid_t agent_pid, int cpu_rounds)
{
    // Several spans, each measured on its own: the median is steadier than
    // one long span on a shared machine.
    const int spans = 5;
    std::vector<double> k_us, a_us, ratio;
    size_t mark = 0, pdus = 0;
    relayed_pdus(s, 0, &mark);
    for (int span = 0; span < spans; span++) {
        double k0 = vtest::cpu_seconds(kelmsim), a0 = vtest::cpu_seconds(agent_pid);
        for (int i = 0; i < cpu_rounds / spans + 1; i++) {
            std::string out;
            vtest::snmp_client("snmpwalk", s.snmpd().peer(), {".1.3.6.1.4.1.232"}, &out);
        }
        double k1 = vtest::cpu_seconds(kelmsim), a1 = vtest::cpu_seconds(agent_pid);
        size_t end = 0, n = relayed_pdus(s, mark, &end);
        mark = end;
        if (n == 0 || k0 < 0 || a0 < 0 || a1 <= a0) {
            fprintf(stderr, "bench_agent: no PDU was relayed\n");
            return 1;
        }
        pdus += n;
        k_us.push_back((k1 - k0) * 1e6 / (double)n);
        a_us.push_back((a1 - a0) * 1e6 / (double)n);
        ratio.push_back((k1 - k0) / (a1 - a0));
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::vector<double> sorted = ratio;
    std::sort(sorted.begin(), sorted.end());
    printf("CPU per relayed PDU (%d spans of snmpwalks, %zu PDUs, medians): kelmsim %.1f us, veskhelper %.1f us, "
           "ratio kelmsim/veskhelper %.2f (spans %.2f..%.2f)\n",
           spans, pdus, median(k_us), median(a_us), median(ratio), sorted.front(), sorted.back());
    return 0;
}
