// The broker: loads provider libraries, routes requests and upcalls by
// namespace and class, and answers the hypervisor's own class from a
// fixture. No lock is held while a provider runs.
#ifndef CIMBROKER_BROKER_H
#define CIMBROKER_BROKER_H

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CmpiCpp.h"
#include "text.h"

namespace cimbroker {

// Where result and event lines go: one JSON object per line.
class Output {
public:
    explicit Output(FILE *out) : _out(out) {}
    ~Output();
    bool openIndicationLog(const std::string &path);
    void line(const Json &j);
    void indication(const Json &j);

private:
    std::mutex _mutex;
    FILE *_out;
    FILE *_indications = nullptr;
};

// The answer of one operation.
struct OpResult {
    CMPIrc rc = CMPI_RC_OK;
    std::string msg;
    std::vector<CmpiCpp::CmpiData> items; // instances, paths or the return value
    CmpiCpp::CmpiArgs out;                // output arguments of a method
};

struct Provider;

class Broker {
public:
    explicit Broker(Output &out);
    ~Broker();
    Broker(const Broker &) = delete;
    Broker &operator=(const Broker &) = delete;

    const CMPIBroker *cmpi() const { return &_cmpi; }
    Output &output() { return _out; }

    // Loads LIBRARY as provider NAME serving CLASSES ("[ns:]Class", a
    // trailing '*' matching any class that begins so). Throws
    // std::runtime_error when the library or its entry points are missing.
    void load(const std::string &name, const std::string &library, const std::vector<std::string> &classes);
    void addAutostart(const std::string &nameSpace, const std::string &className);
    // The fixture of "VMware_HypervisorSoftwareIdentity" in "root/cimv2": a
    // JSON array of instances (see instanceFromJson). Throws on bad files.
    void loadHypervisorFixture(const std::string &path);

    OpResult enumInstanceNames(const CmpiCpp::CmpiObjectPath &path);
    OpResult enumInstances(const CmpiCpp::CmpiObjectPath &path, const char **properties);
    OpResult getInstance(const CmpiCpp::CmpiObjectPath &path, const char **properties);
    OpResult modifyInstance(const CmpiCpp::CmpiObjectPath &path, const CmpiCpp::CmpiInstance &inst,
                            const char **properties);
    OpResult associators(const CmpiCpp::CmpiObjectPath &path, const std::string &assocClass,
                         const std::string &resultClass, const std::string &role, const std::string &resultRole,
                         const char **properties, bool namesOnly);
    OpResult references(const CmpiCpp::CmpiObjectPath &path, const std::string &resultClass,
                        const std::string &role, const char **properties, bool namesOnly);
    OpResult invokeMethod(const CmpiCpp::CmpiObjectPath &path, const std::string &method,
                          const CmpiCpp::CmpiArgs &in);
    OpResult deliverIndication(const std::string &nameSpace, const CmpiCpp::CmpiInstance &ind);

    // One PerformWork on every autostart instance; returns the number of
    // failed calls.
    int tick();
    // Runs the autostart schedule (WorkerPollIntervalStagger, then every
    // WorkerPollInterval seconds, on the scaled clock) for SECONDS.
    int run(unsigned seconds);

    // Filter activation and indication enabling on provider NAME.
    OpResult subscribe(const std::string &name, const std::string &className, bool on);
    // The cleanup of every management interface NAME has handed out.
    OpResult cleanup(const std::string &name, bool terminating);

    void setIndicationFailure(bool fail) { _failIndications = fail; }

    // The name of the provider whose call runs on this thread ("" outside).
    static std::string currentCaller();

private:
    Provider *route(const CmpiCpp::CmpiName &ns, const CmpiCpp::CmpiName &cls);
    Provider *find(const std::string &name);
    std::vector<Provider *> providersIn(const CmpiCpp::CmpiName &ns);
    bool isFixtureClass(const CmpiCpp::CmpiObjectPath &path) const;
    OpResult fixtureAnswer(const CmpiCpp::CmpiObjectPath &path, int op);
    // The interface of KIND of P, made the first time it is needed; NULL
    // with the reason in *WHY (when given) if the library has none.
    void *mi(Provider *p, int kind, OpResult *why);
    // An association request: to the provider of ROUTECLASS, or to every
    // provider of the namespace when it is empty, the answers joined.
    using AssociationCall =
        std::function<CMPIStatus(CMPIAssociationMI *, CMPIContext *, CMPIResult *, CMPIObjectPath *)>;
    OpResult association(const CmpiCpp::CmpiObjectPath &path, const std::string &routeClass,
                         const AssociationCall &call);

    Output &_out;
    CMPIBroker _cmpi;
    std::mutex _mutex; // guards _providers, _routes, _autostart, _fixture
    std::vector<std::unique_ptr<Provider>> _providers;
    struct Route {
        CmpiCpp::CmpiName ns;
        std::string pattern;
        bool prefix;
        Provider *provider;
    };
    std::vector<Route> _routes;
    std::vector<std::pair<std::string, std::string>> _autostart;
    std::vector<CmpiCpp::CmpiInstance> _fixture;
    std::atomic<bool> _failIndications{false};
};

} // namespace cimbroker

#endif
