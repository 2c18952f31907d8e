// The drive cage (box) of an enclosure: CIM class "VRQ_CVDriveCage", one object
// per enclosure of a controller, made from the same record as its enclosure.
#ifndef VRQCORVEL_VRQ_CVDRIVECAGE_H
#define VRQCORVEL_VRQ_CVDRIVECAGE_H

#include "EnclosureModel.h"

namespace VRQ {

class VRQ_CVDriveCage : public EnclosureElement {
public:
    static const std::string _name;

    VRQ_CVDriveCage(Logger &log, const std::string &nameSpace, int internalCVControllerNumber, CorvelEnclosure &record,
                    CorvelController *cv)
        : EnclosureElement(log, nameSpace, _name, internalCVControllerNumber, record, cv)
    {
    }

    CmpiCpp::CmpiObjectPath getPath() override;
    CmpiCpp::CmpiInstance getInstance() override;
};

} // namespace VRQ

#endif
