// Driver, service and software records: the collector-side writers of the
// driver and service lists and the recorder-side readers.
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "bb_records.h"
#include "bb_vesk.h"
#include "collector.h"
#include "pci_vmw.h"
#include "swtable.h"
#include "vesk_globals.h"
#include "vesk_util.h"

namespace {

// Caps the names written to both lists, and the service paths whose time stamps are looked up; the
// File text of a service row is not cut to it.
const size_t kWordMax = 80;

// Removes ABS and creates it anew for appending; null when it cannot be made.
FILE *fresh_file(const char *abs)
{
    // The old file is unlinked first because O_EXCL makes the open fail if anything still exists
    // under that name. The caller gets an empty file created by this call, or null.
    std::string path = vesk_path(abs);
    unlink(path.c_str());
    int fd = vesk_open_nofollow(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_EXCL, 0644);
    if (fd < 0)
        return nullptr;
    // fdopen takes over the descriptor only when it succeeds; on failure the descriptor is still
    // ours and has to be closed here.
    FILE *f = fdopen(fd, "a");
    if (!f)
        close(fd);
    return f;
}

std::string cut(const std::string &s, size_t n)
{
    return s.size() > n ? s.substr(0, n) : s;
}

// The first blank-separated word of LINE ("" when none).
std::string first_word(const char *line)
{
    char w[1024];
    // A blank line makes sscanf return EOF rather than 0, so the test is for exactly 1. The width
    // 1023 leaves room for the NUL.
    if (sscanf(line, "%1023s", w) != 1)
        return "";
    return w;
}

using TextList = std::vector<std::string>;

// Logs one record of CODE per text list, First on the first and Last on the
// last (the flags are the binary part). True when at least one was accepted;
// WHAT names the list in the debug log.
bool log_list(int code, const std::vector<TextList> &lists, const char *what)
{
    // An empty LISTS sends nothing and leaves this false, so callers report an empty list the same
    // way as one whose records were all refused.
    bool logged = false;
    for (size_t i = 0; i < lists.size(); i++) {
        BB_VESK_SoftwareData p; // the layout of all three list codes
        p.Flags = (uint16_t)bb_list_flags(i, lists.size());
        // The pointers borrow the strings of lists[i], which stay unchanged until LogRecord
        // returns. An empty string still gives a non-null pointer and keeps its place, so later
        // texts do not shift; the null added at the end is what stops build_blob.
        std::vector<const char *> t;
        for (const std::string &s : lists[i])
            t.push_back(s.c_str());
        t.push_back(nullptr);
        if (LogRecord(code, &p, sizeof p, t.data()))
            logged = true;
    }
    LOG("LogRecord for %s::%s", what, logged ? "true" : "false");
    return logged;
}

// Reads and removes the list file ABS: its count line (*COUNTED false when it
// has none) and the lines after it. False when it cannot be opened.
bool take_list_file(const char *abs, bool *counted, int *count, std::vector<std::string> *lines)
{
    std::string path = vesk_path(abs);
    FILE *f = fopen(path.c_str(), "r");
    if (!f)
        return false;
    char buf[1024];
    *counted = bb_read_line(f, buf, sizeof buf);
    *count = *counted ? atoi(buf) : 0;
    // Without a count line nothing more is read. The count is not compared with the number of
    // lines, so callers must loop over LINES, not COUNT.
    while (*counted && bb_read_line(f, buf, sizeof buf))
        lines->push_back(buf);
    fclose(f);
    // Removal follows the reading, even for an empty file, so a list is taken once and a later
    // call finds a file only if the collector has written a new one.
    unlink(path.c_str());
    return true;
}

} // namespace

unsigned bb_list_flags(size_t i, size_t n)
{
    // With n = 3 the flags are First, none, Last; with n = 1 the single record gets both.
    // Comparing i + 1 with n avoids the unsigned wrap that n - 1 would have at n = 0.
    unsigned flags = 0;
    if (i == 0)
        flags |= BB_VESK_Software_First;
    if (i + 1 == n)
        flags |= BB_VESK_Software_Last;
    return flags;
}

