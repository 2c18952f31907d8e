/*
 * Presents a physical drive as a primordial storage extent. getInstance fetches the drive record
 * and sends its status through extentStatusRow, which yields the operational status, health and
 * texts. The path and the instance share systemPath or systemName data and storageID(), so the
 * keys agree.
 */
#include "VRQ_CVStorageExtent.h"

using namespace CmpiCpp;

namespace VRQ {

const std::string VRQ_CVStorageExtent::_name = "VRQ_CVStorageExtent";

namespace {
const char kNotFound[] = "getInstance, findPhysicalDiskInVector could not find drive based on serial # or location";
const char kOK[] = "Physical Disk is operating properly";
} // namespace

// The order of the tests matters: 32773 has to be caught before the general test for 32768 and up,
// or a rebuilding drive would be reported as degraded.
StatusRow extentStatusRow(int s)
{
    // Status 4 carries 32771 as its second element, not its own value. A drive whose own status is
    // 32771 has the same second element but 3 in front, so the first element tells the two apart.
    if (s == 4)
        return {s, {6, 32771}, 25, {"Physical Disk has failed.", "Physical Disk has had a failure on all of its paths."}};
    if (s == 32773)
        return {s, {2, 32773}, 5, {kOK, "Physical Disk data is being rebuilt."}};
    if (s >= 32768) {
        static const char *const texts[] = {"Physical Disk has secure erase queued.",
                                            "Physical Disk has secure erase in progress.",
                                            "Physical Disk has completed secure erase.",
                                            "Physical Disk has had a failure on one of its paths."};
        // The offset from 32768 picks the text: 32770 gives index 2, the completed secure erase.
        // Values above 32771 have no entry and take the general text, which keeps the index within
        // the four entries.
        const char *text = s <= 32771 ? texts[s - 32768] : "Physical Disk has unknown extended status.";
        return {s, {3, static_cast<uint16_t>(s)}, 10, {"Physical Disk is degraded.", text}};
    }
    if (s == 2)
        return {s, {5}, 10, {"Physical Disk is predicted to fail."}};
    if (s == 3)
        return {s, {6}, 25, {"Physical Disk has failed."}};
    if (s == 1)
        return {s, {2}, 5, {kOK}};
    return {s, {0}, 0, {"Physical Disk Unknown"}};
}

CmpiObjectPath VRQ_CVStorageExtent::getPath()
{
    CmpiObjectPath p = systemPath();
    p.addKey("DeviceID", storageID());
    return p;
}

CmpiInstance VRQ_CVStorageExtent::getInstance()
{
    CmpiInstance i = makeInstance();
    const CorvelPhysicalDisk &d = record(kNotFound);
    i.addProperty("SystemCreationClassName", CVUTIL::CVScopedCentralClassName);
    i.addProperty("CreationClassName", _name);
    i.addProperty("SystemName", systemName());
    i.addProperty("DeviceID", storageID());
    i.addProperty("Name", _serialNumber);
    i.addProperty("ElementName", pathsToUserStr(d.getPaths(), d.getBay()));
    const int status = static_cast<int>(d.getStatus());
    addStatusProperties(i, extentStatusRow(status));
    // Only a rebuild changes ExtentStatus; a failed or degraded drive still reports
    // ExtentStatusNone here and shows its trouble through the status row.
    i.addProperty("ExtentStatus", oneElement(status == 32773 ? ExtentStatusRebuild : ExtentStatusNone));
    addEnabledStates(i);
    addNonNegative(i, "BlockSize", d.getBlockSize());
    addNonNegative(i, "ConsumableBlocks", d.getTotalBlocks());
    addNonNegative(i, "NumberOfBlocks", d.getTotalBlocks());
    i.addProperty("Primordial", CmpiData(true));
    // Zero hours leaves the property out instead of publishing a 0.
    if (d.getTotalPowerOnHours() != 0)
        i.addProperty("TotalPowerOnHours", CMPIUint64(d.getTotalPowerOnHours()));
    return i;
}

} // namespace VRQ
