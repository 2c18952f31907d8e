// Unix socket addresses for paths of any length. A path that does not fit in
// sun_path is reached as "/proc/self/fd/<dirfd>/<name>" through a descriptor
// of its directory, held open only across the bind or connect.
//
// A library of its own (vesk_sockpath) with no other dependency, so that the
// simulator and the test peers use the same code as the product.
#ifndef VESK_SOCKPATH_H
#define VESK_SOCKPATH_H

#include <sys/socket.h>
#include <sys/un.h>

// Fills *SA and *LEN for PATH. *DIRFD is -1 for a path that fits; otherwise
// it holds the directory descriptor the address names, which the caller
// closes after bind or connect. Returns 0, or -1 with errno (EINVAL for an
// empty path, ENAMETOOLONG when even the short form does not fit, or the
// error of opening the directory).
int vesk_sockaddr_un(const char *path, struct sockaddr_un *sa, socklen_t *len, int *dirfd);

// bind(2) / connect(2) of FD to PATH (connect is repeated on EINTR). Return 0
// or -1 with errno; no descriptor is left open on either outcome.
int vesk_sock_bind(int fd, const char *path);
int vesk_sock_connect(int fd, const char *path);

// A new AF_UNIX socket of TYPE (close-on-exec; further SOCK_* flags may be
// or-ed into TYPE) connected to PATH. The descriptor, or -1 with errno.
int vesk_unix_connect(const char *path, int type);

#endif
