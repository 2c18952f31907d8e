// Enumerates the test provider's instances through a CIM broker at several
// sizes (default 1,000, 10,000 and 40,000) and reports, per size, the time
// and memory per instance. Each broker is one entry of the broker list;
// the report is a table with one column group per broker (and, for every
// broker after the first, its time ratio to the first), so a broker is
// added by adding an entry.
//
// cimbroker: two runs with the same tree, one that only loads the provider
// and asks for one instance, one that also enumerates every instance; the
// difference divided by the count is the time per instance (JSON output
// included), the difference of the two runs' peak resident memory divided
// by the count the memory per instance. Best of three rounds. The figures
// go to stdout and to <build>/bench/cim/work/result.json.
//
// sfcb (when built by scripts/sfcb-build.sh): the same two runs, each a
// private sfcbd answering one wbemcli request (CIM-XML); the memory is the
// provider process's peak resident memory (sfcb_column.h).
#include "sfcb_column.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

struct Sample {
    double seconds = 0;
    long maxRssKb = 0;
    int status = -1;
};

// The cost of one size on one broker.
struct Figure {
    double usPerInstance = 0;
    double kbPerInstance = 0;
    long peakRssKb = 0;
};

// Runs PROGRAM with ARGS and ENV, waits for it and measures it.
Sample measure(const std::string &program, std::vector<std::string> args, std::vector<std::string> env)
{
    std::vector<char *> argv{const_cast<char *>(program.c_str())};
    for (auto &a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    std::vector<char *> envp;
    for (auto &e : env)
        envp.push_back(&e[0]);
    envp.push_back(nullptr);
    Sample s;
    auto start = std::chrono::steady_clock::now();
    pid_t pid;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) {
        perror("posix_spawn");
        return s;
    }
    struct rusage ru;
    memset(&ru, 0, sizeof ru);
    if (wait4(pid, &s.status, 0, &ru) < 0)
        perror("wait4");
    s.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    s.maxRssKb = ru.ru_maxrss;
    return s;
}

// The difference between a run that enumerates COUNT instances and one that
// only loads, best of ROUNDS; RUN(count, enumerate) measures one run.
template <class Run>
bool figure(long count, int rounds, Run run, Figure *f)
{
    double base = 1e9, full = 1e9;
    long baseRss = 0, fullRss = 0;
    for (int i = 0; i < rounds; i++) {
        Sample b = run(count, false);
        Sample e = run(count, true);
        if (b.status != 0 || e.status != 0) {
            fprintf(stderr, "cim_bench: broker failed (%d, %d)\n", b.status, e.status);
            return false;
        }
        base = std::min(base, b.seconds);
        full = std::min(full, e.seconds);
        baseRss = std::max(baseRss, b.maxRssKb);
        fullRss = std::max(fullRss, e.maxRssKb);
    }
    f->usPerInstance = (full - base) / static_cast<double>(count) * 1e6;
    f->kbPerInstance = static_cast<double>(fullRss - baseRss) / static_cast<double>(count);
    f->peakRssKb = fullRss;
    return true;
}

Sample runCimbroker(long count, bool enumerate)
{
    const std::string dir = BENCH_WORKDIR;
    const std::string scriptFile = dir + "/script.txt", outFile = dir + "/out.jsonl";
    {
        std::ofstream s(scriptFile);
        s << "load VRQTestA \"" BENCH_LIB_A "\" VRQTEST_* VRQ_AutoStartTestA\n"
          << (enumerate ? "enum VRQTEST_Element\n"
                        : "get VRQTEST_Element.CreationClassName=\"VRQTEST_Element\",Id=\"E1\"\n");
    }
    return measure(BENCH_CIMBROKER, {"-o", outFile, scriptFile},
                   {"VESK_ROOT=" + dir, "VRQ_LOGFILE=" + dir + "/vrq.log", "VRQ_LOGLEVEL=error",
                    "VRQ_SETTINGS_FILE=" + dir + "/settings.conf", "VRQ_DATASTOREDIR=" + dir + "/store",
                    "VRQ_HOSTNAME=benchhost", "VRQ_TESTELEMENTCOUNT=" + std::to_string(count),
                    "PATH=/usr/bin:/bin"});
}

