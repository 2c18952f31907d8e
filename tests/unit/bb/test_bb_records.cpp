// The record layer against kelmsim's health-log service as the processor:
// registration, the descriptor upload in its order, the record blob and its
// limits, the invalid-handle retries and the status queries.
#include "bb_log.h"
#include "bb_test.h"
#include "svc_healthlog.h"

#include <map>

namespace {

using kelmsim::healthlog::Log;

// Joins the recorder under test to the simulated processor: a request written to a device reaches
// the handler, which passes it to log and sends back the reply. Tests then compare three views:
// the raw packets in got, the records in log and the recorder's own globals.
class Records : public BbState {
protected:
    void SetUp() override
    {
        BbState::SetUp();
        // With no processor count the array feeder is registered for 1024 elements. A count left
        // by another test would change that request.
        totalCPUs = 0;
        set_handler([this](const Bytes &b) {
            auto o = log.handle(b.data(), b.size());
            // An empty reply means that the processor stays silent, so the peer must get no packet
            // at all rather than one of length zero.
            return o.reply.empty() ? std::vector<Bytes>{} : std::vector<Bytes>{o.reply};
        });
    }
    // Both devices answer through HANDLER: a device closed after a failure
    // may still look busy for a moment when the recorder opens again.
    void set_handler(const SeqPeer::Handler &handler)
    {
        // The handler is copied into each closure because the parameter is gone by the time
        // requests arrive. It runs with m held, so the two devices cannot enter log at the same
        // time, and got keeps the order in which requests were handled.
        for (SeqPeer *p : {&peer, &spare})
            p->set_handler([this, handler](const Bytes &b) {
                std::lock_guard<std::mutex> l(m);
                got.push_back(b);
                return handler(b);
            });
    }
    std::vector<Bytes> received()
    {
        // Returns a copy made under the lock, so a test can walk it while a peer appends. Later
        // requests do not show up in it.
        std::lock_guard<std::mutex> l(m);
        return got;
    }
    // Subtype names of the requests received from FROM on.
    std::vector<std::string> subtypes(size_t from = 0)
    {
        std::vector<std::string> s;
        auto got = received();
        for (size_t i = from; i < got.size(); i++) {
            uint32_t type = rd32(got[i], 8), sub = rd32(got[i], 12);
            s.push_back(type == 2 ? kelmsim::healthlog::blackbox_name(sub) : kelmsim::healthlog::control_name(sub));
        }
        return s;
    }
    Log log;
    std::mutex m;
    std::vector<Bytes> got;
    // Members are destroyed in reverse order. The peers stand last so that they go before log, m
    // and got, which their handlers use.
    SeqPeer peer{RootEnv::dev(15)};
    SeqPeer spare{RootEnv::dev(14)};
};

// A descriptor request has its handle at 16, the selection at 20 and the size at 24, so the 96
// descriptor bytes start at 28. The packet must hold at least 124 bytes.
Bytes descriptor_bytes(const Bytes &pkt) { return Bytes(pkt.begin() + 28, pkt.begin() + 28 + 96); }

// Builds the expected descriptor: eight head bytes, then a zero-filled text area of 88 bytes that
// the text must fit into. Class 0x21 is 33, the number the simulated processor gives to the first
// allocation.
Bytes desc(uint8_t flags, uint8_t code, uint8_t field, uint8_t sev_type, uint8_t fmt, const std::string &text)
{
    Bytes d(96, 0);
    const uint8_t head[8] = {flags, 0x21, code, field, sev_type, fmt, 1, 0};
    std::copy(head, head + 8, d.begin());
    std::copy(text.begin(), text.end(), d.begin() + 8);
    return d;
}

TEST_F(Records, FirstRecordRegistersAndUploadsEveryDescriptorInOrder)
{
    ASSERT_TRUE(LogRecord(BB_CODE_VESK_OS_BOOT, nullptr, 0, nullptr));
    auto got = received();
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(subtypes(0)[0], "allocate");
    // The second and third requests register the feeders. At 52 are the flags, at 56 the size and
    // at 60 the element count: first the blob feeder of 962 bytes, then the array feeder of 8-byte
    // elements.
    EXPECT_EQ(rd32(got[1], 52), 0u);
    EXPECT_EQ(rd32(got[1], 56), 962u);
    EXPECT_EQ(rd32(got[2], 52), 0x0C000000u);
    EXPECT_EQ(rd32(got[2], 56), 8u);
    EXPECT_EQ(rd32(got[2], 60), 1024u) << "no processor count yet";

    // Codes of the code descriptors in order, with the field descriptors
    // that follow each.
    std::vector<int> order;
    std::map<int, int> fields;
    int total_fields = 0;
    for (size_t i = 3; i < got.size(); i++) {
        if (rd32(got[i], 12) != 4)
            continue;
        uint8_t code = got[i][28 + 2];
        // Selection 2 marks a code descriptor and 3 a field descriptor. The count is set to 0 on
        // the code itself, so codes without fields, such as 1 and 2, also appear in the map. Field
        // indexes must then run from 0 without a gap.
        if (rd32(got[i], 20) == 2) {
            order.push_back(code);
            fields[code] = 0;
        } else {
            EXPECT_EQ(code, order.back());
            EXPECT_EQ(got[i][28 + 3], fields[code]) << "field index of code " << (int)code;
            fields[code]++;
            total_fields++;
        }
    }
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 21, 5, 16, 6, 7, 18, 19, 20, 8, 9, 10, 11, 12, 22, 13, 15}));
    const std::map<int, int> want = {{1, 0},  {2, 0},  {3, 10}, {21, 5}, {5, 6},  {16, 6}, {6, 6},
                                     {7, 5},  {18, 5}, {19, 4}, {20, 4}, {8, 6},  {9, 6},  {10, 4},
                                     {11, 5}, {12, 4}, {22, 2}, {13, 2}, {15, 2}};
    EXPECT_EQ(fields, want);
    EXPECT_EQ(total_fields, 82);
    EXPECT_EQ(subtypes(got.size() - 2), (std::vector<std::string>{"details", "log-blob"}));
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.records()[0].code, 1);
}

