/*
 * Loads CMPI provider libraries with dlopen, maps namespaces and classes to them, and calls them
 * through their function tables. An operation picks a provider by route, gets its interface from
 * mi(), which makes it on first use, and runs through callProvider(), which turns what the
 * provider returned into an OpResult. One hypervisor class is answered from a fixture instead.
 * _mutex guards the provider, route, autostart and fixture lists and is released before provider
 * code runs, because that code can call back into the broker. Creation, indications, PerformWork
 * runs and cleanup are reported as JSON lines through Output.
 */
#include "broker.h"

#include <dlfcn.h>

#include <algorithm>
#include <stdexcept>

#include "CmpiConvert.h"
#include "objects.h"
#include "upcalls.h"
#include "vesk_util.h"

namespace cimbroker {

using namespace CmpiCpp;

// The values index kFactorySuffixes, kKindNames and the arrays in Provider, so the order must stay
// the same in all of them.
enum Kind { kInstance = 0, kAssociation = 1, kMethod = 2, kIndication = 3 };
// The factory of a kind is <provider>_Create_<Kind>MI, else the generic one.
static const char *const kFactorySuffixes[4] = {"_Create_InstanceMI", "_Create_AssociationMI", "_Create_MethodMI",
                                                "_Create_IndicationMI"};
// Joined with a suffix it gives names such as _Generic_Create_InstanceMI, which do not depend on
// the provider's name.
static const char kGenericPrefix[] = "_Generic";
static const char *const kKindNames[4] = {"instance", "association", "method", "indication"};

// The generic factory takes the provider name as an extra argument, because its symbol alone does
// not say which provider is wanted.
typedef void *(*NamedFactory)(const CMPIBroker *, const CMPIContext *, CMPIStatus *);
typedef void *(*GenericFactory)(const CMPIBroker *, const CMPIContext *, const char *, CMPIStatus *);

// One provider name bound to one loaded library. Routes and callers hold raw pointers to it, so it
// has to stay in place once registered; after load() only mi changes.
struct Provider {
    std::string name;
    std::string library;
    void *dl = nullptr;
    NamedFactory named[4] = {};
    GenericFactory generic[4] = {};
    // Null means not made yet, or given up by cleanup(). The pointer's real type depends on the
    // index, so it must be cast to the CMPI struct of that kind.
    void *mi[4] = {}; // guarded by Broker::_mutex

