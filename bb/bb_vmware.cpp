/*
 * Carries health-log packets to and from one channel device, which stays open in bb_fd between
 * requests. doWriteRead opens it on demand, writes the request, fetches the reply into a scratch
 * buffer and copies it out once bb_reply_problem has accepted its length. A failure or a non-zero
 * answer closes the device and runs the reset handler, so the next request starts by opening
 * again. doWrite and doRead are the bare halves: they neither open the device nor close it on an
 * error.
 */
#include "bb_vmware.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "bb_trace.h"
#include "bb_vesk.h"
#include "kelm_chan.h"

int bb_fd = -1;
uint16_t s_sequence = 0;
int bb_resp_len = 0;

void init_bb(void)
{
    if (bb_fd != -1)
        return;
    // Tries the highest number first and keeps the first device that opens. After a failed round
    // bb_fd is still -1, so callers must test it again.
    for (int n = KELM_DEV_COUNT - 1; n >= 0; n--) {
        std::string dev = kelm_dev_path(n);
        int fd = kelm_dev_open(dev.c_str());
        if (fd >= 0) {
            bb_fd = fd;
            BB_TRACE("orva-vesk-bb:", "Opened Orva Kelm %s, fd = [%d].\n", dev.c_str(), fd);
            return;
        }
    }
    BB_TRACE("orva-vesk-bb:", "Failed! No available Orva Kelm channels\n");
    bb_sleep(30);
}

void close_bb(int reset)
{
    if (bb_fd != -1) {
        BB_TRACE("bb:arch", "close_bb %d\n", bb_fd);
        kelm_dev_close(bb_fd);
        bb_fd = -1;
    }
    // Runs even if no device was open; the handler finds bb_fd already at -1.
    if (reset == 1) {
        BB_TRACE("bb:arch", "close_bb::reinitializing %s\n", "");
        BB_INIT_DEBUG_GLOBALS(1);
    }
}

const char *bb_reply_problem(int len)
{
    if (len < BB_ANSWER_MIN)
        return "reply shorter than header and answer code";
    if (len > BB_PKT_SIZE)
        return "reply longer than a packet";
    return nullptr;
}

int doWrite(bb_sorn_req *req, int size)
{
    if (!req || size < 8 || size > BB_PKT_SIZE)
        return -1;
    req->hdr.pktsize = (uint16_t)size;
    ssize_t n = kelm_dev_write(bb_fd, req, (size_t)size);
    if (n < 0) {
        BB_TRACE("bb:arch", "doWrite error = %s\n", strerror(errno));
        return -1;
    }
    return (int)n;
}

int doRead(void *resp)
{
    uint8_t buf[KELM_FETCH_MAX];
    memset(buf, 0, sizeof buf);
    int n = kelm_dev_fetch(bb_fd, buf);
    if (n < 0) {
        BB_TRACE("bb:arch", "doRead error = %s\n", strerror(errno));
        bb_resp_len = 0;
        return -1;
    }
    bb_resp_len = n;
    memcpy(resp, buf, BB_PKT_SIZE);
    return n;
}

int doWriteRead(const void *req, int size, bb_sorn_resp *resp)
{
    // Cleared first, so a failed exchange does not leave the length of an earlier reply.
    bb_resp_len = 0;
    if (bb_fd == -1) {
        BB_TRACE("bb:arch", "Call init_bb::fd = %d\n", bb_fd);
        init_bb();
    }
    if (bb_fd == -1 || !req || size <= 0 || size > BB_PKT_SIZE) {
        close_bb(1);
        return -1;
    }
    if (kelm_dev_write(bb_fd, req, (size_t)size) < 0) {
        BB_TRACE("bb:arch", "doWrite error = %s\n", strerror(errno));
        close_bb(1);
        return -1;
    }
    memset(resp, 0, sizeof *resp);
    uint8_t buf[KELM_FETCH_MAX];
    memset(buf, 0, sizeof buf);
    int n = kelm_dev_fetch(bb_fd, buf);
    if (n < 0) {
        BB_TRACE("bb:arch", "WriteRead read error = %s\n", strerror(errno));
        close_bb(1);
        return -1;
    }
    if (const char *why = bb_reply_problem(n)) {
        BB_TRACE("bb:arch", "WriteRead bad reply of %d bytes: %s\n", n, why);
        LOG("doWriteRead: bad reply of %d bytes: %s\n", n, why);
        close_bb(1);
        return -1;
    }
    memcpy(resp, buf, (size_t)n);
    bb_resp_len = n;
    int rc = resp->ans.rcode;
    if (rc == 0)
        return 0;
    close_bb(1);
    return rc;
}
