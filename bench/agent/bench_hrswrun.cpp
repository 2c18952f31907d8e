// hrSWRunTable of about 500 worlds, served two ways and walked alternately
// with snmpbulkwalk in one run:
//   A. veskhelper on the simulated server (rack4 with a listing of 500
//      worlds): snmpbulkwalk -> snmpd -> kelmsim -> veskhelper;
//   B. net-snmp's own sub-agent (snmpd -X with only the hrSWRunTable module,
//      serving this machine's processes, 500 of them started here) behind a
//      bare AgentX forwarder, under a second snmpd master:
//      snmpbulkwalk -> snmpd -> agentx_forward -> snmpd -X.
// Reports time per row of both and their ratio, AgentX round trips per walk,
// CPU per round trip of each agent, of kelmsim and of the forwarder, and the
// resident memory (summed RSS and PSS) of both agents.
// Arguments: [walks of each side, default 20] [worlds, default 500].
#include "sim_server.h"
#include "snmp_answers.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sstream>

using vesk_e2e::json;

namespace {

const char hrswrun[] = ".1.3.6.1.2.1.25.4.2";

// Summed "Rss:" or "Pss:" of smaps_rollup, in kB.
long rollup_kb(pid_t pid, const char *field)
{
    std::istringstream in(vtest::read_file("/proc/" + std::to_string(pid) + "/smaps_rollup"));
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0)
            return atol(line.c_str() + strlen(field));
    return 0;
}

struct Memory {
    long rss = 0, pss = 0;
};
Memory memory_of(const std::vector<pid_t> &pids)
{
    Memory m;
    for (pid_t p : pids) {
        m.rss += rollup_kb(p, "Rss:");
        m.pss += rollup_kb(p, "Pss:");
    }
    return m;
}

// A "ps -cu" listing of N worlds in the hypervisor's layout ("Command" at 52).
std::string listing(int n)
{
    std::string out = "WID      CID      World Name                                  Command\n";
    char line[256];
    for (int i = 0; i < n; i++) {
        int wid = 600000 + i * 7;
        snprintf(line, sizeof line, "%-8d %-8d %-43s /usr/lib/vmware/bin/vmx-%d -s sched.group=host/vim/vmvisor\n",
                 wid, wid, ("vmx-worker-" + std::to_string(i)).c_str(), i);
        out += line;
    }
    return out;
}

double walk_ms(const std::string &peer, size_t *rows)
{
    std::string out;
    auto t0 = std::chrono::steady_clock::now();
    vtest::snmp_client("snmpbulkwalk", peer, {"-Cr10", hrswrun}, &out);
    auto t1 = std::chrono::steady_clock::now();
    size_t answers = 0;
    for (auto &a : vtest::parse_snmp_answers(out))
        answers += a.oid.rfind(std::string(hrswrun) + ".", 0) == 0;
    *rows = answers / 7;
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// AgentX requests from the processor to the agent in the journal from FROM.
size_t agentx_requests(const vesk_e2e::SimServer &s, size_t from, size_t *end)
{
    auto j = s.journal();
    size_t n = 0;
    for (size_t i = from; i < j.size(); i++)
        n += j[i].value("dir", "") == "out" && j[i].value("cmd", 0) == 0x0094;
    *end = j.size();
    return n;
}

// The forwarder's PDU count toward the sub-agent.
unsigned long forwarded_requests(const vtest::Proc &fwd, const std::string &file)
{
    unlink(file.c_str());
    kill(fwd.pid(), SIGUSR1);
    vtest::wait_for_path(file, 5000);
    unsigned long up = 0, down = 0;
    sscanf(vtest::read_file(file).c_str(), "%lu %lu", &up, &down);
    return down;
}

} // namespace

