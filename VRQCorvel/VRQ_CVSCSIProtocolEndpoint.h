// The controller's host-side SCSI endpoint, a target reached over PCI: CIM
// class "VRQ_CVSCSIProtocolEndpoint".
#ifndef VRQCORVEL_VRQ_CVSCSIPROTOCOLENDPOINT_H
#define VRQCORVEL_VRQ_CVSCSIPROTOCOLENDPOINT_H

#include "ControllerDevice.h"

namespace VRQ {

// Passes "Name" as the key property to the base that VRQ_CVPortController and
// VRQ_CVSCSIProtocolController give "DeviceID".
class VRQ_CVSCSIProtocolEndpoint : public ControllerDevice {
public:
    static const std::string _name;
    // Published together with OtherTypeDescription, which names the interface that this value
    // leaves open.
    static const uint16_t CVSCSIProtocolEndpointProtocolIFTypeOther = 1;
    static const uint16_t CVSCSIProtocolEndpointConnectionTypeOther = 1;
    static const uint16_t CVSCSIProtocolEndpointConnectionTypePSCSI = 3;
    // The role getInstance() reports. The controller is a target here, towards the host, and an
    // initiator in VRQ_CVISASSCSIProtocolEndpoint, towards its drives.
    static const uint16_t CVSCSIProtocolEndpointRoleTarget = 3;
    static const uint16_t CVSCSIProtocolEndpointRoleBoth = 4;

    VRQ_CVSCSIProtocolEndpoint(Logger &log, const std::string &nameSpace, int internalCVControllerNumber,
                               CorvelController *cv)
        : ControllerDevice(log, nameSpace, _name, internalCVControllerNumber, cv, "Name")
    {
    }
    CmpiCpp::CmpiInstance getInstance() override;
};

} // namespace VRQ

#endif
