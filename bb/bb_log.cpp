/*
 * Carries out each health-log operation as one request and one reply. A builder zeroes the request
 * and sets its header and type, the operation fills in the rest, and exchange() sends the packet
 * and checks that the reply is long enough for the fields then read. bb_class_allocate instead
 * does its own write and read with its own packet size. BLACKBOX requests share the running number
 * s_sequence, and both paths close the channel after a bad reply.
 */
#include "bb_log.h"

#include <cstring>

#include "bb_trace.h"
#include "bb_vesk.h"
#include "kelm_chan.h"

namespace {

// DST must be a zeroed field of BB_NAME_LEN bytes: at most 31 are copied, so the last zero ends
// the text. A null name leaves it empty.
void put_name(char *dst, const char *name)
{
    if (!name)
        return;
    size_t n = strnlen(name, BB_NAME_LEN - 1);
    memcpy(dst, name, n);
}

void dump_request(const bb_sorn_req &req)
{
    BB_TRACE("bb:bb_log", "pktsize = %d \n", req.hdr.pktsize);
    BB_TRACE("bb:bb_log", "seqno = %d   \n", req.hdr.seqno);
    BB_TRACE("bb:bb_log", "cmdno = %d   \n", req.hdr.cmdno);
    BB_TRACE("bb:bb_log", "svc = %d\n", req.hdr.svc);
    BB_TRACE("bb:bb_log", "request->type = %d\n", (int)req.msg.type);
    BB_TRACE("bb:bb_log", "request->bb_msg.subtype = %d\n", (int)req.msg.bb_msg.blackbox.subtype);
}

void dump_response(const bb_sorn_resp &resp)
{
    BB_TRACE("bb:bb_log", "response->rcode = %d\n", (int)resp.ans.rcode);
    BB_TRACE("bb:bb_log", "response->bb_msg.returned.handle = %d\n", (int)resp.ans.bb_msg.returned.handle);
}

// The exchange of a whole packet; a successful reply must also reach NEED bytes.
int exchange(const bb_sorn_req &req, bb_sorn_resp *resp, int need)
{
    int rc = doWriteRead(&req, BB_PKT_SIZE, resp);
    // Fields beyond the received length would not come from this reply, so a short one counts as a
    // failure and closes the channel. NEED 0 turns the check off.
    if (rc == 0 && bb_resp_len < need) {
        LOG("health-log reply of %d bytes where %d are needed\n", bb_resp_len, need);
        close_bb(1);
        return -1;
    }
    return rc;
}

int exchange(const bb_sorn_req &req)
{
    bb_sorn_resp resp;
    return exchange(req, &resp, 0);
}

int register_feeder(const char *name, unsigned cls, unsigned flags, unsigned size, unsigned count, int *handle)
{
    bb_sorn_req req;
    BB_REGISTER_MSG &m = bb_build_blackbox(&req, BB_REGISTER)->reg;
    put_name(m.name, name);
    m.classs = cls;
    m.flags = flags;
    m.size = size;
    m.count = count;
    bb_sorn_resp resp;
    // The handle is read from the reply, so its word must have arrived; *HANDLE is left alone on
    // failure.
    int rc = exchange(req, &resp, BB_RESP_WORD_END);
    if (rc == 0 && handle)
        *handle = resp.ans.bb_msg.returned.handle;
    return rc;
}

int descriptor(int handle, unsigned selection, unsigned size, const void *toc)
{
    bb_sorn_req req;
    BB_DESCRIBE_MSG &m = bb_build_blackbox(&req, BB_DESCRIPTOR)->describe;
    // A longer table is cut to fit, and the cut size is both sent and copied. With a null toc the
    // bytes go out as zeros.
    if (size > sizeof m.toc)
        size = sizeof m.toc;
    m.handle = handle;
    m.selection = selection;
    m.size = size;
    if (toc)
        memcpy(&m.toc, toc, size);
    return exchange(req);
}

int log_data(int subtype, int handle, const char *data, unsigned size)
{
    bb_sorn_req req;
    BB_LOG_MSG &m = bb_build_blackbox(&req, subtype)->log;
    // Oversized data is refused, not cut as in descriptor(). Nothing is sent and the channel stays
    // open, though the sequence number has already moved on.
    if (size > sizeof m.data || (size && !data))
        return -1;
    m.handle = handle;
    m.size = size;
    if (size)
        memcpy(m.data, data, size);
    return exchange(req);
}

// A CONTROL query whose reply word at 12 goes to *STATUS on success.
int control_word(unsigned sub_type, unsigned parameter, int *status, bb_sorn_resp *resp, int need)
{
    bb_sorn_req req;
    bb_build_control(&req, sub_type, parameter);
    int rc = exchange(req, resp, need);
    if (rc == 0 && status)
        *status = (int)resp->ans.bb_msg.control.bytes;
    return rc;
}

} // namespace

// The returned payload lies inside *REQ, so it lives only as long. Payload fields the caller does
// not set go out as 0.
BB_BLACKBOX_MESSAGE::Payload *bb_build_blackbox(bb_sorn_req *req, int subtype)
{
    memset(req, 0, sizeof *req);
    // The cast wraps the 16-bit number: 65535 is followed by 0.
    s_sequence = (uint16_t)(s_sequence + 1);
    kelm_hdr_put(&req->hdr, 0, s_sequence, 0, BB_SERVICE);
    req->msg.type = BB_BLACKBOX;
    req->msg.bb_msg.blackbox.subtype = subtype;
    return &req->msg.bb_msg.blackbox.cmd;
}

