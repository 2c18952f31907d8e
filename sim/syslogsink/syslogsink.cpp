// vesk-syslogsink: stands in for the host's syslog daemon. Binds an AF_UNIX
// datagram socket (normally $VESK_ROOT/dev/log) and appends every record it
// receives as one line to a file. Newlines inside a record become "\n" so that
// one record stays one line; a trailing newline is dropped.
//
//   vesk-syslogsink --socket PATH --out FILE [--ready FILE]
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "vesk_sockpath.h"

namespace {

// Binds PATH (a long one through its directory).
int bind_dgram(const std::string &path)
{
    unlink(path.c_str());
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && vesk_sock_bind(fd, path.c_str()) != 0) {
        close(fd);
        fd = -1;
    }
    return fd;
}

} // namespace

int main(int argc, char **argv)
{
    std::string sock, out, ready;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--socket")
            sock = argv[i + 1];
        else if (a == "--out")
            out = argv[i + 1];
        else if (a == "--ready")
            ready = argv[i + 1];
    }
    if (sock.empty() || out.empty()) {
        fprintf(stderr, "usage: vesk-syslogsink --socket PATH --out FILE [--ready FILE]\n");
        return 2;
    }
    FILE *f = fopen(out.c_str(), "a");
    if (!f) {
        fprintf(stderr, "vesk-syslogsink: cannot open %s: %s\n", out.c_str(), strerror(errno));
        return 1;
    }
    int fd = bind_dgram(sock);
    if (fd < 0) {
        fprintf(stderr, "vesk-syslogsink: cannot bind %s: %s\n", sock.c_str(), strerror(errno));
        return 1;
    }
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigprocmask(SIG_BLOCK, &set, nullptr);
    int sfd = signalfd(-1, &set, SFD_CLOEXEC);
    if (!ready.empty()) {
        std::string tmp = ready + ".w";
        FILE *r = fopen(tmp.c_str(), "w");
        if (r) {
            fprintf(r, "%d\n", (int)getpid());
            fclose(r);
            rename(tmp.c_str(), ready.c_str());
        }
    }
    static char buf[65536];
    for (;;) {
        struct pollfd p[2] = {{fd, POLLIN, 0}, {sfd, POLLIN, 0}};
        if (poll(p, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (p[1].revents)
            break;
        if (!(p[0].revents & POLLIN))
            continue;
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            continue;
        std::string line;
        line.reserve((size_t)n + 1);
        size_t len = (size_t)n;
        while (len > 0 && (buf[len - 1] == '\n' || buf[len - 1] == '\0'))
            len--;
        for (size_t i = 0; i < len; i++) {
            if (buf[i] == '\n')
                line += "\\n";
            else
                line.push_back(buf[i]);
        }
        line.push_back('\n');
        fwrite(line.data(), 1, line.size(), f);
        fflush(f);
    }
    fclose(f);
    close(fd);
    unlink(sock.c_str());
    if (!ready.empty())
        unlink(ready.c_str());
    return 0;
}
