/*
 * Builds the CIM instance of a controller's port from the controller's last data: the keys, the
 * hardware location, the way it is attached, and a status chosen from a table by the controller's
 * own status.
 */
#include "VRQ_CVDAPort.h"

using namespace CmpiCpp;

namespace VRQ {

const std::string VRQ_CVDAPort::_name = "VRQ_CVDAPort";

namespace {

// By the controller status; unreadable and any other value are unknown (the
// last row). The port has no degraded row.
const std::vector<StatusRow> &statusTable()
{
    static const std::vector<StatusRow> table = {
        {controllerStatusOK, {2}, 5, {"Array port is operating properly"}},
        {controllerStatusError, {6}, 20, {"Array port Failed"}},
        {controllerStatusUnknown, {0}, 0, {"Array port Unknown"}},
    };
    return table;
}

// A failed read or a negative slot number is unknown, slot 0 is embedded, and a higher one such as
// 4 is PCI.
uint16_t portType(const CorvelControllerData &d)
{
    int slot = 0;
    if (d.getPCISlotNumber(slot) != 0 || slot < 0)
        return VRQ_CVDAPort::DAPortTypeUnknown;
    return slot == 0 ? VRQ_CVDAPort::DAPortTypeEmbedded : VRQ_CVDAPort::DAPortTypePCI;
}

} // namespace

CmpiInstance VRQ_CVDAPort::getInstance()
{
    CmpiInstance i = makeInstance();
    const CorvelControllerData &d = lastData();
    addSystemKeys(i);
    addDeviceKey(i);
    i.addProperty("ElementName", VRQCVUtil::getCVControllerHWLocation(d));
    i.addProperty("PortType", CMPIUint16(portType(d)));
    uint16_t status = 0;
    // A failed read passes -1, which no uint16 status can equal, so the lookup ends at the unknown
    // row.
    addStatusProperties(i, statusRow(statusTable(), d.getControllerStatus(status) == 0 ? status : -1));
    addEnabledStates(i);
    i.addProperty("UsageRestriction", CMPIUint16(DAPortUsageRestrictionFrontEndOnly));
    return i;
}

} // namespace VRQ
