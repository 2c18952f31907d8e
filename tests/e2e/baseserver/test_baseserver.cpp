// The base-server provider inside cimbroker on the rack5 and blade3 fixture
// hosts: every class and association against values read off the fixtures
// by hand, the status roll-up, the test method, the worker's alerts with
// their trap mirrors, and status posts from another provider under load.
#include "alerts.h"
#include "broker_lines.h"
#include "mp_expected.h"
#include "vtest.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>
#include <tuple>

namespace {

using broker_lines::ojson;

// PROPS holds each of WANT with its type and value.
void expectAlert(const ojson &props, const std::vector<bsalerts::Prop> &want, const std::string &what)
{
    for (const auto &w : want)
        EXPECT_EQ(props.value(w.name, ojson()), ojson({{"type", w.type}, {"value", ojson(w.value)}}))
            << what << " " << w.name;
}

const char kRackCS[] = "VRQ_ComputerSystem.CreationClassName=\"VRQ_ComputerSystem\",Name=\"rack5\"";
const char kBladeCS[] = "VRQ_ComputerSystem.CreationClassName=\"VRQ_ComputerSystem\",Name=\"blade3\"";
const char kRackUUID[] = "34393530-3336-5a43-3231-34313052374b";
const char kBladeUUID[] = "56583343-3233-3035-5031-303030303032";

using namespace broker_lines;

struct BaseServer : ::testing::Test {
    vtest::TempDir root{"bs"};
    std::string host;
    std::vector<std::string> extraEnv;
    bool withTestProvider = false;
    bool withCorvel = false; // the array-controller provider on fixture C1
    bool withMP = false;     // the processor provider on the two processors of its tests
    int timeoutMs = 120000;

    void useHost(const std::string &name)
    {
        host = name;
        vtest::copy_tree(std::string(BS_HOSTS) + "/" + name, root.path());
        vtest::mkdirs(root / "vmfs/devices/char/mem");
        std::string out, err;
        ASSERT_EQ(vtest::run({BS_SMBIOSGEN, root / "sim/smbios.desc", root / "vmfs/devices/char/mem/smbios"}, &out,
                             &err),
                  0)
            << out << err;
    }
    // A fixture line that overrides the host's (the last value of a key wins;
    // list keys gain an entry).
    void fixture(const std::string &line)
    {
        vtest::write_file(root / "sim/baseserver.conf", vtest::read_file(root / "sim/baseserver.conf") + line + "\n");
    }
    std::string log() const { return vtest::read_file(root / "vrq.log"); }
    std::vector<ojson> indications() const { return jsonLines(root / "indications.jsonl"); }
    std::vector<ojson> traps() const { return jsonLines(root / "traps.jsonl"); }
    // The event ids ("VRQBS-0201" -> 201) of the recorded indications.
    std::vector<int> eventIds() const
    {
        std::vector<int> ids;
        for (const auto &i : indications())
            ids.push_back(std::stoi(i["instance"]["properties"]["EventID"]["value"].get<std::string>().substr(6)));
        return ids;
    }

