// The base-server data sources' fixture: "<root>/sim/baseserver.conf", lines
// "key = value" ('#' starts a comment; a key may repeat for list entries).
// It is read afresh on every walk, so a test may change it while the
// provider runs.
#ifndef VRQ_BASESERVERFIXTURE_H
#define VRQ_BASESERVERFIXTURE_H

#include "Logger.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

class BaseServerFixture {
public:
    // Reads the file; a missing file is an empty fixture, malformed lines are
    // logged and skipped.
    explicit BaseServerFixture(Logger &log);

    static std::string path();

    // The last value of KEY; nothing when absent.
    std::optional<std::string> text(const std::string &key) const;
    // The last value of KEY as an unsigned number (decimal or 0x hex) no
    // greater than MAX; nothing when absent or malformed (logged).
    std::optional<uint32_t> number(const std::string &key, uint32_t max = UINT32_MAX) const;
    // A boolean: 1/0, true/false, yes/no, on/off.
    std::optional<bool> flag(const std::string &key) const;
    // Every value of KEY in file order.
    std::vector<std::string> all(const std::string &key) const;

    // VALUE cut at '|' into exactly N fields (missing ones empty); false
    // when it has more.
    static bool fields(const std::string &value, size_t n, std::vector<std::string> &out);
    static std::optional<uint32_t> parseNumber(const std::string &text, uint32_t max = UINT32_MAX);

private:
    Logger &_log;
    std::vector<std::pair<std::string, std::string>> _ordered;
};

// The first SMBIOS structure of TYPE as its decoded record (SIZE bytes
// into OUT), through the host's SMBIOS reader; false (logged) when the image
// or the structure is missing.
bool firstSmbiosRecord(Logger &log, int type, void *out, size_t size);

#endif