TEST_F(Records, DescriptorBytesOfUsageAndProcessorCodes)
{
    ASSERT_TRUE(LogRecord(BB_CODE_VESK_OS_SHUTDOWN, nullptr, 0, nullptr));
    std::map<std::pair<int, int>, Bytes> seen; // (code, field or -1) -> descriptor
    std::map<int, uint32_t> handle;
    for (const Bytes &p : received()) {
        if (rd32(p, 12) != 4)
            continue;
        Bytes d = descriptor_bytes(p);
        // The field byte of a code descriptor is 0, the same as that of its first field. The key
        // -1 keeps the two apart.
        seen[{d[2], rd32(p, 20) == 2 ? -1 : d[3]}] = d;
        handle[d[2]] = rd32(p, 16);
    }
    EXPECT_EQ(seen[std::make_pair(11, -1)], desc(0x84, 11, 0, 0x24, 4, "OS Usage"));
    EXPECT_EQ(seen[std::make_pair(11, 2)], desc(0x8C, 11, 2, 0x24, 4, "CPU Load Avg (1 min)"));
    EXPECT_EQ(seen[std::make_pair(12, 3)], desc(0x8C, 12, 3, 0x24, 8, "NonKernel Memory MBytes Used"));
    EXPECT_EQ(seen[std::make_pair(5, 0)], desc(0x8C, 5, 0, 0x65, 2, "Flags"));
    EXPECT_EQ(seen[std::make_pair(5, 1)], desc(0x8C, 5, 1, 0x15, 0, "Name"));
    EXPECT_EQ(seen[std::make_pair(22, -1)], desc(0x84, 22, 0, 0x04, 0, "OS Logical Disk Usage"));
    EXPECT_EQ(seen[std::make_pair(13, 0)], desc(0x8C, 13, 0, 0x24, 4, "PCPU 0 USED %"));
    EXPECT_EQ(seen[std::make_pair(13, 1)], desc(0x8C, 13, 1, 0x24, 4, "PCPU 0 UTIL %"));
    EXPECT_EQ(handle[13], (uint32_t)s_ProcessorUsageFeeder.Handle);
    EXPECT_EQ(handle[11], (uint32_t)s_MainFeeder.Handle);
    // Codes 4, 14 and 17 have no descriptor in the upload, so their numbers are gaps in the list
    // of codes.
    EXPECT_EQ(seen.count(std::make_pair(4, -1)) + seen.count(std::make_pair(14, -1)) +
                  seen.count(std::make_pair(17, -1)),
              0u);
}

// An accepted case with an empty blob stands for the one that fills the feeder; the test then
// checks the length and the last three bytes instead of the whole content.
struct BlobCase {
    const char *name;
    int size;
    bool null_data;
    std::vector<const char *> texts;
    bool accepted;
    Bytes blob; // what LOG_BLOB carries after the size word check
};

