// The target port through which the controller reaches a drive on one path:
// CIM class "VRQ_CVTSASPort".
#ifndef VRQCORVEL_VRQ_CVTSASPORT_H
#define VRQCORVEL_VRQ_CVTSASPORT_H

#include "SASElement.h"

namespace VRQ {

class VRQ_CVTSASPort : public TargetElement {
public:
    static const std::string _name;
    static constexpr uint16_t TSASPortTypeSAS = SASPortTypeSAS;
    static constexpr uint16_t TSASPortUsageNotRestricted = SASPortUsageNotRestricted;
    VRQ_CVTSASPort(Logger &log, const std::string &nameSpace, int internalCVControllerNumber,
                   const CorvelPhysicalDisk &disk, const CorvelPhysicalPath &path, int pathIndex,
                   CorvelController *cv)
        : TargetElement(log, nameSpace, _name, "DeviceID", internalCVControllerNumber, disk, path, pathIndex, cv)
    {
    }
    CmpiCpp::CmpiInstance getInstance() override;
};

} // namespace VRQ

#endif
