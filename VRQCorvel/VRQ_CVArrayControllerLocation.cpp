/*
 * Describes where a controller card sits, as an object path and as a full CIM instance. Both read
 * the physical location afresh from the controller's last snapshot and turn it into text through
 * the same helper, so the PhysicalPosition key and property agree for one snapshot. An unreadable
 * location still yields a path and an instance, whereas location arrays that cannot be built make
 * getInstance throw.
 */
#include "VRQ_CVArrayControllerLocation.h"

#include "VRQPhysloc.h"

using namespace CmpiCpp;

namespace VRQ {

const std::string VRQ_CVArrayControllerLocation::_name = "VRQ_CVArrayControllerLocation";

namespace {

std::string locationText(const physloc_t &loc)
{
    // The returned std::string holds its own copy of the characters, so nothing refers to this
    // local buffer after the return.
    physloc_str text;
    return BMC_physloc_to_str(&loc, text);
}

} // namespace

CmpiObjectPath VRQ_CVArrayControllerLocation::getPath()
{
    const CorvelControllerData &d = lastData();
    physloc_t loc;
    if (!VRQCVUtil::readCVLocation(d, loc))
        _log.info("MRA function call 'getPhysloc' returned as unknown location");
    CmpiObjectPath p = makePath();
    // Name and PhysicalPosition are the keys and must be computed exactly as in getInstance, or
    // the instance would no longer match its own path.
    p.addKey("Name", VRQCVUtil::getCVArraySystemTag(d, _id));
    p.addKey("PhysicalPosition", locationText(loc));
    return p;
}

CmpiInstance VRQ_CVArrayControllerLocation::getInstance()
{
    CmpiInstance i = makeInstance();
    const CorvelControllerData &d = lastData();
    physloc_t loc;
    const char *prefix;
    // The read result is tested before loc.detail, so the detail picks the wording just for a
    // location that was really read.
    if (!VRQCVUtil::readCVLocation(d, loc))
        prefix = "Corvel in Slot Unknown";
    else if (loc.detail == PHYSLOC_DTL_IO_ADAPTER_SLOT)
        prefix = "Corvel in ";
    else if (loc.detail == PHYSLOC_DTL_IO_UNKNOWN)
        prefix = "Corvel External ";
    else
        prefix = "Corvel ";
    std::string where = VRQPhysloc::physlocToHWLocation(loc);
    std::string position = locationText(loc);
    i.addProperty("Name", VRQCVUtil::getCVArraySystemTag(d, _id));
    i.addProperty("PhysicalPosition", position);
    i.addProperty("Caption", prefix + where);
    i.addProperty("Description", prefix + where);
    i.addProperty("ElementName", prefix + where);
    i.addProperty("ElementLocationTag", where);
    i.addProperty("ElementLocationTagDesc", CMPIUint16(elementLocationTagDescAdapter));
    std::vector<std::string> strings;
    std::vector<uint16_t> codes;
    // The two vectors are parallel: entry n of the codes describes entry n of the strings. A
    // failure throws before either property is added, so a client gets an error instead of arrays
    // that do not line up.
    if (VRQPhysloc::createLocationInfoVectors(position, strings, codes) != 0) {
        _log.error("lengths do not match for indexed arrays LocationInfo and LocationInfoDesc.");
        throw CmpiStatus(CMPI_RC_ERROR_SYSTEM,
                         "lengths do not match for index arrays LocationInfo and LocationInfoDesc.");
    }
    i.addProperty("LocationInformation", stringArray(strings));
    i.addProperty("LocationInfoDesc", uint16Array(codes));
    return i;
}

} // namespace VRQ
