// The provider module template. Each provider library binds it once, in one
// source file, to its provider class and its autostart class:
//
//   VRQ_DECLARE_AUTOSTART(VRQ_AutoStartCorvel, VRQ::VRQCorvelProvider, 18)
//   VRQ_PROVIDER_MODULE(VRQ::VRQCorvelProvider, VRQ::VRQ_AutoStartCorvel, VRQCorvel)
//
// The provider class has the static strings providerName and
// providerNameSpace and a constructor (const CmpiCpp::CmpiBroker&, Logger&).
// The last argument is the provider name as a bare word, the same text as
// providerName: the library exports the provider-named factories under it
// (VRQCorvel_Create_InstanceMI, ...).
// The finished chain is, from the outside in: LoggedProvider,
// AutostartDecorator, PerfmonDecorator (only when VRQUtil::PerfmonEnabled()
// said yes when the chain was built), the provider.
#ifndef VRQ_PROVIDERMODULEMAIN_H
#define VRQ_PROVIDERMODULEMAIN_H

#include "CMPIEntryPoints.h"
#include "ElementHandler.h"
#include "VRQCommon.h"

#include <cstdint>
#include <string>

namespace VRQ {

// The autostart instance of a provider: tells the broker's autostart
// service to invoke "PerformWork" in the provider's namespace every
// WorkerPollInterval seconds, the first call staggered by
// WorkerPollIntervalStagger seconds. CLASSNAME is the autostart class's
// static name.
class AutoStartInstance : public ElementHandler {
public:
    AutoStartInstance(Logger &log, const std::string &nameSpace, const std::string &className,
                      const std::string &providerName, uint16_t pollIntervalStagger, uint16_t pollInterval = 30);

    CmpiCpp::CmpiObjectPath getPath() override;
    CmpiCpp::CmpiInstance getInstance() override;

protected:
    std::string _savedHostName;

private:
    const std::string _providerName;
    const uint16_t _pollInterval;
    const uint16_t _pollIntervalStagger;
};

inline AutoStartInstance::AutoStartInstance(Logger &log, const std::string &nameSpace, const std::string &className,
                                            const std::string &providerName, uint16_t pollIntervalStagger,
                                            uint16_t pollInterval)
    : ElementHandler(log, nameSpace, className), _savedHostName(VRQUtil::getHostName()), _providerName(providerName),
      _pollInterval(pollInterval), _pollIntervalStagger(pollIntervalStagger)
{
}

inline CmpiCpp::CmpiObjectPath AutoStartInstance::getPath()
{
    CmpiCpp::CmpiObjectPath p = makePath();
    // The started-on host is a property; the path follows the host's name.
    p.setHost(VRQUtil::getHostName());
    p.addKey("ProviderName", _providerName);
    return p;
}

inline CmpiCpp::CmpiInstance AutoStartInstance::getInstance()
{
    CmpiCpp::CmpiInstance inst = makeInstance();
    inst.addProperty("ProviderName", _providerName);
    inst.addProperty("WorkerMethodNameSpace", _nameSpace);
    inst.addProperty("WorkerPollInterval", CMPIUint16(_pollInterval));
    inst.addProperty("WorkerPollIntervalStagger", CMPIUint16(_pollIntervalStagger));
    inst.addProperty("ProviderStartedHostname", _savedHostName);
    return inst;
}

template <class Provider, class AutoStart> class ProviderModuleMain {
public:
    static CmpiCpp::CmpiProvider *createProvider(const CMPIBroker *broker, const CMPIContext *,
                                                 const char *provider)
    {
        if (CmpiCpp::CmpiName(provider ? provider : "") != CmpiCpp::CmpiName(Provider::providerName))
            return nullptr;
        static Logger log{std::string(provider)};
        CmpiCpp::CmpiBroker b(broker);
        return new LoggedProvider(b, log, autostartProviderFactory);
    }

    static CmpiCpp::CmpiProvider *autostartProviderFactory(const CmpiCpp::CmpiBroker &broker, Logger &log)
    {
        AutoStart *autostart = new AutoStart(log, Provider::providerNameSpace);
        bool perfmon = VRQUtil::PerfmonEnabled();
        return new AutostartDecorator(broker, log, autostart, perfmon ? perfmonProviderFactory : providerFactory);
    }

    static CmpiCpp::CmpiProvider *perfmonProviderFactory(const CmpiCpp::CmpiBroker &broker, Logger &log)
    {
        return new PerfmonDecorator(broker, log, providerFactory);
    }

    static CmpiCpp::CmpiProvider *providerFactory(const CmpiCpp::CmpiBroker &broker, Logger &log)
    {
        return new Provider(broker, log);
    }
};

} // namespace VRQ

// Declares the library's autostart class NAME (in namespace VRQ) for the
// provider class PROVIDER with its WorkerPollIntervalStagger.
#define VRQ_DECLARE_AUTOSTART(NAME, PROVIDER, STAGGER)                                                         \
    namespace VRQ {                                                                                           \
    class NAME : public AutoStartInstance {                                                                   \
    public:                                                                                                   \
        inline static const std::string _name = #NAME;                                                        \
        NAME(Logger &log, const std::string &nameSpace)                                                       \
            : AutoStartInstance(log, nameSpace, _name, PROVIDER::providerName, STAGGER)                       \
        {                                                                                                     \
        }                                                                                                     \
    };                                                                                                        \
    }

// Defines the library's creation hook over the template and the factories
// named after provider NAME.
#define VRQ_PROVIDER_MODULE(PROVIDER, AUTOSTART, NAME)                                                         \
    CmpiCpp::CmpiProvider *CmpiCppCreateProvider(const CMPIBroker *broker, const CMPIContext *context,        \
                                                 const char *provider)                                       \
    {                                                                                                         \
        return VRQ::ProviderModuleMain<PROVIDER, AUTOSTART>::createProvider(broker, context, provider);       \
    }                                                                                                         \
    VRQ_PROVIDER_FACTORIES(NAME)

#endif
