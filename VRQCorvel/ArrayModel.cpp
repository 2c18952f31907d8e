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

const StatusRow &statusRow(const std::vector<StatusRow> &table, int code)
{
    for (const auto &row : table)
        if (row.code == code)
            return row;
    return table.back();
}

CmpiArray oneElement(const std::string &text)
{
    return stringArray({text});
}

CmpiArray oneElement(uint16_t value)
{
    return uint16Array({value});
}

void addStatusProperties(CmpiInstance &instance, const StatusRow &row)
{
    instance.addProperty("HealthState", CMPIUint16(row.healthState));
    instance.addProperty("OperationalStatus", uint16Array(row.operationalStatus));
    instance.addProperty("StatusDescriptions", stringArray(row.descriptions));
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
