// Reverse mode and the forward relay on the simulated server, each against
// its net-snmp peer in the same run, in rounds whose first side alternates:
//   - notifications: the same AgentX Notify PDUs written to
//     /var/agentx/dreltd and sent on as SNMPv1 traps, and sent over an
//     AgentX session to a second snmpd whose trap sink ("trapsink") sends
//     them on as SNMPv1 traps, to the same snmptrapd; per round the
//     notifications per second (counted when snmptrapd has logged them) and
//     the CPU per notification of dreltd's processes and of that snmpd;
//   - AgentX round trip (Ping -> Response) through /var/agentx/bmc, dreltd,
//     the channel and kelmsim to snmpd (two processes on the way), against
//     two bare relay hops (agentx_forward twice) to the same snmpd; each as
//     the time added to a Ping on snmpd's own socket, and the CPU per Ping of
//     dreltd against that of one bare hop (the same relaying: an AgentX
//     stream in, the PDUs on, the answers back).
// Reported: medians of each side and the median, minimum and maximum of the
// per-round ratios dreltd / net-snmp (rate: above 1 dreltd ahead; CPU and
// time: below 1 dreltd ahead).
//
//   bench_dreltd [NOTIFICATIONS [PINGS [ROUNDS]]]   (default 5000, 2000, 9)
#include "dreltd_host.h"
#include "../bench_stats.h"

#include "vtest.h"

#include "../../tests/unit/dreltd/agentx_build.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

using namespace dreltd_e2e;
using Clock = std::chrono::steady_clock;

using bench::ratios;
using bench::Stat;
using bench::stat_of;

namespace {

double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

Bytes notify(uint32_t session, uint32_t n)
{
    agentx_build::Pdu p;
    p.notify_head(n, 4, {1, 232, 0, 11003});
    p.octets(4, 4, {1, 232, 11, 2, 1, 0}, {'b', 'e', 'n', 'c', 'h'});
    p.number(2, 4, {1, 232, 11, 2, 2, 0}, n);
    Bytes b = p.bytes();
    for (int i = 0; i < 4; i++) {
        b[4 + i] = (uint8_t)(session >> (8 * i));
        b[12 + i] = (uint8_t)(n >> (8 * i));
    }
    return b;
}

// Lines of a growing log file, counted as they arrive.
class LineCounter {
public:
    explicit LineCounter(const std::string &path) : path_(path) { count(); }
    size_t count()
    {
        FILE *f = fopen(path_.c_str(), "r");
        if (!f)
            return lines_;
        fseek(f, (long)offset_, SEEK_SET);
        int c;
        while ((c = fgetc(f)) != EOF) {
            offset_++;
            if (c == '\n')
                lines_++;
        }
        fclose(f);
        return lines_;
    }

private:
    std::string path_;
    size_t offset_ = 0, lines_ = 0;
};

// CPU seconds of PIDS together.
double cpu_of(const std::vector<pid_t> &pids)
{
    double t = 0;
    for (pid_t p : pids)
        t += std::max(0.0, vtest::cpu_seconds_fine(p));
    return t;
}

// Notifications per second from the first write until SINK has logged N more
// traps; at most WINDOW notifications are on their way at any time, so that
// no datagram is lost to a full receive buffer. *CPU gets the CPU seconds of
// PIDS per notification.
double rate(AgentxPeer &to, uint32_t session, int n, const std::string &sink_log, const std::vector<pid_t> &pids,
            double *cpu)
{
    const int window = 32;
    LineCounter lines(sink_log);
    size_t base = lines.count();
    double c0 = cpu_of(pids);
    auto t0 = Clock::now();
    auto arrived = [&] { return (int)(lines.count() - base); };
    for (int i = 0; i < n; i++) {
        auto wait_from = Clock::now();
        while (i - arrived() >= window) {
            if (since(wait_from) > 10) {
                fprintf(stderr, "only %d of %d traps arrived\n", arrived(), i);
                exit(1);
            }
            to.drain();
            usleep(200);
        }
        if (!to.write(notify(session, (uint32_t)i + 1))) {
            fprintf(stderr, "write failed\n");
            exit(1);
        }
    }
    auto wait_from = Clock::now();
    while (arrived() < n) {
        if (since(wait_from) > 10) {
            fprintf(stderr, "only %d of %d traps arrived\n", arrived(), n);
            exit(1);
        }
        to.drain();
        usleep(200);
    }
    double per_second = n / since(t0);
    *cpu = (cpu_of(pids) - c0) / n;
    usleep(50000);
    to.drain();
    return per_second;
}

uint32_t open_session(AgentxPeer &a)
{
    a.write(open_pdu(1, "bench"));
    Bytes r = a.read_pdu();
    return r.size() >= 28 ? get32(r, 4) : 0;
}

// Mean seconds of one Ping round trip over A.
double round_trip(AgentxPeer &a, uint32_t session, int n)
{
    auto t0 = Clock::now();
    for (int i = 0; i < n; i++) {
        a.write(agentx(13, session, (uint32_t)i + 10, {}));
        if (a.read_pdu().size() < 28) {
            fprintf(stderr, "no answer to a Ping\n");
            exit(1);
        }
    }
    return since(t0) / n;
}

} // namespace

