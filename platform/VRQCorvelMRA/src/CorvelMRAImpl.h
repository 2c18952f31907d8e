// Internal to the sources of the array-controller data library: the storage
// of a record's fields and the helpers the sources share.
#ifndef VRQCORVELMRA_IMPL_H
#define VRQCORVELMRA_IMPL_H

#include "CorvelMRA.h"

#include <nlohmann/json.hpp>

#include <set>
#include <string>

using json = nlohmann::json;

struct CorvelFields::Impl {
    json values = json::object();
    std::set<std::string> unavailable;
};

namespace corvelmra {

// The readable value NAME of F, or null.
const json *readable(const CorvelFields &f, const char *name);
// The fields of a fixture record (its "unavailable" list names the fields
// that cannot be read).
CorvelFields makeFields(const json &record);

// The identity an item is matched by: a drive by its serial number, or by
// box and bay when it has none; a logical drive by its serial number; an
// enclosure by its box number and serial number, so that an enclosure
// replaced in the same box is one removed and one new.
std::string itemKey(const CorvelPhysicalDisk &d);
std::string itemKey(const CorvelLogicalDisk &l);
std::string itemKey(const CorvelEnclosure &e);

} // namespace corvelmra

#endif
