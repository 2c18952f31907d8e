// The device seam without the simulator (real system calls) and with a
// simulator library that cannot be loaded. The seam reads its environment
// once per process, so each case runs in a child of its own.
#include "drive_passthru.h"
#include "vesk_devio.h"
#include "vtest.h"

#include <cerrno>
#include <cstdlib>
#include <functional>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs BODY in a child with ENV set; returns its exit code (0 = all checks held).
int in_child(const std::vector<std::pair<const char *, std::string>> &env, const std::function<int()> &body)
{
    pid_t pid = fork();
    if (pid == 0) {
        unsetenv("VESK_DEVSIM");
        for (auto &e : env)
            setenv(e.first, e.second.c_str(), 1);
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

} // namespace

TEST(Devio, RealSystemCallsUnderTheRoot)
{
    vtest::TempDir root("dv");
    vtest::mkdirs(root / "vmfs/devices/disks");
    vtest::write_file(root / "vmfs/devices/disks/plainfile", "not a disk");
    int rc = in_child({{"VESK_ROOT", root.path()}}, [] {
        if (vesk_devsim_enabled())
            return 1;
        int fd = vesk_dev_open("/vmfs/devices/disks/plainfile", O_RDONLY | O_NONBLOCK);
        if (fd < 0 || fd >= VESK_DEVSIM_FD_BASE)
            return 2;
        // A regular file is no SCSI device: the kernel refuses SG_IO.
        sg_io_hdr_t io = {};
        io.interface_id = 'S';
        if (vesk_dev_ioctl(fd, SG_IO, &io) != -1 || errno != ENOTTY)
            return 3;
        int avail = -1;
        if (vesk_dev_ioctl(fd, FIONREAD, &avail) != 0 || avail != 10)
            return 4;
        if (vesk_dev_close(fd) != 0)
            return 5;
        if (vesk_dev_open("/vmfs/devices/disks/absent", O_RDONLY) != -1 || errno != ENOENT)
            return 6;
        char sn[16];
        if (get_unit_sn("/vmfs/devices/disks/plainfile", sn, sizeof sn) != 1 || sn[0])
            return 7;
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

TEST(Devio, UnloadableSimulatorNeverFallsThroughToRealDevices)
{
    vtest::TempDir root("dv");
    vtest::mkdirs(root / "vmfs/devices/disks");
    vtest::mkdirs(root / "dev");
    vtest::write_file(root / "vmfs/devices/disks/plainfile", "x");
    for (const std::string &lib : {root / "missing.so", std::string("libc.so.6")}) {
        int rc = in_child({{"VESK_ROOT", root.path()}, {"VESK_DEVSIM", lib}}, [] {
            if (!vesk_devsim_enabled())
                return 1;
            if (vesk_dev_open("/vmfs/devices/disks/plainfile", O_RDONLY) != -1 || errno != ENXIO)
                return 2;
            return 0;
        });
        EXPECT_EQ(rc, 0) << lib;
    }
}
