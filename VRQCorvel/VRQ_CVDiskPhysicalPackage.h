// The physical package of a drive: CIM class "VRQ_CVDiskPhysicalPackage", one
// object per physical drive of a controller.
#ifndef VRQCORVEL_VRQ_CVDISKPHYSICALPACKAGE_H
#define VRQCORVEL_VRQ_CVDISKPHYSICALPACKAGE_H

#include "EnclosureModel.h"

namespace VRQ {

class VRQ_CVDiskPhysicalPackage : public DriveElement {
public:
    static const std::string _name;

    VRQ_CVDiskPhysicalPackage(Logger &log, const std::string &nameSpace, int internalCVControllerNumber,
                              CorvelPhysicalDisk &physicalDisk, CorvelController *cv)
        : DriveElement(log, nameSpace, _name, internalCVControllerNumber, physicalDisk, cv)
    {
    }

    CmpiCpp::CmpiObjectPath getPath() override;
    CmpiCpp::CmpiInstance getInstance() override;

private:
    std::string tag() const;
};

} // namespace VRQ

#endif