Sample runSfcb(long count, bool enumerate)
{
    SfcbRun r = runSfcbOnce(count, enumerate, BENCH_WORKDIR);
    if (!r.ok)
        fprintf(stderr, "cim_bench: sfcb: %s\n", r.error.c_str());
    Sample s;
    s.seconds = r.seconds;
    s.maxRssKb = r.providerPeakKb;
    s.status = r.ok ? 0 : 1;
    return s;
}

struct Broker {
    const char *name;
    Sample (*run)(long count, bool enumerate);
};

} // namespace

int main(int argc, char **argv)
{
    std::vector<long> counts;
    for (int i = 1; i < argc; i++) {
        long n = strtol(argv[i], nullptr, 10);
        if (n < 1 || n > 1000000) {
            fprintf(stderr, "usage: cim_bench [count 1..1000000]...\n");
            return 2;
        }
        counts.push_back(n);
    }
    if (counts.empty())
        counts = {1000, 10000, 40000};
    mkdir(BENCH_WORKDIR, 0755);
    const int rounds = 3;
    std::vector<Broker> brokers = {{"cimbroker", runCimbroker}};
    std::string noSfcb = sfcbUnavailable();
    if (noSfcb.empty())
        brokers.push_back({"sfcb", runSfcb});
    else
        fprintf(stderr, "cim_bench: no sfcb column: %s\n", noSfcb.c_str());

    std::vector<std::vector<Figure>> figures; // [count][broker]
    for (long n : counts) {
        figures.emplace_back();
        for (const Broker &b : brokers) {
            Figure f;
            if (!figure(n, rounds, b.run, &f)) {
                fprintf(stderr, "cim_bench: %s failed at %ld instances; see %s\n", b.name, n, BENCH_WORKDIR);
                return 1;
            }
            figures.back().push_back(f);
        }
    }

    nlohmann::ordered_json j = {{"rounds", rounds}, {"rows", nlohmann::ordered_json::array()}};
    printf("%10s", "instances");
    for (size_t b = 0; b < brokers.size(); b++) {
        printf(" | %-9s us/inst  KB/inst  peak MB", brokers[b].name);
        if (b > 0)
            printf("  time ratio");
    }
    printf("\n");
    for (size_t c = 0; c < counts.size(); c++) {
        nlohmann::ordered_json row = {{"instances", counts[c]}};
        printf("%10ld", counts[c]);
        for (size_t b = 0; b < brokers.size(); b++) {
            const Figure &f = figures[c][b];
            printf(" | %17.1f %8.2f %8.1f", f.usPerInstance, f.kbPerInstance, f.peakRssKb / 1024.0);
            nlohmann::ordered_json col = {{"per_instance_us", f.usPerInstance},
                                          {"per_instance_kb", f.kbPerInstance},
                                          {"peak_rss_kb", f.peakRssKb}};
            if (b > 0) {
                double ratio = f.usPerInstance / figures[c][0].usPerInstance;
                printf("  %10.2f", ratio);
                col["time_ratio_to_" + std::string(brokers[0].name)] = ratio;
            }
            row[brokers[b].name] = col;
        }
        printf("\n");
        j["rows"].push_back(row);
    }
    // Growth: per-instance time at the largest size against the smallest.
    for (size_t b = 0; b < brokers.size() && counts.size() > 1; b++) {
        double growth = figures.back()[b].usPerInstance / figures.front()[b].usPerInstance - 1;
        printf("%s: per-instance time at %ld instances %+.1f %% against %ld\n", brokers[b].name, counts.back(),
               growth * 100, counts.front());
        j["growth_" + std::string(brokers[b].name)] = growth;
    }
    std::ofstream(std::string(BENCH_WORKDIR) + "/result.json") << j.dump(2) << "\n";
    return 0;
}
