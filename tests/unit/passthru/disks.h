// Simulated disks for the pass-through tests: one root per test process with
// the device simulator loaded through VESK_DEVSIM; each test installs the
// disks it needs under names of its own.
#ifndef PASSTHRU_DISKS_H
#define PASSTHRU_DISKS_H

#include <cstdint>
#include <string>
#include <vector>

namespace disks {

// The process root (VESK_ROOT).
const std::string &root();
// Installs tests/fixtures/disks/FIXTURE.disk, with EXTRA lines appended, as a
// new disk; returns its hypervisor node path (/vmfs/devices/disks/<name>).
std::string install(const std::string &fixture, const std::string &extra = "");
// Installs a disk from TEXT.
std::string install_text(const std::string &text);
// Opens a node read-write through the seam (-1 on failure).
int open_rw(const std::string &node);

// One raw SG_IO through the seam.
struct Sg {
    int rc = 0;
    int err = 0;
    int status = 0;
    int resid = 0;
    int driver_status = 0;
    std::vector<uint8_t> data; // the bytes returned
    std::vector<uint8_t> sense;
    int sense_key() const;
    int asc() const;
};
Sg sg(int fd, const std::vector<uint8_t> &cdb, int dir, size_t len, const std::vector<uint8_t> &out = {});

} // namespace disks

#endif
