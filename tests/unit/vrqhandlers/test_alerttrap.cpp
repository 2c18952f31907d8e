// The trap mirror of an alert: the properties in binding order, the order of
// the two leading bindings, the two layouts of "IndicationOIDs", bindings
// without a property, text cut in the binding only, and no trap at all for
// trap number 0.
#include "AlertTrap.h"
#include "../vrqcommon/env_guard.h"
#include "vtest.h"

#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

using namespace CmpiCpp;
using nlohmann::json;
using VRQ::AlertTrap;

namespace {

// The fixture sets this as VRQ_HOSTNAME, so the host name binding has a known value on any
// machine.
const char kHost[] = "rack7";
const std::string kFlagsOid = "1.3.6.1.4.1.232.11.2.11.1";
const std::string kHostOid = "1.3.6.1.2.1.1.5";
// 50 characters: the binding keeps the first 47.
const std::string kLong = "abcdefghij0123456789ABCDEFGHIJ0123456789klmnopqrst";
const std::string kLongCut = "abcdefghij0123456789ABCDEFGHIJ0123456789klmnopq";

// A string array of the given elements; a null element stays unset.
CmpiData strings(std::vector<const char *> elements)
{
    // The array is created at its full size with elements unset, and the loop fills just those
    // given. This keeps an unset element distinct from an empty string, which the trap 0 row
    // depends on.
    CmpiArray a = makeCmpiArray(CmpiBroker(), static_cast<CMPICount>(elements.size()), CMPI_string);
    for (size_t i = 0; i < elements.size(); i++)
        if (elements[i])
            a.setElementAt(static_cast<CMPICount>(i), std::string(elements[i]));
    return CmpiData(a);
}

// The directory comes before the guards that use its path. The host name, log and journal are all
// redirected, so a test can compare complete results and leaves its output in the directory.
struct AlertTrapTest : ::testing::Test {
    vtest::TempDir dir{"alerttrap"};
    EnvGuard logFile{"VRQ_LOGFILE", dir / "log.txt"};
    EnvGuard hostName{"VRQ_HOSTNAME", kHost};
    EnvGuard journal{"VRQ_TRAPJOURNAL", dir / "traps.jsonl"};
    Logger log{"VRQTest"};

