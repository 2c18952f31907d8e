// The control client: sends one command line to a running kelmsim and prints
// its one-line JSON answer. Exit status 0 when the answer says "ok":true.
#include "kelmsim.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <poll.h>
#include <unistd.h>

namespace kelmsim {

int ctl_main(int argc, char **argv)
{
    std::string sock;
    int i = 1;
    for (; i + 1 < argc; i += 2) {
        if (strcmp(argv[i], "-s") == 0)
            sock = argv[i + 1];
        else if (strcmp(argv[i], "-r") == 0)
            sock = std::string(argv[i + 1]) + "/sim/kelmsim.ctl";
        else
            break;
    }
    if (sock.empty() && getenv("VESK_ROOT"))
        sock = std::string(getenv("VESK_ROOT")) + "/sim/kelmsim.ctl";
    if (sock.empty() || i >= argc) {
        fprintf(stderr, "usage: kelmsimctl [-s SOCKET | -r ROOT] COMMAND [ARGS...]\n");
        return 2;
    }
    std::string line;
    for (; i < argc; i++)
        line += std::string(line.empty() ? "" : " ") + argv[i];
    if (line.find('\n') != std::string::npos) {
        fprintf(stderr, "kelmsimctl: a command is one line\n");
        return 2;
    }
    std::string err;
    int fd = unix_connect(sock, SOCK_STREAM, &err);
    if (fd < 0) {
        fprintf(stderr, "kelmsimctl: %s\n", err.c_str());
        return 1;
    }
    line += "\n";
    if (send(fd, line.data(), line.size(), MSG_NOSIGNAL) != (ssize_t)line.size()) {
        fprintf(stderr, "kelmsimctl: send: %s\n", strerror(errno));
        close(fd);
        return 1;
    }
    std::string out;
    char buf[4096];
    while (out.find('\n') == std::string::npos) {
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 5000) <= 0)
            break;
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        out.append(buf, (size_t)n);
    }
    close(fd);
    if (out.empty()) {
        fprintf(stderr, "kelmsimctl: no answer\n");
        return 1;
    }
    fputs(out.c_str(), stdout);
    return out.compare(0, 10, "{\"ok\":true") == 0 ? 0 : 1;
}

} // namespace kelmsim
