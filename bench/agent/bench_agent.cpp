// Starts veskhelper on the simulated server, walks everything it serves with
// snmpbulkwalk through snmpd, and reports the walk's time and the agent's
// resident memory.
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

int main(int argc, char **argv)
{
    int rounds = argc > 1 ? atoi(argv[1]) : 5;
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
    return 0;
}
