/*
 * Publishes where a controller sits, as a CIM object path and as a full instance. Both take their
 * two keys from keys(), which derives them from the controller's last data, so path and instance
 * agree while that data stays the same. The instance then adds display text, a location tag and
 * two parallel arrays that describe the location.
 */
#include "VRQ_CVArraySystemLocation.h"

#include "VRQPhysloc.h"

using namespace CmpiCpp;

namespace VRQ {

const std::string VRQ_CVArraySystemLocation::_name = "VRQ_CVArraySystemLocation";

VRQ_CVArraySystemLocation::Keys VRQ_CVArraySystemLocation::keys() const
{
    const CorvelControllerData &d = lastData();
    Keys k;
    k.read = VRQCVUtil::readCVLocation(d, k.location);
    k.name = VRQCVUtil::getCVArraySystemTag(d, _id);
    // The adapter slot, or the controller number off a slot.
    bool slot = k.read && k.location.detail == PHYSLOC_DTL_IO_ADAPTER_SLOT;
    // An adapter in slot 3 gives "3"; controller 1 with an unreadable location, or one that is no
    // adapter slot, gives "1".
    k.physicalPosition = std::to_string(slot ? k.location.slot : _id);
    return k;
}

CmpiObjectPath VRQ_CVArraySystemLocation::getPath()
{
    Keys k = keys();
    CmpiObjectPath p = makePath();
    p.addKey("Name", k.name);
    p.addKey("PhysicalPosition", k.physicalPosition);
    return p;
}

CmpiInstance VRQ_CVArraySystemLocation::getInstance()
{
    const CorvelControllerData &d = lastData();
    Keys k = keys();
    const physloc_t &loc = k.location;
    CmpiInstance i = makeInstance();
    i.addProperty("Name", k.name);
    i.addProperty("PhysicalPosition", k.physicalPosition);
    std::string text = VRQCVUtil::getCVControllerHWLocation(d);
    i.addProperty("Caption", text);
    i.addProperty("Description", text);
    i.addProperty("ElementName", text);
    i.addProperty("ElementLocationTag", VRQPhysloc::physlocToHWLocation(loc));
    bool null = BMC_physloc_NULL_test(&loc);
    i.addProperty("ElementLocationTagDesc",
                  CMPIUint16(null ? elementLocationTagDescChassis : elementLocationTagDescAdapter));
    std::vector<std::string> strings;
    std::vector<uint16_t> codes;
    // A non-zero result means the texts and codes cannot be paired by index, so no instance is
    // returned at all.
    if (VRQPhysloc::createLocationInfoVectors(loc, strings, codes, false) != 0) {
        _log.error("lengths do not match for indexed arrays locationInfo and LocationInfoDesc.");
        throw CmpiStatus(CMPI_RC_ERROR_SYSTEM,
                         "lengths do not match for indexed arrays LocationInfo and LocationInfoDesc.");
    }
    // The first element names the adapter slot; off a slot its text is "0".
    if (!strings.empty() && !codes.empty()) {
        // The code is set to the PCI slot one even off a slot. There the text is "0" while
        // PhysicalPosition holds the controller number: controller 2 shows "0" here and "2" there.
        codes[0] = locationInfoDescPCISlot;
        if (!k.read || loc.detail != PHYSLOC_DTL_IO_ADAPTER_SLOT)
            strings[0] = "0";
    }
    i.addProperty("LocationInfoDesc", uint16Array(codes));
    i.addProperty("LocationInformation", stringArray(strings));
    return i;
}

} // namespace VRQ
