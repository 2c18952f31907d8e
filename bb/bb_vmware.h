// The recorder's channel device layer and the health-log packets.
//
// Every health-log message is a 1008-byte request (bb_sorn_req) answered by a
// 1008-byte response (bb_sorn_resp), service 17. Both begin with the channel
// packet header (pkt_hdr); the records below are packed and their integers
// little-endian, the host's order.
#ifndef BB_VMWARE_H
#define BB_VMWARE_H

#include <cstddef>
#include <cstdint>

#include "kelm_chan.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "health-log records are little-endian");

#define BB_PKT_SIZE 1008
#define BB_SERVICE 17
// Class allocation goes out short: header, type, subtype and its payload.
#define BB_ALLOC_PKT_SIZE 52
#define BLACKBOX_MAX_BLOB_SIZE 962
#define BB_DESCRIPTOR_SIZE 96

// Message types.
enum { BB_FILE = 1, BB_BLACKBOX, BB_CONTROL, BB_ROM, BB_DEBUG, BB_ECHO, BB_KELM_DBG, BB_KELM_DBG_DIAGS, BB_PACKAGE };
// BLACKBOX subtypes.
enum {
    BB_REGISTER = 1, BB_UNREGISTER, BB_DETAILS, BB_DESCRIPTOR, BB_FILTER, BB_LOG_BLOB, BB_LOG_ARRAY,
    BB_LOG_FIELD, BB_LOG_INSTANCE, BB_LOG_RAW, BB_LOG_STATIC, BB_COMMAND, BB_OS_ALLOCATE
};
// CONTROL subtypes.
enum {
    BB_DISABLE = 1, BB_CLEAR, BB_BUFFER_READ, BB_RESET, BB_TEMPORARY_HOLD, BB_FILE_DISABLED, BB_INFO_GET,
    BB_RANGE_GET, BB_FLUSH_REQUEST, BB_DOWNLOAD_TIMER, BB_STATUS_GET, BB_SHUTDOWN, BB_SUPPORTED,
    BB_DOWNLOAD_INFO_GET
};
// DETAILS modify mask.
enum { BB_MODIFY_CLASS = 1, BB_MODIFY_CODE = 2, BB_MODIFY_FLAGS = 4 };
// DESCRIPTOR selection (not the descriptor's own scope numbers).
enum { BB_SELECT_CLASS = 1, BB_SELECT_CODE = 2, BB_SELECT_FIELD = 3 };
// Answer codes the recorder knows.
enum { BB_RC_OK = 0, BB_RC_INVALID_HANDLE = 5, BB_RC_DISABLED = 9 };

// Values of the descriptor record's fields (fixed by the health log).
enum BB_DESC_SCOPE { BB_DESC_SCOPE_CODE = 1, BB_DESC_SCOPE_CLASS = 2, BB_DESC_SCOPE_FIELD = 3 };
enum BB_DESC_SEVERITY {
    BB_DESC_SEVERITY_CRITICAL = 1,
    BB_DESC_SEVERITY_NON_CRITICAL = 2,
    BB_DESC_SEVERITY_INFORMATIONAL = 3,
    BB_DESC_SEVERITY_STATE_CHANGE = 3,
    BB_DESC_SEVERITY_PERIODIC = 4,
    BB_DESC_SEVERITY_CONFIGURATION = 5
};
enum BB_DESC_DATATYPE {
    BB_DESC_DATATYPE_BINARY = 0,
    BB_DESC_DATATYPE_TEXT = 1,
    BB_DESC_DATATYPE_UNSIGNED_LSB = 2,
    BB_DESC_DATATYPE_NUMERIC = 2,
    BB_DESC_DATATYPE_SIGNED_LSB = 3,
    BB_DESC_DATATYPE_UNSIGNED_MSB = 4,
    BB_DESC_DATATYPE_SIGNED_MSB = 5,
    BB_DESC_DATATYPE_SIGNAL_BITS = 6
};
enum BB_DESC_DATAFMT {
    BB_DESC_DATAFMT_OTHER = 0,
    BB_DESC_DATAFMT_BYTE = 1,
    BB_DESC_DATAFMT_WORD = 2,
    BB_DESC_DATAFMT_DWORD = 4,
    BB_DESC_DATAFMT_QWORD = 8
};
enum BB_DESC_VISIBILITY {
    BB_DESC_VISIBILITY_RESERVED = 0,
    BB_DESC_VISIBILITY_CUSTOMER = 1,
    BB_DESC_VISIBILITY_SERVICE = 2,
    BB_DESC_VISIBILITY_ENGENEERING = 3
};

