// The recorder's channel device layer and the health-log packets.
//
// Every health-log message is a 1008-byte request (bb_sorn_req) answered by a
// 1008-byte response (bb_sorn_resp), service 17. Both begin with the channel
// packet header (pkt_hdr); the fields are little-endian at fixed offsets and
// are read and written through the offsets below, never through casts.
#ifndef BB_VMWARE_H
#define BB_VMWARE_H

#include <cstddef>
#include <cstdint>

#define BB_PKT_SIZE 1008
#define BB_SERVICE 17
// Class allocation goes out short: header, type, subtype and its payload.
#define BB_ALLOC_PKT_SIZE 52
#define BLACKBOX_MAX_BLOB_SIZE 962
#define BB_DESCRIPTOR_SIZE 96

// Offsets from the start of a packet.
enum {
    BB_OFF_TYPE = 8,   // request: BB_MESSAGE.type; response: BB_ANSWER.rcode
    BB_OFF_BODY = 12,  // BLACKBOX subtype / CONTROL sub_type; response body
    BB_OFF_CMD = 16,   // BLACKBOX command payload; CONTROL parameter
    BB_OFF_RESP_WORD = 12,  // handle (BLACKBOX) or bytes (CONTROL) of a response
    BB_OFF_INFO = 24,       // BB_INFO of an INFO_GET response
    BB_OFF_INFO_SW_DISABLE = 28,
    BB_OFF_INFO_HW_DISABLE = 32,
    BB_OFF_INFO_FILE_DISABLE = 40,
    BB_INFO_END = 56,
};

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
// DESCRIPTOR selection.
enum { BB_SELECT_CLASS = 1, BB_SELECT_CODE = 2, BB_SELECT_FIELD = 3 };
// Answer codes the recorder knows.
enum { BB_RC_OK = 0, BB_RC_INVALID_HANDLE = 5, BB_RC_DISABLED = 9 };

struct bb_sorn_req {
    uint8_t raw[BB_PKT_SIZE];
};
struct bb_sorn_resp {
    uint8_t raw[BB_PKT_SIZE];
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
