// The fields of a record: typed reads of the values a fixture record holds.
#include "CorvelMRAImpl.h"

using namespace corvelmra;

// The Impl is created right here, so the readers can follow impl without a null check. Its values
// start as an empty object, in which a lookup just finds nothing.
CorvelFields::CorvelFields() : impl(new Impl) {}
CorvelFields::~CorvelFields() = default;
// A record's values never change once it is read: copies share them.
CorvelFields::CorvelFields(const CorvelFields &other) = default;
CorvelFields &CorvelFields::operator=(const CorvelFields &other) = default;

namespace corvelmra {

// The readable value NAME of F, or null.
const json *readable(const CorvelFields &f, const char *name)
{
    // The unavailable list wins over the values: a name on it is unreadable even when the record
    // also holds a value for it.
    if (f.impl->unavailable.count(name))
        return nullptr;
    auto it = f.impl->values.find(name);
    // A JSON null counts as absent, so the typed readers need no case for it.
    if (it == f.impl->values.end() || it->is_null())
        return nullptr;
    // The pointer leads into the values F's Impl holds and must not outlive them.
    return &*it;
}

// The whole record is kept, its "unavailable" member included. Writing through impl is sound here
// because F has not been copied yet; later a write would show in the copies too.
CorvelFields makeFields(const json &record)
{
    CorvelFields f;
    f.impl->values = record;
    auto u = record.find("unavailable");
    if (u != record.end() && u->is_array())
        for (const auto &n : *u)
            if (n.is_string())
                f.impl->unavailable.insert(n.get<std::string>());
    return f;
}

} // namespace corvelmra

bool CorvelFields::has(const char *name) const
{
    // True for a value of whatever type, so it does not promise that a given typed reader will
    // succeed.
    return readable(*this, name) != nullptr;
}

// OUT is written on success only. CorvelItem's getters rely on this: they preset a default and
// ignore the result.
bool CorvelFields::readText(const char *name, std::string &out) const
{
    const json *v = readable(*this, name);
    if (!v || !v->is_string())
        return false;
    out = v->get<std::string>();
    return true;
}

bool CorvelFields::readInt(const char *name, long long &out) const
{
    const json *v = readable(*this, name);
    // 5 and -5 are accepted; 5.0 and "5" are not.
    if (!v || !v->is_number_integer())
        return false;
    out = v->get<long long>();
    return true;
}

bool CorvelFields::readUnsigned(const char *name, unsigned long long &out) const
{
    const json *v = readable(*this, name);
    // The parser stores integers without a minus sign as unsigned, so 7 in the fixture passes and
    // -7 fails. A json value built from a signed C++ integer fails here even when it is positive.
    if (!v || !v->is_number_unsigned())
        return false;
    out = v->get<unsigned long long>();
    return true;
}

bool CorvelFields::readBool(const char *name, bool &out) const
{
    const json *v = readable(*this, name);
    if (!v || !v->is_boolean())
        return false;
    out = v->get<bool>();
    return true;
}

bool CorvelFields::readIntArray(const char *name, std::vector<long long> &out) const
{
    const json *v = readable(*this, name);
    if (!v || !v->is_array())
        return false;
    // Collected in a local first, so that [1, 2, "x"] fails without leaving 1 and 2 in OUT. An
    // empty array succeeds and empties OUT.
    std::vector<long long> r;
    for (const auto &e : *v) {
        if (!e.is_number_integer())
            return false;
        r.push_back(e.get<long long>());
    }
    out = r;
    return true;
}

bool CorvelFields::readTextArray(const char *name, std::vector<std::string> &out) const
{
    const json *v = readable(*this, name);
    if (!v || !v->is_array())
        return false;
    std::vector<std::string> r;
    for (const auto &e : *v) {
        if (!e.is_string())
            return false;
        r.push_back(e.get<std::string>());
    }
    out = r;
    return true;
}

bool CorvelFields::readReal(const char *name, double &out) const
{
    const json *v = readable(*this, name);
    // Integers pass too: 50 is read as 50.0.
    if (!v || !v->is_number())
        return false;
    out = v->get<double>();
    return true;
}

std::string CorvelFields::text() const
{
    // The object's keys are dumped in sorted order, so records that differ only in the order of
    // their members give the same text. Path equality and the change counters in load() depend on
    // that.
    return impl->values.dump();
}
