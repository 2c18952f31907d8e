// Provider bases and their CMPI function tables, driven with the broker
// objects of cimbroker: statuses never escape as C++ exceptions, whatever a
// provider keeps of a call is a copy, results keep exact CIM types, and the
// wrapper never deletes a provider.
#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>

#include "CmpiConvert.h"
#include "CmpiCpp.h"
#include "broker.h"
#include "cmpimacs.h"
#include "objects.h"
#include "thrown_rc.h"
#include "vtest.h"

using namespace CmpiCpp;
using cimbroker::Arena;
using cimbroker::ResultSink;

namespace {

// Calls providers through their CMPI function tables, as a broker written in C would, and checks
// the statuses, results and kept values. The fixture owns a cimbroker Broker that prints to a
// temporary file. A test opens an Arena, makes contexts, paths and arguments in it, and calls
// through mi->ft into TestProvider, which copies its inputs to public members and delivers results
// to a ResultSink. The broker objects live in the Arena, so it is declared before they are made,
// and kept values are often read after it has closed.
class BrokerFixture : public ::testing::Test {
protected:
    // The broker's lines go to a file under the test root.
    BrokerFixture() : _file(fopen((_dir / "broker.out").c_str(), "w+e")), _out(_file), _broker(_out) {}
    ~BrokerFixture() override { fclose(_file); }
    const CMPIBroker *mb() { return _broker.cmpi(); }
    // Returns everything printed so far by reading the file again from its start, so it can be
    // called after any number of broker calls.
    std::string output()
    {
        // Buffered output must reach the file before it is read, and a stream opened for update
        // needs a flush or a seek between writing and reading.
        fflush(_file);
        rewind(_file);
        std::string s;
        char buf[4096];
        size_t n;
        // Only the n bytes just read are appended, as the last block is usually shorter than the
        // buffer.
        while ((n = fread(buf, 1, sizeof buf, _file)) > 0)
            s.append(buf, n);
        return s;
    }
    // The order of these members matters, because they are initialised in it: _dir gives the path
    // that _file opens, _out wraps _file, and _broker writes to _out.
    vtest::TempDir _dir{"cmpicpp"};
    FILE *_file;
    cimbroker::Output _out;
    cimbroker::Broker _broker;
};

// Builds the sample instance for the round trips: scalars, both date-time forms, a reference as
// key and as property, arrays with gaps and a typed null. 200 in a uint8 and 4000000000 in a
// uint32 lie above the signed limits, so a detour through a signed type of the same width would
// show.
CmpiInstance everyType()
{
    CmpiObjectPath ref = makeCmpiObjectPath(CmpiBroker(), "root/orvq", "VRQ_Other");
    ref.addKey("Name", "o1");
    CmpiObjectPath p = makeCmpiObjectPath(CmpiBroker(), "root/orvq", "VRQ_All");
    p.setHost("h1");
    p.addKey("Name", "n1");
    p.addKey("Ref", ref);
    CmpiInstance i = makeCmpiInstance(CmpiBroker(), p);
    i.addProperty("U8", static_cast<CMPIUint8>(200));
    i.addProperty("U16", static_cast<CMPIUint16>(30));
    i.addProperty("U32", static_cast<CMPIUint32>(4000000000u));
    // The cast comes before the shift: 1 << 50 does not fit in an int, and the result also shows
    // whether the upper 32 bits survive.
    i.addProperty("U64", static_cast<CMPIUint64>(1) << 50);
    i.addProperty("S32", -7);
    // 2.5 is exact in binary, so the copy can be compared for equality.
    i.addProperty("R32", 2.5f);
    i.addProperty("B", false);
    i.addProperty("S", "text");
    i.addProperty("DT", makeCmpiDateTime(CmpiBroker(), std::string("20240101120000.000000+000")));
    // The count is in microseconds, so this is an interval of five seconds; the flag tells it from
    // a point in time.
    i.addProperty("IV", makeCmpiDateTime(CmpiBroker(), static_cast<CMPIUint64>(5000000), true));
    i.addProperty("Ref2", ref);
    CmpiArray a = makeCmpiArray(CmpiBroker(), 3, CMPI_uint16);
    // Element 1 is skipped on purpose, so that a null between two values has to survive as well.
    a.setElementAt(0, static_cast<CMPIUint16>(2));
    a.setElementAt(2, static_cast<CMPIUint16>(6));
    i.addProperty("A16", a);
    CmpiArray s = makeCmpiArray(CmpiBroker(), 2, CMPI_string);
    // Element 0 stays null, which covers a string array that starts with a gap.
    s.setElementAt(1, "second");
    i.addProperty("AS", s);
    i.addProperty("Null32", CmpiData::nullValue(CMPI_uint32));
    return i;
}

// A provider whose operations do what the test asks and keep copies of what
// they were handed.
class TestProvider : public CmpiInstanceProvider,
                     public CmpiAssociationProvider,
                     public CmpiMethodProvider,
                     public CmpiIndicationProvider {
public:
    // The counter belongs to the caller and must outlive the provider, since the destructor writes
    // to it. Without one, destruction is not counted.
    explicit TestProvider(const CMPIBroker *b, int *destroyed = nullptr) : _b(b), _destroyed(destroyed) {}
    ~TestProvider() override
    {
        if (_destroyed)
            ++*_destroyed;
    }
    const CMPIBroker *getBroker() override { return _b; }
    unloadBehaviour unloadOK(const CmpiContext &) override { return unload; }
    // Adds 10 for a terminating call and 1 for any other, so the sum tells which kinds arrived: 11
    // means one of each.
    void cleanup(const CmpiContext &, bool terminating) override { cleanups += terminating ? 10 : 1; }

    // Copies the context and path before act() can throw, so they are kept even when the call
    // fails.
    void enumInstances(const CmpiContext &ctx, const CmpiObjectPath &path, const char **,
                       CmpiInstanceResult &result) override
    {
        keptContext = ctx;
        keptPath = path;
        // Runs before the delivery, so a failing mode leaves with no item delivered.
        act();
        result.deliver(everyType());
    }
    void modifyInstance(const CmpiContext &, const CmpiObjectPath &, const CmpiInstance &inst,
                        const char **) override
    {
        keptInstance = inst;
    }
    // Echoes the first input argument with its type in the out argument "Echo" and returns the
    // number of arguments. With two arguments, the result is a uint32 of 2.
    void invokeMethod(const CmpiContext &, const CmpiObjectPath &, const CmpiName &method, const CmpiArgs &in,
                      CmpiMethodResult &result) override
    {
        keptArgs = in;
        // Only this method name follows the mode, so other methods succeed whatever the mode is.
        if (method == "Fail")
            act();
        // The count is tested first because an empty argument list has no element 0; "none" takes
        // its place.
        result.addOutArg("Echo", in.getArgCount() ? in.getArgs()[0].second : CmpiData("none"));
        result.deliver(static_cast<CMPIUint32>(in.getArgCount()));
    }
    // Packs what it was handed into the returned path, so the test can read the filters from the
    // result: the result class becomes the class name, the role a string key and the source path a
    // reference key.
    void referenceNames(const CmpiContext &, const CmpiObjectPath &path, const CmpiName &resultClass,
                        const CmpiName &role, CmpiObjectPathResult &result) override
    {
        // An empty name means that no class filter was given, and "None" makes that visible in the
        // result.
        CmpiObjectPath p = makeCmpiObjectPath(CmpiBroker(_b), "root/orvq", resultClass.empty() ? "None" : resultClass.str());
        p.addKey("Role", role.str());
        p.addKey("Of", path);
        result.deliver(p);
    }
    void activateFilter(const CmpiContext &, const char *select, const CmpiName &, const CmpiObjectPath &,
                        bool first) override
    {
        // Assigning to a std::string copies the characters, so the text stays valid after the
        // caller's buffer is gone.
        keptSelect = select;
        activated = first;
        act();
    }

    // Fails in the way the mode selects: a status with text, a standard exception, a thrown int
    // that has no what(), or a status without text. Any other mode returns normally.
    void act()
    {
        switch (mode) {
        case 1: throw CmpiStatus(CMPI_RC_ERR_NOT_FOUND, "no such thing");
        case 2: throw std::runtime_error("broken");
        case 3: throw 42;
        case 4: throw CmpiStatus(CMPI_RC_ERROR_SYSTEM);
        default: break;
        }
    }

    int mode = 0;
    // The answer that unloadOK gives; tests change it between cleanup calls.
    unloadBehaviour unload = okToUnload;
    int cleanups = 0;
    bool activated = false;
    std::string keptSelect;
    CmpiContext keptContext;
    CmpiObjectPath keptPath;
    CmpiInstance keptInstance;
    CmpiArgs keptArgs;

private:
    const CMPIBroker *_b;
    int *_destroyed;
};

// A status whose message is owned, unlike CMPIStatus, which only points to a broker string.
struct CallStatus {
    CMPIrc rc;
    std::string msg;
};

// Copies the message at once, while the Arena that the call ran in is still open.
CallStatus take(const CMPIStatus &st) { return CallStatus{st.rc, cmpiString(st.msg)}; }

CmpiObjectPath classPath(const char *cls)
{
    return makeCmpiObjectPath(CmpiBroker(), "root/orvq", cls);
}

} // namespace