void bb_build_control(bb_sorn_req *req, unsigned sub_type, unsigned parameter)
{
    memset(req, 0, sizeof *req);
    // CONTROL requests carry sequence 0 and do not advance s_sequence.
    kelm_hdr_put(&req->hdr, 0, 0, 0, BB_SERVICE);
    req->msg.type = BB_CONTROL;
    req->msg.bb_msg.control.sub_type = sub_type;
    req->msg.bb_msg.control.parameter = parameter;
}

int bb_class_allocate(const char *name)
{
    bb_sorn_req req;
    BB_ALLOC_MSG &m = bb_build_blackbox(&req, BB_OS_ALLOCATE)->alloc;
    put_name(m.name, name);
    if (bb_fd == -1)
        init_bb();
    dump_request(req);
    BB_TRACE("bb:bb_log", "request->bb_msg.cmd.alloc.name = %s\n", m.name);
    int w = doWrite(&req, BB_ALLOC_PKT_SIZE);
    // A negative result closes the channel; 0 also fails the call but leaves it open. The read
    // below follows the same rule.
    if (w < 0) {
        close_bb(1);
        return -1;
    }
    if (w == 0)
        return -1;
    bb_sorn_resp resp;
    memset(&resp, 0, sizeof resp);
    int r = doRead(&resp);
    if (r < 0) {
        close_bb(1);
        return -1;
    }
    if (r == 0)
        return -1;
    if (const char *why = bb_reply_problem(r)) {
        LOG("bb_class_allocate: bad reply of %d bytes: %s\n", r, why);
        close_bb(1);
        return -1;
    }
    dump_response(resp);
    return resp.ans.rcode;
}

int bb_register(const char *name, unsigned cls, unsigned flags, unsigned size, int *handle)
{
    return register_feeder(name, cls, flags, size, 0, handle);
}

int bb_register_array(const char *name, unsigned cls, unsigned flags, unsigned size, unsigned count, int *handle)
{
    // The extra bit goes with the array form, so flags 0x1 are sent as 0x08000001.
    return register_feeder(name, cls, flags | 0x08000000u, size, count, handle);
}

int bb_unregister(int handle)
{
    bb_sorn_req req;
    bb_build_blackbox(&req, BB_UNREGISTER)->unreg.handle = handle;
    bb_sorn_resp resp;
    int rc = exchange(req, &resp, 0);
    if (rc == 0)
        BB_TRACE("bb:bb_log", "bb_unregister handle = %x\n", (unsigned)resp.ans.bb_msg.returned.handle);
    return rc;
}

int bb_descriptor_code(int handle, unsigned size, const void *toc)
{
    return descriptor(handle, BB_SELECT_CODE, size, toc);
}

int bb_descriptor_field(int handle, unsigned size, const void *toc)
{
    return descriptor(handle, BB_SELECT_FIELD, size, toc);
}

int bb_code_set(int handle, unsigned code)
{
    bb_sorn_req req;
    BB_DETAIL_MSG &m = bb_build_blackbox(&req, BB_DETAILS)->details;
    m.handle = handle;
    // The mask names only the code; class and flags are sent as 0.
    m.modify_mask = BB_MODIFY_CODE;
    m.classs = 0;
    m.code = code;
    m.flags = 0;
    return exchange(req);
}

int bb_log(int handle, const char *data, unsigned size)
{
    return log_data(BB_LOG_BLOB, handle, data, size);
}

int bb_log_array(int handle, const char *data, unsigned size)
{
    int rc = log_data(BB_LOG_ARRAY, handle, data, size);
    if (rc != 0)
        LOG("log array failed = %d\n", rc);
    return rc;
}

// A failure is not reported, so the caller must preset *STATUS to tell it from an answer.
void bb_status(int handle, int *status)
{
    bb_sorn_resp resp;
    control_word(BB_STATUS_GET, (unsigned)handle, status, &resp, BB_RESP_WORD_END);
}

int bb_supported(int *status)
{
    bb_sorn_resp resp;
    int rc = control_word(BB_SUPPORTED, 0, status, &resp, BB_RESP_WORD_END);
    dump_response(resp);
    BB_TRACE("bb:bb_log", "*** Return Supported %X\n", (unsigned)rc);
    return rc;
}

int bb_disabled(int handle, int *status)
{
    (void)handle; // INFO_GET names no feeder
    bb_sorn_resp resp;
    int rc = control_word(BB_INFO_GET, 0, status, &resp, BB_INFO_END);
    dump_response(resp);
    BB_TRACE("bb:bb_log", "*** Reply Structure Dump %s\n", "");
    if (rc != 0) {
        BB_TRACE("bb:bb_log", "*** bb_disabled rc %d\n", rc);
        return rc;
    }
    const BB_INFO &info = resp.ans.bb_msg.control.info;
    uint32_t sw = info.sw_disable;
    uint32_t hw = info.hw_disable;
    BB_TRACE("bb:bb_log", "*** bb_disabled SW DISABLE %d\n", (int)sw);
    BB_TRACE("bb:bb_log", "*** bb_disabled HW DISABLE %d\n", (int)hw);
    BB_TRACE("bb:bb_log", "*** Return BB File Disabled %X\n", (unsigned)info.file_disable);
    // Either switch disables: sw 0 and hw 1 give BB_RC_DISABLED, both 0 give 0. file_disable is
    // traced but has no say.
    rc = (sw || hw) ? BB_RC_DISABLED : 0;
    BB_TRACE("bb:bb_log", "*** bb_disabled rc %d\n", rc);
    return rc;
}
