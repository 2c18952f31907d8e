// The root prefix, hypervisor identity, text helpers and files of the seams (vesk_util.h).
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

// Gives the program its view of the platform: fixed paths placed under a root, uname fields open
// to override, and small helpers for text, time and files. The root is taken from the environment
// on first use and cached under a mutex; the path builders go through vesk_root and so share that
// value. vesk_reset_settings_for_tests drops the cache, and the next call reads the environment
// again. The file helpers use paths as given, so a caller adds the root beforehand.
extern char **environ;

// ---- Root prefix -----------------------------------------------------------

namespace {

// The root as read from the environment; re-read after a test reset.
std::mutex root_mutex;
// Kept apart from root_text because an empty root is a valid result that must not be looked up
// again. Both are guarded by root_mutex.
bool root_read = false;
std::string root_text;

} // namespace

// The pointer leads into root_text and holds until the next reset. A value that does not begin
// with '/' counts as no root; "/tmp/sim/" becomes "/tmp/sim" and "/" becomes empty.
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
        // Nothing can be escaped inside single quotes, so a quote closes the word, adds an escaped
        // quote and opens it again: it's gives 'it'\''s'.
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
        // A variable set to an empty string also counts and empties the field.
        if (v)
            vesk_strlcpy(o.field, v, o.len);
    }
    return 0;
}

void vesk_reset_settings_for_tests(void)
{
    {
        std::lock_guard<std::mutex> lock(root_mutex);
        root_read = false;
        root_text.clear();
    }
    vesk_clock_reset_for_tests();
    vesk_stop_reset_for_tests();
}

// ---- Text and time helpers -------------------------------------------------

const char *_getTime(void)
{
    // Shared by all callers: each call overwrites the text of the one before.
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

// When all LENGTH bytes are alphanumeric nothing is written, so a terminator must already follow
// them. "AB12-3" becomes "AB12".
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
    // Searches backwards, so bytes in the middle stay whatever they are: for "a b \n" the scan
    // stops at the b, keep becomes 3 and "a b" is left.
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
    // A leftover of the same name would make O_EXCL fail.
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
    // close comes first because it can still report a failed write; only then does rename replace
    // PATH in one step, within the same directory, so readers find the old file or the new one.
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
        // Takes only what still fits: with maxlen 10000, a second full read adds 1808 bytes. A
        // longer file is cut and still returns 0.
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
    // With len 4, the line "abcdef" leaves "abc" in BUF and "def" is discarded here.
    while ((c = fgetc(fp)) != EOF && c != '\n') {
    }
    return c == '\n' ? VESK_LINE_FULL : VESK_LINE_PARTIAL;
}
