// OS identity, boot, shutdown and usage records.
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bb_records.h"
#include "bb_vesk.h"
#include "collector.h"
#include "libztkhost/distro.h"
#include "kelm_chan.h"
#include "vesk_globals.h"
#include "vesk_util.h"

int CartelCount = 0, WorldCount = 0, loadAvg1 = 0, loadAvg5 = 0, loadAvg15 = 0;
int totalMBytes = 0, freeMBytes = 0, kernelMBytes = 0, nonKernelMBytes = 0, cosMBytes = 0, krsvdMBytes = 0,
    kursvdMBytes = 0;
int totalCPUs = 0, totalCores = 0;
int cpuUsed[1024], cpuUtil[1024], coreUtil[1024];
time_t timeToRefresh = 0;

namespace {

const int kMaxCount = 1024;

enum { BB_VESK_OsType_VMware = 5, BB_VESK_OsVendor_VMware = 5 };

// The value of a "name value" line into *V; a line that does not read leaves
// *V as it is. False at the end of the file.
bool read_value(FILE *f, int *v)
{
    char line[1024];
    if (!bb_read_line(f, line, sizeof line))
        return false;
    int x;
    if (sscanf(line, "%*s %d", &x) == 1)
        *v = x;
    return true;
}

int clamp_count(int n)
{
    return n < 0 ? 0 : n > kMaxCount ? kMaxCount : n;
}

void put64(uint8_t *p, uint64_t v)
{
    kelm_put32(p, (uint32_t)v);
    kelm_put32(p + 4, (uint32_t)(v >> 32));
}

// A figure widened with its sign, as the payload's u64 carries it.
uint64_t widen(int v)
{
    return (uint64_t)(int64_t)v;
}

} // namespace

void bb_read_usage(FILE *f)
{
    int *head[] = {&CartelCount, &WorldCount,      &loadAvg1,  &loadAvg5,    &loadAvg15,
                   &totalMBytes, &freeMBytes,      &kernelMBytes, &nonKernelMBytes, &cosMBytes,
                   &krsvdMBytes, &kursvdMBytes,    &totalCPUs};
    for (int *v : head)
        if (!read_value(f, v))
            break;
    totalCPUs = clamp_count(totalCPUs);
    LOG("Total CPUs: %d\n", totalCPUs);
    int n = totalCPUs;
    for (int i = 0; i < n; i++)
        if (!read_value(f, &cpuUsed[i]))
            return;
    int skipped = 0;
    if (!read_value(f, &skipped))
        return;
    for (int i = 0; i < n; i++)
        if (!read_value(f, &cpuUtil[i]))
            return;
    if (!read_value(f, &totalCores))
        return;
    totalCores = clamp_count(totalCores);
    for (int i = 0; i < n && i < totalCores; i++)
        if (!read_value(f, &coreUtil[i]))
            return;
}

void bb_clear_usage_figures(void)
{
    loadAvg1 = loadAvg5 = loadAvg15 = 0;
    memset(cpuUtil, 0, sizeof cpuUtil);
    freeMBytes = totalMBytes = cosMBytes = nonKernelMBytes = kernelMBytes = 0;
    totalCores = 0;
    totalCPUs = 0;
    memset(coreUtil, 0, sizeof coreUtil);
}

