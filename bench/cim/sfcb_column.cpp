#include "sfcb_column.h"

#include "sfcbd.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

// The pid of the process of BROKER that has LIBRARY mapped; -1 if none.
pid_t processWith(const vtest::Sfcbd &broker, const std::string &library)
{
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
    while (std::getline(in, line))
        if (line.compare(0, field.size(), field) == 0)
            return atol(line.c_str() + field.size());
    return 0;
}

double seconds(const vtest::Sfcbd &broker, const std::vector<std::string> &args, bool *ok)
{
    auto start = std::chrono::steady_clock::now();
    vtest::WbemRun r = broker.wbemcli(args, 600000);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (r.rc != 0)
        *ok = false;
    return s;
}

} // namespace

std::string sfcbUnavailable()
{
    return vtest::Sfcbd::unavailable();
}

namespace {

SfcbFigures measure(long count, const std::string &workdir, int rounds)
{
    SfcbFigures f;
    std::string root = workdir + "/sfcb-" + std::to_string(count);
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
        f.error = broker.error();
        return f;
    }
    const std::string one = "VRQTEST_Element.CreationClassName=\"VRQTEST_Element\",Id=\"E1\"";
    bool ok = true;
    seconds(broker, {"gi", broker.url(one)}, &ok); // loads the provider and builds its tree
    pid_t provider = processWith(broker, "libVRQTestAProvider");
    double get = 1e9, enumerate = 1e9;
    for (int i = 0; i < rounds && ok; i++) {
        get = std::min(get, seconds(broker, {"gi", broker.url(one)}, &ok));
        enumerate = std::min(enumerate, seconds(broker, {"ei", broker.url("VRQTEST_Element")}, &ok));
    }
    if (!ok || provider <= 0) {
        f.error = !ok ? "wbemcli failed; see " + root : "no provider process found";
        return f;
    }
    f.providerPeakKb = statusKb(provider, "VmHWM:");
    f.perInstanceUs = (enumerate - get) / static_cast<double>(count) * 1e6;
    f.ok = true;
    return f;
}

} // namespace

SfcbFigures measureSfcb(long count, const std::string &workdir, int rounds)
{
    static SfcbFigures single = measure(1, workdir, 1);
    if (!single.ok)
        return single;
    SfcbFigures f = measure(count, workdir, rounds);
    if (f.ok && count > 1)
        f.perInstanceKb = static_cast<double>(f.providerPeakKb - single.providerPeakKb) / static_cast<double>(count - 1);
    return f;
}
