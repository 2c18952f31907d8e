// The storage setting: CIM class "VRQ_CVStorageSetting", the redundancy goals
// of one logical drive's RAID level.
#ifndef VRQCORVEL_VRQ_CVSTORAGESETTING_H
#define VRQCORVEL_VRQ_CVSTORAGESETTING_H

#include "StorageModel.h"

namespace VRQ {

class VRQ_CVStorageSetting : public LogicalDiskElement {
public:
    static const std::string _name;
    static const uint16_t ChangeableTypeNotChangeable = 0;

    VRQ_CVStorageSetting(Logger &log, const std::string &nameSpace, int internalCVControllerNumber,
                         CorvelLogicalDisk &logicalDisk, CorvelController *cv)
        : LogicalDiskElement(log, nameSpace, _name, internalCVControllerNumber, logicalDisk, cv)
    {
    }

    CmpiCpp::CmpiObjectPath getPath() override;
    CmpiCpp::CmpiInstance getInstance() override;
};

} // namespace VRQ

#endif
