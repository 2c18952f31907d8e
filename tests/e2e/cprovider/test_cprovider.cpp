// The plain C provider (plain.c, built against our CMPI headers with the
// published macros only) loaded by cimbroker: every answer compared exactly
// with what the provider's fixture gives, worked out by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "broker_run.h"

using cimbroker::Json;
using namespace cimbroker_test;

namespace {

const char kLoad[] = "load CPlain " CPLAIN_LIB " CPL_*";
const char kE1[] = "CPL_Element.CreationClassName=CPL_Element,Name=e1";
const char kE2[] = "CPL_Element.CreationClassName=CPL_Element,Name=e2";

std::string elementText(const char *name)
{
    return std::string("root/orvq:CPL_Element.CreationClassName=\"CPL_Element\",Name=\"") + name + "\"";
}

const std::string kLinkText = "root/orvq:CPL_Link.Antecedent=\"" + std::string("root/orvq:CPL_Element.") +
                              "CreationClassName=\\\"CPL_Element\\\",Name=\\\"e1\\\"\",Dependent=\"" +
                              "root/orvq:CPL_Element.CreationClassName=\\\"CPL_Element\\\",Name=\\\"e2\\\"\"";

Json value(const char *type, const Json &v) { return Json{{"type", type}, {"value", v}}; }

// The properties of element NAME, in the provider's order.
Json elementProperties(const char *name, const char *elementName, unsigned count, bool enabled)
{
    Json p = Json::object();
    p["CreationClassName"] = value("string", "CPL_Element");
    p["Name"] = value("string", name);
    p["ElementName"] = value("string", elementName);
    p["Count"] = value("uint32", count);
    p["Enabled"] = value("boolean", enabled);
    p["Codes"] = value("uint16[]", Json::array({2, 6}));
    p["Labels"] = value("string[]", Json::array({"alpha", "beta"}));
    p["InstallDate"] = value("datetime", "20240101120000.000000+000");
    return p;
}

// The path texts of the lines of OP (instances or paths), in order.
std::vector<std::string> texts(const BrokerRun &r, const std::string &op)
{
    std::vector<std::string> out;
    for (const Json &j : r.with("op", op)) {
        if (j.contains("instance"))
            out.push_back(j["instance"]["path"]["text"]);
        else if (j.contains("path"))
            out.push_back(j["path"]["text"]);
    }
    return out;
}

} // namespace

TEST(CPlainProvider, EnumerateAndGetAnswerExactly)
{
    BrokerRun r = runBroker({kLoad, "enum CPL_Element", "enumnames CPL_Element", std::string("get ") + kE2,
                             "get CPL_Element.CreationClassName=CPL_Element,Name=e9", "enum CPL_Link",
                             "enumnames CPL_Link"});
    EXPECT_EQ(r.rc, 1) << r.err; // the missing element
    // Only the provider-named factories exist; they were found and answered.
    for (const Json &c : r.with("event", "create"))
        EXPECT_EQ(c["ok"], true) << c.dump();

    auto inst = r.with("op", "enum");
    ASSERT_EQ(inst.size(), 5u); // two elements, the status; the link, the status
    EXPECT_EQ(inst[0]["instance"]["path"]["text"], elementText("e1"));
    EXPECT_EQ(inst[0]["instance"]["properties"], elementProperties("e1", "Element one", 1, true));
    EXPECT_EQ(inst[1]["instance"]["path"]["text"], elementText("e2"));
    EXPECT_EQ(inst[1]["instance"]["properties"], elementProperties("e2", "Element two", 2, false));
    const Json keys = inst[0]["instance"]["path"]["keys"];
    EXPECT_EQ(keys, (Json{{"CreationClassName", value("string", "CPL_Element")}, {"Name", value("string", "e1")}}));
    EXPECT_EQ(r.status("enum", 0)["count"], 2);

    EXPECT_EQ(texts(r, "enumnames"), (std::vector<std::string>{elementText("e1"), elementText("e2"), kLinkText}));

    auto got = r.with("op", "get");
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0]["instance"]["properties"], elementProperties("e2", "Element two", 2, false));
    EXPECT_EQ(r.status("get", 1)["rc"], 6);
    EXPECT_EQ(r.status("get", 1)["message"], "no such element");

    const Json &link = inst[3]["instance"];
    EXPECT_EQ(link["path"]["text"], kLinkText);
    EXPECT_EQ(link["properties"], (Json{{"Antecedent", value("reference", elementText("e1"))},
                                        {"Dependent", value("reference", elementText("e2"))}}));
}

