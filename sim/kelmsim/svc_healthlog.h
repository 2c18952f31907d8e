// kelmsim's health-log service (service 17): the processor's side of the
// health log. One Log per simulated processor keeps the classes, feeders,
// descriptors and records; every request packet is checked, answered and
// described for the journal, and the control functions clear or disable the
// log, answer a chosen code, reset the processor and print the log as a table.
//
// Requests and replies are byte buffers: a 1008-byte packet (the class
// allocation comes as 52 bytes) that begins with the channel packet header,
// then the message type (2 BLACKBOX, 3 CONTROL) at 8 and its body from 12.
#ifndef KELMSIM_SVC_HEALTHLOG_H
#define KELMSIM_SVC_HEALTHLOG_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kelmsim {
namespace healthlog {

using Bytes = std::vector<uint8_t>;
using json = nlohmann::ordered_json;

constexpr uint16_t kService = 17;
constexpr size_t kPacket = 1008;
constexpr size_t kAllocPacket = 52;
constexpr size_t kMaxBlob = 962;

// Answer codes of this processor.
enum : uint32_t {
    RC_OK = 0,
    RC_SUPPORTED = 1,     // SUPPORTED: the health log is there
    RC_BAD_REQUEST = 2,   // malformed or not served
    RC_NOT_DESCRIBED = 3, // a record of a code without a descriptor
    RC_INVALID_HANDLE = 5,
    RC_DISABLED = 9,      // records refused while the log is disabled
};

// Who sent a request: the client process (the processor keeps one sequence
// per process) and the connection it came on.
struct Peer {
    int pid = 0;
    unsigned conn = 0;
};

// What one request gave: the reply (empty: none is sent), the decoded request
// as a JSON object, notes on how it was answered, flags for what the protocol
// does not allow (a sequence number out of turn, bytes not zero-filled, a
// request on a channel that should have been closed, ...), an error when the
// request could not be answered at all, and whether the processor resets
// instead of answering.
struct Outcome {
    Bytes reply;
    json fields = json::object();
    std::vector<std::string> notes;
    std::vector<std::string> flags;
    std::string error;
    bool reset = false;
};

struct Field {
    uint8_t type = 0, format = 0;
    std::string name;
};

struct CodeDesc {
    uint8_t severity = 0, type = 0, format = 0, visibility = 0;
    std::string name;
    std::map<int, Field> fields;
};

struct Feeder {
    int handle = 0;
    std::string name;
    uint32_t cls = 0, flags = 0, size = 0, count = 0;
    int code = -1;        // set by DETAILS
    bool cleared = false; // status bit 0x8000 until read
    bool array() const { return (flags & 0x08000000u) != 0; }
};

struct Record {
    unsigned no = 0;
    double t = 0;
    uint32_t cls = 0;
    int code = 0;
    int handle = 0;
    bool array = false;
    std::vector<std::pair<std::string, std::string>> values;
};

class Log {
public:
    // One request of N bytes from PEER.
    Outcome handle(const uint8_t *p, size_t n, const Peer &peer = Peer());

    // Control: records go, descriptors stay; every feeder reports the clear once.
    void clear();
    void disable(bool sw, bool hw);
    // The next COUNT requests (of SUBTYPE only, when not empty: a BLACKBOX or
    // CONTROL subtype name such as "details" or "status"; of record code CODE
    // only, when not negative: DETAILS, DESCRIPTOR and records) are answered
    // with ANSWER and change nothing, except that 5 also forgets the named
    // handle (and, when classes are forgotten, the class numbers).
    void answer(uint32_t answer, int count, const std::string &subtype, int code = -1);
    // The processor resets instead of answering the request of SUBTYPE (and
    // CODE, as above) that comes after AFTER others of its kind.
    void reset_on(const std::string &subtype, int code, int after);
    // Processor reset: registrations (feeders and their handles) go; the
    // sequence of each client process stays.
    void reset();
    // What a reset (and a forced answer 5) forgets besides the feeders: the
    // descriptors, and the class numbers (a name allocated again gets a new one).
    void forget(bool descriptors, bool classes);
    void set_supported(bool on) { supported_ = on; }
    // The log as a person on the processor's side sees it.
    std::string table() const;

    const std::vector<Record> &records() const { return records_; }
    const std::map<uint32_t, std::map<int, CodeDesc>> &descriptors() const { return desc_; }
    const std::map<int, Feeder> &feeders() const { return feeders_; }

private:
    struct Forced {
        uint32_t code;
        int count;
        std::string subtype;
        int record_code;
    };
    struct ResetOn {
        std::string subtype;
        int code;
        int after;
    };
    struct Ctx; // one request being answered

    void blackbox(Ctx &c);
    void control_req(Ctx &c);
    void check_sequence(Ctx &c, uint16_t seqno);
    void check_fill(Ctx &c, uint32_t type, uint32_t sub);
    // The record code a request is about (DETAILS, DESCRIPTOR, records), or -1.
    int code_of(Ctx &c, const std::string &subtype) const;
    bool matches(Ctx &c, const std::string &want, int code, const std::string &subtype) const;
    bool resets_here(Ctx &c, const std::string &subtype);
    Feeder *feeder(Ctx &c, uint32_t handle);
    void on_allocate(Ctx &c);
    void on_register(Ctx &c);
    void on_unregister(Ctx &c);
    void on_details(Ctx &c);
    void on_descriptor(Ctx &c);
    void on_log(Ctx &c, bool array);
    bool forced(Ctx &c, const std::string &subtype);

    std::map<std::string, uint32_t> classes_; // by name; kept across resets
    std::map<uint32_t, std::map<int, CodeDesc>> desc_;
    std::map<int, Feeder> feeders_;
    std::vector<Record> records_;
    std::vector<Forced> forced_;
    uint32_t next_class_ = 0x21;
    int next_handle_ = 0x101;
    unsigned next_record_ = 1;
    std::map<int, uint16_t> last_seq_;      // by client process
    std::map<unsigned, uint32_t> owed_close_; // connection -> the non-zero answer it got
    std::vector<ResetOn> reset_on_;
    bool forget_desc_ = false, forget_class_ = false;
    bool sw_disable_ = false, hw_disable_ = false;
    bool supported_ = true;
};

// Name of a BLACKBOX or CONTROL subtype ("?" when unknown).
const char *blackbox_name(uint32_t subtype);
const char *control_name(uint32_t subtype);
// A record's values decoded by the code's field descriptors; notes on what did
// not fit. ELEMENT is the array element size (0 for a blob).
std::vector<std::pair<std::string, std::string>> decode_record(const CodeDesc &d, const uint8_t *data, size_t n,
                                                               size_t element, std::vector<std::string> *notes);

} // namespace healthlog
} // namespace kelmsim

#endif
