// The entry module shared by every provider library: the exported CMPI
// factory functions and the creation hook that each library defines once
// through the provider module template (ProviderModuleMain.h).
//
// A broker asks a library for a management interface either through the
// generic factories, which are told the provider name, or through the
// provider-named ones, <Provider>_Create_<Kind>MI, which the template
// defines for the library's own provider name. Both kinds set *rc: OK with
// an interface, else the reason (a failing constructor's text included).
#ifndef VRQ_CMPIENTRYPOINTS_H
#define VRQ_CMPIENTRYPOINTS_H

#include "CmpiCpp.h"
#include "cmpift.h"
#include "cmpios.h"

// Defined by the library's provider module: a new, fully decorated provider
// when PROVIDER is the library's own provider name, else NULL.
CmpiCpp::CmpiProvider *CmpiCppCreateProvider(const CMPIBroker *broker, const CMPIContext *context,
                                             const char *provider);

CMPI_EXTERN_C CMPI_EXPORT CMPIInstanceMI *_Generic_Create_InstanceMI(const CMPIBroker *broker,
                                                                     const CMPIContext *context,
                                                                     const char *provider, CMPIStatus *rc);
CMPI_EXTERN_C CMPI_EXPORT CMPIAssociationMI *_Generic_Create_AssociationMI(const CMPIBroker *broker,
                                                                           const CMPIContext *context,
                                                                           const char *provider, CMPIStatus *rc);
CMPI_EXTERN_C CMPI_EXPORT CMPIMethodMI *_Generic_Create_MethodMI(const CMPIBroker *broker,
                                                                 const CMPIContext *context, const char *provider,
                                                                 CMPIStatus *rc);
CMPI_EXTERN_C CMPI_EXPORT CMPIIndicationMI *_Generic_Create_IndicationMI(const CMPIBroker *broker,
                                                                         const CMPIContext *context,
                                                                         const char *provider, CMPIStatus *rc);

namespace VRQEntry {

// The work of every factory: FUNCTION is the exported function's name (for
// its log line), PROVIDER the provider name asked for.
CMPIInstanceMI *createInstanceMI(const char *function, const CMPIBroker *broker, const CMPIContext *context,
                                 const char *provider, CMPIStatus *rc);
CMPIAssociationMI *createAssociationMI(const char *function, const CMPIBroker *broker, const CMPIContext *context,
                                       const char *provider, CMPIStatus *rc);
CMPIMethodMI *createMethodMI(const char *function, const CMPIBroker *broker, const CMPIContext *context,
                             const char *provider, CMPIStatus *rc);
CMPIIndicationMI *createIndicationMI(const char *function, const CMPIBroker *broker, const CMPIContext *context,
                                     const char *provider, CMPIStatus *rc);

// Tests only: the next factory call creates its provider anew. The
// providers created so far are kept (never deleted), only no longer handed out.
void forgetProvidersForTests();

} // namespace VRQEntry

// The provider-named factories of provider NAME (a bare identifier).
#define VRQ_PROVIDER_FACTORY_(NAME, KIND)                                                                     \
    CMPI_EXTERN_C CMPI_EXPORT CMPI##KIND##MI *NAME##_Create_##KIND##MI(const CMPIBroker *broker,              \
                                                                       const CMPIContext *context,            \
                                                                       CMPIStatus *rc)                        \
    {                                                                                                         \
        return VRQEntry::create##KIND##MI(#NAME "_Create_" #KIND "MI", broker, context, #NAME, rc);            \
    }
#define VRQ_PROVIDER_FACTORIES(NAME)                                                                          \
    VRQ_PROVIDER_FACTORY_(NAME, Instance)                                                                     \
    VRQ_PROVIDER_FACTORY_(NAME, Association)                                                                  \
    VRQ_PROVIDER_FACTORY_(NAME, Method)                                                                       \
    VRQ_PROVIDER_FACTORY_(NAME, Indication)

#endif
