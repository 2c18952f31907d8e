/*
 * Checks how variable bindings are filled and how a trap with such bindings is recorded and
 * answered. Each trap test builds a Journal, which points the journal and log variables into a
 * temporary directory, then sends through MPMRASMIF and reads the journal back as JSON. The return
 * code of a call and the journal entry are checked separately, because refused and failed traps
 * are journaled too.
 */
#include "MPMRASMIF.h"
#include "env_guard.h"
#include "vtest.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace VRQ;

namespace {

// The directory is declared first because the two guards build their values from it. Members are
// destroyed in reverse order, so it also outlives them.
struct Journal {
    vtest::TempDir dir{"trap"};
    EnvGuard journal{"VRQ_TRAPJOURNAL", dir / "traps.jsonl"};
    EnvGuard logFile{"VRQ_LOGFILE", dir / "log.txt"};
    // The switches some tests set.
    ~Journal()
    {
        unsetenv("VRQ_TRAPFAIL");
        unsetenv("VRQ_TRAPSINK");
    }
    // Parses the journal as one JSON object per line, in the order of the calls. Empty pieces left
    // by splitting at line ends are skipped, since parsing them would throw.
    std::vector<nlohmann::json> entries() const
    {
        std::vector<nlohmann::json> out;
        for (auto &l : vtest::split_lines(vtest::read_file(dir / "traps.jsonl")))
            if (!l.empty())
                out.push_back(nlohmann::json::parse(l));
        return out;
    }
};

std::vector<uint32_t> oid(const char *text)
{
    std::vector<uint32_t> o;
    EXPECT_TRUE(parseOid(text, o)) << text;
    return o;
}

TEST(Varbind, FillingClearsCutsAndRefusesLongOids)
{
    varbind vb;
    // The 0xAB pattern makes a byte that the fill function fails to clear visible. The loops below
    // expect zeros in components 11 to 23 and data bytes 4 to 47.
    memset(&vb, 0xAB, sizeof vb);
    ASSERT_TRUE(makeIntegerVarbind(vb, oid("1.3.6.1.4.1.232.11.2.11.1"), 16));
    EXPECT_EQ(vb.variable_type, 2u);
    EXPECT_EQ(vb.num_oid_components, 11u);
    EXPECT_EQ(vb.len_data_bytes, 4u);
    int32_t v;
    memcpy(&v, vb.data, 4);
    EXPECT_EQ(v, 16);
    for (size_t i = 11; i < 24; i++)
        EXPECT_EQ(vb.oid_components[i], 0u);
    for (size_t i = 4; i < 48; i++)
        EXPECT_EQ(vb.data[i], 0);

    struct Case {
        // The data field has 48 bytes and the last one in use must be a zero, so 47 characters fit
        // whole and 48 or 200 are cut to 47.
        size_t len, want;
    } cases[] = {{0, 0}, {46, 46}, {47, 47}, {48, 47}, {200, 47}};
    for (const auto &c : cases) {
        std::string text(c.len, 'x');
        ASSERT_TRUE(makeStringVarbind(vb, oid("1.3.6.1.2.1.1.5"), text));
        EXPECT_EQ(vb.len_data_bytes, c.want) << c.len;
        // This constructor reads up to the first zero byte, so it relies on the text being
        // terminated. It also shows that nothing of a longer text from an earlier row is left.
        EXPECT_EQ(std::string(reinterpret_cast<char *>(vb.data)), std::string(c.want, 'x'));
        EXPECT_EQ(vb.data[c.want], 0);
    }
    // 24 components fill the array exactly. One more is refused, and the count must then be 0, so
    // that the binding does not keep its old OID.
    std::vector<uint32_t> o24(24, 1), o25(25, 1);
    EXPECT_TRUE(makeIntegerVarbind(vb, o24, 1));
    EXPECT_FALSE(makeIntegerVarbind(vb, o25, 1));
    EXPECT_EQ(vb.num_oid_components, 0u);
    EXPECT_FALSE(makeStringVarbind(vb, {}, "x"));

    std::vector<uint32_t> o;
    for (const char *bad : {"", ".", "1..2", "1.2.", "a.b", "1.99999999999"})
        EXPECT_FALSE(parseOid(bad, o)) << bad;
    // One leading dot is accepted and dropped, whereas a lone dot, an empty part or a trailing dot
    // is refused above.
    EXPECT_TRUE(parseOid(".1.3.6", o));
    EXPECT_EQ(o, (std::vector<uint32_t>{1, 3, 6}));
}

TEST(TrapPassThrough, JournalsEveryTrapWithBindingsInOrder)
{
    Journal j;
    Logger log("T");
    MPMRASMIF mif(log);
    std::vector<varbind> b(3);
    makeIntegerVarbind(b[0], oid("1.3.6.1.4.1.232.11.2.11.1"), 12);
    makeStringVarbind(b[1], oid("1.3.6.1.2.1.1.5"), "host \"q\"\n");
    makeIntegerVarbind(b[2], oid("1.3.6.1.4.1.232.3.2.2.1.1.5.1"), -3);
    EXPECT_EQ(mif.sentSnmpTrapPassThrough(3015, b), 0);
    auto e = j.entries();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0]["trap"], 3015);
    // The trap's own OID is the enterprise prefix, a 0 and the trap number.
    EXPECT_EQ(e[0]["trapOID"], "1.3.6.1.4.1.232.0.3015");
    EXPECT_EQ(e[0]["result"], 0);
    ASSERT_EQ(e[0]["bindings"].size(), 3u);
    EXPECT_EQ(e[0]["bindings"][0]["oid"], "1.3.6.1.4.1.232.11.2.11.1");
    EXPECT_EQ(e[0]["bindings"][0]["value"], 12);
    EXPECT_EQ(e[0]["bindings"][1]["type"], 4);
    // The quotes and the line break must survive the JSON text and still leave the entry on one
    // line, as the journal is split by lines.
    EXPECT_EQ(e[0]["bindings"][1]["value"], "host \"q\"\n");
    EXPECT_EQ(e[0]["bindings"][2]["value"], -3);
}

