/*
 * Stores and looks up method arguments by name through the named-list helpers, and hands out an
 * enumeration's items one by one; asking for a missing argument or reading past the last item
 * throws a CmpiStatus.
 */
#include "CmpiArgs.h"

#include "CmpiEnumeration.h"
#include "CmpiStatus.h"
#include "NamedList.h"

namespace CmpiCpp {

void CmpiArgs::setArg(const CmpiName &name, const CmpiData &value)
{
    named::set(_args, name, value);
}

CmpiData CmpiArgs::getArg(const CmpiName &name) const
{
    if (const CmpiData *v = named::find(_args, name))
        return *v;
    throw CmpiStatus(CMPI_RC_ERR_NO_SUCH_PROPERTY, "no argument " + name.str());
}

bool CmpiArgs::hasArg(const CmpiName &name) const
{
    return named::find(_args, name) != nullptr;
}

CmpiData CmpiEnumeration::getNext()
{
    if (_next >= _items.size())
        throw CmpiStatus(CMPI_RC_ERR_NOT_FOUND, "enumeration exhausted");
    return _items[_next++];
}

} // namespace CmpiCpp
