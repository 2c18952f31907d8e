/*
 * Reports a physical drive event as a CIM alert instance and as trap values describing the same
 * drive. sendIndication builds the alert from its arguments and the event's database record, then
 * asks mirror for the trap number, flags, drive status and failure code. mirror starts from the
 * event's row in driveEvents and adjusts it by the old and new status. When it returns false the
 * call ends there, so neither the trap nor the alert reaches the frame's finish step.
 */
#include "VRQ_CorvelDiskDriveIndication.h"

using namespace CmpiCpp;

namespace VRQ {

const std::string VRQ_CorvelDiskDriveIndication::_name = "VRQ_CorvelDiskDriveIndication";

namespace {

// Status values that change what the table says: PathInError can silence an event, while
// QueuedForSecureErase replaces just the drive status.
const uint16_t PathInError = 32771, QueuedForSecureErase = 32768;

// Events 1 to 14: trap, flags, drive status, whether the failure code is
// kept (else 0).
struct DriveEvent {
    unsigned trap;
    int flags, status;
    bool keepsFailureCode;
};

// Indexed by event ID minus one, so the rows must follow the order of the event constants and
// their number must match the range check in mirror. Event 3 has trap 0. Events 6 and 8 to 11 use
// 3049, but event 12 uses 3046 although it too concerns wear.
const DriveEvent driveEvents[] = {
    {3046, 8, 2, false},  {3046, 16, 3, true},  {0, 0, 0, false},     {3046, 12, 4, false}, {3046, 12, 1, true},
    {3049, 12, 8, false}, {3046, 16, 9, false}, {3049, 16, 4, false}, {3049, 16, 4, false}, {3049, 16, 4, false},
    {3049, 16, 4, false}, {3046, 8, 2, false},  {3046, 12, 5, false}, {3046, 12, 6, false},
};

} // namespace

VRQ_CorvelDiskDriveIndication::VRQ_CorvelDiskDriveIndication(Logger &log, const std::string &nameSpace)
    : _frame(log, nameSpace, _name, "Creating Corvel Indication DB")
{
}

bool VRQ_CorvelDiskDriveIndication::mirror(int eventID, uint16_t oldStatus, uint16_t newStatus, uint16_t failureCode,
                                           Mirror &out)
{
    out = Mirror();
    // A drive that returns to OK from a path error sends nothing, and out stays at its zero
    // defaults.
    if (eventID == PhysicalDiskOk && oldStatus == PathInError)
        return false;
    // IDs outside the table return true with trap 0, so the alert itself still goes on to finish.
    if (eventID < 1 || eventID > 14)
        return true;
    const DriveEvent &e = driveEvents[eventID - 1];
    // uint16_t(0) keeps the conditional's type at uint16_t; a plain 0 would make it int, which
    // brace initialisation rejects as narrowing.
    out = {e.trap, e.flags, e.status, e.keepsFailureCode ? failureCode : uint16_t(0)};
    if (eventID == PhysicalDiskDegraded) {
        if (newStatus == QueuedForSecureErase) {
            out.driveStatus = 7;
        } else if (newStatus == PathInError) {
            // A degraded event with new status 32771 is dropped if the old status was 1. From old
            // status 3, say, the row's flags 12 and status 1 become 8 and 2, and the failure code
            // is cleared.
            if (oldStatus == 1)
                return false;
            out.flags = 8;
            out.driveStatus = 2;
            out.failureCode = 0;
        }
    }
    return true;
}

void VRQ_CorvelDiskDriveIndication::sendIndication(
    int eventID, uint16_t oldStatus, uint16_t newStatus, const std::string &firmwareVersion,
    const std::string &logicalLocation, const std::string &physicalLocation,
    const std::string &controllerLogicalLocation, const std::string &serialNumber, const std::string &deviceModel,
    int controllerIndex, int driveIndex, uint16_t driveInterface, uint16_t failureCode, int boxNumber,
    const std::string &lastFailureReasonStr, const std::string &failureDescription, const std::string &cvAME,
    const CmpiContext &context)
{
    IndDBRec record;
    std::unique_ptr<OrvaAlertIndication> built = _frame.begin(eventID, record);
    if (!built)
        return;
    OrvaAlertIndication &alert = *built;
    CorvelAlertFrame::setAlertingElement(alert, cvAME);
    if (!firmwareVersion.empty())
        alert.setHWFirmwareVersion("Corvel Physical Drive:" + firmwareVersion);
    if (!logicalLocation.empty())
        alert.setHWLogicalLocation(logicalLocation);
    if (!physicalLocation.empty())
        alert.setHWPhysicalLocation(physicalLocation);
    if (!controllerLogicalLocation.empty())
        alert.setDeviceControllerLogicalLocation(controllerLogicalLocation);
    // A serial containing this placeholder is left out of the alert, but the trap below still
    // carries serialNumber as given.
    if (!serialNumber.empty() && serialNumber.find("NoSerialNum") == std::string::npos)
        alert.setHWSerialNumber("Corvel Physical Disk:" + serialNumber);
    if (!deviceModel.empty())
        alert.setDeviceModel(deviceModel);
    CorvelAlertFrame::setRecordFields(alert, record, record.getSummary(), context);
    CmpiInstance inst = alert.getInstance();
    _frame._log.info("set variable properties: Description: %s Drive Interface: %d", failureDescription.c_str(),
                     driveInterface);
    // An empty description drops all three variables, the drive interface and last failure
    // included.
    if (!failureDescription.empty())
        CorvelAlertFrame::addVariables(inst, {{"FailureDescription", 1, failureDescription},
                                              {"DriveInterface", 4, std::to_string(driveInterface)},
                                              {"LastFailureDescription", 1, lastFailureReasonStr}});
    _frame._log.info("Corvel Disk Drive populating SNMP trap info");

    Mirror m;
    // This check comes after the alert is built, so a suppressed event has still been looked up
    // and logged.
    if (!mirror(eventID, oldStatus, newStatus, failureCode, m)) {
        _frame._log.info("event %d from status %d to %d is not sent", eventID, oldStatus, newStatus);
        return;
    }
    // Interface 2 is sent as type 3, interface 3 as type 4, and any other as 1.
    int driveType = driveInterface == 2 ? 3 : driveInterface == 3 ? 4 : 1;
    AlertTrap trap(inst, m.trap, m.flags, 15);
    uint32_t c = static_cast<uint32_t>(controllerIndex), d = static_cast<uint32_t>(driveIndex);
    trap.text("ztkDaCntlrHwLocation", CorvelOid::array({2, 1, 1, 20, c}), controllerLogicalLocation);
    trap.integer("ztkDaPhyDrvCntlrIndex", CorvelOid::array({5, 1, 1, 1, c, d}), controllerIndex);
    trap.integer("ztkDaPhyDrvIndex", CorvelOid::array({5, 1, 1, 2, c, d}), driveIndex);
    trap.text("ztkDaPhyDrvLocationString", CorvelOid::array({5, 1, 1, 64, c, d}), logicalLocation);
    trap.integer("ztkDaPhyDrvType", CorvelOid::array({5, 1, 1, 60, c, d}), driveType);
    trap.text("ztkDaPhyDrvModel", CorvelOid::array({5, 1, 1, 3, c, d}), deviceModel);
    trap.text("ztkDaPhyDrvFWRev", CorvelOid::array({5, 1, 1, 4, c, d}), firmwareVersion);
    trap.text("ztkDaPhyDrvSerialNum", CorvelOid::array({5, 1, 1, 51, c, d}), serialNumber);
    trap.integer16("ztkDaPhyDrvFailureCode", CorvelOid::array({5, 1, 1, 55, c, d}), m.failureCode);
    trap.integer("ztkDaPhyDrvStatus", CorvelOid::array({5, 1, 1, 37, c, d}), m.driveStatus);
    trap.integer("ztkDaPhyDrvBusNumber", CorvelOid::array({5, 1, 1, 50, c, d}), boxNumber);
    // For wear events newStatus goes out as the wear status, beside the drive status that mirror
    // took from the table.
    if (m.trap == 3049)
        trap.integer("ztkDaPhyDrvSSDWearStatus", CorvelOid::array({5, 1, 1, 73, c, d}), newStatus);
    _frame._log.info("Corvel Disk Drive sending SNMP trap info");
    _frame.finish(trap, inst, context);
}

} // namespace VRQ