    bool hasFactory(int kind) const { return named[kind] || generic[kind]; }
    // Prefers the factory named after the provider. Call it only when hasFactory(kind) is true,
    // since with neither symbol found the generic branch would call a null pointer.
    void *create(int kind, const CMPIBroker *mb, const CMPIContext *ctx, CMPIStatus *rc) const
    {
        return named[kind] ? named[kind](mb, ctx, rc) : generic[kind](mb, ctx, name.c_str(), rc);
    }
};

static std::string noInterface(const Provider &p, int kind)
{
    return p.name + " has no " + kKindNames[kind] + " interface";
}

static const char kHypervisorClass[] = "VMware_HypervisorSoftwareIdentity";
static const char kHypervisorNamespace[] = "root/cimv2";
static const char kWorkerMethod[] = "PerformWork";

// ---- output ----------------------------------------------------------------

Output::~Output()
{
    if (_indications)
        fclose(_indications);
}

// May be called again to switch files: the old one is closed first. When the open fails,
// _indications is null and indication() writes to the main output alone.
bool Output::openIndicationLog(const std::string &path)
{
    std::lock_guard<std::mutex> g(_mutex);
    if (_indications)
        fclose(_indications);
    // Append mode keeps what earlier runs wrote, and "e" closes the descriptor in programs started
    // by exec.
    _indications = fopen(path.c_str(), "ae");
    return _indications != nullptr;
}

void Output::line(const Json &j)
{
    // An indent of -1 keeps the object on one line, and the replace handler substitutes invalid
    // UTF-8, which would otherwise make dump() throw on text from a provider.
    const std::string s = j.dump(-1, ' ', false, Json::error_handler_t::replace);
    // Held over print and flush so that events from several threads do not mix within a line.
    std::lock_guard<std::mutex> g(_mutex);
    fprintf(_out, "%s\n", s.c_str());
    fflush(_out);
}

void Output::indication(const Json &j)
{
    // line() locks _mutex itself, so it has to run before the lock below is taken; std::mutex
    // cannot be locked twice by one thread.
    line(j);
    const std::string s = j.dump(-1, ' ', false, Json::error_handler_t::replace);
    std::lock_guard<std::mutex> g(_mutex);
    if (_indications) {
        fprintf(_indications, "%s\n", s.c_str());
        fflush(_indications);
    }
}

// ---- call bookkeeping --------------------------------------------------------

namespace {

// Names of the providers whose calls are open on this thread, innermost last. A stack is needed
// because a provider may call the broker, which then calls another provider. A thread with no open
// call has an empty stack, and currentCaller() then answers an empty string.
thread_local std::vector<std::string> tCallers;

// The destructor pops the name, so the stack stays balanced on early returns and exceptions too.
struct CallerScope {
    explicit CallerScope(const std::string &name) { tCallers.push_back(name); }
    ~CallerScope() { tCallers.pop_back(); }
};

// A null-terminated property list that lives as long as this object.
struct PropertyList {
    std::vector<std::string> names;
    std::vector<const char *> ptrs;
    bool given = false;
    explicit PropertyList(const char **list)
    {
        // A null list stays null in get(), which CMPI reads as no property filter. An empty list
        // is different: it yields an array holding just the terminator.
        if (!list)
            return;
        given = true;
        for (const char **p = list; *p; ++p)
            names.emplace_back(*p);
        // Pointers are taken only after names is complete, because growing the vector moves the
        // strings and could leave earlier c_str() results dangling. For the same reason a copy of
        // this object would point into the original's strings.
        for (const std::string &n : names)
            ptrs.push_back(n.c_str());
        ptrs.push_back(nullptr);
    }
    const char **get() { return given ? ptrs.data() : nullptr; }
};

// Runs one call of provider P: the objects handed to it (context, result,
// paths, instances, arguments) live in an arena that is freed when the call
// returns, with everything the provider made through the broker during it.
template <class F>
OpResult callProvider(Provider *p, const std::string &nameSpace, F &&f)
{
    OpResult r;
    // The sink and the result are declared outside the arena's block, so the collected items
    // outlast the objects freed at its end.
    ResultSink sink;
    {
        Arena arena;
        CMPIContext *ctx = newContext(nameSpace);
        CMPIResult *rslt = newResult(&sink);
        CallerScope scope(p->name);
        // f also gets the result so that it can store output arguments while the arena is alive.
        // Setting rc or msg there has no effect, as both are overwritten from the returned status.
        CMPIStatus st = f(ctx, rslt, &r);
        r.rc = st.rc;
        // The message is a broker string belonging to the arena, so its text is copied before the
        // block closes.
        r.msg = cmpiString(st.msg);
    }
    r.items = std::move(sink.items);
    return r;
}

OpResult failure(CMPIrc rc, const std::string &msg)
{
    OpResult r;
    r.rc = rc;
    r.msg = msg;
    return r;
}

// Codes by which a provider says that an object is not its business. When association() asks
// several providers, these must not spoil the answers of the others.
bool skippable(CMPIrc rc)
{
    return rc == CMPI_RC_ERR_NOT_SUPPORTED || rc == CMPI_RC_ERR_INVALID_CLASS || rc == CMPI_RC_ERR_NOT_FOUND;
}

// With prefix set, the pattern is what stood before the '*': "Foo_" matches "Foo_Bar" because its
// first four characters are equal. An empty pattern, from a lone "*", matches any class. Both
// sides go through CmpiName so that prefixes compare by the same rules as full names.
bool classMatches(const std::string &pattern, bool prefix, const CmpiName &cls)
{
    if (!prefix)
        return CmpiName(pattern) == cls;
    const std::string &c = cls.str();
    return c.size() >= pattern.size() && CmpiName(c.substr(0, pattern.size())) == CmpiName(pattern);
}

} // namespace

// ---- Broker ------------------------------------------------------------------

std::string Broker::currentCaller() { return tCallers.empty() ? std::string() : tCallers.back(); }

Broker::Broker(Output &out) : _out(out)
{
    // Factories receive the address of _cmpi, a member of this object, so the Broker must stay at
    // one address and outlive the interfaces made with it.
    _cmpi.hdl = this;
    _cmpi.bft = &kBrokerFT;
    _cmpi.eft = &kBrokerEncFT;
    _cmpi.xft = nullptr;
    _cmpi.mft = nullptr;
}

Broker::~Broker()
{
    // Provider objects belong to their libraries; the libraries stay loaded
    // until the process ends, as their registries expect.
}

// Throws when the library cannot be loaded or has no factory. Both checks come before the lists
// are touched, so a failed load registers neither a provider nor a route.
void Broker::load(const std::string &name, const std::string &library, const std::vector<std::string> &classes)
{
    auto p = std::make_unique<Provider>();
    p->name = name;
    p->library = library;
    // RTLD_NOW makes an unresolved symbol fail here instead of in the middle of a call. RTLD_LOCAL
    // keeps the symbols private, so several libraries may export the same generic factory names.
    p->dl = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!p->dl)
        throw std::runtime_error(std::string("cannot load ") + library + ": " + dlerror());
    int found = 0;
    for (int k = 0; k < 4; ++k) {
        // For a provider named Foo this looks up Foo_Create_InstanceMI and so on. dlsym gives null
        // for a missing symbol, which hasFactory() reads as a kind that is not offered.
        p->named[k] = reinterpret_cast<NamedFactory>(dlsym(p->dl, (name + kFactorySuffixes[k]).c_str()));
        p->generic[k] =
            reinterpret_cast<GenericFactory>(dlsym(p->dl, (kGenericPrefix + std::string(kFactorySuffixes[k])).c_str()));
        found += p->hasFactory(k);
    }
    if (!found)
        throw std::runtime_error(library + " exports no provider factory");
    std::lock_guard<std::mutex> g(_mutex);
    // Taken before the move empties p. It stays valid when _providers grows, because the vector
    // moves the unique_ptr and not the Provider.
    Provider *raw = p.get();
    _providers.push_back(std::move(p));
    for (const std::string &c : classes) {
        // A class is written as [namespace:]class[*]. "root/cimv2:Foo_*" gives namespace
        // root/cimv2, class "Foo_" and prefix true, while plain "Bar" is an exact match in
        // root/orvq.
        std::string ns = "root/orvq", cls = c;
        size_t colon = c.rfind(':');
        if (colon != std::string::npos) {
            ns = c.substr(0, colon);
            cls = c.substr(colon + 1);
        }
        bool prefix = !cls.empty() && cls.back() == '*';
        if (prefix)
            cls.pop_back();
        // Routes are searched in the order they were added, so an exact class must be listed
        // before a wildcard of another provider that also covers it.
        _routes.push_back(Route{CmpiName(ns), cls, prefix, raw});
    }
}

