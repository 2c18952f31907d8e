// Shared pieces of the transport tests: the processor-side peer answering
// hello and goodbye, the network library's log and the syslog sink under the
// test root.
#ifndef KELMIO_FIXTURE_H
#define KELMIO_FIXTURE_H

#include "kelmio_domain.h"
#include "seq_peer.h"
#include "test_root.h"

#include <net-snmp/net-snmp-includes.h>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

// Lines written through the network library's log.
struct LibLog {
    static std::mutex &m()
    {
        static std::mutex mu;
        return mu;
    }
    static std::vector<std::pair<int, std::string>> &lines()
    {
        static std::vector<std::pair<int, std::string>> v;
        return v;
    }
    static int callback(int, int, void *server, void *)
    {
        auto *msg = static_cast<struct snmp_log_message *>(server);
        std::lock_guard<std::mutex> l(m());
        lines().emplace_back(msg->priority, msg->msg ? msg->msg : "");
        return 0;
    }
    static void install()
    {
        static bool done = false;
        if (done)
            return;
        done = true;
        netsnmp_register_loghandler(NETSNMP_LOGHANDLER_CALLBACK, LOG_DEBUG);
        snmp_register_callback(SNMP_CALLBACK_LIBRARY, SNMP_CALLBACK_LOGGING, callback, nullptr);
    }
    static void clear()
    {
        std::lock_guard<std::mutex> l(m());
        lines().clear();
    }
    // True when a line with priority PRI equals TEXT.
    static bool has(int pri, const std::string &text)
    {
        std::lock_guard<std::mutex> l(m());
        for (const auto &p : lines())
            if (p.first == pri && p.second == text)
                return true;
        return false;
    }
    static std::string dump()
    {
        std::lock_guard<std::mutex> l(m());
        std::string s;
        for (const auto &p : lines())
            s += "<" + std::to_string(p.first) + "> " + p.second;
        return s;
    }
};

// The datagram socket $VESK_ROOT/dev/log that the logging layer writes to.
class SyslogSink {
public:
    SyslogSink()
    {
        path_ = RootEnv::root() + "/dev/log";
        unlink(path_.c_str());
        fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        struct sockaddr_un sa;
        memset(&sa, 0, sizeof sa);
        sa.sun_family = AF_UNIX;
        snprintf(sa.sun_path, sizeof sa.sun_path, "%s", path_.c_str());
        ok_ = bind(fd_, (struct sockaddr *)&sa, sizeof sa) == 0;
    }
    ~SyslogSink()
    {
        close(fd_);
        unlink(path_.c_str());
    }
    bool ok() const { return ok_; }
    // Next record, or "" after TIMEOUT_MS.
    std::string next(int timeout_ms = 2000)
    {
        struct pollfd p = {fd_, POLLIN, 0};
        if (poll(&p, 1, timeout_ms) <= 0)
            return "";
        char buf[2048];
        ssize_t n = recv(fd_, buf, sizeof buf, 0);
        return n > 0 ? std::string(buf, (size_t)n) : "";
    }

private:
    std::string path_;
    int fd_ = -1;
    bool ok_ = false;
};

// A channel endpoint that answers hello and goodbye (seqno 0, 0x8093, errcode
// 0) unless HELLO_REPLY gives other replies; other frames are only recorded.
struct KelmPeer {
    std::unique_ptr<SeqPeer> peer;
    std::function<std::vector<Bytes>(const Bytes &)> hello_reply;

    explicit KelmPeer(int dev = 15, int grant = 1) : peer(new SeqPeer(RootEnv::dev(dev), grant))
    {
        peer->set_handler([this](const Bytes &m) -> std::vector<Bytes> {
            if (m.size() == 12 && rd16(m, 4) == KELM_CMD_HELLO) {
                if (hello_reply && rd16(m, 8) == KELM_OP_HELLO)
                    return hello_reply(m);
                return {cat({hdr(12, 0, KELM_CMD_HELLO_REPLY), le32(0)})};
            }
            return {};
        });
    }
    ~KelmPeer() { peer.reset(); }
    // Frames received other than hello and goodbye.
    std::vector<Bytes> frames()
    {
        std::vector<Bytes> out;
        for (auto &m : peer->received())
            if (!(m.size() == 12 && rd16(m, 4) == KELM_CMD_HELLO))
                out.push_back(m);
        return out;
    }
};

inline Bytes hello_frame(uint16_t op, uint16_t flags = 4)
{
    return cat({hdr(12, 0, KELM_CMD_HELLO), le16(op), le16(flags)});
}

// Closes and frees a transport.
struct TransportCloser {
    void operator()(netsnmp_transport *t) const
    {
        if (t) {
            netsnmp_kelm_close(t);
            netsnmp_transport_free(t);
        }
    }
};
using TransportPtr = std::unique_ptr<netsnmp_transport, TransportCloser>;

inline TransportPtr open_transport()
{
    return TransportPtr(netsnmp_kelm_transport("", 0, nullptr));
}

inline netsnmp_kelm_data *kdata(const TransportPtr &t)
{
    return static_cast<netsnmp_kelm_data *>(t->data);
}

#endif
