/*
 * Reports enclosure power supply and fan events as CIM alerts with matching trap values.
 * sendIndication has the frame build the alert, picks the event's row from enclosureEvents, adds
 * values identifying the enclosure and its status, and passes both to the frame's finish step. The
 * vendor and the controller's location go into the trap alone, as they are not given to the
 * frame's alert builder.
 */
#include "VRQ_CorvelStorageEnclosureIndication.h"

using namespace CmpiCpp;

namespace VRQ {

const std::string VRQ_CorvelStorageEnclosureIndication::_name = "VRQ_CorvelStorageEnclosureIndication";

namespace {

// Events 1 to 6: trap, flags, enclosure status, status column.
struct EnclosureEvent {
    unsigned trap;
    int flags, status;
    uint32_t column;
};

// Position is event ID minus one. Power supply events 1 to 3 write column 11 under trap 8031, fan
// events 4 to 6 column 7 under 8029.
const EnclosureEvent enclosureEvents[] = {
    {8031, 12, 3, 11}, {8031, 8, 2, 11}, {8031, 12, 3, 11}, {8029, 8, 2, 7}, {8029, 12, 5, 7}, {8029, 16, 3, 7},
};

} // namespace

VRQ_CorvelStorageEnclosureIndication::VRQ_CorvelStorageEnclosureIndication(Logger &log, const std::string &nameSpace)
    : _frame(log, nameSpace, _name, "Creating Corvel Indication DB")
{
}

void VRQ_CorvelStorageEnclosureIndication::sendIndication(int eventID, const std::string &logicalLocation,
                                                          std::string controllerLogicalLocation,
                                                          const std::string &serialNumber,
                                                          const std::string &deviceModel, std::string vendor,
                                                          int controllerIndex, int boxNumber,
                                                          const std::string &cvAME, const CmpiContext &context)
{
    CmpiInstance inst;
    if (!_frame.enclosureAlert(eventID, logicalLocation, serialNumber, deviceModel, cvAME, context, inst))
        return;

    // The range check guards the array access; an ID outside it yields null, hence trap 0 and no
    // trap values.
    const EnclosureEvent *e = eventID >= 1 && eventID <= 6 ? &enclosureEvents[eventID - 1] : nullptr;
    AlertTrap trap(inst, e ? e->trap : 0, e ? e->flags : 0, 11);
    if (e) {
        // Box numbers are raised by one for the trap: box 0 is sent as index 1, both in the OIDs
        // and as the bus index value.
        uint32_t c = static_cast<uint32_t>(controllerIndex), b = static_cast<uint32_t>(boxNumber + 1);
        trap.text("ztkSsBoxCntlrHwLocation", CorvelOid::box({18, c, b}), controllerLogicalLocation);
        trap.integer("ztkSsBoxCntlrIndex", CorvelOid::box({1, c, b}), controllerIndex);
        trap.integer("ztkSsBoxBusIndex", CorvelOid::box({2, c, b}), boxNumber + 1);
        trap.text("ztkSsBoxVendor", CorvelOid::box({6, c, b}), vendor);
        trap.text("ztkSsBoxModel", CorvelOid::box({4, c, b}), deviceModel);
        trap.text("ztkSsBoxSerialNumber", CorvelOid::box({17, c, b}), serialNumber);
        // One variable name serves both kinds of event; the column tells them apart, so event 5
        // sends status 5 in column 7.
        trap.integer("ztkSsBoxFanorPowerSupplyStatus", CorvelOid::box({e->column, c, b}), e->status);
        trap.text("ztkSsBoxLocationString", CorvelOid::box({23, c, b}), logicalLocation);
    }
    _frame.finish(trap, inst, context);
}

} // namespace VRQ