// Only records the pair. Whether a provider serves the class is found out when tick() or run()
// enumerates it.
void Broker::addAutostart(const std::string &nameSpace, const std::string &className)
{
    std::lock_guard<std::mutex> g(_mutex);
    _autostart.emplace_back(nameSpace, className);
}

void Broker::loadHypervisorFixture(const std::string &path)
{
    std::string text;
    if (vesk_read_file(path.c_str(), &text) != 0)
        throw std::runtime_error("cannot read " + path);
    Json j;
    try {
        j = Json::parse(text);
    } catch (const std::exception &e) {
        // Thrown again with the file's path in front, as the parser's own text does not name the
        // file.
        throw std::runtime_error(path + ": " + e.what());
    }
    if (!j.is_array())
        throw std::runtime_error(path + ": a JSON array of instances expected");
    // The list is built aside and stored at the end, so a bad entry that throws leaves the
    // previous fixture in force.
    std::vector<CmpiInstance> list;
    for (const Json &e : j) {
        CmpiInstance inst = instanceFromJson(e);
        CmpiObjectPath p = inst.getPath();
        if (p.getNameSpace().empty())
            p.setNameSpace(kHypervisorNamespace);
        inst.setPath(p);
        list.push_back(inst);
    }
    std::lock_guard<std::mutex> g(_mutex);
    _fixture = list;
}

// Answers null for an unknown name. The pointer may be used after the lock is released because
// providers are not removed from the list.
Provider *Broker::find(const std::string &name)
{
    std::lock_guard<std::mutex> g(_mutex);
    for (auto &p : _providers)
        if (CmpiName(p->name) == CmpiName(name))
            return p.get();
    return nullptr;
}

