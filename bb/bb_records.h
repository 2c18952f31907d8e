// The recorder process and its record producers: the main loop with its
// hand-shakes with the collector, the shell-command helper, and the records of
// OS identity, boot, shutdown and usage; drivers, services and software; and
// volumes.
#ifndef BB_RECORDS_H
#define BB_RECORDS_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "bb_vmware.h"

// Files of the recorder (the collector's files are in collector.h).
#define BB_RESET_MARK "/tmp/bb"
#define BB_DEBUG_FILE "/tmp/hlx.debug"
#define BB_DEBUG_SWITCH "/tmp/hlx.text"
#define BB_BOOT_MARKER "/tmp/hlxboot.marker"
#define BB_DRIVER_FILE "/tmp/vesk-bbDrv.txt"
#define BB_SERVICE_FILE "/tmp/vesk-bbSvc.txt"

// ---- Shell-command helper and text helpers ----------------------------------

// Runs one command with its standard output in a new temporary file under
// /tmp (mkstemp, prefix "bb", suffix ".tmp") and gives that file open for
// reading. A text is a fixed command line run through the shell; an argument
// vector (for names and paths from outside) runs without one. The file goes
// when the helper does.
class SystemCommand {
public:
    explicit SystemCommand(const std::string &command);
    explicit SystemCommand(const std::vector<std::string> &argv);
    ~SystemCommand();
    SystemCommand(const SystemCommand &) = delete;
    SystemCommand &operator=(const SystemCommand &) = delete;
    FILE *file() const { return m_pFile; }

    std::string m_filename;
    FILE *m_pFile = nullptr;

private:
    // Makes the temporary file; its path without the root goes to *ABS.
    bool make_temp(std::string *abs);
    void open_output(int status);
};

std::string trim(std::string text);
// The modification time of NAME (the file itself, not a link's target) as
// `stat -c "%y"` prints it: "YYYY-MM-DD hh:mm:ss.nnnnnnnnn +zzzz", local time;
// "" when there is no such file.
std::string fileTimeStamp(const char *filename);
// Reads one line of at most LEN-1 characters; the rest of a longer line is
// skipped. False at the end of the file.
bool bb_read_line(FILE *f, char *buf, size_t len);

// ---- Recorder process -----------------------------------------------------------

extern time_t timeToPollHLXstatus;
extern int volInit;

void bb_wait(void);
int bb_log_static_data(void);
void bb_check_hlx_status(void);
// Polls once a second for ABS under the root, logging LINE (when given) at
// each look; false when the recorder is told to stop first.
bool bb_wait_file(const char *abs, const char *line);
// The support query and its verdict: true supported, false not. A failed
// exchange (-1) is no verdict: asked again after a pause, a bounded number of
// times.
bool bb_support_decision(void);

// ---- OS identity, boot and usage -------------------------------------------------

extern int CartelCount, WorldCount, loadAvg1, loadAvg5, loadAvg15;
extern int totalMBytes, freeMBytes, kernelMBytes, nonKernelMBytes, cosMBytes, krsvdMBytes, kursvdMBytes;
extern int totalCPUs, totalCores;
extern int cpuUsed[1024], cpuUtil[1024], coreUtil[1024];
extern time_t timeToRefresh;

int get_usage_data(void);
// Reads one usage sample from F into the figures (counts clamped to 0..1024).
void bb_read_usage(FILE *f);
// The figures the reset handler forgets.
void bb_clear_usage_figures(void);
int BB_LOG_OS_INFORMATION(void);
void BB_LOG_OS_BOOT(void);
void BB_LOG_OS_SHUTDOWN(void);
void BB_LOG_DYNAMIC(void);
void BB_LOG_OS_USAGE(void);
void BB_LOG_MEMORY_USAGE(void);
void BB_LOG_PROCESSOR_USAGE(void);
bool isFile(const std::string &path);
bool createFile(const std::string &path);

enum BB_VESK_OsType {
    BB_VESK_OsType_Windows = 0,
    BB_VESK_OsType_Netware = 1,
    BB_VESK_OsType_Linux = 2,
    BB_VESK_OsType_FreeBSD = 3,
    BB_VESK_OsType_Solaris = 4,
    BB_VESK_OsType_VMware = 5,
    BB_VESK_OsType_Other = 254
};
enum BB_VESK_OsVendor {
    BB_VESK_OsVendor_Microsoft = 0,
    BB_VESK_OsVendor_Novell = 1,
    BB_VESK_OsVendor_RedHat = 2,
    BB_VESK_OsVendor_SUSE = 3,
    BB_VESK_OsVendor_Debian = 4,
    BB_VESK_OsVendor_VMware = 5,
    BB_VESK_OsVendor_FreeBSD = 6,
    BB_VESK_OsVendor_Oracle = 7,
    BB_VESK_OsVendor_Sun = 7,
    BB_VESK_OsVendor_Other = 254
};

