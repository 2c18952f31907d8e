/*
 * Builds the protocol controller's instance from the system and device keys, the hardware location
 * and a fixed healthy status.
 */
#include "VRQ_CVSCSIProtocolController.h"

using namespace CmpiCpp;

namespace VRQ {

const std::string VRQ_CVSCSIProtocolController::_name = "VRQ_CVSCSIProtocolController";

CmpiInstance VRQ_CVSCSIProtocolController::getInstance()
{
    // The leading 0 is the code for a table lookup; this row is passed on directly, so it plays no
    // part.
    static const StatusRow ok = {0, {2}, 5, {"Array protocol controller is operating properly"}};
    CmpiInstance i = makeInstance();
    addSystemKeys(i);
    addDeviceKey(i);
    i.addProperty("ElementName", VRQCVUtil::getCVControllerHWLocation(lastData()));
    i.addProperty("MaxUnitsControlled", CMPIUint32(MaxUnitsControlled));
    addStatusProperties(i, ok);
    addEnabledStates(i);
    return i;
}

} // namespace VRQ