// Bytes of a message body (after the type or answer code) and of a BLACKBOX
// command payload (after the subtype, at most).
enum { BB_BODY_SIZE = BB_PKT_SIZE - 12, BB_CMD_SIZE = 978 };

#pragma pack(push, 1)

// ---- Descriptor record (the toc of a DESCRIPTOR message) -------------------------

// Byte 0; bit-fields are allocated from the least significant bit.
struct BLACKBOX_DESCRIPTOR_FLAGS {
    uint8_t Reserved0 : 2;
    uint8_t Scope : 2;            // BB_DESC_SCOPE
    uint8_t Reserved1 : 3;
    uint8_t DescriptorRecord : 1; // always 1
};
struct BLACKBOX_DESCRIPTOR_RECORD {
    BLACKBOX_DESCRIPTOR_FLAGS Flags;
    uint8_t Class;
    uint8_t Code;
    uint8_t Field;        // field index; 0 in a code descriptor
    uint8_t Severity : 4; // BB_DESC_SEVERITY
    uint8_t DataType : 4; // BB_DESC_DATATYPE
    uint8_t DataFormat;   // BB_DESC_DATAFMT
    uint8_t Visibility : 2; // BB_DESC_VISIBILITY
    uint8_t Reserved0 : 6;
    uint8_t Reserved1;
    char Description[88]; // at most 87 characters, NUL-filled
};

// ---- BLACKBOX command payloads ------------------------------------------------

struct BB_REGISTER_MSG {
    char name[32];  // at most 31 characters, NUL-filled
    uint32_t classs;
    uint32_t flags;
    uint32_t size;  // record size in bytes
    uint32_t count; // array elements; 0 for a blob feeder
};
struct BB_UNREGISTER_MSG {
    int32_t handle;
};
struct BB_DETAIL_MSG {
    int32_t handle;
    uint32_t modify_mask; // BB_MODIFY_*
    uint32_t classs;
    uint32_t code;
    uint32_t flags;
};
struct BB_DESCRIBE_MSG {
    int32_t handle;
    uint32_t selection; // BB_SELECT_*
    uint32_t size;
    BLACKBOX_DESCRIPTOR_RECORD toc;
};
struct BB_FILTER_MSG {
    int32_t handle;
    int32_t type;
    uint32_t bytes;     // number of filter words
    uint32_t filter[1]; // `bytes` words
};
struct BB_LOG_MSG {
    int32_t handle;
    uint32_t size;     // bytes of data
    uint32_t instance; // LOG_INSTANCE only
    uint32_t field;
    char data[BLACKBOX_MAX_BLOB_SIZE];
};
struct BB_ALLOC_MSG {
    int32_t classs;
    char name[32]; // at most 31 characters
};

// ---- Message bodies -------------------------------------------------------------

struct BB_BLACKBOX_MESSAGE {
    int32_t subtype;
    union Payload {
        BB_REGISTER_MSG reg;
        BB_UNREGISTER_MSG unreg;
        BB_DETAIL_MSG details;
        BB_DESCRIBE_MSG describe;
        BB_FILTER_MSG filter;
        BB_LOG_MSG log;
        BB_ALLOC_MSG alloc;
        uint8_t raw[BB_CMD_SIZE];
    } cmd;
};
struct BB_CONTROL_MSG {
    uint32_t sub_type;
    uint32_t parameter;
    uint32_t option;
    char data[16];
    char start_date[10];
    char end_date[10];
    char source[32];
};
// Bodies of the other message types; the recorder never builds them and
// gives them no inner layout.
struct BB_FILE_MESSAGE {
    uint8_t body[BB_BODY_SIZE];
};
struct BB_DIR_MESSAGE {
    uint8_t body[BB_BODY_SIZE];
};
struct BB_ROM_MSG {
    uint8_t body[BB_BODY_SIZE];
};
struct BB_DEBUG_MSG {
    uint8_t body[BB_BODY_SIZE];
};

