// Binds the provider module template to the base-server provider.
#include "ProviderModuleMain.h"
#include "VRQBaseServerProvider.h"

VRQ_DECLARE_AUTOSTART(VRQ_AutoStartBaseServer, VRQ::VRQBaseServerProvider, 0)
VRQ_PROVIDER_MODULE(VRQ::VRQBaseServerProvider, VRQ::VRQ_AutoStartBaseServer, VRQBaseServer)
