// General controller alerts: battery, cache, encryption and the provider's
// heartbeat, as "VRQ_CorvelIndication"; battery failure and cache events are
// mirrored as the traps 3040 and 3038.
#ifndef VRQCORVEL_VRQ_CORVELINDICATION_H
#define VRQCORVEL_VRQ_CORVELINDICATION_H

#include "CorvelAlert.h"

namespace VRQ {

class VRQ_CorvelIndication {
public:
    static const std::string _name;
    static const int ControllerBatteryOk = 6, ControllerBatteryNotFull = 7, ControllerBatteryFailed = 8,
                     ControllerCacheOk = 9, ControllerCacheTempDisabled = 10, ControllerCachePermDisabled = 11,
                     ControllerCacheNotConfigured = 12, ControllerEncryptionSelfTestFailed = 14,
                     ControllerEncryptionCSPNVRAMOk = 15, ControllerEncryptionCSPNVRAMFailed = 16,
                     CorvelHeartBeat = 100;

    VRQ_CorvelIndication(Logger &log, const std::string &nameSpace);

    void sendIndication(int eventID, int controllerIndex, uint16_t cacheErrCode, const std::string &firmwareVersion,
                        const std::string &logicalLocation, const std::string &manufacturer,
                        const std::string &serialNumber, const std::string &deviceModel,
                        const std::string &failureDescription, uint32_t cacheSizeTotal,
                        const std::string &cacheSerialNumber, const std::string &cvAME,
                        const CmpiCpp::CmpiContext &context);

    // The accelerator error code of a cache state (events 10 and 11).
    static int acceleratorErrorCode(uint16_t cacheState);

private:
    CorvelAlertFrame _frame;
};

} // namespace VRQ

#endif