TEST_F(BrokerFixture, EveryTypeSurvivesTheBrokerObjects)
{
    const CmpiInstance in = everyType();
    // Declared outside the Arena's block, so the comparisons run after the broker objects are gone
    // and would expose a value that still pointed into them.
    CmpiInstance back;
    {
        Arena arena;
        CMPIInstance *ci = toCMPI(mb(), in);
        back = fromCMPI(ci);
        // Texts are broker strings, read with the published macro and
        // through the string's handle alike.
        CMPIData s = ci->ft->getProperty(ci, "S", nullptr);
        ASSERT_EQ(s.type, CMPI_string);
        EXPECT_STREQ(CMGetCharPtr(s.value.string), "text");
        EXPECT_STREQ(static_cast<const char *>(s.value.string->hdl), "text");
    }
    // The loop uses the same index for both lists, so a shorter copy has to stop the test here.
    ASSERT_EQ(back.getPropertyCount(), in.getPropertyCount());
    for (size_t i = 0; i < in.getProperties().size(); ++i) {
        const auto &a = in.getProperties()[i];
        const auto &b = back.getProperties()[i];
        EXPECT_EQ(a.first.str(), b.first.str());
        // Checked apart from the value, so that a failure tells a changed type from a changed
        // value.
        EXPECT_EQ(b.second.getType(), a.second.getType()) << a.first.str();
        EXPECT_TRUE(a.second == b.second) << a.first.str() << ": " << a.second.str() << " vs " << b.second.str();
    }
    EXPECT_TRUE(back.getPath() == in.getPath());
    EXPECT_EQ(back.getPath().getHost().str(), "h1");
    EXPECT_EQ(back.getPath().getKey("Ref").getType(), CMPI_ref);
    CmpiArray a16 = static_cast<CmpiArray>(back.getProperty("A16"));
    EXPECT_TRUE(a16.getElementAt(1).isNull());
    EXPECT_TRUE(back.getProperty("Null32").isNull());
    // A null still has a type: it must come back as a null uint32, not as an untyped null.
    EXPECT_EQ(back.getProperty("Null32").getType(), CMPI_uint32);
}

