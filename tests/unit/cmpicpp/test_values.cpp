// Wrapper values: names, object-path equality and text, CIM types per
// overload, arrays, date-times, arguments.
#include <gtest/gtest.h>

#include "CmpiCpp.h"
#include "thrown_rc.h"

using namespace CmpiCpp;

namespace {

// Checks the wrapper's value classes by themselves: noBroker is a default-made CmpiBroker that the
// make... functions accept, so values can be built without a running broker. Tables pair inputs
// with the expected text, type or status code, and thrownRc turns an expected exception into a
// code to compare. The CmpiContext test at the end does need a broker, so it builds a fake one
// from a few functions that count clones, releases, prepares, attaches and detaches in the
// ContextLog behind gLog.
CmpiBroker noBroker;

// Builds a path in one expression for the tables. Keys are added in the order given, and an empty
// host stands for no host.
CmpiObjectPath path(const char *ns, const char *cls, std::initializer_list<std::pair<const char *, CmpiData>> keys,
                    const char *host = "")
{
    CmpiObjectPath p = makeCmpiObjectPath(noBroker, ns, cls);
    p.setHost(host);
    for (const auto &k : keys)
        p.addKey(k.first, k.second);
    return p;
}

} // namespace

TEST(CmpiName, ComparesWithoutCase)
{
    EXPECT_TRUE(CmpiName("PerformWork") == CmpiName("performwork"));
    EXPECT_TRUE(CmpiName("VRQ_ComputerSystem") == "vrq_computersystem");
    // A shared prefix is not enough for equality; the lengths have to match too.
    EXPECT_TRUE(CmpiName("abc") != CmpiName("abcd"));
    // Ordering ignores case as well: by character code, "B" (66) would come before "a" (97).
    EXPECT_TRUE(CmpiName("a") < CmpiName("B"));
    // Only comparisons ignore case; the spelling itself is kept.
    EXPECT_EQ(std::string(CmpiName("Keep_Case")), "Keep_Case");
    // A null pointer gives an empty name, so optional C strings can be passed without a test.
    EXPECT_TRUE(CmpiName(static_cast<const char *>(nullptr)).empty());
}

