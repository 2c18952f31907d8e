// The firmware of one controller: CIM class "VRQ_CVFirmware", a software
// identity keyed by the controller number.
#ifndef VRQCORVEL_VRQ_CVFIRMWARE_H
#define VRQCORVEL_VRQ_CVFIRMWARE_H

#include "ArrayModel.h"

namespace VRQ {

class VRQ_CVFirmware : public ControllerElement {
public:
    static const std::string _name;
    VRQ_CVFirmware(Logger &log, const std::string &nameSpace, int internalCVControllerNumber, CorvelController *cv)
        : ControllerElement(log, nameSpace, _name, internalCVControllerNumber, cv)
    {
    }
    // "InstanceID" = "ORVQ:VRQ_CVFirmware-" and the controller number.
    CmpiCpp::CmpiObjectPath getPath() override;
    CmpiCpp::CmpiInstance getInstance() override;

private:
    std::string instanceID() const { return "ORVQ:" + _name + "-" + std::to_string(_id); }
};

} // namespace VRQ

#endif
