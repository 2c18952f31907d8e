// dreltd, the proxy daemon between the agent and the management processor:
// process-wide state, logging, the channel link, the forward relay, reverse
// mode and host trap forwarding.
#ifndef DRELTD_H
#define DRELTD_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

// ---- process-wide state (each process of the daemon has its own copy) -------
extern int reverse_mode;
extern int service;
extern int bmc_fd;
extern int from_bmc_seq;
extern int debug_mode;
extern int debug_sorn;
extern int debug_agentx;
extern char drelt_rev_file[256];
extern char stop_drelt_rev[256];
extern const char *const dreltEV;
extern int cancel_shutdown;
extern pid_t shutdn_pid;

#define DRELTD_DIR "/opt/vesk"
#define dreltRevFile "drelt_rev.text"
#define stopdreltRevFile "stop_drelt_rev.text"
#define DRELTD_AGENTX_DIR "/var/agentx"
#define DRELTD_FWD_SOCKET "/var/agentx/bmc"
#define DRELTD_REV_SOCKET "/var/agentx/dreltd"

#define DRELTD_SERVICE 13
#define AGENTX_MAX 4080 // AgentX bytes in one channel packet
#define AGENTX_HDR 20

// The AgentX PDU header (RFC 2741), fields in the byte order the flags give.
struct pdu_hdr {
    uint8_t version, type, flags, reserved;
    uint32_t sessionID, transactionID, packetID, payload_length;
};
static_assert(sizeof(pdu_hdr) == AGENTX_HDR, "pdu_hdr is the 20-byte AgentX header");

// ---- logging (log.cpp) ---------------------------------------------------------
void dreltlog(int priority, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void debuglog(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// A line written without an identity of the daemon's own: the program name.
void plainlog(int priority, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// Reads the three debug switch files (each counts only when owned by root).
void init_debug_mode(void);
// Builds drelt_rev_file and stop_drelt_rev (absolute product paths).
void build_rev_paths(void);
void dump_sorn(const uint8_t *pkt, size_t len);
void dump_agentx(const uint8_t *pdu, size_t len);
void dump_raw(const uint8_t *buf, size_t count);

// ---- AgentX PDUs on a byte stream (agentx.cpp) ----------------------------------
// Whole length (header + payload) of the PDU whose 20-byte header is at HDR,
// honouring the network-byte-order flag.
size_t agentx_pdu_len(const uint8_t *hdr);
// A field of the PDU whose header is at HDR, in the byte order its flags give.
uint16_t agentx_get16(const uint8_t *hdr, const uint8_t *field);
uint32_t agentx_get32(const uint8_t *hdr, const uint8_t *field);

using AgentxHeader = std::array<uint8_t, AGENTX_HDR>;
// The Response that stands in for the Response with header HDR, too large
// to be carried: the same session, transaction and packet ids, error genErr,
// no bindings.
std::vector<uint8_t> agentx_too_big(const uint8_t *hdr);

// Bytes received on a stream cut into whole PDUs: a PDU split over reads is
// joined, two in one read are split. A PDU longer than AGENTX_MAX (too large
// for one channel frame) is dropped by its announced length, also where that
// length reaches into later reads, and the stream goes on after it.
class AgentxStream {
public:
    // Appends N bytes; false when the buffered bytes can never form a PDU
    // (bad version): the stream is unusable. The header of each PDU dropped
    // as too large is added to *TOO_LARGE when given.
    bool feed(const uint8_t *p, size_t n, std::vector<AgentxHeader> *too_large = nullptr);
    // Moves the next whole PDU into *PDU; false when none is complete.
    bool next(std::vector<uint8_t> *pdu);
    size_t pending() const { return buf_.size(); }

private:
    bool check() const;
    void drop_too_large(std::vector<AgentxHeader> *too_large);
    std::vector<uint8_t> buf_;
    size_t skip_ = 0; // bytes still to drop of a PDU too large
};

// ---- channel link (link.cpp) ------------------------------------------------------
void bmc_init(void);
int bmc_close(void);
void check_Kelm_reset(int err);
int do_hello_fwd(int fd);
int go_bye_fwd(int fd);
int go_bye_rev(int fd);
int do_hello_rev(int fd);
int do_connect_rev(int fd);
int bmc_send(const uint8_t *pdu, size_t len, int fd);
int bmc_recv(int fd, uint8_t *buf);
void do_shutdown(int reboot, unsigned delay, const char *reason);
// Frame of one AgentX PDU into OUT (room for 4096 bytes); returns its size.
size_t agentx_frame(uint8_t *out, const uint8_t *pdu, size_t len, uint16_t seqno);
// Serves one packet of LEN bytes already read (bmc_recv after the read).
int bmc_handle(int fd, const uint8_t *pkt, int len, uint8_t *buf);
// One packet (bmc_recv) with its AgentX bytes fed into IN; false when there
// is nothing to pass on (bytes that are no AgentX PDU, a PDU announced longer
// than one frame included, are dropped, logged).
bool bmc_recv_into(int fd, AgentxStream &in);
// One receive of at most AGENTX_MAX bytes from the agent fed into IN: the
// receive's result, or -1 (logged) for bytes that can never form a PDU. A PDU
// too large for one frame is logged and dropped (its header added to
// *TOO_LARGE when given); the stream goes on.
long agent_recv_into(int sock, AgentxStream &in, std::vector<AgentxHeader> *too_large = nullptr);

// ---- sockets of the agent (agent_sock.cpp) -----------------------------------------
// Listening unix stream socket at the absolute product path ABS: any file left
// there is removed, it is bound with mode 0600, backlog 5. Returns the socket,
// or -1 with *STEP naming the failed call ("socket", "bind", "listen").
int agent_listen(const char *abs, const char **step);
// Accepts one connection from the daemon's own user; connections of other
// users are logged and closed. The connection, or -1 when accept fails.
int agent_accept(int lfd);

// ---- forward relay (forward.cpp) ----------------------------------------------------
void dreltd_forward(void) __attribute__((noreturn));
int proxy_socket(int sock, int fd, AgentxStream &in);
int proxy_bmc(int fd, int sock, AgentxStream &in);

// ---- reverse mode (reverse.cpp) -------------------------------------------------------
int getRevModeConfig(void);
int setRevModeConfig(int value);
bool drelt_rev_running(void);
void make_drelt_rev_file(void);
void drelt_rev_proxy_vesk(void);
int proxy_veskd_trap(int sock, AgentxStream &in);
int proxy_bmc_trap(int fd, AgentxStream &in);
void drelt_rev_bmc_loop(void) __attribute__((noreturn));
// Administration commands; each ends the process unless it returns (-E
// going on as -R).
void drelt_cmd_check(void) __attribute__((noreturn));
void drelt_cmd_disable(void) __attribute__((noreturn));
// True when reverse mode is to be prepared and started as by -R.
bool drelt_cmd_enable(void);

// ---- host trap forwarding (trap.cpp) ----------------------------------------------------
#define MAX_TRAP_DEST 3
extern int snmp_enabled;
extern int numDest;
extern std::vector<std::string> trapTargets;
extern char host_ipaddr[32];
int snmpEnabled(void);
int host_snmp_enabled(void);
void get_host_ipaddress(void);
int send_trap_to_host(const uint8_t *buf, size_t len);
void get_vbtype_str(int type, char out[64]);

#endif
