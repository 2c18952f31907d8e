// The simulator's core: the journal, the endpoints, replies and their faults,
// the dispatch of frames from the host, and the epoll loop.
#include "services.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sstream>

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelmsim {

namespace {

// What an epoll event is about: kind, endpoint and descriptor.
enum Kind : uint64_t { SIG, CTL_LISTEN, CTL, LISTEN, CLIENT, UP };

// Packs what run needs to route an event into the 64 bits epoll hands back: kind from bit 48,
// index in bits 32 to 47, descriptor below. CLIENT (4) on endpoint 2 with descriptor 9 becomes
// 0x0004000200000009. The unsigned casts keep a negative value from spilling into the higher
// fields.
uint64_t tag(int kind, int index, int fd)
{
    return ((uint64_t)kind << 48) | ((uint64_t)(uint16_t)index << 32) | (uint32_t)fd;
}

constexpr size_t kJournalHigh = 1 << 16; // buffered bytes that force a write

} // namespace

// Digits are filled in from the right, so 0x94 gives "0x0094"; bits above the lowest 16 are
// dropped.
std::string hex4(unsigned v)
{
    static const char digits[] = "0123456789abcdef";
    std::string s = "0x0000";
    for (int i = 0; i < 4; i++)
        s[5 - i] = digits[(v >> (4 * i)) & 15];
    return s;
}

// Base 0 accepts decimal, 0x hexadecimal and leading-zero octal, so "010" is 8. The whole string
// must be a number, and *V is left alone on failure.
bool parse_long(const std::string &s, long *v)
{
    if (s.empty())
        return false;
    char *end;
    // strtol sets errno on overflow but doesn't clear it, so an old value would look like a
    // failure.
    errno = 0;
    long x = strtol(s.c_str(), &end, 0);
    if (*end || errno)
        return false;
    *v = x;
    return true;
}

// Strings may hold bytes that aren't valid UTF-8, such as text from a control line. The replace
// handler substitutes them where the default would throw.
std::string dump(const json &j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

// ---- journal ---------------------------------------------------------------

Journal::~Journal()
{
    flush();
    if (fd_ >= 0)
        close(fd_);
}

bool Journal::open(const std::string &path, std::string *err)
{
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        *err = "cannot open journal " + path + ": " + strerror(errno);
        return false;
    }
    return true;
}

void Journal::add(const json &j)
{
    // With no file open, records are discarded and the buffer doesn't grow.
    if (fd_ < 0)
        return;
    buf_ += dump(j);
    buf_ += '\n';
    if (buf_.size() >= kJournalHigh)
        flush();
}

namespace {

// Digits come out lowest first and are then copied in reverse. The do loop makes 0 print as "0".
void append_uint(std::string &out, unsigned long v)
{
    char d[24];
    int n = 0;
    do {
        d[n++] = (char)('0' + v % 10);
        v /= 10;
    } while (v);
    while (n)
        out += d[--n];
}

// The fixed fields of a frame record, as the JSON object's first members.
void append_frame(std::string &out, const Rec::Frame &f)
{
    // The text is put together by hand and the object is left open; Journal::add appends the
    // remaining members and the closing brace. A message too short for a header has no pktsize to
    // svc members.
    char t[32];
    snprintf(t, sizeof t, "%.6f", f.t);
    out += "{\"t\":";
    out += t;
    out += ",\"ep\":";
    append_uint(out, (unsigned long)f.ep);
    out += ",\"dir\":\"";
    out += f.dir;
    out += '"';
    if (f.head) {
        static const char digits[] = "0123456789abcdef";
        const char cmdx[] = {'0', 'x', digits[f.cmd >> 12], digits[(f.cmd >> 8) & 15], digits[(f.cmd >> 4) & 15],
                             digits[f.cmd & 15], 0};
        out += ",\"pktsize\":";
        append_uint(out, f.pktsize);
        out += ",\"seqno\":";
        append_uint(out, f.seqno);
        out += ",\"cmd\":";
        append_uint(out, f.cmd);
        out += ",\"cmdx\":\"";
        out += cmdx;
        out += "\",\"svc\":";
        append_uint(out, f.svc);
    }
    out += ",\"bytes\":";
    append_uint(out, (unsigned long)f.bytes);
    out += ",\"hex\":\"";
    out += f.hex;
    out += '"';
}

} // namespace

// A frame record is written straight into the buffer, with the members the service added after the
// fixed ones. Any other record gets its notes and error stored in r.j first, so the caller's
// record changes.
void Journal::add(Rec &r)
{
    if (r.frame) {
        if (fd_ < 0)
            return;
        append_frame(buf_, *r.frame);
        for (auto &m : r.j.items()) {
            buf_ += ',';
            buf_ += dump(m.key());
            buf_ += ':';
            buf_ += dump(m.value());
        }
        if (!r.notes.empty()) {
            buf_ += ",\"notes\":";
            buf_ += dump(r.notes);
        }
        if (!r.err.empty()) {
            buf_ += ",\"error\":";
            buf_ += dump(r.err);
        }
        buf_ += "}\n";
        if (buf_.size() >= kJournalHigh)
            flush();
        return;
    }
    if (!r.notes.empty())
        r.j["notes"] = r.notes;
    if (!r.err.empty())
        r.j["error"] = r.err;
    add(r.j);
}

// Partial writes are continued where they stopped. After a failure the buffer is emptied all the
// same: records are lost, but the simulator keeps running and its memory stays bounded.
void Journal::flush()
{
    size_t done = 0;
    while (fd_ >= 0 && done < buf_.size()) {
        ssize_t n = write(fd_, buf_.data() + done, buf_.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            fprintf(stderr, "kelmsim: journal write failed: %s\n", n < 0 ? strerror(errno) : "no progress");
            break;
        }
        done += (size_t)n;
    }
    buf_.clear();
}

// ---- Sim -------------------------------------------------------------------

Sim::Sim(const Config &c) : cfg(c)
{
    // The destructor closes what isn't negative, so it can also clean up after a start that failed
    // halfway.
    for (int &fd : listen_)
        fd = -1;
}

// Clients go first, while the epoll descriptor and the journal still work, because drop_client
// uses both. The "stop" record is written last, after the "close" records.
Sim::~Sim()
{
    for (int ep = 0; ep < kEndpoints; ep++) {
        if (clients[ep])
            drop_client(ep, "shutdown");
        if (listen_[ep] >= 0) {
            close(listen_[ep]);
            unlink(endpoint_path(ep).c_str());
        }
    }
    for (auto &c : ctls_)
        close(c.first);
    if (ctl_fd_ >= 0) {
        close(ctl_fd_);
        unlink(cfg.control.c_str());
    }
    if (sigfd_ >= 0)
        close(sigfd_);
    if (epfd_ >= 0)
        close(epfd_);
    if (!cfg.ready.empty())
        unlink(cfg.ready.c_str());
    Rec r = record("stop");
    journal.add(r);
    journal.flush();
}

std::string Sim::endpoint_path(int ep) const
{
    return cfg.root + "/vmfs/devices/char/vmkdriver/kelmio-d0ccb" + std::to_string(ep);
}

// The result of mkdir is ignored because most of the path usually exists already. A real failure
// shows when a file or socket is created below it.
static void mkdirs(const std::string &path)
{
    std::string cur;
    std::stringstream ss(path);
    std::string part;
    while (std::getline(ss, part, '/')) {
        if (part.empty())
            continue;
        cur += "/" + part;
        mkdir(cur.c_str(), 0755);
    }
}

// Adding falls back to modifying, so the same call registers a descriptor and later changes its
// events, as flush does with EPOLLOUT.
void Sim::watch(int fd, uint32_t events, int kind, int index)
{
    struct epoll_event e = {};
    e.events = events;
    e.data.u64 = tag(kind, index, fd);
    if (epoll_ctl(epfd_, EPOLL_CTL_ADD, fd, &e) != 0 && errno == EEXIST)
        epoll_ctl(epfd_, EPOLL_CTL_MOD, fd, &e);
}

void Sim::unwatch(int fd) { epoll_ctl(epfd_, EPOLL_CTL_DEL, fd, nullptr); }

bool Sim::start(std::string *err)
{
    mkdirs(cfg.root + "/sim");
    if (!journal.open(cfg.journal, err))
        return false;
    mkdirs(cfg.nvram);
    mkdirs(cfg.root + "/vmfs/devices/char/vmkdriver");

    epfd_ = epoll_create1(EPOLL_CLOEXEC);
    if (epfd_ < 0) {
        *err = std::string("epoll: ") + strerror(errno);
        return false;
    }
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    // Blocked signals are left for the signalfd to report. Otherwise their default action would
    // end the process at once, without the destructor's journal flush and removal of sockets.
    sigprocmask(SIG_BLOCK, &set, nullptr);
    sigfd_ = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    signal(SIGPIPE, SIG_IGN);
    watch(sigfd_, EPOLLIN, SIG, 0);

    for (int ep = 0; ep < kEndpoints; ep++) {
        // SOCK_SEQPACKET keeps message boundaries, so one recv in on_client yields one frame.
        listen_[ep] = unix_listen(endpoint_path(ep), SOCK_SEQPACKET, 8, err);
        if (listen_[ep] < 0)
            return false;
        watch(listen_[ep], EPOLLIN, LISTEN, ep);
    }
    ctl_fd_ = unix_listen(cfg.control, SOCK_STREAM, 16, err);
    if (ctl_fd_ < 0)
        return false;
    watch(ctl_fd_, EPOLLIN, CTL_LISTEN, 0);

    Rec r = record("start");
    r.j["pid"] = (int)getpid();
    r.j["agentx"] = cfg.agentx;
    journal.add(r);
    journal.flush();
    if (!cfg.ready.empty()) {
        // Written under another name and then renamed, so whoever waits for the ready file doesn't
        // see it half written. It comes last, when the endpoints and the control socket are
        // already listening.
        std::string tmp = cfg.ready + ".w";
        FILE *f = fopen(tmp.c_str(), "w");
        bool written = f && fprintf(f, "%d\n", (int)getpid()) > 0;
        // Buffered text may reach the disk only at fclose, so its result counts as well.
        if (f)
            written = fclose(f) == 0 && written;
        if (!written || rename(tmp.c_str(), cfg.ready.c_str()) != 0) {
            unlink(tmp.c_str());
            *err = "cannot write ready file " + cfg.ready;
            return false;
        }
    }
    return true;
}

Rec Sim::record(const char *ev)
{
    Rec r;
    r.j.get_ref<json::object_t &>().reserve(16); // a frame record's fields, without regrowing
    r.j["t"] = wall_s();
    if (*ev)
        r.j["ev"] = ev;
    return r;
}

void Sim::journal_event(const char *ev, int ep, const std::string &detail)
{
    Rec r = record(ev);
    if (ep >= 0)
        r.j["ep"] = ep;
    if (!detail.empty())
        r.j["detail"] = detail;
    journal.add(r);
}

// Takes the header apart for the journal without judging it. The route's own fields are added even
// if the handler later rejects the frame, so those functions must check lengths themselves.
Rec Sim::frame_rec(int ep, const char *dir, const uint8_t *p, size_t n)
{
    Rec r;
    r.frame.reset(new Rec::Frame);
    Rec::Frame &f = *r.frame;
    f.t = wall_s();
    f.ep = ep;
    f.dir = dir;
    f.bytes = n;
    if (n >= 8) {
        f.head = true;
        f.pktsize = le16(p);
        f.seqno = le16(p + 2);
        f.cmd = le16(p + 4);
        f.svc = le16(p + 6);
        const Route *route = find_route(f.svc, f.cmd);
        if (route && route->fields)
            route->fields(p, n, r);
    }
    f.hex = hex(p, n);
    return r;
}

// ---- endpoints ---------------------------------------------------------------

void Sim::on_accept(int ep)
{
    // A connection is accepted even when it will be refused, because the answer is a byte sent
    // over it: 1 for granted, 0 for refused and then closed. An endpoint serves one client at a
    // time.
    int fd = accept4(listen_[ep], nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return;
    const char *why = nullptr;
    if (clients[ep])
        why = "busy";
    else if (refused[ep])
        why = "refused";
    else if (mono_ms() < down_until)
        why = "reset";
    Rec r = record("connect");
    r.j["ep"] = ep;
    r.j["granted"] = !why;
    if (why)
        r.j["detail"] = why;
    journal.add(r);
    journal.flush(); // the host learns the answer from the next byte
    uint8_t b = why ? 0 : 1;
    ssize_t n = send(fd, &b, 1, MSG_NOSIGNAL);
    if (why || n != 1) {
        if (!why)
            journal_event("close", ep, std::string("grant not sent: ") + strerror(errno));
        close(fd);
        return;
    }
    // Set after the grant byte, which goes out on the still blocking socket.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    clients[ep].reset(new Client);
    clients[ep]->fd = fd;
    clients[ep]->ep = ep;
    clients[ep]->conn = next_conn++;
    struct ucred cred = {};
    socklen_t len = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0)
        clients[ep]->pid = (int)cred.pid;
    watch(fd, EPOLLIN, CLIENT, ep);
}

// Does nothing on an empty endpoint, which processor_reset relies on. Otherwise the Client is
// destroyed at the end, so a caller must not touch its reference or pointer afterwards.
void Sim::drop_client(int ep, const std::string &reason)
{
    Client *c = clients[ep].get();
    if (!c)
        return;
    // No ack can come for these any more. Left pending, they would be matched with the first ack
    // of the next client on this endpoint.
    for (auto &e : events)
        if (e.ep == ep && e.state == "pending")
            e.state = "lost";
    if (active_ep == ep)
        active_ep = -1;
    journal_event("close", ep, reason);
    journal.flush(); // the host sees the hang-up next
    close_upstream(*c);
    if (epfd_ >= 0)
        unwatch(c->fd);
    close(c->fd);
    clients[ep].reset();
}

void Sim::queue(Client &c, Bytes data, int64_t delay_ms)
{
    int64_t due = mono_ms() + std::max<int64_t>(0, delay_ms);
    // If the last frame is due at 500, one queued at 100 without delay also becomes due at 500.
    // Due times therefore don't decrease along the queue, and flush and run need to look at the
    // front alone.
    if (!c.out.empty())
        due = std::max(due, c.out.back().due); // keep the order of the channel
    c.out.push_back({due, std::move(data)});
}

void Sim::flush(Client &c)
{
    int64_t now = mono_ms();
    bool full = false;
    while (!c.out.empty() && c.out.front().due <= now) {
        Outgoing &o = c.out.front();
        // Journalled before the host can see it, so a reader of the journal
        // never misses a frame the host already has.
        if (!o.journalled) {
            // When the socket is full the frame stays at the front and is tried again later; the
            // flag keeps it from being journalled twice.
            Rec r = frame_rec(c.ep, "out", o.data.data(), o.data.size());
            journal.add(r);
            o.journalled = true;
        }
        journal.flush();
        ssize_t n = send(c.fd, o.data.data(), o.data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            full = true;
            break;
        }
        c.out.pop_front();
        if (n < 0) {
            drop_client(c.ep, std::string("send failed: ") + strerror(errno));
            // drop_client has destroyed c, so the code below must not run.
            return;
        }
    }
    // EPOLLOUT is requested only while the socket is full. Left on, it would wake the loop without
    // pause, as an idle socket is nearly always writable.
    if (full != c.want_out) {
        c.want_out = full;
        watch(c.fd, full ? EPOLLIN | EPOLLOUT : EPOLLIN, CLIENT, c.ep);
    }
}

Bytes reply_frame(const uint8_t *req, size_t size)
{
    Bytes rep(size, 0);
    put16(&rep[0], (uint16_t)size);
    put16(&rep[2], le16(req + 2));
    put16(&rep[4], (uint16_t)(le16(req + 4) | 0x8000));
    put16(&rep[6], le16(req + 6));
    return rep;
}

void Sim::reply(Client &c, Bytes data, const char *scope)
{
    // The first fault in the list that fits wins, and a negative endpoint fits all of them. One
    // reply uses up one count of one fault.
    auto it = std::find_if(faults.begin(), faults.end(), [&](const Fault &f) {
        return (f.ep < 0 || f.ep == c.ep) && (f.scope == "any" || f.scope == scope);
    });
    if (it == faults.end()) {
        queue(c, std::move(data));
        return;
    }
    // Copied because the erase below invalidates the iterator.
    Fault f = *it;
    if (--it->count <= 0)
        faults.erase(it);
    Rec r = record("fault");
    r.j["ep"] = c.ep;
    r.j["kind"] = f.kind;
    r.j["scope"] = scope;
    r.j["value"] = f.value;
    journal.add(r);
    if (f.kind == "drop")
        return;
    if (f.kind == "delay") {
        // The queue keeps its order, so frames queued behind this one are held back too.
        queue(c, std::move(data), f.value);
        return;
    }
    if (f.kind == "short") {
        // A reply is cut, not lengthened: a value beyond its size leaves it whole.
        data.resize(std::min<size_t>(data.size(), (size_t)std::max<long>(0, f.value)));
    } else if (f.kind == "stale") {
        uint16_t seq = data.size() >= 4 ? le16(&data[2]) : 0;
        bool ipmi = data.size() >= 8 && le16(&data[6]) == 1;
        // Sends at least one copy with a different sequence number ahead of the real reply. IPMI
        // numbers stay within 1 to 64, so after 64 comes 1: (64 - 1 + 1) % 64 + 1. On other
        // services 5 is followed by 6, and a reply numbered 0 gets copies numbered from 1.
        for (long i = 1; i <= std::max<long>(1, f.value); i++) {
            Bytes copy = data;
            uint16_t s = seq == 0 ? (uint16_t)i
                         : ipmi   ? (uint16_t)(((seq - 1 + i) % 64) + 1)
                                  : (uint16_t)(seq + i);
            if (copy.size() >= 4)
                put16(&copy[2], s);
            queue(c, std::move(copy));
        }
        if (f.only)
            return;
    } else if (f.kind == "netfn") {
        // Replaces the upper six bits and keeps the lower two: value 7 turns 0x19 into 0x1d. As
        // with the two kinds below, a reply too short to have the byte goes out unchanged.
        if (data.size() > 8)
            data[8] = (uint8_t)((f.value << 2) | (data[8] & 3));
    } else if (f.kind == "ccode") {
        if (data.size() > 10)
            data[10] = (uint8_t)f.value;
    } else if (f.kind == "errcode") {
        if (data.size() >= 12)
            put32(&data[8], (uint32_t)f.value);
    }
    queue(c, std::move(data));
}

void Sim::on_client(int ep)
{
    Client *c = clients[ep].get();
    uint8_t buf[kMaxMsg];
    // MSG_TRUNC makes recv return the real length of a message longer than the buffer, which is
    // how an oversized one is noticed below.
    ssize_t n = recv(c->fd, buf, sizeof buf, MSG_TRUNC | MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return;
    if (n <= 0) {
        drop_client(ep, n == 0 ? "closed by the host" : std::string("recv: ") + strerror(errno));
        return;
    }
    size_t got = std::min<size_t>((size_t)n, sizeof buf);
    Rec r = frame_rec(ep, "in", buf, got);
    if ((size_t)n > sizeof buf)
        r.error("message of " + std::to_string(n) + " bytes is longer than any frame");
    else
        dispatch(*c, buf, got, r);
    std::string err = r.err;
    // Journalled before the drop, so the offending frame stands ahead of the "close" record it
    // causes.
    journal.add(r);
    if (!err.empty())
        drop_client(ep, "bad frame: " + err);
    // Carried out after dispatch has returned, because processor_reset destroys the Client that
    // the handler was working with.
    if (reset_pending) {
        reset_pending = false;
        processor_reset(0);
    }
}

// The listening sockets stay open. Until down_until passes, on_accept answers new connections with
// a refusal; with 0 the host may reconnect at once.
void Sim::processor_reset(long down_ms)
{
    journal_event("reset", -1, "down " + std::to_string(down_ms) + " ms");
    healthlog.reset(); // registrations go with the processor
    for (int ep = 0; ep < kEndpoints; ep++)
        drop_client(ep, "processor reset");
    down_until = mono_ms() + down_ms;
}

void Sim::dispatch(Client &c, const uint8_t *p, size_t n, Rec &r)
{
    // Handlers rely on these checks and read the header without testing n again. An error recorded
    // here or by a handler makes on_client drop the endpoint.
    if (n < 8) {
        r.error("frame shorter than its header");
        return;
    }
    uint16_t pktsize = le16(p), cmd = le16(p + 4), svc = le16(p + 6);
    // Health-log requests carry pktsize 0 (the class allocation its length);
    // that service checks its packets itself.
    if (svc != healthlog::kService && (pktsize < 8 || pktsize > n)) {
        r.error("pktsize " + std::to_string(pktsize) + " with " + std::to_string(n) + " bytes");
        return;
    }
    if (const Route *route = find_route(svc, cmd)) {
        route->handle(*this, c, p, n, r);
        return;
    }
    // Tells a wrong command on a known service from a service with no row at all; both end the
    // connection.
    bool known = std::any_of(kRoutes, kRoutes + kRouteCount, [&](const Route &x) { return x.svc == svc; });
    r.error(known ? "unknown command " + hex4(cmd) : "unsupported service " + std::to_string(svc));
}

// ---- upstream AgentX ----------------------------------------------------------

bool Sim::connect_upstream(Client &c, Rec *r)
{
    if (cfg.agentx.empty())
        return false;
    std::string err;
    // Overwrites c.up, so an earlier connection must be closed before the call. On failure c.up is
    // negative, which the rest of the code reads as "not connected".
    c.up = unix_connect(cfg.agentx, SOCK_STREAM, &err);
    if (c.up < 0) {
        if (r)
            r->note(err);
        return false;
    }
    // Bounds the write loop in on_agentx. The simulator has a single loop, so a master that stops
    // reading would otherwise hold up all endpoints.
    struct timeval tv = {2, 0};
    setsockopt(c.up, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    c.upbuf.clear();
    watch(c.up, EPOLLIN, UP, c.ep);
    return true;
}

// May be called with no connection open; then it just empties upbuf.
void Sim::close_upstream(Client &c)
{
    if (c.up >= 0) {
        journal.flush(); // the master sees the hang-up next
        unwatch(c.up);
        close(c.up);
        c.up = -1;
    }
    c.upbuf.clear();
}

void Sim::on_upstream(int ep)
{
    Client &c = *clients[ep];
    uint8_t buf[4096];
    ssize_t n = recv(c.up, buf, sizeof buf, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    if (n <= 0) {
        // The host's session stays open and the host isn't told; the gap is bridged when on_agentx
        // reconnects.
        journal_event("upstream-closed", ep);
        close_upstream(c);
        return;
    }
    relay_upstream(*this, c, buf, (size_t)n);
}

// ---- control -----------------------------------------------------------------

void Sim::on_ctl_accept()
{
    int fd = accept4(ctl_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0)
        return;
    ctls_[fd] = Ctl();
    watch(fd, EPOLLIN, CTL, 0);
}

void Sim::close_ctl(int fd)
{
    unwatch(fd);
    close(fd);
    ctls_.erase(fd);
}

// Returns false when the connection should end. The caller closes it, because close_ctl erases the
// Ctl that this function still refers to.
bool Sim::on_ctl(int fd, Ctl &ctl)
{
    char buf[4096];
    ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return true;
    if (n <= 0)
        return false;
    ctl.in.append(buf, (size_t)n);
    // Stops a client that sends without a newline from filling memory. What is left after the loop
    // is an unfinished line, kept for the next read.
    if (ctl.in.size() > 65536)
        return false;
    size_t nl;
    while ((nl = ctl.in.find('\n')) != std::string::npos) {
        std::string line = ctl.in.substr(0, nl);
        ctl.in.erase(0, nl + 1);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::string out = dump(control(*this, line)) + "\n";
        // What the command did is in the journal before its answer.
        journal.flush();
        // Answers are short; a client that does not read them is dropped.
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        // The answer is sent on a socket made blocking for the moment, and the limit of two
        // seconds is the longest one send can stall the loop.
        struct timeval tv = {2, 0};
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        bool sent = send(fd, out.data(), out.size(), MSG_NOSIGNAL) == (ssize_t)out.size();
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        if (!sent)
            return false;
    }
    return true;
}

// ---- loop --------------------------------------------------------------------

int Sim::run()
{
    struct epoll_event evs[64];
    while (!quit) {
        // Finds the earliest frame due on any endpoint, to sleep until then. With a frame due in
        // 40 ms the timeout is 40; with an overdue one it is 0, and with none the wait is
        // open-ended.
        int64_t now = mono_ms(), next = -1;
        for (auto &c : clients) // a full endpoint waits for EPOLLOUT instead
            if (c && !c->out.empty() && !c->want_out && (next < 0 || c->out.front().due < next))
                next = c->out.front().due;
        int timeout = next < 0 ? -1 : (int)std::max<int64_t>(0, next - now);
        if (timeout != 0)
            journal.flush(); // idle: nothing to do until an event comes
        int n = epoll_wait(epfd_, evs, 64, timeout);
        if (n < 0 && errno != EINTR) {
            perror("kelmsim: epoll_wait");
            return 1;
        }
        for (int i = 0; i < n; i++) {
            uint64_t t = evs[i].data.u64;
            int kind = (int)(t >> 48), idx = (int)(uint16_t)(t >> 32), fd = (int)(uint32_t)t;
            switch (kind) {
            case SIG: {
                struct signalfd_siginfo si;
                // The rest of the batch and the flush below still run; the loop ends at its next
                // test.
                if (read(sigfd_, &si, sizeof si) == (ssize_t)sizeof si)
                    quit = true;
                break;
            }
            case CTL_LISTEN: on_ctl_accept(); break;
            case CTL: {
                // Looked up again since an earlier event may have closed this connection; CLIENT
                // and UP compare descriptors for the same reason.
                auto it = ctls_.find(fd);
                if (it != ctls_.end() && !on_ctl(fd, it->second))
                    close_ctl(fd);
                break;
            }
            case LISTEN: on_accept(idx); break;
            case CLIENT:
                // The endpoint may have changed hands within this batch.
                if (clients[idx] && clients[idx]->fd == fd && (evs[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)))
                    on_client(idx);
                break;
            case UP:
                if (clients[idx] && clients[idx]->up == fd)
                    on_upstream(idx);
                break;
            }
        }
        // Handlers just queue frames; sending happens here, when no handler holds a Client that
        // flush might destroy. EPOLLOUT needs no case above: it wakes the loop, and the full
        // endpoint is tried again here.
        for (auto &c : clients)
            if (c && !c->out.empty())
                flush(*c);
    }
    return 0;
}

} // namespace kelmsim
