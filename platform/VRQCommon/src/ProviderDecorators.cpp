/*
 * Puts layers around a CMPI provider that log calls, time them or answer some of them directly. A
 * layer creates the provider beneath it through a factory and owns it. Instance, association,
 * indication and method requests go through forward, which checks that the wrapped provider
 * supports that kind of operation and hands the real call to around, where LoggedProvider and
 * PerfmonDecorator add their work. AutostartDecorator instead steps in before forward, for three
 * instance operations on a single class. Unload, cleanup and broker queries skip forward.
 */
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
    _log.info("cxtor()");
}

// Subclasses call this once, from the constructor body, so cxtor() is logged before the factory
// runs. A second call would drop the first provider without deleting it.
void ProviderDecorator::make(ProviderFactory *factory)
{
    _decorated = factory(_broker, _moduleLog);
}

// Each decorator logs its own "dxtor()" before its members (the autostart
// instance) go and before the wrapped provider is deleted here.
ProviderDecorator::~ProviderDecorator()
{
    delete _decorated;
}

// Kind is the provider interface the operation belongs to, and call receives the wrapped provider
// as that type. Example: getInstance on a provider without CmpiInstanceProvider throws
// "getInstance not supported".
template <class Kind, class F>
void ProviderDecorator::forward(const char *operation, const std::string &detail, F &&call)
{
    Kind *k = dynamic_cast<Kind *>(_decorated);
    // A null here also covers having no wrapped provider. The refusal comes before around, so this
    // layer neither logs nor times it.
    if (!k)
        throw CmpiStatus(CMPI_RC_ERR_NOT_SUPPORTED, std::string(operation) + " not supported");
    // Hiding the type in a lambda without arguments lets one around serve all kinds. The lambda
    // holds references, which stay valid because around calls it before returning.
    around(operation, detail, [&] { call(*k); });
}

// The plain layer adds nothing; subclasses replace this to wrap the call. A replacement must run
// call exactly once and let its exceptions through, since they carry the CMPI status back.
void ProviderDecorator::around(const char *, const std::string &, const std::function<void()> &call)
{
    call();
}

// Asks whichever provider is wrapped, without a kind test; with none there is nothing to keep
// loaded.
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

// The text of the path is the detail that ends up in log lines. The wrapped provider is given
// result itself, so this layer does not see the objects delivered.
void ProviderDecorator::enumInstanceNames(const CmpiContext &context, const CmpiObjectPath &path,
                                          CmpiObjectPathResult &result)
{
    forward<CmpiInstanceProvider>("enumInstanceNames", path.str(), [&](auto &k) {
        k.enumInstanceNames(context, path, result);
    });
}

void ProviderDecorator::enumInstances(const CmpiContext &context, const CmpiObjectPath &path, const char **properties,
                                      CmpiInstanceResult &result)
{
    forward<CmpiInstanceProvider>("enumInstances", path.str(), [&](auto &k) {
        k.enumInstances(context, path, properties, result);
    });
}

void ProviderDecorator::getInstance(const CmpiContext &context, const CmpiObjectPath &path, const char **properties,
                                    CmpiInstanceResult &result)
{
    forward<CmpiInstanceProvider>("getInstance", path.str(), [&](auto &k) {
        k.getInstance(context, path, properties, result);
    });
}

void ProviderDecorator::createInstance(const CmpiContext &context, const CmpiObjectPath &path,
                                       const CmpiInstance &instance, CmpiObjectPathResult &result)
{
    forward<CmpiInstanceProvider>("createInstance", path.str(), [&](auto &k) {
        k.createInstance(context, path, instance, result);
    });
}

// There is no result object and no return value here, so a failure can be reported by exception
// alone.
void ProviderDecorator::modifyInstance(const CmpiContext &context, const CmpiObjectPath &path,
                                       const CmpiInstance &instance, const char **properties)
{
    forward<CmpiInstanceProvider>("modifyInstance", path.str(), [&](auto &k) {
        k.modifyInstance(context, path, instance, properties);
    });
}

void ProviderDecorator::deleteInstance(const CmpiContext &context, const CmpiObjectPath &path)
{
    forward<CmpiInstanceProvider>("deleteInstance", path.str(), [&](auto &k) { k.deleteInstance(context, path); });
}

void ProviderDecorator::execQuery(const CmpiContext &context, const CmpiObjectPath &path, const char *query,
                                  const char *language, CmpiInstanceResult &result)
{
    forward<CmpiInstanceProvider>("execQuery", path.str(), [&](auto &k) {
        k.execQuery(context, path, query, language, result);
    });
}

// This and the next three operations need the association interface, so a provider with instance
// support alone is refused with CMPI_RC_ERR_NOT_SUPPORTED.
void ProviderDecorator::associators(const CmpiContext &context, const CmpiObjectPath &path,
                                    const CmpiName &assocClass, const CmpiName &resultClass, const CmpiName &role,
                                    const CmpiName &resultRole, const char **properties, CmpiInstanceResult &result)
{
    forward<CmpiAssociationProvider>("associators", path.str(), [&](auto &k) {
        k.associators(context, path, assocClass, resultClass, role, resultRole, properties, result);
    });
}

void ProviderDecorator::associatorNames(const CmpiContext &context, const CmpiObjectPath &path,
                                        const CmpiName &assocClass, const CmpiName &resultClass,
                                        const CmpiName &role, const CmpiName &resultRole,
                                        CmpiObjectPathResult &result)
{
    forward<CmpiAssociationProvider>("associatorNames", path.str(), [&](auto &k) {
        k.associatorNames(context, path, assocClass, resultClass, role, resultRole, result);
    });
}

