/*
 * Cuts captured AgentX traffic into whole PDUs and runs a unix socket peer that records, and
 * optionally relays, what its clients send. The constructor opens the socket and starts run() on a
 * thread that alone owns the connection list. Received bytes are the state shared with callers,
 * guarded by the mutex. stop() wakes that thread through a pipe and joins it before closing the
 * descriptors it polls.
 */
#include "agentx_stream.h"

#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace veskd_e2e {

uint32_t AgentxPdu::u32(size_t at) const
{
    // Without the unsigned char step a byte such as 0xF0 could sign-extend to 0xFFFFFFF0 and spoil
    // the OR.
    auto b = [&](size_t i) { return (uint32_t)(unsigned char)bytes[at + i]; };
    return network_order ? b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3) : b(3) << 24 | b(2) << 16 | b(1) << 8 | b(0);
}

std::vector<AgentxPdu> agentx_pdus(const std::string &stream)
{
    std::vector<AgentxPdu> out;
    size_t at = 0;
    while (stream.size() - at >= 20) {
        AgentxPdu p;
        // u32() needs the byte order and the 20 header bytes in place before it can read the
        // payload length at offset 16. A length of 8 makes the packet 28 bytes, so with 27 left
        // the loop ends.
        p.network_order = stream[at + 2] & 0x10;
        p.bytes = stream.substr(at, 20);
        size_t len = 20 + p.u32(16);
        if (stream.size() - at < len)
            break;
        p.bytes = stream.substr(at, len);
        p.type = (unsigned char)stream[at + 1];
        p.packet_id = p.u32(12);
        out.push_back(p);
        at += len;
    }
    return out;
}

namespace {

int unix_socket(const std::string &path, bool listen_on)
{
    struct sockaddr_un a;
    memset(&a, 0, sizeof a);
    a.sun_family = AF_UNIX;
    // Equality is refused too, which keeps a terminating zero from the memset after the path.
    if (path.size() >= sizeof a.sun_path)
        return -1;
    memcpy(a.sun_path, path.c_str(), path.size());
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    int rc = listen_on ? bind(fd, (struct sockaddr *)&a, sizeof a) : connect(fd, (struct sockaddr *)&a, sizeof a);
    if (rc == 0 && listen_on)
        rc = listen(fd, 4);
    if (rc != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

StreamPeer::StreamPeer(const std::string &path, const std::string &target) : path_(path), target_(target)
{
    // bind() fails if a socket file from an earlier peer still exists.
    unlink(path_.c_str());
    listen_fd_ = unix_socket(path_, true);
    if (listen_fd_ < 0 || pipe(wake_) != 0)
        return;
    // Started last, since run() polls both the listener and the pipe.
    thread_ = std::thread([this] { run(); });
}

StreamPeer::~StreamPeer()
{
    stop();
}

std::string StreamPeer::received() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return received_;
}

void StreamPeer::stop()
{
    // No longer true after the first join, so the destructor can call stop() again.
    if (thread_.joinable()) {
        (void)!write(wake_[1], "x", 1);
        thread_.join();
    }
    if (listen_fd_ >= 0)
        unlink(path_.c_str()); // once: a later peer may listen there by now
    for (int *fd : {&listen_fd_, &wake_[0], &wake_[1]})
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
}

void StreamPeer::run()
{
    // Pairs of (client, relayed-to) descriptors; -1 for no relay.
    std::vector<std::pair<int, int>> conns;
    char buf[65536];
    for (;;) {
        std::vector<struct pollfd> fds = {{wake_[0], POLLIN, 0}, {listen_fd_, POLLIN, 0}};
        for (auto &c : conns) {
            fds.push_back({c.first, POLLIN, 0});
            // poll() skips a negative descriptor, so each connection keeps two slots: connection i
            // is at 2 + 2i and 3 + 2i.
            fds.push_back({c.second, (short)(c.second >= 0 ? POLLIN : 0), 0});
        }
        if (poll(fds.data(), fds.size(), 1000) < 0)
            continue;
        if (fds[0].revents)
            break;
        const size_t polled = conns.size(); // a connection accepted now is polled next turn
        if (fds[1].revents & POLLIN) {
            int c = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c >= 0) {
                // If the target can't be reached this is -1 as well, and the connection is
                // recorded without a relay.
                int r = target_.empty() ? -1 : unix_socket(target_, false);
                conns.push_back({c, r});
                connections_++;
            }
        }
        for (size_t i = 0; i < polled; i++) {
            auto &c = conns[i];
            bool gone = false;
            if (fds[2 + 2 * i].revents) {
                ssize_t n = read(c.first, buf, sizeof buf);
                if (n <= 0) {
                    gone = true;
                } else {
                    {
                        // Recorded before forwarding, so bytes the target has seen are already in
                        // received().
                        std::lock_guard<std::mutex> lock(mu_);
                        received_.append(buf, (size_t)n);
                    }
                    // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that
                    // would end the process.
                    if (c.second >= 0 && send(c.second, buf, (size_t)n, MSG_NOSIGNAL) != n)
                        gone = true;
                }
            }
            if (!gone && c.second >= 0 && fds[3 + 2 * i].revents) {
                ssize_t n = read(c.second, buf, sizeof buf);
                if (n <= 0 || send(c.first, buf, (size_t)n, MSG_NOSIGNAL) != n)
                    gone = true;
            }
            if (gone) {
                close(c.first);
                if (c.second >= 0)
                    close(c.second);
                // Only marked here; erasing would shift the indexes that tie conns to fds.
                c.first = -1;
            }
        }
        std::vector<std::pair<int, int>> keep;
        for (auto &c : conns)
            if (c.first >= 0)
                keep.push_back(c);
        conns.swap(keep);
    }
    for (auto &c : conns) {
        close(c.first);
        if (c.second >= 0)
            close(c.second);
    }
}

} // namespace veskd_e2e
