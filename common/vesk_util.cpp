#include "vesk_util.h"

#include "vesk_sockpath.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <csetjmp>
#include <csignal>
#include <mutex>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

extern char **environ;

// ---- Root prefix -----------------------------------------------------------

namespace {

// The root as read from the environment; re-read after a test reset.
std::mutex root_mutex;
bool root_read = false;
std::string root_text;

} // namespace

const char *vesk_root(void)
{
    std::lock_guard<std::mutex> lock(root_mutex);
    if (!root_read) {
        root_read = true;
        const char *r = getenv("VESK_ROOT");
        root_text = r && r[0] == '/' ? r : "";
        // Drop trailing slashes so that root + "/abs" has one separator.
        while (!root_text.empty() && root_text.back() == '/')
            root_text.pop_back();
    }
    return root_text.c_str();
}

std::string vesk_path(const char *abs)
{
    std::string p(vesk_root());
    if (abs)
        p += abs;
    return p;
}

const char *vesk_path_buf(const char *abs, char *buf, size_t len)
{
    if (!buf || len == 0)
        return buf;
    snprintf(buf, len, "%s%s", vesk_root(), abs ? abs : "");
    return buf;
}

std::string vesk_shell_quote(const std::string &text)
{
    std::string q("'");
    for (char c : text) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    q += '\'';
    return q;
}

// ---- Hypervisor identity ---------------------------------------------------

int vesk_uname(struct utsname *u)
{
    if (uname(u) != 0)
        return -1;
    struct {
        const char *var;
        char *field;
        size_t len;
    } over[] = {
        {"VESK_UNAME_SYSNAME", u->sysname, sizeof u->sysname},
        {"VESK_UNAME_RELEASE", u->release, sizeof u->release},
        {"VESK_UNAME_VERSION", u->version, sizeof u->version},
    };
    for (auto &o : over) {
        const char *v = getenv(o.var);
        if (v)
            vesk_strlcpy(o.field, v, o.len);
    }
    return 0;
}

// ---- Logging ---------------------------------------------------------------

namespace {

std::mutex log_mutex;
std::string syslog_ident = "veskhelper";
std::string hlx_ident = "vesk-hlx";

// One datagram socket connected to the simulated log, kept across records
// (under log_mutex); connected again when the root moved or a send failed.
int sim_log_fd = -1;
std::string sim_log_path;
// The pid of the records, read once per process.
pid_t log_pid = 0;

// A fork while another thread writes a record must not leave the child's
// copy of log_mutex held: the fork waits for the record.
void log_fork_prepare() { log_mutex.lock(); }
void log_fork_parent() { log_mutex.unlock(); }
void log_fork_child()
{
    log_mutex.unlock();
    log_pid = 0;
}
const int log_fork_hooks = pthread_atfork(log_fork_prepare, log_fork_parent, log_fork_child);

int sim_log_socket(const std::string &path, bool fresh)
{
    if (sim_log_fd >= 0 && (fresh || path != sim_log_path)) {
        close(sim_log_fd);
        sim_log_fd = -1;
    }
    if (sim_log_fd < 0) {
        // Long roots are reached through the socket's directory.
        sim_log_fd = vesk_unix_connect(path.c_str(), SOCK_DGRAM);
        sim_log_path = path;
    }
    return sim_log_fd;
}

void send_sim_record(const char *ident, int option, int facility, int priority,
                     const char *msg)
{
    char stamp[32];
    time_t now = time(nullptr);
    struct tm tmv;
    localtime_r(&now, &tmv);
    strftime(stamp, sizeof stamp, "%b %e %T", &tmv);
    char rec[1024];
    int n;
    std::lock_guard<std::mutex> lock(log_mutex);
    if (option & LOG_PID) {
        if (log_pid == 0)
            log_pid = getpid();
        n = snprintf(rec, sizeof rec, "<%d>%s %s[%d]: %s", (facility & LOG_FACMASK) | (priority & LOG_PRIMASK),
                     stamp, ident, (int)log_pid, msg);
    } else
        n = snprintf(rec, sizeof rec, "<%d>%s %s: %s", (facility & LOG_FACMASK) | (priority & LOG_PRIMASK),
                     stamp, ident, msg);
    if (n <= 0)
        return;
    size_t len = (size_t)n < sizeof rec ? (size_t)n : sizeof rec - 1;
    const std::string path = vesk_path("/dev/log");
    for (int attempt = 0; attempt < 2; attempt++) {
        int fd = sim_log_socket(path, attempt > 0);
        if (fd < 0)
            return;
        ssize_t sent;
        do {
            sent = send(fd, rec, len, MSG_NOSIGNAL);
        } while (sent < 0 && errno == EINTR);
        if (sent >= 0)
            return;
    }
}

} // namespace

