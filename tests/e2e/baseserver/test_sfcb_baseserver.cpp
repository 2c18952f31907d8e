// The base-server provider inside sfcb on the rack5 host, through CIM-XML
// with wbemcli: the classes, an association followed both ways and the
// status roll-up, with the values the cimbroker suite expects. sfcb has no
// hypervisor class: a test provider serves it in "root/cimv2" from the
// host's fixture, as cimbroker does.
#include "alerts.h"
#include "listener.h"
#include "sfcbd.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace wbem = vtest::wbem;
using json = nlohmann::json;

namespace {

// The Name key equals the VRQ_HOSTNAME that up("rack5") passes to the broker, so this path fits
// the rack5 tests; the blade3 tests take the system from an enumeration instead.
const char kCS[] = "VRQ_ComputerSystem.CreationClassName=\"VRQ_ComputerSystem\",Name=\"rack5\"";
// The key holds no host name, so the same path serves rack5 and blade3. PerformWork is invoked on
// it to run a worker pass at a moment the test chooses.
const char kAutoStart[] = "VRQ_AutoStartBaseServer.ProviderName=\"VRQBaseServer\"";

// A test calls up() first and then returns if IsSkipped() or HasFatalFailure(), because GTEST_SKIP
// and ASSERT inside a helper leave the helper and not the test body. Members are destroyed in
// reverse order, so the broker and the listener go before the directory object whose path the
// broker's files lie under.
class SfcbBaseServer : public ::testing::Test {
protected:
    vtest::TempDir root{"sfcbbs"};
    vtest::Sfcbd broker;
    vtest::CimListener listener;

    // Starts sfcbd on a copy of fixture host HOST (with the interop
    // namespace and a listener subscribed to the provider's indications
    // when SUBSCRIBED).
    void up(const std::string &host, bool subscribed = false)
    {
        // An empty string means sfcb can run here; other text is the reason the skip reports.
        std::string why = vtest::Sfcbd::unavailable();
        if (!why.empty())
            GTEST_SKIP() << why;
        // The fixture tree is copied because the next steps write into it; the shared one under
        // BS_HOSTS stays unchanged for other tests.
        vtest::copy_tree(std::string(BS_HOSTS) + "/" + host, root / "host");
        vtest::mkdirs(root / "host/vmfs/devices/char/mem");
        // The SMBIOS table is generated from the host's text description into the copied tree.
        // This has to come before broker.start(), since VESK_ROOT points the provider at that
        // tree.
        ASSERT_EQ(vtest::run({BS_SMBIOSGEN, root / "host/sim/smbios.desc", root / "host/vmfs/devices/char/mem/smbios"}),
                  0);
        vtest::SfcbOptions o;
        o.mofs = {BS_PRODUCT_MOFDIR "/VRQBaseServer.mof"};
        o.cimv2Mofs = {BS_MOFDIR "/VRQHypervisorTest.mof"};
        o.regs = {BS_PRODUCT_MOFDIR "/VRQBaseServer.reg", BS_MOFDIR "/VRQHypervisorTest.reg"};
        o.providerDirs = {BS_PROVIDER_DIR, BS_HYPERVISOR_DIR};
        // This assignment replaces the whole environment list, so it must precede the push_back
        // loop below; the other way round, VESK_ROOT and the VRQ_ settings would be lost.
        o.env = vtest::snmp_env(root / "snmp");
        o.interop = subscribed;
        // Log and trap journal go under the test's own directory, so each test starts with an
        // empty journal; traps() reads the same traps.jsonl back.
        for (const std::string &e : {"VESK_ROOT=" + (root / "host"), "VRQ_LOGFILE=" + (root / "vrq.log"),
                                     std::string("VRQ_INDICATIONDB=") + BS_SHIPPED_DB,
                                     "VRQ_TRAPJOURNAL=" + (root / "traps.jsonl"), "VRQ_HOSTNAME=" + host})
            o.env.push_back(e);
        ASSERT_TRUE(broker.start(root / "broker", o)) << broker.error();
        if (subscribed) {
            // The listener starts first because the subscription needs its port as the
            // destination. The subscription is in place before a test invokes its first method.
            ASSERT_TRUE(listener.start());
            ASSERT_TRUE(broker.subscribe(listener.port(), "VRQ_BaseServerIndication", "root/orvq", "vrqbs"))
                << broker.error() << broker.log();
        }
    }
    // Invokes CALL ("Method" or "Method.Arg=value,...") on PATH; its
    // return value.
    json invoke(const std::string &path, const std::string &call)
    {
        // The return value arrives as text and is converted as a uint32, so callers can compare it
        // with a plain integer. A failed call is recorded without stopping, as a function that
        // returns a value cannot use ASSERT.
        vtest::WbemRun r = broker.wbemcli({"cm", "-nl", broker.url(path), call});
        EXPECT_EQ(r.rc, 0) << call << ": " << r.err << broker.log();
        return wbem::typedValue("uint32", wbem::parseMethod(r.out).returnValue)["value"];
    }
    // The alerts received, in the order the provider raised them.
    std::vector<json> received() const { return vtest::inRaisedOrder(listener.indications()); }
    std::vector<int> eventIds() const { return vtest::eventNumbers(received()); }
    std::vector<json> traps() const
    {
        std::vector<json> out;
        // Blank lines are skipped because json::parse throws on empty text.
        for (const auto &l : vtest::split_lines(vtest::read_file(root / "traps.jsonl")))
            if (!l.empty())
                out.push_back(json::parse(l));
        return out;
    }
    static void expectAlert(const json &inst, const std::vector<bsalerts::Prop> &want, const std::string &what)
    {
        EXPECT_EQ(inst["class"], "VRQ_BaseServerIndication") << what;
        // Properties outside the wanted list are not checked. A missing one reads as null, so it
        // shows up as a mismatch under its name and not as an exception.
        for (const auto &w : want)
            EXPECT_EQ(inst["properties"].value(w.name, json()), vtest::wireTyped(w.type, w.value))
                << what << " " << w.name;
    }

