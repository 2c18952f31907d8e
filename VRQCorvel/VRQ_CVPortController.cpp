/*
 * Describes the controller as a port controller, with its operational health and its type.
 * getInstance() turns the status code into a row of the status table and the controller type into
 * a text. A status or type that cannot be read does not stop the instance from being built.
 */
#include "VRQ_CVPortController.h"

using namespace CmpiCpp;

namespace VRQ {

const std::string VRQ_CVPortController::_name = "VRQ_CVPortController";

namespace {

// By the controller operational status; unreadable, removed and any other
// value are unknown (the last row).
const std::vector<StatusRow> &statusTable()
{
    // The Unknown row has to stay last, as it also serves the codes that match no other row.
    static const std::vector<StatusRow> table = {
        {controllerOperationalStatusOK, {2}, 5, {"Port controller is operating properly"}},
        {controllerOperationalStatusDegraded, {3}, 10, {"Port controller Degraded"}},
        {controllerOperationalStatusError, {6}, 20, {"Port controller Failed"}},
        {controllerOperationalStatusUnknown, {0}, 0, {"Port controller Unknown"}},
    };
    return table;
}

const char *otherControllerType(controllerTypeEnum type)
{
    // SAS and SATA share one text, and every type without a case of its own gives "Unknown".
    switch (type) {
    case controllerTypeParallelSCSI:
        return "SCSI";
    case controllerTypeSAS:
    case controllerTypeSATA:
        return "SAS/SATA";
    default:
        return "Unknown";
    }
}

} // namespace

CmpiInstance VRQ_CVPortController::getInstance()
{
    CmpiInstance i = makeInstance();
    const CorvelControllerData &d = lastData();
    addSystemKeys(i);
    i.addProperty("ElementName", VRQCVUtil::getCVControllerHWLocationNoExternal(d));
    addDeviceKey(i);
    controllerOperationalStatusEnum status = controllerOperationalStatusUnknown;
    // A failed read is turned into -1, which ends in the Unknown row with health 0.
    int code = d.getControllerOperationalStatus(status) == 0 ? status : -1;
    addStatusProperties(i, statusRow(statusTable(), code));
    addEnabledStates(i);
    i.addProperty("ControllerType", CMPIUint16(ControllerTypeOther));
    controllerTypeEnum type = controllerTypeUnknown;
    // An unreadable type leaves the property out, while a type that is read but not listed is
    // published as "Unknown".
    if (d.getControllerType(type) == 0)
        i.addProperty("OtherControllerType", otherControllerType(type));
    return i;
}

} // namespace VRQ
