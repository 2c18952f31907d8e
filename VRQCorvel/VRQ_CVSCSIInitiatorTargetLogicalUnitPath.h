// The path from an initiator endpoint of the controller through the target
// endpoint of one drive path to the drive's extent: CIM class
// "VRQ_CVSCSIInitiatorTargetLogicalUnitPath", with the path's state.
#ifndef VRQCORVEL_VRQ_CVSCSIINITIATORTARGETLOGICALUNITPATH_H
#define VRQCORVEL_VRQ_CVSCSIINITIATORTARGETLOGICALUNITPATH_H

#include "VRQ_CVISASSCSIProtocolEndpoint.h"
#include "VRQ_CVTSASSCSIProtocolEndpoint.h"

namespace VRQ {

class VRQ_CVSCSIInitiatorTargetLogicalUnitPath : public ThreeEndedAssociation {
public:
    static const std::string _name;
    static const uint32_t SCSIInitiatorTargetLogicalUnitPathStateUnknown = 0,
                          SCSIInitiatorTargetLogicalUnitPathStateActive = 2,
                          SCSIInitiatorTargetLogicalUnitPathStatePassive = 3,
                          SCSIInitiatorTargetLogicalUnitPathStatePathError = 5;
    // The three ends belong to the collection.
    VRQ_CVSCSIInitiatorTargetLogicalUnitPath(Logger &log, const std::string &nameSpace,
                                             VRQ_CVISASSCSIProtocolEndpoint *initiator,
                                             VRQ_CVTSASSCSIProtocolEndpoint *target, CmpiManagedInstance *extent,
                                             CorvelController *cv);

protected:
    // "State": the target endpoint's path status, as the data library gave it.
    void addExtraProperties(CmpiCpp::CmpiInstance &instance) override;

private:
    VRQ_CVTSASSCSIProtocolEndpoint *const _target;
};

} // namespace VRQ

#endif
