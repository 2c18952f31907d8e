// The SCSI initiator endpoint on a port of the controller: CIM class
// "VRQ_CVISASSCSIProtocolEndpoint".
#ifndef VRQCORVEL_VRQ_CVISASSCSIPROTOCOLENDPOINT_H
#define VRQCORVEL_VRQ_CVISASSCSIPROTOCOLENDPOINT_H

#include "SASElement.h"

namespace VRQ {

class VRQ_CVISASSCSIProtocolEndpoint : public InitiatorElement {
public:
    static const std::string _name;
    static const uint16_t CVISASSCSIProtocolEndpointRoleInitiator = 2;
    VRQ_CVISASSCSIProtocolEndpoint(Logger &log, const std::string &nameSpace, int internalCVControllerNumber,
                                   CorvelController *cv, const std::string &port)
        : InitiatorElement(log, nameSpace, _name, "Name", internalCVControllerNumber, cv, port)
    {
    }
    CmpiCpp::CmpiInstance getInstance() override;
};

} // namespace VRQ

#endif
