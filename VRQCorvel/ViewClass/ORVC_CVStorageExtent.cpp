/*
 * Presents one physical drive as a CIM instance. The view keeps only the drive's list position and
 * looks the drive up again for each instance, so the reported data follow whatever drive now holds
 * that position. The device ID, in contrast, is settled once in the constructor and keeps the path
 * stable.
 */
#include "ORVC_CVStorageExtent.h"

using namespace CmpiCpp;

namespace VRQ {

const std::string ORVC_CVStorageExtent::_className = "ORVC_CVStorageExtent";

// Dividing first keeps the product small, at the price of dropping a partial unit. For 1953525168
// blocks of 512 bytes: 1863, then 953856, then 931, giving "931GB". Fewer than 1048576 blocks give
// "0GB".
std::string viewSizeText(int64_t blocks, int blockSize)
{
    int64_t size = (blocks / 1048576) * static_cast<int64_t>(blockSize) / 1024;
    return std::to_string(size) + "GB";
}

ORVC_CVStorageExtent::ORVC_CVStorageExtent(Logger &log, const std::string &nameSpace, int internalCVControllerNumber,
                                           int phyDrvID, CorvelController *controller)
    : ViewElement(log, nameSpace, _className, internalCVControllerNumber, controller),
      _phyDrvID(static_cast<unsigned>(phyDrvID))
{
    _getDeviceID();
}

int ORVC_CVStorageExtent::_getPhyDrv(CorvelPhysicalDisk &out)
{
    const std::vector<CorvelPhysicalDisk> &all = _cv->freshPhysicalDisks();
    // The position is unsigned, so a negative constructor argument has become a huge value and
    // fails this test too. On failure the caller's object stays untouched.
    if (_phyDrvID >= all.size())
        return -1;
    out = all[_phyDrvID];
    return 0;
}

// Prefers model and serial number, which belong to the drive itself; the list position is used
// only when the lookup fails.
void ORVC_CVStorageExtent::_getDeviceID()
{
    CorvelPhysicalDisk d;
    if (_getPhyDrv(d) == 0)
        _deviceID = _className + "-" + VRQCVUtil::stripSpaces(d.getModel()) + "-" +
                    VRQCVUtil::stripSpaces(d.getSerialNumber());
    else
        _deviceID = "Disk " + std::to_string(_phyDrvID + 1) + "on ORVCV" + std::to_string(_cntrlID);
}

uint16_t ORVC_CVStorageExtent::_getHealthState(int status)
{
    _log.info("ORVC_CVStorageExtent::_getHealthState");
    // The two ranges around 32773 leave it out because it counts as healthy: 32772 gives 10, 32773
    // gives 5, 32774 gives 10. A status in no row gives 0.
    return healthFor({{1, 1, 5}, {32773, 32773, 5}, {2, 2, 10}, {32768, 32772, 10}, {32774, 32775, 10}, {3, 4, 25}},
                     status, 0);
}

CmpiObjectPath ORVC_CVStorageExtent::getPath()
{
    _log.info("ORVC_CVStorageExtent::getPath");
    return devicePath(_deviceID);
}

CmpiInstance ORVC_CVStorageExtent::getInstance()
{
    _log.info("ORVC_CVStorageExtent::getInstance");
    CmpiInstance i = deviceInstance(_deviceID);
    std::string text = "Disk " + std::to_string(_phyDrvID + 1) + " on ORVCV" + std::to_string(_cntrlID);
    // Caption takes the short text now, before the details are appended for ElementName. Position
    // 0 reads "Disk 1".
    i.addProperty("Caption", text);
    CorvelPhysicalDisk d;
    bool found = _getPhyDrv(d) == 0;
    if (found) {
        i.addProperty("HealthState", CMPIUint16(_getHealthState(d.getStatus())));
        i.addProperty("BlockSize", CMPIUint64(static_cast<uint64_t>(d.getBlockSize())));
        i.addProperty("NumberOfBlocks", CMPIUint64(static_cast<uint64_t>(d.getTotalBlocks())));
        text += " : Port " + d.getPort() + " Box " + std::to_string(d.getBox()) + " Bay " + std::to_string(d.getBay()) +
                " : " + viewSizeText(d.getTotalBlocks(), d.getBlockSize());
        int configuration = d.getConfiguration();
        // Any other configuration value leaves this piece out of the text.
        if (configuration >= 1 && configuration <= 3)
            text += " : " + CorvelPhysicalDisk::diskConfigToStr(configuration) + " Disk";
        text += " : " + CorvelPhysicalDisk::diskStatusToStr(d.getStatus());
    }
    i.addProperty("ElementName", text);
    i.addProperty("Primordial", true);
    i.addProperty("Name", d.getSerialNumber());
    return i;
}

} // namespace VRQ
