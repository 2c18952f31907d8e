#include "sfcb_column.h"

#include "sfcbd.h"

#include <chrono>
#include <sstream>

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
    auto start = std::chrono::steady_clock::now();
    vtest::WbemRun w = broker.wbemcli({enumerate ? "ei" : "gi", broker.url(target)}, 600000);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    pid_t provider = processWith(broker, "libVRQTestAProvider");
    r.providerPeakKb = provider > 0 ? statusKb(provider, "VmHWM:") : 0;
    if (w.rc != 0 || provider <= 0) {
        r.error = w.rc != 0 ? "wbemcli failed: " + w.err : "no provider process found";
        return r;
    }
    r.ok = true;
    return r;
}
