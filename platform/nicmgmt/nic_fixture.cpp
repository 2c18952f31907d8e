/*
 * Reads simulated network adapters from a JSON file below the directory in VESK_ROOT and turns one
 * of them into an Adapter. A caller gets the root from sim_root and passes it with an adapter name
 * to load_adapter, which parses the file anew each time and keeps nothing. Missing fields mostly
 * fall back to empty values, while malformed addresses, speeds, statistics or error codes reject
 * the adapter with a message. The small queries on Adapter then interpret the stored text and the
 * table of simulated errors.
 */
#include "nic_fixture.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <strings.h>

#include <nlohmann/json.hpp>

namespace nicfix {

namespace {

using json = nlohmann::json;

const std::pair<const char *, int> errno_names[] = {
    {"EIO", EIO},       {"ENXIO", ENXIO},   {"ENODEV", ENODEV},         {"ENOENT", ENOENT},
    {"EBUSY", EBUSY},   {"EINVAL", EINVAL}, {"EOPNOTSUPP", EOPNOTSUPP}, {"EPERM", EPERM},
    {"EACCES", EACCES}, {"EFAULT", EFAULT}, {"ENOMEM", ENOMEM},         {"ENOTTY", ENOTTY},
    {"EAGAIN", EAGAIN},
};

// A missing key and a value of another type both give an empty string, so callers can't tell them
// apart.
std::string text_of(const json &obj, const char *key)
{
    auto it = obj.find(key);
    return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::vector<std::string> list_of(const json &obj, const char *key)
{
    std::vector<std::string> out;
    auto it = obj.find(key);
    if (it != obj.end() && it->is_array())
        for (const json &e : *it)
            if (e.is_string())
                out.push_back(e.get<std::string>());
    return out;
}

// Negative integers wrap to unsigned, so -1 becomes the largest 64-bit value; fractions and
// non-numbers give 0.
uint64_t number_of(const json &v)
{
    if (v.is_number_unsigned())
        return v.get<uint64_t>();
    if (v.is_number_integer())
        return (uint64_t)v.get<int64_t>();
    return 0;
}

// Fills A from the adapter object OBJ; false with *ERR on a malformed field.
bool read_adapter(const json &obj, Adapter *a, std::string *err)
{
    a->driver = text_of(obj, "driver");
    a->version = text_of(obj, "version");
    a->firmware = text_of(obj, "firmware");
    a->bus = text_of(obj, "bus");
    a->mac_text = text_of(obj, "mac");
    if (!a->mac_text.empty() && !parse_mac(a->mac_text, a->perm_mac)) {
        *err = a->name + ": bad mac \"" + a->mac_text + "\"";
        return false;
    }
    std::string cur = text_of(obj, "current-mac");
    // Without a current address the permanent one is in use, so perm_mac has to be parsed before
    // this point.
    if (cur.empty())
        memcpy(a->current_mac, a->perm_mac, 6);
    else if (!parse_mac(cur, a->current_mac)) {
        *err = a->name + ": bad current-mac \"" + cur + "\"";
        return false;
    }
    a->link = text_of(obj, "link");
    a->duplex = text_of(obj, "duplex");
    a->description = text_of(obj, "description");
    auto sp = obj.find("speed");
    if (sp != obj.end()) {
        // The word "unknown" maps to all bits set; a negative or fractional speed is rejected.
        if (sp->is_string() && sp->get<std::string>() == "unknown")
            a->speed = 0xFFFFFFFFu;
        else if (sp->is_number_unsigned())
            a->speed = (uint32_t)sp->get<uint64_t>();
        else {
            *err = a->name + ": bad speed";
            return false;
        }
    }
    auto an = obj.find("autoneg");
    a->autoneg = an != obj.end() && an->is_boolean() && an->get<bool>();
    auto st = obj.find("stats");
    if (st != obj.end()) {
        if (!st->is_array()) {
            *err = a->name + ": stats must be a list of [name, value] pairs";
            return false;
        }
        for (const json &p : *st) {
            if (!p.is_array() || p.size() != 2 || !p[0].is_string() || !p[1].is_number()) {
                *err = a->name + ": bad stats entry";
                return false;
            }
            // A list of pairs keeps the order of the file and allows repeated names, which the
            // counters map below does not.
            a->stats.emplace_back(p[0].get<std::string>(), number_of(p[1]));
        }
    }
    auto co = obj.find("counters");
    if (co != obj.end() && co->is_object())
        for (auto it = co->begin(); it != co->end(); ++it)
            a->counters[it.key()] = number_of(it.value());
    a->ports = list_of(obj, "ports");
    a->adv_modes = list_of(obj, "adv-modes");
    a->wake_on = list_of(obj, "wake-on");
    auto er = obj.find("errors");
    if (er != obj.end() && er->is_object()) {
        for (auto it = er->begin(); it != er->end(); ++it) {
            int v = it->is_string() ? parse_errno(it->get<std::string>())
                                    : it->is_number_integer() ? it->get<int>() : -1;
            // Zero is refused as well, because Adapter::error returns 0 to mean that no error is
            // set.
            if (v <= 0) {
                *err = a->name + ": bad error value for " + it.key();
                return false;
            }
            a->errors[it.key()] = v;
        }
    }
    return true;
}

} // namespace

bool Adapter::link_up() const
{
    return strcasecmp(link.c_str(), "up") == 0;
}

bool Adapter::full_duplex() const
{
    return strcasecmp(duplex.c_str(), "full") == 0;
}

int Adapter::error(const std::string &req) const
{
    auto it = errors.find(req);
    return it == errors.end() ? 0 : it->second;
}

// Returns the root without trailing slashes, so "/tmp/x//" gives "/tmp/x". An unset or relative
// value gives an empty string, and so does "/" alone.
std::string sim_root()
{
    const char *r = getenv("VESK_ROOT");
    if (!r || r[0] != '/')
        return "";
    std::string root(r);
    while (!root.empty() && root.back() == '/')
        root.pop_back();
    return root;
}

std::string fixture_path(const std::string &root)
{
    return root + "/sim/nics.json";
}

// False with *err empty means the file was fine but has no such adapter; false with a message
// means the file or the entry is bad. Callers need both to tell absence from a broken fixture.
bool load_adapter(const std::string &root, const std::string &name, Adapter *out, std::string *err)
{
    err->clear();
    std::ifstream in(fixture_path(root));
    if (!in) {
        *err = fixture_path(root) + ": cannot be read";
        return false;
    }
    // The last argument turns exceptions off, so a syntax error shows up as a discarded value.
    json doc = json::parse(in, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        *err = fixture_path(root) + ": not a JSON object";
        return false;
    }
    auto adapters = doc.find("adapters");
    if (adapters == doc.end() || !adapters->is_object())
        return false;
    auto it = adapters->find(name);
    if (it == adapters->end() || !it->is_object())
        return false;
    // Filled apart from *out, which therefore stays unchanged on any failure.
    Adapter a;
    a.name = name;
    if (!read_adapter(*it, &a, err)) {
        *err = fixture_path(root) + ": " + *err;
        return false;
    }
    *out = std::move(a);
    return true;
}

bool parse_mac(const std::string &text, unsigned char mac[6])
{
    unsigned v[6];
    char tail;
    // The extra %c catches trailing text: "1:2:3:4:5:6" converts six items and passes,
    // "1:2:3:4:5:6x" converts seven and fails.
    if (sscanf(text.c_str(), "%x:%x:%x:%x:%x:%x%c", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &tail) != 6)
        return false;
    for (int i = 0; i < 6; i++) {
        // Bytes before the bad one are already written, so mac must not be used after a false
        // return.
        if (v[i] > 0xFF)
            return false;
        mac[i] = (unsigned char)v[i];
    }
    return true;
}

// Takes a listed name or a number in any C base, so "EIO" and "0x5" both work. Anything else,
// including trailing text or a value outside 1 to 4095, gives -1.
int parse_errno(const std::string &text)
{
    for (const auto &e : errno_names)
        if (text == e.first)
            return e.second;
    char *end = nullptr;
    long v = strtol(text.c_str(), &end, 0);
    if (end == text.c_str() || *end || v <= 0 || v > 4095)
        return -1;
    return (int)v;
}

} // namespace nicfix
