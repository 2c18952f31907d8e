// Reverse mode and the forward relay on the simulated server, each against
// its natural peer in the same run:
//   - notifications per second: AgentX Notify PDUs written to
//     /var/agentx/dreltd and sent on as SNMPv1 traps, against the same PDUs
//     sent over an AgentX session to snmpd, which sends them on as traps;
//     both counted when snmptrapd has logged them;
//   - AgentX round trip (Ping -> Response) through /var/agentx/bmc, dreltd,
//     the channel and kelmsim to snmpd, against snmpd's own unix socket.
//
//   bench_dreltd [NOTIFICATIONS [PINGS]]   (default 2000 and 2000)
#include "dreltd_host.h"

#include "vtest.h"

#include "../../tests/unit/dreltd/agentx_build.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

using namespace dreltd_e2e;
using Clock = std::chrono::steady_clock;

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

// Notifications per second from the first write until SINK has logged N more
// traps; at most WINDOW notifications are on their way at any time, so that
// no datagram is lost to a full receive buffer.
double rate(AgentxPeer &to, uint32_t session, int n, vtest::TrapSink &sink)
{
    const int window = 32;
    LineCounter lines(sink.log());
    size_t base = lines.count();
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
    usleep(100000);
    to.drain();
    return n / since(t0);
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
    int notes = argc > 1 ? atoi(argv[1]) : 2000;
    int pings = argc > 2 ? atoi(argv[2]) : 2000;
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
    std::string out;
    if (run_product(sim, DRELTD, {"-R"}, &out) != 0 || !vtest::wait_for_path(sim.path("/var/agentx/dreltd"))) {
        fprintf(stderr, "reverse mode did not start: %s\n", out.c_str());
        return 1;
    }
    AgentxPeer rev, master;
    if (!rev.connect(sim.path("/var/agentx/dreltd")) || !master.connect(sim.agentx_socket())) {
        fprintf(stderr, "cannot connect\n");
        return 1;
    }
    uint32_t msession = open_session(master);
    double r_dreltd = rate(rev, 0, notes, sink);
    double r_snmpd = rate(master, msession, notes, sim.traps());
    printf("notifications to traps: dreltd reverse mode %.0f/s, snmpd from an AgentX session %.0f/s, ratio %.2f\n",
           r_dreltd, r_snmpd, r_dreltd / r_snmpd);
    end_daemons(sim.root());

    if (run_product(sim, DRELTD, {}, &out) != 0 || !vtest::wait_for_path(sim.path("/var/agentx/bmc"))) {
        fprintf(stderr, "the relay did not start: %s\n", out.c_str());
        return 1;
    }
    AgentxPeer relay;
    if (!relay.connect(sim.path("/var/agentx/bmc"))) {
        fprintf(stderr, "cannot connect to the relay\n");
        return 1;
    }
    uint32_t rsession = open_session(relay);
    double t_relay = round_trip(relay, rsession, pings);
    double t_direct = round_trip(master, msession, pings);
    printf("AgentX round trip: through dreltd and kelmsim %.1f us, snmpd's own socket %.1f us, "
           "added %.1f us, ratio %.2f\n",
           t_relay * 1e6, t_direct * 1e6, (t_relay - t_direct) * 1e6, t_relay / t_direct);
    end_daemons(sim.root());
    sink.proc.stop();
    return 0;
}
