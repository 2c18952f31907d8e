/*
 * Gives tests their surroundings: temporary directories, free ports, child processes with captured
 * or logged output, probes of /proc, small file helpers, and ready-to-use snmpd and snmptrapd
 * peers. Both Proc::spawn and run start programs through spawn_raw; Proc keeps the process for
 * later control, while run waits for it and collects its output. The peer starters write a
 * configuration, spawn the daemon and poll with wait_until for its port. At exit, reap_orphans
 * ends the children that are left, including daemons that detached and were adopted by this
 * process.
 */
#include "vtest.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include <netinet/in.h>
#include <arpa/inet.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace vtest {

namespace {

std::mutex owned_mutex;
// Built on first use, so it is ready whatever the order of static initialisation; owned_mutex
// guards it.
std::set<pid_t> &owned()
{
    static std::set<pid_t> s;
    return s;
}

std::string env_or(const char *name, const std::string &dflt)
{
    const char *v = getenv(name);
    return (v && *v) ? std::string(v) : dflt;
}

// Make this process the reaper of detached daemons and end them at exit.
struct Reaper {
    Reaper()
    {
        // Descendants whose parent exits are now reparented to this process, so the exit handler
        // can find them by parent.
        prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
        std::atexit([] { reap_orphans(); });
    }
} reaper_instance;

} // namespace

std::string tmpdir()
{
    std::string d = env_or("VESK_TEST_TMPDIR", VTEST_TMPDIR);
    mkdirs(d);
    return d;
}

std::string source_dir() { return env_or("VESK_SOURCE_DIR", VTEST_SOURCE_DIR); }
std::string binary_dir() { return env_or("VESK_BINARY_DIR", VTEST_BINARY_DIR); }

TempDir::TempDir(const std::string &tag)
{
    std::string tmpl = tmpdir() + "/" + tag.substr(0, 8) + ".XXXXXX";
    // mkdtemp needs the name to end in XXXXXX and writes the result over it, hence a writable,
    // terminated copy.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) {
        perror("mkdtemp");
        abort();
    }
    path_ = buf.data();
}

TempDir::~TempDir()
{
    if (!getenv("VESK_KEEP_TMP"))
        remove_tree(path_);
}

static int free_port(int type)
{
    int fd = socket(AF_INET, type, 0);
    if (fd < 0)
        return -1;
    struct sockaddr_in sa;
    memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose. Nothing holds the port once the socket is closed, so
    // start_snmpd asks for a new one on each attempt.
    sa.sin_port = 0;
    socklen_t len = sizeof sa;
    int port = -1;
    if (bind(fd, (struct sockaddr *)&sa, sizeof sa) == 0 &&
        getsockname(fd, (struct sockaddr *)&sa, &len) == 0)
        port = ntohs(sa.sin_port);
    close(fd);
    return port;
}

int free_udp_port() { return free_port(SOCK_DGRAM); }
int free_tcp_port() { return free_port(SOCK_STREAM); }

// ---- Proc ------------------------------------------------------------------

Proc::~Proc()
{
    if (pid_ > 0)
        stop();
}

Proc::Proc(Proc &&o) noexcept : pid_(o.pid_), status_(o.status_) { o.pid_ = -1; }

Proc &Proc::operator=(Proc &&o) noexcept
{
    if (this != &o) {
        // The process held so far is stopped before its pid is overwritten, since this object
        // could no longer reach it afterwards.
        if (pid_ > 0)
            stop();
        pid_ = o.pid_;
        status_ = o.status_;
        o.pid_ = -1;
    }
    return *this;
}

