/*
 * Presents a logical drive as a CIM storage volume and lets a caller identify its member disks.
 * getInstance reads the drive record and passes its status through volumeStatusRow for the
 * operational status, health and texts. The accelerator status is the exception, as it is kept
 * from construction. invokeMethod looks the drive up again and hands its disks to the controller.
 */
#include "VRQ_CVStorageVolume.h"

#include "VRQ_CVArraySystem.h"

using namespace CmpiCpp;

namespace VRQ {

const std::string VRQ_CVStorageVolume::_name = "VRQ_CVStorageVolume";

// The ranges do not overlap, but they leave gaps: 32783, for example, matches none and ends as
// unknown with health 0. A new status code has to be added to a range, or it is reported that way.
StatusRow volumeStatusRow(int s)
{
    const std::string extended = "Logical Disk Extended Status: " + CorvelLogicalDisk::statusToStr(s);
    const uint16_t raw = static_cast<uint16_t>(s);
    // Both ends of a range are included, so a single value is written as a pair of equal numbers.
    auto in = [s](std::initializer_list<std::pair<int, int>> ranges) {
        for (const auto &r : ranges)
            if (s >= r.first && s <= r.second)
                return true;
        return false;
    };
    // These failures carry the raw status as second element: 4 gives {6, 4}. Status 3 below also
    // counts as failed but gives only {6}.
    if (in({{4, 4}, {32782, 32782}, {32784, 32784}}))
        return {s, {6, raw}, 25, {"Logical Disk has failed.", extended}};
    if (in({{32768, 32781}, {32785, 32786}, {32789, 32792}}))
        return {s, {3, raw}, 10, {"Logical Disk is degraded", extended}};
    // 32787 and 32788 count as healthy despite their high values, and the raw status is not passed
    // on.
    if (in({{2, 2}, {32787, 32788}}))
        return {s, {2}, 5, {"Logical Disk is operating properly"}};
    if (s == 3)
        return {s, {6}, 25, {"Logical Disk has failed."}};
    return {s, {0}, 0, {"Logical Disk Unknown"}};
}

VRQ_CVStorageVolume::VRQ_CVStorageVolume(Logger &log, const std::string &nameSpace, int internalCVControllerNumber,
                                         CorvelLogicalDisk &logicalDisk, CorvelController *cv)
    : LogicalDiskElement(log, nameSpace, _name, internalCVControllerNumber, logicalDisk, cv),
      _acceleratorStatus(logicalDisk.getAcceleratorStatus())
{
}

CmpiObjectPath VRQ_CVStorageVolume::getPath()
{
    CmpiObjectPath p = systemPath();
    p.addKey("DeviceID", _serialNumber);
    return p;
}

CmpiInstance VRQ_CVStorageVolume::getInstance()
{
    CmpiInstance i = makeInstance();
    // Fixed when the object was made, so a later change on the controller does not show until the
    // object is made anew.
    i.addProperty("Accelerator", CMPIUint16(static_cast<uint16_t>(_acceleratorStatus)));
    // Serves only the log line at the end; -1 is what gets logged if record() does not set it.
    int index = -1;
    const CorvelLogicalDisk &d = record(&index);
    const int tolerance = d.getTolerance();
    i.addProperty("SystemCreationClassName", CVUTIL::CVScopedCentralClassName);
    i.addProperty("CreationClassName", _name);
    i.addProperty("SystemName", systemName());
    // Must be the same member that getPath uses as key, whereas Name below is read from the drive
    // record.
    i.addProperty("DeviceID", _serialNumber);
    i.addProperty("Name", d.getSerialNumber());
    i.addProperty("NameFormat", CMPIUint16(NameFormatVPD83NAA6));
    i.addProperty("ConsumableBlocks", CMPIUint64(0));
    addNonNegative(i, "BlockSize", d.getBlockSize());
    i.addProperty("DeltaReservation", CMPIUint8(0));
    addNonNegative(i, "NumberOfBlocks", d.getTotalBlocks());
    i.addProperty("IsBasedOnUnderlyingRedundancy", CmpiData(false));
    i.addProperty("FaultTolerance", CMPIUint16(static_cast<uint16_t>(tolerance)));
    // The volume number is shown one higher than stored, so number 0 becomes "Logical Volume 1".
    i.addProperty("ElementName", "Logical Volume " + std::to_string(d.getLogicalVolumeNumber() + 1u) + " (" +
                                     CorvelLogicalDisk::toleranceToStr(tolerance) + ")");
    i.addProperty("NoSinglePointOfFailure", CmpiData(tolerance > 1));
    Redundancy r;
    // The limit here is 11, while the storage setting passes 9, so the two classes may differ in
    // which levels they give redundancy figures for.
    if (redundancyOf(tolerance, 11, r)) {
        i.addProperty("DataRedundancy", CMPIUint16(r.data));
        i.addProperty("PackageRedundancy", CMPIUint16(r.package));
    }
    const int status = d.getStatus();
    const StatusRow row = volumeStatusRow(status);
    i.addProperty("OperationalStatus", uint16Array(row.operationalStatus));
    i.addProperty("StatusDescriptions", stringArray(row.descriptions));
    i.addProperty("HealthState", CMPIUint16(row.healthState));
    addEnabledStates(i);
    // These three codes lie within the degraded range 32768 to 32781, so a rebuilding volume also
    // reports status 3 and health 10.
    const bool recovering = status == 32772 || status == 32776 || status == 32777;
    i.addProperty("ExtentStatus", oneElement(recovering ? ExtentStatusRebuild : ExtentStatusNone));
    if (!d.getOSName().empty())
        i.addProperty("OSName", d.getOSName());
    // Only the low 32 bits are kept, to fit the property type.
    i.addProperty("StripeSize", CMPIUint32(static_cast<uint32_t>(d.getStripeSize() & 0xffffffffu)));
    i.addProperty("Deleteable", CmpiData(d.getDeleteable()));
    // The start value 0 is published if the call leaves the variable unset, as its result is not
    // checked.
    uint16_t encryption = 0;
    d.getEncryptionStatus(encryption);
    i.addProperty("EncryptionStatus", CMPIUint16(encryption));
    const float parity = d.getRapidParityPercentComplete();
    // A negative value leaves the property out, but 0 is published. PercentComplete below differs:
    // there 0 is left out too.
    if (parity >= 0)
        i.addProperty("RapidParityPercentComplete", CMPIReal32(parity));
    if (d.getPercentComplete() > 0)
        i.addProperty("PercentComplete", CMPIUint16(static_cast<uint16_t>(d.getPercentComplete())));
    const int type = d.getLogicalVolumeType();
    i.addProperty("LogicalVolumeType", CMPIUint16(static_cast<uint16_t>(type)));
    // The related volume and the cache state are published only for types 2 and 3.
    if (type == 2 || type == 3) {
        i.addProperty("RelatedLUN", CMPIUint16(d.getRelatedLUN()));
        i.addProperty("CacheVolumeCacheState", CMPIUint16(d.getCacheVolumeCacheState()));
    }
    i.addProperty("SSDSmartPathStatus", CMPIUint16(d.getSSDSmartPathStatus()));
    _log.info("logical volume instance %ld last physicals %d", static_cast<long>(index),
              static_cast<int>(d.getLastAllPhysicalDisks().size()));
    return i;
}

int VRQ_CVStorageVolume::invokeMethod(const CmpiName &methodName, const CmpiArgs &in)
{
    // identifyMethod checks the method and its arguments, and this callback does the work with the
    // duration. The drive is looked up at call time because it may have gone since the object was
    // made; -1 then signals failure.
    return identifyMethod(_log, methodName, in, [this](uint32_t duration) {
        const CorvelLogicalDisk *d = findRecord();
        if (!d)
            return -1;
        // The members are matched against a fresh read of the physical disks, not the last
        // snapshot.
        return _cv->identifyPhysicalDisks(d->logicalToAllPhysicals(_cv->getAllPhysicalDisks()), duration);
    });
}

} // namespace VRQ