    // Returns the journaled traps in sending order. A journal that does not exist yields an empty
    // list, which the trap 0 row needs after its journal was removed.
    std::vector<json> traps()
    {
        std::vector<json> out;
        for (auto &l : vtest::split_lines(vtest::read_file(dir / "traps.jsonl")))
            if (!l.empty())
                out.push_back(json::parse(l));
        return out;
    }
};

// Builds the JSON form of a journaled binding. Type 2 goes with integers and type 4 with text in
// the rows below.
json binding(const std::string &oid, int type, const json &value)
{
    return {{"oid", oid}, {"type", type}, {"value", value}};
}

TEST_F(AlertTrapTest, PropertiesBindingsAndIndicationOidsByLayout)
{
    using Lead = AlertTrap::Lead;
    using Places = AlertTrap::Places;
    // The numeric columns are what a handler passes in, and the strings below are the same OIDs as
    // they must appear in the journal and in "IndicationOIDs".
    const std::vector<uint32_t> colA = {1, 3, 6, 1, 4, 1, 232, 3, 2, 2, 1, 1, 5, 2};
    const std::vector<uint32_t> colB = {1, 3, 6, 1, 4, 1, 232, 3, 2, 2, 1, 1, 10, 2};
    const std::string oidA = "1.3.6.1.4.1.232.3.2.2.1.1.5.2";
    const std::string oidB = "1.3.6.1.4.1.232.3.2.2.1.1.10.2";
    struct Case {
        // Each row drives one AlertTrap from construction to sending and lists both results: the
        // properties put on the instance and the bindings put in the trap. They are listed apart
        // because they may differ, as with a binding that has no property or a text that is cut.
        const char *what;
        unsigned trap;
        int flags;
        // Length of the "IndicationOIDs" array. In the first row the 6 elements are the trap OID,
        // two empty places for the leading bindings, two class OIDs and one -1 that fills the
        // rest.
        size_t oidCount;
        // Decides whether the flags or the host name leads, in the properties and in the bindings
        // alike.
        Lead lead;
        // Listed writes the class OIDs after the two leading places and fills the rest with -1.
        // Empty leaves every element after the trap OID as an empty string, even when a class
        // binding exists.
        Places places;
        std::function<void(AlertTrap &)> add;
        CmpiInstance::PropertyList properties; // in order, after the builder's
        std::vector<json> bindings;
    } cases[] = {
        {"class bindings listed, the rest -1", 3015, 16, 6, Lead::FlagsFirst, Places::Listed,
         [&](AlertTrap &t) {
             // Calls made here fix the order of the class bindings. The second one passes 50
             // characters: the property must keep them all, while the binding holds 47.
             t.integer("ztkDaCtrlrBoardStatus", colA, 4);
             t.text("ztkDaCtrlrModel", colB, kLong);
         },
         {{"TrapID", CMPISint32(3015)},
          {"ztkHoTrapFlags", CMPISint32(16)},
          {"sysName", CmpiData(std::string(kHost))},
          {"ztkDaCtrlrBoardStatus", CMPISint32(4)},
          {"ztkDaCtrlrModel", CmpiData(kLong)},
          {"IndicationOIDs", strings({"1.3.6.1.4.1.232.0.3015", "", "", oidA.c_str(), oidB.c_str(), "-1"})}},
         {binding(kFlagsOid, 2, 16), binding(kHostOid, 4, kHost), binding(oidA, 2, 4), binding(oidB, 4, kLongCut)}},
        {"no class binding: -1 after the leading places", 9006, 8, 4, Lead::FlagsFirst, Places::Listed,
         [](AlertTrap &) {},
         {{"TrapID", CMPISint32(9006)},
          {"ztkHoTrapFlags", CMPISint32(8)},
          {"sysName", CmpiData(std::string(kHost))},
          {"IndicationOIDs", strings({"1.3.6.1.4.1.232.0.9006", "", "", "-1"})}},
         {binding(kFlagsOid, 2, 8), binding(kHostOid, 4, kHost)}},
        {"a binding without a property is still listed", 11003, 12, 4, Lead::FlagsFirst, Places::Listed,
         [&](AlertTrap &t) { t.text(nullptr, colA, "Orva Test Trap"); },
         {{"TrapID", CMPISint32(11003)},
          {"ztkHoTrapFlags", CMPISint32(12)},
          {"sysName", CmpiData(std::string(kHost))},
          {"IndicationOIDs", strings({"1.3.6.1.4.1.232.0.11003", "", "", oidA.c_str()})}},
         {binding(kFlagsOid, 2, 12), binding(kHostOid, 4, kHost), binding(oidA, 4, "Orva Test Trap")}},
        {"host first, places empty", 11003, 12, 4, Lead::HostFirst, Places::Empty,
         [&](AlertTrap &t) { t.text("ztkHoGenericData", colB, "Orva Test Trap"); },
         {{"TrapID", CMPISint32(11003)},
          {"sysName", CmpiData(std::string(kHost))},
          {"ztkHoTrapFlags", CMPISint32(12)},
          {"ztkHoGenericData", CmpiData(std::string("Orva Test Trap"))},
          {"IndicationOIDs", strings({"1.3.6.1.4.1.232.0.11003", "", "", ""})}},
         {binding(kHostOid, 4, kHost), binding(kFlagsOid, 2, 12), binding(oidB, 4, "Orva Test Trap")}},
        {"places empty with the leading bindings only", 6026, 8, 4, Lead::HostFirst, Places::Empty,
         [](AlertTrap &) {},
         {{"TrapID", CMPISint32(6026)},
          {"sysName", CmpiData(std::string(kHost))},
          {"ztkHoTrapFlags", CMPISint32(8)},
          {"IndicationOIDs", strings({"1.3.6.1.4.1.232.0.6026", "", "", ""})}},
         {binding(kHostOid, 4, kHost), binding(kFlagsOid, 2, 8)}},
        {"trap 0: -1 alone and no trap", 0, 16, 5, Lead::FlagsFirst, Places::Listed,
         [&](AlertTrap &t) { t.integer("ztkDaCtrlrBoardStatus", colA, 4); },
         {{"IndicationOIDs", strings({"-1", nullptr, nullptr, nullptr, nullptr})}},
         {}},
    };
    for (const auto &c : cases) {
        // The journal is appended to by every trap, so it is removed to let each row count its own
        // entries.
        unlink((dir / "traps.jsonl").c_str());
        CmpiInstance inst(CmpiObjectPath("root/orvq", "VRQT_Alert"));
        // A property set before the trap must stay in front, untouched, because the builder
        // appends to an instance that its caller has already begun to fill.
        inst.addProperty("Summary", std::string("before the trap"));
        // The constructor is followed by the row's additions and then by send(). "IndicationOIDs"
        // has to come last in the properties, after the class properties it describes.
        AlertTrap trap(inst, c.trap, c.flags, c.oidCount, c.lead, c.places);
        EXPECT_EQ(trap.mirrored(), c.trap != 0) << c.what;
        c.add(trap);
        trap.send(log);
        CmpiInstance::PropertyList expected = {{"Summary", CmpiData(std::string("before the trap"))}};
        expected.insert(expected.end(), c.properties.begin(), c.properties.end());
        // The whole list is compared, so a missing, additional, retyped or reordered property
        // fails the row.
        EXPECT_EQ(inst.getProperties(), expected) << c.what;
        auto sent = traps();
        // For trap 0 the added integer must leave neither a property nor a journal entry. Just
        // "IndicationOIDs" appears, with -1 first and its other four elements unset. The row ends
        // here because there is no entry to index.
        if (c.trap == 0) {
            EXPECT_TRUE(sent.empty()) << c.what;
            continue;
        }
        // This must stop the test on failure, as the next lines index the first entry.
        ASSERT_EQ(sent.size(), 1u) << c.what;
        EXPECT_EQ(sent[0]["trap"], c.trap) << c.what;
        EXPECT_EQ(sent[0]["bindings"], json(c.bindings)) << c.what;
        EXPECT_EQ(sent[0]["result"], 0) << c.what;
    }
}

TEST_F(AlertTrapTest, RefusedTrapKeepsItsPropertiesAndIsLogged)
{
    // Makes the sending fail, so the test can tell the alert's content apart from the fate of its
    // trap.
    EnvGuard fail{"VRQ_TRAPFAIL", "1"};
    CmpiInstance inst(CmpiObjectPath("root/orvq", "VRQT_Alert"));
    AlertTrap trap(inst, 9003, 8, 4);
    trap.integer("varbind3", {1, 3, 6, 1, 4, 1, 232, 9, 2, 2, 14}, 5);
    trap.send(log);
    // The failed trap must not cost the alert a property. The constructor is called without the
    // last two arguments, and the result matches flags first with listed places. Four elements
    // leave exactly one for the class OID, so no -1 follows.
    CmpiInstance::PropertyList expected = {
        {"TrapID", CMPISint32(9003)},
        {"ztkHoTrapFlags", CMPISint32(8)},
        {"sysName", CmpiData(std::string(kHost))},
        {"varbind3", CMPISint32(5)},
        {"IndicationOIDs", strings({"1.3.6.1.4.1.232.0.9003", "", "", "1.3.6.1.4.1.232.9.2.2.14"})}};
    EXPECT_EQ(inst.getProperties(), expected);
    std::string text = vtest::read_file(dir / "log.txt");
    // The attempt and the failure are both logged with the trap number, and the success line must
    // be absent.
    EXPECT_NE(text.find("calling sentSnmpTrapPassThrough pass the trap 9003 to Kelm"), std::string::npos);
    EXPECT_NE(text.find("Failed sending snmp trap to Kelm 9003"), std::string::npos);
    EXPECT_EQ(text.find("Sent snmp trap to Kelm"), std::string::npos);
}

} // namespace