// The first matching route wins, and an empty namespace matches routes of any namespace. Null
// means that no provider serves the class.
Provider *Broker::route(const CmpiName &ns, const CmpiName &cls)
{
    std::lock_guard<std::mutex> g(_mutex);
    for (const Route &r : _routes)
        if ((ns.empty() || r.ns == ns) && classMatches(r.pattern, r.prefix, cls))
            return r.provider;
    return nullptr;
}

// A provider with several matching routes is listed once, at the place of its first, so that
// association() does not ask it twice.
std::vector<Provider *> Broker::providersIn(const CmpiName &ns)
{
    std::lock_guard<std::mutex> g(_mutex);
    std::vector<Provider *> list;
    for (const Route &r : _routes)
        if ((ns.empty() || r.ns == ns) && std::find(list.begin(), list.end(), r.provider) == list.end())
            list.push_back(r.provider);
    return list;
}

// The management interface of KIND, made through the library's factory the
// first time it is needed; a factory that answers NULL is asked again later.
void *Broker::mi(Provider *p, int kind, OpResult *why)
{
    {
        // The lock covers only the lookup. Holding it while the factory runs would deadlock if the
        // factory called an operation that takes _mutex.
        std::lock_guard<std::mutex> g(_mutex);
        if (p->mi[kind])
            return p->mi[kind];
    }
    if (!p->hasFactory(kind)) {
        if (why)
            *why = failure(CMPI_RC_ERR_NOT_SUPPORTED, noInterface(*p, kind));
        return nullptr;
    }
    void *made = nullptr;
    CMPIStatus st = {CMPI_RC_OK, nullptr};
    std::string message;
    {
        Arena arena;
        CMPIContext *ctx = newContext("root/orvq");
        CallerScope scope(p->name);
        made = p->create(kind, &_cmpi, ctx, &st);
        // The text is copied while the arena that owns the string still exists.
        message = cmpiString(st.msg);
    }
    Json j = Json::object();
    j["event"] = "create";
    j["provider"] = p->name;
    j["kind"] = kKindNames[kind];
    j["ok"] = made != nullptr;
    if (!made) {
        j["rc"] = static_cast<int>(st.rc);
        if (!message.empty())
            j["message"] = message;
    }
    _out.line(j);
    std::lock_guard<std::mutex> g(_mutex);
    // Another thread may have made the same interface while the lock was free. The one stored
    // first is kept, and both callers get that one.
    if (!p->mi[kind])
        p->mi[kind] = made;
    // A factory may answer NULL and still leave the status at OK. That becomes NOT_SUPPORTED, so a
    // caller never gets a success without an interface.
    if (!p->mi[kind] && why)
        *why = failure(st.rc != CMPI_RC_OK ? st.rc : CMPI_RC_ERR_NOT_SUPPORTED,
                       !message.empty() ? message : noInterface(*p, kind));
    return p->mi[kind];
}

// A path without a namespace counts as the fixture's namespace. The three read operations test
// this before routing, so the fixture wins over a provider for the same class.
bool Broker::isFixtureClass(const CmpiObjectPath &path) const
{
    return path.getClassName() == CmpiName(kHypervisorClass) &&
           (path.getNameSpace().empty() || path.getNameSpace() == CmpiName(kHypervisorNamespace));
}

// op selects the answer: 0 for the paths of all instances, 1 for the instances, 2 for the one
// whose path equals the given path. Only op 2 can fail; an empty fixture enumerates as a success
// with no items.
OpResult Broker::fixtureAnswer(const CmpiObjectPath &path, int op)
{
    std::vector<CmpiInstance> list;
    {
        std::lock_guard<std::mutex> g(_mutex);
        list = _fixture;
    }
    OpResult r;
    for (const CmpiInstance &i : list) {
        if (op == 0)
            r.items.emplace_back(i.getPath());
        else if (op == 1)
            r.items.emplace_back(i);
        else if (i.getPath() == path)
            r.items.emplace_back(i);
    }
    if (op == 2 && r.items.empty())
        return failure(CMPI_RC_ERR_NOT_FOUND, "no such instance");
    return r;
}

// Declares p, missingMI and m in the calling function and returns from that function on failure.
// Use it once per function, as a plain statement in the body and not under an unbraced if.
#define ROUTE_OR_FAIL(path, kind, miType)                                                                 \
    Provider *p = route((path).getNameSpace(), (path).getClassName());                                   \
    if (!p)                                                                                               \
        return failure(CMPI_RC_ERR_INVALID_CLASS, "no provider for " + (path).getNameSpace().str() + ":" + \
                                                      (path).getClassName().str());                      \
    OpResult missingMI;                                                                                   \
    miType *m = static_cast<miType *>(mi(p, kind, &missingMI));                                           \
    if (!m)                                                                                               \
        return missingMI;