struct BB_MESSAGE {
    int32_t type;
    union {
        BB_BLACKBOX_MESSAGE blackbox;
        BB_CONTROL_MSG control;
        BB_FILE_MESSAGE file;
        BB_DIR_MESSAGE dir;
        BB_ROM_MSG rom;
        BB_DEBUG_MSG debug;
        uint8_t raw[BB_BODY_SIZE];
    } bb_msg;
};

// ---- Response bodies ------------------------------------------------------------

struct BB_RESPONSE_DATA {
    int32_t handle;
};
struct BB_INFO {
    uint32_t version;
    uint32_t sw_disable;
    uint32_t hw_disable;
    uint32_t dl_disable;
    uint32_t file_disable;
    uint32_t temp_hold;
    uint32_t option_bits;
    uint32_t zip_disable;
};
struct BB_CONTROL_RESPONSE {
    uint32_t bytes;
    uint32_t parameter;
    uint32_t option;
    union {
        uint8_t data[512];
        BB_INFO info; // after INFO_GET
    };
};

struct BB_ANSWER {
    int32_t rcode; // 0 success; class allocation: the class number
    union {
        BB_RESPONSE_DATA returned;
        BB_CONTROL_RESPONSE control;
        uint8_t raw[BB_BODY_SIZE];
    } bb_msg;
};

// ---- Packets --------------------------------------------------------------------

struct bb_sorn_req {
    pkt_hdr hdr;
    BB_MESSAGE msg;
};
struct bb_sorn_resp {
    pkt_hdr hdr;
    BB_ANSWER ans;
};

#pragma pack(pop)

// Compile-time check of a record field's offset.
#define BB_AT(T, m, off) static_assert(offsetof(T, m) == (off), #T "." #m " at " #off)
static_assert(sizeof(BLACKBOX_DESCRIPTOR_FLAGS) == 1, "descriptor flags are one byte");
static_assert(sizeof(BLACKBOX_DESCRIPTOR_RECORD) == BB_DESCRIPTOR_SIZE, "descriptor record");
BB_AT(BLACKBOX_DESCRIPTOR_RECORD, Class, 1);
BB_AT(BLACKBOX_DESCRIPTOR_RECORD, Code, 2);
BB_AT(BLACKBOX_DESCRIPTOR_RECORD, Field, 3);
BB_AT(BLACKBOX_DESCRIPTOR_RECORD, DataFormat, 5);
BB_AT(BLACKBOX_DESCRIPTOR_RECORD, Reserved1, 7);
BB_AT(BLACKBOX_DESCRIPTOR_RECORD, Description, 8);
static_assert(sizeof(bb_sorn_req) == BB_PKT_SIZE && sizeof(bb_sorn_resp) == BB_PKT_SIZE, "packets");
static_assert(sizeof(BB_MESSAGE) == BB_PKT_SIZE - 8 && sizeof(BB_ANSWER) == BB_PKT_SIZE - 8, "message and answer");
// Requests, offsets from the packet start.
BB_AT(bb_sorn_req, hdr.pktsize, 0);
BB_AT(bb_sorn_req, hdr.seqno, 2);
BB_AT(bb_sorn_req, hdr.cmdno, 4);
BB_AT(bb_sorn_req, hdr.svc, 6);
BB_AT(bb_sorn_req, msg.type, 8);
BB_AT(bb_sorn_req, msg.bb_msg, 12);
BB_AT(bb_sorn_req, msg.bb_msg.blackbox.subtype, 12);
BB_AT(bb_sorn_req, msg.bb_msg.blackbox.cmd, 16);
static_assert(sizeof(BB_CONTROL_MSG) == 80, "control message");
BB_AT(bb_sorn_req, msg.bb_msg.control.sub_type, 12);
BB_AT(bb_sorn_req, msg.bb_msg.control.parameter, 16);
BB_AT(bb_sorn_req, msg.bb_msg.control.option, 20);
BB_AT(bb_sorn_req, msg.bb_msg.control.data, 24);
BB_AT(bb_sorn_req, msg.bb_msg.control.start_date, 40);
BB_AT(bb_sorn_req, msg.bb_msg.control.end_date, 50);
BB_AT(bb_sorn_req, msg.bb_msg.control.source, 60);
static_assert(sizeof(BB_FILE_MESSAGE) == BB_BODY_SIZE && sizeof(BB_DIR_MESSAGE) == BB_BODY_SIZE &&
                  sizeof(BB_ROM_MSG) == BB_BODY_SIZE && sizeof(BB_DEBUG_MSG) == BB_BODY_SIZE,
              "bodies of the other message types");
