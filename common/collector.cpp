/*
 * Runs hypervisor commands in a forked child and leaves their output in files, with done files as
 * the handshake towards the readers. vesk_collector_daemon forks, and the child stays in
 * vesk_get_data, which wakes about once a second, walks a table of kinds and lets at most one due
 * kind produce. A done file is made after the data it stands for, and its kind then waits until
 * that file is gone. The hooks, the variant and the work-around flag are plain globals, so the
 * hooks and the variant must be set before the fork for the child to see them.
 */
#include "collector.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "vesk_globals.h"
#include "vesk_util.h"

// Worked out by get_esxi60_update_version at the start of the loop and in a full vesk_clear_data;
// the USB and SAS producers and the sas and sata checks depend on it.
int ESXi60U0WA = 0;

namespace {

vesk_collector_hooks hooks = {nullptr, nullptr, nullptr, nullptr};

// Maps a path written from "/" to its place under the root. Direct system calls,
// vesk_open_nofollow, vesk_read_file and vesk_write_file_atomic get the mapped path, but
// vesk_cmd_to_file and vesk_argv_to_file get the bare one as output name. Keep to this when adding
// a call, or the path is mapped twice or not at all.
std::string P(const char *abs)
{
    return vesk_path(abs);
}

bool exists(const char *abs)
{
    struct stat st;
    // lstat does not follow links, so a dangling symbolic link counts as existing too.
    return lstat(P(abs).c_str(), &st) == 0;
}

void remove_file(const char *abs)
{
    unlink(P(abs).c_str());
}

void lib_log(int priority, const char *text)
{
    if (hooks.lib_log)
        hooks.lib_log(priority, text);
    else
        vesk_log_record(vesk_syslog_ident(), LOG_PID, LOG_USER, priority, text);
}

// Creates a done file ("a+": an existing one is left as it is).
void make_done(const char *abs, bool through_syslog = false)
{
    int fd = vesk_open_nofollow(P(abs).c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd >= 0) {
        close(fd);
        return;
    }
    char msg[512];
    if (through_syslog) {
        vesk_syslog("vesk: Failed to create donefile %s.\n", abs);
    } else {
        snprintf(msg, sizeof msg, "Failed to create donefile %s.\n", abs);
        lib_log(LOG_ERR, msg);
    }
}

void run_to(const char *cmd, const char *abs, bool append = false)
{
    vesk_cmd_to_file(cmd, abs, append);
}

// The output of CMD as the whole new content of ABS: written beside it and
// renamed over it, so that a reader never meets it half written (the NIC
// model reads these files whether or not the collector is rewriting them).
// True when the command succeeded (exit status 0) and its output is in place.
// With ONLY_ON_SUCCESS a failed command's output does not replace the file.
bool run_to_whole(const char *cmd, const char *abs, bool only_on_success = false)
{
    // The scratch name lies in the same directory, so rename stays within one file system and
    // replaces the target in one step.
    std::string part = std::string(abs) + ".part";
    int rc = vesk_cmd_to_file(cmd, part.c_str(), false);
    // A negative result always drops the new output. A non-zero exit status drops it only with
    // ONLY_ON_SUCCESS; otherwise the output goes in place and the method still returns false.
    if (rc < 0 || (rc != 0 && only_on_success) || rename(P(part.c_str()).c_str(), P(abs).c_str()) != 0) {
        unlink(P(part.c_str()).c_str());
        return false;
    }
    return rc == 0;
}

// First line of a file under the root ("" when absent or empty).
bool first_line(const char *abs, std::string *line)
{
    // False means that the file could not be opened, and *line then keeps its old value. An empty
    // file gives true and "". The line keeps its line feed and is cut at 1023 characters.
    FILE *f = fopen(P(abs).c_str(), "r");
    if (!f)
        return false;
    char buf[1024];
    line->clear();
    if (fgets(buf, sizeof buf, f))
        *line = buf;
    fclose(f);
    return true;
}

} // namespace

// Copies the struct, so the caller's may go away afterwards; null clears all hooks.
void vesk_set_collector_hooks(const vesk_collector_hooks *h)
{
    if (h)
        hooks = *h;
    else
        hooks = vesk_collector_hooks{nullptr, nullptr, nullptr, nullptr};
}

// ---- Work-around and clean-up ----------------------------------------------

