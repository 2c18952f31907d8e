/*
 * Defines the class names that the association constructors hand to their base, and the one
 * override that adds properties of its own.
 */
#include "MPAssociations.h"
#include "MPHandlers.h"

namespace VRQ {

const std::string VRQ_MPControllerMP::_name = "VRQ_MPControllerMP";
const std::string VRQ_MPInstalledFirmwareIdentity::_name = "VRQ_MPInstalledFirmwareIdentity";
const std::string VRQ_MPHostedCollection::_name = "VRQ_MPHostedCollection";
const std::string VRQ_MPComponentCS::_name = "VRQ_MPComponentCS";
const std::string VRQ_MPScopedConsolidatedStatusView::_name = "VRQ_MPScopedConsolidatedStatusView";
const std::string VRQ_MPControllerPCIDevice::_name = "VRQ_MPControllerPCIDevice";
const std::string VRQ_MPElementFirmwareIdentity::_name = "VRQ_MPElementFirmwareIdentity";

void VRQ_MPElementFirmwareIdentity::addExtraProperties(CmpiCpp::CmpiInstance &instance)
{
    // These values are constants, the same for every instance; no firmware state is read to form
    // them.
    instance.addProperty("UpgradeCondition", CMPIUint16(3));
    instance.addProperty("ElementSoftwareStatus", uint16Array({6, 2}));
}

} // namespace VRQ
