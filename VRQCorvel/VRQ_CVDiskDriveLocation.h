// Where a physical drive sits, its box and bay: CIM class
// "VRQ_CVDiskDriveLocation", one object per physical drive of a controller.
#ifndef VRQCORVEL_VRQ_CVDISKDRIVELOCATION_H
#define VRQCORVEL_VRQ_CVDISKDRIVELOCATION_H

#include "EnclosureModel.h"

namespace VRQ {

class VRQ_CVDiskDriveLocation : public PhysicalLocation<DriveElement> {
public:
    static const std::string _name;
    static constexpr uint16_t elementLocationTagDescBay = 20;

    VRQ_CVDiskDriveLocation(Logger &log, const std::string &nameSpace, int internalCVControllerNumber,
                            CorvelPhysicalDisk &physicalDisk, CorvelController *cv)
        : PhysicalLocation(log, nameSpace, _name, internalCVControllerNumber, physicalDisk, cv)
    {
    }

    CmpiCpp::CmpiInstance getInstance() override;

protected:
    std::string physicalPosition() const override;
};

} // namespace VRQ

#endif
