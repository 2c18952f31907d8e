// Reverse mode: the setting in the processor's NVRAM and the administration
// commands, the marker and stop files, the processor-side loop and the
// agent-side child.
#include "dreltd.h"

#include "kelm_chan.h"
#include "kelm_ipmi.h"
#include "vesk_util.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

// Runs reverse mode as two processes that pass AgentX PDUs to the host's agent through
// send_trap_to_host: a forked child takes them from a local socket, and the parent's loop takes
// them from the processor's channel. Whether the mode is on is one byte in NVRAM under this name,
// read and written by the administration commands. The processes and commands signal each other
// through files: the marker shows that the service is up, and the stop file asks both processes to
// exit. The loops look for the stop file between waits, so stopping is not immediate.
const char *const dreltEV = "XRHVM6";

namespace {

constexpr uint8_t AGENTX_NOTIFY = 12;
constexpr int LOOP_WAIT_MS = 1000;

bool exists(const char *abs)
{
    struct stat st;
    return stat(vesk_path(abs).c_str(), &st) == 0;
}

// Opens ABS for appending and closes it again (never through a link).
bool touch(const char *abs)
{
    // An existing file keeps its content and counts as success. O_NOFOLLOW makes the open fail
    // when the last part of the path is a link.
    int fd = open(vesk_path(abs).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

void remove_file(const char *abs) { unlink(vesk_path(abs).c_str()); }

bool stop_requested() { return exists(stop_drelt_rev); }

// Writes VALUE and reads it back, up to three times; true once the read
// gives what was written (any nonzero value for 1).
bool set_and_check(int value)
{
    for (int i = 0; i < 3; i++) {
        setRevModeConfig(value);
        vesk_sleep(1);
        int now = getRevModeConfig();
        // Compares only zero against nonzero: after writing 1, a read of 255 counts as a match,
        // and a read of 0 leads to another try.
        if ((value == 0) == (now == 0))
            return true;
    }
    return false;
}

// The next connection of the agent, waiting a second at a time and ending
// the process (status 0) once the stop file exists; -1 when accept fails.
int wait_for_agent(int lfd)
{
    for (;;) {
        if (stop_requested())
            exit(0);
        struct pollfd p = {lfd, POLLIN, 0};
        // A timeout or a failed poll leads back to the stop file test, which is why the wait is
        // kept to about a second.
        if (poll(&p, 1, vesk_scaled_timeout_ms(LOOP_WAIT_MS)) <= 0 || !(p.revents & POLLIN))
            continue;
        int sock = agent_accept(lfd);
        // On the non-blocking listener, EAGAIN means that the connection vanished between poll and
        // accept, so the wait goes on. Other errors go back to the caller.
        if (sock >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            return sock;
    }
}

// True when the peer has sent all it will: nothing is left to read.
bool at_end(int sock)
{
    char c;
    return recv(sock, &c, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

} // namespace

// Returns the stored byte, 0 to 255. A 0 can also mean that the processor could not be opened or
// read, or that it gave another status, so it does not prove that the mode was switched off.
int getRevModeConfig(void)
{
    int fd = openMP();
    if (fd < 0)
        return 0;
    int value = 0;
    bool repair = false;
    // Only a failed call is repeated, with a second between tries. Once the call succeeds the loop
    // ends whatever the status says.
    for (int attempt = 0; attempt < 3; attempt++) {
        uint8_t byte = 0, status = 0;
        unsigned long len = 0;
        if (OsGetEV(fd, dreltEV, &byte, 1, &status, &len) == 0) {
            if (status == NVRAM_STATUS_ABSENT)
                repair = true;
            else if (status == NVRAM_STATUS_OK)
                value = byte;
            break;
        }
        if (attempt < 2)
            vesk_sleep(1);
    }
    closeMP(fd);
    // An absent variable is created with 0. This waits until the handle is closed because
    // setRevModeConfig opens its own.
    if (repair)
        setRevModeConfig(0);
    return value;
}

// Returns 0 on success, the call's own nonzero result if it failed, and 1 if the open failed or a
// nonzero status came back. Only the low byte of value is stored.
int setRevModeConfig(int value)
{
    int fd = openMP();
    if (fd < 0)
        return 1;
    uint8_t byte = (uint8_t)value, status = 0;
    int rc = OsSetEV(fd, dreltEV, &byte, 1, &status);
    closeMP(fd);
    if (rc != 0)
        return rc;
    return status != 0 ? 1 : 0;
}

// Tests just the marker file, not a process, so a marker left behind still reads as running.
bool drelt_rev_running(void) { return exists(drelt_rev_file); }

void make_drelt_rev_file(void)
{
    build_rev_paths();
    if (exists(drelt_rev_file))
        return;
    if (touch(drelt_rev_file))
        debuglog("Successful creating [%s].\n", drelt_rev_file);
    else
        debuglog("Failed to create [%s].\n", drelt_rev_file);
}

// Ends the process with the stored setting as its exit status, so a script sees 0 for disabled and
// the nonzero byte otherwise.
void drelt_cmd_check(void)
{
    int value = getRevModeConfig();
    printf("%s\n", value ? "Drelt Reverse Mode is Enabled." : "Drelt Reverse Mode is Disabled.");
    printf("%s\n", drelt_rev_running() ? "Drelt Reverse Proxy Service is running."
                                       : "Drelt Reverse Proxy Service is not running.");
    fflush(stdout);
    exit(value);
}

// Asks a running service to stop, removes the marker and clears the setting. It does not wait for
// the processes to end, and it exits with status 0 even on failure, so the printed text is what
// tells the outcomes apart.
void drelt_cmd_disable(void)
{
    dreltlog(LOG_INFO, "esxcli: Disable and stop Drelt Reverse Proxy Service.\n");
    int value = getRevModeConfig();
    if (drelt_rev_running()) {
        printf("Stopping Drelt Reverse Proxy Service...\n");
        bool made = false;
        for (int left = 3; left > 0 && !made; left--) {
            made = touch(stop_drelt_rev);
            if (!made)
                debuglog("Failed to create [%s]. retry [%d]\n", stop_drelt_rev, left);
        }
        // Leaves before the marker and the setting are touched, so both still describe the service
        // that could not be told to stop.
        if (!made) {
            printf("Failed to stop Drelt Reverse Proxy Service.  Please try again later.\n");
            exit(0);
        }
    } else {
        printf("Drelt Reverse Proxy Service is Not Running.\n");
    }
    remove_file(drelt_rev_file);
    if (value) {
        printf("Disabling Drelt Reverse Mode...\n");
        fflush(stdout);
        if (set_and_check(0))
            exit(0);
        printf("Failed to disable Drelt Reverse Mode.  Please try again later.\n");
    } else {
        printf("Drelt Reverse Mode is already disabled.\n");
    }
    exit(0);
}

// Returns only when the caller should go on to start the service. It exits if the service already
// runs with the mode on, if the host's SNMP is off or if the setting cannot be stored.
bool drelt_cmd_enable(void)
{
    dreltlog(LOG_INFO, "esxcli: Enable and start Drelt Reverse Proxy Service.\n");
    int value = getRevModeConfig();
    bool running = drelt_rev_running();
    if (!value) {
        if (!host_snmp_enabled()) {
            printf("ESXi Host SNMP disabled. Cannot enable and run Drelt Reverse Proxy.\n");
            dreltlog(LOG_INFO, "ESXi Host SNMP disabled. Cannot enable and run Drelt Reverse Proxy.\n");
            exit(0);
        }
        fflush(stdout);
        if (set_and_check(1))
            return false; // prepared and started without a second host check
        printf("Failed to enable Drelt Reverse Mode.  Please try again later.\n");
        exit(0);
    }
    printf("Drelt Reverse Mode is already enabled.\n");
    // Looked at only when the setting was already on; after a fresh enable the marker does not
    // hold up the start.
    if (running) {
        printf("Drelt Reverse Proxy Service is already running.\n");
        exit(0);
    }
    return true;
}

// Reads once from the agent's socket and forwards each PDU that is now complete. Partial PDUs wait
// in the stream, so the same one must be passed for the whole connection.
int proxy_veskd_trap(int sock, AgentxStream &in)
{
    debuglog(" proxy_veskd_trap\n");
    long n = agent_recv_into(sock, in);
    // Nothing received is no error here; the caller's loop notices a closed peer through the poll
    // events.
    if (n == 0)
        return 0;
    if (n < 0) {
        debuglog(" proxy_veskd_trap socket recv() error.  Return -1.\n");
        return -1;
    }
    debuglog("proxy_veskd_trap: received %d bytes . . .\n", (int)n);
    std::vector<uint8_t> pdu;
    while (in.next(&pdu)) {
        if (debug_agentx) {
            debuglog("BMC_RECV AgentX packet\n");
            dump_agentx(pdu.data(), pdu.size());
        }
        debuglog("sending %d bytes\n", (int)pdu.size());
        if (send_trap_to_host(pdu.data(), pdu.size()) < 0) {
            debuglog(" proxy_veskd_trap send trap() error.  Return -1.\n");
            return -1;
        }
    }
    return 0;
}

// Returns 0 when there is nothing to report, -1 when a send failed, and 1 when send_trap_to_host
// reported a Kelm reset trap, which tells the loop to reconnect.
int proxy_bmc_trap(int fd, AgentxStream &in)
{
    debuglog("rev mode: proxy_bmc_trap\n");
    if (!bmc_recv_into(fd, in))
        return 0;
    std::vector<uint8_t> pdu;
    int result = 0;
    while (in.next(&pdu)) {
        // Other PDU types from the processor are dropped here; this direction carries
        // notifications alone.
        if (pdu[1] != AGENTX_NOTIFY)
            continue;
        debuglog("sending %d bytes\n", (int)pdu.size());
        int rc = send_trap_to_host(pdu.data(), pdu.size());
        if (rc < 0) {
            debuglog(" proxy_bmc_trap send trap() error.  Return -1.\n");
            return -1;
        }
        if (rc == 1) {
            debuglog(" proxy_bmc_trap send trap() returns Kelm reset trap recvd.\n");
            // Remembered rather than returned at once, so PDUs still in the stream are forwarded
            // before the link is taken down.
            result = 1;
        }
    }
    return result;
}

// The parent returns at once to run the processor loop. The child never returns: it serves one
// agent connection after another until the stop file appears or the socket fails.
void drelt_rev_proxy_vesk(void)
{
    if (fork() != 0)
        return;
    setsid();
    close(0);
    close(1);
    close(2);
    // With 0 to 2 just closed, this normally yields 0, which is then copied to 1 and 2.
    int nul = open("/dev/null", O_RDWR);
    if (nul == 0) {
        dup2(0, 1);
        dup2(0, 2);
    }
    get_host_ipaddress();
    const char *step = "";
    int lfd = agent_listen(DRELTD_REV_SOCKET, &step);
    if (lfd < 0) {
        // The listen helper reports the failed step by name, and the first letter picks the
        // message; anything but s or b is logged as a listen failure.
        if (step[0] == 's')
            debuglog("reverse_mode open socket failed.\n");
        else if (step[0] == 'b')
            debuglog("reverse_mode socket bind failed.\n");
        else
            debuglog("reverse_mode socket listen failed.\n");
        exit(1);
    }
    // Accept never blocks: the wait for the agent keeps seeing the stop file.
    fcntl(lfd, F_SETFL, fcntl(lfd, F_GETFL) | O_NONBLOCK);
    for (;;) {
        debuglog(" main DRELTD reverse_mode loop\n");
        // Made again on each round because the marker is removed after a disconnect. During the
        // 30-second pause the service therefore shows as not running.
        make_drelt_rev_file();
        debuglog(" reverse mode:  Waiting for a connection with forward mode Vesk...\n");
        int sock = wait_for_agent(lfd);
        if (sock < 0) {
            debuglog("reverse_mode socket accept failed.\n");
            exit(1);
        }
        dreltlog(LOG_INFO, "DRELTD Reverse Proxy Connected.\n");
        // A fresh stream per connection keeps half a PDU from the old peer from being joined to
        // the first bytes of the new one.
        AgentxStream in;
        for (;;) {
            struct pollfd p = {sock, POLLIN | POLLRDHUP, 0};
            poll(&p, 1, vesk_scaled_timeout_ms(LOOP_WAIT_MS));
            if (p.revents & POLLIN) {
                // A failure is only logged and the connection stays; the hang-up test below
                // decides when it ends.
                if (proxy_veskd_trap(sock, in) < 0)
                    debuglog("reverse mode: proxy_veskd_trap exit\n");
            }
            // POLLRDHUP can arrive while bytes are still unread, so the loop goes on reading until
            // at_end finds none. A full hang-up ends it directly.
            if ((p.revents & POLLHUP) || ((p.revents & POLLRDHUP) && at_end(sock)))
                break;
            if (stop_requested())
                exit(0);
        }
        debuglog("reverse mode: HUP exit index = %d fd = %d\n", 0, sock);
        debuglog("reverse mode: socket exit\n");
        close(sock);
        remove_file(drelt_rev_file);
        vesk_sleep(30);
        if (stop_requested())
            exit(0);
    }
}

// Opens the channel, says hello and connect, then relays until a reset or hang-up makes it start
// over. It leaves only through exit, once the stop file is seen.
void drelt_rev_bmc_loop(void)
{
    for (;;) {
        debuglog(" main BMC reverse proxy loop\n");
        debuglog("reverse mode: call bmc_init()\n");
        // bmc_init returns early while this is not negative, so it is cleared to force a new open.
        bmc_fd = -1;
        bmc_init();
        if (bmc_fd < 0) {
            debuglog("reverse mode: bmc_init() Failed. Sleeping then retrying...\n");
            vesk_sleep(10);
            if (stop_requested()) {
                dreltlog(LOG_INFO, "Drelt Reverse Proxy Service shutting down...\n");
                exit(0);
            }
            continue;
        }
        bool hello = false;
        for (int attempt = 0; attempt < 3 && !hello; attempt++) {
            debuglog(" do_hello_rev\n");
            hello = do_hello_rev(bmc_fd) == 0;
            if (!hello) {
                debuglog("no Reverse mode Kelm hello,  retries [%d]\n", attempt);
                // The device is closed only after the third failure, so the retries share one
                // descriptor. The outer loop then opens a new one, or exits if a stop was
                // requested.
                if (attempt == 2) {
                    bmc_close();
                    debuglog("Max hello_rev retries. Close BMC.\n");
                }
                vesk_sleep(10);
            }
        }
        if (!hello) {
            if (stop_requested()) {
                dreltlog(LOG_INFO, "Drelt Reverse Proxy Service shutting down...\n");
                exit(0);
            }
            continue;
        }
        debuglog("reverse mode: Successful with reverse Kelm Hello.\n");
        debuglog(" do_connect_rev\n");
        do_connect_rev(bmc_fd);
        debuglog("reverse mode: BMC Reverse Proxy Connected. Starting proxy loop\n");
        dreltlog(LOG_INFO, "BMC Reverse Proxy Connected.\n");
        AgentxStream in;
        while (bmc_fd >= 0) {
            // revents starts at 0, so after a failed poll neither event test below is true and
            // just the stop file is checked.
            struct pollfd p = {bmc_fd, POLLIN, 0};
            poll(&p, 1, vesk_scaled_timeout_ms(LOOP_WAIT_MS));
            if (p.revents & POLLIN) {
                int rc = proxy_bmc_trap(bmc_fd, in);
                if (rc == 1) {
                    debuglog("reverse mode: proxy_bmc_trap returns recvd Kelm reset trap\n");
                    debuglog("reverse mode: performing disconnect and reconnect to Kelm\n");
                    go_bye_rev(bmc_fd);
                    // go_bye_rev has closed the descriptor. The -1 keeps the hang-up and stop
                    // branches from closing it again, and it ends the inner loop so that the
                    // channel is reopened.
                    bmc_fd = -1;
                    vesk_sleep(10);
                } else if (rc < 0) {
                    debuglog("reverse mode: proxy_bmc_trap exit\n");
                }
            }
            if (bmc_fd >= 0 && (p.revents & POLLHUP)) {
                debuglog("reverse mode: HUP exit index = %d fd = %d\n", 0, bmc_fd);
                debuglog("reverse mode: bmc_fd exit\n");
                go_bye_rev(bmc_fd);
                bmc_fd = -1;
            }
            if (stop_requested()) {
                dreltlog(LOG_INFO, "Drelt Reverse Proxy Service shutting down...\n");
                // The branches above may have closed the link in this same round, and then there
                // is no one left to say bye to.
                if (bmc_fd >= 0)
                    go_bye_rev(bmc_fd);
                exit(0);
            }
        }
    }
}
