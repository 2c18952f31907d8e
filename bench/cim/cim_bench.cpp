// Enumerates COUNT (default 10,000) instances of the test provider through
// cimbroker. Two broker runs with the same tree: one that only loads the
// provider and asks for one instance, one that also enumerates every
// instance; the difference divided by COUNT is the time per instance. The
// peak resident memory is the enumerating broker's. The figures go to
// stdout and to <build>/bench/cim/work/result.json.
#include "broker_run.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

BrokerSample runTestBroker(const std::string &dir, const std::string &script, long count)
{
    return runBroker(BENCH_CIMBROKER, dir,
                     "load VRQTestA \"" BENCH_LIB_A "\" VRQTEST_* VRQ_AutoStartTestA\n" + script,
                     {"VESK_ROOT=" + dir, "VRQ_LOGFILE=" + dir + "/vrq.log", "VRQ_LOGLEVEL=error",
                      "VRQ_SETTINGS_FILE=" + dir + "/settings.conf", "VRQ_DATASTOREDIR=" + dir + "/store",
                      "VRQ_HOSTNAME=benchhost", "VRQ_TESTELEMENTCOUNT=" + std::to_string(count),
                      "PATH=/usr/bin:/bin"});
}

} // namespace

int main(int argc, char **argv)
{
    long count = argc > 1 ? strtol(argv[1], nullptr, 10) : 10000;
    if (count < 1 || count > 1000000) {
        fprintf(stderr, "usage: cim_bench [count 1..1000000]\n");
        return 2;
    }
    std::string dir = BENCH_WORKDIR;
    mkdir(dir.c_str(), 0755);
    const int rounds = 3;
    double base = 1e9, full = 1e9;
    long rss = 0;
    size_t bytes = 0;
    for (int i = 0; i < rounds; i++) {
        BrokerSample b =
            runTestBroker(dir, "get VRQTEST_Element.CreationClassName=\"VRQTEST_Element\",Id=\"E1\"\n", count);
        BrokerSample f = runTestBroker(dir, "enum VRQTEST_Element\n", count);
        if (b.status != 0 || f.status != 0) {
            fprintf(stderr, "cim_bench: cimbroker failed (%d, %d); see %s\n", b.status, f.status, dir.c_str());
            return 1;
        }
        base = std::min(base, b.seconds);
        full = std::min(full, f.seconds);
        rss = std::max(rss, f.maxRssKb);
        bytes = f.outputBytes;
    }
    double perInstanceUs = (full - base) / static_cast<double>(count) * 1e6;
    nlohmann::json j = {{"instances", count},
                        {"rounds", rounds},
                        {"load_seconds", base},
                        {"enumerate_run_seconds", full},
                        {"per_instance_us", perInstanceUs},
                        {"peak_rss_kb", rss},
                        {"output_bytes", bytes}};
    std::string text = j.dump(2);
    printf("%s\n", text.c_str());
    std::ofstream(dir + "/result.json") << text << "\n";
    return 0;
}