OpResult Broker::enumInstanceNames(const CmpiObjectPath &path)
{
    if (isFixtureClass(path))
        return fixtureAnswer(path, 0);
    ROUTE_OR_FAIL(path, kInstance, CMPIInstanceMI);
    return callProvider(p, path.getNameSpace().str(), [&](CMPIContext *ctx, CMPIResult *rslt, OpResult *) {
        // The path object is made inside the lambda because callProvider() has opened the arena by
        // then, and the arena frees it after the call.
        return m->ft->enumerateInstanceNames(m, ctx, rslt, newObjectPath(path));
    });
}

OpResult Broker::enumInstances(const CmpiObjectPath &path, const char **properties)
{
    if (isFixtureClass(path))
        return fixtureAnswer(path, 1);
    ROUTE_OR_FAIL(path, kInstance, CMPIInstanceMI);
    // Kept outside the lambda so that the pointer array lives until the provider has returned.
    PropertyList props(properties);
    return callProvider(p, path.getNameSpace().str(), [&](CMPIContext *ctx, CMPIResult *rslt, OpResult *) {
        return m->ft->enumerateInstances(m, ctx, rslt, newObjectPath(path), props.get());
    });
}

OpResult Broker::getInstance(const CmpiObjectPath &path, const char **properties)
{
    if (isFixtureClass(path))
        return fixtureAnswer(path, 2);
    ROUTE_OR_FAIL(path, kInstance, CMPIInstanceMI);
    PropertyList props(properties);
    return callProvider(p, path.getNameSpace().str(), [&](CMPIContext *ctx, CMPIResult *rslt, OpResult *) {
        return m->ft->getInstance(m, ctx, rslt, newObjectPath(path), props.get());
    });
}

// The fixture is not consulted here, so modifying an instance of the hypervisor class needs a
// route like any other class.
OpResult Broker::modifyInstance(const CmpiObjectPath &path, const CmpiInstance &inst, const char **properties)
{
    ROUTE_OR_FAIL(path, kInstance, CMPIInstanceMI);
    PropertyList props(properties);
    return callProvider(p, path.getNameSpace().str(), [&](CMPIContext *ctx, CMPIResult *rslt, OpResult *) {
        return m->ft->modifyInstance(m, ctx, rslt, newObjectPath(path), newInstance(inst), props.get());
    });
}

// With a route class, the one provider serving it is asked. Without one, each provider routed in
// the namespace is asked and the items are joined in route order.
OpResult Broker::association(const CmpiObjectPath &path, const std::string &routeClass, const AssociationCall &call)
{
    std::vector<Provider *> targets;
    if (!routeClass.empty()) {
        Provider *p = route(path.getNameSpace(), routeClass);
        if (!p)
            return failure(CMPI_RC_ERR_INVALID_CLASS, "no provider for " + routeClass);
        targets.push_back(p);
    } else {
        targets = providersIn(path.getNameSpace());
    }
    OpResult all;
    for (Provider *p : targets) {
        // No reason is requested, because a provider without an association interface is simply
        // passed over. If no target has one, the result is a success without items.
        auto *m = static_cast<CMPIAssociationMI *>(mi(p, kAssociation, nullptr));
        if (!m)
            continue;
        OpResult r = callProvider(p, path.getNameSpace().str(), [&](CMPIContext *ctx, CMPIResult *rslt, OpResult *) {
            return call(m, ctx, rslt, newObjectPath(path));
        });
        // When several providers are asked, a "not mine" code moves on to the next. Any other
        // error, or any error from a single target, is returned at once and the items gathered so
        // far are dropped.
        if (r.rc != CMPI_RC_OK) {
            if (targets.size() > 1 && skippable(r.rc))
                continue;
            return r;
        }
        all.items.insert(all.items.end(), r.items.begin(), r.items.end());
    }
    return all;
}

// CMPI takes NULL as "no filter", whereas an empty string would be a filter value. The pointer is
// valid only as long as s is.
static const char *orNull(const std::string &s) { return s.empty() ? nullptr : s.c_str(); }

