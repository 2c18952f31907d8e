/*
 * Compares names without regard to letter case; equality tests the lengths first, which is cheap
 * and settles most mismatches.
 */
#include "CmpiName.h"

#include <strings.h>

namespace CmpiCpp {

bool CmpiName::equals(const CmpiName &other) const
{
    return _name.size() == other._name.size() && strcasecmp(_name.c_str(), other._name.c_str()) == 0;
}

bool CmpiName::lessThan(const CmpiName &other) const
{
    return strcasecmp(_name.c_str(), other._name.c_str()) < 0;
}

} // namespace CmpiCpp
