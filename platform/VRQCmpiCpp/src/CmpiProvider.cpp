/*
 * Connects the C function tables of the CMPI management interfaces to C++ provider classes. Each
 * provider base puts its own address and a table into _mi; the broker calls a table entry, which
 * recovers the object from hdl, converts the arguments and calls the virtual method inside
 * guarded(). Exceptions become a CMPIStatus there, so a provider reports an error by throwing.
 * Where an operation has a result object, done() follows only when the method returned normally.
 * The base methods at the end are the defaults for operations a provider does not override.
 */
#include "CmpiProvider.h"

#include <exception>
#include <string>

#include "CmpiConvert.h"
#include "CmpiStatus.h"

namespace CmpiCpp {

namespace {

const char kMIName[] = "CmpiCpp";

// The text is attached only when the broker can make strings; otherwise the status carries the
// code alone, so an error is still reported.
CMPIStatus makeStatus(const CMPIBroker *broker, CMPIrc rc, const std::string &msg)
{
    CMPIStatus st = {rc, nullptr};
    if (!msg.empty() && broker && broker->eft && broker->eft->newString)
        st.msg = broker->eft->newString(broker, msg.c_str(), nullptr);
    return st;
}

// Runs one provider operation; no exception leaves it.
template <class F>
CMPIStatus guarded(CmpiProvider *p, F &&f)
{
    // Declared outside the try block so that the handlers can use it. If getBroker() itself
    // throws, it is still null and makeStatus leaves the text out.
    const CMPIBroker *broker = nullptr;
    try {
        broker = p->getBroker();
        f(broker);
        return CMPIStatus{CMPI_RC_OK, nullptr};
    } catch (const CmpiStatus &s) {
        // A CmpiStatus keeps its own code and text. The two handlers below turn everything else
        // into CMPI_RC_ERR_FAILED.
        return makeStatus(broker, s.getRC(), s.getMsg());
    } catch (const std::exception &e) {
        return makeStatus(broker, CMPI_RC_ERR_FAILED, std::string("exception: ") + e.what());
    } catch (...) {
        return makeStatus(broker, CMPI_RC_ERR_FAILED, "unknown exception");
    }
}

// The broker wants to release one management interface of P.
CMPIStatus cleanupMI(CmpiProvider *p, const CMPIContext *ctx, CMPIBoolean terminating)
{
    // Carries a refusal out of the lambda. A provider that declines to unload has not failed, so
    // guarded() returns OK and the answer has to travel separately.
    CMPIrc answer = CMPI_RC_OK;
    CMPIStatus st = guarded(p, [&](const CMPIBroker *b) {
        CmpiContext context(b, ctx);
        // At termination the provider is not asked; it is cleaned up in any case.
        if (!terminating) {
            unloadBehaviour u = p->unloadOK(context);
            if (u == neverUnload) {
                answer = CMPI_RC_NEVER_UNLOAD;
                // Leaves only the lambda, but skips cleanup(): a provider that stays loaded must
                // keep its resources.
                return;
            }
            if (u == doNotUnloadNow) {
                answer = CMPI_RC_DO_NOT_UNLOAD;
                return;
            }
        }
        p->cleanup(context, terminating != 0);
    });
    // After a failed cleanup, as after a refusal below, the reference count is not lowered, since
    // the interface was not released.
    if (st.rc != CMPI_RC_OK)
        return st;
    if (answer != CMPI_RC_OK)
        return CMPIStatus{answer, nullptr};
    // The object stays alive: its owner (the entry module's registry) may
    // hand it out again.
    p->decRefcount();
    return st;
}

// Text of a filter expression, or an empty string when there is no filter or it offers no
// getString.
std::string selectText(const CMPISelectExp *filter)
{
    if (!filter || !filter->ft || !filter->ft->getString)
        return "";
    return cmpiString(filter->ft->getString(filter, nullptr));
}

// ---- instance interface ----

CmpiInstanceProvider *instOf(CMPIInstanceMI *mi) { return static_cast<CmpiInstanceProvider *>(mi->hdl); }

// instOf casts hdl back to CmpiInstanceProvider *, the very type whose constructor stored it.
// Casting the void pointer straight to CmpiProvider * could give a wrong address in a class with
// several bases; the conversion in this call adjusts the pointer properly.
CMPIStatus instCleanup(CMPIInstanceMI *mi, const CMPIContext *ctx, CMPIBoolean terminating)
{
    return cleanupMI(instOf(mi), ctx, terminating);
}

// Pattern for the operations that follow: the result object wraps the broker's rslt, the provider
// fills it, and done() closes it. If the provider throws, done() is skipped and the returned
// status tells the broker of the failure.
CMPIStatus instEnumNames(CMPIInstanceMI *mi, const CMPIContext *ctx, const CMPIResult *rslt,
                         const CMPIObjectPath *op)
{
    CmpiInstanceProvider *p = instOf(mi);
    return guarded(p, [&](const CMPIBroker *b) {
        CmpiObjectPathResult result(rslt, b);
        p->enumInstanceNames(CmpiContext(b, ctx), fromCMPI(op), result);
        result.done();
    });
}

// Delivers whole instances, hence the instance result. The property list is passed through as the
// broker gave it.
CMPIStatus instEnum(CMPIInstanceMI *mi, const CMPIContext *ctx, const CMPIResult *rslt, const CMPIObjectPath *op,
                    const char **properties)
{
    CmpiInstanceProvider *p = instOf(mi);
    return guarded(p, [&](const CMPIBroker *b) {
        CmpiInstanceResult result(rslt, b);
        p->enumInstances(CmpiContext(b, ctx), fromCMPI(op), properties, result);
        result.done();
    });
}

// Has the same signature as instEnum, and differs only in the provider method it calls.
CMPIStatus instGet(CMPIInstanceMI *mi, const CMPIContext *ctx, const CMPIResult *rslt, const CMPIObjectPath *op,
                   const char **properties)
{
    CmpiInstanceProvider *p = instOf(mi);
    return guarded(p, [&](const CMPIBroker *b) {
        CmpiInstanceResult result(rslt, b);
        p->getInstance(CmpiContext(b, ctx), fromCMPI(op), properties, result);
        result.done();
    });
}

// The provider answers with an object path, normally that of the new instance, so the result type
// differs from the instance passed in.
CMPIStatus instCreate(CMPIInstanceMI *mi, const CMPIContext *ctx, const CMPIResult *rslt, const CMPIObjectPath *op,
                      const CMPIInstance *inst)
{
    CmpiInstanceProvider *p = instOf(mi);
    return guarded(p, [&](const CMPIBroker *b) {
        CmpiObjectPathResult result(rslt, b);
        p->createInstance(CmpiContext(b, ctx), fromCMPI(op), fromCMPI(inst), result);
        result.done();
    });
}

CMPIStatus instModify(CMPIInstanceMI *mi, const CMPIContext *ctx, const CMPIResult *rslt, const CMPIObjectPath *op,
                      const CMPIInstance *inst, const char **properties)
{
    CmpiInstanceProvider *p = instOf(mi);
    return guarded(p, [&](const CMPIBroker *b) {
        // The provider's method gets no result object, as there is nothing to return; this one
        // exists only so that done() can be signalled. instDelete works the same way.
        CmpiInstanceResult result(rslt, b);
        p->modifyInstance(CmpiContext(b, ctx), fromCMPI(op), fromCMPI(inst), properties);
        result.done();
    });
}

CMPIStatus instDelete(CMPIInstanceMI *mi, const CMPIContext *ctx, const CMPIResult *rslt, const CMPIObjectPath *op)
{
    CmpiInstanceProvider *p = instOf(mi);
    return guarded(p, [&](const CMPIBroker *b) {
        CmpiObjectPathResult result(rslt, b);
        p->deleteInstance(CmpiContext(b, ctx), fromCMPI(op));
        result.done();
    });
}

CMPIStatus instQuery(CMPIInstanceMI *mi, const CMPIContext *ctx, const CMPIResult *rslt, const CMPIObjectPath *op,
                     const char *query, const char *lang)
{
    CmpiInstanceProvider *p = instOf(mi);
    return guarded(p, [&](const CMPIBroker *b) {
        CmpiInstanceResult result(rslt, b);
        // Null query or language becomes an empty string, so providers can use both without a null
        // test.
        p->execQuery(CmpiContext(b, ctx), fromCMPI(op), query ? query : "", lang ? lang : "", result);
        result.done();
    });
}

// Filled by position, so the order must follow CMPIInstanceMIFT. The compiler cannot help
// everywhere: instEnum and instGet have the same signature and could be swapped unnoticed.
const CMPIInstanceMIFT kInstanceFT = {
    CMPICurrentVersion, CMPICurrentVersion, kMIName, instCleanup, instEnumNames, instEnum,
    instGet,            instCreate,         instModify, instDelete, instQuery,
};

// ---- association interface ----

CmpiAssociationProvider *assocOf(CMPIAssociationMI *mi) { return static_cast<CmpiAssociationProvider *>(mi->hdl); }

// Shares cleanupMI with the other interfaces. A provider that implements several of them is
// cleaned up once per interface, and each successful release drops one reference.
CMPIStatus assocCleanup(CMPIAssociationMI *mi, const CMPIContext *ctx, CMPIBoolean terminating)
{
    return cleanupMI(assocOf(mi), ctx, terminating);
}

// The filters become CmpiName objects in the order association class, result class, role, result
// role. All four have one type, so this order must match the provider's parameters.
CMPIStatus assocAssociators(CMPIAssociationMI *mi, const CMPIContext *ctx, const CMPIResult *rslt,
                            const CMPIObjectPath *op, const char *assocClass, const char *resultClass,
                            const char *role, const char *resultRole, const char **properties)
{
    CmpiAssociationProvider *p = assocOf(mi);
    return guarded(p, [&](const CMPIBroker *b) {
        CmpiInstanceResult result(rslt, b);
        p->associators(CmpiContext(b, ctx), fromCMPI(op), CmpiName(assocClass), CmpiName(resultClass), CmpiName(role),
                       CmpiName(resultRole), properties, result);
        result.done();
    });
}

// Name-only counterpart of assocAssociators: it has no property list and its result takes object
// paths.
CMPIStatus assocAssociatorNames(CMPIAssociationMI *mi, const CMPIContext *ctx, const CMPIResult *rslt,
                                const CMPIObjectPath *op, const char *assocClass, const char *resultClass,
                                const char *role, const char *resultRole)
{
    CmpiAssociationProvider *p = assocOf(mi);
    return guarded(p, [&](const CMPIBroker *b) {
        CmpiObjectPathResult result(rslt, b);
        p->associatorNames(CmpiContext(b, ctx), fromCMPI(op), CmpiName(assocClass), CmpiName(resultClass),
                           CmpiName(role), CmpiName(resultRole), result);
        result.done();
    });
}

// Here the only filters are a result class and a role, so overrides see two names instead of four.
CMPIStatus assocReferences(CMPIAssociationMI *mi, const CMPIContext *ctx, const CMPIResult *rslt,
                           const CMPIObjectPath *op, const char *resultClass, const char *role,
                           const char **properties)
{
    CmpiAssociationProvider *p = assocOf(mi);
    return guarded(p, [&](const CMPIBroker *b) {
        CmpiInstanceResult result(rslt, b);
        p->references(CmpiContext(b, ctx), fromCMPI(op), CmpiName(resultClass), CmpiName(role), properties, result);
        result.done();
    });
}

// Returns paths of the matching association objects, with the same two filters as assocReferences.
CMPIStatus assocReferenceNames(CMPIAssociationMI *mi, const CMPIContext *ctx, const CMPIResult *rslt,
                               const CMPIObjectPath *op, const char *resultClass, const char *role)
{
    CmpiAssociationProvider *p = assocOf(mi);
    return guarded(p, [&](const CMPIBroker *b) {
        CmpiObjectPathResult result(rslt, b);
        p->referenceNames(CmpiContext(b, ctx), fromCMPI(op), CmpiName(resultClass), CmpiName(role), result);
        result.done();
    });
}

// Positional like kInstanceFT; entries must stay in the order of CMPIAssociationMIFT.
const CMPIAssociationMIFT kAssociationFT = {
    CMPICurrentVersion, CMPICurrentVersion, kMIName,         assocCleanup, assocAssociators,
    assocAssociatorNames, assocReferences,  assocReferenceNames,
};

// ---- method interface ----

CmpiMethodProvider *methodOf(CMPIMethodMI *mi) { return static_cast<CmpiMethodProvider *>(mi->hdl); }

CMPIStatus methodCleanup(CMPIMethodMI *mi, const CMPIContext *ctx, CMPIBoolean terminating)
{
    return cleanupMI(methodOf(mi), ctx, terminating);
}

// Runs an extrinsic method. Input arguments are converted before the call.
CMPIStatus methodInvoke(CMPIMethodMI *mi, const CMPIContext *ctx, const CMPIResult *rslt, const CMPIObjectPath *op,
                        const char *method, const CMPIArgs *in, CMPIArgs *out)
{
    CmpiMethodProvider *p = methodOf(mi);
    return guarded(p, [&](const CMPIBroker *b) {
        // The result object also receives out, and it is the provider's only way to reach the
        // output arguments.
        CmpiMethodResult result(rslt, b, out);
        p->invokeMethod(CmpiContext(b, ctx), fromCMPI(op), CmpiName(method), fromCMPI(in), result);
        result.done();
    });
}

// Cleanup comes before the single operation, as the table type demands.
const CMPIMethodMIFT kMethodFT = {CMPICurrentVersion, CMPICurrentVersion, kMIName, methodCleanup, methodInvoke};

// ---- indication interface ----

CmpiIndicationProvider *indOf(CMPIIndicationMI *mi) { return static_cast<CmpiIndicationProvider *>(mi->hdl); }

// An indication provider may also refuse to unload through unloadOK; cleanupMI then leaves it
// active.
CMPIStatus indCleanup(CMPIIndicationMI *mi, const CMPIContext *ctx, CMPIBoolean terminating)
{
    return cleanupMI(indOf(mi), ctx, terminating);
}

// There is no result object in the indication calls: the status is the whole answer. A provider
// rejects a filter by throwing, and a normal return accepts it.
CMPIStatus indAuthorize(CMPIIndicationMI *mi, const CMPIContext *ctx, const CMPISelectExp *filter,
                        const char *className, const CMPIObjectPath *op, const char *owner)
{
    CmpiIndicationProvider *p = indOf(mi);
    return guarded(p, [&](const CMPIBroker *b) {
        // Kept in a local string so that the pointer from c_str() stays valid for the whole
        // provider call. The three filter functions below do the same.
        std::string sel = selectText(filter);
        p->authorizeFilter(CmpiContext(b, ctx), sel.c_str(), CmpiName(className), fromCMPI(op), owner ? owner : "");
    });
}

// Asks whether the broker has to poll for this filter; as with indAuthorize, the provider answers
// by returning or throwing.
CMPIStatus indMustPoll(CMPIIndicationMI *mi, const CMPIContext *ctx, const CMPISelectExp *filter,
                       const char *className, const CMPIObjectPath *op)
{
    CmpiIndicationProvider *p = indOf(mi);
    return guarded(p, [&](const CMPIBroker *b) {
        std::string sel = selectText(filter);
        p->mustPoll(CmpiContext(b, ctx), sel.c_str(), CmpiName(className), fromCMPI(op));
    });
}

CMPIStatus indActivate(CMPIIndicationMI *mi, const CMPIContext *ctx, const CMPISelectExp *filter,
                       const char *className, const CMPIObjectPath *op, CMPIBoolean first)
{
    CmpiIndicationProvider *p = indOf(mi);
    return guarded(p, [&](const CMPIBroker *b) {
        std::string sel = selectText(filter);
        // The C boolean is reduced to a C++ bool; first is passed on as the broker set it, and
        // indDeactivate does the same with last.
        p->activateFilter(CmpiContext(b, ctx), sel.c_str(), CmpiName(className), fromCMPI(op), first != 0);
    });
}

CMPIStatus indDeactivate(CMPIIndicationMI *mi, const CMPIContext *ctx, const CMPISelectExp *filter,
                         const char *className, const CMPIObjectPath *op, CMPIBoolean last)
{
    CmpiIndicationProvider *p = indOf(mi);
    return guarded(p, [&](const CMPIBroker *b) {
        std::string sel = selectText(filter);
        p->deactivateFilter(CmpiContext(b, ctx), sel.c_str(), CmpiName(className), fromCMPI(op), last != 0);
    });
}

// Needs no filter, as it switches indications for the provider as a whole; indDisable is its
// counterpart.
CMPIStatus indEnable(CMPIIndicationMI *mi, const CMPIContext *ctx)
{
    CmpiIndicationProvider *p = indOf(mi);
    return guarded(p, [&](const CMPIBroker *b) { p->enableIndications(CmpiContext(b, ctx)); });
}

CMPIStatus indDisable(CMPIIndicationMI *mi, const CMPIContext *ctx)
{
    CmpiIndicationProvider *p = indOf(mi);
    return guarded(p, [&](const CMPIBroker *b) { p->disableIndications(CmpiContext(b, ctx)); });
}

// Positional again. indActivate and indDeactivate share a signature, as do indEnable and
// indDisable, so a swap within either pair would compile.
const CMPIIndicationMIFT kIndicationFT = {
    CMPICurrentVersion, CMPICurrentVersion, kMIName,   indCleanup, indAuthorize,
    indMustPoll,        indActivate,        indDeactivate, indEnable, indDisable,
};

// Common end of the default operations. The exception is caught in guarded(), so the broker sees
// CMPI_RC_ERR_NOT_SUPPORTED with the name of the operation.
[[noreturn]] void notSupported(const char *op)
{
    throw CmpiStatus(CMPI_RC_ERR_NOT_SUPPORTED, std::string(op) + " not supported");
}

} // namespace

// ---- CmpiProvider ----

CmpiProvider::CmpiProvider() = default;
CmpiProvider::~CmpiProvider() = default;
// By default a provider agrees to unload, and cleanupMI then runs the empty cleanup below and
// lowers the count. Override both when resources have to be released.
unloadBehaviour CmpiProvider::unloadOK(const CmpiContext &) { return okToUnload; }
void CmpiProvider::cleanup(const CmpiContext &, bool) {}
// Without an override there is no broker, and error statuses reach the caller without their text.
const CMPIBroker *CmpiProvider::getBroker() { return nullptr; }

// ---- interface bases ----

CmpiInstanceProvider::CmpiInstanceProvider() : _mi{this, &kInstanceFT} {}

// Default for a provider that does not list names. It throws before touching the result, so done()
// is not reached; the other instance operations below behave alike.
void CmpiInstanceProvider::enumInstanceNames(const CmpiContext &, const CmpiObjectPath &, CmpiObjectPathResult &)
{
    notSupported("enumInstanceNames");
}
void CmpiInstanceProvider::enumInstances(const CmpiContext &, const CmpiObjectPath &, const char **,
                                         CmpiInstanceResult &)
{
    notSupported("enumInstances");
}
void CmpiInstanceProvider::getInstance(const CmpiContext &, const CmpiObjectPath &, const char **,
                                       CmpiInstanceResult &)
{
    notSupported("getInstance");
}
void CmpiInstanceProvider::createInstance(const CmpiContext &, const CmpiObjectPath &, const CmpiInstance &,
                                          CmpiObjectPathResult &)
{
    notSupported("createInstance");
}
void CmpiInstanceProvider::modifyInstance(const CmpiContext &, const CmpiObjectPath &, const CmpiInstance &,
                                          const char **)
{
    notSupported("modifyInstance");
}
void CmpiInstanceProvider::deleteInstance(const CmpiContext &, const CmpiObjectPath &)
{
    notSupported("deleteInstance");
}
void CmpiInstanceProvider::execQuery(const CmpiContext &, const CmpiObjectPath &, const char *, const char *,
                                     CmpiInstanceResult &)
{
    notSupported("execQuery");
}

// Stores this as a CmpiAssociationProvider pointer, which is what assocOf casts back to. The
// stored address ties _mi to this one object, so the object must not move while the broker holds
// the interface.
CmpiAssociationProvider::CmpiAssociationProvider() : _mi{this, &kAssociationFT} {}

// The four association defaults also refuse, so a subclass needs to override only the queries it
// can answer.
void CmpiAssociationProvider::associators(const CmpiContext &, const CmpiObjectPath &, const CmpiName &,
                                          const CmpiName &, const CmpiName &, const CmpiName &, const char **,
                                          CmpiInstanceResult &)
{
    notSupported("associators");
}
void CmpiAssociationProvider::associatorNames(const CmpiContext &, const CmpiObjectPath &, const CmpiName &,
                                              const CmpiName &, const CmpiName &, const CmpiName &,
                                              CmpiObjectPathResult &)
{
    notSupported("associatorNames");
}
void CmpiAssociationProvider::references(const CmpiContext &, const CmpiObjectPath &, const CmpiName &,
                                         const CmpiName &, const char **, CmpiInstanceResult &)
{
    notSupported("references");
}
void CmpiAssociationProvider::referenceNames(const CmpiContext &, const CmpiObjectPath &, const CmpiName &,
                                             const CmpiName &, CmpiObjectPathResult &)
{
    notSupported("referenceNames");
}

// Pairs this object with kMethodFT, whose functions get the object back through methodOf.
CmpiMethodProvider::CmpiMethodProvider() : _mi{this, &kMethodFT} {}

// Reports an unknown method, not an unsupported operation, and gives the method's name as the
// message. Overrides can call it for names they do not handle.
void CmpiMethodProvider::invokeMethod(const CmpiContext &, const CmpiObjectPath &, const CmpiName &methodName,
                                      const CmpiArgs &, CmpiMethodResult &)
{
    throw CmpiStatus(CMPI_RC_ERR_METHOD_NOT_FOUND, methodName.str());
}

// The handle must be of the type that indOf expects, as with the other interfaces.
CmpiIndicationProvider::CmpiIndicationProvider() : _mi{this, &kIndicationFT} {}

// Unlike the other interfaces, the indication defaults do nothing instead of throwing. guarded()
// turns that into CMPI_RC_OK, so a provider that does not override this method accepts every
// filter.
void CmpiIndicationProvider::authorizeFilter(const CmpiContext &, const char *, const CmpiName &,
                                             const CmpiObjectPath &, const char *)
{
}
void CmpiIndicationProvider::mustPoll(const CmpiContext &, const char *, const CmpiName &, const CmpiObjectPath &) {}
// The empty default reports success without starting anything; a provider that has to watch for
// events must override it and deactivateFilter together.
void CmpiIndicationProvider::activateFilter(const CmpiContext &, const char *, const CmpiName &,
                                            const CmpiObjectPath &, bool)
{
}
void CmpiIndicationProvider::deactivateFilter(const CmpiContext &, const char *, const CmpiName &,
                                              const CmpiObjectPath &, bool)
{
}
// Empty as well, so providers that need no global switch can ignore both calls.
void CmpiIndicationProvider::enableIndications(const CmpiContext &) {}
void CmpiIndicationProvider::disableIndications(const CmpiContext &) {}

} // namespace CmpiCpp
