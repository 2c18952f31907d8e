// Conversions between wrapper values and broker (CMPI) objects. From the
// broker: deep copies, read through the objects' function tables, so nothing
// refers to the broker's object afterwards. To the broker: new objects made
// through the broker's factory functions (the broker owns them).
#ifndef CMPICPP_CMPICONVERT_H
#define CMPICPP_CMPICONVERT_H

#include "CmpiArgs.h"
#include "CmpiData.h"
#include "CmpiEnumeration.h"
#include "CmpiInstance.h"
#include "CmpiObjectPath.h"
#include "cmpift.h"

namespace CmpiCpp {

CmpiData fromCMPI(const CMPIData &data);
CmpiObjectPath fromCMPI(const CMPIObjectPath *path);
CmpiInstance fromCMPI(const CMPIInstance *instance);
CmpiArgs fromCMPI(const CMPIArgs *args);
CmpiArray fromCMPI(const CMPIArray *array);
// Drains the enumeration.
CmpiEnumeration fromCMPI(const CMPIEnumeration *en);

CMPIObjectPath *toCMPI(const CMPIBroker *broker, const CmpiObjectPath &path);
CMPIInstance *toCMPI(const CMPIBroker *broker, const CmpiInstance &instance);
CMPIArgs *toCMPI(const CMPIBroker *broker, const CmpiArgs &args);
// Fills VALUE and TYPE for handing DATA to a setProperty, addKey, addArg or
// setElementAt call; texts are passed as CMPI_string values made with the
// broker's newString, never as CMPI_chars.
// Returns false for a null value (VALUE is then zeroed).
bool toCMPIValue(const CMPIBroker *broker, const CmpiData &data, CMPIValue *value, CMPIType *type);

// Throws CmpiStatus for a status other than CMPI_RC_OK, with its message.
void throwIfFailed(const CMPIStatus &st);
// Text of a broker string (NULL gives "").
std::string cmpiString(const CMPIString *s);

} // namespace CmpiCpp

#endif
