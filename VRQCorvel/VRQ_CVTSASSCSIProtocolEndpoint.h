// The SCSI target endpoint on one path of a drive, with the path's status:
// CIM class "VRQ_CVTSASSCSIProtocolEndpoint".
#ifndef VRQCORVEL_VRQ_CVTSASSCSIPROTOCOLENDPOINT_H
#define VRQCORVEL_VRQ_CVTSASSCSIPROTOCOLENDPOINT_H

#include "SASElement.h"

namespace VRQ {

class VRQ_CVTSASSCSIProtocolEndpoint : public TargetElement {
public:
    static const std::string _name;
    static const uint16_t TSASSCSIProtocolEndpointRoleTarget = 3;
    static constexpr uint16_t TSASSCSIProtocolEndpointProtocolIFTypeOther = SCSIProtocolEndpointProtocolIFTypeOther;
    VRQ_CVTSASSCSIProtocolEndpoint(Logger &log, const std::string &nameSpace, int internalCVControllerNumber,
                                   const CorvelPhysicalDisk &disk, const CorvelPhysicalPath &path, int pathIndex,
                                   CorvelController *cv)
        : TargetElement(log, nameSpace, _name, "Name", internalCVControllerNumber, disk, path, pathIndex, cv),
          _pathStatus(path.getStatus())
    {
    }
    CmpiCpp::CmpiInstance getInstance() override;
    // The path's status when the endpoint was made.
    int getPathStatus() const { return _pathStatus; }

private:
    const int _pathStatus;
};

} // namespace VRQ

#endif
