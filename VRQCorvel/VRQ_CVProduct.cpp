/*
 * Builds the product record of a controller. Both getPath() and getInstance() take the four key
 * values from keys(), so they agree as long as the controller data stays the same between the
 * calls.
 */
#include "VRQ_CVProduct.h"

using namespace CmpiCpp;

namespace VRQ {

const std::string VRQ_CVProduct::_name = "VRQ_CVProduct";

VRQ_CVProduct::Keys VRQ_CVProduct::keys() const
{
    const CorvelControllerData &d = lastData();
    // Defaults in the member order of Keys; controller 3 gets "VRQ_CVProduct-3". A failed read
    // below leaves its "UNKNOWN" in place, but a successful read of an empty text replaces it.
    Keys k{_name + "-" + std::to_string(_id), "UNKNOWN", "Orvex", "UNKNOWN"};
    std::string text;
    if (d.getModel(text) == 0)
        k.name = text;
    if (d.getFWVersion(text) == 0)
        k.version = text;
    return k;
}

CmpiObjectPath VRQ_CVProduct::getPath()
{
    Keys k = keys();
    CmpiObjectPath p = makePath();
    p.addKey("IdentifyingNumber", k.identifyingNumber);
    p.addKey("Name", k.name);
    p.addKey("Vendor", k.vendor);
    p.addKey("Version", k.version);
    return p;
}

CmpiInstance VRQ_CVProduct::getInstance()
{
    Keys k = keys();
    CmpiInstance i = makeInstance();
    i.addProperty("ElementName", VRQCVUtil::getCVControllerHWLocationNoExternal(lastData()));
    i.addProperty("IdentifyingNumber", k.identifyingNumber);
    i.addProperty("Name", k.name);
    i.addProperty("Vendor", k.vendor);
    i.addProperty("Version", k.version);
    return i;
}

} // namespace VRQ
