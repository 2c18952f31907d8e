/*
 * Builds a tree of managed instances in the constructor and answers CIM requests from it, in one
 * of two roles picked at compile time by VRQTEST_ROLE_B. In role A, each worker call raises a
 * counter on the collection instance and hands that instance to VRQUtil::postStatus. In role B,
 * PostStatus calls are folded into the computer system instance, which reports the worst status
 * posted. Test indications take their content from a database record, are sent as a trap, and are
 * then delivered. The role A state is guarded by _clientRequestMutex, while the posted statuses
 * have a mutex of their own.
 */
#include "TestProvider.h"

#include "AlertTrap.h"
#include "AssociationHandler.h"
#include "MethodArgs.h"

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

// A path of a class keyed by "InstanceID" alone.
CmpiObjectPath withInstanceID(CmpiObjectPath path, const char *id)
{
    path.addKey("InstanceID", id);
    return path;
}

class VRQTEST_Element : public ElementHandler {
public:
    static const std::string _name;
    // The index appears in the key, the name and the Index property, so it must be unique within
    // the collection: index 2 gives Id "E2" and ElementName "Test element 2".
    VRQTEST_Element(Logger &log, const std::string &nameSpace, unsigned index)
        : ElementHandler(log, nameSpace, _name), _index(index)
    {
    }
    CmpiObjectPath getPath() override
    {
        CmpiObjectPath p = makePath();
        p.addKey("CreationClassName", _name);
        p.addKey("Id", "E" + std::to_string(_index));
        return p;
    }
    CmpiInstance getInstance() override
    {
        CmpiInstance i = makeInstance();
        i.addProperty("ElementName", "Test element " + std::to_string(_index));
        i.addProperty("Index", CMPIUint32(_index));
        return i;
    }

private:
    unsigned _index;
};
const std::string VRQTEST_Element::_name = "VRQTEST_Element";

// Both ends are managed instances of this provider, passed as pointers, so the two elements must
// exist before the pair is built.
class VRQTEST_ElementPair : public TwoEndedAssociation {
public:
    static const std::string _name;
    VRQTEST_ElementPair(Logger &log, const std::string &nameSpace, CmpiManagedInstance *antecedent,
                        CmpiManagedInstance *dependent)
        : TwoEndedAssociation(log, nameSpace, _name, {"Antecedent", antecedent}, {"Dependent", dependent})
    {
    }
};
const std::string VRQTEST_ElementPair::_name = "VRQTEST_ElementPair";

// The host system is served by another provider: kept as a path.
class VRQTEST_HostedElement : public TwoEndedAssociation {
public:
    static const std::string _name;
    VRQTEST_HostedElement(Logger &log, const std::string &nameSpace, const CmpiObjectPath &computerSystemPath,
                          CmpiManagedInstance *element)
        : TwoEndedAssociation(log, nameSpace, _name, {"Antecedent", computerSystemPath}, {"Dependent", element})
    {
    }
};
const std::string VRQTEST_HostedElement::_name = "VRQTEST_HostedElement";

class VRQTEST_ElementGroup : public ThreeEndedAssociation {
public:
    static const std::string _name;
    VRQTEST_ElementGroup(Logger &log, const std::string &nameSpace, CmpiManagedInstance *collection,
                         CmpiManagedInstance *member, const CmpiObjectPath &computerSystemPath)
        : ThreeEndedAssociation(log, nameSpace, _name, {"Collection", collection}, {"Member", member},
                                {"System", computerSystemPath})
    {
    }

protected:
    // The value is the fixed number 3, not a count of the ends or of the elements, and stays 3
    // whatever TestElementCount says.
    void addExtraProperties(CmpiInstance &instance) override { instance.addProperty("MemberCount", CMPIUint16(3)); }
};
const std::string VRQTEST_ElementGroup::_name = "VRQTEST_ElementGroup";

