// VRQUtil members that need no CMPI object: host name, switches,
// version texts and status conversion.
#include "VRQUtil.h"

#include "VRQSettings.h"
#include "vesk_util.h"

#include <cctype>
#include <cstdlib>
#include <sys/stat.h>

namespace VRQ {

namespace {

// Splits "major.minor[.revision...]" (optionally followed by a blank and any
// text) into its numbers; false when the text does not have that shape.
bool splitVersion(const std::string &text, std::vector<unsigned long> &parts)
{
    parts.clear();
    // Without a blank, find gives npos and substr then takes the whole text. "7.10.3 beta" is cut
    // to "7.10.3" and yields 7, 10 and 3.
    size_t end = text.find(' ');
    std::string v = text.substr(0, end);
    size_t i = 0;
    while (i < v.size()) {
        if (!isdigit(static_cast<unsigned char>(v[i])))
            return false;
        unsigned long n = 0;
        size_t digits = 0;
        while (i < v.size() && isdigit(static_cast<unsigned char>(v[i]))) {
            n = n * 10 + static_cast<unsigned long>(v[i] - '0');
            // Nine digits at most keep n below one billion, so the sum cannot overflow even a
            // 32-bit unsigned long.
            if (++digits > 9)
                return false;
            i++;
        }
        parts.push_back(n);
        if (i < v.size()) {
            // A dot must have something after it, which rejects "1."; in "1..2" the second dot
            // fails the digit test on the next pass.
            if (v[i] != '.' || i + 1 == v.size())
                return false;
            i++;
        }
    }
    // A lone number such as "7" and an empty text both end here with too few parts.
    return parts.size() >= 2;
}

// Each call parses the text anew. A missing part or one above 65535 returns false and leaves out
// untouched, so callers can tell an absent number from 0.
bool versionPart(const std::string &text, size_t index, uint16_t &out)
{
    std::vector<unsigned long> parts;
    if (!splitVersion(text, parts) || parts.size() <= index || parts[index] > 0xFFFF)
        return false;
    out = static_cast<uint16_t>(parts[index]);
    return true;
}

} // namespace

std::string VRQUtil::getHostName()
{
    // A configured name takes precedence over the system's node name, and "localhost" stands in
    // when the system call fails.
    std::string h = VRQSettings::get("HostName");
    if (!h.empty())
        return h;
    struct utsname u;
    if (vesk_uname(&u) != 0)
        return "localhost";
    return u.nodename;
}

bool VRQUtil::PerfmonEnabled()
{
    return VRQSettings::getBool("PerfmonEnabled", false);
}

bool VRQUtil::HeartBeatIndicationsEnabled()
{
    return VRQSettings::getBool("HeartBeatIndicationsEnabled", false);
}

bool VRQUtil::TestIndicationsEnabled()
{
    return VRQSettings::getBool("TestIndicationsEnabled", false);
}

bool VRQUtil::TimeIntervalConfigured()
{
    struct stat st;
    // The existence of the file is the whole signal; its content is not read. Any stat failure
    // counts as not configured.
    return stat(vesk_path("/tmp/VRQ.EVConf").c_str(), &st) == 0;
}

uint16_t VRQUtil::opstatusToHealthState(operationalStatus status)
{
    // The VRQ:: qualifier is needed: an unqualified call would find this member first and recurse
    // without end.
    return VRQ::opstatusToHealthState(status);
}

bool VRQUtil::validateVersion(const std::string &text)
{
    std::vector<unsigned long> parts;
    return splitVersion(text, parts);
}

bool VRQUtil::stringVersionToMajor(const std::string &text, uint16_t &major)
{
    return versionPart(text, 0, major);
}

bool VRQUtil::stringVersionToMinor(const std::string &text, uint16_t &minor)
{
    return versionPart(text, 1, minor);
}

bool VRQUtil::stringVersionToRevision(const std::string &text, uint16_t &revision)
{
    return versionPart(text, 2, revision);
}

} // namespace VRQ