TEST_F(BrokerFixture, StatusesNeverLeaveAsExceptions)
{
    TestProvider p(mb());
    struct Case {
        int mode;
        CMPIrc rc;
        const char *msg;
    } cases[] = {
        {0, CMPI_RC_OK, ""},
        {1, CMPI_RC_ERR_NOT_FOUND, "no such thing"},
        {2, CMPI_RC_ERR_FAILED, "exception: broken"},
        {3, CMPI_RC_ERR_FAILED, "unknown exception"},
        {4, CMPI_RC_ERROR_SYSTEM, ""},
    };
    for (const Case &c : cases) {
        // One provider serves all rounds, and only its mode changes, so a failed call must not
        // spoil the next one.
        p.mode = c.mode;
        Arena arena;
        ResultSink sink;
        CMPIInstanceMI *mi = p.getInstanceMI();
        // An exception becomes CMPI_RC_ERR_FAILED with a text: the what() "broken" arrives as
        // "exception: broken", while the int from mode 3 has no text to offer and gives "unknown
        // exception".
        CallStatus st = take(mi->ft->enumerateInstances(mi, cimbroker::newContext("root/orvq"),
                                                       cimbroker::newResult(&sink),
                                                       cimbroker::newObjectPath(classPath("VRQ_All")), nullptr));
        EXPECT_EQ(st.rc, c.rc) << c.mode;
        EXPECT_EQ(st.msg, c.msg) << c.mode;
        // The sink is marked done only when the enumeration succeeded. This has to be read before
        // the method call below, which is given the same sink.
        EXPECT_EQ(sink.done, c.rc == CMPI_RC_OK) << c.mode;

        CMPIMethodMI *mm = p.getMethodMI();
        // "Fail" is the name that makes the provider's method follow the mode.
        CallStatus ms = take(mm->ft->invokeMethod(mm, cimbroker::newContext("root/orvq"), cimbroker::newResult(&sink),
                                                  cimbroker::newObjectPath(classPath("VRQ_All")), "Fail",
                                                  cimbroker::newArgs(CmpiArgs()), cimbroker::newArgs(CmpiArgs())));
        EXPECT_EQ(ms.rc, c.rc) << "method " << c.mode;

        // The indication table is a third route to the same act(), so each table has to turn
        // exceptions into codes by itself.
        CMPIIndicationMI *im = p.getIndicationMI();
        CallStatus is = take(im->ft->activateFilter(im, cimbroker::newContext("root/orvq"),
                                                    cimbroker::newSelectExp("SELECT * FROM VRQ_Ind"), "VRQ_Ind",
                                                    cimbroker::newObjectPath(classPath("VRQ_Ind")), 1));
        EXPECT_EQ(is.rc, c.rc) << "filter " << c.mode;
    }
    // The last round throws, yet the text is there, because the provider stores it before it
    // fails.
    EXPECT_EQ(p.keptSelect, "SELECT * FROM VRQ_Ind");
    EXPECT_TRUE(p.activated);
}

