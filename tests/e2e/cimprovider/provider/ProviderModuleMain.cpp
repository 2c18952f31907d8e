// Binds the provider module template to the test provider.
#include "ProviderModuleMain.h"
#include "TestProvider.h"

#ifdef VRQTEST_ROLE_B
VRQ_DECLARE_AUTOSTART(VRQ_AutoStartTestB, VRQ::VRQTestProvider, 0)
VRQ_PROVIDER_MODULE(VRQ::VRQTestProvider, VRQ::VRQ_AutoStartTestB, VRQTestB)
#else
VRQ_DECLARE_AUTOSTART(VRQ_AutoStartTestA, VRQ::VRQTestProvider, 30)
VRQ_PROVIDER_MODULE(VRQ::VRQTestProvider, VRQ::VRQ_AutoStartTestA, VRQTestA)
#endif