static std::vector<std::string> merged_env(const std::vector<std::string> &add)
{
    // The map holds the last setting of a name and order its first position, so A=1, B=2 with A=3
    // added gives A=3, B=2. Entries without an equals sign are skipped.
    std::map<std::string, std::string> m;
    std::vector<std::string> order;
    for (char **e = environ; *e; ++e) {
        std::string kv(*e);
        auto eq = kv.find('=');
        if (eq == std::string::npos)
            continue;
        std::string k = kv.substr(0, eq);
        if (!m.count(k))
            order.push_back(k);
        m[k] = kv;
    }
    for (auto &kv : add) {
        auto eq = kv.find('=');
        if (eq == std::string::npos)
            continue;
        std::string k = kv.substr(0, eq);
        if (!m.count(k))
            order.push_back(k);
        m[k] = kv;
    }
    std::vector<std::string> out;
    for (auto &k : order)
        out.push_back(m[k]);
    return out;
}

static pid_t spawn_raw(const std::vector<std::string> &argv, const std::vector<std::string> &env,
                       int out_fd, int err_fd, const std::string &cwd)
{
    // The argument and environment arrays are built before the fork: in a program with threads, a
    // child that allocates could hang on a heap lock that another thread held. The pointers borrow
    // from argv and envs, which stay alive until the exec.
    std::vector<std::string> envs = merged_env(env);
    std::vector<char *> av, ev;
    for (auto &a : argv)
        av.push_back(const_cast<char *>(a.c_str()));
    av.push_back(nullptr);
    for (auto &e : envs)
        ev.push_back(const_cast<char *>(e.c_str()));
    ev.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        // Copies made by dup2 lack the close-on-exec mark, so 1 and 2 survive the exec while the
        // descriptors passed in are closed by it.
        dup2(out_fd >= 0 ? out_fd : devnull, 1);
        dup2(err_fd >= 0 ? err_fd : devnull, 2);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0)
            _exit(126);
        sigset_t none;
        sigemptyset(&none);
        // A blocked signal mask is inherited through exec; left in place it could keep the program
        // from seeing SIGTERM.
        sigprocmask(SIG_SETMASK, &none, nullptr);
        // A bare name is looked up in this process's PATH, not in one given through ENV. If the
        // exec fails the child leaves with 127, and with 126 above if the directory change failed.
        if (argv[0].find('/') == std::string::npos)
            execvpe(av[0], av.data(), ev.data());
        else
            execve(av[0], av.data(), ev.data());
        _exit(127);
    }
    return pid;
}

Proc Proc::spawn(const std::vector<std::string> &argv, const std::vector<std::string> &env,
                 const std::string &log, const std::string &cwd)
{
    Proc p;
    if (argv.empty())
        return p;
    int fd = -1;
    if (!log.empty())
        fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    p.pid_ = spawn_raw(argv, env, fd, fd, cwd);
    if (fd >= 0)
        close(fd);
    if (p.pid_ > 0) {
        std::lock_guard<std::mutex> lock(owned_mutex);
        owned().insert(p.pid_);
    }
    return p;
}

bool Proc::running()
{
    if (pid_ <= 0)
        return false;
    int st;
    pid_t r = waitpid(pid_, &st, WNOHANG);
    // Reaping the child here frees its pid for reuse by the kernel, so pid_ is cleared and later
    // calls cannot signal a stranger.
    if (r == pid_) {
        status_ = st;
        std::lock_guard<std::mutex> lock(owned_mutex);
        owned().erase(pid_);
        pid_ = -1;
        return false;
    }
    return r == 0;
}

