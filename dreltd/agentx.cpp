// AgentX PDUs on a byte stream, framed by their 20-byte header.
#include "dreltd.h"

#include "kelm_chan.h"

namespace {
constexpr uint8_t AGENTX_VERSION = 1;
constexpr uint8_t AGENTX_NBO = 0x10; // network byte order flag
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

bool AgentxStream::check() const
{
    if (buf_.empty())
        return true;
    if (buf_[0] != AGENTX_VERSION)
        return false;
    return buf_.size() < AGENTX_HDR || agentx_pdu_len(buf_.data()) <= AGENTX_MAX;
}

bool AgentxStream::feed(const uint8_t *p, size_t n)
{
    buf_.insert(buf_.end(), p, p + n);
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
