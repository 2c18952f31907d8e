/*
 * Gives managed instances a default invokeMethod() that ignores its arguments and answers by
 * throwing CMPI_RC_ERR_METHOD_NOT_FOUND.
 */
#include "CmpiManagedInstance.h"

namespace VRQ {

CmpiManagedInstance::CmpiManagedInstance() = default;
CmpiManagedInstance::~CmpiManagedInstance() = default;

void CmpiManagedInstance::invokeMethod(const CmpiCpp::CmpiName &, const CmpiCpp::CmpiArgs &,
                                       CmpiCpp::CmpiMethodResult &)
{
    throw CmpiCpp::CmpiStatus(CMPI_RC_ERR_METHOD_NOT_FOUND);
}

} // namespace VRQ
