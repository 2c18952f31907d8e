// The forward relay: the agent's AgentX on /var/agentx/bmc to the channel and
// back, one relay process per agent connection.
#include "dreltd.h"

#include "vesk_util.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <sys/socket.h>
#include <syslog.h>
#include <unistd.h>

namespace {

// Relays AgentX between the agent's socket and the channel. dreltd_forward listens and forks a
// process for each accepted connection; that process runs relay, which opens the channel,
// exchanges hellos and then polls both descriptors. proxy_socket carries PDUs to the channel and
// proxy_bmc carries them back, and a negative result from either ends the process through
// end_relay. The two AgentxStream objects in relay hold incomplete PDUs between rounds.
constexpr uint8_t AGENTX_CLOSE = 2;
constexpr uint8_t AGENTX_RESPONSE = 18;
constexpr int RELAY_WAIT_MS = 10000;

// The goodbye needs the channel, so it is sent before bmc_close.
void end_relay(int sock) __attribute__((noreturn));
void end_relay(int sock)
{
    go_bye_fwd(bmc_fd);
    close(sock);
    bmc_close();
    exit(1);
}

void relay(int sock) __attribute__((noreturn));
void relay(int sock)
{
    setsid();
    // Forgets a descriptor inherited over fork, so that a negative value after bmc_init means the
    // channel did not open.
    bmc_fd = -1;
    bmc_init();
    if (bmc_fd < 0) {
        dreltlog(LOG_INFO, "Failed bmc_init(). Exit dreltd.\n");
        close(sock);
        exit(1);
    }
    service = DRELTD_SERVICE;
    if (do_hello_fwd(bmc_fd) != 0) {
        // Second try, with service 0. When it succeeds the 0 is left in place; only failure puts
        // DRELTD_SERVICE back.
        service = 0;
        if (do_hello_fwd(bmc_fd) != 0) {
            debuglog("main forward mode:  no Kelm hello.\n");
            dreltlog(LOG_INFO, " no Kelm HELLO. Exit dreltd.\n");
            service = DRELTD_SERVICE;
            close(sock);
            bmc_close();
            exit(1);
        }
    }
    dreltlog(LOG_INFO, "BMC Proxy Connected.\n");
    AgentxStream from_agent, from_bmc;
    for (;;) {
        // Built afresh each round with revents at zero, so after a poll interrupted by a signal
        // neither entry looks ready and the loop polls again.
        struct pollfd p[2] = {{sock, POLLIN, 0}, {bmc_fd, POLLIN, 0}};
        int rc = poll(p, 2, vesk_scaled_timeout_ms(RELAY_WAIT_MS));
        if (rc < 0) {
            debuglog("dreltd poll failed.  return status [%d] errno [0x%x]\n", rc, errno);
            if (errno == EINVAL) {
                debuglog("dreltd poll failed with EINVAL. Exit dreltd\n");
                close(sock);
                bmc_close();
                exit(1);
            }
        }
        for (int i = 0; i < 2; i++) {
            if (p[i].revents & POLLHUP) {
                debuglog(" poll got POLLHUP. Exit dreltd.\n");
                end_relay(sock);
            }
            if (!(p[i].revents & POLLIN))
                continue;
            // Only a negative result ends the relay; 0 means that nothing was passed on this time.
            if (i == 1 && proxy_bmc(bmc_fd, sock, from_bmc) < 0) {
                debuglog(" proxy_bmc Failed. Exit dreltd.\n");
                end_relay(sock);
            }
            if (i == 0 && proxy_socket(sock, bmc_fd, from_agent) < 0) {
                debuglog(" proxy_socket Failed. Exit dreltd.\n");
                end_relay(sock);
            }
        }
    }
}

} // namespace

int proxy_socket(int sock, int fd, AgentxStream &in)
{
    std::vector<AgentxHeader> too_large;
    long n = agent_recv_into(sock, in, &too_large);
    if (n == 0) {
        // The agent sends no more (a half-close shows no hang-up to poll).
        debuglog("proxy_socket: end of stream from socket.  Return -1.\n");
        return -1;
    }
    if (n < 0) {
        debuglog(" proxy_socket socket recv() error.  Return -1.\n");
        return -1;
    }
    debuglog("received %d bytes . . .\n", (int)n);
    std::vector<uint8_t> pdu;
    // One receive can complete several PDUs or none; an incomplete one waits in IN for the next
    // call.
    while (in.next(&pdu)) {
        if (debug_agentx) {
            debuglog("proxy_socket: after recv \n");
            dump_agentx(pdu.data(), pdu.size());
        }
        if (bmc_send(pdu.data(), pdu.size(), fd) < 0) {
            debuglog(" proxy_socket bmc_send() error.  Return -1.\n");
            return -1;
        }
        // Tested after bmc_send so that the close itself is sent to the channel before the relay
        // ends.
        if (pdu[1] == AGENTX_CLOSE) {
            debuglog("proxy_socket: Received AgentX close from socket.  Return -1.\n");
            return -1;
        }
    }
    // A Response dropped as too large: the master's request fails at once
    // (left unanswered, its time-out would cost the whole session).
    for (const AgentxHeader &h : too_large) {
        // PDUs of other types get no substitute: they are dropped with the log line of
        // agent_recv_into.
        if (h[1] != AGENTX_RESPONSE)
            continue;
        std::vector<uint8_t> r = agentx_too_big(h.data());
        debuglog("proxy_socket: answering genErr for the dropped Response.\n");
        if (bmc_send(r.data(), r.size(), fd) < 0) {
            debuglog(" proxy_socket bmc_send() error.  Return -1.\n");
            return -1;
        }
    }
    return 1;
}

int proxy_bmc(int fd, int sock, AgentxStream &in)
{
    if (!bmc_recv_into(fd, in))
        return 0;
    std::vector<uint8_t> pdu;
    int rc = 0;
    while (in.next(&pdu)) {
        if (debug_agentx) {
            debuglog("proxy_bmc: after bmc_recv \n");
            dump_agentx(pdu.data(), pdu.size());
        }
        debuglog("sending %d bytes\n", (int)pdu.size());
        // MSG_NOSIGNAL turns a closed agent socket into an error return; otherwise SIGPIPE could
        // end the process without the goodbye.
        if (send(sock, pdu.data(), pdu.size(), MSG_NOSIGNAL) < 0) {
            debuglog(" proxy_bmc socket send() error.  Return -1.\n");
            return -1;
        }
        rc = 1;
    }
    return rc;
}

void dreltd_forward(void)
{
    debuglog(" main forward mode: drelt proxy server\n");
    const char *step = "";
    int lfd = agent_listen(DRELTD_FWD_SOCKET, &step);
    if (lfd < 0) {
        perror(step);
        exit(1);
    }
    // With SIGCHLD ignored, finished relays are reaped by the kernel and the loop needs no wait.
    signal(SIGCHLD, SIG_IGN);
    for (;;) {
        debuglog("Drelt main forward mode:  Waiting for a connection...\n");
        int sock = agent_accept(lfd);
        if (sock < 0)
            exit(1);
        pid_t pid = fork();
        if (pid == 0) {
            close(lfd);
            relay(sock);
        }
        // The relay has its own copy. Left open here, this one would keep the connection from
        // closing when the relay exits.
        close(sock);
        bmc_close();
    }
}
