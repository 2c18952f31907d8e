// The SCSI protocol controller through which the controller's logical drives
// are exposed to the host: CIM class "VRQ_CVSCSIProtocolController".
#ifndef VRQCORVEL_VRQ_CVSCSIPROTOCOLCONTROLLER_H
#define VRQCORVEL_VRQ_CVSCSIPROTOCOLCONTROLLER_H

#include "ControllerDevice.h"

namespace VRQ {

class VRQ_CVSCSIProtocolController : public ControllerDevice {
public:
    static const std::string _name;
    static const uint32_t MaxUnitsControlled = 32;

    VRQ_CVSCSIProtocolController(Logger &log, const std::string &nameSpace, int internalCVControllerNumber,
                                 CorvelController *cv)
        : ControllerDevice(log, nameSpace, _name, internalCVControllerNumber, cv, "DeviceID")
    {
    }
    CmpiCpp::CmpiInstance getInstance() override;
};

} // namespace VRQ

#endif
