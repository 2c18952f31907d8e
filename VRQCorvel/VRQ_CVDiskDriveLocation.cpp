#include "VRQ_CVDiskDriveLocation.h"

using namespace CmpiCpp;

namespace VRQ {

const std::string VRQ_CVDiskDriveLocation::_name = "VRQ_CVDiskDriveLocation";

std::string VRQ_CVDiskDriveLocation::physicalPosition() const
{
    // An all-blank serial number is not empty: its position is the empty text.
    return _serialNumber.empty() ? place() : VRQCVUtil::stripSpaces(_serialNumber);
}

CmpiInstance VRQ_CVDiskDriveLocation::getInstance()
{
    const CorvelPhysicalDisk &d = record(driveNotFound);
    std::string model;
    if (lastData().getModel(model) != 0)
        model = "UNKNOWN";
    std::string caption = model + " Physical Drive" + " - " + pathsToUserStr(d.getPaths(), d.getBay());
    // The bay of the record found, which may differ from the kept one.
    std::string bay = std::to_string(d.getBay());
    return locationInstance(caption, bay.c_str(), elementLocationTagDescBay);
}

} // namespace VRQ
