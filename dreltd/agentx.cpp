// AgentX PDUs on a byte stream, framed by their 20-byte header.
#include "dreltd.h"

#include "kelm_chan.h"

#include <algorithm>

namespace {
// Cuts a byte stream into AgentX PDUs by the length each header announces. feed appends a read and
// has drop_too_large remove PDUs above AGENTX_MAX; next then hands out the whole ones, one per
// call. Between calls buf_ begins at a PDU boundary, and skip_ counts the bytes of a dropped PDU
// still to arrive. agentx_too_big builds the answer for a dropped Response from its saved header.
constexpr uint8_t AGENTX_VERSION = 1;
constexpr uint8_t AGENTX_RESPONSE = 18;
constexpr uint8_t AGENTX_NBO = 0x10; // network byte order flag
constexpr uint16_t AGENTX_GEN_ERR = 5;
} // namespace

uint16_t agentx_get16(const uint8_t *hdr, const uint8_t *f)
{
    if (hdr[2] & AGENTX_NBO)
        return (uint16_t)((f[0] << 8) | f[1]);
    return kelm_get16(f);
}

uint32_t agentx_get32(const uint8_t *hdr, const uint8_t *f)
{
    if (hdr[2] & AGENTX_NBO)
        return ((uint32_t)f[0] << 24) | ((uint32_t)f[1] << 16) | ((uint32_t)f[2] << 8) | f[3];
    return kelm_get32(f);
}

size_t agentx_pdu_len(const uint8_t *hdr)
{
    return (size_t)agentx_get32(hdr, hdr + offsetof(pdu_hdr, payload_length)) + sizeof(pdu_hdr);
}

std::vector<uint8_t> agentx_too_big(const uint8_t *hdr)
{
    const uint8_t flags = hdr[2] & AGENTX_NBO;
    auto put = [flags](std::vector<uint8_t> &out, uint32_t v, int bytes) {
        // Most significant byte first with the flag, least significant first without: the payload
        // length 8 becomes 00 00 00 08 or 08 00 00 00.
        for (int i = 0; i < bytes; i++)
            out.push_back((uint8_t)(v >> (flags ? 8 * (bytes - 1 - i) : 8 * i)));
    };
    std::vector<uint8_t> r = {AGENTX_VERSION, AGENTX_RESPONSE, flags, 0};
    // Copied raw, without conversion, because the reply keeps the byte order flag of HDR.
    r.insert(r.end(), hdr + 4, hdr + 16); // session, transaction and packet ids
    put(r, 8, 4);                         // payload length
    put(r, 0, 4);                         // sysUpTime
    put(r, AGENTX_GEN_ERR, 2);            // error
    put(r, 0, 2);                         // index
    return r;
}

bool AgentxStream::check() const { return buf_.empty() || buf_[0] == AGENTX_VERSION; }

void AgentxStream::drop_too_large(std::vector<AgentxHeader> *too_large)
{
    size_t at = 0;
    // Steps from header to header. An incomplete PDU moves the position past the end and stops the
    // loop; the next feed scans again from the start.
    while (at + AGENTX_HDR <= buf_.size() && buf_[at] == AGENTX_VERSION) {
        size_t total = agentx_pdu_len(buf_.data() + at);
        if (total <= AGENTX_MAX) {
            at += total;
            continue;
        }
        if (too_large) {
            too_large->emplace_back();
            std::copy(buf_.begin() + (long)at, buf_.begin() + (long)at + AGENTX_HDR, too_large->back().begin());
        }
        // A PDU of 5020 bytes with 4080 buffered loses those 4080 here and leaves skip_ at 940 for
        // later feeds.
        size_t here = std::min(total, buf_.size() - at);
        buf_.erase(buf_.begin() + (long)at, buf_.begin() + (long)(at + here));
        skip_ = total - here;
        if (skip_)
            return;
    }
}

bool AgentxStream::feed(const uint8_t *p, size_t n, std::vector<AgentxHeader> *too_large)
{
    size_t skipped = std::min(skip_, n);
    skip_ -= skipped;
    buf_.insert(buf_.end(), p + skipped, p + n);
    drop_too_large(too_large);
    return check();
}

bool AgentxStream::next(std::vector<uint8_t> *pdu)
{
    if (buf_.size() < AGENTX_HDR || !check())
        return false;
    size_t total = agentx_pdu_len(buf_.data());
    if (buf_.size() < total)
        return false;
    pdu->assign(buf_.begin(), buf_.begin() + (long)total);
    buf_.erase(buf_.begin(), buf_.begin() + (long)total);
    return true;
}