    std::vector<wbem::Instance> instances(const std::vector<std::string> &args)
    {
        vtest::WbemRun r = broker.wbemcli(args);
        EXPECT_EQ(r.rc, 0) << args[0] << ": " << r.err << broker.log();
        return wbem::parseInstances(r.out);
    }
    std::vector<wbem::Instance> enumerate(const std::string &cls) { return instances({"ei", "-nl", broker.url(cls)}); }
    static json prop(const wbem::Instance &inst, const std::string &name, const std::string &type)
    {
        // wbemcli output carries no types, so the caller names the one to convert to. An absent
        // property gives null, which differs from every value the tests expect.
        auto it = inst.properties.find(name);
        return it == inst.properties.end() ? json() : wbem::typedValue(type, it->second)["value"];
    }
};

TEST_F(SfcbBaseServer, ClassesAssociationAndRollUp)
{
    up("rack5");
    if (IsSkipped() || HasFatalFailure())
        return;
    // A braced value such as {0} becomes a JSON array, matching the array types, while a bare 3
    // stays a number.
    struct Case {
        std::string cls, property, type;
        json value;
    } cases[] = {
        {"VRQ_ComputerSystem", "Model", "string", "Prelvo RS360 Gen5"},
        {"VRQ_ComputerSystem", "SerialNumber", "string", "RS5A24100K7"},
        {"VRQ_ComputerSystem", "IdentifyingNumber", "string", "34393530-3336-5a43-3231-34313052374b"},
        {"VRQ_ComputerSystem", "Dedicated", "uint16[]", {0}},
        {"VRQ_ComputerSystem", "LocationIndicator", "uint16", 3},
        {"VRQ_ComputerSystem", "OperationalStatus", "uint16[]", {2}},
        {"VRQ_OperatingSystem", "OSType", "uint16", 39},
        {"VRQ_OperatingSystem", "Version", "string", "6.7.0"},
        // From the hypervisor's class: the instance not of the alternate boot bank.
        {"VRQ_OperatingSystem", "Caption", "string", "VMware ESXi 6.7.0 build-17700523"},
        {"VRQ_OperatingSystem", "LastBootUpTime", "datetime", "20240315081530.000000+000"},
        {"VRQ_ComputerSystemChassis", "Manufacturer", "string", "Orva"},
        {"VRQ_ComputerSystemChassis", "ChassisPackageType", "uint16", 23},
        {"VRQ_ComputerSystemChassis", "RackMountable", "uint16", 1},
        {"VRQ_SystemFirmware", "VersionString", "string", "R58"},
        {"VRQ_SystemFirmware", "ReleaseDate", "datetime", "20240315000000.000000+000"},
        {"VRQ_CPLDFirmware", "VersionString", "string", "Prelvo RS360 Gen5 System CPLD 0x0B"},
        {"VRQ_VRQSoftwareIdentity", "RevisionNumber", "uint16", 0},
    };
    // Keeps the instances by class, so five ComputerSystem rows, for instance, cost one
    // enumeration; the firmware count after the loop reads the same map.
    std::map<std::string, std::vector<wbem::Instance>> seen;
    for (const auto &c : cases) {
        if (!seen.count(c.cls))
            seen[c.cls] = enumerate(c.cls);
        // Must be fatal, since the next line indexes the first instance.
        ASSERT_FALSE(seen[c.cls].empty()) << c.cls;
        EXPECT_EQ(prop(seen[c.cls][0], c.property, c.type), c.value) << c.cls << "." << c.property;
    }
    EXPECT_EQ(seen["VRQ_SystemFirmware"].size(), 2u);
    // A rack server has no server product instance, whereas blade3 has three.
    EXPECT_TRUE(enumerate("VRQ_ServerProduct").empty());

    // The running OS, from the system and back.
    vtest::WbemRun os = broker.wbemcli({"ain", "-nl", "-ac", "VRQ_RunningOS", broker.url(kCS)});
    ASSERT_EQ(os.rc, 0) << os.err << broker.log();
    auto osPaths = wbem::parsePaths(os.out);
    ASSERT_EQ(osPaths.size(), 1u) << os.out;
    EXPECT_EQ(osPaths[0].className, "VRQ_OperatingSystem");
    EXPECT_EQ(osPaths[0].key("Name"), "VMware ESXi");
    std::string osPath = "VRQ_OperatingSystem.CreationClassName=\"VRQ_OperatingSystem\",CSCreationClassName="
                         "\"VRQ_ComputerSystem\",CSName=\"rack5\",Name=\"VMware ESXi\"";
    vtest::WbemRun back = broker.wbemcli({"ain", "-nl", "-ac", "VRQ_RunningOS", broker.url(osPath)});
    ASSERT_EQ(back.rc, 0) << back.err;
    auto csPaths = wbem::parsePaths(back.out);
    ASSERT_EQ(csPaths.size(), 1u) << back.out;
    EXPECT_EQ(csPaths[0].key("Name"), "rack5");

    // Two posts, one of them an error: the roll-up of the system.
    for (const char *post : {"PostStatus.ClassName=\"VRQ_Beta\",Status=6", "PostStatus.ClassName=\"VRQ_Alpha\",Status=2"})
        EXPECT_EQ(invoke(kCS, post), 0) << post;
    auto cs = instances({"gi", "-nl", broker.url(kCS)});
    ASSERT_EQ(cs.size(), 1u);
    // Entry 0 is the system's own rolled-up status and the rest run parallel to
    // OperationalStatusClassNames: Alpha posted 2, Beta posted 6, and the system takes the 6. Beta
    // was posted first but is listed second, so the order is not that of arrival. Before the posts
    // the array was just {2}.
    EXPECT_EQ(prop(cs[0], "OperationalStatus", "uint16[]"), json({6, 2, 6}));
    EXPECT_EQ(prop(cs[0], "OperationalStatusClassNames", "string[]"),
              json({"VRQ_ComputerSystem", "VRQ_Alpha", "VRQ_Beta"}));
    EXPECT_EQ(prop(cs[0], "HealthState", "uint16"), 20);
    EXPECT_EQ(prop(cs[0], "Status", "string"), "Error");
}

// The test method's alert and the start-of-day alert of the worker's first
// pass reach the listener; the test alert is mirrored as trap 11003.
// Every class of the provider's registration answers an enumeration.
TEST_F(SfcbBaseServer, EveryRegisteredClassEnumerates)
{
    up("rack5");
    if (IsSkipped() || HasFatalFailure())
        return;
    const auto classes = vtest::registeredClasses(BS_PRODUCT_MOFDIR "/VRQBaseServer.reg");
    // Guards against a registration file that parses to few or no classes, with which the loop
    // over them would pass without testing much.
    ASSERT_GT(classes.size(), 15u);
    std::map<std::string, size_t> counts;
    // The result is the collected error text, so an empty string means that each class answered;
    // counts receives the number of instances per class.
    EXPECT_EQ(vtest::enumerateEach(broker, classes, counts), "");
    EXPECT_EQ(counts["VRQ_ComputerSystem"], 1u);
}

TEST_F(SfcbBaseServer, TestIndicationReachesTheListener)
{
    up("rack5", true);
    if (IsSkipped() || HasFatalFailure())
        return;
    EXPECT_EQ(invoke(kCS, "SendTestIndication.EventID=103"), 0);
    EXPECT_EQ(invoke(kAutoStart, "PerformWork"), 0);
    // Delivery is asynchronous, so the test waits for both alerts before it runs another pass.
    // That pass must not raise the start-of-day alert again: the exact list below would then hold
    // a third number.
    ASSERT_TRUE(listener.waitFor(2)) << broker.log();
    EXPECT_EQ(invoke(kAutoStart, "PerformWork"), 0);
    EXPECT_EQ(eventIds(), (std::vector<int>{1, 103}));
    auto ind = received();
    ASSERT_EQ(ind.size(), 2u);
    expectAlert(ind[0], bsalerts::kStarted, "started");
    expectAlert(ind[1], bsalerts::kCriticalTest, "test");
    // The summary ends with the indication's own identifier, which is not known in advance. The
    // fixed stem is compared first, and fatally, because substr throws if the text is shorter than
    // the stem; the remainder must equal IndicationIdentifier.
    std::string summary = ind[1]["properties"]["Summary"]["value"];
    const std::string &stem = bsalerts::kCriticalTestSummaryStem;
    ASSERT_EQ(summary.compare(0, stem.size(), stem), 0) << summary;
    EXPECT_EQ(summary.substr(stem.size()), ind[1]["properties"]["IndicationIdentifier"]["value"]);
    auto t = traps();
    // Two alerts but one trap: the start-of-day alert is not mirrored.
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0]["trap"], 11003);
}

