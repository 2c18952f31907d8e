// OS identity, boot, shutdown and usage records.
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bb_records.h"
#include "bb_vesk.h"
#include "collector.h"
#include "libztkhost/distro.h"
#include "vesk_globals.h"
#include "vesk_util.h"

// The latest usage sample: bb_read_usage fills these figures and the payload functions read them.
// A line missing from a sample leaves the older value in place.
int CartelCount = 0, WorldCount = 0, loadAvg1 = 0, loadAvg5 = 0, loadAvg15 = 0;
int totalMBytes = 0, freeMBytes = 0, kernelMBytes = 0, nonKernelMBytes = 0, cosMBytes = 0, krsvdMBytes = 0,
    kursvdMBytes = 0;
int totalCPUs = 0, totalCores = 0;
int cpuUsed[1024], cpuUtil[1024], coreUtil[1024];
time_t timeToRefresh = 0;

namespace {

// Must equal the length of the three arrays above; counts are clamped to it before they bound an
// index.
const int kMaxCount = 1024;

// The value of a "name value" line into *V; a line that does not read leaves
// *V as it is. False at the end of the file.
bool read_value(FILE *f, int *v)
{
    char line[1024];
    if (!bb_read_line(f, line, sizeof line))
        return false;
    int x;
    // A line "pcpu 17" stores 17. The name is not checked, so a value is known only by its line's
    // position.
    if (sscanf(line, "%*s %d", &x) == 1)
        *v = x;
    return true;
}

int clamp_count(int n)
{
    return n < 0 ? 0 : n > kMaxCount ? kMaxCount : n;
}

// A figure widened with its sign, as the payload's u64 carries it.
uint64_t widen(int v)
{
    // -1 becomes 0xFFFFFFFFFFFFFFFF, not 0x00000000FFFFFFFF.
    return (uint64_t)(int64_t)v;
}

} // namespace

// Lines come in a fixed order: 13 single values, one used figure per CPU, a line that is dropped,
// one util figure per CPU, the core count, the core figures. With 4 CPUs and 2 cores that is 13 +
// 4 + 1 + 4 + 1 + 2 = 25 lines. A file that ends early stops the reading.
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

// With totalCPUs at 0 the processor payload is empty, so the values left in cpuUsed are not sent.
void bb_clear_usage_figures(void)
{
    loadAvg1 = loadAvg5 = loadAvg15 = 0;
    memset(cpuUtil, 0, sizeof cpuUtil);
    freeMBytes = totalMBytes = cosMBytes = nonKernelMBytes = kernelMBytes = 0;
    totalCores = 0;
    totalCPUs = 0;
    memset(coreUtil, 0, sizeof coreUtil);
}

