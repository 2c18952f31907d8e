// Reading wbemcli's output: paths with string and reference keys, instance
// properties, method results and failures, as wbemcli 1.6 prints them.
#include "listener.h"
#include "wbemcli.h"

#include <gtest/gtest.h>

using nlohmann::json;
using namespace vtest::wbem;

namespace {

// Each row is parsed once and its five results are compared with the parts written out by hand.
// The row's text is added to each message, because a failing comparison in the loop would not
// otherwise show which row it came from.
TEST(WbemcliParser, PathsWithStringAndReferenceKeys)
{
    struct Case {
        std::string text, host, ns, cls;
        // A vector of pairs, not a map, so the comparison also requires the keys in the order in
        // which the path writes them.
        std::vector<std::pair<std::string, std::string>> keys;
    } cases[] = {
        {"127.0.0.1:5988/root/orvq:VRQTEST_Element.CreationClassName=\"VRQTEST_Element\",Id=\"E1\"",
         "127.0.0.1:5988", "root/orvq", "VRQTEST_Element",
         {{"CreationClassName", "VRQTEST_Element"}, {"Id", "E1"}}},
        {"testhost/root/orvq:VRQTEST_Collection.InstanceID=\"a,b=\\\"c\\\"\"", "testhost", "root/orvq",
         "VRQTEST_Collection", {{"InstanceID", "a,b=\"c\""}}},
        {"root/orvq:VRQTEST_Typed", "", "root/orvq", "VRQTEST_Typed", {}},
        {"testhost/root/orvq:VRQTEST_ElementPair.Antecedent=root/orvq:VRQTEST_Element.CreationClassName=\"X\","
         "Id=\"E1\",Dependent=root/orvq:VRQTEST_Element.CreationClassName=\"X\",Id=\"E2\"",
         "testhost", "root/orvq", "VRQTEST_ElementPair",
         {{"Antecedent", "root/orvq:VRQTEST_Element.CreationClassName=\"X\",Id=\"E1\""},
          {"Dependent", "root/orvq:VRQTEST_Element.CreationClassName=\"X\",Id=\"E2\""}}},
        {"h/root/interop:C.Count=5,Name=\"n\"", "h", "root/interop", "C", {{"Count", "5"}, {"Name", "n"}}},
    };
    // The fourth row is the hard one: its reference values are unquoted paths with commas and keys
    // of their own. After Antecedent, the part Id="E1" still belongs to the reference, while
    // Dependent starts the next key of the outer path. In the last row the comma after the bare 5
    // does end the value, so Name is an outer key.
    for (const auto &c : cases) {
        Path p = parsePath(c.text);
        EXPECT_TRUE(p.valid) << c.text;
        EXPECT_EQ(p.host, c.host) << c.text;
        EXPECT_EQ(p.nameSpace, c.ns) << c.text;
        EXPECT_EQ(p.className, c.cls) << c.text;
        EXPECT_EQ(p.keys, c.keys) << c.text;
    }
    // A reference value is kept as plain text and can be parsed again as a path. The lower-case
    // name must find Dependent, so lookup ignores case. The index 3 ties this to the row's
    // position: a row inserted above it would change what is tested.
    Path nested = parsePath(parsePath(cases[3].text).key("dependent"));
    EXPECT_EQ(nested.className, "VRQTEST_Element");
    EXPECT_EQ(nested.key("Id"), "E2");
    EXPECT_FALSE(parsePath("no class here").valid);
}

TEST(WbemcliParser, InstancesAndTypedValues)
{
    // A blank line separates the two instances, and the property lines start with a dash. Values
    // stay raw here, quotes and commas included; their types are applied only by typedValue below.
    auto insts = parseInstances("h/root/orvq:T.InstanceID=\"T1\"\n"
                                "-BoolA=TRUE,FALSE\n"
                                "-StrA=\"a\",\"b,\\\"c\\\"\"\n"
                                "-Empty=\n"
                                "-R32=1.5000000e+00\n"
                                "\n"
                                "h/root/orvq:T.InstanceID=\"T2\"\n"
                                "-U8=200\n");
    // Fatal on a mismatch, since the lines below index both instances.
    ASSERT_EQ(insts.size(), 2u);
    EXPECT_EQ(insts[0].path.key("InstanceID"), "T1");
    EXPECT_EQ(insts[1].properties.at("U8"), "200");
    // Empty raw text depends on the type: an empty array for string[], null for string. Only a
    // quoted pair "" is an empty string. Text that does not fit its type, such as -5 for uint16 or
    // 12x for uint32, gives null and not a partial number. The uint64 row is above the signed
    // 64-bit maximum, so it needs unsigned parsing.
    struct Case {
        std::string type, raw;
        json value;
    } cases[] = {
        {"boolean[]", insts[0].properties.at("BoolA"), {true, false}},
        {"string[]", insts[0].properties.at("StrA"), {"a", "b,\"c\""}},
        {"string[]", insts[0].properties.at("Empty"), json::array()},
        {"string", insts[0].properties.at("Empty"), nullptr},
        {"string", "\"\"", ""},
        {"real32", insts[0].properties.at("R32"), 1.5},
        {"uint8", "200", 200},
        {"uint64", "18000000000000000000", 18000000000000000000ull},
        {"sint32", "-5", -5},
        {"uint16", "-5", nullptr},
        {"uint32", "12x", nullptr},
        {"boolean", "maybe", nullptr},
        {"string", "\"quote \\\" and backslash \\\\\"", "quote \" and backslash \\"},
        {"datetime", "20231114221320.000000+000", "20231114221320.000000+000"},
        {"uint16[]", "2,3", {2, 3}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(typedValue(c.type, c.raw), json({{"type", c.type}, {"value", c.value}})) << c.type << " " << c.raw;
}

TEST(WbemcliParser, MethodResultsAndFailures)
{
    // The key value "T 1" holds a space, so cutting the first line at its first space would split
    // the path instead of finding Echo.
    MethodResult m = parseMethod("127.0.0.1:1/root/orvq:VRQTEST_Typed.InstanceID=\"T 1\" Echo: 8\n"
                                 "A (uint8): 7\n"
                                 "G (string): \"text\"\n"
                                 "H (uint16): 1,2\n");
    ASSERT_TRUE(m.valid);
    EXPECT_EQ(m.method, "Echo");
    EXPECT_EQ(m.returnValue, "8");
    ASSERT_EQ(m.out.size(), 3u);
    EXPECT_EQ(m.out["A"], std::make_pair(std::string("uint8"), std::string("7")));
    // Several values remain one raw string, and the type is kept as printed, without brackets.
    EXPECT_EQ(m.out["H"], std::make_pair(std::string("uint16"), std::string("1,2")));
    EXPECT_FALSE(parseMethod("").valid);

    // The code is the number in parentheses, and the message then drops the CIM_ERR name. An error
    // without such a number gives -1 and keeps the text after "wbemcli: ". Empty error output
    // means no failure, code 0.
    struct Case {
        std::string err;
        int code;
        std::string message;
    } cases[] = {
        {"*\n* wbemcli: Cim: (4) CIM_ERR_INVALID_PARAMETER: Y\n*\n", 4, "Y"},
        {"* wbemcli: Cim: (6) CIM_ERR_NOT_FOUND: The requested object could not be found\n", 6,
         "The requested object could not be found"},
        {"* wbemcli: Http Exception: Couldn't connect to server\n", -1, "Http Exception: Couldn't connect to server"},
        {"", 0, ""},
    };
    for (const auto &c : cases) {
        Failure f = parseFailure(c.err);
        EXPECT_EQ(f.code, c.code) << c.err;
        EXPECT_EQ(f.message, c.message) << c.err;
    }
}

TEST(CimListener, ExportedInstanceKeepsTypesNullsAndEscapes)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<CIM CIMVERSION=\"2.0\" DTDVERSION=\"2.0\">"
                      "<MESSAGE ID=\"7\" PROTOCOLVERSION=\"1.0\"><SIMPLEEXPREQ><EXPMETHODCALL NAME=\"ExportIndication\">"
                      "<EXPPARAMVALUE NAME=\"NewIndication\"><INSTANCE CLASSNAME=\"VRQTEST_Indication\">"
                      "<PROPERTY NAME=\"Summary\" TYPE=\"string\"><VALUE>a &lt;b&gt; &amp; &quot;c&quot;</VALUE></PROPERTY>"
                      "<PROPERTY NAME=\"PerceivedSeverity\" TYPE=\"uint16\"><VALUE>3</VALUE></PROPERTY>"
                      "<PROPERTY NAME=\"TrapID\" TYPE=\"sint32\"></PROPERTY>"
                      "<PROPERTY.ARRAY NAME=\"IndicationOIDs\" TYPE=\"string\"><VALUE.ARRAY><VALUE>-1</VALUE>"
                      "<VALUE.NULL/><VALUE></VALUE></VALUE.ARRAY></PROPERTY.ARRAY>"
                      "</INSTANCE></EXPPARAMVALUE></EXPMETHODCALL></SIMPLEEXPREQ></MESSAGE></CIM>";
    json inst = vtest::exportedInstance(xml);
    EXPECT_EQ(inst["class"], "VRQTEST_Indication");
    // Reading a const json with [] adds nothing for an absent name and requires it to exist, so
    // the names used below must occur in the XML above.
    const json &p = inst["properties"];
    EXPECT_EQ(p["Summary"], json({{"type", "string"}, {"value", "a <b> & \"c\""}}));
    EXPECT_EQ(p["PerceivedSeverity"], json({{"type", "uint16"}, {"value", 3}}));
    // A property without a VALUE element still appears, with its type and a null value.
    EXPECT_EQ(p["TrapID"], json({{"type", "sint32"}, {"value", nullptr}}));
    // The array form adds [] to the type. VALUE.NULL becomes null while an empty VALUE becomes "",
    // so both keep their place among the three elements.
    EXPECT_EQ(p["IndicationOIDs"], json({{"type", "string[]"}, {"value", {"-1", nullptr, ""}}}));
    EXPECT_TRUE(vtest::exportedInstance("<CIM></CIM>").is_null());
}

} // namespace