void get_esxi60_update_version(void)
{
    // Cleared first, so each early return below leaves the work-around off.
    ESXi60U0WA = 0;
    run_to("localcli system version get | grep Version:", VESK_WA_FILE1);
    std::string line;
    if (!first_line(VESK_WA_FILE1, &line)) {
        vesk_syslog("vesk: Failed to open file %s.\n", VESK_WA_FILE1);
        return;
    }
    if (line.find("6.0") == std::string::npos)
        return;
    run_to("localcli system version get | grep Update", VESK_WA_FILE2);
    if (!first_line(VESK_WA_FILE2, &line)) {
        vesk_syslog("vesk: Failed to open file %s.\n", VESK_WA_FILE2);
        return;
    }
    if (line.empty())
        return;
    // An empty line, when grep found no "Update", has already returned with the flag off. "
    // Update: 3" reads 3 and leaves it off; "   Update: 0" turns it on, and so does a line that
    // does not parse, because sscanf then does not return 1.
    int update = -1;
    if (sscanf(line.c_str(), "   Update: %d", &update) != 1 || update == 0)
        ESXi60U0WA = 1;
}

void vesk_remove_tmp_files(const char *const *patterns, size_t n)
{
    std::string dir = P("/tmp");
    DIR *d = opendir(dir.c_str());
    if (!d)
        return;
    struct dirent *de;
    while ((de = readdir(d))) {
        for (size_t i = 0; i < n; i++) {
            // FNM_PERIOD makes a leading dot match only a literal dot, as in the shell, so "*"
            // does not take hidden files.
            if (fnmatch(patterns[i], de->d_name, FNM_PERIOD) == 0) {
                // Relative to the open directory; with flag 0 a subdirectory is not removed. The
                // break keeps a name that matches two patterns from being unlinked twice.
                unlinkat(dirfd(d), de->d_name, 0);
                break;
            }
        }
    }
    closedir(d);
}

void vesk_clear_data(const char *module)
{
    if (!module)
        return;
    if (!strstr(module, "all")) {
        // One file of /tmp by name; never a path.
        if (!module[0] || strchr(module, '/') || strcmp(module, ".") == 0 || strcmp(module, "..") == 0)
            return;
        char abs[128];
        // snprintf returns the length it wanted, so 128 or more means the name was cut, and a cut
        // name could be that of another file. With "/tmp/" taking 5 characters, the longest name
        // accepted is 122.
        if (snprintf(abs, sizeof abs, "/tmp/%s", module) >= (int)sizeof abs)
            return;
        remove_file(abs);
        return;
    }
    // The version files go first, so that the flag tested below comes from a fresh look at the
    // system and not from an old answer.
    remove_file(VESK_WA_FILE1);
    remove_file(VESK_WA_FILE2);
    get_esxi60_update_version();
    // With the work-around on, the text files must stay: get_sas_data does not write VESK_SAS_FILE
    // then, and sas_not_yet holds the kind back for as long as that file is missing.
    if (!ESXi60U0WA) {
        static const char *const txt[] = {"vesk*.txt"};
        vesk_remove_tmp_files(txt, 1);
    }
    // Only this system's files: done files, the recorder's request and
    // scratch files, and a stale memory lock that would block the collector.
    static const char *const rest[] = {"vesk*.done", "bbstatic", "bbFile1.txt", "bbFile2.txt", "ztkhomem"};
    vesk_remove_tmp_files(rest, sizeof rest / sizeof rest[0]);
}

// ---- Producers -------------------------------------------------------------

void get_usb_dev(void)
{
    if (!ESXi60U0WA)
        run_to("localcli storage core device list", VESK_USB1_FILE);
    make_done(VESK_USBD_DONE);
}

// Accepts a name such as "/vmfs/devices/disks/mpx.vmhba32:C0:T0:L0". Refused are null, the bare
// prefix, "//", any component that starts with "..", and any character outside letters, digits and
// "/._:-+". The word comes from a file in /tmp and becomes the input of dd, so loosening this
// widens what dd can be made to read.
bool vesk_valid_device_path(const char *word)
{
    static const char prefix[] = "/vmfs/devices/";
    if (!word || strncmp(word, prefix, sizeof prefix - 1) != 0 || strstr(word, "/..") || strstr(word, "//"))
        return false;
    if (!word[sizeof prefix - 1])
        return false;
    for (const char *p = word; *p; p++) {
        unsigned char c = (unsigned char)*p;
        if (!isalnum(c) && !strchr("/._:-+", c))
            return false;
    }
    return true;
}

