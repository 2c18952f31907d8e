/*
 * Hands out CMPI management interfaces by provider name. Each exported factory passes its own name
 * to its VRQEntry counterpart, which adds the getter for its kind of interface and calls the entry
 * template. That template takes the provider from a registry shared by the whole process, where
 * CmpiCppCreateProvider is called under a mutex at the first request for a name and later requests
 * get the same object. It then casts the provider to the wanted kind and asks it for the
 * interface. Exceptions from creation or the getter stop there and become a log line, a status and
 * a null result, since the exported functions are called through C linkage.
 */
#include "CMPIEntryPoints.h"

#include "Logger.h"

#include <exception>
#include <map>
#include <pthread.h>
#include <string>
#include <vector>

namespace {

// One provider object per name, created once through the creation hook.
// The registry only points at the providers: it never deletes one. It lives
// as long as the process, so the providers it points to stay reachable.
struct Registry {
    // The key is the exact text asked for, with a null name stored as "". Null providers are never
    // entered.
    std::map<std::string, CmpiCpp::CmpiProvider *> providers;
    std::vector<CmpiCpp::CmpiProvider *> retired; // forgotten by a test reset, still reachable
    // Guards both containers and is also held while a provider is being created.
    pthread_mutex_t _cacheMutex = PTHREAD_MUTEX_INITIALIZER;
};

Registry &registry()
{
    // Allocated and never deleted, so no destructor at process exit can take the map or the mutex
    // away from a thread still inside a factory.
    static Registry &r = *new Registry;
    return r;
}

// Returns null when the creation hook knows no such provider. Each successful call raises the
// reference count, the creating one included: asking for the instance and then the method
// interface of one provider raises it twice.
CmpiCpp::CmpiProvider *getProvider(const CMPIBroker *broker, const CMPIContext *context, const char *providerName)
{
    Registry &r = registry();

    const std::string name = providerName ? providerName : "";
    CmpiCpp::CmpiProvider *provider = nullptr;
    // The lock spans lookup and creation, so two threads asking for a new name at once get one
    // object. The mutex is not recursive: a provider's constructor must not call one of these
    // factories, or it would wait for itself.
    pthread_mutex_lock(&r._cacheMutex);
    auto it = r.providers.find(name);
    if (it != r.providers.end()) {
        provider = it->second;
    } else {
        try {
            provider = CmpiCppCreateProvider(broker, context, providerName);
        } catch (...) {
            // The plain pthread mutex has no guard object; without this unlock the next request
            // would block forever. Nothing was stored, so that request tries the creation again.
            pthread_mutex_unlock(&r._cacheMutex);
            throw;
        }
        // An unknown name is not remembered, so the hook is asked again next time.
        if (provider)
            r.providers[name] = provider;
    }
    pthread_mutex_unlock(&r._cacheMutex);
    if (provider)
        provider->incRefcount();
    return provider;
}

// Sets *RC (when given) to CODE with MESSAGE, made through the broker.
void setStatus(CMPIStatus *rc, const CMPIBroker *broker, CMPIrc code, const std::string &message)
{
    if (!rc)
        return;
    rc->rc = code;
    // Cleared first, so the caller finds no stale pointer when there is no text or no broker
    // function to make it; the code is set in either case.
    rc->msg = nullptr;
    if (!message.empty() && broker && broker->eft && broker->eft->newString)
        rc->msg = broker->eft->newString(broker, message.c_str(), nullptr);
}

// Kind and MI are deduced from the member pointer, so the getter alone selects both the cast and
// the result type. A null result comes with one of three reasons: no such provider, no interface
// of this kind, or an exception.
template <class Kind, class MI>
MI *entry(const char *function, MI *(Kind::*getMI)(), const CMPIBroker *broker, const CMPIContext *context,
          const char *provider, CMPIStatus *rc)
{
    const char *name = provider ? provider : "";
    Logger log(name);
    std::string line; // the error line, also the status text
    CMPIrc code = CMPI_RC_ERR_FAILED;
    try {
        CmpiCpp::CmpiProvider *p = getProvider(broker, context, provider);
        if (!p) {
            setStatus(rc, broker, CMPI_RC_ERR_NOT_FOUND, std::string("no provider ") + name + " in this library");
            return nullptr;
        }
        Kind *k = dynamic_cast<Kind *>(p);
        // A provider of the wrong kind and a getter that returns null end alike, as
        // CMPI_RC_ERR_NOT_SUPPORTED.
        MI *mi = k ? (k->*getMI)() : nullptr;
        if (mi)
            setStatus(rc, broker, CMPI_RC_OK, std::string());
        else
            setStatus(rc, broker, CMPI_RC_ERR_NOT_SUPPORTED, std::string(name) + " has no interface of this kind");
        return mi;
    } catch (const CmpiCpp::CmpiStatus &s) {
        line = std::string(function) + ": " + name + " constructor threw CmpiStatus exception: " + s.str();
        // The exception's own code is kept unless it is CMPI_RC_OK, which would report success
        // along with a null interface.
        code = s.getRC() != CMPI_RC_OK ? s.getRC() : CMPI_RC_ERR_FAILED;
    } catch (const std::exception &e) {
        line = std::string(function) + ": " + name + " constructor threw std::exception: " + e.what();
    } catch (...) {
        line = std::string(function) + ": " + name + " constructor threw unknown exception";
    }
    // The text goes through "%s" because an exception's message may itself contain percent signs.
    log.error("%s", line.c_str());
    setStatus(rc, broker, code, line);
    return nullptr;
}

} // namespace

