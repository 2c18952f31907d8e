/*
 * Builds a temporary tree of simulated disks and sends raw SCSI commands to them through the
 * device seam. The global environment calls root() before the first test, which creates the tree
 * and sets the two variables the seam depends on. A disk is a description file under sim/disks
 * plus an empty node of the same name. The path returned by an install goes to open_rw, and the
 * descriptor from there to sg().
 */
#include "disks.h"

#include "vesk_devio.h"
#include "vtest.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <scsi/sg.h>

namespace disks {

namespace {

std::unique_ptr<vtest::TempDir> dir;
std::atomic<int> counter{0};

// Sets the root and the simulator before anything reads them.
class Env : public ::testing::Environment {
public:
    void SetUp() override { root(); }
    void TearDown() override { dir.reset(); }
};
[[maybe_unused]] const auto *env = ::testing::AddGlobalTestEnvironment(new Env);

} // namespace

const std::string &root()
{
    // The static initialiser runs once, even with several threads calling, so later calls reuse
    // the same directory.
    static const std::string r = [] {
        dir.reset(new vtest::TempDir("pt"));
        setenv("VESK_ROOT", dir->path().c_str(), 1);
        setenv("VESK_DEVSIM", DEVSIM_LIB, 1);
        vtest::mkdirs(dir->path() + "/sim/disks");
        vtest::mkdirs(dir->path() + "/vmfs/devices/disks");
        vtest::mkdirs(dir->path() + "/dev");
        return dir->path();
    }();
    return r;
}

std::string install_text(const std::string &text)
{
    // The counter keeps growing, so two disks made from one fixture get different names, such as
    // DISK1 and DISK2.
    std::string name = "t10.SIM_____DISK" + std::to_string(++counter);
    vtest::write_file(root() + "/sim/disks/" + name + ".disk", text);
    vtest::write_file(root() + "/vmfs/devices/disks/" + name, "");
    return "/vmfs/devices/disks/" + name;
}

std::string install(const std::string &fixture, const std::string &extra)
{
    std::string text = vtest::read_file(vtest::source_dir() + "/tests/fixtures/disks/" + fixture + ".disk");
    EXPECT_FALSE(text.empty()) << fixture;
    return install_text(text + "\n" + extra + "\n");
}

int open_rw(const std::string &node)
{
    return vesk_dev_open(node.c_str(), O_RDWR | O_NONBLOCK);
}

int Sg::sense_key() const
{
    // Too few sense bytes give -1, which cannot be confused with sense key 0.
    if (sense.size() < 14)
        return -1;
    return sense[2] & 0x0F;
}

int Sg::asc() const
{
    return sense.size() < 14 ? -1 : sense[12];
}

Sg sg(int fd, const std::vector<uint8_t> &cdb, int dir, size_t len, const std::vector<uint8_t> &out)
{
    Sg r;
    std::vector<uint8_t> buf(len, 0);
    // Data longer than len is cut, and shorter data is followed by zeros.
    if (!out.empty())
        memcpy(buf.data(), out.data(), std::min(out.size(), len));
    unsigned char sense[32] = {};
    std::vector<uint8_t> c(cdb);
    sg_io_hdr_t io;
    memset(&io, 0, sizeof io);
    io.interface_id = 'S';
    io.cmd_len = (unsigned char)c.size();
    io.cmdp = c.data();
    io.dxfer_direction = dir;
    io.dxfer_len = (unsigned)len;
    io.dxferp = len ? buf.data() : nullptr;
    io.mx_sb_len = sizeof sense;
    io.sbp = sense;
    io.timeout = 1000;
    r.rc = vesk_dev_ioctl(fd, SG_IO, &io);
    r.err = r.rc < 0 ? errno : 0;
    if (r.rc < 0)
        return r;
    r.status = io.status;
    r.resid = io.resid;
    r.driver_status = io.driver_status;
    // resid counts the unused buffer bytes: len 96 with resid 76 leaves 20 bytes of data.
    if (dir == SG_DXFER_FROM_DEV)
        r.data.assign(buf.begin(), buf.begin() + (len - io.resid));
    r.sense.assign(sense, sense + io.sb_len_wr);
    return r;
}

} // namespace disks
