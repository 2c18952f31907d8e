// The connectivity classes and views of the array-controller provider inside
// cimbroker: the SAS ports and endpoints, the driver identity and their
// associations on C1 and C-conn-paths (two controllers, a drive with two
// paths, a drive without serial number on a port the controller does not
// report, a controller whose port list cannot be read), a drive path lost and
// regained, and the views in root/cimv2.
#include "corvel_broker.h"
#include "vtest.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

using namespace broker_lines;

namespace {

// Stored as an array because the properties compared with it are of type uint16[]; a plain 2 would
// not equal the one-element array. It serves OperationalStatus and also the driver's
// Classifications.
const ojson kOK2 = ojson::array({2});

// The keys of a SAS element of array system SYSTEM.
std::string sasPath(const std::string &cls, const char *key, const std::string &system, const std::string &id)
{
    // The keys stand in alphabetical order, which holds for both values passed as key, DeviceID
    // and Name, since each falls between CreationClassName and SystemCreationClassName. The result
    // is compared as text, so a changed order or quote breaks the match. It has no host or
    // namespace; full() adds those.
    return cls + ".CreationClassName=\"" + cls + "\"," + key + "=\"" + id +
           "\",SystemCreationClassName=\"VRQ_CVArraySystem\",SystemName=\"" + system + "\"";
}

// pathId of a SAS element: keys in the element's order.
std::string sasId(const std::string &cls, const char *key, const std::string &system, const std::string &id)
{
    // Unlike sasPath(), the element's own key comes last and nothing is quoted, so the two results
    // cannot stand in for each other. Example:
    // VRQ_CVISASPort:CreationClassName=VRQ_CVISASPort,SystemCreationClassName=VRQ_CVArraySystem,SystemName=PCONN1,DeviceID=PCONN1:1I.
    return cls + ":CreationClassName=" + cls + ",SystemCreationClassName=VRQ_CVArraySystem,SystemName=" + system +
           "," + key + "=" + id;
}

// The view classes live in root/cimv2, so the load line names them with that namespace next to the
// VRQ_CV classes; ViewsInRootCimv2 depends on it. The autostart text has to follow the load line.
struct CorvelConn : CorvelBrokerTest {
    CorvelConn() { prologue = corvelLoad("VRQ_CV* root/cimv2:ORVC_CV* VRQ_AutoStartCorvel") + kCorvelAutostart; }
};

// The element classes of the connectivity share and the associations among
// them and with the array system and the drives.
const std::vector<std::string> kElementClasses = {"VRQ_CVArraySystem", "VRQ_CVDiskDrive", "VRQ_CVISASPort",
                                                  "VRQ_CVISASSCSIProtocolEndpoint", "VRQ_CVTSASPort",
                                                  "VRQ_CVTSASSCSIProtocolEndpoint", "VRQ_CVSoftwareIdentityDriver"};
// The position of a class in this list, as in kElementClasses, is part of its answer's index:
// enumerateAll() writes the commands in list order and snapshot() computes the index from the same
// order.
const std::vector<std::string> kAssociationClasses = {
    "VRQ_CVArraySystemISASPort",          "VRQ_CVArraySystemISASSCSIProtocolEndpoint",
    "VRQ_CVISASPortISASSCSIProtocolEndpoint", "VRQ_CVArraySystemTSASPort",
    "VRQ_CVArraySystemTSASSCSIProtocolEndpoint", "VRQ_CVTSASPortTSASSCSIProtocolEndpoint",
    "VRQ_CVDiskDriveTSASSCSIProtocolEndpoint", "VRQ_CVInstalledSoftwareIdentityDriver",
    "VRQ_CVElementSoftwareIdentityDriver"};

// One block is 7 enumnames commands followed by 9 enum commands. Elements need only their paths,
// while associations are read whole because their reference properties and their keys are both
// checked.
std::string enumerateAll()
{
    std::string s;
    for (const auto &c : kElementClasses)
        s += "enumnames " + c + "\n";
    for (const auto &c : kAssociationClasses)
        s += "enum " + c + "\n";
    return s;
}

// The answers of one enumerateAll() block, the NTH of the run: element
// paths (each must be unique), and every association's reference ends,
// each of which must be one of the elements.
struct Snapshot {
    // A multiset, so that a path served twice is still there twice when expectResolved() looks for
    // duplicates.
    std::map<std::string, std::multiset<std::string>> elements; // class -> path texts
    std::map<std::string, std::vector<ojson>> associations;
};

// Answers are counted per command word over the whole run, so NTH is right only if the script's
// enumnames and enum commands all come from enumerateAll(). Example: for nth 2, VRQ_CVISASPort,
// third in its list, is enumnames answer 2 * 7 + 2 = 16.
Snapshot snapshot(const BrokerRun &r, int nth)
{
    Snapshot s;
    // The loop variable must stay a reference: its address minus that of the first entry gives the
    // position in the list. With a copy the subtraction would be meaningless.
    for (const auto &c : kElementClasses)
        for (const auto &p : r.items("enumnames", nth * static_cast<int>(kElementClasses.size()) +
                                                      static_cast<int>(&c - &kElementClasses[0])))
            s.elements[c].insert(p["text"].get<std::string>());
    // The enum answers have a counter of their own, so the step from block to block is the 9
    // associations, not the 16 commands of a block.
    for (const auto &c : kAssociationClasses)
        s.associations[c] = r.items("enum", nth * static_cast<int>(kAssociationClasses.size()) +
                                                static_cast<int>(&c - &kAssociationClasses[0]));
    return s;
}

// No element twice, and every reference of every association names an
// element that is served.
void expectResolved(const Snapshot &s, const std::string &what)
{
    // Filled completely by the first loop before any association is looked at, since a reference
    // may name an element of any class in the list.
    std::set<std::string> all;
    for (const auto &e : s.elements) {
        // The set drops repeats and the multiset keeps them: a path served twice gives sizes 1 and
        // 2, and the check fails.
        EXPECT_EQ(std::set<std::string>(e.second.begin(), e.second.end()).size(), e.second.size())
            << what << ": " << e.first << " twice";
        all.insert(e.second.begin(), e.second.end());
    }
    // Non-reference properties such as UpgradeCondition are passed over. A reference to a class
    // outside kElementClasses would fail here, so an association added to the list needs the
    // classes of both its ends in the element list.
    for (const auto &a : s.associations)
        for (const auto &i : a.second)
            for (auto &p : i["properties"].items())
                if (p.value()["type"] == "reference") {
                    // The whole text is compared, host and namespace included, so an end that
                    // differs only in its key order or prefix counts as unresolved.
                    EXPECT_TRUE(all.count(p.value()["value"].get<std::string>()))
                        << what << ": " << a.first << " " << p.key() << " = " << p.value()["value"];
                }
}

// Paths in answers and in reference properties carry this prefix, while the commands in these
// tests are given the path without it.
std::string full(const std::string &path)
{
    return "//testhost/root/orvq:" + path;
}

// The order of the answers is left open, but a repeated path still makes the comparison fail.
std::multiset<std::string> texts(const std::vector<ojson> &paths)
{
    std::multiset<std::string> s;
    for (const auto &p : paths)
        s.insert(p["text"].get<std::string>());
    return s;
}

// One run answers all the questions of this test. Each check picks its answer by command word and
// by the place of the command among those with the same word, so a command added in the middle of
// the script shifts the later indexes of that word.
TEST_F(CorvelConn, PortsEndpointsAndDriverOfTwoControllers)
{
    setFixture(fixture("C-conn-paths"));
    const std::string isasA1 = sasPath("VRQ_CVISASPort", "DeviceID", "PCONN1", "PCONN1:1I");
    const std::string tsasPathA = sasPath("VRQ_CVTSASSCSIProtocolEndpoint", "Name", "PCONN1", "XYZ300GB-K9AB:1");
    const std::string driver = "VRQ_CVSoftwareIdentityDriver.InstanceID=\"ORVQ:VRQ_CVSoftwareIdentityDriver:1\"";
    // Here enum has answers 0 to 4 and associatornames 0 to 2. The references command between the
    // second and third associatornames does not count for them.
    BrokerRun r = run("enum VRQ_CVISASPort\nenum VRQ_CVISASSCSIProtocolEndpoint\nenum VRQ_CVTSASPort\n"
                      "enum VRQ_CVTSASSCSIProtocolEndpoint\nenum VRQ_CVSoftwareIdentityDriver\n"
                      "associatornames " +
                      isasA1 + "\nassociatornames " + tsasPathA + "\nreferences " + driver + "\nassociatornames " +
                      driver + "\n");
    ASSERT_EQ(r.rc, 0) << r.err;

    // Initiators: controller 1 only (controller 2's port list is unreadable).
    std::multiset<std::string> want = {sasId("VRQ_CVISASPort", "DeviceID", "PCONN1", "PCONN1:1I"),
                                       sasId("VRQ_CVISASPort", "DeviceID", "PCONN1", "PCONN1:2I")};
    // The comparison covers the full set, so a port served for PCONN2 would fail it just as a
    // missing port of PCONN1 would.
    EXPECT_EQ(pathIds(r.items("enum", 0)), want);
    for (const auto &i : r.items("enum", 0)) {
        // Drops the 7 characters of "PCONN1:", so "PCONN1:1I" gives "1I". The names expected below
        // are built from this, which lets one table serve both ports.
        std::string port = i["properties"]["DeviceID"]["value"].get<std::string>().substr(7);
        expectProps(i["properties"],
                    {{"CreationClassName", "string", "VRQ_CVISASPort"},
                     {"SystemCreationClassName", "string", "VRQ_CVArraySystem"},
                     {"SystemName", "string", "PCONN1"},
                     {"DeviceID", "string", "PCONN1:" + port},
                     {"PortType", "uint16", 94},
                     {"ElementName", "string", "Port:" + port},
                     {"Caption", "string", "Port:" + port},
                     {"OperationalStatus", "uint16[]", kOK2},
                     {"HealthState", "uint16", 5},
                     {"StatusDescriptions", "string[]", {"Controller port is operating properly"}},
                     {"EnabledDefault", "uint16", 2},
                     {"EnabledState", "uint16", 5},
                     {"RequestedState", "uint16", 12},
                     {"UsageRestriction", "uint16", 4}},
                    "initiator port " + port);
    }
    // Asserted rather than expected, because the next check reads element 1 and would run past the
    // end of a shorter answer.
    ASSERT_EQ(r.items("enum", 1).size(), 2u);
    expectProps(r.items("enum", 1)[1]["properties"],
                {{"CreationClassName", "string", "VRQ_CVISASSCSIProtocolEndpoint"},
                 {"SystemCreationClassName", "string", "VRQ_CVArraySystem"},
                 {"SystemName", "string", "PCONN1"},
                 {"Name", "string", "PCONN1:2I"},
                 {"ElementName", "string", "Protocol Endpoint for Port:2I"},
                 {"Caption", "string", "Protocol Endpoint for Port:2I"},
                 {"ProtocolIFType", "uint16", 1},
                 {"OtherTypeDescription", "string", "SCSI"},
                 {"Role", "uint16", 2},
                 {"HealthState", "uint16", 5},
                 {"OperationalStatus", "uint16[]", kOK2},
                 {"StatusDescriptions", "string[]", {"Endpoint is operating properly"}},
                 {"EnabledDefault", "uint16", 2},
                 {"EnabledState", "uint16", 5},
                 {"RequestedState", "uint16", 12}},
                "initiator endpoint 2I");

    // Targets: one per drive path. Spaces go from model and serial; the
    // drive without serial is named by port, box and bay; controller 2's
    // drive has its target objects although it has no initiators.
    struct Target {
        // The index is the last part of the id, kept separately because the names show it alone:
        // "XYZ300GB-K9AB:1" goes with "Port 1".
        std::string system, id, index;
        int pathStatus;
    };
    // Compared by position with both the port and the endpoint answers, so the order is by
    // controller, then drive, then path. The serial K9 AB appears as K9AB, and port 3E, box 1, bay
    // 4, path 0 becomes "3E:1:4:0".
    const std::vector<Target> targets = {{"PCONN1", "XYZ300GB-K9AB:0", "0", 2},
                                         {"PCONN1", "XYZ300GB-K9AB:1", "1", 3},
                                         {"PCONN1", "3E:1:4:0", "0", 2},
                                         {"PCONN2", "MB1-B1:0", "0", 2}};
    // Both answers must have the length of the table, as the loop indexes the two of them with the
    // same k.
    ASSERT_EQ(r.items("enum", 2).size(), targets.size());
    ASSERT_EQ(r.items("enum", 3).size(), targets.size());
    for (size_t k = 0; k < targets.size(); k++) {
        const Target &t = targets[k];
        expectProps(r.items("enum", 2)[k]["properties"],
                    {{"CreationClassName", "string", "VRQ_CVTSASPort"},
                     {"SystemCreationClassName", "string", "VRQ_CVArraySystem"},
                     {"SystemName", "string", t.system},
                     {"DeviceID", "string", t.id},
                     {"PortType", "uint16", 94},
                     {"ElementName", "string", "Port " + t.index},
                     {"Caption", "string", "Port " + t.index},
                     {"HealthState", "uint16", 5},
                     {"OperationalStatus", "uint16[]", kOK2},
                     {"StatusDescriptions", "string[]", {"Target port is operating properly"}},
                     {"EnabledDefault", "uint16", 2},
                     {"EnabledState", "uint16", 5},
                     {"RequestedState", "uint16", 12},
                     {"UsageRestriction", "uint16", 4}},
                    "target port " + t.id);
        // The state of the path shows only in Path: the second target has 3 there, yet its
        // HealthState is still 5 and its OperationalStatus 2, like those of the other targets. The
        // port objects above have no such row.
        expectProps(r.items("enum", 3)[k]["properties"],
                    {{"CreationClassName", "string", "VRQ_CVTSASSCSIProtocolEndpoint"},
                     {"SystemCreationClassName", "string", "VRQ_CVArraySystem"},
                     {"SystemName", "string", t.system},
                     {"Name", "string", t.id},
                     {"ElementName", "string", "Protocol Endpoint for " + t.index},
                     {"Caption", "string", "Protocol Endpoint for " + t.index},
                     {"ProtocolIFType", "uint16", 1},
                     {"OtherTypeDescription", "string", "SCSI"},
                     {"Role", "uint16", 3},
                     {"HealthState", "uint16", 5},
                     {"OperationalStatus", "uint16[]", kOK2},
                     {"StatusDescriptions", "string[]", {"Endpoint is operating properly"}},
                     {"EnabledDefault", "uint16", 2},
                     {"EnabledState", "uint16", 5},
                     {"RequestedState", "uint16", 12},
                     {"Path", "uint16", t.pathStatus}},
                    "target endpoint " + t.id);
    }

    // One driver identity per controller; controller 2 has no driver data.
    ASSERT_EQ(r.items("enum", 4).size(), 2u);
    // The properties of driver ID: description and product texts, Name, and
    // the version rows when the version text is read.
    auto driverProps = [](int id, const std::string &product, const std::string &name,
                          const std::vector<Prop> &version) {
        // With an empty product, as for driver 2, the text keeps its trailing space. Caption,
        // ElementName and ClassificationDescriptions are all expected in that form.
        const std::string description = "Corvel Controller Driver " + product;
        std::vector<Prop> p = {{"InstanceID", "string", "ORVQ:VRQ_CVSoftwareIdentityDriver:" + std::to_string(id)},
                               {"Caption", "string", description},
                               {"ElementName", "string", description},
                               {"Manufacturer", "string", "Orva Company"},
                               {"Status", "string", "OK"},
                               {"Description", "string", "CV Software is installed properly"},
                               {"HealthState", "uint16", 5},
                               {"OperationalStatus", "uint16[]", kOK2},
                               {"StatusDescriptions", "string[]", {"CV Software is installed properly"}},
                               {"ClassificationDescriptions", "string[]", {description}},
                               {"Classifications", "uint16[]", kOK2},
                               {"Name", "string", name}};
        // An empty list adds nothing, so a driver without version text is described without any
        // version row rather than with zeros.
        p.insert(p.end(), version.begin(), version.end());
        // The two IdentityInfo arrays belong together by position: CIM:SoftwareFamily goes with
        // the fixed driver text and ORVQ:SoftwareCategory with the product, which may be empty.
        // Reordering one means reordering the other.
        p.push_back({"IdentityInfoType", "string[]", {"CIM:SoftwareFamily", "ORVQ:SoftwareCategory"}});
        p.push_back({"IdentityInfoValue", "string[]", {"ORVQ:Corvel Controller Driver.", product}});
        return p;
    };
    // The text "v3.4.10-120" is taken apart into 3, 4 and 10; the leading v is skipped, and the
    // part after the dash appears only in VersionString.
    expectProps(r.items("enum", 4)[0]["properties"],
                driverProps(1, "OrvaCorvel P440", "corvel_drv",
                            {{"VersionString", "string", "v3.4.10-120"},
                             {"MajorVersion", "uint16", 3},
                             {"MinorVersion", "uint16", 4},
                             {"RevisionNumber", "uint16", 10}}),
                "driver 1");
    expectProps(r.items("enum", 4)[1]["properties"], driverProps(2, "", "", {}), "driver 2");

    // Followed both ways.
    EXPECT_EQ(texts(r.items("associatornames", 0)),
              (std::multiset<std::string>{
                  full("VRQ_CVArraySystem.CreationClassName=\"VRQ_CVArraySystem\",Name=\"PCONN1\""),
                  full(sasPath("VRQ_CVISASSCSIProtocolEndpoint", "Name", "PCONN1", "PCONN1:1I")),
                  full(sasPath("VRQ_CVPortController", "DeviceID", "PCONN1", "PCONN1"))}));
    // Path index 1 of this drive runs over port 2I, so the initiator endpoint reached is PCONN1:2I
    // and not 1I.
    EXPECT_EQ(texts(r.items("associatornames", 1)),
              (std::multiset<std::string>{
                  full("VRQ_CVArraySystem.CreationClassName=\"VRQ_CVArraySystem\",Name=\"PCONN1\""),
                  full(sasPath("VRQ_CVTSASPort", "DeviceID", "PCONN1", "XYZ300GB-K9AB:1")),
                  full("VRQ_CVDiskDrive.CreationClassName=\"VRQ_CVDiskDrive\",DeviceID=\"XYZ300GB-K9AB\","
                       "SystemCreationClassName=\"VRQ_CVArraySystem\",SystemName=\"PCONN1\""),
                  // The other two ends of its initiator-target-unit path.
                  full(sasPath("VRQ_CVISASSCSIProtocolEndpoint", "Name", "PCONN1", "PCONN1:2I")),
                  full(sasPath("VRQ_CVStorageExtent", "DeviceID", "PCONN1", "XYZ300GB-K9AB"))}));
    // The driver is tied to its system by two associations, so two references are expected
    // although they lead to one and the same object.
    std::vector<ojson> refs = r.items("references", 0);
    ASSERT_EQ(refs.size(), 2u);
    const std::string asFull = full("VRQ_CVArraySystem.CreationClassName=\"VRQ_CVArraySystem\",Name=\"PCONN1\"");
    // The order of the two references is left open; the class in the path decides which set of
    // properties is compared.
    for (const auto &ref : refs) {
        std::string cls = ref["path"]["class"];
        if (cls == "VRQ_CVInstalledSoftwareIdentityDriver")
            expectProps(ref["properties"],
                        {{"System", "reference", asFull}, {"InstalledSoftware", "reference", full(driver)}}, cls);
        else
            expectProps(ref["properties"],
                        {{"Dependent", "reference", asFull},
                         {"Antecedent", "reference", full(driver)},
                         {"ElementSoftwareStatus", "uint16[]", {2, 6}},
                         {"UpgradeCondition", "uint16", 3}},
                        cls);
    }
    // Both associations lead from the driver to the same array system, yet it must be named only
    // once. The multiset would show a second mention.
    EXPECT_EQ(texts(r.items("associatornames", 2)), std::multiset<std::string>{asFull});
}

// Key order matters to whoever compares paths as text, and it differs between classes: some have
// Antecedent first, others Dependent.
TEST_F(CorvelConn, AssociationKeysInClassOrder)
{
    setFixture(fixture("C-conn-paths"));
    BrokerRun r = run(enumerateAll());
    ASSERT_EQ(r.rc, 0) << r.err;
    Snapshot s = snapshot(r, 0);
    // Class: key order, number of objects on the fixture.
    const std::map<std::string, std::pair<std::vector<std::string>, size_t>> want = {
        {"VRQ_CVArraySystemISASPort", {{"GroupComponent", "PartComponent"}, 2}},
        {"VRQ_CVArraySystemISASSCSIProtocolEndpoint", {{"Antecedent", "Dependent"}, 2}},
        {"VRQ_CVISASPortISASSCSIProtocolEndpoint", {{"Dependent", "Antecedent"}, 2}},
        {"VRQ_CVArraySystemTSASPort", {{"GroupComponent", "PartComponent"}, 4}},
        {"VRQ_CVArraySystemTSASSCSIProtocolEndpoint", {{"Antecedent", "Dependent"}, 4}},
        {"VRQ_CVTSASPortTSASSCSIProtocolEndpoint", {{"Dependent", "Antecedent"}, 4}},
        {"VRQ_CVDiskDriveTSASSCSIProtocolEndpoint", {{"AvailableSAP", "ManagedElement"}, 4}},
        {"VRQ_CVInstalledSoftwareIdentityDriver", {{"System", "InstalledSoftware"}, 2}},
        {"VRQ_CVElementSoftwareIdentityDriver", {{"Dependent", "Antecedent"}, 2}},
    };
    // The counts follow from the fixture: 2 for the initiator ports 1I and 2I, 4 for the drive
    // paths of both controllers, and 2 for the drivers, one per controller.
    for (const auto &w : want) {
        // A class name missing from the snapshot would yield an empty list here, which the count
        // check then reports as 0.
        const auto &items = s.associations[w.first];
        EXPECT_EQ(items.size(), w.second.second) << w.first;
        for (const auto &i : items) {
            // A vector, because a set or a sorted map would lose the order that is being tested.
            std::vector<std::string> keys;
            for (auto &k : i["path"]["keys"].items())
                keys.push_back(k.key());
            EXPECT_EQ(keys, w.second.first) << w.first;
        }
    }
    expectResolved(s, "C-conn-paths");
}

// Each step changes the fixture, lets one pass run and then takes a full snapshot, so identifiers,
// counts and references are checked after every single change and not just at the end.
TEST_F(CorvelConn, DrivePathLostAndRegainedLeavesNoDuplicateAndNoDanglingEnd)
{
    ojson base = fixture("C-conn-paths");
    setFixture(base);
    // These are copies of the whole document, so that each step differs from base only in what is
    // set below.
    ojson lost2 = base, lost1 = base, regained1 = base;
    // A reference into base, which stays unchanged from here on. Entry 0 is the path over port 1I
    // and entry 1 the one over 2I, as the log lines checked at the end show.
    auto &paths = base["controllers"][0]["physicalDisks"][0]["Paths"];
    lost2["controllers"][0]["physicalDisks"][0]["Paths"] = ojson::array({paths[0]});
    // The kept path now stands first in the array but must keep its index 1. This tells an index
    // bound to the path from one merely taken from the array position.
    lost1["controllers"][0]["physicalDisks"][0]["Paths"] = ojson::array({paths[1]});
    // The order is the reverse of base: 2I keeps index 1 although it comes first, and the
    // returning 1I gets the free index 0.
    regained1["controllers"][0]["physicalDisks"][0]["Paths"] = ojson::array({paths[1], paths[0]});
    // Last, a new drive with two paths, which also changes the paths of
    // K9 AB back: the drive step makes its objects, the path step none.
    ojson added = base;
    // Copied from drive K9 AB, so it brings two paths with it. Serial number, bay and disk ID are
    // then changed to make it a separate drive, whose identifiers start with XYZ300GB-N1.
    ojson n1 = base["controllers"][0]["physicalDisks"][0];
    n1["SerialNumber"] = "N1";
    n1["Bay"] = 5;
    n1["DiskID"] = 2;
    added["controllers"][0]["physicalDisks"].push_back(n1);
    // The first pass builds the tree from the fixture with both paths.
    std::string script = "tick\n";
    // The last step is built on base and not on regained1, which is how the path order of K9 AB
    // turns round in the same pass that adds the drive.
    const std::vector<ojson> steps = {lost2, base, lost1, regained1, added};
    std::vector<std::function<void()>> phases;
    for (size_t k = 0; k < steps.size(); k++) {
        // Phases are numbered from 1 in the script, steps and snapshots from 0. The sleep leaves
        // time for the fixture to be replaced before the tick. The very first tick has no
        // enumeration after it, so snapshot k belongs to steps[k].
        script += "echo phase " + std::to_string(k + 1) + "\nsleep 2\ntick\n" + enumerateAll();
        // k is captured by value because the loop variable changes and is gone when the phase
        // runs; steps is captured by reference and must outlive run().
        phases.push_back([this, &steps, k] { setFixture(steps[k]); });
    }
    BrokerRun r = run(script, phases);
    ASSERT_EQ(r.rc, 0) << r.err;
    // The target port identifiers of drive K9 AB after each step: a lost
    // path takes its objects along; a regained one takes the lowest index
    // no kept path uses.
    const std::vector<std::set<std::string>> portIds = {{"XYZ300GB-K9AB:0"},
                                                        {"XYZ300GB-K9AB:0", "XYZ300GB-K9AB:1"},
                                                        {"XYZ300GB-K9AB:1"},
                                                        {"XYZ300GB-K9AB:0", "XYZ300GB-K9AB:1"},
                                                        {"XYZ300GB-K9AB:0", "XYZ300GB-K9AB:1"}};
    // The new drive exists only after the last step; an identifier showing up earlier would fail
    // the comparison with an empty set.
    const std::vector<std::set<std::string>> newDriveIds = {{}, {}, {}, {}, {"XYZ300GB-N1:0", "XYZ300GB-N1:1"}};
    for (size_t k = 0; k < steps.size(); k++) {
        Snapshot s = snapshot(r, static_cast<int>(k));
        std::string what = "step " + std::to_string(k + 1);
        expectResolved(s, what);
        // Returns a set, which would hide a repeated object; expectResolved() has already checked
        // for those.
        auto idsOf = [&](const std::string &drive) {
            std::set<std::string> got;
            for (const auto &p : s.elements["VRQ_CVTSASSCSIProtocolEndpoint"])
                if (p.find(drive) != std::string::npos)
                    got.insert(p.substr(p.find(",Name=\"") + 7, p.find("\",System") - p.find(",Name=\"") - 7));
            return got;
        };
        EXPECT_EQ(idsOf("XYZ300GB-K9AB"), portIds[k]) << what;
        EXPECT_EQ(idsOf("XYZ300GB-N1"), newDriveIds[k]) << what;
        // The other drives' objects stay: one path each.
        const size_t paths = 2 + portIds[k].size() + newDriveIds[k].size();
        // The 2 are the targets 3E:1:4:0 and MB1-B1:0. Step 1 gives 2 + 1 + 0 = 3, step 2 gives 4
        // and the last step 2 + 2 + 2 = 6. Ports and the three associations below must all follow
        // that number.
        EXPECT_EQ(s.elements["VRQ_CVTSASPort"].size(), paths) << what;
        EXPECT_EQ(s.associations["VRQ_CVArraySystemTSASPort"].size(), paths) << what;
        EXPECT_EQ(s.associations["VRQ_CVDiskDriveTSASSCSIProtocolEndpoint"].size(), paths) << what;
        EXPECT_EQ(s.associations["VRQ_CVTSASPortTSASSCSIProtocolEndpoint"].size(), paths) << what;
    }
    std::string text = log();
    // The line for 2I stems from the first step and the one for 1I from the third. The log covers
    // the whole run, so these checks do not show which pass wrote them.
    EXPECT_NE(text.find("lost path 2I of physical 0"), std::string::npos);
    EXPECT_NE(text.find("lost path 1I of physical 0"), std::string::npos);
}

TEST_F(CorvelConn, ViewsInRootCimv2)
{
    ojson doc = fixture("C-conn-paths");
    setFixture(doc);
    ojson changed = doc;
    // Made from the existing drive of controller 2 with another serial, bay and disk ID; its
    // extent view is therefore expected under MB1-B2.
    ojson b2 = doc["controllers"][1]["physicalDisks"][0];
    b2["SerialNumber"] = "B2";
    b2["Bay"] = 2;
    b2["DiskID"] = 1;
    changed["controllers"][1]["physicalDisks"].push_back(b2);
    // An empty array, not a missing member: the controller now reports that it has no logical
    // drive.
    changed["controllers"][1]["logicalDisks"] = ojson::array();
    // The order of these five commands is the cls number used below: 0 controller, 1 firmware, 2
    // battery, 3 volume, 4 extent.
    const std::string views = "enum root/cimv2:ORVC_CVController\nenum root/cimv2:ORVC_CVControllerFirmware\n"
                              "enum root/cimv2:ORVC_CVBattery\nenum root/cimv2:ORVC_CVStorageVolume\n"
                              "enum root/cimv2:ORVC_CVStorageExtent\n";
    // The views are read four times: before the first tick, after a tick without change, after the
    // change, and after one more tick. The first reading shows that they are there without a tick
    // having been asked for.
    BrokerRun r = run(views + "tick\n" + views + "echo phase 1\nsleep 2\ntick\n" + views + "tick\n" + views,
                      {[&] { setFixture(changed); }});
    ASSERT_EQ(r.rc, 0) << r.err;
    // Each reading has five enum answers, so the volumes (3) of the third reading (2) are answer 2
    // * 5 + 3 = 13.
    auto viewsOf = [&](int pass, int cls) { return r.items("enum", pass * 5 + cls); };

    ASSERT_EQ(viewsOf(0, 0).size(), 2u);
    expectProps(viewsOf(0, 0)[0]["properties"],
                {{"CreationClassName", "string", "ORVC_CVController"},
                 {"Name", "string", "vmwControllerORVCV1"},
                 {"ElementName", "string", "OrvaCorvel P440 Controller : Slot 3 : ORVCV1"},
                 {"HealthState", "uint16", 5}},
                "controller view 1");
    // Controller 2 has no model text, so its ElementName begins with the space that would
    // otherwise follow the model.
    expectProps(viewsOf(0, 0)[1]["properties"],
                {{"CreationClassName", "string", "ORVC_CVController"},
                 {"Name", "string", "vmwControllerORVCV2"},
                 {"ElementName", "string", " Controller : Embedded : ORVCV2"},
                 {"HealthState", "uint16", 10}},
                "controller view 2");
    ASSERT_EQ(viewsOf(0, 1).size(), 2u);
    expectProps(viewsOf(0, 1)[0]["properties"],
                {{"InstanceID", "string", "ORVQ:Corvel Controller ORVCV1"},
                 {"ElementName", "string", "Corvel Controller ORVCV1"},
                 {"Caption", "string", "Corvel Controller ORVCV1 Firmware"},
                 {"Name", "string", "Corvel Controller ORVCV1 Firmware"},
                 {"VersionString", "string", "6.60"},
                 {"Manufacturer", "string", "Orva"}},
                "firmware view 1");
    expectProps(viewsOf(0, 1)[1]["properties"],
                {{"InstanceID", "string", "ORVQ:Corvel Controller ORVCV2"},
                 {"ElementName", "string", "Corvel Controller ORVCV2"},
                 {"Caption", "string", "Corvel Controller ORVCV2 Firmware"},
                 {"Name", "string", "Corvel Controller ORVCV2 Firmware"}},
                "firmware view 2");
    // Only controller 2's cache has a battery; it is not fully charged.
    ASSERT_EQ(viewsOf(0, 2).size(), 1u);
    // The views belong to the computer system testhost, not to an array system as the VRQ_CV
    // elements do. All three device-like views share these four rows.
    auto device = [](const std::string &cls, const std::string &id) -> std::vector<Prop> {
        return {{"CreationClassName", "string", cls},
                {"DeviceID", "string", id},
                {"SystemCreationClassName", "string", "VRQ_ComputerSystem"},
                {"SystemName", "string", "testhost"}};
    };
    // The first list is taken by value, so the rows are appended to a copy.
    auto with = [](std::vector<Prop> a, const std::vector<Prop> &b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    expectProps(viewsOf(0, 2)[0]["properties"],
                with(device("ORVC_CVBattery", "Battery on ORVCV2"),
                     {{"ElementName", "string", "Battery on ORVCV2"},
                      {"HealthState", "uint16", 10},
                      {"BatteryStatus", "uint16", 11}}),
                "battery view");
    ASSERT_EQ(viewsOf(0, 3).size(), 2u);
    // 1953525168 blocks of 512 bytes are about 931.5 times 2^30 bytes, and the name shows 931GB:
    // the size is cut, not rounded, and counted in units of 2^30.
    expectProps(viewsOf(0, 3)[0]["properties"],
                with(device("ORVC_CVStorageVolume", "ORVC_CVStorageVolume-600508B1001C"),
                     {{"HealthState", "uint16", 5},
                      {"BlockSize", "uint64", 512},
                      {"NumberOfBlocks", "uint64", 1953525168},
                      {"ElementName", "string", "Logical Volume 1 on ORVCV1 : RAID 1 : 931GB : Disk 1,2 : OK"}}),
                "volume view 1");
    // A volume without size data is still served, with zeros and "Unknown" as its RAID level. A
    // status without a text of its own appears as a number in the name.
    expectProps(viewsOf(0, 3)[1]["properties"],
                with(device("ORVC_CVStorageVolume", "ORVC_CVStorageVolume-LB1"),
                     {{"HealthState", "uint16", 0},
                      {"BlockSize", "uint64", 0},
                      {"NumberOfBlocks", "uint64", 0},
                      {"ElementName", "string", "Logical Volume 3 on ORVCV2 : Unknown : 0GB : Disk 1 : Vendor status 32783"}}),
                "volume view 2");
    ASSERT_EQ(viewsOf(0, 4).size(), 3u);
    struct Extent {
        std::string id, elementName, name;
        int health, blockSize;
        long long blocks;
    };
    // The id has the serial without spaces, while Name keeps it as K9 AB. The drive without serial
    // has an id ending in the dash and an empty Name, unlike its target port, which is named by
    // location. 585937500 blocks give 279GB; 1048575 blocks are just under half a GB and show as
    // 0GB.
    const std::vector<Extent> extents = {
        {"ORVC_CVStorageExtent-XYZ300GB-K9AB", "Disk 1 on ORVCV1 : Port 1I,2I Box 1 Bay 3 : 279GB : Data Disk : OK",
         "K9 AB", 5, 512, 585937500},
        {"ORVC_CVStorageExtent-M2-", "Disk 2 on ORVCV1 : Port 3E Box 1 Bay 4 : 0GB : Unknown (5)", "", 0, 0, 0},
        {"ORVC_CVStorageExtent-MB1-B1", "Disk 1 on ORVCV2 : Port 1I Box 1 Bay 1 : 0GB : Spare Disk : Error", "B1", 25,
         512, 1048575},
    };
    for (size_t k = 0; k < extents.size(); k++) {
        const Extent &e = extents[k];
        // The caption is the part of the name before the first separator, for example "Disk 1 on
        // ORVCV1".
        std::string caption = e.elementName.substr(0, e.elementName.find(" : "));
        expectProps(viewsOf(0, 4)[k]["properties"],
                    with(device("ORVC_CVStorageExtent", e.id), {{"Caption", "string", caption},
                                                               {"HealthState", "uint16", e.health},
                                                               {"BlockSize", "uint64", e.blockSize},
                                                               {"NumberOfBlocks", "uint64", e.blocks},
                                                               {"ElementName", "string", e.elementName},
                                                               {"Primordial", "boolean", true},
                                                               {"Name", "string", e.name}}),
                    e.id);
    }
    // A pass without a change leaves every view as it was.
    for (int cls = 0; cls < 5; cls++)
        EXPECT_EQ(pathIds(viewsOf(1, cls)), pathIds(viewsOf(0, cls))) << cls;
    // Controller 2 gained a drive and lost its logical drive: its volume
    // and extent views are made anew, controller 1's stay.
    std::multiset<std::string> extentIds = pathIds(viewsOf(0, 4));
    // The expected set is the old one plus this entry, so the three earlier extents must come back
    // under unchanged identifiers even though controller 2's were rebuilt.
    extentIds.insert("ORVC_CVStorageExtent:CreationClassName=ORVC_CVStorageExtent,DeviceID=ORVC_CVStorageExtent-MB1-B2,"
                     "SystemCreationClassName=VRQ_ComputerSystem,SystemName=testhost");
    EXPECT_EQ(pathIds(viewsOf(2, 4)), extentIds);
    ASSERT_EQ(viewsOf(2, 3).size(), 1u);
    // The one volume left must be the first of the earlier reading, which belongs to controller 1;
    // the count alone would not show which one went.
    EXPECT_EQ(pathId(viewsOf(2, 3)[0]), pathId(viewsOf(0, 3)[0]));
    // The battery belongs to controller 2, so its view must come through the rebuild exactly once.
    EXPECT_EQ(viewsOf(2, 2).size(), 1u);
    for (int cls = 0; cls < 5; cls++)
        EXPECT_EQ(pathIds(viewsOf(3, cls)), pathIds(viewsOf(2, cls))) << cls;
    std::string text = log();
    EXPECT_NE(text.find("Internal controller 2 needs rescan."), std::string::npos);
    // The change touched controller 2 only; a line for controller 1 would mean that its views were
    // rebuilt without need.
    EXPECT_EQ(text.find("Internal controller 1 needs rescan."), std::string::npos);
    size_t first = text.find("needs rescan.");
    // Searches on from just behind the start of the first match, so a second rescan line anywhere
    // in the run fails, including one from the last tick, which had nothing new to read.
    EXPECT_EQ(text.find("needs rescan.", first + 1), std::string::npos) << "rebuilt twice";
}

} // namespace