// One instance carrying a property of every CIM type the providers use,
// with two methods taking typed arguments.
class VRQTEST_Typed : public ElementHandler {
public:
    static const std::string _name;
    VRQTEST_Typed(Logger &log, const std::string &nameSpace, CmpiManagedInstance *ref)
        : ElementHandler(log, nameSpace, _name), _ref(ref)
    {
    }
    CmpiObjectPath getPath() override { return withInstanceID(makePath(), "T1"); }
    CmpiInstance getInstance() override
    {
        CmpiInstance i = makeInstance();
        // The unsigned values lie above the range of the signed type of the same width, so a
        // signed conversion on the way would change them: 200 is over 127, 65535 over 32767, and
        // 4000000000 over 2147483647. The uint64 value likewise exceeds the signed 64-bit maximum.
        i.addProperty("U8", CMPIUint8(200));
        i.addProperty("U16", CMPIUint16(65535));
        i.addProperty("U32", CMPIUint32(4000000000u));
        i.addProperty("U64", CMPIUint64(18000000000000000000ull));
        i.addProperty("S32", -5);
        i.addProperty("R32", 1.5f);
        i.addProperty("Flag", true);
        i.addProperty("Text", "quote \" and backslash \\");
        i.addProperty("When", makeCmpiDateTime(handlerBroker(), time_t(1700000000)));
        // The last argument makes this an interval instead of a point in time. The count is in
        // microseconds: 90061000000 is 90061 seconds, or 86400 + 3600 + 60 + 1, which is one day,
        // one hour, one minute and one second. Each field thus holds a nonzero digit.
        i.addProperty("Interval", makeCmpiDateTime(handlerBroker(), CMPIUint64(90061000000ull), true));
        i.addProperty("Ref", _ref->getPath());
        CmpiArray u16 = makeCmpiArray(handlerBroker(), 2, CMPI_uint16);
        u16.setElementAt(0, CMPIUint16(2));
        u16.setElementAt(1, CMPIUint16(3));
        i.addProperty("U16A", u16);
        CmpiArray s = makeCmpiArray(handlerBroker(), 3, CMPI_string);
        s.setElementAt(0, "a");
        s.setElementAt(2, "c"); // element 1 stays null
        i.addProperty("StrA", s);
        CmpiArray b = makeCmpiArray(handlerBroker(), 2, CMPI_boolean);
        b.setElementAt(0, true);
        b.setElementAt(1, false);
        i.addProperty("BoolA", b);
        return i;
    }
    void invokeMethod(const CmpiName &name, const CmpiArgs &args, CmpiMethodResult &result) override
    {
        // Echo hands each input argument back as an output argument under the same name, then
        // returns how many there were. A call with no arguments returns 0.
        if (name == "Echo") {
            for (const auto &a : args.getArgs())
                result.addOutArg(a.first, a.second);
            result.deliver(CMPIUint32(args.getArgCount()));
            return;
        }
        if (name == "Add") {
            CMPIUint32 x = requiredArg<CMPIUint32>(_log, args, "X");
            CMPIUint16 y = requiredArg<CMPIUint16>(_log, args, "Y");
            // X is widened to 64 bits before the addition, so the sum can't wrap: 4294967295 + 1
            // gives 4294967296, where a 32-bit sum would give 0.
            result.deliver(CmpiData(CMPIUint64(x) + y));
            return;
        }
        // Any name other than Echo and Add is left to the base class to answer.
        CmpiManagedInstance::invokeMethod(name, args, result);
    }

private:
    // Read again for each getInstance call to fill "Ref", so the element must live as long as this
    // object. It is not deleted here.
    CmpiManagedInstance *_ref;
};
const std::string VRQTEST_Typed::_name = "VRQTEST_Typed";

} // namespace

class VRQTEST_Collection : public ElementHandler {
public:
    static const std::string _name;
    VRQTEST_Collection(Logger &log, const std::string &nameSpace) : ElementHandler(log, nameSpace, _name) {}
    CmpiObjectPath getPath() override { return withInstanceID(makePath(), "C1"); }
    CmpiInstance getInstance() override
    {
        CmpiInstance i = makeInstance();
        CmpiArray os = makeCmpiArray(handlerBroker(), 1, CMPI_uint16);
        // Reads the current status on every call, so a SetStatus shows up in the next instance
        // built, including the one the worker posts.
        os.setElementAt(0, status);
        i.addProperty("OperationalStatus", os);
        i.addProperty("WorkCount", CMPIUint32(workCount));
        return i;
    }
    // Written by SetStatus and read by getInstance, both under the provider's _clientRequestMutex
    // in the code here. The class has no lock of its own.
    CMPIUint16 status = 2;
    // Number of worker calls since this object was built. It is not stored, so it begins at 0 in a
    // new process.
    CMPIUint32 workCount = 0;
};
const std::string VRQTEST_Collection::_name = "VRQTEST_Collection";

