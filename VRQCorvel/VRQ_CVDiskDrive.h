// The disk drive: CIM class "VRQ_CVDiskDrive", one object per physical drive
// of a controller, keeping the drive's identity from construction.
#ifndef VRQCORVEL_VRQ_CVDISKDRIVE_H
#define VRQCORVEL_VRQ_CVDISKDRIVE_H

#include "ArrayModel.h"

namespace VRQ {

enum DriveIdentifyResultEnum {
    DriveIdentifyResultSuccess = 0,
    DriveIdentifyResultNotSupported = 1,
    DriveIdentifyResultError = 2
};

class VRQ_CVDiskDrive : public ControllerElement {
public:
    static const std::string _name;

    VRQ_CVDiskDrive(Logger &log, const std::string &nameSpace, int controllerNumber, CorvelPhysicalDisk &drive,
                    CorvelController *controller);

    CmpiCpp::CmpiObjectPath getPath() override;
    CmpiCpp::CmpiInstance getInstance() override;
    // "Identify" of this drive; 17 also when the drive is gone from the
    // last snapshot (logged).
    int invokeMethod(const CmpiCpp::CmpiName &methodName, const CmpiCpp::CmpiArgs &in);
    using ControllerElement::invokeMethod;

    std::string getSerialNumber() const { return _serialNumber; }
    std::vector<CorvelPhysicalPath> getPhysicalPaths() const { return _paths; }
    std::string getPortStr() const { return _portStr; }
    int getEnclosureBoxNumber() const { return _enclosureBoxNumber; }
    int getBay() const { return _bay; }

private:
    // The index of the drive in the controller's last snapshot, or -1.
    int find() const;

    std::string _serialNumber;
    std::string _portStr;
    int _enclosureBoxNumber;
    int _bay;
    std::string _model;
    std::vector<CorvelPhysicalPath> _paths;
};

} // namespace VRQ

#endif
