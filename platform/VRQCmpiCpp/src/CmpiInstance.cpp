/*
 * Pairs an object path with a list of named properties. The constructor copies the path's keys
 * into that list, so key values can be read through getProperty like other properties; reading an
 * absent name throws, so callers may ask hasProperty first.
 */
#include "CmpiInstance.h"

#include "CmpiStatus.h"
#include "NamedList.h"

namespace CmpiCpp {

CmpiInstance::CmpiInstance(const CmpiObjectPath &path) : _path(path)
{
    for (const auto &k : path.getKeys())
        _properties.emplace_back(k.first, k.second);
}

void CmpiInstance::addProperty(const CmpiName &name, const CmpiData &value)
{
    named::set(_properties, name, value);
}

CmpiData CmpiInstance::getProperty(const CmpiName &name) const
{
    if (const CmpiData *v = named::find(_properties, name))
        return *v;
    throw CmpiStatus(CMPI_RC_ERR_NO_SUCH_PROPERTY, "no property " + name.str());
}

bool CmpiInstance::hasProperty(const CmpiName &name) const
{
    return named::find(_properties, name) != nullptr;
}

} // namespace CmpiCpp