void vesk_log_record(const char *ident, int option, int facility, int priority,
                     const char *msg)
{
    char text[512];
    vesk_strlcpy(text, msg ? msg : "", sizeof text);
    if (vesk_root()[0]) {
        send_sim_record(ident, option, facility, priority, text);
        return;
    }
    std::lock_guard<std::mutex> lock(log_mutex);
    openlog(ident, option, facility);
    syslog(priority, "%s", text);
    closelog();
}

void vesk_set_syslog_ident(const char *ident)
{
    std::lock_guard<std::mutex> lock(log_mutex);
    syslog_ident = ident ? ident : "veskhelper";
}

const char *vesk_syslog_ident(void)
{
    return syslog_ident.c_str();
}

void vesk_set_hlx_ident(const char *ident)
{
    std::lock_guard<std::mutex> lock(log_mutex);
    hlx_ident = ident ? ident : "vesk-hlx";
}

static void vlog_as(const std::string &ident, int priority, const char *fmt, va_list ap)
    __attribute__((format(printf, 3, 0)));
static void vlog_as(const std::string &ident, int priority, const char *fmt, va_list ap)
{
    char msg[512];
    vsnprintf(msg, sizeof msg, fmt, ap);
    std::string id;
    {
        std::lock_guard<std::mutex> lock(log_mutex);
        id = ident;
    }
    vesk_log_record(id.c_str(), LOG_PID, LOG_USER, priority, msg);
}

void vesk_vsyslog(const char *fmt, va_list ap)
{
    vlog_as(syslog_ident, LOG_INFO, fmt, ap);
}

void vesk_syslog(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vlog_as(syslog_ident, LOG_INFO, fmt, ap);
    va_end(ap);
}

void vesk_syslog_pri(int priority, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vlog_as(syslog_ident, priority, fmt, ap);
    va_end(ap);
}

void hlx_syslog(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vlog_as(hlx_ident, LOG_INFO, fmt, ap);
    va_end(ap);
}

// ---- Shell and commands ----------------------------------------------------

namespace {

uint64_t real_now_ms()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000u + (uint64_t)ts.tv_nsec / 1000000u;
}

int ms_left(uint64_t deadline)
{
    uint64_t now = real_now_ms();
    return now >= deadline ? 0 : (int)(deadline - now);
}

// Kills the command's process group once its time is up, logs it and reaps
// the child. Returns -1.
int cut_off(pid_t pid, const std::vector<std::string> &argv)
{
    kill(-pid, SIGKILL);
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    std::string cmd;
    for (const auto &a : argv)
        cmd += (cmd.empty() ? "" : " ") + a;
    vesk_syslog("vesk: command \"%s\" did not finish within %d seconds; stopped.", cmd.c_str(),
                VESK_CMD_TIME_LIMIT_S);
    errno = ETIME;
    return -1;
}

