#include "ProviderDecorators.h"

#include <chrono>
#include <exception>

using namespace CmpiCpp;

namespace VRQ {

// ---- ProviderDecorator -----------------------------------------------------

ProviderDecorator::ProviderDecorator(const CmpiBroker &broker, Logger &log, const char *kind)
    : _broker(broker), _moduleLog(log), _log(log)
{
    _log.appendLogSource(":");
    _log.appendLogSource(kind);
}

void ProviderDecorator::make(ProviderFactory *factory)
{
    _decorated = factory(_broker, _moduleLog);
}

ProviderDecorator::~ProviderDecorator()
{
    delete _decorated;
}

template <class Kind> Kind *ProviderDecorator::kind(const char *operation)
{
    Kind *k = dynamic_cast<Kind *>(_decorated);
    if (!k)
        throw CmpiStatus(CMPI_RC_ERR_NOT_SUPPORTED, std::string(operation) + " not supported");
    return k;
}

void ProviderDecorator::around(const char *, const std::string &, const std::function<void()> &call)
{
    call();
}

unloadBehaviour ProviderDecorator::unloadOK(const CmpiContext &context)
{
    return _decorated ? _decorated->unloadOK(context) : okToUnload;
}

void ProviderDecorator::cleanup(const CmpiContext &context, bool terminating)
{
    if (_decorated)
        _decorated->cleanup(context, terminating);
}

const CMPIBroker *ProviderDecorator::getBroker()
{
    const CMPIBroker *b = _decorated ? _decorated->getBroker() : nullptr;
    return b ? b : _broker.getBroker();
}

void ProviderDecorator::enumInstanceNames(const CmpiContext &context, const CmpiObjectPath &path,
                                          CmpiObjectPathResult &result)
{
    auto *k = kind<CmpiInstanceProvider>("enumInstanceNames");
    around("enumInstanceNames", path.str(), [&] { k->enumInstanceNames(context, path, result); });
}

void ProviderDecorator::enumInstances(const CmpiContext &context, const CmpiObjectPath &path, const char **properties,
                                      CmpiInstanceResult &result)
{
    auto *k = kind<CmpiInstanceProvider>("enumInstances");
    around("enumInstances", path.str(), [&] { k->enumInstances(context, path, properties, result); });
}

void ProviderDecorator::getInstance(const CmpiContext &context, const CmpiObjectPath &path, const char **properties,
                                    CmpiInstanceResult &result)
{
    auto *k = kind<CmpiInstanceProvider>("getInstance");
    around("getInstance", path.str(), [&] { k->getInstance(context, path, properties, result); });
}

void ProviderDecorator::createInstance(const CmpiContext &context, const CmpiObjectPath &path,
                                       const CmpiInstance &instance, CmpiObjectPathResult &result)
{
    auto *k = kind<CmpiInstanceProvider>("createInstance");
    around("createInstance", path.str(), [&] { k->createInstance(context, path, instance, result); });
}

void ProviderDecorator::modifyInstance(const CmpiContext &context, const CmpiObjectPath &path,
                                       const CmpiInstance &instance, const char **properties)
{
    auto *k = kind<CmpiInstanceProvider>("modifyInstance");
    around("modifyInstance", path.str(), [&] { k->modifyInstance(context, path, instance, properties); });
}

void ProviderDecorator::deleteInstance(const CmpiContext &context, const CmpiObjectPath &path)
{
    auto *k = kind<CmpiInstanceProvider>("deleteInstance");
    around("deleteInstance", path.str(), [&] { k->deleteInstance(context, path); });
}

void ProviderDecorator::execQuery(const CmpiContext &context, const CmpiObjectPath &path, const char *query,
                                  const char *language, CmpiInstanceResult &result)
{
    auto *k = kind<CmpiInstanceProvider>("execQuery");
    around("execQuery", path.str(), [&] { k->execQuery(context, path, query, language, result); });
}

void ProviderDecorator::associators(const CmpiContext &context, const CmpiObjectPath &path,
                                    const CmpiName &assocClass, const CmpiName &resultClass, const CmpiName &role,
                                    const CmpiName &resultRole, const char **properties, CmpiInstanceResult &result)
{
    auto *k = kind<CmpiAssociationProvider>("associators");
    around("associators", path.str(), [&] {
        k->associators(context, path, assocClass, resultClass, role, resultRole, properties, result);
    });
}

void ProviderDecorator::associatorNames(const CmpiContext &context, const CmpiObjectPath &path,
                                        const CmpiName &assocClass, const CmpiName &resultClass,
                                        const CmpiName &role, const CmpiName &resultRole,
                                        CmpiObjectPathResult &result)
{
    auto *k = kind<CmpiAssociationProvider>("associatorNames");
    around("associatorNames", path.str(), [&] {
        k->associatorNames(context, path, assocClass, resultClass, role, resultRole, result);
    });
}

void ProviderDecorator::references(const CmpiContext &context, const CmpiObjectPath &path,
                                   const CmpiName &resultClass, const CmpiName &role, const char **properties,
                                   CmpiInstanceResult &result)
{
    auto *k = kind<CmpiAssociationProvider>("references");
    around("references", path.str(), [&] { k->references(context, path, resultClass, role, properties, result); });
}

void ProviderDecorator::referenceNames(const CmpiContext &context, const CmpiObjectPath &path,
                                       const CmpiName &resultClass, const CmpiName &role,
                                       CmpiObjectPathResult &result)
{
    auto *k = kind<CmpiAssociationProvider>("referenceNames");
    around("referenceNames", path.str(), [&] { k->referenceNames(context, path, resultClass, role, result); });
}

void ProviderDecorator::authorizeFilter(const CmpiContext &context, const char *select, const CmpiName &className,
                                        const CmpiObjectPath &path, const char *owner)
{
    auto *k = kind<CmpiIndicationProvider>("authorizeFilter");
    around("authorizeFilter", className.str(), [&] { k->authorizeFilter(context, select, className, path, owner); });
}

void ProviderDecorator::mustPoll(const CmpiContext &context, const char *select, const CmpiName &className,
                                 const CmpiObjectPath &path)
{
    auto *k = kind<CmpiIndicationProvider>("mustPoll");
    around("mustPoll", className.str(), [&] { k->mustPoll(context, select, className, path); });
}

void ProviderDecorator::activateFilter(const CmpiContext &context, const char *select, const CmpiName &className,
                                       const CmpiObjectPath &path, bool firstActivation)
{
    auto *k = kind<CmpiIndicationProvider>("activateFilter");
    around("activateFilter", className.str(),
           [&] { k->activateFilter(context, select, className, path, firstActivation); });
}

void ProviderDecorator::deactivateFilter(const CmpiContext &context, const char *select, const CmpiName &className,
                                         const CmpiObjectPath &path, bool lastActivation)
{
    auto *k = kind<CmpiIndicationProvider>("deactivateFilter");
    around("deactivateFilter", className.str(),
           [&] { k->deactivateFilter(context, select, className, path, lastActivation); });
}

void ProviderDecorator::enableIndications(const CmpiContext &context)
{
    auto *k = kind<CmpiIndicationProvider>("enableIndications");
    around("enableIndications", "", [&] { k->enableIndications(context); });
}

void ProviderDecorator::disableIndications(const CmpiContext &context)
{
    auto *k = kind<CmpiIndicationProvider>("disableIndications");
    around("disableIndications", "", [&] { k->disableIndications(context); });
}

void ProviderDecorator::invokeMethod(const CmpiContext &context, const CmpiObjectPath &path,
                                     const CmpiName &methodName, const CmpiArgs &in, CmpiMethodResult &result)
{
    auto *k = kind<CmpiMethodProvider>("invokeMethod");
    around("invokeMethod", methodName.str() + " " + path.str(),
           [&] { k->invokeMethod(context, path, methodName, in, result); });
}

// ---- LoggedProvider --------------------------------------------------------

LoggedProvider::LoggedProvider(const CmpiBroker &broker, Logger &log, ProviderFactory *factory)
    : ProviderDecorator(broker, log, "LoggedProvider")
{
    _log.info("cxtor()");
    make(factory);
}

LoggedProvider::~LoggedProvider()
{
    _log.info("dxtor()");
}

void LoggedProvider::around(const char *operation, const std::string &detail, const std::function<void()> &call)
{
    _log.info("%s %s", operation, detail.c_str());
    try {
        call();
    } catch (const CmpiStatus &s) {
        _log.info("%s ended with %s", operation, s.str().c_str());
        throw;
    } catch (const std::exception &e) {
        _log.error("%s threw: %s", operation, e.what());
        throw;
    }
}

// ---- PerfmonDecorator ------------------------------------------------------

PerfmonDecorator::PerfmonDecorator(const CmpiBroker &broker, Logger &log, ProviderFactory *factory)
    : ProviderDecorator(broker, log, "PerfmonDecorator")
{
    _log.info("cxtor()");
    make(factory);
}

PerfmonDecorator::~PerfmonDecorator()
{
    _log.info("dxtor()");
}

void PerfmonDecorator::around(const char *operation, const std::string &detail, const std::function<void()> &call)
{
    auto start = std::chrono::steady_clock::now();
    auto report = [&](const char *how) {
        long long us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start)
                           .count();
        _log.info("%s %s%s took %lld us", operation, detail.c_str(), how, us);
    };
    try {
        call();
    } catch (...) {
        report(" (failed)");
        throw;
    }
    report("");
}

