// Unix socket paths of any length: the short form, the directory-descriptor
// form, and every failure leaving no descriptor behind.
#include "vesk_sockpath.h"
#include "vtest.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <dirent.h>
#include <string>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Counts directory entries, so the result includes the two dot entries and the descriptor opendir
// itself holds. These extras are the same on every call, which makes only the difference between
// two calls meaningful.
int open_fds()
{
    int n = 0;
    DIR *d = opendir("/proc/self/fd");
    while (d && readdir(d))
        n++;
    if (d)
        closedir(d);
    return n;
}

// A directory whose path alone is longer than sun_path.
std::string long_dir(const vtest::TempDir &base)
{
    // 120 bytes exceed the 108 of sun_path on Linux, yet stay below the 255 allowed for a single
    // name.
    std::string dir = base / std::string(120, 'd');
    vtest::mkdirs(dir);
    return dir;
}

TEST(SockPath, ShortPathsAreUsedAsTheyStand)
{
    struct sockaddr_un sa;
    socklen_t len = 0;
    // A value other than -1 shows that the short form really writes it.
    int dirfd = 99;
    ASSERT_EQ(vesk_sockaddr_un("/run/x.sock", &sa, &len, &dirfd), 0);
    EXPECT_EQ(dirfd, -1);
    EXPECT_STREQ(sa.sun_path, "/run/x.sock");
    EXPECT_EQ(sa.sun_family, AF_UNIX);
    // The length counts the 11 characters of the path and the terminator.
    EXPECT_EQ(len, (socklen_t)(offsetof(struct sockaddr_un, sun_path) + 12));

    // 107 bytes still fit with their terminator.
    std::string edge = "/" + std::string(106, 'p');
    ASSERT_EQ(vesk_sockaddr_un(edge.c_str(), &sa, &len, &dirfd), 0);
    EXPECT_EQ(dirfd, -1);
    EXPECT_EQ(std::string(sa.sun_path), edge);
}

TEST(SockPath, LongPathsGoThroughTheirDirectory)
{
    vtest::TempDir base("sp");
    std::string path = long_dir(base) + "/log";
    // Guards the premise of the test. The null pointer is not followed, as sizeof does not
    // evaluate its operand.
    ASSERT_GE(path.size(), sizeof(((struct sockaddr_un *)nullptr)->sun_path));

    struct sockaddr_un sa;
    socklen_t len = 0;
    int dirfd = -1;
    ASSERT_EQ(vesk_sockaddr_un(path.c_str(), &sa, &len, &dirfd), 0);
    ASSERT_GE(dirfd, 0);
    EXPECT_EQ(std::string(sa.sun_path), "/proc/self/fd/" + std::to_string(dirfd) + "/log");
    // The address names this descriptor, so the caller may close it only once the address is no
    // longer needed.
    close(dirfd);

    // A datagram goes from a connected socket to one bound at the long path.
    int fds = open_fds();
    int rx = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(vesk_sock_bind(rx, path.c_str()), 0) << strerror(errno);
    EXPECT_TRUE(vtest::file_exists(path));
    int tx = vesk_unix_connect(path.c_str(), SOCK_DGRAM);
    ASSERT_GE(tx, 0) << strerror(errno);
    ASSERT_EQ(send(tx, "hello", 5, 0), 5);
    char buf[16] = "";
    ASSERT_EQ(recv(rx, buf, sizeof buf, 0), 5);
    // The sender passes no terminator; the zero-filled buffer supplies it.
    EXPECT_STREQ(buf, "hello");
    close(tx);
    close(rx);
    EXPECT_EQ(open_fds(), fds) << "the directory descriptors were closed";
}

TEST(SockPath, FailuresSetErrnoAndLeaveNoDescriptor)
{
    vtest::TempDir base("spf");
    std::string dir = long_dir(base);
    // The 100-byte name fails even in the short form: "/proc/self/fd/3/" takes 16 bytes, and 116
    // is more than the 107 that fit.
    const struct {
        const char *name;
        std::string path;
        int err;
    } cases[] = {
        {"empty path", "", EINVAL},
        {"missing directory", dir + "/missing/log", ENOENT},
        {"name too long even through the directory", dir + "/" + std::string(100, 'n'), ENAMETOOLONG},
        {"long path ending in a slash", dir + "/", ENAMETOOLONG},
        {"nothing bound at a long path", dir + "/nobody", ENOENT},
        {"nothing bound at a short path", base / "nobody", ENOENT},
    };
    for (const auto &c : cases) {
        int fds = open_fds();
        // Cleared so that an error left by the previous case cannot pass for this one.
        errno = 0;
        EXPECT_EQ(vesk_unix_connect(c.path.c_str(), SOCK_STREAM), -1) << c.name;
        // Read before open_fds runs, since its directory calls may change errno.
        EXPECT_EQ(errno, c.err) << c.name << ": " << strerror(errno);
        EXPECT_EQ(open_fds(), fds) << c.name;
    }

    // bind reports its own failure (the address is in use) the same way.
    std::string path = dir + "/busy";
    int a = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(vesk_sock_bind(a, path.c_str()), 0);
    int b = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // Taken with both sockets open, so only a descriptor left behind by the failing bind would
    // change the count.
    int fds = open_fds();
    errno = 0;
    EXPECT_EQ(vesk_sock_bind(b, path.c_str()), -1);
    EXPECT_EQ(errno, EADDRINUSE);
    EXPECT_EQ(open_fds(), fds);
    close(a);
    close(b);
}

} // namespace
