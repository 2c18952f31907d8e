#include "BaseServerHandlers.h"

using namespace CmpiCpp;

namespace VRQ {

CmpiArray uint16Array(std::initializer_list<CMPIUint16> values)
{
    CmpiArray a = makeCmpiArray(handlerBroker(), static_cast<CMPICount>(values.size()), CMPI_uint16);
    CMPICount i = 0;
    for (CMPIUint16 v : values)
        a.setElementAt(i++, v);
    return a;
}

CmpiArray stringArray(const std::vector<std::string> &values)
{
    CmpiArray a = makeCmpiArray(handlerBroker(), static_cast<CMPICount>(values.size()), CMPI_string);
    for (size_t i = 0; i < values.size(); i++)
        a.setElementAt(static_cast<CMPICount>(i), values[i]);
    return a;
}

CMPIUint16 osTypeOf(const ComputerSystemMRADataObject &record)
{
    operatingSystemEnum kind = OSunkown;
    if (record.getHostOSType(kind) != MRA_STATUS_SUCCESS)
        return 0;
    return kind == OSvm ? 39 : kind == OSlinux ? 36 : 0;
}

bool isPartitioned(const ComputerSystemMRADataObject &record)
{
    bool flag = false;
    record.get_isVandrel(flag);
    return flag;
}

} // namespace VRQ