// ---- AutostartDecorator ----------------------------------------------------

AutostartDecorator::AutostartDecorator(const CmpiBroker &broker, Logger &log, CmpiManagedInstance *autostart,
                                       ProviderFactory *factory)
    : ProviderDecorator(broker, log, "AutostartDecorator"), _autostart(autostart)
{
    _log.info("cxtor()");
    make(factory);
}

AutostartDecorator::~AutostartDecorator()
{
    _log.info("dxtor()");
}

bool AutostartDecorator::isAutostartClass(const CmpiObjectPath &path)
{
    return _autostart && path.getClassName() == _autostart->getClassName();
}

void AutostartDecorator::enumInstanceNames(const CmpiContext &context, const CmpiObjectPath &path,
                                           CmpiObjectPathResult &result)
{
    if (!isAutostartClass(path))
        return ProviderDecorator::enumInstanceNames(context, path, result);
    result.deliver(_autostart->getPath());
}

void AutostartDecorator::enumInstances(const CmpiContext &context, const CmpiObjectPath &path,
                                       const char **properties, CmpiInstanceResult &result)
{
    if (!isAutostartClass(path))
        return ProviderDecorator::enumInstances(context, path, properties, result);
    result.deliver(_autostart->getInstance());
}

void AutostartDecorator::getInstance(const CmpiContext &context, const CmpiObjectPath &path,
                                     const char **properties, CmpiInstanceResult &result)
{
    if (!isAutostartClass(path))
        return ProviderDecorator::getInstance(context, path, properties, result);
    if (!(_autostart->getPath() == path))
        throw CmpiStatus(CMPI_RC_ERR_NOT_FOUND);
    result.deliver(_autostart->getInstance());
}

} // namespace VRQ
