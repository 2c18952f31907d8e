/*
 * Exercises the managed instance collection, which owns elements and associations and answers CMPI
 * enumerate, get, associator and reference calls from them. A fixture builds a small graph of four
 * elements, one of them hidden, joined by four associations; each case queries or changes it and
 * compares the paths and instances delivered to collecting result objects. Later cases delete
 * objects and change a key to see that lookups keep up. The last case wraps a provider in the
 * logging decorator and checks forwarding, ownership and the log text.
 */
#include "AssociationHandler.h"
#include "CmpiManagedInstanceCollection.h"
#include "ProviderDecorators.h"
#include "VRQUtil.h"
#include "env_guard.h"
#include "vtest.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <set>

using namespace CmpiCpp;
using VRQ::CmpiManagedInstance;

namespace {

// The host is set to the same "h" that the fixture puts in VRQ_HOSTNAME, so these paths compare
// equal, as text, to those the elements build.
CmpiObjectPath pathOf(const char *cls, const char *id)
{
    CmpiObjectPath p("root/orvq", cls);
    p.setHost("h");
    p.addKey("Id", id);
    return p;
}

const std::string kElementClass = "VRQT_Element", kOtherClass = "VRQT_Other";

struct Element : VRQ::ElementHandler {
    std::string id;
    // Counts destructor runs over the whole process, so a case must compare it with a value taken
    // at its own start.
    static int destroyed;
    Element(Logger &log, const std::string &cls, const char *i) : ElementHandler(log, "root/orvq", cls), id(i) {}
    ~Element() override { destroyed++; }
    // Built from the current id on each call, so changing id changes the object's path without the
    // collection being told.
    CmpiObjectPath getPath() override
    {
        CmpiObjectPath p = makePath();
        p.addKey("Id", id);
        return p;
    }
    CmpiInstance getInstance() override
    {
        CmpiInstance inst = makeInstance();
        inst.addProperty("Label", "element " + id);
        return inst;
    }
};
int Element::destroyed = 0;

// Two ends held as objects of the collection and asked for their paths.
struct VRQT_Pair : VRQ::TwoEndedAssociation {
    static const std::string _name;
    VRQT_Pair(Logger &log, CmpiManagedInstance *antecedent, CmpiManagedInstance *dependent)
        : TwoEndedAssociation(log, "root/orvq", _name, {"Antecedent", antecedent}, {"Dependent", dependent})
    {
    }
};
const std::string VRQT_Pair::_name = "VRQT_Pair";

struct VRQT_Link : VRQ::TwoEndedAssociation {
    static const std::string _name;
    VRQT_Link(Logger &log, CmpiManagedInstance *owner, CmpiManagedInstance *owned)
        : TwoEndedAssociation(log, "root/orvq", _name, {"Owner", owner}, {"Owned", owned})
    {
    }
};
const std::string VRQT_Link::_name = "VRQT_Link";

// Three ends held as paths.
struct VRQT_Group : VRQ::ThreeEndedAssociation {
    // Paths need no object behind them, so this association can name an end that the collection
    // does not hold.
    static const std::string _name;
    VRQT_Group(Logger &log, const CmpiObjectPath &collection, const CmpiObjectPath &member,
               const CmpiObjectPath &extra)
        : ThreeEndedAssociation(log, "root/orvq", _name, {"Collection", collection}, {"Member", member},
                                {"Extra", extra})
    {
    }
};
const std::string VRQT_Group::_name = "VRQT_Group";

struct Paths : CmpiObjectPathResult {
    std::vector<CmpiObjectPath> got;
    void deliver(const CmpiObjectPath &p) override { got.push_back(p); }
    // A set makes the comparison independent of delivery order but hides repeats, so cases that
    // care about duplicates also check got.size().
    std::set<std::string> texts() const
    {
        std::set<std::string> s;
        for (auto &p : got)
            s.insert(p.str());
        return s;
    }
};

struct Instances : CmpiInstanceResult {
    std::vector<CmpiInstance> got;
    void deliver(const CmpiInstance &i) override { got.push_back(i); }
};

// Members are destroyed in reverse order, so the collection goes first, while the logger, the
// environment variables and the directory it logs to still exist.
struct Fixture : ::testing::Test {
    vtest::TempDir dir{"coll"};
    // Set while the collection and its handlers, which log, are alive.
    EnvGuard logFile{"VRQ_LOGFILE", dir / "log.txt"};
    EnvGuard hostName{"VRQ_HOSTNAME", "h"};
    Logger log{"T"};
    std::unique_ptr<VRQ::CmpiManagedInstanceCollection> c;
    // Borrowed pointers: the collection owns the elements, and a pointer must not be used once its
    // element has been deleted or cleaned up.
    Element *e1, *e2, *e3, *hidden;
    void SetUp() override
    {
        c.reset(new VRQ::CmpiManagedInstanceCollection(log));
        c->createInstance(e1 = new Element(log, kElementClass, "1"));
        c->createInstance(e2 = new Element(log, kElementClass, "2"));
        c->createInstance(e3 = new Element(log, kOtherClass, "3"));
        c->createInstance(hidden = new Element(log, kElementClass, "4"));
        // Hidden only after it was added, so it stays in the collection and can still be an end of
        // an association.
        hidden->setVisible(false);
        c->createInstance(new VRQT_Pair(log, e1, e2));
        c->createInstance(new VRQT_Link(log, e3, e1));
        c->createInstance(new VRQT_Pair(log, e2, hidden));
        // e1 now has three associations: Antecedent of a pair with e2, Owned in the link from e3,
        // and Member of a group with e3 and a far path. e3 is thus reachable from e1 in two ways.
        c->createInstance(new VRQT_Group(log, e3->getPath(), e1->getPath(), pathOf("VRQT_Far", "9")));
    }
    // getPath is not const, hence the cast.
    std::string p(const Element *e) { return const_cast<Element *>(e)->getPath().str(); }
};

TEST_F(Fixture, EnumerateAndGetAnswerFromVisibleObjectsOfTheClass)
{
    Paths names;
    // Class names match whatever their case.
    c->enumInstanceNames(names, CmpiContext(), CmpiObjectPath("root/orvq", "vrqt_element"));
    EXPECT_EQ(names.texts(), (std::set<std::string>{p(e1), p(e2)}));
    Instances insts;
    c->enumInstances(insts, CmpiContext(), CmpiObjectPath("root/cimv2", "VRQT_Element"), nullptr);
    EXPECT_TRUE(insts.got.empty()); // other namespace
    // An empty namespace matches, while a different one finds nothing.
    c->enumInstances(insts, CmpiContext(), CmpiObjectPath("", "VRQT_Element"), nullptr);
    EXPECT_EQ(insts.got.size(), 2u);

    Instances one;
    EXPECT_TRUE(c->getInstance(one, CmpiContext(), e2->getPath(), nullptr));
    ASSERT_EQ(one.got.size(), 1u);
    EXPECT_EQ(one.got[0].getProperty("Label"), CmpiData("element 2"));
    EXPECT_FALSE(c->getInstance(one, CmpiContext(), hidden->getPath(), nullptr));
    EXPECT_FALSE(c->getInstance(one, CmpiContext(), pathOf("VRQT_Element", "77"), nullptr));
    // Visibility limits what is served to callers; the lookup by path still returns the hidden
    // object.
    EXPECT_EQ(c->getManagedInstance(hidden->getPath()), hidden);
    // The cast picks the overload that looks up by position. Positions follow the order of
    // creation, and one past the end gives null.
    EXPECT_EQ(c->getManagedInstance(size_t(0)), e1);
    EXPECT_EQ(c->getManagedInstance(size_t(99)), nullptr);
}

// All queries start from e1. The role filter names the end e1 itself plays, and resultRole the end
// played by the object returned: role Antecedent leaves only the pair and so e2, while resultRole
// Owner leaves only the link and so e3.
TEST_F(Fixture, AssociatorNamesHonourEveryFilter)
{
    struct Case {
        const char *name;
        const char *assocClass, *resultClass, *role, *resultRole;
        std::set<std::string> want;
    } cases[] = {
        {"no filter", "", "", "", "", {p(e2), p(e3), pathOf("VRQT_Far", "9").str()}},
        {"assocClass", "VRQT_Pair", "", "", "", {p(e2)}},
        {"assocClass any case", "vrqt_link", "", "", "", {p(e3)}},
        {"resultClass", "", "VRQT_Other", "", "", {p(e3)}},
        {"role", "", "", "Antecedent", "", {p(e2)}},
        {"role that e1 never plays", "", "", "Dependent", "", {}},
        {"resultRole", "", "", "", "Owner", {p(e3)}},
        {"resultRole of a multi association", "", "", "", "Extra", {pathOf("VRQT_Far", "9").str()}},
        {"role and resultRole", "VRQT_Group", "", "Member", "Collection", {p(e3)}},
        {"mismatched pair", "VRQT_Pair", "VRQT_Other", "", "", {}},
    };
    for (const auto &k : cases) {
        Paths r;
        c->associatorNames(r, CmpiContext(), e1->getPath(), k.assocClass, k.resultClass, k.role, k.resultRole);
        EXPECT_EQ(r.texts(), k.want) << k.name;
        // With no filter e3 is reached through both the link and the group yet must be delivered
        // once, giving three paths and not four.
        EXPECT_EQ(r.got.size(), k.want.size()) << k.name << ": duplicates";
    }
    // The hidden element's association is still there, but the hidden end is
    // not served as an associator instance.
    Instances i;
    // e2 is Dependent in the pair with e1 and Antecedent in the pair with the hidden element, so
    // this role leaves only the hidden end to serve.
    c->associators(i, CmpiContext(), e2->getPath(), "VRQT_Pair", "", "Antecedent", "", nullptr);
    EXPECT_TRUE(i.got.empty());
}

// References count associations, not the objects at their other ends, so the link and the group
// both count although each leads to e3. With no filter e1 has three.
TEST_F(Fixture, ReferencesHonourResultClassAndRole)
{
    struct Case {
        const char *name;
        const char *resultClass, *role;
        size_t want;
    } cases[] = {
        {"all", "", "", 3},       {"pair class", "VRQT_Pair", "", 1}, {"group", "VRQT_Group", "", 1},
        {"role Owned", "", "Owned", 1}, {"role Member", "", "Member", 1}, {"unknown role", "", "Nope", 0},
    };
    for (const auto &k : cases) {
        Paths names;
        c->referenceNames(names, CmpiContext(), e1->getPath(), k.resultClass, k.role);
        EXPECT_EQ(names.got.size(), k.want) << k.name;
        Instances insts;
        c->references(insts, CmpiContext(), e1->getPath(), k.resultClass, k.role, nullptr);
        EXPECT_EQ(insts.got.size(), k.want) << k.name;
    }
}

TEST_F(Fixture, AssociatorsServeCollectionEndsAndSkipEndsTheBrokerCannotGive)
{
    Instances i;
    // Unlike associatorNames, which can hand out the far path as it stands, this call needs an
    // instance for each end.
    c->associators(i, CmpiContext(), e1->getPath(), "", "", "", "", nullptr);
    // e2 and e3 from the collection; the far end has no broker to come from.
    ASSERT_EQ(i.got.size(), 2u);
    std::set<std::string> labels;
    // With the size already checked, two distinct labels show that e3 was not delivered twice.
    for (auto &inst : i.got)
        labels.insert(inst.getProperty("Label").str());
    EXPECT_EQ(labels, (std::set<std::string>{"element 2", "element 3"}));
}

TEST_F(Fixture, DeleteAndCleanupDestroyObjects)
{
    // Earlier cases have already raised the static count, so only the difference means anything.
    int before = Element::destroyed;
    size_t n = c->size();
    c->deleteInstance(pathOf("VRQT_Element", "77")); // absent: no effect
    EXPECT_EQ(c->size(), n);
    // Associations first, then their ends, as the providers remove them.
    CmpiObjectPath pair("root/orvq", "VRQT_Pair");
    // An association is found by its own path, whose keys are the full paths of its ends, so the
    // host has to be given here too. The pair holds pointers to its ends, which is why it goes
    // before the hidden element.
    pair.setHost("h");
    pair.addKey("Antecedent", e2->getPath());
    pair.addKey("Dependent", hidden->getPath());
    c->deleteInstance(pair);
    EXPECT_EQ(c->size(), n - 1);
    Paths r;
    c->referenceNames(r, CmpiContext(), e2->getPath(), "VRQT_Pair", "");
    EXPECT_EQ(r.got.size(), 1u); // only the pair with e1 is left
    c->cleanup();                // the hidden element
    // The fixture starts with eight objects; the pair and the hidden element are gone, leaving
    // six.
    EXPECT_EQ(c->size(), n - 2);
    EXPECT_EQ(Element::destroyed, before + 1);
    EXPECT_EQ(c->getManagedInstance(size_t(0)), e1);
    // Removal closes the gap without reordering: e1, e2 and e3 keep positions 0 to 2.
    EXPECT_EQ(c->getManagedInstance(size_t(2)), e3);
}

// The path and class indexes follow every create, delete, batch delete and
// clean-up, and an object whose keys changed after it was indexed is still
// found under its new path (and no longer under the old one).
TEST_F(Fixture, IndexesFollowEveryChangeAndAChangedPath)
{
    // Copied before anything changes, since the paths are later needed for objects that have moved
    // or no longer exist.
    const CmpiObjectPath old1 = e1->getPath(), path2 = e2->getPath();
    // Changes the key behind the collection's back. Lookups by path must cope at once, before
    // reindex is called.
    e1->id = "1b";
    EXPECT_EQ(c->getManagedInstance(e1->getPath()), e1);
    EXPECT_EQ(c->getManagedInstance(old1), nullptr);
    Instances got;
    EXPECT_TRUE(c->getInstance(got, CmpiContext(), e1->getPath(), nullptr));
    c->reindex();
    EXPECT_TRUE(c->containsPathText(e1->getPath()));
    EXPECT_FALSE(c->containsPathText(old1));

    // A second object on one path: deleted one at a time.
    Element *twin = new Element(log, kElementClass, "2");
    c->createInstance(twin);
    // Four objects: e1, e2, the twin and the hidden element, so this list ignores visibility as
    // well as case.
    EXPECT_EQ(c->objectsOfClass("vrqt_ELEMENT").size(), 4u);
    // Two objects share this path and one call removes only the first, e2, so the path is still
    // present and now leads to the twin.
    c->deleteInstance(path2);
    EXPECT_TRUE(c->containsPathText(path2));
    EXPECT_EQ(c->getManagedInstance(path2), twin);
    const CmpiObjectPath path3 = e3->getPath();
    // The batch names path2 twice with one object left on it, and also a path that matches
    // nothing; neither disturbs the removal of the twin and e3.
    c->deleteInstances({path2, path2, path3, pathOf("VRQT_Element", "77")});
    EXPECT_FALSE(c->containsPathText(path2));
    EXPECT_EQ(c->getManagedInstance(path2), nullptr);
    EXPECT_EQ(c->getManagedInstance(path3), nullptr);
    EXPECT_TRUE(c->objectsOfClass(kOtherClass).empty());

    const CmpiObjectPath hiddenPath = hidden->getPath();
    c->cleanup();
    EXPECT_EQ(c->getManagedInstance(hiddenPath), nullptr);
    EXPECT_FALSE(c->containsPathText(hiddenPath));
    ASSERT_EQ(c->objectsOfClass(kElementClass).size(), 1u);
    EXPECT_EQ(c->objectsOfClass(kElementClass)[0], e1);
    Paths names;
    c->enumInstanceNames(names, CmpiContext(), CmpiObjectPath("root/orvq", kElementClass));
    // p(e1) now carries the id "1b", so the enumeration has to deliver the changed path.
    EXPECT_EQ(names.texts(), std::set<std::string>{p(e1)});
    EXPECT_TRUE(c->holds(e1));
}

} // namespace

