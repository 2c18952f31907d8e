/*
 * Binds and connects Unix sockets whose paths may be too long for sun_path. A long path is
 * replaced by a short one that goes through an open descriptor of its directory. That descriptor
 * must stay open until the bind or connect has run, so with_address closes it only afterwards.
 */
#include "vesk_sockpath.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

// close may change errno, and callers need the value left by the failed bind or connect.
void close_keep_errno(int fd)
{
    int e = errno;
    close(fd);
    errno = e;
}

// Runs OP (bind or connect) on FD with the address of PATH.
template <typename Op>
int with_address(int fd, const char *path, Op op)
{
    struct sockaddr_un sa;
    socklen_t len = 0;
    int dirfd = -1;
    if (vesk_sockaddr_un(path, &sa, &len, &dirfd) != 0)
        return -1;
    int rc = op(fd, reinterpret_cast<const struct sockaddr *>(&sa), len);
    if (dirfd >= 0)
        close_keep_errno(dirfd);
    return rc;
}

} // namespace

// On success a *dirfd of 0 or more belongs to the caller, who closes it after using the address;
// -1 means the path fitted directly.
int vesk_sockaddr_un(const char *path, struct sockaddr_un *sa, socklen_t *len, int *dirfd)
{
    *dirfd = -1;
    memset(sa, 0, sizeof *sa);
    sa->sun_family = AF_UNIX;
    if (!path || !path[0]) {
        errno = EINVAL;
        return -1;
    }
    size_t n = strlen(path);
    if (n < sizeof sa->sun_path) {
        memcpy(sa->sun_path, path, n + 1);
    } else {
        const char *slash = strrchr(path, '/');
        if (!slash || !slash[1]) {
            errno = ENAMETOOLONG;
            return -1;
        }
        // For a socket named log in a long directory opened as descriptor 7, the address becomes
        // /proc/self/fd/7/log. A slash at the start is handled apart, since the text before it is
        // empty.
        std::string dir = slash == path ? "/" : std::string(path, (size_t)(slash - path));
        int fd = open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return -1;
        int w = snprintf(sa->sun_path, sizeof sa->sun_path, "/proc/self/fd/%d/%s", fd, slash + 1);
        // A file name that is too long by itself cannot be shortened this way.
        if (w < 0 || (size_t)w >= sizeof sa->sun_path) {
            close(fd);
            memset(sa->sun_path, 0, sizeof sa->sun_path);
            errno = ENAMETOOLONG;
            return -1;
        }
        *dirfd = fd;
    }
    *len = (socklen_t)(offsetof(struct sockaddr_un, sun_path) + strlen(sa->sun_path) + 1);
    return 0;
}

int vesk_sock_bind(int fd, const char *path)
{
    return with_address(fd, path, [](int s, const struct sockaddr *a, socklen_t l) { return bind(s, a, l); });
}

int vesk_sock_connect(int fd, const char *path)
{
    return with_address(fd, path, [](int s, const struct sockaddr *a, socklen_t l) {
        int rc;
        do {
            rc = connect(s, a, l);
        } while (rc < 0 && errno == EINTR);
        return rc;
    });
}

// The caller owns the returned descriptor; on failure it is closed here and errno still tells why
// the connect failed.
int vesk_unix_connect(const char *path, int type)
{
    int fd = socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (vesk_sock_connect(fd, path) != 0) {
        close_keep_errno(fd);
        return -1;
    }
    return fd;
}
