// CmpiArgs: the named arguments of a method call.
#ifndef CMPICPP_CMPIARGS_H
#define CMPICPP_CMPIARGS_H

#include <utility>
#include <vector>

#include "CmpiData.h"
#include "CmpiName.h"

namespace CmpiCpp {

class CmpiArgs {
public:
    typedef std::vector<std::pair<CmpiName, CmpiData>> ArgList;

    CmpiArgs() = default;

    // Adding a name again replaces the value.
    void setArg(const CmpiName &name, const CmpiData &value);
    void addArg(const CmpiName &name, const CmpiData &value) { setArg(name, value); }
    // Throws CmpiStatus(CMPI_RC_ERR_NO_SUCH_PROPERTY) when the argument is
    // absent; the strict conversions of CmpiData throw
    // CmpiStatus(CMPI_RC_ERR_TYPE_MISMATCH) for another type.
    CmpiData getArg(const CmpiName &name) const;
    bool hasArg(const CmpiName &name) const;
    CMPICount getArgCount() const { return static_cast<CMPICount>(_args.size()); }
    const ArgList &getArgs() const { return _args; }

private:
    ArgList _args;
};

} // namespace CmpiCpp

#endif
