// kelmsim's health-log service on its own: requests built by hand, answers,
// checks and notes, the decoded records and the control functions.
#include "svc_healthlog.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace kelmsim::healthlog;

// Words are little-endian whatever the machine. The caller must leave four bytes from off on;
// nothing here checks it.
void put32(Bytes &b, size_t off, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b[off + (size_t)i] = (uint8_t)(v >> (8 * i));
}
uint32_t get32(const Bytes &b, size_t off)
{
    return (uint32_t)b[off] | ((uint32_t)b[off + 1] << 8) | ((uint32_t)b[off + 2] << 16) | ((uint32_t)b[off + 3] << 24);
}

// A request: header (pktsize, seqno, svc 17), type, subtype, then WORDS from 16.
Bytes req(uint32_t type, uint32_t sub, uint16_t seq, std::vector<uint32_t> words = {}, size_t size = kPacket)
{
    // The zero fill matters: the service flags stray bytes behind a message, and a full packet has
    // pktsize 0.
    Bytes b(size, 0);
    b[2] = (uint8_t)seq;
    b[3] = (uint8_t)(seq >> 8);
    b[6] = 17;
    put32(b, 8, type);
    put32(b, 12, sub);
    for (size_t i = 0; i < words.size(); i++)
        put32(b, 16 + 4 * i, words[i]);
    return b;
}

// The name stands at 20 here, while a registration has it at 16. The first byte gives the packet
// size, as this request is shorter than a full packet. The NUL behind the name comes from the zero
// fill.
Bytes alloc(uint16_t seq, const char *name)
{
    Bytes b = req(2, 13, seq, {}, kAllocPacket);
    b[0] = 52;
    memcpy(&b[20], name, strlen(name));
    return b;
}

// The name has the 32 bytes from 16 to 47. A feeder's capacity is size times count for arrays, so
// size 8 and count 2 take 16 bytes; the blob feeder passes 962 and 0.
Bytes reg(uint16_t seq, uint32_t cls, uint32_t flags, uint32_t size, uint32_t count)
{
    Bytes b = req(2, 1, seq);
    memcpy(&b[16], "VESK", 4);
    put32(b, 48, cls);
    put32(b, 52, flags);
    put32(b, 56, size);
    put32(b, 60, count);
    return b;
}

// The head bytes are flags, class, code, field index, type with severity, width and a 1. The
// eighth stays zero, and the text follows at 36, which is 28 + 8.
Bytes descriptor(uint16_t seq, uint32_t handle, uint32_t sel, std::vector<uint8_t> head, const char *text)
{
    Bytes b = req(2, 4, seq, {handle, sel, 96});
    for (size_t i = 0; i < head.size(); i++)
        b[28 + i] = head[i];
    memcpy(&b[28 + 8], text, strlen(text));
    return b;
}

// The size word at 20 says how much of the packet is data. The data starts at 32, and what follows
// it must stay zero.
Bytes log_req(uint16_t seq, uint32_t sub, uint32_t handle, const Bytes &data)
{
    Bytes b = req(2, sub, seq, {handle, (uint32_t)data.size()});
    std::copy(data.begin(), data.end(), b.begin() + 32);
    return b;
}

// send() fills this by position, so the order of the members matters. An rcode of 0xFFFFFFFF means
// that no reply came.
struct Sent {
    uint32_t rcode, word;
    std::vector<std::string> notes, flags;
    std::string error;
    bool has(const std::string &text) const
    {
        // Looks for the whole text, not a part of it, in the notes and in the flags, so a table of
        // cases need not say which of the two it expects.
        return std::find(notes.begin(), notes.end(), text) != notes.end() ||
               std::find(flags.begin(), flags.end(), text) != flags.end();
    }
};

