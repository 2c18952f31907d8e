/*
 * Builds the path and instance for both kinds of pool from one class. The descriptor's ofArray
 * flag decides whether the array id goes into the identifiers, and the class name given at
 * construction starts InstanceID, which keeps the two kinds apart on one controller.
 */
#include "VRQ_CVStoragePool.h"

using namespace CmpiCpp;

namespace VRQ {

std::string PoolElement::instanceID() const
{
    std::string id = className() + "-" + std::to_string(static_cast<unsigned>(_id));
    return _descriptor.ofArray ? id + "-" + _arrayID : id;
}

CmpiObjectPath PoolElement::getPath()
{
    CmpiObjectPath p = makePath();
    p.addKey("InstanceID", instanceID());
    return p;
}

CmpiInstance PoolElement::getInstance()
{
    CmpiInstance i = makeInstance();
    i.addProperty("InstanceID", instanceID());
    const std::string location = VRQCVUtil::getCVControllerHWLocation(lastData());
    i.addProperty("ElementName", location + (_descriptor.ofArray ? ": Array " + _arrayID : ": Primordial Pool"));
    std::string serial;
    // PoolID is set only if the serial number could be read. With serial "S1" and array "A" it is
    // "S1:A", and for the primordial pool just "S1".
    if (lastData().getControllerSerialNumber(serial) == 0)
        i.addProperty("PoolID", _descriptor.ofArray ? serial + ":" + _arrayID : serial);
    // The total from the last snapshot, the remaining space from a fresh read.
    i.addProperty("TotalManagedSpace",
                  CMPIUint64(driveBytes(_cv->lastAllPhysicalDisks(), &CorvelPhysicalDisk::getTotalBlocks)));
    i.addProperty("RemainingManagedSpace",
                  CMPIUint64(driveBytes(_cv->getAllPhysicalDisks(), &CorvelPhysicalDisk::getRemainingBlocks)));
    return i;
}

} // namespace VRQ
