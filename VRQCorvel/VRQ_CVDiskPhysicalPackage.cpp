/*
 * Publishes the physical package of a drive. Its key is a tag made from the identity kept in the
 * object, while the descriptive properties come from the drive's record in the controller's data.
 */
#include "VRQ_CVDiskPhysicalPackage.h"

using namespace CmpiCpp;

namespace VRQ {

const std::string VRQ_CVDiskPhysicalPackage::_name = "VRQ_CVDiskPhysicalPackage";

// Model "M1" with serial "S9" gives "VRQ_CVDiskPhysicalPackage-M1-S9". Without a serial number the
// drive's place identifies it and the model is left out. Both getPath() and getInstance() call
// this, so their tags match.
std::string VRQ_CVDiskPhysicalPackage::tag() const
{
    if (_serialNumber.empty())
        return _name + "-" + place();
    return _name + "-" + VRQCVUtil::stripSpaces(_model) + "-" + VRQCVUtil::stripSpaces(_serialNumber);
}

CmpiObjectPath VRQ_CVDiskPhysicalPackage::getPath()
{
    return classKeyPath("Tag", tag());
}

CmpiInstance VRQ_CVDiskPhysicalPackage::getInstance()
{
    CmpiInstance i = makeInstance();
    const CorvelPhysicalDisk &d = record(driveNotFound);
    const uint16_t RemovalHotSwappable = 4, RemovalWhenOff = 3;
    i.addProperty("CreationClassName", _name);
    i.addProperty("Tag", tag());
    addUnlessEmpty(i, "SerialNumber", d.getSerialNumber());
    std::string text = pathsToUserStr(d.getPaths(), d.getBay());
    i.addProperty("ElementName", text);
    i.addProperty("Name", text);
    addUnlessEmpty(i, "Manufacturer", d.getManufacturer());
    addUnlessEmpty(i, "Model", d.getModel());
    bool hotSwappable = d.getIsHotSwappable();
    i.addProperty("HotSwappable", hotSwappable);
    // Follows the same flag as "HotSwappable", so the two properties cannot contradict each other:
    // 4 when true, 3 when false.
    i.addProperty("RemovalConditions", CMPIUint16(hotSwappable ? RemovalHotSwappable : RemovalWhenOff));
    i.addProperty("PartNumber", "N/A");
    i.addProperty("Version", "N/A");
    i.addProperty("Description", "Corvel Disk Drive Physical Package");
    return i;
}

} // namespace VRQ
