// Starts veskhelper on the simulated server, walks everything it serves with
// snmpbulkwalk through snmpd, and reports the walk's time and the agent's
// resident memory. Then it walks the same tree with snmpwalk (one GetNext per
// object, so every object crosses the channel as a PDU each way) and reports
// the CPU time kelmsim and veskhelper spend per relayed PDU, and their ratio.
// Arguments: [bulk walks, default 5] [snmpwalks for the CPU figures, default 500].
#include "sim_server.h"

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
    vtest::Proc &agent = s.start_product({VESKHELPER, "-f"}, {"VESK_UNAME_SYSNAME=VMkernel", "VESK_UNAME_RELEASE=6.7.0"});
    if (s.wait_journal([](const json &j) { return j.value("dir", "") == "in" && j.value("pdu", 0) == 3; }, 20000) < 0) {
        fprintf(stderr, "bench_agent: the agent did not register\n");
        return 1;
    }
    std::vector<double> ms;
    size_t objects = 0;
    for (int i = 0; i < rounds; i++) {
        std::string out;
        auto t0 = std::chrono::steady_clock::now();
        vtest::snmp_client("snmpbulkwalk", s.snmpd().peer(), {"-Cr25", ".1.3.6.1.4.1.232"}, &out);
        auto t1 = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        objects = vtest::split_lines(out).size();
    }
    std::sort(ms.begin(), ms.end());
    printf("snmpbulkwalk of 1.3.6.1.4.1.232 through snmpd: %zu objects, median %.1f ms (min %.1f, max %.1f, %d rounds)\n",
           objects, ms[ms.size() / 2], ms.front(), ms.back(), rounds);
    printf("veskhelper resident memory: VmRSS %ld kB, VmHWM %ld kB\n", status_kb(agent.pid(), "VmRSS:"),
           status_kb(agent.pid(), "VmHWM:"));

    pid_t kelmsim = s.ctl("ping").value("pid", -1);
    if (kelmsim <= 0 || cpu_rounds <= 0)
        return kelmsim > 0 ? 0 : 1;
    // Several spans, each measured on its own: the median is steadier than
    // one long span on a shared machine.
    const int spans = 5;
    std::vector<double> k_us, a_us, ratio;
    size_t mark = 0, pdus = 0;
    relayed_pdus(s, 0, &mark);
    for (int span = 0; span < spans; span++) {
        double k0 = vtest::cpu_seconds(kelmsim), a0 = vtest::cpu_seconds(agent.pid());
        for (int i = 0; i < cpu_rounds / spans + 1; i++) {
            std::string out;
            vtest::snmp_client("snmpwalk", s.snmpd().peer(), {".1.3.6.1.4.1.232"}, &out);
        }
        double k1 = vtest::cpu_seconds(kelmsim), a1 = vtest::cpu_seconds(agent.pid());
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
