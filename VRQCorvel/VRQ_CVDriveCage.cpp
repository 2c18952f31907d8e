/*
 * Publishes the drive cage of an enclosure, with a tag built from its position as the key and the
 * other details taken from the enclosure's record.
 */
#include "VRQ_CVDriveCage.h"

using namespace CmpiCpp;

namespace VRQ {

const std::string VRQ_CVDriveCage::_name = "VRQ_CVDriveCage";

CmpiObjectPath VRQ_CVDriveCage::getPath()
{
    // The same expression fills "Tag" in getInstance(); change both together, or the instance will
    // no longer match its path.
    return classKeyPath("Tag", _name + "-" + position());
}

CmpiInstance VRQ_CVDriveCage::getInstance()
{
    CmpiInstance i = makeInstance();
    CorvelEnclosure e = record(enclosureNotFound);
    const uint16_t RemovalNotApplicable = 2;
    i.addProperty("CreationClassName", _name);
    i.addProperty("Tag", _name + "-" + position());
    // One text serves as both serial number and name, so a cage without a serial number is also
    // named by the substitute text.
    std::string serial = textOrNA(e.getSerialNumber());
    i.addProperty("SerialNumber", serial);
    i.addProperty("Name", serial);
    i.addProperty("ElementName", "Port: " + pathsToPortStr(e.getPaths()));
    addUnlessEmpty(i, "Manufacturer", e.getManufacturer());
    addUnlessEmpty(i, "Model", e.getModel());
    i.addProperty("PartNumber", "N/A");
    i.addProperty("Version", "N/A");
    i.addProperty("Description", "Corvel Drive Cage");
    i.addProperty("RemovalConditions", CMPIUint16(RemovalNotApplicable));
    i.addProperty("BackplaneSpeed", CMPIUint16(static_cast<uint16_t>(e.getBackplaneSpeed())));
    // A negative count is left out, never wrapped to a huge one.
    int bays = e.getDriveBays();
    // A count of 0 is published as 0, while -1 leaves "DriveBays" out of the instance.
    if (bays >= 0)
        i.addProperty("DriveBays", CMPIUint32(static_cast<uint32_t>(bays)));
    i.addProperty("DuplexLocation", CMPIUint16(static_cast<uint16_t>(e.getDuplexLocation())));
    return i;
}

} // namespace VRQ
