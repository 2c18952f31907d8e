/*
 * Reports general controller events as CIM alerts and adds trap values for those listed in
 * generalEvents. sendIndication has the frame build the alert, looks the event up by ID, fills the
 * trap from the matching row and the controller's details, and hands both to the frame's finish
 * step. An event with no row, such as the heartbeat, takes the same path with trap number 0 and no
 * trap values.
 */
#include "VRQ_CorvelIndication.h"

using namespace CmpiCpp;

namespace VRQ {

const std::string VRQ_CorvelIndication::_name = "VRQ_CorvelIndication";

namespace {

// What an event carries to its trap; error code -1: from the cache state.
struct GeneralEvent {
    int event;
    unsigned trap;
    int flags, acceleratorStatus, errorCode;
};

// Rows are found by their event field, so their order is free, but each ID should appear once
// because the search keeps the last match.
const GeneralEvent generalEvents[] = {
    {VRQ_CorvelIndication::ControllerBatteryFailed, 3040, 16, 0, 0},
    {VRQ_CorvelIndication::ControllerCacheOk, 3038, 8, 3, 2},
    {VRQ_CorvelIndication::ControllerCacheTempDisabled, 3038, 8, 4, -1},
    {VRQ_CorvelIndication::ControllerCachePermDisabled, 3038, 12, 5, -1},
    // Flags 16, as for the battery failure.
    {VRQ_CorvelIndication::ControllerCacheNotConfigured, 3038, 16, 9, 2},
};

} // namespace

VRQ_CorvelIndication::VRQ_CorvelIndication(Logger &log, const std::string &nameSpace)
    : _frame(log, nameSpace, _name, "Creating Corvel Indication DB")
{
}

int VRQ_CorvelIndication::acceleratorErrorCode(uint16_t cacheState)
{
    // Indexed by cache state 0 to 20: state 2 gives 15, state 14 gives 2, and 21 or above falls
    // back to 1.
    static const int codes[] = {2, 2, 15, 12, 4, 6, 9, 5, 5, 13, 10, 3, 8, 17, 2, 21, 25, 26, 27, 28, 29};
    return cacheState < sizeof codes / sizeof codes[0] ? codes[cacheState] : 1;
}

void VRQ_CorvelIndication::sendIndication(int eventID, int controllerIndex, uint16_t cacheErrCode,
                                          const std::string &firmwareVersion, const std::string &logicalLocation,
                                          const std::string &manufacturer, const std::string &serialNumber,
                                          const std::string &deviceModel, const std::string &failureDescription,
                                          uint32_t cacheSizeTotal, const std::string &cacheSerialNumber,
                                          const std::string &cvAME, const CmpiContext &context)
{
    CmpiInstance inst;
    // The second argument is true just for the heartbeat.
    if (!_frame.controllerAlert(eventID, eventID == CorvelHeartBeat, logicalLocation, firmwareVersion, manufacturer,
                                serialNumber, deviceModel, failureDescription, cacheSizeTotal, cacheSerialNumber,
                                cvAME, context, inst))
        return;

    const GeneralEvent *e = nullptr;
    for (const auto &g : generalEvents)
        if (g.event == eventID)
            e = &g;
    AlertTrap trap(inst, e ? e->trap : 0, e ? e->flags : 0, 10);
    if (e) {
        uint32_t c = static_cast<uint32_t>(controllerIndex);
        trap.text("ztkDaCtrlrHwLocation", CorvelOid::array({2, 1, 1, 20, c}), logicalLocation);
        trap.text("ztkDaCtrlrModel", CorvelOid::array({2, 1, 1, 2, c}), "27");
        trap.integer("zktDaAccelCtrlrIndex", CorvelOid::array({2, 2, 1, 1, c}), controllerIndex);
        trap.text("ztkDaAccelSerialNumber", CorvelOid::array({2, 2, 1, 11, c}), cacheSerialNumber);
        // The shift divides by 1024 and rounds down, so 2048 is sent as 2 and 1023 as 0. Done
        // before the cast, it brings even the largest uint32_t within int32_t range.
        trap.integer("ztkDaAccelTotalMemory", CorvelOid::array({2, 2, 1, 12, c}),
                     static_cast<int32_t>(cacheSizeTotal >> 10));
        // Battery failure, trap 3040, stops at the values above; its zero status and error code in
        // the table are not sent.
        if (e->trap == 3038) {
            trap.integer("zkkDaAccelStatus", CorvelOid::array({2, 2, 1, 2, c}), e->acceleratorStatus);
            // Event 10 with cache state 3 sends 12 from the lookup, while event 9 sends its fixed
            // 2 whatever the state.
            trap.integer("ztkDaAccelErrCode", CorvelOid::array({2, 2, 1, 5, c}),
                         e->errorCode < 0 ? acceleratorErrorCode(cacheErrCode) : e->errorCode);
        }
    }
    _frame.finish(trap, inst, context);
}

} // namespace VRQ
