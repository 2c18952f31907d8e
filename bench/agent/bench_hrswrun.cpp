// hrSWRunTable served two ways on equal work, walked alternately with
// snmpbulkwalk in one run, each agent behind the same bare relay
// (agentx_forward) under its own snmpd master:
//   A. veskhelper on the simulated server: snmpbulkwalk -> snmpd ->
//      agentx_forward --channel (on channel endpoint 15) -> veskhelper;
//   B. net-snmp's own sub-agent (snmpd -X with only the hrSWRunTable module)
//      in a PID namespace holding exactly N processes: snmpbulkwalk ->
//      snmpd -> agentx_forward (unix stream) -> snmpd -X.
// veskhelper's world listing is built from B's own walk, so that both serve
// the same N rows; the walks are compared (all but hrSWRunStatus).
// Per round (the side that goes first alternates) it takes the time per row,
// the agent's CPU per AgentX request and the requests per row of each side,
// and reports their medians and the median, minimum and maximum of the
// per-round ratios veskhelper / net-snmp (below 1: veskhelper ahead), and
// the resident memory of both agents.
// Without a PID namespace (unshare) the run is skipped with a message.
// Arguments: [rounds, default 20] [rows, default 500].
#include "../bench_stats.h"
#include "sim_server.h"
#include "snmp_answers.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>

using bench::ratios;
using bench::Stat;
using bench::stat_of;