int main(int argc, char **argv)
{
    const int notes = argc > 1 ? atoi(argv[1]) : 5000;
    const int pings = argc > 2 ? atoi(argv[2]) : 2000;
    const int rounds = argc > 3 ? atoi(argv[3]) : 9;
    if (notes < 1 || pings < 1 || rounds < 1) {
        fprintf(stderr, "usage: bench_dreltd [NOTIFICATIONS [PINGS [ROUNDS]]]\n");
        return 2;
    }
    vesk_e2e::SimOptions o;
    o.tag = "bench-dreltd";
    std::string dest = "127.71." + std::to_string(1 + getpid() % 250) + ".1";
    o.prepare = [dest](const std::string &root) {
        prepare_host(root);
        if (getenv("BENCH_DEBUG"))
            vtest::write_file(root + "/tmp/dreltd.text", "");
        vtest::write_file(root + "/etc/vmware/snmp.xml",
                          "<config>\n<enable>true</enable>\n<targets>" + dest + "@162 public</targets>\n</config>\n");
    };
    vesk_e2e::SimServer sim(o);
    if (!sim.start()) {
        fprintf(stderr, "%s\n", sim.error().c_str());
        return 1;
    }
    vtest::TrapSink sink;
    sink.addresses = {dest};
    if (!vtest::start_trapsink(sink, sim.root() + "/sim/trapd162"))
        return 1;
    // net-snmp's side: an snmpd whose trap sink sends SNMPv1 traps to the same
    // snmptrapd.
    vtest::Snmpd v1;
    vtest::SnmpdOptions vo;
    vo.init_modules = vesk_e2e::SimOptions().snmpd_modules;
    vo.extra_conf = {"trapsink " + dest + ":162 public"};
    if (!vtest::start_snmpd(v1, sim.root() + "/sim/snmpd-v1", vo)) {
        fprintf(stderr, "the second snmpd did not start\n");
        return 1;
    }
    std::string out;
    if (run_product(sim, DRELTD, {"-R"}, &out) != 0 || !vtest::wait_for_path(sim.path("/var/agentx/dreltd"))) {
        fprintf(stderr, "reverse mode did not start: %s\n", out.c_str());
        return 1;
    }
    AgentxPeer rev, master;
    if (!rev.connect(sim.path("/var/agentx/dreltd")) || !master.connect(v1.agentx)) {
        fprintf(stderr, "cannot connect\n");
        return 1;
    }
    uint32_t msession = open_session(master);
    const std::vector<pid_t> dreltd_pids = daemon_pids(sim.root()), snmpd_pids = {v1.proc.pid()};
    std::vector<double> rate_d, rate_s, cpu_d, cpu_s;
    for (int i = 0; i < rounds; i++) {
        for (int k = 0; k < 2; k++) {
            double cpu = 0;
            if ((i + k) % 2 == 0) {
                rate_d.push_back(rate(rev, 0, notes, sink.log(), dreltd_pids, &cpu));
                cpu_d.push_back(cpu * 1e6);
            } else {
                rate_s.push_back(rate(master, msession, notes, sink.log(), snmpd_pids, &cpu));
                cpu_s.push_back(cpu * 1e6);
            }
        }
    }
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    Stat rd = stat_of(rate_d), rs = stat_of(rate_s), rr = stat_of(ratios(rate_d, rate_s));
    Stat cd = stat_of(cpu_d), cs = stat_of(cpu_s), cr = stat_of(ratios(cpu_d, cpu_s));
    printf("notifications to SNMPv1 traps, %d rounds of %d per side, first side alternating, load %.0f\n", rounds,
           notes, load[0]);
    printf("  per second: dreltd reverse mode %.0f, snmpd's trap sink %.0f; ratio dreltd/snmpd median %.2f "
           "(rounds %.2f-%.2f): %s ahead\n",
           rd.median, rs.median, rr.median, rr.min, rr.max, rr.median >= 1.0 ? "dreltd" : "snmpd");
    printf("  CPU per notification: dreltd (%zu processes) %.1f us, snmpd %.1f us; ratio median %.2f "
           "(rounds %.2f-%.2f): %s ahead\n",
           dreltd_pids.size(), cd.median, cs.median, cr.median, cr.min, cr.max, cr.median <= 1.0 ? "dreltd" : "snmpd");
    end_daemons(sim.root());

    if (run_product(sim, DRELTD, {}, &out) != 0 || !vtest::wait_for_path(sim.path("/var/agentx/bmc"))) {
        fprintf(stderr, "the relay did not start: %s\n", out.c_str());
        return 1;
    }
    // Two bare hops to the simulated server's snmpd.
    const std::string hop1 = sim.root() + "/sim/hop1.sock", hop2 = sim.root() + "/sim/hop2.sock";
    vtest::Proc fwd2 = vtest::Proc::spawn({AGENTX_FORWARD, hop2, sim.agentx_socket(), sim.root() + "/sim/hop2.counts"});
    vtest::Proc fwd1 = vtest::Proc::spawn({AGENTX_FORWARD, hop1, hop2, sim.root() + "/sim/hop1.counts"});
    if (!vtest::wait_for_path(hop1, 5000) || !vtest::wait_for_path(hop2, 5000)) {
        fprintf(stderr, "the bare relay did not start\n");
        return 1;
    }
    AgentxPeer relay, bare, direct;
    if (!relay.connect(sim.path("/var/agentx/bmc")) || !bare.connect(hop1) || !direct.connect(sim.agentx_socket())) {
        fprintf(stderr, "cannot connect to the relays\n");
        return 1;
    }
    uint32_t rsession = open_session(relay), bsession = open_session(bare), dsession = open_session(direct);
    const std::vector<pid_t> relay_pids = daemon_pids(sim.root()), hop_pids = {fwd1.pid()};
    std::vector<double> add_r, add_b, cpu_r, cpu_b;
    auto timed = [&](AgentxPeer &a, uint32_t session, const std::vector<pid_t> &pids, std::vector<double> *cpu) {
        double c0 = cpu_of(pids);
        double t = round_trip(a, session, pings);
        if (cpu)
            cpu->push_back((cpu_of(pids) - c0) * 1e6 / pings);
        return t;
    };
    for (int i = 0; i < rounds; i++) {
        double t_d = 0, t_r = 0, t_b = 0;
        if (i % 2 == 0) {
            t_r = timed(relay, rsession, relay_pids, &cpu_r);
            t_d = timed(direct, dsession, {}, nullptr);
            t_b = timed(bare, bsession, hop_pids, &cpu_b);
        } else {
            t_b = timed(bare, bsession, hop_pids, &cpu_b);
            t_d = timed(direct, dsession, {}, nullptr);
            t_r = timed(relay, rsession, relay_pids, &cpu_r);
        }
        add_r.push_back((t_r - t_d) * 1e6);
        add_b.push_back((t_b - t_d) * 1e6);
    }
    getloadavg(load, 3);
    Stat ar = stat_of(add_r), ab = stat_of(add_b), at = stat_of(ratios(add_r, add_b));
    Stat cr2 = stat_of(cpu_r), cb2 = stat_of(cpu_b), ct = stat_of(ratios(cpu_r, cpu_b));
    printf("AgentX Ping round trip, %d rounds of %d per path, load %.0f\n", rounds, pings, load[0]);
    printf("  added to snmpd's own socket: dreltd and kelmsim %.1f us, two bare relay hops %.1f us; ratio median %.2f "
           "(rounds %.2f-%.2f): %s ahead\n",
           ar.median, ab.median, at.median, at.min, at.max, at.median <= 1.0 ? "dreltd" : "the bare relay");
    printf("  CPU per Ping: dreltd (%zu processes) %.1f us, one bare relay hop %.1f us; ratio median %.2f "
           "(rounds %.2f-%.2f): %s ahead\n",
           relay_pids.size(), cr2.median, cb2.median, ct.median, ct.min, ct.max,
           ct.median <= 1.0 ? "dreltd" : "the bare relay");
    end_daemons(sim.root());
    sink.proc.stop();
    return 0;
}
