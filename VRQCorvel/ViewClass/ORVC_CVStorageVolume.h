// Storage-volume view: CIM class "ORVC_CVStorageVolume" in "root/cimv2", one
// per logical drive, found by its logical volume number.
#ifndef VRQCORVEL_ORVC_CVSTORAGEVOLUME_H
#define VRQCORVEL_ORVC_CVSTORAGEVOLUME_H

#include "ViewElement.h"

namespace VRQ {

class ORVC_CVStorageVolume : public ViewElement {
public:
    static const std::string _className;
    ORVC_CVStorageVolume(Logger &log, const std::string &nameSpace, int internalCVControllerNumber, int logdrvID,
                         CorvelController *controller);
    CmpiCpp::CmpiObjectPath getPath() override;
    CmpiCpp::CmpiInstance getInstance() override;

private:
    int _getLogicalDisk(CorvelLogicalDisk &out);
    void _getDeviceID();
    void _getPhyDrvMap();
    void _convertPhyDrvIdToIndex(unsigned diskID, int &diskIndex);
    uint16_t _getHealthState(int status);

    std::vector<int> _phyDrvMap;
    const unsigned _logdrvID;
    std::string _deviceID;
};

} // namespace VRQ

#endif
