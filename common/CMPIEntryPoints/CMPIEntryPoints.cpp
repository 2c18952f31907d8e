#include "CMPIEntryPoints.h"

#include "Logger.h"

#include <exception>
#include <map>
#include <pthread.h>
#include <string>

namespace {

// One provider object per name, created once through the creation hook.
// The map only points at the providers: it never deletes one. It lives as
// long as the process, so the providers it points to stay reachable.
CmpiCpp::CmpiProvider *getProvider(const CMPIBroker *broker, const CMPIContext *context, const char *providerName)
{
    static std::map<std::string, CmpiCpp::CmpiProvider *> &_providers =
        *new std::map<std::string, CmpiCpp::CmpiProvider *>;
    static pthread_mutex_t _cacheMutex = PTHREAD_MUTEX_INITIALIZER;

    const std::string name = providerName ? providerName : "";
    CmpiCpp::CmpiProvider *provider = nullptr;
    pthread_mutex_lock(&_cacheMutex);
    auto it = _providers.find(name);
    if (it != _providers.end()) {
        provider = it->second;
    } else {
        try {
            provider = CmpiCppCreateProvider(broker, context, providerName);
        } catch (...) {
            pthread_mutex_unlock(&_cacheMutex);
            throw;
        }
        if (provider)
            _providers[name] = provider;
    }
    pthread_mutex_unlock(&_cacheMutex);
    if (provider)
        provider->incRefcount();
    return provider;
}

template <class Kind, class MI>
MI *entry(const char *function, MI *(Kind::*getMI)(), const CMPIBroker *broker, const CMPIContext *context,
          const char *provider)
{
    const char *name = provider ? provider : "";
    Logger log(name);
    try {
        CmpiCpp::CmpiProvider *p = getProvider(broker, context, provider);
        if (!p)
            return nullptr;
        Kind *k = dynamic_cast<Kind *>(p);
        return k ? (k->*getMI)() : nullptr;
    } catch (const CmpiCpp::CmpiStatus &s) {
        log.error("%s: %s constructor threw CmpiStatus exception: %s", function, name, s.str().c_str());
    } catch (const std::exception &e) {
        log.error("%s: %s constructor threw std::exception: %s", function, name, e.what());
    } catch (...) {
        log.error("%s: %s constructor threw unknown exception", function, name);
    }
    return nullptr;
}

} // namespace

CMPIInstanceMI *_Generic_Create_InstanceMI(const CMPIBroker *broker, const CMPIContext *context, const char *provider)
{
    return entry("_Generic_Create_InstanceMI", &CmpiCpp::CmpiInstanceProvider::getInstanceMI, broker, context,
                 provider);
}

CMPIAssociationMI *_Generic_Create_AssociationMI(const CMPIBroker *broker, const CMPIContext *context,
                                                 const char *provider)
{
    return entry("_Generic_Create_AssociationMI", &CmpiCpp::CmpiAssociationProvider::getAssociationMI, broker,
                 context, provider);
}

CMPIMethodMI *_Generic_Create_MethodMI(const CMPIBroker *broker, const CMPIContext *context, const char *provider)
{
    return entry("_Generic_Create_MethodMI", &CmpiCpp::CmpiMethodProvider::getMethodMI, broker, context, provider);
}

CMPIIndicationMI *_Generic_Create_IndicationMI(const CMPIBroker *broker, const CMPIContext *context,
                                               const char *provider)
{
    return entry("_Generic_Create_IndicationMI", &CmpiCpp::CmpiIndicationProvider::getIndicationMI, broker, context,
                 provider);
}