int Proc::wait(int timeout_ms)
{
    if (pid_ <= 0)
        return status_;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    // running() does the reaping and fills status_, which is the raw waitpid value, not the exit
    // code. A timeout gives -1 and leaves the process running.
    while (running()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return status_;
}

int Proc::stop(int sig, int timeout_ms)
{
    if (pid_ <= 0)
        return -1;
    pid_t pid = pid_;
    kill(pid, sig);
    int st = wait(timeout_ms);
    // pid_ still being set tells a timeout from an ended process; SIGKILL cannot be ignored, so
    // the second wait normally succeeds.
    if (st == -1 && pid_ > 0) {
        kill(pid, SIGKILL);
        st = wait(5000);
    }
    return st;
}

int run(const std::vector<std::string> &argv, std::string *out, std::string *err, int timeout_ms,
        const std::vector<std::string> &env)
{
    int op[2], ep[2];
    if (pipe2(op, O_CLOEXEC) != 0)
        return -1;
    if (pipe2(ep, O_CLOEXEC) != 0) {
        close(op[0]);
        close(op[1]);
        return -1;
    }
    pid_t pid = spawn_raw(argv, env, op[1], ep[1], "");
    close(op[1]);
    close(ep[1]);
    // Neither read may block: the loop alternates between the pipes so that a child filling one of
    // them is not stuck while the parent waits on the other.
    fcntl(op[0], F_SETFL, O_NONBLOCK);
    fcntl(ep[0], F_SETFL, O_NONBLOCK);
    std::string o, e;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    int status = 0;
    bool done = false, killed = false;
    char buf[4096];
    while (true) {
        ssize_t n;
        while ((n = read(op[0], buf, sizeof buf)) > 0)
            o.append(buf, (size_t)n);
        while ((n = read(ep[0], buf, sizeof buf)) > 0)
            e.append(buf, (size_t)n);
        if (done)
            break;
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            // One more pass reads what the child wrote between the last read and its end. The loop
            // does not wait for end of file, so a descendant that keeps a pipe open does not hold
            // it up.
            done = true;
            continue;
        }
        if (!killed && std::chrono::steady_clock::now() >= deadline) {
            // The loop goes on until waitpid has collected the killed child, which then reports
            // 128 + 9 = 137.
            kill(pid, SIGKILL);
            killed = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    close(op[0]);
    close(ep[0]);
    if (out)
        *out = o;
    if (err)
        *err = e;
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

std::string in_child(const std::vector<std::string> &env, const std::function<void()> &fn, int *status)
{
    int p[2];
    if (pipe(p) != 0)
        return "";
    // Text still buffered would be copied by the fork and printed by both processes.
    fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        close(p[0]);
        // putenv keeps the pointer it is given, so each string needs its own lasting copy.
        for (auto &e : env)
            putenv(strdup(e.c_str()));
        dup2(p[1], 1);
        fn();
        fflush(stdout);
        // _exit skips exit handlers and static destructors, so the child does not run the parent's
        // clean-up.
        _exit(0);
    }
    // While this end stays open the read loop would see no end of file. Reading comes before
    // waitpid, since a child blocked on a full pipe cannot exit.
    close(p[1]);
    std::string out;
    char buf[512];
    ssize_t n;
    while ((n = read(p[0], buf, sizeof buf)) > 0)
        out.append(buf, (size_t)n);
    close(p[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    if (status)
        *status = st;
    return out;
}

bool wait_until(const std::function<bool()> &pred, int timeout_ms, int step_ms)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // Tested before the clock, so the predicate runs at least once even with a timeout of 0.
        if (pred())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(step_ms));
    }
}

bool wait_for_path(const std::string &path, int timeout_ms)
{
    return wait_until([&] { return file_exists(path); }, timeout_ms);
}

// A socket of FILE on PORT (at ADDR, 8 hex digits as the kernel shows it, when given).
static bool proc_net_has(const char *file, int port, const char *state, const char *addr = nullptr)
{
    std::ifstream in(file);
    std::string line;
    char want[32];
    // Without ADDR this is a suffix: port 162 gives :00A2, which matches that port on any address.
    snprintf(want, sizeof want, "%s:%04X", addr ? addr : "", port);
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::istringstream is(line);
        std::string sl, local, remote, st;
        is >> sl >> local >> remote >> st;
        size_t w = strlen(want);
        if (local.size() >= w && local.compare(local.size() - w, w, want) == 0 &&
            (!state || st == state))
            return true;
    }
    return false;
}

