// The lists of (name, value) pairs behind arguments, properties and keys:
// names compare as CmpiName does, and setting a name again replaces its value.
#ifndef CMPICPP_NAMEDLIST_H
#define CMPICPP_NAMEDLIST_H

#include "CmpiData.h"
#include "CmpiName.h"

namespace CmpiCpp {
namespace named {

// The value of NAME in LIST, or NULL.
template <class List>
const CmpiData *find(const List &list, const CmpiName &name)
{
    for (const auto &e : list)
        if (e.first == name)
            return &e.second;
    return nullptr;
}

template <class List>
void set(List &list, const CmpiName &name, const CmpiData &value)
{
    for (auto &e : list) {
        if (e.first == name) {
            e.second = value;
            return;
        }
    }
    list.emplace_back(name, value);
}

} // namespace named
} // namespace CmpiCpp

#endif
