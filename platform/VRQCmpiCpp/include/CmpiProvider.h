// Provider bases. A provider class derives from one or more of
// CmpiInstanceProvider, CmpiAssociationProvider, CmpiMethodProvider and
// CmpiIndicationProvider, which share the virtual base CmpiProvider. Each
// interface base builds the CMPI management-interface structure of its kind
// over the object; the structure's functions wrap the broker's arguments
// (copying whatever the wrapper keeps), call the virtual operation and turn a
// thrown CmpiStatus into the status returned to the broker. No C++ exception
// ever leaves a structure function: other exceptions become
// CMPI_RC_ERR_FAILED with their text.
//
// Ownership: the wrapper never deletes a provider. The object belongs to
// whoever created it (the entry module's registry); the structures' cleanup
// calls cleanup() on the object, lowers the reference count and answers the
// broker from unloadOK(), but leaves the object alive.
#ifndef CMPICPP_CMPIPROVIDER_H
#define CMPICPP_CMPIPROVIDER_H

#include <atomic>

#include "CmpiContext.h"
#include "CmpiInstance.h"
#include "CmpiName.h"
#include "CmpiObjectPath.h"
#include "CmpiResult.h"
#include "cmpift.h"

namespace CmpiCpp {

enum unloadBehaviour { okToUnload = 0, doNotUnloadNow = 1, neverUnload = 2 };

class CmpiProvider {
public:
    CmpiProvider();
    virtual ~CmpiProvider();
    CmpiProvider(const CmpiProvider &) = delete;
    CmpiProvider &operator=(const CmpiProvider &) = delete;

    // Default: okToUnload.
    virtual unloadBehaviour unloadOK(const CmpiContext &context);
    // Default: nothing.
    virtual void cleanup(const CmpiContext &context, bool terminating);
    // The broker the provider was made with; the result objects and upcalls
    // of the structures use it. Default: NULL.
    virtual const CMPIBroker *getBroker();

    // Raised by the entry module for each interface it hands out; lowered by
    // the structures' cleanup.
    void incRefcount() { ++_refcount; }
    int decRefcount() { return --_refcount; }
    int getRefcount() const { return _refcount.load(); }

private:
    std::atomic<int> _refcount{0};
};

class CmpiInstanceProvider : public virtual CmpiProvider {
public:
    CmpiInstanceProvider();

    // Defaults: CmpiStatus(CMPI_RC_ERR_NOT_SUPPORTED).
    virtual void enumInstanceNames(const CmpiContext &context, const CmpiObjectPath &path,
                                   CmpiObjectPathResult &result);
    virtual void enumInstances(const CmpiContext &context, const CmpiObjectPath &path, const char **properties,
                               CmpiInstanceResult &result);
    virtual void getInstance(const CmpiContext &context, const CmpiObjectPath &path, const char **properties,
                             CmpiInstanceResult &result);
    virtual void createInstance(const CmpiContext &context, const CmpiObjectPath &path,
                                const CmpiInstance &instance, CmpiObjectPathResult &result);
    virtual void modifyInstance(const CmpiContext &context, const CmpiObjectPath &path,
                                const CmpiInstance &instance, const char **properties);
    virtual void deleteInstance(const CmpiContext &context, const CmpiObjectPath &path);
    virtual void execQuery(const CmpiContext &context, const CmpiObjectPath &path, const char *query,
                           const char *language, CmpiInstanceResult &result);

    CMPIInstanceMI *getInstanceMI() { return &_mi; }

private:
    CMPIInstanceMI _mi;
};

class CmpiAssociationProvider : public virtual CmpiProvider {
public:
    CmpiAssociationProvider();

    // Absent filters arrive as empty names. Defaults: NOT_SUPPORTED.
    virtual void associators(const CmpiContext &context, const CmpiObjectPath &path, const CmpiName &assocClass,
                             const CmpiName &resultClass, const CmpiName &role, const CmpiName &resultRole,
                             const char **properties, CmpiInstanceResult &result);
    virtual void associatorNames(const CmpiContext &context, const CmpiObjectPath &path,
                                 const CmpiName &assocClass, const CmpiName &resultClass, const CmpiName &role,
                                 const CmpiName &resultRole, CmpiObjectPathResult &result);
    virtual void references(const CmpiContext &context, const CmpiObjectPath &path, const CmpiName &resultClass,
                            const CmpiName &role, const char **properties, CmpiInstanceResult &result);
    virtual void referenceNames(const CmpiContext &context, const CmpiObjectPath &path,
                                const CmpiName &resultClass, const CmpiName &role, CmpiObjectPathResult &result);

    CMPIAssociationMI *getAssociationMI() { return &_mi; }

private:
    CMPIAssociationMI _mi;
};

class CmpiMethodProvider : public virtual CmpiProvider {
public:
    CmpiMethodProvider();

    // Default: CmpiStatus(CMPI_RC_ERR_METHOD_NOT_FOUND).
    virtual void invokeMethod(const CmpiContext &context, const CmpiObjectPath &path, const CmpiName &methodName,
                              const CmpiArgs &in, CmpiMethodResult &result);

    CMPIMethodMI *getMethodMI() { return &_mi; }

private:
    CMPIMethodMI _mi;
};

class CmpiIndicationProvider : public virtual CmpiProvider {
public:
    CmpiIndicationProvider();

    // SELECT is the filter's query text ("" when the broker gave none).
    // Defaults: accept and do nothing.
    virtual void authorizeFilter(const CmpiContext &context, const char *select, const CmpiName &className,
                                 const CmpiObjectPath &path, const char *owner);
    virtual void mustPoll(const CmpiContext &context, const char *select, const CmpiName &className,
                          const CmpiObjectPath &path);
    virtual void activateFilter(const CmpiContext &context, const char *select, const CmpiName &className,
                                const CmpiObjectPath &path, bool firstActivation);
    virtual void deactivateFilter(const CmpiContext &context, const char *select, const CmpiName &className,
                                  const CmpiObjectPath &path, bool lastActivation);
    virtual void enableIndications(const CmpiContext &context);
    virtual void disableIndications(const CmpiContext &context);

    CMPIIndicationMI *getIndicationMI() { return &_mi; }

private:
    CMPIIndicationMI _mi;
};

} // namespace CmpiCpp

#endif
