// The storage volume: CIM class "VRQ_CVStorageVolume", one object per
// logical drive of a controller, with "Identify" of the drive's members.
#ifndef VRQCORVEL_VRQ_CVSTORAGEVOLUME_H
#define VRQCORVEL_VRQ_CVSTORAGEVOLUME_H

#include "StorageModel.h"

namespace VRQ {

class VRQ_CVStorageVolume : public LogicalDiskElement {
public:
    static const std::string _name;
    static const uint16_t ExtentStatusNone = 2;
    static const uint16_t ExtentStatusRebuild = 11;
    static const int AcceleratorUnknown = 0, AcceleratorEnabled = 1, AcceleratorDisabled = 2;
    static const uint16_t NameFormatVPD83NAA6 = 2;

    VRQ_CVStorageVolume(Logger &log, const std::string &nameSpace, int internalCVControllerNumber,
                        CorvelLogicalDisk &logicalDisk, CorvelController *cv);

    CmpiCpp::CmpiObjectPath getPath() override;
    CmpiCpp::CmpiInstance getInstance() override;
    // "Identify" of the drive's members: 0 accepted, 2 failed or the drive
    // gone, 17 another method or a Duration that is missing or not uint32.
    int invokeMethod(const CmpiCpp::CmpiName &methodName, const CmpiCpp::CmpiArgs &in);
    using ControllerElement::invokeMethod;

private:
    const int _acceleratorStatus;
};

// The status row of a logical-drive status S (two elements from 32768 up).
StatusRow volumeStatusRow(int s);

} // namespace VRQ

#endif
