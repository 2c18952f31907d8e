// The SCSI initiator endpoint on a port of the controller: CIM class
// "VRQ_CVISASSCSIProtocolEndpoint".
#ifndef VRQCORVEL_VRQ_CVISASSCSIPROTOCOLENDPOINT_H
#define VRQCORVEL_VRQ_CVISASSCSIPROTOCOLENDPOINT_H

#include "SASElement.h"

namespace VRQ {

// Has the same base as VRQ_CVISASPort but passes "Name" where that class passes "DeviceID", so one
// port is keyed under a different property in each class.
class VRQ_CVISASSCSIProtocolEndpoint : public InitiatorElement {
public:
    static const std::string _name;
    // The role that getInstance() hands to addEndpointProperties(), the same for every port.
    static const uint16_t CVISASSCSIProtocolEndpointRoleInitiator = 2;
    static constexpr uint16_t CVISASSCSIProtocolEndpointProtocolIFTypeOther = SCSIProtocolEndpointProtocolIFTypeOther;
    static constexpr uint16_t CVISASSCSIProtocolEndpointConnectionTypePSCSI = 3;
    static constexpr uint16_t CVISASSCSIProtocolEndpointConnectionTypeOther = 1;
    static constexpr uint16_t CVISASSCSIProtocolEndpointRoleTarget = 3;
    static constexpr uint16_t CVISASSCSIProtocolEndpointRoleBoth = 4;
    // Nothing is stored here: controller and port go to the base, and getInstance() later puts the
    // base's _port into the endpoint's text.
    VRQ_CVISASSCSIProtocolEndpoint(Logger &log, const std::string &nameSpace, int internalCVControllerNumber,
                                   CorvelController *cv, const std::string &port)
        : InitiatorElement(log, nameSpace, _name, "Name", internalCVControllerNumber, cv, port)
    {
    }
    CmpiCpp::CmpiInstance getInstance() override;
};

} // namespace VRQ

#endif