    BrokerRun run(const std::string &script)
    {
        std::string prologue;
        if (withTestProvider)
            prologue += "load VRQTestA \"" BS_TESTPROVIDER "\" VRQTEST_* VRQ_AutoStartTestA\nautostart VRQ_AutoStartTestA\n";
        if (withCorvel) {
            vtest::mkdirs(root / "sim/corvel");
            vtest::write_file(root / "sim/corvel/controllers.json", vtest::read_file(BS_CORVEL_FIXTURES "/C1.json"));
            prologue += "load VRQCorvel \"" BS_CORVEL "\" VRQ_CV* VRQ_AutoStartCorvel\nautostart VRQ_AutoStartCorvel\n";
        }
        if (withMP) {
            fixture(mp_expected::mp1With({{mp_expected::kNic, "6"}}));
            fixture(mp_expected::kMP2);
            prologue += "load VRQMPLite \"" BS_MPPROVIDER "\" VRQ_MP* VRQ_Management* VRQ_AutoStartMP\n"
                        "autostart VRQ_AutoStartMP\n";
        }
        prologue += "load VRQBaseServer \"" BS_PROVIDER "\" VRQ_*\nautostart VRQ_AutoStartBaseServer\n";
        vtest::write_file(root / "script.txt", prologue + script);
        std::vector<std::string> env = vtest::snmp_env(root / "snmp");
        for (const std::string &e : {"VESK_ROOT=" + root.path(), "VRQ_LOGFILE=" + (root / "vrq.log"),
                                     std::string("VRQ_INDICATIONDB=") + BS_SHIPPED_DB,
                                     "VRQ_DATASTOREDIR=" + (root / "store"), "VRQ_TRAPJOURNAL=" + (root / "traps.jsonl"),
                                     "VRQ_HOSTNAME=" + host})
            env.push_back(e);
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        // A sanitizer build reports memory and undefined-behaviour faults in
        // the error output.
        return runBroker(BS_CIMBROKER, root / "script.txt", root / "indications.jsonl", env, timeoutMs);
    }
};

std::vector<Prop> rackSystem()
{
    return {
        {"CreationClassName", "string", "VRQ_ComputerSystem"},
        {"Name", "string", "rack5"},
        {"ElementName", "string", "rack5"},
        {"NameFormat", "string", "DNSName"},
        {"PrimaryOwnerName", "string", "Lab Operations"},
        {"PrimaryOwnerContact", "string", "ops@lab.example"},
        {"Roles", "string[]", {"not set"}},
        {"EnabledState", "uint16", 5},
        {"RequestedState", "uint16", 12},
        {"Status", "string", "OK"},
        {"Description", "string", "rack5"},
        {"Caption", "string", "rack5"},
        {"TimeOfLastStateChange", "datetime", "19700101000000.000000+000"},
        {"ResetCapability", "uint16", 4},
        {"Dedicated", "uint16[]", {0}},
        {"IdentifyingDescriptions", "string[]",
         {"CIM:GUID", "CIM:MAC", "CIM:Model:SerialNumber", "CIM:Tag", "CIM:CorrelatableID", "ORVQ:ProductID",
          "ORVQ:VRQTarget"}},
        {"OtherIdentifyingInfo", "string[]",
         {kRackUUID, "94:40:c9:3a:10:20", "Prelvo RS360 Gen5:RS5A24100K7", "1", "RS5A24100K7-879991", "879991-B21",
          "x86-vmwarehost"}},
        {"Model", "string", "Prelvo RS360 Gen5"},
        {"SerialNumber", "string", "RS5A24100K7"},
        {"IdentifyingNumber", "string", kRackUUID},
        {"IncludedInSolution", "boolean", false},
        {"LocationIndicator", "uint16", 3}, // the UID LED is off; the health LED does not count
        {"OperationalStatus", "uint16[]", {2}},
        {"OperationalStatusClassNames", "string[]", {"VRQ_ComputerSystem"}},
        {"StatusDescriptions", "string[]", {"OK"}},
        {"HealthState", "uint16", 0},
    };
}

TEST_F(BaseServer, RackServerClassesMatchTheFixture)
{
    useHost("rack5");
    BrokerRun r = run("enum VRQ_ComputerSystem\nenum VRQ_OperatingSystem\nenum VRQ_ComputerSystemChassis\n"
                "enum VRQ_SystemFirmware\nenum VRQ_CPLDFirmware\nenum VRQ_VRQSoftwareIdentity\n"
                "enum VRQ_AggregateProduct\nenum VRQ_ServerProduct\nenum VRQ_AutoStartBaseServer\n");
    ASSERT_EQ(r.rc, 0) << r.err;

    auto cs = r.items("enum", 0);
    ASSERT_EQ(cs.size(), 1u);
    EXPECT_EQ(pathId(cs[0]), "VRQ_ComputerSystem:CreationClassName=VRQ_ComputerSystem,Name=rack5");
    EXPECT_EQ(cs[0]["path"]["host"], "rack5");
    EXPECT_EQ(cs[0]["path"]["namespace"], "root/orvq");
    expectProps(cs[0]["properties"], rackSystem(), "system");

    auto os = r.items("enum", 1);
    ASSERT_EQ(os.size(), 1u);
    EXPECT_EQ(pathId(os[0]), "VRQ_OperatingSystem:CreationClassName=VRQ_OperatingSystem,"
                             "CSCreationClassName=VRQ_ComputerSystem,CSName=rack5,Name=VMware ESXi");
    ojson osProps = os[0]["properties"];
    ASSERT_TRUE(osProps.contains("LocalDateTime"));
    EXPECT_EQ(osProps["LocalDateTime"]["type"], "datetime");
    osProps.erase("LocalDateTime");
    expectProps(osProps,
                {{"CreationClassName", "string", "VRQ_OperatingSystem"},
                 {"CSCreationClassName", "string", "VRQ_ComputerSystem"},
                 {"CSName", "string", "rack5"},
                 {"Name", "string", "VMware ESXi"},
                 {"ElementName", "string", "VMware ESXi"},
                 {"OSType", "uint16", 39},
                 {"EnabledState", "uint16", 2},
                 {"RequestedState", "uint16", 0},
                 {"Status", "string", "OK"},
                 {"HealthState", "uint16", 5},
                 {"PrimaryStatus", "uint16", 1},
                 {"OperationalStatus", "uint16[]", {2}},
                 {"StatusDescriptions", "string[]", {"Operating System is operating properly"}},
                 {"Description", "string", "VMware ESXi 6.7.0 Build-17700523 Update 3 Patch 135"},
                 {"Version", "string", "6.7.0"},
                 // From the hypervisor class: the first instance not of the alternate boot bank.
                 {"Caption", "string", "VMware ESXi 6.7.0 build-17700523"},
                 {"LastBootUpTime", "datetime", "20240315081530.000000+000"},
                 {"OtherTypeDescription", "string", "VMkernel"}},
                "os");

    auto chassis = r.items("enum", 2);
    ASSERT_EQ(chassis.size(), 1u);
    EXPECT_EQ(pathId(chassis[0]), "VRQ_ComputerSystemChassis:CreationClassName=VRQ_ComputerSystemChassis,Tag=1");
    // SMBIOS type 1 has an empty version: no Version, no virtual serial.
    expectProps(chassis[0]["properties"],
                {{"CreationClassName", "string", "VRQ_ComputerSystemChassis"},
                 {"Tag", "string", "1"},
                 {"Caption", "string", "Physical Package for this system"},
                 {"Description", "string", "Physical Package for this system"},
                 {"ElementName", "string", "Prelvo RS360 Gen5"},
                 {"Name", "string", "Prelvo RS360 Gen5"},
                 {"OperationalStatus", "uint16[]", {2}},
                 {"StatusDescriptions", "string[]", {"System is Functional"}},
                 {"Status", "string", "OK"},
                 {"HealthState", "uint16", 5},
                 {"UserTracking", "string", "LAB-RACK5-07"},
                 {"Manufacturer", "string", "Orva"},
                 {"Model", "string", "Prelvo RS360 Gen5"},
                 {"ProductID", "string", "879991-B21"},
                 {"SerialNumber", "string", "RS5A24100K7"},
                 {"TPMModule", "uint16", 3},
                 {"PoweredOn", "boolean", true},
                 {"RemovalConditions", "uint16", 2},
                 {"ChassisPackageType", "uint16", 23},
                 {"ChassisTypeDescription", "string", "Rack Mount Chassis"},
                 {"PackageType", "uint16", 3},
                 {"RackMountable", "uint16", 1}},
                "chassis");

    auto fw = r.items("enum", 3);
    ASSERT_EQ(fw.size(), 2u);
    struct Firmware {
        const char *id, *caption, *version;
        int major, minor;
        const char *identity, *released;
    } firmware[] = {
        {"ORVQ:VRQ_SystemFirmware:1", "System ROM", "R58", 2, 30, "R58 03/15/2024", "20240315000000.000000+000"},
        {"ORVQ:VRQ_SystemFirmware:2", "Redundant System ROM", "R58 v2.28 (01/10/2024)", 2, 28, "R58 01/10/2024",
         "20240110000000.000000+000"},
    };
    for (size_t i = 0; i < 2; i++) {
        const Firmware &f = firmware[i];
        EXPECT_EQ(pathId(fw[i]), std::string("VRQ_SystemFirmware:InstanceID=") + f.id);
        expectProps(fw[i]["properties"],
                    {{"InstanceID", "string", f.id},
                     {"HealthState", "uint16", 5},
                     {"Manufacturer", "string", "Orvex"},
                     {"IsEntity", "boolean", true},
                     {"Classifications", "uint16[]", {10}},
                     {"ClassificationDescriptions", "string[]", {"Unified Extensible Firmware Interface(UEFI)"}},
                     {"OperationalStatus", "uint16[]", {2}},
                     {"StatusDescriptions", "string[]", {"System Firmware Status: OK"}},
                     {"Caption", "string", f.caption},
                     {"Name", "string", f.caption},
                     {"ElementName", "string", f.caption},
                     {"Description", "string", f.caption},
                     {"VersionString", "string", f.version},
                     {"MajorVersion", "uint16", f.major},
                     {"MinorVersion", "uint16", f.minor},
                     {"IdentityInfoValue", "string[]", {f.identity}},
                     {"IdentityInfoType", "string[]", {"CIM:SoftwareFamily"}},
                     {"ReleaseDate", "datetime", f.released}},
                    f.id);
    }

    auto cpld = r.items("enum", 4);
    ASSERT_EQ(cpld.size(), 1u);
    const std::string dev = " System Programmable Logic Device(Prelvo RS360 Gen5)";
    expectProps(cpld[0]["properties"],
                {{"InstanceID", "string", "ORVQ:VRQ_CPLDFirmware:0"},
                 {"Name", "string", dev + ":0"},
                 {"Caption", "string", dev + ":0"},
                 {"ElementName", "string", dev + ":0"},
                 {"HealthState", "uint16", 5},
                 {"Status", "string", "OK"},
                 {"OperationalStatus", "uint16[]", {2}},
                 {"StatusDescriptions", "string[]", {dev + " firmware is installed properly"}},
                 {"Description", "string", dev},
                 {"IdentityInfoType", "string[]", {"CIM:SoftwareFamily", "ORVQ:SoftwareCategory"}},
                 {"IdentityInfoValue", "string[]", {"ORVQ:Prelvo RS360 Gen5", "System Programmable Logic Device:0"}},
                 {"VersionString", "string", "Prelvo RS360 Gen5 System CPLD 0x0B"},
                 {"IsEntity", "boolean", true},
                 {"Manufacturer", "string", "Orva Company"},
                 {"Classifications", "uint16[]", {10}},
                 {"ClassificationDescriptions", "string[]", {"System Programmable Logic Device CPLD Firmware"}}},
                "cpld");

    auto sw = r.items("enum", 5);
    ASSERT_EQ(sw.size(), 1u);
    expectProps(sw[0]["properties"],
                {{"InstanceID", "string", "ORVQ:VRQ_VRQSoftwareIdentity-1"},
                 {"Name", "string", "vrq-limited"},
                 {"ElementName", "string", "vrq-limited"},
                 {"Caption", "string", "Limited Quorvane"},
                 {"Description", "string",
                  "Limited Quorvane provides only a subset of the full provider capability from Quorvane for use on "
                  "systems that are not managed using the full Quorvane."},
                 {"VersionString", "string", "03.15.00"},
                 {"MajorVersion", "uint16", 3},
                 {"MinorVersion", "uint16", 15},
                 {"RevisionNumber", "uint16", 0},
                 {"IsEntity", "boolean", true},
                 {"Manufacturer", "string", "Orva Company"},
                 {"Classifications", "uint16[]", {5}},
                 {"Status", "string", "OK"},
                 {"HealthState", "uint16", 5},
                 {"OperationalStatus", "uint16[]", {2}},
                 {"StatusDescriptions", "string[]", {"VRQ is installed properly"}},
                 {"TargetOSTypes", "uint16[]", {39}},
                 {"IdentityInfoValue", "string[]", {"ORVQ:vrq-limited", "System Management"}},
                 {"IdentityInfoType", "string[]", {"CIM:SoftwareFamily", "ORVQ:SoftwareCategory"}}},
                "software identity");

    EXPECT_TRUE(r.items("enum", 6).empty()); // no products on an ordinary server
    EXPECT_TRUE(r.items("enum", 7).empty());
    auto as = r.items("enum", 8);
    ASSERT_EQ(as.size(), 1u);
    expectProps(as[0]["properties"],
                {{"ProviderName", "string", "VRQBaseServer"},
                 {"WorkerMethodNameSpace", "string", "root/orvq"},
                 {"WorkerPollInterval", "uint16", 30},
                 {"WorkerPollIntervalStagger", "uint16", 0},
                 {"ProviderStartedHostname", "string", "rack5"}},
                "autostart");
    // The tree was built once, by the first request.
    size_t builds = 0;
    for (size_t at = log().find("_cmpiManagedInstanceFactory"); at != std::string::npos;
         at = log().find("_cmpiManagedInstanceFactory", at + 1))
        builds++;
    EXPECT_EQ(builds, 1u);
}

// An association of CLASS between END A and END B: its path (keys in the
// class's order) and the associators from each end.
struct Link {
    std::string assoc, a, b, firstRole, secondRole;
};

void checkLinks(BaseServer &t, const std::vector<Link> &links, const std::map<std::string, size_t> &counts)
{
    std::string script;
    for (const auto &c : counts)
        script += "enumnames " + c.first + "\n";
    for (const auto &l : links)
        script += "associatornames " + l.a + " assocClass=" + l.assoc + "\nassociatornames " + l.b +
                  " assocClass=" + l.assoc + "\nreferencenames " + l.a + " resultClass=" + l.assoc + "\n";
    BrokerRun r = t.run(script);
    ASSERT_EQ(r.rc, 0) << r.err;
    int n = 0;
    for (const auto &c : counts) {
        auto names = r.items("enumnames", n++);
        EXPECT_EQ(names.size(), c.second) << c.first;
    }
    // The id of a command path: Class.K="v",... gives Class:K=v,...
    auto idOf = [](const std::string &cmdPath) {
        size_t dot = cmdPath.find('.');
        std::string id = cmdPath.substr(0, dot) + ":";
        for (size_t at = dot + 1; at < cmdPath.size();) {
            size_t eq = cmdPath.find("=\"", at);
            size_t close = cmdPath.find('"', eq + 2);
            id += (at == dot + 1 ? "" : ",") + cmdPath.substr(at, eq - at) + "=" + cmdPath.substr(eq + 2, close - eq - 2);
            at = close + 2;
        }
        return id;
    };
    n = 0;
    for (const auto &l : links) {
        std::string idA = idOf(l.a), idB = idOf(l.b);
        auto fromA = r.items("associatornames", 2 * n);
        auto fromB = r.items("associatornames", 2 * n + 1);
        auto refs = r.items("referencenames", n);
        n++;
        EXPECT_TRUE(pathIds(fromA).count(idB)) << l.assoc << " from " << idA;
        EXPECT_TRUE(pathIds(fromB).count(idA)) << l.assoc << " from " << idB;
        bool found = false;
        for (const auto &ref : refs) {
            std::vector<std::string> roles;
            for (auto &k : ref["keys"].items())
                roles.push_back(k.key());
            EXPECT_EQ(roles, (std::vector<std::string>{l.firstRole, l.secondRole})) << l.assoc;
            for (auto &k : ref["keys"].items())
                EXPECT_EQ(k.value()["type"], "reference") << l.assoc;
            found = true;
        }
        EXPECT_TRUE(found) << l.assoc;
    }
}

TEST_F(BaseServer, RackAssociationsFollowedBothWays)
{
    useHost("rack5");
    const std::string os = "VRQ_OperatingSystem.CreationClassName=\"VRQ_OperatingSystem\",CSCreationClassName="
                           "\"VRQ_ComputerSystem\",CSName=\"rack5\",Name=\"VMware ESXi\"";
    const std::string chassis = "VRQ_ComputerSystemChassis.CreationClassName=\"VRQ_ComputerSystemChassis\",Tag=\"1\"";
    const std::string swid = "VRQ_VRQSoftwareIdentity.InstanceID=\"ORVQ:VRQ_VRQSoftwareIdentity-1\"";
    const std::string cpld = "VRQ_CPLDFirmware.InstanceID=\"ORVQ:VRQ_CPLDFirmware:0\"";
    const std::string fw1 = "VRQ_SystemFirmware.InstanceID=\"ORVQ:VRQ_SystemFirmware:1\"";
    const std::string fw2 = "VRQ_SystemFirmware.InstanceID=\"ORVQ:VRQ_SystemFirmware:2\"";
    const std::string cs = kRackCS;
    checkLinks(*this,
               {{"VRQ_RunningOS", os, cs, "Antecedent", "Dependent"},
                {"VRQ_InstalledOS", os, cs, "PartComponent", "GroupComponent"},
                {"VRQ_ComputerSystemPackage", chassis, cs, "Antecedent", "Dependent"},
                {"VRQ_VRQInstalledSoftwareIdentity", swid, cs, "InstalledSoftware", "System"},
                {"VRQ_CPLDElementFirmwareIdentity", cpld, cs, "Antecedent", "Dependent"},
                {"VRQ_CPLDInstalledFirmwareIdentity", cpld, cs, "System", "InstalledSoftware"},
                {"VRQ_SystemElementFirmwareIdentity", fw1, cs, "Antecedent", "Dependent"},
                {"VRQ_SystemElementFirmwareIdentity", fw2, cs, "Antecedent", "Dependent"},
                {"VRQ_SystemInstalledFirmwareIdentity", fw1, cs, "System", "InstalledSoftware"},
                {"VRQ_SystemInstalledFirmwareIdentity", fw2, cs, "System", "InstalledSoftware"}},
               {{"VRQ_RunningOS", 1}, {"VRQ_InstalledOS", 1}, {"VRQ_ComputerSystemPackage", 1},
                {"VRQ_VRQInstalledSoftwareIdentity", 1}, {"VRQ_CPLDElementFirmwareIdentity", 1},
                {"VRQ_CPLDInstalledFirmwareIdentity", 1}, {"VRQ_SystemElementFirmwareIdentity", 2},
                {"VRQ_SystemInstalledFirmwareIdentity", 2}, {"VRQ_ServerProductPhysicalComponent", 0},
                {"VRQ_ProductParentChild", 0}});

    // The extra properties, and the system reached through an association
    // carries no roll-up.
    BrokerRun r = run("references " + cs + " resultClass=VRQ_ComputerSystemPackage\nreferences " + fw2 +
                " resultClass=VRQ_SystemElementFirmwareIdentity\nreferences " + fw1 +
                " resultClass=VRQ_SystemElementFirmwareIdentity\nreferences " + cpld +
                " resultClass=VRQ_CPLDElementFirmwareIdentity\nassociators " + os +
                " assocClass=VRQ_RunningOS\n");
    auto pkg = r.items("references", 0);
    ASSERT_EQ(pkg.size(), 1u) << r.err;
    EXPECT_EQ(pkg[0]["properties"]["PlatformGUID"], ojson({{"type", "string"}, {"value", kRackUUID}}));
    struct Extra {
        int nth;
        ojson status;
    } extras[] = {{1, {6, 4}}, {2, {6, 2}}, {3, {2, 6}}}; // fw2 is the inactive ROM
    for (const auto &e : extras) {
        auto item = r.items("references", e.nth);
        ASSERT_EQ(item.size(), 1u) << e.nth;
        EXPECT_EQ(item[0]["properties"]["UpgradeCondition"], ojson({{"type", "uint16"}, {"value", 3}}));
        EXPECT_EQ(item[0]["properties"]["ElementSoftwareStatus"], ojson({{"type", "uint16[]"}, {"value", e.status}}));
    }
    auto sys = r.items("associators");
    ASSERT_EQ(sys.size(), 1u);
    EXPECT_FALSE(sys[0]["properties"].contains("OperationalStatus"));
    EXPECT_EQ(sys[0]["properties"]["Status"]["value"], "OK");
    EXPECT_EQ(sys[0]["properties"]["TimeOfLastStateChange"]["value"], "00000000000000.000000:000");
}

TEST_F(BaseServer, BladeOfAPartitionedSystem)
{
    useHost("blade3");
    BrokerRun r = run(std::string("get ") + kBladeCS +
                "\nenum VRQ_ComputerSystemChassis\nenum VRQ_ServerProduct\nenum VRQ_AggregateProduct\n"
                "references " + kBladeCS + " resultClass=VRQ_ComputerSystemPackage\nenum VRQ_CPLDFirmware\n"
                "enum VRQ_SystemFirmware\nenum VRQ_OperatingSystem\n");
    ASSERT_EQ(r.rc, 0) << r.err;
    auto cs = r.items("get");
    ASSERT_EQ(cs.size(), 1u);
    const ojson &p = cs[0]["properties"];
    struct Case {
        const char *name, *type;
        ojson value;
    } system[] = {
        {"ResetCapability", "uint16", 3},
        {"PartitionNumber", "string", "2"},
        {"Dedicated", "uint16[]", {2, 32569, 32572}},
        {"IncludedInSolution", "boolean", true},
        {"SolutionName", "string", "Vandrel Partition Set A"},
        {"LocationIndicator", "uint16", 5}, // chassis UID on, then the UID LED blinking
        {"OtherIdentifyingInfo", "string[]",
         {kBladeUUID, "94:40:c9:5b:02:11", "Vandrel VX8 Gen3:VX3C23050P1", "1", "VX3C23050P1-2", "P41530-B21",
          "x86-vmwarehost"}},
        // The host's one source of both: the SMBIOS system record.
        {"SerialNumber", "string", "VX3C23050P1"},
        {"Model", "string", "Vandrel VX8 Gen3"},
    };
    for (const auto &c : system) {
        EXPECT_EQ(p[c.name]["type"], c.type) << c.name;
        EXPECT_EQ(p[c.name]["value"], c.value) << c.name;
    }

    auto chassis = r.items("enum", 0);
    ASSERT_EQ(chassis.size(), 3u);
    const char *serials[] = {"VX3C23050B1", "VX3C23050B2", nullptr};
    const char *versions[] = {"Gen3 Rev A", "Gen3 Rev A", "Gen3 Rev B"};
    for (int i = 0; i < 3; i++) {
        std::string tag = std::to_string(i + 1);
        EXPECT_EQ(pathId(chassis[i]), "VRQ_ComputerSystemChassis:CreationClassName=VRQ_ComputerSystemChassis,Tag=" + tag);
        std::vector<Prop> want = {{"CreationClassName", "string", "VRQ_ComputerSystemChassis"},
                                  {"Tag", "string", tag},
                                  {"ElementName", "string", "Vandrel VX8 Blade"},
                                  {"Name", "string", "Vandrel VX8 Blade"},
                                  {"Description", "string", "Vandrel VX8 Blade"},
                                  {"Manufacturer", "string", "Orva"}};
        if (serials[i])
            want.push_back({"SerialNumber", "string", serials[i]});
        want.push_back({"ProductID", "string", "P41531-B21"});
        want.push_back({"Model", "string", versions[i]});
        want.push_back({"ChassisPackageType", "uint16", 28});
        expectProps(chassis[i]["properties"], want, "blade " + tag);
    }
    EXPECT_NE(log().find("BladeBay=02000000"), std::string::npos);
    EXPECT_NE(log().find("OEMInformation=2"), std::string::npos);

    auto products = r.items("enum", 1);
    ASSERT_EQ(products.size(), 3u);
    EXPECT_EQ(pathIds(products),
              (std::multiset<std::string>{
                  "VRQ_ServerProduct:Vendor=Orva,Name=Gen3 Rev A,IdentifyingNumber=VX3C23050B1,Version=Gen3 Rev A",
                  "VRQ_ServerProduct:Vendor=Orva,Name=Gen3 Rev A,IdentifyingNumber=VX3C23050B2,Version=Gen3 Rev A",
                  "VRQ_ServerProduct:Vendor=Orva,Name=Gen3 Rev B,Version=Gen3 Rev B"}));
    EXPECT_EQ(products[0]["properties"]["SKUNumber"]["value"], "P41531-B21");
    auto aggregate = r.items("enum", 2);
    ASSERT_EQ(aggregate.size(), 1u);
    EXPECT_EQ(pathId(aggregate[0]),
              "VRQ_AggregateProduct:Vendor=Orva,Name=Vandrel VX8 Gen3,IdentifyingNumber=VX3C23050P1,Version=B2");
    expectProps(aggregate[0]["properties"],
                {{"Vendor", "string", "Orva"},
                 {"Name", "string", "Vandrel VX8 Gen3"},
                 {"IdentifyingNumber", "string", "VX3C23050P1"},
                 {"Version", "string", "B2"},
                 {"SKUNumber", "string", "VX8-3C"}},
                "aggregate");

    auto packages = r.items("references");
    ASSERT_EQ(packages.size(), 3u);
    for (const auto &pkg : packages)
        EXPECT_EQ(pkg["properties"]["PlatformGUID"]["value"], kBladeUUID);

    auto cpld = r.items("enum", 3);
    ASSERT_EQ(cpld.size(), 2u);
    for (int i = 0; i < 2; i++) {
        std::string n = std::to_string(i);
        EXPECT_EQ(cpld[i]["properties"]["Name"]["value"], "KX-Vandrel VX8 Gen3 Backplane Programmable Logic Device:" + n);
        EXPECT_EQ(cpld[i]["properties"]["IdentityInfoValue"]["value"],
                  ojson({"ORVQ:Vandrel VX8 Gen3", "KX-Backplane Programmable Logic Device:" + n}));
        EXPECT_EQ(cpld[i]["properties"]["ClassificationDescriptions"]["value"],
                  ojson({"KX-Backplane Programmable Logic Device  Firmware"}));
    }
    EXPECT_EQ(cpld[1]["properties"]["VersionString"]["value"], "Vandrel VX8 Gen3 System CPLD 0x13");

    auto fw = r.items("enum", 4);
    ASSERT_EQ(fw.size(), 1u);
    EXPECT_EQ(fw[0]["properties"]["Classifications"]["value"], ojson({11})); // legacy boot
    EXPECT_EQ(fw[0]["properties"]["ClassificationDescriptions"]["value"], ojson({"System Firmware"}));
    EXPECT_EQ(fw[0]["properties"]["VersionString"]["value"], "V17");
    EXPECT_EQ(fw[0]["properties"]["MinorVersion"]["value"], 48);
    EXPECT_EQ(fw[0]["properties"]["ReleaseDate"]["value"], "20231102000000.000000+000");

    auto os = r.items("enum", 5);
    ASSERT_EQ(os.size(), 1u);
    EXPECT_EQ(os[0]["properties"]["Caption"]["value"], "VMware ESXi 7.0.3 build-21930508");
    EXPECT_EQ(os[0]["properties"]["LastBootUpTime"]["value"], "20240402063000.000000+000");
    // From the version listing (sim/cmd/localcli/system_version_get.out:
    // update 3, patch 0), as the host MIB composes it.
    EXPECT_EQ(os[0]["properties"]["Name"]["value"], "VMware ESXi");
    EXPECT_EQ(os[0]["properties"]["Description"]["value"], "VMware ESXi 7.0.3 Build-21930508 Update 3");
    EXPECT_EQ(os[0]["properties"]["Version"]["value"], "7.0.3");
}

TEST_F(BaseServer, BladeAssociationsFollowedBothWays)
{
    useHost("blade3");
    const std::string chassis2 = "VRQ_ComputerSystemChassis.CreationClassName=\"VRQ_ComputerSystemChassis\",Tag=\"2\"";
    const std::string product2 = "VRQ_ServerProduct.Vendor=\"Orva\",Name=\"Gen3 Rev A\",IdentifyingNumber="
                                 "\"VX3C23050B2\",Version=\"Gen3 Rev A\"";
    const std::string product3 = "VRQ_ServerProduct.Vendor=\"Orva\",Name=\"Gen3 Rev B\",Version=\"Gen3 Rev B\"";
    const std::string aggregate = "VRQ_AggregateProduct.Vendor=\"Orva\",Name=\"Vandrel VX8 Gen3\","
                                  "IdentifyingNumber=\"VX3C23050P1\",Version=\"B2\"";
    const std::string cpld1 = "VRQ_CPLDFirmware.InstanceID=\"ORVQ:VRQ_CPLDFirmware:1\"";
    checkLinks(*this,
               {{"VRQ_ComputerSystemPackage", chassis2, kBladeCS, "Antecedent", "Dependent"},
                {"VRQ_ServerProductPhysicalComponent", chassis2, product2, "GroupComponent", "PartComponent"},
                {"VRQ_ProductParentChild", product2, aggregate, "Parent", "Child"},
                {"VRQ_ProductParentChild", product3, aggregate, "Parent", "Child"},
                {"VRQ_CPLDInstalledFirmwareIdentity", cpld1, kBladeCS, "System", "InstalledSoftware"}},
               {{"VRQ_ComputerSystemPackage", 3}, {"VRQ_ServerProductPhysicalComponent", 3},
                {"VRQ_ProductParentChild", 3}, {"VRQ_CPLDElementFirmwareIdentity", 2},
                {"VRQ_SystemElementFirmwareIdentity", 1}, {"VRQ_RunningOS", 1}});
}


// The roll-up after each post: element 0 of OperationalStatus, then the
// posted values in class-name order.
TEST_F(BaseServer, StatusRollUpOfPostedStatuses)
{
    useHost("rack5");
    const std::string cs = kRackCS;
    auto post = [&](const std::string &cls, int status) {
        return "invoke " + cs + " PostStatus ClassName=" + cls + " Status=uint16:" + std::to_string(status) + "\n";
    };
    const std::string get = "get " + cs + "\n";
    BrokerRun r = run(get + post("VRQ_Beta", 2) + post("VRQ_Alpha", 2) + get + post("VRQ_Beta", 6) + get +
                      post("VRQ_Beta", 7) + get + post("VRQ_Beta", 10) + get + post("VRQ_Beta", 2) + get +
                      post("VRQ_Beta", 99) + get + "invoke " + cs + " PostStatus ClassName=VRQ_Beta\ninvoke " + cs +
                      " PostStatus ClassName=uint16:3 Status=uint16:2\nenum VRQ_ComputerSystem\n"
                      "enum VRQ_OperatingSystem\n");
    const std::string prefix =
        "One or more of the subsystems that make up this computer system have an Operational status value of ";
    const ojson names = {"VRQ_ComputerSystem", "VRQ_Alpha", "VRQ_Beta"};
    struct Case {
        ojson status, names, descriptions;
        int health;
        const char *text;
    } cases[] = {
        {{2}, {"VRQ_ComputerSystem"}, {"OK"}, 0, "OK"},
        {{2, 2, 2}, names, {"OK", "OK", "OK"}, 5, "OK"},
        {{6, 2, 6}, names, {prefix + "Error", "OK", "Error"}, 20, "Error"},
        {{6, 2, 7}, names, {prefix + "Error", "OK", "Non-Recoverable Error"}, 20, "Error"},
        {{3, 2, 10}, names, {prefix + "Degraded", "OK", "Stopped"}, 10, "Degraded"},
        {{2, 2, 2}, names, {"OK", "OK", "OK"}, 5, "OK"}, // the poster went back: recovered
        // A value outside the enumeration counts as unknown, kept as posted.
        {{0, 2, 99}, names, {prefix + "Unknown", "OK", "Unknown"}, 0, "Degraded"},
    };
    int n = 0;
    for (const auto &c : cases) {
        auto got = r.items("get", n);
        ASSERT_EQ(got.size(), 1u) << n << r.err;
        const ojson &p = got[0]["properties"];
        EXPECT_EQ(p["OperationalStatus"], ojson({{"type", "uint16[]"}, {"value", c.status}})) << n;
        EXPECT_EQ(p["OperationalStatusClassNames"], ojson({{"type", "string[]"}, {"value", c.names}})) << n;
        EXPECT_EQ(p["StatusDescriptions"], ojson({{"type", "string[]"}, {"value", c.descriptions}})) << n;
        EXPECT_EQ(p["HealthState"], ojson({{"type", "uint16"}, {"value", c.health}})) << n;
        EXPECT_EQ(p["Status"], ojson({{"type", "string"}, {"value", c.text}})) << n;
        EXPECT_EQ(p["TimeOfLastStateChange"]["value"], "19700101000000.000000+000");
        n++;
    }
    for (int i = 0; i < 7; i++)
        EXPECT_EQ(r.status("invoke", i)["return"], ojson({{"type", "uint32"}, {"value", 0}})) << i;
    EXPECT_EQ(r.status("invoke", 7)["rc"], 4);
    EXPECT_EQ(r.status("invoke", 7)["message"], "Status");
    EXPECT_EQ(r.status("invoke", 8)["rc"], 4);
    EXPECT_EQ(r.status("invoke", 8)["message"], "ClassName");
    auto en = r.items("enum", 0);
    ASSERT_EQ(en.size(), 1u);
    EXPECT_EQ(en[0]["properties"]["OperationalStatus"]["value"], ojson({0, 2, 99}));
    auto os = r.items("enum", 1);
    ASSERT_EQ(os.size(), 1u);
    EXPECT_EQ(os[0]["properties"]["OperationalStatus"]["value"], ojson({2}));
    EXPECT_FALSE(os[0]["properties"].contains("OperationalStatusClassNames"));
    EXPECT_NE(log().find("Group status now (VRQ_Alpha, 2) (VRQ_Beta, 99) "), std::string::npos);
}

TEST_F(BaseServer, SendTestIndicationArguments)
{
    useHost("rack5");
    struct Case {
        std::string args;
        int rc;
        std::string message;
        int ret;
    } cases[] = {
        {"EventID=uint32:100", 4, "Invalid value for EventID parameter in SendTestEvent()", 0},
        {"EventID=uint32:104", 4, "Invalid value for EventID parameter in SendTestEvent()", 0},
        {"", 4, "Incorrect number of arguments in SendTestEvent()", 0},
        {"EventID=uint32:101 TestIndicationID=uint32:102", 4, "Incorrect number of arguments in SendTestEvent()", 0},
        {"EventID=\"x\"", 4, "Invalid type for EventID parameter in SendTestEvent()", 0},
        {"TestIndicationID=\"x\"", 4, "Invalid type for TestIndicationID parameter in SendTestEvent()", 0},
        {"Other=uint32:101", 4, "TestIndicationID parameter not found in SendTestEvent()", 0},
        {"EventID=uint32:103", 0, "", 0},
        {"EventID=uint32:101", 0, "", 3}, // the first is still queued
    };
    std::string script;
    for (const auto &c : cases)
        script += std::string("invoke ") + kRackCS + " SendTestIndication " + c.args + "\n";
    script += "invoke VRQ_ComputerSystem.Name=\"rack5\" NoSuchMethod\n";
    // Queued regardless of the subscription; sent by the first pass that may.
    script += "tick\nsubscribe VRQBaseServer\ntick\n";
    script += std::string("invoke ") + kRackCS + " SendTestIndication TestIndicationID=uint32:102\ntick\ntick\n";
    BrokerRun r = run(script);
    int n = 0;
    for (const auto &c : cases) {
        ojson s = r.status("invoke", n++);
        EXPECT_EQ(s["rc"], c.rc) << c.args << r.err;
        if (c.rc != 0)
            EXPECT_EQ(s["message"], c.message) << c.args;
        else
            EXPECT_EQ(s["return"], ojson({{"type", "uint32"}, {"value", c.ret}})) << c.args;
    }
    EXPECT_EQ(r.status("invoke", n++)["rc"], 17);
    EXPECT_EQ(r.status("invoke", n)["return"]["value"], 0);

    EXPECT_EQ(eventIds(), (std::vector<int>{1, 103, 102}));
    auto ind = indications();
    ASSERT_EQ(ind.size(), 3u);
    const ojson &started = ind[0]["instance"]["properties"];
    expectAlert(started, bsalerts::kStarted, "started");
    EXPECT_FALSE(started.contains("TrapID"));
    const ojson &critical = ind[1]["instance"]["properties"];
    EXPECT_EQ(ind[1]["instance"]["path"]["class"], "VRQ_BaseServerIndication");
    EXPECT_EQ(ind[1]["namespace"], "root/orvq");
    expectAlert(critical, bsalerts::kCriticalTest, "test");
    // The summary of a test alert ends with the indication's id.
    std::string summary = critical["Summary"]["value"];
    const std::string &stem = bsalerts::kCriticalTestSummaryStem;
    ASSERT_EQ(summary.compare(0, stem.size(), stem), 0) << summary;
    EXPECT_EQ(summary.substr(stem.size()), critical["IndicationIdentifier"]["value"].get<std::string>());

    auto t = traps();
    ASSERT_EQ(t.size(), 2u);
    const int flags[] = {16, 12};
    for (size_t i = 0; i < 2; i++) {
        EXPECT_EQ(t[i]["trap"], 11003);
        EXPECT_EQ(t[i]["result"], 0);
        EXPECT_EQ(t[i]["bindings"],
                  ojson::parse(R"([{"oid":"1.3.6.1.2.1.1.5","type":4,"value":"rack5"},)"
                               R"({"oid":"1.3.6.1.4.1.232.11.2.11.1","type":2,"value":)" +
                               std::to_string(flags[i]) +
                               R"(},{"oid":"1.3.6.1.4.1.232.11.2.8.1.0","type":4,"value":"Orva Test Trap"}])"));
    }
}

const char kMarkerText[] = "OS boot completed Indication is sent.\n This file is used for sending boot up indication. "
                           "Do not delete this file manually. \n";

// Shutdown cause 2 and two self-test errors on the blade: the start-of-day,
// thermal and self-test alerts once each, with their traps; the OS start-up
// alert once per marker file. The host's fixture flag "partitioned" is the
// only partition switch there is: no framework setting says it again.
TEST_F(BaseServer, StartOfDayShutdownAndSelfTestAlertsOnce)
{
    useHost("blade3");
    ASSERT_FALSE(vtest::file_exists(root / "etc/cim/vrq/settings.conf"));
    BrokerRun r = run("tick\nsubscribe VRQBaseServer\ntick\ntick\ntick\n");
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(eventIds(), bsalerts::kBladeEvents);
    auto ind = indications();
    ASSERT_EQ(ind.size(), 4u);
    expectAlert(ind[0]["instance"]["properties"], bsalerts::kBladeOSStartUp, "OS start-up");
    expectAlert(ind[2]["instance"]["properties"], bsalerts::kBladeThermal, "thermal");
    EXPECT_FALSE(ind[2]["instance"]["properties"].contains("VariableNames"));
    expectAlert(ind[3]["instance"]["properties"], bsalerts::kBladeSelfTest, "self-test");
    auto t = traps();
    ASSERT_EQ(t.size(), 2u);
    for (size_t i = 0; i < 2; i++) {
        EXPECT_EQ(t[i]["trap"], bsalerts::kBladeTraps[i]);
        EXPECT_EQ(t[i]["trapOID"], "1.3.6.1.4.1.232.0." + std::to_string(bsalerts::kBladeTraps[i]));
        EXPECT_EQ(t[i]["bindings"], ojson::parse(R"([{"oid":"1.3.6.1.2.1.1.5","type":4,"value":"blade3"},)"
                                                 R"({"oid":"1.3.6.1.4.1.232.11.2.11.1","type":2,"value":8}])"));
    }
    EXPECT_EQ(vtest::read_file(root / "opt/vrq/os-start-up.txt"),
              std::string(kMarkerText) + "20240402063000.000000+000");
    EXPECT_NE(vtest::read_file(root / "sim/baseserver.state").find("os.startupReported = 1"), std::string::npos);

    // A new provider object: the marker keeps the OS start-up alert from
    // coming again; the other start-of-day alert is this object's own.
    vtest::write_file(root / "indications.jsonl", "");
    run("subscribe VRQBaseServer\ntick\n");
    EXPECT_EQ(eventIds(), (std::vector<int>{1, 201, 202}));
}

TEST_F(BaseServer, ShutdownCauses)
{
    struct Case {
        int cause;
        std::vector<int> events;
        std::vector<unsigned> traps;
    } cases[] = {
        {1, {1, 200}, {6025}}, {2, {1, 201}, {6026}}, {3, {1, 203}, {}}, {4, {1, 204}, {}},
        {7, {1}, {}}, // outside the causes: cleared without an alert
        {0, {1}, {}},
    };
    useHost("rack5");
    for (const auto &c : cases) {
        fixture("shutdownCause = " + std::to_string(c.cause));
        vtest::write_file(root / "indications.jsonl", "");
        vtest::write_file(root / "traps.jsonl", "");
        run("subscribe VRQBaseServer\ntick\ntick\n");
        EXPECT_EQ(eventIds(), c.events) << c.cause;
        std::vector<unsigned> got;
        for (const auto &t : traps())
            got.push_back(t["trap"]);
        EXPECT_EQ(got, c.traps) << c.cause;
    }
}

// Faults of the data: a self-test text list shorter than its code list (the
// code without a text is still reported, with an empty text), and no
// hypervisor start time to convert.
TEST_F(BaseServer, ShortSelfTestTextsAndNoBootTime)
{
    useHost("blade3");
    fixture("post.code = 33");
    ASSERT_EQ(remove((root / "sim/cim/VMware_HypervisorSoftwareIdentity.json").c_str()), 0);
    BrokerRun r = run("enum VRQ_OperatingSystem\nsubscribe VRQBaseServer\ntick\nenumnames VRQ_ComputerSystemChassis\n");
    ASSERT_EQ(r.rc, 0) << r.err;
    auto os = r.items("enum");
    ASSERT_EQ(os.size(), 1u);
    EXPECT_FALSE(os[0]["properties"].contains("LastBootUpTime"));
    EXPECT_EQ(os[0]["properties"]["Caption"]["value"], "");
    EXPECT_EQ(r.items("enumnames").size(), 3u);
    auto ind = indications();
    ASSERT_EQ(ind.size(), 4u);
    EXPECT_EQ(ind[0]["instance"]["properties"]["EventTime"]["value"], "19700101000000.000000+000");
    EXPECT_EQ(ind[3]["instance"]["properties"]["VariableValues"]["value"],
              ojson({"5", "Memory module in slot 4 not supported", "17", "Fan 3 missing", "33", ""}));
    // Every code has its pair of elements in each array, also the one without a text.
    EXPECT_EQ(ind[3]["instance"]["properties"]["VariableNames"]["value"],
              ojson({"POST Error Code", "POST Error String", "POST Error Code", "POST Error String",
                     "POST Error Code", "POST Error String"}));
    EXPECT_EQ(ind[3]["instance"]["properties"]["VariableTypes"]["value"], ojson({3, 1, 3, 1, 3, 1}));
    EXPECT_EQ(vtest::read_file(root / "opt/vrq/os-start-up.txt"), kMarkerText);
}

TEST_F(BaseServer, HeartbeatOnEveryScheduledPass)
{
    useHost("rack5");
    extraEnv = {"VRQ_HEARTBEATINDICATIONSENABLED=1", "VESK_TIME_SCALE=300"};
    BrokerRun r = run("subscribe VRQBaseServer\nrun 95\n"); // passes at 0, 30, 60 and 90 s
    size_t passes = 0;
    for (const auto &w : r.events("performwork"))
        if (w["path"].dump().find("VRQ_AutoStartBaseServer") != std::string::npos)
            passes++;
    ASSERT_GE(passes, 3u) << r.err;
    std::vector<int> want(passes, 100);
    want.insert(want.begin(), 1);
    EXPECT_EQ(eventIds(), want);
    // The heartbeat's summary ends with the indication's id.
    auto ind = indications();
    const ojson &hb = ind.back()["instance"]["properties"];
    EXPECT_EQ(hb["Summary"]["value"], "Server provider heartbeat " + hb["IndicationIdentifier"]["value"].get<std::string>());
    EXPECT_TRUE(traps().empty());
}

// An interval of one day, on a clock that runs a day per second: the first
// pass sends the periodic test alert, the next ones only when a day has
// passed. The configuration file present on every pass reads the same
// interval again, which starts no new period.
TEST_F(BaseServer, PeriodicTestAlertByInterval)
{
    useHost("rack5");
    vtest::write_file(root / "etc/cim/vrq/evfilters.conf", "TimeIntervalEV = 1\n");
    vtest::write_file(root / "tmp/VRQ.EVConf", "");
    extraEnv = {"VESK_TIME_SCALE=86400"};
    run("subscribe VRQBaseServer\ntick\ntick\ntick\nsleep 86400\ntick\ntick\n");
    EXPECT_EQ(eventIds(), (std::vector<int>{1, 101, 101}));
    EXPECT_EQ(traps().size(), 2u);

    // The framework's test switch adds one more 101 on every pass.
    vtest::write_file(root / "indications.jsonl", "");
    extraEnv.push_back("VRQ_TESTINDICATIONSENABLED=1");
    run("subscribe VRQBaseServer\ntick\ntick\n");
    EXPECT_EQ(eventIds(), (std::vector<int>{1, 101, 101, 101}));

    // A value that cannot be read switches the alert off.
    vtest::write_file(root / "etc/cim/vrq/evfilters.conf", "TimeIntervalEV = many\n");
    vtest::write_file(root / "indications.jsonl", "");
    extraEnv.pop_back();
    run("subscribe VRQBaseServer\ntick\ntick\n");
    EXPECT_EQ(eventIds(), (std::vector<int>{1}));
}

// The test provider posts its collection's status on every pass while this
// provider serves requests on other threads.
TEST_F(BaseServer, PostsFromAnotherProviderUnderParallelRequests)
{
    useHost("rack5");
    withTestProvider = true;
    const std::string cs = kRackCS;
    std::string line = "parallel tick ; get " + cs + " ; enum VRQ_ComputerSystem ; invoke " + cs +
                       " PostStatus ClassName=VRQ_Other Status=uint16:3 ; associators " + cs +
                       " assocClass=VRQ_RunningOS ; enumnames VRQ_SystemFirmware ; tick\n";
    std::string script = "subscribe VRQBaseServer\n";
    for (int i = 0; i < 20; i++)
        script += line;
    script += "invoke VRQTEST_Collection.InstanceID=\"C1\" SetStatus Status=uint16:6\ntick\nget " + cs + "\n";
    BrokerRun r = run(script);
    ASSERT_EQ(r.rc, 0) << r.err;
    for (const auto &w : r.events("performwork"))
        EXPECT_EQ(w["rc"], 0);
    auto last = r.items("get", 20);
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0]["properties"]["OperationalStatus"]["value"], ojson({6, 6, 3}));
    // Byte order of the names: 'T' before '_'.
    EXPECT_EQ(last[0]["properties"]["OperationalStatusClassNames"]["value"],
              ojson({"VRQ_ComputerSystem", "VRQTEST_Collection", "VRQ_Other"}));
    EXPECT_EQ(eventIds(), (std::vector<int>{1})); // started once, whatever the number of passes
    EXPECT_NE(log().find("Received status update from VRQTEST_Collection -> 6"), std::string::npos);
}

