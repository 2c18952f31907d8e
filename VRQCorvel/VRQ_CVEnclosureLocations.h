// Where a drive cage and a storage enclosure sit: CIM classes
// "VRQ_CVDriveCageLocation" (with the cage's duplex position and the ports of
// its paths) and "VRQ_CVStorageEnclosureLocation" (internal or external), one
// object of each per enclosure of a controller.
#ifndef VRQCORVEL_VRQ_CVENCLOSURELOCATIONS_H
#define VRQCORVEL_VRQ_CVENCLOSURELOCATIONS_H

#include "EnclosureModel.h"

namespace VRQ {

class VRQ_CVDriveCageLocation : public PhysicalLocation<EnclosureElement> {
public:
    static const std::string _name;
    static constexpr uint16_t cageElementLocationTagDescDriveCage = 22;
    static constexpr uint16_t cageLocationInfoDescPort = 13;

    VRQ_CVDriveCageLocation(Logger &log, const std::string &nameSpace, int internalCVControllerNumber,
                            CorvelEnclosure &enclosure, CorvelController *cv)
        : PhysicalLocation(log, nameSpace, _name, internalCVControllerNumber, enclosure, cv)
    {
    }

    CmpiCpp::CmpiInstance getInstance() override;

protected:
    std::string physicalPosition() const override { return position(); }
};

class VRQ_CVStorageEnclosureLocation : public PhysicalLocation<EnclosureElement> {
public:
    static const std::string _name;
    static constexpr uint16_t enclosureElementLocationTagDescBox = 19;

    VRQ_CVStorageEnclosureLocation(Logger &log, const std::string &nameSpace, int internalCVControllerNumber,
                                   CorvelEnclosure &enclosure, CorvelController *cv)
        : PhysicalLocation(log, nameSpace, _name, internalCVControllerNumber, enclosure, cv)
    {
    }

    CmpiCpp::CmpiInstance getInstance() override;

protected:
    std::string physicalPosition() const override { return position(); }
};

} // namespace VRQ

#endif
