/*
 * Keeps host, namespace, class name and a list of named keys, and offers lookup, text form and
 * comparison. Keys stay in the list's own order; str() sorts them for output and operator==
 * ignores their order.
 */
#include "CmpiObjectPath.h"

#include <algorithm>

#include "CmpiStatus.h"
#include "NamedList.h"

namespace CmpiCpp {

void CmpiObjectPath::addKey(const CmpiName &name, const CmpiData &value)
{
    named::set(_keys, name, value);
}

// Stores the path as a reference value, so a key can point to another object.
void CmpiObjectPath::addKey(const CmpiName &name, const CmpiObjectPath &value)
{
    addKey(name, CmpiData(value));
}

CmpiData CmpiObjectPath::getKey(const CmpiName &name) const
{
    if (const CmpiData *v = named::find(_keys, name))
        return *v;
    throw CmpiStatus(CMPI_RC_ERR_NO_SUCH_PROPERTY, "no key " + name.str());
}

bool CmpiObjectPath::hasKey(const CmpiName &name) const
{
    return named::find(_keys, name) != nullptr;
}

bool CmpiObjectPath::empty() const
{
    return _host.empty() && _nameSpace.empty() && _className.empty() && _keys.empty();
}

namespace {

// Puts a backslash before quotes and backslashes. For a reference key this also escapes the quotes
// of the inner path, so nested paths stay readable as one value.
std::string quoted(const std::string &text)
{
    std::string s = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            s += '\\';
        s += c;
    }
    return s + "\"";
}

// Numbers and booleans stay bare; a null is written as NULL without quotes, which sets it apart
// from the string "NULL".
std::string keyValueText(const CmpiData &v)
{
    if (v.isNull())
        return "NULL";
    switch (v.getType()) {
    case CMPI_string: return quoted(v.str());
    case CMPI_ref: return quoted(v.str());
    case CMPI_dateTime: return quoted(v.str());
    case CMPI_char16: return quoted(v.str());
    default: return v.str();
    }
}

} // namespace

// Gives for example //host/root/cimv2:Foo.A=1,B="x"; empty host or namespace parts are left out
// with their separators.
std::string CmpiObjectPath::str() const
{
    std::string s;
    if (!_host.empty())
        s += "//" + _host.str() + "/";
    if (!_nameSpace.empty())
        s += _nameSpace.str() + ":";
    s += _className.str();
    // Sorts pointers, so the text does not depend on insertion order and _keys itself is not
    // rearranged.
    std::vector<const std::pair<CmpiName, CmpiData> *> keys;
    for (const auto &k : _keys)
        keys.push_back(&k);
    std::stable_sort(keys.begin(), keys.end(),
                     [](const std::pair<CmpiName, CmpiData> *a, const std::pair<CmpiName, CmpiData> *b) {
                         return a->first < b->first;
                     });
    for (size_t i = 0; i < keys.size(); ++i) {
        s += i ? "," : ".";
        s += keys[i]->first.str() + "=" + keyValueText(keys[i]->second);
    }
    return s;
}

bool CmpiObjectPath::operator==(const CmpiObjectPath &o) const
{
    if (_className != o._className)
        return false;
    // Host and namespace count only when both sides have one. A path without a host therefore
    // equals matching paths on two different hosts.
    if (!_host.empty() && !o._host.empty() && _host != o._host)
        return false;
    if (!_nameSpace.empty() && !o._nameSpace.empty() && _nameSpace != o._nameSpace)
        return false;
    if (_keys.size() != o._keys.size())
        return false;
    for (const auto &k : _keys) {
        bool found = false;
        for (const auto &ok : o._keys) {
            if (k.first == ok.first) {
                found = k.second == ok.second;
                break;
            }
        }
        if (!found)
            return false;
    }
    return true;
}

} // namespace CmpiCpp
