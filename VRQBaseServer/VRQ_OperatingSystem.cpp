/*
 * Builds the CIM object path and the full instance of the host's operating system from one
 * computer-system data record. Properties read through addIfRead depend on that record, while the
 * enabled, health and primary status values are constants and don't follow it. Path and instance
 * take the host name and class names from the same sources, so the two stay consistent.
 */
#include "BaseServerHandlers.h"

using namespace CmpiCpp;

namespace VRQ {

const std::string VRQ_OperatingSystem::_name = "VRQ_OperatingSystem";

CmpiObjectPath VRQ_OperatingSystem::getPath()
{
    CmpiObjectPath p = makePath();
    p.addKey("CreationClassName", _name);
    p.addKey("CSCreationClassName", ScopedCentralClassName);
    p.addKey("CSName", VRQUtil::getHostName());
    // A key needs a value to name the object, so a failed read gives "undefined" here.
    p.addKey("Name", readOr(_computerSystemMRADataObject, &ComputerSystemMRADataObject::getHostOSName, "undefined"));
    return p;
}

CmpiInstance VRQ_OperatingSystem::getInstance()
{
    using R = ComputerSystemMRADataObject;
    const R &r = _computerSystemMRADataObject;
    CmpiInstance inst = makeInstance();
    inst.addProperty("CSName", VRQUtil::getHostName());
    inst.addProperty("CreationClassName", _name);
    addIfRead(inst, "Name", r, &R::getHostOSName);
    addIfRead(inst, "ElementName", r, &R::getHostOSName);
    inst.addProperty("CSCreationClassName", ScopedCentralClassName);
    inst.addProperty("OSType", osTypeOf(r));
    inst.addProperty("EnabledState", CMPIUint16(2));
    inst.addProperty("RequestedState", CMPIUint16(0));
    inst.addProperty("Status", "OK");
    const StatusRow status{0, {2}, 5, {"Operating System is operating properly"}};
    addHealthState(inst, status);
    inst.addProperty("PrimaryStatus", CMPIUint16(OSPrimaryStatusOK));
    addOperationalStatus(inst, status);
    addIfRead(inst, "Description", r, &R::getHostOSDescription);
    addIfRead(inst, "Version", r, &R::getHostOSVersion);
    addIfRead(inst, "Caption", r, &R::getHostOSCaption);
    time_t boot = 0;
    // The property is added only after a successful read, so the initial 0 is never reported as a
    // boot time.
    if (r.getLastBootUpTime(boot) == MRA_STATUS_SUCCESS)
        inst.addProperty("LastBootUpTime", makeCmpiDateTime(handlerBroker(), boot));
    addIfRead(inst, "OtherTypeDescription", r, &R::getOSOtherTypeDescription);
    inst.addProperty("LocalDateTime", makeCmpiDateTime(handlerBroker(), time(nullptr)));
    return inst;
}

} // namespace VRQ
