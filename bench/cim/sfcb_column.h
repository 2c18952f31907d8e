// The sfcb column of the CIM benchmark: one request to a private sfcbd whose
// test provider serves COUNT elements, through CIM-XML with wbemcli.
#ifndef CIM_BENCH_SFCB_COLUMN_H
#define CIM_BENCH_SFCB_COLUMN_H

#include <functional>
#include <string>
#include <vector>

struct SfcbRun {
    bool ok = false;
    std::string error;
    double seconds = 0;      // the request, the provider's loading included
    long providerPeakKb = 0; // the provider process's peak resident memory after it
};

// Why sfcb cannot be measured here; empty when it can.
std::string sfcbUnavailable();
// Starts sfcbd under WORKDIR, then enumerates the elements (ENUMERATE) or
// gets one of them, and stops it.
SfcbRun runSfcbOnce(long count, bool enumerate, const std::string &workdir);

// The CPU sfcb spends serving one enumeration of a provider's class and of
// a class of its own repository holding the same instances.
struct SfcbCpuSetup {
    std::string workdir;
    std::vector<std::string> mofs, regs, providerDirs, env;
    std::string providerLibrary; // a name the provider's process has mapped
    std::string providerClass, repositoryClass;
    int rounds = 30;
    // Then, when set: CHANGEDATA runs, a call of WORKERMETHOD on WORKERPATH
    // (a pass) is sent, and an enumeration of the provider's class while it
    // runs.
    std::function<void()> changeData;
    std::string workerPath, workerMethod;
};
struct SfcbCpuRun {
    bool ok = false;
    std::string error;
    long instances = 0;
    // CPU seconds of one enumeration: the serving process alone, and all
    // of sfcb's processes.
    double providerCpu = 0, repositoryCpu = 0, providerTotalCpu = 0, repositoryTotalCpu = 0;
    // The pass after CHANGEDATA and the enumeration sent during it: whether
    // each was answered, its seconds, the instances the enumeration got.
    bool passOk = false, duringOk = false;
    double passSeconds = 0, duringSeconds = 0;
    long duringInstances = 0;
};
// Starts sfcbd under SETUP.workdir, enumerates each class once to load its
// provider, then SETUP.rounds times, and stops it.
SfcbCpuRun runSfcbCpu(const SfcbCpuSetup &setup);

#endif
