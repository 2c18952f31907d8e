// The collector process "vesk-dc": runs the hypervisor commands whose output
// the MIB modules and the health-log recorder read, on per-kind timers, and
// leaves the output in /tmp data files with a done file beside each kind.
// A reader uses a kind only while its done file exists and deletes it (with
// the data) to ask for the next round.
#ifndef VESK_COLLECTOR_H
#define VESK_COLLECTOR_H

#include <string>
#include <vector>

// Data and done files.
#define VESK_USB1_FILE "/tmp/vesk-usb1.txt"
#define VESK_USBD_DONE "/tmp/veskusbd.done"
#define VESK_USB3_FILE "/tmp/vesk-usb3.txt"
#define VESK_USB_DONE "/tmp/veskusb.done"
#define VESK_USBDEVNAME_FILE "/tmp/vesk-usbdevname.txt"
#define VESK_USAGE_FILE "/tmp/vesk-bbUsg.txt"
#define VESK_USAGE_DONE "/tmp/veskbb.done"
#define VESK_MEM_FILE "/tmp/vesk-mem.txt"
#define VESK_MEM_LOCK "/tmp/ztkhomem"
#define VESK_VSW_FILE "/tmp/vesk-vsw.txt"
#define VESK_IP_FILE "/tmp/vesk-ip.txt"
#define VESK_IPV4_FILE "/tmp/vesk-ipv4.txt"
#define VESK_IPV6_FILE "/tmp/vesk-ipv6.txt"
#define VESK_ROUTE_FILE "/tmp/vesk-route.txt"
#define VESK_NICLIST_FILE "/tmp/vesk-nic-list.txt"
#define VESK_NIC_DONE "/tmp/vesknic.done"
#define VESK_FC_FILE "/tmp/vesk-fc.txt"
#define VESK_FC_DONE "/tmp/veskfc.done"
#define VESK_SAS_FILE "/tmp/vesk-sas.txt"
#define VESK_SAS2_FILE "/tmp/vesk-sas2.txt"
#define VESK_SAS_DONE "/tmp/vesksas.done"
#define VESK_SATA_DEV_FILE "/tmp/vesk-sata-dev.txt"
#define VESK_IDE_DONE "/tmp/veskide.done"
#define VESK_ENT_FILE "/tmp/vesk-ent.txt"
#define VESK_ENT_DONE "/tmp/veskent.done"
#define VESK_FSYS_FILE "/tmp/vesk-fsys.txt"
#define VESK_FSYS_DONE "/tmp/veskfsys.done"
#define VESK_SWRUN_FILE "/tmp/vesk-swrun.txt"
#define VESK_SWRUN_DONE "/tmp/veskztksw.done"
#define VESK_HRSWRUN_FILE "/tmp/vesk-hrswrun.txt"
#define VESK_HRSWRUN_DONE "/tmp/veskhrsw.done"
#define VESK_DISTRO_FILE "/tmp/vesk-distro.txt"
#define VESK_DISTRO_DONE "/tmp/veskdist.done"
#define VESK_BBSTATIC_REQ "/tmp/bbstatic"
#define VESK_BBSTATIC_DONE "/tmp/vesk.done"
#define VESK_BBFILE1 "/tmp/bbFile1.txt"
#define VESK_BBFILE2 "/tmp/bbFile2.txt"
#define VESK_WA_FILE1 "/opt/vesk/esxi60U0.txt"
#define VESK_WA_FILE2 "/opt/vesk/esxi60U02.txt"

// The same files under the names their producers and readers use.
constexpr const char *usbfile1 = VESK_USB1_FILE;
constexpr const char *usbfile3 = VESK_USB3_FILE;
constexpr const char *USBdone = VESK_USB_DONE;
constexpr const char *NICdone = VESK_NIC_DONE;
constexpr const char *fcFile = VESK_FC_FILE;
constexpr const char *FCdone = VESK_FC_DONE;
constexpr const char *sasFile = VESK_SAS_FILE;
constexpr const char *sas2File = VESK_SAS2_FILE;
constexpr const char *SASdone = VESK_SAS_DONE;
constexpr const char *sataDevFile = VESK_SATA_DEV_FILE;
constexpr const char *IDEdone = VESK_IDE_DONE;

// 1 on hypervisor 6.0 Update 0 (the work-around is on).
extern int ESXi60U0WA;

// Work of other subsystems that the collector runs, set by the program at
// start-up (unset hooks are skipped).
struct vesk_collector_hooks {
    void (*get_ide_data)(int esxi60u0wa);  // SATA disk data producer
    void (*bb_get_driver_data)(void);      // recorder static data
    void (*bb_get_service_data)(void);
    // The network library's log (LOG_ERR lines of the collector); unset: syslog.
    void (*lib_log)(int priority, const char *text);
};
void vesk_set_collector_hooks(const vesk_collector_hooks *hooks);

// What the agent programs' collectors differ in, set by the entry point
// before the collector forks: the driver whose adapter lines go to the SAS
// adapter file ("mpt"; veskd "lsi_mr3"), and a second copy of the IPv4 list
// (none; veskd "/opt/vesk/ipv4.txt", dreltd's host address).
struct vesk_collector_variant {
    const char *sas_adapter_driver;
    const char *ipv4_copy;
};
void vesk_set_collector_variant(const vesk_collector_variant *variant);

int vesk_collector_daemon(void);
void vesk_get_data(void);
void vesk_clear_data(const char *module);
void get_esxi60_update_version(void);

void get_usb_dev(void);
void read_usb_log(void);
void get_usage(void);
void get_nic_info(void);
void get_fc_data(void);
void get_sas_data(void);
void get_ent_data(void);
void get_hfsys_data(void);
void get_hcswrun_data(void);
void get_hhswrun_data(void);
void get_hdist_data(void);
void bb_get_static_data(void);

// ---- Usage sample ----------------------------------------------------------

enum { VESK_USAGE_MAX_CPUS = 1024 };

struct vesk_usage_sample {
    int load1, load5, load15;     // hundredths
    int total_mb, free_mb, kernel_mb, nonkernel_mb, console_mb, krsvd_mb, kursvd_mb;
    int ncpus;                    // CPU count found in the header
    int ncores;                   // core count (0 when no core columns)
    int cpu_used[VESK_USAGE_MAX_CPUS];
    int cpu_util[VESK_USAGE_MAX_CPUS];
    int core_util[VESK_USAGE_MAX_CPUS];
};

// Parses one batch sample of esxtop (comma-separated fields; the first field
// that begins with a line feed starts the value line).
void vesk_parse_esxtop(const std::string &text, vesk_usage_sample *out);
// A decimal text ("37.5", "1.25", "3") as hundredths, rounded.
int vesk_hundredths(const char *text);
// The usage block appended to the usage file.
std::string vesk_usage_block(const vesk_usage_sample &s, int cartels, int worlds);

// Deletes the entries of /tmp (under the root) whose names match one of the
// shell PATTERNS ("vesk*.txt"); the form of "rm -f /tmp/vesk*.txt".
void vesk_remove_tmp_files(const char *const *patterns, size_t n);

// True when WORD names a device under /vmfs/devices/ with safe characters only.
bool vesk_valid_device_path(const char *word);

#endif
