// Encoding and decoding the same v2c trap of ten bindings with the dreltd
// SNMP library and with net-snmp, in one run. The two codecs alternate in
// short batches (the order swapped every pair), so that a busy machine slows
// both alike; each pair gives one ratio and the median of the ratios is
// reported, with the library's free lists on and off.
//
//   snmplib_bench [PAIRS [BATCH]]   (default 301 pairs of 2000 operations)
#include "recycle.h"
#include "trap_codec.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds_of(const std::function<bool()> &op, int batch)
{
    auto t0 = Clock::now();
    for (int i = 0; i < batch; i++)
        if (!op()) {
            fprintf(stderr, "operation failed\n");
            exit(1);
        }
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

struct Result {
    double ratio;  // median of net-snmp time / snmplib time per pair
    double ours;   // median seconds per operation
    double theirs;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

Result compare(const std::function<bool()> &ours, const std::function<bool()> &theirs, int pairs, int batch)
{
    std::vector<double> ratios, a, b;
    seconds_of(ours, batch); // warm both up
    seconds_of(theirs, batch);
    for (int p = 0; p < pairs; p++) {
        double to, tt;
        if (p % 2) {
            to = seconds_of(ours, batch);
            tt = seconds_of(theirs, batch);
        } else {
            tt = seconds_of(theirs, batch);
            to = seconds_of(ours, batch);
        }
        ratios.push_back(tt / to);
        a.push_back(to / batch);
        b.push_back(tt / batch);
    }
    return {median(ratios), median(a), median(b)};
}

} // namespace

int main(int argc, char **argv)
{
    int pairs = argc > 1 ? atoi(argv[1]) : 301;
    int batch = argc > 2 ? atoi(argv[2]) : 2000;
    if (pairs < 1 || batch < 1) {
        fprintf(stderr, "usage: snmplib_bench [PAIRS [BATCH]]\n");
        return 2;
    }
    std::unique_ptr<TrapCodec> ours(make_snmplib_codec()), theirs(make_netsnmp_codec());
    unsigned char out[1500], msg[1500];
    // Both decode the same bytes: net-snmp's encoding of the trap.
    size_t len = theirs->encode(msg);
    auto enc = [&](TrapCodec &c) { return [&] { return c.encode(out) > 0; }; };
    auto dec = [&](TrapCodec &c) { return [&] { return c.decode(msg, len) == 12; }; };
    printf("%d pairs of %d operations each, alternating\n", pairs, batch);
    printf("%-8s %-10s %14s %14s %8s\n", "op", "free lists", "snmplib ns/op", "net-snmp ns/op", "ratio");
    for (bool recycle : {true, false}) {
        snmp_recycle_on() = recycle;
        for (int op = 0; op < 2; op++) {
            Result r = op == 0 ? compare(enc(*ours), enc(*theirs), pairs, batch)
                               : compare(dec(*ours), dec(*theirs), pairs, batch);
            printf("%-8s %-10s %14.0f %14.0f %8.2f\n", op == 0 ? "encode" : "decode", recycle ? "on" : "off",
                   r.ours * 1e9, r.theirs * 1e9, r.ratio);
        }
    }
    printf("ratio: median of net-snmp time / snmplib time per pair (above 1: snmplib faster)\n");
    return 0;
}
