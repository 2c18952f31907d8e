// The base-server provider inside cimbroker on the rack5 and blade3 fixture
// hosts: every class and association against values read off the fixtures
// by hand (the roll-up, alerts and load in test_baseserver_alerts.cpp and
// test_baseserver_load.cpp).
#include "baseserver_fixture.h"

#include <gtest/gtest.h>

namespace bstest {
namespace {

// The full property list of the rack's system in the order the provider returns it. expectProps
// compares the order too, so a new property must be added at its exact place, not just anywhere. A
// braced value becomes a JSON array even with one entry: {2} means [2], not 2.
// IdentifyingDescriptions and OtherIdentifyingInfo run in parallel, seven entries each: "CIM:Tag"
// is fourth and so is its value "1". The fifth value, "RS5A24100K7-879991", is the serial number
// followed by the first part of the product id 879991-B21.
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

// Asks for nine classes in one broker run, then compares each answer in full. Doing it in one run
// is also what lets the last check show that the nine requests share a single build of the tree.
TEST_F(BaseServer, RackServerClassesMatchTheFixture)
{
    useHost("rack5");
    // Each enum line is read back by its position, counted from zero: VRQ_ComputerSystem is
    // items("enum", 0) and VRQ_AutoStartBaseServer is items("enum", 8). A line inserted in the
    // middle shifts every index after it.
    BrokerRun r = run("enum VRQ_ComputerSystem\nenum VRQ_OperatingSystem\nenum VRQ_ComputerSystemChassis\n"
                "enum VRQ_SystemFirmware\nenum VRQ_CPLDFirmware\nenum VRQ_VRQSoftwareIdentity\n"
                "enum VRQ_AggregateProduct\nenum VRQ_ServerProduct\nenum VRQ_AutoStartBaseServer\n");
    ASSERT_EQ(r.rc, 0) << r.err;

    auto cs = r.items("enum", 0);
    // The sizes are asserted rather than expected, because indexing an empty vector below would be
    // undefined behaviour.
    ASSERT_EQ(cs.size(), 1u);
    EXPECT_EQ(pathId(cs[0]), "VRQ_ComputerSystem:CreationClassName=VRQ_ComputerSystem,Name=rack5");
    // pathId leaves out the host and the namespace, so they are compared separately.
    EXPECT_EQ(cs[0]["path"]["host"], "rack5");
    EXPECT_EQ(cs[0]["path"]["namespace"], "root/orvq");
    expectProps(cs[0]["properties"], rackSystem(), "system");

    auto os = r.items("enum", 1);
    ASSERT_EQ(os.size(), 1u);
    EXPECT_EQ(pathId(os[0]), "VRQ_OperatingSystem:CreationClassName=VRQ_OperatingSystem,"
                             "CSCreationClassName=VRQ_ComputerSystem,CSName=rack5,Name=VMware ESXi");
    // A copy, because the property that follows the clock has to be removed. LocalDateTime differs
    // on every run, so only its presence and type are tested; once it is erased, the remaining
    // list can be compared exactly.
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

    // The two ROM images come back in a fixed order, the system ROM and then the redundant one,
    // and are matched with the table by index.
    auto fw = r.items("enum", 3);
    ASSERT_EQ(fw.size(), 2u);
    // Holds just the fields in which the two images differ; the loop below supplies the common
    // ones. In the second row "R58 v2.28 (01/10/2024)" goes with major 2, minor 28 and the date
    // 20240110, so the month comes first in the text. The first row's version is a bare "R58", yet
    // 2 and 30 are still expected as its numbers.
    struct Firmware {
        const char *id, *caption, *version;
        int major, minor;
        const char *identity, *released;
    } firmware[] = {
        {"ORVQ:VRQ_SystemFirmware:1", "System ROM", "R58", 2, 30, "R58 03/15/2024", "20240315000000.000000+000"},
        {"ORVQ:VRQ_SystemFirmware:2", "Redundant System ROM", "R58 v2.28 (01/10/2024)", 2, 28, "R58 01/10/2024",
         "20240110000000.000000+000"},
    };
    // The bound matches both the asserted size of fw and the number of rows in the table; change
    // all three together.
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
    // The leading space belongs to the expected text. Name, Caption and ElementName add ":0", the
    // instance number that also ends the InstanceID, while Description is this string alone.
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

    // The version "03.15.00" is expected again as three numbers without leading zeros: major 3,
    // minor 15, revision 0.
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
    // The autostart class is answered by the provider as well, with its own name, its namespace
    // and the host it started on. ProviderStartedHostname is the value that run() passes in as
    // VRQ_HOSTNAME.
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
    // Counts the occurrences of the factory's name in the log. Searching on from at + 1 keeps one
    // hit from being counted twice. The log no longer changes here, as the broker has exited, so
    // reading the file again on each round gives the same text.
    for (size_t at = log().find("_cmpiManagedInstanceFactory"); at != std::string::npos;
         at = log().find("_cmpiManagedInstanceFactory", at + 1))
        builds++;
    EXPECT_EQ(builds, 1u);
}

// An association of CLASS between END A and END B: its path (keys in the
// class's order) and the associators from each end.
struct Link {
    // a and b are paths in command form. firstRole and secondRole are the key names of the
    // association's path in their order; they do not say which of them refers to a and which to b.
    // For VRQ_InstalledOS that order is PartComponent, then GroupComponent.
    std::string assoc, a, b, firstRole, secondRole;
};

// Puts all questions into one script, runs it once and then reads the answers by position. counts
// gives the expected number of instances for each association class, where 0 states that the host
// has none. A failed ASSERT leaves only this function, so the calling test continues with its own
// checks.
void checkLinks(BaseServer &t, const std::vector<Link> &links, const std::map<std::string, size_t> &counts)
{
    std::string script;
    // A std::map iterates in sorted key order, so this loop and the one that reads the counts back
    // visit the classes in the same sequence. That is what lets a plain counter pair each answer
    // with its class.
    for (const auto &c : counts)
        script += "enumnames " + c.first + "\n";
    // Each link adds two associatornames commands, from a and then from b, and one referencenames
    // command from a. Link n is therefore answered by associatornames 2n and 2n + 1 and by
    // referencenames n: the third link, n = 2, has numbers 4, 5 and 2. Changing what is emitted
    // here means changing those indexes below.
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
        // Only the first dot separates the class from its keys; later dots belong to values. For
        // example, VRQ_CPLDFirmware.InstanceID="ORVQ:VRQ_CPLDFirmware:0" becomes
        // VRQ_CPLDFirmware:InstanceID=ORVQ:VRQ_CPLDFirmware:0. Keys are kept in the order written,
        // and pathId follows the order of the answer, so the paths in the tests must list their
        // keys as the provider does.
        size_t dot = cmdPath.find('.');
        std::string id = cmdPath.substr(0, dot) + ":";
        for (size_t at = dot + 1; at < cmdPath.size();) {
            // eq marks the =" pair, so the value starts two characters on and runs to the next
            // quote. A value must therefore contain no double quote.
            size_t eq = cmdPath.find("=\"", at);
            size_t close = cmdPath.find('"', eq + 2);
            id += (at == dot + 1 ? "" : ",") + cmdPath.substr(at, eq - at) + "=" + cmdPath.substr(eq + 2, close - eq - 2);
            // Steps over the closing quote and the comma. After the last key this lands beyond the
            // end of the string, which ends the loop.
            at = close + 2;
        }
        return id;
    };
    // The counter starts again because it now numbers links, not classes.
    n = 0;
    for (const auto &l : links) {
        std::string idA = idOf(l.a), idB = idOf(l.b);
        auto fromA = r.items("associatornames", 2 * n);
        auto fromB = r.items("associatornames", 2 * n + 1);
        auto refs = r.items("referencenames", n);
        n++;
        // Tests membership, not equality, as one end can have several partners: the rack's system
        // reaches both ROM images through VRQ_SystemElementFirmwareIdentity, and the blade system
        // reaches three chassis through VRQ_ComputerSystemPackage.
        EXPECT_TRUE(pathIds(fromA).count(idB)) << l.assoc << " from " << idA;
        EXPECT_TRUE(pathIds(fromB).count(idA)) << l.assoc << " from " << idB;
        // The loop below checks nothing when there are no references, so this flag makes an empty
        // answer fail.
        bool found = false;
        for (const auto &ref : refs) {
            // Every reference from a must have exactly these two keys in this order, and each key
            // must itself be a path, shown by the type "reference".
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

// Follows each association of the rack from both ends, then makes a second run for the properties
// that a path alone does not show.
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
    // The firmware classes are linked once for each ROM image, which is why their counts are 2
    // while the others are 1. The two product associations must be empty, in line with the missing
    // products on this host.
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
    // Each inner pair headed by a string turns into a key and its value, so the literal is an
    // object. Comparing it whole checks the type and the value in one step.
    EXPECT_EQ(pkg[0]["properties"]["PlatformGUID"], ojson({{"type", "string"}, {"value", kRackUUID}}));
    // nth is the position of the references command in the script above; number 0 is the chassis
    // package checked before. Number 1 is fw2, 2 is fw1 and 3 is the CPLD. The order inside status
    // counts as well: {6, 2} and {2, 6} are different answers.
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
    // The same system looks different when it is enumerated directly: there OperationalStatus is
    // {2} and TimeOfLastStateChange is a 1970 timestamp. Here the first is absent and the second
    // is a zero interval, which CIM writes with a colon before the last three digits.
    auto sys = r.items("associators");
    ASSERT_EQ(sys.size(), 1u);
    EXPECT_FALSE(sys[0]["properties"].contains("OperationalStatus"));
    EXPECT_EQ(sys[0]["properties"]["Status"]["value"], "OK");
    EXPECT_EQ(sys[0]["properties"]["TimeOfLastStateChange"]["value"], "00000000000000.000000:000");
}

// Covers what a partitioned blade system has and the rack lacks: three chassis, a product for
// each, an aggregate product above them, and backplane logic devices. Positions are counted per
// command name, so get and references do not advance the enum index: VRQ_CPLDFirmware is the sixth
// line of the script but items("enum", 3).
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
    // Lists selected properties only, so the order and any further properties of the system are
    // not compared here, unlike on the rack.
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
    // A null serial stands for a blade without one. The third chassis must then lack the
    // SerialNumber property altogether, not carry an empty string.
    const char *serials[] = {"VX3C23050B1", "VX3C23050B2", nullptr};
    const char *versions[] = {"Gen3 Rev A", "Gen3 Rev A", "Gen3 Rev B"};
    for (int i = 0; i < 3; i++) {
        std::string tag = std::to_string(i + 1);
        EXPECT_EQ(pathId(chassis[i]), "VRQ_ComputerSystemChassis:CreationClassName=VRQ_ComputerSystemChassis,Tag=" + tag);
        // Built step by step because the optional serial number sits in the middle: it has to be
        // added after Manufacturer and before ProductID to satisfy the order check. Model is
        // expected to hold the blade's version, such as "Gen3 Rev A", while the product name
        // appears in ElementName and Name.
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

    // Comparing multisets ignores the order of the products but still notices one listed twice in
    // place of another. The blade without a serial number gives a product path without the
    // IdentifyingNumber key, leaving three keys instead of four.
    auto products = r.items("enum", 1);
    ASSERT_EQ(products.size(), 3u);
    EXPECT_EQ(pathIds(products),
              (std::multiset<std::string>{
                  "VRQ_ServerProduct:Vendor=Orva,Name=Gen3 Rev A,IdentifyingNumber=VX3C23050B1,Version=Gen3 Rev A",
                  "VRQ_ServerProduct:Vendor=Orva,Name=Gen3 Rev A,IdentifyingNumber=VX3C23050B2,Version=Gen3 Rev A",
                  "VRQ_ServerProduct:Vendor=Orva,Name=Gen3 Rev B,Version=Gen3 Rev B"}));
    EXPECT_EQ(products[0]["properties"]["SKUNumber"]["value"], "P41531-B21");
    // The aggregate stands for the whole system: its IdentifyingNumber VX3C23050P1 is the system's
    // serial number, not one of the blade serials ending in B1 and B2.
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

    // One package association for each chassis, all three carrying the UUID of the one system they
    // belong to.
    auto packages = r.items("references");
    ASSERT_EQ(packages.size(), 3u);
    for (const auto &pkg : packages)
        EXPECT_EQ(pkg["properties"]["PlatformGUID"]["value"], kBladeUUID);

    // The number at the end of each name is the instance's position, 0 or 1, so the enumeration
    // order matters. The double space before "Firmware" is part of the expected description.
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

    // One ROM image here, against two on the rack. The classification follows the boot mode: 11
    // with "System Firmware" for legacy boot, 10 with the UEFI description on the rack.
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
    // The same moment is the EventTime of the OS start-up alert in kBladeOSStartUp, so a change to
    // the fixture's boot time affects both.
    EXPECT_EQ(os[0]["properties"]["LastBootUpTime"]["value"], "20240402063000.000000+000");
    // From the version listing (sim/cmd/localcli/system_version_get.out:
    // update 3, patch 0), as the host MIB composes it.
    EXPECT_EQ(os[0]["properties"]["Name"]["value"], "VMware ESXi");
    // Patch 0 adds nothing to the text, whereas the rack's description ends in "Update 3 Patch
    // 135".
    EXPECT_EQ(os[0]["properties"]["Description"]["value"], "VMware ESXi 7.0.3 Build-21930508 Update 3");
    EXPECT_EQ(os[0]["properties"]["Version"]["value"], "7.0.3");
}

// Follows a sample of the blade's links from both ends and checks the totals for the rest.
TEST_F(BaseServer, BladeAssociationsFollowedBothWays)
{
    useHost("blade3");
    const std::string chassis2 = "VRQ_ComputerSystemChassis.CreationClassName=\"VRQ_ComputerSystemChassis\",Tag=\"2\"";
    // The second blade's product, tied to the chassis with tag 2 by the serial VX3C23050B2 that
    // both carry.
    const std::string product2 = "VRQ_ServerProduct.Vendor=\"Orva\",Name=\"Gen3 Rev A\",IdentifyingNumber="
                                 "\"VX3C23050B2\",Version=\"Gen3 Rev A\"";
    // Has no IdentifyingNumber because its blade has no serial number; the link to the aggregate
    // must be found with the three remaining keys.
    const std::string product3 = "VRQ_ServerProduct.Vendor=\"Orva\",Name=\"Gen3 Rev B\",Version=\"Gen3 Rev B\"";
    const std::string aggregate = "VRQ_AggregateProduct.Vendor=\"Orva\",Name=\"Vandrel VX8 Gen3\","
                                  "IdentifyingNumber=\"VX3C23050P1\",Version=\"B2\"";
    const std::string cpld1 = "VRQ_CPLDFirmware.InstanceID=\"ORVQ:VRQ_CPLDFirmware:1\"";
    // The counts of 3 stand for one link per blade: chassis to system, chassis to product, and
    // product to aggregate. The CPLD class has 2, one for each backplane device, and the single
    // ROM image gives 1.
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

} // namespace
} // namespace bstest
