// Logging of the daemon: every line one syslog record, cut at 512 bytes.
#include "dreltd.h"

#include "kelm_chan.h"
#include "vesk_util.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <syslog.h>

// Formats the daemon's messages into a bounded buffer and hands them to vesk_log_record, with an
// ident that depends on the calling function and on reverse mode. The debug flags are set by
// init_debug_mode and decide whether debuglog and the dump functions produce anything. The marker
// and stop file paths also live here and are empty until build_rev_paths has run.
int reverse_mode = 0;
int debug_mode = 0;
int debug_sorn = 0;
int debug_agentx = 0;
char drelt_rev_file[256] = "";
char stop_drelt_rev[256] = "";

namespace {

void vlog_as(const char *ident, int priority, const char *fmt, va_list ap)
{
    char msg[512];
    // Keeps at most 511 characters and the terminator; the rest of a longer message is dropped.
    vsnprintf(msg, sizeof msg, fmt, ap);
    vesk_log_record(ident, LOG_PID, LOG_USER, priority, msg);
}

bool root_owned(const char *abs)
{
    return vesk_root_owned_file(vesk_path(abs).c_str());
}

} // namespace

void dreltlog(int priority, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vlog_as(reverse_mode ? "dreltd_rev" : "dreltd", priority, fmt, ap);
    va_end(ap);
}

// Returns before formatting when debugging is off, but the arguments have already been evaluated
// by then, so they should have no needed side effects.
void debuglog(const char *fmt, ...)
{
    if (!debug_mode)
        return;
    va_list ap;
    va_start(ap, fmt);
    vlog_as(reverse_mode ? "dreltd_rev" : "dreltd", LOG_INFO, fmt, ap);
    va_end(ap);
}

void plainlog(int priority, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    // This name comes from how the program was invoked, so these records keep it in reverse mode,
    // while dreltlog switches to "dreltd_rev".
    vlog_as(program_invocation_short_name, priority, fmt, ap);
    va_end(ap);
}

// The files are looked at only during this call; creating or removing one later changes nothing in
// a running daemon.
void init_debug_mode(void)
{
    debug_mode = root_owned("/tmp/dreltd.text");
    debug_sorn = root_owned("/tmp/sorn.text");
    debug_agentx = root_owned("/tmp/agentx.text");
}

void build_rev_paths(void)
{
    snprintf(drelt_rev_file, sizeof drelt_rev_file, "%s/%s", DRELTD_DIR, dreltRevFile);
    snprintf(stop_drelt_rev, sizeof stop_drelt_rev, "%s/%s", DRELTD_DIR, stopdreltRevFile);
}

void dump_raw(const uint8_t *buf, size_t count)
{
    // A count of 40 gives 32 here: two full lines, then one line with the remaining 8 bytes.
    size_t whole = count / 16 * 16;
    debuglog("dump_raw(): size of buf is [%d], count1 [%d], count2 [%d]\n", (int)count, (int)whole,
             (int)(count - whole));
    char line[80];
    for (size_t i = 0; i < whole; i += 16) {
        const uint8_t *b = buf + i;
        snprintf(line, sizeof line,
                 "%02x %02x %02x %02x  %02x %02x %02x %02x  %02x %02x %02x %02x  %02x %02x %02x %02x", b[0], b[1],
                 b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
        debuglog("%s\n", line);
    }
    if (whole < count) {
        // At most 15 bytes remain, at three characters each, so 45 characters and the terminator
        // fit.
        char rest[16 * 3 + 1];
        size_t used = 0;
        for (size_t i = whole; i < count; i++)
            used += (size_t)snprintf(rest + used, sizeof rest - used, "%02x ", buf[i]);
        debuglog("%s\n", rest);
    }
}

void dump_sorn(const uint8_t *pkt, size_t len)
{
    // The fields below reach up to byte 15. The lines go through debuglog, so debug_mode must be
    // on as well as this flag.
    if (!debug_sorn || len < 16)
        return;
    debuglog("SORN:\n");
    debuglog(" pktsize = %d, seqno = %d, cmdno = %x, svc = %x\n", kelm_get16(pkt), kelm_get16(pkt + 2),
             kelm_get16(pkt + 4), kelm_get16(pkt + 6));
    debuglog(" errcode = %d, pktsize = %d, agentx_resp_len = %d\n", (int)kelm_get32(pkt + 8),
             kelm_get16(pkt), (int)kelm_get32(pkt + 12));
}

void dump_agentx(const uint8_t *pdu, size_t len)
{
    if (!debug_agentx || len < AGENTX_HDR)
        return;
    debuglog("dump_agentx()\n");
    uint32_t plen = agentx_get32(pdu, pdu + 16);
    debuglog("AgentX: version = %d type = %d flags = %d payload_length = %d\nsessionID=%8x transactionID = %8x "
             "packetID = %8x\n",
             pdu[0], pdu[1], pdu[2], (int)plen, agentx_get32(pdu, pdu + 4), agentx_get32(pdu, pdu + 8),
             agentx_get32(pdu, pdu + 12));
    // Widened before the addition so that a huge payload length does not wrap in 32 bits where
    // size_t is wider. The smaller of this and len is dumped, which keeps the dump inside the
    // buffer.
    size_t whole = (size_t)plen + AGENTX_HDR;
    dump_raw(pdu, whole < len ? whole : len);
}
