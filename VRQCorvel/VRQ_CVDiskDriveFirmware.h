// The firmware of a physical drive: CIM class "VRQ_CVDiskDriveFirmware", one
// object per drive with a serial number, keyed by that serial number.
#ifndef VRQCORVEL_VRQ_CVDISKDRIVEFIRMWARE_H
#define VRQCORVEL_VRQ_CVDISKDRIVEFIRMWARE_H

#include "ArrayModel.h"

namespace VRQ {

class VRQ_CVDiskDriveFirmware : public ControllerElement {
public:
    static const std::string _name;

    VRQ_CVDiskDriveFirmware(Logger &log, const std::string &nameSpace, int controllerNumber,
                            CorvelPhysicalDisk &drive, CorvelController *controller);

    CmpiCpp::CmpiObjectPath getPath() override;
    CmpiCpp::CmpiInstance getInstance() override;

    std::string getSerialNumber() const { return _serialNumber; }

private:
    std::string _serialNumber;
};

} // namespace VRQ

#endif
