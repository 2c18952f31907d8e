// What the plain C provider answers, worked out by hand from its fixture
// (plain.c). The cimbroker suite (test_cprovider.cpp) and the sfcb suite
// check the same tables; values are {"type": T, "value": V}.
#ifndef CPLAIN_EXPECTED_H
#define CPLAIN_EXPECTED_H

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace cplain {

using json = nlohmann::json;

struct Property {
    std::string name, type;
    json value;
};

struct Element {
    std::string name, elementName;
    unsigned count;
    bool enabled;
};
inline const Element kE1 = {"e1", "Element one", 1, true};
inline const Element kE2 = {"e2", "Element two", 2, false};
inline const std::string kMissing = "e9";
inline const std::string kMissingMessage = "no such element"; // CIM_ERR_NOT_FOUND
inline const std::string kRenamed = "Renamed";                // modifyInstance of e1's ElementName

// The properties of element E, in the provider's order.
inline std::vector<Property> elementProperties(const Element &e)
{
    return {{"CreationClassName", "string", "CPL_Element"},
            {"Name", "string", e.name},
            {"ElementName", "string", e.elementName},
            {"Count", "uint32", e.count},
            {"Enabled", "boolean", e.enabled},
            {"Codes", "uint16[]", json::array({2, 6})},
            {"Labels", "string[]", json::array({"alpha", "beta"})},
            {"InstallDate", "datetime", "20240101120000.000000+000"}};
}

// An associators or references request from element FROM ("e1", "e2") and
// what it names, in order: "e1", "e2" or "link" (the link e1 -> e2).
struct AssocCase {
    std::string op, from, assocClass, resultClass, role, resultRole;
    std::vector<std::string> want;
};
inline const std::vector<AssocCase> kAssocCases = {
    {"associatornames", "e1", "", "", "", "", {"e2"}},
    {"associatornames", "e2", "", "", "", "", {"e1"}},
    {"associatornames", "e1", "CPL_Link", "", "", "", {"e2"}},
    {"associatornames", "e1", "CPL_Other", "", "", "", {}},
    {"associatornames", "e1", "", "CPL_Element", "", "", {"e2"}},
    {"associatornames", "e1", "", "CPL_Link", "", "", {}},
    {"associatornames", "e1", "", "", "Antecedent", "", {"e2"}},
    {"associatornames", "e1", "", "", "Dependent", "", {}},
    {"associatornames", "e2", "", "", "Dependent", "Antecedent", {"e1"}},
    {"associatornames", "e1", "", "", "", "Antecedent", {}},
    {"associators", "e1", "", "", "", "", {"e2"}},
    {"referencenames", "e1", "", "", "", "", {"link"}},
    {"referencenames", "e2", "", "", "", "", {"link"}},
    {"referencenames", "e1", "", "CPL_Link", "", "", {"link"}},
    {"referencenames", "e1", "", "CPL_Other", "", "", {}},
    {"referencenames", "e1", "", "", "Dependent", "", {}},
    {"referencenames", "e2", "", "", "Dependent", "", {"link"}},
    {"references", "e2", "", "", "", "", {"link"}},
};

// Methods of e1. KeptContext reads the context kept from the activation.
struct MethodCase {
    std::string method;
    std::vector<Property> args;
    int rc;
    json ret;                 // when rc is 0
    std::vector<Property> out; // when rc is 0
    std::string message;      // the provider's text when rc is not 0
    // Not a method of the class: a broker that knows the class refuses it.
    bool undeclared = false;
};
inline const std::vector<MethodCase> kMethodCases = {
    {"Echo",
     {{"Text", "string", "hello world"}},
     0,
     {{"type", "uint32"}, {"value", 11}},
     {{"Text", "string", "hello world"}, {"Length", "uint32", 11}},
     ""},
    {"Echo", {}, 4, nullptr, {}, "Text (string) needed"},
    {"Frobnicate", {}, 17, nullptr, {}, "Frobnicate", true},
    {"KeptContext", {}, 0, {{"type", "uint32"}, {"value", 0}}, {{"NameSpace", "string", "root/orvq"}}, ""},
};

} // namespace cplain

#endif
