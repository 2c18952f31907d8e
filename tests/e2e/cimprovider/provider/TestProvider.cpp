#include "TestProvider.h"

#include "MPMRASMIF.h"

#include <cstdio>

using namespace CmpiCpp;

namespace VRQ {

#ifdef VRQTEST_ROLE_B
const std::string VRQTestProvider::providerName = "VRQTestB";
#else
const std::string VRQTestProvider::providerName = "VRQTestA";
#endif
const std::string VRQTestProvider::providerNameSpace = "root/orvq";

namespace {

CmpiBroker broker()
{
    return CmpiBroker(VRQUtil::getBroker());
}

CmpiObjectPath makePath(const std::string &nameSpace, const std::string &cls)
{
    CmpiObjectPath p = makeCmpiObjectPath(broker(), nameSpace, cls);
    p.setHost(VRQUtil::getHostName());
    return p;
}

// Base of the handlers here: class name, namespace and a logger of their own.
class Handler : public CmpiManagedInstance {
public:
    Handler(Logger &log, const std::string &nameSpace, const std::string &cls) : _nameSpace(nameSpace), _cls(cls)
    {
        _log = log;
        _log.appendLogSource(":" + cls);
    }
    CmpiName getClassName() override { return _cls; }

protected:
    // The path of a handler keyed by "InstanceID" alone.
    CmpiObjectPath instancePath(const char *id)
    {
        CmpiObjectPath p = makePath(_nameSpace, _cls);
        p.addKey("InstanceID", id);
        return p;
    }

