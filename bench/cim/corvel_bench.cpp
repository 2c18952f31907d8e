// The array-controller provider at 100 and 1,000 drives through cimbroker:
// the time of one PerformWork pass and of a full enumeration of the tree,
// the broker's peak memory, and the growth exponent from 100 to 1,000
// drives (log10 of the time ratio; 1 is linear). Runs per size: a base run
// (load and one get), the base with PASSES ticks, and the base with a full
// enumeration of every class; the fastest of ROUNDS each, the base
// subtracted. The figures go to stdout and to <build>/bench/cim/work/corvel.json.
#include "broker_run.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using json = nlohmann::json;

namespace {

const int kPasses = 50;
const int kRounds = 3;
const char *const kClasses[] = {"VRQ_CVArraySystem",
                                "VRQ_CVArrayController",
                                "VRQ_CVDiskDrive",
                                "VRQ_CVStorageSpecificCollection",
                                "VRQ_CVComputerSystemArraySystem",
                                "VRQ_CVArraySystemArrayController",
                                "VRQ_CVArraySystemDiskDrive",
                                "VRQ_CVStorageGroupHostedCollection",
                                "VRQ_CVStorageSpecificCollectionArraySystem",
                                // Connectivity, driver identity and the views.
                                "VRQ_CVISASPort",
                                "VRQ_CVISASSCSIProtocolEndpoint",
                                "VRQ_CVTSASPort",
                                "VRQ_CVTSASSCSIProtocolEndpoint",
                                "VRQ_CVSoftwareIdentityDriver",
                                "VRQ_CVArraySystemISASPort",
                                "VRQ_CVArraySystemISASSCSIProtocolEndpoint",
                                "VRQ_CVISASPortISASSCSIProtocolEndpoint",
                                "VRQ_CVArraySystemTSASPort",
                                "VRQ_CVArraySystemTSASSCSIProtocolEndpoint",
                                "VRQ_CVTSASPortTSASSCSIProtocolEndpoint",
                                "VRQ_CVDiskDriveTSASSCSIProtocolEndpoint",
                                "VRQ_CVInstalledSoftwareIdentityDriver",
                                "VRQ_CVElementSoftwareIdentityDriver",
                                "root/cimv2:ORVC_CVController",
                                "root/cimv2:ORVC_CVControllerFirmware",
                                "root/cimv2:ORVC_CVStorageVolume",
                                "root/cimv2:ORVC_CVStorageExtent",
                                // Storage model.
                                "VRQ_CVStorageVolume",
                                "VRQ_CVStorageExtent",
                                "VRQ_CVStorageSetting",
                                "VRQ_CVPrimordialPool",
                                "VRQ_CVStoragePool",
                                "VRQ_CVStorageCapabilities",
                                "VRQ_CVStorageRedundancySet",
                                "VRQ_CVMediaAccessStatData",
                                "VRQ_CVArraySystemStorageExtent",
                                "VRQ_CVDiskDriveStorageExtent",
                                "VRQ_CVStoragePoolStorageExtent",
                                "VRQ_CVStorageExtentStorageVolume",
                                "VRQ_CVStoragePoolStorageVolume",
                                "VRQ_CVSpareExtentStorageRedundancySet",
                                "VRQ_CVStorageRedundancySetStorageExtent",
                                "VRQ_CVDiskDriveMediaAccessStatData"};

// One controller with DRIVES drives in boxes of 25 bays; a logical drive per
// ten drives, the tenth its spare; every fifth drive with counters.
json fixture(int drives)
{
    json disks = json::array(), logical = json::array();
    for (int k = 0; k < drives; k++) {
        int box = k / 25 + 1, bay = k % 25 + 1;
        disks.push_back({{"SerialNumber", "BENCH" + std::to_string(k)},
                         {"Model", "MB2000GCWDA"},
                         {"EnclosureBoxNumber", box},
                         {"Bay", bay},
                         {"DiskID", k},
                         {"Status", 1},
                         {"Configuration", k % 10 == 9 ? 3 : 2},
                         {"TotalPowerOnHours", k},
                         {"BlockSize", 512},
                         {"TotalBlocks", 1000000},
                         {"RemainingBlocks", 1000},
                         {"Paths", {{{"Port", "1I"}, {"EnclosureBoxNumber", box}, {"Bay", bay}}}}});
        if (k % 5 == 0)
            disks.back()["DiskStats"] = std::vector<int>(23, k);
        if (k % 10 == 9) {
            json members = json::array();
            for (int m = k - 9; m <= k; m++)
                members.push_back("BENCH" + std::to_string(m));
            logical.push_back({{"SerialNumber", "LBENCH" + std::to_string(k / 10)},
                               {"LogicalVolumeNumber", k / 10},
                               {"LogicalVolumeType", 1},
                               {"Status", 2},
                               {"Tolerance", 5},
                               {"AtLeastOneSpareAvailable", true},
                               {"Members", members}});
        }
    }
    return {{"controllers",
             {{{"id", "bench"},
               {"data",
                {{"ControllerSerialNumber", "PBENCH"}, {"ControllerOperationalStatus", 1}, {"Ports", {"1I"}}}},
               {"physicalDisks", disks},
               {"logicalDisks", logical}}}}};
}

struct Figures {
    double pass = 0, enumerate = 0;
    long rssKb = 0;
};

Figures measureDrives(const std::string &dir, int drives)
{
    mkdir((dir + "/sim").c_str(), 0755);
    mkdir((dir + "/sim/corvel").c_str(), 0755);
    std::ofstream(dir + "/sim/corvel/controllers.json") << fixture(drives).dump();
    const std::string prologue = "load VRQCorvel \"" BENCH_CORVEL_LIB
                                 "\" VRQ_CV* root/cimv2:ORVC_CV* VRQ_AutoStartCorvel\n"
                                 "load VRQTestB \"" BENCH_LIB_B "\" VRQ_ComputerSystem\n"
                                 "autostart VRQ_AutoStartCorvel\n"
                                 "get VRQ_CVArraySystem.CreationClassName=\"VRQ_CVArraySystem\",Name=\"PBENCH\"\n";
    std::string ticks, enumerate;
    for (int k = 0; k < kPasses; k++)
        ticks += "tick\n";
    for (const char *c : kClasses)
        enumerate += std::string("enum ") + c + "\n";
    const std::vector<std::string> env = {"VESK_ROOT=" + dir,       "VRQ_LOGFILE=" + dir + "/vrq.log",
                                          "VRQ_LOGLEVEL=error",     "VRQ_SETTINGS_FILE=" + dir + "/settings.conf",
                                          "VRQ_HOSTNAME=benchhost", "PATH=/usr/bin:/bin"};
    // One broker run of the prologue and MORE.
    auto run = [&](const std::string &more) {
        std::ofstream(dir + "/script.txt") << prologue << more;
        return measure(BENCH_CIMBROKER, {"-o", dir + "/out.jsonl", dir + "/script.txt"}, env);
    };
    double base = 1e9, passes = 1e9, full = 1e9;
    Figures f;
    for (int r = 0; r < kRounds; r++) {
        Sample b = run(""), t = run(ticks), e = run(enumerate);
        if (b.status != 0 || t.status != 0 || e.status != 0) {
            fprintf(stderr, "corvel_bench: cimbroker failed (%d, %d, %d); see %s\n", b.status, t.status, e.status,
                    dir.c_str());
            return Figures();
        }
        base = std::min(base, b.seconds);
        passes = std::min(passes, t.seconds);
        full = std::min(full, e.seconds);
        f.rssKb = std::max({f.rssKb, t.maxRssKb, e.maxRssKb});
    }
    f.pass = std::max(passes - base, 0.0) / kPasses;
    f.enumerate = std::max(full - base, 0.0);
    return f;
}

// One PerformWork pass with change detection and indications on, while 1 %
// of the drives (at least one) fail and recover by turns: the broker runs a
// script from a pipe, the fixture is replaced before each pass and the pass
// is timed from its command to the echo that follows it. The median of
// kChangePasses passes, in seconds; 0 when the broker failed.
const int kChangePasses = 21;

double changingPass(const std::string &dir, int drives)
{
    mkdir((dir + "/sim").c_str(), 0755);
    mkdir((dir + "/sim/corvel").c_str(), 0755);
    json quiet = fixture(drives), failing = quiet;
    for (int k = 0; k < drives; k += 100)
        failing["controllers"][0]["physicalDisks"][k]["Status"] = 3;
    const std::string path = dir + "/sim/corvel/controllers.json";
    auto put = [&](const json &doc) {
        std::ofstream(path + ".new") << doc.dump();
        return rename((path + ".new").c_str(), path.c_str()) == 0;
    };
    put(quiet);
    const std::string script = dir + "/script.fifo";
    unlink(script.c_str());
    int out[2];
    if (mkfifo(script.c_str(), 0600) != 0 || pipe(out) != 0)
        return 0;
    const std::vector<std::string> env = {"VESK_ROOT=" + dir,       "VRQ_LOGFILE=" + dir + "/vrq.log",
                                          "VRQ_LOGLEVEL=error",     "VRQ_SETTINGS_FILE=" + dir + "/settings.conf",
                                          "VRQ_HOSTNAME=benchhost", "PATH=/usr/bin:/bin"};
    const std::vector<std::string> args = {BENCH_CIMBROKER, "--indications", dir + "/indications.jsonl", script};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        std::vector<char *> argv, envp;
        for (const auto &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        for (const auto &e : env)
            envp.push_back(const_cast<char *>(e.c_str()));
        envp.push_back(nullptr);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(out[1]);
    int fifo = open(script.c_str(), O_WRONLY);
    FILE *answers = fdopen(out[0], "r");
    // Sends TEXT and an echo of MARK, and reads up to the echo.
    auto exchange = [&](const std::string &text, const std::string &mark) {
        std::string all = text + "echo " + mark + "\n";
        if (write(fifo, all.data(), all.size()) != static_cast<ssize_t>(all.size()))
            return false;
        char line[65536];
        while (fgets(line, sizeof line, answers))
            if (strstr(line, ("\"" + mark + "\"").c_str()))
                return true;
        return false;
    };
    std::vector<double> times;
    bool ok = fifo >= 0 && answers &&
              exchange("load VRQCorvel \"" BENCH_CORVEL_LIB "\" VRQ_CV* VRQ_Corvel* VRQ_AutoStartCorvel\n"
                       "load VRQTestB \"" BENCH_LIB_B "\" VRQ_ComputerSystem\n"
                       "autostart VRQ_AutoStartCorvel\nsubscribe VRQCorvel\ntick\n",
                       "ready");
    for (int k = 0; ok && k < kChangePasses; k++) {
        ok = put(k % 2 == 0 ? failing : quiet);
        auto t0 = std::chrono::steady_clock::now();
        ok = ok && exchange("tick\n", "pass" + std::to_string(k));
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    if (fifo >= 0)
        close(fifo);
    if (answers)
        fclose(answers);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!ok || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "corvel_bench: the changing passes failed; see %s\n", dir.c_str());
        return 0;
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main()
{
    std::string dir = BENCH_WORKDIR;
    mkdir(dir.c_str(), 0755);
    dir += "/corvel";
    mkdir(dir.c_str(), 0755);
    Figures small = measureDrives(dir, 100), large = measureDrives(dir, 1000);
    double smallChanging = changingPass(dir, 100), largeChanging = changingPass(dir, 1000);
    if (small.pass <= 0 || large.pass <= 0 || small.enumerate <= 0 || large.enumerate <= 0 || smallChanging <= 0 ||
        largeChanging <= 0) {
        fprintf(stderr, "corvel_bench: no usable figures\n");
        return 1;
    }
    auto exponent = [](double a, double b) { return std::log10(b / a); };
    json j = {{"drives_100",
               {{"pass_ms", small.pass * 1e3},
                {"changing_pass_ms", smallChanging * 1e3},
                {"enumerate_ms", small.enumerate * 1e3},
                {"peak_rss_kb", small.rssKb}}},
              {"drives_1000",
               {{"pass_ms", large.pass * 1e3},
                {"changing_pass_ms", largeChanging * 1e3},
                {"enumerate_ms", large.enumerate * 1e3},
                {"peak_rss_kb", large.rssKb}}},
              {"pass_exponent", exponent(small.pass, large.pass)},
              {"changing_pass_exponent", exponent(smallChanging, largeChanging)},
              {"enumerate_exponent", exponent(small.enumerate, large.enumerate)}};
    std::string text = j.dump(2);
    printf("%s\n", text.c_str());
    std::ofstream(std::string(BENCH_WORKDIR) + "/corvel.json") << text << "\n";
    return 0;
}