// ---- Collector side --------------------------------------------------------

void BB_GET_DRIVER_DATA(void)
{
    FILE *out = fresh_file(BB_DRIVER_FILE);
    if (!out)
        return;
    // Names are gathered before anything is written because the count line comes first in the
    // file. The inner scope also ends the listing command before the per-module commands start.
    std::vector<std::string> names;
    {
        SystemCommand list(std::string("localcli system module list"));
        if (list.file()) {
            char line[1024];
            bool heading = true;
            while (bb_read_line(list.file(), line, sizeof line)) {
                if (heading) {
                    heading = false;
                    continue;
                }
                std::string w = first_word(line);
                if (!w.empty())
                    names.push_back(cut(w, kWordMax));
            }
        }
    }
    // This counts the modules listed, not the rows below: a module that reports no file gets no
    // row.
    fprintf(out, "%d\r\n", (int)names.size());

    PCIDevice *pci = nullptr;
    int npci = 0;
    bool have_pci = getPciDeviceInfo(&pci, &npci, 0) == 0;

    for (const std::string &name : names) {
        std::string file, version, timestamp, vendor, locations;
        {
            SystemCommand get(std::vector<std::string>{"localcli", "system", "module", "get", "-m", name});
            char line[1024];
            while (get.file() && bb_read_line(get.file(), line, sizeof line)) {
                std::string t = trim(line);
                if (t.compare(0, 12, "Module File:") == 0) {
                    file = t.substr(12);
                    timestamp = fileTimeStamp(file.c_str());
                } else if (t.find("Version:") != std::string::npos) {
                    version = t.substr(8);
                }
            }
        }
        // The software table supplies the vendor when it knows the module. strnlen bounds the copy
        // because the vendor array may be filled to its end without a NUL.
        sw_table row;
        vendor = get_sw_entry(name.c_str(), &row) ? std::string(row.vendor, strnlen(row.vendor, sizeof row.vendor))
                                                  : "VMware";
        // One driver can serve several devices, so every match is appended, separated by blanks.
        // Segment 0, bus 3, device 0, function 1 gives "0000:03:00:01".
        for (int i = 0; have_pci && i < npci; i++) {
            if (strncmp(pci[i].driverName, name.c_str(), sizeof pci[i].driverName) != 0)
                continue;
            char loc[32];
            snprintf(loc, sizeof loc, "%04x:%02x:%02x:%02x", pci[i].segmentNum, pci[i].busNum, pci[i].deviceNum,
                     pci[i].functionNum);
            locations += (locations.empty() ? "" : " ") + std::string(loc);
        }
        // The time stamp comes before the version in a row; BB_LOG_DRIVER swaps the two when it
        // builds the record.
        if (!file.empty())
            fprintf(out, "%s | %s | %s | %s | %s | %s\r\n", name.c_str(), file.c_str(), timestamp.c_str(),
                    version.c_str(), vendor.c_str(), locations.c_str());
    }
    // The device array belongs to this function. pci starts as null, so the call also holds when
    // no array was delivered.
    free(pci);
    fclose(out);
}

