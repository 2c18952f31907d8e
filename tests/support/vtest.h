// Test support shared by unit and end-to-end tests: temporary roots under the
// build tree (never the system /tmp), loopback ports, child processes that are
// always ended by pid, waiting helpers, file helpers, and the two net-snmp
// peers every end-to-end test uses (snmpd and snmptrapd).
#ifndef VTEST_H
#define VTEST_H

#include <functional>
#include <map>
#include <string>
#include <vector>
#include <sys/types.h>

namespace vtest {

// <build>/t (or $VESK_TEST_TMPDIR), created if missing.
std::string tmpdir();
// The source and build trees (or $VESK_SOURCE_DIR / $VESK_BINARY_DIR).
std::string source_dir();
std::string binary_dir();

// A fresh directory under tmpdir(), removed with its contents on destruction
// (kept when VESK_KEEP_TMP is set). Paths stay short for unix sockets.
class TempDir {
public:
    explicit TempDir(const std::string &tag = "d");
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    std::string operator/(const std::string &rel) const { return path_ + "/" + rel; }

private:
    std::string path_;
};

// A loopback port that was free when asked (bound and released).
int free_udp_port();
int free_tcp_port();

// A child process, ended (SIGTERM, then SIGKILL) on stop() or destruction.
class Proc {
public:
    Proc() = default;
    ~Proc();
    Proc(Proc &&o) noexcept;
    Proc &operator=(Proc &&o) noexcept;
    Proc(const Proc &) = delete;
    Proc &operator=(const Proc &) = delete;

    // Starts ARGV[0] (PATH search when it has no '/') with ENV added to the
    // environment ("NAME=value"; "NAME=" with no value removes NAME). Output
    // goes to LOG (appended) when given, else to /dev/null.
    static Proc spawn(const std::vector<std::string> &argv,
                      const std::vector<std::string> &env = {},
                      const std::string &log = "", const std::string &cwd = "");
    pid_t pid() const { return pid_; }
    bool running();
    // Sends SIG and waits up to TIMEOUT_MS, then SIGKILL. Returns the wait
    // status (or -1 when nothing was running).
    int stop(int sig = 15, int timeout_ms = 5000);
    // Waits for exit up to TIMEOUT_MS; returns the wait status or -1 on time-out.
    int wait(int timeout_ms);
    // Forget the pid without ending it (for processes that detach).
    void release() { pid_ = -1; }

private:
    pid_t pid_ = -1;
    int status_ = -1;
};

// Runs ARGV to completion (killed after TIMEOUT_MS). Returns the exit code
// (128+signal when killed); stdout and stderr into *OUT / *ERR.
int run(const std::vector<std::string> &argv, std::string *out = nullptr,
        std::string *err = nullptr, int timeout_ms = 30000,
        const std::vector<std::string> &env = {});

// Runs FN in a forked child that first adds ENV ("NAME=value") to its
// environment (the product's seams read it once per process), and returns
// what FN wrote to stdout. *STATUS gets the child's wait status.
std::string in_child(const std::vector<std::string> &env, const std::function<void()> &fn,
                     int *status = nullptr);

// Polls PRED every STEP_MS until it holds or TIMEOUT_MS passes.
bool wait_until(const std::function<bool()> &pred, int timeout_ms = 10000, int step_ms = 20);
bool wait_for_path(const std::string &path, int timeout_ms = 10000);
// True when a UDP (or TCP) socket is bound to 127.0.0.1:PORT on this machine.
bool udp_port_bound(int port);
// A UDP socket bound at the dotted IPv4 ADDR and PORT.
bool udp_addr_bound(const std::string &addr, int port);
bool tcp_port_listening(int port);
// User plus system CPU time PID has used, in seconds (-1 when unknown).
double cpu_seconds(pid_t pid);
// The CPU time of PID's running threads to the nanosecond (the scheduler's
// run time; -1 when unknown), for spans too short for clock ticks.
double cpu_seconds_fine(pid_t pid);
// The processes whose parent is PARENT, with their names (comm), now.
std::map<pid_t, std::string> child_processes(pid_t parent);

// Files.
std::string read_file(const std::string &path);
bool file_exists(const std::string &path);
void write_file(const std::string &path, const std::string &data, int mode = 0644);
void mkdirs(const std::string &path);
void copy_tree(const std::string &from, const std::string &to);
void remove_tree(const std::string &path);
std::vector<std::string> split_lines(const std::string &text);

// Ends every process whose parent is this process and that no Proc owns
// (daemons that detached are reparented here: the test main makes the test
// process a child subreaper). Called by the support library at exit.
void reap_orphans();

// ---- net-snmp peers --------------------------------------------------------

// Environment for net-snmp programs run by tests: MIBS empty, configuration and
// persistent directories under DIR.
std::vector<std::string> snmp_env(const std::string &dir);

// snmptrapd on 127.0.0.1:<port>, logging every notification to <dir>/traps.log
// in one line per trap (numeric OIDs):
//   v1: "TRAP v1 <enterprise> <agent-addr> <generic> .<specific> <uptime-secs>
//        TRAP, SNMP v1, community <c> | <oid> = <value> | ..."
//   v2: "TRAP v2 - - - - - TRAP2, SNMP v2c, community <c> | <oid> = <value> | ..."
// With ADDRESSES set before the start, it listens on port 162 of each of these
// loopback addresses instead (for senders that always use the trap port).
struct TrapSink {
    std::string dir;
    int port = 0;
    std::vector<std::string> addresses;
    Proc proc;
    std::string log() const { return dir + "/traps.log"; }
    std::vector<std::string> traps() const; // lines starting "TRAP"
    bool wait_traps(size_t count, int timeout_ms = 10000) const;
};
// Returns false (with a message on stderr) when snmptrapd did not start.
bool start_trapsink(TrapSink &sink, const std::string &dir);

// snmpd as a master agent: UDP on 127.0.0.1:<port> with communities "public"
// (read) and "private" (write), AgentX master on the unix socket <dir>/agentx
// (or on AGENTX_ADDR when given), trap2sink to TRAP_PORT when non-zero.
// INIT_MODULES, when not empty, is passed as "-I <list>" so that only those
// modules start. EXTRA_CONF lines are appended to the configuration.
struct SnmpdOptions {
    int trap_port = 0;
    std::string agentx_addr; // default: <dir>/agentx
    std::string init_modules;
    std::vector<std::string> extra_conf;
    std::string debug_tokens; // -D<tokens> when not empty
};
struct Snmpd {
    std::string dir;
    int port = 0;
    std::string agentx;
    Proc proc;
    std::string log() const { return dir + "/snmpd.log"; }
    std::string peer() const { return "udp:127.0.0.1:" + std::to_string(port); }
};
bool start_snmpd(Snmpd &agent, const std::string &dir, const SnmpdOptions &opt = {});

// Runs a net-snmp client (snmpget, snmpwalk, ...) against PEER with -v2c -c
// COMMUNITY -On -t 2 -r 1 and the given trailing arguments; output in *OUT.
int snmp_client(const std::string &tool, const std::string &peer,
                const std::vector<std::string> &args, std::string *out,
                const std::string &community = "public", const std::string &version = "2c");

} // namespace vtest

#endif
