// End-to-end harness: a complete simulated server in a fresh test root.
//
// SimServer copies a fixture host (sim/host/hosts/<name>) into a new
// vtest::TempDir, which becomes VESK_ROOT; links the fake hypervisor commands
// into $ROOT/bin (one per directory of $ROOT/sim/cmd, plus sbin/localcli);
// generates the SMBIOS image when the host has sim/smbios.desc; then starts,
// and waits for, the peers:
//   - the syslog sink on $ROOT/dev/log, writing $ROOT/sim/syslog.log
//   - snmptrapd on a loopback port (vtest::start_trapsink)
//   - snmpd as AgentX master on $ROOT/sim/agentx.sock with a loopback UDP
//     port, trap2sink to snmptrapd, only the modules it needs
//   - kelmsim on the 16 channel endpoints, journal $ROOT/sim/kelmsim.journal,
//     control socket $ROOT/sim/kelmsim.ctl
// Everything it started (product processes included) is stopped by pid in
// stop() or the destructor, also when a test fails.
#ifndef VESK_E2E_SIM_SERVER_H
#define VESK_E2E_SIM_SERVER_H

#include "vtest.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vesk_e2e {

using json = nlohmann::json;

struct SimOptions {
    std::string host = "rack5";  // fixture host under sim/host/hosts/
    std::string tag = "sim";     // TempDir tag (shows in the root's name)
    int time_scale = 30;         // VESK_TIME_SCALE of product processes
    bool snmp = true;            // start snmptrapd and snmpd
    bool kelmsim = true;         // start kelmsim (relaying to snmpd when snmp)
    // snmpd's "-I" list; the default keeps snmpd's own tables out of the way.
    std::string snmpd_modules =
        "system_mib,snmpNotifyTable,snmpNotifyFilterTable,snmpNotifyFilterProfileTable,"
        "target_counters,vacm_vars,usmUser";
    std::vector<std::string> snmpd_conf;   // extra snmpd.conf lines
    std::vector<std::string> kelmsim_args; // extra kelmsim options
    // Called right after the host is copied, before the fake commands are
    // linked, the SMBIOS image is generated and anything starts: changes the
    // root (add files, fake commands, edit fixtures).
    std::function<void(const std::string &root)> prepare;
};

// Live processes (zombies left out) whose parent is PARENT, by their name
// (/proc/PID/comm).
std::map<std::string, pid_t> children_of(pid_t parent);

class SimServer {
public:
    explicit SimServer(SimOptions opt = {});
    ~SimServer();
    SimServer(const SimServer &) = delete;
    SimServer &operator=(const SimServer &) = delete;

    // Builds the root and starts the peers; false with error() on failure.
    bool start();
    // Stops product processes, then kelmsim, snmpd, snmptrapd and the sink.
    void stop();
    // Stops snmpd and starts a new one on the same AgentX socket (a new UDP
    // port; its log appended to the old one's). False with error() on failure.
    bool restart_snmpd();
    const std::string &error() const { return error_; }

    const std::string &root() const { return root_.path(); }
    // ABS (an absolute product path) inside the root.
    std::string path(const std::string &abs) const { return root() + abs; }
    // Channel endpoint N.
    std::string endpoint(int n) const;

    // Environment for product processes: VESK_ROOT, VESK_TIME_SCALE, PATH with
    // $ROOT/bin first, MIBS=, SNMPCONFPATH, SNMP_PERSISTENT_DIR, HOME under the
    // root; EXTRA entries added last ("NAME=value").
    std::vector<std::string> env(const std::vector<std::string> &extra = {}) const;
    // Starts a product process with env(); output to LOG (default
    // $ROOT/sim/<program>.out). The server keeps and stops it.
    vtest::Proc &start_product(const std::vector<std::string> &argv,
                               const std::vector<std::string> &extra_env = {},
                               const std::string &log = "");
    std::string product_log(const std::string &program) const;
    // Waits until PROGRAM (an agent started with -f) has registered every
    // module: its log says "done with initialize". The first AgentX Register
    // is only the first of many.
    bool wait_agent_initialized(const std::string &program = "veskhelper", int timeout_ms = 20000) const;

    // Syslog records ("<PRI>Mmm dd hh:mm:ss ident[pid]: msg"), one per line.
    std::string syslog_path() const { return root() + "/sim/syslog.log"; }
    std::vector<std::string> syslog() const;
    // Waits for a record containing NEEDLE; returns it ("" on time-out).
    std::string wait_syslog(const std::string &needle, int timeout_ms = 10000) const;

    // kelmsim's journal, one JSON object per record (a partial last line is
    // skipped).
    std::string journal_path() const { return root() + "/sim/kelmsim.journal"; }
    std::vector<json> journal() const;
    // Frames only, optionally of one direction ("in" = host to processor).
    std::vector<json> frames(const std::string &dir = "") const;
    // Waits until PRED holds for some record at index >= FROM; returns its index or -1.
    long wait_journal(const std::function<bool(const json &)> &pred, int timeout_ms = 10000,
                      size_t from = 0) const;

    // One kelmsim control command; its JSON answer ({"ok":false,...} when
    // kelmsim does not answer).
    json ctl(const std::string &line) const;

    // Changes adapter NAME of the host's nics.json (written whole, then
    // renamed); false when the file could not be replaced.
    bool patch_adapter(const std::string &name, const json &patch) const;

    // net-snmp clients against snmpd (v2c, community public, -On).
    int snmpget(const std::vector<std::string> &oids, std::string *out) const;
    int snmpwalk(const std::string &oid, std::string *out) const;

    // Pids of every process the server runs now (peers and products).
    std::vector<pid_t> pids();

    vtest::TrapSink &traps() { return trapsink_; }
    vtest::Snmpd &snmpd() { return snmpd_; }
    std::string agentx_socket() const { return root() + "/sim/agentx.sock"; }
    // Where the harness found the programs it runs.
    static std::string kelmsim_program();
    static std::string fakecmd_program();
    // The source tree ($VESK_SOURCE_DIR, else the one this was built from).
    static std::string source_dir();

private:
    bool build_root();
    bool start_sink();
    bool start_kelmsim();
    bool start_snmpd();

    SimOptions opt_;
    vtest::TempDir root_;
    std::string error_;
    vtest::Proc sink_;
    vtest::TrapSink trapsink_;
    vtest::Snmpd snmpd_;
    vtest::Proc kelmsim_;
    std::deque<vtest::Proc> products_;
};

} // namespace vesk_e2e

#endif