OpResult Broker::associators(const CmpiObjectPath &path, const std::string &assocClass,
                             const std::string &resultClass, const std::string &role, const std::string &resultRole,
                             const char **properties, bool namesOnly)
{
    PropertyList props(properties);
    return association(path, assocClass, [&](CMPIAssociationMI *m, CMPIContext *ctx, CMPIResult *rslt,
                                             CMPIObjectPath *op) {
        if (namesOnly)
            return m->ft->associatorNames(m, ctx, rslt, op, orNull(assocClass), orNull(resultClass), orNull(role),
                                          orNull(resultRole));
        return m->ft->associators(m, ctx, rslt, op, orNull(assocClass), orNull(resultClass), orNull(role),
                                  orNull(resultRole), props.get());
    });
}

OpResult Broker::references(const CmpiObjectPath &path, const std::string &resultClass, const std::string &role,
                            const char **properties, bool namesOnly)
{
    PropertyList props(properties);
    // Routed by the result class, because what references() returns are the association instances
    // themselves. associators() returns the objects at the far end and so routes by the
    // association class.
    return association(path, resultClass, [&](CMPIAssociationMI *m, CMPIContext *ctx, CMPIResult *rslt,
                                              CMPIObjectPath *op) {
        if (namesOnly)
            return m->ft->referenceNames(m, ctx, rslt, op, orNull(resultClass), orNull(role));
        return m->ft->references(m, ctx, rslt, op, orNull(resultClass), orNull(role), props.get());
    });
}

OpResult Broker::invokeMethod(const CmpiObjectPath &path, const std::string &method, const CmpiArgs &in)
{
    ROUTE_OR_FAIL(path, kMethod, CMPIMethodMI);
    return callProvider(p, path.getNameSpace().str(), [&](CMPIContext *ctx, CMPIResult *rslt, OpResult *r) {
        // Starts empty for the provider to fill. It is copied into the result whatever status the
        // method returns, so output arguments are available after a failure too.
        CMPIArgs *out = newArgs(CmpiArgs());
        CMPIStatus st = m->ft->invokeMethod(m, ctx, rslt, newObjectPath(path), method.c_str(), newArgs(in), out);
        // The output arguments die with the call: copy them now.
        r->out = *argsValue(out);
        return st;
    });
}

OpResult Broker::deliverIndication(const std::string &nameSpace, const CmpiInstance &ind)
{
    // Read once, so that the logged "delivered" value and the status returned to the provider
    // agree even if the flag changes meanwhile.
    const bool fail = _failIndications;
    Json j = Json::object();
    j["event"] = "indication";
    j["from"] = currentCaller();
    j["namespace"] = nameSpace;
    j["delivered"] = !fail;
    j["instance"] = instanceToJson(ind);
    if (fail) {
        // A refused indication goes to the main output only; the indication log receives just the
        // delivered ones.
        _out.line(j);
        return failure(CMPI_RC_ERR_FAILED, "indication delivery refused");
    }
    _out.indication(j);
    return OpResult();
}

// The path PerformWork is invoked on for autostart instance I: its own, in
// WorkerMethodNameSpace when the instance names one.
static CmpiObjectPath workerTarget(const CmpiInstance &i)
{
    CmpiObjectPath target = i.getPath();
    if (i.hasProperty("WorkerMethodNameSpace") && i.getProperty("WorkerMethodNameSpace").getType() == CMPI_string)
        target.setNameSpace(i.getProperty("WorkerMethodNameSpace").str());
    return target;
}

// The event line of one PerformWork; WITHMESSAGE adds the failure text.
static Json performWorkLine(const CmpiObjectPath &target, const OpResult &r, bool withMessage)
{
    Json j = Json::object();
    j["event"] = "performwork";
    j["path"] = target.str();
    j["rc"] = static_cast<int>(r.rc);
    if (withMessage && !r.msg.empty())
        j["message"] = r.msg;
    // Only the first item is reported, as a method has a single return value.
    if (!r.items.empty())
        j["return"] = dataToJson(r.items[0]);
    return j;
}