// Binary parts of the records (packed, little-endian).
#pragma pack(push, 1)
struct BB_VESK_OsInfoData { // code 3
    uint8_t Type;           // BB_VESK_OsType
    uint8_t Vendor;         // BB_VESK_OsVendor
    uint16_t Bits;
    uint16_t Version[4];    // major, minor, build, 0
    uint16_t ServicePack;
};
struct BB_VESK_OsUsageData { // code 11
    uint32_t ProcessCount;
    uint32_t ThreadCount;
    uint32_t LoadAverage[3]; // 1, 5, 15 minutes, times 100
};
struct BB_VESK_MemoryUsageData { // code 12, MB
    uint64_t PhysicalSize;
    uint64_t PhysicalFree;
    uint64_t KernelSize;
    uint64_t NonKernelSize;
};
struct BB_VESK_ProcessorUsageData { // code 13, one per processor
    uint32_t PCPU_Used;
    uint32_t PCPU_Util;
};
struct BB_VESK_SoftwareData { // codes 5, 6, 7
    uint16_t Flags;           // BB_VESK_SoftwareFlags
};
struct BB_VESK_OSVolume { // code 21
    uint16_t Index;
    uint64_t MaxCapacity;
};
struct BB_VESK_Volume_Utilization { // code 22
    uint8_t Utilization;
    char VolumeIdentifier[64]; // NUL-filled
};
#pragma pack(pop)
typedef BB_VESK_SoftwareData BB_VESK_DriverData;
typedef BB_VESK_SoftwareData BB_VESK_ServiceData;

static_assert(sizeof(BB_VESK_OsInfoData) == 14, "OS information payload");
BB_AT(BB_VESK_OsInfoData, Vendor, 1);
BB_AT(BB_VESK_OsInfoData, Bits, 2);
BB_AT(BB_VESK_OsInfoData, Version, 4);
BB_AT(BB_VESK_OsInfoData, ServicePack, 12);
static_assert(sizeof(BB_VESK_OsUsageData) == 20, "OS usage payload");
BB_AT(BB_VESK_OsUsageData, ThreadCount, 4);
BB_AT(BB_VESK_OsUsageData, LoadAverage, 8);
static_assert(sizeof(BB_VESK_MemoryUsageData) == 32, "memory usage payload");
BB_AT(BB_VESK_MemoryUsageData, PhysicalFree, 8);
BB_AT(BB_VESK_MemoryUsageData, KernelSize, 16);
BB_AT(BB_VESK_MemoryUsageData, NonKernelSize, 24);
static_assert(sizeof(BB_VESK_ProcessorUsageData) == 8, "processor usage element");
BB_AT(BB_VESK_ProcessorUsageData, PCPU_Util, 4);
static_assert(sizeof(BB_VESK_DriverData) == 2, "flags payload");
static_assert(sizeof(BB_VESK_OSVolume) == 10, "volume information payload");
BB_AT(BB_VESK_OSVolume, MaxCapacity, 2);
static_assert(sizeof(BB_VESK_Volume_Utilization) == 65, "volume usage payload");
BB_AT(BB_VESK_Volume_Utilization, VolumeIdentifier, 1);

enum { BB_MEMUSAGE_SIZE = sizeof(BB_VESK_MemoryUsageData) };
void bb_memory_payload(uint8_t out[BB_MEMUSAGE_SIZE]);

// ---- Drivers, services and software ----------------------------------------------

enum BB_VESK_SoftwareFlags {
    BB_VESK_Software_First = 1,
    BB_VESK_Software_Last = 2,
    BB_VESK_Software_Install = 4,
    BB_VESK_Software_Uninstall = 8,
    BB_VESK_Software_Orva = 256,
    BB_VESK_Software_OsServicePack = 512,
    BB_VESK_Software_OsHotFix = 1024
};

struct SERVICE_ITEM {
    std::string Name, File, Version, Timestamp, Vendor;
};
struct SOFTWARE_ITEM {
    std::string Vendor, Program, Version, Timestamp;
};

void BB_GET_DRIVER_DATA(void);
void BB_GET_SERVICE_DATA(void);
int BB_LOG_DRIVER(void);
int BB_LOG_SERVICE(void);
int BB_LOG_SOFTWARE(void);

// Flags of record I of a list of N: First on the first, Last on the last.
unsigned bb_list_flags(size_t i, size_t n);
// Splits a driver line into at most six fields (the first ends at '|', the
// others at '|', CR or LF), each at most 511 characters. Returns the count.
int bb_split_driver_line(const char *line, std::string fields[6]);
// Name, file and timestamp ("date time") of a service line.
bool bb_parse_service_line(const char *line, std::string *name, std::string *file, std::string *timestamp);
// "Orva" for the system's own programs, else "VMware".
const char *bb_service_vendor(const std::string &name);

// ---- Volumes ---------------------------------------------------------------------

struct osvoltbl {
    osvoltbl *prev, *next;
    uint16_t Index;
    uint64_t MaxCapacity;
    char VolumeIdentifier[64];
    char VolumeName[64];
    char CapacityUnit[16];
    uint8_t Utilization;
};
extern osvoltbl *pVolumes;
extern int volCount;

void bb_get_volumes(void);
void BB_GET_OS_VOLUME_DATA(void);
int BB_LOG_VOL_INFORMATION(void);
void BB_LOG_VOL_USAGE(void);
void bb_free_volume_table(void);

// Column starts of the listing's heading ("Volume", "UUID", "Mounted",
// "Size", "Free"; 0 when missing).
struct bb_vol_columns {
    size_t volume, uuid, mounted, size, free;
};
bb_vol_columns bb_volume_columns(const char *heading);
// One listing line into an entry (name, identifier, capacity and unit).
void bb_parse_volume_line(const char *line, const bb_vol_columns &c, osvoltbl *entry);
// Use percentage and identifier of a "df -u" line.
void bb_parse_df_line(const char *line, int *utilization, std::string *identifier);

#endif
