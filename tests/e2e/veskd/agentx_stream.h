// Test peers on unix stream sockets for veskd: a relay between veskd and
// snmpd that keeps what veskd sent, and a listener in dreltd's reverse-mode
// place that keeps what it was given; and the AgentX PDUs of a byte stream.
#ifndef VESKD_AGENTX_STREAM_H
#define VESKD_AGENTX_STREAM_H

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace veskd_e2e {

// One AgentX PDU cut from a stream: header fields and the whole packet.
struct AgentxPdu {
    int type = 0;
    bool network_order = false;
    uint32_t packet_id = 0;
    std::string bytes; // header and payload
    uint32_t u32(size_t at) const;
};
// The whole PDUs of STREAM, in order (a partial tail is left out).
std::vector<AgentxPdu> agentx_pdus(const std::string &stream);

// Listens on PATH; each connection's bytes are kept. With TARGET set, every
// connection is relayed to a connection to TARGET, both ways.
class StreamPeer {
public:
    StreamPeer(const std::string &path, const std::string &target = "");
    ~StreamPeer();
    bool listening() const { return listen_fd_ >= 0; }
    // What the connecting side sent, over all connections.
    std::string received() const;
    int connections() const { return connections_; }
    // Closes the listener and every connection.
    void stop();

private:
    void run();
    std::string path_, target_;
    int listen_fd_ = -1;
    int wake_[2] = {-1, -1};
    std::atomic<int> connections_{0};
    mutable std::mutex mu_;
    std::string received_;
    std::thread thread_;
};

} // namespace veskd_e2e

#endif