namespace {

const char hrswrun[] = ".1.3.6.1.2.1.25.4.2";
const char entry[] = ".1.3.6.1.2.1.25.4.2.1.";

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

// The walk's bindings by column and index: rows[index][column] = answer.
using Rows = std::map<long, std::map<int, vtest::SnmpAnswer>>;

Rows walk(const std::string &peer, double *ms)
{
    std::string out;
    auto t0 = std::chrono::steady_clock::now();
    vtest::snmp_client("snmpbulkwalk", peer, {"-Cr10", hrswrun}, &out);
    auto t1 = std::chrono::steady_clock::now();
    if (ms)
        *ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
    Rows rows;
    for (auto &a : vtest::parse_snmp_answers(out)) {
        if (a.oid.rfind(entry, 0) != 0)
            continue;
        int column = 0;
        long index = 0;
        if (sscanf(a.oid.c_str() + strlen(entry), "%d.%ld", &column, &index) == 2)
            rows[index][column] = a;
    }
    return rows;
}

// A "ps -cu" listing in the hypervisor's layout ("Command" at 52) of ROWS:
// world id = index, name, path and parameters as walked.
std::string listing(const Rows &rows)
{
    std::string out = "WID      CID      World Name                                  Command\n";
    char line[512];
    for (auto &r : rows) {
        auto text = [&](int col) {
            auto it = r.second.find(col);
            return it == r.second.end() ? std::string() : it->second.value;
        };
        std::string cmd = text(4);
        if (!text(5).empty())
            cmd += " " + text(5);
        snprintf(line, sizeof line, "%-8ld %-8ld %-43s %s\n", r.first, r.first, text(2).c_str(), cmd.c_str());
        out += line;
    }
    return out;
}

// Bindings of A and B that differ, hrSWRunStatus (column 7) aside.
size_t differences(const Rows &a, const Rows &b)
{
    size_t n = 0;
    for (auto &r : b) {
        auto ra = a.find(r.first);
        for (auto &c : r.second) {
            if (c.first == 7)
                continue;
            bool same = ra != a.end() && ra->second.count(c.first) && ra->second.at(c.first) == c.second;
            if (!same) {
                if (n < 3)
                    fprintf(stderr, "  differs: %s %s %s\n", c.second.oid.c_str(), c.second.type.c_str(),
                            c.second.value.c_str());
                n++;
            }
        }
    }
    for (auto &r : a)
        n += b.count(r.first) ? 0 : r.second.size();
    return n;
}

// The relay's request count toward its agent.
unsigned long requests(const vtest::Proc &relay, const std::string &file)
{
    unlink(file.c_str());
    kill(relay.pid(), SIGUSR1);
    vtest::wait_for_path(file, 5000);
    vtest::wait_until([&] { return vtest::read_file(file).find('\n') != std::string::npos; }, 2000, 1);
    unsigned long up = 0, down = 0;
    sscanf(vtest::read_file(file).c_str(), "%lu %lu", &up, &down);
    return down;
}

// One side: its snmpd, its relay and its agent.
struct Side {
    std::string peer;
    const vtest::Proc *relay = nullptr;
    std::string counts;
    pid_t agent = -1;
    std::vector<double> per_row, cpu_per_req, req_per_row;
};

// One walk of SIDE, measured. False when it came back short.
bool measure(Side &side, size_t rows)
{
    unsigned long r0 = requests(*side.relay, side.counts);
    double c0 = vtest::cpu_seconds_fine(side.agent), ms = 0;
    Rows got = walk(side.peer, &ms);
    double c1 = vtest::cpu_seconds_fine(side.agent);
    unsigned long r1 = requests(*side.relay, side.counts);
    if (got.size() != rows || r1 <= r0)
        return false;
    side.per_row.push_back(ms * 1000 / (double)rows);
    side.cpu_per_req.push_back((c1 - c0) * 1e6 / (double)(r1 - r0));
    side.req_per_row.push_back((double)(r1 - r0) / (double)rows);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    const int rounds = argc > 1 ? atoi(argv[1]) : 20;
    const int n = argc > 2 ? atoi(argv[2]) : 500;
    if (rounds < 1 || n < 2) {
        fprintf(stderr, "usage: bench_hrswrun [rounds] [rows (2 or more)]\n");
        return 2;
    }

    // ---- B: net-snmp's sub-agent in a PID namespace of N processes ----
    std::vector<std::string> unshare = {"unshare", "--pid", "--fork", "--mount-proc", "--kill-child"};
    if (geteuid() != 0)
        unshare.insert(unshare.begin() + 1, {"--user", "--map-root-user"});
    {
        std::vector<std::string> probe = unshare;
        probe.push_back("true");
        if (vtest::run(probe, nullptr, nullptr, 10000) != 0) {
            printf("bench_hrswrun: skipped, this machine gives no PID namespace (unshare --pid failed)\n");
            return 0;
        }
    }
    vtest::TempDir bdir("benchnx");
    vtest::SnmpdOptions mo;
    mo.init_modules = vesk_e2e::SimOptions().snmpd_modules; // none of snmpd's own tables
    vtest::Snmpd master;
    if (!vtest::start_snmpd(master, bdir / "master", mo)) {
        fprintf(stderr, "bench_hrswrun: the second master did not start\n");
        return 1;
    }
    const std::string fwd_sock = bdir / "fwd.sock";
    Side b;
    b.counts = bdir / "counts-b";
    vtest::Proc fwd = vtest::Proc::spawn({AGENTX_FORWARD, fwd_sock, master.agentx, b.counts});
    vtest::wait_for_path(fwd_sock, 5000);
    const std::string sub = bdir / "sub";
    vtest::mkdirs(sub);
    vtest::write_file(sub + "/c", "agentXSocket unix:" + fwd_sock + "\n");
    // The shell starts N - 1 sleepers and becomes the sub-agent (pid 1).
    std::vector<std::string> argv_b = unshare;
    argv_b.insert(argv_b.end(),
                  {"sh", "-c",
                   "i=1; while [ $i -lt " + std::to_string(n) +
                       " ]; do sleep 3600 & i=$((i+1)); done; exec snmpd -f -Lf l -X -I swrun,hrSWRunTable -C -c c"});
    vtest::Proc ns = vtest::Proc::spawn(argv_b, vtest::snmp_env(sub), "", sub);
    Rows rows_b;
    if (!vtest::wait_until([&] {
            rows_b = walk(master.peer(), nullptr);
            return rows_b.size() == (size_t)n;
        }, 30000, 200)) {
        fprintf(stderr, "bench_hrswrun: net-snmp's sub-agent serves %zu rows, not %d\n", rows_b.size(), n);
        return 1;
    }
    for (auto &c : vtest::child_processes(ns.pid()))
        if (c.second == "snmpd")
            b.agent = c.first;
    if (b.agent < 0) {
        fprintf(stderr, "bench_hrswrun: the sub-agent's pid was not found\n");
        return 1;
    }
    b.peer = master.peer();
    b.relay = &fwd;

    // ---- A: veskhelper serving the same worlds ----
    vesk_e2e::SimOptions o;
    o.host = "rack4";
    o.tag = "benchsw";
    o.time_scale = 1; // the table's cache holds for the whole run
    const std::string worlds = listing(rows_b);
    o.prepare = [&worlds](const std::string &root) { vtest::write_file(root + "/sim/cmd/ps/-cu.out", worlds); };
    vesk_e2e::SimServer s(o);
    if (!s.start()) {
        fprintf(stderr, "bench_hrswrun: %s\n", s.error().c_str());
        return 1;
    }
    // The relay takes channel endpoint 15, the first one the agent's
    // transport opens; kelmsim keeps the others.
    Side a;
    a.counts = bdir / "counts-a";
    const std::string ch_sock = bdir / "ch.sock";
    vtest::Proc chan = vtest::Proc::spawn({AGENTX_FORWARD, "--channel", ch_sock, s.agentx_socket(), a.counts});
    if (!vtest::wait_for_path(ch_sock, 5000) || rename(ch_sock.c_str(), s.endpoint(15).c_str()) != 0) {
        fprintf(stderr, "bench_hrswrun: the channel relay did not take endpoint 15\n");
        return 1;
    }
    vtest::Proc &agent = s.start_product({VESKHELPER, "-f"}, {"VESK_UNAME_SYSNAME=VMkernel", "VESK_UNAME_RELEASE=6.7.0"});
    // The table's cache holds what the first walk finds: walk once the
    // collector has written the listing.
    if (!vtest::wait_for_path(s.path("/tmp/veskhrsw.done"), 30000)) {
        fprintf(stderr, "bench_hrswrun: veskhelper's collector wrote no listing\n");
        return 1;
    }
    Rows rows_a;
    if (!vtest::wait_until([&] {
            rows_a = walk(s.snmpd().peer(), nullptr);
            return rows_a.size() == (size_t)n;
        }, 30000, 200)) {
        std::string log = vtest::read_file(s.product_log("veskhelper"));
        fprintf(stderr, "bench_hrswrun: veskhelper serves %zu rows, not %d; its log ends:\n%s\n", rows_a.size(), n,
                log.substr(log.size() > 2000 ? log.size() - 2000 : 0).c_str());
        return 1;
    }
    a.peer = s.snmpd().peer();
    a.relay = &chan;
    a.agent = agent.pid();
    size_t differ = differences(rows_a, walk(b.peer, nullptr));

    // ---- Alternate walks ----
    for (int i = 0; i < rounds; i++) {
        Side &first = i % 2 ? b : a, &second = i % 2 ? a : b;
        if (!measure(first, (size_t)n) || !measure(second, (size_t)n)) {
            fprintf(stderr, "bench_hrswrun: a walk came back short in round %d\n", i + 1);
            return 1;
        }
    }

    std::vector<pid_t> a_pids = {agent.pid()};
    for (auto &c : vtest::child_processes(agent.pid()))
        a_pids.push_back(c.first);
    Memory ma = memory_of(a_pids), mb = memory_of({b.agent});

    Stat ta = stat_of(a.per_row), tb = stat_of(b.per_row), tr = stat_of(ratios(a.per_row, b.per_row));
    Stat ca = stat_of(a.cpu_per_req), cb = stat_of(b.cpu_per_req), cr = stat_of(ratios(a.cpu_per_req, b.cpu_per_req));
    Stat qa = stat_of(a.req_per_row), qb = stat_of(b.req_per_row);
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    printf("hrSWRunTable of %d rows (net-snmp's side: a PID namespace of %d processes), snmpbulkwalk -Cr10, "
           "%d rounds of one walk per side, the first side alternating; both behind agentx_forward; load %.0f\n",
           n, n, rounds, load[0]);
    printf("  walks equal but for hrSWRunStatus: %s (%zu bindings differ)\n", differ ? "no" : "yes", differ);
    printf("  time per row: veskhelper %.1f us, net-snmp %.1f us; ratio veskhelper/net-snmp median %.2f "
           "(rounds %.2f-%.2f)\n",
           ta.median, tb.median, tr.median, tr.min, tr.max);
    printf("  CPU per AgentX request: veskhelper %.1f us, net-snmp %.1f us; ratio median %.2f (rounds %.2f-%.2f)\n",
           ca.median, cb.median, cr.median, cr.min, cr.max);
    printf("  AgentX requests per row: veskhelper %.2f, net-snmp %.2f\n", qa.median, qb.median);
    printf("  resident memory: veskhelper (%zu processes) RSS %ld kB, PSS %ld kB; net-snmp sub-agent RSS %ld kB, "
           "PSS %ld kB\n",
           a_pids.size(), ma.rss, ma.pss, mb.rss, mb.pss);
    printf("  ahead: %s on time per row, %s on CPU per request\n", tr.median <= 1.0 ? "veskhelper" : "net-snmp",
           cr.median <= 1.0 ? "veskhelper" : "net-snmp");
    return 0;
}