// The array-controller provider on C1 (drive ZA10004 in error: its
// collection is degraded, 3), the test provider (its collection OK, 2) and
// the processor provider (processor 1's NIC failed: its collection in
// error, 6) post on every pass while this provider serves parallel
// requests. The broker must finish the script within the time-out: a
// deadlock fails the test instead of hanging it.
TEST_F(BaseServer, ThreeProvidersPostUnderParallelRequests)
{
    useHost("rack5");
    withTestProvider = true;
    withCorvel = true;
    withMP = true;
    timeoutMs = 60000;
    const std::string cs = kRackCS;
    const std::string as = "VRQ_CVArraySystem.CreationClassName=\"VRQ_CVArraySystem\",Name=\"PXYZ0A1234\"";
    std::string line = "parallel tick ; get " + cs + " ; enum VRQ_CVArraySystem ; get " + as + " ; associators " +
                       cs + " assocClass=VRQ_RunningOS ; enum VRQ_ComputerSystem ; enumnames VRQ_CVDiskDrive ; "
                       "enum VRQ_ManagementProcessor ; tick\n";
    std::string script = "get " + cs + "\ntick\nget " + cs + "\n";
    for (int i = 0; i < 15; i++)
        script += line;
    script += "get " + cs + "\n";
    BrokerRun r = run(script);
    ASSERT_EQ(r.rc, 0) << r.err << log();
    for (const auto &w : r.events("performwork"))
        EXPECT_EQ(w["rc"], 0) << w.dump();
    const std::string prefix =
        "One or more of the subsystems that make up this computer system have an Operational status value of ";
    const ojson names = {"VRQ_ComputerSystem", "VRQTEST_Collection", "VRQ_CVStorageSpecificCollection",
                         "VRQ_MPCollection"};
    struct Case {
        int nth;
        ojson status, names, descriptions;
        int health;
        const char *text;
    } cases[] = {
        {0, {2}, {"VRQ_ComputerSystem"}, {"OK"}, 0, "OK"}, // nothing posted before the first pass
        {1, {6, 2, 3, 6}, names, {prefix + "Error", "OK", "Degraded", "Error"}, 20, "Error"},
        {32, {6, 2, 3, 6}, names, {prefix + "Error", "OK", "Degraded", "Error"}, 20, "Error"},
    };
    for (const auto &c : cases) {
        auto got = r.items("get", c.nth);
        ASSERT_EQ(got.size(), 1u) << c.nth << r.err;
        const ojson &p = got[0]["properties"];
        EXPECT_EQ(p["OperationalStatus"], ojson({{"type", "uint16[]"}, {"value", c.status}})) << c.nth;
        EXPECT_EQ(p["OperationalStatusClassNames"], ojson({{"type", "string[]"}, {"value", c.names}})) << c.nth;
        EXPECT_EQ(p["StatusDescriptions"], ojson({{"type", "string[]"}, {"value", c.descriptions}})) << c.nth;
        EXPECT_EQ(p["HealthState"], ojson({{"type", "uint16"}, {"value", c.health}})) << c.nth;
        EXPECT_EQ(p["Status"], ojson({{"type", "string"}, {"value", c.text}})) << c.nth;
    }
    // Every parallel line answered its requests: five drives of C1 and the
    // two processors each time.
    int processors = 0;
    for (int i = 0; i < 15; i++) {
        EXPECT_EQ(r.items("enumnames", i).size(), 5u) << i;
        for (int k = 0; k < 3; k++)
            for (const auto &item : r.items("enum", 3 * i + k))
                processors += item["path"]["class"] == "VRQ_ManagementProcessor";
    }
    EXPECT_EQ(processors, 30);
    EXPECT_NE(log().find("Received status update from VRQ_CVStorageSpecificCollection -> 3"), std::string::npos);
    EXPECT_NE(log().find("Received status update from VRQ_MPCollection -> 6"), std::string::npos);
}

