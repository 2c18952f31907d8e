// The entry module and the provider module template, bound to a small
// provider whose constructor can be made to throw or to take its time.
// Each test starts with an empty registry and fresh counters, whether it
// runs in a process of its own or with the others in one.
#include "CmpiConvert.h"
#include "ProviderModuleMain.h"
#include "broker.h"
#include "vtest.h"

#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace VRQ {

class UnitProvider : public CmpiCpp::CmpiInstanceProvider, public CmpiCpp::CmpiMethodProvider {
public:
    static const std::string providerName;
    static const std::string providerNameSpace;
    // Counts constructor calls, failed ones included. The controls are atomic because factories
    // may run the constructor on several threads.
    static std::atomic<int> constructed;
    static std::atomic<int> throwMode; // 0 none, 1 CmpiStatus, 2 std::exception, 3 other
    static std::atomic<int> delayMs;

    UnitProvider(const CmpiCpp::CmpiBroker &broker, Logger &log) : _log(log)
    {
        VRQUtil::setBroker(broker);
        // Counted before the delay and the throw, so an attempt that fails is still seen by the
        // tests.
        constructed++;
        // Milliseconds become microseconds: 200 sleeps for 200000. The pause keeps the object
        // under construction while other threads ask for it.
        if (delayMs)
            usleep(static_cast<useconds_t>(delayMs) * 1000);
        switch (throwMode.load()) {
        case 1:
            throw CmpiCpp::CmpiStatus(CMPI_RC_ERR_ACCESS_DENIED, "no controller");
        case 2:
            throw std::runtime_error("out of controllers");
        case 3:
            // An int matches neither a CmpiStatus nor a std::exception handler, so only a
            // catch-all can take it.
            throw 42;
        default:
            break;
        }
        // Reached only when nothing was thrown, so a failed attempt leaves no such line from the
        // provider.
        _log.info("cxtor()");
    }

private:
    Logger _log;
};

// The name the factories compare with the one asked for; it also starts this provider's log lines.
const std::string UnitProvider::providerName = "VRQUnit";
const std::string UnitProvider::providerNameSpace = "root/orvq";
std::atomic<int> UnitProvider::constructed{0};
std::atomic<int> UnitProvider::throwMode{0};
std::atomic<int> UnitProvider::delayMs{0};

} // namespace VRQ

// Must come before the module line, which names the class declared here. The 18 returns as
// WorkerPollIntervalStagger in the autostart instance. The last argument of the module line is the
// prefix of the VRQUnit_Create functions.
VRQ_DECLARE_AUTOSTART(VRQ_AutoStartUnit, VRQ::UnitProvider, 18)
VRQ_PROVIDER_MODULE(VRQ::UnitProvider, VRQ::VRQ_AutoStartUnit, VRQUnit)

