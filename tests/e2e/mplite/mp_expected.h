// What the management-processor provider serves on the rack5 host with its
// two processors, derived by hand from the fixture, shared by the suites of
// both brokers: the fixture lines, the paths, every class's properties, the
// association links, and the alerts with their traps as the fixture changes.
#ifndef MP_EXPECTED_H
#define MP_EXPECTED_H

#include "broker_lines.h"

#include <string>
#include <utility>
#include <vector>

namespace mp_expected {

using broker_lines::ojson;
using broker_lines::Prop;

// Fields are separated by bars and counted from 0. Field 0 is the product, 1 the firmware name, 2
// its version, 3 its release time, 4 the hardware version and 9 the controller type. The last
// field lists further IPv6 addresses as address/prefix/source/state, separated by semicolons.
inline const char kMP1[] = "mp = Orvex MP 5|MPF5|2.44 (B)|1700000000|3|2|mp5-rack5|UID-0001|https://10.0.0.5|9|10.0.0.5|"
                    "255.255.255.0|10.0.0.1|fe80::5|64|1|1|fe80::1|94:40:c9:3a:10:99|0,1,4|2|5|0|0|0|"
                    "2001:db8::5/64/2/1;2001:db8::6/64/0/2";
// A "-" stands for a value that was not read. The matching properties are then absent from
// processor2 and firmware2 rather than empty; ControllerType is the exception and becomes 0.
inline const char kMP2[] = "mp = Orvex MP 5 Aux|MPF5|bogus|-|-|2|-|-|-|-|-|-|-|-|-|-|-|-|-|-|4|3|0|0|0|-";

// The paths are written without host and namespace, which ref adds. Within each path the keys
// stand in alphabetical order.
inline const char kCS[] = "VRQ_ComputerSystem.CreationClassName=\"VRQ_ComputerSystem\",Name=\"rack5\"";
inline const char kMPPath1[] =
    "VRQ_ManagementProcessor.CreationClassName=\"VRQ_ManagementProcessor\",Name=\"ORVQ:VRQ_ManagementProcessor:1\"";
inline const char kMPPath2[] =
    "VRQ_ManagementProcessor.CreationClassName=\"VRQ_ManagementProcessor\",Name=\"ORVQ:VRQ_ManagementProcessor:2\"";
inline const char kCollection[] = "VRQ_MPCollection.InstanceID=\"ORVQ:VRQ_MPCollection:1\"";
// Text forms of the paths, as the store keys and the view carry them.
inline const char kMPText1[] = "//rack5/root/orvq:VRQ_ManagementProcessor.CreationClassName=\"VRQ_ManagementProcessor\","
                        "Name=\"ORVQ:VRQ_ManagementProcessor:1\"";
// The same text as ref(kMPPath2), written out as a literal; a change to the path must be made in
// both places.
inline const char kMPText2[] = "//rack5/root/orvq:VRQ_ManagementProcessor.CreationClassName=\"VRQ_ManagementProcessor\","
                        "Name=\"ORVQ:VRQ_ManagementProcessor:2\"";

// A controller is keyed by its system as well as its own id, so the path repeats the class and
// name found in kCS.
inline const char kCtlPath1[] = "VRQ_ManagementController.CreationClassName=\"VRQ_ManagementController\","
                        "DeviceID=\"ORVQ:VRQ_ManagementController:1\",SystemCreationClassName=\"VRQ_ComputerSystem\","
                        "SystemName=\"rack5\"";
inline const char kCtlPath2[] = "VRQ_ManagementController.CreationClassName=\"VRQ_ManagementController\","
                        "DeviceID=\"ORVQ:VRQ_ManagementController:2\",SystemCreationClassName=\"VRQ_ComputerSystem\","
                        "SystemName=\"rack5\"";
inline const char kFWPath1[] = "VRQ_MPFirmware.InstanceID=\"ORVQ:VRQ_MPFirmware:1\"";
inline const char kFWPath2[] = "VRQ_MPFirmware.InstanceID=\"ORVQ:VRQ_MPFirmware:2\"";
// The host has a single view, whose members are the two processors.
inline const char kViewPath[] = "VRQ_MPConsolidatedStatusView.InstanceID=\"ORVQ:VRQ_MPConsolidatedStatusView:1\"";

// A reference key's value: the path's text with host and namespace.
inline std::string ref(const char *path) { return std::string("//rack5/root/orvq:") + path; }

// Built from kMP1, so a change to a field there has to be carried over here by hand.
inline std::vector<Prop> processor1()
{
    return {
        {"CreationClassName", "string", "VRQ_ManagementProcessor"},
        {"Name", "string", "ORVQ:VRQ_ManagementProcessor:1"},
        {"Caption", "string", "Orvex MP 5 (Active)"},
        {"Description", "string", "Orvex Management Processor - Orvex MP 5"},
        {"ElementName", "string", "Orvex MP 5 (Active)"},
        {"HealthState", "uint16", 5},
        {"EnabledState", "uint16", 2},
        {"RequestedState", "uint16", 12},
        {"EnabledDefault", "uint16", 2},
        {"ResetCapability", "uint16", 4},
        {"ControllerType", "uint16", 9},
        {"OperationalStatus", "uint16[]", {2, 2}},
        {"StatusDescriptions", "string[]",
         {"Management Processor Status: OK", "Management Processor NIC Status: OK"}},
        {"Dedicated", "uint16[]", {14}},
        {"HardwareVersion", "uint32", 3},
        {"UniqueIdentifier", "string", "UID-0001"},
        {"HostName", "string", "mp5-rack5"},
        {"IPv6Address", "string", "fe80::5"},
        {"IPv6SubnetPrefixLength", "uint16", 64},
        {"IPv6AddressSource", "string", "SLAAC"},
        {"IPv6CurrentState", "uint16", 1},
        {"IPAddress", "string", "10.0.0.5"},
        {"IPv4Address", "string", "10.0.0.5"},
        {"IPv4SubnetMask", "string", "255.255.255.0"},
        {"PermanentAddress", "string", "94:40:c9:3a:10:99"},
        {"GatewayIPAddresses", "string[]", {"10.0.0.1", "fe80::1"}},
        {"URL", "string", "https://10.0.0.5"},
        {"SupportedProtocols", "uint16[]", {0, 1, 4}},
        {"NICCondition", "uint16[]", {2}},
        {"ManagementIPAddresses", "string[]", {"2001:db8::5", "2001:db8::6"}},
        {"IPv6AddressPrefixLengths", "uint16[]", {64, 64}},
        {"IPv6AddressSources", "string[]", {"DHCPv6", "Static"}},
        {"IPv6CurrentStates", "uint16[]", {1, 2}},
    };
}

// The second processor reads nothing optional and shares the host's NIC.
inline std::vector<Prop> processor2()
{
    // OperationalStatus and StatusDescriptions are parallel: the first entry is for the processor,
    // the second for its NIC. NIC condition 4 gives status 15 and the host NIC text, where
    // condition 2 on processor 1 gives 2 and OK. The processor's own entry and HealthState are not
    // affected.
    return {
        {"CreationClassName", "string", "VRQ_ManagementProcessor"},
        {"Name", "string", "ORVQ:VRQ_ManagementProcessor:2"},
        {"Caption", "string", "Orvex MP 5 Aux (Active)"},
        {"Description", "string", "Orvex Management Processor - Orvex MP 5 Aux"},
        {"ElementName", "string", "Orvex MP 5 Aux (Active)"},
        {"HealthState", "uint16", 5},
        {"EnabledState", "uint16", 2},
        {"RequestedState", "uint16", 12},
        {"EnabledDefault", "uint16", 2},
        {"ResetCapability", "uint16", 4},
        {"ControllerType", "uint16", 0},
        {"OperationalStatus", "uint16[]", {2, 15}},
        {"StatusDescriptions", "string[]",
         {"Management Processor Status: OK",
          "Management Processor NIC Status: Not in use, MP is utilizing host NIC"}},
        {"Dedicated", "uint16[]", {14}},
        {"NICCondition", "uint16[]", {4}},
    };
}

// N is the processor's number, counted from 1, and PRODUCT is field 0 of its line. The rest is the
// same for both controllers.
inline std::vector<Prop> controller(int n, const std::string &product)
{
    std::string id = "ORVQ:VRQ_ManagementController:" + std::to_string(n);
    return {
        {"CreationClassName", "string", "VRQ_ManagementController"},
        {"SystemCreationClassName", "string", "VRQ_ComputerSystem"},
        {"SystemName", "string", "rack5"},
        {"DeviceID", "string", id},
        {"Caption", "string", product + " (Active)"},
        {"Description", "string", "Orvex Management Processor Controller - " + product},
        {"ElementName", "string", product + " (Active)"},
        {"HealthState", "uint16", 5},
        {"EnabledState", "uint16", 2},
        {"RequestedState", "uint16", 12},
        {"EnabledDefault", "uint16", 2},
        {"ProtocolSupported", "uint16", 20},
        {"OperationalStatus", "uint16[]", {2}},
        {"StatusDescriptions", "string[]", {"Management Processor Controller Status: OK"}},
    };
}

// VERSION carries the properties that depend on the version and date fields, since their number
// differs: four for processor 1, one for processor 2.
inline std::vector<Prop> firmware(int n, const std::string &product, const std::vector<Prop> &version)
{
    std::vector<Prop> p = {
        {"InstanceID", "string", "ORVQ:VRQ_MPFirmware:" + std::to_string(n)},
        {"Caption", "string", "Management Processor Firmware"},
        {"Description", "string", "Orvex Management Processor Firmware"},
        {"ElementName", "string", "MPF5"},
        {"Name", "string", product},
        {"HealthState", "uint16", 5},
        {"Manufacturer", "string", "Orva"},
        {"IdentityInfoValue", "string[]", {"ORVQ:MPF5"}},
        {"IdentityInfoType", "string[]", {"CIM:SoftwareFamily"}},
        {"OperationalStatus", "uint16[]", {2}},
        {"StatusDescriptions", "string[]", {"Management Processor Firmware Status: OK"}},
    };
    // Inserted here rather than appended, so that the version properties stand between the status
    // and the classification properties.
    p.insert(p.end(), version.begin(), version.end());
    p.push_back({"Classifications", "uint16[]", {10}});
    p.push_back({"ClassificationDescriptions", "string[]", {"Orvex Management Processor Firmware"}});
    return p;
}

// STATUS and TEXT describe the same state but are not derived from each other; the caller must
// pass a matching pair.
inline std::vector<Prop> collection(int status, const std::string &text)
{
    return {
        {"InstanceID", "string", "ORVQ:VRQ_MPCollection:1"},
        {"Description", "string", "Orvex Management Processor Collection"},
        {"ElementName", "string", "Management Processor Collection"},
        {"Caption", "string", "Management Processor Collection"},
        {"GroupOperationalStatus", "uint16[]", {status}},
        {"GroupStatusDescriptions", "string[]", {"Aggregate Management Processor Collection Status: " + text}},
    };
}

// MEMBERS and INCLUDED run parallel to MemberObjectPaths, so each needs two entries, processor 1
// first. GROUP is a single number here, whereas the collection gives its status as an array.
inline std::vector<Prop> view(int group, const std::vector<int> &members, const std::vector<bool> &included)
{
    return {
        {"InstanceID", "string", "ORVQ:VRQ_MPConsolidatedStatusView:1"},
        {"ElementName", "string", "Consolidated Status View for VRQ_MPCollection"},
        {"Caption", "string", "Consolidated Status View for VRQ_MPCollection"},
        {"GroupCreationOperationalStatus", "uint16", group},
        {"GroupCreationClassName", "string", "VRQ_MPCollection"},
        {"MemberCreationClassNames", "string[]", {"VRQ_ManagementProcessor", "VRQ_ManagementProcessor"}},
        {"MemberObjectPaths", "string[]", {kMPText1, kMPText2}},
        {"MemberOperationalStatus", "uint16[]", members},
        {"MemberStatusIncluded", "boolean[]", included},
    };
}


// The processor fixture line LINE with field N (from 0) set to VALUE.
inline std::string withFields(const std::string &line, const std::vector<std::pair<size_t, std::string>> &changes)
{
    // Splits the line at the bars, replaces the chosen fields and joins it again. Empty fields are
    // kept, so the numbering does not shift.
    std::vector<std::string> f;
    size_t start = 5; // after "mp = "
    for (;;) {
        size_t end = line.find('|', start);
        // For the last field END is npos, and substr then takes everything up to the end of the
        // line.
        f.push_back(line.substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    // The field number is not checked, so it must lie within the line; kMP1 has fields 0 to 25. If
    // a field is named twice, the later value holds.
    for (const auto &c : changes)
        f[c.first] = c.second;
    // The separator before field 0 is a space and before the others a bar, which restores the "mp
    // = " start. With no changes the result equals the input line.
    std::string out = "mp =";
    for (size_t i = 0; i < f.size(); i++)
        out += (i ? "|" : " ") + f[i];
    return out;
}
// The changes apply to the original fixture line and do not add up over calls, so a later state
// must name the earlier changes again.
inline std::string mp1With(const std::vector<std::pair<size_t, std::string>> &changes) { return withFields(kMP1, changes); }
inline std::string mp2With(const std::vector<std::pair<size_t, std::string>> &changes) { return withFields(kMP2, changes); }
// Field numbers for withFields. In kMP1 field 20 holds 2, the NIC condition, and fields 22 to 24
// hold 0, the quiet state from which the alert steps start.
inline const size_t kNic = 20, kLoginExceeded = 22, kSelfTest = 23, kIfError = 24;

// A reference as a quoted key value of a path text.
inline std::string quotedRef(const char *path)
{
    // The path itself contains quotes, so inside another path they are escaped: InstanceID="X"
    // becomes InstanceID=\"X\", and the whole is put in quotes.
    std::string out = "\"";
    for (char c : ref(path)) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

inline std::string memberPath(const char *mpPath)
{
    // Both keys are references, and each therefore carries host and namespace, unlike the model
    // path around them.
    return "VRQ_MPMemberOfCollection.Collection=" + quotedRef(kCollection) + ",Member=" + quotedRef(mpPath);
}

// CONF (a base-server fixture file) with its processor lines replaced by
// MP1 and MP2.
inline std::string withProcessors(const std::string &conf, const std::string &mp1, const std::string &mp2)
{
    // The other lines keep their order, and empty lines are dropped. The processor lines go to the
    // end with MP1 first, wherever they stood before.
    std::string text;
    for (const std::string &l : vtest::split_lines(conf))
        if (l.compare(0, 5, "mp = ") != 0 && !l.empty())
            text += l + "\n";
    return text + mp1 + "\n" + mp2 + "\n";
}

// 1700000000 s is 2023-11-14 22:13:20 UTC; "bogus" is no version number.
inline std::vector<Prop> firmware1()
{
    // Major 2 and minor 44 are taken from "2.44 (B)"; the suffix remains only in VersionString.
    // The +000 at the end of the date is the UTC offset in minutes.
    return firmware(1, "Orvex MP 5",
                    {{"VersionString", "string", "2.44 (B)"},
                     {"MajorVersion", "uint16", 2},
                     {"MinorVersion", "uint16", 44},
                     {"ReleaseDate", "datetime", "20231114221320.000000+000"}});
}
// Without a version number and a release time, only the raw version string is left.
inline std::vector<Prop> firmware2() { return firmware(2, "Orvex MP 5 Aux", {{"VersionString", "string", "bogus"}}); }

// One instance of an association: its class and its two references in key
// order (role, model path of the end).
struct Link {
    // The ends are model paths without host and namespace; use ref where the full reference value
    // is needed.
    std::string cls, role1, end1, role2, end2;
};
// Every instance of the seven association classes with instances (the
// controllers' PCI-device association has none).
inline const std::vector<Link> &links()
{
    // Twelve links: five classes have one per processor, while the hosted collection and the
    // scoped view have one each. The two firmware associations join the same pairs under different
    // roles and in opposite order, so an end must be found by its role and not by its position.
    static const std::vector<Link> all = {
        {"VRQ_MPControllerMP", "GroupComponent", kMPPath1, "PartComponent", kCtlPath1},
        {"VRQ_MPControllerMP", "GroupComponent", kMPPath2, "PartComponent", kCtlPath2},
        {"VRQ_MPElementFirmwareIdentity", "Antecedent", kFWPath1, "Dependent", kMPPath1},
        {"VRQ_MPElementFirmwareIdentity", "Antecedent", kFWPath2, "Dependent", kMPPath2},
        {"VRQ_MPInstalledFirmwareIdentity", "System", kMPPath1, "InstalledSoftware", kFWPath1},
        {"VRQ_MPInstalledFirmwareIdentity", "System", kMPPath2, "InstalledSoftware", kFWPath2},
        {"VRQ_MPHostedCollection", "Antecedent", kCS, "Dependent", kCollection},
        {"VRQ_MPComponentCS", "GroupComponent", kCS, "PartComponent", kMPPath1},
        {"VRQ_MPComponentCS", "GroupComponent", kCS, "PartComponent", kMPPath2},
        {"VRQ_MPScopedConsolidatedStatusView", "Dependent", kViewPath, "Antecedent", kCS},
        {"VRQ_MPMemberOfCollection", "Collection", kCollection, "Member", kMPPath1},
        {"VRQ_MPMemberOfCollection", "Collection", kCollection, "Member", kMPPath2},
    };
    return all;
}
// The links of association class CLS.
inline std::vector<Link> linksOf(const std::string &cls)
{
    // Keeps the order of links(). A class that is not listed there gives an empty result, which is
    // also right for the PCI-device association.
    std::vector<Link> out;
    for (const auto &l : links())
        if (l.cls == cls)
            out.push_back(l);
    return out;
}

// The alert passes: the two processor lines of the fixture, the PerformWork
// passes run on them, and the event ids raised by the end of those passes.
// Failed logins over the threshold (5), a self-test error (6), an interface
// error that lasts five passes (7), then processor 1's NIC disconnected:
// the group status degraded (3). Each once.
struct AlertStep {
    // EVENTS is cumulative: it holds the ids raised since the first step, in the order they were
    // raised, not just those of this step.
    std::string mp1, mp2;
    int passes;
    std::vector<int> events;
};
inline std::vector<AlertStep> alertSteps()
{
    // Conditions stay set in the steps after they first appear, which shows that a lasting
    // condition raises its event once: 5 is listed a single time although the login field remains
    // 1 to the end.
    const std::string login = mp1With({{kLoginExceeded, "1"}});
    const std::string loginIf = mp1With({{kLoginExceeded, "1"}, {kIfError, "1"}});
    const std::string selfTest7 = mp2With({{kSelfTest, "7"}});
    // The self-test code changes from 5 to 7 in the fourth step without a second event 6. The
    // interface error is seen on 4 passes there and on 3 more in the next step, so it passes the
    // required five and raises 7. Event 3 comes last because the list follows time, not number.
    return {
        {kMP1, kMP2, 2, {}},
        {login, kMP2, 2, {5}},
        {login, mp2With({{kSelfTest, "5"}}), 1, {5, 6}},
        {loginIf, selfTest7, 4, {5, 6}}, // the interface error seen on 4 passes: not yet
        {loginIf, selfTest7, 3, {5, 6, 7}},
        {mp1With({{kLoginExceeded, "1"}, {kIfError, "1"}, {kNic, "5"}}), selfTest7, 2, {5, 6, 7, 3}},
    };
}
// The properties of the four alerts in order; type "" marks a property the
// alert does not have.
inline std::vector<std::vector<Prop>> alertProps()
{
    // The entries follow the final event list 5, 6, 7, 3. They name selected properties and not
    // the whole alert. The self-test alert expects code 5, the value at the time it was raised,
    // although the fixture later holds 7. In IndicationOIDs the first entry is the trap's OID and
    // the fourth that of varbind3; "-1" marks one that the alert lacks.
    return {
        {{"TrapID", "sint32", 9003},
         {"ztkHoTrapFlags", "sint32", 8},
         {"sysName", "string", "rack5"},
         {"varbind3", "sint32", 5}, // the threshold
         {"IndicationOIDs", "string[]", {"1.3.6.1.4.1.232.0.9003", "", "", "1.3.6.1.4.1.232.9.2.2.14"}}},
        {{"TrapID", "sint32", 9005},
         {"varbind3", "sint32", 5}, // the self-test code
         {"IndicationOIDs", "string[]", {"1.3.6.1.4.1.232.0.9005", "", "", "1.3.6.1.4.1.232.9.2.2.9"}}},
        {{"TrapID", "sint32", 9006},
         {"varbind3", "", nullptr},
         {"IndicationOIDs", "string[]", {"1.3.6.1.4.1.232.0.9006", "", "", "-1"}}},
        {{"Description", "string",
          "The consolidated status of the management processors is degraded."
          "(Collection status changed from 2 to 3)"},
         {"AlertingManagedElement", "string", ref(kViewPath)},
         {"TrapID", "", nullptr},
         {"IndicationOIDs", "string[]", {"-1", nullptr, nullptr, nullptr}}},
    };
}
// The traps mirrored, in order: number and bindings as the trap journal
// records them.
inline std::vector<std::pair<unsigned, ojson>> alertTraps()
{
    // A fragment without brackets: the two bindings that start each trap. The entries below add
    // the opening bracket, a third binding where there is one, and the closing bracket.
    const char flagsAndName[] = R"({"oid":"1.3.6.1.4.1.232.11.2.11.1","type":2,"value":8},)"
                                R"({"oid":"1.3.6.1.2.1.1.5","type":4,"value":"rack5"})";
    // Three traps for four alerts: the group status alert has no TrapID and is not mirrored. The
    // numbers are the TrapID values of the first three alerts, and the third bindings carry their
    // varbind3 values; 9006 has none and ends after the name.
    return {
        {9003, ojson::parse(std::string("[") + flagsAndName +
                            R"(,{"oid":"1.3.6.1.4.1.232.9.2.2.14","type":2,"value":5}])")},
        {9005, ojson::parse(std::string("[") + flagsAndName +
                            R"(,{"oid":"1.3.6.1.4.1.232.9.2.2.9","type":2,"value":5}])")},
        {9006, ojson::parse(std::string("[") + flagsAndName + "]")},
    };
}

} // namespace mp_expected

#endif
