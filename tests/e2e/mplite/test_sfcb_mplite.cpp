// The management-processor provider inside sfcb beside the base-server
// provider, on the rack5 host with two processors, through CIM-XML with
// wbemcli: the classes, every association followed both ways, a membership
// change kept across a restart of sfcbd, and the alerts at a CIM-XML
// listener with their traps, against the tables the cimbroker suite uses.
#include "listener.h"
#include "mp_expected.h"
#include "sfcbd.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <map>
#include <set>

namespace wbem = vtest::wbem;
using json = nlohmann::json;
using namespace mp_expected;

namespace {

const char kAutoStart[] = "VRQ_AutoStartMP.ProviderName=\"VRQMPLite\"";

// The membership association of processor MPPATH as wbemcli reads it:
// reference keys unquoted, each up to the next key.
std::string member(const std::string &mpPath)
{
    return std::string("VRQ_MPMemberOfCollection.Collection=") + kCollection + ",Member=" + mpPath;
}

// "Class:key=value,..." with the keys sorted and no host or namespace; a
// reference key's value is the identity of the path it holds.
std::string identity(const std::string &cls, std::vector<std::pair<std::string, std::string>> keys)
{
    std::sort(keys.begin(), keys.end());
    std::string s = "{" + cls + ":";
    for (size_t i = 0; i < keys.size(); i++)
        s += (i ? "," : "") + keys[i].first + "=" + keys[i].second;
    return s + "}";
}
std::string identity(const wbem::Path &p)
{
    std::vector<std::pair<std::string, std::string>> keys;
    for (const auto &k : p.keys) {
        wbem::Path inner = wbem::parsePath(k.second);
        keys.push_back({k.first, inner.valid && !inner.className.empty() ? identity(inner) : k.second});
    }
    return identity(p.className, keys);
}
// The identity of a model path text ("Class.Key=\"v\",...").
std::string identity(const std::string &modelPath)
{
    return identity(wbem::parsePath("root/orvq:" + modelPath));
}

class SfcbMPLite : public ::testing::Test {
protected:
    vtest::TempDir root{"sfcbmp"};
    vtest::Sfcbd broker;
    vtest::CimListener listener;
    vtest::SfcbOptions options;

    // Copies rack5 with processor lines MP1 and MP2 and starts sfcbd (with a
    // listener subscribed to the processor alerts when SUBSCRIBED).
    void up(bool subscribed = false, const std::string &mp1 = kMP1, const std::string &mp2 = kMP2)
    {
        std::string why = vtest::Sfcbd::unavailable();
        if (!why.empty())
            GTEST_SKIP() << why;
        vtest::copy_tree(std::string(MP_HOSTS) + "/rack5", root / "host");
        vtest::mkdirs(root / "host/vmfs/devices/char/mem");
        ASSERT_EQ(vtest::run({MP_SMBIOSGEN, root / "host/sim/smbios.desc", root / "host/vmfs/devices/char/mem/smbios"}),
                  0);
        processors(mp1, mp2);
        vtest::SfcbOptions &o = options;
        o.mofs = {MP_BS_PRODUCT_MOFDIR "/VRQBaseServer.mof", MP_MOFDIR "/VRQMPLite.mof"};
        o.cimv2Mofs = {MP_BSMOFDIR "/VRQHypervisorTest.mof"};
        o.regs = {MP_BS_PRODUCT_MOFDIR "/VRQBaseServer.reg", MP_BSMOFDIR "/VRQHypervisorTest.reg", MP_MOFDIR "/VRQMPLite.reg"};
        o.providerDirs = {MP_PROVIDER_DIR, MP_BSPROVIDER_DIR, MP_HYPERVISOR_DIR};
        o.env = vtest::snmp_env(root / "snmp");
        o.interop = subscribed;
        for (const std::string &e : {"VESK_ROOT=" + (root / "host"), "VRQ_LOGFILE=" + (root / "vrq.log"),
                                     std::string("VRQ_INDICATIONDB=") + MP_SHIPPED_DB,
                                     "VRQ_DATASTOREDIR=" + (root / "store"),
                                     "VRQ_TRAPJOURNAL=" + (root / "traps.jsonl"), std::string("VRQ_HOSTNAME=rack5")})
            o.env.push_back(e);
        ASSERT_TRUE(broker.start(root / "broker", o)) << broker.error();
        if (subscribed) {
            ASSERT_TRUE(listener.start());
            ASSERT_TRUE(broker.subscribe(listener.port(), "VRQ_MPIndication", "root/orvq", "vrqmp"))
                << broker.error() << broker.log();
        }
    }
    void processors(const std::string &mp1, const std::string &mp2)
    {
        vtest::write_file(root / "host/sim/baseserver.conf",
                          withProcessors(vtest::read_file(root / "host/sim/baseserver.conf"), mp1, mp2));
    }

