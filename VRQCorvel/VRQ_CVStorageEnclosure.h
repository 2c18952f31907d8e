// An enclosure as a physical package: CIM class "VRQ_CVStorageEnclosure", one
// object per enclosure of a controller.
#ifndef VRQCORVEL_VRQ_CVSTORAGEENCLOSURE_H
#define VRQCORVEL_VRQ_CVSTORAGEENCLOSURE_H

#include "EnclosureModel.h"

namespace VRQ {

class VRQ_CVStorageEnclosure : public EnclosureElement {
public:
    static const std::string _name;
    static constexpr int enclosureLocationUnknown = 0;
    static constexpr int enclosureLocationInternal = 1;
    static constexpr int enclosureLocationExternal = 2;

    VRQ_CVStorageEnclosure(Logger &log, const std::string &nameSpace, int internalCVControllerNumber,
                           CorvelEnclosure &record, CorvelController *cv)
        : EnclosureElement(log, nameSpace, _name, internalCVControllerNumber, record, cv)
    {
    }

    CmpiCpp::CmpiObjectPath getPath() override;
    CmpiCpp::CmpiInstance getInstance() override;
};

} // namespace VRQ

#endif
