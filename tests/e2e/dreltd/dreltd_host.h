// What the proxy daemon's end-to-end tests add to a simulated server: the
// fake reboot / poweroff that record their runs, the host's interface list,
// the daemon processes of a root, and a raw AgentX peer on a unix socket.
#ifndef DRELTD_HOST_H
#define DRELTD_HOST_H

#include "sim_server.h"

#include <cstdint>
#include <string>
#include <vector>

namespace dreltd_e2e {

using Bytes = std::vector<uint8_t>;

// The host's management address in the interface list.
extern const char *const kVmk0;

// Two loopback addresses 127.A.B.1 and .2 of this process's own (A and B at
// random), for traps sent to port 162.
std::vector<std::string> trap_addresses();

// Fake reboot / poweroff appending their names to $ROOT/sim/machine.log, the
// "localcli network ip interface ipv4 get" output (vmk1, then vmk0 = kVmk0),
// and no /var/agentx (the daemon creates it).
void prepare_host(const std::string &root);
std::string machine_log(const vesk_e2e::SimServer &sim);

// Processes of a dreltd program (any process name beginning "dreltd") whose
// environment names ROOT.
std::vector<pid_t> daemon_pids(const std::string &root);
// Ends them by pid (SIGKILL) and waits until they are gone; nothing else.
void end_daemons(const std::string &root);

// Runs PROGRAM ARGS with the server's environment; exit status, output in *OUT.
int run_product(const vesk_e2e::SimServer &sim, const std::string &program, const std::vector<std::string> &args,
                std::string *out);

// Bytes of NVRAM variable NAME in kelmsim's store ("" when absent).
std::string nvram(const vesk_e2e::SimServer &sim, const std::string &name);

// A unix stream connection to a socket of the root.
class AgentxPeer {
public:
    bool connect(const std::string &path);
    ~AgentxPeer();
    bool write(const Bytes &b);
    // The next whole PDU (framed by its header), or empty after TIMEOUT_MS.
    Bytes read_pdu(int timeout_ms = 5000);
    // Reads and drops whatever has arrived (answers nobody waits for).
    void drain();
    int fd() const { return fd_; }

private:
    int fd_ = -1;
    Bytes buf_;
};

// AgentX PDUs (little-endian): header fields then PAYLOAD.
Bytes agentx(uint8_t type, uint32_t session, uint32_t packet, const Bytes &payload);
Bytes open_pdu(uint32_t packet, const std::string &descr);
uint32_t get32(const Bytes &b, size_t off);
uint16_t get16(const Bytes &b, size_t off);

} // namespace dreltd_e2e

#endif
