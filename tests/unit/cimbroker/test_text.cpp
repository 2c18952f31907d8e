// The command language's path and value syntax and the JSON forms.
#include <gtest/gtest.h>

#include "text.h"

using namespace CmpiCpp;
using namespace cimbroker;

// Feeds tables of literal text to the parsers and compares the typed values that come out.
// parsePath, parseValue and splitWords turn text into object paths, values and words, while
// dataToJson and dataFromJson carry a value to JSON and back. Input that must be refused is
// expected to throw SyntaxError. CIM types are compared as well as values, because the same digits
// can stand for a number of several widths or for a string. The tests share no state.
TEST(CimbrokerText, ParsePathTable)
{
    // Expected value of the reference key in the table: the quoted text there begins with //h1, so
    // the host has to be set here too.
    CmpiObjectPath cs("root/orvq", "VRQ_ComputerSystem");
    cs.setHost("h1");
    cs.addKey("Name", "h1");
    struct Case {
        const char *text;
        const char *host, *ns, *cls;
        std::vector<std::pair<const char *, CmpiData>> keys;
    } cases[] = {
        {"VRQ_X", "", "root/orvq", "VRQ_X", {}},
        {"root/cimv2:VMware_HypervisorSoftwareIdentity", "", "root/cimv2", "VMware_HypervisorSoftwareIdentity", {}},
        {"//h1/root/orvq:VRQ_X.Name=\"a b\"", "h1", "root/orvq", "VRQ_X", {{"Name", CmpiData("a b")}}},
        {"VRQ_X.Name=bare,Id=uint32:5", "", "root/orvq", "VRQ_X",
         {{"Name", CmpiData("bare")}, {"Id", CmpiData(static_cast<CMPIUint32>(5))}}},
        {"VRQ_X.Id=\"ORVQ:VRQ_X:1\"", "", "root/orvq", "VRQ_X", {{"Id", CmpiData("ORVQ:VRQ_X:1")}}},
        {"VRQ_X.Text=\"with, comma and \\\"quote\\\"\"", "", "root/orvq", "VRQ_X",
         {{"Text", CmpiData("with, comma and \"quote\"")}}},
        // A quoted path is a reference key: the text str() writes reads back.
        {"root/orvq:VRQ_Link.Dependent=\"//h1/root/orvq:VRQ_ComputerSystem.Name=\\\"h1\\\"\"", "", "root/orvq",
         "VRQ_Link", {{"Dependent", CmpiData(cs)}}},
        {"VRQ_X.Flag=boolean:true", "", "root/orvq", "VRQ_X", {{"Flag", CmpiData(true)}}},
    };
    for (const Case &c : cases) {
        // The second argument is the namespace for text that names none: "VRQ_X" gets root/orvq,
        // while "root/cimv2:..." keeps its own.
        CmpiObjectPath p = parsePath(c.text, "root/orvq");
        EXPECT_EQ(p.getHost().str(), c.host) << c.text;
        EXPECT_EQ(p.getNameSpace().str(), c.ns) << c.text;
        EXPECT_EQ(p.getClassName().str(), c.cls) << c.text;
        // Stops the test on a wrong count, so that the loop below never asks for a key that was
        // not parsed.
        ASSERT_EQ(p.getKeyCount(), c.keys.size()) << c.text;
        for (const auto &k : c.keys) {
            EXPECT_TRUE(p.getKey(k.first) == k.second) << c.text << " key " << k.first;
            // A key without a type prefix is a string (Name=bare), and one with a prefix has
            // exactly that type (Id=uint32:5).
            EXPECT_EQ(p.getKey(k.first).getType(), k.second.getType()) << c.text << " key " << k.first;
        }
        // What str() writes parses back to an equal path (numbers and
        // booleans need TYPE:VALUE, as str() writes them bare).
        bool textKeys = true;
        for (const auto &k : p.getKeys())
            textKeys = textKeys && (k.second.getType() == CMPI_string || k.second.getType() == CMPI_ref);
        // Stays true for a path without keys, so the class-only cases make the round trip too,
        // while Id=uint32:5 and Flag=boolean:true are left out.
        if (textKeys) {
            EXPECT_TRUE(parsePath(p.str(), "") == p) << p.str();
        }
    }
}

TEST(CimbrokerText, BadPathsAndValues)
{
    // Each entry breaks one rule, for example no class after the colon, a dot without keys, an
    // empty key name, an unclosed quote, a value above 255 for uint8, or a trailing comma.
    const char *paths[] = {"", "root/orvq:", "VRQ_X.", "VRQ_X.Name", "VRQ_X.=v", "VRQ_X.Name=\"open",
                           "Bad-Class", "//hostonly", "VRQ_X.Id=uint8:300", "VRQ_X.A=1,"};
    for (const char *p : paths)
        EXPECT_THROW(parsePath(p, "root/orvq"), SyntaxError) << p;
    // Numbers must fit their type (-1 and 256 are just outside), arrays need brackets, and
    // elements must match the element type.
    const char *values[] = {"uint16:-1", "uint8:256", "uint32:x", "boolean:yes", "real32:",
                            "datetime:2024", "uint16[]:2,6", "uint16[]:[\"a\"]", "\"open"};
    for (const char *v : values)
        EXPECT_THROW(parseValue(v), SyntaxError) << v;
}

