// The controller-level classes of the array-controller provider inside
// cimbroker: packages, product, locations, firmware, port controller, host
// port, SCSI protocol endpoint and controller, and their associations, on C1
// (one controller), C2 (two controllers with the same box numbers) and
// C-ctl-edges (three controllers whose reads fail or fall back). The expected
// instances are the fixtures' data files (FIXTURE.expected.json, derived
// from the fixtures by hand); this file keeps what data cannot say.
#include "cim_expected.h"
#include "corvel_broker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

using broker_lines::BrokerRun;
using broker_lines::ojson;
using vtest::cim::Expected;

namespace {

struct CorvelCtl : CorvelBrokerTest {
    CorvelCtl() { prologue = corvelLoad(); }
    // Runs SCRIPT on FIXTURE; when the script echoes "phase 1", CHANGE runs
    // (while the script sleeps).
    BrokerRun run(const std::string &fixture, const std::string &script, const std::function<void()> &change = {})
    {
        setFixture(this->fixture(fixture));
        std::vector<std::function<void()>> phases;
        if (change)
            phases.push_back(change);
        return CorvelBrokerTest::run(script, phases);
    }
};

std::vector<Expected> expectedOf(const std::string &fixture)
{
    return vtest::cim::readFixtureExpected(CORVEL_FIXTURES, fixture);
}

// Paths as the script writes them and as the broker's path texts show them
// (keys in alphabetical order).
std::string devicePath(const std::string &cls, const std::string &systemName, const char *idKey,
                       const std::string &id)
{
    return cls + ".CreationClassName=\"" + cls + "\"," + idKey + "=\"" + id +
           "\",SystemCreationClassName=\"VRQ_CVArraySystem\",SystemName=\"" + systemName + "\"";
}
std::string packagePath(const std::string &cls, const std::string &tag)
{
    return cls + ".CreationClassName=\"" + cls + "\",Tag=\"" + tag + "\"";
}
std::string locationPath(const std::string &cls, const std::string &name, const std::string &position)
{
    return cls + ".Name=\"" + name + "\",PhysicalPosition=\"" + position + "\"";
}
std::string productPath(int n, const std::string &name, const std::string &version)
{
    return "VRQ_CVProduct.IdentifyingNumber=\"VRQ_CVProduct-" + std::to_string(n) + "\",Name=\"" + name +
           "\",Vendor=\"Orvex\",Version=\"" + version + "\"";
}
std::string firmwarePath(int n)
{
    return "VRQ_CVFirmware.InstanceID=\"ORVQ:VRQ_CVFirmware-" + std::to_string(n) + "\"";
}

// The classes of ALL in the order of their first instance.
std::vector<std::string> classesOf(const std::vector<Expected> &all)
{
    std::vector<std::string> out;
    for (const auto &e : all)
        if (std::find(out.begin(), out.end(), e.className) == out.end())
            out.push_back(e.className);
    return out;
}

// The path of controller N's instance of CLS; the array system and the
// array controller, which the data files do not list, are named by the
// system name of the controller's devices.
std::string pathOf(const std::vector<Expected> &all, const std::string &cls, int n)
{
    if (cls == "VRQ_CVArraySystem" || cls == "VRQ_CVArrayController") {
        std::string system = vtest::cim::one(all, "VRQ_CVPortController", n).key("SystemName");
        return cls + ".CreationClassName=\"" + cls + "\",Name=\"" + system + "\"";
    }
    return vtest::cim::one(all, cls, n).path();
}

// Enumerates the names of every class and gets every instance of the
// fixture's data file.
void expectClasses(CorvelCtl &t, const std::string &fixture)
{
    const std::vector<Expected> all = expectedOf(fixture);
    ASSERT_FALSE(all.empty()) << fixture;
    const std::vector<std::string> classes = classesOf(all);
    std::string script;
    for (const auto &cls : classes)
        script += "enumnames " + cls + "\n";
    for (const auto &e : all)
        script += "get " + e.path() + "\n";
    BrokerRun r = t.run(fixture, script);
    ASSERT_EQ(r.rc, 0) << r.err << t.log();
    for (size_t k = 0; k < classes.size(); k++)
        EXPECT_EQ(r.items("enumnames", static_cast<int>(k)).size(), vtest::cim::ofClass(all, classes[k]).size())
            << classes[k];
    for (size_t n = 0; n < all.size(); n++) {
        const Expected &e = all[n];
        std::string what = e.className + " of controller " + std::to_string(e.controller);
        auto items = r.items("get", static_cast<int>(n));
        ASSERT_EQ(items.size(), 1u) << what;
        vtest::cim::expectBrokerProperties(items[0]["properties"], e, what);
        EXPECT_EQ(r.status("get", static_cast<int>(n))["rc"], 0) << what;
    }
}

// C1: serial PXYZ0A1234, location detail 5 in slot 3 (bytes 05 00 03 00 ..),
// operational status 1, type 2, slot 3, controller status 2, "Orva",
// "Corvel P440", firmware "6.60". The location vectors of a slot: cabinet 0
// (code 1), cell 0 (2), I/O chassis 0 (4), PCI slot 3 (3).
TEST_F(CorvelCtl, C1EveryClassWithItsKeysAndProperties)
{
    expectClasses(*this, "C1");
}

// C2: controller 1 is "PCTRL0001" in slot 1 and OK; controller 2 has an
// empty serial number, is embedded (detail 2: "Embedded", "EMBEDDED-" tag,
// the slot code 0 of the first location element becomes 3) and degraded.
// Neither has a model, firmware version, manufacturer, type, slot or
// controller status.
TEST_F(CorvelCtl, C2EveryClassOfBothControllers)
{
    expectClasses(*this, "C2");
}

// C-ctl-edges:
// 1: serial unreadable; detail 0 off the null location (ext 4, cabinet 2):
//    "EMBEDDED-" tag, "External" text, the four-row classes say "Corvel
//    External "; status removed, no type, slot 0, controller status 3; empty
//    model, version "v7" without numbers; the first location element becomes
//    code 3 and text "0".
// 2: location unreadable (the null record): "UNKNOWN-" tag, "Corvel Unknown "
//    texts and "Corvel in Slot Unknown" on the controller location; serial
//    "NoSerialNum-77" names the system but is no SerialNumber; degraded,
//    type 1, slot -2, controller status 1.
// 3: empty serial (the system falls back to the "EXTERNAL-" tag of the null
//    location, the device keys stay empty); error, type 9, no slot,
//    controller status 2; model and version unreadable.
TEST_F(CorvelCtl, ControllersWhoseReadsFailShowTheFallbacks)
{
    expectClasses(*this, "C-ctl-edges");
    // The controller location of the unreadable location says so at each
    // path it builds.
    EXPECT_NE(log().find("MRA function call 'getPhysloc' returned as unknown location"), std::string::npos);
}

TEST_F(CorvelCtl, MissingPathsAnswerNotFound)
{
    const std::string tag = vtest::cim::one(expectedOf("C1"), "VRQ_CVArraySystemLocation", 1).key("Name");
    BrokerRun r = run("C1", "get " + firmwarePath(2) + "\nget " + productPath(1, "Corvel P440", "6.61") + "\nget " +
                                devicePath("VRQ_CVPortController", "PXYZ0A1234", "DeviceID", "OTHER") + "\nget " +
                                locationPath("VRQ_CVArraySystemLocation", tag, "1") + "\nget " +
                                packagePath("VRQ_CVPhysicalPackage", "PCISLOT-PL0500030000000000-1") + "\n");
    EXPECT_EQ(r.rcs("get"), (std::vector<int>{6, 6, 6, 6, 6})) << r.err;
}

// One association: its class, the two roles in key order and the two ends.
struct Link {
    std::string cls;
    std::string firstRole, firstEnd, secondRole, secondEnd;
};

std::string full(const std::string &path)
{
    return "//testhost/root/orvq:" + path;
}

const char kHost[] = "VRQ_ComputerSystem.CreationClassName=\"VRQ_ComputerSystem\",Name=\"testhost\"";

// The controller-level associations of controller N of ALL (key order as
// the classes define it).
std::vector<Link> links(const std::vector<Expected> &all, int n)
{
    auto at = [&](const char *cls) { return pathOf(all, cls, n); };
    const std::string as = at("VRQ_CVArraySystem");
    return {
        {"VRQ_CVPhysicalPackageArraySystem", "Dependent", as, "Antecedent", at("VRQ_CVPhysicalPackage")},
        {"VRQ_CVFirmwareArraySystem", "Dependent", as, "Antecedent", at("VRQ_CVFirmware")},
        {"VRQ_CVArraySystemFirmware", "System", as, "InstalledSoftware", at("VRQ_CVFirmware")},
        {"VRQ_CVArraySystemPortController", "SameElement", as, "SystemElement", at("VRQ_CVPortController")},
        {"VRQ_CVPhysicalPackagePortController", "Dependent", at("VRQ_CVPortController"), "Antecedent",
         at("VRQ_CVPhysicalPackage")},
        {"VRQ_CVComputerSystemPortController", "GroupComponent", kHost, "PartComponent", at("VRQ_CVPortController")},
        {"VRQ_CVProductPhysicalPackage", "GroupComponent", at("VRQ_CVProduct"), "PartComponent",
         at("VRQ_CVPhysicalPackage")},
        {"VRQ_CVPhysicalPackageArraySystemLocation", "PhysicalLocation", at("VRQ_CVArraySystemLocation"), "Element",
         at("VRQ_CVPhysicalPackage")},
        {"VRQ_CVArrayControllerPhysicalPackageArrayController", "Dependent", at("VRQ_CVArrayController"),
         "Antecedent", at("VRQ_CVArrayControllerPhysicalPackage")},
        {"VRQ_CVPhysicalPackageArrayControllerPhysicalPackage", "PartComponent",
         at("VRQ_CVArrayControllerPhysicalPackage"), "GroupComponent", at("VRQ_CVPhysicalPackage")},
        {"VRQ_CVArrayControllerPhysicalPackageArrayControllerLocation", "PhysicalLocation",
         at("VRQ_CVArrayControllerLocation"), "Element", at("VRQ_CVArrayControllerPhysicalPackage")},
        {"VRQ_CVArraySystemDAPort", "GroupComponent", as, "PartComponent", at("VRQ_CVDAPort")},
        {"VRQ_CVArraySystemSCSIProtocolEndpoint", "Antecedent", as, "Dependent", at("VRQ_CVSCSIProtocolEndpoint")},
        {"VRQ_CVDAPortSCSIProtocolEndpoint", "Dependent", at("VRQ_CVSCSIProtocolEndpoint"), "Antecedent",
         at("VRQ_CVDAPort")},
        {"VRQ_CVArraySystemSCSIProtocolController", "GroupComponent", as, "PartComponent",
         at("VRQ_CVSCSIProtocolController")},
        {"VRQ_CVSCSIProtocolEndpointSCSIProtocolController", "AvailableSAP", at("VRQ_CVSCSIProtocolEndpoint"),
         "ManagedElement", at("VRQ_CVSCSIProtocolController")},
    };
}

// The reference properties of an instance in order, as [role, path] pairs.
ojson refsOf(const ojson &instance)
{
    ojson out = ojson::array();
    for (auto &p : instance["properties"].items())
        if (p.value()["type"] == "reference")
            out.push_back({p.key(), p.value()["value"]});
    return out;
}

std::set<std::string> pathTexts(const std::vector<ojson> &items)
{
    std::set<std::string> s;
    for (const auto &i : items)
        s.insert((i.contains("path") ? i["path"] : i)["text"].get<std::string>());
    return s;
}

TEST_F(CorvelCtl, C1AssociationsBothWaysWithEachFilter)
{
    std::vector<Link> all = links(expectedOf("C1"), 1);
    // Per association: its instances, then from each end the associators
    // through it (plain, by both roles, with the wrong role), and the
    // references by role.
    std::string script;
    for (const auto &l : all) {
        script += "enum " + l.cls + "\n";
        for (int side = 0; side < 2; side++) {
            const std::string &from = side ? l.secondEnd : l.firstEnd;
            const std::string &role = side ? l.secondRole : l.firstRole;
            const std::string &other = side ? l.firstRole : l.secondRole;
            script += "associatornames " + from + " assocClass=" + l.cls + "\n";
            script += "associatornames " + from + " assocClass=" + l.cls + " role=" + role + " resultRole=" + other +
                      "\n";
            script += "associatornames " + from + " assocClass=" + l.cls + " role=" + other + "\n";
            script += "referencenames " + from + " resultClass=" + l.cls + " role=" + role + "\n";
            script += "referencenames " + from + " resultClass=" + l.cls + " role=" + other + "\n";
        }
    }
    BrokerRun r = run("C1", script);
    ASSERT_EQ(r.rc, 0) << r.err << log();
    int a = 0, f = 0;
    for (size_t k = 0; k < all.size(); k++) {
        const Link &l = all[k];
        auto inst = r.items("enum", static_cast<int>(k));
        ASSERT_EQ(inst.size(), 1u) << l.cls;
        EXPECT_EQ(refsOf(inst[0]), ojson::array({{l.firstRole, full(l.firstEnd)}, {l.secondRole, full(l.secondEnd)}}))
            << l.cls;
        for (int side = 0; side < 2; side++) {
            std::string there = full(side ? l.firstEnd : l.secondEnd);
            std::string what = l.cls + (side ? " from the second end" : " from the first end");
            EXPECT_EQ(pathTexts(r.items("associatornames", a++)), std::set<std::string>{there}) << what;
            EXPECT_EQ(pathTexts(r.items("associatornames", a++)), std::set<std::string>{there}) << what;
            EXPECT_TRUE(r.items("associatornames", a++).empty()) << what;
            EXPECT_EQ(r.items("referencenames", f++).size(), 1u) << what;
            EXPECT_TRUE(r.items("referencenames", f++).empty()) << what;
        }
    }
    // The firmware's dependency carries the installed state.
    broker_lines::expectProps(r.items("enum", 1).at(0)["properties"],
                              {{"Dependent", "reference", full(all[1].firstEnd)},
                               {"Antecedent", "reference", full(all[1].secondEnd)},
                               {"ElementSoftwareStatus", "uint16[]", {2, 6}},
                               {"UpgradeCondition", "uint16", 3}},
                              "VRQ_CVFirmwareArraySystem");
}

// C2's two controllers share box numbers; each controller-level object and
// link belongs to its own controller.
TEST_F(CorvelCtl, C2KeepsEachControllersObjectsApart)
{
    const std::vector<Expected> both = expectedOf("C2");
    const std::vector<std::string> classes = classesOf(both);
    std::string script;
    for (const auto &cls : classes)
        script += "enumnames " + cls + "\n";
    for (int c : {1, 2})
        script += "associatornames " + pathOf(both, "VRQ_CVArraySystem", c) + "\n";
    script += "associatornames " + std::string(kHost) + " assocClass=VRQ_CVComputerSystemPortController\n";
    const std::vector<Link> links1 = links(both, 1), links2 = links(both, 2);
    for (const auto &l : links1)
        script += "enum " + l.cls + "\n";
    BrokerRun r = run("C2", script);
    ASSERT_EQ(r.rc, 0) << r.err << log();
    for (size_t k = 0; k < classes.size(); k++)
        EXPECT_EQ(pathTexts(r.items("enumnames", static_cast<int>(k))),
                  (std::set<std::string>{full(pathOf(both, classes[k], 1)), full(pathOf(both, classes[k], 2))}))
            << classes[k];
    // The array system's neighbours of this area are its own controller's.
    const std::set<std::string> systemEnds = {"VRQ_CVPhysicalPackage",      "VRQ_CVFirmware",
                                              "VRQ_CVPortController",       "VRQ_CVDAPort",
                                              "VRQ_CVSCSIProtocolEndpoint", "VRQ_CVSCSIProtocolController"};
    auto classOf = [](const std::string &path) {
        size_t from = path.find("orvq:") + 5;
        return path.substr(from, path.find('.', from) - from);
    };
    int n = 0;
    for (int c : {1, 2}) {
        std::set<std::string> mine, want;
        for (const auto &p : pathTexts(r.items("associatornames", n++)))
            if (systemEnds.count(classOf(p)))
                mine.insert(p);
        for (const auto &cls : systemEnds)
            want.insert(full(pathOf(both, cls, c)));
        EXPECT_EQ(mine, want) << "controller " << c;
    }
    EXPECT_EQ(pathTexts(r.items("associatornames", 2)),
              (std::set<std::string>{full(pathOf(both, "VRQ_CVPortController", 1)),
                                     full(pathOf(both, "VRQ_CVPortController", 2))}));
    // Each association joins the two ends of one controller, once per
    // controller.
    for (size_t k = 0; k < links1.size(); k++) {
        std::set<std::string> got, want;
        for (const auto &i : r.items("enum", static_cast<int>(k)))
            got.insert(refsOf(i).dump());
        for (const Link *l : {&links1[k], &links2[k]})
            want.insert(ojson::array({{l->firstRole, full(l->firstEnd)}, {l->secondRole, full(l->secondEnd)}}).dump());
        EXPECT_EQ(got, want) << links1[k].cls;
    }
}

// The controller-level objects follow the controller's latest snapshot: a
// new firmware version and model reach the product's keys, the firmware and
// the package after a pass, and the product's association names the new
// product without being made again.
TEST_F(CorvelCtl, APassBringsNewControllerDataToTheKeysAndTheirLinks)
{
    ojson c1 = fixture("C1");
    c1["controllers"][0]["data"]["FirmwareVersion"] = "7.02";
    c1["controllers"][0]["data"]["Model"] = "Corvel P840";
    const std::string oldProduct = productPath(1, "Corvel P440", "6.60");
    const std::string newProduct = productPath(1, "Corvel P840", "7.02");
    const std::string package = packagePath("VRQ_CVPhysicalPackage", "PXYZ0A1234");
    BrokerRun r = run("C1",
                      "echo phase 1\nsleep 2\ninvoke VRQ_AutoStartCorvel.ProviderName=\"VRQCorvel\" PerformWork\n"
                      "enumnames VRQ_CVProduct\nget " +
                          oldProduct + "\nassociatornames " + package + " assocClass=VRQ_CVProductPhysicalPackage\nget " +
                          firmwarePath(1) + "\nget " + package + "\n",
                      [&] { setFixture(c1); });
    ASSERT_EQ(r.status("invoke")["rc"], 0) << r.err << log();
    EXPECT_EQ(pathTexts(r.items("enumnames")), std::set<std::string>{full(newProduct)});
    EXPECT_EQ(r.status("get", 0)["rc"], 6);
    EXPECT_EQ(pathTexts(r.items("associatornames")), std::set<std::string>{full(newProduct)});
    ojson firmware = r.items("get", 1).at(0)["properties"];
    EXPECT_EQ(firmware["VersionString"]["value"], "7.02");
    EXPECT_EQ(firmware["MajorVersion"]["value"], 7);
    EXPECT_EQ(firmware["MinorVersion"]["value"], 2);
    EXPECT_EQ(firmware["IdentityInfoValue"]["value"], ojson({"ORVQ:Corvel P840", "Storage Controller"}));
    EXPECT_EQ(r.items("get", 2).at(0)["properties"]["Model"]["value"], "Corvel P840");
}

} // namespace
