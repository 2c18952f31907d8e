// Shared utilities of every program: the root prefix, the hypervisor identity,
// the syslog layer, the shell runner, the clock and small text helpers.
//
// Each seam defaults to the real platform; the environment variables below
// switch it to the simulated server:
//   VESK_ROOT        absolute directory prepended to every fixed absolute path;
//                    also sends syslog records to $VESK_ROOT/dev/log
//   VESK_UNAME_SYSNAME, VESK_UNAME_RELEASE, VESK_UNAME_VERSION
//                    override the fields of uname(2)
//   VESK_TIME_SCALE  N > 1 makes intervals and sleeps run N times faster
#ifndef VESK_UTIL_H
#define VESK_UTIL_H

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>
#include <sys/utsname.h>

// ---- Root prefix -----------------------------------------------------------

// The simulation root ("" on the real platform). Read once (see
// vesk_reset_settings_for_tests).
const char *vesk_root(void);
// ABS with the root prepended. ABS must be absolute.
std::string vesk_path(const char *abs);
// The same into a caller buffer; cut and terminated. Returns BUF.
const char *vesk_path_buf(const char *abs, char *buf, size_t len);
// TEXT as one single-quoted shell word.
std::string vesk_shell_quote(const std::string &text);

// ---- Hypervisor identity ---------------------------------------------------

// uname(2) with sysname, release and version overridable (see above).
int vesk_uname(struct utsname *u);

// ---- Logging ---------------------------------------------------------------

// Writes MSG as one syslog record (plain text, never a format). With VESK_ROOT
// set the record is a datagram to $VESK_ROOT/dev/log; otherwise openlog,
// syslog("%s"), closelog. MSG is cut at 511 bytes.
void vesk_log_record(const char *ident, int option, int facility, int priority,
                     const char *msg);
// Identity used by vesk_syslog ("veskhelper" by default; "veskd" in veskd).
void vesk_set_syslog_ident(const char *ident);
const char *vesk_syslog_ident(void);
void vesk_syslog(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void vesk_vsyslog(const char *fmt, va_list ap) __attribute__((format(printf, 1, 0)));
// vesk_syslog at another priority (same identity, LOG_PID, LOG_USER).
void vesk_syslog_pri(int priority, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// The recorder's writer (identity "vesk-hlx", or as set).
void vesk_set_hlx_ident(const char *ident);
void hlx_syslog(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// ---- Shell and commands ----------------------------------------------------

// Every host command below runs in a process group of its own and gets at most
// this many seconds (scaled by VESK_TIME_SCALE) to write its output and exit;
// then the group is killed, a line is logged and the call fails (-1, errno
// ETIME). Generous: the slowest listing of a large server takes seconds, but
// a command that hangs must not stall start-up or the collector for ever.
#define VESK_CMD_TIME_LIMIT_S 120

// Runs CMD through the shell; returns its status (-1 when no shell started).
int vesk_systemCmd(const char *cmd);
// Runs ARGV (argv[0] looked up in PATH unless it has a '/') without a shell.
// Collects stdout into *OUT when OUT is not null (stdin is /dev/null).
// Returns the wait status, or -1 when the program could not be started.
int vesk_run_argv(const std::vector<std::string> &argv, std::string *out);
// Runs the shell command line CMD (no paths of the root in it) with its
// standard output written to ABS_PATH under the root (created with
// O_NOFOLLOW; truncated, or appended when APPEND) and standard error
// discarded: the form of "CMD > file 2>/dev/null". Returns the shell's wait
// status, or -1 when the file could not be opened or no shell started.
int vesk_cmd_to_file(const char *cmd, const char *abs_path, bool append);
// The same for an argument vector run without a shell.
int vesk_argv_to_file(const std::vector<std::string> &argv, const char *abs_path, bool append);
// A command that acts on the machine (reboot, poweroff): run only by absolute
// path under the root, never through PATH. Returns the wait status or -1.
int vesk_run_machine_command(const char *abs_path);

// Installs HANDLER for SIGTERM and SIGINT without SA_RESTART, so that a
// blocking wait returns when one arrives. From then on the sleeps below end
// as soon as one of these signals has arrived, and return at once after it.
void vesk_install_stop_handlers(void (*handler)(int));
// True once a stop signal arrived (after vesk_install_stop_handlers).
bool vesk_stop_requested(void);
// A descriptor that becomes readable when a stop signal arrives after this
// first call (-1 when no pipe could be made): a main loop waits on it beside
// its sockets. Made on first use, so that processes forked earlier do not
// hold it.
int vesk_stop_fd(void);

// ---- Clock -----------------------------------------------------------------

// Time scale factor (>= 1).
double vesk_time_scale(void);
// Wall-clock seconds that run VESK_TIME_SCALE times faster from process start.
time_t vesk_time(time_t *t);
// Monotonic milliseconds, scaled the same way.
uint64_t vesk_mono_ms(void);
// Sleeps, shortened by the scale, and ended by a stop signal (see
// vesk_install_stop_handlers).
void vesk_sleep(unsigned int seconds);
void vesk_usleep(unsigned long usec);
// Real (unscaled) milliseconds of a duration, for poll timeouts.
int vesk_scaled_timeout_ms(long long ms);

// ---- Test seam -------------------------------------------------------------

// For tests only: forgets the settings read once per process (VESK_ROOT and
// VESK_TIME_SCALE) and a stop signal that arrived, so that the next use reads
// the environment again and the scaled clock starts anew. Not for concurrent
// use with the functions above.
void vesk_reset_settings_for_tests(void);

// ---- Text and time helpers -------------------------------------------------

// "%F %T:<microseconds>" in a static 128-byte buffer.
const char *_getTime(void);
// Seconds since boot (sysinfo), 0 on failure.
long _get_kern_uptime(void);
// Ends BUF at the first non-alphanumeric byte within its first LENGTH bytes.
void getStr(char *buf, int length);
// Cuts trailing bytes outside 0x21..0x7D, keeping the first byte.
void cleanStr(char *text);
enum vesk_line_kind {
    VESK_LINE_END,     // nothing more to read (BUF empty)
    VESK_LINE_FULL,    // a line ended by its line feed (cut at the buffer when longer)
    VESK_LINE_PARTIAL, // the file ended in the middle of a line
};
// Reads one line of at most LEN-1 bytes into BUF (the line feed kept when it
// fits); the rest of a longer line is skipped so that every call starts on a
// new line.
vesk_line_kind vesk_read_line(FILE *fp, char *buf, size_t len);
// Copies SRC into DST of size DSTLEN, cut to DSTLEN-1 and terminated.
void vesk_strlcpy(char *dst, const char *src, size_t dstlen);

// ---- Files -----------------------------------------------------------------

// Writes DATA to PATH completely: a temporary file beside it (O_NOFOLLOW,
// O_EXCL) renamed over PATH. Returns 0 or -1.
int vesk_write_file_atomic(const char *path, const void *data, size_t len, int mode);
// Opens PATH for writing with O_NOFOLLOW (create, truncate). Returns fd or -1.
int vesk_open_nofollow(const char *path, int flags, int mode);
// True when PATH itself (links not followed) is a regular file owned by root.
bool vesk_root_owned_file(const char *path);
// Reads the whole file (at most MAXLEN bytes). Returns 0 or -1.
int vesk_read_file(const char *path, std::string *out, size_t maxlen = 16u << 20);

#endif
