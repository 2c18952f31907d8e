/*
 * Builds the object paths shared by the controller's handler classes and adds the property groups
 * their instances have in common. Each path starts from makePath() and takes its class name from
 * the handler, so a derived class gets its own keys without repeating the code. System names are
 * worked out from the controller's latest record at every call.
 */
#include "ArrayModel.h"

using namespace CmpiCpp;

namespace VRQ {

CmpiObjectPath ControllerElement::systemPath() const
{
    CmpiObjectPath p = makePath();
    p.addKey("SystemCreationClassName", CVUTIL::CVScopedCentralClassName);
    p.addKey("CreationClassName", className());
    p.addKey("SystemName", systemName());
    return p;
}

CmpiObjectPath ControllerElement::namedPath() const
{
    CmpiObjectPath p = makePath();
    p.addKey("CreationClassName", className());
    p.addKey("Name", systemName());
    return p;
}

// For classes whose second key is neither SystemName nor Name; the caller chooses both its name
// and its value.
CmpiObjectPath ControllerElement::classKeyPath(const char *key, const std::string &value) const
{
    CmpiObjectPath p = makePath();
    p.addKey("CreationClassName", className());
    p.addKey(key, value);
    return p;
}

void addIdentity(CmpiInstance &instance, const std::string &className, const std::string &elementName,
                 const std::string &name, const std::string &otherInfo)
{
    instance.addProperty("CreationClassName", className);
    instance.addProperty("ElementName", elementName);
    instance.addProperty("Name", name);
    instance.addProperty("NameFormat", "Other");
    instance.addProperty("OtherIdentifyingInfo", oneElement(otherInfo));
    instance.addProperty("IdentifyingDescriptions", oneElement(std::string("Other Vendor Specific Name")));
}

void addEnabledStates(CmpiInstance &instance)
{
    instance.addProperty("EnabledDefault", CMPIUint16(2));
    instance.addProperty("EnabledState", CMPIUint16(5));
    instance.addProperty("RequestedState", CMPIUint16(12));
}

} // namespace VRQ