void read_usb_log(void)
{
    std::string line;
    // Without the name file no done file is made, so the loop looks again after the usb interval.
    if (!first_line(VESK_USBDEVNAME_FILE, &line))
        return;
    // The width 255 in the format leaves room for the terminating null; change both together.
    char word[256] = "";
    if (sscanf(line.c_str(), "%255s", word) == 1 && word[0]) {
        if (vesk_valid_device_path(word)) {
            // dd of the first 64 KiB, run without a shell.
            vesk_argv_to_file({"dd", "if=" + vesk_path(word), "bs=512", "count=128"}, VESK_USB3_FILE, false);
        } else {
            vesk_syslog("vesk: refusing USB device name \"%s\" from %s.\n", word, VESK_USBDEVNAME_FILE);
        }
    }
    // Made for a refused or empty name as well, so the kind then waits for its reader instead of
    // trying the same name every minute.
    make_done(VESK_USB_DONE);
}

namespace {
// Only the two pointers are copied by the setter, not the text, so the strings must live as long
// as the collector. ipv4_copy may be null; sas_adapter_driver may not, as get_sas_data appends it
// to a command.
vesk_collector_variant collector_variant = {"mpt", nullptr};
} // namespace

void vesk_set_collector_variant(const vesk_collector_variant *variant)
{
    collector_variant = *variant;
}

void get_nic_info(void)
{
    // The results of these listings are ignored: a failed one does not hold back the done file.
    // Only the adapter list at the end decides that.
    run_to_whole("localcli network vswitch standard list", VESK_VSW_FILE);
    run_to_whole("localcli network ip interface list", VESK_IP_FILE);
    run_to_whole("localcli network ip interface ipv4 get", VESK_IPV4_FILE);
    if (collector_variant.ipv4_copy)
        run_to_whole("localcli network ip interface ipv4 get", collector_variant.ipv4_copy);
    run_to_whole("localcli network ip interface ipv6 address list", VESK_IPV6_FILE);
    if (isVMwareESXi_5 == 1)
        run_to_whole("esxcfg-route -l", VESK_ROUTE_FILE);
    else
        run_to_whole("localcli network ip route ipv4 list", VESK_ROUTE_FILE);
    // Without the adapter list the network data is not complete: no done file,
    // and the list of an earlier round stays as it was.
    if (!run_to_whole("localcli network nic list", VESK_NICLIST_FILE, true)) {
        vesk_syslog("vesk: the network adapter listing failed; %s not created.\n", VESK_NIC_DONE);
        return;
    }
    make_done(VESK_NIC_DONE);
}

void get_fc_data(void)
{
    // The exit status is not looked at, so the done file is made even when grep matches no line.
    run_to("localcli storage core adapter list | grep fc", VESK_FC_FILE);
    make_done(VESK_FC_DONE, true);
}

void get_sas_data(void)
{
    // With the work-around on, the path list is left alone, and whatever VESK_SAS_FILE already
    // holds stays in use.
    if (!ESXi60U0WA)
        run_to("localcli storage core path list", VESK_SAS_FILE);
    std::string adapters = std::string("localcli storage core adapter list | grep ") +
                           collector_variant.sas_adapter_driver;
    run_to(adapters.c_str(), VESK_SAS2_FILE);
    make_done(VESK_SAS_DONE);
}

void get_ent_data(void)
{
    // The first command starts the file afresh and the later ones append, so their order is the
    // order of the sections in the file.
    run_to("localcli --formatter=xml system snmp get", VESK_ENT_FILE);
    // Both files must exist for the stored text to be used; otherwise the script supplies this
    // section. The script's path is quoted because run_to hands its command to a shell and the
    // root is part of the path.
    if (exists("/tmp/entity.text") && exists("/store/ipv6test.txt"))
        vesk_argv_to_file({"cat", P("/store/ipv6test.txt")}, VESK_ENT_FILE, true);
    else
        run_to(("python " + vesk_shell_quote(P("/opt/vesk") + "/intf-mgmt.py")).c_str(), VESK_ENT_FILE, true);
    run_to("localcli system version get", VESK_ENT_FILE, true);
    make_done(VESK_ENT_DONE);
}

void get_hfsys_data(void)
{
    run_to("df", VESK_FSYS_FILE);
    make_done(VESK_FSYS_DONE);
}

