/*
 * Answers health-log requests as a simulated processor would, and keeps the feeders, classes,
 * descriptors and records they create. handle() checks the packet, passes BLACKBOX messages to
 * blackbox() and CONTROL messages to control_req(), then builds the reply from what the handler
 * left in a Ctx. Both dispatchers first try the rules queued by reset_on() and answer(), which can
 * replace the normal handling. A record is accepted only after a fixed order of requests: allocate
 * a class, register a feeder, describe a code and then its fields, select the code with DETAILS,
 * and log. Deviations that do not stop a request are reported as flags, while a refusal sets the
 * reply code.
 */
#include "svc_healthlog.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "wire.h"

namespace kelmsim {
namespace healthlog {

namespace {

// Message types, compared with the 32-bit word at byte 8 of a request; the word at byte 12 holds
// the subtype.
constexpr uint32_t kBlackbox = 2, kControl = 3;
constexpr uint32_t kClearedBit = 0x8000;

// Indexed by subtype, so position matters. The strings are also keys: code_of() and forced()
// compare against them, and answer() and reset_on() rules are matched by them, so renaming one
// here silently stops those matches.
const char *const kBlackboxNames[] = {"?",        "register", "unregister", "details",  "descriptor",
                                      "filter",   "log-blob", "log-array",  "log-field", "log-instance",
                                      "log-raw",  "log-static", "command",  "allocate"};
const char *const kControlNames[] = {"?",       "disable",  "clear",     "buffer-read", "reset",
                                     "hold",    "file-disabled", "info",  "range",       "flush",
                                     "timer",   "status",   "shutdown",  "supported",   "download-info"};

// The range test matters because a descriptor's severity is a four-bit value and can reach 15,
// well past the end of the table.
const char *severity_name(int s)
{
    static const char *const names[] = {"?", "Critical", "Non-critical", "Informational", "Periodic",
                                        "Configuration"};
    return s >= 1 && s <= 5 ? names[s] : "?";
}

// A NUL-terminated text of at most MAX bytes at P; false when no NUL is there.
bool text_at(const uint8_t *p, size_t max, std::string *out)
{
    // With max 0 the search finds nothing and the result is false. On failure *out keeps its old
    // content.
    const void *nul = memchr(p, 0, max);
    if (!nul)
        return false;
    out->assign((const char *)p, (size_t)((const uint8_t *)nul - p));
    return true;
}

// Little-endian value of n bytes, n being at most 8: the bytes 34 12 give 0x1234. It works byte by
// byte, so p needs no alignment.
uint64_t le_n(const uint8_t *p, size_t n)
{
    uint64_t v = 0;
    for (size_t i = 0; i < n; i++)
        v |= (uint64_t)p[i] << (8 * i);
    return v;
}

// Gives a list of [name, value] arrays instead of an object, so that field order and repeated
// names survive.
json pairs_json(const std::vector<std::pair<std::string, std::string>> &v)
{
    json a = json::array();
    for (const auto &kv : v)
        a.push_back({kv.first, kv.second});
    return a;
}

} // namespace

const char *blackbox_name(uint32_t subtype)
{
    return subtype < sizeof kBlackboxNames / sizeof kBlackboxNames[0] ? kBlackboxNames[subtype] : "?";
}

const char *control_name(uint32_t subtype)
{
    return subtype < sizeof kControlNames / sizeof kControlNames[0] ? kControlNames[subtype] : "?";
}

// ---- decoding ----------------------------------------------------------------

namespace {

// Decodes one run of fields from P (N bytes) into OUT, names prefixed with
// PREFIX; returns the bytes used.
size_t decode_fields(const CodeDesc &d, const uint8_t *p, size_t n, const std::string &prefix,
                     std::vector<std::pair<std::string, std::string>> *out, std::vector<std::string> *notes)
{
    // Descriptors carry no offsets: a field starts where the one before it ended. A 4-byte number
    // followed by a text, in the bytes 05 00 00 00 'o' 'k' 00, gives 5 and "ok" and returns 7.
    size_t off = 0;
    for (const auto &kv : d.fields) {
        const Field &f = kv.second;
        std::string name = prefix + f.name;
        if (f.type == 1) {
            std::string text;
            if (off >= n || !text_at(p + off, n - off, &text)) {
                notes->push_back("field \"" + name + "\": text without its end");
                // Once a field cannot be measured, the position of the following ones is unknown,
                // so decoding stops. Returning n claims the whole run, which keeps decode_record()
                // from reading the rest as undescribed texts. Fields decoded so far stay in *out.
                return n;
            }
            out->push_back({name, text});
            // The terminating NUL belongs to the field, hence the extra byte; an empty text still
            // uses one.
            off += text.size() + 1;
            continue;
        }
        // For numbers the format is the width in bytes. Any other value maps to 0, which marks a
        // field whose length cannot be known.
        size_t w = f.format == 1 || f.format == 2 || f.format == 4 || f.format == 8 ? f.format : 0;
        if (w == 0) {
            notes->push_back("field \"" + name + "\": binary field of no fixed width");
            return n;
        }
        if (off + w > n) {
            notes->push_back("field \"" + name + "\": record ends inside it");
            return n;
        }
        uint64_t v = le_n(p + off, w);
        if (f.type == 3 || f.type == 5) { // signed
            // Sign extension: the value is moved to the top of 64 bits and shifted back
            // arithmetically. A one-byte 0xFF is shifted by 56 both ways and becomes -1.
            int64_t s = w == 8 ? (int64_t)v : (int64_t)(v << (64 - 8 * w)) >> (64 - 8 * w);
            out->push_back({name, std::to_string(s)});
        } else {
            out->push_back({name, std::to_string(v)});
        }
        off += w;
    }
    return off;
}

} // namespace

// An element of 0 means a single record; otherwise data is an array of elements of that many
// bytes, all with the same layout. Problems are added to *notes and whatever could be decoded is
// still returned.
std::vector<std::pair<std::string, std::string>> decode_record(const CodeDesc &d, const uint8_t *data, size_t n,
                                                               size_t element, std::vector<std::string> *notes)
{
    std::vector<std::pair<std::string, std::string>> out;
    if (element > 0) {
        // A partial last element is noted but not decoded: 10 bytes in elements of 4 give elements
        // [0] and [1], and the last 2 bytes are left out.
        if (n % element != 0)
            notes->push_back("array of " + std::to_string(n) + " bytes in elements of " + std::to_string(element));
        for (size_t i = 0; i + element <= n; i += element)
            decode_fields(d, data + i, element, "[" + std::to_string(i / element) + "] ", &out, notes);
        return out;
    }
    size_t off = decode_fields(d, data, n, "", &out, notes);
    // Texts that no field describes, then the closing NUL.
    int extra = 0;
    // An empty text ends the list. After the described fields, 'a' 'b' 00 'c' 00 00 gives "(text
    // 1)" = ab and "(text 2)" = c, and the loop stops at the last byte.
    while (off < n && data[off] != 0) {
        std::string text;
        if (!text_at(data + off, n - off, &text)) {
            notes->push_back("undescribed text without its end");
            return out;
        }
        out.push_back({"(text " + std::to_string(++extra) + ")", text});
        off += text.size() + 1;
    }
    // What remains may be zero padding of any length; a single nonzero byte makes the whole
    // remainder worth a note.
    for (size_t i = off; i < n; i++) {
        if (data[i] != 0) {
            notes->push_back(std::to_string(n - off) + " bytes after the last field");
            break;
        }
    }
    return out;
}

// ---- requests ------------------------------------------------------------------

struct Log::Ctx {
    // The request bytes belong to the caller of handle(); a Ctx lives for just that one call.
    const uint8_t *p;
    size_t n;
    Peer peer;
    Outcome out;
    uint32_t rcode = RC_OK;
    uint32_t word = 0;  // reply word at 12
    Bytes info;         // INFO_GET block at 24

