/*
 * Keeps named sets of key and value strings, each set in its own text file with one escaped pair
 * per line. makeDataStore is the way in: it checks the name, makes the directory, builds the
 * object and loads the file, and hands back a store if all of that worked. From then on lookups
 * are answered from _values in memory, while a change rewrites the whole file first and reaches
 * memory after that. _mutex guards _values in both.
 */
#include "DataStore.h"

#include "VRQSettings.h"
#include "vesk_util.h"

#include <cctype>
#include <cerrno>
#include <sstream>
#include <sys/stat.h>

namespace VRQ {

namespace {

const char kHeader[] = "# VRQ data store v1";

// The name becomes a file name, so the character test refuses '/' and the ban on a leading '.'
// rules out "." and "..".
bool validName(const std::string &name)
{
    if (name.empty() || name.size() > 64 || name[0] == '.')
        return false;
    for (char c : name)
        if (!isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.')
            return false;
    return true;
}

// Percent-escapes everything but letters, digits and a few safe marks, so
// that a key or value never holds a separator, a line end or a '%'.
std::string escape(const std::string &s)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (isalnum(c) || c == '_' || c == '-' || c == '.' || c == ':' || c == '/' || c == '=' || c == '"' || c == ',')
            out += static_cast<char>(c);
        else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

bool unescape(const std::string &s, std::string &out)
{
    out.clear();
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        // Both digits must be there: "%4" has size 2 and fails at i = 0, while "%41" has size 3
        // and passes.
        if (i + 2 >= s.size())
            return false;
        int v = 0;
        for (int k = 1; k <= 2; k++) {
            char c = s[i + k];
            v <<= 4;
            if (c >= '0' && c <= '9')
                v |= c - '0';
            else if (c >= 'A' && c <= 'F')
                v |= c - 'A' + 10;
            else if (c >= 'a' && c <= 'f')
                v |= c - 'a' + 10;
            else
                return false;
        }
        out += static_cast<char>(v);
        i += 2;
    }
    return true;
}

int mkdirs(const std::string &dir)
{
    std::string cur = !dir.empty() && dir[0] == '/' ? "" : ".";
    std::istringstream in(dir);
    std::string part;
    while (std::getline(in, part, '/')) {
        if (part.empty())
            continue;
        cur += "/" + part;
        // EEXIST is the normal case for upper levels, but a plain file in the way gives it too, so
        // the stat below has the last word.
        if (mkdir(cur.c_str(), 0755) != 0 && errno != EEXIST)
            return -1;
    }
    struct stat st;
    return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 0 : -1;
}

} // namespace

std::string dataStoreDir()
{
    std::string d = VRQSettings::get("DataStoreDir");
    return d.empty() ? vesk_path("/etc/cim/vrq/store") : d;
}

DataStore::DataStore(const std::string &name, const std::string &file)
    : _log("DataStore:" + name), _name(name), _file(file)
{
}

DataStore::~DataStore() = default;

// The caller owns the returned store and must delete it; on a null return the reason has been
// logged.
DataStore *makeDataStore(const std::string &name)
{
    Logger log("DataStore");
    if (!validName(name)) {
        log.error("refused data store name %s", name.c_str());
        return nullptr;
    }
    std::string dir = dataStoreDir();
    if (mkdirs(dir) != 0) {
        log.error("cannot make data store directory %s", dir.c_str());
        return nullptr;
    }
    DataStore *ds = new DataStore(name, dir + "/" + name + ".store");
    if (!ds->load()) {
        // A store that exists but cannot be read is not replaced by an empty one.
        log.error("cannot read data store %s", ds->fileName().c_str());
        delete ds;
        return nullptr;
    }
    return ds;
}

// Fills _values without the lock, so it must run before other threads can reach the store, as it
// does in makeDataStore.
bool DataStore::load()
{
    struct stat st;
    if (lstat(_file.c_str(), &st) != 0)
        return errno == ENOENT; // no file yet: an empty store
    std::string text;
    if (!S_ISREG(st.st_mode) || vesk_read_file(_file.c_str(), &text, 8u << 20) != 0)
        return false;
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        lineNo++;
        // A key that starts with '#' is saved as %23, so no stored pair is taken for a comment
        // here.
        if (line.empty() || line[0] == '#')
            continue;
        size_t sp = line.find(' ');
        std::string key, value;
        if (sp == std::string::npos || !unescape(line.substr(0, sp), key) ||
            !unescape(line.substr(sp + 1), value)) {
            _log.error("line %d of %s is malformed and was skipped", lineNo, _file.c_str());
            continue;
        }
        _values[key] = value;
    }
    return true;
}

bool DataStore::save(const std::map<std::string, std::string> &values)
{
    std::string text = std::string(kHeader) + "\n";
    for (const auto &kv : values)
        text += escape(kv.first) + " " + escape(kv.second) + "\n";
    if (vesk_write_file_atomic(_file.c_str(), text.data(), text.size(), 0644) != 0) {
        _log.error("cannot write data store %s", _file.c_str());
        return false;
    }
    return true;
}

bool DataStore::exists(const std::string &key)
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _values.count(key) != 0;
}

// A missing key reads as false, just like a stored "0"; exists tells the two apart.
bool DataStore::fetchBool(const std::string &key)
{
    std::lock_guard<std::mutex> lock(_mutex);
    auto it = _values.find(key);
    return it != _values.end() && it->second == "1";
}

// Works on a copy so that a failed write leaves _values unchanged. The lock spans the copy, the
// write and the swap; otherwise two callers could start from the same map and one change would be
// lost.
bool DataStore::storeBool(const std::string &key, bool value)
{
    std::lock_guard<std::mutex> lock(_mutex);
    std::map<std::string, std::string> next = _values;
    next[key] = value ? "1" : "0";
    if (!save(next))
        return false;
    _values.swap(next);
    return true;
}

} // namespace VRQ
