/*
 * Derives the operating system number and the partitioned flag from a computer system record, with
 * 0 and false as fallbacks.
 */
#include "BaseServerHandlers.h"

using namespace CmpiCpp;

namespace VRQ {

CMPIUint16 osTypeOf(const ComputerSystemMRADataObject &record)
{
    operatingSystemEnum kind = OSunkown;
    if (record.getHostOSType(kind) != MRA_STATUS_SUCCESS)
        return 0;
    return kind == OSvm ? 39 : kind == OSlinux ? 36 : 0;
}

bool isPartitioned(const ComputerSystemMRADataObject &record)
{
    // Set beforehand because the getter's status is ignored.
    bool flag = false;
    record.get_isVandrel(flag);
    return flag;
}

} // namespace VRQ