TEST(CPlainProvider, AssociationsWithEveryFilter)
{
    const std::string e1 = kE1, e2 = kE2;
    struct Case {
        std::string command;
        std::vector<std::string> expected;
    } cases[] = {
        {"associatornames " + e1, {elementText("e2")}},
        {"associatornames " + e2, {elementText("e1")}},
        {"associatornames " + e1 + " assocClass=CPL_Link", {elementText("e2")}},
        {"associatornames " + e1 + " assocClass=CPL_Other", {}},
        {"associatornames " + e1 + " resultClass=CPL_Element", {elementText("e2")}},
        {"associatornames " + e1 + " resultClass=CPL_Link", {}},
        {"associatornames " + e1 + " role=Antecedent", {elementText("e2")}},
        {"associatornames " + e1 + " role=Dependent", {}},
        {"associatornames " + e2 + " role=Dependent resultRole=Antecedent", {elementText("e1")}},
        {"associatornames " + e1 + " resultRole=Antecedent", {}},
        {"associators " + e1, {elementText("e2")}},
        {"referencenames " + e1, {kLinkText}},
        {"referencenames " + e2, {kLinkText}},
        {"referencenames " + e1 + " resultClass=CPL_Link", {kLinkText}},
        {"referencenames " + e1 + " resultClass=CPL_Other", {}},
        {"referencenames " + e1 + " role=Dependent", {}},
        {"referencenames " + e2 + " role=Dependent", {kLinkText}},
        {"references " + e2, {kLinkText}},
    };
    for (const Case &c : cases) {
        BrokerRun r = runBroker({kLoad, c.command});
        EXPECT_EQ(r.rc, 0) << c.command << ": " << r.err;
        const std::string op = c.command.substr(0, c.command.find(' '));
        EXPECT_EQ(texts(r, op), c.expected) << c.command;
    }
    // The instances of associators and references carry their properties.
    BrokerRun r = runBroker({kLoad, "associators " + e2});
    auto inst = r.with("op", "associators");
    ASSERT_EQ(inst.size(), 2u);
    EXPECT_EQ(inst[0]["instance"]["properties"], elementProperties("e1", "Element one", 1, true));
}

TEST(CPlainProvider, MethodsModifyAndTheKeptActivationContext)
{
    const std::string e1 = kE1;
    BrokerRun r = runBroker({kLoad, "invoke " + e1 + " Echo Text=\"hello world\"", "invoke " + e1 + " Echo",
                             "invoke " + e1 + " Frobnicate", "invoke " + e1 + " KeptContext",
                             "modify " + e1 + " ElementName=Renamed", "get " + e1,
                             "modify CPL_Element.CreationClassName=CPL_Element,Name=e9 ElementName=x",
                             // Cleanup releases the kept context; the next request
                             // activates the provider again, which keeps a new one.
                             "cleanup CPlain", "invoke " + e1 + " KeptContext"});
    EXPECT_EQ(r.rc, 1) << r.err;
    auto inv = r.with("op", "invoke");
    ASSERT_EQ(inv.size(), 5u);
    EXPECT_EQ(inv[0]["rc"], 0);
    EXPECT_EQ(inv[0]["return"], value("uint32", 11));
    EXPECT_EQ(inv[0]["out"], (Json{{"Text", value("string", "hello world")}, {"Length", value("uint32", 11)}}));
    EXPECT_EQ(inv[1]["rcName"], "CMPI_RC_ERR_INVALID_PARAMETER");
    EXPECT_EQ(inv[1]["message"], "Text (string) needed");
    EXPECT_EQ(inv[2]["rcName"], "CMPI_RC_ERR_METHOD_NOT_FOUND");
    EXPECT_EQ(inv[2]["message"], "Frobnicate");
    for (int k : {3, 4}) {
        EXPECT_EQ(inv[k]["rc"], 0) << k;
        EXPECT_EQ(inv[k]["return"], value("uint32", 0)) << k;
        EXPECT_EQ(inv[k]["out"], (Json{{"NameSpace", value("string", "root/orvq")}})) << k;
    }
    EXPECT_EQ(r.status("modify", 0)["rc"], 0);
    auto got = r.with("op", "get");
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0]["instance"]["properties"], elementProperties("e1", "Renamed", 1, true));
    EXPECT_EQ(r.status("modify", 1)["rc"], 6);
    for (const Json &c : r.with("event", "cleanup"))
        EXPECT_EQ(c["rc"], 0) << c.dump();
}
