/*
 * Forwards C++ calls to the CMPI broker's C function table and brings the answers back as C++
 * objects. Each method converts its path, instance or arguments with toCMPI, makes the upcall,
 * turns a failing status into an exception and only then converts the result with fromCMPI. The
 * methods share nothing but the _broker pointer.
 */
#include "CmpiMBService.h"

#include "CmpiConvert.h"
#include "CmpiStatus.h"

namespace CmpiCpp {

namespace {

// Keeps the methods below from calling through a missing broker or table; they throw
// CMPI_RC_ERR_FAILED instead.
const CMPIBrokerFT *brokerFT(const CMPIBroker *b)
{
    if (!b || !b->bft)
        throw CmpiStatus(CMPI_RC_ERR_FAILED, "no broker");
    return b->bft;
}

// Copies the enumeration an upcall returned and checks its status.
CmpiEnumeration take(CMPIEnumeration *en, const CMPIStatus &st)
{
    // The status must come first: after a failed upcall the enumeration is not read.
    throwIfFailed(st);
    return fromCMPI(en);
}

} // namespace

CmpiEnumeration CmpiMBService::enumInstanceNames(const CmpiContext &ctx, const CmpiObjectPath &path)
{
    // Starts as OK, so a broker that leaves the status alone on success is taken at its word. The
    // other upcalls that pass &st do the same.
    CMPIStatus st = {CMPI_RC_OK, nullptr};
    CMPIEnumeration *en =
        brokerFT(_broker)->enumerateInstanceNames(_broker, ctx.toCMPI(), toCMPI(_broker, path), &st);
    return take(en, st);
}

// The property list goes to the broker unchanged, as it does in the other methods that take one.
CmpiEnumeration CmpiMBService::enumInstances(const CmpiContext &ctx, const CmpiObjectPath &path,
                                             const char **properties)
{
    CMPIStatus st = {CMPI_RC_OK, nullptr};
    CMPIEnumeration *en =
        brokerFT(_broker)->enumerateInstances(_broker, ctx.toCMPI(), toCMPI(_broker, path), properties, &st);
    return take(en, st);
}

CmpiInstance CmpiMBService::getInstance(const CmpiContext &ctx, const CmpiObjectPath &path, const char **properties)
{
    CMPIStatus st = {CMPI_RC_OK, nullptr};
    CMPIInstance *inst =
        brokerFT(_broker)->getInstance(_broker, ctx.toCMPI(), toCMPI(_broker, path), properties, &st);
    throwIfFailed(st);
    // A broker may report success and still return no instance; callers then get
    // CMPI_RC_ERR_NOT_FOUND instead of a null.
    if (!inst)
        throw CmpiStatus(CMPI_RC_ERR_NOT_FOUND);
    return fromCMPI(inst);
}

void CmpiMBService::modifyInstance(const CmpiContext &ctx, const CmpiObjectPath &path, const CmpiInstance &instance,
                                   const char **properties)
{
    // This upcall returns its status directly and has no result to convert, so the check wraps the
    // call itself.
    throwIfFailed(brokerFT(_broker)->modifyInstance(_broker, ctx.toCMPI(), toCMPI(_broker, path),
                                                    toCMPI(_broker, instance), properties));
}

// The class and role filters are handed on as raw pointers, so a null filter reaches the broker as
// a null. All four have the same type, and a swap of two would compile without complaint.
CmpiEnumeration CmpiMBService::associators(const CmpiContext &ctx, const CmpiObjectPath &path, const char *assocClass,
                                           const char *resultClass, const char *role, const char *resultRole,
                                           const char **properties)
{
    CMPIStatus st = {CMPI_RC_OK, nullptr};
    CMPIEnumeration *en = brokerFT(_broker)->associators(_broker, ctx.toCMPI(), toCMPI(_broker, path), assocClass,
                                                         resultClass, role, resultRole, properties, &st);
    return take(en, st);
}

// Same path as associators but without a property list, because the result holds object paths and
// not instances.
CmpiEnumeration CmpiMBService::associatorNames(const CmpiContext &ctx, const CmpiObjectPath &path,
                                               const char *assocClass, const char *resultClass, const char *role,
                                               const char *resultRole)
{
    CMPIStatus st = {CMPI_RC_OK, nullptr};
    CMPIEnumeration *en = brokerFT(_broker)->associatorNames(_broker, ctx.toCMPI(), toCMPI(_broker, path),
                                                             assocClass, resultClass, role, resultRole, &st);
    return take(en, st);
}

CmpiEnumeration CmpiMBService::references(const CmpiContext &ctx, const CmpiObjectPath &path, const char *resultClass,
                                          const char *role, const char **properties)
{
    CMPIStatus st = {CMPI_RC_OK, nullptr};
    CMPIEnumeration *en = brokerFT(_broker)->references(_broker, ctx.toCMPI(), toCMPI(_broker, path), resultClass,
                                                        role, properties, &st);
    return take(en, st);
}

CmpiEnumeration CmpiMBService::referenceNames(const CmpiContext &ctx, const CmpiObjectPath &path,
                                              const char *resultClass, const char *role)
{
    CMPIStatus st = {CMPI_RC_OK, nullptr};
    CMPIEnumeration *en =
        brokerFT(_broker)->referenceNames(_broker, ctx.toCMPI(), toCMPI(_broker, path), resultClass, role, &st);
    return take(en, st);
}

// Calls a method on the object that path names and returns its return value. Output arguments are
// copied to *out only after success; when the call throws, *out keeps its old content. A null out
// means the caller does not want them.
CmpiData CmpiMBService::invokeMethod(const CmpiContext &ctx, const CmpiObjectPath &path, const CmpiName &method,
                                     const CmpiArgs &in, CmpiArgs *out)
{
    CMPIStatus st = {CMPI_RC_OK, nullptr};
    CMPIStatus ost = {CMPI_RC_OK, nullptr};
    // The output container has to exist before the upcall, since the broker fills it. The broker
    // pointer is tested here because brokerFT, which throws for a missing broker, runs only in the
    // next statement.
    CMPIArgs *outArgs = _broker && _broker->eft ? _broker->eft->newArgs(_broker, &ost) : nullptr;
    CMPIData rv = brokerFT(_broker)->invokeMethod(_broker, ctx.toCMPI(), toCMPI(_broker, path), method.c_str(),
                                                  toCMPI(_broker, in), outArgs, &st);
    // Checked before outArgs and rv are converted, because neither means anything after a failure.
    throwIfFailed(st);
    if (out && outArgs)
        *out = fromCMPI(outArgs);
    return fromCMPI(rv);
}

// Hands an indication to the broker for the given namespace; a refusal comes back as a thrown
// CmpiStatus.
void CmpiMBService::deliverIndication(const CmpiContext &ctx, const CmpiName &nameSpace,
                                      const CmpiInstance &indication)
{
    throwIfFailed(brokerFT(_broker)->deliverIndication(_broker, ctx.toCMPI(), nameSpace.c_str(),
                                                       toCMPI(_broker, indication)));
}

} // namespace CmpiCpp
