// The data file of a simulated disk (format in DISKS.md) as the disk device
// reads it. Internal to disk.cpp and disk_data.cpp.
#ifndef DEVSIM_DISK_DATA_H
#define DEVSIM_DISK_DATA_H

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace devsim {
namespace diskfile {

typedef std::vector<uint8_t> Bytes;

struct Fault {
    enum Mode { IOCTL, CHECK, SHORT } mode;
    std::string sel;
    int err = EIO;
    uint8_t key = 0, asc = 0, ascq = 0;
    size_t bytes = 0;
};

struct Patch {
    std::string sel;
    size_t offset;
    Bytes bytes;
};

struct DiskData {
    bool sata = true;
    std::string vendor, model, serial, firmware;
    uint64_t sectors = 0;
    int rotation = 7200;
    int temperature = -1; // -1: no reading
    int max_temperature = -1;
    long long power_on_minutes = 0;
    int wear = -1; // -1: no solid state page
    bool smart_exceeded = false;
    std::vector<int> history;
    int open_errno = 0;
    std::vector<Fault> faults;
    std::vector<Patch> patches;
};

// Reads FILE into D; false with *ERR set (and a log line) when it cannot be
// read or a line is bad.
bool load_disk(const std::string &file, DiskData *d, int *err);

} // namespace diskfile
} // namespace devsim

#endif