namespace {

using VRQ::UnitProvider;

// Declared first in each test, before any factory call, so that settings, log file and controls
// are in place when the provider is created. Changes to the controls must come after it, because
// the constructor resets them.
struct Env {
    vtest::TempDir dir{"ep"};
    Env()
    {
        setenv("VRQ_SETTINGS_FILE", (dir / "settings.conf").c_str(), 1);
        setenv("VRQ_LOGFILE", (dir / "log.txt").c_str(), 1);
        // The switch would add a fourth object to the chain, while the default tests expect three.
        unsetenv("VRQ_PERFMONENABLED");
        // The registry outlives a test. Without this a later test would be handed the earlier
        // provider, and its constructed count would stay at 0.
        VRQEntry::forgetProvidersForTests();
        UnitProvider::constructed = 0;
        // An ASSERT can leave a test before it resets the mode, so the next one does not rely on
        // that.
        UnitProvider::throwMode = 0;
        UnitProvider::delayMs = 0;
    }
    // Reads the file anew at each call and returns all lines so far, not just those added since
    // the last call.
    std::string log() const { return vtest::read_file(dir / "log.txt"); }
};

// The provider behind an interface: its handle points at the KIND part.
template <class Kind, class MI>
CmpiCpp::CmpiProvider *outerAs(MI *mi)
{
    // A factory that failed gives NULL, which is passed on so that tests can compare it directly.
    if (!mi || !mi->hdl)
        return nullptr;
    // The handle is an untyped pointer to one base part of the object, so it must be cast to
    // exactly that type. The conversion to CmpiProvider on return then gives one common address,
    // which lets handles from different factories be compared.
    return static_cast<Kind *>(mi->hdl);
}
// The overloads tie each interface type to its provider part, so a caller cannot pick the wrong
// cast.
CmpiCpp::CmpiProvider *outer(CMPIInstanceMI *mi) { return outerAs<CmpiCpp::CmpiInstanceProvider>(mi); }
CmpiCpp::CmpiProvider *outer(CMPIAssociationMI *mi) { return outerAs<CmpiCpp::CmpiAssociationProvider>(mi); }
CmpiCpp::CmpiProvider *outer(CMPIMethodMI *mi) { return outerAs<CmpiCpp::CmpiMethodProvider>(mi); }
CmpiCpp::CmpiProvider *outer(CMPIIndicationMI *mi) { return outerAs<CmpiCpp::CmpiIndicationProvider>(mi); }

// The objects of the decorator chain, from the outside in.
std::vector<CmpiCpp::CmpiProvider *> chain(CmpiCpp::CmpiProvider *p)
{
    std::vector<CmpiCpp::CmpiProvider *> out;
    while (p) {
        out.push_back(p);
        auto *d = dynamic_cast<VRQ::ProviderDecorator *>(p);
        p = d ? d->getDecorated() : nullptr;
    }
    return out;
}

// Keeps a copy of each delivered instance and is never emptied, so an object used for two requests
// holds the results of both.
struct Collect : CmpiCpp::CmpiInstanceResult {
    std::vector<CmpiCpp::CmpiInstance> got;
    void deliver(const CmpiCpp::CmpiInstance &i) override { got.push_back(i); }
};

TEST(EntryPoints, FourFactoriesShareOneProviderAndCountReferences)
{
    Env env;
    CmpiCpp::CmpiProvider *m = outer(_Generic_Create_MethodMI(nullptr, nullptr, "VRQUnit", nullptr));
    CmpiCpp::CmpiProvider *i = outer(_Generic_Create_InstanceMI(nullptr, nullptr, "VRQUnit", nullptr));
    CmpiCpp::CmpiProvider *n = outer(_Generic_Create_IndicationMI(nullptr, nullptr, "VRQUnit", nullptr));
    CmpiCpp::CmpiProvider *a = outer(_Generic_Create_AssociationMI(nullptr, nullptr, "VRQUnit", nullptr));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(i, m);
    EXPECT_EQ(n, m);
    EXPECT_EQ(a, m);
    EXPECT_EQ(UnitProvider::constructed, 1);
    // One reference for each of the four factory calls.
    EXPECT_EQ(m->getRefcount(), 4);
    // The chain without the performance switch: logging, autostart, provider.
    auto c = chain(m);
    // An ASSERT, because the lines below index the list.
    ASSERT_EQ(c.size(), 3u);
    EXPECT_NE(dynamic_cast<VRQ::LoggedProvider *>(c[0]), nullptr);
    EXPECT_NE(dynamic_cast<VRQ::AutostartDecorator *>(c[1]), nullptr);
    EXPECT_NE(dynamic_cast<UnitProvider *>(c[2]), nullptr);
}

TEST(EntryPoints, PerformanceSwitchAddsItsDecorator)
{
    Env env;
    // Has to follow Env, which clears the variable, and precede the factory call, which builds the
    // chain.
    setenv("VRQ_PERFMONENABLED", "1", 1);
    auto c = chain(outer(_Generic_Create_InstanceMI(nullptr, nullptr, "VRQUnit", nullptr)));
    unsetenv("VRQ_PERFMONENABLED");
    ASSERT_EQ(c.size(), 4u);
    EXPECT_NE(dynamic_cast<VRQ::LoggedProvider *>(c[0]), nullptr);
    EXPECT_NE(dynamic_cast<VRQ::AutostartDecorator *>(c[1]), nullptr);
    EXPECT_NE(dynamic_cast<VRQ::PerfmonDecorator *>(c[2]), nullptr);
    EXPECT_NE(dynamic_cast<UnitProvider *>(c[3]), nullptr);
    // A request past the autostart decorator is timed (the provider does
    // not serve it: the wrapper's default answer).
    struct Names : CmpiCpp::CmpiObjectPathResult {
        void deliver(const CmpiCpp::CmpiObjectPath &) override {}
    } names;
    // The outermost object is used, so the request passes through every decorator on its way in.
    auto *ip = dynamic_cast<CmpiCpp::CmpiInstanceProvider *>(c[0]);
    // VRQT_Any is not the autostart class, so that decorator hands the request on to the timed
    // part.
    EXPECT_THROW(ip->enumInstanceNames(CmpiCpp::CmpiContext(), CmpiCpp::CmpiObjectPath("root/orvq", "VRQT_Any"), names),
                 CmpiCpp::CmpiStatus);
    // The searched text stops at "took " because the measured time differs from run to run.
    EXPECT_NE(env.log().find("INFO VRQUnit:PerfmonDecorator: enumInstanceNames root/orvq:VRQT_Any (failed) took "),
              std::string::npos)
        << env.log();
}

TEST(EntryPoints, ForeignNameReturnsNullEverywhereAndCreatesNothing)
{
    Env env;
    // "VRQUnitX" begins with the served name, so a comparison by prefix would wrongly accept it.
    // The empty and the null name have to be refused as well.
    const char *names[] = {"VRQCorvel", "VRQUnitX", "", nullptr};
    for (const char *name : names) {
        EXPECT_EQ(_Generic_Create_InstanceMI(nullptr, nullptr, name, nullptr), nullptr);
        EXPECT_EQ(_Generic_Create_AssociationMI(nullptr, nullptr, name, nullptr), nullptr);
        EXPECT_EQ(_Generic_Create_MethodMI(nullptr, nullptr, name, nullptr), nullptr);
        EXPECT_EQ(_Generic_Create_IndicationMI(nullptr, nullptr, name, nullptr), nullptr);
    }
    EXPECT_EQ(UnitProvider::constructed, 0);
    EXPECT_EQ(env.log(), ""); // no line, not even a logger's
    // The refusals must not keep the library from serving its own name afterwards.
    EXPECT_NE(_Generic_Create_InstanceMI(nullptr, nullptr, "VRQUnit", nullptr), nullptr);
}

// The method factories under test: the generic one and the provider-named
// one, each with the function name its log line carries.
struct MethodFactory {
    const char *function;
    CMPIMethodMI *(*call)(const CMPIBroker *, CMPIStatus *);
};
// The two factories take different arguments, so lambdas bring them to one signature. They capture
// nothing, which is what lets them convert to plain function pointers.
const MethodFactory kMethodFactories[] = {
    {"_Generic_Create_MethodMI",
     [](const CMPIBroker *b, CMPIStatus *rc) { return _Generic_Create_MethodMI(b, nullptr, "VRQUnit", rc); }},
    {"VRQUnit_Create_MethodMI", [](const CMPIBroker *b, CMPIStatus *rc) { return VRQUnit_Create_MethodMI(b, nullptr, rc); }},
};

// A broker that makes the status texts (cimbroker's, its lines in a file).
struct TextBroker {
    // The "e" in the mode is a glibc flag that closes the file on exec.
    explicit TextBroker(const std::string &path) : file(fopen(path.c_str(), "we")), out(file), broker(out) {}
    ~TextBroker() { fclose(file); }
    const CMPIBroker *cmpi() const { return broker.cmpi(); }
    // Members are initialised in the order declared: out is built on file, and broker on out.
    // Reordering them would use one before it exists.
    FILE *file;
    cimbroker::Output out;
    cimbroker::Broker broker;
};

TEST(EntryPoints, ThrowingConstructorLogsItsLineSetsTheStatusAndTheNextCallRetries)
{
    Env env;
    TextBroker tb(env.dir / "broker.out");
    struct Case {
        int mode;
        CMPIrc rc;
        std::string text; // after "<function>: "
    } cases[] = {
        {1, CMPI_RC_ERR_ACCESS_DENIED,
         "VRQUnit constructor threw CmpiStatus exception: " +
             CmpiCpp::CmpiStatus(CMPI_RC_ERR_ACCESS_DENIED, "no controller").str()},
        {2, CMPI_RC_ERR_FAILED, "VRQUnit constructor threw std::exception: out of controllers"},
        {3, CMPI_RC_ERR_FAILED, "VRQUnit constructor threw unknown exception"},
    };
    // Counts the constructor calls expected. Two factories, three cases and two calls per case
    // make 12 by the end of the loops.
    int attempts = 0;
    for (const MethodFactory &f : kMethodFactories) {
        for (const auto &c : cases) {
            UnitProvider::throwMode = c.mode;
            // Starts as OK, so an error code found later must have been set by the factory.
            CMPIStatus rc = {CMPI_RC_OK, nullptr};
            EXPECT_EQ(f.call(tb.cmpi(), &rc), nullptr);
            attempts++;
            EXPECT_EQ(UnitProvider::constructed, attempts);
            const std::string text = std::string(f.function) + ": " + c.text;
            std::vector<std::string> errors;
            // The log still holds the errors of earlier cases, so the last ERROR line is the one
            // to compare.
            for (auto &l : vtest::split_lines(env.log()))
                if (l.rfind("ERROR", 0) == 0)
                    errors.push_back(l);
            ASSERT_FALSE(errors.empty());
            EXPECT_EQ(errors.back(), "ERROR VRQUnit: " + text);
            EXPECT_EQ(rc.rc, c.rc) << text;
            EXPECT_EQ(CmpiCpp::cmpiString(rc.msg), text);
            // Without a status to fill (or a broker to make its text) the
            // factory still answers NULL.
            EXPECT_EQ(f.call(nullptr, nullptr), nullptr);
            attempts++;
        }
    }
    UnitProvider::throwMode = 0;
    // Starts as a failure, so the OK checked below proves that a successful call writes the
    // status.
    CMPIStatus rc = {CMPI_RC_ERR_FAILED, nullptr};
    CmpiCpp::CmpiProvider *p = outer(_Generic_Create_MethodMI(tb.cmpi(), nullptr, "VRQUnit", &rc));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(rc.rc, CMPI_RC_OK);
    EXPECT_EQ(rc.msg, nullptr);
    // The successful call is not added to attempts, so 13 constructions are expected here.
    EXPECT_EQ(UnitProvider::constructed, attempts + 1);
    // The failed calls left no reference behind; this is the first one.
    EXPECT_EQ(p->getRefcount(), 1);
    // The autostart instance of a failed chain was released with it.
    size_t cx = 0, dx = 0;
    for (auto &l : vtest::split_lines(env.log())) {
        // A comparison adds 1 when true. The whole line must match, so the provider's own
        // constructor line is not counted.
        cx += l == "INFO VRQUnit:VRQ_AutoStartUnit: cxtor()";
        dx += l == "INFO VRQUnit:VRQ_AutoStartUnit: dxtor()";
    }
    // 13 autostart instances were made and 12 released. The remaining one belongs to the chain
    // still in use.
    EXPECT_EQ(cx, static_cast<size_t>(attempts + 1));
    EXPECT_EQ(dx, static_cast<size_t>(attempts));
}

TEST(EntryPoints, ProviderNamedFactoriesAnswerWithTheSameProvider)
{
    Env env;
    TextBroker tb(env.dir / "broker.out");
    CMPIStatus rc[8];
    // Filled with an error beforehand, so that each OK below has to come from its own factory
    // call.
    for (CMPIStatus &r : rc)
        r = CMPIStatus{CMPI_RC_ERR_FAILED, nullptr};
    // The braced list is evaluated in order: the first call creates the provider and the other
    // seven find it, each adding a reference.
    CmpiCpp::CmpiProvider *got[8] = {
        outer(VRQUnit_Create_InstanceMI(tb.cmpi(), nullptr, &rc[0])),
        outer(VRQUnit_Create_AssociationMI(tb.cmpi(), nullptr, &rc[1])),
        outer(VRQUnit_Create_MethodMI(tb.cmpi(), nullptr, &rc[2])),
        outer(VRQUnit_Create_IndicationMI(tb.cmpi(), nullptr, &rc[3])),
        outer(_Generic_Create_InstanceMI(tb.cmpi(), nullptr, "VRQUnit", &rc[4])),
        outer(_Generic_Create_AssociationMI(tb.cmpi(), nullptr, "VRQUnit", &rc[5])),
        outer(_Generic_Create_MethodMI(tb.cmpi(), nullptr, "VRQUnit", &rc[6])),
        outer(_Generic_Create_IndicationMI(tb.cmpi(), nullptr, "VRQUnit", &rc[7])),
    };
    ASSERT_NE(got[0], nullptr);
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(got[k], got[0]) << k;
        EXPECT_EQ(rc[k].rc, CMPI_RC_OK) << k;
        EXPECT_EQ(rc[k].msg, nullptr) << k;
    }
    EXPECT_EQ(UnitProvider::constructed, 1);
    EXPECT_EQ(got[0]->getRefcount(), 8);
    // A name the library does not serve: NULL, not found, no line logged.
    CMPIStatus foreign = {CMPI_RC_OK, nullptr};
    EXPECT_EQ(_Generic_Create_InstanceMI(tb.cmpi(), nullptr, "VRQCorvel", &foreign), nullptr);
    EXPECT_EQ(foreign.rc, CMPI_RC_ERR_NOT_FOUND);
    EXPECT_EQ(CmpiCpp::cmpiString(foreign.msg), "no provider VRQCorvel in this library");
    // The log already has lines from the real provider, so the foreign name is searched for
    // instead of expecting an empty log.
    EXPECT_EQ(env.log().find("VRQCorvel"), std::string::npos);
}