// Shutdown cause 2 and two self-test errors on the blade: the worker's
// passes send the OS start-up, start-of-day, thermal and self-test alerts
// once each, with their traps.
TEST_F(SfcbBaseServer, BladeStartOfDayAlertsOnce)
{
    up("blade3", true);
    if (IsSkipped() || HasFatalFailure())
        return;
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(invoke(kAutoStart, "PerformWork"), 0) << i;
    ASSERT_TRUE(listener.waitFor(bsalerts::kBladeEvents.size())) << broker.log();
    // One more pass after everything has arrived; a repeated alert would lengthen the list
    // compared next.
    EXPECT_EQ(invoke(kAutoStart, "PerformWork"), 0);
    EXPECT_EQ(eventIds(), bsalerts::kBladeEvents);
    auto ind = received();
    // Fatal because fixed positions are indexed below. Entry 1 is checked by its event number
    // alone, through the list above.
    ASSERT_EQ(ind.size(), 4u);
    expectAlert(ind[0], bsalerts::kBladeOSStartUp, "OS start-up");
    expectAlert(ind[2], bsalerts::kBladeThermal, "thermal");
    expectAlert(ind[3], bsalerts::kBladeSelfTest, "self-test");
    std::vector<unsigned> got;
    for (const auto &t : traps())
        got.push_back(t["trap"]);
    // Compared as a sequence, so the order of the traps counts as well as their numbers.
    EXPECT_EQ(got, bsalerts::kBladeTraps);
}

