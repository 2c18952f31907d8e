// SATA disk data producer, run by the collector process: lists the storage
// devices and paths, picks out the local ATA disks and writes the SATA disk
// file that the ATA disk loader reads, then the done file.
#include "ztkIde.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <strings.h>
#include <syslog.h>
#include <unistd.h>

#include "collector.h"
#include "drive_passthru.h"
#include "vesk_util.h"

namespace {

const char *const sataStatFile = "/tmp/vesk-sata-stat.txt";
const char *const sataSmartFile = "/tmp/vesk-sata-smart.txt";
const char *const noIdeFile = "/opt/vesk/vesk-no-ide.done";

bool contains_nocase(const std::string &line, const char *word)
{
    return strcasestr(line.c_str(), word) != nullptr;
}

// The text after LABEL when LINE starts with it (blanks included), else null.
const char *after_label(const std::string &line, const char *label)
{
    size_t n = strlen(label);
    return strncasecmp(line.c_str(), label, n) == 0 ? line.c_str() + n : nullptr;
}

std::string first_word(const char *text)
{
    while (*text == ' ' || *text == '\t')
        text++;
    const char *end = text;
    while (*end && !isspace((unsigned char)*end))
        end++;
    return std::string(text, end);
}

bool read_lines(const char *abs, std::vector<std::string> *lines)
{
    std::ifstream in(vesk_path(abs));
    if (!in)
        return false;
    std::string l;
    while (std::getline(in, l)) {
        if (!l.empty() && l.back() == '\r')
            l.pop_back();
        lines->push_back(l);
    }
    return true;
}

// A device identifier from a listing: only characters a device name has.
bool device_id_ok(const std::string &id)
{
    if (id.empty() || id.size() > 255 || id == "." || id == "..")
        return false;
    for (unsigned char c : id)
        if (!isalnum(c) && c != '.' && c != '_' && c != '-' && c != ':')
            return false;
    return true;
}

// The identifier after the first "(" of a display-name line, without a final ":" or ")".
std::string device_id_of(const std::string &line)
{
    size_t p = line.find('(');
    if (p == std::string::npos)
        return "";
    std::string id = first_word(line.c_str() + p + 1);
    while (!id.empty() && (id.back() == ')' || id.back() == ':'))
        id.pop_back();
    return id;
}

// Rated maximum temperature from the disk's SMART listing, 0 when not known.
int rated_max_temp(const std::string &id)
{
    std::string out;
    if (!device_id_ok(id)) {
        vesk_syslog("vesk: refusing device identifier \"%.64s\" from the device listing.\n", id.c_str());
        return 0;
    }
    vesk_run_argv({"localcli", "storage", "core", "device", "smart", "get", "-d", id}, &out);
    std::string line;
    size_t p = out.find("Rated Max Temp");
    if (p != std::string::npos) {
        size_t b = out.rfind('\n', p);
        b = b == std::string::npos ? 0 : b + 1;
        size_t e = out.find('\n', p);
        line = out.substr(b, e == std::string::npos ? std::string::npos : e - b + 1);
    }
    vesk_write_file_atomic(vesk_path(sataSmartFile).c_str(), line.data(), line.size(), 0644);
    if (line.empty() || line.find("N/A") != std::string::npos || line.size() <= 30)
        return 0;
    return atoi(line.c_str() + 30);
}

// Path state of the disk ID in the path listing ("" when not found).
std::string path_state(const std::vector<std::string> &paths, const std::string &id)
{
    size_t i = 0;
    while (i < paths.size() && !(paths[i].find("sata.") != std::string::npos && paths[i].find(id) != std::string::npos))
        i++;
    while (i < paths.size() && paths[i].find("Adapter:") == std::string::npos)
        i++;
    while (i < paths.size() && paths[i].find("State:") == std::string::npos)
        i++;
    if (i >= paths.size())
        return "";
    const char *v = after_label(paths[i], "   State: ");
    return v ? first_word(v) : "";
}

// Creates the empty file ABS (opened for appending, then closed).
bool make_marker(const char *abs)
{
    int fd = vesk_open_nofollow(vesk_path(abs).c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

} // namespace

void cleanup_files(void)
{
    for (const char *f : {sataStatFile, VESK_SATA_DEV_FILE, sataSmartFile})
        unlink(vesk_path(f).c_str());
}

void set_no_ide(void)
{
    if (!make_marker(noIdeFile))
        vesk_syslog_pri(LOG_ERR, "Failed to create no-ide file .\n");
    cleanup_files();
}

void get_ide_data(int esxi60u0wa)
{
    NumSataHost = getSataHosts();
    if (NumSataHost <= 0) {
        if (esxi60u0wa)
            set_no_ide();
        return;
    }
    if (!esxi60u0wa) {
        vesk_cmd_to_file("localcli storage core device list", VESK_SATA_DEV_FILE, false);
        vesk_cmd_to_file("localcli storage core path list", sataStatFile, false);
    }
    std::vector<std::string> devs, paths;
    bool have_devs = read_lines(VESK_SATA_DEV_FILE, &devs);
    int NumSataDisk = 0;
    for (auto &l : devs)
        NumSataDisk += contains_nocase(l, "Local ATA Disk");
    if (NumSataDisk == 0) {
        if (esxi60u0wa)
            set_no_ide();
        return;
    }
    if (!have_devs)
        return;
    read_lines(sataStatFile, &paths);

    std::string file;
    int disk_number = 0;
    for (int h = 0; h < NumSataHost; h++) {
        size_t i = 0;
        for (int written = 0; written < NumSataDisk; written++) {
            // Skip the block's name line, then find the display-name line.
            i++;
            while (i < devs.size() && !contains_nocase(devs[i], "Local ATA Disk"))
                i++;
            if (i >= devs.size())
                return; // the listing ended first: no done file
            ide_disk_record r;
            r.host = h;
            const std::string id = device_id_of(devs[i]);
            // The block's fields run to the blank line that ends it (a model
            // name may itself contain "SSD").
            for (i++; i < devs.size() && !devs[i].empty(); i++) {
                const std::string &l = devs[i];
                if (const char *v = after_label(l, "   Size: "))
                    r.size_mb = atoll(v);
                else if (const char *v = after_label(l, "   Devfs Path: "))
                    r.dname = first_word(v);
                else if (const char *v = after_label(l, "   Model: "))
                    r.model = first_word(v);
                else if (const char *v = after_label(l, "   Revision: "))
                    r.fwrev = first_word(v);
                else if (const char *v = after_label(l, "   Is SSD: "))
                    r.ssd = first_word(v).find("true") != std::string::npos ? 1 : 0;
            }
            char serial[64] = "";
            if (!r.dname.empty() && get_unit_sn(r.dname.c_str(), serial, sizeof serial) == 0) {
                size_t n = strlen(serial);
                while (n > 0 && serial[n - 1] == ' ')
                    serial[--n] = '\0';
                r.serial = first_word(serial);
            }
            r.rated_max_temp = rated_max_temp(id);
            r.state = path_state(paths, id);
            r.disk = ++disk_number;
            file += ide_disk_record_text(r);
        }
    }
    // The disk file is whole before the done file appears.
    if (vesk_write_file_atomic(vesk_path(IDE_DISK_FILE).c_str(), file.data(), file.size(), 0644) != 0)
        return;
    cleanup_files();
    if (!make_marker(IDE_DONE_FILE))
        vesk_syslog_pri(LOG_ERR, "Failed to create donefile %s.\n", IDE_DONE_FILE);
}
