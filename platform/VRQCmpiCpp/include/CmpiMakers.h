// Makers of wrapper values. The broker argument names the broker the value
// is meant for; the values themselves are held by the wrapper and become
// broker objects only when handed to the broker.
#ifndef CMPICPP_CMPIMAKERS_H
#define CMPICPP_CMPIMAKERS_H

#include <ctime>
#include <string>

#include "CmpiArgs.h"
#include "CmpiArray.h"
#include "CmpiBroker.h"
#include "CmpiDateTime.h"
#include "CmpiInstance.h"
#include "CmpiName.h"
#include "CmpiObjectPath.h"

namespace CmpiCpp {

// A path with nothing set: empty() is true.
CmpiObjectPath makeCmpiObjectPath(const CmpiBroker &broker);
// A path in NAMESPACE of CLASSNAME, without host and keys.
CmpiObjectPath makeCmpiObjectPath(const CmpiBroker &broker, const CmpiName &nameSpace, const CmpiName &className);
// An instance of the path's class carrying the path's keys as properties.
CmpiInstance makeCmpiInstance(const CmpiBroker &broker, const CmpiObjectPath &path);
// COUNT null elements of the CMPI type TYPE (e.g. CMPI_uint16, CMPI_string).
CmpiArray makeCmpiArray(const CmpiBroker &broker, CMPICount count, CMPIType type);
CmpiArgs makeCmpiArgs(const CmpiBroker &broker);
// A point in time from seconds since the epoch.
CmpiDateTime makeCmpiDateTime(const CmpiBroker &broker, time_t t);
// From CIM datetime text; throws CmpiStatus(CMPI_RC_ERR_INVALID_PARAMETER)
// when the text is not one (also when it is empty).
CmpiDateTime makeCmpiDateTime(const CmpiBroker &broker, const std::string &text);
// From microseconds, a point in time or (INTERVAL true) an interval.
CmpiDateTime makeCmpiDateTime(const CmpiBroker &broker, CMPIUint64 usec, bool interval);
CmpiDateTime makeCurrentDateTime(const CmpiBroker &broker);

} // namespace CmpiCpp

#endif
