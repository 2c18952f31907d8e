// What the test providers answer, derived by hand from the tree they build
// (TestProvider.cpp) and the test records of data/TestIndicationDB.txt. The
// cimbroker suite and the sfcb suite check the same tables; values are in
// the form cimbroker writes ({"type": T, "value": V}).
#ifndef VRQTEST_EXPECTED_H
#define VRQTEST_EXPECTED_H

#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

namespace expected {

using json = nlohmann::json;

// Paths in model path text.
inline const std::string kE1 = "VRQTEST_Element.CreationClassName=\"VRQTEST_Element\",Id=\"E1\"";
inline const std::string kE2 = "VRQTEST_Element.CreationClassName=\"VRQTEST_Element\",Id=\"E2\"";
inline const std::string kE9 = "VRQTEST_Element.CreationClassName=\"VRQTEST_Element\",Id=\"E9\"";
inline const std::string kCS = "VRQ_ComputerSystem.CreationClassName=\"VRQ_ComputerSystem\",Name=\"testhost\"";
inline const std::string kC1 = "VRQTEST_Collection.InstanceID=\"C1\"";
inline const std::string kT1 = "VRQTEST_Typed.InstanceID=\"T1\"";
inline const std::string kT9 = "VRQTEST_Typed.InstanceID=\"T9\"";
inline const std::string kS1 = "VRQTEST_Setting.InstanceID=\"S1\"";
inline const std::string kS2 = "VRQTEST_Setting.InstanceID=\"S2\"";
inline const std::string kHost = "testhost";
inline const std::string kNameSpace = "root/orvq";

// Instances are named "Class:keys" (the key values but CreationClassName,
// joined by ','); association instances by "Class:" alone.
inline const std::set<std::string> kElements = {"VRQTEST_Element:E1", "VRQTEST_Element:E2", "VRQTEST_Element:E3"};
inline const json kE2ElementName = "Test element 2";
inline const json kElementIndexType = "uint32";
inline bool isAssociationClass(const std::string &cls)
{
    return cls == "VRQTEST_ElementPair" || cls == "VRQTEST_HostedElement" || cls == "VRQTEST_ElementGroup";
}

// One associators or references request of E1 or E2 and the instances it names.
struct AssocCase {
    std::string op; // associatornames, associators, referencenames, references
    std::string path;
    std::string assocClass, resultClass, role, resultRole;
    std::set<std::string> want;
};
inline const std::vector<AssocCase> kAssocCases = {
    {"associatornames", kE1, "", "", "", "", {"VRQTEST_Element:E2", "VRQ_ComputerSystem:testhost", "VRQTEST_Collection:C1"}},
    {"associatornames", kE1, "VRQTEST_ElementPair", "", "", "", {"VRQTEST_Element:E2"}},
    {"associatornames", kE1, "", "VRQ_ComputerSystem", "", "", {"VRQ_ComputerSystem:testhost"}},
    {"associatornames", kE1, "", "", "Dependent", "", {"VRQ_ComputerSystem:testhost"}},
    {"associatornames", kE1, "", "", "", "Collection", {"VRQTEST_Collection:C1"}},
    {"associatornames", kE1, "VRQTEST_ElementGroup", "", "Member", "System", {"VRQ_ComputerSystem:testhost"}},
    {"associatornames", kE1, "", "", "Nothing", "", {}},
    {"associatornames", kE2, "", "", "", "", {"VRQTEST_Element:E1", "VRQTEST_Element:E3"}},
    {"associators", kE1, "VRQTEST_ElementPair", "", "", "", {"VRQTEST_Element:E2"}},
    {"referencenames", kE1, "", "", "Antecedent", "", {"VRQTEST_ElementPair:"}},
    {"references", kE1, "", "VRQTEST_HostedElement", "", "", {"VRQTEST_HostedElement:"}},
    {"references", kE1, "", "", "", "", {"VRQTEST_ElementPair:", "VRQTEST_HostedElement:", "VRQTEST_ElementGroup:"}},
};
// The group seen from its member: three ends, the system a reference.
inline const json kGroupMemberCount = {{"type", "uint16"}, {"value", 3}};

// The properties of VRQTEST_Typed.InstanceID="T1" (its "Ref" names E1).
struct Property {
    std::string name, type;
    json value;
};
inline const std::vector<Property> kTypedProperties = {
    {"U8", "uint8", 200},
    {"U16", "uint16", 65535},
    {"U32", "uint32", 4000000000u},
    {"U64", "uint64", 18000000000000000000ull},
    {"S32", "sint32", -5},
    {"R32", "real32", 1.5},
    {"Flag", "boolean", true},
    {"Text", "string", "quote \" and backslash \\"},
    {"When", "datetime", "20231114221320.000000+000"},
    {"Interval", "datetime", "00000001010101.000000:000"},
    {"U16A", "uint16[]", json::array({2, 3})},
    {"StrA", "string[]", json::array({"a", nullptr, "c"})},
    {"BoolA", "boolean[]", json::array({true, false})},
};

// Method calls on the typed instance: Echo hands every argument back as an
// out-argument and returns their count; Add returns X + Y as a uint64.
struct Arg {
    std::string name, type;
    json value;
};
struct MethodCase {
    std::string path, method;
    std::vector<Arg> args;
    int rc;
    json ret;            // when rc is 0
    std::string message; // the provider's text when rc is not 0
    // A broker that knows the method's signature refuses the call itself.
    bool mistyped = false;
};
inline const std::vector<Arg> kEchoArgs = {
    {"A", "uint8", 7},     {"B", "uint16", 9},      {"C", "uint32", 10},       {"D", "uint64", 11},
    {"E", "sint32", -12},  {"F", "boolean", true},  {"G", "string", "text"},   {"H", "uint16[]", json::array({1, 2})},
};
inline const std::vector<MethodCase> kMethodCases = {
    {kT1, "Echo", kEchoArgs, 0, {{"type", "uint32"}, {"value", 8}}, ""},
    {kT1, "Add", {{"X", "uint32", 4000000000u}, {"Y", "uint16", 7}}, 0, {{"type", "uint64"}, {"value", 4000000007ull}}, ""},
    {kT1, "Add", {{"X", "string", "four"}, {"Y", "uint16", 7}}, 4, nullptr, "X", true},
    {kT1, "Add", {{"X", "uint32", 1}}, 4, nullptr, "Y"},
    {kT1, "Nothing", {}, 17, nullptr, ""},
    {kT9, "Echo", {}, 6, nullptr, ""},
};

// The setting: "Included" is kept in the data store, "Label" is not.
inline const json kIncludedBefore = {{"type", "boolean"}, {"value", true}};
inline const std::vector<Property> kSettingChange = {{"Included", "boolean", false},
                                                     {"Label", "string", "changed label"}};
inline const json kLabelAfterRestart = {{"type", "string"}, {"value", "initial"}};
inline const int kModifyMissingRc = 6;   // S2 does not exist
inline const int kModifyMistypedRc = 13; // a string where the boolean belongs
// A broker that checks values against the class refuses a mistyped argument
// or property itself, before the provider sees it.
inline const int kBrokerTypeCheckRc = 4; // CIM_ERR_INVALID_PARAMETER

// SendTestIndication(EventID) answers: 1 before the subscription, 0 when
// delivered, 2 without a database record.
struct EventCase {
    unsigned eventID;
    bool subscribed;
    unsigned ret;
};
inline const std::vector<EventCase> kEventCases = {{1, false, 1}, {2, true, 0}, {3, true, 0}, {9, true, 2}};
// The delivered indications of events 2 and 3, in order.
inline const std::string kIndicationClass = "VRQTEST_Indication";
inline const std::vector<std::vector<Property>> kIndications = {
    {{"Summary", "string", "Test summary two"},
     {"EventID", "string", "VRQTEST-0002"},
     {"PerceivedSeverity", "uint16", 3},
     {"TrapID", "sint32", 11003},
     {"IndicationOIDs", "string[]", json::array({"1.3.6.1.4.1.232.0.11003", "", "", "1.3.6.1.4.1.232.11.2.8.1.0"})}},
    {{"Summary", "string", "Test summary three"},
     {"EventID", "string", "VRQTEST-0003"},
     {"PerceivedSeverity", "uint16", 2},
     {"IndicationOIDs", "string[]", json::array({"-1", nullptr, nullptr, nullptr})}},
};
// Event 3 is not mirrored: its indication has no TrapID.
inline const std::string kNoTrapProperty = "TrapID";
// The trap mirror of event 2, as the trap journal records it: trap number
// and the values of its bindings, in order.
inline const json kTrapOfEvent2 = 11003;
inline const json kTrapBindingsOfEvent2 = json::array({12, "testhost", "Orva Test Trap"});
// The binding values of a trap journal line.
inline json bindingValues(const json &trap)
{
    json values = json::array();
    for (const auto &b : trap["bindings"])
        values.push_back(b["value"]);
    return values;
}

// PerformWork of VRQTestA posts the collection's status to VRQTestB's system.
inline const std::string kAutoStartA = "VRQ_AutoStartTestA.ProviderName=\"VRQTestA\"";
inline const std::string kAutoStartB = "VRQ_AutoStartTestB.ProviderName=\"VRQTestB\"";
inline const json kWorkReturn = {{"type", "uint32"}, {"value", 0}};
inline const json kPostedBefore = json::array();
inline const json kPostedAfter = json::array({"VRQTEST_Collection"});
inline const json kStatusAfterFirst = json::array({2, 2});
inline const json kStatusAfterSet6 = json::array({6, 6});
inline const json kHealthAfterSet6 = 20;
inline const json kWorkCountAfterTwo = 2;
inline const std::string kPostLog = "Received status update from VRQTEST_Collection -> 6";
inline const std::vector<Property> kAutoStartAProperties = {{"WorkerPollIntervalStagger", "uint16", 30},
                                                            {"ProviderName", "string", "VRQTestA"}};

// The heartbeat of a PerformWork after a subscription: event 3, logged
// with the filter kept from the activation.
inline const json kHeartbeatEventID = "VRQTEST-0003";
inline const std::string kHeartbeatLog = "heartbeat for filter SELECT * FROM VRQTEST_Indication on ";

} // namespace expected

#endif