class HealthLog : public ::testing::Test {
protected:
    // One request from process PID; like the recorder, the sender opens a new
    // channel after every non-zero answer but the class allocation's.
    Sent send(const Bytes &b, int pid = 100)
    {
        Outcome o = log.handle(b.data(), b.size(), Peer{pid, conn});
        last = o.fields;
        if (o.reply.empty())
            return {0xFFFFFFFF, 0, o.notes, o.flags, o.error};
        EXPECT_EQ(o.reply.size(), kPacket);
        uint32_t rcode = get32(o.reply, 8);
        // An allocation answers with the class number, so 33 is a success there and the channel
        // stays. The size test comes first because a request may be too short to have a type and a
        // subtype.
        if (rcode != 0 && !(b.size() >= 16 && get32(b, 8) == 2 && get32(b, 12) == 13))
            conn++;
        return {rcode, get32(o.reply, 12), o.notes, o.flags, o.error};
    }
    // Class 33, a blob feeder and an array feeder, and the codes 11 (two
    // dword fields) and 5 (flags and a text) described.
    void setup()
    {
        // The order is required: a feeder needs an allocated class, a descriptor needs a feeder,
        // and a field needs its code.
        ASSERT_EQ(send(alloc(1, "VESK")).rcode, 33u);
        main = send(reg(2, 33, 0, 962, 0)).word;
        array = send(reg(3, 33, 0x0C000000, 8, 2)).word;
        // The eight descriptors take the numbers 4 to 11, so seq ends at 12 for the test that
        // follows.
        uint16_t s = 4;
        ASSERT_EQ(send(descriptor(s++, main, 2, {0x84, 33, 11, 0, 0x24, 4, 1}, "OS Usage")).rcode, 0u);
        ASSERT_EQ(send(descriptor(s++, main, 3, {0x8C, 33, 11, 0, 0x24, 4, 1}, "Cartel Count")).rcode, 0u);
        // In 0x34 the high digit 3 makes the field signed, where 0x24 is unsigned, and the next
        // byte gives its width of 2. The low digit is the severity: 4 appears as Periodic in the
        // table and 5 as Configuration.
        ASSERT_EQ(send(descriptor(s++, main, 3, {0x8C, 33, 11, 1, 0x34, 2, 1}, "Delta")).rcode, 0u);
        ASSERT_EQ(send(descriptor(s++, main, 2, {0x84, 33, 5, 0, 0x05, 0, 1}, "Driver")).rcode, 0u);
        ASSERT_EQ(send(descriptor(s++, main, 3, {0x8C, 33, 5, 0, 0x65, 2, 1}, "Flags")).rcode, 0u);
        ASSERT_EQ(send(descriptor(s++, main, 3, {0x8C, 33, 5, 1, 0x15, 0, 1}, "Name")).rcode, 0u);
        ASSERT_EQ(send(descriptor(s++, array, 2, {0x84, 33, 13, 0, 0x24, 4, 1}, "Processor Usage")).rcode, 0u);
        ASSERT_EQ(send(descriptor(s++, array, 3, {0x8C, 33, 13, 0, 0x24, 4, 1}, "PCPU 0 USED %")).rcode, 0u);
        seq = s;
    }
    Log log;
    // Handles of the blob and the array feeder. They are valid until a reset, after which a test
    // must register again.
    uint32_t main = 0, array = 0;
    // The next sequence number for process 100. Requests of type 2 use it up even when they are
    // refused; CONTROL requests carry 0.
    uint16_t seq = 1;
    unsigned conn = 1;
    json last;
};

TEST_F(HealthLog, RegistrationAnswersClassAndHandles)
{
    setup();
    EXPECT_EQ(main, 0x101u);
    EXPECT_EQ(array, 0x102u);
    EXPECT_EQ(send(alloc(seq++, "VESK")).rcode, 33u) << "a class is allocated once per name";
    EXPECT_EQ(send(alloc(seq++, "OTHER")).rcode, 34u);
    EXPECT_EQ(log.descriptors().at(33).at(11).fields.size(), 2u);
}

