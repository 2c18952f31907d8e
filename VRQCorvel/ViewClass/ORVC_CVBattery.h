// Battery view: CIM class "ORVC_CVBattery" in "root/cimv2", made only for a
// controller whose cache has a battery.
#ifndef VRQCORVEL_ORVC_CVBATTERY_H
#define VRQCORVEL_ORVC_CVBATTERY_H

#include "ViewElement.h"

namespace VRQ {

// The fixed uint16_t base lets an enumerator go straight into the chargeStatus result of
// _getBatteryStatus without a cast.
enum batteryChargeStatusEnum : uint16_t {
    batteryChargeStatusOther = 1,
    batteryChargeStatusUnknown = 2,
    batteryChargeStatusFullyCharged = 3,
    batteryChargeStatusLow = 4,
    batteryChargeStatusCritical = 5,
    batteryChargeStatusCharging = 6,
    batteryChargeStatusChargingAndHigh = 7,
    batteryChargeStatusChargingAndLow = 8,
    batteryChargeStatusChargingAndCritical = 9,
    batteryChargeStatusUndefined = 10,
    batteryChargeStatusPartiallyCharged = 11,
    batteryChargeStatusLearning = 12,
    batteryChargeStatusOvercharged = 13
};

class ORVC_CVBattery : public ViewElement {
public:
    static const std::string _className;
    // Does not check that a battery exists; _createViewClassInstances tests that before it makes
    // the view. Controller number 2 gives the device ID "Battery on ORVCV2".
    ORVC_CVBattery(Logger &log, const std::string &nameSpace, int internalCVControllerNumber,
                   CorvelController *controller)
        : ViewElement(log, nameSpace, _className, internalCVControllerNumber, controller),
          _deviceID("Battery on ORVCV" + std::to_string(internalCVControllerNumber))
    {
    }
    // Needs no controller data: _deviceID is fixed at construction, and devicePath supplies the
    // remaining keys.
    CmpiCpp::CmpiObjectPath getPath() override { return devicePath(_deviceID); }
    CmpiCpp::CmpiInstance getInstance() override;

private:
    // Both results come back through the reference arguments, as there is no return code to test.
    void _getBatteryStatus(uint16_t &healthState, uint16_t &chargeStatus);
    const std::string _deviceID;
};

} // namespace VRQ

#endif
