/*
 * Builds the object path and matching key properties of a device that belongs to one controller,
 * computing the device key afresh on each call.
 */
#include "ControllerDevice.h"

using namespace CmpiCpp;

namespace VRQ {

std::string ControllerDevice::deviceKey() const
{
    std::string serial;
    if (lastData().getControllerSerialNumber(serial) == 0)
        return serial;
    // A failed read changes the key: for controller 3 and a class name X it becomes X-3, which
    // differs from a path built earlier with the serial.
    return className() + "-" + std::to_string(_id);
}

CmpiObjectPath ControllerDevice::getPath()
{
    CmpiObjectPath p = makePath();
    p.addKey("CreationClassName", className());
    p.addKey("SystemCreationClassName", CVUTIL::CVScopedCentralClassName);
    p.addKey("SystemName", systemName());
    p.addKey(_idKey, deviceKey());
    return p;
}

void ControllerDevice::addSystemKeys(CmpiInstance &instance) const
{
    instance.addProperty("CreationClassName", className());
    instance.addProperty("SystemCreationClassName", CVUTIL::CVScopedCentralClassName);
    instance.addProperty("SystemName", systemName());
}

} // namespace VRQ
