/*
 * Builds the endpoint's CIM instance from the shared SAS instance, adds the endpoint properties in
 * the target role, then the path status saved at construction.
 */
#include "VRQ_CVTSASSCSIProtocolEndpoint.h"

namespace VRQ {

const std::string VRQ_CVTSASSCSIProtocolEndpoint::_name = "VRQ_CVTSASSCSIProtocolEndpoint";

CmpiCpp::CmpiInstance VRQ_CVTSASSCSIProtocolEndpoint::getInstance()
{
    CmpiCpp::CmpiInstance i = makeSASInstance();
    addEndpointProperties(i, "Protocol Endpoint for " + std::to_string(_pathIndex),
                          TSASSCSIProtocolEndpointRoleTarget);
    i.addProperty("Path", CMPIUint16(static_cast<uint16_t>(_pathStatus)));
    return i;
}

} // namespace VRQ