// BLACKBOX payloads.
static_assert(sizeof(BB_REGISTER_MSG) == 48, "register payload");
BB_AT(bb_sorn_req, msg.bb_msg.blackbox.cmd.reg.name, 16);
BB_AT(bb_sorn_req, msg.bb_msg.blackbox.cmd.reg.classs, 48);
BB_AT(bb_sorn_req, msg.bb_msg.blackbox.cmd.reg.flags, 52);
BB_AT(bb_sorn_req, msg.bb_msg.blackbox.cmd.reg.size, 56);
BB_AT(bb_sorn_req, msg.bb_msg.blackbox.cmd.reg.count, 60);
static_assert(sizeof(BB_UNREGISTER_MSG) == 4, "unregister payload");
BB_AT(bb_sorn_req, msg.bb_msg.blackbox.cmd.unreg.handle, 16);
static_assert(sizeof(BB_DETAIL_MSG) == 20, "details payload");
BB_AT(bb_sorn_req, msg.bb_msg.blackbox.cmd.details.handle, 16);
BB_AT(bb_sorn_req, msg.bb_msg.blackbox.cmd.details.modify_mask, 20);
BB_AT(bb_sorn_req, msg.bb_msg.blackbox.cmd.details.classs, 24);
BB_AT(bb_sorn_req, msg.bb_msg.blackbox.cmd.details.code, 28);
BB_AT(bb_sorn_req, msg.bb_msg.blackbox.cmd.details.flags, 32);
static_assert(sizeof(BB_DESCRIBE_MSG) == 108, "descriptor payload");
BB_AT(bb_sorn_req, msg.bb_msg.blackbox.cmd.describe.handle, 16);
BB_AT(bb_sorn_req, msg.bb_msg.blackbox.cmd.describe.selection, 20);
BB_AT(bb_sorn_req, msg.bb_msg.blackbox.cmd.describe.size, 24);
BB_AT(bb_sorn_req, msg.bb_msg.blackbox.cmd.describe.toc, 28);
static_assert(sizeof(BB_FILTER_MSG) == 16, "filter payload (one word)");
BB_AT(bb_sorn_req, msg.bb_msg.blackbox.cmd.filter.handle, 16);
BB_AT(bb_sorn_req, msg.bb_msg.blackbox.cmd.filter.type, 20);
BB_AT(bb_sorn_req, msg.bb_msg.blackbox.cmd.filter.bytes, 24);
BB_AT(bb_sorn_req, msg.bb_msg.blackbox.cmd.filter.filter, 28);
static_assert(sizeof(BB_LOG_MSG) == BB_CMD_SIZE, "log payload");
BB_AT(bb_sorn_req, msg.bb_msg.blackbox.cmd.log.handle, 16);
BB_AT(bb_sorn_req, msg.bb_msg.blackbox.cmd.log.size, 20);
BB_AT(bb_sorn_req, msg.bb_msg.blackbox.cmd.log.instance, 24);
BB_AT(bb_sorn_req, msg.bb_msg.blackbox.cmd.log.field, 28);
BB_AT(bb_sorn_req, msg.bb_msg.blackbox.cmd.log.data, 32);
static_assert(sizeof(BB_ALLOC_MSG) == 36, "allocation payload");
BB_AT(bb_sorn_req, msg.bb_msg.blackbox.cmd.alloc.classs, 16);
BB_AT(bb_sorn_req, msg.bb_msg.blackbox.cmd.alloc.name, 20);
static_assert(offsetof(bb_sorn_req, msg.bb_msg.blackbox.cmd.alloc) + sizeof(BB_ALLOC_MSG) == BB_ALLOC_PKT_SIZE,
              "class allocation goes out up to its payload's end");