void ProviderDecorator::references(const CmpiContext &context, const CmpiObjectPath &path,
                                   const CmpiName &resultClass, const CmpiName &role, const char **properties,
                                   CmpiInstanceResult &result)
{
    forward<CmpiAssociationProvider>("references", path.str(), [&](auto &k) {
        k.references(context, path, resultClass, role, properties, result);
    });
}

void ProviderDecorator::referenceNames(const CmpiContext &context, const CmpiObjectPath &path,
                                       const CmpiName &resultClass, const CmpiName &role,
                                       CmpiObjectPathResult &result)
{
    forward<CmpiAssociationProvider>("referenceNames", path.str(), [&](auto &k) {
        k.referenceNames(context, path, resultClass, role, result);
    });
}

// Filter operations give the class name as detail, not the path; the select text and the owner go
// to the wrapped provider but not into the detail.
void ProviderDecorator::authorizeFilter(const CmpiContext &context, const char *select, const CmpiName &className,
                                        const CmpiObjectPath &path, const char *owner)
{
    forward<CmpiIndicationProvider>("authorizeFilter", className.str(), [&](auto &k) {
        k.authorizeFilter(context, select, className, path, owner);
    });
}

void ProviderDecorator::mustPoll(const CmpiContext &context, const char *select, const CmpiName &className,
                                 const CmpiObjectPath &path)
{
    forward<CmpiIndicationProvider>("mustPoll", className.str(), [&](auto &k) {
        k.mustPoll(context, select, className, path);
    });
}

void ProviderDecorator::activateFilter(const CmpiContext &context, const char *select, const CmpiName &className,
                                       const CmpiObjectPath &path, bool firstActivation)
{
    forward<CmpiIndicationProvider>("activateFilter", className.str(),
           [&](auto &k) { k.activateFilter(context, select, className, path, firstActivation); });
}

void ProviderDecorator::deactivateFilter(const CmpiContext &context, const char *select, const CmpiName &className,
                                         const CmpiObjectPath &path, bool lastActivation)
{
    forward<CmpiIndicationProvider>("deactivateFilter", className.str(),
           [&](auto &k) { k.deactivateFilter(context, select, className, path, lastActivation); });
}

// There is no class or path to show, so the detail is empty.
void ProviderDecorator::enableIndications(const CmpiContext &context)
{
    forward<CmpiIndicationProvider>("enableIndications", "", [&](auto &k) { k.enableIndications(context); });
}

void ProviderDecorator::disableIndications(const CmpiContext &context)
{
    forward<CmpiIndicationProvider>("disableIndications", "", [&](auto &k) { k.disableIndications(context); });
}

// The method name comes first in the detail, followed by a space and the path.
void ProviderDecorator::invokeMethod(const CmpiContext &context, const CmpiObjectPath &path,
                                     const CmpiName &methodName, const CmpiArgs &in, CmpiMethodResult &result)
{
    forward<CmpiMethodProvider>("invokeMethod", methodName.str() + " " + path.str(),
           [&](auto &k) { k.invokeMethod(context, path, methodName, in, result); });
}

// ---- LoggedProvider --------------------------------------------------------

LoggedProvider::LoggedProvider(const CmpiBroker &broker, Logger &log, ProviderFactory *factory)
    : ProviderDecorator(broker, log, "LoggedProvider")
{
    make(factory);
}

LoggedProvider::~LoggedProvider()
{
    _log.info("dxtor()");
}

// An exception that is neither a CmpiStatus nor a std::exception passes through with no second log
// line.
void LoggedProvider::around(const char *operation, const std::string &detail, const std::function<void()> &call)
{
    // Logged before the call, so an operation that hangs or crashes can still be named from the
    // log.
    _log.info("%s %s", operation, detail.c_str());
    try {
        call();
    } catch (const CmpiStatus &s) {
        // A CmpiStatus is also how providers report ordinary outcomes such as a missing instance,
        // hence info and not error.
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
    make(factory);
}

PerfmonDecorator::~PerfmonDecorator()
{
    _log.info("dxtor()");
}

void PerfmonDecorator::around(const char *operation, const std::string &detail, const std::function<void()> &call)
{
    // steady_clock is not moved by changes to the system time, so the difference cannot go
    // negative.
    auto start = std::chrono::steady_clock::now();
    // Reads the clock when called, not when defined. A failed call gives text such as "getInstance
    // X (failed) took 1500 us".
    auto report = [&](const char *how) {
        long long us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start)
                           .count();
        _log.info("%s %s%s took %lld us", operation, detail.c_str(), how, us);
    };
    try {
        call();
    } catch (...) {
        // Failures are timed as well, whatever type was thrown.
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
    make(factory);
}

AutostartDecorator::~AutostartDecorator()
{
    _log.info("dxtor()");
}

// Without an autostart instance this is false for every path, so requests go to the wrapped
// provider; the callers rely on this test before they use _autostart.
bool AutostartDecorator::isAutostartClass(const CmpiObjectPath &path)
{
    return _autostart && path.getClassName() == _autostart->getClassName();
}

// For the autostart class the wrapped provider is not asked, so the answer is this one path even
// if that provider has no instance support.
void AutostartDecorator::enumInstanceNames(const CmpiContext &context, const CmpiObjectPath &path,
                                           CmpiObjectPathResult &result)
{
    // The qualified name calls the base version; a plain call would recurse.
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
    // The class matches, but the keys may not; another path of this class is reported as not found
    // and not sent on to the wrapped provider.
    if (!(_autostart->getPath() == path))
        throw CmpiStatus(CMPI_RC_ERR_NOT_FOUND);
    result.deliver(_autostart->getInstance());
}

} // namespace VRQ
