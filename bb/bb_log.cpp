#include "bb_log.h"

#include <cstring>

#include "bb_trace.h"
#include "bb_vesk.h"
#include "kelm_chan.h"

namespace {

void put_name(uint8_t *dst, const char *name)
{
    if (!name)
        return;
    size_t n = strnlen(name, BB_NAME_LEN - 1);
    memcpy(dst, name, n);
}

void dump_request(const bb_sorn_req &req)
{
    pkt_hdr h;
    kelm_hdr_get(req.raw, &h);
    BB_TRACE("bb:bb_log", "pktsize = %d \n", h.pktsize);
    BB_TRACE("bb:bb_log", "seqno = %d   \n", h.seqno);
    BB_TRACE("bb:bb_log", "cmdno = %d   \n", h.cmdno);
    BB_TRACE("bb:bb_log", "svc = %d\n", h.svc);
    BB_TRACE("bb:bb_log", "request->type = %d\n", (int)kelm_get32(req.raw + BB_OFF_TYPE));
    BB_TRACE("bb:bb_log", "request->bb_msg.subtype = %d\n", (int)kelm_get32(req.raw + BB_OFF_BODY));
}

void dump_response(const bb_sorn_resp &resp)
{
    BB_TRACE("bb:bb_log", "response->rcode = %d\n", (int)kelm_get32(resp.raw + BB_OFF_TYPE));
    BB_TRACE("bb:bb_log", "response->bb_msg.returned.handle = %d\n", (int)kelm_get32(resp.raw + BB_OFF_RESP_WORD));
}

// The exchange of a whole packet; a successful reply must also reach NEED bytes.
int exchange(const bb_sorn_req &req, bb_sorn_resp *resp, int need)
{
    int rc = doWriteRead(req.raw, BB_PKT_SIZE, resp);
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
    bb_build_blackbox(&req, BB_REGISTER);
    put_name(req.raw + BB_OFF_CMD, name);
    kelm_put32(req.raw + 48, cls);
    kelm_put32(req.raw + 52, flags);
    kelm_put32(req.raw + 56, size);
    kelm_put32(req.raw + 60, count);
    bb_sorn_resp resp;
    int rc = exchange(req, &resp, BB_OFF_RESP_WORD + 4);
    if (rc == 0 && handle)
        *handle = (int)kelm_get32(resp.raw + BB_OFF_RESP_WORD);
    return rc;
}

int descriptor(int handle, unsigned selection, unsigned size, const void *toc)
{
    bb_sorn_req req;
    bb_build_blackbox(&req, BB_DESCRIPTOR);
    if (size > BB_DESCRIPTOR_SIZE)
        size = BB_DESCRIPTOR_SIZE;
    kelm_put32(req.raw + BB_OFF_CMD, (uint32_t)handle);
    kelm_put32(req.raw + 20, selection);
    kelm_put32(req.raw + 24, size);
    if (toc)
        memcpy(req.raw + 28, toc, size);
    return exchange(req);
}

int log_data(int subtype, int handle, const char *data, unsigned size)
{
    bb_sorn_req req;
    bb_build_blackbox(&req, subtype);
    if (size > BLACKBOX_MAX_BLOB_SIZE || (size && !data))
        return -1;
    kelm_put32(req.raw + BB_OFF_CMD, (uint32_t)handle);
    kelm_put32(req.raw + 20, size);
    if (size)
        memcpy(req.raw + 32, data, size);
    return exchange(req);
}

// A CONTROL query whose reply word at 12 goes to *STATUS on success.
int control_word(unsigned sub_type, unsigned parameter, int *status, bb_sorn_resp *resp, int need)
{
    bb_sorn_req req;
    bb_build_control(&req, sub_type, parameter);
    int rc = exchange(req, resp, need);
    if (rc == 0 && status)
        *status = (int)kelm_get32(resp->raw + BB_OFF_RESP_WORD);
    return rc;
}

} // namespace

