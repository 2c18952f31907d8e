/*
 * Factory functions that take a broker but ignore it: the results are plain C++ objects, built
 * without an upcall.
 */
#include "CmpiMakers.h"

namespace CmpiCpp {

CmpiObjectPath makeCmpiObjectPath(const CmpiBroker &) { return CmpiObjectPath(); }

CmpiObjectPath makeCmpiObjectPath(const CmpiBroker &, const CmpiName &nameSpace, const CmpiName &className)
{
    return CmpiObjectPath(nameSpace, className);
}

CmpiInstance makeCmpiInstance(const CmpiBroker &, const CmpiObjectPath &path) { return CmpiInstance(path); }

CmpiArray makeCmpiArray(const CmpiBroker &, CMPICount count, CMPIType type) { return CmpiArray(count, type); }

CmpiArgs makeCmpiArgs(const CmpiBroker &) { return CmpiArgs(); }

// Throws for a negative t.
CmpiDateTime makeCmpiDateTime(const CmpiBroker &, time_t t) { return CmpiDateTime::fromTimeT(t); }

// Throws unless text is a well-formed 25-character CIM datetime.
CmpiDateTime makeCmpiDateTime(const CmpiBroker &, const std::string &text) { return CmpiDateTime::fromString(text); }

// Takes the microsecond count as it is; interval decides whether it means a duration or a time
// since 1970.
CmpiDateTime makeCmpiDateTime(const CmpiBroker &, CMPIUint64 usec, bool interval)
{
    return CmpiDateTime(usec, interval);
}

CmpiDateTime makeCurrentDateTime(const CmpiBroker &) { return CmpiDateTime::now(); }

} // namespace CmpiCpp
