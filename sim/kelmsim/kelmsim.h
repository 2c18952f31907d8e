// kelmsim: the management processor's side of the channel, simulated.
//
// One process and one poll loop serve the 16 channel endpoints of a root as
// AF_UNIX SOCK_SEQPACKET sockets ($ROOT/vmfs/devices/char/vmkdriver/
// kelmio-d0ccb0 .. 15). Right after accept the simulator sends one byte: 1 =
// granted, 0 = busy (and closes). Each packet is one message.
//
// It answers hello/goodbye (0x0093), relays AgentX PDUs (0x0094/0x8094) to a
// real AgentX master (one upstream connection per channel session), injects
// event texts (0x0095) and checks their acknowledgements (0x8095), answers the
// network settings requests (0x0032, 0x0120) and IPMI (service 1) with the
// NVRAM variables kept as raw files, and can be told to misbehave. Every frame
// in both directions goes to a JSON-lines journal.
#ifndef KELMSIM_H
#define KELMSIM_H

#include "svc_healthlog.h"
#include "wire.h"

#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace kelmsim {

constexpr int kEndpoints = 16;
constexpr size_t kMaxPdu = 1472;
constexpr size_t kMaxMsg = 8192;
constexpr size_t kIpmiMaxData = 501;

struct V6Addr {
    uint8_t addr[16] = {};
    uint8_t prefix = 64;
    uint8_t source = 0;
    uint8_t state = 0;
};

struct Config {
    std::string root;
    std::string agentx;  // AgentX master socket ("" = no relay)
    std::string journal;
    std::string control;
    std::string ready;
    std::string nvram;
    uint8_t ipv4[4] = {172, 16, 0, 10};
    uint8_t mask[4] = {255, 255, 255, 0};
    uint8_t gateway[4] = {172, 16, 0, 1};
    uint8_t mac[6] = {0x02, 0x00, 0x4b, 0x45, 0x4c, 0x4d};
    std::string hostname = "kelm-sim";
    std::vector<V6Addr> ipv6;
    uint32_t ipv6_options = 3;
    uint32_t ipv6_errcode = 0;
};

// Parses "a.b.c.d"; "addr[/prefix][@state],..." or "none". Return false on bad text.
bool parse_ipv4(const std::string &text, uint8_t out[4]);
bool parse_ipv6_list(const std::string &text, std::vector<V6Addr> *out);

// One injected misbehaviour, applied to the next COUNT replies of SCOPE
// ("hello", "bye", "agentx", "ipmi", "net" or "any") on endpoint EP (-1 any).
struct Fault {
    std::string kind; // drop, delay, short, stale, netfn, errcode, ccode
    std::string scope = "any";
    int ep = -1;
    int count = 1;
    long value = 0;
    bool only = false; // stale: send only the stale copies
};

struct Event {
    int id = 0;
    int ep = -1;
    std::string text;
    uint16_t seqno = 0;
    std::string state = "pending"; // pending, acked, bad-ack, lost
    std::string note;
};

// A JSON object built field by field, in order.
class Rec {
public:
    Rec &num(const char *key, double v);
    Rec &num(const char *key, long long v);
    Rec &num(const char *key, int v) { return num(key, (long long)v); }
    Rec &num(const char *key, unsigned v) { return num(key, (long long)v); }
    Rec &str(const char *key, const std::string &v);
    Rec &boolean(const char *key, bool v);
    Rec &raw(const char *key, const std::string &json);
    void note(const std::string &text); // collected into "notes"
    void error(const std::string &text) { error_ = text; }
    const std::string &error() const { return error_; }
    std::string text() const;

private:
    void key(const char *k);
    std::string body_;
    std::vector<std::string> notes_;
    std::string error_;
};

struct Outgoing {
    int64_t due = 0;
    Bytes data;
    bool journalled = false;
};

struct Client {
    int fd = -1;
    int ep = -1;
    bool session = false;
    uint16_t rx_seq = 0; // last sequence number from the product
    uint16_t tx_seq = 0; // last sequence number sent in this session
    int up = -1;         // upstream AgentX connection
    Bytes upbuf;
    std::deque<Outgoing> out;
};

class Sim {
public:
    explicit Sim(const Config &cfg);
    ~Sim();
    bool start(std::string *err);
    int run(); // until SIGTERM/SIGINT or "quit"

private:
    struct Ctl {
        int fd = -1;
        std::string in;
    };

    // journal
    void emit(const Rec &r);
    Rec frame_rec(int ep, const char *dir, const uint8_t *p, size_t n);
    void journal_event(const char *ev, int ep, const std::string &detail = "");

    // endpoints
    void on_accept(int ep);
    void on_client(int ep);
    void drop_client(int ep, const std::string &reason);
    void flush(Client &c);
    void queue(Client &c, Bytes data, int64_t delay_ms = 0);
    void reply(Client &c, Bytes data, const char *scope);

    // frames from the product
    void handle(Client &c, const uint8_t *p, size_t n, Rec &r);
    void on_hello(Client &c, const uint8_t *p, size_t n, Rec &r);
    void on_agentx(Client &c, const uint8_t *p, size_t n, Rec &r);
    void on_ack(Client &c, const uint8_t *p, size_t n, Rec &r);
    void on_net4(Client &c, const uint8_t *p, Rec &r);
    void on_net6(Client &c, const uint8_t *p, Rec &r);
    void on_ipmi(Client &c, const uint8_t *p, size_t n, Rec &r);
    void on_healthlog(Client &c, const uint8_t *p, size_t n, Rec &r);
    uint8_t nvram(const uint8_t *d, size_t dlen, Bytes *out, Rec &r);
    void check_seq(Client &c, uint16_t seq, Rec &r);

    // upstream
    bool connect_upstream(Client &c, Rec *r);
    void close_upstream(Client &c);
    void on_upstream(int ep);

    // control
    void on_ctl_accept();
    bool on_ctl(Ctl &ctl); // false when the connection is done
    std::string command(const std::string &line);
    std::string cmd_status();
    std::string cmd_events();
    std::string cmd_event(const std::string &rest);
    std::string cmd_fault(const std::vector<std::string> &w);
    std::string cmd_badframe(const std::vector<std::string> &w);
    std::string cmd_reset(const std::vector<std::string> &w);
    std::string cmd_refuse(const std::vector<std::string> &w);
    std::string cmd_set(const std::vector<std::string> &w);
    int pick_ep(const std::vector<std::string> &w, size_t from);

    std::string endpoint_path(int ep) const;

    Config cfg_;
    FILE *journal_ = nullptr;
    int sigfd_ = -1;
    int ctl_fd_ = -1;
    int listen_[kEndpoints];
    bool refused_[kEndpoints] = {};
    std::unique_ptr<Client> clients_[kEndpoints];
    std::vector<Ctl> ctls_;
    std::vector<Fault> faults_;
    std::vector<Event> events_;
    healthlog::Log healthlog_;
    int64_t down_until_ = 0;
    int active_ep_ = -1;
    int next_event_ = 1;
    bool quit_ = false;
};

int ctl_main(int argc, char **argv);

} // namespace kelmsim

#endif