// Writable: "Included" (boolean, kept in the data store) and "Label".
class VRQTEST_Setting : public ElementHandler {
public:
    static const std::string _name;
    VRQTEST_Setting(Logger &log, const std::string &nameSpace, DataStore *store)
        : ElementHandler(log, nameSpace, _name), _store(store)
    {
        // The text of the object path is the storage key, and modify must write under the same
        // text. The virtual getPath called here resolves to this class's own version, since the
        // base part is already constructed. Without a store or a saved key, "included" keeps its
        // default of true.
        std::string key = getPath().str();
        if (_store && _store->exists(key))
            included = _store->fetchBool(key);
    }
    CmpiObjectPath getPath() override { return withInstanceID(makePath(), "S1"); }
    CmpiInstance getInstance() override
    {
        CmpiInstance i = makeInstance();
        i.addProperty("Included", included);
        i.addProperty("Label", label);
        return i;
    }
    void modify(const CmpiInstance &inst)
    {
        // Both new values are worked out in locals first and assigned only at the end. If a
        // conversion or the store fails with an exception, the object keeps its old flag and
        // label, even when only one of them was bad. A property absent from the instance keeps its
        // present value.
        bool newIncluded = included;
        std::string newLabel = label;
        if (inst.hasProperty("Included"))
            newIncluded = inst.getProperty("Included").getBoolean();
        if (inst.hasProperty("Label"))
            newLabel = static_cast<std::string>(inst.getProperty("Label"));
        // The store is written only when the flag really changes, so setting true over the default
        // true saves no key. The write comes before the assignment so that memory doesn't get
        // ahead of what is stored. Label is not saved and returns to "initial" in a new process.
        if (_store && newIncluded != included && !_store->storeBool(getPath().str(), newIncluded))
            throw CmpiStatus(CMPI_RC_ERR_FAILED, "cannot store Included");
        included = newIncluded;
        label = newLabel;
    }
    bool included = true;
    std::string label = "initial";

private:
    // Borrowed from the provider's _store. Null is allowed and means the flag lives in memory
    // only.
    DataStore *_store;
};
const std::string VRQTEST_Setting::_name = "VRQTEST_Setting";

// Keeps the latest status per class and derives its own state from them each time an instance is
// asked for.
class TestComputerSystem : public ElementHandler {
public:
    TestComputerSystem(Logger &log, const std::string &nameSpace)
        : ElementHandler(log, nameSpace, ScopedCentralClassName)
    {
        pthread_mutex_init(&_statusMutex, nullptr);
    }
    ~TestComputerSystem() override { pthread_mutex_destroy(&_statusMutex); }
    CmpiObjectPath getPath() override { return VRQUtil::getComputerSystemPath(); }
    CmpiInstance getInstance() override
    {
        CmpiInstance i = makeInstance();
        // Held over both size() calls and the loop. A post of a new class in between would make
        // the map larger than the arrays sized for it.
        AutoMutex lock(_statusMutex);
        CmpiArray names = makeCmpiArray(handlerBroker(), static_cast<CMPICount>(_posted.size()), CMPI_string);
        // One slot longer than the names: slot 0 is the worst status and slot k + 1 belongs to
        // name k. With a single class posted as 6, the names hold one entry and the values are the
        // worst status followed by 6. With nothing posted, the names are empty and the values hold
        // just statusOK.
        CmpiArray values = makeCmpiArray(handlerBroker(), static_cast<CMPICount>(_posted.size() + 1), CMPI_uint16);
        operationalStatus worst = statusOK;
        CMPICount k = 0;
        for (const auto &p : _posted) {
            names.setElementAt(k, p.first);
            values.setElementAt(k + 1, p.second);
            worst = updateWorst(worst, opstatusFromUint16(p.second));
            k++;
        }
        // Filled in last because the worst status is known only after the loop has seen every
        // entry.
        values.setElementAt(0, CMPIUint16(worst));
        i.addProperty("PostedClassNames", names);
        i.addProperty("OperationalStatus", values);
        i.addProperty("HealthState", VRQUtil::opstatusToHealthState(worst));
        return i;
    }
    void post(const std::string &cls, CMPIUint16 status)
    {
        AutoMutex lock(_statusMutex);
        // A repeated post from the same class replaces its entry, so a class can recover from a
        // bad status and the map grows only with new class names.
        _posted[cls] = status;
    }

private:
    // Guards _posted, because PostStatus reaches post() without taking the provider's
    // _clientRequestMutex.
    pthread_mutex_t _statusMutex;
    std::map<std::string, CMPIUint16> _posted;
};

