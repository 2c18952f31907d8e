/*
 * Gives the associations their class names and adds the extra properties of three of them. The
 * values are constants or are read through the record copy that the association took when it was
 * built.
 */
#include "BaseServerAssociations.h"

#include "BaseServerHandlers.h"

using namespace CmpiCpp;

namespace VRQ {

const std::string VRQ_RunningOS::_name = "VRQ_RunningOS";
const std::string VRQ_InstalledOS::_name = "VRQ_InstalledOS";
const std::string VRQ_ComputerSystemPackage::_name = "VRQ_ComputerSystemPackage";
const std::string VRQ_ServerProductPhysicalComponent::_name = "VRQ_ServerProductPhysicalComponent";
const std::string VRQ_ProductParentChild::_name = "VRQ_ProductParentChild";
const std::string VRQ_VRQInstalledSoftwareIdentity::_name = "VRQ_VRQInstalledSoftwareIdentity";
const std::string VRQ_CPLDElementFirmwareIdentity::_name = "VRQ_CPLDElementFirmwareIdentity";
const std::string VRQ_CPLDInstalledFirmwareIdentity::_name = "VRQ_CPLDInstalledFirmwareIdentity";
const std::string VRQ_SystemElementFirmwareIdentity::_name = "VRQ_SystemElementFirmwareIdentity";
const std::string VRQ_SystemInstalledFirmwareIdentity::_name = "VRQ_SystemInstalledFirmwareIdentity";

void VRQ_ComputerSystemPackage::addExtraProperties(CmpiInstance &instance)
{
    addIfRead(instance, "PlatformGUID", _computerSystemMRADataObject, &ComputerSystemMRADataObject::getSystemUUID);
}

void VRQ_CPLDElementFirmwareIdentity::addExtraProperties(CmpiInstance &instance)
{
    instance.addProperty("UpgradeCondition", CMPIUint16(UpgradeConditionOwner));
    // The array reads {2, 6}, while the system firmware association below puts 6 first, so its
    // readers have to search for a value and not rely on a position.
    instance.addProperty("ElementSoftwareStatus", uint16Array({ElementStatusCurrent, ElementStatusInstalled}));
}

void VRQ_SystemElementFirmwareIdentity::addExtraProperties(CmpiInstance &instance)
{
    instance.addProperty("UpgradeCondition", CMPIUint16(3));
    bool active = true;
    CMPIUint16 status = 2;
    // A failed read leaves status at 2, so the property is still added: unreadable or active gives
    // {6, 2}, a successful read of false gives {6, 4}.
    if (_sfwMRADataObject.getSFWActive(active) == MRA_STATUS_SUCCESS && !active)
        status = 4;
    instance.addProperty("ElementSoftwareStatus", uint16Array({6, status}));
}

} // namespace VRQ