    std::string _nameSpace;
    std::string _cls;
    Logger _log;
};

class TestElement : public Handler {
public:
    TestElement(Logger &log, const std::string &ns, unsigned index) : Handler(log, ns, "VRQTEST_Element"), _index(index)
    {
    }
    CmpiObjectPath getPath() override
    {
        CmpiObjectPath p = makePath(_nameSpace, _cls);
        p.addKey("CreationClassName", _cls);
        p.addKey("Id", "E" + std::to_string(_index));
        return p;
    }
    CmpiInstance getInstance() override
    {
        CmpiInstance i = makeCmpiInstance(broker(), getPath());
        i.addProperty("ElementName", "Test element " + std::to_string(_index));
        i.addProperty("Index", CMPIUint32(_index));
        return i;
    }

private:
    unsigned _index;
};

// An association end: an object of the collection (asked for its path on
// every call) or a path kept from construction.
struct End {
    std::string role;
    CmpiManagedInstance *object = nullptr;
    CmpiObjectPath path;
    CmpiObjectPath current() const { return object ? object->getPath() : path; }
};

class TestPair : public CmpiManagedInstanceAssociation {
public:
    TestPair(Logger &log, const std::string &ns, const std::string &cls, End a, End b)
        : _nameSpace(ns), _cls(cls), _a(std::move(a)), _b(std::move(b))
    {
        _log = log;
        _log.appendLogSource(":" + cls);
    }
    CmpiName getClassName() override { return _cls; }
    CmpiObjectPath getPath() override
    {
        CmpiObjectPath p = makePath(_nameSpace, _cls);
        p.addKey(_a.role, _a.current());
        p.addKey(_b.role, _b.current());
        return p;
    }
    CmpiInstance getInstance() override { return makeCmpiInstance(broker(), getPath()); }
    CmpiObjectPath getAssociatedPath(const CmpiObjectPath &path) override
    {
        CmpiObjectPath a = _a.current(), b = _b.current();
        if (path == a)
            return b;
        if (path == b)
            return a;
        return makeCmpiObjectPath(broker());
    }

private:
    std::string _nameSpace, _cls;
    Logger _log;
    End _a, _b;
};

class TestGroup : public CmpiManagedInstanceMultiAssociation {
public:
    TestGroup(Logger &log, const std::string &ns, std::vector<End> ends) : _nameSpace(ns), _ends(std::move(ends))
    {
        _log = log;
        _log.appendLogSource(":VRQTEST_ElementGroup");
    }
    CmpiName getClassName() override { return "VRQTEST_ElementGroup"; }
    CmpiObjectPath getPath() override
    {
        CmpiObjectPath p = makePath(_nameSpace, "VRQTEST_ElementGroup");
        for (const auto &e : _ends)
            p.addKey(e.role, e.current());
        return p;
    }
    CmpiInstance getInstance() override
    {
        CmpiInstance i = makeCmpiInstance(broker(), getPath());
        i.addProperty("MemberCount", CMPIUint16(static_cast<CMPIUint16>(_ends.size())));
        return i;
    }
    std::vector<CmpiObjectPath> getAssociatedPaths(const CmpiObjectPath &path) override
    {
        std::vector<CmpiObjectPath> others;
        bool found = false;
        for (const auto &e : _ends) {
            CmpiObjectPath p = e.current();
            if (!found && p == path)
                found = true;
            else
                others.push_back(p);
        }
        return found ? others : std::vector<CmpiObjectPath>();
    }

private:
    std::string _nameSpace;
    Logger _log;
    std::vector<End> _ends;
};

// One instance carrying a property of every CIM type the providers use,
// with two methods taking typed arguments.
class TestTyped : public Handler {
public:
    TestTyped(Logger &log, const std::string &ns, CmpiManagedInstance *ref) : Handler(log, ns, "VRQTEST_Typed"), _ref(ref)
    {
    }
    CmpiObjectPath getPath() override { return instancePath("T1"); }
    CmpiInstance getInstance() override
    {
        CmpiInstance i = makeCmpiInstance(broker(), getPath());
        i.addProperty("U8", CMPIUint8(200));
        i.addProperty("U16", CMPIUint16(65535));
        i.addProperty("U32", CMPIUint32(4000000000u));
        i.addProperty("U64", CMPIUint64(18000000000000000000ull));
        i.addProperty("S32", -5);
        i.addProperty("R32", 1.5f);
        i.addProperty("Flag", true);
        i.addProperty("Text", "quote \" and backslash \\");
        i.addProperty("When", makeCmpiDateTime(broker(), time_t(1700000000)));
        i.addProperty("Interval", makeCmpiDateTime(broker(), CMPIUint64(90061000000ull), true));
        i.addProperty("Ref", _ref->getPath());
        CmpiArray u16 = makeCmpiArray(broker(), 2, CMPI_uint16);
        u16.setElementAt(0, CMPIUint16(2));
        u16.setElementAt(1, CMPIUint16(3));
        i.addProperty("U16A", u16);
        CmpiArray s = makeCmpiArray(broker(), 3, CMPI_string);
        s.setElementAt(0, "a");
        s.setElementAt(2, "c"); // element 1 stays null
        i.addProperty("StrA", s);
        CmpiArray b = makeCmpiArray(broker(), 2, CMPI_boolean);
        b.setElementAt(0, true);
        b.setElementAt(1, false);
        i.addProperty("BoolA", b);
        return i;
    }
    void invokeMethod(const CmpiName &name, const CmpiArgs &args, CmpiMethodResult &result) override
    {
        if (name == "Echo") {
            for (const auto &a : args.getArgs())
                result.addOutArg(a.first, a.second);
            result.deliver(CMPIUint32(args.getArgCount()));
            return;
        }
        if (name == "Add") {
            CMPIUint32 x = arg<CMPIUint32>(args, "X");
            CMPIUint16 y = arg<CMPIUint16>(args, "Y");
            result.deliver(CmpiData(CMPIUint64(x) + y));
            return;
        }
        CmpiManagedInstance::invokeMethod(name, args, result);
    }

private:
    // Argument NAME as a T; a missing or mistyped one is an invalid parameter.
    template <class T>
    T arg(const CmpiArgs &args, const char *name)
    {
        try {
            return args.getArg(name);
        } catch (const CmpiStatus &s) {
            _log.error("Error fetching %s arg: %s", name, s.str().c_str());
            throw CmpiStatus(CMPI_RC_ERR_INVALID_PARAMETER, name);
        }
    }

