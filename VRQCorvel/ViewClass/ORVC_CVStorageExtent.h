// Storage-extent view: CIM class "ORVC_CVStorageExtent" in "root/cimv2", one
// per physical drive, found by its position in the controller's drive list.
#ifndef VRQCORVEL_ORVC_CVSTORAGEEXTENT_H
#define VRQCORVEL_ORVC_CVSTORAGEEXTENT_H

#include "ViewElement.h"

namespace VRQ {

class ORVC_CVStorageExtent : public ViewElement {
public:
    static const std::string _className;
    ORVC_CVStorageExtent(Logger &log, const std::string &nameSpace, int internalCVControllerNumber, int phyDrvID,
                         CorvelController *controller);
    CmpiCpp::CmpiObjectPath getPath() override;
    CmpiCpp::CmpiInstance getInstance() override;

private:
    int _getPhyDrv(CorvelPhysicalDisk &out);
    void _getDeviceID();
    uint16_t _getHealthState(int status);

    const unsigned _phyDrvID;
    std::string _deviceID;
};

// The size text of a drive: (blocks / 1048576) * block size / 1024, in
// signed 64-bit arithmetic truncating each step, then "GB".
std::string viewSizeText(int64_t blocks, int blockSize);

} // namespace VRQ

#endif