TEST_F(BrokerFixture, DefaultOperationsAnswerNotSupported)
{
    TestProvider p(mb());
    Arena arena;
    ResultSink sink;
    CMPIInstanceMI *mi = p.getInstanceMI();
    CMPIObjectPath *op = cimbroker::newObjectPath(classPath("VRQ_All"));
    // TestProvider does not override this operation or the next three, so the base class answers
    // for them.
    EXPECT_EQ(mi->ft->getInstance(mi, cimbroker::newContext("root/orvq"), cimbroker::newResult(&sink), op, nullptr).rc,
              CMPI_RC_ERR_NOT_SUPPORTED);
    EXPECT_EQ(mi->ft->deleteInstance(mi, cimbroker::newContext("root/orvq"), cimbroker::newResult(&sink), op).rc,
              CMPI_RC_ERR_NOT_SUPPORTED);
    EXPECT_EQ(mi->ft->execQuery(mi, cimbroker::newContext("root/orvq"), cimbroker::newResult(&sink), op, "q", "WQL").rc,
              CMPI_RC_ERR_NOT_SUPPORTED);
    CMPIAssociationMI *am = p.getAssociationMI();
    EXPECT_EQ(am->ft->associators(am, cimbroker::newContext("root/orvq"), cimbroker::newResult(&sink), op, nullptr,
                                  nullptr, nullptr, nullptr, nullptr)
                  .rc,
              CMPI_RC_ERR_NOT_SUPPORTED);
    CMPIIndicationMI *im = p.getIndicationMI();
    // This default differs from the ones above: a provider that does nothing to enable indications
    // still reports success.
    EXPECT_EQ(im->ft->enableIndications(im, cimbroker::newContext("root/orvq")).rc, CMPI_RC_OK);

    // TestProvider has its own invokeMethod, so a bare subclass is needed to reach the one in the
    // base class.
    struct Plain : CmpiMethodProvider {
    } plain;
    CMPIMethodMI *mm = plain.getMethodMI();
    // For methods the default code is METHOD_NOT_FOUND instead of NOT_SUPPORTED.
    EXPECT_EQ(mm->ft->invokeMethod(mm, cimbroker::newContext("root/orvq"), cimbroker::newResult(&sink), op, "X",
                                   cimbroker::newArgs(CmpiArgs()), cimbroker::newArgs(CmpiArgs()))
                  .rc,
              CMPI_RC_ERR_METHOD_NOT_FOUND);
}