TEST(CimbrokerText, ParseValueTypes)
{
    struct Case {
        const char *text;
        CMPIType type;
        const char *str;
    } cases[] = {
        {"uint8:255", CMPI_uint8, "255"},
        {"uint16:30", CMPI_uint16, "30"},
        {"uint32:4000000000", CMPI_uint32, "4000000000"},
        {"uint64:18446744073709551615", CMPI_uint64, "18446744073709551615"},
        {"sint32:-5", CMPI_sint32, "-5"},
        {"real32:1.5", CMPI_real32, "1.5"},
        {"boolean:false", CMPI_boolean, "false"},
        {"string:\"a b\"", CMPI_string, "a b"},
        {"\"quoted\"", CMPI_string, "quoted"},
        {"bare:word", CMPI_string, "bare:word"},
        {"datetime:20240101120000.000000+000", CMPI_dateTime, "20240101120000.000000+000"},
        {"uint16[]:[2,6]", CMPI_uint16A, "{2,6}"},
        {"string[]:[\"a\",null]", CMPI_stringA, "{a,}"},
    };
    for (const Case &c : cases) {
        // A prefix that is no type name is part of the text, so "bare:word" stays one string.
        CmpiData d = parseValue(c.text);
        EXPECT_EQ(d.getType(), c.type) << c.text;
        // A null element prints as nothing, which is why ["a",null] gives {a,} with the comma
        // kept.
        EXPECT_EQ(d.str(), c.str) << c.text;
    }
}

TEST(CimbrokerText, SplitWords)
{
    // A blank inside quotes does not split a word, the quotes stay in the result, and an unquoted
    // # ends the line.
    EXPECT_EQ(splitWords("get VRQ_X.Name=\"a b\"  # comment"),
              (std::vector<std::string>{"get", "VRQ_X.Name=\"a b\""}));
    EXPECT_EQ(splitWords("  echo 'one two' \"x\\\"y\""), (std::vector<std::string>{"echo", "'one two'", "\"x\\\"y\""}));
    EXPECT_TRUE(splitWords("# only a comment").empty());
    EXPECT_THROW(splitWords("echo \"open"), SyntaxError);
    // Quotes and escapes are removed here, as a separate step, since splitWords leaves both in
    // place.
    EXPECT_EQ(unquote("\"x\\\"y\""), "x\"y");
}

TEST(CimbrokerText, JsonKeepsExactTypes)
{
    CmpiObjectPath ref("root/orvq", "VRQ_X");
    ref.addKey("Name", "a");
    // Element 1 is not set, so it stays null and shows up as [2,null,6].
    CmpiArray a(3, CMPI_uint16);
    a.setElementAt(0, static_cast<CMPIUint16>(2));
    a.setElementAt(2, static_cast<CMPIUint16>(6));
    struct Case {
        CmpiData d;
        const char *json;
    } cases[] = {
        {CmpiData(static_cast<CMPIUint8>(1)), R"({"type":"uint8","value":1})"},
        {CmpiData(static_cast<CMPIUint16>(2)), R"({"type":"uint16","value":2})"},
        {CmpiData(static_cast<CMPIUint32>(3)), R"({"type":"uint32","value":3})"},
        {CmpiData(static_cast<CMPIUint64>(1) << 40), R"({"type":"uint64","value":1099511627776})"},
        {CmpiData(-4), R"({"type":"sint32","value":-4})"},
        {CmpiData(0.5f), R"({"type":"real32","value":0.5})"},
        {CmpiData(true), R"({"type":"boolean","value":true})"},
        {CmpiData("s"), R"({"type":"string","value":"s"})"},
        {CmpiData(CmpiDateTime(0, false)), R"({"type":"datetime","value":"19700101000000.000000+000"})"},
        {CmpiData(ref), R"({"type":"reference","value":"root/orvq:VRQ_X.Name=\"a\""})"},
        {CmpiData(a), R"({"type":"uint16[]","value":[2,null,6]})"},
        {CmpiData::nullValue(CMPI_uint32), R"({"type":"uint32","value":null})"},
    };
    for (const Case &c : cases) {
        // Compares the dumped text exactly, so the order of the members and the compact spacing
        // count too.
        EXPECT_EQ(dataToJson(c.d).dump(), c.json);
        // Reads the literal rather than the dump, so a mistake made alike in both directions
        // cannot cancel out.
        CmpiData back = dataFromJson(Json::parse(c.json));
        EXPECT_TRUE(back == c.d) << c.json;
    }
    EXPECT_THROW(dataFromJson(Json::parse(R"({"type":"uint99","value":1})")), SyntaxError);
    // The value must have the JSON kind of its type: the text "1" is not converted to a uint16.
    EXPECT_THROW(dataFromJson(Json::parse(R"({"type":"uint16","value":"1"})")), SyntaxError);
    EXPECT_THROW(dataFromJson(Json::parse(R"({"value":1})")), SyntaxError);
}