    CmpiManagedInstance *_ref;
};

} // namespace

class TestCollection : public Handler {
public:
    TestCollection(Logger &log, const std::string &ns) : Handler(log, ns, "VRQTEST_Collection") {}
    CmpiObjectPath getPath() override { return instancePath("C1"); }
    CmpiInstance getInstance() override
    {
        CmpiInstance i = makeCmpiInstance(broker(), getPath());
        CmpiArray os = makeCmpiArray(broker(), 1, CMPI_uint16);
        os.setElementAt(0, status);
        i.addProperty("OperationalStatus", os);
        i.addProperty("WorkCount", CMPIUint32(workCount));
        return i;
    }
    CMPIUint16 status = 2;
    CMPIUint32 workCount = 0;
};

// Writable: "Included" (boolean, kept in the data store) and "Label".
class TestSetting : public Handler {
public:
    TestSetting(Logger &log, const std::string &ns, DataStore *store) : Handler(log, ns, "VRQTEST_Setting"), _store(store)
    {
        std::string key = getPath().str();
        if (_store && _store->exists(key))
            included = _store->fetchBool(key);
    }
    CmpiObjectPath getPath() override { return instancePath("S1"); }
    CmpiInstance getInstance() override
    {
        CmpiInstance i = makeCmpiInstance(broker(), getPath());
        i.addProperty("Included", included);
        i.addProperty("Label", label);
        return i;
    }
    void modify(const CmpiInstance &inst)
    {
        bool newIncluded = included;
        std::string newLabel = label;
        if (inst.hasProperty("Included"))
            newIncluded = inst.getProperty("Included").getBoolean();
        if (inst.hasProperty("Label"))
            newLabel = static_cast<std::string>(inst.getProperty("Label"));
        if (_store && newIncluded != included && !_store->storeBool(getPath().str(), newIncluded))
            throw CmpiStatus(CMPI_RC_ERR_FAILED, "cannot store Included");
        included = newIncluded;
        label = newLabel;
    }
    bool included = true;
    std::string label = "initial";

private:
    DataStore *_store;
};

class TestComputerSystem : public Handler {
public:
    TestComputerSystem(Logger &log, const std::string &ns) : Handler(log, ns, ScopedCentralClassName)
    {
        pthread_mutex_init(&_statusMutex, nullptr);
    }
    ~TestComputerSystem() override { pthread_mutex_destroy(&_statusMutex); }
    CmpiObjectPath getPath() override { return VRQUtil::getComputerSystemPath(); }
    CmpiInstance getInstance() override
    {
        CmpiInstance i = makeCmpiInstance(broker(), getPath());
        AutoMutex lock(_statusMutex);
        CmpiArray names = makeCmpiArray(broker(), static_cast<CMPICount>(_posted.size()), CMPI_string);
        CmpiArray values = makeCmpiArray(broker(), static_cast<CMPICount>(_posted.size() + 1), CMPI_uint16);
        operationalStatus worst = statusOK;
        CMPICount k = 0;
        for (const auto &p : _posted) {
            names.setElementAt(k, p.first);
            values.setElementAt(k + 1, p.second);
            worst = updateWorst(worst, opstatusFromUint16(p.second));
            k++;
        }
        values.setElementAt(0, CMPIUint16(worst));
        i.addProperty("PostedClassNames", names);
        i.addProperty("OperationalStatus", values);
        i.addProperty("HealthState", VRQUtil::opstatusToHealthState(worst));
        return i;
    }
    void post(const std::string &cls, CMPIUint16 status)
    {
        AutoMutex lock(_statusMutex);
        _posted[cls] = status;
    }

private:
    pthread_mutex_t _statusMutex;
    std::map<std::string, CMPIUint16> _posted;
};

VRQTestProvider::VRQTestProvider(const CmpiBroker &broker, Logger &log)
    : _log(), _managedCollection(log)
{
    VRQUtil::setBroker(broker);
    _log = log;
    pthread_mutex_init(&_clientRequestMutex, nullptr);
    _heartBeatIndicationEnabled = VRQUtil::HeartBeatIndicationsEnabled();
    _log.info("cxtor()");
    VRQPhysloc::init(255);
    if (VRQSettings::getBool("TestFailConstruction", false))
        throw CmpiStatus(CMPI_RC_ERR_FAILED, "construction refused by setting");
    _buildTree();
}

VRQTestProvider::~VRQTestProvider()
{
    _log.info("dxtor() unloading provider");
    VRQPhysloc::close(255);
    pthread_mutex_destroy(&_clientRequestMutex);
}

void VRQTestProvider::_buildTree()
{
    const std::string &ns = providerNameSpace;
#ifdef VRQTEST_ROLE_B
    _system = new TestComputerSystem(_log, ns);
    _managedCollection.createInstance(_system);
#else
    _store.reset(makeDataStore(providerName));
    long count = VRQSettings::getLong("TestElementCount", 3);
    if (count < 1 || count > 1000000)
        count = 3;
    std::vector<CmpiManagedInstance *> elements;
    for (long i = 1; i <= count; i++) {
        elements.push_back(new TestElement(_log, ns, static_cast<unsigned>(i)));
        _managedCollection.createInstance(elements.back());
    }
    for (size_t i = 0; i + 1 < elements.size() && i < 2; i++) {
        End a{"Antecedent", elements[i], CmpiObjectPath()};
        End b{"Dependent", elements[i + 1], CmpiObjectPath()};
        _managedCollection.createInstance(new TestPair(_log, ns, "VRQTEST_ElementPair", a, b));
    }
    _collection = new TestCollection(_log, ns);
    _managedCollection.createInstance(_collection);
    // The host system is served by another provider: kept as a path.
    End host{"Antecedent", nullptr, VRQUtil::getComputerSystemPath()};
    End hosted{"Dependent", elements[0], CmpiObjectPath()};
    _managedCollection.createInstance(new TestPair(_log, ns, "VRQTEST_HostedElement", host, hosted));
    std::vector<End> group = {{"Collection", _collection, CmpiObjectPath()},
                              {"Member", elements[0], CmpiObjectPath()},
                              {"System", nullptr, VRQUtil::getComputerSystemPath()}};
    _managedCollection.createInstance(new TestGroup(_log, ns, group));
    _managedCollection.createInstance(new TestTyped(_log, ns, elements[0]));
    _setting = new TestSetting(_log, ns, _store.get());
    _managedCollection.createInstance(_setting);
#endif
}

void VRQTestProvider::enumInstanceNames(const CmpiContext &context, const CmpiObjectPath &path,
                                        CmpiObjectPathResult &result)
{
    AutoMutex lock(_clientRequestMutex);
    _managedCollection.enumInstanceNames(result, context, path);
}

void VRQTestProvider::enumInstances(const CmpiContext &context, const CmpiObjectPath &path, const char **properties,
                                    CmpiInstanceResult &result)
{
    AutoMutex lock(_clientRequestMutex);
    _managedCollection.enumInstances(result, context, path, properties);
}

void VRQTestProvider::getInstance(const CmpiContext &context, const CmpiObjectPath &path, const char **properties,
                                  CmpiInstanceResult &result)
{
    AutoMutex lock(_clientRequestMutex);
    if (!_managedCollection.getInstance(result, context, path, properties))
        throw CmpiStatus(CMPI_RC_ERR_NOT_FOUND);
}

void VRQTestProvider::modifyInstance(const CmpiContext &, const CmpiObjectPath &path, const CmpiInstance &instance,
                                     const char **)
{
    AutoMutex lock(_clientRequestMutex);
    if (!_setting || !(_setting->getPath() == path))
        throw CmpiStatus(CMPI_RC_ERR_NOT_FOUND);
    _setting->modify(instance);
    _log.info("modifyInstance %s: Included %d Label %s", path.str().c_str(), _setting->included ? 1 : 0,
              _setting->label.c_str());
}

void VRQTestProvider::associators(const CmpiContext &context, const CmpiObjectPath &path, const CmpiName &assocClass,
                                  const CmpiName &resultClass, const CmpiName &role, const CmpiName &resultRole,
                                  const char **properties, CmpiInstanceResult &result)
{
    AutoMutex lock(_clientRequestMutex);
    _managedCollection.associators(result, context, path, assocClass, resultClass, role, resultRole, properties);
}

void VRQTestProvider::associatorNames(const CmpiContext &context, const CmpiObjectPath &path,
                                      const CmpiName &assocClass, const CmpiName &resultClass, const CmpiName &role,
                                      const CmpiName &resultRole, CmpiObjectPathResult &result)
{
    AutoMutex lock(_clientRequestMutex);
    _managedCollection.associatorNames(result, context, path, assocClass, resultClass, role, resultRole);
}

void VRQTestProvider::references(const CmpiContext &context, const CmpiObjectPath &path, const CmpiName &resultClass,
                                 const CmpiName &role, const char **properties, CmpiInstanceResult &result)
{
    AutoMutex lock(_clientRequestMutex);
    _managedCollection.references(result, context, path, resultClass, role, properties);
}

void VRQTestProvider::referenceNames(const CmpiContext &context, const CmpiObjectPath &path,
                                     const CmpiName &resultClass, const CmpiName &role, CmpiObjectPathResult &result)
{
    AutoMutex lock(_clientRequestMutex);
    _managedCollection.referenceNames(result, context, path, resultClass, role);
}

void VRQTestProvider::invokeMethod(const CmpiContext &context, const CmpiObjectPath &path, const CmpiName &methodName,
                                   const CmpiArgs &in, CmpiMethodResult &result)
{
    if (methodName == WorkerMethodName) {
        result.deliver(_backgroundWorker(context));
        return;
    }
#ifdef VRQTEST_ROLE_B
    if (methodName == "PostStatus") {
        result.deliver(_postStatus(in));
        return;
    }
#else
    if (methodName == "SendTestIndication") {
        result.deliver(_sendTestIndication(context, in));
        return;
    }
    if (methodName == "SetStatus") {
        CMPIUint16 status;
        try {
            status = in.getArg("Status");
        } catch (const CmpiStatus &) {
            throw CmpiStatus(CMPI_RC_ERR_INVALID_PARAMETER, "Status");
        }
        AutoMutex lock(_clientRequestMutex);
        _collection->status = status;
        result.deliver(CMPIUint32(0));
        return;
    }
#endif
    AutoMutex lock(_clientRequestMutex);
    CmpiManagedInstance *object = _managedCollection.getManagedInstance(path);
    if (!object)
        throw CmpiStatus(CMPI_RC_ERR_NOT_FOUND);
    object->invokeMethod(methodName, in, result);
}

void VRQTestProvider::activateFilter(const CmpiContext &context, const char *select, const CmpiName &,
                                     const CmpiObjectPath &path, bool)
{
    AutoMutex lock(_clientRequestMutex);
    _filterContext = context;
    _filterSelect = select ? select : "";
    _filterPath = path;
    _readyToSendIndications = true;
}

CMPIUint32 VRQTestProvider::_backgroundWorker(const CmpiContext &context)
{
    _log.info("::_backgroundWorker");
#ifndef VRQTEST_ROLE_B
    // The status is posted while this provider still holds its own lock.
    AutoMutex lock(_clientRequestMutex);
    _collection->workCount++;
    VRQUtil::postStatus(_log, context, _collection->getInstance());
    if (_readyToSendIndications && _heartBeatIndicationEnabled) {
        _log.info("heartbeat for filter %s on %s in %s", _filterSelect.c_str(), _filterPath.str().c_str(),
                  _filterContext.getEntryString("CMPIInitNameSpace").c_str());
        _sendEvent(_filterContext.valid() ? _filterContext : context, 3);
    }
#else
    (void)context;
#endif
    return 0;
}

CMPIUint32 VRQTestProvider::_postStatus(const CmpiArgs &in)
{
    std::string cls;
    CMPIUint16 status;
    try {
        cls = static_cast<std::string>(in.getArg("ClassName"));
    } catch (const CmpiStatus &s) {
        _log.error("Error fetching ClassName arg: %s", s.str().c_str());
        throw CmpiStatus(CMPI_RC_ERR_INVALID_PARAMETER, "ClassName");
    }
    try {
        status = in.getArg("Status");
    } catch (const CmpiStatus &s) {
        _log.error("Error fetching Status arg: %s", s.str().c_str());
        throw CmpiStatus(CMPI_RC_ERR_INVALID_PARAMETER, "Status");
    }
    _log.info("Received status update from %s -> %d", cls.c_str(), status);
    if (_system)
        _system->post(cls, status);
    return 0;
}

// Event 1 and 2 are mirrored as trap 11003 (flags 8 and 12); others have no trap.
CMPIUint32 VRQTestProvider::_sendTestIndication(const CmpiContext &context, const CmpiArgs &in)
{
    CMPIUint32 eventID;
    try {
        eventID = in.getArg("EventID");
    } catch (const CmpiStatus &) {
        throw CmpiStatus(CMPI_RC_ERR_INVALID_PARAMETER, "EventID");
    }
    if (!_readyToSendIndications) {
        _log.info("indications not enabled; event %u not sent", eventID);
        return 1;
    }
    return _sendEvent(context, eventID);
}

CMPIUint32 VRQTestProvider::_sendEvent(const CmpiContext &context, CMPIUint32 eventID)
{
    static const std::string cls = "VRQTEST_Indication";
    Logger log(_log);
    log.appendLogSource(":" + cls);
    IndicationDB db(log, cls);
    IndDBRec rec;
    if (db.getRecord(static_cast<int>(eventID), rec) != IndicationDBStatusOK) {
        log.info("No DB record for EventID: %d", static_cast<int>(eventID));
        return 2;
    }
    OrvaAlertIndication alert(log, cls, providerNameSpace, rec.getSeverity());
    alert.setDescription(rec.getDescription());
    alert.setEventID(rec.getWBEMEventID());
    alert.setAlertType(rec.getAlertType());
    alert.setProviderName(rec.getWBEMProviderName());
    alert.setRecommendedActions(rec.getRecommendedActions());
    alert.setSystemCreationClassName(ScopedCentralClassName);
    alert.setSummary(rec.getSummary());
    alert.setEventCategory(rec.getEventCategory());
    alert.setProbableCause(rec.getProbableCause());
    alert.setProbableCauseDescription(rec.getProbableCauseDescription());
    alert.setNetworkIPAddress(context);
    CmpiInstance inst = alert.getInstance();
    CmpiArray oids = makeCmpiArray(CmpiBroker(VRQUtil::getBroker()), 4, CMPI_string);
    if (eventID == 1 || eventID == 2) {
        const unsigned trap = 11003;
        const int flags = eventID == 1 ? 8 : 12;
        std::string host = VRQUtil::getHostName();
        inst.addProperty("TrapID", static_cast<int>(trap));
        inst.addProperty("ztkHoTrapFlags", flags);
        inst.addProperty("sysName", host);
        std::vector<varbind> bindings(3);
        makeIntegerVarbind(bindings[0], {1, 3, 6, 1, 4, 1, 232, 11, 2, 11, 1}, flags);
        makeStringVarbind(bindings[1], {1, 3, 6, 1, 2, 1, 1, 5}, host);
        makeStringVarbind(bindings[2], {1, 3, 6, 1, 4, 1, 232, 11, 2, 8, 1, 0}, "Orva Test Trap");
        oids.setElementAt(0, "1.3.6.1.4.1.232.0." + std::to_string(trap));
        oids.setElementAt(1, "");
        oids.setElementAt(2, "");
        oids.setElementAt(3, "1.3.6.1.4.1.232.11.2.8.1.0");
        inst.addProperty("IndicationOIDs", oids);
        MPMRASMIF mif(log);
        log.info("calling sentSnmpTrapPassThrough pass the trap %d to Kelm", trap);
        if (mif.sentSnmpTrapPassThrough(trap, bindings) == 0)
            log.info("Sent snmp trap to Kelm %d", trap);
        else
            log.info("Failed sending snmp trap to Kelm %d", trap);
    } else {
        oids.setElementAt(0, "-1");
        inst.addProperty("IndicationOIDs", oids);
    }
    try {
        CmpiMBService mb(VRQUtil::getBroker(), log);
        mb.deliverIndication(context, providerNameSpace, inst);
    } catch (const CmpiStatus &s) {
        log.error("indication send failure: %s", s.str().c_str());
        return 3;
    }
    return 0;
}

} // namespace VRQ
