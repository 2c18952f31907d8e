/*
 * Answers settings from three sources in a fixed order: a VRQ_ environment variable, the settings
 * file, then the caller's default. getBool and getLong fetch their text through get and convert
 * it. The file is read on the first lookup that gets past the environment and then kept in a map,
 * which settingsMutex guards together with the loaded flag. After reload the next such lookup
 * reads the file again.
 */
#include "VRQSettings.h"

#include "vesk_util.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <sstream>

namespace VRQ {

namespace {

std::mutex settingsMutex;
bool fileLoaded = false;
std::map<std::string, std::string> fileValues;

std::string trim(const std::string &s)
{
    size_t b = 0, e = s.size();
    while (b < e && isspace(static_cast<unsigned char>(s[b])))
        b++;
    while (e > b && isspace(static_cast<unsigned char>(s[e - 1])))
        e--;
    return s.substr(b, e - b);
}

std::string lower(std::string s)
{
    for (auto &c : s)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
}

// Call with settingsMutex held, since it rewrites the shared map. An unreadable file leaves the
// map empty, and get still marks it as loaded, so it is not tried again until reload.
void loadFile()
{
    fileValues.clear();
    const char *env = getenv("VRQ_SETTINGS_FILE");
    std::string path = env && *env ? std::string(env) : vesk_path("/etc/cim/vrq/settings.conf");
    std::string text;
    if (vesk_read_file(path.c_str(), &text, 1u << 20) != 0)
        return;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // The comment is cut before the '=' is sought, so a value cannot contain '#'. "Port = 5 #
        // x" is stored as "port" with value "5"; a later line with the same key replaces it.
        size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = trim(line.substr(0, eq));
        if (!key.empty())
            fileValues[lower(key)] = trim(line.substr(eq + 1));
    }
}

} // namespace

std::string VRQSettings::get(const char *key, const std::string &def)
{
    std::string var = "VRQ_";
    for (const char *p = key; *p; ++p)
        var += static_cast<char>(toupper(static_cast<unsigned char>(*p)));
    // A variable that is set but empty still wins over the file and the default.
    if (const char *v = getenv(var.c_str()))
        return v;
    std::lock_guard<std::mutex> lock(settingsMutex);
    if (!fileLoaded) {
        loadFile();
        fileLoaded = true;
    }
    auto it = fileValues.find(lower(key));
    return it == fileValues.end() ? def : it->second;
}

bool VRQSettings::getBool(const char *key, bool def)
{
    std::string v = lower(trim(get(key, def ? "1" : "0")));
    if (v == "1" || v == "true" || v == "yes" || v == "on")
        return true;
    if (v == "0" || v == "false" || v == "no" || v == "off" || v.empty())
        return false;
    // An unrecognised word falls back to the default, whereas an empty value has already counted
    // as false.
    return def;
}

long VRQSettings::getLong(const char *key, long def)
{
    std::string v = trim(get(key, ""));
    if (v.empty())
        return def;
    errno = 0;
    char *end = nullptr;
    long n = strtol(v.c_str(), &end, 10);
    // Rejects out-of-range numbers through errno, texts without digits, and trailing characters:
    // "12x" gives the default, not 12.
    if (errno != 0 || end == v.c_str() || *end != '\0')
        return def;
    return n;
}

void VRQSettings::reload()
{
    std::lock_guard<std::mutex> lock(settingsMutex);
    fileLoaded = false;
}

} // namespace VRQ
