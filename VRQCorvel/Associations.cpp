/*
 * Supplies the extra properties that association descriptors point to, and the byte totals
 * reported by the two pool associations. The property functions share one signature so that a
 * descriptor can hold any of them; only the protocol-controller one uses its number. The totals
 * are recomputed from the controller's last disk lists at each call.
 */
#include "Associations.h"

#include "StorageModel.h"

#include <sstream>

using namespace CmpiCpp;

namespace VRQ {
namespace AssocExtras {

void installedFirmware(CmpiInstance &instance, unsigned)
{
    const uint16_t CVFirmwareCurrent = 2, CVFirmwareInstalled = 6, CVFirmwareOwnerUpgrade = 3;
    instance.addProperty("ElementSoftwareStatus", uint16Array({CVFirmwareCurrent, CVFirmwareInstalled}));
    instance.addProperty("UpgradeCondition", CMPIUint16(CVFirmwareOwnerUpgrade));
}

void protocolControllerVolume(CmpiInstance &instance, unsigned lun)
{
    const uint16_t DeviceAccessReadWrite = 2;
    instance.addProperty("DeviceAccess", CMPIUint16(DeviceAccessReadWrite));
    // DeviceNumber is a string property, so volume 12 is sent as the text "12".
    std::ostringstream number;
    number << lun;
    instance.addProperty("DeviceNumber", number.str());
}

void volumeSetting(CmpiInstance &instance, unsigned)
{
    const uint16_t IsCurrentIsCurrent = 1, IsDefaultIsDefault = 1;
    instance.addProperty("IsCurrent", CMPIUint16(IsCurrentIsCurrent));
    instance.addProperty("IsDefault", CMPIUint16(IsDefaultIsDefault));
}

} // namespace AssocExtras
namespace SpaceConsumed {

uint64_t ofPrimordialPool(CorvelController *cv)
{
    const auto &drives = cv->lastAllPhysicalDisks();
    return consumedBytes(driveBytes(drives, &CorvelPhysicalDisk::getTotalBlocks),
                         driveBytes(drives, &CorvelPhysicalDisk::getRemainingBlocks));
}

uint64_t ofVolumes(CorvelController *cv)
{
    // Starting from 0 makes a controller without logical drives report 0.
    uint64_t sum = 0;
    for (const auto &d : cv->lastLogicalDisks())
        sum = addSaturating(sum, capacityBytes(d.getConsumedPhysicalBytes(), 1));
    return sum;
}

} // namespace SpaceConsumed
} // namespace VRQ
