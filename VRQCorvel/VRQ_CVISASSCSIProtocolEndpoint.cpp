/*
 * Builds a port's SCSI endpoint instance by adding endpoint properties, with the initiator role,
 * to the common SAS instance.
 */
#include "VRQ_CVISASSCSIProtocolEndpoint.h"

namespace VRQ {

const std::string VRQ_CVISASSCSIProtocolEndpoint::_name = "VRQ_CVISASSCSIProtocolEndpoint";

CmpiCpp::CmpiInstance VRQ_CVISASSCSIProtocolEndpoint::getInstance()
{
    CmpiCpp::CmpiInstance i = makeSASInstance();
    addEndpointProperties(i, "Protocol Endpoint for Port:" + _port, CVISASSCSIProtocolEndpointRoleInitiator);
    return i;
}

} // namespace VRQ
