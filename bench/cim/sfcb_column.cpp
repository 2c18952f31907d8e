/*
 * Runs a private sfcbd broker, sends it requests with wbemcli and reads what they cost from /proc.
 * Both run functions clear their own tree, start the broker and let a first request load the
 * provider, because a provider's process is found by the library it has mapped. One then reports
 * the wall time and peak memory of that first request. The other takes the difference of CPU
 * readings around repeated enumerations. The broker is a local of each run, so /proc is read
 * before the function returns.
 */
#include "sfcb_column.h"

#include "sfcbd.h"

#include <chrono>
#include <unistd.h>
#include <sstream>
#include <thread>

namespace {

// The pid of the process of BROKER that has LIBRARY mapped; -1 if none.
pid_t processWith(const vtest::Sfcbd &broker, const std::string &library)
{
    // The name is searched as a substring of the whole maps text, so a file name without its
    // suffix is enough; the first match in children() order wins.
    for (pid_t pid : broker.children())
        if (vtest::read_file("/proc/" + std::to_string(pid) + "/maps").find(library) != std::string::npos)
            return pid;
    return -1;
}

// A "VmHWM:"-style field of /proc/PID/status, in kB.
long statusKb(pid_t pid, const std::string &field)
{
    std::istringstream in(vtest::read_file("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    // FIELD has to carry its colon, since atol starts right behind it: "VmHWM:   5120 kB" gives
    // 5120, the blanks skipped and the unit ignored.
    while (std::getline(in, line))
        if (line.compare(0, field.size(), field) == 0)
            return atol(line.c_str() + field.size());
    return 0;
}

// CPU seconds of PID so far, user and system, its ended threads included.
double cpuSeconds(pid_t pid)
{
    const std::string stat = vtest::read_file("/proc/" + std::to_string(pid) + "/stat");
    // The fields after the command name, which ends with the last ')'.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return 0;
    // Skips ") ", so the first word read is the state, field 3.
    std::istringstream in(stat.substr(close + 2));
    std::string field;
    double ticks = 0;
    // utime and stime are fields 14 and 15; the text after ')' starts at 3.
    for (int k = 3; k <= 15 && in >> field; k++)
        if (k >= 14)
            ticks += atof(field.c_str());
    // At 100 ticks per second, 250 ticks are 2.5 seconds.
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// CPU seconds so far of the processes of BROKER that have LIBRARY mapped.
double cpuSecondsWith(const vtest::Sfcbd &broker, const std::string &library)
{
    // Only processes alive at this moment count, so a difference of two readings holds as long as
    // the same processes live through both.
    double total = 0;
    for (pid_t pid : broker.children())
        if (vtest::read_file("/proc/" + std::to_string(pid) + "/maps").find(library) != std::string::npos)
            total += cpuSeconds(pid);
    return total;
}

// The broker's own process plus its children, under the same limit: a child that starts and ends
// between two readings appears in neither, as the fields for waited-for children are not read.
double groupCpuSeconds(const vtest::Sfcbd &broker)
{
    double total = cpuSeconds(broker.pid());
    for (pid_t pid : broker.children())
        total += cpuSeconds(pid);
    return total;
}

} // namespace

std::string sfcbUnavailable()
{
    return vtest::Sfcbd::unavailable();
}

SfcbRun runSfcbOnce(long count, bool enumerate, const std::string &workdir)
{
    SfcbRun r;
    std::string root = workdir + "/sfcb";
    vtest::remove_tree(root);
    vtest::SfcbOptions o;
    o.mofs = {BENCH_MOFDIR "/VRQTestB.mof", BENCH_MOFDIR "/VRQTestA.mof"};
    o.regs = {BENCH_MOFDIR "/VRQTestA.reg"};
    o.providerDirs = {BENCH_PROVIDER_DIR};
    o.env = {"VESK_ROOT=" + root,
             "VRQ_LOGFILE=" + root + "/vrq.log",
             "VRQ_LOGLEVEL=error",
             "VRQ_SETTINGS_FILE=" + root + "/settings.conf",
             "VRQ_DATASTOREDIR=" + root + "/store",
             "VRQ_HOSTNAME=benchhost",
             "VRQ_TESTELEMENTCOUNT=" + std::to_string(count)};
    vtest::Sfcbd broker;
    if (!broker.start(root + "/broker", o)) {
        r.error = broker.error();
        return r;
    }
    std::string target = enumerate ? "VRQTEST_Element" : "VRQTEST_Element.CreationClassName=\"VRQTEST_Element\",Id=\"E1\"";
    // Taken after start() has returned, so the broker's start-up is not in the time.
    auto start = std::chrono::steady_clock::now();
    vtest::WbemRun w = broker.wbemcli({enumerate ? "ei" : "gi", broker.url(target)}, 600000);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Looked up only now because the request is what loads the provider; VmHWM is a high-water
    // mark, so a reading after the answer still holds the peak.
    pid_t provider = processWith(broker, "libVRQTestAProvider");
    r.providerPeakKb = provider > 0 ? statusKb(provider, "VmHWM:") : 0;
    if (w.rc != 0 || provider <= 0) {
        r.error = w.rc != 0 ? "wbemcli failed: " + w.err : "no provider process found";
        return r;
    }
    r.ok = true;
    return r;
}

SfcbCpuRun runSfcbCpu(const SfcbCpuSetup &setup)
{
    SfcbCpuRun r;
    std::string root = setup.workdir + "/sfcbcpu";
    vtest::remove_tree(root);
    vtest::SfcbOptions o;
    o.mofs = setup.mofs;
    o.regs = setup.regs;
    o.providerDirs = setup.providerDirs;
    o.env = setup.env;
    vtest::Sfcbd broker;
    if (!broker.start(root + "/broker", o)) {
        r.error = broker.error();
        return r;
    }
    // One enumeration of CLS: its instance count, -1 when it failed.
    auto enumerate = [&](const std::string &cls) -> long {
        vtest::WbemRun w = broker.wbemcli({"ei", "-nl", broker.url(cls)}, 600000);
        if (w.rc != 0) {
            r.error = "ei " + cls + ": " + w.err;
            return -1;
        }
        return static_cast<long>(vtest::wbem::parseInstances(w.out).size());
    };
    // Declared in this order, so the provider's class is asked first; both providers are loaded
    // before any CPU reading.
    const long provided = enumerate(setup.providerClass), stored = enumerate(setup.repositoryClass);
    // Both sides must return the same nonzero count, or the two costs would be for answers of
    // different size.
    if (provided <= 0 || provided != stored) {
        if (r.error.empty())
            r.error = "the provider served " + std::to_string(provided) + " instances, the repository " +
                      std::to_string(stored);
        return r;
    }
    pid_t provider = processWith(broker, setup.providerLibrary);
    pid_t repository = processWith(broker, "libsfcInternalProvider");
    // CPU is summed per process, so a process shared by both libraries would be charged to both
    // sides.
    if (provider <= 0 || repository <= 0 || provider == repository) {
        r.error = "no separate provider and repository processes";
        return r;
    }
    // CPU of ROUNDS enumerations of CLS: the serving processes, and the
    // processes of the group that outlive a request.
    auto measure = [&](const std::string &cls, const std::string &library, double &alone, double &total) {
        const double s0 = cpuSecondsWith(broker, library), g0 = groupCpuSeconds(broker);
        for (int k = 0; k < setup.rounds; k++)
            if (enumerate(cls) != provided)
                return false;
        // The mean per enumeration: 30 rounds that add 0.6 s give 0.02 s.
        alone = (cpuSecondsWith(broker, library) - s0) / setup.rounds;
        total = (groupCpuSeconds(broker) - g0) / setup.rounds;
        return true;
    };
    if (!measure(setup.providerClass, setup.providerLibrary, r.providerCpu, r.providerTotalCpu) ||
        !measure(setup.repositoryClass, "libsfcInternalProvider", r.repositoryCpu, r.repositoryTotalCpu))
        return r;
    r.instances = provided;
    if (setup.changeData) {
        setup.changeData();
        auto seconds = [](std::chrono::steady_clock::time_point t0) {
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        };
        const auto t0 = std::chrono::steady_clock::now();
        // The thread writes only passSeconds and passOk, this function only the during fields
        // until the join, so R needs no lock.
        std::thread pass([&] {
            vtest::WbemRun w = broker.wbemcli({"cm", "-nl", broker.url(setup.workerPath), setup.workerMethod}, 600000);
            r.passSeconds = seconds(t0);
            r.passOk = w.rc == 0;
        });
        // Sent once the pass has begun.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // A clock of its own keeps the 200 ms wait out: an answer 500 ms after t0 counts as about
        // 0.3 s.
        const auto t1 = std::chrono::steady_clock::now();
        vtest::WbemRun w = broker.wbemcli({"ei", "-nl", broker.url(setup.providerClass)}, 600000);
        r.duringSeconds = seconds(t1);
        r.duringOk = w.rc == 0;
        r.duringInstances = static_cast<long>(vtest::wbem::parseInstances(w.out).size());
        // The thread holds references to locals, so it must end before they do.
        pass.join();
    }
    // Set even if the pass or the enumeration during it failed; passOk and duringOk tell that.
    r.ok = true;
    return r;
}