void get_hcswrun_data(void)
{
    run_to("ps -cu", VESK_SWRUN_FILE);
    make_done(VESK_SWRUN_DONE);
}

// Runs the same command as get_hcswrun_data but keeps its own data and done file, so that the two
// readers can each ask for a new round without disturbing the other.
void get_hhswrun_data(void)
{
    run_to("ps -cu", VESK_HRSWRUN_FILE);
    make_done(VESK_HRSWRUN_DONE);
}

// Has no row in the loop's table, so it runs only when called directly.
void get_hdist_data(void)
{
    run_to("localcli system version get", VESK_DISTRO_FILE);
    run_to("uname -a", VESK_DISTRO_FILE, true);
    make_done(VESK_DISTRO_DONE);
}

void bb_get_static_data(void)
{
    if (hooks.bb_get_driver_data)
        hooks.bb_get_driver_data();
    if (hooks.bb_get_service_data)
        hooks.bb_get_service_data();
    // If the request stayed, the loop would produce again, unasked, once the done file is gone.
    remove_file(VESK_BBSTATIC_REQ);
    make_done(VESK_BBSTATIC_DONE, true);
}

// ---- Usage sample ----------------------------------------------------------

int vesk_hundredths(const char *text)
{
    if (!text)
        return 0;
    // Values may arrive in quotes: for "37.5" in quotes the opening one is skipped here and strtod
    // stops at the closing one, giving 3750.
    while (*text == '"' || *text == ' ')
        text++;
    char *end = nullptr;
    errno = 0;
    double v = strtod(text, &end);
    // strtod also accepts "nan" and "inf", which must not reach the conversion to int. Text
    // without a number gives 0.
    if (end == text || errno == ERANGE || !std::isfinite(v))
        return 0;
    // Rounding matters: 0.29 * 100 is slightly below 29 in binary floating point, and a plain cast
    // would give 28.
    double h = std::round(v * 100.0);
    // Checked before the cast, since converting a double outside the range of int is undefined.
    if (h > 2147483647.0 || h < -2147483648.0)
        return 0;
    return (int)h;
}

// The whole-number counterpart of vesk_hundredths: digits after a point are dropped ("12.7" gives
// 12), and text without a number or a value out of range gives 0. TEXT must not be null.
static int quoted_int(const char *text)
{
    while (*text == '"' || *text == ' ')
        text++;
    char *end;
    long v = strtol(text, &end, 10);
    if (end == text || v > 2147483647L || v < -2147483647L)
        return 0;
    return (int)v;
}

