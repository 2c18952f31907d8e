// Stop signals and the scaled clock of the seams (vesk_util.h).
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

void vesk_stop_reset_for_tests(void)
{
    stop_requested = 0;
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

void vesk_clock_reset_for_tests(void)
{
    clock_stale = true;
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
