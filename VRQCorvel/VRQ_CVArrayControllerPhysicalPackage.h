// The controller card: CIM class "VRQ_CVArrayControllerPhysicalPackage", the
// controller package with the serial number before "ElementName".
#ifndef VRQCORVEL_VRQ_CVARRAYCONTROLLERPHYSICALPACKAGE_H
#define VRQCORVEL_VRQ_CVARRAYCONTROLLERPHYSICALPACKAGE_H

#include "VRQ_CVPhysicalPackage.h"

namespace VRQ {

class VRQ_CVArrayControllerPhysicalPackage : public ControllerPackage {
public:
    static const std::string _name;
    VRQ_CVArrayControllerPhysicalPackage(Logger &log, const std::string &nameSpace, int internalCVControllerNumber,
                                         CorvelController *cv)
        : ControllerPackage(log, nameSpace, _name, internalCVControllerNumber, cv, true)
    {
    }
};

} // namespace VRQ

#endif