TEST_F(BrokerFixture, WhatAProviderKeepsOutlivesTheCall)
{
    TestProvider p(mb());
    CmpiObjectPath ref = classPath("VRQ_Other");
    ref.addKey("Name", "o1");
    CmpiObjectPath target = classPath("VRQ_All");
    target.addKey("Name", "n1");
    // A path inside a path: the copy has to reach the nested object as well as the outer one.
    target.addKey("Ref", ref);
    CmpiInstance modified = makeCmpiInstance(CmpiBroker(), target);
    modified.addProperty("Included", true);
    CmpiArgs args;
    args.setArg("Duration", static_cast<CMPIUint32>(5));
    args.setArg("Names", CmpiData(everyType().getProperty("AS")));
    // Both sinks live outside the Arena's block, so their items can be read once it has closed.
    // The method gets its own, which keeps its result apart from the instances.
    ResultSink sink, msink;
    {
        // Everything handed to the provider lives in the call's arena.
        Arena arena;
        CMPIInstanceMI *mi = p.getInstanceMI();
        // This call alone uses root/cimv2, so the namespace read from the kept context later can
        // only come from here.
        ASSERT_EQ(mi->ft->enumerateInstances(mi, cimbroker::newContext("root/cimv2"), cimbroker::newResult(&sink),
                                             cimbroker::newObjectPath(target), nullptr)
                      .rc,
                  CMPI_RC_OK);
        ASSERT_EQ(mi->ft->modifyInstance(mi, cimbroker::newContext("root/orvq"), cimbroker::newResult(&sink),
                                         cimbroker::newObjectPath(target), cimbroker::newInstance(modified), nullptr)
                      .rc,
                  CMPI_RC_OK);
        CMPIMethodMI *mm = p.getMethodMI();
        CMPIArgs *out = cimbroker::newArgs(CmpiArgs());
        ASSERT_EQ(mm->ft->invokeMethod(mm, cimbroker::newContext("root/orvq"), cimbroker::newResult(&msink),
                                       cimbroker::newObjectPath(target), "Identify", cimbroker::newArgs(args), out)
                      .rc,
                  CMPI_RC_OK);
        // Takes a copy of the out arguments, which the provider filled through the broker object.
        CmpiArgs outArgs = *cimbroker::argsValue(out);
        ASSERT_EQ(outArgs.getArgCount(), 1u);
        // Duration was set first, so it is the argument that is echoed, and its uint32 type must
        // come through both directions.
        EXPECT_EQ(outArgs.getArg("Echo").getType(), CMPI_uint32);
    }
    // The broker has freed the call's objects; the kept values are copies.
    EXPECT_TRUE(p.keptPath == target);
    EXPECT_EQ(p.keptPath.getKey("Ref").getType(), CMPI_ref);
    EXPECT_TRUE(p.keptInstance.getProperty("Included").getBoolean());
    EXPECT_EQ(static_cast<CMPIUint32>(p.keptArgs.getArg("Duration")), 5u);
    EXPECT_EQ(p.keptArgs.getArg("Names").getType(), CMPI_stringA);
    ASSERT_TRUE(p.keptContext.valid());
    // The entry is looked up after the Arena has closed, so the kept context needs storage of its
    // own.
    EXPECT_EQ(p.keptContext.getEntryString(CMPIInitNameSpace), "root/cimv2");
    // A copy made from a kept copy has to work too, not only one made during the call.
    CmpiContext copyOfCopy = p.keptContext;
    EXPECT_EQ(copyOfCopy.getEntryString(CMPIPrincipal), "root");

    // Results were copied by the broker with their exact types.
    ASSERT_EQ(sink.items.size(), 1u);
    CmpiInstance got = static_cast<CmpiInstance>(sink.items[0]);
    EXPECT_EQ(got.getProperty("U8").getType(), CMPI_uint8);
    EXPECT_EQ(got.getProperty("R32").getType(), CMPI_real32);
    EXPECT_EQ(got.getProperty("DT").str(), "20240101120000.000000+000");
    ASSERT_EQ(msink.items.size(), 1u);
    EXPECT_EQ(msink.items[0].getType(), CMPI_uint32);
    // The provider returns the argument count, here Duration and Names.
    EXPECT_EQ(static_cast<CMPIUint32>(msink.items[0]), 2u);
}

