// Decorators of a provider: each is itself a provider of all four kinds,
// makes the provider it wraps once through the factory it is given, and
// passes every broker request on to it (a kind the wrapped provider does not
// implement answers CMPI_RC_ERR_NOT_SUPPORTED). A decorator owns and deletes
// the provider it wraps.
//
//   LoggedProvider      logs every request and every status it ends with
//   AutostartDecorator  serves the autostart instance of the provider (its
//                       class in its namespace); the broker's autostart
//                       service reads it and invokes "PerformWork"
//   PerfmonDecorator    logs the time each request took
#ifndef VRQ_PROVIDERDECORATORS_H
#define VRQ_PROVIDERDECORATORS_H

#include "CmpiManagedInstance.h"
#include "Logger.h"
#include "VRQCmpi.h"

#include <functional>
#include <memory>
#include <string>

namespace VRQ {

typedef CmpiCpp::CmpiProvider *ProviderFactory(const CmpiCpp::CmpiBroker &broker, Logger &log);

class ProviderDecorator : public CmpiCpp::CmpiInstanceProvider,
                          public CmpiCpp::CmpiAssociationProvider,
                          public CmpiCpp::CmpiIndicationProvider,
                          public CmpiCpp::CmpiMethodProvider {
public:
    ~ProviderDecorator() override;

    // The provider this decorator wraps.
    CmpiCpp::CmpiProvider *getDecorated() const { return _decorated; }

    CmpiCpp::unloadBehaviour unloadOK(const CmpiCpp::CmpiContext &context) override;
    void cleanup(const CmpiCpp::CmpiContext &context, bool terminating) override;
    const CMPIBroker *getBroker() override;

    void enumInstanceNames(const CmpiCpp::CmpiContext &context, const CmpiCpp::CmpiObjectPath &path,
                           CmpiCpp::CmpiObjectPathResult &result) override;
    void enumInstances(const CmpiCpp::CmpiContext &context, const CmpiCpp::CmpiObjectPath &path,
                       const char **properties, CmpiCpp::CmpiInstanceResult &result) override;
    void getInstance(const CmpiCpp::CmpiContext &context, const CmpiCpp::CmpiObjectPath &path,
                     const char **properties, CmpiCpp::CmpiInstanceResult &result) override;
    void createInstance(const CmpiCpp::CmpiContext &context, const CmpiCpp::CmpiObjectPath &path,
                        const CmpiCpp::CmpiInstance &instance, CmpiCpp::CmpiObjectPathResult &result) override;
    void modifyInstance(const CmpiCpp::CmpiContext &context, const CmpiCpp::CmpiObjectPath &path,
                        const CmpiCpp::CmpiInstance &instance, const char **properties) override;
    void deleteInstance(const CmpiCpp::CmpiContext &context, const CmpiCpp::CmpiObjectPath &path) override;
    void execQuery(const CmpiCpp::CmpiContext &context, const CmpiCpp::CmpiObjectPath &path, const char *query,
                   const char *language, CmpiCpp::CmpiInstanceResult &result) override;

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

    void authorizeFilter(const CmpiCpp::CmpiContext &context, const char *select, const CmpiCpp::CmpiName &className,
                         const CmpiCpp::CmpiObjectPath &path, const char *owner) override;
    void mustPoll(const CmpiCpp::CmpiContext &context, const char *select, const CmpiCpp::CmpiName &className,
                  const CmpiCpp::CmpiObjectPath &path) override;
    void activateFilter(const CmpiCpp::CmpiContext &context, const char *select, const CmpiCpp::CmpiName &className,
                        const CmpiCpp::CmpiObjectPath &path, bool firstActivation) override;
    void deactivateFilter(const CmpiCpp::CmpiContext &context, const char *select,
                          const CmpiCpp::CmpiName &className, const CmpiCpp::CmpiObjectPath &path,
                          bool lastActivation) override;
    void enableIndications(const CmpiCpp::CmpiContext &context) override;
    void disableIndications(const CmpiCpp::CmpiContext &context) override;

    void invokeMethod(const CmpiCpp::CmpiContext &context, const CmpiCpp::CmpiObjectPath &path,
                      const CmpiCpp::CmpiName &methodName, const CmpiCpp::CmpiArgs &in,
                      CmpiCpp::CmpiMethodResult &result) override;

protected:
    ProviderDecorator(const CmpiCpp::CmpiBroker &broker, Logger &log, const char *kind);
    // Makes the wrapped provider through FACTORY (called last by each
    // decorator's constructor); its exceptions pass on.
    void make(ProviderFactory *factory);

    // Runs one forwarded request; decorators override it to add their work.
    // OPERATION names the request, DETAIL is the request's path text.
    virtual void around(const char *operation, const std::string &detail, const std::function<void()> &call);

    CmpiCpp::CmpiBroker _broker;
    Logger &_moduleLog; // handed on to the factory (the module's logger)
    Logger _log;        // this decorator's own lines

private:
    // Runs CALL on the wrapped provider as a KIND through around(); a
    // provider that is no KIND answers CMPI_RC_ERR_NOT_SUPPORTED.
    template <class Kind, class F> void forward(const char *operation, const std::string &detail, F &&call);
    CmpiCpp::CmpiProvider *_decorated = nullptr;
};

class LoggedProvider : public ProviderDecorator {
public:
    LoggedProvider(const CmpiCpp::CmpiBroker &broker, Logger &log, ProviderFactory *factory);
    ~LoggedProvider() override;

protected:
    void around(const char *operation, const std::string &detail, const std::function<void()> &call) override;
};

class PerfmonDecorator : public ProviderDecorator {
public:
    PerfmonDecorator(const CmpiCpp::CmpiBroker &broker, Logger &log, ProviderFactory *factory);
    ~PerfmonDecorator() override;

protected:
    void around(const char *operation, const std::string &detail, const std::function<void()> &call) override;
};

class AutostartDecorator : public ProviderDecorator {
public:
    // Takes ownership of AUTOSTART.
    AutostartDecorator(const CmpiCpp::CmpiBroker &broker, Logger &log, CmpiManagedInstance *autostart,
                       ProviderFactory *factory);
    ~AutostartDecorator() override;

    CmpiManagedInstance *getAutostartInstance() const { return _autostart.get(); }

    void enumInstanceNames(const CmpiCpp::CmpiContext &context, const CmpiCpp::CmpiObjectPath &path,
                           CmpiCpp::CmpiObjectPathResult &result) override;
    void enumInstances(const CmpiCpp::CmpiContext &context, const CmpiCpp::CmpiObjectPath &path,
                       const char **properties, CmpiCpp::CmpiInstanceResult &result) override;
    void getInstance(const CmpiCpp::CmpiContext &context, const CmpiCpp::CmpiObjectPath &path,
                     const char **properties, CmpiCpp::CmpiInstanceResult &result) override;

private:
    bool isAutostartClass(const CmpiCpp::CmpiObjectPath &path);
    std::unique_ptr<CmpiManagedInstance> _autostart;
};

} // namespace VRQ

#endif