// Edge cases of the handlers on the rack5 host, each with a few fixture
// lines changed: the property of the first instance that CLASS answers.
TEST_F(BaseServer, HandlerEdgeCases)
{
    struct Case {
        std::vector<std::string> lines;
        std::string cls, property;
        ojson want; // null: the property is absent
    } cases[] = {
        // LED walk: later qualifying records replace earlier ones until a UID LED.
        {{"led = 4 1", "led = 1 3"}, "VRQ_ComputerSystem", "LocationIndicator", 5},
        {{"led = 1 2", "led = 4 1"}, "VRQ_ComputerSystem", "LocationIndicator", 3},
        {{"led = 2 6", "led = 3 5"}, "VRQ_ComputerSystem", "LocationIndicator", nullptr},
        {{"led = - 1", "led = 4 6"}, "VRQ_ComputerSystem", "LocationIndicator", 0},
        {{"led = 4 1", "led = 1 -"}, "VRQ_ComputerSystem", "LocationIndicator", 2},
        {{"fail.led = 1"}, "VRQ_ComputerSystem", "LocationIndicator", nullptr},
        {{"system.canReset = 0"}, "VRQ_ComputerSystem", "ResetCapability", 3},
        {{"partitioned = 1"}, "VRQ_ComputerSystem", "PartitionNumber", "None"},
        {{"solution.included = 1", "solution.name = "}, "VRQ_ComputerSystem", "SolutionName", nullptr},
        {{"solution.name = Set B"}, "VRQ_ComputerSystem", "SolutionName", "Set B"},
        // Chassis package type and rack mounting, from the SMBIOS enclosure
        // record ("smbios.chassis": its type byte, or "none": no record).
        {{"smbios.chassis = 0x1C"}, "VRQ_ComputerSystemChassis", "PackageType", 16},
        {{"smbios.chassis = 0x1C"}, "VRQ_ComputerSystemChassis", "RackMountable", 2},
        {{"smbios.chassis = 0x1C"}, "VRQ_ComputerSystemChassis", "ChassisTypeDescription", "Blade"},
        {{"smbios.chassis = 0x11"}, "VRQ_ComputerSystemChassis", "PackageType", 3},
        {{"smbios.chassis = 0x11"}, "VRQ_ComputerSystemChassis", "RackMountable", 2},
        {{"smbios.chassis = 0x11"}, "VRQ_ComputerSystemChassis", "ChassisTypeDescription", "Main Server Chassis"},
        // The lock bit is not part of the type.
        {{"smbios.chassis = 0x97"}, "VRQ_ComputerSystemChassis", "ChassisPackageType", 23},
        {{"smbios.chassis = 0x97"}, "VRQ_ComputerSystemChassis", "RackMountable", 1},
        // A type beyond the named ones: the number without a text.
        {{"smbios.chassis = 0x40"}, "VRQ_ComputerSystemChassis", "ChassisPackageType", 64},
        {{"smbios.chassis = 0x40"}, "VRQ_ComputerSystemChassis", "ChassisTypeDescription", nullptr},
        {{"smbios.chassis = none"}, "VRQ_ComputerSystemChassis", "RackMountable", 2},
        {{"smbios.chassis = none"}, "VRQ_ComputerSystemChassis", "ChassisPackageType", nullptr},
        {{"system.virtualSerialNumber = "}, "VRQ_ComputerSystemChassis", "VirtualSerialNumber", nullptr},
        {{"system.virtualSerialNumber = V1"}, "VRQ_ComputerSystemChassis", "VirtualSerialNumber", {"V1"}},
        // OS kind.
        {{"os.type = 2"}, "VRQ_OperatingSystem", "OSType", 36},
        {{"os.type = 3"}, "VRQ_OperatingSystem", "OSType", 0},
        {{"os.type = 0"}, "VRQ_OperatingSystem", "OSType", 0},
        {{"os.type = 2"}, "VRQ_VRQSoftwareIdentity", "TargetOSTypes", {36}},
        // Firmware boot indicator outside 1 and 2: one element without a value.
        {{"rom.boot = 3"}, "VRQ_SystemFirmware", "Classifications", {nullptr}},
        {{"rom.boot = 3"}, "VRQ_SystemFirmware", "ClassificationDescriptions", {nullptr}},
        {{"rom.majorMinor = x.y"}, "VRQ_SystemFirmware", "MajorVersion", nullptr},
        {{"rom.majorMinor = x.y"}, "VRQ_SystemFirmware", "VersionString", "R58"},
    };
    useHost("rack5");
    const std::string base = vtest::read_file(root / "sim/baseserver.conf");
    const std::string smbios = vtest::read_file(root / "sim/smbios.desc");
    const std::string chassisLine = "    byte 5 0x17                     # rack mount chassis\n";
    ASSERT_NE(smbios.find(chassisLine), std::string::npos);
    for (const auto &c : cases) {
        // The SMBIOS image of the case: the host's, or with its enclosure
        // record changed or left out.
        std::string desc = smbios;
        const std::string chassisKey = "smbios.chassis = ";
        if (c.lines[0].rfind(chassisKey, 0) == 0) {
            std::string type = c.lines[0].substr(chassisKey.size());
            size_t at = desc.find(chassisLine);
            if (type == "none") {
                size_t start = desc.rfind("structure 3 ", at), end = desc.find("end\n", at) + 4;
                desc.erase(start, end - start);
            } else {
                desc.replace(at, chassisLine.size(), "    byte 5 " + type + "\n");
            }
        }
        vtest::write_file(root / "sim/smbios.desc", desc);
        std::string out, err;
        ASSERT_EQ(vtest::run({BS_SMBIOSGEN, root / "sim/smbios.desc", root / "vmfs/devices/char/mem/smbios"}, &out,
                             &err),
                  0)
            << out << err;
        std::string conf = base;
        for (const auto &l : c.lines)
            conf += l + "\n";
        // A list key given again replaces the host's entries.
        if (c.lines[0].rfind("led", 0) == 0) {
            std::string kept;
            for (auto &l : vtest::split_lines(base))
                if (l.rfind("led", 0) != 0)
                    kept += l + "\n";
            conf = kept;
            for (const auto &l : c.lines)
                conf += l + "\n";
        }
        vtest::write_file(root / "sim/baseserver.conf", conf);
        BrokerRun r = run("enum " + c.cls + "\n");
        auto items = r.items("enum");
        ASSERT_FALSE(items.empty()) << c.lines[0] << r.err;
        const ojson &p = items[0]["properties"];
        if (c.want.is_null())
            EXPECT_FALSE(p.contains(c.property)) << c.lines[0] << " " << c.property;
        else
            EXPECT_EQ(p.contains(c.property) ? p[c.property]["value"] : ojson(), c.want)
                << c.lines[0] << " " << c.property;
    }
}