int get_usage_data(void)
{
    if (!bb_wait_file(VESK_USAGE_DONE, nullptr))
        return 0;
    LOG("get_usage_data(): Found BBdone file!\n");
    std::string usage = vesk_path(VESK_USAGE_FILE);
    struct stat st;
    if (lstat(usage.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == 0) {
        int fd = open(usage.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        FILE *f = fd >= 0 ? fdopen(fd, "r") : nullptr;
        if (!f) {
            if (fd >= 0)
                close(fd);
            LOG("get_usage_data(): Failed opening file %s\n", VESK_USAGE_FILE);
            unlink(vesk_path(VESK_USAGE_DONE).c_str());
            return 1;
        }
        LOG("get_usage_data(): Successful opening bbUsageFile!\n");
        bb_read_usage(f);
        fclose(f);
        unlink(usage.c_str());
    }
    unlink(vesk_path(VESK_USAGE_DONE).c_str());
    LOG("get_usage_data()::Exit\n");
    return 0;
}

int BB_LOG_OS_INFORMATION(void)
{
    LOG("BB_LOG_OS_INFORMATION()::Enter\n");
    distro_id_t d;
    memset(&d, 0, sizeof d);
    getDistro(&d);
    uint8_t p[BB_OSINFO_SIZE] = {};
    p[0] = BB_VESK_OsType_VMware;
    p[1] = BB_VESK_OsVendor_VMware;
    kelm_put16(p + 2, 64);
    kelm_put16(p + 4, (uint16_t)d.Version);
    kelm_put16(p + 6, (uint16_t)d.SubVersion);
    kelm_put16(p + 8, (uint16_t)d.BuildNumber);
    kelm_put16(p + 10, 0);
    kelm_put16(p + 12, (uint16_t)d.ServicePack);
    d.Vendor[sizeof d.Vendor - 1] = 0;
    d.VersionString[sizeof d.VersionString - 1] = 0;
    const char *texts[] = {d.Vendor, d.VersionString, nullptr};
    bool ok = LogRecord(BB_CODE_VESK_OS_INFORMATION, p, sizeof p, texts);
    LOG("LogRecord for OS::%s", ok ? "success" : "failed");
    return ok ? 1 : 0;
}

bool isFile(const std::string &path)
{
    FILE *f = fopen(path.c_str(), "r");
    if (!f)
        return false;
    fclose(f);
    return true;
}

bool createFile(const std::string &path)
{
    int fd = vesk_open_nofollow(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd >= 0)
        close(fd);
    return isFile(path);
}

void BB_LOG_OS_BOOT(void)
{
    std::string marker = vesk_path(BB_BOOT_MARKER);
    if (isFile(marker))
        return;
    LogRecord(BB_CODE_VESK_OS_BOOT, nullptr, 0, nullptr);
    createFile(marker);
}

void BB_LOG_OS_SHUTDOWN(void)
{
    LogRecord(BB_CODE_VESK_OS_SHUTDOWN, nullptr, 0, nullptr);
}

namespace {

void os_usage_payload(uint8_t out[BB_OSUSAGE_SIZE])
{
    const int v[5] = {CartelCount, WorldCount, loadAvg1, loadAvg5, loadAvg15};
    for (int i = 0; i < 5; i++)
        kelm_put32(out + 4 * i, (uint32_t)v[i]);
}

// The per-processor array; empty with no processors.
std::vector<uint8_t> processor_usage_payload()
{
    int n = clamp_count(totalCPUs);
    std::vector<uint8_t> a((size_t)n * 8);
    for (int i = 0; i < n; i++) {
        kelm_put32(&a[(size_t)i * 8], (uint32_t)cpuUsed[i]);
        kelm_put32(&a[(size_t)i * 8 + 4], (uint32_t)cpuUtil[i]);
        LOG("-- PCPU %d Used  %d , %d\n", i, cpuUsed[i], i * 8);
        LOG("-- PCPU %d Util  %d , %d\n", i, cpuUtil[i], i * 8 + 4);
    }
    return a;
}

void log_processor_usage(const std::vector<uint8_t> &a)
{
    if (!a.empty())
        LogRecord(BB_CODE_VESK_PROCESSOR_USAGE, a.data(), (int)a.size(), nullptr);
}

} // namespace

void BB_LOG_DYNAMIC(void)
{
    if (vesk_time(nullptr) < timeToRefresh)
        return;
    get_usage_data();
    if (!vesk_running)
        return;
    // All three records come from one sample: a failed exchange on the way
    // runs the reset handler, which clears the figures.
    uint8_t os[BB_OSUSAGE_SIZE], mem[BB_MEMUSAGE_SIZE];
    os_usage_payload(os);
    bb_memory_payload(mem);
    std::vector<uint8_t> cpus = processor_usage_payload();
    LogRecord(BB_CODE_VESK_OS_USAGE, os, sizeof os, nullptr);
    LogRecord(BB_CODE_VESK_MEMORY_USAGE, mem, sizeof mem, nullptr);
    log_processor_usage(cpus);
    timeToRefresh = vesk_time(nullptr) + 60;
}

void BB_LOG_OS_USAGE(void)
{
    uint8_t p[BB_OSUSAGE_SIZE];
    os_usage_payload(p);
    LogRecord(BB_CODE_VESK_OS_USAGE, p, sizeof p, nullptr);
}

void bb_memory_payload(uint8_t out[BB_MEMUSAGE_SIZE])
{
    // Summed as 32-bit signed integers (wrapping), then widened with sign.
    int32_t physical = (int32_t)((uint32_t)kernelMBytes + (uint32_t)nonKernelMBytes + (uint32_t)cosMBytes);
    put64(out, widen(physical));
    put64(out + 8, widen(freeMBytes));
    put64(out + 16, widen(kernelMBytes));
    put64(out + 24, widen(nonKernelMBytes));
}

void BB_LOG_MEMORY_USAGE(void)
{
    uint8_t p[BB_MEMUSAGE_SIZE];
    bb_memory_payload(p);
    LogRecord(BB_CODE_VESK_MEMORY_USAGE, p, sizeof p, nullptr);
}

void BB_LOG_PROCESSOR_USAGE(void)
{
    log_processor_usage(processor_usage_payload());
}
