// The services of the simulated processor: which handler answers a frame from
// the host, by (service, command), and the control commands, by name.
//
// A new service is a new source file with its handlers (and any control
// commands of its own), declared below, plus one row in kRoutes (services.cpp)
// per command, its reply scope in kScopes, and a row in kControls
// (control.cpp) per control command.
#ifndef KELMSIM_SERVICES_H
#define KELMSIM_SERVICES_H

#include "kelmsim.h"

namespace kelmsim {

// A handler gets a frame whose header has been checked (at least 8 bytes,
// pktsize between 8 and N) and the journal record of it: notes for what a
// real processor would frown on, an error to end the session.
using Handler = void (*)(Sim &sim, Client &c, const uint8_t *p, size_t n, Rec &r);
// Adds the service's own fields to the journal record of a frame of N bytes
// in either direction (called for replies too, when their command has a row).
using Fields = void (*)(const uint8_t *p, size_t n, Rec &r);

constexpr uint32_t kAnyCmd = 0x10000; // a row for every command of its service

struct Route {
    uint16_t svc;
    uint32_t cmd; // or kAnyCmd
    Handler handle;
    Fields fields; // or null
};

extern const Route kRoutes[];
extern const size_t kRouteCount;
// The row for (SVC, CMD), or null.
const Route *find_route(uint16_t svc, uint16_t cmd);

// Reply scopes a fault may name, besides "any".
extern const char *const kScopes[];
extern const size_t kScopeCount;

// A control command: one line in, one JSON object out (ok() or fail()).
struct CtlArgs {
    const std::string &line;             // as received
    const std::vector<std::string> &w;   // its words; w[0] is the command
    std::string rest() const;            // the line after the command word
    // The value of "KEY=..." among the words from FROM on ("" when absent).
    bool find(const char *key, size_t from, std::string *value) const;
};
using CtlFn = json (*)(Sim &sim, const CtlArgs &a);

struct Control {
    const char *name;
    const char *usage;  // arguments after the name
    const char *effect; // one line for the help
    CtlFn run;
};

extern const Control kControls[];
extern const size_t kControlCount;
// Runs one control line.
json control(Sim &sim, const std::string &line);

// A reply of SIZE bytes to the request at REQ: PktSize, the request's
// sequence number, its command with 0x8000, its service; the rest zero.
Bytes reply_frame(const uint8_t *req, size_t size);

json ok();
json fail(const std::string &msg);
// The endpoint named by "ep=N" among the words from FROM on, else the latest session's.
int pick_ep(const Sim &sim, const CtlArgs &a, size_t from);

// ---- AgentX relay, hello/goodbye and events (relay.cpp) ------------------------
void on_hello(Sim &sim, Client &c, const uint8_t *p, size_t n, Rec &r);
void on_agentx(Sim &sim, Client &c, const uint8_t *p, size_t n, Rec &r);
void on_event_ack(Sim &sim, Client &c, const uint8_t *p, size_t n, Rec &r);
// The ack of the pending event: its seqno is the last frame's plus STEP (1 on
// service 0; 0 on service 13, whose host counts the ack as a frame after it).
void ack_event(Sim &sim, Client &c, const uint8_t *p, size_t n, Rec &r, uint16_t step);
// A frame of the session for the host: header (next seqno, CMD), then BODY zero bytes.
Bytes session_frame(Client &c, uint16_t cmd, size_t body);
// Bytes from the AgentX master, cut into PDUs and framed for the host.
void relay_upstream(Sim &sim, Client &c, const uint8_t *p, size_t n);
json ctl_event(Sim &sim, const CtlArgs &a);
json ctl_badframe(Sim &sim, const CtlArgs &a);
void hello_fields(const uint8_t *p, size_t n, Rec &r);
void agentx_fields(const uint8_t *p, size_t n, Rec &r);

// ---- network settings 0x0032, 0x0120 (settings.cpp) -------------------------
void on_net4(Sim &sim, Client &c, const uint8_t *p, size_t n, Rec &r);
void on_net6(Sim &sim, Client &c, const uint8_t *p, size_t n, Rec &r);
json ctl_set(Sim &sim, const CtlArgs &a);

// ---- IPMI, NVRAM variables as files (ipmi.cpp) ---------------------------------
void on_ipmi(Sim &sim, Client &c, const uint8_t *p, size_t n, Rec &r);
void ipmi_fields(const uint8_t *p, size_t n, Rec &r);

// ---- health log, service 17 (healthlog.cpp over svc_healthlog) ---------------------
void on_healthlog(Sim &sim, Client &c, const uint8_t *p, size_t n, Rec &r);
json ctl_hl_clear(Sim &sim, const CtlArgs &a);
json ctl_hl_disable(Sim &sim, const CtlArgs &a);
json ctl_hl_supported(Sim &sim, const CtlArgs &a);
json ctl_hl_answer(Sim &sim, const CtlArgs &a);
json ctl_hl_reset_on(Sim &sim, const CtlArgs &a);
json ctl_hl_forget(Sim &sim, const CtlArgs &a);
json ctl_hl_table(Sim &sim, const CtlArgs &a);

// ---- service 13, the proxy daemon's session (proxy.cpp) --------------------------
void proxy_hello(Sim &sim, Client &c, const uint8_t *p, size_t n, Rec &r);
void proxy_rev(Sim &sim, Client &c, const uint8_t *p, size_t n, Rec &r);
// A command only the processor sends (its row names the journal fields).
void proxy_outbound(Sim &sim, Client &c, const uint8_t *p, size_t n, Rec &r);
void proxy_log_ack(Sim &sim, Client &c, const uint8_t *p, size_t n, Rec &r);
void proxy_shutdown_ack(Sim &sim, Client &c, const uint8_t *p, size_t n, Rec &r);
void rev_fields(const uint8_t *p, size_t n, Rec &r);
void shutdown_fields(const uint8_t *p, size_t n, Rec &r);
json ctl_proxy13(Sim &sim, const CtlArgs &a);
json ctl_notify(Sim &sim, const CtlArgs &a);
json ctl_shutdown(Sim &sim, const CtlArgs &a);
json ctl_shutdowns(Sim &sim, const CtlArgs &a);

} // namespace kelmsim

#endif