void BB_GET_SERVICE_DATA(void)
{
    LOG("BB_GET_SERVICE_DATA()::Enter\n");
    FILE *out = fresh_file(BB_SERVICE_FILE);
    if (!out) {
        LOG("BB_GET_SERVICE_DATA: dest file creation failed\n");
        return;
    }
    // The flavour of the host decides three things that must agree: the ps options, the number of
    // heading lines skipped, and the column that holds the name.
    const char *cmd = isVMwareClassic ? "ps -ea" : isVMwareESXi_5 == 4 ? "ps -Ccu" : "ps -C";
    SystemCommand ps{std::string(cmd)};
    if (!ps.file()) {
        LOG("BB_GET_SERVICE_DATA: system cmd failed\n");
        fclose(out);
        return;
    }
    std::vector<SERVICE_ITEM> items;
    char line[1024];
    int skip = isVMwareClassic ? 1 : 2;
    while (bb_read_line(ps.file(), line, sizeof line)) {
        if (skip > 0) {
            skip--;
            continue;
        }
        // Up to four words; a line with fewer has its command as its last
        // word and its name where the name column is, else in that word too.
        char w[4][1024];
        int n = sscanf(line, "%1023s %1023s %1023s %1023s", w[0], w[1], w[2], w[3]);
        if (n < 1)
            continue;
        // Only w[0] to w[n - 1] are filled, so both indexes must stay below n. Off classic, "20 20
        // sh /bin/sh" gives name "sh" and file "/bin/sh"; "20 20 init" gives "init" for both.
        int name_at = isVMwareClassic ? 3 : 2;
        SERVICE_ITEM it;
        it.Name = cut(w[name_at < n ? name_at : n - 1], kWordMax);
        it.File = w[n - 1];
        std::string command = w[n - 1];
        std::string timestamp;
        // A command with a slash is looked up as it stands. A bare one is tried in four
        // directories in order, and the first that yields a stamp wins; if none does, the stamp
        // stays empty.
        if (command.find('/') != std::string::npos) {
            timestamp = fileTimeStamp(cut(command, kWordMax).c_str());
        } else {
            for (const char *dir : {"/sbin/", "/bin/", "/etc/", "/etc/init.d/"}) {
                timestamp = fileTimeStamp(cut(dir + command, kWordMax).c_str());
                if (!timestamp.empty())
                    break;
            }
        }
        it.Timestamp = timestamp;
        items.push_back(it);
    }
    fprintf(out, "%d\r\n", (int)items.size());
    for (const SERVICE_ITEM &it : items)
        fprintf(out, "%s %s %s\r\n", it.Name.c_str(), it.File.c_str(), it.Timestamp.c_str());
    LOG("BB_GET_SERVICE_DATA()::Exit\n");
    fclose(out);
}

// ---- Recorder side ---------------------------------------------------------

int bb_split_driver_line(const char *line, std::string fields[6])
{
    // A longer field is cut to this length, but p still moves by the full length, so the next
    // field starts at the right bar.
    const size_t kFieldMax = 511;
    int n = 0;
    const char *p = line;
    while (n < 6 && *p) {
        // The line end stops every field but the first. Blanks around the bars are kept: "a | /b"
        // gives "a " and " /b" and returns 2.
        const char *stop = n == 0 ? "|" : "|\r\n";
        size_t len = strcspn(p, stop);
        fields[n++] = std::string(p, len < kFieldMax ? len : kFieldMax);
        p += len;
        if (*p != '|')
            break;
        p++;
    }
    // Clearing the rest keeps old text out when the caller reuses its array for a shorter line.
    for (int i = n; i < 6; i++)
        fields[i].clear();
    return n;
}

bool bb_parse_service_line(const char *line, std::string *name, std::string *file, std::string *timestamp)
{
    // The stamp is read as two words and joined by one blank. Each word holds at most 63
    // characters, so the result is at most 63 + 1 + 63 = 127. A row without a stamp gives a single
    // blank.
    char n[128] = "", f[256] = "", d[64] = "", t[64] = "";
    int got = sscanf(line, "%127s %255s %63s %63s", n, f, d, t);
    if (got < 1)
        return false;
    *name = n;
    *file = f;
    *timestamp = cut(std::string(d) + " " + t, 127);
    return true;
}

const char *bb_service_vendor(const std::string &name)
{
    // The marker may stand anywhere in the name, and case matters.
    for (const char *own : {"vrq", "dreltd", "veskd", "vesk-"})
        if (name.find(own) != std::string::npos)
            return "Orva";
    return "VMware";
}