TEST(TrapPassThrough, RefusesBadRecordsAndFailsOnTheSwitch)
{
    Journal j;
    Logger log("T");
    MPMRASMIF mif(log);
    varbind good;
    makeIntegerVarbind(good, oid("1.3.6.1.4.1.232.11.2.11.1"), 8);

    // Each row damages one field of a fresh copy of a good binding, so the refusal can be put down
    // to that field.
    struct Case {
        const char *name;
        void (*spoil)(varbind &);
        int want;
    } cases[] = {
        {"25 OID components", [](varbind &v) { v.num_oid_components = 25; }, -2},
        {"no OID components", [](varbind &v) { v.num_oid_components = 0; }, -2},
        {"unknown type", [](varbind &v) { v.variable_type = 6; }, -2},
        {"integer of 8 bytes", [](varbind &v) { v.len_data_bytes = 8; }, -2},
    };
    for (const auto &c : cases) {
        varbind bad = good;
        c.spoil(bad);
        // The good binding comes first, so a single bad one later in the list is enough to refuse
        // the whole trap with -2.
        EXPECT_EQ(mif.sentSnmpTrapPassThrough(1, {good, bad}), c.want) << c.name;
    }

    // A text whose length claims more than the field holds is cut to 47 bytes.
    varbind longText;
    makeStringVarbind(longText, oid("1.3.6.1.2.1.1.5"), std::string(47, 'h'));
    // The claimed length of 1000 is far beyond the 48-byte field. The journal check below expects
    // the 47 characters.
    longText.len_data_bytes = 1000;
    EXPECT_EQ(mif.sentSnmpTrapPassThrough(2, {longText}), 0);

    setenv("VRQ_TRAPFAIL", "1", 1);
    EXPECT_NE(mif.sentSnmpTrapPassThrough(3, {good}), 0);
    unsetenv("VRQ_TRAPFAIL");

    // A sink outside the loopback network is never contacted.
    setenv("VRQ_TRAPSINK", "192.0.2.1:162", 1);
    EXPECT_NE(mif.sentSnmpTrapPassThrough(4, {good}), 0);
    unsetenv("VRQ_TRAPSINK");

    auto e = j.entries();
    // Seven calls were made: four refused, one with the cut text, one failed by the switch and one
    // with the sink. The indexes below follow that order.
    ASSERT_EQ(e.size(), 7u);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(e[i]["result"], -2);
    EXPECT_EQ(e[4]["bindings"][0]["value"], std::string(47, 'h'));
    EXPECT_EQ(e[5]["result"], -1);
    EXPECT_EQ(e[6]["trap"], 4);
    EXPECT_NE(e[6]["result"], 0);
}

} // namespace
