/*
 * Reads a file of "key = value" lines once, in the constructor, into an ordered list and answers
 * lookups from that list, so an existing object does not see later edits. The single-value lookups
 * go through text(), while all() serves repeated keys and fields() splits one value at its bars.
 * Separately, firstSmbiosRecord() copies one structure out of the SMBIOS table.
 */
#include "BaseServerFixture.h"

#include "smbios_vmw.h"
#include "vesk_util.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {

std::string trim(const std::string &s)
{
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return "";
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

} // namespace

std::string BaseServerFixture::path() { return vesk_path("/sim/baseserver.conf"); }

BaseServerFixture::BaseServerFixture(Logger &log) : _log(log)
{
    std::string data;
    // A failed read is not reported: the list stays empty and lookups find nothing.
    if (vesk_read_file(path().c_str(), &data, 1u << 20) != 0)
        return;
    std::istringstream in(data);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        number++;
        // A '#' cuts the line wherever it stands, so a value cannot contain one.
        size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        line = trim(line);
        if (line.empty())
            continue;
        // The first '=' splits the line: "a = b=c" gives key "a" and value "b=c". An empty value
        // is kept, an empty key is refused.
        size_t eq = line.find('=');
        if (eq == std::string::npos || trim(line.substr(0, eq)).empty()) {
            _log.error("%s:%d: not a \"key = value\" line", path().c_str(), number);
            continue;
        }
        std::string key = trim(line.substr(0, eq));
        std::string value = trim(line.substr(eq + 1));
        _ordered.emplace_back(key, value);
    }
}

std::optional<std::string> BaseServerFixture::text(const std::string &key) const
{
    // Searched from the back, so the last line with a repeated key wins.
    for (auto it = _ordered.rbegin(); it != _ordered.rend(); ++it)
        if (it->first == key)
            return it->second;
    return std::nullopt;
}

std::optional<uint32_t> BaseServerFixture::parseNumber(const std::string &text, uint32_t max)
{
    // strtoull would accept a minus sign and wrap the value around.
    if (text.empty() || text[0] == '-' || text[0] == '+')
        return std::nullopt;
    errno = 0;
    char *end = nullptr;
    // Base 0 reads "0x10" as 16 and "010" as 8. Overflow shows in errno, hence the reset before
    // the call.
    unsigned long long v = strtoull(text.c_str(), &end, 0);
    if (errno != 0 || *end != '\0' || v > max)
        return std::nullopt;
    return static_cast<uint32_t>(v);
}

std::optional<uint32_t> BaseServerFixture::number(const std::string &key, uint32_t max) const
{
    std::optional<std::string> t = text(key);
    if (!t)
        return std::nullopt;
    std::optional<uint32_t> v = parseNumber(*t, max);
    // A missing key is silent and a bad value is logged, but the caller gets nullopt for both.
    if (!v)
        _log.error("%s: %s: not a number up to %u: %s", path().c_str(), key.c_str(), max, t->c_str());
    return v;
}

std::optional<bool> BaseServerFixture::flag(const std::string &key) const
{
    std::optional<std::string> t = text(key);
    if (!t)
        return std::nullopt;
    if (*t == "1" || *t == "true" || *t == "yes" || *t == "on")
        return true;
    if (*t == "0" || *t == "false" || *t == "no" || *t == "off")
        return false;
    _log.error("%s: %s: not a boolean: %s", path().c_str(), key.c_str(), t->c_str());
    return std::nullopt;
}

std::vector<std::string> BaseServerFixture::all(const std::string &key) const
{
    std::vector<std::string> out;
    for (const auto &kv : _ordered)
        if (kv.first == key)
            out.push_back(kv.second);
    return out;
}

// Missing trailing fields stay empty and surplus ones fail: with N = 3, "a | b" gives "a", "b", ""
// and true, while "a|b|c|d" returns false with the first three already in OUT.
bool BaseServerFixture::fields(const std::string &value, size_t n, std::vector<std::string> &out)
{
    out.assign(n, "");
    size_t i = 0, start = 0;
    while (true) {
        size_t bar = value.find('|', start);
        if (i >= n)
            return false;
        out[i++] = trim(value.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos)
            return true;
        start = bar + 1;
    }
}

// SIZE bytes are copied from the start of the first record, so SIZE must not exceed that record's
// length. OUT is left untouched on failure.
bool firstSmbiosRecord(Logger &log, int type, void *out, size_t size)
{
    if (SmBiosInit(1) != 0) {
        log.error("SMBIOS table not available");
        return false;
    }
    void *records = nullptr;
    int n = 0;
    bool ok = getSmbiosRecordsByType(type, &records, &n) == 0 && records && n > 0;
    if (ok)
        memcpy(out, records, size);
    else
        log.error("no SMBIOS structure of type %d", type);
    // Reached on success and failure alike, so the record buffer is released and SmBiosInit() is
    // paired with SmBiosDeinit().
    free(records);
    SmBiosDeinit();
    return ok;
}
