// Binds the provider module template to the management-processor provider.
#include "ProviderModuleMain.h"
#include "VRQMPLiteProvider.h"

VRQ_DECLARE_AUTOSTART(VRQ_AutoStartMP, VRQ::VRQMPLiteProvider, 30)
VRQ_PROVIDER_MODULE(VRQ::VRQMPLiteProvider, VRQ::VRQ_AutoStartMP, VRQMPLite)