    // Reads past the end give 0, so handlers can fetch fields without a length check, but they
    // cannot tell a missing field from a zero one.
    uint32_t u32(size_t off) const { return off + 4 <= n ? le32(p + off) : 0; }
    void add(const char *key, const json &v) { out.fields[key] = v; }
    void add_num(const char *key, long long v) { add(key, v); }
    void add_str(const char *key, const std::string &v) { add(key, v); }
    void note(const std::string &s) { out.notes.push_back(s); }
    // Flags record where the host departs from the protocol and leave the reply code alone; notes
    // explain what the simulator did or found.
    void flag(const std::string &s) { out.flags.push_back(s); }
    // Only records the refusal. The caller has to return by itself, or later steps still run and
    // may change state.
    void refuse(uint32_t code, const std::string &why)
    {
        rcode = code;
        note(why);
    }
};

// Sequence numbers are followed per process, not per connection. The first request of a process
// may carry any number, since there is nothing to compare it with.
void Log::check_sequence(Ctx &c, uint16_t seqno)
{
    auto it = last_seq_.find(c.peer.pid);
    if (it != last_seq_.end()) {
        // The cast makes the count wrap, so 0 is due after 65535.
        uint16_t due = (uint16_t)(it->second + 1);
        if (seqno == it->second)
            c.flag("seqno " + std::to_string(seqno) + " repeated");
        else if (seqno != due)
            c.flag("seqno " + std::to_string(seqno) + " where " + std::to_string(due) + " was due");
    }
    // Stored even after a mismatch, so that one gap is flagged once: with 5, 8, 9 only the 8 is
    // reported.
    last_seq_[c.peer.pid] = seqno;
}

// Every byte that the request's message does not use must be 0, and a text
// field must be NUL-filled behind its text.
void Log::check_fill(Ctx &c, uint32_t type, uint32_t sub)
{
    struct Span {
        size_t from, to;
        bool text;
    };
    // Spans must be listed in ascending order, because the scan below moves a single cursor
    // forward and treats whatever lies between two spans as unused. The first entry is the 16-byte
    // header.
    std::vector<Span> used = {{0, 16, false}};
    if (type == kControl) {
        used.push_back({16, 20, false});
    } else if (type == kBlackbox) {
        switch (sub) {
        case 13: used.insert(used.end(), {{16, 20, false}, {20, 52, true}}); break;
        // For a register request the name takes bytes 16 to 47 and four numbers take 48 to 63, so
        // everything from byte 64 on has to be zero.
        case 1: used.insert(used.end(), {{16, 48, true}, {48, 64, false}}); break;
        case 2: used.push_back({16, 20, false}); break;
        case 3: used.push_back({16, 36, false}); break;
        case 4: used.insert(used.end(), {{16, 36, false}, {36, 124, true}}); break;
        case 6:
        // The payload starts at 32 and its length is the request's own size field, capped at
        // kMaxBlob.
        case 7: used.push_back({16, 32 + std::min<size_t>(c.u32(20), kMaxBlob), false}); break;
        default: used.push_back({16, c.n, false}); // not served; nothing to judge
        }
    } else {
        return;
    }
    size_t at = 0;
    for (const Span &s : used) {
        size_t to = std::min(s.to, c.n);
        for (; at < s.from && at < c.n; at++)
            if (c.p[at] != 0) {
                c.flag("byte " + std::to_string(at) + " of the request is not zero-filled");
                return;
            }
        if (s.text) {
            // A text without a NUL gives a null pointer and skips the loop; refusing such a text
            // is left to the handler. For "abc" at byte 16 the NUL is at 19, and the rest of the
            // field is checked from there.
            const uint8_t *nul = (const uint8_t *)memchr(c.p + s.from, 0, to > s.from ? to - s.from : 0);
            for (const uint8_t *q = nul; q && q < c.p + to; q++)
                if (*q != 0) {
                    c.flag("text field at " + std::to_string(s.from) + " is not NUL-filled (byte " +
                           std::to_string(q - c.p) + ")");
                    return;
                }
        }
        at = std::max(at, to);
    }
    for (; at < c.n; at++)
        if (c.p[at] != 0) {
            c.flag("byte " + std::to_string(at) + " of the request is not zero-filled");
            return;
        }
}

// Only a request too short for its header yields an error without a reply. Anything longer gets a
// full reply packet, even when refused, unless a reset rule fires.
Outcome Log::handle(const uint8_t *p, size_t n, const Peer &peer)
{
    Ctx c{p, n, peer, {}, RC_OK, 0, {}};
    if (n < 16) {
        c.out.error = "health-log request of " + std::to_string(n) + " bytes";
        return c.out;
    }
    uint16_t pktsize = le16(p), seqno = le16(p + 2), cmdno = le16(p + 4);
    uint32_t type = le32(p + 8), sub = le32(p + 12);
    bool alloc = type == kBlackbox && sub == 13;
    // A host that keeps using a channel after a nonzero answer is only flagged; the request is
    // still served.
    auto owed = owed_close_.find(peer.conn);
    if (owed != owed_close_.end())
        c.flag("request on a channel that should have been closed after answer " + std::to_string(owed->second));
    // An allocation has its own packet size and repeats it in pktsize, while other requests are
    // kPacket bytes long with pktsize 0.
    if (alloc ? (n != kAllocPacket || pktsize != kAllocPacket) : (n != kPacket || pktsize != 0))
        c.flag("request of " + std::to_string(n) + " bytes with pktsize " + std::to_string(pktsize));
    if (cmdno != 0)
        c.flag("cmdno " + std::to_string(cmdno));
    // More lenient than the flag above: an allocation sent in a kPacket-sized packet is flagged
    // but still served.
    if (n != kPacket && !(alloc && n == kAllocPacket)) {
        c.refuse(RC_BAD_REQUEST, "not a whole health-log packet");
    } else if (type == kBlackbox) {
        // Sequence and fill checks run before the handler, so a refused or forced request still
        // advances the sequence. CONTROL requests take no part in it and must carry 0.
        check_sequence(c, seqno);
        check_fill(c, type, sub);
        blackbox(c);
    } else if (type == kControl) {
        if (seqno != 0)
            c.flag("CONTROL request with seqno " + std::to_string(seqno));
        check_fill(c, type, sub);
        control_req(c);
    } else {
        c.add_num("type", type);
        c.refuse(RC_BAD_REQUEST, "message type " + std::to_string(type) + " not served");
    }
    if (c.out.reset)
        return c.out; // no answer: the processor resets

    // Every answer but 0 closes the host's channel; the class allocation's
    // answer is the class number.
    if (c.rcode != RC_OK && !alloc)
        owed_close_[peer.conn] = c.rcode;
    // The reply is kPacket bytes even for an allocation. Starting from zeros leaves every byte not
    // written below at 0, and the sequence number is echoed.
    c.out.reply.assign(kPacket, 0);
    uint8_t *r = c.out.reply.data();
    put16(r, (uint16_t)kPacket);
    put16(r + 2, seqno);
    put16(r + 4, 0x8000);
    put16(r + 6, kService);
    put32(r + 8, c.rcode);
    put32(r + 12, c.word);
    if (!c.info.empty())
        memcpy(r + 24, c.info.data(), std::min<size_t>(c.info.size(), kPacket - 24));
    c.add_num("rcode", c.rcode);
    return c.out;
}

// Finds the record code a request is about before its handler has run, reading the raw fields at
// their offsets. Log requests carry no code, so it comes from the feeder, where an earlier DETAILS
// put it. The result is -1 when there is none.
int Log::code_of(Ctx &c, const std::string &subtype) const
{
    if (subtype == "details")
        return (int)c.u32(28);
    if (subtype == "descriptor")
        return c.n > 30 ? c.p[30] : -1;
    if (subtype == "log-blob" || subtype == "log-array") {
        auto f = feeders_.find((int)c.u32(16));
        return f == feeders_.end() ? -1 : f->second.code;
    }
    return -1;
}

// An empty subtype and a negative code act as wildcards. A rule with a code of 0 or more cannot
// match a subtype that has no code, because code_of() gives -1 there.
bool Log::matches(Ctx &c, const std::string &want, int code, const std::string &subtype) const
{
    return (want.empty() || want == subtype) && (code < 0 || code == code_of(c, subtype));
}

bool Log::resets_here(Ctx &c, const std::string &subtype)
{
    auto it = std::find_if(reset_on_.begin(), reset_on_.end(),
                           [&](const ResetOn &r) { return matches(c, r.subtype, r.code, subtype); });
    if (it == reset_on_.end())
        return false;
    // Counts down the matching requests to let through: with after = 2 the first two pass and the
    // third resets. Only the first matching rule in the list counts; a later one waits until that
    // is used up.
    if (it->after-- > 0)
        return false;
    // Erased when it fires, so each rule resets once.
    reset_on_.erase(it);
    c.note("the processor resets before it answers");
    c.out.reset = true;
    return true;
}

// Answers in place of the handler, which then does not run: a forced answer to a log request
// stores no record, and one to a registration creates no feeder.
bool Log::forced(Ctx &c, const std::string &subtype)
{
    auto it = std::find_if(forced_.begin(), forced_.end(),
                           [&](const Forced &f) { return matches(c, f.subtype, f.record_code, subtype); });
    if (it == forced_.end())
        return false;
    // The handler would have reported these fields; they are added here so that the outcome still
    // shows which descriptor was turned down.
    if (subtype == "descriptor") {
        c.add_num("selection", c.u32(20));
        c.add_num("class", c.n > 29 ? c.p[29] : 0);
    }
    int code = code_of(c, subtype);
    if (code >= 0)
        c.add_num("code", code);
    c.rcode = it->code;
    c.note("answered with the chosen code " + std::to_string(it->code));
    if (it->code == RC_INVALID_HANDLE) {
        uint32_t h = c.u32(16);
        // Keeps the state in step with the answer: a handle called invalid is really gone for
        // later requests. Register and allocate are left out because their bytes at 16 are not a
        // handle.
        if (subtype != "register" && subtype != "allocate" && feeders_.erase((int)h))
            c.note("handle " + std::to_string(h) + " forgotten");
        if (forget_class_) {
            classes_.clear();
            c.note("class numbers forgotten");
        }
    }
    // The rule is used up only after it has been read, since erasing it invalidates the iterator.
    if (--it->count <= 0)
        forced_.erase(it);
    return true;
}

void Log::blackbox(Ctx &c)
{
    uint32_t sub = c.u32(12);
    std::string name = blackbox_name(sub);
    c.add_str("hl", name);
    // The order counts: a due reset wins over a forced answer, and the forced rule is then not
    // used up.
    if (resets_here(c, name) || forced(c, name))
        return;
    switch (sub) {
    case 13: on_allocate(c); break;
    case 1: on_register(c); break;
    case 2: on_unregister(c); break;
    case 3: on_details(c); break;
    case 4: on_descriptor(c); break;
    case 6: on_log(c, false); break;
    case 7: on_log(c, true); break;
    default: c.refuse(RC_BAD_REQUEST, "BLACKBOX subtype " + std::to_string(sub) + " not served");
    }
}

// Looks up a feeder and, when there is none, has already set the refusal, so callers just return
// on null. The pointer goes stale once the entry is erased from feeders_.
Feeder *Log::feeder(Ctx &c, uint32_t handle)
{
    c.add_num("handle", (int32_t)handle);
    auto it = feeders_.find((int)handle);
    if (it == feeders_.end()) {
        c.refuse(RC_INVALID_HANDLE, "no feeder with handle " + std::to_string((int32_t)handle));
        return nullptr;
    }
    return &it->second;
}

void Log::on_allocate(Ctx &c)
{
    std::string name;
    if (!text_at(c.p + 20, 32, &name) || name.empty()) {
        c.refuse(RC_BAD_REQUEST, "class name without its end");
        return;
    }
    if (c.u32(16) != 0)
        c.flag("class field " + std::to_string(c.u32(16)));
    // Allocation is repeatable: a known name gets its earlier number back. After the names are
    // forgotten, the same name gets a fresh number, because next_class_ is not wound back.
    auto it = classes_.find(name);
    if (it == classes_.end())
        it = classes_.emplace(name, next_class_++).first;
    c.add_str("name", name);
    c.add_num("class", it->second);
    c.rcode = it->second; // the answer code is the class number
}

void Log::on_register(Ctx &c)
{
    std::string name;
    if (!text_at(c.p + 16, 32, &name)) {
        c.refuse(RC_BAD_REQUEST, "feeder name without its end");
        return;
    }
    Feeder f;
    f.name = name;
    f.cls = c.u32(48);
    f.flags = c.u32(52);
    f.size = c.u32(56);
    f.count = c.u32(60);
    c.add_str("name", name);
    c.add_num("class", f.cls);
    char flags[16];
    snprintf(flags, sizeof flags, "0x%08x", f.flags);
    c.add_str("flags", flags);
    c.add_num("size", f.size);
    c.add_num("count", f.count);
    // The class arrives as a number, while classes_ is keyed by name, so the values have to be
    // searched.
    bool known = std::any_of(classes_.begin(), classes_.end(), [&](const auto &kv) { return kv.second == f.cls; });
    if (!known) {
        c.refuse(RC_BAD_REQUEST, "class " + std::to_string(f.cls) + " was not allocated");
        return;
    }
    // The product is taken in 64 bits, because 65536 times 65536 would wrap to 0 in 32 bits and
    // pass the limit. An array feeder is bounded by its total size, a blob feeder by kMaxBlob
    // alone.
    if (f.size == 0 || (f.array() ? f.count == 0 || (uint64_t)f.size * f.count > 65536 : f.size > kMaxBlob)) {
        c.refuse(RC_BAD_REQUEST, "feeder of " + std::to_string(f.size) + " bytes and " + std::to_string(f.count) +
                                     " elements");
        return;
    }
    if (!f.array() && f.count != 0)
        c.flag("blob feeder with count " + std::to_string(f.count));
    // Assigned after the last check, so a refused registration uses up no handle. The host finds
    // the handle in the reply word.
    f.handle = next_handle_++;
    feeders_[f.handle] = f;
    c.word = (uint32_t)f.handle;
    c.add_num("new_handle", f.handle);
}

void Log::on_unregister(Ctx &c)
{
    uint32_t h = c.u32(16);
    if (!feeder(c, h))
        return;
    // Descriptors and records stay: descriptors belong to the class and records hold their own
    // copies of the feeder's data.
    feeders_.erase((int)h);
    c.word = h;
}

void Log::on_details(Ctx &c)
{
    Feeder *f = feeder(c, c.u32(16));
    if (!f)
        return;
    uint32_t mask = c.u32(20), cls = c.u32(24), code = c.u32(28), flags = c.u32(32);
    c.add_num("mask", mask);
    c.add_num("code", code);
    if (mask != 2 || cls != 0 || flags != 0)
        c.flag("DETAILS with mask " + std::to_string(mask) + ", class " + std::to_string(cls) + ", flags " +
               std::to_string(flags));
    // Bit 2 of the mask asks for the code to be set. Mask 3 is flagged but still sets it; mask 1
    // is flagged, answered with RC_OK and changes nothing.
    if (!(mask & 2))
        return;
    const auto &codes = desc_[f->cls];
    auto d = codes.find((int)code);
    if (d == codes.end()) {
        c.refuse(RC_NOT_DESCRIBED, "code " + std::to_string(code) + " has no descriptor");
        return;
    }
    c.add_str("code_name", d->second.name);
    // The selection sticks to the feeder and applies to each later log request until another
    // DETAILS replaces it.
    f->code = (int)code;
}

void Log::on_descriptor(Ctx &c)
{
    Feeder *f = feeder(c, c.u32(16));
    if (!f)
        return;
    uint32_t sel = c.u32(20), size = c.u32(24);
    // The 96-byte descriptor fills bytes 28 to 123: eight single bytes, then 88 bytes of text.
    const uint8_t *t = c.p + 28;
    c.add_num("selection", sel);
    if (size != 96 || (sel != 2 && sel != 3)) {
        c.refuse(RC_BAD_REQUEST, "descriptor of " + std::to_string(size) + " bytes, selection " +
                                     std::to_string(sel));
        return;
    }
    uint8_t flags = t[0], cls = t[1], code = t[2], field = t[3];
    c.add_num("class", cls);
    uint8_t want = sel == 2 ? 0x84 : 0x8C;
    std::string text;
    if (!text_at(t + 8, 88, &text))
        c.refuse(RC_BAD_REQUEST, "description without its end");
    else if (flags != want)
        c.refuse(RC_BAD_REQUEST, "descriptor flags " + std::to_string(flags) + " where " + std::to_string(want) +
                                     " belong");
    else if (cls != (uint8_t)f->cls)
        c.refuse(RC_BAD_REQUEST, "descriptor of class " + std::to_string(cls) + " on a feeder of class " +
                                     std::to_string(f->cls));
    else if (code == 0)
        c.refuse(RC_BAD_REQUEST, "descriptor of code 0");
    // Catches a refusal from any branch of the chain above, before the stored descriptors are
    // touched.
    if (c.rcode != RC_OK)
        return;
    if (sel == 2 && field != 0)
        c.flag("code descriptor with field " + std::to_string(field));
    if ((t[6] & 3) == 0 || t[7] != 0)
        c.flag("descriptor visibility " + std::to_string(t[6]) + ", reserved " + std::to_string(t[7]));
    // Descriptors are kept per class, so feeders of the same class share them.
    auto &codes = desc_[f->cls];
    c.add_num("code", code);
    if (sel == 2) {
        CodeDesc &d = codes[code];
        // One byte holds two values: 0x13 means severity 3 and type 1.
        d.severity = t[4] & 0x0F;
        d.type = t[4] >> 4;
        d.format = t[5];
        d.visibility = t[6] & 3;
        d.name = text;
        // Describing a code again drops its fields, so the host has to send the field descriptors
        // after it once more.
        d.fields.clear();
        c.add_str("code_name", text);
        c.add_num("severity", d.severity);
        c.add_num("format", d.format);
        return;
    }
    auto d = codes.find(code);
    if (d == codes.end()) {
        c.refuse(RC_NOT_DESCRIBED, "field descriptor of code " + std::to_string(code) + " before its code");
        return;
    }
    if ((t[4] & 0x0F) != d->second.severity)
        c.flag("field descriptor with severity " + std::to_string(t[4] & 0x0F));
    // A repeated field number overwrites the earlier description.
    Field &fd = d->second.fields[field];
    fd.type = t[4] >> 4;
    fd.format = t[5];
    fd.name = text;
    c.add_num("field", field);
    c.add_str("field_name", text);
    c.add_num("type", fd.type);
    c.add_num("format", fd.format);
}

void Log::on_log(Ctx &c, bool array)
{
    Feeder *f = feeder(c, c.u32(16));
    if (!f)
        return;
    uint32_t size = c.u32(20);
    c.add_num("size", size);
    if (c.u32(24) != 0 || c.u32(28) != 0)
        c.flag("instance " + std::to_string(c.u32(24)) + ", field " + std::to_string(c.u32(28)));
    if (array != f->array()) {
        c.refuse(RC_BAD_REQUEST, std::string(array ? "array record on a blob feeder" : "blob on an array feeder"));
        return;
    }
    // For an array this is the capacity of the whole array. A record may be shorter than that; an
    // empty one is accepted for a blob only.
    uint64_t room = array ? (uint64_t)f->size * f->count : f->size;
    if (size > kMaxBlob || size > room || (size == 0 && array)) {
        c.refuse(RC_BAD_REQUEST, "record of " + std::to_string(size) + " bytes on a feeder of " +
                                     std::to_string(room));
        return;
    }
    if (f->code < 0) {
        c.refuse(RC_NOT_DESCRIBED, "record before its code was set");
        return;
    }
    const auto &codes = desc_[f->cls];
    auto d = codes.find(f->code);
    c.add_num("code", f->code);
    if (d == codes.end()) {
        c.refuse(RC_NOT_DESCRIBED, "code " + std::to_string(f->code) + " has no descriptor");
        return;
    }
    c.add_str("code_name", d->second.name);
    // Tested after the handle, size and code, so those mistakes are reported even while the log is
    // disabled.
    if (sw_disable_ || hw_disable_) {
        c.refuse(RC_DISABLED, "the health log is disabled");
        return;
    }
    if (d->second.fields.empty() && size != 0)
        c.note("data for a code without fields");
    Record r;
    r.no = next_record_++;
    r.t = wall_s();
    r.cls = f->cls;
    r.code = f->code;
    r.handle = f->handle;
    r.array = array;
    // Values are decoded now, with the descriptor as it stands, so a later change to the
    // descriptor leaves them as they are. An array passes its element size, a blob passes 0.
    r.values = decode_record(d->second, c.p + 32, size, array ? f->size : 0, &c.out.notes);
    c.add_num("record", r.no);
    c.add("fields", pairs_json(r.values));
    records_.push_back(std::move(r));
}

void Log::control_req(Ctx &c)
{
    uint32_t sub = c.u32(12), param = c.u32(16);
    std::string name = control_name(sub);
    c.add_str("hl", name);
    if (resets_here(c, name) || forced(c, name))
        return;
    switch (sub) {
    case 11: { // STATUS_GET of a feeder
        Feeder *f = feeder(c, param);
        if (!f)
            return;
        c.word = f->cleared ? kClearedBit : 0;
        // Reading the status clears it: after clear(), a feeder reports the bit once and then 0
        // until the next clear().
        f->cleared = false;
        c.add_num("status", c.word);
        return;
    }
    case 13: // SUPPORTED: the verdict is the answer code
        c.rcode = supported_ ? RC_SUPPORTED : RC_OK;
        c.word = supported_ ? 1 : 0;
        c.add("supported", supported_);
        return;
    case 7: { // INFO_GET
        // The reply word gives the length of the block, which handle() copies to byte 24 of the
        // reply. Words the code does not set stay 0.
        c.word = 32;
        c.info.assign(32, 0);
        put32(&c.info[0], 1);
        put32(&c.info[4], sw_disable_ ? 1 : 0);
        put32(&c.info[8], hw_disable_ ? 1 : 0);
        c.add("sw_disable", sw_disable_);
        c.add("hw_disable", hw_disable_);
        return;
    }
    default:
        c.refuse(RC_BAD_REQUEST, "CONTROL subtype " + std::to_string(sub) + " not served");
    }
}

// ---- control -------------------------------------------------------------------

void Log::clear()
{
    records_.clear();
    // Each registered feeder learns of the clearing by its next status request; one registered
    // later starts without the mark. Record numbers continue from where they were.
    for (auto &kv : feeders_)
        kv.second.cleared = true;
}

// Either switch alone makes on_log() refuse records, while INFO_GET reports the two separately.
void Log::disable(bool sw, bool hw)
{
    sw_disable_ = sw;
    hw_disable_ = hw;
}

// Rules are tried in the order they were added and the first match wins. A count below 1 is taken
// as 1.
void Log::answer(uint32_t answer, int count, const std::string &subtype, int code)
{
    forced_.push_back({answer, count > 0 ? count : 1, subtype, code});
}

void Log::reset_on(const std::string &subtype, int code, int after)
{
    reset_on_.push_back({subtype, code, after > 0 ? after : 0});
}

// Handles from before the reset are then answered with RC_INVALID_HANDLE. Records, sequence
// numbers and waiting reset_on() rules are kept, and next_handle_ is not wound back, so new
// feeders do not take over old handles.
void Log::reset()
{
    feeders_.clear();
    forced_.clear();
    owed_close_.clear(); // every channel hangs up
    if (forget_desc_)
        desc_.clear();
    if (forget_class_)
        classes_.clear();
}

// Changes nothing at once. Both settings take effect at the next reset(), and the one for classes
// also when RC_INVALID_HANDLE is forced.
void Log::forget(bool descriptors, bool classes)
{
    forget_desc_ = descriptors;
    forget_class_ = classes;
}

std::string Log::table() const
{
    std::string s = "  #  time      class  code  severity       record\n";
    for (const Record &r : records_) {
        // Name and severity are looked up at print time, unlike the stored values. If the
        // descriptors have been forgotten since, the line shows "?" and "(undescribed)" but keeps
        // its values.
        const CodeDesc *d = nullptr;
        auto cls = desc_.find(r.cls);
        if (cls != desc_.end()) {
            auto it = cls->second.find(r.code);
            if (it != cls->second.end())
                d = &it->second;
        }
        char head[128];
        time_t secs = (time_t)r.t;
        struct tm tmv;
        // Times are printed in UTC, as the time of day only.
        gmtime_r(&secs, &tmv);
        char when[16];
        strftime(when, sizeof when, "%H:%M:%S", &tmv);
        snprintf(head, sizeof head, "%3u  %s  %5u  %4d  %-13s  ", r.no, when, r.cls, r.code,
                 d ? severity_name(d->severity) : "?");
        // The name is joined as a string, not through the fixed buffer, so its length is not
        // limited by it.
        std::string line = head + (d ? d->name : std::string("(undescribed)"));
        for (size_t i = 0; i < r.values.size(); i++)
            line += (i ? "; " : ": ") + r.values[i].first + "=" + r.values[i].second;
        s += line + "\n";
    }
    return s;
}

} // namespace healthlog
} // namespace kelmsim
