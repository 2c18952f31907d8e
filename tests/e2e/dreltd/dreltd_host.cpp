/*
 * Supports end-to-end tests of dreltd: it fills a simulated root directory, runs programs in the
 * simulator's environment, finds and kills daemons, and exchanges AgentX messages over a Unix
 * socket. Daemons are matched by the VESK_ROOT entry in their environment, which keeps tests with
 * different roots apart. On the socket side, agentx and open_pdu build messages, and AgentxPeer
 * collects received bytes in buf_ and cuts them into PDUs by their length field.
 */
#include "dreltd_host.h"

#include "vtest.h"

#include <cerrno>
#include <chrono>
#include <random>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "vesk_sockpath.h"

namespace dreltd_e2e {

const char *const kVmk0 = "192.168.10.20";

std::vector<std::string> trap_addresses()
{
    // Mixing the process id with the clock makes it unlikely that test processes running side by
    // side choose the same network.
    std::mt19937 rng((unsigned)getpid() ^ (unsigned)std::chrono::steady_clock::now().time_since_epoch().count());
    // The second byte falls in 10 to 249 and the third in 1 to 250; everything under 127 is
    // loopback on Linux.
    std::string net = "127." + std::to_string(10 + rng() % 240) + "." + std::to_string(1 + rng() % 250) + ".";
    return {net + "1", net + "2"};
}

void prepare_host(const std::string &root)
{
    for (const char *name : {"reboot", "poweroff"})
        vtest::write_file(root + "/bin/" + name,
                          std::string("#!/bin/sh\necho ") + name + " >> \"$VESK_ROOT/sim/machine.log\"\n", 0755);
    vtest::mkdirs(root + "/sim/cmd/localcli");
    vtest::write_file(root + "/sim/cmd/localcli/network_ip_interface_ipv4_get.out",
                      "Name  IPv4 Address   IPv4 Netmask   IPv4 Broadcast  Address Type  Gateway       DHCP DNS\n"
                      "----  -------------  -------------  --------------  ------------  ------------  --------\n"
                      "vmk1  10.20.0.5      255.255.0.0    10.20.255.255   STATIC        0.0.0.0          false\n"
                      "vmk0  " + std::string(kVmk0) +
                          "  255.255.255.0  192.168.10.255  STATIC        192.168.10.1     false\n");
    vtest::remove_tree(root + "/var/agentx");
}

std::string machine_log(const vesk_e2e::SimServer &sim) { return vtest::read_file(sim.root() + "/sim/machine.log"); }

std::vector<pid_t> daemon_pids(const std::string &root)
{
    std::vector<pid_t> pids;
    DIR *d = opendir("/proc");
    if (!d)
        return pids;
    const std::string want = "VESK_ROOT=" + root;
    while (struct dirent *e = readdir(d)) {
        // Names that are not numbers, such as "self", become 0 and are skipped.
        pid_t pid = (pid_t)atoi(e->d_name);
        if (pid <= 0)
            continue;
        std::string base = "/proc/" + std::string(e->d_name);
        std::string comm = vtest::read_file(base + "/comm");
        // Only the first six characters count, so longer names with this beginning match too.
        if (comm.compare(0, 6, "dreltd") != 0)
            continue;
        std::string env = vtest::read_file(base + "/environ");
        size_t at = 0;
        while (at < env.size()) {
            size_t end = env.find('\0', at);
            // The entries of environ are separated by NUL bytes and compared whole, so the root
            // /tmp/a does not match a daemon under /tmp/ab. A last entry without a NUL is compared
            // up to the end.
            if (env.compare(at, end == std::string::npos ? std::string::npos : end - at, want) == 0) {
                pids.push_back(pid);
                break;
            }
            if (end == std::string::npos)
                break;
            at = end + 1;
        }
    }
    closedir(d);
    return pids;
}

void end_daemons(const std::string &root)
{
    std::vector<pid_t> pids = daemon_pids(root);
    for (pid_t p : pids)
        kill(p, SIGKILL);
    vtest::wait_until([&] { return daemon_pids(root).empty(); }, 5000);
    // Those reparented to this process (a subreaper) are reaped here.
    for (pid_t p : pids)
        waitpid(p, nullptr, WNOHANG);
}

int run_product(const vesk_e2e::SimServer &sim, const std::string &program, const std::vector<std::string> &args,
                std::string *out)
{
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string err;
    int rc = vtest::run(argv, out, &err, 60000, sim.env());
    // The error output is appended after the standard output, so the two are not in the order of
    // writing.
    if (out)
        *out += err;
    return rc;
}

std::string nvram(const vesk_e2e::SimServer &sim, const std::string &name)
{
    return vtest::read_file(sim.root() + "/sim/nvram/" + name);
}

bool AgentxPeer::connect(const std::string &path)
{
    fd_ = vesk_unix_connect(path.c_str(), SOCK_STREAM);
    return fd_ >= 0;
}

AgentxPeer::~AgentxPeer()
{
    if (fd_ >= 0)
        close(fd_);
}

// MSG_NOSIGNAL turns a closed peer into a false result where SIGPIPE would end the test. A partial
// send also counts as failure.
bool AgentxPeer::write(const Bytes &b) { return send(fd_, b.data(), b.size(), MSG_NOSIGNAL) == (ssize_t)b.size(); }

Bytes AgentxPeer::read_pdu(int timeout_ms)
{
    // The time-out applies to each wait, not to the whole PDU. An empty result means time-out,
    // error or a closed connection; bytes of an unfinished PDU stay in buf_ for the next call.
    for (;;) {
        if (buf_.size() >= 20) {
            // The payload length is at offset 16 of the 20-byte header: a length of 8 gives 28
            // bytes in all. Anything beyond that belongs to the next PDU and stays buffered.
            size_t total = 20 + get32(buf_, 16);
            if (buf_.size() >= total) {
                Bytes pdu(buf_.begin(), buf_.begin() + (long)total);
                buf_.erase(buf_.begin(), buf_.begin() + (long)total);
                return pdu;
            }
        }
        struct pollfd p = {fd_, POLLIN, 0};
        if (poll(&p, 1, timeout_ms) <= 0)
            return {};
        uint8_t tmp[4096];
        ssize_t n = recv(fd_, tmp, sizeof tmp, 0);
        if (n <= 0)
            return {};
        buf_.insert(buf_.end(), tmp, tmp + n);
    }
}

void AgentxPeer::drain()
{
    buf_.clear();
    uint8_t tmp[4096];
    // MSG_DONTWAIT ends the loop as soon as nothing is queued.
    while (recv(fd_, tmp, sizeof tmp, MSG_DONTWAIT) > 0)
        ;
}

uint32_t get32(const Bytes &b, size_t off)
{
    // The caller must make sure that four bytes exist at off, as the indexing is unchecked.
    return (uint32_t)b[off] | ((uint32_t)b[off + 1] << 8) | ((uint32_t)b[off + 2] << 16) |
           ((uint32_t)b[off + 3] << 24);
}
uint16_t get16(const Bytes &b, size_t off) { return (uint16_t)(b[off] | (b[off + 1] << 8)); }

static void put32(Bytes &b, uint32_t v)
{
    // Lowest byte first: 0x12345678 is stored as 78 56 34 12.
    for (int i = 0; i < 4; i++)
        b.push_back((uint8_t)(v >> (8 * i)));
}

Bytes agentx(uint8_t type, uint32_t session, uint32_t packet, const Bytes &payload)
{
    // Version 1 and zero flags; without the network byte order flag, the fields are little-endian,
    // as put32 writes them.
    Bytes p = {1, type, 0, 0};
    put32(p, session);
    put32(p, 0);
    put32(p, packet);
    put32(p, (uint32_t)payload.size());
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}

Bytes open_pdu(uint32_t packet, const std::string &descr)
{
    Bytes pl = {5, 0, 0, 0, 0, 0, 0, 0}; // time-out 5 s; the null identifier
    put32(pl, (uint32_t)descr.size());
    pl.insert(pl.end(), descr.begin(), descr.end());
    // Padding to a multiple of four is not counted in the string length: a 5-byte text makes 8 + 4
    // + 5 = 17 bytes, padded to 20.
    while (pl.size() % 4)
        pl.push_back(0);
    // The session is 0 because the master assigns an id only in its response to the Open.
    return agentx(1, 0, packet, pl);
}

} // namespace dreltd_e2e