// Finds the wanted columns by name in the header, then picks the values by position. That works
// because header and value fields are both numbered from 1, each from the start of its own line.
void vesk_parse_esxtop(const std::string &text, vesk_usage_sample *s)
{
    // Whatever column is not found stays 0 in the result.
    memset(s, 0, sizeof *s);
    // Split into fields at commas.
    std::vector<std::string> fields;
    std::string cur;
    for (char c : text) {
        if (c == ',') {
            fields.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    fields.push_back(cur);

    // Stays at the end when there is no value line; the value loop then does nothing, though the
    // CPU count from the header is still set.
    size_t value_start = fields.size();
    for (size_t i = 0; i < fields.size(); i++) {
        if (!fields[i].empty() && (fields[i][0] == '\n' || (fields[i][0] == '\r' && fields[i].size() > 1 && fields[i][1] == '\n'))) {
            value_start = i;
            break;
        }
    }
    // Header columns, numbered from 1.
    long col_load1 = 0, col_load5 = 0, col_load15 = 0;
    long col_mem[7] = {0, 0, 0, 0, 0, 0, 0};
    // The leading backslash in "\Kernel MBytes" keeps that name from matching the "NonKernel
    // MBytes" column as well. The order must be that of mem_out below.
    static const char *const mem_names[7] = {"Machine MBytes",      "\\Memory\\Free MBytes",   "\\Kernel MBytes",
                                             "NonKernel MBytes",    "Console MBytes",        "Kernel Reserved MBytes",
                                             "Kernel Unreserved MBytes"};
    long P = 0, U = 0, N = 0, core_first = 0;
    for (size_t i = 0; i < value_start; i++) {
        long k = (long)i + 1;
        const std::string &f = fields[i];
        if (f.find("Cpu Load (1 Minute Avg)") != std::string::npos)
            col_load1 = k;
        if (f.find("Cpu Load (5 Minute Avg)") != std::string::npos)
            col_load5 = k;
        if (f.find("Cpu Load (15 Minute Avg)") != std::string::npos)
            col_load15 = k;
        // The first match wins for the CPU columns, as each group repeats its name; for load and
        // memory columns the last match wins. "% Util Time" does not match "% Core Util Time".
        if (!P && f.find("% Processor Time") != std::string::npos)
            P = k;
        if (!U && f.find("% Util Time") != std::string::npos) {
            U = k;
            // The CPU count is the distance between the two groups less one, so the column just
            // before U is not counted. With P = 10 and U = 15, N is 4: columns 10 to 13 go to
            // cpu_used, 14 is skipped, and 15 to 18 go to cpu_util.
            N = P ? k - 1 - P : 0;
            if (N < 0)
                N = 0;
        }
        if (!core_first && f.find("% Core Util Time") != std::string::npos)
            core_first = k;
        for (int m = 0; m < 7; m++)
            if (f.find(mem_names[m]) != std::string::npos)
                col_mem[m] = k;
    }
    // Cut to the array size; the value loop has the matching bound on each index, so further CPUs
    // are dropped.
    s->ncpus = N > (long)VESK_USAGE_MAX_CPUS ? (int)VESK_USAGE_MAX_CPUS : (int)N;
    // Core columns are not counted separately: if there are any, the CPU count is used for them
    // too.
    s->ncores = core_first ? s->ncpus : 0;

    int *mem_out[7] = {&s->total_mb, &s->free_mb, &s->kernel_mb, &s->nonkernel_mb,
                       &s->console_mb, &s->krsvd_mb, &s->kursvd_mb};
    // Both forms end up in hundredths: "37.5" gives 3750 and "3" gives 300.
    auto cpu_value = [](const std::string &f) {
        return f.find('.') != std::string::npos ? vesk_hundredths(f.c_str()) : quoted_int(f.c_str()) * 100;
    };
    for (size_t i = value_start; i < fields.size(); i++) {
        long k = (long)(i - value_start) + 1;
        std::string f = fields[i];
        // The first value field still carries the line break that marked it.
        while (!f.empty() && (f[0] == '\n' || f[0] == '\r'))
            f.erase(0, 1);
        if (k == col_load1)
            s->load1 = vesk_hundredths(f.c_str());
        if (k == col_load5)
            s->load5 = vesk_hundredths(f.c_str());
        if (k == col_load15)
            s->load15 = vesk_hundredths(f.c_str());
        for (int m = 0; m < 7; m++)
            if (col_mem[m] && k == col_mem[m])
                *mem_out[m] = quoted_int(f.c_str());
        if (P && N > 0 && k >= P && k <= U - 2 && k - P < VESK_USAGE_MAX_CPUS)
            s->cpu_used[k - P] = cpu_value(f);
        if (U && N > 0 && k >= U && k <= U + N - 1 && k - U < VESK_USAGE_MAX_CPUS)
            s->cpu_util[k - U] = cpu_value(f);
        if (core_first && N > 0 && k >= core_first && k <= core_first + N - 1 && k - core_first < VESK_USAGE_MAX_CPUS)
            s->core_util[k - core_first] = cpu_value(f);
    }
}

// One "name value" pair per line, such as "cpuUsed0 3750", ended by CR LF. Each count line tells
// how many numbered lines follow it, so the "cpus" line appears twice, before cpuUsed and before
// cpuUtil; keep that order. With no cores, "cores 0" stands alone.
std::string vesk_usage_block(const vesk_usage_sample &s, int cartels, int worlds)
{
    std::string b;
    char line[64];
    auto add = [&](const char *name, int v) {
        snprintf(line, sizeof line, "%s %d\r\n", name, v);
        b += line;
    };
    auto add_i = [&](const char *name, int i, int v) {
        snprintf(line, sizeof line, "%s%d %d\r\n", name, i, v);
        b += line;
    };
    add("cartels", cartels);
    add("worlds", worlds);
    add("loadavg1", s.load1);
    add("loadavg5", s.load5);
    add("loadavg15", s.load15);
    add("totalMBytes", s.total_mb);
    add("freeMBytes", s.free_mb);
    add("kernelMBytes", s.kernel_mb);
    add("nonKernelMBytes", s.nonkernel_mb);
    add("cosMBytes", s.console_mb);
    add("krsvdMBytes", s.krsvd_mb);
    add("kursvdMBytes", s.kursvd_mb);
    add("cpus", s.ncpus);
    for (int i = 0; i < s.ncpus; i++)
        add_i("cpuUsed", i, s.cpu_used[i]);
    add("cpus", s.ncpus);
    for (int i = 0; i < s.ncpus; i++)
        add_i("cpuUtil", i, s.cpu_util[i]);
    add("cores", s.ncores);
    for (int i = 0; i < s.ncores; i++)
        add_i("coreUtil", i, s.core_util[i]);
    return b;
}

void get_usage(void)
{
    std::string cmd;
    if (isVMwareESXi_5 != 0)
        cmd = "esxtop -c " + vesk_shell_quote(P("/opt/vesk") + "/esxtoprc") + " -b -n 1";
    else
        cmd = "esxtop -c " + vesk_shell_quote(P("/usr/lib/ext/orva/orva-vesk/esxtoprc")) + " -b -n 1";
    vesk_cmd_to_file(cmd.c_str(), VESK_BBFILE1, false);
    std::string text;
    if (vesk_read_file(P(VESK_BBFILE1).c_str(), &text) != 0)
        return;
    // Static because the struct holds three arrays of 1024 ints, about 12 KB. The parser zeroes it
    // on each call, so nothing is left over from the round before.
    static vesk_usage_sample sample;
    vesk_parse_esxtop(text, &sample);
    remove_file(VESK_BBFILE1);

    if (isVMwareClassic) {
        run_to("ps -A | wc -l", VESK_BBFILE2);
    } else {
        // Two counts in one file: the first line becomes cartels, the appended second line worlds.
        // In the classic case there is one line only and worlds stays 0.
        run_to("ps -C | wc -l", VESK_BBFILE2);
        run_to("ps | wc -l", VESK_BBFILE2, true);
    }
    FILE *f = fopen(P(VESK_BBFILE2).c_str(), "r");
    if (!f)
        return;
    int cartels = 0, worlds = 0;
    char line[128];
    if (fgets(line, sizeof line, f))
        sscanf(line, "%d", &cartels);
    if (!isVMwareClassic && fgets(line, sizeof line, f))
        sscanf(line, "%d", &worlds);
    fclose(f);
    remove_file(VESK_BBFILE2);

    std::string block = vesk_usage_block(sample, cartels, worlds);
    // Appends, so the blocks pile up until the file is removed.
    int fd = vesk_open_nofollow(P(VESK_USAGE_FILE).c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0)
        return;
    ssize_t w = write(fd, block.data(), block.size());
    close(fd);
    // Without a complete block no done file is made, and the loop runs this kind again after its
    // interval.
    if (w != (ssize_t)block.size())
        return;
    // Made before the wait below, so a held memory lock does not keep the usage data from its
    // reader.
    make_done(VESK_USAGE_DONE);

    // The host memory group holds the lock while it reads the memory file.
    while (exists(VESK_MEM_LOCK) && vesk_running)
        vesk_sleep(1);
    char mem[128];
    int n = snprintf(mem, sizeof mem, "%d %d %d %d\r\n", sample.total_mb, sample.free_mb, sample.krsvd_mb,
                     sample.kursvd_mb);
    vesk_write_file_atomic(P(VESK_MEM_FILE).c_str(), mem, (size_t)n, 0644);
}

// ---- Collector loop --------------------------------------------------------

namespace {

// One row of the timer table. Times are in seconds; a kind is looked at once the clock reaches its
// next time.
struct Kind {
    const char *name;
    // From the start of one production, or from a look that found no request, to the next look.
    int interval;
    // The shorter wait used while not_yet still holds the kind back.
    int retry;
    // True while the kind must not be produced, normally because its done file is still there.
    bool (*not_yet)(void);
    void (*produce)(void);
    const char *request; // produced only while this request file exists (or always: null)
    int first;           // seconds from the start to the first look (0: at once)
    time_t next;
};

bool usb_not_yet() { return exists(VESK_USB_DONE); }
bool usage_not_yet() { return exists(VESK_USAGE_DONE); }
bool nic_not_yet() { return exists(VESK_NIC_DONE); }
bool fc_not_yet() { return exists(VESK_FC_DONE); }
// With the work-around on, the kind also waits until VESK_SAS_FILE exists, as get_sas_data will
// not create it; sata has the same rule for its device file.
bool sas_not_yet() { return exists(VESK_SAS_DONE) || (ESXi60U0WA && !exists(VESK_SAS_FILE)); }
bool sata_not_yet() { return exists(VESK_IDE_DONE) || (ESXi60U0WA && !exists(VESK_SATA_DEV_FILE)); }
bool ent_not_yet() { return exists(VESK_ENT_DONE); }
bool fsys_not_yet() { return exists(VESK_FSYS_DONE); }
bool swrun_not_yet() { return exists(VESK_SWRUN_DONE); }
bool hrsw_not_yet() { return exists(VESK_HRSWRUN_DONE); }
bool bb_not_yet() { return exists(VESK_BBSTATIC_DONE); }

void produce_sata()
{
    // Without the hook nothing is produced and no done file is made here; the kind just comes
    // round again.
    if (hooks.get_ide_data)
        hooks.get_ide_data(ESXi60U0WA);
}

} // namespace

void vesk_get_data(void)
{
    // Must come before the first production, which depends on the flag.
    get_esxi60_update_version();
    Kind kinds[] = {
        {"usb", 60, 10, usb_not_yet, read_usb_log, nullptr, 120, 0},
        {"usage", 60, 10, usage_not_yet, get_usage, nullptr, 0, 0},
        {"nic", 60, 5, nic_not_yet, get_nic_info, nullptr, 0, 0},
        {"fc", 120, 5, fc_not_yet, get_fc_data, nullptr, 0, 0},
        {"sas", 120, 5, sas_not_yet, get_sas_data, nullptr, 0, 0},
        {"sata", 60, 10, sata_not_yet, produce_sata, nullptr, 0, 0},
        {"ent", 120, 10, ent_not_yet, get_ent_data, nullptr, 0, 0},
        {"fsys", 120, 10, fsys_not_yet, get_hfsys_data, nullptr, 0, 0},
        {"swrun", 120, 10, swrun_not_yet, get_hcswrun_data, nullptr, 0, 0},
        {"hrswrun", 120, 10, hrsw_not_yet, get_hhswrun_data, nullptr, 0, 0},
        {"bbstatic", 60, 10, bb_not_yet, bb_get_static_data, VESK_BBSTATIC_REQ, 0, 0},
    };
    const time_t start = vesk_time(nullptr);
    // A next time of 0 is already past, so those kinds are due on the first tick.
    for (Kind &k : kinds)
        k.next = k.first ? start + k.first : 0;

    // These two run at once, without regard to done files or to the request file.
    get_usage();
    bb_get_static_data();

    // The scan of each tick starts after the kind that produced last, so a
    // kind that falls due is served within one round of the others even when
    // producing takes longer than their intervals (none is starved).
    const size_t count = sizeof kinds / sizeof kinds[0];
    size_t first = 0;
    while (vesk_running == 1) {
        vesk_sleep(1);
        // Looked at again after the sleep, so a stop during it starts no new production.
        if (vesk_running == 0)
            return;
        time_t now = vesk_time(nullptr);
        for (size_t i = 0; i < count; i++) {
            size_t at = (first + i) % count;
            Kind &k = kinds[at];
            if (now < k.next)
                continue;
            // Set before the checks below, so that a kind without a request is put off as well.
            // NOW was read before producing, so a slow production counts against its own interval.
            k.next = now + k.interval;
            if (k.request && !exists(k.request))
                continue; // no request: look again after the interval
            // A kind still waiting for its reader only re-arms its timer; it
            // does not use up the tick, so kinds later in the order cannot be
            // starved by several waiting ones.
            if (k.not_yet()) {
                k.next = now + k.retry;
                continue;
            }
            k.produce();
            // With 11 kinds, after "usb" at 0 the next scan starts at 1, and after "bbstatic" at
            // 10 it wraps to 0.
            first = (at + 1) % count;
            break;
        }
    }
}

// Returns only in the parent: 0 when the child was started or the program is already stopping, -1
// when fork failed.
int vesk_collector_daemon(void)
{
    if (vesk_running == 0)
        return 0;
    pid_t pid = fork();
    if (pid != 0)
        return pid > 0 ? 0 : -1;
    // A new session takes the child away from the parent's terminal and process group.
    setsid();
    vesk_get_data();
    // Not exit: the child must not run the parent's exit handlers or flush its copies of the
    // parent's stdio buffers.
    _exit(0);
}
