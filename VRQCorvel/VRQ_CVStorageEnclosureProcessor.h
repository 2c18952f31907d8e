// The management processor of a drive enclosure: CIM class
// "VRQ_CVStorageEnclosureProcessor", one object per enclosure of a controller.
#ifndef VRQCORVEL_VRQ_CVSTORAGEENCLOSUREPROCESSOR_H
#define VRQCORVEL_VRQ_CVSTORAGEENCLOSUREPROCESSOR_H

#include "EnclosureModel.h"

namespace VRQ {

class VRQ_CVStorageEnclosureProcessor : public EnclosureElement {
public:
    static const std::string _name;
    static constexpr uint16_t DedicatedOther = 2;

    VRQ_CVStorageEnclosureProcessor(Logger &log, const std::string &nameSpace, int internalCVControllerNumber,
                                    CorvelEnclosure &enclosure, CorvelController *cv)
        : EnclosureElement(log, nameSpace, _name, internalCVControllerNumber, enclosure, cv)
    {
    }

    CmpiCpp::CmpiObjectPath getPath() override;
    CmpiCpp::CmpiInstance getInstance() override;
};

} // namespace VRQ

#endif
