// The unix sockets on which the agent reaches the daemon. Only the daemon's
// own user may connect: the socket file has mode 0600 and every accepted
// connection's peer credentials are checked.
#include "dreltd.h"

#include "vesk_sockpath.h"
#include "vesk_util.h"

#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

// Opens the daemon's listening sockets, admits connections and moves the agent's bytes into a PDU
// stream. agent_listen makes the socket that agent_accept then waits on; the accepted descriptor
// is what agent_recv_into reads, once per call, into an AgentxStream the caller keeps between
// calls. Failures come back as -1, and agent_listen preserves errno across its cleanup for the
// caller's message.
int agent_listen(const char *abs, const char **step)
{
    std::string path = vesk_path(abs);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *step = "socket";
        return -1;
    }
    unlink(path.c_str());
    // The mask makes bind create the file without access for group or others from the start,
    // before chmod runs. It is process-wide, so it is restored at once.
    mode_t old = umask(0177);
    int rc = vesk_sock_bind(fd, path.c_str());
    umask(old);
    if (rc != 0 || chmod(path.c_str(), 0600) != 0) {
        *step = "bind";
        int err = errno;
        close(fd);
        errno = err;
        return -1;
    }
    if (listen(fd, 5) != 0) {
        *step = "listen";
        int err = errno;
        close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

long agent_recv_into(int sock, AgentxStream &in, std::vector<AgentxHeader> *too_large)
{
    uint8_t buf[AGENTX_MAX];
    ssize_t n = recv(sock, buf, sizeof buf, 0);
    if (n <= 0)
        return (long)n;
    std::vector<AgentxHeader> dropped;
    bool usable = in.feed(buf, (size_t)n, &dropped);
    for (const AgentxHeader &h : dropped)
        dreltlog(LOG_ERR, "AgentX PDU of %zu bytes from the agent is too large for one frame (%d at most): dropped.\n",
                 agentx_pdu_len(h.data()), AGENTX_MAX);
    if (too_large)
        too_large->insert(too_large->end(), dropped.begin(), dropped.end());
    // A stream out of step has no marker to find the next PDU by, so it is emptied and the caller
    // gets an error.
    if (!usable) {
        dreltlog(LOG_ERR, "Bytes that are no AgentX PDU from the agent: connection dropped.\n");
        in = AgentxStream();
        return -1;
    }
    return (long)n;
}

int agent_accept(int lfd)
{
    for (;;) {
        int fd = accept(lfd, nullptr, nullptr);
        if (fd < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        struct ucred cred;
        socklen_t len = sizeof cred;
        // A peer whose credentials cannot be read is refused like a wrong user, and the loop waits
        // for the next connection.
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == geteuid())
            return fd;
        dreltlog(LOG_ERR, "Refused a connection of user %d: only user %d may connect.\n",
                 len == sizeof cred ? (int)cred.uid : -1, (int)geteuid());
        close(fd);
    }
}