bool udp_port_bound(int port) { return proc_net_has("/proc/net/udp", port, nullptr); }

bool udp_addr_bound(const std::string &addr, int port)
{
    struct in_addr a;
    if (inet_pton(AF_INET, addr.c_str(), &a) != 1)
        return false;
    char hex[16];
    snprintf(hex, sizeof hex, "%08X", (unsigned)a.s_addr);
    return proc_net_has("/proc/net/udp", port, nullptr, hex);
}
bool tcp_port_listening(int port) { return proc_net_has("/proc/net/tcp", port, "0A"); }

double cpu_seconds(pid_t pid)
{
    std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    // The program name in parentheses may itself hold spaces or parentheses, so fields are counted
    // from the last closing one.
    auto paren = stat.rfind(')');
    if (paren == std::string::npos || paren + 2 > stat.size())
        return -1;
    std::istringstream in(stat.substr(paren + 2)); // fields from the third on
    std::string field;
    unsigned long long ticks = 0;
    for (int i = 3; i <= 15 && in >> field; i++)
        if (i >= 14) // utime, stime
            ticks += strtoull(field.c_str(), nullptr, 10);
    return (double)ticks / (double)sysconf(_SC_CLK_TCK);
}

double cpu_seconds_fine(pid_t pid)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR *d = opendir(tasks.c_str());
    if (!d)
        return -1;
    unsigned long long ns = 0;
    while (struct dirent *de = readdir(d)) {
        if (de->d_name[0] == '.')
            continue;
        // The first number in schedstat is the time on the CPU in nanoseconds, and strtoull stops
        // at the space after it. Threads that have ended are no longer listed, so their time is
        // not in the sum.
        ns += strtoull(read_file(tasks + "/" + de->d_name + "/schedstat").c_str(), nullptr, 10);
    }
    closedir(d);
    return (double)ns / 1e9;
}

std::map<pid_t, std::string> child_processes(pid_t parent)
{
    std::map<pid_t, std::string> out;
    DIR *d = opendir("/proc");
    while (struct dirent *de = d ? readdir(d) : nullptr) {
        pid_t pid = atoi(de->d_name);
        if (pid <= 0)
            continue;
        std::string stat = read_file("/proc/" + std::string(de->d_name) + "/stat");
        auto open = stat.find('('), close = stat.rfind(')');
        int ppid = 0;
        if (open != std::string::npos && close != std::string::npos && close > open &&
            sscanf(stat.c_str() + close + 2, "%*c %d", &ppid) == 1 && ppid == parent)
            out[pid] = stat.substr(open + 1, close - open - 1);
    }
    if (d)
        closedir(d);
    return out;
}

// ---- Files -----------------------------------------------------------------

std::string read_file(const std::string &path)
{
    // A file that cannot be opened reads as an empty string, which the /proc readers above rely on
    // when a process has just gone.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool file_exists(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

void write_file(const std::string &path, const std::string &data, int mode)
{
    auto slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0)
        mkdirs(path.substr(0, slash));
    // Written beside the target and then renamed, so a reader finds the old or the new content,
    // not a part. The inner block closes the stream, flushing it before the rename.
    std::string tmp = path + ".w";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << data;
    }
    chmod(tmp.c_str(), (mode_t)mode);
    rename(tmp.c_str(), path.c_str());
}

void mkdirs(const std::string &path)
{
    std::string cur;
    std::stringstream ss(path);
    std::string part;
    if (!path.empty() && path[0] == '/')
        cur = "";
    while (std::getline(ss, part, '/')) {
        if (part.empty())
            continue;
        // For /a/b this makes /a, then /a/b; mkdir's failure on a directory that is already there
        // is ignored.
        cur += "/" + part;
        mkdir(cur.c_str(), 0755);
    }
}

