/*
 * Presents a controller's firmware as a CIM object whose key comes from the fixed element name,
 * with version and manufacturer read from the controller data on each call.
 */
#include "ORVC_CVControllerFirmware.h"

using namespace CmpiCpp;

namespace VRQ {

const std::string ORVC_CVControllerFirmware::_className = "ORVC_CVControllerFirmware";

CmpiObjectPath ORVC_CVControllerFirmware::getPath()
{
    CmpiObjectPath p = makePath();
    p.addKey("InstanceID", "ORVQ:" + _elementName);
    return p;
}

CmpiInstance ORVC_CVControllerFirmware::getInstance()
{
    CmpiInstance i = makeInstance();
    i.addProperty("InstanceID", "ORVQ:" + _elementName);
    i.addProperty("ElementName", _elementName);
    i.addProperty("Caption", _elementName + " Firmware");
    i.addProperty("Name", _elementName + " Firmware");
    CorvelControllerData data = _cv->getCVData();
    std::string text;
    // The one string serves both reads, so each property is added only on return code 0; a failed
    // read leaves its property out.
    if (data.getFirmwareVersion(text) == 0)
        i.addProperty("VersionString", text);
    if (data.getManufacturer(text) == 0)
        i.addProperty("Manufacturer", text);
    return i;
}

} // namespace VRQ
