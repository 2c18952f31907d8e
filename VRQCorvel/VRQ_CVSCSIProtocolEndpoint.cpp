/*
 * Builds the controller's host-side endpoint as a SCSI target on PCI. Its status is a fixed row
 * and is not read from the controller.
 */
#include "VRQ_CVSCSIProtocolEndpoint.h"

using namespace CmpiCpp;

namespace VRQ {

const std::string VRQ_CVSCSIProtocolEndpoint::_name = "VRQ_CVSCSIProtocolEndpoint";

CmpiInstance VRQ_CVSCSIProtocolEndpoint::getInstance()
{
    static const StatusRow ok = {0, {2}, 5, {"Endpoint is operating properly"}};
    CmpiInstance i = makeInstance();
    addSystemKeys(i);
    addDeviceKey(i);
    i.addProperty("ElementName", VRQCVUtil::getCVControllerHWLocationNoExternal(lastData()));
    // Interface and connection type are both given as "other", so the text after each one carries
    // the real meaning: "SCSI" and "PCI".
    i.addProperty("ProtocolIFType", CMPIUint16(CVSCSIProtocolEndpointProtocolIFTypeOther));
    i.addProperty("OtherTypeDescription", "SCSI");
    i.addProperty("ConnectionType", CMPIUint16(CVSCSIProtocolEndpointConnectionTypeOther));
    i.addProperty("OtherConnectionType", "PCI");
    i.addProperty("Role", CMPIUint16(CVSCSIProtocolEndpointRoleTarget));
    addStatusProperties(i, ok);
    addEnabledStates(i);
    return i;
}

} // namespace VRQ
