// The physical packages of a controller: CIM class "VRQ_CVPhysicalPackage"
// (the package of the controller's array system) and, over the same base,
// "VRQ_CVArrayControllerPhysicalPackage" (the controller card). Both are
// keyed by the array-system name and differ only in their class name and in
// where the serial number stands among the properties.
#ifndef VRQCORVEL_VRQ_CVPHYSICALPACKAGE_H
#define VRQCORVEL_VRQ_CVPHYSICALPACKAGE_H

#include "ArrayModel.h"

namespace VRQ {

class ControllerPackage : public ControllerElement {
public:
    // "CreationClassName" and "Tag", the array-system name.
    CmpiCpp::CmpiObjectPath getPath() override;
    CmpiCpp::CmpiInstance getInstance() override;

protected:
    // SERIALFIRST puts "SerialNumber" and "Name" before "ElementName".
    ControllerPackage(Logger &log, const std::string &nameSpace, const std::string &className, int id,
                      CorvelController *cv, bool serialFirst)
        : ControllerElement(log, nameSpace, className, id, cv), _serialFirst(serialFirst)
    {
    }

private:
    const bool _serialFirst;
};

class VRQ_CVPhysicalPackage : public ControllerPackage {
public:
    static const std::string _name;
    VRQ_CVPhysicalPackage(Logger &log, const std::string &nameSpace, int internalCVControllerNumber,
                          CorvelController *cv)
        : ControllerPackage(log, nameSpace, _name, internalCVControllerNumber, cv, false)
    {
    }
};

} // namespace VRQ

#endif
