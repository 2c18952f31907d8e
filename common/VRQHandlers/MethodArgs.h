// Arguments of extrinsic methods.
#ifndef VRQHANDLERS_METHODARGS_H
#define VRQHANDLERS_METHODARGS_H

#include "Logger.h"
#include "VRQCmpi.h"

namespace VRQ {

// Logs "Error fetching NAME arg: <status text>" at error level and throws
// CmpiStatus(CMPI_RC_ERR_INVALID_PARAMETER, NAME).
[[noreturn]] void argumentFailed(const Logger &log, const char *name, const CmpiCpp::CmpiStatus &status);

// The argument NAME of ARGS as a T (the wrapper's strict conversion). A
// missing argument, or one of another type, ends the method through
// argumentFailed.
template <class T>
T requiredArg(const Logger &log, const CmpiCpp::CmpiArgs &args, const char *name)
{
    try {
        return static_cast<T>(args.getArg(name));
    } catch (const CmpiCpp::CmpiStatus &s) {
        argumentFailed(log, name, s);
    }
}

} // namespace VRQ

#endif