TEST_F(BrokerFixture, AssociationFiltersArriveAsNames)
{
    TestProvider p(mb());
    ResultSink sink;
    {
        Arena arena;
        CMPIAssociationMI *am = p.getAssociationMI();
        // The null role must reach the provider as an empty name and not as a null pointer; the
        // "Role" key read below shows it.
        ASSERT_EQ(am->ft->referenceNames(am, cimbroker::newContext("root/orvq"), cimbroker::newResult(&sink),
                                         cimbroker::newObjectPath(classPath("VRQ_All")), "VRQ_Link", nullptr)
                      .rc,
                  CMPI_RC_OK);
    }
    ASSERT_EQ(sink.items.size(), 1u);
    CmpiObjectPath got = static_cast<CmpiObjectPath>(sink.items[0]);
    EXPECT_EQ(got.getClassName().str(), "VRQ_Link");
    EXPECT_EQ(got.getKey("Role").str(), "");
    EXPECT_TRUE(static_cast<CmpiObjectPath>(got.getKey("Of")) == classPath("VRQ_All"));
}

TEST_F(BrokerFixture, CleanupNeverDeletesTheProvider)
{
    // Declared before the provider, so it still exists when the provider's destructor increments
    // it at the end of the test.
    int destroyed = 0;
    TestProvider p(mb(), &destroyed);
    // Four references for the four cleanups that will be accepted: two through the instance table,
    // one for methods and one for indications.
    for (int i = 0; i < 4; ++i)
        p.incRefcount();
    Arena arena;
    // The counters carry over from row to row, so the order matters. Two refusals leave 0 cleanups
    // and 4 references, the accepted one gives 1 and 3, and the terminating one succeeds in spite
    // of neverUnload and gives 1 + 10 = 11 and 2.
    struct Case {
        unloadBehaviour unload;
        CMPIBoolean terminating;
        CMPIrc rc;
        int cleanups;
        int refcount;
    } cases[] = {
        {neverUnload, 0, CMPI_RC_NEVER_UNLOAD, 0, 4},
        {doNotUnloadNow, 0, CMPI_RC_DO_NOT_UNLOAD, 0, 4},
        {okToUnload, 0, CMPI_RC_OK, 1, 3},
        {neverUnload, 1, CMPI_RC_OK, 11, 2},
    };
    for (const Case &c : cases) {
        p.unload = c.unload;
        CMPIInstanceMI *mi = p.getInstanceMI();
        EXPECT_EQ(mi->ft->cleanup(mi, cimbroker::newContext("root/orvq"), c.terminating).rc, c.rc);
        EXPECT_EQ(p.cleanups, c.cleanups);
        EXPECT_EQ(p.getRefcount(), c.refcount);
    }
    // The count is shared by all tables of the provider, so these two calls take it from 2 to 0.
    CMPIMethodMI *mm = p.getMethodMI();
    EXPECT_EQ(mm->ft->cleanup(mm, cimbroker::newContext("root/orvq"), 1).rc, CMPI_RC_OK);
    CMPIIndicationMI *im = p.getIndicationMI();
    EXPECT_EQ(im->ft->cleanup(im, cimbroker::newContext("root/orvq"), 1).rc, CMPI_RC_OK);
    EXPECT_EQ(p.getRefcount(), 0);
    // Still the registry's object: alive and usable.
    EXPECT_EQ(destroyed, 0);
    ResultSink sink;
    CMPIInstanceMI *mi = p.getInstanceMI();
    // A full call after the count has reached zero shows that the object still works, beyond its
    // destructor not having run.
    EXPECT_EQ(mi->ft->enumerateInstances(mi, cimbroker::newContext("root/orvq"), cimbroker::newResult(&sink),
                                         cimbroker::newObjectPath(classPath("VRQ_All")), nullptr)
                  .rc,
              CMPI_RC_OK);
}

