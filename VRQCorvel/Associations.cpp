#include "Associations.h"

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
} // namespace VRQ