TEST(EntryPoints, ConcurrentFirstCallsCreateOneProvider)
{
    Env env;
    // Keeps the first constructor busy for 200 ms while the other threads arrive. Without it one
    // thread could finish before the rest begin, and the test would show nothing about concurrent
    // calls.
    UnitProvider::delayMs = 200;
    // Each thread writes only its own slot, and the slots are read after the joins, so no lock is
    // needed.
    CmpiCpp::CmpiProvider *got[4] = {};
    std::thread t[4] = {
        std::thread([&] { got[0] = outer(_Generic_Create_InstanceMI(nullptr, nullptr, "VRQUnit", nullptr)); }),
        std::thread([&] { got[1] = outer(_Generic_Create_AssociationMI(nullptr, nullptr, "VRQUnit", nullptr)); }),
        std::thread([&] { got[2] = outer(_Generic_Create_MethodMI(nullptr, nullptr, "VRQUnit", nullptr)); }),
        std::thread([&] { got[3] = outer(_Generic_Create_IndicationMI(nullptr, nullptr, "VRQUnit", nullptr)); }),
    };
    for (auto &th : t)
        th.join();
    ASSERT_NE(got[0], nullptr);
    for (auto *g : got)
        EXPECT_EQ(g, got[0]);
    EXPECT_EQ(UnitProvider::constructed, 1);
    EXPECT_EQ(got[0]->getRefcount(), 4);
}