TEST_F(BrokerFixture, UpcallServiceCopiesAndThrows)
{
    vtest::TempDir dir;
    const std::string fixture = dir.path() + "/hv.json";
    // The boot bank entry comes first and the main one second; the reads below rely on this order.
    vtest::write_file(fixture, R"([
      {"class": "VMware_HypervisorSoftwareIdentity", "keys": {"InstanceID": {"type": "string", "value": "alt"}},
       "properties": {"ElementName": {"type": "string", "value": "VMware ESXi Alt Boot Bank"}}},
      {"class": "VMware_HypervisorSoftwareIdentity", "keys": {"InstanceID": {"type": "string", "value": "main"}},
       "properties": {"ElementName": {"type": "string", "value": "VMware ESXi 6.7.0"},
                      "LastStartTime": {"type": "datetime", "value": "20240101120000.000000+000"}}}])");
    _broker.loadHypervisorFixture(fixture);
    CmpiMBService mbs(mb());
    // The enumeration and the context outlive the Arena they are filled in, so both must hold
    // copies.
    CmpiEnumeration e;
    CmpiContext ctx;
    {
        Arena arena;
        ctx = CmpiContext(cimbroker::newContext("root/orvq"));
        e = mbs.enumInstances(ctx, makeCmpiObjectPath(CmpiBroker(mb()), "root/cimv2", "VMware_HypervisorSoftwareIdentity"));
    }
    ASSERT_EQ(e.size(), 2u);
    // Skips the "alt" entry to get to the one that has a LastStartTime.
    e.getNext();
    CmpiInstance main = static_cast<CmpiInstance>(e.getNext());
    EXPECT_EQ(main.getProperty("ElementName").str(), "VMware ESXi 6.7.0");
    EXPECT_EQ(main.getProperty("LastStartTime").getType(), CMPI_dateTime);

    {
        Arena arena;
        // A failed upcall comes back as a thrown status, so provider code need not test a return
        // code.
        EXPECT_EQ(thrownRc([&] { mbs.enumInstances(CmpiContext(), classPath("VRQ_Unknown")); }),
                  CMPI_RC_ERR_INVALID_CLASS);
        CmpiInstance ind = makeCmpiInstance(CmpiBroker(mb()), classPath("VRQ_Ind"));
        ind.addProperty("EventID", static_cast<CMPIUint32>(3));
        mbs.deliverIndication(CmpiContext(), "root/orvq", ind);
        // The same indication is sent twice, and only the second time is the broker told to fail.
        _broker.setIndicationFailure(true);
        EXPECT_EQ(thrownRc([&] { mbs.deliverIndication(CmpiContext(), "root/orvq", ind); }), CMPI_RC_ERR_FAILED);
    }
    // Read after both deliveries, since the failed one must leave a line in the output as well.
    const std::string out = output();
    EXPECT_NE(out.find("\"delivered\":true"), std::string::npos) << out;
    EXPECT_NE(out.find("\"delivered\":false"), std::string::npos) << out;
    EXPECT_NE(out.find("\"EventID\":{\"type\":\"uint32\",\"value\":3}"), std::string::npos) << out;
}