void bb_build_blackbox(bb_sorn_req *req, int subtype)
{
    memset(req->raw, 0, sizeof req->raw);
    s_sequence = (uint16_t)(s_sequence + 1);
    kelm_hdr_put(req->raw, 0, s_sequence, 0, BB_SERVICE);
    kelm_put32(req->raw + BB_OFF_TYPE, BB_BLACKBOX);
    kelm_put32(req->raw + BB_OFF_BODY, (uint32_t)subtype);
}

void bb_build_control(bb_sorn_req *req, unsigned sub_type, unsigned parameter)
{
    memset(req->raw, 0, sizeof req->raw);
    kelm_hdr_put(req->raw, 0, 0, 0, BB_SERVICE);
    kelm_put32(req->raw + BB_OFF_TYPE, BB_CONTROL);
    kelm_put32(req->raw + BB_OFF_BODY, sub_type);
    kelm_put32(req->raw + BB_OFF_CMD, parameter);
}

int bb_class_allocate(const char *name)
{
    bb_sorn_req req;
    bb_build_blackbox(&req, BB_OS_ALLOCATE);
    put_name(req.raw + 20, name);
    if (bb_fd == -1)
        init_bb();
    dump_request(req);
    BB_TRACE("bb:bb_log", "request->bb_msg.cmd.alloc.name = %s\n", (const char *)(req.raw + 20));
    int w = doWrite(&req, BB_ALLOC_PKT_SIZE);
    if (w < 0) {
        close_bb(1);
        return -1;
    }
    if (w == 0)
        return -1;
    bb_sorn_resp resp;
    memset(resp.raw, 0, sizeof resp.raw);
    int r = doRead(resp.raw);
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
    return (int)kelm_get32(resp.raw + BB_OFF_TYPE);
}

int bb_register(const char *name, unsigned cls, unsigned flags, unsigned size, int *handle)
{
    return register_feeder(name, cls, flags, size, 0, handle);
}

int bb_register_array(const char *name, unsigned cls, unsigned flags, unsigned size, unsigned count, int *handle)
{
    return register_feeder(name, cls, flags | 0x08000000u, size, count, handle);
}

int bb_unregister(int handle)
{
    bb_sorn_req req;
    bb_build_blackbox(&req, BB_UNREGISTER);
    kelm_put32(req.raw + BB_OFF_CMD, (uint32_t)handle);
    bb_sorn_resp resp;
    int rc = exchange(req, &resp, 0);
    if (rc == 0)
        BB_TRACE("bb:bb_log", "bb_unregister handle = %x\n", (unsigned)kelm_get32(resp.raw + BB_OFF_RESP_WORD));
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
    bb_build_blackbox(&req, BB_DETAILS);
    kelm_put32(req.raw + BB_OFF_CMD, (uint32_t)handle);
    kelm_put32(req.raw + 20, BB_MODIFY_CODE);
    kelm_put32(req.raw + 24, 0);
    kelm_put32(req.raw + 28, code);
    kelm_put32(req.raw + 32, 0);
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

void bb_status(int handle, int *status)
{
    bb_sorn_resp resp;
    control_word(BB_STATUS_GET, (unsigned)handle, status, &resp, BB_OFF_RESP_WORD + 4);
}

int bb_supported(int *status)
{
    bb_sorn_resp resp;
    int rc = control_word(BB_SUPPORTED, 0, status, &resp, BB_OFF_RESP_WORD + 4);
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
    uint32_t sw = kelm_get32(resp.raw + BB_OFF_INFO_SW_DISABLE);
    uint32_t hw = kelm_get32(resp.raw + BB_OFF_INFO_HW_DISABLE);
    BB_TRACE("bb:bb_log", "*** bb_disabled SW DISABLE %d\n", (int)sw);
    BB_TRACE("bb:bb_log", "*** bb_disabled HW DISABLE %d\n", (int)hw);
    BB_TRACE("bb:bb_log", "*** Return BB File Disabled %X\n", (unsigned)kelm_get32(resp.raw + BB_OFF_INFO_FILE_DISABLE));
    rc = (sw || hw) ? BB_RC_DISABLED : 0;
    BB_TRACE("bb:bb_log", "*** bb_disabled rc %d\n", rc);
    return rc;
}