VRQTestProvider::VRQTestProvider(const CmpiBroker &broker, Logger &log) : CollectionProvider(broker, log)
{
    _log.info("cxtor()");
    // Paired with VRQPhysloc::close in the destructor, which must be given the same number.
    VRQPhysloc::init(255);
    // Off by default. When set, the exception leaves the constructor before any instance is built.
    if (VRQSettings::getBool("TestFailConstruction", false))
        throw CmpiStatus(CMPI_RC_ERR_FAILED, "construction refused by setting");
    _buildTree();
}

VRQTestProvider::~VRQTestProvider()
{
    _log.info("dxtor() unloading provider");
    VRQPhysloc::close(255);
}

// Creation order matters: associations take pointers to their ends, so the elements and the
// collection must exist before the objects that refer to them.
void VRQTestProvider::_buildTree()
{
    const std::string &ns = providerNameSpace;
#ifdef VRQTEST_ROLE_B
    // The pointer is also kept in _system so that _postStatus can reach the object without looking
    // it up by path.
    _system = new TestComputerSystem(_log, ns);
    _managedCollection.createInstance(_system);
#else
    // Must come before the setting is built, since its constructor reads the saved flag from the
    // store at once.
    _store.reset(makeDataStore(providerName));
    long count = VRQSettings::getLong("TestElementCount", 3);
    // A count outside 1 to 1000000 falls back to 3, so 0 and 1000001 both give three elements. At
    // least one element is needed because elements[0] is used further down.
    if (count < 1 || count > 1000000)
        count = 3;
    std::vector<CmpiManagedInstance *> elements;
    for (long i = 1; i <= count; i++) {
        elements.push_back(new VRQTEST_Element(_log, ns, static_cast<unsigned>(i)));
        _managedCollection.createInstance(elements.back());
    }
    // Links neighbours, two pairs at the most: three elements give E1-E2 and E2-E3, two give one
    // pair, and a single element gives none.
    for (size_t i = 0; i + 1 < elements.size() && i < 2; i++)
        _managedCollection.createInstance(new VRQTEST_ElementPair(_log, ns, elements[i], elements[i + 1]));
    _collection = new VRQTEST_Collection(_log, ns);
    _managedCollection.createInstance(_collection);
    _managedCollection.createInstance(
        new VRQTEST_HostedElement(_log, ns, VRQUtil::getComputerSystemPath(), elements[0]));
    _managedCollection.createInstance(
        new VRQTEST_ElementGroup(_log, ns, _collection, elements[0], VRQUtil::getComputerSystemPath()));
    _managedCollection.createInstance(new VRQTEST_Typed(_log, ns, elements[0]));
    _setting = new VRQTEST_Setting(_log, ns, _store.get());
    _managedCollection.createInstance(_setting);
#endif
}

void VRQTestProvider::modifyInstance(const CmpiContext &, const CmpiObjectPath &path, const CmpiInstance &instance,
                                     const char **)
{
    AutoMutex lock(_clientRequestMutex);
    // The setting is the one instance that can be modified. In role B _setting stays null, so
    // every path is answered with "not found".
    if (!_setting || !(_setting->getPath() == path))
        throw CmpiStatus(CMPI_RC_ERR_NOT_FOUND);
    _setting->modify(instance);
    _log.info("modifyInstance %s: Included %d Label %s", path.str().c_str(), _setting->included ? 1 : 0,
              _setting->label.c_str());
}

void VRQTestProvider::invokeMethod(const CmpiContext &context, const CmpiObjectPath &path, const CmpiName &methodName,
                                   const CmpiArgs &in, CmpiMethodResult &result)
{
    // Tested before any path lookup, so the path of a worker call is not examined. The lock is not
    // taken at this point because _backgroundWorker takes it itself.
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
        // The argument is read before the lock is taken and before anything changes. The new value
        // reaches the other provider only with the next worker call, which posts the collection.
        CMPIUint16 status = requiredArg<CMPIUint16>(_log, in, "Status");
        AutoMutex lock(_clientRequestMutex);
        _collection->status = status;
        result.deliver(CMPIUint32(0));
        return;
    }
