/*
 * Builds path and instance for the package classes of a controller. ControllerPackage does the
 * work, and a derived class supplies its class name and the flag that places the serial number.
 * The key is the class name plus systemName(), so CreationClassName is what separates two packages
 * of the same controller.
 */
#include "VRQ_CVPhysicalPackage.h"

using namespace CmpiCpp;

namespace VRQ {

const std::string VRQ_CVPhysicalPackage::_name = "VRQ_CVPhysicalPackage";

namespace {

using D = CorvelControllerData;

// "SerialNumber" (unless it holds "NoSerialNum") and "Name", when the serial
// number is read.
void addSerial(CmpiInstance &i, const D &d)
{
    std::string serial;
    if (d.getControllerSerialNumber(serial) != 0)
        return;
    // The marker is searched for anywhere in the text. When it is found SerialNumber is left out,
    // but Name still receives the text as read.
    if (serial.find("NoSerialNum") == std::string::npos)
        i.addProperty("SerialNumber", serial);
    i.addProperty("Name", serial);
}

const std::vector<PropertyRow<D>> &tailRows()
{
    static const std::vector<PropertyRow<D>> rows = {
        whenRead("Manufacturer", &D::getManufacturer),
        whenRead("Model", &D::getModel),
        [](CmpiInstance &i, const D &) {
            i.addProperty("PartNumber", "N/A");
            i.addProperty("Version", "N/A");
            i.addProperty("Description", "Host Based RAID Controller");
            i.addProperty("RemovalConditions", CMPIUint16(2));
        },
    };
    return rows;
}

} // namespace

CmpiObjectPath ControllerPackage::getPath()
{
    CmpiObjectPath p = makePath();
    p.addKey("CreationClassName", className());
    p.addKey("Tag", systemName());
    return p;
}

CmpiInstance ControllerPackage::getInstance()
{
    CmpiInstance i = makeInstance();
    const D &d = lastData();
    i.addProperty("CreationClassName", className());
    i.addProperty("Tag", systemName());
    // Exactly one of the two addSerial() calls runs, so the flag changes the order of the
    // properties and not their values.
    if (_serialFirst)
        addSerial(i, d);
    i.addProperty("ElementName", VRQCVUtil::getCVControllerHWLocationNoExternal(d));
    if (!_serialFirst)
        addSerial(i, d);
    addProperties(i, d, tailRows());
    return i;
}

} // namespace VRQ
