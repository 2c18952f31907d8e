// kelmsim: the management processor's side of the channel, simulated.
//
// One process and one epoll loop serve the 16 channel endpoints of a root as
// AF_UNIX SOCK_SEQPACKET sockets ($ROOT/vmfs/devices/char/vmkdriver/
// kelmio-d0ccb0 .. 15). Right after accept the simulator sends one byte: 1 =
// granted, 0 = busy (and closes). Each packet is one message.
//
// Frames from the host go through a dispatch table keyed by (service,
// command) to the handlers of one service group each (services.h): the AgentX
// relay with hello/goodbye and events (relay.cpp), the network settings
// (settings.cpp), IPMI with the NVRAM variables kept as raw files (ipmi.cpp).
// Control commands come from a table of their own (control.cpp). Replies can
// be told to misbehave. Every frame in both directions goes to a JSON-lines
// journal, buffered and written out before anything leaves the simulator and
// whenever the loop goes idle.
#ifndef KELMSIM_H
#define KELMSIM_H

#include "svc_healthlog.h"
#include "wire.h"

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kelmsim {

// Objects keep the order their fields were set in.
using json = nlohmann::ordered_json;

constexpr int kEndpoints = 16;
constexpr size_t kMaxPdu = 1472;      // AgentX bytes in one frame of the agent's channel
constexpr size_t kMaxProxyPdu = 4080; // ... and of the proxy daemon's (service 13)
constexpr size_t kMaxMsg = 8192;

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
// A whole number in C notation (0x.., 0..); false on anything else.
bool parse_long(const std::string &s, long *v);
// "0x%04x".
std::string hex4(unsigned v);

// One injected misbehaviour, applied to the next COUNT replies of SCOPE
// (one of kScopes or "any") on endpoint EP (-1 any).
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

// One journal record in the making: fields in order, then the notes (what a
// real processor would frown on) and the error that ends the session.
struct Rec {
    json j = json::object();
    std::vector<std::string> notes;
    std::string err;
    // A frame record keeps its fixed fields here and writes them itself,
    // ahead of the fields in j.
    struct Frame {
        double t = 0;
        int ep = 0;
        const char *dir = "";
        bool head = false; // pktsize .. svc present (8 bytes or more)
        uint16_t pktsize = 0, seqno = 0, cmd = 0, svc = 0;
        size_t bytes = 0;
        std::string hex;
    };
    std::unique_ptr<Frame> frame;
    void note(const std::string &text) { notes.push_back(text); }
    void error(const std::string &text) { err = text; }
};

// The JSON-lines journal. Records collect in memory; flush() writes them out
// in one write. The simulator flushes before anything it sends can be seen,
// before answering a control request, when its loop goes idle and at exit.
class Journal {
public:
    ~Journal();
    bool open(const std::string &path, std::string *err);
    void add(Rec &r);
    void add(const json &j);
    void flush();

private:
    int fd_ = -1;
    std::string buf_;
};

// JSON text of J; bytes that are not UTF-8 become U+FFFD.
std::string dump(const json &j);

struct Outgoing {
    int64_t due = 0;
    Bytes data;
    bool journalled = false;
};

struct Client {
    int fd = -1;
    int ep = -1;
    int pid = 0;       // the host process (SO_PEERCRED), 0 when unknown
    unsigned conn = 0; // connection number, counting from 1
    bool session = false;
    uint16_t rx_seq = 0; // last sequence number from the product
    uint16_t tx_seq = 0; // last sequence number sent in this session
    int up = -1;         // upstream AgentX connection
    size_t max_pdu = kMaxPdu; // largest AgentX PDU of a frame in this session
    bool want_out = false; // EPOLLOUT is armed: the endpoint was full
    Bytes upbuf;
    std::deque<Outgoing> out;
};

class Sim {
public:
    explicit Sim(const Config &cfg);
    ~Sim();
    bool start(std::string *err);
    int run(); // until SIGTERM/SIGINT or "quit"

    // What the service groups and control commands reach.
    Config cfg;
    Journal journal;
    bool refused[kEndpoints] = {};
    std::unique_ptr<Client> clients[kEndpoints];
    std::vector<Fault> faults;
    std::vector<Event> events;
    healthlog::Log healthlog;
    int64_t down_until = 0;
    int active_ep = -1;
    int next_event = 1;
    unsigned next_conn = 1;
    bool quit = false;
    bool reset_pending = false; // a processor reset once the current frame is journalled

    // Processor reset: every endpoint hangs up, health-log registrations go;
    // new connections are refused for DOWN_MS.
    void processor_reset(long down_ms);

    // A journal record with the wall-clock time and EV ("" for a frame).
    static Rec record(const char *ev);
    void journal_event(const char *ev, int ep, const std::string &detail = "");
    // Queues DATA for the host after DELAY_MS, keeping the channel's order.
    void queue(Client &c, Bytes data, int64_t delay_ms = 0);
    // Queues a reply of SCOPE through the first matching fault, if any.
    void reply(Client &c, Bytes data, const char *scope);
    void drop_client(int ep, const std::string &reason);
    bool connect_upstream(Client &c, Rec *r);
    void close_upstream(Client &c);
    std::string endpoint_path(int ep) const;

private:
    struct Ctl {
        std::string in;
    };

    Rec frame_rec(int ep, const char *dir, const uint8_t *p, size_t n);
    void watch(int fd, uint32_t events, int kind, int index);
    void unwatch(int fd);
    void on_accept(int ep);
    void on_client(int ep);
    void dispatch(Client &c, const uint8_t *p, size_t n, Rec &r);
    void flush(Client &c);
    void on_upstream(int ep);
    void on_ctl_accept();
    bool on_ctl(int fd, Ctl &ctl); // false when the connection is done
    void close_ctl(int fd);

    int epfd_ = -1;
    int sigfd_ = -1;
    int ctl_fd_ = -1;
    int listen_[kEndpoints];
    std::map<int, Ctl> ctls_; // by descriptor
};

int ctl_main(int argc, char **argv);

} // namespace kelmsim

#endif
