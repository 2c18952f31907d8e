/*
 * Builds the CIM instance of a controller's battery, using the device ID as its element name too.
 * getInstance obtains health and charge from _getBatteryStatus, which reads the controller's
 * battery status and translates it through a small table.
 */
#include "ORVC_CVBattery.h"

using namespace CmpiCpp;

namespace VRQ {

const std::string ORVC_CVBattery::_className = "ORVC_CVBattery";

CmpiInstance ORVC_CVBattery::getInstance()
{
    _log.info("ORVC_CVBattery::getInstance");
    CmpiInstance i = deviceInstance(_deviceID);
    i.addProperty("ElementName", _deviceID);
    uint16_t health = 0, charge = batteryChargeStatusUnknown;
    _getBatteryStatus(health, charge);
    i.addProperty("HealthState", CMPIUint16(health));
    i.addProperty("BatteryStatus", CMPIUint16(charge));
    return i;
}

void ORVC_CVBattery::_getBatteryStatus(uint16_t &healthState, uint16_t &chargeStatus)
{
    _log.info("ORVC_CVBattery::_getHealthState");
    healthState = 0;
    chargeStatus = batteryChargeStatusUnknown;
    // By the controller's battery status: OK 1, Failed 2, NotFullyCharged 3.
    static const struct {
        // Failed gives health 20 with charge unknown; NotFullyCharged gives health 10 and
        // partially charged.
        int status;
        uint16_t health, charge;
    } table[] = {{1, 5, batteryChargeStatusFullyCharged},
                 {2, 20, batteryChargeStatusUnknown},
                 {3, 10, batteryChargeStatusPartiallyCharged}};
    uint16_t status = 0;
    // A result of 0 means the status was read. On any other result, or a status missing from the
    // table, such as 4, health stays 0 and charge unknown.
    if (_cv->getCVData().getBatteryStatus(status) == 0) {
        _log.info("Battery status %d", static_cast<int>(status));
        for (const auto &row : table)
            if (row.status == status) {
                healthState = row.health;
                chargeStatus = row.charge;
            }
    }
    _log.info("Battery health state %d", static_cast<int>(healthState));
    _log.info("Battery charge status %d", static_cast<int>(chargeStatus));
}

} // namespace VRQ
