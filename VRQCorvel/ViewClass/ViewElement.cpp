/*
 * Supplies what the view classes share: the four-key device path, an instance built on that path,
 * and the lookup from status code to health state.
 */
#include "ViewElement.h"

#include "VRQUtil.h"

using namespace CmpiCpp;

namespace VRQ {

CmpiObjectPath ViewElement::devicePath(const std::string &deviceID) const
{
    CmpiObjectPath p = makePath();
    p.addKey("CreationClassName", className());
    p.addKey("DeviceID", deviceID);
    p.addKey("SystemCreationClassName", ScopedCentralClassName);
    p.addKey("SystemName", VRQUtil::getHostName());
    return p;
}

CmpiInstance ViewElement::deviceInstance(const std::string &deviceID)
{
    // The keys are repeated as properties below, so a key changed in devicePath must be changed
    // here too.
    CmpiInstance i = makeCmpiInstance(handlerBroker(), devicePath(deviceID));
    i.addProperty("CreationClassName", className());
    i.addProperty("DeviceID", deviceID);
    i.addProperty("SystemCreationClassName", ScopedCentralClassName);
    i.addProperty("SystemName", VRQUtil::getHostName());
    return i;
}

uint16_t healthFor(const std::vector<HealthRange> &table, int code, uint16_t fallback)
{
    // Both bounds are inclusive: code 32772 matches the row {32768, 32772, 10} and gives 10.
    for (const auto &r : table)
        if (code >= r.low && code <= r.high)
            return r.healthState;
    return fallback;
}

} // namespace VRQ
