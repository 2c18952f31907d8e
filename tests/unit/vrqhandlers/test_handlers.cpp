// The handler bases: element and association paths and instances, the ends'
// lifetimes, the association filters answered through the collection
// provider, its mutex and indication flags, and the required-argument helper.
#include "AssociationHandler.h"
#include "CollectionProvider.h"
#include "ElementHandler.h"
#include "MethodArgs.h"
#include "../vrqcommon/env_guard.h"
#include "vtest.h"

#include <cerrno>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <set>

using namespace CmpiCpp;
using VRQ::CmpiManagedInstance;

namespace {

const char kNs[] = "root/orvq";
// Also the value of VRQ_HOSTNAME in the fixture, so paths built by the handlers carry this host.
const char kHost[] = "hosta";

// Expected paths, written out from the fixture's keys.
CmpiObjectPath expectedPath(const char *cls, std::vector<std::pair<const char *, CmpiData>> keys)
{
    // Keys are added in the order given. The tests compare key lists as well as path texts, so
    // callers must list them in the order the handler adds them.
    CmpiObjectPath p(kNs, cls);
    p.setHost(kHost);
    for (auto &k : keys)
        p.addKey(k.first, k.second);
    return p;
}
CmpiObjectPath diskPath(const char *serial)
{
    return expectedPath("VRQT_Disk", {{"CreationClassName", "VRQT_Disk"}, {"DeviceID", serial}});
}
CmpiObjectPath systemPath()
{
    return expectedPath("VRQT_System", {{"Name", "S1"}});
}
// Outside the provider: another host and namespace.
CmpiObjectPath hostPath()
{
    CmpiObjectPath p("root/cimv2", "VRQ_ComputerSystem");
    p.setHost("hostb");
    p.addKey("Name", "hostb");
    return p;
}
// The same instance as a request may name it.
CmpiObjectPath bareHostPath()
{
    // No host is set and the namespace is empty. An association has to recognise its path end from
    // class and keys alone to accept this form.
    CmpiObjectPath p("", "VRQ_ComputerSystem");
    p.addKey("Name", "hostb");
    return p;
}

// A minimal element with one changeable key. It counts its living objects, which lets a test prove
// that an association did not delete it.
class VRQT_Disk : public VRQ::ElementHandler {
public:
    static const std::string _name;
    // Raised by the constructor and lowered by the destructor. It is shared by the whole program,
    // so tests should compare it with a value taken beforehand.
    static int alive;
    VRQT_Disk(Logger &log, const std::string &serialNumber)
        : ElementHandler(log, kNs, _name), serial(serialNumber)
    {
        alive++;
    }
    ~VRQT_Disk() override { alive--; }
    CmpiObjectPath getPath() override
    {
        // makePath() supplies host, namespace and class, and the subclass just appends its keys.
        // Their order here is the order the tests expect in the path.
        CmpiObjectPath p = makePath();
        p.addKey("CreationClassName", _name);
        p.addKey("DeviceID", serial);
        return p;
    }
    CmpiInstance getInstance() override
    {
        // The instance comes with its path already set, keys included, so only properties are left
        // to add.
        CmpiInstance i = makeInstance();
        i.addProperty("Serial", serial);
        return i;
    }
    // Public so that a test can change the key of a living disk and see whether associations
    // notice.
    std::string serial;
};
const std::string VRQT_Disk::_name = "VRQT_Disk";
int VRQT_Disk::alive = 0;

class VRQT_System : public VRQ::ElementHandler {
public:
    static const std::string _name;
    explicit VRQT_System(Logger &log) : ElementHandler(log, kNs, _name) {}
    CmpiObjectPath getPath() override
    {
        CmpiObjectPath p = makePath();
        p.addKey("Name", "S1");
        return p;
    }
    CmpiInstance getInstance() override { return makeInstance(); }
};
const std::string VRQT_System::_name = "VRQT_System";

// The first key belongs to end A.
class VRQT_SystemDisk : public VRQ::TwoEndedAssociation {
public:
    static const std::string _name;
    // End A is the system and end B the disk. Without a key order argument, the key of end A comes
    // first, as the tests on key order expect.
    VRQT_SystemDisk(Logger &log, CmpiManagedInstance *system, CmpiManagedInstance *disk)
        : TwoEndedAssociation(log, kNs, _name, {"GroupComponent", system}, {"PartComponent", disk})
    {
    }
};
const std::string VRQT_SystemDisk::_name = "VRQT_SystemDisk";

// The first key belongs to end B; two extra properties; logs its path and
// instance calls.
class VRQT_DiskSystem : public VRQ::TwoEndedAssociation {
public:
    static const std::string _name;
    // End A is the disk here, but FirstKeyB puts the key of end B in front, so the path starts
    // with Dependent and continues with Antecedent. Code that takes the first key for end A would
    // answer this class wrongly.
    VRQT_DiskSystem(Logger &log, CmpiManagedInstance *disk, CmpiManagedInstance *system)
        : TwoEndedAssociation(log, kNs, _name, {"Antecedent", disk}, {"Dependent", system}, FirstKeyB,
                              VRQ::LogPathAndInstance)
    {
    }

protected:
    // Called while an instance is built. What it adds must follow the two references, so the tests
    // compare the property list in order.
    void addExtraProperties(CmpiInstance &instance) override
    {
        CmpiArray status = makeCmpiArray(VRQ::handlerBroker(), 2, CMPI_uint16);
        status.setElementAt(0, CMPIUint16(2));
        status.setElementAt(1, CMPIUint16(6));
        instance.addProperty("ElementSoftwareStatus", status);
        instance.addProperty("UpgradeCondition", CMPIUint16(3));
    }
};
const std::string VRQT_DiskSystem::_name = "VRQT_DiskSystem";

// A path end; logs every call.
class VRQT_HostedSystem : public VRQ::TwoEndedAssociation {
public:
    static const std::string _name;
    // The first end is given as a path and not as a handler, since the computer system belongs to
    // no handler here. The association must keep its own copy, because the caller's path may be
    // gone before it is used.
    VRQT_HostedSystem(Logger &log, const CmpiObjectPath &computerSystemPath, CmpiManagedInstance *system)
        : TwoEndedAssociation(log, kNs, _name, {"Antecedent", computerSystemPath}, {"Dependent", system}, FirstKeyA,
                              VRQ::LogPathAndInstance | VRQ::LogAssociatedPath)
    {
    }
};
const std::string VRQT_HostedSystem::_name = "VRQT_HostedSystem";

// Three ends.
class VRQT_DiskPath : public VRQ::ThreeEndedAssociation {
public:
    static const std::string _name;
    VRQT_DiskPath(Logger &log, CmpiManagedInstance *initiator, CmpiManagedInstance *target,
                  CmpiManagedInstance *logicalUnit)
        : ThreeEndedAssociation(log, kNs, _name, {"Initiator", initiator}, {"Target", target},
                                {"LogicalUnit", logicalUnit})
    {
    }

protected:
    // Adds one plain property after the three references.
    void addExtraProperties(CmpiInstance &instance) override { instance.addProperty("State", CMPIUint32(2)); }
};
const std::string VRQT_DiskPath::_name = "VRQT_DiskPath";

CmpiObjectPath systemDiskPath(const char *serial)
{
    return expectedPath("VRQT_SystemDisk", {{"GroupComponent", systemPath()}, {"PartComponent", diskPath(serial)}});
}
CmpiObjectPath diskSystemPath(const char *serial)
{
    // The keys are listed with Dependent first, although the class names the disk as end A,
    // because of its FirstKeyB argument.
    return expectedPath("VRQT_DiskSystem", {{"Dependent", systemPath()}, {"Antecedent", diskPath(serial)}});
}
CmpiObjectPath hostedSystemPath()
{
    return expectedPath("VRQT_HostedSystem", {{"Antecedent", hostPath()}, {"Dependent", systemPath()}});
}
CmpiObjectPath diskPathPath()
{
    return expectedPath("VRQT_DiskPath",
                        {{"Initiator", systemPath()}, {"Target", diskPath("D1")}, {"LogicalUnit", diskPath("D2")}});
}

// Reduces a key list to its names in order, so a wrong order shows up as a short, readable
// difference.
std::vector<std::string> names(const CmpiObjectPath::KeyList &list)
{
    std::vector<std::string> out;
    for (auto &k : list)
        out.push_back(k.first.str());
    return out;
}

// Gives each test its own log file and a fixed host name. The guards depend on the directory, so
// it is declared before them.
struct Handlers : ::testing::Test {
    vtest::TempDir dir{"handlers"};
    EnvGuard logFile{"VRQ_LOGFILE", dir / "log.txt"};
    EnvGuard hostName{"VRQ_HOSTNAME", kHost};
    Logger log{"VRQTest"};
    // Number of non-empty log lines already handed out by newLines().
    size_t seen = 0;