void copy_tree(const std::string &from, const std::string &to)
{
    std::string out, err;
    // The trailing /. copies the contents and not the directory itself. cp does not create missing
    // parents of the target, so a failure is followed by mkdirs and a second try.
    if (run({"cp", "-a", "--", from + "/.", to}, &out, &err) != 0) {
        mkdirs(to);
        run({"cp", "-a", "--", from + "/.", to}, &out, &err);
    }
}

void remove_tree(const std::string &path)
{
    if (path.empty() || path == "/")
        return;
    run({"rm", "-rf", "--", path});
}

std::vector<std::string> split_lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

void reap_orphans()
{
    pid_t self = getpid();
    std::vector<pid_t> victims;
    DIR *d = opendir("/proc");
    if (!d)
        return;
    struct dirent *de;
    while ((de = readdir(d))) {
        char *end;
        long pid = strtol(de->d_name, &end, 10);
        if (*end || pid <= 0)
            continue;
        std::string stat = read_file(std::string("/proc/") + de->d_name + "/stat");
        auto rp = stat.rfind(')');
        if (rp == std::string::npos)
            continue;
        char state;
        int ppid;
        if (sscanf(stat.c_str() + rp + 1, " %c %d", &state, &ppid) == 2 && ppid == self)
            victims.push_back((pid_t)pid);
    }
    closedir(d);
    // All are signalled before any is waited for, so they shut down side by side. Each then gets
    // up to 100 checks of 20 ms, about two seconds, before SIGKILL.
    for (pid_t p : victims)
        kill(p, SIGTERM);
    for (pid_t p : victims) {
        for (int i = 0; i < 100; i++) {
            int st;
            if (waitpid(p, &st, WNOHANG) != 0)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (i == 99) {
                kill(p, SIGKILL);
                waitpid(p, &st, 0);
            }
        }
    }
}

// ---- net-snmp peers --------------------------------------------------------

std::vector<std::string> snmp_env(const std::string &dir)
{
    mkdirs(dir + "/conf");
    mkdirs(dir + "/persist");
    return {"MIBS=", "MIBDIRS=/nonexistent", "SNMPCONFPATH=" + dir + "/conf",
            "SNMP_PERSISTENT_DIR=" + dir + "/persist", "HOME=" + dir};
}

std::vector<std::string> TrapSink::traps() const
{
    std::vector<std::string> out;
    for (auto &l : split_lines(read_file(log())))
        if (l.rfind("TRAP ", 0) == 0)
            out.push_back(l);
    return out;
}

bool TrapSink::wait_traps(size_t count, int timeout_ms) const
{
    return wait_until([&] { return traps().size() >= count; }, timeout_ms, 50);
}

bool start_trapsink(TrapSink &sink, const std::string &dir)
{
    sink.dir = dir;
    mkdirs(dir);
    std::string conf = dir + "/snmptrapd.conf";
    write_file(conf, "disableAuthorization yes\ndoNotRetainNotificationLogs yes\n");
    // %V sets the binding separator; %v the bindings.
    const std::string fmt1 = "TRAP v1 %N %a %w %q %T %P | %V | %v\\n";
    // The dashes stand where the v1 format has its extra fields, so both have the same layout;
    // parse_trap_bindings splits at the bars.
    const std::string fmt2 = "TRAP v2 - - - - - %P | %V | %v\\n";
    for (int attempt = 0; attempt < 5; attempt++) {
        sink.port = sink.addresses.empty() ? free_udp_port() : 162;
        std::string listen;
        for (const std::string &a : sink.addresses)
            listen += (listen.empty() ? "" : ",") + ("udp:" + a + ":162");
        if (listen.empty())
            listen = "udp:127.0.0.1:" + std::to_string(sink.port);
        std::vector<std::string> argv;
        // -f keeps the daemon in the foreground, so the pid held by sink.proc is the daemon's own;
        // -C with -c makes CONF the only configuration read.
        argv = {"snmptrapd", "-f", "-C", "-c", conf, "-On", "-n", "-Lf", sink.log(),
                "-p", dir + "/snmptrapd.pid", listen};
        write_file(conf, "disableAuthorization yes\ndoNotRetainNotificationLogs yes\n"
                         "format1 " + fmt1 + "\nformat2 " + fmt2 + "\n");
        sink.proc = Proc::spawn(argv, snmp_env(dir), dir + "/snmptrapd.out");
        int port = sink.port;
        auto bound = [&] {
            if (sink.addresses.empty())
                return udp_port_bound(port);
            for (const std::string &a : sink.addresses)
                if (!udp_addr_bound(a, port))
                    return false;
            return true;
        };
        // An early exit ends the wait at once; the second check then tells that from a bound port,
        // and a failed start moves on to the next attempt.
        if (wait_until([&] { return bound() || !sink.proc.running(); }, 10000) &&
            sink.proc.running())
            return true;
        sink.proc.stop();
    }
    std::cerr << "snmptrapd did not start: " << read_file(dir + "/snmptrapd.out") << "\n";
    return false;
}