// Runs ARGV (PATH searched when USE_PATH) in a process group of its own,
// standard input /dev/null; standard output collected into *OUT or written to
// OUT_FD (standard error then discarded), else inherited. Waits at most
// VESK_CMD_TIME_LIMIT_S (scaled) for the output and the exit.
int spawn_and_wait(const char *path, bool use_path, const std::vector<std::string> &argv, std::string *out,
                   int out_fd = -1)
{
    if (argv.empty())
        return -1;
    std::vector<char *> av;
    for (auto &a : argv)
        av.push_back(const_cast<char *>(a.c_str()));
    av.push_back(nullptr);

    int pipefd[2] = {-1, -1};
    if (out && pipe2(pipefd, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    if (out_fd >= 0) {
        posix_spawn_file_actions_adddup2(&fa, out_fd, 1);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    }
    if (out)
        posix_spawn_file_actions_adddup2(&fa, pipefd[1], 1);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid;
    int rc = use_path ? posix_spawnp(&pid, path, &fa, &attr, av.data(), environ)
                      : posix_spawn(&pid, path, &fa, &attr, av.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&fa);
    if (out)
        close(pipefd[1]);
    if (rc != 0) {
        if (out)
            close(pipefd[0]);
        errno = rc;
        return -1;
    }
    const uint64_t deadline = real_now_ms() + (uint64_t)vesk_scaled_timeout_ms(VESK_CMD_TIME_LIMIT_S * 1000LL);
    if (out) {
        char buf[4096];
        for (;;) {
            struct pollfd p = {pipefd[0], POLLIN, 0};
            int left = ms_left(deadline);
            int r = left > 0 ? poll(&p, 1, left) : 0;
            if (r < 0 && errno == EINTR)
                continue;
            if (r == 0) {
                close(pipefd[0]);
                return cut_off(pid, argv);
            }
            ssize_t n = r < 0 ? -1 : read(pipefd[0], buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            out->append(buf, (size_t)n);
        }
        close(pipefd[0]);
    }
    // The exit is looked for in steps growing from 1 to 16 ms: most commands
    // are done by the first look.
    int status = 0;
    for (long step_ms = 1;; step_ms = step_ms < 16 ? step_ms * 2 : 16) {
        pid_t w = waitpid(pid, &status, WNOHANG);
        if (w == pid)
            return status;
        if (w < 0 && errno != EINTR)
            return -1;
        int left = ms_left(deadline);
        if (left == 0)
            return cut_off(pid, argv);
        struct timespec step = {0, (left < step_ms ? left : step_ms) * 1000000L};
        nanosleep(&step, nullptr);
    }
}

} // namespace

int vesk_systemCmd(const char *cmd)
{
    if (!cmd)
        return -1;
    return spawn_and_wait("/bin/sh", false, {"sh", "-c", cmd}, nullptr);
}

int vesk_run_argv(const std::vector<std::string> &argv, std::string *out)
{
    if (argv.empty())
        return -1;
    return spawn_and_wait(argv[0].c_str(), argv[0].find('/') == std::string::npos, argv, out);
}

static int open_output(const char *abs_path, bool append)
{
    if (!abs_path || abs_path[0] != '/')
        return -1;
    std::string path = vesk_path(abs_path);
    return open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0644);
}

int vesk_cmd_to_file(const char *cmd, const char *abs_path, bool append)
{
    if (!cmd)
        return -1;
    int fd = open_output(abs_path, append);
    if (fd < 0)
        return -1;
    int st = spawn_and_wait("/bin/sh", false, {"sh", "-c", cmd}, nullptr, fd);
    close(fd);
    return st;
}

int vesk_argv_to_file(const std::vector<std::string> &argv, const char *abs_path, bool append)
{
    if (argv.empty())
        return -1;
    int fd = open_output(abs_path, append);
    if (fd < 0)
        return -1;
    int st = spawn_and_wait(argv[0].c_str(), argv[0].find('/') == std::string::npos, argv, nullptr, fd);
    close(fd);
    return st;
}

int vesk_run_machine_command(const char *abs_path)
{
    if (!abs_path || abs_path[0] != '/')
        return -1;
    std::string path = vesk_path(abs_path);
    return spawn_and_wait(path.c_str(), false, {path}, nullptr);
}

namespace {

volatile sig_atomic_t stop_requested = 0;
void (*stop_handler)(int) = nullptr;

// A sleep under way in this thread: the stop signal leaves it through this
// jump, so a signal that lands just before the sleep begins cannot be missed.
thread_local sigjmp_buf sleep_jump;
thread_local volatile sig_atomic_t sleeping = 0;

// The read end wakes a main loop blocked in select() when a stop arrives
// just before it blocks.
int stop_pipe[2] = {-1, -1};

void on_stop(int sig)
{
    int saved = errno;
    stop_requested = 1;
    if (stop_handler)
        stop_handler(sig);
    if (stop_pipe[1] >= 0) {
        ssize_t w = write(stop_pipe[1], "s", 1);
        (void)w;
    }
    errno = saved;
    if (sleeping) {
        sleeping = 0;
        siglongjmp(sleep_jump, 1);
    }
}

} // namespace

void vesk_install_stop_handlers(void (*handler)(int))
{
    stop_handler = handler;
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_stop;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

bool vesk_stop_requested(void)
{
    return stop_requested != 0;
}

int vesk_stop_fd(void)
{
    if (stop_pipe[0] < 0) {
        int p[2];
        if (pipe2(p, O_CLOEXEC | O_NONBLOCK) != 0)
            return -1;
        stop_pipe[0] = p[0];
        stop_pipe[1] = p[1]; // from here on the handler writes to it
    }
    return stop_pipe[0];
}

// ---- Clock -----------------------------------------------------------------

namespace {

struct Clock {
    double scale = 1.0;
    struct timespec real_start {};
    struct timespec mono_start {};
    Clock()
    {
        const char *s = getenv("VESK_TIME_SCALE");
        if (s) {
            char *end = nullptr;
            double v = strtod(s, &end);
            if (end != s && v >= 1.0 && v <= 1e6)
                scale = v;
        }
        clock_gettime(CLOCK_REALTIME, &real_start);
        clock_gettime(CLOCK_MONOTONIC, &mono_start);
    }
};

// Set by the test reset: the clock is made again on its next use.
std::atomic<bool> clock_stale{false};

Clock &clk()
{
    static Clock c;
    if (clock_stale.exchange(false))
        c = Clock();
    return c;
}

double ts_diff(const struct timespec &a, const struct timespec &b)
{
    return (double)(a.tv_sec - b.tv_sec) + (double)(a.tv_nsec - b.tv_nsec) / 1e9;
}

} // namespace

void vesk_reset_settings_for_tests(void)
{
    {
        std::lock_guard<std::mutex> lock(root_mutex);
        root_read = false;
        root_text.clear();
    }
    clock_stale = true;
    stop_requested = 0;
}

double vesk_time_scale(void)
{
    return clk().scale;
}

time_t vesk_time(time_t *t)
{
    Clock &c = clk();
    time_t v;
    if (c.scale == 1.0) {
        v = time(nullptr);
    } else {
        struct timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        v = c.real_start.tv_sec + (time_t)(ts_diff(now, c.real_start) * c.scale);
    }
    if (t)
        *t = v;
    return v;
}

uint64_t vesk_mono_ms(void)
{
    Clock &c = clk();
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    double elapsed = ts_diff(now, c.mono_start) * c.scale;
    return (uint64_t)c.mono_start.tv_sec * 1000u + (uint64_t)(elapsed * 1000.0);
}

void vesk_usleep(unsigned long usec)
{
    long long us = (long long)((double)usec / clk().scale);
    struct timespec end;
    clock_gettime(CLOCK_MONOTONIC, &end);
    end.tv_sec += (time_t)(us / 1000000);
    end.tv_nsec += (long)(us % 1000000) * 1000L;
    if (end.tv_nsec >= 1000000000L) {
        end.tv_sec++;
        end.tv_nsec -= 1000000000L;
    }
    if (sigsetjmp(sleep_jump, 1))
        return; // a stop signal arrived
    sleeping = 1;
    while (!stop_requested && clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &end, nullptr) == EINTR) {
    }
    sleeping = 0;
}

void vesk_sleep(unsigned int seconds)
{
    vesk_usleep((unsigned long)seconds * 1000000ul);
}

int vesk_scaled_timeout_ms(long long ms)
{
    if (ms <= 0)
        return 0;
    double real = (double)ms / clk().scale;
    if (real > 2147483647.0)
        return 2147483647;
    int r = (int)real;
    return r > 0 ? r : 1;
}

// ---- Text and time helpers -------------------------------------------------

const char *_getTime(void)
{
    static char buf[128];
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    struct tm tmv;
    time_t secs = tv.tv_sec;
    localtime_r(&secs, &tmv);
    char date[64];
    strftime(date, sizeof date, "%F %T", &tmv);
    snprintf(buf, sizeof buf, "%s:%d", date, (int)tv.tv_usec);
    return buf;
}

long _get_kern_uptime(void)
{
    struct sysinfo si;
    if (sysinfo(&si) != 0)
        return 0;
    return si.uptime;
}

void getStr(char *buf, int length)
{
    if (!buf || length <= 0)
        return;
    for (int i = 0; i < length; i++) {
        if (!isalnum((unsigned char)buf[i])) {
            buf[i] = '\0';
            return;
        }
    }
}

void cleanStr(char *text)
{
    if (!text || !text[0])
        return;
    size_t len = strlen(text);
    size_t keep = 1; // the first byte is always kept
    for (size_t i = len; i-- > 1;) {
        unsigned char c = (unsigned char)text[i];
        if (c >= 0x21 && c <= 0x7D) {
            keep = i + 1;
            break;
        }
    }
    text[keep] = '\0';
}

void vesk_strlcpy(char *dst, const char *src, size_t dstlen)
{
    if (!dst || dstlen == 0)
        return;
    size_t n = src ? strnlen(src, dstlen - 1) : 0;
    if (n)
        memcpy(dst, src, n);
    dst[n] = '\0';
}

// ---- Files -----------------------------------------------------------------

int vesk_open_nofollow(const char *path, int flags, int mode)
{
    return open(path, flags | O_NOFOLLOW | O_CLOEXEC, mode);
}

bool vesk_root_owned_file(const char *path)
{
    struct stat st;
    return path && lstat(path, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == 0;
}

int vesk_write_file_atomic(const char *path, const void *data, size_t len, int mode)
{
    if (!path)
        return -1;
    std::string tmp = std::string(path) + ".tmp." + std::to_string((long)getpid());
    unlink(tmp.c_str());
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        return -1;
    const char *p = static_cast<const char *>(data);
    size_t left = len;
    while (left > 0) {
        ssize_t n = write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            close(fd);
            unlink(tmp.c_str());
            return -1;
        }
        p += n;
        left -= (size_t)n;
    }
    if (close(fd) != 0 || rename(tmp.c_str(), path) != 0) {
        unlink(tmp.c_str());
        return -1;
    }
    return 0;
}

int vesk_read_file(const char *path, std::string *out, size_t maxlen)
{
    if (!path || !out)
        return -1;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    out->clear();
    char buf[8192];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            close(fd);
            return -1;
        }
        if (n == 0)
            break;
        size_t take = (size_t)n;
        if (out->size() + take > maxlen)
            take = maxlen - out->size();
        out->append(buf, take);
        if (out->size() >= maxlen)
            break;
    }
    close(fd);
    return 0;
}

vesk_line_kind vesk_read_line(FILE *fp, char *buf, size_t len)
{
    if (!fp || !buf || len < 2) {
        if (buf && len)
            buf[0] = '\0';
        return VESK_LINE_END;
    }
    if (!fgets(buf, (int)len, fp)) {
        buf[0] = '\0';
        return VESK_LINE_END;
    }
    size_t n = strlen(buf);
    if (n > 0 && buf[n - 1] == '\n')
        return VESK_LINE_FULL;
    // Cut: skip the rest of the line up to its line feed.
    int c;
    while ((c = fgetc(fp)) != EOF && c != '\n') {
    }
    return c == '\n' ? VESK_LINE_FULL : VESK_LINE_PARTIAL;
}