// Responses.
BB_AT(bb_sorn_resp, ans.rcode, 8);
BB_AT(bb_sorn_resp, ans.bb_msg.returned.handle, 12);
static_assert(sizeof(BB_CONTROL_RESPONSE) == 524, "control response");
BB_AT(bb_sorn_resp, ans.bb_msg.control.bytes, 12);
BB_AT(bb_sorn_resp, ans.bb_msg.control.parameter, 16);
BB_AT(bb_sorn_resp, ans.bb_msg.control.option, 20);
BB_AT(bb_sorn_resp, ans.bb_msg.control.data, 24);
static_assert(sizeof(BB_INFO) == 32, "info block");
BB_AT(bb_sorn_resp, ans.bb_msg.control.info.version, 24);
BB_AT(bb_sorn_resp, ans.bb_msg.control.info.sw_disable, 28);
BB_AT(bb_sorn_resp, ans.bb_msg.control.info.hw_disable, 32);
BB_AT(bb_sorn_resp, ans.bb_msg.control.info.dl_disable, 36);
BB_AT(bb_sorn_resp, ans.bb_msg.control.info.file_disable, 40);
BB_AT(bb_sorn_resp, ans.bb_msg.control.info.temp_hold, 44);
BB_AT(bb_sorn_resp, ans.bb_msg.control.info.option_bits, 48);
BB_AT(bb_sorn_resp, ans.bb_msg.control.info.zip_disable, 52);

// Reply lengths: a whole answer reaches its body; the word at 12 and the
// INFO_GET block end where their fields do.
enum {
    BB_ANSWER_MIN = offsetof(bb_sorn_resp, ans.bb_msg),
    BB_RESP_WORD_END = offsetof(bb_sorn_resp, ans.bb_msg.returned) + sizeof(BB_RESPONSE_DATA),
    BB_INFO_END = offsetof(bb_sorn_resp, ans.bb_msg.control.info) + sizeof(BB_INFO),
};

// Descriptor of the open channel device, -1 when closed.
extern int bb_fd;
// Sequence counter of BLACKBOX requests (the first one carries 1).
extern uint16_t s_sequence;
// Length of the last reply fetched by doWriteRead or doRead (0 when none).
extern int bb_resp_len;

// Opens the highest-numbered free channel device unless one is open; when
// none opens, pauses 30 seconds (cut short when the recorder is told to stop).
void init_bb(void);
// Closes the device; RESET 1 then runs the reset handler.
void close_bb(int reset);
// One request of SIZE bytes and its reply. 0, the non-zero answer code, or -1
// (write or fetch failed, or the reply is not a whole answer); every result but
// 0 has closed the device with reset.
int doWriteRead(const void *req, int size, bb_sorn_resp *resp);
// Sets pktsize to SIZE and writes SIZE bytes; the count written or -1.
int doWrite(bb_sorn_req *req, int size);
// Fetches one reply into RESP (BB_PKT_SIZE bytes); the fetch result or -1.
int doRead(void *resp);

// Checks a reply of LEN bytes before anything of it is read: at least the
// header and the answer code, at most one packet. Returns a short reason, or
// null when the reply is whole.
const char *bb_reply_problem(int len);

#endif
