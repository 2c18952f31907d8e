/*
 * Reads a text file of records with fields split by '|' and keeps those of one class in memory,
 * keyed by event ID. The constructor does all the file work and reports trouble by status: in
 * _openStatus for the whole file, in _bad for one event. getRecord then answers from these tables,
 * so later edits to the file are seen by newly built objects alone.
 */
#include "IndicationDB.h"

#include "VRQSettings.h"
#include "vesk_util.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace VRQ {

namespace {

// Indexes run from 0, the class name, to 16, the recommended actions.
const size_t kFieldCount = 17;
const size_t kMaxDBSize = 4u << 20;

// Keeps empty fields, so "A|1||x" gives four, the third empty, and an empty line gives one; the
// caller can thus read f[0] unchecked.
std::vector<std::string> splitFields(const std::string &line)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t bar = line.find('|', start);
        out.push_back(line.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    return out;
}

bool parseNumber(const std::string &text, long long lo, long long hi, long long &out)
{
    if (text.empty())
        return false;
    // strtoll reports overflow through errno and leaves it alone on success, so an old value must
    // be cleared first.
    errno = 0;
    char *end = nullptr;
    long long v = strtoll(text.c_str(), &end, 10);
    // *end catches trailing text such as "12x", and the range test keeps the narrowing casts in
    // the constructor lossless.
    if (errno != 0 || *end != '\0' || v < lo || v > hi)
        return false;
    out = v;
    return true;
}

} // namespace

std::string IndicationDB::databasePath()
{
    std::string p = VRQSettings::get("IndicationDB");
    return p.empty() ? vesk_path("/etc/cim/vrq/VRQIndicationDB.txt") : p;
}

IndicationDB::IndicationDB(Logger &log, const std::string &className)
    : _log(log), _className(className), _openStatus(IndicationDBStatusOK)
{
    _log.appendLogSource(":IndicationDB");
    std::string path = databasePath();
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        _log.error("cannot open indication database %s", path.c_str());
        _openStatus = IndicationDBStatusCannotOpenDB;
        return;
    }
    std::string text;
    if (static_cast<size_t>(st.st_size) > kMaxDBSize || vesk_read_file(path.c_str(), &text, kMaxDBSize) != 0) {
        _log.error("cannot read indication database %s", path.c_str());
        _openStatus = IndicationDBStatusFailedToAccessRecord;
        return;
    }
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        lineNo++;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> f = splitFields(line);
        if (f[0] != _className)
            continue;
        long long id = 0;
        // Without a usable ID there is no key to mark as bad, so the line is just logged.
        if (f.size() < 2 || !parseNumber(f[1], INT_MIN, INT_MAX, id)) {
            _log.error("indication database line %d: bad event id", lineNo);
            continue;
        }
        long long sev, cat, sub, at, pc;
        // The count is tested first so that || stops before f[5] to f[14] are read from a short
        // line.
        if (f.size() != kFieldCount || !parseNumber(f[5], INT_MIN, INT_MAX, sev) ||
            !parseNumber(f[8], 0, UINT32_MAX, cat) || !parseNumber(f[9], 0, UINT32_MAX, sub) ||
            !parseNumber(f[11], 0, UINT16_MAX, at) || !parseNumber(f[14], 0, UINT16_MAX, pc)) {
            _log.error("indication database line %d: malformed record for %s event %lld", lineNo,
                       _className.c_str(), id);
            _bad[static_cast<int>(id)] = IndicationDBStatusMalformedRecord;
            _records.erase(static_cast<int>(id));
            continue;
        }
        // Two records for one ID leave neither in use: the ID moves to _bad, where a third copy is
        // caught as well.
        if (_records.count(static_cast<int>(id)) || _bad.count(static_cast<int>(id))) {
            _log.error("indication database line %d: duplicate record for %s event %lld", lineNo,
                       _className.c_str(), id);
            _bad[static_cast<int>(id)] = IndicationDBStatusMalformedRecord;
            _records.erase(static_cast<int>(id));
            continue;
        }
        _records[static_cast<int>(id)] =
            IndDBRec(f[2], static_cast<int>(id), f[3], f[4], static_cast<int>(sev), f[6], f[7],
                     static_cast<uint32_t>(cat), static_cast<uint32_t>(sub), f[10],
                     static_cast<uint16_t>(at), f[12], f[13], static_cast<uint16_t>(pc), f[15], f[16]);
    }
}

IndicationDB::~IndicationDB() = default;

// record is written on success only. A malformed or repeated entry is reported as such, not as a
// missing one.
IndicationDBStatusEnum IndicationDB::getRecord(int eventID, IndDBRec &record)
{
    if (_openStatus != IndicationDBStatusOK)
        return _openStatus;
    auto bad = _bad.find(eventID);
    if (bad != _bad.end())
        return bad->second;
    auto it = _records.find(eventID);
    if (it == _records.end())
        return IndicationDBStatusRecordDoesNotExist;
    record = it->second;
    return IndicationDBStatusOK;
}

} // namespace VRQ