    vtest::WbemRun cli(const std::vector<std::string> &args)
    {
        vtest::WbemRun r = broker.wbemcli(args);
        EXPECT_EQ(r.rc, 0) << args[0] << " " << args.back() << ": " << r.err << broker.log();
        return r;
    }
    std::vector<wbem::Instance> enumerate(const std::string &cls)
    {
        return wbem::parseInstances(cli({"ei", "-nl", broker.url(cls)}).out);
    }
    wbem::Instance get(const std::string &path)
    {
        auto list = wbem::parseInstances(cli({"gi", "-nl", broker.url(path)}).out);
        return list.size() == 1 ? list[0] : wbem::Instance();
    }
    // The identities of the paths an operation answers.
    std::multiset<std::string> identities(const std::vector<std::string> &args)
    {
        std::multiset<std::string> s;
        for (const auto &p : wbem::parsePaths(cli(args).out))
            s.insert(identity(p));
        return s;
    }
    static json prop(const wbem::Instance &inst, const std::string &name, const std::string &type)
    {
        auto it = inst.properties.find(name);
        return it == inst.properties.end() ? json() : wbem::typedValue(type, it->second)["value"];
    }
    // INST holds exactly the properties of WANT with their values, and the
    // rest of its class null (sfcb lists them empty, and leaves the null
    // elements of arrays out).
    static void expectProps(const wbem::Instance &inst, const std::vector<Prop> &want, const std::string &what)
    {
        std::set<std::string> got, names;
        for (const auto &p : inst.properties)
            if (!p.second.empty())
                got.insert(p.first);
        for (const auto &w : want)
            names.insert(std::get<0>(w));
        EXPECT_EQ(got, names) << what;
        for (const auto &w : want) {
            const std::string &type = std::get<1>(w);
            EXPECT_EQ(prop(inst, std::get<0>(w), type), vtest::wireTyped(type, json(std::get<2>(w)))["value"])
                << what << " " << std::get<0>(w);
        }
    }
    std::string invokePerformWork()
    {
        vtest::WbemRun r = cli({"cm", "-nl", broker.url(kAutoStart), "PerformWork"});
        return wbem::parseMethod(r.out).returnValue;
    }
    // The alerts received, in the order the provider raised them.
    std::vector<json> received() const { return vtest::inRaisedOrder(listener.indications()); }
    std::vector<int> eventIds() const { return vtest::eventNumbers(received()); }
};

// Every class of the provider's registration answers an enumeration.
TEST_F(SfcbMPLite, EveryRegisteredClassEnumerates)
{
    up();
    if (IsSkipped() || HasFatalFailure())
        return;
    const auto classes = vtest::registeredClasses(MP_MOFDIR "/VRQMPLite.reg");
    ASSERT_GT(classes.size(), 10u);
    std::map<std::string, size_t> counts;
    EXPECT_EQ(vtest::enumerateEach(broker, classes, counts), "");
    EXPECT_GT(counts["VRQ_ManagementProcessor"], 0u);
}

TEST_F(SfcbMPLite, ClassesAndTheComputerSystemsProcessors)
{
    up();
    if (IsSkipped() || HasFatalFailure())
        return;
    const struct {
        std::string cls;
        std::vector<std::vector<Prop>> instances; // in key order
    } cases[] = {
        {"VRQ_ManagementProcessor", {processor1(), processor2()}},
        {"VRQ_ManagementController", {controller(1, "Orvex MP 5"), controller(2, "Orvex MP 5 Aux")}},
        {"VRQ_MPFirmware", {firmware1(), firmware2()}},
        {"VRQ_MPCollection", {collection(2, "OK")}},
        {"VRQ_MPConsolidatedStatusView", {view(2, {2, 2}, {true, true})}},
    };
    for (const auto &c : cases) {
        std::vector<wbem::Instance> list = enumerate(c.cls);
        ASSERT_EQ(list.size(), c.instances.size()) << c.cls;
        std::sort(list.begin(), list.end(),
                  [](const wbem::Instance &a, const wbem::Instance &b) { return identity(a.path) < identity(b.path); });
        for (size_t i = 0; i < list.size(); i++)
            expectProps(list[i], c.instances[i], c.cls + " " + std::to_string(i));
    }

    // The computer system's processors, and back.
    EXPECT_EQ(identities({"ain", "-nl", "-ac", "VRQ_MPComponentCS", broker.url(kCS)}),
              (std::multiset<std::string>{identity(kMPPath1), identity(kMPPath2)}));
    EXPECT_EQ(identities({"ain", "-nl", "-ac", "VRQ_MPComponentCS", broker.url(kMPPath2)}),
              std::multiset<std::string>{identity(kCS)});
}

// Each association class's instance names, and each link followed from
// either end to the other, the base-server's computer system included.
TEST_F(SfcbMPLite, EveryAssociationFollowedBothWays)
{
    up();
    if (IsSkipped() || HasFatalFailure())
        return;
    std::map<std::string, std::multiset<std::string>> names;
    // The far ends of each (class, near end).
    std::map<std::pair<std::string, std::string>, std::multiset<std::string>> far;
    for (const Link &l : links()) {
        names[l.cls].insert(identity(l.cls, {{l.role1, identity(l.end1)}, {l.role2, identity(l.end2)}}));
        far[{l.cls, l.end1}].insert(identity(l.end2));
        far[{l.cls, l.end2}].insert(identity(l.end1));
    }
    for (const auto &n : names)
        EXPECT_EQ(identities({"ein", "-nl", broker.url(n.first)}), n.second) << n.first;
    for (const auto &f : far)
        EXPECT_EQ(identities({"ain", "-nl", "-ac", f.first.first, broker.url(f.first.second)}), f.second)
            << f.first.first << " from " << f.first.second;
}

// Processor 1 reports Error (NIC failed): leaving it out of the collection
// brings the group status to OK, and a new sfcbd finds it still out. A
// processor that does not exist is refused with nothing written.
TEST_F(SfcbMPLite, MembershipChangePersistsAcrossARestart)
{
    up(false, mp1With({{kNic, "6"}}), kMP2);
    if (IsSkipped() || HasFatalFailure())
        return;
    expectProps(get(kCollection), collection(6, "Error"), "collection before");
    std::string store = vtest::read_file(root / "store/VRQMPLite.store");
    ASSERT_NE(store.find("ORVQ:VRQ_ManagementProcessor:1"), std::string::npos) << store;
    const std::string mp3 =
        "VRQ_ManagementProcessor.CreationClassName=\"VRQ_ManagementProcessor\",Name=\"ORVQ:VRQ_ManagementProcessor:3\"";
    vtest::WbemRun missing = broker.wbemcli({"mi", "-nl", broker.url(member(mp3)), "Included=false"});
    EXPECT_EQ(missing.failure().code, 6) << missing.err;
    EXPECT_EQ(vtest::read_file(root / "store/VRQMPLite.store"), store);

    cli({"mi", "-nl", broker.url(member(kMPPath1)), "Included=false"});
    expectProps(get(kCollection), collection(2, "OK"), "collection after");
    expectProps(get(kViewPath), view(2, {6, 2}, {false, true}), "view after");
    EXPECT_EQ(prop(get(member(kMPPath1)), "Included", "boolean"), false);
    EXPECT_NE(vtest::read_file(root / "host/etc/cim/vrq/evfilters.conf").find("MPEVFilter = 01111111"),
              std::string::npos);

    broker.stop();
    ASSERT_TRUE(broker.start(root / "broker", options)) << broker.error();
    expectProps(get(kCollection), collection(2, "OK"), "collection after the restart");
    EXPECT_EQ(prop(get(member(kMPPath1)), "Included", "boolean"), false);
    EXPECT_EQ(prop(get(member(kMPPath2)), "Included", "boolean"), true);
}

// The fixture changes under the running provider between PerformWork
// passes: each alert reaches the listener once with its properties, and
// the traps are mirrored in order with their bindings.
TEST_F(SfcbMPLite, AlertsReachTheListenerOnceWithTheirTraps)
{
    up(true);
    if (IsSkipped() || HasFatalFailure())
        return;
    for (const AlertStep &step : alertSteps()) {
        processors(step.mp1, step.mp2);
        for (int i = 0; i < step.passes; i++)
            EXPECT_EQ(invokePerformWork(), "0");
        EXPECT_TRUE(listener.waitFor(step.events.size())) << broker.log();
        EXPECT_EQ(eventIds(), step.events) << step.passes << " passes on\n" << step.mp1 << "\n" << step.mp2;
    }
    // One more pass on the last fixture raises nothing again.
    EXPECT_EQ(invokePerformWork(), "0");
    auto ind = received();
    auto want = alertProps();
    ASSERT_EQ(ind.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) {
        EXPECT_EQ(ind[i]["class"], "VRQ_MPIndication");
        for (const Prop &p : want[i]) {
            const std::string &name = std::get<0>(p), &type = std::get<1>(p);
            // sfcb sends a property the alert does not have as null.
            json got = ind[i]["properties"].value(name, json());
            if (type.empty())
                EXPECT_TRUE(got.is_null() || got["value"].is_null()) << i << " " << name << ": " << got;
            else
                EXPECT_EQ(got, vtest::wireTyped(type, json(std::get<2>(p)))) << i << " " << name;
        }
    }

    auto traps = broker_lines::jsonLines(root / "traps.jsonl");
    auto wantTraps = alertTraps();
    ASSERT_EQ(traps.size(), wantTraps.size());
    for (size_t i = 0; i < traps.size(); i++) {
        EXPECT_EQ(traps[i]["trap"], wantTraps[i].first);
        EXPECT_EQ(traps[i]["bindings"], wantTraps[i].second) << i;
    }
}

} // namespace
