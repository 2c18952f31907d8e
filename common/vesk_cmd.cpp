// The shell and command runner of the seams (vesk_util.h).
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

// ---- Shell and commands ----------------------------------------------------

namespace {

// Milliseconds of the monotonic clock, without the time scale. The deadline in spawn_and_wait is
// already shortened by vesk_scaled_timeout_ms, so measuring against a scaled clock would apply the
// scale twice.
uint64_t real_now_ms()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000u + (uint64_t)ts.tv_nsec / 1000000u;
}

// The comparison comes first because the operands are unsigned: a deadline already passed would
// wrap to a huge remainder instead of giving 0.
int ms_left(uint64_t deadline)
{
    uint64_t now = real_now_ms();
    return now >= deadline ? 0 : (int)(deadline - now);
}

// Kills the command's process group once its time is up, logs it and reaps
// the child. Returns -1.
int cut_off(pid_t pid, const std::vector<std::string> &argv)
{
    // A negative pid signals the whole process group. The child leads its own group, so programs
    // started by the shell die with it.
    kill(-pid, SIGKILL);
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    std::string cmd;
    for (const auto &a : argv)
        cmd += (cmd.empty() ? "" : " ") + a;
    vesk_syslog("vesk: command \"%s\" did not finish within %d seconds; stopped.", cmd.c_str(),
                VESK_CMD_TIME_LIMIT_S);
    // Set after the logging, which may change errno; callers can tell a timeout from other
    // failures by ETIME.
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
    // The pointers refer to the strings in argv, which must stay unchanged until the spawn has
    // returned.
    std::vector<char *> av;
    for (auto &a : argv)
        av.push_back(const_cast<char *>(a.c_str()));
    av.push_back(nullptr);

    int pipefd[2] = {-1, -1};
    // Close-on-exec keeps both ends out of other programs started meanwhile; the copy made on
    // descriptor 1 by dup2 does not carry the flag, so the command keeps its output.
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
    // Group 0 means a new group whose number is the child's pid, which is what cut_off relies on.
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid;
    int rc = use_path ? posix_spawnp(&pid, path, &fa, &attr, av.data(), environ)
                      : posix_spawn(&pid, path, &fa, &attr, av.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&fa);
    // While the parent held this write end, the read loop would never see end of file and would
    // run until the deadline.
    if (out)
        close(pipefd[1]);
    // posix_spawn returns its error number instead of setting errno, so it is passed on by hand.
    if (rc != 0) {
        if (out)
            close(pipefd[0]);
        errno = rc;
        return -1;
    }
    const uint64_t deadline = real_now_ms() + (uint64_t)vesk_scaled_timeout_ms(VESK_CMD_TIME_LIMIT_S * 1000LL);
    // Collection ends when the last holder of the write end closes it, not when the command exits.
    // A background child that keeps standard output open therefore holds the loop until the
    // deadline.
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
            // End of file and a read error both end the collection; the exit status is still
            // waited for below.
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
        // The last step is cut to the time left, so the wait does not overrun the deadline by a
        // full step.
        struct timespec step = {0, (left < step_ms ? left : step_ms) * 1000000L};
        nanosleep(&step, nullptr);
    }
}

} // namespace

// Returns the raw wait status, not the exit code: a command that exits with 1 gives 256, so use
// WIFEXITED and WEXITSTATUS. -1 means it was not started, was cut off or could not be waited for.
int vesk_systemCmd(const char *cmd)
{
    if (!cmd)
        return -1;
    return spawn_and_wait("/bin/sh", false, {"sh", "-c", cmd}, nullptr);
}

// A name without a slash is searched in PATH, one with a slash is run as given. Output is appended
// to *out without clearing it, and what arrived before a timeout stays there.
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
    // O_NOFOLLOW makes the open fail when the last path component is a symbolic link; links in the
    // directories above are still followed.
    return open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0644);
}

// The file is opened before the command starts, so without append its old contents are gone even
// if the command then fails.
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

// The path is placed under the root first and run directly, with itself as the only argument and
// no PATH search.
int vesk_run_machine_command(const char *abs_path)
{
    if (!abs_path || abs_path[0] != '/')
        return -1;
    std::string path = vesk_path(abs_path);
    return spawn_and_wait(path.c_str(), false, {path}, nullptr);
}
