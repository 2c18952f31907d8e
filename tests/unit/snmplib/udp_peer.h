// A UDP socket on 127.0.0.1 that plays an SNMP agent or trap receiver, and
// the one-binding request sent to it.
#ifndef SNMPLIB_TEST_UDP_PEER_H
#define SNMPLIB_TEST_UDP_PEER_H

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <string>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "pdu.h"
#include "snmpmsg.h"

// A PDU with one binding of NAME and no value.
inline Pdu one_binding(const char *name)
{
    Pdu pdu;
    Vb vb((Oid(name)));
    pdu += vb;
    return pdu;
}

// A UDP socket on 127.0.0.1 that plays the agent.
struct Agent {
    Agent(const Agent &) = delete;
    Agent &operator=(const Agent &) = delete;
    int fd = -1;
    int port = 0;
    Agent()
    {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, (sockaddr *)&sa, sizeof sa);
        socklen_t len = sizeof sa;
        getsockname(fd, (sockaddr *)&sa, &len);
        port = ntohs(sa.sin_port);
    }
    ~Agent() { close(fd); }
    std::string address() const { return "127.0.0.1/" + std::to_string(port); }
    // Next datagram within TIMEOUT_MS, with its sender.
    bool receive(std::vector<unsigned char> &out, sockaddr_in *from = nullptr, int timeout_ms = 3000)
    {
        fd_set r;
        FD_ZERO(&r);
        FD_SET(fd, &r);
        timeval tv = {timeout_ms / 1000, (timeout_ms % 1000) * 1000};
        if (select(fd + 1, &r, nullptr, nullptr, &tv) != 1)
            return false;
        unsigned char buf[2048];
        sockaddr_in sa{};
        socklen_t len = sizeof sa;
        ssize_t n = recvfrom(fd, buf, sizeof buf, 0, (sockaddr *)&sa, &len);
        if (n < 0)
            return false;
        out.assign(buf, buf + n);
        if (from)
            *from = sa;
        return true;
    }
    // Decodes the message BYTES; the status of the decoding (0 for a message).
    static int unload(const std::vector<unsigned char> &bytes, Pdu &pdu, OctetStr &community, snmp_version &version)
    {
        SnmpMessage in;
        in.load(bytes.data(), bytes.size());
        return in.unload(pdu, community, version);
    }
    // Answers REQUEST with a Response of the same id carrying VALUE.
    void answer(const std::vector<unsigned char> &request, const sockaddr_in &to, const char *value, int copies = 1)
    {
        Pdu pdu;
        OctetStr community;
        snmp_version version;
        ASSERT_EQ(unload(request, pdu, community, version), 0);
        Vb vb;
        pdu.get_vb(vb, 0);
        vb.set_value(value);
        pdu.set_vb(vb, 0);
        pdu.set_type(0xA2);
        SnmpMessage out;
        ASSERT_EQ(out.load(pdu, community, version), 0);
        for (int i = 0; i < copies; i++)
            sendto(fd, out.data(), out.len(), 0, (const sockaddr *)&to, sizeof to);
    }
};

#endif