int main(int argc, char **argv)
{
    int rounds = argc > 1 ? atoi(argv[1]) : 20;
    int worlds = argc > 2 ? atoi(argv[2]) : 500;

    // ---- A: veskhelper ----
    vesk_e2e::SimOptions o;
    o.host = "rack4";
    o.tag = "benchsw";
    o.time_scale = 1; // the table's cache holds for the whole run
    o.prepare = [worlds](const std::string &root) {
        vtest::write_file(root + "/sim/cmd/ps/-cu.out", listing(worlds));
    };
    vesk_e2e::SimServer s(o);
    if (!s.start()) {
        fprintf(stderr, "bench_hrswrun: %s\n", s.error().c_str());
        return 1;
    }
    vtest::Proc &agent = s.start_product({VESKHELPER, "-f"}, {"VESK_UNAME_SYSNAME=VMkernel", "VESK_UNAME_RELEASE=6.7.0"});
    if (s.wait_journal([](const json &j) { return j.value("dir", "") == "in" && j.value("pdu", 0) == 3; }, 20000) < 0 ||
        !vtest::wait_for_path(s.path("/tmp/veskhrsw.done"), 20000)) {
        fprintf(stderr, "bench_hrswrun: veskhelper did not come up\n");
        return 1;
    }
    pid_t kelmsim = s.ctl("ping").value("pid", -1);

    // ---- B: net-snmp's sub-agent behind the forwarder ----
    vtest::TempDir bdir("benchnx");
    std::vector<vtest::Proc> sleepers;
    for (int i = 0; i < worlds; i++)
        sleepers.push_back(vtest::Proc::spawn({"sleep", "3600"}));
    vtest::Snmpd master;
    vtest::SnmpdOptions mo;
    mo.init_modules = vesk_e2e::SimOptions().snmpd_modules; // none of snmpd's own tables
    if (!vtest::start_snmpd(master, bdir / "master", mo)) {
        fprintf(stderr, "bench_hrswrun: the second master did not start\n");
        return 1;
    }
    const std::string fwd_sock = bdir / "fwd.sock", counts = bdir / "counts";
    vtest::Proc fwd = vtest::Proc::spawn({AGENTX_FORWARD, fwd_sock, master.agentx, counts});
    vtest::wait_for_path(fwd_sock, 5000);
    vtest::mkdirs(bdir / "sub");
    vtest::write_file(bdir / "sub/snmpd.conf", "agentXSocket unix:" + fwd_sock + "\n");
    vtest::Proc sub = vtest::Proc::spawn({"snmpd", "-f", "-Lf", bdir / "sub/snmpd.log", "-X", "-I", "swrun,hrSWRunTable", "-C",
                                          "-c", bdir / "sub/snmpd.conf"},
                                         vtest::snmp_env(bdir / "sub"));
    size_t rows_b = 0;
    if (!vtest::wait_until([&] {
            walk_ms(master.peer(), &rows_b);
            return rows_b >= (size_t)worlds;
        }, 20000, 200)) {
        fprintf(stderr, "bench_hrswrun: net-snmp's sub-agent serves %zu rows\n", rows_b);
        return 1;
    }

    // ---- Alternate walks ----
    size_t rows_a = 0;
    walk_ms(s.snmpd().peer(), &rows_a); // first load of the table's cache
    std::vector<double> per_row_a, per_row_b;
    size_t mark = 0, requests_a = 0;
    agentx_requests(s, 0, &mark);
    unsigned long requests_b0 = forwarded_requests(fwd, counts);
    double a0 = vtest::cpu_seconds(agent.pid()), k0 = vtest::cpu_seconds(kelmsim);
    double n0 = vtest::cpu_seconds(sub.pid()), f0 = vtest::cpu_seconds(fwd.pid());
    for (int i = 0; i < rounds; i++) {
        size_t ra = 0, rb = 0;
        double ta = walk_ms(s.snmpd().peer(), &ra);
        double tb = walk_ms(master.peer(), &rb);
        if (ra == 0 || rb == 0) {
            fprintf(stderr, "bench_hrswrun: an empty walk (%zu, %zu rows)\n", ra, rb);
            return 1;
        }
        rows_a = ra;
        rows_b = rb;
        per_row_a.push_back(ta * 1000 / (double)ra);
        per_row_b.push_back(tb * 1000 / (double)rb);
    }
    double a1 = vtest::cpu_seconds(agent.pid()), k1 = vtest::cpu_seconds(kelmsim);
    double n1 = vtest::cpu_seconds(sub.pid()), f1 = vtest::cpu_seconds(fwd.pid());
    size_t end = 0;
    requests_a = agentx_requests(s, mark, &end);
    unsigned long requests_b = forwarded_requests(fwd, counts) - requests_b0;
    if (requests_a == 0 || requests_b == 0) {
        fprintf(stderr, "bench_hrswrun: no AgentX requests counted\n");
        return 1;
    }

    std::vector<pid_t> a_pids = {agent.pid()};
    for (auto &c : vtest::child_processes(agent.pid()))
        a_pids.push_back(c.first);
    Memory ma = memory_of(a_pids), mb = memory_of({sub.pid()});

    double ra = median(per_row_a), rb = median(per_row_b);
    printf("hrSWRunTable, snmpbulkwalk -Cr10, %d alternating walks of each side\n", rounds);
    printf("  veskhelper (kelmsim, snmpd): %zu rows, %.1f us per row, %.1f AgentX round trips per walk\n", rows_a, ra,
           (double)requests_a / rounds);
    printf("  net-snmp sub-agent (forwarder, snmpd): %zu rows, %.1f us per row, %.1f AgentX round trips per walk\n",
           rows_b, rb, (double)requests_b / rounds);
    printf("  time per row, veskhelper / net-snmp: %.2f\n", ra / rb);
    double ca = (a1 - a0) * 1e6 / (double)requests_a, cn = (n1 - n0) * 1e6 / (double)requests_b;
    printf("  CPU per round trip: veskhelper %.1f us, net-snmp sub-agent %.1f us (ratio %.2f); kelmsim %.1f us, "
           "forwarder %.1f us\n",
           ca, cn, cn > 0 ? ca / cn : 0.0, (k1 - k0) * 1e6 / (double)requests_a,
           (f1 - f0) * 1e6 / (double)requests_b);
    printf("  resident memory: veskhelper (%zu processes) RSS %ld kB, PSS %ld kB; net-snmp sub-agent RSS %ld kB, "
           "PSS %ld kB\n",
           a_pids.size(), ma.rss, ma.pss, mb.rss, mb.pss);
    return 0;
}
