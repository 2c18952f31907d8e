/*
 * Serves client reads by passing them to one shared instance collection, one at a time under a
 * mutex. Each read first runs the beforeRequest hook unlocked, then locks for the collection call;
 * instance reads add a second hook, readInstances, wrapped around the locked part. The indication
 * calls take no lock and just switch an atomic flag, so they do not wait for a running read.
 */
#include "CollectionProvider.h"

#include "AutoMutex.h"
#include "VRQUtil.h"

using namespace CmpiCpp;

namespace VRQ {

// The collection is built in the initializer list, before setBroker runs in the body, so its
// construction cannot count on the broker having been saved here.
CollectionProvider::CollectionProvider(const CmpiBroker &broker, Logger &log) : _log(), _managedCollection(log)
{
    VRQUtil::setBroker(broker);
    _log = log;
    pthread_mutex_init(&_clientRequestMutex, nullptr);
    _heartBeatIndicationEnabled = VRQUtil::HeartBeatIndicationsEnabled();
}

// The mutex is destroyed before the collection member is, so nothing torn down with the collection
// may lock it.
CollectionProvider::~CollectionProvider()
{
    pthread_mutex_destroy(&_clientRequestMutex);
}

unloadBehaviour CollectionProvider::unloadOK(const CmpiContext &)
{
    return neverUnload;
}

const CMPIBroker *CollectionProvider::getBroker()
{
    return VRQUtil::getBroker();
}

void CollectionProvider::beforeRequest(const CmpiContext &) {}

// READ takes the mutex itself. An override therefore must not hold the mutex when calling it, and
// whatever it does before or after READ runs unlocked.
void CollectionProvider::readInstances(const CmpiObjectPath &, CmpiInstanceResult &result,
                                       const std::function<void(CmpiInstanceResult &)> &read)
{
    read(result);
}

void CollectionProvider::enumInstanceNames(const CmpiContext &context, const CmpiObjectPath &path,
                                           CmpiObjectPathResult &result)
{
    // Runs before the lock, so an override may take the mutex itself, provided it releases it
    // before returning; an exception from it ends the request with the collection untouched.
    beforeRequest(context);
    AutoMutex lock(_clientRequestMutex);
    _managedCollection.enumInstanceNames(result, context, path);
}

void CollectionProvider::enumInstances(const CmpiContext &context, const CmpiObjectPath &path,
                                       const char **properties, CmpiInstanceResult &result)
{
    beforeRequest(context);
    // The lock lives inside the lambda, so it covers the collection call but not the work an
    // override of readInstances does on the result.
    readInstances(path, result, [&](CmpiInstanceResult &into) {
        AutoMutex lock(_clientRequestMutex);
        _managedCollection.enumInstances(into, context, path, properties);
    });
}

void CollectionProvider::getInstance(const CmpiContext &context, const CmpiObjectPath &path, const char **properties,
                                     CmpiInstanceResult &result)
{
    beforeRequest(context);
    // Set by the lambda through its reference capture. If an override of readInstances does not
    // call READ, this stays false and the request ends as not found; if it calls READ more than
    // once, the last answer counts.
    bool found = false;
    readInstances(path, result, [&](CmpiInstanceResult &into) {
        AutoMutex lock(_clientRequestMutex);
        found = _managedCollection.getInstance(into, context, path, properties);
    });
    if (!found)
        throw CmpiStatus(CMPI_RC_ERR_NOT_FOUND);
}

void CollectionProvider::associators(const CmpiContext &context, const CmpiObjectPath &path,
                                     const CmpiName &assocClass, const CmpiName &resultClass, const CmpiName &role,
                                     const CmpiName &resultRole, const char **properties, CmpiInstanceResult &result)
{
    // This and the other association reads write straight to RESULT, even when returning
    // instances: overriding readInstances does not affect them.
    beforeRequest(context);
    AutoMutex lock(_clientRequestMutex);
    _managedCollection.associators(result, context, path, assocClass, resultClass, role, resultRole, properties);
}

void CollectionProvider::associatorNames(const CmpiContext &context, const CmpiObjectPath &path,
                                         const CmpiName &assocClass, const CmpiName &resultClass,
                                         const CmpiName &role, const CmpiName &resultRole,
                                         CmpiObjectPathResult &result)
{
    beforeRequest(context);
    AutoMutex lock(_clientRequestMutex);
    _managedCollection.associatorNames(result, context, path, assocClass, resultClass, role, resultRole);
}

void CollectionProvider::references(const CmpiContext &context, const CmpiObjectPath &path,
                                    const CmpiName &resultClass, const CmpiName &role, const char **properties,
                                    CmpiInstanceResult &result)
{
    beforeRequest(context);
    AutoMutex lock(_clientRequestMutex);
    _managedCollection.references(result, context, path, resultClass, role, properties);
}

void CollectionProvider::referenceNames(const CmpiContext &context, const CmpiObjectPath &path,
                                        const CmpiName &resultClass, const CmpiName &role,
                                        CmpiObjectPathResult &result)
{
    beforeRequest(context);
    AutoMutex lock(_clientRequestMutex);
    _managedCollection.referenceNames(result, context, path, resultClass, role);
}

void CollectionProvider::activateFilter(const CmpiContext &, const char *, const CmpiName &, const CmpiObjectPath &,
                                        bool)
{
    // The filter's query, class and path are ignored; activating one filter of any kind raises the
    // flag for the whole provider.
    _readyToSendIndications = true;
}

void CollectionProvider::enableIndications(const CmpiContext &)
{
    _readyToSendIndications = true;
}

void CollectionProvider::disableIndications(const CmpiContext &)
{
    _readyToSendIndications = false;
}

} // namespace VRQ
