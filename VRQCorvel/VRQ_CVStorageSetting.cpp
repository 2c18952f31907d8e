/*
 * Publishes the redundancy that follows from a logical drive's RAID level. Everything except the
 * keys and fixed values is derived from the tolerance in the drive record, read anew by each
 * getInstance call.
 */
#include "VRQ_CVStorageSetting.h"

using namespace CmpiCpp;

namespace VRQ {

const std::string VRQ_CVStorageSetting::_name = "VRQ_CVStorageSetting";

CmpiObjectPath VRQ_CVStorageSetting::getPath()
{
    return serialInstancePath();
}

CmpiInstance VRQ_CVStorageSetting::getInstance()
{
    CmpiInstance i = makeInstance();
    const CorvelLogicalDisk &d = record();
    const int tolerance = d.getTolerance();
    i.addProperty("InstanceID", serialInstanceID());
    i.addProperty("ChangeableType", CMPIUint16(ChangeableTypeNotChangeable));
    for (const char *name : {"DeltaReservationGoal", "DeltaReservationMax", "DeltaReservationMin"})
        i.addProperty(name, CMPIUint8(0));
    i.addProperty("ElementName", CorvelLogicalDisk::toleranceToStr(tolerance));
    i.addProperty("NoSinglePointOfFailure", CmpiData(tolerance > 1));
    // The setting knows the levels up to RAID 60.
    Redundancy r;
    // When redundancyOf returns false, r is not used and all six redundancy properties are left
    // out.
    if (redundancyOf(tolerance, 9, r)) {
        // Goal, maximum and minimum get the same number, in line with a setting that is published
        // as not changeable.
        for (const char *name : {"DataRedundancyGoal", "DataRedundancyMax", "DataRedundancyMin"})
            i.addProperty(name, CMPIUint16(r.data));
        for (const char *name : {"PackageRedundancyGoal", "PackageRedundancyMax", "PackageRedundancyMin"})
            i.addProperty(name, CMPIUint16(r.package));
    }
    return i;
}

} // namespace VRQ