namespace VRQEntry {

void forgetProvidersForTests()
{
    Registry &r = registry();
    pthread_mutex_lock(&r._cacheMutex);
    // Saved before the clear, as the map may hold the last pointer to a provider whose interfaces
    // are still in use.
    for (auto &entry : r.providers)
        r.retired.push_back(entry.second);
    r.providers.clear();
    pthread_mutex_unlock(&r._cacheMutex);
}

CMPIInstanceMI *createInstanceMI(const char *function, const CMPIBroker *broker, const CMPIContext *context,
                                 const char *provider, CMPIStatus *rc)
{
    return entry(function, &CmpiCpp::CmpiInstanceProvider::getInstanceMI, broker, context, provider, rc);
}

CMPIAssociationMI *createAssociationMI(const char *function, const CMPIBroker *broker, const CMPIContext *context,
                                       const char *provider, CMPIStatus *rc)
{
    return entry(function, &CmpiCpp::CmpiAssociationProvider::getAssociationMI, broker, context, provider, rc);
}

CMPIMethodMI *createMethodMI(const char *function, const CMPIBroker *broker, const CMPIContext *context,
                             const char *provider, CMPIStatus *rc)
{
    return entry(function, &CmpiCpp::CmpiMethodProvider::getMethodMI, broker, context, provider, rc);
}

CMPIIndicationMI *createIndicationMI(const char *function, const CMPIBroker *broker, const CMPIContext *context,
                                     const char *provider, CMPIStatus *rc)
{
    return entry(function, &CmpiCpp::CmpiIndicationProvider::getIndicationMI, broker, context, provider, rc);
}

} // namespace VRQEntry

// The literal name only serves the error line. If the constructor of provider X throws a
// std::exception with text "no device", log and status read "_Generic_Create_InstanceMI: X
// constructor threw std::exception: no device".
CMPIInstanceMI *_Generic_Create_InstanceMI(const CMPIBroker *broker, const CMPIContext *context,
                                           const char *provider, CMPIStatus *rc)
{
    return VRQEntry::createInstanceMI("_Generic_Create_InstanceMI", broker, context, provider, rc);
}

CMPIAssociationMI *_Generic_Create_AssociationMI(const CMPIBroker *broker, const CMPIContext *context,
                                                 const char *provider, CMPIStatus *rc)
{
    return VRQEntry::createAssociationMI("_Generic_Create_AssociationMI", broker, context, provider, rc);
}

CMPIMethodMI *_Generic_Create_MethodMI(const CMPIBroker *broker, const CMPIContext *context, const char *provider,
                                       CMPIStatus *rc)
{
    return VRQEntry::createMethodMI("_Generic_Create_MethodMI", broker, context, provider, rc);
}

CMPIIndicationMI *_Generic_Create_IndicationMI(const CMPIBroker *broker, const CMPIContext *context,
                                               const char *provider, CMPIStatus *rc)
{
    return VRQEntry::createIndicationMI("_Generic_Create_IndicationMI", broker, context, provider, rc);
}
