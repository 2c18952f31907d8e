/*
 * Reads and rewrites a small settings file of "Key = value" lines, with one process-wide mutex
 * around the file work. The getters scan the file afresh through lookup and check the text before
 * they fill the caller's output; the setter checks its flags, then has store write the whole file
 * again. Nothing is cached, so an outside edit shows at the next call. The count kept by init and
 * close is not consulted by the getters or the setter.
 */
#include "VRQEVFilters.h"

#include "vesk_util.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <sys/stat.h>

namespace VRQ {

namespace {

std::mutex g_mutex;
int g_opened = 0;
const size_t FilterFlags = 8;

std::string trim(const std::string &s)
{
    size_t b = s.find_first_not_of(" \t\r");
    size_t e = s.find_last_not_of(" \t\r");
    // Text of blanks alone gives npos for both ends; it is tested first because substr would throw
    // on that start.
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// The value of KEY in the settings file; false when absent.
bool lookup(const std::string &key, std::string &value)
{
    std::string data;
    if (vesk_read_file(VRQEVFilters::path().c_str(), &data, 65536) != 0)
        return false;
    std::istringstream in(data);
    std::string line;
    bool found = false;
    while (std::getline(in, line)) {
        size_t eq = line.find('=');
        if (line.find('#') == 0 || eq == std::string::npos || trim(line.substr(0, eq)) != key)
            continue;
        // The scan goes on after a match, so the last line with the key wins. The split is at the
        // first '=', so a value may itself contain one.
        value = trim(line.substr(eq + 1));
        found = true;
    }
    return found;
}

// Drops the old lines of KEY and appends the new one at the end; comments and other keys keep
// their order. Call with g_mutex held: reading and writing are separate steps, and overlapping
// calls could lose a change.
bool store(const std::string &key, const std::string &value)
{
    std::string data, out;
    vesk_read_file(VRQEVFilters::path().c_str(), &data, 65536);
    std::istringstream in(data);
    std::string line;
    while (std::getline(in, line)) {
        size_t eq = line.find('=');
        if (eq != std::string::npos && line.find('#') != 0 && trim(line.substr(0, eq)) == key)
            continue;
        out += line + "\n";
    }
    out += key + " = " + value + "\n";
    return vesk_write_file_atomic(VRQEVFilters::path().c_str(), out.data(), out.size(), 0644) == 0;
}

} // namespace

std::string VRQEVFilters::path() { return vesk_path("/etc/cim/vrq/evfilters.conf"); }

int VRQEVFilters::init()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    std::string dir = vesk_path("/etc/cim/vrq");
    struct stat st;
    if (stat(dir.c_str(), &st) != 0) {
        std::string partial;
        // Creates the path one level at a time: "/etc/cim/vrq" gives "/etc", then "/etc/cim",
        // then, with at now npos, the whole string. EEXIST counts as done.
        for (size_t at = 1; at != std::string::npos;) {
            at = dir.find('/', at + 1);
            partial = dir.substr(0, at);
            if (mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST)
                return 1;
        }
    } else if (!S_ISDIR(st.st_mode)) {
        return 1;
    }
    g_opened++;
    return 0;
}

int VRQEVFilters::close()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_opened > 0)
        g_opened--;
    return 0;
}

int VRQEVFilters::getTimeIntervalEV(unsigned char *days)
{
    if (!days)
        return 1;
    std::lock_guard<std::mutex> lock(g_mutex);
    std::string value;
    if (!lookup("TimeIntervalEV", value)) {
        *days = 0;
        return 0;
    }
    char *end = nullptr;
    errno = 0;
    long v = strtol(value.c_str(), &end, 10);
    // The empty test is needed because strtol consumes nothing there and would pass as 0. "30" is
    // taken; "30d" and "256" return 1 with *days untouched.
    if (value.empty() || *end != '\0' || errno != 0 || v < 0 || v > 255)
        return 1;
    *days = static_cast<unsigned char>(v);
    return 0;
}

int VRQEVFilters::getMPEVFilter(std::vector<bool> *flags)
{
    if (!flags)
        return 1;
    std::lock_guard<std::mutex> lock(g_mutex);
    std::string value;
    if (!lookup("MPEVFilter", value))
        value = std::string(FilterFlags, '1');
    // Checked before the clear below, so a bad value leaves the caller's vector as it was.
    if (value.size() != FilterFlags || value.find_first_not_of("01") != std::string::npos)
        return 1;
    flags->clear();
    for (char c : value)
        flags->push_back(c == '1');
    return 0;
}

int VRQEVFilters::setMPEVFilter(std::vector<bool> flags)
{
    if (flags.size() != FilterFlags)
        return 1;
    std::string value;
    for (bool f : flags)
        value += f ? '1' : '0';
    std::lock_guard<std::mutex> lock(g_mutex);
    return store("MPEVFilter", value) ? 0 : 2;
}

} // namespace VRQ