TEST_F(HealthLog, RecordsAreDecodedByTheirDescriptors)
{
    setup();
    // A details request sets the code at 28, and the next record on that feeder is decoded by it.
    // Without this step the record is refused with 3.
    ASSERT_EQ(send(req(2, 3, seq++, {main, 2, 0, 11, 0})).rcode, 0u);
    // A dword of 13 and then a signed word: FE FF is 0xFFFE, which is -2.
    Sent s = send(log_req(seq++, 6, main, {13, 0, 0, 0, 0xFE, 0xFF}));
    EXPECT_EQ(s.rcode, 0u);
    ASSERT_EQ(send(req(2, 3, seq++, {main, 2, 0, 5, 0})).rcode, 0u);
    // After the flags word the described text ends at its first NUL. The "pci" behind it has no
    // descriptor and is listed as "(text 1)"; the last NUL closes the list and gives no value.
    s = send(log_req(seq++, 6, main, {3, 0, 'n', 't', 'g', '3', ' ', 0, 'p', 'c', 'i', 0, 0}));
    EXPECT_EQ(s.rcode, 0u);
    ASSERT_EQ(send(req(2, 3, seq++, {array, 2, 0, 13, 0})).rcode, 0u);
    // 16 bytes make two elements of 8. The one described field covers the first four bytes of
    // each, so 1 and 3 are shown, and 2 and 4 are not.
    s = send(log_req(seq++, 7, array, {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0}));
    EXPECT_EQ(s.rcode, 0u);
    ASSERT_EQ(log.records().size(), 3u);
    using V = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(log.records()[0].values, (V{{"Cartel Count", "13"}, {"Delta", "-2"}}));
    EXPECT_EQ(log.records()[1].values, (V{{"Flags", "3"}, {"Name", "ntg3 "}, {"(text 1)", "pci"}}));
    EXPECT_EQ(log.records()[2].values, (V{{"[0] PCPU 0 USED %", "1"}, {"[1] PCPU 0 USED %", "3"}}))
        << "each 8-byte element is decoded by the described fields";
    // The handle is printed in decimal: 258 is 0x102, the array feeder.
    EXPECT_EQ(last, json::parse(R"({"hl":"log-array","handle":258,"size":16,"code":13,
        "code_name":"Processor Usage","record":3,"fields":[["[0] PCPU 0 USED %","1"],["[1] PCPU 0 USED %","3"]],
        "rcode":0})"));
    std::string t = log.table();
    EXPECT_NE(t.find("Periodic       OS Usage: Cartel Count=13; Delta=-2\n"), std::string::npos) << t;
    EXPECT_NE(t.find("Configuration  Driver: Flags=3; Name=ntg3 ; (text 1)=pci\n"), std::string::npos) << t;
}

struct BadCase {
    const char *name;
    Bytes packet;
    uint32_t rcode;
    std::string note; // a note that must be there ("" none)
};

