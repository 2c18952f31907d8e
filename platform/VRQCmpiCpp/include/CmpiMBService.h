// CmpiMBService: the broker's upcall services. Every operation throws
// CmpiStatus when the broker answers with a code other than CMPI_RC_OK; the
// values returned are copies that stay valid after the broker releases its
// own objects.
#ifndef CMPICPP_CMPIMBSERVICE_H
#define CMPICPP_CMPIMBSERVICE_H

#include "CmpiArgs.h"
#include "CmpiBroker.h"
#include "CmpiContext.h"
#include "CmpiData.h"
#include "CmpiEnumeration.h"
#include "CmpiInstance.h"
#include "CmpiName.h"
#include "CmpiObjectPath.h"

class Logger;

namespace CmpiCpp {

class CmpiMBService {
public:
    explicit CmpiMBService(const CMPIBroker *broker) : _broker(broker) {}
    // The logger is the caller's; the service itself writes no lines.
    CmpiMBService(const CMPIBroker *broker, Logger &) : _broker(broker) {}
    CmpiMBService(const CmpiBroker &broker, Logger &) : _broker(broker.getBroker()) {}

    CmpiEnumeration enumInstanceNames(const CmpiContext &ctx, const CmpiObjectPath &path);
    CmpiEnumeration enumInstances(const CmpiContext &ctx, const CmpiObjectPath &path,
                                  const char **properties = nullptr);
    CmpiInstance getInstance(const CmpiContext &ctx, const CmpiObjectPath &path,
                             const char **properties = nullptr);
    void modifyInstance(const CmpiContext &ctx, const CmpiObjectPath &path, const CmpiInstance &instance,
                        const char **properties = nullptr);
    CmpiEnumeration associators(const CmpiContext &ctx, const CmpiObjectPath &path, const char *assocClass,
                                const char *resultClass, const char *role, const char *resultRole,
                                const char **properties = nullptr);
    CmpiEnumeration associatorNames(const CmpiContext &ctx, const CmpiObjectPath &path, const char *assocClass,
                                    const char *resultClass, const char *role, const char *resultRole);
    CmpiEnumeration references(const CmpiContext &ctx, const CmpiObjectPath &path, const char *resultClass,
                               const char *role, const char **properties = nullptr);
    CmpiEnumeration referenceNames(const CmpiContext &ctx, const CmpiObjectPath &path, const char *resultClass,
                                   const char *role);
    // Invokes METHOD on PATH; returns the method's return value, OUT (when
    // given) receives the output arguments.
    CmpiData invokeMethod(const CmpiContext &ctx, const CmpiObjectPath &path, const CmpiName &method,
                          const CmpiArgs &in, CmpiArgs *out = nullptr);
    // Hands an indication to the broker; a failed delivery throws.
    void deliverIndication(const CmpiContext &ctx, const CmpiName &nameSpace, const CmpiInstance &indication);

private:
    const CMPIBroker *_broker;
};

} // namespace CmpiCpp

#endif
