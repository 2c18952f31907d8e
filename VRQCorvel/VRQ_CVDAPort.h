// The controller's host-side port: CIM class "VRQ_CVDAPort", how it attaches
// to the host's buses and the controller's health as the port reports it.
#ifndef VRQCORVEL_VRQ_CVDAPORT_H
#define VRQCORVEL_VRQ_CVDAPORT_H

#include "ControllerDevice.h"

namespace VRQ {

class VRQ_CVDAPort : public ControllerDevice {
public:
    static const std::string _name;
    static const uint16_t DAPortUsageRestrictionFrontEndOnly = 2;
    static const uint16_t DAPortTypeUnknown = 1;
    static const uint16_t DAPortTypeEmbedded = 81;
    static const uint16_t DAPortTypePCI = 82;
    static const uint16_t DAPortTypePCIX = 83;

    VRQ_CVDAPort(Logger &log, const std::string &nameSpace, int internalCVControllerNumber, CorvelController *cv)
        : ControllerDevice(log, nameSpace, _name, internalCVControllerNumber, cv, "DeviceID")
    {
    }
    CmpiCpp::CmpiInstance getInstance() override;
};

} // namespace VRQ

#endif
