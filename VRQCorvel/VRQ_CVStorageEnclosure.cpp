/*
 * Presents an enclosure record as a CIM physical package. The path and the instance both use
 * position() as Tag, which keeps them naming the same object.
 */
#include "VRQ_CVStorageEnclosure.h"

using namespace CmpiCpp;

namespace VRQ {

const std::string VRQ_CVStorageEnclosure::_name = "VRQ_CVStorageEnclosure";

CmpiObjectPath VRQ_CVStorageEnclosure::getPath()
{
    return classKeyPath("Tag", position());
}

CmpiInstance VRQ_CVStorageEnclosure::getInstance()
{
    CmpiInstance i = makeInstance();
    CorvelEnclosure e = record(enclosureNotFound);
    const uint16_t RemovalNotApplicable = 2;
    i.addProperty("CreationClassName", _name);
    i.addProperty("Tag", position());
    i.addProperty("SerialNumber", textOrNA(e.getSerialNumber()));
    // The value -1 stands where a drive would pass its bay. Location is worked out from this same
    // text further down, so a change to its wording can change Location as well as the two names.
    std::string text = pathsToUserStr(e.getPaths(), -1);
    i.addProperty("ElementName", text);
    i.addProperty("Name", text);
    i.addProperty("Manufacturer", textOrNA(e.getManufacturer()));
    i.addProperty("Model", textOrNA(e.getModel()));
    i.addProperty("PartNumber", "N/A");
    i.addProperty("Version", "N/A");
    i.addProperty("Description", "Corvel Enclosure Physical Package");
    i.addProperty("RemovalConditions", CMPIUint16(RemovalNotApplicable));
    i.addProperty("Location", CMPIUint16(enclosurePlacement(text)));
    return i;
}

} // namespace VRQ
