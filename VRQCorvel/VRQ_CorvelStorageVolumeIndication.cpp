/*
 * Reports logical drive state changes as CIM alerts and as values for trap 3034. sendIndication
 * starts the alert through the frame, fills it from the event's database record and its arguments,
 * and adds the current and previous operational status to the instance. logicalDriveStatus then
 * turns the event, and for two events the extended status, into the number the trap carries. This
 * code sends the trap and delivers the alert itself, in that order, rather than calling the
 * frame's finish step.
 */
#include "VRQ_CorvelStorageVolumeIndication.h"

#include "ArrayModel.h"

#include <map>

using namespace CmpiCpp;

namespace VRQ {

const std::string VRQ_CorvelStorageVolumeIndication::_name = "VRQ_CorvelStorageVolumeIndication";

namespace {

// Trap flags and logical-drive status of events 1 to 13; status -1: from
// the extended status.
struct VolumeEvent {
    int flags, status;
};

// Position is event ID minus one. Only events 2 and 3 hold -1; logicalDriveStatus relies on that,
// treating a -1 that is not the error event as degraded.
const VolumeEvent volumeEvents[] = {
    {8, 2}, {16, -1}, {12, -1}, {12, 15}, {12, 12}, {12, 14}, {12, 13},
    {16, 20}, {12, 1}, {16, 24}, {12, 18}, {12, 19}, {12, 1},
};

CmpiArray opStatus(const std::vector<int> &values)
{
    std::vector<uint16_t> v;
    // The cast keeps the low 16 bits: 32772 passes unchanged, but 65537 would become 1.
    for (int x : values)
        v.push_back(static_cast<uint16_t>(x));
    return uint16Array(v);
}

} // namespace

VRQ_CorvelStorageVolumeIndication::VRQ_CorvelStorageVolumeIndication(Logger &log, const std::string &nameSpace)
    : _frame(log, nameSpace, _name, "Creating Corvel Indication Storage Volume DB")
{
}

int VRQ_CorvelStorageVolumeIndication::logicalDriveStatus(int eventID, int extendedStatus)
{
    // Also keeps the table access in range; an unknown event reports status 0.
    if (eventID < 1 || eventID > 13)
        return 0;
    int status = volumeEvents[eventID - 1].status;
    if (status >= 0)
        return status;
    // For the error event, extended status 4 gives 3 and any other gives 1.
    if (eventID == StorageVolumeError)
        return extendedStatus == 4 ? 3 : 1;
    static const std::map<int, int> degraded = {{32768, 9}, {32770, 10}, {32771, 11}, {32772, 5}, {32773, 4},
                                                {32776, 6}, {32777, 7},  {32778, 8},  {32779, 16}};
    // A degraded volume with extended status 32772 gives 5; a value absent from the map gives 1.
    auto it = degraded.find(extendedStatus);
    return it == degraded.end() ? 1 : it->second;
}

void VRQ_CorvelStorageVolumeIndication::sendIndication(int eventID, const std::string &logicalLocation,
                                                       int controllerIndex, int driveIndex, int extendedStatus,
                                                       const std::vector<int> &oldOpStatus,
                                                       const std::vector<int> &newOpStatus,
                                                       const std::string &failureDescription,
                                                       const std::string &cvAME, const CmpiContext &context)
{
    IndDBRec record;
    std::unique_ptr<OrvaAlertIndication> built = _frame.begin(eventID, record, "Corvel Storage Volume");
    if (!built)
        return;
    OrvaAlertIndication &alert = *built;
    CorvelAlertFrame::setAlertingElement(alert, cvAME);
    CorvelAlertFrame::setRecordFields(alert, record, record.getSummary(), context);
    alert.setHWLogicalLocation(logicalLocation);
    CmpiInstance inst = alert.getInstance();
    _frame._log.info("set variable names: %s", failureDescription.c_str());
    if (!failureDescription.empty())
        CorvelAlertFrame::addVariables(inst, {{"FailureDescription", 1, failureDescription}});
    // An empty list leaves the property off the instance instead of adding an empty array.
    if (!newOpStatus.empty())
        inst.addProperty("DeviceOperationalStatus", opStatus(newOpStatus));
    if (!oldOpStatus.empty())
        inst.addProperty("DeviceOperationalStatusPrevious", opStatus(oldOpStatus));
    _frame._log.info("Corvel Storage Volume - populating SNMP trap info");

    // An ID outside 1 to 13 gets trap 0 and flags 0. The values below are added even then, and the
    // alert is still delivered.
    bool mirrored = eventID >= 1 && eventID <= 13;
    AlertTrap trap(inst, mirrored ? 3034 : 0, mirrored ? volumeEvents[eventID - 1].flags : 0, 7);
    // The drive index is raised by one for the trap, so drive 0 is sent as 1; the controller index
    // is not.
    uint32_t c = static_cast<uint32_t>(controllerIndex), d = static_cast<uint32_t>(driveIndex + 1);
    trap.text("ztkDaCtrlrHwLocation", CorvelOid::array({2, 1, 1, 20, c}), logicalLocation);
    trap.integer("ztkDaLogDrvCtlrIndex", CorvelOid::array({3, 1, 1, 1, c, d}), controllerIndex);
    trap.integer("zktDaLogDrvIndex", CorvelOid::array({3, 1, 1, 2, c, d}), driveIndex + 1);
    trap.integer("ztkDaLogDrvStatus", CorvelOid::array({3, 1, 1, 4, c, d}),
                 logicalDriveStatus(eventID, extendedStatus));
    trap.send(_frame._log);
    if (mirrored)
        _frame._log.info("Corvel Storage Volume sending SNMP trap info");
    deliverAlert(_frame._log, context, _frame._nameSpace, inst);
}

} // namespace VRQ
