// The plain C provider (plain.c, built against our CMPI headers with the
// published macros only) loaded by cimbroker: every answer compared exactly
// with what the provider's fixture gives, worked out by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "broker_run.h"
#include "expected.h"

using cimbroker::Json;
using namespace cimbroker_test;
using cplain::elementProperties;

namespace {

// Runs command scripts through cimbroker and compares the JSON records it answers with the tables
// of expected.h. Each script starts with this load command; the tests then select records by
// operation name and rely on them coming in command order. The helpers turn a table entry into the
// path text or the typed property object that the broker prints, so both sides can be compared
// whole.
const char kLoad[] = "load CPlain " CPLAIN_LIB " CPL_*";
// The path of element NAME in cimbroker's script syntax.
std::string elementPath(const std::string &name)
{
    // Script paths carry bare key values, unlike the quoted form that elementText builds for
    // comparing answers.
    return "CPL_Element.CreationClassName=CPL_Element,Name=" + name;
}
const std::string kE1 = elementPath(cplain::kE1.name);

std::string elementText(const std::string &name)
{
    return "root/orvq:CPL_Element.CreationClassName=\"CPL_Element\",Name=\"" + name + "\"";
}

// Each reference key contains a whole element path in quotes, so the quotes of that inner path are
// escaped with backslashes.
const std::string kLinkText = "root/orvq:CPL_Link.Antecedent=\"" + std::string("root/orvq:CPL_Element.") +
                              "CreationClassName=\\\"CPL_Element\\\",Name=\\\"e1\\\"\",Dependent=\"" +
                              "root/orvq:CPL_Element.CreationClassName=\\\"CPL_Element\\\",Name=\\\"e2\\\"\"";

Json value(const char *type, const Json &v) { return Json{{"type", type}, {"value", v}}; }

Json properties(const std::vector<cplain::Property> &props)
{
    // Starting from an object makes an empty list {} and not null, which matters when it is
    // compared with a record's properties.
    Json p = Json::object();
    for (const auto &c : props)
        p[c.name] = Json(cplain::json{{"type", c.type}, {"value", c.value}});
    return p;
}

// The path text of a name in the tables: an element or the link.
std::string tableText(const std::string &name)
{
    return name == "link" ? kLinkText : elementText(name);
}

// The path texts of the lines of OP (instances or paths), in order.
std::vector<std::string> texts(const BrokerRun &r, const std::string &op)
{
    std::vector<std::string> out;
    for (const Json &j : r.with("op", op)) {
        // Status records have neither of the two keys and are skipped, so the result holds only
        // what the provider returned.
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
    BrokerRun r = runBroker({kLoad, "enum CPL_Element", "enumnames CPL_Element", "get " + elementPath("e2"),
                             "get " + elementPath(cplain::kMissing), "enum CPL_Link", "enumnames CPL_Link"});
    EXPECT_EQ(r.rc, 1) << r.err; // the missing element
    // Only the provider-named factories exist; they were found and answered.
    for (const Json &c : r.with("event", "create"))
        EXPECT_EQ(c["ok"], true) << c.dump();

    auto inst = r.with("op", "enum");
    ASSERT_EQ(inst.size(), 5u); // two elements, the status; the link, the status
    EXPECT_EQ(inst[0]["instance"]["path"]["text"], elementText("e1"));
    EXPECT_EQ(inst[0]["instance"]["properties"], properties(elementProperties(cplain::kE1)));
    EXPECT_EQ(inst[1]["instance"]["path"]["text"], elementText("e2"));
    EXPECT_EQ(inst[1]["instance"]["properties"], properties(elementProperties(cplain::kE2)));
    const Json keys = inst[0]["instance"]["path"]["keys"];
    EXPECT_EQ(keys, (Json{{"CreationClassName", value("string", "CPL_Element")}, {"Name", value("string", "e1")}}));
    // The second argument picks the command among those with the same operation: 0 is the enum of
    // CPL_Element, which delivered two instances.
    EXPECT_EQ(r.status("enum", 0)["count"], 2);

    // Both enumnames commands are gathered here, the two elements from the first and the link from
    // the second.
    EXPECT_EQ(texts(r, "enumnames"), (std::vector<std::string>{elementText("e1"), elementText("e2"), kLinkText}));

    auto got = r.with("op", "get");
    // The instance of e2, its status, and the status of the missing element, which has no
    // instance.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0]["instance"]["properties"], properties(elementProperties(cplain::kE2)));
    // 6 is CMPI_RC_ERR_NOT_FOUND, from the second get.
    EXPECT_EQ(r.status("get", 1)["rc"], 6);
    EXPECT_EQ(r.status("get", 1)["message"], cplain::kMissingMessage);

    // Index 3 skips the two elements and the first status.
    const Json &link = inst[3]["instance"];
    EXPECT_EQ(link["path"]["text"], kLinkText);
    EXPECT_EQ(link["properties"], (Json{{"Antecedent", value("reference", elementText("e1"))},
                                        {"Dependent", value("reference", elementText("e2"))}}));
}

TEST(CPlainProvider, AssociationsWithEveryFilter)
{
    for (const auto &c : cplain::kAssocCases) {
        std::string command = c.op + " " + elementPath(c.from);
        // Only filters with a value are added. The case from e2 with both roles becomes
        // "associatornames CPL_Element.CreationClassName=CPL_Element,Name=e2 role=Dependent
        // resultRole=Antecedent".
        for (const auto &f : {std::make_pair("assocClass", c.assocClass), std::make_pair("resultClass", c.resultClass),
                              std::make_pair("role", c.role), std::make_pair("resultRole", c.resultRole)})
            if (!f.second.empty())
                command += std::string(" ") + f.first + "=" + f.second;
        std::vector<std::string> expected;
        for (const auto &w : c.want)
            expected.push_back(tableText(w));
        BrokerRun r = runBroker({kLoad, command});
        // A filter that excludes everything is no error: the run still ends with 0 and the
        // expected list is empty.
        EXPECT_EQ(r.rc, 0) << command << ": " << r.err;
        EXPECT_EQ(texts(r, c.op), expected) << command;
    }
    // The instances of associators and references carry their properties.
    BrokerRun r = runBroker({kLoad, "associators " + elementPath("e2")});
    auto inst = r.with("op", "associators");
    // The element at the other end, e1, and the status.
    ASSERT_EQ(inst.size(), 2u);
    EXPECT_EQ(inst[0]["instance"]["properties"], properties(elementProperties(cplain::kE1)));
}

TEST(CPlainProvider, MethodsModifyAndTheKeptActivationContext)
{
    const std::string e1 = kE1;
    // All commands share one run because they build on each other: the get must see the rename,
    // and the last invoke must follow the cleanup.
    std::vector<std::string> commands = {kLoad};
    for (const auto &c : cplain::kMethodCases) {
        std::string command = "invoke " + e1 + " " + c.method;
        // dump() writes the value as JSON, so the text arrives as "hello world" in quotes and its
        // space does not split the argument.
        for (const auto &a : c.args)
            command += " " + a.name + "=" + a.value.dump();
        commands.push_back(command);
    }
    for (const std::string &c : {"modify " + e1 + " ElementName=" + cplain::kRenamed, "get " + e1,
                                 "modify " + elementPath(cplain::kMissing) + " ElementName=x",
                                 // Cleanup releases the kept context; the next request
                                 // activates the provider again, which keeps a new one.
                                 std::string("cleanup CPlain"), "invoke " + e1 + " KeptContext"})
        commands.push_back(c);
    BrokerRun r = runBroker(commands);
    // Some commands fail on purpose: Echo without Text, Frobnicate, and the modify of e9.
    EXPECT_EQ(r.rc, 1) << r.err;
    auto inv = r.with("op", "invoke");
    // One record for each table entry, plus the KeptContext call after the cleanup: 4 + 1 = 5.
    ASSERT_EQ(inv.size(), cplain::kMethodCases.size() + 1);
    // Commands were added in table order, so record i belongs to case i.
    for (size_t i = 0; i < cplain::kMethodCases.size(); i++) {
        const auto &c = cplain::kMethodCases[i];
        EXPECT_EQ(inv[i]["rc"], c.rc) << c.method;
        if (c.rc == 0) {
            EXPECT_EQ(inv[i]["return"], Json(c.ret)) << c.method;
            EXPECT_EQ(inv[i]["out"], properties(c.out)) << c.method;
        } else {
            EXPECT_EQ(inv[i]["message"], c.message) << c.method;
        }
    }
    // Again after the cleanup: the context kept by the new activation.
    EXPECT_EQ(inv.back()["return"], Json(cplain::kMethodCases.back().ret));
    // KeptContext has to stay the last entry of kMethodCases, since back() supplies its expected
    // answer here.
    EXPECT_EQ(inv.back()["out"], properties(cplain::kMethodCases.back().out));
    EXPECT_EQ(r.status("modify", 0)["rc"], 0);
    auto got = r.with("op", "get");
    ASSERT_EQ(got.size(), 2u);
    // Starts from the fixture values, so the comparison also shows that modify changed nothing but
    // ElementName.
    cplain::Element renamed = cplain::kE1;
    renamed.elementName = cplain::kRenamed;
    EXPECT_EQ(got[0]["instance"]["properties"], properties(elementProperties(renamed)));
    EXPECT_EQ(r.status("modify", 1)["rc"], 6);
    for (const Json &c : r.with("event", "cleanup"))
        EXPECT_EQ(c["rc"], 0) << c.dump();
}
