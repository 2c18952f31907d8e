// A processor-side stand-in for one channel endpoint inside a test: a
// SOCK_SEQPACKET listener that grants (or refuses) the exclusive open with one
// byte, records every packet it receives and answers through a handler.
#ifndef SEQ_PEER_H
#define SEQ_PEER_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "vesk_sockpath.h"

using Bytes = std::vector<uint8_t>;

// Least significant byte first: 0x1234 becomes {0x34, 0x12}.
inline Bytes le16(uint16_t v) { return {(uint8_t)v, (uint8_t)(v >> 8)}; }
inline Bytes le32(uint32_t v) { return {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)}; }
inline Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}
// Builds the 8-byte packet header: size at offset 0, sequence at 2, command at 4 and service at 6,
// each little-endian. SIZE is stored as given, so the caller adds the payload length: a header
// with two payload bytes takes 10.
inline Bytes hdr(uint16_t size, uint16_t seq, uint16_t cmd, uint16_t svc = 0)
{
    return cat({le16(size), le16(seq), le16(cmd), le16(svc)});
}
// No bounds check here or in rd32: B must reach past OFF by the width read.
inline uint16_t rd16(const Bytes &b, size_t off) { return (uint16_t)(b[off] | (b[off + 1] << 8)); }
inline uint32_t rd32(const Bytes &b, size_t off)
{
    // The casts come before the shifts; a byte of 0x80 or more shifted by 24 as a plain int would
    // not fit its sign bit.
    return (uint32_t)b[off] | ((uint32_t)b[off + 1] << 8) | ((uint32_t)b[off + 2] << 16) |
           ((uint32_t)b[off + 3] << 24);
}

// One thread runs loop() and owns accepting and receiving, while the test's thread calls the
// public methods. Both meet in cfd_, got_ and handler_, which m_ guards.
class SeqPeer {
public:
    // Replies to one received packet (possibly none).
    using Handler = std::function<std::vector<Bytes>(const Bytes &)>;

    // GRANT: the byte sent after accept (1 granted, 0 busy); -1 closes at once
    // without a byte.
    explicit SeqPeer(const std::string &path, int grant = 1) : path_(path), grant_(grant)
    {
        // A socket file left at this path would make the bind fail.
        unlink(path.c_str());
        lfd_ = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        ok_ = lfd_ >= 0 && vesk_sock_bind(lfd_, path.c_str()) == 0 && listen(lfd_, 8) == 0;
        if (pipe2(wake_, O_CLOEXEC) != 0)
            ok_ = false;
        // Started even when the setup failed, so the destructor can join in any case; poll ignores
        // descriptors of -1. The test has to look at ok() itself.
        thread_ = std::thread([this] { loop(); });
    }
    ~SeqPeer()
    {
        // The flag is set before the wake byte, and the join precedes the closes: the thread must
        // be gone before its descriptors are.
        stop_ = true;
        (void)!write(wake_[1], "x", 1);
        thread_.join();
        if (cfd_ >= 0)
            close(cfd_);
        close(lfd_);
        close(wake_[0]);
        close(wake_[1]);
        unlink(path_.c_str());
    }
    SeqPeer(const SeqPeer &) = delete;
    SeqPeer &operator=(const SeqPeer &) = delete;

    bool ok() const { return ok_; }
    void set_handler(Handler h)
    {
        // The handler runs on the loop thread with m_ held, so it must not call this object's
        // locking methods. An empty handler leaves packets recorded but unanswered.
        std::lock_guard<std::mutex> l(m_);
        handler_ = std::move(h);
    }
    // Sends FRAME to the connected side.
    void push(const Bytes &frame)
    {
        std::lock_guard<std::mutex> l(m_);
        if (cfd_ >= 0)
            (void)send(cfd_, frame.data(), frame.size(), MSG_NOSIGNAL);
    }
    // Closes the current connection (a processor reset).
    void hangup()
    {
        std::lock_guard<std::mutex> l(m_);
        if (cfd_ >= 0) {
            shutdown(cfd_, SHUT_RDWR);
            close(cfd_);
            cfd_ = -1;
        }
    }
    std::vector<Bytes> received()
    {
        // Returns a copy, since the loop may append at any moment.
        std::lock_guard<std::mutex> l(m_);
        return got_;
    }
    bool wait_received(size_t n, int timeout_ms = 5000)
    {
        // Counts since construction, as got_ is never cleared. The predicate also covers packets
        // that came before the call, and a true result means the handler's replies to the nth
        // packet were already sent.
        std::unique_lock<std::mutex> l(m_);
        return cv_.wait_for(l, std::chrono::milliseconds(timeout_ms), [&] { return got_.size() >= n; });
    }
    // Counts granted connections only. The grant byte leaves before the count goes up, so a client
    // may be through its open while this still shows the old number.
    int connections() const { return conns_; }
    bool connected()
    {
        std::lock_guard<std::mutex> l(m_);
        return cfd_ >= 0;
    }
    bool wait_disconnected(int timeout_ms = 5000)
    {
        // A disconnect does not signal cv_, so this looks every 10 ms: 5000 gives 500 looks.
        for (int i = 0; i < timeout_ms / 10; i++) {
            if (!connected())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

private:
    void loop()
    {
        while (!stop_) {
            struct pollfd p[3] = {{wake_[0], POLLIN, 0}, {lfd_, POLLIN, 0}, {-1, POLLIN, 0}};
            {
                // Snapshot under the lock, because hangup() may change cfd_ while poll waits.
                std::lock_guard<std::mutex> l(m_);
                p[2].fd = cfd_;
            }
            if (poll(p, 3, 200) <= 0)
                continue;
            if (p[0].revents)
                break;
            if (p[1].revents & POLLIN) {
                int fd = accept4(lfd_, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0) {
                    std::lock_guard<std::mutex> l(m_);
                    if (grant_ < 0) {
                        // The client sees end of stream where it expected the byte.
                        close(fd);
                    } else if (grant_ == 0 || cfd_ >= 0) {
                        // A held connection refuses the next one even when the peer was built to
                        // grant.
                        uint8_t b = 0;
                        (void)send(fd, &b, 1, MSG_NOSIGNAL);
                        close(fd);
                    } else {
                        uint8_t b = 1;
                        (void)send(fd, &b, 1, MSG_NOSIGNAL);
                        cfd_ = fd;
                        conns_++;
                    }
                }
            }
            if (p[2].fd >= 0 && p[2].revents) {
                uint8_t buf[8192];
                ssize_t n = recv(p[2].fd, buf, sizeof buf, MSG_DONTWAIT);
                std::lock_guard<std::mutex> l(m_);
                // hangup() ran after the snapshot, so what was read belongs to a connection
                // already given up.
                if (p[2].fd != cfd_)
                    continue;
                // Zero is the client's close. Resetting cfd_ lets the next client be granted.
                if (n <= 0) {
                    close(cfd_);
                    cfd_ = -1;
                    continue;
                }
                Bytes msg(buf, buf + n);
                // Recorded before the handler replies, so a client holding its reply can rely on
                // the request being in received().
                got_.push_back(msg);
                if (handler_) {
                    for (const auto &r : handler_(msg))
                        (void)send(cfd_, r.data(), r.size(), MSG_NOSIGNAL);
                }
                cv_.notify_all();
            }
        }
    }

    std::string path_;
    int grant_;
    int lfd_ = -1;
    int cfd_ = -1;
    int wake_[2] = {-1, -1};
    bool ok_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<int> conns_{0};
    std::mutex m_;
    std::condition_variable cv_;
    Handler handler_;
    std::vector<Bytes> got_;
    std::thread thread_;
};

#endif