// Runs PerformWork once on each instance of the autostart classes and returns the number of
// failures. A class that cannot be enumerated counts as one: with that and a second class where
// one of three calls fails, the result is 2.
int Broker::tick()
{
    std::vector<std::pair<std::string, std::string>> classes;
    {
        // Works on a copy, since the enumerations and method calls below take _mutex themselves.
        std::lock_guard<std::mutex> g(_mutex);
        classes = _autostart;
    }
    int failed = 0;
    for (const auto &c : classes) {
        OpResult inst = enumInstances(CmpiObjectPath(c.first, c.second), nullptr);
        if (inst.rc != CMPI_RC_OK) {
            Json j = Json::object();
            j["event"] = "performwork";
            j["autostart"] = c.first + ":" + c.second;
            j["rc"] = static_cast<int>(inst.rc);
            j["message"] = inst.msg;
            _out.line(j);
            ++failed;
            continue;
        }
        for (const CmpiData &d : inst.items) {
            if (d.getType() != CMPI_instance)
                continue;
            CmpiObjectPath target = workerTarget(static_cast<CmpiInstance>(d));
            OpResult r = invokeMethod(target, kWorkerMethod, CmpiArgs());
            _out.line(performWorkLine(target, r, true));
            if (r.rc != CMPI_RC_OK)
                ++failed;
        }
    }
    return failed;
}

// Runs PerformWork periodically for the given number of seconds and returns how many calls failed.
// The worker instances are read once at the start, so later changes to their intervals have no
// effect on this run.
int Broker::run(unsigned seconds)
{
    struct Job {
        CmpiObjectPath path;
        uint64_t due;
        uint64_t interval;
    };
    std::vector<std::pair<std::string, std::string>> classes;
    {
        std::lock_guard<std::mutex> g(_mutex);
        classes = _autostart;
    }
    const uint64_t start = vesk_mono_ms();
    std::vector<Job> jobs;
    for (const auto &c : classes) {
        OpResult inst = enumInstances(CmpiObjectPath(c.first, c.second), nullptr);
        for (const CmpiData &d : inst.items) {
            if (d.getType() != CMPI_instance)
                continue;
            CmpiInstance i = static_cast<CmpiInstance>(d);
            // A property that is absent, null or not a uint16 reads as 0. Presence is tested
            // first, before the value is fetched.
            auto u16 = [&](const char *name) -> uint64_t {
                if (!i.hasProperty(name) || i.getProperty(name).getType() != CMPI_uint16 || i.getProperty(name).isNull())
                    return 0;
                return static_cast<CMPIUint16>(i.getProperty(name));
            };
            CmpiObjectPath target = workerTarget(i);
            // Seconds become milliseconds, the unit of vesk_mono_ms(). An interval of 0 means no
            // polling, and the instance gets no job.
            uint64_t interval = u16("WorkerPollInterval") * 1000;
            if (interval == 0)
                continue;
            // The stagger delays only the first call. With interval 60 and stagger 5, calls fall
            // due 5, 65 and 125 seconds after the start, so a run of 130 seconds makes three.
            jobs.push_back(Job{target, start + u16("WorkerPollIntervalStagger") * 1000, interval});
        }
    }
    const uint64_t end = start + static_cast<uint64_t>(seconds) * 1000;
    int failed = 0;
    for (;;) {
        uint64_t now = vesk_mono_ms();
        uint64_t next = end;
        for (Job &j : jobs) {
            // A job due exactly at the end, or later, is not run.
            if (j.due <= now && j.due < end) {
                OpResult r = invokeMethod(j.path, kWorkerMethod, CmpiArgs());
                _out.line(performWorkLine(j.path, r, false));
                failed += r.rc != CMPI_RC_OK;
                // Advanced from the due time and not from now, so the rhythm does not drift with
                // the length of the calls. A job that fell behind runs once per pass until it has
                // caught up.
                j.due += j.interval;
            }
            next = std::min(next, j.due);
        }
        // Read again because the calls above may have taken long; the earlier value would make the
        // wait too long.
        now = vesk_mono_ms();
        if (now >= end)
            break;
        // Zero when a job is already due, so the next pass follows at once. Longer waits are cut
        // to 1000 ms below and then worked out anew: a job 2500 ms away takes waits of about 1000,
        // 1000 and 500 ms.
        uint64_t wait = std::min(next, end) > now ? std::min(next, end) - now : 0;
        // The clock runs VESK_TIME_SCALE times faster; sleep in real time.
        vesk_usleep(static_cast<unsigned long>(std::min<uint64_t>(wait, 1000) * 1000));
    }
    return failed;
}

