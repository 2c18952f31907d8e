// The controller-level classes of the array-controller provider inside
// cimbroker: packages, product, locations, firmware, port controller, host
// port, SCSI protocol endpoint and controller, and their associations, on C1
// (one controller), C2 (two controllers with the same box numbers) and
// C-ctl-edges (three controllers whose reads fail or fall back). Expected
// values are derived from the fixtures by hand.
#include "corvel_broker.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

using broker_lines::BrokerRun;
using broker_lines::ojson;
using broker_lines::Prop;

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

// The properties of the Nth get, exactly WANT in order.
void expectGot(const BrokerRun &r, int nth, const std::vector<Prop> &want, const std::string &what)
{
    auto items = r.items("get", nth);
    ASSERT_EQ(items.size(), 1u) << what;
    broker_lines::expectProps(items[0]["properties"], want, what);
}

ojson strings(std::vector<std::string> v)
{
    return ojson(v);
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
std::string systemPath(const std::string &name)
{
    return "VRQ_CVArraySystem.CreationClassName=\"VRQ_CVArraySystem\",Name=\"" + name + "\"";
}

// What a controller shows, one row per controller of a fixture; every value
// is derived from the fixture by hand. A null json marks an absent property.
struct Controller {
    int number;
    std::string systemName; // serial number, or the array-system tag
    std::string tag;        // array-system tag
    ojson serial;           // read serial number (device keys fall back to the class name)
    std::string location4;  // hardware-location text with the "Corvel External " row
    std::string location3;  // the same without it
    std::string where;      // hardware-location text alone
    // Port controller: OperationalStatus, HealthState, StatusDescriptions, OtherControllerType.
    int pcStatus, pcHealth;
    std::string pcText;
    ojson otherType;
    // Host port: PortType, OperationalStatus, HealthState, StatusDescriptions.
    int portType, portStatus, portHealth;
    std::string portText;
    // Packages: SerialNumber, Name, Manufacturer, Model.
    ojson packageSerial, packageName, manufacturer, model;
    // Product keys and firmware versions.
    std::string productName, productVersion;
    ojson version, major, minor;
    // Array-system location: PhysicalPosition, ElementLocationTagDesc, LocationInfoDesc, LocationInformation.
    std::string asPosition;
    int asTagDesc;
    ojson asCodes, asInfo;
    // Controller location: PhysicalPosition, captions, LocationInformation, LocationInfoDesc.
    std::string acPosition, acCaption;
    ojson acInfo, acCodes;

    std::string key(const std::string &cls) const
    {
        return serial.is_string() ? serial.get<std::string>() : cls + "-" + std::to_string(number);
    }
    std::string path(const std::string &cls) const
    {
        if (cls == "VRQ_CVSCSIProtocolEndpoint")
            return devicePath(cls, systemName, "Name", key(cls));
        if (cls == "VRQ_CVPortController" || cls == "VRQ_CVDAPort" || cls == "VRQ_CVSCSIProtocolController")
            return devicePath(cls, systemName, "DeviceID", key(cls));
        if (cls == "VRQ_CVPhysicalPackage" || cls == "VRQ_CVArrayControllerPhysicalPackage")
            return packagePath(cls, systemName);
        if (cls == "VRQ_CVArraySystemLocation")
            return locationPath(cls, tag, asPosition);
        if (cls == "VRQ_CVArrayControllerLocation")
            return locationPath(cls, tag, acPosition);
        if (cls == "VRQ_CVProduct")
            return productPath(number, productName, productVersion);
        if (cls == "VRQ_CVFirmware")
            return firmwarePath(number);
        if (cls == "VRQ_CVArrayController")
            return "VRQ_CVArrayController.CreationClassName=\"VRQ_CVArrayController\",Name=\"" + systemName + "\"";
        return systemPath(systemName);
    }
};

const std::vector<std::string> kClasses = {
    "VRQ_CVPhysicalPackage",        "VRQ_CVArrayControllerPhysicalPackage", "VRQ_CVProduct",
    "VRQ_CVArraySystemLocation",    "VRQ_CVArrayControllerLocation",        "VRQ_CVFirmware",
    "VRQ_CVPortController",         "VRQ_CVDAPort",                         "VRQ_CVSCSIProtocolEndpoint",
    "VRQ_CVSCSIProtocolController",
};

void addIf(std::vector<Prop> &p, const char *name, const char *type, const ojson &value)
{
    if (!value.is_null())
        p.emplace_back(name, type, value);
}

// The expected properties of class CLS for controller C, in order.
std::vector<Prop> expected(const std::string &cls, const Controller &c)
{
    const std::vector<Prop> enabled = {
        {"EnabledDefault", "uint16", 2}, {"EnabledState", "uint16", 5}, {"RequestedState", "uint16", 12}};
    std::vector<Prop> p;
    auto add = [&](const std::vector<Prop> &more) { p.insert(p.end(), more.begin(), more.end()); };
    auto systemKeys = [&] {
        add({{"CreationClassName", "string", cls},
             {"SystemCreationClassName", "string", "VRQ_CVArraySystem"},
             {"SystemName", "string", c.systemName}});
    };
    if (cls == "VRQ_CVPortController") {
        // The instance is made on the path: DeviceID, a key, stands before
        // ElementName.
        systemKeys();
        add({{"DeviceID", "string", c.key(cls)},
             {"ElementName", "string", c.location3},
             {"HealthState", "uint16", c.pcHealth},
             {"OperationalStatus", "uint16[]", {c.pcStatus}},
             {"StatusDescriptions", "string[]", strings({c.pcText})}});
        add(enabled);
        p.emplace_back("ControllerType", "uint16", 1);
        addIf(p, "OtherControllerType", "string", c.otherType);
    } else if (cls == "VRQ_CVDAPort") {
        systemKeys();
        add({{"DeviceID", "string", c.key(cls)},
             {"ElementName", "string", c.location4},
             {"PortType", "uint16", c.portType},
             {"HealthState", "uint16", c.portHealth},
             {"OperationalStatus", "uint16[]", {c.portStatus}},
             {"StatusDescriptions", "string[]", strings({c.portText})}});
        add(enabled);
        p.emplace_back("UsageRestriction", "uint16", 2);
    } else if (cls == "VRQ_CVSCSIProtocolEndpoint") {
        systemKeys();
        add({{"Name", "string", c.key(cls)},
             {"ElementName", "string", c.location3},
             {"ProtocolIFType", "uint16", 1},
             {"OtherTypeDescription", "string", "SCSI"},
             {"ConnectionType", "uint16", 1},
             {"OtherConnectionType", "string", "PCI"},
             {"Role", "uint16", 3},
             {"HealthState", "uint16", 5},
             {"OperationalStatus", "uint16[]", {2}},
             {"StatusDescriptions", "string[]", strings({"Endpoint is operating properly"})}});
        add(enabled);
    } else if (cls == "VRQ_CVSCSIProtocolController") {
        systemKeys();
        add({{"DeviceID", "string", c.key(cls)},
             {"ElementName", "string", c.location4},
             {"MaxUnitsControlled", "uint32", 32},
             {"HealthState", "uint16", 5},
             {"OperationalStatus", "uint16[]", {2}},
             {"StatusDescriptions", "string[]", strings({"Array protocol controller is operating properly"})}});
        add(enabled);
    } else if (cls == "VRQ_CVPhysicalPackage" || cls == "VRQ_CVArrayControllerPhysicalPackage") {
        add({{"CreationClassName", "string", cls}, {"Tag", "string", c.systemName}});
        bool card = cls == "VRQ_CVArrayControllerPhysicalPackage";
        if (!card)
            p.emplace_back("ElementName", "string", c.location3);
        addIf(p, "SerialNumber", "string", c.packageSerial);
        addIf(p, "Name", "string", c.packageName);
        if (card)
            p.emplace_back("ElementName", "string", c.location3);
        addIf(p, "Manufacturer", "string", c.manufacturer);
        addIf(p, "Model", "string", c.model);
        add({{"PartNumber", "string", "N/A"},
             {"Version", "string", "N/A"},
             {"Description", "string", "Host Based RAID Controller"},
             {"RemovalConditions", "uint16", 2}});
    } else if (cls == "VRQ_CVProduct") {
        // The instance is made on the path: its keys stand first.
        add({{"IdentifyingNumber", "string", "VRQ_CVProduct-" + std::to_string(c.number)},
             {"Name", "string", c.productName},
             {"Vendor", "string", "Orvex"},
             {"Version", "string", c.productVersion},
             {"ElementName", "string", c.location3}});
    } else if (cls == "VRQ_CVFirmware") {
        add({{"InstanceID", "string", "ORVQ:VRQ_CVFirmware-" + std::to_string(c.number)},
             {"Caption", "string", "Array Controller Firmware"},
             {"Name", "string", "Array Controller Firmware"},
             {"Description", "string", "Array Controller Firmware"},
             {"IsEntity", "boolean", true}});
        addIf(p, "Manufacturer", "string", c.manufacturer);
        add({{"Classifications", "uint16[]", {10}},
             {"ClassificationDescriptions", "string[]", strings({"Array Controller Firmware"})},
             {"OperationalStatus", "uint16[]", {2}},
             {"StatusDescriptions", "string[]", strings({"Array Firmware Status: OK"})},
             {"HealthState", "uint16", 5}});
        addIf(p, "VersionString", "string", c.version);
        addIf(p, "MajorVersion", "uint16", c.major);
        addIf(p, "MinorVersion", "uint16", c.minor);
        if (!c.model.is_null()) {
            std::string m = c.model;
            add({{"ElementName", "string", m},
                 {"TargetTypes", "string[]", strings({m})},
                 {"IdentityInfoType", "string[]", strings({"CIM:SoftwareFamily", "ORVQ:SoftwareCategory"})},
                 {"IdentityInfoValue", "string[]", strings({"ORVQ:" + m, "Storage Controller"})}});
        }
    } else if (cls == "VRQ_CVArraySystemLocation") {
        add({{"Name", "string", c.tag},
             {"PhysicalPosition", "string", c.asPosition},
             {"Caption", "string", c.location4},
             {"Description", "string", c.location4},
             {"ElementName", "string", c.location4},
             {"ElementLocationTag", "string", c.where},
             {"ElementLocationTagDesc", "uint16", c.asTagDesc},
             {"LocationInfoDesc", "uint16[]", c.asCodes},
             {"LocationInformation", "string[]", c.asInfo}});
    } else if (cls == "VRQ_CVArrayControllerLocation") {
        add({{"Name", "string", c.tag},
             {"PhysicalPosition", "string", c.acPosition},
             {"Caption", "string", c.acCaption},
             {"Description", "string", c.acCaption},
             {"ElementName", "string", c.acCaption},
             {"ElementLocationTag", "string", c.where},
             {"ElementLocationTagDesc", "uint16", 23},
             {"LocationInformation", "string[]", c.acInfo},
             {"LocationInfoDesc", "uint16[]", c.acCodes}});
    }
    return p;
}

const ojson none; // an absent property

// C1: serial PXYZ0A1234, location detail 5 in slot 3 (bytes 05 00 03 00 ..),
// operational status 1, type 2, slot 3, controller status 2, "Orva",
// "Corvel P440", firmware "6.60". The location vectors of a slot: cabinet 0
// (code 1), cell 0 (2), I/O chassis 0 (4), PCI slot 3 (3).
Controller c1()
{
    return {1,
            "PXYZ0A1234",
            "PCISLOT-PL0500030000000000-1",
            "PXYZ0A1234",
            "Corvel in Slot 3",
            "Corvel in Slot 3",
            "Slot 3",
            2,
            5,
            "Port controller is operating properly",
            "SAS/SATA",
            82,
            2,
            5,
            "Array port is operating properly",
            "PXYZ0A1234",
            "PXYZ0A1234",
            "Orva",
            "Corvel P440",
            "Corvel P440",
            "6.60",
            "6.60",
            6,
            60,
            "3",
            23,
            {3, 2, 4, 3},
            strings({"0", "0", "0", "3"}),
            "PL0500030000000000",
            "Corvel in Slot 3",
            strings({"0", "0", "0", "3"}),
            {1, 2, 4, 3}};
}

// C-ctl-edges, one row per controller.
std::vector<Controller> edges()
{
    return {
        // 1: serial unreadable; detail 0 off the null location (ext 4, cabinet
        // 2): "EMBEDDED-" tag, "External" text, the four-row classes say
        // "Corvel External "; status removed, no type, slot 0, controller
        // status 3; empty model, version "v7" without numbers; the first
        // location element becomes code 3 and text "0".
        {1,
         "EMBEDDED-PL0000000400000002-1",
         "EMBEDDED-PL0000000400000002-1",
         none,
         "Corvel External External",
         "Corvel External",
         "External",
         0,
         0,
         "Port controller Unknown",
         none,
         81,
         6,
         20,
         "Array port Failed",
         none,
         none,
         none,
         "",
         "",
         "v7",
         "v7",
         none,
         none,
         "1",
         23,
         {3, 2, 4, 0},
         strings({"0", "0", "0", "0"}),
         "PL0000000400000002",
         "Corvel External External",
         strings({"2", "0", "0", "0"}),
         {1, 2, 4, 0}},
        // 2: location unreadable (the null record): "UNKNOWN-" tag, "Corvel
        // Unknown " texts and "Corvel in Slot Unknown" on the controller
        // location; serial "NoSerialNum-77" names the system but is no
        // SerialNumber; degraded, type 1, slot -2, controller status 1.
        {2,
         "NoSerialNum-77",
         "UNKNOWN-PL0000000000000000-2",
         "NoSerialNum-77",
         "Corvel Unknown External",
         "Corvel Unknown External",
         "External",
         3,
         10,
         "Port controller Degraded",
         "SCSI",
         1,
         0,
         0,
         "Array port Unknown",
         none,
         "NoSerialNum-77",
         "Orva",
         "M2",
         "M2",
         "2.10",
         "2.10",
         2,
         10,
         "2",
         3,
         ojson::array(),
         ojson::array(),
         "PL0000000000000000",
         "Corvel in Slot UnknownExternal",
         ojson::array(),
         ojson::array()},
        // 3: empty serial (the system falls back to the "EXTERNAL-" tag of
        // the null location, the device keys stay empty); error, type 9, no
        // slot, controller status 2; model and version unreadable.
        {3,
         "EXTERNAL-PL0000000000000000-3",
         "EXTERNAL-PL0000000000000000-3",
         "",
         "Corvel External External",
         "Corvel External",
         "External",
         6,
         20,
         "Port controller Failed",
         "Unknown",
         1,
         2,
         5,
         "Array port is operating properly",
         "",
         "",
         none,
         none,
         "UNKNOWN",
         "UNKNOWN",
         none,
         none,
         none,
         "3",
         3,
         ojson::array(),
         ojson::array(),
         "PL0000000000000000",
         "Corvel External External",
         ojson::array(),
         ojson::array()},
    };
}

// C2: controller 1 is "PCTRL0001" in slot 1 and OK; controller 2 has an
// empty serial number, is embedded (detail 2: "Embedded", "EMBEDDED-" tag,
// the slot code 0 of the first location element becomes 3) and degraded.
// Neither has a model, firmware version, manufacturer, type, slot or
// controller status.
std::vector<Controller> c2()
{
    return {
        {1,
         "PCTRL0001",
         "PCISLOT-PL0500010000000000-1",
         "PCTRL0001",
         "Corvel in Slot 1",
         "Corvel in Slot 1",
         "Slot 1",
         2,
         5,
         "Port controller is operating properly",
         none,
         1,
         0,
         0,
         "Array port Unknown",
         "PCTRL0001",
         "PCTRL0001",
         none,
         none,
         "UNKNOWN",
         "UNKNOWN",
         none,
         none,
         none,
         "1",
         23,
         {3, 2, 4, 3},
         strings({"0", "0", "0", "1"}),
         "PL0500010000000000",
         "Corvel in Slot 1",
         strings({"0", "0", "0", "1"}),
         {1, 2, 4, 3}},
        {2,
         "EMBEDDED-PL0200000000000000-2",
         "EMBEDDED-PL0200000000000000-2",
         "",
         "Corvel Embedded",
         "Corvel Embedded",
         "Embedded",
         3,
         10,
         "Port controller Degraded",
         none,
         1,
         0,
         0,
         "Array port Unknown",
         "",
         "",
         none,
         none,
         "UNKNOWN",
         "UNKNOWN",
         none,
         none,
         none,
         "2",
         23,
         {3, 2, 4, 0},
         strings({"0", "0", "0", "0"}),
         "PL0200000000000000",
         "Corvel Embedded",
         strings({"0", "0", "0", "0"}),
         {1, 2, 4, 0}},
    };
}

// Enumerates the names of every class and gets every instance of CONTROLLERS.
void expectClasses(CorvelCtl &t, const std::string &fixture, const std::vector<Controller> &controllers)
{
    std::string script;
    for (const auto &cls : kClasses)
        script += "enumnames " + cls + "\n";
    for (const auto &c : controllers)
        for (const auto &cls : kClasses)
            script += "get " + c.path(cls) + "\n";
    BrokerRun r = t.run(fixture, script);
    ASSERT_EQ(r.rc, 0) << r.err << t.log();
    for (size_t k = 0; k < kClasses.size(); k++)
        EXPECT_EQ(r.items("enumnames", static_cast<int>(k)).size(), controllers.size()) << kClasses[k];
    int n = 0;
    for (const auto &c : controllers)
        for (const auto &cls : kClasses) {
            expectGot(r, n, expected(cls, c), cls + " of controller " + std::to_string(c.number));
            EXPECT_EQ(r.status("get", n)["rc"], 0) << cls << " " << c.number;
            n++;
        }
}

TEST_F(CorvelCtl, C1EveryClassWithItsKeysAndProperties)
{
    expectClasses(*this, "C1", {c1()});
}

TEST_F(CorvelCtl, C2EveryClassOfBothControllers)
{
    expectClasses(*this, "C2", c2());
}

TEST_F(CorvelCtl, ControllersWhoseReadsFailShowTheFallbacks)
{
    expectClasses(*this, "C-ctl-edges", edges());
    // The controller location of the unreadable location says so at each
    // path it builds.
    EXPECT_NE(log().find("MRA function call 'getPhysloc' returned as unknown location"), std::string::npos);
}

TEST_F(CorvelCtl, MissingPathsAnswerNotFound)
{
    Controller c = c1();
    BrokerRun r = run("C1", "get " + firmwarePath(2) + "\nget " + productPath(1, "Corvel P440", "6.61") + "\nget " +
                                devicePath("VRQ_CVPortController", "PXYZ0A1234", "DeviceID", "OTHER") + "\nget " +
                                locationPath("VRQ_CVArraySystemLocation", c.tag, "1") + "\nget " +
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

// The controller-level associations of controller C (key order as the
// classes define it).
std::vector<Link> links(const Controller &c)
{
    auto at = [&](const char *cls) { return c.path(cls); };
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
    std::vector<Link> all = links(c1());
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
    std::vector<Controller> both = c2();
    const Controller &one = both[0], &two = both[1];
    std::string script;
    for (const auto &cls : kClasses)
        script += "enumnames " + cls + "\n";
    for (const Controller *c : {&one, &two})
        script += "associatornames " + c->path("VRQ_CVArraySystem") + "\n";
    script += "associatornames " + std::string(kHost) + " assocClass=VRQ_CVComputerSystemPortController\n";
    const std::vector<Link> links1 = links(one), links2 = links(two);
    for (const auto &l : links1)
        script += "enum " + l.cls + "\n";
    BrokerRun r = run("C2", script);
    ASSERT_EQ(r.rc, 0) << r.err << log();
    for (size_t k = 0; k < kClasses.size(); k++)
        EXPECT_EQ(pathTexts(r.items("enumnames", static_cast<int>(k))),
                  (std::set<std::string>{full(one.path(kClasses[k])), full(two.path(kClasses[k]))}))
            << kClasses[k];
    // The array system's neighbours of this area are its own controller's.
    const std::set<std::string> systemEnds = {"VRQ_CVPhysicalPackage",      "VRQ_CVFirmware",
                                              "VRQ_CVPortController",       "VRQ_CVDAPort",
                                              "VRQ_CVSCSIProtocolEndpoint", "VRQ_CVSCSIProtocolController"};
    auto classOf = [](const std::string &path) {
        size_t from = path.find("orvq:") + 5;
        return path.substr(from, path.find('.', from) - from);
    };
    int n = 0;
    for (const Controller *c : {&one, &two}) {
        std::set<std::string> mine, want;
        for (const auto &p : pathTexts(r.items("associatornames", n++)))
            if (systemEnds.count(classOf(p)))
                mine.insert(p);
        for (const auto &cls : systemEnds)
            want.insert(full(c->path(cls)));
        EXPECT_EQ(mine, want) << "controller " << c->number;
    }
    EXPECT_EQ(pathTexts(r.items("associatornames", 2)),
              (std::set<std::string>{full(one.path("VRQ_CVPortController")), full(two.path("VRQ_CVPortController"))}));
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
