// The AgentX Open PDU as veskd's link sends it: the library's identity and
// description replaced by veskd's, in either byte order; anything that is not
// a well-formed Open is left alone.
#include "veskd_link.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string u32(uint32_t v, bool net)
{
    std::string b = {(char)(v >> 24), (char)(v >> 16 & 0xff), (char)(v >> 8 & 0xff), (char)(v & 0xff)};
    return net ? b : std::string(b.rbegin(), b.rend());
}

// An Open PDU: header (packet id 7), time-out, OID of ARCS after 1.3.6.1.PREFIX, DESCR.
std::string open_pdu(bool net, uint8_t prefix, const std::vector<uint32_t> &arcs, const std::string &descr)
{
    std::string body = std::string("\x78\0\0\0", 4);
    body += std::string{(char)arcs.size(), (char)prefix, 0, 0};
    for (uint32_t a : arcs)
        body += u32(a, net);
    body += u32((uint32_t)descr.size(), net) + descr + std::string((4 - descr.size() % 4) % 4, '\0');
    std::string head = {1, 1, (char)(net ? 0x10 : 0), 0};
    head += u32(0, net) + u32(0, net) + u32(7, net) + u32((uint32_t)body.size(), net);
    return head + body;
}

std::string rewrite(const std::string &pkt)
{
    std::vector<unsigned char> out =
        veskd_rewrite_open(reinterpret_cast<const unsigned char *>(pkt.data()), pkt.size());
    return std::string(out.begin(), out.end());
}

TEST(VeskdOpen, IdentityAndDescriptionReplaced)
{
    vesk_version_sysoid[12] = 25;
    for (bool net : {true, false}) {
        std::string lib = open_pdu(net, 4, {1, 8072, 3, 2, 10}, "Net-SNMP AgentX sub-agent");
        std::string want = open_pdu(net, 4, {1, 232, 11, 2, 2, 4, 0, 25}, "Vesk VMware AgentX sub-agent");
        EXPECT_EQ(rewrite(lib), want) << net;
    }
}

TEST(VeskdOpen, OtherPacketsAreLeftAlone)
{
    std::string good = open_pdu(true, 4, {1, 8072, 3, 2, 10}, "Net-SNMP AgentX sub-agent");
    std::string notify = good;
    notify[1] = AGENTX_PDU_NOTIFY;
    std::string long_len = good;
    long_len[19] = (char)(long_len[19] + 4); // payload length beyond the packet
    std::string many_arcs = good;
    many_arcs[24] = (char)200;              // identifier longer than the payload
    const struct {
        const char *what;
        std::string pkt;
    } cases[] = {{"notify", notify},
                 {"truncated", good.substr(0, good.size() - 4)},
                 {"length", long_len},
                 {"arcs", many_arcs},
                 {"header only", good.substr(0, 20)}};
    for (auto &c : cases)
        EXPECT_EQ(rewrite(c.pkt), "") << c.what;
}

} // namespace
