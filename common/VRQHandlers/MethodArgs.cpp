/*
 * Replaces an argument's fetch error with an invalid-parameter status, keeping the original text
 * in the log.
 */
#include "MethodArgs.h"

namespace VRQ {

void argumentFailed(const Logger &log, const char *name, const CmpiCpp::CmpiStatus &status)
{
    log.error("Error fetching %s arg: %s", name, status.str().c_str());
    throw CmpiCpp::CmpiStatus(CMPI_RC_ERR_INVALID_PARAMETER, name);
}

} // namespace VRQ
