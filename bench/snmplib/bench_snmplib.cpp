// Encoding and decoding the same v2c trap of ten bindings with the dreltd
// SNMP library and with net-snmp, in one run; the ratios are printed last.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "trap_codec.h"

namespace {

TrapCodec &codec(int which)
{
    static std::unique_ptr<TrapCodec> ours(make_snmplib_codec()), theirs(make_netsnmp_codec());
    return which == 0 ? *ours : *theirs;
}

void BM_Encode(benchmark::State &state)
{
    TrapCodec &c = codec((int)state.range(0));
    unsigned char out[1500];
    for (auto _ : state) {
        size_t n = c.encode(out);
        benchmark::DoNotOptimize(n);
        if (n == 0) {
            state.SkipWithError("encoding failed");
            break;
        }
    }
    state.SetLabel(state.range(0) == 0 ? "snmplib" : "net-snmp");
}

void BM_Decode(benchmark::State &state)
{
    TrapCodec &c = codec((int)state.range(0));
    // Both decode the same bytes: net-snmp's encoding of the trap.
    unsigned char msg[1500];
    size_t len = codec(1).encode(msg);
    for (auto _ : state) {
        int n = c.decode(msg, len);
        benchmark::DoNotOptimize(n);
        if (n != 12) {
            state.SkipWithError("decoding failed");
            break;
        }
    }
    state.SetLabel(state.range(0) == 0 ? "snmplib" : "net-snmp");
}

BENCHMARK(BM_Encode)->Arg(0)->Arg(1);
BENCHMARK(BM_Decode)->Arg(0)->Arg(1);

// Collects the times per iteration to print the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // Single runs, or the median of repeated ones.
        for (const Run &r : runs)
            if (!r.error_occurred && (r.run_type != Run::RT_Aggregate || r.aggregate_name == "median"))
                times[r.run_name.str()] = r.GetAdjustedRealTime();
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const char *op : {"BM_Encode", "BM_Decode"}) {
            std::string ours = std::string(op) + "/0", theirs = std::string(op) + "/1";
            if (times.count(ours) && times.count(theirs) && times[ours] > 0)
                printf("%s: net-snmp / snmplib time ratio %.2f (above 1: snmplib faster)\n", op + 3,
                       times[theirs] / times[ours]);
        }
    }

private:
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