TEST_F(Records, BlobIsDataThenTextsThenOneNulWithinTheMaximum)
{
    static const char data[960] = {1, 2, 3};
    // A text costs its length plus a NUL, and one more NUL closes the list. So 959 + 2 + 1 = 962
    // just fits the feeder, and 960 bytes of data do not. Without texts no NUL is added. A size of
    // 963 goes beyond the array given here, so it must be refused before the data is copied.
    const std::vector<BlobCase> cases = {
        {"960 bytes and one text are too many", 960, false, {"a"}, false, {}},
        {"959 bytes and one text fill the blob", 959, false, {"a"}, true, {}},
        {"texts only", 0, true, {"ab", "cd"}, true, {'a', 'b', 0, 'c', 'd', 0, 0}},
        {"data only", 3, false, {}, true, {1, 2, 3}},
        {"963 bytes of data", 963, false, {}, false, {}},
        {"negative size", -1, false, {}, false, {}},
        {"data missing", 4, true, {}, false, {}},
    };
    // The first record triggers registration and upload. Doing that here leaves two requests,
    // details and blob, for each accepted case in the loop.
    ASSERT_TRUE(LogRecord(BB_CODE_VESK_OS_BOOT, nullptr, 0, nullptr));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        size_t before = received().size();
        std::vector<const char *> t = c.texts;
        t.push_back(nullptr);
        bool ok = LogRecord(BB_CODE_VESK_DRIVER, c.null_data ? nullptr : data, c.size, c.texts.empty() ? nullptr : t.data());
        EXPECT_EQ(ok, c.accepted);
        auto got = received();
        if (!c.accepted) {
            EXPECT_EQ(got.size(), before) << "nothing is sent";
            continue;
        }
        ASSERT_EQ(got.size(), before + 2);
        const Bytes &p = got.back();
        EXPECT_EQ(rd32(p, 12), 6u);
        if (c.blob.empty()) {
            EXPECT_EQ(rd32(p, 20), 962u);
            // Data starts at 32, so these are the last three of the 962 bytes: the text, its own
            // NUL and the closing one.
            EXPECT_EQ(Bytes(p.begin() + 32 + 959, p.begin() + 32 + 962), (Bytes{'a', 0, 0}));
        } else {
            EXPECT_EQ(rd32(p, 20), c.blob.size());
            EXPECT_EQ(Bytes(p.begin() + 32, p.begin() + 32 + (long)c.blob.size()), c.blob);
        }
    }
}

TEST_F(Records, ProcessorCountSizesTheArrayFeeder)
{
    totalCPUs = 4;
    ASSERT_TRUE(LogRecord(BB_CODE_VESK_OS_BOOT, nullptr, 0, nullptr));
    EXPECT_EQ(rd32(received()[2], 60), 4u);
    // Four processors at 8 bytes each make 32 bytes, the full size of the array feeder registered
    // above.
    uint8_t a[32] = {};
    ASSERT_TRUE(LogRecord(BB_CODE_VESK_PROCESSOR_USAGE, a, 32, nullptr));
    Bytes p = received().back();
    EXPECT_EQ(rd32(p, 12), 7u) << "LOG_ARRAY";
    EXPECT_EQ(rd32(p, 16), (uint32_t)s_ProcessorUsageFeeder.Handle);
    totalCPUs = 0;
}

TEST_F(Records, LaterRecordsUploadNothingUnlessAResetAsks)
{
    ASSERT_TRUE(LogRecord(BB_CODE_VESK_OS_BOOT, nullptr, 0, nullptr));
    size_t n = received().size();
    ASSERT_TRUE(LogRecord(BB_CODE_VESK_OS_SHUTDOWN, nullptr, 0, nullptr));
    EXPECT_EQ(subtypes(n), (std::vector<std::string>{"details", "log-blob"}));
    n = received().size();
    setKelmReset(1);
    ASSERT_TRUE(LogRecord(BB_CODE_VESK_OS_SHUTDOWN, nullptr, 0, nullptr));
    // The reset repeats 19 code descriptors and 82 field descriptors before the two requests of
    // the record. The sum leaves no room for an allocation or a registration, so the feeders are
    // kept. The flag must be back at 0, or the next record would upload everything again.
    EXPECT_EQ(received().size() - n, 19u + 82u + 2u);
    EXPECT_EQ(Kelm_RESET, 0);
}