// Returns 1 only when an accepted file cannot be opened. 0 also covers a stop while waiting and a
// missing or refused file, so it does not prove that the figures are new.
int get_usage_data(void)
{
    if (!bb_wait_file(VESK_USAGE_DONE, nullptr))
        return 0;
    LOG("get_usage_data(): Found BBdone file!\n");
    std::string usage = vesk_path(VESK_USAGE_FILE);
    struct stat st;
    // Only a regular file owned by root is read; anything else leaves the figures unchanged, and
    // the marker is still removed. O_NOFOLLOW repeats the link test in case the name changes
    // between the two calls.
    if (lstat(usage.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == 0) {
        int fd = open(usage.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        FILE *f = fd >= 0 ? fdopen(fd, "r") : nullptr;
        if (!f) {
            // fdopen takes over the descriptor only on success, so here it must be closed by hand.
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
    BB_VESK_OsInfoData p = {};
    p.Type = BB_VESK_OsType_VMware;
    p.Vendor = BB_VESK_OsVendor_VMware;
    p.Bits = 64;
    p.Version[0] = (uint16_t)d.Version;
    p.Version[1] = (uint16_t)d.SubVersion;
    p.Version[2] = (uint16_t)d.BuildNumber;
    p.Version[3] = 0;
    p.ServicePack = (uint16_t)d.ServicePack;
    // The terminators are set by force, since both texts go on as C strings in a list ended by
    // nullptr.
    d.Vendor[sizeof d.Vendor - 1] = 0;
    d.VersionString[sizeof d.VersionString - 1] = 0;
    const char *texts[] = {d.Vendor, d.VersionString, nullptr};
    bool ok = LogRecord(BB_CODE_VESK_OS_INFORMATION, &p, sizeof p, texts);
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
    // The marker is made whatever LogRecord returns, so the boot record gets one try and later
    // starts skip it.
    LogRecord(BB_CODE_VESK_OS_BOOT, nullptr, 0, nullptr);
    createFile(marker);
}

void BB_LOG_OS_SHUTDOWN(void)
{
    LogRecord(BB_CODE_VESK_OS_SHUTDOWN, nullptr, 0, nullptr);
}

namespace {

BB_VESK_OsUsageData os_usage_payload()
{
    BB_VESK_OsUsageData p;
    p.ProcessCount = (uint32_t)CartelCount;
    p.ThreadCount = (uint32_t)WorldCount;
    p.LoadAverage[0] = (uint32_t)loadAvg1;
    p.LoadAverage[1] = (uint32_t)loadAvg5;
    p.LoadAverage[2] = (uint32_t)loadAvg15;
    return p;
}

// The per-processor array; empty with no processors.
std::vector<BB_VESK_ProcessorUsageData> processor_usage_payload()
{
    int n = clamp_count(totalCPUs);
    std::vector<BB_VESK_ProcessorUsageData> a((size_t)n);
    for (int i = 0; i < n; i++) {
        a[(size_t)i].PCPU_Used = (uint32_t)cpuUsed[i];
        a[(size_t)i].PCPU_Util = (uint32_t)cpuUtil[i];
        // Byte offsets of the two values in the array.
        int at = i * (int)sizeof a[0];
        // For i = 3 and 8-byte elements, Used is at 24 and Util at 28.
        LOG("-- PCPU %d Used  %d , %d\n", i, cpuUsed[i], at + (int)offsetof(BB_VESK_ProcessorUsageData, PCPU_Used));
        LOG("-- PCPU %d Util  %d , %d\n", i, cpuUtil[i], at + (int)offsetof(BB_VESK_ProcessorUsageData, PCPU_Util));
    }
    return a;
}

void log_processor_usage(const std::vector<BB_VESK_ProcessorUsageData> &a)
{
    if (!a.empty())
        LogRecord(BB_CODE_VESK_PROCESSOR_USAGE, a.data(), (int)(a.size() * sizeof a[0]), nullptr);
}

} // namespace

void BB_LOG_DYNAMIC(void)
{
    if (vesk_time(nullptr) < timeToRefresh)
        return;
    get_usage_data();
    // A stop during the wait brings no new sample, so nothing is logged.
    if (!vesk_running)
        return;
    // All three records come from one sample: a failed exchange on the way
    // runs the reset handler, which clears the figures.
    BB_VESK_OsUsageData os = os_usage_payload();
    uint8_t mem[BB_MEMUSAGE_SIZE];
    bb_memory_payload(mem);
    std::vector<BB_VESK_ProcessorUsageData> cpus = processor_usage_payload();
    LogRecord(BB_CODE_VESK_OS_USAGE, &os, sizeof os, nullptr);
    LogRecord(BB_CODE_VESK_MEMORY_USAGE, mem, sizeof mem, nullptr);
    log_processor_usage(cpus);
    // Counted from the end of the pass, so the time spent waiting and logging does not shorten the
    // pause.
    timeToRefresh = vesk_time(nullptr) + 60;
}

void BB_LOG_OS_USAGE(void)
{
    BB_VESK_OsUsageData p = os_usage_payload();
    LogRecord(BB_CODE_VESK_OS_USAGE, &p, sizeof p, nullptr);
}

// PhysicalSize is the sum of three parts, not totalMBytes: 400 + 15000 + 600 gives 16000.
void bb_memory_payload(uint8_t out[BB_MEMUSAGE_SIZE])
{
    // Summed as 32-bit signed integers (wrapping), then widened with sign.
    int32_t physical = (int32_t)((uint32_t)kernelMBytes + (uint32_t)nonKernelMBytes + (uint32_t)cosMBytes);
    BB_VESK_MemoryUsageData p;
    p.PhysicalSize = widen(physical);
    p.PhysicalFree = widen(freeMBytes);
    p.KernelSize = widen(kernelMBytes);
    p.NonKernelSize = widen(nonKernelMBytes);
    memcpy(out, &p, sizeof p);
}

void BB_LOG_MEMORY_USAGE(void)
{
    uint8_t p[BB_MEMUSAGE_SIZE];
    bb_memory_payload(p);
    LogRecord(BB_CODE_VESK_MEMORY_USAGE, p, sizeof p, nullptr);
}

// Uses the figures as they stand, without waiting for a sample; after bb_clear_usage_figures there
// are no processors and so no record.
void BB_LOG_PROCESSOR_USAGE(void)
{
    log_processor_usage(processor_usage_payload());
}
