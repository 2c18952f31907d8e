#include "kelmsim.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelmsim {

namespace {

constexpr uint16_t CMD_HELLO = 0x0093, CMD_HELLO_R = 0x8093;
constexpr uint16_t CMD_AGENTX = 0x0094, CMD_AGENTX_R = 0x8094;
constexpr uint16_t CMD_EVENT = 0x0095, CMD_EVENT_ACK = 0x8095;
constexpr uint16_t CMD_NET4 = 0x0032, CMD_NET6 = 0x0120;
constexpr uint8_t AGENTX_RESPONSE = 18;
constexpr uint8_t AGENTX_NBO = 0x10;
constexpr uint8_t NV_READ = 4, NV_WRITE = 5;
constexpr uint8_t NV_OK = 0, NV_ABSENT = 0x88, NV_FAIL = 0x01;
constexpr uint8_t CC_OK = 0, CC_INVALID_CMD = 0xC1, CC_BAD_LENGTH = 0xC7, CC_BAD_DATA = 0xCC;

uint32_t agentx_payload_len(const uint8_t *h)
{
    if (h[2] & AGENTX_NBO)
        return ((uint32_t)h[16] << 24) | ((uint32_t)h[17] << 16) | ((uint32_t)h[18] << 8) | h[19];
    return le32(h + 16);
}

std::string hex4(unsigned v)
{
    char b[8];
    snprintf(b, sizeof b, "0x%04x", v & 0xffff);
    return b;
}

std::vector<std::string> words(const std::string &line)
{
    std::vector<std::string> w;
    std::istringstream in(line);
    std::string s;
    while (in >> s)
        w.push_back(s);
    return w;
}

bool parse_long(const std::string &s, long *v)
{
    if (s.empty())
        return false;
    char *end;
    errno = 0;
    long x = strtol(s.c_str(), &end, 0);
    if (*end || errno)
        return false;
    *v = x;
    return true;
}

// "key=value" arguments after the first ones; values parsed as numbers.
bool kv(const std::string &w, std::string *key, std::string *val)
{
    auto eq = w.find('=');
    if (eq == std::string::npos)
        return false;
    *key = w.substr(0, eq);
    *val = w.substr(eq + 1);
    return true;
}

std::string ok(const std::string &more = "")
{
    return "{\"ok\":true" + (more.empty() ? "" : "," + more) + "}";
}

std::string fail(const std::string &msg) { return "{\"ok\":false,\"error\":" + json_str(msg) + "}"; }

// NVRAM variable names become file names: keep them plain.
bool valid_name(const std::string &n)
{
    if (n.empty() || n.size() > 64 || n[0] == '.')
        return false;
    for (char c : n)
        if (!(isalnum((unsigned char)c) || c == '_' || c == '-' || c == '.'))
            return false;
    return true;
}

} // namespace

// ---- configuration text ------------------------------------------------------

bool parse_ipv4(const std::string &text, uint8_t out[4])
{
    struct in_addr a;
    if (inet_pton(AF_INET, text.c_str(), &a) != 1)
        return false;
    memcpy(out, &a, 4);
    return true;
}

bool parse_ipv6_list(const std::string &text, std::vector<V6Addr> *out)
{
    std::vector<V6Addr> list;
    if (text != "none") {
        std::stringstream ss(text);
        std::string item;
        while (std::getline(ss, item, ',')) {
            V6Addr v;
            auto at = item.find('@');
            if (at != std::string::npos) {
                long s;
                if (!parse_long(item.substr(at + 1), &s) || s < 0 || s > 255)
                    return false;
                v.state = (uint8_t)s;
                item.resize(at);
            }
            auto sl = item.find('/');
            if (sl != std::string::npos) {
                long p;
                if (!parse_long(item.substr(sl + 1), &p) || p < 0 || p > 128)
                    return false;
                v.prefix = (uint8_t)p;
                item.resize(sl);
            }
            if (inet_pton(AF_INET6, item.c_str(), v.addr) != 1)
                return false;
            list.push_back(v);
        }
        if (list.size() > 12)
            return false;
    }
    *out = list;
    return true;
}

// ---- Rec -------------------------------------------------------------------

void Rec::key(const char *k)
{
    if (!body_.empty())
        body_ += ",";
    body_ += json_str(k) + ":";
}

Rec &Rec::num(const char *k, double v)
{
    key(k);
    char b[64];
    snprintf(b, sizeof b, "%.6f", v);
    body_ += b;
    return *this;
}

Rec &Rec::num(const char *k, long long v)
{
    key(k);
    body_ += std::to_string(v);
    return *this;
}

Rec &Rec::str(const char *k, const std::string &v)
{
    key(k);
    body_ += json_str(v);
    return *this;
}

Rec &Rec::boolean(const char *k, bool v)
{
    key(k);
    body_ += v ? "true" : "false";
    return *this;
}

Rec &Rec::raw(const char *k, const std::string &json)
{
    key(k);
    body_ += json;
    return *this;
}

void Rec::note(const std::string &text) { notes_.push_back(text); }

std::string Rec::text() const
{
    std::string s = "{" + body_;
    if (!notes_.empty()) {
        s += std::string(body_.empty() ? "" : ",") + "\"notes\":[";
        for (size_t i = 0; i < notes_.size(); i++)
            s += (i ? "," : "") + json_str(notes_[i]);
        s += "]";
    }
    if (!error_.empty())
        s += std::string(s.size() > 1 ? "," : "") + "\"error\":" + json_str(error_);
    return s + "}";
}