TEST_F(Records, InvalidHandleOnDetailsRegistersAgainAndRetriesOnce)
{
    ASSERT_TRUE(LogRecord(BB_CODE_VESK_OS_BOOT, nullptr, 0, nullptr));
    int old_handle = s_MainFeeder.Handle;
    size_t n = received().size();
    // The next details request is answered 5, and the simulated processor drops the handle as
    // well, so repeating the request with the old handle could not succeed.
    log.answer(5, 1, "details");
    ASSERT_TRUE(LogRecord(BB_CODE_VESK_OS_SHUTDOWN, nullptr, 0, nullptr));
    EXPECT_EQ(subtypes(n), (std::vector<std::string>{"details", "allocate", "register", "register", "details",
                                                     "log-blob"}));
    EXPECT_NE(s_MainFeeder.Handle, old_handle);
    // Kelm_reset is a different global from the Kelm_RESET of the previous test; the names differ
    // in case alone.
    EXPECT_EQ(Kelm_reset, 1) << "the non-zero answer ran the reset handler";
    EXPECT_EQ(log.records().size(), 2u);
}

TEST_F(Records, ClearedLogIsReportedOnceAndNotAfterAReset)
{
    ASSERT_TRUE(LogRecord(BB_CODE_VESK_OS_BOOT, nullptr, 0, nullptr));
    EXPECT_EQ(BB_GET_HLX_STATUS(), 0);
    log.clear();
    EXPECT_EQ(BB_GET_HLX_STATUS(), 1);
    EXPECT_EQ(BB_GET_HLX_STATUS(), 0);
    BB_INIT_DEBUG_GLOBALS(1);
    size_t n = received().size();
    EXPECT_EQ(BB_GET_HLX_STATUS(), 0);
    EXPECT_EQ(received().size(), n) << "no feeder: nothing is asked";
}

TEST_F(Records, DescriptorRetryCarriesTheClassNowInForce)
{
    // Answer 5 on the code descriptor of code 1 (no fields) and of code 3
    // (ten fields); each re-allocation gives a new class number.
    int allocations = 0;
    // This handler replaces log altogether. Allocations answer 33, 34 and 35 in turn, and other
    // requests succeed with a word made from the low byte of their sequence number, which gives
    // the two feeders different handles.
    set_handler([&](const Bytes &b) {
        uint32_t sub = rd32(b, 12);
        if (sub == 13)
            return std::vector<Bytes>{reply(32 + (uint32_t)++allocations)};
        // Each device holds its own copy of this handler, but static counters are shared by the
        // copies. A code is thus refused once, even if the repeated request arrives on the other
        // device.
        static int refused_code1 = 0, refused_code3 = 0;
        if (sub == 4 && rd32(b, 20) == 2 && ((b[30] == 1 && !refused_code1++) || (b[30] == 3 && !refused_code3++)))
            return std::vector<Bytes>{reply(5)};
        return std::vector<Bytes>{reply(0, 0x200 + (uint32_t)b[2])};
    });
    const std::string debug = RootEnv::root() + BB_DEBUG_FILE;
    // The lines are counted below, so those of earlier tests must be gone.
    unlink(debug.c_str());
    bb_debug_log = true;
    bool logged = LogRecord(BB_CODE_VESK_OS_BOOT, nullptr, 0, nullptr);
    // Logging is switched off before the assertion, which would otherwise leave the test with the
    // global still on.
    bb_debug_log = false;
    ASSERT_TRUE(logged);
    // After the first send of each descriptor, the handles in the line of its kind.
    size_t code_lines = 0, field_lines = 0;
    for (const std::string &l : vtest::split_lines(vtest::read_file(debug))) {
        code_lines += l.compare(0, 6, "Main: ") == 0;
        field_lines += l.compare(0, 13, "Main Feeder: ") == 0;
    }
    // 19 and not 21: the two repeated sends add no line of this kind.
    EXPECT_EQ(code_lines, 19u);
    EXPECT_EQ(field_lines, 82u);
    // Class of each descriptor by code and selection, in order.
    std::vector<std::vector<int>> seen;
    for (const Bytes &p : received())
        if (rd32(p, 12) == 4 && (p[30] == 1 || p[30] == 3))
            seen.push_back({p[30], (int)rd32(p, 20), p[29]});
    // Code 1 goes out with class 33, is refused, and is repeated with 34. Code 3 starts with 34,
    // is refused, and is repeated with 35, which its ten fields then carry too. A descriptor built
    // before the allocation and sent again unchanged would show the old class.
    std::vector<std::vector<int>> want = {{1, 2, 33}, {1, 2, 34}, {3, 2, 34}, {3, 2, 35}};
    for (int f = 0; f < 10; f++)
        want.push_back({3, 3, 35});
    EXPECT_EQ(seen, want);
}

} // namespace
