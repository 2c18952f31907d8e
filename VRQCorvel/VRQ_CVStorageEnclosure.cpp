#include "VRQ_CVStorageEnclosure.h"

using namespace CmpiCpp;

namespace VRQ {

const std::string VRQ_CVStorageEnclosure::_name = "VRQ_CVStorageEnclosure";

namespace {

const char kNotFound[] = "getInstance, findEnclosureInVector could not find enclosure";

} // namespace

CmpiObjectPath VRQ_CVStorageEnclosure::getPath()
{
    CmpiObjectPath p = makePath();
    p.addKey("CreationClassName", _name);
    p.addKey("Tag", position());
    return p;
}

CmpiInstance VRQ_CVStorageEnclosure::getInstance()
{
    CmpiInstance i = makeInstance();
    CorvelEnclosure e = record(kNotFound);
    const uint16_t RemovalNotApplicable = 2;
    i.addProperty("CreationClassName", _name);
    i.addProperty("Tag", position());
    i.addProperty("SerialNumber", textOrNA(e.getSerialNumber()));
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
