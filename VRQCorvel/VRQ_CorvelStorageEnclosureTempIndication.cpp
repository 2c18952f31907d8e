/*
 * Reports enclosure temperature events as CIM alerts, each mirrored event adding a single trap
 * value, the temperature status. sendIndication has the frame build the alert, picks trap number,
 * flags and status by event ID, and passes alert and trap to the frame's finish step. If the alert
 * cannot be built, nothing further happens.
 */
#include "VRQ_CorvelStorageEnclosureTempIndication.h"

using namespace CmpiCpp;

namespace VRQ {

const std::string VRQ_CorvelStorageEnclosureTempIndication::_name = "VRQ_CorvelStorageEnclosureTempIndication";

VRQ_CorvelStorageEnclosureTempIndication::VRQ_CorvelStorageEnclosureTempIndication(Logger &log,
                                                                                   const std::string &nameSpace)
    : _frame(log, nameSpace, _name, "Creating Corvel Indication DB")
{
}

void VRQ_CorvelStorageEnclosureTempIndication::sendIndication(int eventID, const std::string &logicalLocation,
                                                              const std::string &serialNumber,
                                                              const std::string &deviceModel, int controllerIndex,
                                                              int boxNumber, const std::string &cvAME,
                                                              const CmpiContext &context)
{
    // Events 7 to 9: trap, flags, temperature status.
    static const struct {
        unsigned trap;
        int flags, status;
    } events[] = {{8011, 8, 2}, {8010, 12, 3}, {8009, 16, 4}};
    CmpiInstance inst;
    if (!_frame.enclosureAlert(eventID, logicalLocation, serialNumber, deviceModel, cvAME, context, inst))
        return;

    bool mirrored = eventID >= EnclosureTempSensorOK && eventID <= EnclosureTempSensorCritical;
    // Subtracting the first ID turns 7 to 9 into positions 0 to 2: event 8 picks trap 8010, flags
    // 12 and status 3. Other IDs give null, and the alert then goes to finish with trap 0.
    const auto *e = mirrored ? &events[eventID - EnclosureTempSensorOK] : nullptr;
    AlertTrap trap(inst, e ? e->trap : 0, e ? e->flags : 0, 4);
    // The OID ends in the controller index and the box number plus one, so box 0 becomes 1.
    if (e)
        trap.integer("ztkCVEncTempTrapStatus",
                     CorvelOid::box({9, static_cast<uint32_t>(controllerIndex), static_cast<uint32_t>(boxNumber + 1)}),
                     e->status);
    _frame.finish(trap, inst, context);
}

} // namespace VRQ