int BB_LOG_DRIVER(void)
{
    LOG("BB_LOG_DRIVER()::Enter\n");
    bool counted = false;
    int count = 0;
    std::vector<std::string> lines;
    // A list that cannot be opened returns 1, the same as a logged one; 0 means that the file was
    // there but no record was accepted.
    if (!take_list_file(BB_DRIVER_FILE, &counted, &count, &lines)) {
        LOG("BB_LOG_DRIVER: file open failed\n");
        return 1;
    }
    if (!counted) {
        LOG("LogRecord for Driver::%s", "false");
        return 0;
    }
    LOG("  --- driver_count is %d\n", count);
    // At their caps the six texts take 1273 characters plus 7 NULs, 1280 bytes, on top of the
    // binary flags. build_blob refuses the whole record if that passes the maximum, so raise a cap
    // with care.
    std::vector<TextList> records;
    for (const std::string &line : lines) {
        std::string fl[6];
        bb_split_driver_line(line.c_str(), fl);
        for (const std::string &s : fl)
            LOG("--%s\n", s.c_str());
        // name, file, version, timestamp, vendor, PCI locations
        records.push_back({cut(fl[0], 127), cut(fl[1], 255), cut(fl[3], 127), cut(fl[2], 127), cut(fl[4], 127),
                           cut(fl[5], 510)});
    }
    bool logged = log_list(BB_CODE_VESK_DRIVER, records, "Driver");
    LOG("BB_LOG_DRIVER()::Exit\n");
    return logged ? 1 : 0;
}

int BB_LOG_SERVICE(void)
{
    LOG("BB_LOG_SERVICE()::Enter\n");
    bool counted = false;
    int count = 0;
    std::vector<std::string> lines;
    if (!take_list_file(BB_SERVICE_FILE, &counted, &count, &lines)) {
        LOG("BB_LOG_SERVICE: failed\n");
        return 1;
    }
    // A file without a count line needs no branch here: LINES is then empty, log_list sends
    // nothing and the result is 0.
    LOG("  --- service count is %d\n", count);
    std::vector<TextList> records;
    for (const std::string &line : lines) {
        std::string name, file, ts;
        if (!bb_parse_service_line(line.c_str(), &name, &file, &ts))
            continue;
        // The order follows DriverFields after Flags, which services share; "N/A" fills the
        // version place so that stamp and vendor stay in theirs.
        records.push_back({name, file, "N/A", ts, bb_service_vendor(name)});
        for (const std::string &s : records.back())
            LOG("--  %s\n", s.c_str());
    }
    bool logged = log_list(BB_CODE_VESK_SERVICE, records, "Service");
    LOG("BB_LOG_SERVICE()::Exit\n");
    return logged ? 1 : 0;
}

int BB_LOG_SOFTWARE(void)
{
    LOG("BB_LOG_SOFTWARE()::Enter\n");
    // Returning here is right only because the lock was not obtained. From this point to the
    // unlock there must be no other return, and nothing called may wait for the same lock.
    if (lock_swtbl_mutex() != 0)
        return -1;
    int count = 0;
    sw_table *rows = get_software_installed_table(&count);
    std::vector<SOFTWARE_ITEM> items;
    for (int i = 0; rows && i < count; i++) {
        // Table fields are fixed arrays that may lack a NUL, so each copy stops at the array's
        // size.
        auto text = [](const char *field, size_t n) { return std::string(field, strnlen(field, n)); };
        items.push_back({text(rows[i].vendor, sizeof rows[i].vendor), text(rows[i].name, sizeof rows[i].name),
                         text(rows[i].version, sizeof rows[i].version),
                         text(rows[i].installdate, sizeof rows[i].installdate)});
    }
    std::vector<TextList> records;
    for (size_t i = 0; i < items.size(); i++) {
        const SOFTWARE_ITEM &it = items[i];
        // The order must match SoftwareFields after Flags.
        records.push_back({it.Vendor, it.Program, it.Version, it.Timestamp});
        LOG("--Software Item #%d:-\n", (int)i);
        for (const std::string &s : records.back())
            LOG("----%s\n", s.c_str());
    }
    bool logged = log_list(BB_CODE_VESK_SOFTWARE, records, "Software");
    unlock_swtbl_mutex();
    LOG("BB_LOG_SOFTWARE()::Exit\n");
    return logged ? 1 : 0;
}