// A host or namespace that is missing on one side matches any on the other. Equality is therefore
// not transitive: a path without a host equals both the h1 and the h2 path, yet those two differ.
// Code that groups or indexes paths has to allow for this.
TEST(CmpiObjectPath, EqualityTable)
{
    CmpiObjectPath inner1 = path("root/orvq", "VRQ_Disk", {{"Name", "d1"}});
    // Differs from inner1 only in the case of the namespace, class and key name; the key value is
    // the same, since values do compare with case.
    CmpiObjectPath inner1Case = path("ROOT/ORVQ", "vrq_disk", {{"NAME", "d1"}});
    CmpiObjectPath inner2 = path("root/orvq", "VRQ_Disk", {{"Name", "d2"}});
    struct Case {
        const char *what;
        CmpiObjectPath a, b;
        bool equal;
    } cases[] = {
        {"same", path("root/orvq", "C", {{"K", "v"}}), path("root/orvq", "C", {{"K", "v"}}), true},
        {"class name case", path("root/orvq", "VRQ_X", {{"K", "v"}}), path("root/orvq", "vrq_x", {{"K", "v"}}), true},
        {"key name case", path("root/orvq", "C", {{"Name", "v"}}), path("root/orvq", "C", {{"NAME", "v"}}), true},
        {"key value case", path("root/orvq", "C", {{"K", "Value"}}), path("root/orvq", "C", {{"K", "value"}}), false},
        {"key order", path("root/orvq", "C", {{"A", "1"}, {"B", "2"}}), path("root/orvq", "C", {{"B", "2"}, {"A", "1"}}), true},
        {"missing key", path("root/orvq", "C", {{"A", "1"}, {"B", "2"}}), path("root/orvq", "C", {{"A", "1"}}), false},
        {"other key", path("root/orvq", "C", {{"A", "1"}}), path("root/orvq", "C", {{"B", "1"}}), false},
        {"key type", path("root/orvq", "C", {{"K", "5"}}), path("root/orvq", "C", {{"K", CmpiData(CMPIUint32(5))}}), false},
        {"other class", path("root/orvq", "C1", {{"K", "v"}}), path("root/orvq", "C2", {{"K", "v"}}), false},
        {"host only on one", path("root/orvq", "C", {{"K", "v"}}, "h1"), path("root/orvq", "C", {{"K", "v"}}), true},
        {"both hosts differ", path("root/orvq", "C", {{"K", "v"}}, "h1"), path("root/orvq", "C", {{"K", "v"}}, "h2"), false},
        {"host case", path("root/orvq", "C", {{"K", "v"}}, "Host"), path("root/orvq", "C", {{"K", "v"}}, "host"), true},
        {"namespace only on one", path("", "C", {{"K", "v"}}), path("root/orvq", "C", {{"K", "v"}}), true},
        {"namespaces differ", path("root/cimv2", "C", {{"K", "v"}}), path("root/orvq", "C", {{"K", "v"}}), false},
        {"reference keys equal", path("root/orvq", "A", {{"Ref", inner1}}), path("root/orvq", "A", {{"Ref", inner1Case}}), true},
        {"reference keys differ", path("root/orvq", "A", {{"Ref", inner1}}), path("root/orvq", "A", {{"Ref", inner2}}), false},
        {"reference vs its text", path("root/orvq", "A", {{"Ref", inner1}}), path("root/orvq", "A", {{"Ref", inner1.str()}}), false},
        {"both empty", makeCmpiObjectPath(noBroker), makeCmpiObjectPath(noBroker), true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.what << ": " << c.a.str() << " vs " << c.b.str();
        // The rules for missing parts and for key order could easily work from one side only, so
        // each pair is also compared the other way round.
        EXPECT_EQ(c.b == c.a, c.equal) << c.what << " (swapped)";
        EXPECT_EQ(c.a != c.b, !c.equal) << c.what;
    }
}

// Keys are written in sorted order, strings are quoted with backslash escapes, and numbers and
// booleans stay bare. A reference key is written as the quoted text of its path, so the quotes
// inside are escaped once more: Name="host1" becomes Name=\"host1\".
TEST(CmpiObjectPath, StrTable)
{
    CmpiObjectPath cs = path("root/orvq", "VRQ_ComputerSystem", {{"CreationClassName", "VRQ_ComputerSystem"}, {"Name", "host1"}}, "host1");
    struct Case {
        CmpiObjectPath p;
        const char *text;
    } cases[] = {
        {path("root/orvq", "VRQ_X", {}), "root/orvq:VRQ_X"},
        {path("root/orvq", "VRQ_X", {{"Name", "a"}}, "h"), "//h/root/orvq:VRQ_X.Name=\"a\""},
        {path("root/orvq", "C", {{"b", "2"}, {"A", "1"}}), "root/orvq:C.A=\"1\",b=\"2\""},
        {path("", "C", {{"K", "quote\"and\\slash"}}), "C.K=\"quote\\\"and\\\\slash\""},
        {path("root/orvq", "C", {{"N", CmpiData(CMPIUint32(7))}, {"B", CmpiData(true)}}), "root/orvq:C.B=true,N=7"},
        {path("root/orvq", "VRQ_Assoc", {{"Dependent", cs}}),
         "root/orvq:VRQ_Assoc.Dependent=\"//host1/root/orvq:VRQ_ComputerSystem.CreationClassName=\\\"VRQ_ComputerSystem\\\",Name=\\\"host1\\\"\""},
        {makeCmpiObjectPath(noBroker), ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.p.str(), c.text);
    // Stable: the same path built in another key order gives the same text.
    EXPECT_EQ(path("n", "C", {{"X", "1"}, {"Y", "2"}, {"Z", "3"}}).str(),
              path("n", "C", {{"Z", "3"}, {"X", "1"}, {"Y", "2"}}).str());
}

TEST(CmpiObjectPath, KeysKeepOrderAndReplace)
{
    CmpiObjectPath p = path("root/orvq", "C", {{"B", "1"}, {"A", "2"}});
    // Matches the existing "B" without case, so the value is replaced in place: the count stays 2,
    // and the first key keeps its position and its spelling.
    p.addKey("b", std::string("3"));
    ASSERT_EQ(p.getKeyCount(), 2u);
    EXPECT_EQ(p.getKeys()[0].first.str(), "B");
    EXPECT_EQ(p.getKey("B").str(), "3");
    EXPECT_FALSE(p.empty());
    EXPECT_TRUE(makeCmpiObjectPath(noBroker).empty());
    EXPECT_FALSE(makeCmpiObjectPath(noBroker, "root/orvq", "C").empty());
    // A missing key throws instead of giving an empty value.
    EXPECT_EQ(thrownRc([&] { p.getKey("Missing"); }), CMPI_RC_ERR_NO_SUCH_PROPERTY);
}

TEST(CmpiInstance, ExactTypePerOverload)
{
    CmpiInstance inst = makeCmpiInstance(noBroker, path("root/orvq", "VRQ_X", {{"Name", "k"}}));
    // A stream can be passed as a value directly; the property gets the text it holds at that
    // moment.
    std::ostringstream os;
    os << "built " << 42;
    const std::string text = "text";
    CmpiArray arr = makeCmpiArray(noBroker, 2, CMPI_uint16);
    // One row per constructor overload. The casts matter, because a plain literal would pick the
    // int overload and give a sint32.
    struct Case {
        const char *name;
        CmpiData value;
        CMPIType type;
    } cases[] = {
        {"S", CmpiData(text), CMPI_string},
        {"C", CmpiData("chars"), CMPI_string},
        {"B", CmpiData(true), CMPI_boolean},
        {"U8", CmpiData(static_cast<CMPIUint8>(8)), CMPI_uint8},
        {"U16", CmpiData(static_cast<CMPIUint16>(16)), CMPI_uint16},
        {"U32", CmpiData(static_cast<CMPIUint32>(32)), CMPI_uint32},
        {"U64", CmpiData(static_cast<CMPIUint64>(1) << 40), CMPI_uint64},
        {"S32", CmpiData(-5), CMPI_sint32},
        {"R32", CmpiData(1.5f), CMPI_real32},
        {"DT", CmpiData(makeCmpiDateTime(noBroker, static_cast<time_t>(86400))), CMPI_dateTime},
        {"Ref", CmpiData(path("root/orvq", "C", {{"K", "v"}})), CMPI_ref},
        {"Arr", CmpiData(arr), CMPI_uint16A},
    };
    for (const Case &c : cases)
        inst.addProperty(c.name, c.value);
    inst.addProperty("OS", os);
    for (const Case &c : cases)
        EXPECT_EQ(inst.getProperty(c.name).getType(), c.type) << c.name;
    EXPECT_EQ(inst.getProperty("OS").getType(), CMPI_string);
    EXPECT_EQ(inst.getProperty("OS").str(), "built 42");
    // The path's keys are the first properties; a second add replaces.
    EXPECT_EQ(inst.getProperties()[0].first.str(), "Name");
    // Replacing takes the new type along with the new value: the uint16 becomes a uint32, even
    // though the name is spelled in another case.
    inst.addProperty("u16", static_cast<CMPIUint32>(99));
    EXPECT_EQ(inst.getProperty("U16").getType(), CMPI_uint32);
    // One key, twelve rows and "OS" make 14; the replaced u16 adds nothing.
    EXPECT_EQ(inst.getPropertyCount(), 1u + sizeof cases / sizeof cases[0] + 1u);
    EXPECT_EQ(inst.getClassName(), CmpiName("vrq_x"));
}

// A value converts only to the exact type it holds, with no widening: a uint16 of 30 cannot be
// read as a uint32, and the text "30" is not parsed.
TEST(CmpiData, StrictConversions)
{
    CmpiData u16(static_cast<CMPIUint16>(30));
    EXPECT_EQ(static_cast<CMPIUint16>(u16), 30);
    // A null of the right type fails with NO_SUCH_PROPERTY, which lets a caller tell an absent
    // value from one of the wrong type.
    struct Case {
        const char *what;
        std::function<void()> f;
        CMPIrc rc;
    } cases[] = {
        {"uint16 as uint32", [&] { (void)static_cast<CMPIUint32>(u16); }, CMPI_RC_ERR_TYPE_MISMATCH},
        {"uint16 as string", [&] { (void)static_cast<std::string>(u16); }, CMPI_RC_ERR_TYPE_MISMATCH},
        {"string as uint16", [&] { (void)static_cast<CMPIUint16>(CmpiData("30")); }, CMPI_RC_ERR_TYPE_MISMATCH},
        {"null uint32", [&] { (void)static_cast<CMPIUint32>(CmpiData::nullValue(CMPI_uint32)); }, CMPI_RC_ERR_NO_SUCH_PROPERTY},
        {"boolean of sint32", [&] { (void)CmpiData(1).getBoolean(); }, CMPI_RC_ERR_TYPE_MISMATCH},
        {"instance of ref", [&] { (void)static_cast<CmpiInstance>(CmpiData(CmpiObjectPath())); }, CMPI_RC_ERR_TYPE_MISMATCH},
    };
    for (const Case &c : cases)
        EXPECT_EQ(thrownRc(c.f), c.rc) << c.what;
    CMPIData raw = CmpiData(static_cast<CMPIUint32>(7)).toCMPI();
    EXPECT_EQ(raw.type, CMPI_uint32);
    EXPECT_EQ(raw.value.uint32, 7u);
    EXPECT_EQ(raw.state, CMPI_goodValue);
    // A null is marked by its state in the raw form, so C code has to look at the state before the
    // value.
    EXPECT_EQ(CmpiData::nullValue(CMPI_uint16).toCMPI().state, CMPI_nullValue);
}

TEST(CmpiArgs, MissingArgumentAndTypes)
{
    CmpiArgs in = makeCmpiArgs(noBroker);
    in.setArg("Duration", static_cast<CMPIUint32>(5));
    EXPECT_EQ(in.getArgCount(), 1u);
    EXPECT_EQ(in.getArg("duration").getType(), 160);
    // Argument names are looked up without case, as property and key names are.
    EXPECT_EQ(static_cast<CMPIUint32>(in.getArg("DURATION")), 5u);
    // A missing argument throws, with the same code as a missing key.
    EXPECT_EQ(thrownRc([&] { in.getArg("EventID"); }), CMPI_RC_ERR_NO_SUCH_PROPERTY);
}

TEST(CmpiArray, ElementsTypesAndBounds)
{
    // The elements start out as nulls of the array's type, which element 1 below still is after
    // its neighbours are set.
    CmpiArray a = makeCmpiArray(noBroker, 3, CMPI_uint16);
    EXPECT_EQ(a.getSize(), 3u);
    EXPECT_EQ(a.getType(), CMPI_uint16);
    a.setElementAt(0, static_cast<CMPIUint16>(2));
    a.setElementAt(2, 6); // an int becomes the element type
    EXPECT_EQ(a.getElementAt(0).getType(), CMPI_uint16);
    EXPECT_TRUE(a.getElementAt(1).isNull());
    EXPECT_EQ(a.getElementAt(1).getType(), CMPI_uint16);
    EXPECT_EQ(static_cast<CMPIUint16>(a.getElementAt(2)), 6);

    CmpiArray s = makeCmpiArray(noBroker, 2, CMPI_string);
    s.setElementAt(0, "one");
    s.setElementAt(1, std::string("two"));
    EXPECT_EQ(CmpiData(s).str(), "{one,two}");
    CmpiArray b = makeCmpiArray(noBroker, 1, CMPI_boolean);
    b.setElementAt(0, true);
    EXPECT_TRUE(b.getElementAt(0).getBoolean());

    // Only a plain int is converted to the element type, and only when it fits: 70000 is above
    // 65535 and -1 is below 0. A value with a type of its own must match exactly, so even a uint32
    // of 1 is refused.
    struct Case {
        const char *what;
        std::function<void()> f;
        CMPIrc rc;
    } cases[] = {
        {"index past end", [&] { a.setElementAt(3, static_cast<CMPIUint16>(1)); }, CMPI_RC_ERR_NO_SUCH_PROPERTY},
        {"read past end", [&] { a.getElementAt(3); }, CMPI_RC_ERR_NO_SUCH_PROPERTY},
        {"text in uint16 array", [&] { a.setElementAt(0, "x"); }, CMPI_RC_ERR_TYPE_MISMATCH},
        {"uint32 in uint16 array", [&] { a.setElementAt(0, static_cast<CMPIUint32>(1)); }, CMPI_RC_ERR_TYPE_MISMATCH},
        {"int out of uint16 range", [&] { a.setElementAt(0, 70000); }, CMPI_RC_ERR_INVALID_PARAMETER},
        {"negative int in uint16", [&] { a.setElementAt(0, -1); }, CMPI_RC_ERR_INVALID_PARAMETER},
        {"int in string array", [&] { s.setElementAt(0, 1); }, CMPI_RC_ERR_TYPE_MISMATCH},
    };
    for (const Case &c : cases)
        EXPECT_EQ(thrownRc(c.f), c.rc) << c.what;
    // A failed set leaves the element as it was.
    EXPECT_EQ(static_cast<CMPIUint16>(a.getElementAt(0)), 2);
    // Copies are independent.
    CmpiArray copy = a;
    // Writing to the copy must not reach the original, so the two cannot share their elements.
    copy.setElementAt(0, static_cast<CMPIUint16>(9));
    EXPECT_EQ(static_cast<CMPIUint16>(a.getElementAt(0)), 2);
}

TEST(CmpiDateTime, TextTable)
{
    struct Case {
        const char *text;
        CMPIUint64 usec;
        bool interval;
        const char *canonical;
    } cases[] = {
        {"19700101000000.000000+000", 0, false, "19700101000000.000000+000"},
        {"20240229123456.654321+000", 1709210096654321ULL, false, "20240229123456.654321+000"},
        // Local time at +60 minutes is one hour ahead of UTC.
        {"20240229133456.654321+060", 1709210096654321ULL, false, "20240229123456.654321+000"},
        {"20240229113456.000000-060", 1709210096000000ULL, false, "20240229123456.000000+000"},
        {"00000001020304.000005:000", ((((1ULL * 24 + 2) * 60 + 3) * 60) + 4) * 1000000ULL + 5, true,
         "00000001020304.000005:000"},
    };
    // The offset is in minutes and is taken off to get UTC: 13:34:56 at +060 is stored and printed
    // as 12:34:56 at +000. An interval starts with eight digits of days, so 1 day 02:03:04 is
    // 93784 seconds, plus 5 microseconds.
    for (const Case &c : cases) {
        CmpiDateTime dt = makeCmpiDateTime(noBroker, std::string(c.text));
        EXPECT_EQ(dt.getBinary(), c.usec) << c.text;
        EXPECT_EQ(dt.isInterval(), c.interval) << c.text;
        EXPECT_EQ(dt.str(), c.canonical) << c.text;
    }
    // Besides malformed text, the list has well-formed values that do not exist: month 13, hour 25
    // in an interval, 29 February 2023, 31 April, and the second before 1970, which an unsigned
    // count cannot hold.
    const char *bad[] = {"", "2024", "20241301000000.000000+000", "20240101000000.000000*000",
                         "2024010100000x.000000+000", "20240101000000.000000+000 ", "00000001250000.000000:000",
                         "20230229000000.000000+000", "20240431000000.000000+000", "19691231235959.000000+000"};
    for (const char *b : bad)
        EXPECT_EQ(thrownRc([&] { makeCmpiDateTime(noBroker, std::string(b)); }), CMPI_RC_ERR_INVALID_PARAMETER)
            << "accepted \"" << b << "\"";
    CmpiDateTime t = makeCmpiDateTime(noBroker, static_cast<time_t>(1700000000));
    EXPECT_EQ(t.getTimeT(), 1700000000);
    EXPECT_FALSE(t.isInterval());
    // Going through the text loses nothing for a time in whole seconds.
    EXPECT_EQ(makeCmpiDateTime(noBroker, t.str()).getTimeT(), 1700000000);
    CmpiDateTime zero = makeCmpiDateTime(noBroker, static_cast<CMPIUint64>(0), true);
    // A zero interval keeps the interval form and does not turn into the 1970 date.
    EXPECT_EQ(zero.str(), "00000000000000.000000:000");
    EXPECT_GT(makeCurrentDateTime(noBroker).getTimeT(), 1700000000);
    EXPECT_EQ(CmpiData(t).str(), t.str());
    // 2000 is divisible by 400 and so is a leap year, unlike most other century years.
    EXPECT_EQ(makeCmpiDateTime(noBroker, std::string("20000229000000.000000+000")).str(), "20000229000000.000000+000");
    // Beyond what four year digits hold: the last second of 9999.
    EXPECT_EQ(CmpiDateTime(~0ULL, false).str().substr(0, 14), "99991231235959");
    // The count is unsigned, so a negative time is refused instead of wrapping to a huge one.
    EXPECT_THROW(makeCmpiDateTime(noBroker, static_cast<time_t>(-1)), CmpiStatus);
}

TEST(CmpiStatus, CodeAndText)
{
    CmpiStatus a(CMPI_RC_ERR_NOT_FOUND);
    EXPECT_EQ(a.getRC(), CMPI_RC_ERR_NOT_FOUND);
    // Without a message, the text is just the name and number of the code, with no trailing colon.
    EXPECT_EQ(a.str(), "CMPI_RC_ERR_NOT_FOUND (6)");
    CmpiStatus b(CMPI_RC_ERR_INVALID_PARAMETER, "Invalid value for EventID parameter in SendTestEvent()");
    EXPECT_EQ(b.getMsg(), "Invalid value for EventID parameter in SendTestEvent()");
    EXPECT_EQ(b.str(), "CMPI_RC_ERR_INVALID_PARAMETER (4): Invalid value for EventID parameter in SendTestEvent()");
    EXPECT_EQ(CmpiStatus(100, std::string("x")).getRC(), CMPI_RC_ERROR_SYSTEM);
}

TEST(CmpiEnumeration, WalksInOrder)
{
    CmpiEnumeration e({CmpiData("a"), CmpiData("b")});
    ASSERT_TRUE(e.hasNext());
    EXPECT_EQ(e.getNext().str(), "a");
    EXPECT_EQ(e.getNext().str(), "b");
    EXPECT_FALSE(e.hasNext());
    // Reading past the end throws, so callers should ask hasNext() first.
    EXPECT_THROW(e.getNext(), CmpiStatus);
}

// A CmpiName passed as a key, property or array element is stored as a CIM string with its
// spelling kept, so class names can be used as values without a cast.
TEST(CmpiData, NamesBecomeStrings)
{
    const CmpiName cls("VRQ_CVDiskDrive");
    CmpiObjectPath p = makeCmpiObjectPath(noBroker, "root/orvq", cls);
    p.addKey("CreationClassName", cls);
    CmpiInstance i = makeCmpiInstance(noBroker, p);
    i.addProperty("ElementName", p.getClassName());
    CmpiArray a = makeCmpiArray(noBroker, 1, CMPI_string);
    a.setElementAt(0, cls);
    EXPECT_EQ(p.getKey("CreationClassName").getType(), CMPI_string);
    EXPECT_EQ(i.getProperty("ElementName").str(), "VRQ_CVDiskDrive");
    EXPECT_EQ(a.getElementAt(0).getType(), CMPI_string);
}

// A broker context that counts what is done to it, for the copies a
// CmpiContext makes: a clone where the context clones, else a copy through
// the broker's prepareAttachThread; each released exactly once.
namespace {

// The first field is an input that chooses the way copies are made; the others are counters. The
// expected rows below fill this struct by position, so the order of the fields must not change.
struct ContextLog {
    bool cloneable = true;
    int clones = 0, releases = 0, prepares = 0, attaches = 0, detaches = 0;
};
// The table functions have no parameter for user data, so they find their log here. It must point
// to a live log before any of them runs.
ContextLog *gLog = nullptr;

// Counts a release of whichever context it is given, so a release of the borrowed call context
// would raise the count too.
CMPIStatus ctxRelease(CMPIContext *)
{
    gLog->releases++;
    return CMPIStatus{CMPI_RC_OK, nullptr};
}
// Declared ahead because of a circle: the table needs this function, the function returns gCopy,
// and gCopy points to the table.
CMPIContext *ctxClone(const CMPIContext *c, CMPIStatus *rc);
// The entries after clone are null, so this context supports being cloned and released but no
// reading of entries.
const CMPIContextFT kCountingFT = {CMPICurrentVersion, ctxRelease, ctxClone, nullptr, nullptr, nullptr, nullptr};
// A single static object stands for every copy, so its address tells a kept context from the
// borrowed one, and nothing has to be freed.
CMPIContext gCopy = {nullptr, &kCountingFT};
CMPIContext *ctxClone(const CMPIContext *, CMPIStatus *rc)
{
    // Reports failure both ways, through the code and a null result, and counts no clone, so the
    // log shows only copies that were made.
    if (!gLog->cloneable) {
        rc->rc = CMPI_RC_ERR_NOT_SUPPORTED;
        return nullptr;
    }
    gLog->clones++;
    return &gCopy;
}
CMPIContext *bPrepare(const CMPIBroker *, const CMPIContext *)
{
    // Hands out the same object as a clone would, so the test tells the two ways apart by the
    // counters alone.
    gLog->prepares++;
    return &gCopy;
}
CMPIStatus bAttach(const CMPIBroker *, const CMPIContext *)
{
    gLog->attaches++;
    return CMPIStatus{CMPI_RC_OK, nullptr};
}
CMPIStatus bDetach(const CMPIBroker *, const CMPIContext *)
{
    gLog->detaches++;
    return CMPIStatus{CMPI_RC_OK, nullptr};
}

} // namespace

TEST(CmpiContext, KeptCopiesComeFromCloneOrPrepareAttachThreadAndAreReleasedOnce)
{
    // Value-initialised, so every entry not set below is null.
    CMPIBrokerFT bft{};
    bft.prepareAttachThread = bPrepare;
    bft.attachThread = bAttach;
    bft.detachThread = bDetach;
    CMPIBroker broker = {nullptr, &bft, nullptr, nullptr, nullptr};
    CMPIContext call = {nullptr, &kCountingFT};
    // With cloning there is one clone and one release. Without it there is one prepare, and the
    // attach is balanced by one detach, with no release at all.
    struct Case {
        bool cloneable;
        ContextLog expected; // after three copies of one copy, all destroyed
    } cases[] = {
        {true, {true, 1, 1, 0, 0, 0}},
        {false, {false, 0, 0, 1, 1, 1}},
    };
    for (const Case &c : cases) {
        ContextLog log;
        log.cloneable = c.cloneable;
        // Set before the first context is made, since copying one already calls into the table.
        gLog = &log;
        {
            // Wraps the broker's pointer as it is; a real copy is made only when this wrapper is
            // copied.
            CmpiContext borrowed(&broker, &call);
            EXPECT_EQ(borrowed.toCMPI(), &call);
            CmpiContext kept = borrowed;
            EXPECT_EQ(kept.toCMPI(), &gCopy);
            // Further copies share the one already made. Cloning again each time would give three
            // clones where the table expects one.
            CmpiContext again = kept, more = again;
            EXPECT_EQ(more.toCMPI(), &gCopy);
        }
        // The counters are read after the block, when all four wrappers have been destroyed;
        // inside it the last release or detach would not have happened yet.
        EXPECT_EQ(log.clones, c.expected.clones) << c.cloneable;
        EXPECT_EQ(log.releases, c.expected.releases) << c.cloneable;
        EXPECT_EQ(log.prepares, c.expected.prepares) << c.cloneable;
        EXPECT_EQ(log.attaches, c.expected.attaches) << c.cloneable;
        EXPECT_EQ(log.detaches, c.expected.detaches) << c.cloneable;
    }
    // The log is local to the loop, so the pointer must not stay behind.
    gLog = nullptr;
}
