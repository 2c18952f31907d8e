// The entry module shared by every provider library: the four exported CMPI
// factory functions and the creation hook that each library defines once
// through the provider module template (ProviderModuleMain.h).
#ifndef VRQ_CMPIENTRYPOINTS_H
#define VRQ_CMPIENTRYPOINTS_H

#include "CmpiCpp.h"
#include "cmpift.h"
#include "cmpios.h"

// Defined by the library's provider module: a new, fully decorated provider
// when PROVIDER is the library's own provider name, else NULL.
CmpiCpp::CmpiProvider *CmpiCppCreateProvider(const CMPIBroker *broker, const CMPIContext *context,
                                             const char *provider);

CMPI_EXTERN_C __attribute__((visibility("default"))) CMPIInstanceMI *
_Generic_Create_InstanceMI(const CMPIBroker *broker, const CMPIContext *context, const char *provider);
CMPI_EXTERN_C __attribute__((visibility("default"))) CMPIAssociationMI *
_Generic_Create_AssociationMI(const CMPIBroker *broker, const CMPIContext *context, const char *provider);
CMPI_EXTERN_C __attribute__((visibility("default"))) CMPIMethodMI *
_Generic_Create_MethodMI(const CMPIBroker *broker, const CMPIContext *context, const char *provider);
CMPI_EXTERN_C __attribute__((visibility("default"))) CMPIIndicationMI *
_Generic_Create_IndicationMI(const CMPIBroker *broker, const CMPIContext *context, const char *provider);

#endif
