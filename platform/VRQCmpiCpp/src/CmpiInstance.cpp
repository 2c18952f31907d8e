#include "CmpiInstance.h"

#include "CmpiStatus.h"

namespace CmpiCpp {

CmpiInstance::CmpiInstance(const CmpiObjectPath &path) : _path(path)
{
    for (const auto &k : path.getKeys())
        _properties.emplace_back(k.first, k.second);
}

void CmpiInstance::addProperty(const CmpiName &name, const CmpiData &value)
{
    for (auto &p : _properties) {
        if (p.first == name) {
            p.second = value;
            return;
        }
    }
    _properties.emplace_back(name, value);
}

CmpiData CmpiInstance::getProperty(const CmpiName &name) const
{
    for (const auto &p : _properties)
        if (p.first == name)
            return p.second;
    throw CmpiStatus(CMPI_RC_ERR_NO_SUCH_PROPERTY, "no property " + name.str());
}

bool CmpiInstance::hasProperty(const CmpiName &name) const
{
    for (const auto &p : _properties)
        if (p.first == name)
            return true;
    return false;
}

} // namespace CmpiCpp
