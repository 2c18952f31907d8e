// Base of a provider that answers every read request from its instance
// collection under its client-request mutex.
//
// The seven read operations call beforeRequest, then lock
// _clientRequestMutex, forward to the collection and unlock, also when the
// collection throws; the two instance reads go through readInstances; getInstance of a
// path the collection does not hold throws CmpiStatus(CMPI_RC_ERR_NOT_FOUND)
// after unlocking. The indication operations keep _readyToSendIndications:
// activateFilter and enableIndications set it, disableIndications clears it,
// deactivateFilter leaves it. The provider is never unloaded.
//
// The mutex is not recursive: code that holds it (a PerformWork pass, a
// method routed to a handler) must not call these operations.
#ifndef VRQHANDLERS_COLLECTIONPROVIDER_H
#define VRQHANDLERS_COLLECTIONPROVIDER_H

#include "CmpiManagedInstanceCollection.h"
#include "Logger.h"
#include "VRQCmpi.h"

#include <atomic>
#include <functional>
#include <pthread.h>

namespace VRQ {

class CollectionProvider : public CmpiCpp::CmpiInstanceProvider,
                           public CmpiCpp::CmpiAssociationProvider,
                           public CmpiCpp::CmpiIndicationProvider,
                           public CmpiCpp::CmpiMethodProvider {
public:
    ~CollectionProvider() override;

    CmpiCpp::unloadBehaviour unloadOK(const CmpiCpp::CmpiContext &context) override;
    const CMPIBroker *getBroker() override;

    void enumInstanceNames(const CmpiCpp::CmpiContext &context, const CmpiCpp::CmpiObjectPath &path,
                           CmpiCpp::CmpiObjectPathResult &result) override;
    void enumInstances(const CmpiCpp::CmpiContext &context, const CmpiCpp::CmpiObjectPath &path,
                       const char **properties, CmpiCpp::CmpiInstanceResult &result) override;
    void getInstance(const CmpiCpp::CmpiContext &context, const CmpiCpp::CmpiObjectPath &path,
                     const char **properties, CmpiCpp::CmpiInstanceResult &result) override;
    void associators(const CmpiCpp::CmpiContext &context, const CmpiCpp::CmpiObjectPath &path,
                     const CmpiCpp::CmpiName &assocClass, const CmpiCpp::CmpiName &resultClass,
                     const CmpiCpp::CmpiName &role, const CmpiCpp::CmpiName &resultRole, const char **properties,
                     CmpiCpp::CmpiInstanceResult &result) override;
    void associatorNames(const CmpiCpp::CmpiContext &context, const CmpiCpp::CmpiObjectPath &path,
                         const CmpiCpp::CmpiName &assocClass, const CmpiCpp::CmpiName &resultClass,
                         const CmpiCpp::CmpiName &role, const CmpiCpp::CmpiName &resultRole,
                         CmpiCpp::CmpiObjectPathResult &result) override;
    void references(const CmpiCpp::CmpiContext &context, const CmpiCpp::CmpiObjectPath &path,
                    const CmpiCpp::CmpiName &resultClass, const CmpiCpp::CmpiName &role, const char **properties,
                    CmpiCpp::CmpiInstanceResult &result) override;
    void referenceNames(const CmpiCpp::CmpiContext &context, const CmpiCpp::CmpiObjectPath &path,
                        const CmpiCpp::CmpiName &resultClass, const CmpiCpp::CmpiName &role,
                        CmpiCpp::CmpiObjectPathResult &result) override;

    void activateFilter(const CmpiCpp::CmpiContext &context, const char *select, const CmpiCpp::CmpiName &className,
                        const CmpiCpp::CmpiObjectPath &path, bool firstActivation) override;
    void enableIndications(const CmpiCpp::CmpiContext &context) override;
    void disableIndications(const CmpiCpp::CmpiContext &context) override;

protected:
    // Saves BROKER in the framework, copies LOG, makes the collection and
    // the mutex, and takes the heartbeat switch. Logs nothing.
    CollectionProvider(const CmpiCpp::CmpiBroker &broker, Logger &log);

    // Called first by each read operation, before the mutex is taken. Does
    // nothing here.
    virtual void beforeRequest(const CmpiCpp::CmpiContext &context);
    // An instance read (enumInstances, getInstance) of PATH: READ forwards to
    // the collection into the result it is given. Reads into RESULT here.
    virtual void readInstances(const CmpiCpp::CmpiObjectPath &path, CmpiCpp::CmpiInstanceResult &result,
                               const std::function<void(CmpiCpp::CmpiInstanceResult &)> &read);

    Logger _log;
    CmpiManagedInstanceCollection _managedCollection;
    std::atomic<bool> _readyToSendIndications{false};
    bool _heartBeatIndicationEnabled;
    pthread_mutex_t _clientRequestMutex;
};

} // namespace VRQ

#endif
