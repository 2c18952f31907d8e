// The syslog layer of the seams (vesk_util.h).
#include "vesk_util.h"
#include "vesk_util_internal.h"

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

// ---- Logging ---------------------------------------------------------------

namespace {

// Guards the two idents, the simulated log's socket and pid, and the openlog to closelog sequence.
// It is not recursive, so code called while it is held must not log.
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
// The forking thread took the mutex in the prepare hook and is the only thread in the child, so it
// can release it here. Clearing log_pid makes the child's next record read its own pid.
void log_fork_child()
{
    log_mutex.unlock();
    log_pid = 0;
}
// The constant exists for its initialiser, which registers the hooks during static initialisation.
const int log_fork_hooks = pthread_atfork(log_fork_prepare, log_fork_parent, log_fork_child);

// Call with log_mutex held. FRESH drops a connection even when the path is unchanged; after a
// failed connect the descriptor stays -1, so the next record tries again.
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
    // Records carry the real time, not the scaled clock.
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
        // The number in angle brackets joins facility and priority: LOG_USER (8) with LOG_INFO (6)
        // gives <14>.
        n = snprintf(rec, sizeof rec, "<%d>%s %s[%d]: %s", (facility & LOG_FACMASK) | (priority & LOG_PRIMASK),
                     stamp, ident, (int)log_pid, msg);
    } else
        n = snprintf(rec, sizeof rec, "<%d>%s %s: %s", (facility & LOG_FACMASK) | (priority & LOG_PRIMASK),
                     stamp, ident, msg);
    if (n <= 0)
        return;
    // snprintf returns the length the full text would have had, so a cut record is sent as the
    // 1023 bytes that are in the buffer.
    size_t len = (size_t)n < sizeof rec ? (size_t)n : sizeof rec - 1;
    const std::string path = vesk_path("/dev/log");
    // The second attempt reconnects, which covers a log socket that was replaced since the last
    // record. If that fails too, the record is dropped silently.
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
    // A non-empty root selects the simulated log beneath it; otherwise the record goes to the
    // system's syslog.
    if (vesk_root()[0]) {
        send_sim_record(ident, option, facility, priority, text);
        return;
    }
    std::lock_guard<std::mutex> lock(log_mutex);
    // openlog may keep the ident pointer rather than a copy, so the log is closed before the
    // caller's string can go away. The lock keeps other threads from switching the ident in
    // between.
    openlog(ident, option, facility);
    // The text is passed as an argument, so percent signs in it are not taken as formats.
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
        // IDENT refers to a shared string that a setter may replace, so it is copied under the
        // lock. The lock is released before vesk_log_record, which takes it again and would
        // otherwise deadlock.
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