TEST(EntryPoints, AutostartInstanceIsServedWithItsProperties)
{
    Env env;
    // Set before the first factory call, because the start host name is taken when the autostart
    // instance is created.
    setenv("VRQ_HOSTNAME", "host-at-start", 1);
    // A null from the factory stays null through dynamic_cast, so the ASSERT below covers both a
    // failed creation and a missing interface.
    auto *ip = dynamic_cast<CmpiCpp::CmpiInstanceProvider *>(
        outer(_Generic_Create_InstanceMI(nullptr, nullptr, "VRQUnit", nullptr)));
    ASSERT_NE(ip, nullptr);
    // Changed after creation to tell the two uses apart: the path carries the host name of the
    // moment, the property the one from the start.
    setenv("VRQ_HOSTNAME", "host-now", 1);
    CmpiCpp::CmpiObjectPath cls("root/orvq", "VRQ_AutoStartUnit");
    Collect r;
    ip->enumInstances(CmpiCpp::CmpiContext(), cls, nullptr, r);
    ASSERT_EQ(r.got.size(), 1u);
    const CmpiCpp::CmpiInstance &inst = r.got[0];
    EXPECT_EQ(inst.getPath().getHost().str(), "host-now");
    EXPECT_EQ(inst.getPath().getNameSpace().str(), "root/orvq");
    EXPECT_EQ(inst.getPath().getKey("ProviderName"), CmpiCpp::CmpiData("VRQUnit"));
    // Listed in the order the instance must hold them, because the loop compares by position.
    struct Prop {
        const char *name;
        CmpiCpp::CmpiData value;
    } props[] = {
        {"ProviderName", CmpiCpp::CmpiData("VRQUnit")},
        {"WorkerMethodNameSpace", CmpiCpp::CmpiData("root/orvq")},
        {"WorkerPollInterval", CmpiCpp::CmpiData(CMPIUint16(30))},
        {"WorkerPollIntervalStagger", CmpiCpp::CmpiData(CMPIUint16(18))},
        {"ProviderStartedHostname", CmpiCpp::CmpiData("host-at-start")},
    };
    ASSERT_EQ(inst.getPropertyCount(), 5u);
    for (size_t k = 0; k < 5; k++) {
        EXPECT_EQ(inst.getProperties()[k].first.str(), props[k].name);
        EXPECT_EQ(inst.getProperties()[k].second, props[k].value) << props[k].name;
        // The type is checked besides the value, so an interval sent in another integer type than
        // CMPIUint16 does not pass.
        EXPECT_EQ(inst.getProperties()[k].second.getType(), props[k].value.getType()) << props[k].name;
    }
    // A get of the served path answers it; other paths of the class are not found.
    Collect g;
    ip->getInstance(CmpiCpp::CmpiContext(), inst.getPath(), nullptr, g);
    EXPECT_EQ(g.got.size(), 1u);
    CmpiCpp::CmpiObjectPath other("root/orvq", "VRQ_AutoStartUnit");
    // Same class and namespace but another key value, so the lookup has to compare the key and not
    // just the class.
    other.addKey("ProviderName", "VRQCorvel");
    // Written as a try block because the return code is checked too; ADD_FAILURE covers the case
    // that nothing is thrown.
    try {
        ip->getInstance(CmpiCpp::CmpiContext(), other, nullptr, g);
        ADD_FAILURE() << "expected not found";
    } catch (const CmpiCpp::CmpiStatus &s) {
        EXPECT_EQ(s.getRC(), CMPI_RC_ERR_NOT_FOUND);
    }
    // Env does not reset this variable, so the test clears it for those that follow.
    unsetenv("VRQ_HOSTNAME");
}

} // namespace