#endif
    // All other methods belong to the instance named by the path, such as Echo and Add on the
    // typed one. The lock covers both the lookup and the call.
    AutoMutex lock(_clientRequestMutex);
    CmpiManagedInstance *object = _managedCollection.getManagedInstance(path);
    if (!object)
        throw CmpiStatus(CMPI_RC_ERR_NOT_FOUND);
    object->invokeMethod(methodName, in, result);
}

void VRQTestProvider::activateFilter(const CmpiContext &context, const char *select, const CmpiName &className,
                                     const CmpiObjectPath &path, bool firstActivation)
{
    // The worker reads these three fields under the same lock, so it can't see the context of one
    // filter with the path of another. One set is kept: a later filter overwrites it.
    AutoMutex lock(_clientRequestMutex);
    _filterContext = context;
    // A std::string can't be made from a null pointer, so a missing query becomes an empty one.
    _filterSelect = select ? select : "";
    _filterPath = path;
    CollectionProvider::activateFilter(context, select, className, path, firstActivation);
}

CMPIUint32 VRQTestProvider::_backgroundWorker(const CmpiContext &context)
{
    _log.info("::_backgroundWorker");
#ifndef VRQTEST_ROLE_B
    // The status is posted while this provider still holds its own lock.
    AutoMutex lock(_clientRequestMutex);
    // Raised before getInstance so that the posted instance already carries the new count.
    _collection->workCount++;
    VRQUtil::postStatus(_log, context, _collection->getInstance());
    if (_readyToSendIndications && _heartBeatIndicationEnabled) {
        _log.info("heartbeat for filter %s on %s in %s", _filterSelect.c_str(), _filterPath.str().c_str(),
                  _filterContext.getEntryString("CMPIInitNameSpace").c_str());
        // Prefers the context kept from the filter and falls back to that of this call. The result
        // is dropped: a heartbeat that finds no record or is refused still lets the worker return
        // 0.
        _sendEvent(_filterContext.valid() ? _filterContext : context, 3);
    }
#else
    (void)context;
#endif
    return 0;
}

CMPIUint32 VRQTestProvider::_postStatus(const CmpiArgs &in)
{
    std::string cls = requiredArg<std::string>(_log, in, "ClassName");
    CMPIUint16 status = requiredArg<CMPIUint16>(_log, in, "Status");
    _log.info("Received status update from %s -> %d", cls.c_str(), status);
    if (_system)
        _system->post(cls, status);
    return 0;
}

// Event 1 and 2 are mirrored as trap 11003 (flags 8 and 12); others have no trap.
CMPIUint32 VRQTestProvider::_sendTestIndication(const CmpiContext &context, const CmpiArgs &in)
{
    CMPIUint32 eventID = requiredArg<CMPIUint32>(_log, in, "EventID");
    // Result codes over this method and _sendEvent: 0 delivered, 1 indications not enabled, 2 no
    // database record for the event, 3 delivery refused.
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
    // The lookup comes first because the record supplies the severity and the content of the
    // alert. Without one, neither a trap nor an indication goes out.
    if (db.getRecord(static_cast<int>(eventID), rec) != IndicationDBStatusOK) {
        log.info("No DB record for EventID: %d", static_cast<int>(eventID));
        return 2;
    }
    OrvaAlertIndication alert(log, cls, providerNameSpace, rec.getSeverity());
    alert.setFromRecord(rec);
    alert.setNetworkIPAddress(context);
    CmpiInstance inst = alert.getInstance();
    bool mirrored = eventID == 1 || eventID == 2;
    // Event 1 gives trap 11003 with 8, event 2 gives 11003 with 12, and any other event, such as
    // heartbeat event 3, passes trap number 0.
    AlertTrap trap(inst, mirrored ? 11003 : 0, eventID == 1 ? 8 : 12, 4);
    trap.text(nullptr, {1, 3, 6, 1, 4, 1, 232, 11, 2, 8, 1, 0}, "Orva Test Trap");
    // Sent before delivery and without looking at the outcome. A failed trap doesn't hold back the
    // indication, and a refused indication has already left its trap.
    trap.send(log);
    if (!deliverAlert(log, context, providerNameSpace, inst))
        return 3;
    return 0;
}

} // namespace VRQ
