/*
 * Presents one logical drive as a CIM instance. The view is tied to a logical volume number and
 * searches the controller's list for it on each instance request, so status and size are current.
 * The device ID and the map from member drives to list positions are worked out once in the
 * constructor and then kept, so a changed drive set shows only in a newly made view.
 */
#include "ORVC_CVStorageVolume.h"

#include "ORVC_CVStorageExtent.h"

using namespace CmpiCpp;

namespace VRQ {

const std::string ORVC_CVStorageVolume::_className = "ORVC_CVStorageVolume";

ORVC_CVStorageVolume::ORVC_CVStorageVolume(Logger &log, const std::string &nameSpace, int internalCVControllerNumber,
                                           int logdrvID, CorvelController *controller)
    : ViewElement(log, nameSpace, _className, internalCVControllerNumber, controller),
      _logdrvID(static_cast<unsigned>(logdrvID))
{
    _getDeviceID();
    _getPhyDrvMap();
}

// Matches on the volume number, not on list position, so gaps in the numbering do no harm. The
// first match is copied out; with none, the result is -1 and the argument is left alone.
int ORVC_CVStorageVolume::_getLogicalDisk(CorvelLogicalDisk &out)
{
    for (const auto &l : _cv->freshLogicalDisks())
        if (l.getLogicalVolumeNumber() == _logdrvID) {
            out = l;
            return 0;
        }
    return -1;
}

void ORVC_CVStorageVolume::_getDeviceID()
{
    CorvelLogicalDisk l;
    if (_getLogicalDisk(l) == 0)
        _deviceID = _className + "-" + VRQCVUtil::stripSpaces(l.getSerialNumber());
    else
        _deviceID = "Logical Volume" + std::to_string(_logdrvID + 1) + " on ORVCV" + std::to_string(_cntrlID);
}

// Turns a drive ID into its position in the physical drive list, the same position that numbers
// the extent views. An ID not in the list gives -1.
void ORVC_CVStorageVolume::_convertPhyDrvIdToIndex(unsigned diskID, int &diskIndex)
{
    diskIndex = -1;
    const std::vector<CorvelPhysicalDisk> &all = _cv->freshPhysicalDisks();
    for (size_t k = 0; k < all.size(); k++)
        if (all[k].getId() == diskID) {
            diskIndex = static_cast<int>(k);
            return;
        }
}

// Lists data drives first, then spares, and drops IDs the controller no longer lists. With drives
// 8, 9 and 12 at positions 0, 1 and 2, data drives 8 and 12 and spare 9 give the map 0, 2, 1.
void ORVC_CVStorageVolume::_getPhyDrvMap()
{
    _phyDrvMap.clear();
    CorvelLogicalDisk l;
    if (_getLogicalDisk(l) != 0)
        return;
    std::vector<DiskIDType> ids = l.getDataDriveIDs(), spares = l.getSpareDriveIDs();
    ids.insert(ids.end(), spares.begin(), spares.end());
    for (DiskIDType id : ids) {
        int index;
        _convertPhyDrvIdToIndex(id, index);
        if (index != -1)
            _phyDrvMap.push_back(index);
    }
}

uint16_t ORVC_CVStorageVolume::_getHealthState(int status)
{
    _log.info("ORVC_CVStorageVolume::_getHealthState");
    // The ranges do not overlap, so row order has no effect on the result. For example 32781 gives
    // 10, 32782 gives 25 and 32787 gives 5; a status in no row gives 0.
    return healthFor({{2, 2, 5},
                      {32787, 32788, 5},
                      {3, 4, 25},
                      {32782, 32782, 25},
                      {32784, 32784, 25},
                      {32768, 32781, 10},
                      {32785, 32786, 10},
                      {32789, 32792, 10}},
                     status, 0);
}

CmpiObjectPath ORVC_CVStorageVolume::getPath()
{
    _log.info("ORVC_CVStorageVolume::getPath");
    return devicePath(_deviceID);
}

CmpiInstance ORVC_CVStorageVolume::getInstance()
{
    _log.info("ORVC_CVStorageVolume::getInstance");
    CmpiInstance i = deviceInstance(_deviceID);
    std::string text = "Logical Volume " + std::to_string(_logdrvID + 1) + " on ORVCV" + std::to_string(_cntrlID);
    CorvelLogicalDisk l;
    // When the volume is gone, health and size are left out and ElementName carries only the
    // volume and controller numbers.
    if (_getLogicalDisk(l) == 0) {
        i.addProperty("HealthState", CMPIUint16(_getHealthState(l.getStatus())));
        i.addProperty("BlockSize", CMPIUint64(static_cast<uint64_t>(l.getBlockSize())));
        i.addProperty("NumberOfBlocks", CMPIUint64(static_cast<uint64_t>(l.getTotalBlocks())));
        text += " : " + CorvelLogicalDisk::toleranceToStr(l.getTolerance()) + " : " +
                viewSizeText(l.getTotalBlocks(), l.getBlockSize());
        // Adding 1 matches the disk numbers in the extent views: the map 0, 2, 1 reads " : Disk
        // 1,3,2". An empty map adds nothing.
        for (size_t k = 0; k < _phyDrvMap.size(); k++)
            text += (k == 0 ? " : Disk " : ",") + std::to_string(_phyDrvMap[k] + 1);
        text += " : " + CorvelLogicalDisk::statusToStr(l.getStatus());
    }
    i.addProperty("ElementName", text);
    return i;
}

} // namespace VRQ
