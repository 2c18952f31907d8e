// Enumerates the test provider's elements through cimbroker and through
// sfcb at each COUNT (default 1,000, 10,000 and 40,000) and reports, per
// broker and count, the time per instance and the memory per instance, and
// the ratio of sfcb's time to cimbroker's.
//
// cimbroker: two broker runs with the same tree, one that only loads the
// provider and asks for one instance, one that also enumerates every
// instance; the difference divided by COUNT is the time per instance. The
// memory per instance is the enumerating broker's peak resident memory less
// that of a broker serving one instance, divided by COUNT - 1.
// sfcb: see sfcb_column.h (the provider process's memory; wbemcli, CIM-XML).
// The table goes to stdout and, as JSON, to <build>/bench/cim/work/result.json.
#include "sfcb_column.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

const int kRounds = 3;

struct Sample {
    double seconds = 0;
    long maxRssKb = 0;
    int status = -1;
    size_t outputBytes = 0;
};

Sample runBroker(const std::string &dir, const std::string &script, long count)
{
    std::string scriptFile = dir + "/script.txt", outFile = dir + "/out.jsonl";
    {
        std::ofstream s(scriptFile);
        s << "load VRQTestA \"" BENCH_LIB_A "\" VRQTEST_* VRQ_AutoStartTestA\n" << script;
    }
    std::vector<std::string> env = {"VESK_ROOT=" + dir,
                                    "VRQ_LOGFILE=" + dir + "/vrq.log",
                                    "VRQ_LOGLEVEL=error",
                                    "VRQ_SETTINGS_FILE=" + dir + "/settings.conf",
                                    "VRQ_DATASTOREDIR=" + dir + "/store",
                                    "VRQ_HOSTNAME=benchhost",
                                    "VRQ_TESTELEMENTCOUNT=" + std::to_string(count),
                                    "PATH=/usr/bin:/bin"};
    std::vector<char *> envp;
    for (auto &e : env)
        envp.push_back(&e[0]);
    envp.push_back(nullptr);
    std::string broker = BENCH_CIMBROKER, dashO = "-o";
    std::vector<char *> argv = {&broker[0], &dashO[0], &outFile[0], &scriptFile[0], nullptr};

    Sample s;
    auto start = std::chrono::steady_clock::now();
    pid_t pid;
    if (posix_spawn(&pid, broker.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) {
        perror("posix_spawn");
        return s;
    }
    struct rusage ru;
    memset(&ru, 0, sizeof ru);
    if (wait4(pid, &s.status, 0, &ru) < 0)
        perror("wait4");
    s.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    s.maxRssKb = ru.ru_maxrss;
    struct stat st;
    if (stat(outFile.c_str(), &st) == 0)
        s.outputBytes = static_cast<size_t>(st.st_size);
    return s;
}

struct CimbrokerFigures {
    bool ok = false;
    double perInstanceUs = 0, perInstanceKb = 0;
    double loadSeconds = 0, enumerateSeconds = 0;
    long peakRssKb = 0;
    size_t outputBytes = 0;
};

CimbrokerFigures measureCimbroker(const std::string &dir, long count)
{
    static const std::string get = "get VRQTEST_Element.CreationClassName=\"VRQTEST_Element\",Id=\"E1\"\n";
    static const std::string enumerate = "enum VRQTEST_Element\n";
    static long singleRssKb = runBroker(dir, enumerate, 1).maxRssKb;
    CimbrokerFigures f;
    double base = 1e9, full = 1e9;
    for (int i = 0; i < kRounds; i++) {
        Sample b = runBroker(dir, get, count);
        Sample e = runBroker(dir, enumerate, count);
        if (b.status != 0 || e.status != 0) {
            fprintf(stderr, "cim_bench: cimbroker failed (%d, %d); see %s\n", b.status, e.status, dir.c_str());
            return f;
        }
        base = std::min(base, b.seconds);
        full = std::min(full, e.seconds);
        f.peakRssKb = std::max(f.peakRssKb, e.maxRssKb);
        f.outputBytes = e.outputBytes;
    }
    f.loadSeconds = base;
    f.enumerateSeconds = full;
    f.perInstanceUs = (full - base) / static_cast<double>(count) * 1e6;
    if (count > 1)
        f.perInstanceKb = static_cast<double>(f.peakRssKb - singleRssKb) / static_cast<double>(count - 1);
    f.ok = true;
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<long> counts;
    for (int i = 1; i < argc; i++) {
        long c = strtol(argv[i], nullptr, 10);
        if (c < 2 || c > 1000000) {
            fprintf(stderr, "usage: cim_bench [count 2..1000000]...\n");
            return 2;
        }
        counts.push_back(c);
    }
    if (counts.empty())
        counts = {1000, 10000, 40000};
    std::string dir = BENCH_WORKDIR;
    mkdir(dir.c_str(), 0755);
    std::string noSfcb = sfcbUnavailable();

    nlohmann::json rows = nlohmann::json::array();
    printf("%10s | %-26s | %-26s | %s\n", "instances", "cimbroker us/inst  KB/inst", "sfcb us/inst  KB/inst",
           "sfcb/cimbroker time");
    int rc = 0;
    for (long count : counts) {
        CimbrokerFigures c = measureCimbroker(dir, count);
        if (!c.ok)
            return 1;
        nlohmann::json row = {{"instances", count},
                              {"cimbroker",
                               {{"per_instance_us", c.perInstanceUs},
                                {"per_instance_kb", c.perInstanceKb},
                                {"peak_rss_kb", c.peakRssKb},
                                {"load_seconds", c.loadSeconds},
                                {"enumerate_run_seconds", c.enumerateSeconds},
                                {"output_bytes", c.outputBytes}}}};
        char sfcbText[64] = "not available", ratioText[32] = "-";
        if (noSfcb.empty()) {
            SfcbFigures s = measureSfcb(count, dir, kRounds);
            if (s.ok) {
                row["sfcb"] = {{"per_instance_us", s.perInstanceUs},
                               {"per_instance_kb", s.perInstanceKb},
                               {"provider_peak_rss_kb", s.providerPeakKb}};
                row["sfcb_to_cimbroker_time"] = s.perInstanceUs / c.perInstanceUs;
                snprintf(sfcbText, sizeof sfcbText, "%8.1f  %8.2f", s.perInstanceUs, s.perInstanceKb);
                snprintf(ratioText, sizeof ratioText, "%.2f", s.perInstanceUs / c.perInstanceUs);
            } else {
                fprintf(stderr, "cim_bench: sfcb failed: %s\n", s.error.c_str());
                snprintf(sfcbText, sizeof sfcbText, "failed");
                rc = 1;
            }
        }
        printf("%10ld | %8.1f  %8.2f%8s | %-26s | %s\n", count, c.perInstanceUs, c.perInstanceKb, "", sfcbText,
               ratioText);
        fflush(stdout);
        rows.push_back(row);
    }
    if (!noSfcb.empty())
        printf("sfcb: %s\n", noSfcb.c_str());
    nlohmann::json j = {{"rounds", kRounds}, {"results", rows}};
    std::ofstream(dir + "/result.json") << j.dump(2) << "\n";
    return rc;
}
