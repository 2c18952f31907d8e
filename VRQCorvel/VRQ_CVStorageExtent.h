// The storage extent: CIM class "VRQ_CVStorageExtent", one physical drive of
// a controller seen as primordial storage.
#ifndef VRQCORVEL_VRQ_CVSTORAGEEXTENT_H
#define VRQCORVEL_VRQ_CVSTORAGEEXTENT_H

#include "StorageModel.h"

namespace VRQ {

class VRQ_CVStorageExtent : public PhysicalDiskElement {
public:
    static const std::string _name;
    static const uint16_t ExtentStatusNone = 2;
    static const uint16_t ExtentStatusRebuild = 11;

    VRQ_CVStorageExtent(Logger &log, const std::string &nameSpace, int controllerNumber, CorvelPhysicalDisk &drive,
                        CorvelController *controller)
        : PhysicalDiskElement(log, nameSpace, _name, controllerNumber, drive, controller)
    {
    }

    CmpiCpp::CmpiObjectPath getPath() override;
    CmpiCpp::CmpiInstance getInstance() override;
};

// The status row of a drive status S as an extent reports it.
StatusRow extentStatusRow(int s);

} // namespace VRQ

#endif
