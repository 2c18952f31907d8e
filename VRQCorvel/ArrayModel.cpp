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

CmpiArray stringArray(const std::vector<std::string> &values)
{
    CmpiArray a = makeCmpiArray(handlerBroker(), static_cast<CMPICount>(values.size()), CMPI_string);
    CMPICount k = 0;
    for (const auto &v : values)
        a.setElementAt(k++, v);
    return a;
}

CmpiArray oneElement(uint16_t value)
{
    return uint16Array({value});
}

CmpiArray uint16Array(const std::vector<uint16_t> &values)
{
    CmpiArray a = makeCmpiArray(handlerBroker(), static_cast<CMPICount>(values.size()), CMPI_uint16);
    CMPICount k = 0;
    for (uint16_t v : values)
        a.setElementAt(k++, CMPIUint16(v));
    return a;
}

void addStatusProperties(CmpiInstance &instance, const StatusRow &row)
{
    instance.addProperty("HealthState", CMPIUint16(row.healthState));
    instance.addProperty("OperationalStatus", uint16Array(row.operationalStatus));
    instance.addProperty("StatusDescriptions", stringArray(row.descriptions));
}

} // namespace VRQ
