// Enumerates COUNT (default 10,000) instances of the test provider through
// cimbroker. Two broker runs with the same tree: one that only loads the
// provider and asks for one instance, one that also enumerates every
// instance; the difference divided by COUNT is the time per instance. The
// peak resident memory is the enumerating broker's. The figures go to
// stdout and to <build>/bench/cim/work/result.json.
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
        Sample b = runBroker(dir, "get VRQTEST_Element.CreationClassName=\"VRQTEST_Element\",Id=\"E1\"\n", count);
        Sample f = runBroker(dir, "enum VRQTEST_Element\n", count);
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