namespace {

// A provider of the instance kind only, under the logging decorator.
struct OnlyInstances : CmpiCpp::CmpiInstanceProvider {
    // Live objects, not total constructions: it rises to 1 with the decorator and must return to 0
    // with it.
    static int alive;
    OnlyInstances() { alive++; }
    ~OnlyInstances() override { alive--; }
    void enumInstanceNames(const CmpiContext &, const CmpiObjectPath &p, CmpiObjectPathResult &r) override
    {
        r.deliver(p);
    }
    // Always throws, so the decorator has a failing call to log and pass on.
    void getInstance(const CmpiContext &, const CmpiObjectPath &, const char **, CmpiInstanceResult &) override
    {
        throw CmpiStatus(CMPI_RC_ERR_NOT_FOUND);
    }
};
int OnlyInstances::alive = 0;

CmpiCpp::CmpiProvider *makeOnlyInstances(const CmpiBroker &, Logger &)
{
    return new OnlyInstances;
}

TEST(Decorators, ForwardLogAndAnswerNotSupportedForMissingKinds)
{
    vtest::TempDir d("dec");
    setenv("VRQ_LOGFILE", (d / "log.txt").c_str(), 1);
    Logger log("VRQDec");
    {
        // The decorator calls the factory during its own construction, so the wrapped provider
        // exists before the first request.
        VRQ::LoggedProvider lp(CmpiBroker(), log, makeOnlyInstances);
        EXPECT_EQ(OnlyInstances::alive, 1);
        Paths names;
        lp.enumInstanceNames(CmpiContext(), CmpiObjectPath("root/orvq", "VRQT_X"), names);
        EXPECT_EQ(names.got.size(), 1u);
        Instances insts;
        try {
            lp.getInstance(CmpiContext(), CmpiObjectPath("root/orvq", "VRQT_X"), nullptr, insts);
            // Reached only if no status was thrown, which would mean the decorator had swallowed
            // the provider's error.
            ADD_FAILURE();
        } catch (const CmpiStatus &s) {
            EXPECT_EQ(s.getRC(), CMPI_RC_ERR_NOT_FOUND);
        }
        try {
            // The wrapped provider has no association kind, so the decorator itself has to answer
            // not supported.
            lp.references(CmpiContext(), CmpiObjectPath("root/orvq", "VRQT_X"), "", "", nullptr, insts);
            ADD_FAILURE();
        } catch (const CmpiStatus &s) {
            EXPECT_EQ(s.getRC(), CMPI_RC_ERR_NOT_SUPPORTED);
        }
    }
    EXPECT_EQ(OnlyInstances::alive, 0); // the decorator owns what it wraps
    std::string text = vtest::read_file(d / "log.txt");
    EXPECT_NE(text.find("INFO VRQDec:LoggedProvider: enumInstanceNames root/orvq:VRQT_X"), std::string::npos) << text;
    EXPECT_NE(text.find("INFO VRQDec:LoggedProvider: getInstance ended with " +
                        CmpiStatus(CMPI_RC_ERR_NOT_FOUND).str()),
              std::string::npos)
        << text;
    unsetenv("VRQ_LOGFILE");
}

} // namespace