// ---- Sim -------------------------------------------------------------------

Sim::Sim(const Config &cfg) : cfg_(cfg)
{
    for (int &fd : listen_)
        fd = -1;
}

Sim::~Sim()
{
    for (int ep = 0; ep < kEndpoints; ep++) {
        if (clients_[ep])
            drop_client(ep, "shutdown");
        if (listen_[ep] >= 0) {
            close(listen_[ep]);
            unlink(endpoint_path(ep).c_str());
        }
    }
    for (auto &c : ctls_)
        close(c.fd);
    if (ctl_fd_ >= 0) {
        close(ctl_fd_);
        unlink(cfg_.control.c_str());
    }
    if (sigfd_ >= 0)
        close(sigfd_);
    if (!cfg_.ready.empty())
        unlink(cfg_.ready.c_str());
    if (journal_) {
        Rec r;
        r.num("t", wall_s()).str("ev", "stop");
        emit(r);
        fclose(journal_);
    }
}

std::string Sim::endpoint_path(int ep) const
{
    return cfg_.root + "/vmfs/devices/char/vmkdriver/kelmio-d0ccb" + std::to_string(ep);
}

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

bool Sim::start(std::string *err)
{
    journal_ = fopen(cfg_.journal.c_str(), "a");
    if (!journal_) {
        *err = "cannot open journal " + cfg_.journal + ": " + strerror(errno);
        return false;
    }
    mkdirs(cfg_.nvram);
    mkdirs(cfg_.root + "/vmfs/devices/char/vmkdriver");

    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigprocmask(SIG_BLOCK, &set, nullptr);
    sigfd_ = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    signal(SIGPIPE, SIG_IGN);

    for (int ep = 0; ep < kEndpoints; ep++) {
        listen_[ep] = unix_listen(endpoint_path(ep), SOCK_SEQPACKET, 8, err);
        if (listen_[ep] < 0)
            return false;
    }
    ctl_fd_ = unix_listen(cfg_.control, SOCK_STREAM, 16, err);
    if (ctl_fd_ < 0)
        return false;

    Rec r;
    r.num("t", wall_s()).str("ev", "start").num("pid", (int)getpid()).str("agentx", cfg_.agentx);
    emit(r);
    if (!cfg_.ready.empty()) {
        std::string tmp = cfg_.ready + ".w";
        FILE *f = fopen(tmp.c_str(), "w");
        if (!f || fprintf(f, "%d\n", (int)getpid()) < 0 || fclose(f) != 0 ||
            rename(tmp.c_str(), cfg_.ready.c_str()) != 0) {
            *err = "cannot write ready file " + cfg_.ready;
            return false;
        }
    }
    return true;
}

void Sim::emit(const Rec &r)
{
    if (!journal_)
        return;
    std::string line = r.text() + "\n";
    fwrite(line.data(), 1, line.size(), journal_);
    fflush(journal_);
}

void Sim::journal_event(const char *ev, int ep, const std::string &detail)
{
    Rec r;
    r.num("t", wall_s()).str("ev", ev);
    if (ep >= 0)
        r.num("ep", ep);
    if (!detail.empty())
        r.str("detail", detail);
    emit(r);
}

Rec Sim::frame_rec(int ep, const char *dir, const uint8_t *p, size_t n)
{
    Rec r;
    r.num("t", wall_s()).num("ep", ep).str("dir", dir);
    if (n >= 8) {
        uint16_t cmd = le16(p + 4), svc = le16(p + 6);
        r.num("pktsize", (unsigned)le16(p)).num("seqno", (unsigned)le16(p + 2)).num("cmd", (unsigned)cmd);
        r.str("cmdx", hex4(cmd)).num("svc", (unsigned)svc);
        r.num("bytes", (long long)n);
        if (svc == 0 && (cmd == CMD_AGENTX || cmd == CMD_AGENTX_R) && n >= 16 + 20)
            r.num("pdu", (unsigned)p[17]);
        if (svc == 0 && cmd == CMD_HELLO && n >= 12)
            r.num("op", (unsigned)le16(p + 8)).num("flags", (unsigned)le16(p + 10));
        if (svc == 1 && n >= 10)
            r.num("netfn", (unsigned)(p[8] >> 2)).num("icmd", (unsigned)p[9]);
    } else {
        r.num("bytes", (long long)n);
    }
    r.str("hex", hex(p, n));
    return r;
}

// ---- endpoints ---------------------------------------------------------------

