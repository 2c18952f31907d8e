// Where the controller card sits: CIM class "VRQ_CVArrayControllerLocation",
// keyed by the array-system tag and the physical-location text.
#ifndef VRQCORVEL_VRQ_CVARRAYCONTROLLERLOCATION_H
#define VRQCORVEL_VRQ_CVARRAYCONTROLLERLOCATION_H

#include "ArrayModel.h"

namespace VRQ {

class VRQ_CVArrayControllerLocation : public ControllerElement {
public:
    static const std::string _name;
    VRQ_CVArrayControllerLocation(Logger &log, const std::string &nameSpace, int internalCVControllerNumber,
                                  CorvelController *cv)
        : ControllerElement(log, nameSpace, _name, internalCVControllerNumber, cv)
    {
    }
    // Logs a location that cannot be read.
    CmpiCpp::CmpiObjectPath getPath() override;
    // Status 100 when the location vectors cannot be made.
    CmpiCpp::CmpiInstance getInstance() override;
};

} // namespace VRQ

#endif
