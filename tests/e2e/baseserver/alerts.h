// The alerts of the base-server provider on the rack5 and blade3 fixture
// hosts, as a recorder of indications receives them, shared by the suites
// of both brokers.
#ifndef BS_ALERTS_H
#define BS_ALERTS_H

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace bsalerts {

// One property of an alert: name, CIM type, value.
struct Prop {
    std::string name, type;
    nlohmann::json value;
};
using json = nlohmann::json;

// The first pass with a subscriber.
inline const std::vector<Prop> kStarted = {
    {"EventID", "string", "VRQBS-0001"},
    {"Summary", "string", "Server providers started"},
    {"IndicationOIDs", "string[]", json::array({"-1", nullptr, nullptr, nullptr})},
};

// SendTestIndication EventID=103 on rack5: the critical test alert with
// the trap 11003 it mirrors.
inline const std::vector<Prop> kCriticalTest = {
    {"EventID", "string", "VRQBS-0103"},
    {"PerceivedSeverity", "uint16", 6},
    {"SystemCreationClassName", "string", "VRQ_ComputerSystem"},
    {"AlertingElementFormat", "uint16", 2},
    {"TrapID", "sint32", 11003},
    {"sysName", "string", "rack5"},
    {"ztkHoTrapFlags", "sint32", 16},
    {"ztkHoGenericData", "string", "Orva Test Trap"},
    {"IndicationOIDs", "string[]", json::array({"1.3.6.1.4.1.232.0.11003", "", "", ""})},
};
// The summary of a test alert: this, then the indication's id.
inline const std::string kCriticalTestSummaryStem = "Test indication (critical) ";

// blade3 (shutdown cause 2, self-test codes 5 and 17), the alerts after the
// start of day: OS start-up at the hypervisor's boot time, then thermal
// shutdown (trap 6026) and self-test errors (trap 6027).
inline const std::vector<int> kBladeEvents = {4, 1, 201, 202};
inline const std::vector<Prop> kBladeOSStartUp = {
    {"EventTime", "datetime", "20240402063000.000000+000"},
    {"IndicationOIDs", "string[]", json::array({"-1", nullptr, nullptr, nullptr})},
};
inline const std::vector<Prop> kBladeThermal = {
    {"TrapID", "sint32", 6026},
    {"IndicationOIDs", "string[]", json::array({"1.3.6.1.4.1.232.0.6026", "", "", ""})},
};
inline const std::vector<Prop> kBladeSelfTest = {
    {"VariableNames", "string[]",
     json::array({"POST Error Code", "POST Error String", "POST Error Code", "POST Error String"})},
    {"VariableTypes", "uint16[]", json::array({3, 1, 3, 1})},
    {"VariableValues", "string[]", json::array({"5", "Memory module in slot 4 not supported", "17", "Fan 3 missing"})},
};
inline const std::vector<unsigned> kBladeTraps = {6026, 6027};

} // namespace bsalerts

#endif
