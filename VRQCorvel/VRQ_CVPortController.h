// The controller as a port controller: CIM class "VRQ_CVPortController", its
// controller type and operational health.
#ifndef VRQCORVEL_VRQ_CVPORTCONTROLLER_H
#define VRQCORVEL_VRQ_CVPORTCONTROLLER_H

#include "ControllerDevice.h"

namespace VRQ {

class VRQ_CVPortController : public ControllerDevice {
public:
    static const std::string _name;
    static const uint16_t ControllerTypeOther = 1;

    VRQ_CVPortController(Logger &log, const std::string &nameSpace, int internalCVControllerNumber,
                         CorvelController *cv)
        : ControllerDevice(log, nameSpace, _name, internalCVControllerNumber, cv, "DeviceID")
    {
    }
    CmpiCpp::CmpiInstance getInstance() override;
};

} // namespace VRQ

#endif
