// Binds the provider module template to the array-controller provider.
#include "ProviderModuleMain.h"
#include "VRQCorvelProvider.h"

VRQ_DECLARE_AUTOSTART(VRQ_AutoStartCorvel, VRQ::VRQCorvelProvider, 18)
VRQ_PROVIDER_MODULE(VRQ::VRQCorvelProvider, VRQ::VRQ_AutoStartCorvel, VRQCorvel)
