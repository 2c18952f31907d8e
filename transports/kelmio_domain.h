// The net-snmp transport domain "kelmio:": an AgentX stream over one
// management-processor channel device.
//
// Frames (header pkt_hdr, svc 0):
//   0x0093 / 0x8093  hello (op 1) and goodbye (op 2), and their reply
//   0x0094 / 0x8094  one AgentX PDU (0x8094 for Responses); pktsize 16 + n
//   0x0095 / 0x8095  an event text from the processor, and its ack
//
// Register the domain after init_agent and before init_snmp:
//   init_agent(app); netsnmp_kelmio_ctor(); ...; init_snmp(app);
#ifndef KELMIO_DOMAIN_H
#define KELMIO_DOMAIN_H

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/types.h>
#include <net-snmp/library/snmp_transport.h>

#include <cstddef>
#include <cstdint>

#define KELM_CMD_HELLO 0x0093
#define KELM_CMD_HELLO_REPLY 0x8093
#define KELM_CMD_AGENTX 0x0094
#define KELM_CMD_AGENTX_STATUS 0x8094
#define KELM_CMD_EVENT 0x0095
#define KELM_CMD_EVENT_ACK 0x8095

#define KELM_OP_HELLO 1
#define KELM_OP_BYE 2
#define KELM_HELLO_FLAGS_DEFAULT 4

#define KELM_FRAME_HEAD 16
#define KELM_AGENTX_MAX 1472
#define KELM_FRAME_MAX (KELM_FRAME_HEAD + KELM_AGENTX_MAX)

// How long a frame write is retried while the channel answers EBUSY, in real
// milliseconds. The agent has one thread: while it retries, no request, check
// or trap is served, so a channel stuck busy must not hold it for ever. Three
// seconds ride out the busy spells of a working processor many times over and
// still leave the agent answering before an SNMP client's usual retries (1 s
// each) run out; a frame still refused then is dropped with a log line.
#define KELM_BUSY_LIMIT_MS 3000

// AgentX PDU type of a Response (the PDU's second byte).
#define KELM_AGENTX_RESPONSE 18
// The AgentX header: 20 bytes, the payload length in its last four, in
// network byte order when this bit of the flags (the third byte) is set.
#define KELM_AGENTX_HEAD 20
#define KELM_AGENTX_NETWORK_BYTE_ORDER 0x10

extern const oid netsnmp_snmpKELMIODomain[9]; // 1.3.6.1.2.1.100.1.232

// Per-transport state, created after a successful hello.
struct netsnmp_kelm_data {
    uint16_t from_kelm_seq; // last sequence number sent
    uint16_t to_kelm_seq;   // last AgentX frame received; 0 after each send
    int idx;                // channel device number
};

// Hello flags sent in the hello frame (4 unless set). Start-up stores the
// value here; net-snmp 5.9 uses library integer 16 for its message size.
void kelmio_set_hello_flags(uint16_t flags);
uint16_t kelmio_hello_flags(void);

// Registers the domain (prefix "kelmio") with the network library.
void netsnmp_kelmio_ctor(void);

// The agent's AgentX sub-agent settings over this domain, in two steps of its
// start-up: before init_agent (socket "kelmio:", sub-agent role, log time
// stamps), and after init_agent, before init_snmp (the domain, hello flags 4,
// AgentX time-out 120 s, ping interval 15 s, library time-out 10, retries 0).
void kelmio_subagent_defaults(void);
void kelmio_session_defaults(void);

netsnmp_transport *netsnmp_kelm_create_tstring(const char *str, int local,
                                               const char *default_target);
netsnmp_transport *netsnmp_kelm_create_ostring(const void *o, size_t o_len, int local);
// Opens the first free channel device from 15 down to 0 and says hello.
netsnmp_transport *netsnmp_kelm_transport(const char *instring, size_t instring_len,
                                          const char *default_target);
int netsnmp_kelm_recv(netsnmp_transport *t, void *buf, int size, void **opaque, int *olength);
int netsnmp_kelm_send(netsnmp_transport *t, const void *buf, int size, void **opaque,
                      int *olength);
int netsnmp_kelm_close(netsnmp_transport *t);
int netsnmp_kelm_accept(netsnmp_transport *t);
char *netsnmp_kelm_fmtaddr(netsnmp_transport *t, const void *data, int len);
// On ENODEV (a processor reset): log it and pause 90 seconds.
void check_Kelm_reset(int errcode);

#endif