// The blade of a partitioned system of three: a chassis and a server
// product per blade, each product a child of the one aggregate product.
TEST_F(SfcbBaseServer, BladeOfAPartitionedSystem)
{
    up("blade3");
    if (IsSkipped() || HasFatalFailure())
        return;
    auto chassis = enumerate("VRQ_ComputerSystemChassis");
    ASSERT_EQ(chassis.size(), 3u);
    // A set makes the comparison independent of enumeration order. It would also hide duplicate
    // tags, which the size check before it rules out together with the three expected values.
    std::set<std::string> tags;
    for (const auto &c : chassis)
        tags.insert(c.path.key("Tag"));
    EXPECT_EQ(tags, (std::set<std::string>{"1", "2", "3"}));
    EXPECT_EQ(enumerate("VRQ_ServerProduct").size(), 3u);
    auto cs = enumerate("VRQ_ComputerSystem");
    // Three chassis but one computer system: the provider reports the system it runs on, here
    // partition 2.
    ASSERT_EQ(cs.size(), 1u);
    EXPECT_EQ(prop(cs[0], "Dedicated", "uint16[]"), json({2, 32569, 32572}));
    EXPECT_EQ(prop(cs[0], "PartitionNumber", "string"), "2");
    EXPECT_EQ(prop(cs[0], "LocationIndicator", "uint16"), 5);

    const std::string aggregate = "VRQ_AggregateProduct.Vendor=\"Orva\",Name=\"Vandrel VX8 Gen3\","
                                  "IdentifyingNumber=\"VX3C23050P1\",Version=\"B2\"";
    vtest::WbemRun children = broker.wbemcli({"ain", "-nl", "-ac", "VRQ_ProductParentChild", broker.url(aggregate)});
    ASSERT_EQ(children.rc, 0) << children.err << broker.log();
    // Collected as a set because the order of the children does not matter; the empty entry stands
    // for the product without the key.
    std::set<std::string> serials;
    for (const auto &p : wbem::parsePaths(children.out))
        serials.insert(p.key("IdentifyingNumber"));
    // The third blade has no serial number: its product has no such key.
    EXPECT_EQ(serials, (std::set<std::string>{"VX3C23050B1", "VX3C23050B2", ""}));
    // Following the association from chassis 2 must lead to that blade's product alone, which
    // shows that products are tied to their own chassis and not to all three.
    const std::string chassis2 = "VRQ_ComputerSystemChassis.CreationClassName=\"VRQ_ComputerSystemChassis\",Tag=\"2\"";
    vtest::WbemRun product = broker.wbemcli(
        {"ain", "-nl", "-ac", "VRQ_ServerProductPhysicalComponent", broker.url(chassis2)});
    ASSERT_EQ(product.rc, 0) << product.err;
    auto products = wbem::parsePaths(product.out);
    ASSERT_EQ(products.size(), 1u) << product.out;
    EXPECT_EQ(products[0].key("IdentifyingNumber"), "VX3C23050B2");
}

} // namespace
