/*
 * Turns a controller status event into a CIM alert and trap values for the same controller.
 * sendIndication first has the shared frame build the alert instance, then opens an AlertTrap on
 * it, adds the slot and board status, and passes both to the frame's finish step. If the frame
 * cannot build the alert, the call ends before a trap is made.
 */
#include "VRQ_CorvelCntlrIndication.h"

using namespace CmpiCpp;

namespace VRQ {

const std::string VRQ_CorvelCntlrIndication::_name = "VRQ_CorvelCntlrIndication";

VRQ_CorvelCntlrIndication::VRQ_CorvelCntlrIndication(Logger &log, const std::string &nameSpace)
    : _frame(log, nameSpace, _name, "Creating Corvel Indication DB")
{
}

void VRQ_CorvelCntlrIndication::sendIndication(int eventID, int controllerIndex, int controllerSlotNum,
                                               const std::string &firmwareVersion, const std::string &logicalLocation,
                                               const std::string &manufacturer, const std::string &serialNumber,
                                               const std::string &deviceModel, const std::string &failureDescription,
                                               uint32_t cacheSizeTotal, const std::string &cacheSerialNumber,
                                               const std::string &cvAME, const CmpiContext &context)
{
    CmpiInstance inst;
    if (!_frame.controllerAlert(eventID, false, logicalLocation, firmwareVersion, manufacturer, serialNumber,
                                deviceModel, failureDescription, cacheSizeTotal, cacheSerialNumber, cvAME, context,
                                inst))
        return;

    // Another event ID gets trap number 0, but both values are still added and finish still runs.
    bool mirrored = eventID == ControllerOk || eventID == ControllerError;
    AlertTrap trap(inst, mirrored ? 3015 : 0, eventID == ControllerOk ? 8 : 16, 5);
    uint32_t c = static_cast<uint32_t>(controllerIndex);
    trap.integer("ztkDaCtrlrSlot", CorvelOid::array({2, 1, 1, 5, c}), controllerSlotNum);
    // ControllerOk pairs flags 8 with board status 2; ControllerError pairs flags 16 with status
    // 3.
    trap.integer("ztkDaCtrlrBoardStatus", CorvelOid::array({2, 1, 1, 10, c}), eventID == ControllerOk ? 2 : 3);
    _frame.finish(trap, inst, context);
}

} // namespace VRQ
