/*
 * Gives the simulator its unix sockets, clocks and hex text. A caller listens or connects by path,
 * and both ways resolve the path through unix_addr first, so path handling lives in one place.
 * ctl_request builds on unix_connect to run a whole exchange on a connection of its own: connect,
 * send one line, collect the answer, close. Socket failures come back as -1 or false with a
 * message.
 */
#include "wire.h"

#include "vesk_sockpath.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace kelmsim {

std::string hex(const uint8_t *p, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    s.reserve(n * 2);
    // High nibble first, so the byte 0xAF becomes "af" and N bytes give exactly 2N digits.
    for (size_t i = 0; i < n; i++) {
        s.push_back(digits[p[i] >> 4]);
        s.push_back(digits[p[i] & 15]);
    }
    return s;
}

bool unix_addr(const std::string &path, struct sockaddr_un *sa, socklen_t *len, int *dirfd)
{
    return vesk_sockaddr_un(path.c_str(), sa, len, dirfd) == 0;
}

int unix_listen(const std::string &path, int type, int backlog, std::string *err)
{
    struct sockaddr_un sa;
    socklen_t len;
    int dirfd;
    if (!unix_addr(path, &sa, &len, &dirfd)) {
        if (err)
            *err = "cannot address " + path;
        return -1;
    }
    // bind refuses a name that already exists, so a socket file left by an earlier run has to go
    // first. The result is ignored because the file is usually absent.
    unlink(path.c_str());
    int fd = socket(AF_UNIX, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // Datagram sockets have no connection queue, so listen is skipped for them.
    if (fd < 0 || bind(fd, (struct sockaddr *)&sa, len) != 0 ||
        (type != SOCK_DGRAM && listen(fd, backlog) != 0)) {
        if (err)
            *err = "cannot listen on " + path + ": " + strerror(errno);
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
    if (dirfd >= 0)
        close(dirfd);
    return fd;
}

int unix_connect(const std::string &path, int type, std::string *err)
{
    struct sockaddr_un sa;
    socklen_t len;
    int dirfd;
    if (!unix_addr(path, &sa, &len, &dirfd)) {
        if (err)
            *err = "cannot address " + path;
        return -1;
    }
    int fd = socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
    if (fd >= 0 && connect(fd, (struct sockaddr *)&sa, len) != 0) {
        if (err)
            *err = "cannot connect to " + path + ": " + strerror(errno);
        close(fd);
        fd = -1;
    }
    if (dirfd >= 0)
        close(dirfd);
    return fd;
}

int64_t mono_ms()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

double wall_s()
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

} // namespace kelmsim

namespace kelmsim {

bool ctl_request(const std::string &path, const std::string &line, std::string *answer, std::string *err)
{
    answer->clear();
    int fd = unix_connect(path, SOCK_STREAM, err);
    if (fd < 0)
        return false;
    std::string msg = line + "\n";
    // MSG_NOSIGNAL turns a peer that has already closed into an EPIPE error here instead of a
    // SIGPIPE that would end the process.
    if (send(fd, msg.data(), msg.size(), MSG_NOSIGNAL) != (ssize_t)msg.size()) {
        *err = std::string("send: ") + strerror(errno);
        close(fd);
        return false;
    }
    char buf[4096];
    // The wait of 5 s starts anew for each read. Timeout, end of stream and read errors just end
    // the loop, and whatever arrived by then, newline included, is the answer.
    while (answer->find('\n') == std::string::npos) {
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 5000) <= 0)
            break;
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        answer->append(buf, (size_t)n);
    }
    close(fd);
    if (answer->empty()) {
        *err = "no answer to: " + line;
        return false;
    }
    return true;
}

} // namespace kelmsim