    // The lines logged since the last call.
    std::vector<std::string> newLines()
    {
        std::vector<std::string> all;
        for (auto &l : vtest::split_lines(vtest::read_file(dir / "log.txt")))
            if (!l.empty())
                all.push_back(l);
        // The start is capped at the number of lines found, so a log that became shorter gives an
        // empty result and not an iterator past the end.
        std::vector<std::string> out(all.begin() + static_cast<long>(std::min(seen, all.size())), all.end());
        seen = all.size();
        return out;
    }
};

TEST_F(Handlers, ElementHandlerNamesItsClassLogsItsLifeAndItsPeriodicCall)
{
    auto disk = std::make_unique<VRQT_Disk>(log, "D1");
    EXPECT_EQ(disk->getClassName(), CmpiName("VRQT_Disk"));
    CmpiObjectPath p = disk->getPath();
    EXPECT_EQ(p.getHost().str(), kHost);
    EXPECT_EQ(p.getNameSpace().str(), kNs);
    EXPECT_EQ(p.getClassName().str(), "VRQT_Disk");
    EXPECT_EQ(names(p.getKeys()), (std::vector<std::string>{"CreationClassName", "DeviceID"}));
    CmpiInstance i = disk->getInstance();
    EXPECT_EQ(i.getPath().str(), diskPath("D1").str());
    EXPECT_EQ(i.getProperty("Serial"), CmpiData("D1"));

    struct Case {
        // The flag passed to manageDynamic(). When it is true, a second line about indications
        // must follow the first.
        bool indications;
        std::vector<std::string> lines;
    } cases[] = {
        {false, {"INFO VRQTest:VRQT_Disk: manageDynamic()"}},
        {true, {"INFO VRQTest:VRQT_Disk: manageDynamic()", "INFO VRQTest:VRQT_Disk: indications enabled"}},
    };
    // Building the path and the instance above must not log anything, so the constructor's line
    // stands alone here. Reading it also clears the way for the exact comparisons in the loop.
    EXPECT_EQ(newLines(), (std::vector<std::string>{"INFO VRQTest:VRQT_Disk: cxtor()"}));
    for (const auto &c : cases) {
        disk->manageDynamic(c.indications, CmpiContext());
        EXPECT_EQ(newLines(), c.lines) << c.indications;
    }
    // The object is destroyed early, while the log can still be read by the test.
    disk.reset();
    EXPECT_EQ(newLines(), (std::vector<std::string>{"INFO VRQTest:VRQT_Disk: dxtor()"}));
    EXPECT_EQ(log.getLogSource(), "VRQTest"); // the handler changed its own copy
}

TEST_F(Handlers, TwoEndedPathsAndInstancesFollowTheFirstKeyAndAddExtrasLast)
{
    VRQT_System system(log);
    VRQT_Disk disk(log, "D1");
    VRQT_SystemDisk groupFirst(log, &system, &disk);
    VRQT_DiskSystem dependentFirst(log, &disk, &system);
    VRQT_HostedSystem hosted(log, hostPath(), &system);
    // Holds the same two numbers that VRQT_DiskSystem adds, built separately so that the expected
    // array does not come from the class under test.
    CmpiArray status = makeCmpiArray(CmpiBroker(), 2, CMPI_uint16);
    status.setElementAt(0, CMPIUint16(2));
    status.setElementAt(1, CMPIUint16(6));
    // The keys and the properties are listed apart because the instance may carry more than the
    // path: for VRQT_DiskSystem two references are followed by the two extras.
    struct Case {
        CmpiManagedInstance *association;
        CmpiObjectPath::KeyList keys; // in path order
        CmpiInstance::PropertyList properties;
    } cases[] = {
        {&groupFirst,
         {{"GroupComponent", systemPath()}, {"PartComponent", diskPath("D1")}},
         {{"GroupComponent", systemPath()}, {"PartComponent", diskPath("D1")}}},
        {&dependentFirst,
         {{"Dependent", systemPath()}, {"Antecedent", diskPath("D1")}},
         {{"Dependent", systemPath()},
          {"Antecedent", diskPath("D1")},
          {"ElementSoftwareStatus", status},
          {"UpgradeCondition", CMPIUint16(3)}}},
        {&hosted,
         {{"Antecedent", hostPath()}, {"Dependent", systemPath()}},
         {{"Antecedent", hostPath()}, {"Dependent", systemPath()}}},
    };
    for (const auto &c : cases) {
        CmpiObjectPath p = c.association->getPath();
        std::string cls = c.association->getClassName().str();
        EXPECT_EQ(p.getHost().str(), kHost) << cls;
        EXPECT_EQ(p.getNameSpace().str(), kNs) << cls;
        EXPECT_EQ(p.getClassName().str(), cls);
        // Names are compared before whole keys, so a failure tells a wrong order from a wrong
        // value.
        EXPECT_EQ(names(p.getKeys()), names(c.keys)) << cls;
        EXPECT_EQ(p.getKeys(), c.keys) << cls;
        CmpiInstance i = c.association->getInstance();
        EXPECT_EQ(i.getPath(), p) << cls;
        EXPECT_EQ(i.getProperties(), c.properties) << cls; // names, types and values
    }
    // A reference keeps the end's own host and namespace.
    CmpiObjectPath ref = hosted.getPath().getKey("Antecedent");
    EXPECT_EQ(ref.getHost().str(), "hostb");
    EXPECT_EQ(ref.getNameSpace().str(), "root/cimv2");
}

TEST_F(Handlers, GetAssociatedPathAnswersTheOtherEndOrAnEmptyPath)
{
    VRQT_System system(log);
    VRQT_Disk disk(log, "D1"), other(log, "D2");
    VRQT_DiskSystem handlers(log, &disk, &system);
    VRQT_HostedSystem hosted(log, hostPath(), &system);
    struct Case {
        const char *name;
        VRQ::CmpiManagedInstanceAssociation *association;
        // The path whose partner is asked for, and below it the expected partner. A path that
        // names neither end gets an empty path and not an exception, and that includes the
        // association's own path.
        CmpiObjectPath given;
        CmpiObjectPath want; // empty: no end
    } cases[] = {
        {"end A gives end B", &handlers, diskPath("D1"), systemPath()},
        {"end B gives end A", &handlers, systemPath(), diskPath("D1")},
        {"own path", &handlers, diskSystemPath("D1"), CmpiObjectPath()},
        {"a third handler", &handlers, diskPath("D2"), CmpiObjectPath()},
        {"path end gives the handler", &hosted, hostPath(), systemPath()},
        {"handler gives the path end", &hosted, systemPath(), hostPath()},
        {"path end named without host and namespace", &hosted, bareHostPath(), systemPath()},
    };
    for (const auto &c : cases) {
        CmpiObjectPath got = c.association->getAssociatedPath(c.given);
        // Emptiness is checked on its own, as it is the sign for "no such end" that callers have
        // to test.
        EXPECT_EQ(got.empty(), c.want.empty()) << c.name;
        EXPECT_EQ(got.str(), c.want.str()) << c.name;
        EXPECT_EQ(got.getHost(), c.want.getHost()) << c.name;
    }
    // The ends are asked afresh: a changed key shows at the next call.
    disk.serial = "D9";
    // Nothing may be cached: after the change from D1 to D9 the association's own path shows D9,
    // the old D1 path no longer matches an end, and the system leads to D9.
    EXPECT_EQ(handlers.getPath().str(), diskSystemPath("D9").str());
    EXPECT_TRUE(handlers.getAssociatedPath(diskPath("D1")).empty());
    EXPECT_EQ(handlers.getAssociatedPath(systemPath()).str(), diskPath("D9").str());
}

TEST_F(Handlers, AssociationsLogTheCallsTheirClassAsksFor)
{
    VRQT_System system(log);
    VRQT_Disk disk(log, "D1");
    auto quiet = std::make_unique<VRQT_SystemDisk>(log, &system, &disk);
    auto some = std::make_unique<VRQT_DiskSystem>(log, &disk, &system);
    auto all = std::make_unique<VRQT_HostedSystem>(log, hostPath(), &system);
    // Discards the constructor lines of the five objects, so the loop sees just the calls it
    // makes.
    newLines();
    struct Case {
        VRQ::CmpiManagedInstanceAssociation *association;
        // Expected calls in log order. getInstance() obtains the path through getPath(), so an
        // association that logs both shows three lines for two calls. getAssociatedPath() has a
        // flag of its own and stays silent for VRQT_DiskSystem.
        std::vector<std::string> calls;
    } cases[] = {
        {quiet.get(), {}},
        {some.get(), {"getPath()", "getInstance()", "getPath()"}},
        {all.get(), {"getPath()", "getInstance()", "getPath()", "getAssociatedPath()"}},
    };
    for (const auto &c : cases) {
        c.association->getPath();
        c.association->getInstance();
        // S1 is an end of each of these associations, so the call takes the matching route and not
        // the empty answer.
        c.association->getAssociatedPath(systemPath());
        std::vector<std::string> want;
        for (const auto &call : c.calls)
            want.push_back("INFO VRQTest:" + c.association->getClassName().str() + ": " + call);
        EXPECT_EQ(newLines(), want) << c.association->getClassName().str();
    }
    // Even the class that asked for no call logging must report its destruction.
    quiet.reset();
    EXPECT_EQ(newLines(), (std::vector<std::string>{"INFO VRQTest:VRQT_SystemDisk: dxtor()"}));
}

// Under ASan: a path end is the association's own copy, and a handler end is
// never deleted by it.
TEST_F(Handlers, PathEndsAreOwnedCopiesAndHandlerEndsAreLeftAlone)
{
    // Taken before the disk is made, since the counter is shared with other tests.
    int disksBefore = VRQT_Disk::alive;
    auto system = std::make_unique<VRQT_System>(log);
    auto disk = std::make_unique<VRQT_Disk>(log, "D1");
    // Held by pointer so that the original can be destroyed while both associations still live.
    auto creators = std::make_unique<CmpiObjectPath>(hostPath());
    auto first = std::make_unique<VRQT_HostedSystem>(log, *creators, system.get());
    auto second = std::make_unique<VRQT_HostedSystem>(log, *creators, system.get());
    auto pair = std::make_unique<VRQT_SystemDisk>(log, system.get(), disk.get());
    // From here on an association that had kept a reference or pointer to the caller's path would
    // read freed memory.
    creators.reset();
    EXPECT_EQ(first->getAssociatedPath(systemPath()).str(), hostPath().str());
    // Destroying one association must not release the path of the other, which would happen if
    // they shared one unguarded copy.
    first.reset();
    EXPECT_EQ(second->getAssociatedPath(systemPath()).str(), hostPath().str());
    EXPECT_EQ(second->getInstance().getProperty("Antecedent"), CmpiData(hostPath()));
    second.reset();
    pair.reset();
    // Both associations with handler ends and the pair are gone, yet the one disk created here
    // must still be counted. The two calls after this use the handlers again, so a deleted one
    // would be touched.
    EXPECT_EQ(VRQT_Disk::alive, disksBefore + 1);
    EXPECT_EQ(system->getPath().str(), systemPath().str());
    EXPECT_EQ(disk->getPath().str(), diskPath("D1").str());
}

TEST_F(Handlers, ThreeEndedAnswersTheOtherEndsInKeyOrder)
{
    VRQT_System system(log);
    // The third disk exists but is not passed to the association. Its path is the unrelated row of
    // the table.
    VRQT_Disk target(log, "D1"), unit(log, "D2"), stranger(log, "D3");
    VRQT_DiskPath path(log, &system, &target, &unit);
    EXPECT_EQ(names(path.getPath().getKeys()), (std::vector<std::string>{"Initiator", "Target", "LogicalUnit"}));
    EXPECT_EQ(path.getPath().str(), diskPathPath().str());
    CmpiInstance inst = path.getInstance();
    // The three references come in key order and the property from addExtraProperties() comes
    // last.
    EXPECT_EQ(inst.getProperties(), (CmpiInstance::PropertyList{{"Initiator", systemPath()},
                                                                {"Target", diskPath("D1")},
                                                                {"LogicalUnit", diskPath("D2")},
                                                                {"State", CMPIUint32(2)}}));
    struct Case {
        const char *name;
        CmpiObjectPath given;
        // The ends other than the given one, in key order and not in order of distance from it.
        // Asking from the target gives the initiator and then the logical unit. A path that is no
        // end gives an empty list.
        std::vector<CmpiObjectPath> want;
    } cases[] = {
        {"target", diskPath("D1"), {systemPath(), diskPath("D2")}},
        {"initiator", systemPath(), {diskPath("D1"), diskPath("D2")}},
        {"logical unit", diskPath("D2"), {systemPath(), diskPath("D1")}},
        {"unrelated", diskPath("D3"), {}},
        {"own path", diskPathPath(), {}},
    };
    for (const auto &c : cases) {
        std::vector<CmpiObjectPath> got = path.getAssociatedPaths(c.given);
        // Has to end the test on a mismatch, because the loop indexes both lists with the same
        // counter.
        ASSERT_EQ(got.size(), c.want.size()) << c.name;
        for (size_t i = 0; i < got.size(); i++)
            EXPECT_EQ(got[i].str(), c.want[i].str()) << c.name << " " << i;
    }
}

// A provider over a small tree: system S1, disks D1 and D2, and
//   VRQT_SystemDisk   (GroupComponent S1, PartComponent D1) and (S1, D2)
//   VRQT_DiskSystem   (Dependent S1, Antecedent D1)
//   VRQT_HostedSystem (Antecedent host, Dependent S1); the host is outside
//   VRQT_DiskPath     (Initiator S1, Target D1, LogicalUnit D2)
class TreeProvider : public VRQ::CollectionProvider {
public:
    // Fills the collection with three elements and five associations. The elements are made first
    // because the association constructors take their pointers.
    explicit TreeProvider(Logger &log) : CollectionProvider(CmpiBroker(), log)
    {
        auto *s = new VRQT_System(_log);
        auto *d1 = new VRQT_Disk(_log, "D1");
        auto *d2 = new VRQT_Disk(_log, "D2");
        // The order matters beyond this constructor: the mutex test fetches the elements at index
        // 0 and 1 and counts on getting S1 and D1. New objects should therefore go after these.
        for (CmpiManagedInstance *o : std::vector<CmpiManagedInstance *>{
                 s, d1, d2, new VRQT_SystemDisk(_log, s, d1), new VRQT_SystemDisk(_log, s, d2),
                 new VRQT_DiskSystem(_log, d1, s), new VRQT_HostedSystem(_log, hostPath(), s),
                 new VRQT_DiskPath(_log, s, d1, d2)})
            _managedCollection.createInstance(o);
    }
    // This and the next two methods open up inherited members, so the tests can add an object, try
    // the lock and watch the indication flag.
    VRQ::CmpiManagedInstanceCollection &collection() { return _managedCollection; }
    pthread_mutex_t &mutex() { return _clientRequestMutex; }
    bool ready() const { return _readyToSendIndications; }
};

// Collects delivered paths as texts. A multiset ignores the order of delivery but keeps
// duplicates, so a path delivered twice fails the comparison.
struct PathSet : CmpiObjectPathResult {
    std::multiset<std::string> got;
    void deliver(const CmpiObjectPath &p) override { got.insert(p.str()); }
};
struct InstanceList : CmpiInstanceResult {
    std::vector<CmpiInstance> got;
    void deliver(const CmpiInstance &i) override { got.push_back(i); }
};

// Turns the expected paths into the same form as PathSet, so the two compare directly.
std::multiset<std::string> texts(const std::vector<CmpiObjectPath> &paths)
{
    std::multiset<std::string> s;
    for (auto &p : paths)
        s.insert(p.str());
    return s;
}

TEST_F(Handlers, AssociatorNamesHonourEveryFilter)
{
    TreeProvider provider(log);
    CmpiObjectPath S = systemPath(), D1 = diskPath("D1"), D2 = diskPath("D2"), H = hostPath();
    struct Case {
        const char *name;
        CmpiObjectPath from;
        // An empty string means that the filter is not applied. role is the key name under which
        // the starting path appears in an association, and resultRole the key name of the path
        // that is returned.
        const char *assocClass, *resultClass, *role, *resultRole;
        // Expected paths, each once. From S1 without filters, D1 is reachable through
        // VRQT_SystemDisk, VRQT_DiskSystem and VRQT_DiskPath, yet it must be delivered a single
        // time.
        std::vector<CmpiObjectPath> want;
    } cases[] = {
        {"all of S1, each once", S, "", "", "", "", {D1, D2, H}},
        {"assocClass", S, "VRQT_SystemDisk", "", "", "", {D1, D2}},
        {"assocClass in another case", S, "vrqt_systemdisk", "", "", "", {D1, D2}},
        {"assocClass of the first key on end B", S, "VRQT_DiskSystem", "", "", "", {D1}},
        {"assocClass of the path end", S, "VRQT_HostedSystem", "", "", "", {H}},
        {"resultClass outside", S, "", "VRQ_ComputerSystem", "", "", {H}},
        {"resultClass", S, "", "VRQT_Disk", "", "", {D1, D2}},
        {"role", S, "", "", "GroupComponent", "", {D1, D2}},
        {"role in another case", S, "", "", "groupcomponent", "", {D1, D2}},
        {"role of the first key on end B", S, "", "", "Dependent", "", {D1, H}},
        {"role in three ends", S, "", "", "Initiator", "", {D1, D2}},
        {"role S1 never plays", S, "", "", "PartComponent", "", {}},
        {"resultRole", S, "", "", "", "Antecedent", {D1, H}},
        {"resultRole in three ends", S, "", "", "", "LogicalUnit", {D2}},
        {"role and resultRole in three ends", S, "", "", "Initiator", "Target", {D1}},
        {"resultClass and resultRole", S, "", "VRQT_Disk", "", "Antecedent", {D1}},
        {"assocClass and a role of another class", S, "VRQT_SystemDisk", "", "Dependent", "", {}},
        {"every filter", S, "VRQT_DiskPath", "VRQT_Disk", "Initiator", "LogicalUnit", {D2}},
        {"all of D1", D1, "", "", "", "", {S, D2}},
        {"D1 as target", D1, "", "", "Target", "", {S, D2}},
        {"D1 as target, to the unit", D1, "", "", "Target", "LogicalUnit", {D2}},
        {"D1 as antecedent", D1, "", "", "Antecedent", "", {S}},
        {"from the outside end", H, "", "", "", "", {S}},
        {"from the outside end, wrong role", H, "", "", "Dependent", "", {}},
        {"from an association", systemDiskPath("D1"), "", "", "", "", {}},
    };
    // The filters must hold together within one association. With role Initiator and resultRole
    // LogicalUnit in VRQT_DiskPath, S1 leads to D2. With VRQT_SystemDisk and role Dependent the
    // result is empty, although S1 is Dependent in other classes.
    for (const auto &c : cases) {
        PathSet r;
        provider.associatorNames(CmpiContext(), c.from, c.assocClass, c.resultClass, c.role, c.resultRole, r);
        EXPECT_EQ(r.got, texts(c.want)) << c.name;
    }
}

TEST_F(Handlers, ReferenceNamesHonourResultClassAndRole)
{
    TreeProvider provider(log);
    struct Case {
        const char *name;
        CmpiObjectPath from;
        // Here resultClass names the association's class, and role is the key that holds the
        // starting path. In VRQT_DiskSystem S1 is the Dependent, so asking for it as Antecedent
        // finds nothing even though the class does link S1.
        const char *resultClass, *role;
        std::vector<CmpiObjectPath> want;
    } cases[] = {
        {"all of S1", systemPath(), "", "",
         {systemDiskPath("D1"), systemDiskPath("D2"), diskSystemPath("D1"), hostedSystemPath(), diskPathPath()}},
        {"resultClass", systemPath(), "VRQT_SystemDisk", "", {systemDiskPath("D1"), systemDiskPath("D2")}},
        {"role of the first key on end B", systemPath(), "", "Dependent", {diskSystemPath("D1"), hostedSystemPath()}},
        {"role in three ends", systemPath(), "", "Initiator", {diskPathPath()}},
        {"resultClass and a role it does not give S1", systemPath(), "VRQT_DiskSystem", "Antecedent", {}},
        {"all of D2", diskPath("D2"), "", "", {systemDiskPath("D2"), diskPathPath()}},
        {"D2 as logical unit", diskPath("D2"), "", "LogicalUnit", {diskPathPath()}},
        {"the outside end", hostPath(), "", "Antecedent", {hostedSystemPath()}},
        {"a path no association names", diskPath("D7"), "", "", {}},
    };
    for (const auto &c : cases) {
        // A new collector for each row keeps the results of earlier rows out of the comparison.
        PathSet r;
        provider.referenceNames(CmpiContext(), c.from, c.resultClass, c.role, r);
        EXPECT_EQ(r.got, texts(c.want)) << c.name;
    }
}

TEST_F(Handlers, AssociatorsAndReferencesDeliverWholeInstances)
{
    TreeProvider provider(log);
    InstanceList disks;
    // The null property list asks for no selection of properties, so the full instances can be
    // checked for their content.
    provider.associators(CmpiContext(), systemPath(), "VRQT_SystemDisk", "", "GroupComponent", "", nullptr, disks);
    std::set<std::string> serials;
    // Delivery order is left open, so the serial numbers are gathered in a set. They also prove
    // that instances of the disks arrived, not of the associations.
    for (auto &i : disks.got)
        serials.insert(static_cast<std::string>(i.getProperty("Serial")));
    EXPECT_EQ(serials, (std::set<std::string>{"D1", "D2"}));

    InstanceList refs;
    provider.references(CmpiContext(), diskPath("D1"), "VRQT_DiskSystem", "Antecedent", nullptr, refs);
    ASSERT_EQ(refs.got.size(), 1u);
    EXPECT_EQ(refs.got[0].getPath().str(), diskSystemPath("D1").str());
    // Added by addExtraProperties(), so its presence shows that the instance was built by the
    // subclass and not assembled from the path.
    EXPECT_EQ(refs.got[0].getProperty("UpgradeCondition"), CmpiData(CMPIUint16(3)));
    InstanceList paths;
    provider.references(CmpiContext(), diskPath("D2"), "", "LogicalUnit", nullptr, paths);
    ASSERT_EQ(paths.got.size(), 1u);
    EXPECT_EQ(paths.got[0].getProperty("State"), CmpiData(CMPIUint32(2)));
}

// Records whether the provider's mutex is held whenever the collection asks
// it for its class name or an associated path.
class ProbeLink : public VRQ::TwoEndedAssociation {
public:
    static const std::string _name;
    // Takes the provider's mutex by reference, so the probe tests the very lock that the provider
    // uses. It must not outlive the provider.
    ProbeLink(Logger &log, CmpiManagedInstance *a, CmpiManagedInstance *b, pthread_mutex_t &mutex)
        : TwoEndedAssociation(log, kNs, _name, {"Antecedent", a}, {"Dependent", b}), _mutex(mutex)
    {
    }
    // Overridden along with getAssociatedPath() because the collection asks both while it filters.
    // Each one probes first and then gives the normal answer, so the search itself is unchanged.
    CmpiName getClassName() override
    {
        probe();
        return TwoEndedAssociation::getClassName();
    }
    CmpiObjectPath getAssociatedPath(const CmpiObjectPath &path) override
    {
        probe();
        return TwoEndedAssociation::getAssociatedPath(path);
    }
    // How often the probe ran, and how often it found the mutex free. The test resets both before
    // each operation.
    int calls = 0, unlocked = 0;
    // When set, the probe throws after counting, which sends an exception through the provider in
    // the middle of an operation.
    bool fail = false;

private:
    void probe()
    {
        // Counting comes before the possible throw, so a failed operation still proves that it
        // reached the probe.
        calls++;
        // Trying the lock does not block, so this can run on the thread that already holds it. For
        // a mutex that is not recursive the attempt then fails, and a result of 0 means that
        // nobody held it. The lock just gained is given back at once, so the provider's state
        // stays as it was.
        if (pthread_mutex_trylock(&_mutex) == 0) {
            unlocked++;
            pthread_mutex_unlock(&_mutex);
        }
        if (fail)
            throw CmpiStatus(CMPI_RC_ERROR_SYSTEM, "probe");
    }
    pthread_mutex_t &_mutex;
};
const std::string ProbeLink::_name = "VRQT_Probe";

TEST_F(Handlers, ReadOperationsHoldTheMutexAndReleaseItOnEveryWayOut)
{
    TreeProvider provider(log);
    // Links S1 with D1, so the association queries from S1 below have to consult it. The pointer
    // is kept after the collection receives the object, because the test goes on to set its flag
    // and read its counters.
    auto *probe = new ProbeLink(log, provider.collection().getManagedInstance(size_t(0)),
                                provider.collection().getManagedInstance(size_t(1)), provider.mutex());
    provider.collection().createInstance(probe);
    // A path with a class and no keys, used to list the instances of the probe's class.
    CmpiObjectPath probeClass(kNs, "VRQT_Probe");
    PathSet names;
    InstanceList insts;
    struct Case {
        const char *name;
        std::function<void()> call;
    } cases[] = {
        {"enumInstanceNames", [&] { provider.enumInstanceNames(CmpiContext(), probeClass, names); }},
        {"enumInstances", [&] { provider.enumInstances(CmpiContext(), probeClass, nullptr, insts); }},
        {"getInstance", [&] { provider.getInstance(CmpiContext(), probe->getPath(), nullptr, insts); }},
        {"associators", [&] { provider.associators(CmpiContext(), systemPath(), "", "", "", "", nullptr, insts); }},
        {"associatorNames", [&] { provider.associatorNames(CmpiContext(), systemPath(), "", "", "", "", names); }},
        {"references", [&] { provider.references(CmpiContext(), systemPath(), "", "", nullptr, insts); }},
        {"referenceNames", [&] { provider.referenceNames(CmpiContext(), systemPath(), "", "", names); }},
    };
    // The first pass covers the normal return and the second the exit by exception. The same seven
    // operations run in both.
    for (bool fail : {false, true}) {
        probe->fail = fail;
        for (const auto &c : cases) {
            // Without the reset, an operation that never reached the probe would pass on the
            // counts of the one before.
            probe->calls = probe->unlocked = 0;
            if (fail)
                EXPECT_THROW(c.call(), CmpiStatus) << c.name;
            else
                EXPECT_NO_THROW(c.call()) << c.name;
            // Guards against an empty success: zero unlocked calls would mean nothing if the probe
            // had not been asked at all.
            EXPECT_GT(probe->calls, 0) << c.name;
            EXPECT_EQ(probe->unlocked, 0) << c.name << ": the collection was asked without the mutex";
            // Shows that the operation released the mutex. A failure must end the test here, as
            // unlocking a mutex that this code did not obtain would be wrong and the next
            // operation could block on it.
            ASSERT_EQ(pthread_mutex_trylock(&provider.mutex()), 0) << c.name << (fail ? " (thrown)" : "");
            pthread_mutex_unlock(&provider.mutex());
        }
    }
}

TEST_F(Handlers, GetInstanceOfAMissingPathIsNotFoundWithTheMutexFree)
{
    TreeProvider provider(log);
    InstanceList r;
    try {
        provider.getInstance(CmpiContext(), diskPath("D7"), nullptr, r);
        // Reached when no status was thrown. A missing instance must be reported as an exception
        // and not as an empty result.
        ADD_FAILURE() << "no status";
    } catch (const CmpiStatus &s) {
        EXPECT_EQ(s.getRC(), CMPI_RC_ERR_NOT_FOUND);
    }
    EXPECT_TRUE(r.got.empty());
    // Checked before the next request, which could otherwise hang on a mutex left locked and give
    // no failure message.
    ASSERT_EQ(pthread_mutex_trylock(&provider.mutex()), 0);
    pthread_mutex_unlock(&provider.mutex());
    // A good path after the failed one shows that the provider is still usable, and the collector
    // now holds exactly this one instance.
    provider.getInstance(CmpiContext(), diskPath("D2"), nullptr, r);
    ASSERT_EQ(r.got.size(), 1u);
    EXPECT_EQ(r.got[0].getProperty("Serial"), CmpiData("D2"));
}

TEST_F(Handlers, IndicationFlagFollowsTheBrokerAndTheProviderStaysLoaded)
{
    TreeProvider provider(log);
    EXPECT_EQ(provider.unloadOK(CmpiContext()), neverUnload);
    CmpiObjectPath p(kNs, "VRQT_Alert");
    // The steps act on one provider and build on each other, so their order is part of the test.
    struct Step {
        const char *name;
        std::function<void()> call;
        // Expected flag after the step. Activating a filter is enough to set it, and deactivating
        // one does not clear it. Disabling indications does, and enabling them sets it again.
        bool ready;
    } steps[] = {
        {"start", [] {}, false},
        {"activateFilter",
         [&] { provider.activateFilter(CmpiContext(), "SELECT * FROM VRQT_Alert", "VRQT_Alert", p, true); }, true},
        {"deactivateFilter", [&] { provider.deactivateFilter(CmpiContext(), "", "VRQT_Alert", p, true); }, true},
        {"disableIndications", [&] { provider.disableIndications(CmpiContext()); }, false},
        {"enableIndications", [&] { provider.enableIndications(CmpiContext()); }, true},
    };
    for (const auto &s : steps) {
        s.call();
        EXPECT_EQ(provider.ready(), s.ready) << s.name;
    }
}

TEST_F(Handlers, RequiredArgumentTakesTheTypeOrEndsTheMethodAsInvalid)
{
    CmpiArgs args;
    args.setArg("Duration", CMPIUint32(30));
    args.setArg("Label", "text");
    EXPECT_EQ(VRQ::requiredArg<CMPIUint32>(log, args, "Duration"), 30u);
    EXPECT_EQ(VRQ::requiredArg<std::string>(log, args, "Label"), "text");
    // Arguments that fit are returned without a log line. This also confirms that the log starts
    // empty for the exact comparisons below.
    EXPECT_TRUE(newLines().empty());
    // Absent, a string where a uint32 belongs, a uint32 where a uint16 belongs;
    // RAW is the wrapper's own read, whose status text the line carries.
    struct Case {
        // Serves as the argument's name, as the expected message of the status and as part of the
        // expected log line.
        const char *name;
        // The two calls ask for the same argument and type. The second goes through the helper,
        // whose log line is expected to quote the status text of the first.
        std::function<void()> raw, helper;
    } cases[] = {
        {"Missing", [&] { (void)static_cast<CMPIUint32>(args.getArg("Missing")); },
         [&] { VRQ::requiredArg<CMPIUint32>(log, args, "Missing"); }},
        {"Label", [&] { (void)static_cast<CMPIUint32>(args.getArg("Label")); },
         [&] { VRQ::requiredArg<CMPIUint32>(log, args, "Label"); }},
        {"Duration", [&] { (void)static_cast<CMPIUint16>(args.getArg("Duration")); },
         [&] { VRQ::requiredArg<CMPIUint16>(log, args, "Duration"); }},
    };
    for (const auto &c : cases) {
        // Filled from the direct read, so the expected log line does not depend on the exact
        // wording of the wrapper's status.
        std::string wrapperText;
        try {
            c.raw();
            ADD_FAILURE() << c.name << ": the wrapper accepted it";
        } catch (const CmpiStatus &s) {
            wrapperText = s.str();
        }
        try {
            c.helper();
            ADD_FAILURE() << c.name;
        } catch (const CmpiStatus &s) {
            // Whatever code the wrapper gave, the caller must see an invalid parameter with just
            // the argument's name as message. The details go to the log.
            EXPECT_EQ(s.getRC(), CMPI_RC_ERR_INVALID_PARAMETER) << c.name;
            EXPECT_EQ(s.getMsg(), c.name);
        }
        // newLines() returns all that was logged since the last call, so this also proves that the
        // direct read logged nothing and the helper wrote a single line.
        EXPECT_EQ(newLines(),
                  (std::vector<std::string>{std::string("ERROR VRQTest: Error fetching ") + c.name + " arg: " +
                                            wrapperText}))
            << c.name;
    }
}

} // namespace