bool start_snmpd(Snmpd &agent, const std::string &dir, const SnmpdOptions &opt)
{
    agent.dir = dir;
    mkdirs(dir);
    agent.agentx = opt.agentx_addr.empty() ? dir + "/agentx" : opt.agentx_addr;
    std::string conf = dir + "/snmpd.conf";
    for (int attempt = 0; attempt < 5; attempt++) {
        agent.port = free_udp_port();
        std::ostringstream c;
        c << "agentaddress udp:127.0.0.1:" << agent.port << "\n"
          << "rocommunity public 127.0.0.1\n"
          << "rwcommunity private 127.0.0.1\n"
          << "master agentx\n"
          << "agentXSocket " << agent.agentx << "\n"
          << "agentXPerms 0600 0700\n"
          << "sysName vesk-test\n"
          << "sysLocation test\nsysContact test\n"
          << "dontLogTCPWrappersConnects yes\n";
        if (opt.trap_port)
            c << "trap2sink 127.0.0.1:" << opt.trap_port << " public\n";
        for (auto &l : opt.extra_conf)
            c << l << "\n";
        write_file(conf, c.str());
        std::vector<std::string> argv = {"snmpd", "-f", "-C", "-c", conf, "-Lf", agent.log(),
                                         "-p", dir + "/snmpd.pid"};
        if (!opt.init_modules.empty()) {
            argv.push_back("-I");
            argv.push_back(opt.init_modules);
        }
        if (!opt.debug_tokens.empty())
            argv.push_back("-D" + opt.debug_tokens);
        agent.proc = Proc::spawn(argv, snmp_env(dir), dir + "/snmpd.out");
        int port = agent.port;
        // Ready means the UDP port is bound and, when the AgentX address is a path, its socket
        // file exists. For another kind of address the port alone decides.
        bool up = wait_until([&] {
            return (udp_port_bound(port) && (agent.agentx.find('/') != 0 || file_exists(agent.agentx))) ||
                   !agent.proc.running();
        }, 15000);
        if (up && agent.proc.running())
            return true;
        agent.proc.stop();
    }
    std::cerr << "snmpd did not start: " << read_file(agent.log()) << read_file(dir + "/snmpd.out")
              << "\n";
    return false;
}

int snmp_client(const std::string &tool, const std::string &peer, const std::vector<std::string> &args,
                std::string *out, const std::string &community, const std::string &version)
{
    std::vector<std::string> argv = {tool, "-v" + version, "-c", community, "-On", "-t", "2", "-r", "1",
                                     peer};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string err;
    TempDir d("cli");
    int rc = run(argv, out, &err, 60000, snmp_env(d.path()));
    // The error text follows the output, so a caller sees a client's complaint in the same string.
    if (out && !err.empty())
        *out += err;
    return rc;
}

} // namespace vtest