void Sim::on_accept(int ep)
{
    int fd = accept4(listen_[ep], nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return;
    const char *why = nullptr;
    if (clients_[ep])
        why = "busy";
    else if (refused_[ep])
        why = "refused";
    else if (mono_ms() < down_until_)
        why = "reset";
    uint8_t b = why ? 0 : 1;
    ssize_t n = send(fd, &b, 1, MSG_NOSIGNAL);
    Rec r;
    r.num("t", wall_s()).str("ev", "connect").num("ep", ep).boolean("granted", !why && n == 1);
    if (why)
        r.str("detail", why);
    emit(r);
    if (why || n != 1) {
        close(fd);
        return;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    clients_[ep].reset(new Client);
    clients_[ep]->fd = fd;
    clients_[ep]->ep = ep;
}

void Sim::drop_client(int ep, const std::string &reason)
{
    Client *c = clients_[ep].get();
    if (!c)
        return;
    close_upstream(*c);
    close(c->fd);
    for (auto &e : events_)
        if (e.ep == ep && e.state == "pending")
            e.state = "lost";
    if (active_ep_ == ep)
        active_ep_ = -1;
    clients_[ep].reset();
    journal_event("close", ep, reason);
}

void Sim::queue(Client &c, Bytes data, int64_t delay_ms)
{
    int64_t due = mono_ms() + std::max<int64_t>(0, delay_ms);
    if (!c.out.empty())
        due = std::max(due, c.out.back().due); // keep the order of the channel
    c.out.push_back({due, std::move(data)});
}

void Sim::flush(Client &c)
{
    int64_t now = mono_ms();
    while (!c.out.empty() && c.out.front().due <= now) {
        Outgoing &o = c.out.front();
        // Journalled before the host can see it, so a reader of the journal
        // never misses a frame the host already has.
        if (!o.journalled) {
            emit(frame_rec(c.ep, "out", o.data.data(), o.data.size()));
            o.journalled = true;
        }
        ssize_t n = send(c.fd, o.data.data(), o.data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        c.out.pop_front();
        if (n < 0) {
            drop_client(c.ep, std::string("send failed: ") + strerror(errno));
            return;
        }
    }
}

// Sends a reply through the first matching fault, if any.
void Sim::reply(Client &c, Bytes data, const char *scope)
{
    auto it = std::find_if(faults_.begin(), faults_.end(), [&](const Fault &f) {
        return (f.ep < 0 || f.ep == c.ep) && (f.scope == "any" || f.scope == scope);
    });
    if (it == faults_.end()) {
        queue(c, std::move(data));
        return;
    }
    Fault f = *it;
    if (--it->count <= 0)
        faults_.erase(it);
    Rec r;
    r.num("t", wall_s()).str("ev", "fault").num("ep", c.ep).str("kind", f.kind).str("scope", scope);
    r.num("value", (long long)f.value);
    emit(r);
    if (f.kind == "drop")
        return;
    if (f.kind == "delay") {
        queue(c, std::move(data), f.value);
        return;
    }
    if (f.kind == "short") {
        data.resize(std::min<size_t>(data.size(), (size_t)std::max<long>(0, f.value)));
    } else if (f.kind == "stale") {
        uint16_t seq = data.size() >= 4 ? le16(&data[2]) : 0;
        bool ipmi = data.size() >= 8 && le16(&data[6]) == 1;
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
    Client *c = clients_[ep].get();
    uint8_t buf[kMaxMsg];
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
        handle(*c, buf, got, r);
    emit(r);
    if (!r.error().empty())
        drop_client(ep, "bad frame: " + r.error());
}

void Sim::check_seq(Client &c, uint16_t seq, Rec &r)
{
    uint16_t want = (uint16_t)(c.rx_seq + 1);
    if (seq != want)
        r.note("seqno " + std::to_string(seq) + " where " + std::to_string(want) + " was due");
    c.rx_seq = seq;
}

void Sim::handle(Client &c, const uint8_t *p, size_t n, Rec &r)
{
    if (n < 8) {
        r.error("frame shorter than its header");
        return;
    }
    uint16_t pktsize = le16(p), cmd = le16(p + 4), svc = le16(p + 6);
    if (svc == healthlog::kService) { // its packets carry pktsize 0
        on_healthlog(c, p, n, r);
        return;
    }
    if (pktsize < 8 || pktsize > n) {
        r.error("pktsize " + std::to_string(pktsize) + " with " + std::to_string(n) + " bytes");
        return;
    }
    if (svc == 1) {
        on_ipmi(c, p, n, r);
        return;
    }
    if (svc != 0) {
        r.error("unsupported service " + std::to_string(svc));
        return;
    }
    switch (cmd) {
    case CMD_HELLO: on_hello(c, p, n, r); break;
    case CMD_AGENTX:
    case CMD_AGENTX_R: on_agentx(c, p, n, r); break;
    case CMD_EVENT_ACK: on_ack(c, p, n, r); break;
    case CMD_NET4: on_net4(c, p, r); break;
    case CMD_NET6: on_net6(c, p, r); break;
    default: r.error("unknown command " + hex4(cmd));
    }
}

void Sim::on_hello(Client &c, const uint8_t *p, size_t n, Rec &r)
{
    uint16_t pktsize = le16(p);
    if (pktsize != 12) {
        r.error("hello of " + std::to_string(pktsize) + " bytes");
        return;
    }
    if (n != 12)
        r.note("hello message of " + std::to_string(n) + " bytes");
    if (le16(p + 2) != 0)
        r.note("hello with seqno " + std::to_string(le16(p + 2)));
    uint16_t op = le16(p + 8);
    Bytes rep(12, 0);
    put16(&rep[0], 12);
    put16(&rep[4], CMD_HELLO_R);
    const char *scope = "hello";
    if (op == 1) {
        close_upstream(c);
        c.session = true;
        c.rx_seq = c.tx_seq = 0;
        c.upbuf.clear();
        active_ep_ = c.ep;
        if (!cfg_.agentx.empty() && !connect_upstream(c, &r))
            put32(&rep[8], 1);
    } else if (op == 2) {
        scope = "bye";
        close_upstream(c);
        c.session = false;
        if (active_ep_ == c.ep)
            active_ep_ = -1;
    } else {
        r.note("unknown hello op " + std::to_string(op));
        put32(&rep[8], 1);
    }
    reply(c, std::move(rep), scope);
}

void Sim::on_agentx(Client &c, const uint8_t *p, size_t n, Rec &r)
{
    uint16_t pktsize = le16(p), cmd = le16(p + 4);
    if (pktsize < 16 + 20) {
        r.error("AgentX frame of " + std::to_string(pktsize) + " bytes");
        return;
    }
    uint32_t len = le32(p + 12);
    if (len != (uint32_t)pktsize - 16 || len > kMaxPdu) {
        r.error("AgentX length " + std::to_string(len) + " in a frame of " + std::to_string(pktsize));
        return;
    }
    const uint8_t *pdu = p + 16;
    uint32_t plen = agentx_payload_len(pdu);
    if (pdu[0] != 1 || (uint64_t)plen + 20 != len) {
        r.error("AgentX PDU of version " + std::to_string(pdu[0]) + " with payload " +
                std::to_string(plen) + " in " + std::to_string(len) + " bytes");
        return;
    }
    if (!c.session) {
        r.error("AgentX frame outside a session");
        return;
    }
    if (n != pktsize)
        r.note("frame message of " + std::to_string(n) + " bytes");
    if (le32(p + 8) != 0)
        r.note("reserved word " + std::to_string(le32(p + 8)));
    bool response = pdu[1] == AGENTX_RESPONSE;
    if (response != (cmd == CMD_AGENTX_R))
        r.note("PDU type " + std::to_string(pdu[1]) + " in a " + hex4(cmd) + " frame");
    check_seq(c, le16(p + 2), r);
    if (c.up < 0 && !connect_upstream(c, &r)) {
        r.note("PDU dropped: no AgentX master");
        return;
    }
    const uint8_t *q = pdu;
    size_t left = len;
    while (left > 0) {
        ssize_t w = send(c.up, q, left, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            r.note(std::string("upstream write failed: ") + strerror(errno));
            close_upstream(c);
            return;
        }
        q += w;
        left -= (size_t)w;
    }
}

void Sim::on_ack(Client &c, const uint8_t *p, size_t n, Rec &r)
{
    uint16_t pktsize = le16(p);
    auto ev = std::find_if(events_.begin(), events_.end(),
                           [&](const Event &e) { return e.ep == c.ep && e.state == "pending"; });
    std::string bad;
    if (pktsize != 16 || n != 16)
        bad = "ack of " + std::to_string(pktsize) + " bytes in " + std::to_string(n);
    else if (le32(p + 8) != 0 || le32(p + 12) != 0)
        bad = "ack with errcode " + std::to_string(le32(p + 8)) + " eventno " + std::to_string(le32(p + 12));
    if (pktsize < 16) {
        r.error(bad);
        return;
    }
    uint16_t before = c.rx_seq;
    check_seq(c, le16(p + 2), r);
    if (c.rx_seq != (uint16_t)(before + 1) && bad.empty())
        bad = "ack seqno " + std::to_string(c.rx_seq) + " after " + std::to_string(before);
    if (!bad.empty())
        r.note(bad);
    if (ev == events_.end()) {
        r.note("ack without a pending event");
        return;
    }
    ev->state = bad.empty() ? "acked" : "bad-ack";
    ev->note = bad;
    r.num("event", ev->id);
}

void Sim::on_net4(Client &c, const uint8_t *p, Rec &r)
{
    (void)r;
    Bytes rep(276, 0);
    put16(&rep[0], 276);
    put16(&rep[2], le16(p + 2));
    put16(&rep[4], 0x8032);
    rep[23] = 1; // port up
    put16(&rep[24], 1500);
    memcpy(&rep[26], cfg_.mac, 6);
    for (int i = 0; i < 4; i++) { // least significant byte first
        rep[32 + i] = cfg_.ipv4[3 - i];
        rep[36 + i] = cfg_.mask[3 - i];
        rep[40 + i] = cfg_.gateway[3 - i];
        rep[44 + i] = cfg_.gateway[3 - i];
    }
    snprintf((char *)&rep[48], 50, "%s", cfg_.hostname.c_str());
    snprintf((char *)&rep[98], 50, "%s", "Kelm 5");
    snprintf((char *)&rep[148], 128, "%s", "sim.test");
    reply(c, std::move(rep), "net");
}

void Sim::on_net6(Client &c, const uint8_t *p, Rec &r)
{
    (void)r;
    Bytes rep(512, 0);
    put16(&rep[0], 512);
    put16(&rep[2], le16(p + 2));
    put16(&rep[4], 0x8120);
    put32(&rep[8], cfg_.ipv6_errcode);
    put32(&rep[12], cfg_.ipv6_options);
    for (size_t i = 0; i < 12; i++) {
        uint8_t *e = &rep[20 + 20 * i];
        if (i < cfg_.ipv6.size()) {
            memcpy(e, cfg_.ipv6[i].addr, 16);
            e[16] = cfg_.ipv6[i].prefix;
            e[17] = cfg_.ipv6[i].source;
            e[18] = cfg_.ipv6[i].state;
        } else {
            e[18] = 1; // unused entry
        }
    }
    reply(c, std::move(rep), "net");
}

void Sim::on_ipmi(Client &c, const uint8_t *p, size_t n, Rec &r)
{
    uint16_t pktsize = le16(p);
    if (pktsize < 10) {
        r.error("IPMI request of " + std::to_string(pktsize) + " bytes");
        return;
    }
    if (n != pktsize)
        r.note("IPMI message of " + std::to_string(n) + " bytes for PktLen " + std::to_string(pktsize));
    uint8_t netfn = p[8] >> 2, lun = p[8] & 3, icmd = p[9];
    Bytes data;
    uint8_t cc = CC_INVALID_CMD;
    if (netfn == 0x36 && icmd == 0x02)
        cc = nvram(p + 10, pktsize - 10u, &data, r);
    if (data.size() > kIpmiMaxData)
        data.resize(kIpmiMaxData);
    Bytes rep(11 + data.size(), 0);
    put16(&rep[0], (uint16_t)rep.size());
    put16(&rep[2], le16(p + 2));
    put16(&rep[4], (uint16_t)(le16(p + 4) | 0x8000));
    put16(&rep[6], 1);
    rep[8] = (uint8_t)(((netfn + 1) << 2) | lun);
    rep[9] = icmd;
    rep[10] = cc;
    if (!data.empty())
        memcpy(&rep[11], data.data(), data.size());
    reply(c, std::move(rep), "ipmi");
}

void Sim::on_healthlog(Client &c, const uint8_t *p, size_t n, Rec &r)
{
    healthlog::Outcome o = healthlog_.handle(p, n);
    r.raw("hl", o.json.empty() ? "{}" : o.json);
    for (const std::string &note : o.notes)
        r.note(note);
    if (!o.error.empty()) {
        r.error(o.error);
        return;
    }
    if (!o.reply.empty())
        reply(c, std::move(o.reply), "hl");
}

uint8_t Sim::nvram(const uint8_t *d, size_t dlen, Bytes *out, Rec &r)
{
    if (dlen < 4)
        return CC_BAD_LENGTH;
    uint8_t sub = d[0];
    uint16_t size = le16(d + 1);
    const uint8_t *nul = (const uint8_t *)memchr(d + 3, 0, dlen - 3);
    if (!nul)
        return CC_BAD_DATA;
    std::string name((const char *)d + 3, (size_t)(nul - (d + 3)));
    r.str("nvram", sub == NV_READ ? "read" : sub == NV_WRITE ? "write" : "?").str("name", name);
    r.num("size", (unsigned)size);
    auto answer = [&](uint8_t status, const Bytes &value) {
        out->assign(4, 0);
        (*out)[0] = sub;
        (*out)[1] = status;
        put16(&(*out)[2], (uint16_t)value.size());
        out->insert(out->end(), value.begin(), value.end());
        r.num("status", (unsigned)status);
        return CC_OK;
    };
    if (sub != NV_READ && sub != NV_WRITE)
        return CC_BAD_DATA;
    if (!valid_name(name)) {
        r.note("bad variable name");
        return answer(NV_FAIL, {});
    }
    std::string path = cfg_.nvram + "/" + name;
    if (sub == NV_READ) {
        int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return answer(errno == ENOENT ? NV_ABSENT : NV_FAIL, {});
        Bytes value(kIpmiMaxData - 4 + 1);
        ssize_t got = read(fd, value.data(), value.size());
        close(fd);
        if (got < 0 || (size_t)got > kIpmiMaxData - 4) {
            r.note("variable unreadable or too long");
            return answer(NV_FAIL, {});
        }
        value.resize((size_t)got);
        return answer(NV_OK, value);
    }
    size_t avail = dlen - (size_t)(nul + 1 - d);
    if (size > avail)
        return CC_BAD_DATA;
    if (avail > size)
        r.note(std::to_string(avail - size) + " bytes after the value");
    std::string tmp = path + ".w";
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    bool done = fd >= 0 && write(fd, nul + 1, size) == (ssize_t)size;
    if (fd >= 0)
        done = close(fd) == 0 && done;
    done = done && rename(tmp.c_str(), path.c_str()) == 0;
    if (!done)
        unlink(tmp.c_str());
    return answer(done ? NV_OK : NV_FAIL, {});
}

// ---- upstream AgentX ----------------------------------------------------------

bool Sim::connect_upstream(Client &c, Rec *r)
{
    if (cfg_.agentx.empty())
        return false;
    std::string err;
    c.up = unix_connect(cfg_.agentx, SOCK_STREAM, &err);
    if (c.up < 0) {
        if (r)
            r->note(err);
        return false;
    }
    struct timeval tv = {2, 0};
    setsockopt(c.up, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    c.upbuf.clear();
    return true;
}

void Sim::close_upstream(Client &c)
{
    if (c.up >= 0) {
        close(c.up);
        c.up = -1;
    }
    c.upbuf.clear();
}

void Sim::on_upstream(int ep)
{
    Client &c = *clients_[ep];
    uint8_t buf[4096];
    ssize_t n = recv(c.up, buf, sizeof buf, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    if (n <= 0) {
        journal_event("upstream-closed", ep);
        close_upstream(c);
        return;
    }
    c.upbuf.insert(c.upbuf.end(), buf, buf + n);
    while (c.upbuf.size() >= 20) {
        uint32_t plen = agentx_payload_len(c.upbuf.data());
        if (plen > 65536) {
            journal_event("upstream-error", ep, "AgentX payload of " + std::to_string(plen));
            close_upstream(c);
            return;
        }
        size_t total = 20 + (size_t)plen;
        if (c.upbuf.size() < total)
            break;
        if (total > kMaxPdu) {
            journal_event("upstream-error", ep, "PDU of " + std::to_string(total) + " bytes dropped");
        } else if (c.session) {
            Bytes f(16 + total, 0);
            put16(&f[0], (uint16_t)f.size());
            put16(&f[2], ++c.tx_seq);
            put16(&f[4], c.upbuf[1] == AGENTX_RESPONSE ? CMD_AGENTX_R : CMD_AGENTX);
            put32(&f[12], (uint32_t)total);
            memcpy(&f[16], c.upbuf.data(), total);
            reply(c, std::move(f), "agentx");
        }
        c.upbuf.erase(c.upbuf.begin(), c.upbuf.begin() + (long)total);
    }
}

// ---- control -----------------------------------------------------------------

void Sim::on_ctl_accept()
{
    int fd = accept4(ctl_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd >= 0)
        ctls_.push_back({fd, ""});
}

bool Sim::on_ctl(Ctl &ctl)
{
    char buf[4096];
    ssize_t n = recv(ctl.fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return true;
    if (n <= 0)
        return false;
    ctl.in.append(buf, (size_t)n);
    if (ctl.in.size() > 65536)
        return false;
    size_t nl;
    while ((nl = ctl.in.find('\n')) != std::string::npos) {
        std::string line = ctl.in.substr(0, nl);
        ctl.in.erase(0, nl + 1);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::string out = command(line) + "\n";
        // Answers are short; a client that does not read them is dropped.
        fcntl(ctl.fd, F_SETFL, fcntl(ctl.fd, F_GETFL) & ~O_NONBLOCK);
        struct timeval tv = {2, 0};
        setsockopt(ctl.fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        bool sent = send(ctl.fd, out.data(), out.size(), MSG_NOSIGNAL) == (ssize_t)out.size();
        fcntl(ctl.fd, F_SETFL, fcntl(ctl.fd, F_GETFL) | O_NONBLOCK);
        if (!sent)
            return false;
    }
    return true;
}

int Sim::pick_ep(const std::vector<std::string> &w, size_t from)
{
    for (size_t i = from; i < w.size(); i++) {
        std::string k, v;
        long x;
        if (kv(w[i], &k, &v) && k == "ep" && parse_long(v, &x))
            return (int)x;
    }
    return active_ep_;
}

std::string Sim::command(const std::string &line)
{
    std::vector<std::string> w = words(line);
    if (w.empty())
        return fail("empty command");
    Rec r;
    r.num("t", wall_s()).str("ev", "control").str("line", line);
    emit(r);
    const std::string &c = w[0];
    std::string hl = healthlog_.control(w);
    if (!hl.empty())
        return hl;
    if (c == "ping")
        return ok("\"pid\":" + std::to_string(getpid()));
    if (c == "status")
        return cmd_status();
    if (c == "events")
        return cmd_events();
    if (c == "event") {
        auto sp = line.find(' ');
        return cmd_event(sp == std::string::npos ? "" : line.substr(sp + 1));
    }
    if (c == "fault")
        return cmd_fault(w);
    if (c == "clear-faults") {
        faults_.clear();
        return ok();
    }
    if (c == "badframe")
        return cmd_badframe(w);
    if (c == "reset")
        return cmd_reset(w);
    if (c == "refuse")
        return cmd_refuse(w);
    if (c == "set")
        return cmd_set(w);
    if (c == "mark") {
        journal_event("mark", -1, line.size() > 5 ? line.substr(5) : "");
        return ok();
    }
    if (c == "quit") {
        quit_ = true;
        return ok();
    }
    return fail("unknown command: " + c);
}

std::string Sim::cmd_status()
{
    std::string eps = "[";
    for (int ep = 0; ep < kEndpoints; ep++) {
        Client *c = clients_[ep].get();
        eps += std::string(ep ? "," : "") + "{\"ep\":" + std::to_string(ep) +
               ",\"client\":" + (c ? "true" : "false") + ",\"session\":" +
               (c && c->session ? "true" : "false") + ",\"upstream\":" + (c && c->up >= 0 ? "true" : "false") +
               ",\"refused\":" + (refused_[ep] ? "true" : "false") + "}";
    }
    eps += "]";
    return ok("\"active\":" + std::to_string(active_ep_) + ",\"faults\":" + std::to_string(faults_.size()) +
              ",\"endpoints\":" + eps);
}

std::string Sim::cmd_events()
{
    std::string s = "[";
    for (size_t i = 0; i < events_.size(); i++) {
        const Event &e = events_[i];
        Rec r;
        r.num("id", e.id).num("ep", e.ep).num("seqno", (unsigned)e.seqno).str("text", e.text).str("state", e.state);
        if (!e.note.empty())
            r.str("note", e.note);
        s += (i ? "," : "") + r.text();
    }
    return ok("\"events\":" + s + "]");
}

// "event [ep=N] TEXT": TEXT is sent exactly as given.
std::string Sim::cmd_event(const std::string &rest)
{
    std::string text = rest;
    int ep = active_ep_;
    if (text.compare(0, 3, "ep=") == 0) {
        auto sp = text.find(' ');
        long x;
        if (!parse_long(text.substr(3, sp == std::string::npos ? std::string::npos : sp - 3), &x))
            return fail("bad ep");
        ep = (int)x;
        text = sp == std::string::npos ? "" : text.substr(sp + 1);
    }
    if (ep < 0 || ep >= kEndpoints || !clients_[ep] || !clients_[ep]->session)
        return fail("no session on the endpoint");
    if (text.size() > kMaxMsg - 16)
        return fail("text too long");
    Client &c = *clients_[ep];
    Bytes f(16 + text.size(), 0);
    put16(&f[0], (uint16_t)f.size());
    put16(&f[2], ++c.tx_seq);
    put16(&f[4], CMD_EVENT);
    put16(&f[8], (uint16_t)text.size());
    memcpy(&f[16], text.data(), text.size());
    Event e;
    e.id = next_event_++;
    e.ep = ep;
    e.text = text;
    e.seqno = c.tx_seq;
    events_.push_back(e);
    queue(c, std::move(f));
    return ok("\"id\":" + std::to_string(e.id) + ",\"ep\":" + std::to_string(ep));
}

// "fault KIND [scope=S] [count=N] [ep=N] [value=V] [only=1]"
std::string Sim::cmd_fault(const std::vector<std::string> &w)
{
    static const char *kinds[] = {"drop", "delay", "short", "stale", "netfn", "errcode", "ccode"};
    static const char *scopes[] = {"any", "hello", "bye", "agentx", "ipmi", "net", "hl"};
    if (w.size() < 2 || std::find(std::begin(kinds), std::end(kinds), w[1]) == std::end(kinds))
        return fail("fault kind: drop, delay, short, stale, netfn, errcode or ccode");
    Fault f;
    f.kind = w[1];
    if (f.kind == "stale")
        f.value = 1;
    for (size_t i = 2; i < w.size(); i++) {
        std::string k, v;
        long x = 0;
        if (!kv(w[i], &k, &v))
            return fail("expected key=value: " + w[i]);
        if (k == "scope") {
            if (std::find(std::begin(scopes), std::end(scopes), v) == std::end(scopes))
                return fail("bad scope: " + v);
            f.scope = v;
            continue;
        }
        if (!parse_long(v, &x))
            return fail("bad number: " + w[i]);
        if (k == "count" && x > 0)
            f.count = (int)x;
        else if (k == "ep" && x >= -1 && x < kEndpoints)
            f.ep = (int)x;
        else if (k == "value" || k == "ms" || k == "len" || k == "n")
            f.value = x;
        else if (k == "only")
            f.only = x != 0;
        else
            return fail("bad argument: " + w[i]);
    }
    faults_.push_back(f);
    return ok("\"pending\":" + std::to_string(faults_.size()));
}

// "badframe oversize|unknown [ep=N] [cmd=C]": a frame the host must reject.
std::string Sim::cmd_badframe(const std::vector<std::string> &w)
{
    if (w.size() < 2 || (w[1] != "oversize" && w[1] != "unknown"))
        return fail("badframe oversize|unknown");
    int ep = pick_ep(w, 2);
    long cmd = 0x0077;
    for (size_t i = 2; i < w.size(); i++) {
        std::string k, v;
        if (kv(w[i], &k, &v) && k == "cmd" && !parse_long(v, &cmd))
            return fail("bad cmd");
    }
    if (ep < 0 || ep >= kEndpoints || !clients_[ep])
        return fail("no client on the endpoint");
    Client &c = *clients_[ep];
    Bytes f;
    if (w[1] == "oversize") {
        // An AgentX frame announcing more bytes than it carries.
        f.assign(16 + 20, 0);
        put16(&f[0], (uint16_t)(f.size() + 64));
        put16(&f[4], CMD_AGENTX);
        put32(&f[12], 20 + 64);
        f[16] = 1;
        f[17] = 13; // Ping
        put32(&f[16 + 16], 64);
    } else {
        f.assign(16, 0);
        put16(&f[0], 16);
        put16(&f[4], (uint16_t)cmd);
    }
    put16(&f[2], ++c.tx_seq);
    queue(c, std::move(f));
    return ok("\"ep\":" + std::to_string(ep));
}

// "reset [down=MS]": every connection hangs up; new ones are refused for MS.
std::string Sim::cmd_reset(const std::vector<std::string> &w)
{
    long down = 0;
    for (size_t i = 1; i < w.size(); i++) {
        std::string k, v;
        if (!kv(w[i], &k, &v) || k != "down" || !parse_long(v, &down) || down < 0)
            return fail("reset [down=MS]");
    }
    journal_event("reset", -1, "down " + std::to_string(down) + " ms");
    healthlog_.reset();
    for (int ep = 0; ep < kEndpoints; ep++)
        drop_client(ep, "processor reset");
    down_until_ = mono_ms() + down;
    return ok();
}

// "refuse N|all [on|off]"
std::string Sim::cmd_refuse(const std::vector<std::string> &w)
{
    if (w.size() < 2)
        return fail("refuse N|all [on|off]");
    bool on = w.size() < 3 || w[2] != "off";
    long ep;
    if (w[1] == "all") {
        for (bool &b : refused_)
            b = on;
    } else if (parse_long(w[1], &ep) && ep >= 0 && ep < kEndpoints) {
        refused_[ep] = on;
    } else {
        return fail("bad endpoint");
    }
    return ok();
}

// "set ipv4|ipv6|ipv6-options|ipv6-errcode|hostname VALUE"
std::string Sim::cmd_set(const std::vector<std::string> &w)
{
    if (w.size() != 3)
        return fail("set KEY VALUE");
    const std::string &k = w[1], &v = w[2];
    long x;
    if (k == "ipv4" && parse_ipv4(v, cfg_.ipv4))
        return ok();
    if (k == "ipv6" && parse_ipv6_list(v, &cfg_.ipv6))
        return ok();
    if (k == "ipv6-options" && parse_long(v, &x)) {
        cfg_.ipv6_options = (uint32_t)x;
        return ok();
    }
    if (k == "ipv6-errcode" && parse_long(v, &x)) {
        cfg_.ipv6_errcode = (uint32_t)x;
        return ok();
    }
    if (k == "hostname" && v.size() < 50) {
        cfg_.hostname = v;
        return ok();
    }
    return fail("bad setting: " + k + " " + v);
}

// ---- loop --------------------------------------------------------------------

int Sim::run()
{
    enum Kind { SIG, CTL_LISTEN, CTL, LISTEN, CLIENT, UP };
    std::vector<struct pollfd> fds;
    std::vector<std::pair<Kind, int>> who;
    while (!quit_) {
        fds.clear();
        who.clear();
        auto add = [&](int fd, short ev, Kind k, int i) {
            fds.push_back({fd, ev, 0});
            who.push_back({k, i});
        };
        add(sigfd_, POLLIN, SIG, 0);
        add(ctl_fd_, POLLIN, CTL_LISTEN, 0);
        for (size_t i = 0; i < ctls_.size(); i++)
            add(ctls_[i].fd, POLLIN, CTL, (int)i);
        int64_t now = mono_ms(), next = -1;
        for (int ep = 0; ep < kEndpoints; ep++) {
            add(listen_[ep], POLLIN, LISTEN, ep);
            Client *c = clients_[ep].get();
            if (!c)
                continue;
            short ev = POLLIN;
            if (!c->out.empty()) {
                if (c->out.front().due <= now)
                    ev |= POLLOUT;
                else if (next < 0 || c->out.front().due < next)
                    next = c->out.front().due;
            }
            add(c->fd, ev, CLIENT, ep);
            if (c->up >= 0)
                add(c->up, POLLIN, UP, ep);
        }
        int timeout = next < 0 ? 1000 : (int)std::max<int64_t>(0, std::min<int64_t>(next - now, 1000));
        int n = poll(fds.data(), fds.size(), timeout);
        if (n < 0 && errno != EINTR) {
            perror("kelmsim: poll");
            return 1;
        }
        std::vector<int> closed_ctls;
        for (size_t i = 0; n > 0 && i < fds.size(); i++) {
            if (!fds[i].revents)
                continue;
            int idx = who[i].second;
            switch (who[i].first) {
            case SIG: {
                struct signalfd_siginfo si;
                if (read(sigfd_, &si, sizeof si) == (ssize_t)sizeof si)
                    quit_ = true;
                break;
            }
            case CTL_LISTEN: on_ctl_accept(); break;
            case CTL:
                if (!on_ctl(ctls_[idx]))
                    closed_ctls.push_back(idx);
                break;
            case LISTEN: on_accept(idx); break;
            case CLIENT:
                if (clients_[idx] && clients_[idx]->fd == fds[i].fd) {
                    if (fds[i].revents & (POLLIN | POLLHUP | POLLERR))
                        on_client(idx);
                }
                break;
            case UP:
                if (clients_[idx] && clients_[idx]->up == fds[i].fd)
                    on_upstream(idx);
                break;
            }
        }
        std::sort(closed_ctls.rbegin(), closed_ctls.rend());
        for (int i : closed_ctls) {
            close(ctls_[i].fd);
            ctls_.erase(ctls_.begin() + i);
        }
        for (int ep = 0; ep < kEndpoints; ep++)
            if (clients_[ep])
                flush(*clients_[ep]);
    }
    return 0;
}

} // namespace kelmsim

// ---- main --------------------------------------------------------------------

static void usage()
{
    fprintf(stderr,
            "usage: kelmsim --root DIR [--agentx SOCKET] [--journal FILE] [--control SOCKET]\n"
            "               [--ready FILE] [--nvram DIR] [--ipv4 A.B.C.D] [--ipv6 LIST]\n"
            "               [--ipv6-options N]\n"
            "       kelmsim ctl [-s SOCKET | -r ROOT] COMMAND...\n");
}

int main(int argc, char **argv)
{
    using namespace kelmsim;
    if (argc > 1 && strcmp(argv[1], "ctl") == 0)
        return ctl_main(argc - 1, argv + 1);
    Config cfg;
    cfg.ipv6.clear();
    parse_ipv6_list("fe80::202:b3ff:fe1e:8329/64", &cfg.ipv6);
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (i + 1 >= argc) {
            usage();
            return 2;
        }
        std::string v = argv[++i];
        long x;
        if (a == "--root")
            cfg.root = v;
        else if (a == "--agentx")
            cfg.agentx = v;
        else if (a == "--journal")
            cfg.journal = v;
        else if (a == "--control")
            cfg.control = v;
        else if (a == "--ready")
            cfg.ready = v;
        else if (a == "--nvram")
            cfg.nvram = v;
        else if (a == "--ipv4" && parse_ipv4(v, cfg.ipv4))
            continue;
        else if (a == "--ipv6" && parse_ipv6_list(v, &cfg.ipv6))
            continue;
        else if (a == "--ipv6-options" && parse_long(v, &x))
            cfg.ipv6_options = (uint32_t)x;
        else {
            fprintf(stderr, "kelmsim: bad option %s %s\n", a.c_str(), v.c_str());
            usage();
            return 2;
        }
    }
    if (cfg.root.empty() || cfg.root[0] != '/') {
        fprintf(stderr, "kelmsim: --root must be an absolute directory\n");
        return 2;
    }
    if (cfg.journal.empty())
        cfg.journal = cfg.root + "/sim/kelmsim.journal";
    if (cfg.control.empty())
        cfg.control = cfg.root + "/sim/kelmsim.ctl";
    if (cfg.ready.empty())
        cfg.ready = cfg.root + "/sim/kelmsim.ready";
    if (cfg.nvram.empty())
        cfg.nvram = cfg.root + "/sim/nvram";
    mkdirs(cfg.root + "/sim");
    Sim sim(cfg);
    std::string err;
    if (!sim.start(&err)) {
        fprintf(stderr, "kelmsim: %s\n", err.c_str());
        return 1;
    }
    return sim.run();
}
