/*
 * Ties an initiator endpoint, a target endpoint and an extent into one association and adds the
 * path's state.
 */
#include "VRQ_CVSCSIInitiatorTargetLogicalUnitPath.h"

namespace VRQ {

const std::string VRQ_CVSCSIInitiatorTargetLogicalUnitPath::_name = "VRQ_CVSCSIInitiatorTargetLogicalUnitPath";

// The target goes to the base as an end and is also kept in _target, so that its path status can
// be asked for later. The pointer is not owned, so the target has to outlive this object.
VRQ_CVSCSIInitiatorTargetLogicalUnitPath::VRQ_CVSCSIInitiatorTargetLogicalUnitPath(
    Logger &log, const std::string &nameSpace, VRQ_CVISASSCSIProtocolEndpoint *initiator,
    VRQ_CVTSASSCSIProtocolEndpoint *target, CmpiManagedInstance *extent, CorvelController *)
    : ThreeEndedAssociation(log, nameSpace, _name, {"Initiator", initiator}, {"Target", target},
                            {"LogicalUnit", extent}),
      _target(target)
{
}

void VRQ_CVSCSIInitiatorTargetLogicalUnitPath::addExtraProperties(CmpiCpp::CmpiInstance &instance)
{
    instance.addProperty("State", CMPIUint32(static_cast<uint32_t>(_target->getPathStatus())));
}

} // namespace VRQ
