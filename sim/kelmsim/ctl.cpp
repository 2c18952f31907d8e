// The control client: sends one command line to a running kelmsim and prints
// its one-line JSON answer ("help": the list of commands as text). Exit status
// 0 when the answer says "ok":true.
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
    std::string out, err;
    if (!ctl_request(sock, line, &out, &err)) {
        fprintf(stderr, "kelmsimctl: %s\n", err.c_str());
        return 1;
    }
    bool ok = out.compare(0, 10, "{\"ok\":true") == 0;
    json help = line == "help" && ok ? json::parse(out, nullptr, false) : json();
    if (help.is_object() && help.contains("help") && help["help"].is_array()) {
        for (const json &c : help["help"])
            printf("%s\n    %s\n", c.value("command", "").c_str(), c.value("effect", "").c_str());
    } else {
        fputs(out.c_str(), stdout);
    }
    return ok ? 0 : 1;
}

} // namespace kelmsim
