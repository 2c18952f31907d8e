// The media access statistics: CIM class "VRQ_CVMediaAccessStatData", the
// counters of one physical drive that reports them.
#ifndef VRQCORVEL_VRQ_CVMEDIAACCESSSTATDATA_H
#define VRQCORVEL_VRQ_CVMEDIAACCESSSTATDATA_H

#include "StorageModel.h"

namespace VRQ {

class VRQ_CVMediaAccessStatData : public PhysicalDiskElement {
public:
    static const std::string _name;

    VRQ_CVMediaAccessStatData(Logger &log, const std::string &nameSpace, int controllerNumber,
                              CorvelPhysicalDisk &drive, CorvelController *controller)
        : PhysicalDiskElement(log, nameSpace, _name, controllerNumber, drive, controller)
    {
    }

    CmpiCpp::CmpiObjectPath getPath() override;
    CmpiCpp::CmpiInstance getInstance() override;
};

} // namespace VRQ

#endif