// Addresses the provider by name, not by route. An empty class name stands for CIM_Indication in
// the query, the path and the class argument alike.
OpResult Broker::subscribe(const std::string &name, const std::string &className, bool on)
{
    Provider *p = find(name);
    if (!p)
        return failure(CMPI_RC_ERR_NOT_FOUND, "no provider " + name);
    OpResult missingMI;
    auto *m = static_cast<CMPIIndicationMI *>(mi(p, kIndication, &missingMI));
    if (!m)
        return missingMI;
    const std::string query = "SELECT * FROM " + (className.empty() ? std::string("CIM_Indication") : className);
    return callProvider(p, "root/orvq", [&](CMPIContext *ctx, CMPIResult *, OpResult *) {
        CMPISelectExp *filter = newSelectExp(query);
        CMPIObjectPath *op = newObjectPath(CmpiObjectPath("root/orvq", className.empty() ? "CIM_Indication" : className));
        const char *cls = className.empty() ? "CIM_Indication" : className.c_str();
        CMPIStatus st;
        // Switching on goes authorize, activate, enable, and stops at the first refusal, so
        // indications are not enabled for a filter the provider rejected. Switching off
        // deactivates the filter before disabling indications.
        if (on) {
            st = m->ft->authorizeFilter(m, ctx, filter, cls, op, "cimbroker");
            if (st.rc != CMPI_RC_OK)
                return st;
            // The last argument is CMPI's first-activation flag. It is set on each call, as no
            // count of active filters is kept here.
            st = m->ft->activateFilter(m, ctx, filter, cls, op, 1);
            if (st.rc != CMPI_RC_OK)
                return st;
            return m->ft->enableIndications(m, ctx);
        }
        st = m->ft->deActivateFilter(m, ctx, filter, cls, op, 1);
        if (st.rc != CMPI_RC_OK)
            return st;
        return m->ft->disableIndications(m, ctx);
    });
}

// Asks each interface that has been made to clean up, and reports each answer. A failure does not
// stop the loop, so the remaining kinds still get their turn, and the last failure is what the
// caller sees.
OpResult Broker::cleanup(const std::string &name, bool terminating)
{
    Provider *p = find(name);
    if (!p)
        return failure(CMPI_RC_ERR_NOT_FOUND, "no provider " + name);
    // Copied under the lock and used without it, because provider code runs in the loop below.
    void *mis[4];
    {
        std::lock_guard<std::mutex> g(_mutex);
        for (int k = 0; k < 4; ++k)
            mis[k] = p->mi[k];
    }
    OpResult all;
    for (int k = 0; k < 4; ++k) {
        if (!mis[k])
            continue;
        OpResult r = callProvider(p, "root/orvq", [&](CMPIContext *ctx, CMPIResult *, OpResult *) {
            // The stored pointer has no type, so each kind is cast to its own struct before its
            // function table can be read.
            switch (k) {
            case kInstance: { auto *m = static_cast<CMPIInstanceMI *>(mis[k]); return m->ft->cleanup(m, ctx, terminating); }
            case kAssociation: { auto *m = static_cast<CMPIAssociationMI *>(mis[k]); return m->ft->cleanup(m, ctx, terminating); }
            case kMethod: { auto *m = static_cast<CMPIMethodMI *>(mis[k]); return m->ft->cleanup(m, ctx, terminating); }
            default: { auto *m = static_cast<CMPIIndicationMI *>(mis[k]); return m->ft->cleanup(m, ctx, terminating); }
            }
        });
        Json j = Json::object();
        j["event"] = "cleanup";
        j["provider"] = name;
        j["kind"] = kKindNames[k];
        j["rc"] = static_cast<int>(r.rc);
        _out.line(j);
        // An interface that agreed to be unloaded is not used again; one that
        // refused stays.
        if (r.rc == CMPI_RC_OK) {
            // Clearing the entry makes the next mi() call the factory again for a new interface.
            std::lock_guard<std::mutex> g(_mutex);
            p->mi[k] = nullptr;
        } else if (r.rc != CMPI_RC_DO_NOT_UNLOAD && r.rc != CMPI_RC_NEVER_UNLOAD) {
            // The two "do not unload" codes are regular answers, not errors: the interface stays
            // in use and the overall result remains a success.
            all = r;
        }
    }
    return all;
}

} // namespace cimbroker
