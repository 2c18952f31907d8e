// veskd's AgentX link: the session's transport over the unix socket to
// dreltd's relay (domain "veskdx:", a unix stream whose sends are watched),
// the Open PDU's identity and description, and the reverse link to dreltd's
// reverse-mode socket, over which every Notify PDU is mirrored.
#ifndef VESKD_LINK_H
#define VESKD_LINK_H

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/types.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// Sub-agent identity of the Open PDU (last arc set to 25 at start-up).
extern oid vesk_version_sysoid[13];
extern int vesk_version_sysoid_len;
#define VESKD_OPEN_DESCR "Vesk VMware AgentX sub-agent"

// The reverse link: descriptor (-1: none) and result of its last connect.
extern int drelt_sockfd;
extern int rev_connect;
extern const char *dreltRevFile;
extern char drelt_rev_file[256];

#define VESKD_AGENTX_SOCKET "/var/agentx/bmc"
#define VESKD_REVERSE_SOCKET "/var/agentx/dreltd"
#define VESKD_MARKER_DIR "/opt/vesk"

// AgentX PDU types (second header byte) and the header's byte-order flag.
enum { AGENTX_PDU_OPEN = 1, AGENTX_PDU_NOTIFY = 12 };
#define VESKD_AGENTX_HEAD 20
#define VESKD_AGENTX_NETWORK_ORDER 0x10

// 1 when dreltd's marker file exists.
int drelt_rev_running(void);
// Makes the reverse link when it is missing; always 0.
int dreltd_rev_connect(void);
// One main-loop pass: closes the link when the marker is gone, connects it
// when the marker is there and the link is not.
void drelt_rev_keep(void);
// Closes the link (shutdown, failed mirror write).
void drelt_rev_close(void);
// Writes one whole PDU to the reverse link; a short or failed write closes
// the link (the next pass reconnects), never raising SIGPIPE. Logged as a
// failed write while the marker exists, else as the disconnect.
void drelt_rev_mirror(const unsigned char *pkt, size_t len);

// The Open PDU PKT with its id and description replaced by veskd's, in the
// byte order its header flags; empty when PKT is not a well-formed Open.
std::vector<unsigned char> veskd_rewrite_open(const unsigned char *pkt, size_t len);

// Registers the "veskdx" domain; the AgentX socket setting names it.
void veskd_agentx_ctor(void);
// The AgentX settings before init_agent (sub-agent role, socket
// "veskdx:<root>/var/agentx/bmc", log time stamps) and after it, before
// init_snmp (domain, time-out 120 s, ping 15 s, library time-out 10, retries 0).
void veskd_subagent_defaults(void);
void veskd_session_defaults(void);

#endif
