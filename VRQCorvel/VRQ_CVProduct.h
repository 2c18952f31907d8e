// The product record of a controller: CIM class "VRQ_CVProduct", its model,
// vendor and firmware version.
#ifndef VRQCORVEL_VRQ_CVPRODUCT_H
#define VRQCORVEL_VRQ_CVPRODUCT_H

#include "ArrayModel.h"

namespace VRQ {

class VRQ_CVProduct : public ControllerElement {
public:
    static const std::string _name;
    VRQ_CVProduct(Logger &log, const std::string &nameSpace, int internalCVControllerNumber, CorvelController *cv)
        : ControllerElement(log, nameSpace, _name, internalCVControllerNumber, cv)
    {
    }
    // "IdentifyingNumber", "Name" (model), "Vendor", "Version" (firmware);
    // "UNKNOWN" for a model or version that cannot be read.
    CmpiCpp::CmpiObjectPath getPath() override;
    CmpiCpp::CmpiInstance getInstance() override;

private:
    struct Keys {
        std::string identifyingNumber, name, vendor, version;
    };
    Keys keys() const;
};

} // namespace VRQ

#endif