// The tree with a data source missing: what each yields on its own.
TEST_F(BaseServer, TreeWithAFailingDataSource)
{
    struct Case {
        std::string line;
        std::map<std::string, size_t> counts;
    } cases[] = {
        {"fail.cs = 1",
         {{"VRQ_ComputerSystem", 0}, {"VRQ_SystemFirmware", 2}, {"VRQ_SystemElementFirmwareIdentity", 2},
          {"VRQ_SystemInstalledFirmwareIdentity", 2}, {"VRQ_ComputerSystemChassis", 0}}},
        {"fail.cs.read = 1", {{"VRQ_ComputerSystem", 0}, {"VRQ_SystemFirmware", 2}, {"VRQ_CPLDFirmware", 0}}},
        {"fail.sfw = 1",
         {{"VRQ_ComputerSystem", 1}, {"VRQ_SystemFirmware", 0}, {"VRQ_SystemElementFirmwareIdentity", 0},
          {"VRQ_ComputerSystemPackage", 1}, {"VRQ_CPLDElementFirmwareIdentity", 1}}},
        // Partitioned, with no blade: the aggregate product alone.
        {"partitioned = 1",
         {{"VRQ_AggregateProduct", 1}, {"VRQ_ComputerSystemChassis", 0}, {"VRQ_ComputerSystemPackage", 0},
          {"VRQ_ServerProduct", 0}}},
    };
    useHost("rack5");
    const std::string base = vtest::read_file(root / "sim/baseserver.conf");
    for (const auto &c : cases) {
        vtest::write_file(root / "sim/baseserver.conf", base + c.line + "\n");
        std::string script;
        for (const auto &k : c.counts)
            script += "enumnames " + k.first + "\n";
        BrokerRun r = run(script);
        int n = 0;
        for (const auto &k : c.counts) {
            EXPECT_EQ(r.status("enumnames", n)["rc"], 0) << c.line << " " << k.first;
            EXPECT_EQ(r.items("enumnames", n).size(), k.second) << c.line << " " << k.first;
            n++;
        }
    }
    // Both sources failing: nothing was built, so the next request builds again.
    vtest::write_file(root / "sim/baseserver.conf", base + "fail.cs = 1\nfail.sfw = 1\n");
    vtest::write_file(root / "vrq.log", "");
    BrokerRun r = run("enumnames VRQ_ComputerSystem\nenumnames VRQ_ComputerSystem\n");
    size_t builds = 0;
    for (size_t at = log().find("INFO VRQBaseServer: _cmpiManagedInstanceFactory"); at != std::string::npos;
         at = log().find("INFO VRQBaseServer: _cmpiManagedInstanceFactory", at + 1))
        builds++;
    EXPECT_EQ(builds, 2u) << r.err;
}
} // namespace
