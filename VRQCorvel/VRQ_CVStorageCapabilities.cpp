/*
 * Reports the redundancy that the data drives of a controller can give. The path and the instance
 * take InstanceID from the same helper, so both name the same object. The redundancy figures are
 * not stored: getInstance counts the data drives in the controller's last disk snapshot on each
 * call. The count spans the whole controller, so its primordial and array objects report the same
 * figures from the same snapshot.
 */
#include "VRQ_CVStorageCapabilities.h"

using namespace CmpiCpp;

namespace VRQ {

const std::string VRQ_CVStorageCapabilities::_name = "VRQ_CVStorageCapabilities";

std::string VRQ_CVStorageCapabilities::instanceID() const
{
    std::string id = _name + "-" + std::to_string(static_cast<unsigned>(_id));
    // An empty array id adds no suffix: controller 2 gives "VRQ_CVStorageCapabilities-2", and with
    // array "A" it gives "VRQ_CVStorageCapabilities-2-A".
    return _arrayID.empty() ? id : id + "-" + _arrayID;
}

CmpiObjectPath VRQ_CVStorageCapabilities::getPath()
{
    CmpiObjectPath p = makePath();
    p.addKey("InstanceID", instanceID());
    return p;
}

CmpiInstance VRQ_CVStorageCapabilities::getInstance()
{
    CmpiInstance i = makeInstance();
    i.addProperty("InstanceID", instanceID());
    int slot = 0;
    std::string where;
    // A nonzero return means that slot holds no usable number, so this test must come before slot
    // is read.
    if (lastData().getPCISlotNumber(slot) != 0)
        where = "UNKNOWN-" + std::to_string(_id);
    else if (slot > 0)
        where = "in Slot " + std::to_string(slot);
    else if (slot == 0)
        where = "Embedded " + std::to_string(_id);
    else
        where = "External " + std::to_string(_id);
    i.addProperty("ElementName", "Corvel " + where + (_arrayID.empty() ? "" : ": Array " + _arrayID));
    i.addProperty("ElementType", CMPIUint16(ElementTypeStoragePool));
    for (const char *name : {"DeltaReservationDefault", "DeltaReservationMax", "DeltaReservationMin"})
        i.addProperty(name, CMPIUint16(0));
    size_t n = 0;
    for (const auto &d : _cv->lastAllPhysicalDisks())
        if (d.getConfiguration() == CorvelPhysicalDiskConfigData)
            n++;
    const uint16_t dataRedundancy = n % 2 == 1 ? 1 : 2;
    i.addProperty("DataRedundancyDefault", CMPIUint16(dataRedundancy));
    i.addProperty("DataRedundancyMax", CMPIUint16(dataRedundancy));
    i.addProperty("DataRedundancyMin", CMPIUint16(1));
    i.addProperty("NoSinglePointOfFailure", CmpiData(n > 1));
    i.addProperty("NoSinglePointOfFailureDefault", CmpiData(n > 1));
    // Fewer than two data drives give 0, two or three give 1, four or more give 2.
    const uint16_t packageRedundancy = n < 2 ? 0 : n < 4 ? 1 : 2;
    i.addProperty("PackageRedundancyDefault", CMPIUint16(packageRedundancy));
    i.addProperty("PackageRedundancyMax", CMPIUint16(packageRedundancy));
    i.addProperty("PackageRedundancyMin", CMPIUint16(0));
    return i;
}

} // namespace VRQ
