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

void addVersionNumbers(CmpiInstance &inst, const std::string &text, bool withRevision)
{
    if (!VRQUtil::validateVersion(text))
        return;
    uint16_t n = 0;
    if (VRQUtil::stringVersionToMajor(text, n))
        inst.addProperty("MajorVersion", CMPIUint16(n));
    if (VRQUtil::stringVersionToMinor(text, n))
        inst.addProperty("MinorVersion", CMPIUint16(n));
    if (withRevision && VRQUtil::stringVersionToRevision(text, n))
        inst.addProperty("RevisionNumber", CMPIUint16(n));
}

bool isPartitioned(const ComputerSystemMRADataObject &record)
{
    bool flag = false;
    record.get_isVandrel(flag);
    return flag;
}

} // namespace VRQ