TEST_F(HealthLog, EveryRequestIsChecked)
{
    setup();
    Bytes wrong_size = req(2, 3, 0, {0x101, 2, 0, 11, 0}, 600);
    Bytes ctl_seq = req(3, 11, 9, {0x101});
    Bytes bad_flags = descriptor(0, 0x101, 2, {0x8C, 33, 7, 0, 0x05, 0, 1}, "Software");
    Bytes other_class = descriptor(0, 0x101, 2, {0x84, 34, 7, 0, 0x05, 0, 1}, "Software");
    Bytes field_first = descriptor(0, 0x101, 3, {0x8C, 33, 7, 0, 0x15, 0, 1}, "Vendor");
    Bytes no_nul = descriptor(0, 0x101, 2, {0x84, 33, 7, 0, 0x05, 0, 1}, "");
    // Fills the text area from 36 up to 124 without a NUL, so the end of the description is
    // missing even at the last byte.
    std::fill(no_nul.begin() + 36, no_nul.begin() + 28 + 96, 'x');
    // The handles are written as numbers, 0x101 for the blob and 0x102 for the array feeder,
    // because setup() always meets a new log. The array feeder holds 2 elements of 8 bytes, so 24
    // bytes are refused.
    const std::vector<BadCase> cases = {
        {"unknown type", req(5, 1, 0), 2, "message type 5 not served"},
        {"unserved subtype", req(2, 5, 0, {0x101}), 2, "BLACKBOX subtype 5 not served"},
        {"unknown handle", req(2, 3, 0, {0x999, 2, 0, 11, 0}), 5, "no feeder with handle 2457"},
        {"code without descriptor", req(2, 3, 0, {0x101, 2, 0, 4, 0}), 3, "code 4 has no descriptor"},
        {"record before its code", log_req(0, 6, 0x101, {1}), 3, "record before its code was set"},
        {"blob on the array feeder", log_req(0, 6, 0x102, {1}), 2, "blob on an array feeder"},
        {"array larger than the feeder", log_req(0, 7, 0x102, Bytes(24, 0)), 2, "record of 24 bytes on a feeder of 16"},
        {"descriptor flags", bad_flags, 2, "descriptor flags 140 where 132 belong"},
        {"descriptor of another class", other_class, 2, "descriptor of class 34 on a feeder of class 33"},
        {"field before its code", field_first, 3, "field descriptor of code 7 before its code"},
        {"description without its end", no_nul, 2, "description without its end"},
        {"register of an unknown class", reg(0, 99, 0, 962, 0), 2, "class 99 was not allocated"},
        {"packet of another size", wrong_size, 2, "request of 600 bytes with pktsize 0"},
        {"control with a sequence number", ctl_seq, 0, "CONTROL request with seqno 9"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes p = c.packet;
        // The packets were built with sequence number 0, and the real one is set just before
        // sending. The packet of 600 bytes is left out, so it does not use up a number.
        if (get32(p, 8) == 2 && p.size() == kPacket) { // keep the BLACKBOX sequence in step
            p[2] = (uint8_t)seq;
            p[3] = (uint8_t)(seq >> 8);
            seq++;
        }
        Sent s = send(p);
        EXPECT_EQ(s.rcode, c.rcode);
        EXPECT_TRUE(s.error.empty());
        EXPECT_TRUE(s.has(c.note)) << (s.notes.empty() ? "(no notes)" : s.notes[0]);
    }
    EXPECT_TRUE(log.records().empty());
    // Too short for a header, so the result is an error text and there is no reply.
    EXPECT_EQ(send(Bytes(10, 0)).error, "health-log request of 10 bytes");
}

// What the protocol does not allow is flagged, whatever the answer: each
// client process has one sequence (kept across resets), requests are
// zero-filled, and a channel answered non-zero is closed.
TEST_F(HealthLog, ProtocolBreachesAreFlagged)
{
    setup();
    // Reads main at each call, so packets built after the registration further down carry the new
    // handle.
    auto details = [&](uint16_t s) { return req(2, 3, s, {main, 2, 0, 11, 0}); };
    EXPECT_TRUE(send(details(seq++)).flags.empty());
    EXPECT_EQ(send(details((uint16_t)(seq - 1))).flags,
              std::vector<std::string>{"seqno " + std::to_string(seq - 1) + " repeated"});
    EXPECT_EQ(send(details(1)).flags, std::vector<std::string>{"seqno 1 where " + std::to_string(seq) + " was due"})
        << "1 is no new start for the same process";
    // After the jump to 1 the service goes on from there, so 2 is due. The local counter has to
    // follow, or later requests would be flagged too.
    seq = 2;
    EXPECT_TRUE(send(details(7), 200).flags.empty()) << "another process has a sequence of its own";
    EXPECT_TRUE(send(details(seq++)).flags.empty());
    EXPECT_TRUE(send(details(8), 200).flags.empty());
    log.reset();
    EXPECT_EQ(send(alloc(9, "VESK"), 200).rcode, 33u);
    EXPECT_EQ(send(alloc(1, "VESK"), 300).flags, std::vector<std::string>{}) << "a new process starts anywhere";
    EXPECT_EQ(send(alloc(seq - 1, "VESK")).flags,
              std::vector<std::string>{"seqno " + std::to_string(seq - 1) + " repeated"})
        << "the sequence outlives the reset";
    // The reset dropped the feeders, so the old handle is void and the requests below need a new
    // one.
    main = send(reg(seq++, 33, 0, 962, 0)).word;

    // Zero fill: a byte behind the message, a name not NUL-filled, a
    // description not NUL-filled, bytes behind a record's data, a CONTROL
    // request with an option.
    Bytes behind = details(seq++);
    // The packets are built in the order in which the loop sends them, which keeps their sequence
    // numbers in step. Each has one stray byte, so exactly one flag is expected.
    behind[900] = 1;
    Bytes name = reg(seq++, 33, 0, 962, 0);
    name[30] = 'x';
    Bytes text = descriptor(seq++, main, 2, {0x84, 33, 11, 0, 0x24, 4, 1}, "OS Usage");
    // The text starts at 36 and "OS Usage" ends at 44, so this byte, 36 + 60 = 96, lies in its
    // fill.
    text[36 + 60] = 'y';
    Bytes data = log_req(seq++, 6, main, Bytes(20, 0));
    // The data takes 32 to 51, so 52 is the first byte behind it.
    data[32 + 20] = 2;
    Bytes option = req(3, 11, 0, {main, 0, 4});
    const std::vector<std::pair<Bytes, std::string>> unfilled = {
        {behind, "byte 900 of the request is not zero-filled"},
        {name, "text field at 16 is not NUL-filled (byte 30)"},
        {text, "text field at 36 is not NUL-filled (byte 96)"},
        {data, "byte 52 of the request is not zero-filled"},
        {option, "byte 24 of the request is not zero-filled"},
    };
    for (const auto &u : unfilled)
        EXPECT_EQ(send(u.first).flags, std::vector<std::string>{u.second});

    // A channel answered non-zero must be closed; the class allocation's
    // answer does not count.
    EXPECT_EQ(log.handle(req(3, 11, 0, {0x999}).data(), kPacket, Peer{100, 50}).flags.size(), 0u);
    // handle() is called directly to stay on channel 50. send() would have moved to a new channel
    // after the answer 5.
    Outcome again = log.handle(req(3, 11, 0, {main}).data(), kPacket, Peer{100, 50});
    EXPECT_EQ(again.flags, std::vector<std::string>{"request on a channel that should have been closed after answer 5"});
    EXPECT_TRUE(log.handle(req(3, 11, 0, {main}).data(), kPacket, Peer{100, 51}).flags.empty());
}

TEST_F(HealthLog, ControlCommandsChangeWhatTheHostSees)
{
    setup();
    ASSERT_EQ(send(req(2, 3, seq++, {main, 2, 0, 11, 0})).rcode, 0u);
    ASSERT_EQ(send(log_req(seq++, 6, main, Bytes(6, 0))).rcode, 0u);
    // This query gives its result as the answer code itself, so 1 is no failure here.
    EXPECT_EQ(send(req(3, 13, 0)).rcode, 1u) << "supported";
    log.set_supported(false);
    EXPECT_EQ(send(req(3, 13, 0)).rcode, 0u);

    // Clear: records go, descriptors stay, each feeder reports it once.
    EXPECT_EQ(send(req(3, 11, 0, {main})).word, 0u);
    log.clear();
    EXPECT_TRUE(log.records().empty());
    // A clear is remembered for each feeder, and reading the status takes it back: main reports
    // 0x8000 once and then 0, while array still has its own report to give.
    EXPECT_EQ(send(req(3, 11, 0, {main})).word, 0x8000u);
    EXPECT_EQ(send(req(3, 11, 0, {main})).word, 0u);
    EXPECT_EQ(send(req(3, 11, 0, {array})).word, 0x8000u);
    ASSERT_EQ(send(log_req(seq++, 6, main, Bytes(6, 0))).rcode, 0u) << "the code stays described";

    // Disabled: INFO_GET says which, records are refused.
    log.disable(false, true);
    Outcome o = log.handle(req(3, 7, 0).data(), kPacket);
    EXPECT_EQ((std::vector<uint32_t>{get32(o.reply, 8), get32(o.reply, 24), get32(o.reply, 28), get32(o.reply, 32)}),
              (std::vector<uint32_t>{0, 1, 0, 1}));
    EXPECT_EQ(send(log_req(seq++, 6, main, Bytes(6, 0))).rcode, 9u);
    log.disable(false, false);

    // A chosen answer for the next DETAILS; 5 also forgets the handle.
    log.answer(5, 1, "details");
    // The blob passes and does not use up the chosen answer, which still waits for a details
    // request.
    EXPECT_EQ(send(log_req(seq++, 6, main, Bytes(6, 0))).rcode, 0u) << "another subtype is not touched";
    EXPECT_EQ(send(req(2, 3, seq++, {main, 2, 0, 11, 0})).rcode, 5u);
    EXPECT_EQ(send(req(2, 3, seq++, {main, 2, 0, 11, 0})).rcode, 5u) << "the handle is gone";

    // Reset: registrations go; the class and its descriptors stay.
    log.reset();
    EXPECT_TRUE(log.feeders().empty());
    EXPECT_EQ(send(alloc(seq++, "VESK")).rcode, 33u);
    uint32_t h = send(reg(seq++, 33, 0, 962, 0)).word;
    EXPECT_EQ(send(req(2, 3, seq++, {h, 2, 0, 11, 0})).rcode, 0u);
    // The two are the blobs sent after the clear and after the records were enabled again. The
    // refused one was not stored, and the reset leaves stored records in place.
    EXPECT_EQ(log.records().size(), 2u);

    // A chosen answer for one record code only.
    log.answer(5, 1, "details", 5);
    EXPECT_EQ(send(req(2, 3, seq++, {h, 2, 0, 11, 0})).rcode, 0u) << "code 11 is not touched";
    EXPECT_EQ(send(req(2, 3, seq++, {h, 2, 0, 5, 0})).rcode, 5u);

    // A reset instead of the answer to the second record of code 11.
    h = send(reg(seq++, 33, 0, 962, 0)).word;
    // The last argument is the number of matching records answered normally first. With 1, the
    // first blob gets its reply, and the second brings the reset and no reply.
    log.reset_on("log-blob", 11, 1);
    ASSERT_EQ(send(req(2, 3, seq++, {h, 2, 0, 11, 0})).rcode, 0u);
    EXPECT_EQ(send(log_req(seq++, 6, h, Bytes(6, 0))).rcode, 0u);
    Outcome o2 = log.handle(log_req(seq++, 6, h, Bytes(6, 0)).data(), kPacket, Peer{100, conn});
    EXPECT_TRUE(o2.reset);
    EXPECT_TRUE(o2.reply.empty());

    // A processor that forgets descriptors and class numbers on reset.
    log.reset();
    // This takes effect at the next reset, so the one before it still kept the class and its
    // descriptors.
    log.forget(true, true);
    log.reset();
    EXPECT_TRUE(log.descriptors().empty());
    EXPECT_EQ(send(alloc(seq++, "VESK")).rcode, 34u) << "a new class number";
    h = send(reg(seq++, 34, 0, 962, 0)).word;
    EXPECT_EQ(send(req(2, 3, seq++, {h, 2, 0, 11, 0})).rcode, 3u) << "code 11 is no longer described";
}

// A field is given as type, width and name. Text of type 1 has width 0 because its NUL ends it. An
// empty note means that decoding must give no notes at all.
struct DecodeCase {
    const char *name;
    std::vector<Field> fields;
    Bytes data;
    std::vector<std::pair<std::string, std::string>> values;
    std::string note;
};

TEST(Decode, FieldsByTypeAndWidth)
{
    // Numbers are little-endian: 2, 1 is 258, and 3, 0, 0, 1 is 3 + 16777216. A field that is cut
    // short gives a note and no value. Zeros behind the last text count as fill and add no further
    // texts.
    const std::vector<DecodeCase> cases = {
        {"widths", {{2, 1, "b"}, {2, 2, "w"}, {2, 4, "d"}, {2, 8, "q"}},
         {1, 2, 1, 3, 0, 0, 1, 4, 0, 0, 0, 0, 0, 0, 1},
         {{"b", "1"}, {"w", "258"}, {"d", "16777219"}, {"q", "72057594037927940"}}, ""},
        {"signed", {{3, 1, "s"}, {5, 4, "m"}}, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF}, {{"s", "-1"}, {"m", "-2"}}, ""},
        {"ends inside a field", {{2, 4, "d"}}, {1, 2}, {}, "field \"d\": record ends inside it"},
        {"text without its end", {{1, 0, "t"}}, {'a', 'b'}, {}, "field \"t\": text without its end"},
        {"bytes after the fields", {{2, 1, "b"}}, {7, 9}, {{"b", "7"}}, "undescribed text without its end"},
        {"fixed text field keeps its fill", {{2, 1, "u"}, {1, 0, "id"}}, {5, 'a', 0, 0, 0}, {{"u", "5"}, {"id", "a"}},
         ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CodeDesc d;
        // The index is the key under which the field is stored, so the list order is the order of
        // decoding.
        for (size_t i = 0; i < c.fields.size(); i++)
            d.fields[(int)i] = c.fields[i];
        std::vector<std::string> notes;
        auto v = decode_record(d, c.data.data(), c.data.size(), 0, &notes);
        EXPECT_EQ(v, c.values);
        if (c.note.empty())
            EXPECT_TRUE(notes.empty()) << notes[0];
        else
            EXPECT_NE(std::find(notes.begin(), notes.end(), c.note), notes.end());
    }
}

} // namespace
