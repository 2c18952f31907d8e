#include "VRQ_CVArraySystemLocation.h"

#include "VRQPhysloc.h"

using namespace CmpiCpp;

namespace VRQ {

const std::string VRQ_CVArraySystemLocation::_name = "VRQ_CVArraySystemLocation";

std::string VRQ_CVArraySystemLocation::physicalPosition(bool read, const physloc_t &loc) const
{
    if (read && loc.detail == PHYSLOC_DTL_IO_ADAPTER_SLOT)
        return std::to_string(loc.slot);
    return std::to_string(_id);
}

CmpiObjectPath VRQ_CVArraySystemLocation::getPath()
{
    const CorvelControllerData &d = lastData();
    physloc_t loc;
    bool read = VRQCVUtil::readCVLocation(d, loc);
    CmpiObjectPath p = makePath();
    p.addKey("Name", VRQCVUtil::getCVArraySystemTag(d, _id));
    p.addKey("PhysicalPosition", physicalPosition(read, loc));
    return p;
}

CmpiInstance VRQ_CVArraySystemLocation::getInstance()
{
    const CorvelControllerData &d = lastData();
    physloc_t loc;
    bool read = VRQCVUtil::readCVLocation(d, loc);
    CmpiInstance i = makeInstance();
    i.addProperty("Name", VRQCVUtil::getCVArraySystemTag(d, _id));
    i.addProperty("PhysicalPosition", physicalPosition(read, loc));
    std::string text = VRQCVUtil::getCVControllerHWLocation(d);
    i.addProperty("Caption", text);
    i.addProperty("Description", text);
    i.addProperty("ElementName", text);
    i.addProperty("ElementLocationTag", VRQPhysloc::physlocToHWLocation(loc));
    i.addProperty("ElementLocationTagDesc",
                  CMPIUint16(BMC_physloc_NULL_test(&loc) ? elementLocationTagDescChassis : elementLocationTagDescAdapter));
    std::vector<std::string> strings;
    std::vector<uint16_t> codes;
    if (VRQPhysloc::createLocationInfoVectors(loc, strings, codes, false) != 0) {
        _log.error("lengths do not match for indexed arrays locationInfo and LocationInfoDesc.");
        throw CmpiStatus(CMPI_RC_ERROR_SYSTEM, "lengths do not match for indexed arrays LocationInfo and LocationInfoDesc.");
    }
    // The first element names the adapter slot; off a slot its text is "0".
    if (!strings.empty() && !codes.empty()) {
        codes[0] = locationInfoDescPCISlot;
        if (!read || loc.detail != PHYSLOC_DTL_IO_ADAPTER_SLOT)
            strings[0] = "0";
    }
    i.addProperty("LocationInfoDesc", uint16Array(codes));
    i.addProperty("LocationInformation", stringArray(strings));
    return i;
}

} // namespace VRQ
