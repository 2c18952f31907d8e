#include "CmpiArgs.h"

#include "CmpiEnumeration.h"
#include "CmpiStatus.h"

namespace CmpiCpp {

void CmpiArgs::setArg(const CmpiName &name, const CmpiData &value)
{
    for (auto &a : _args) {
        if (a.first == name) {
            a.second = value;
            return;
        }
    }
    _args.emplace_back(name, value);
}

CmpiData CmpiArgs::getArg(const CmpiName &name) const
{
    for (const auto &a : _args)
        if (a.first == name)
            return a.second;
    throw CmpiStatus(CMPI_RC_ERR_NO_SUCH_PROPERTY, "no argument " + name.str());
}

bool CmpiArgs::hasArg(const CmpiName &name) const
{
    for (const auto &a : _args)
        if (a.first == name)
            return true;
    return false;
}

CmpiData CmpiEnumeration::getNext()
{
    if (_next >= _items.size())
        throw CmpiStatus(CMPI_RC_ERR_NOT_FOUND, "enumeration exhausted");
    return _items[_next++];
}

} // namespace CmpiCpp
