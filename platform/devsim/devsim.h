// Device simulator plug-in: the devices behind the device-I/O seam of the
// product (common/vesk_devio.h), answered from data files under the root.
//
// A device kind claims the hypervisor paths below one prefix and makes a
// Device for each open; the Device answers the ioctls. Kinds are listed in
// devsim.cpp (kinds[]); add new ones (SAS control nodes, SCSI generic nodes,
// NIC control nodes) there, each with its data under $VESK_ROOT/sim/.
// As with a real device node, the node itself must exist under the root (an
// empty file is enough) or the open fails with ENOENT; the kind decides what
// answers behind it.
#ifndef DEVSIM_H
#define DEVSIM_H

#include "sim_words.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace devsim {

class Device {
public:
    virtual ~Device() = default;
    // As ioctl(2): result >= 0, or -1 with errno set.
    virtual int ioctl(unsigned long request, void *arg) = 0;
};

// What an open asks of a kind.
struct OpenRequest {
    std::string root;  // the simulation root ("" when VESK_ROOT is unset)
    std::string path;  // the hypervisor path (root removed)
    std::string name;  // the part of the path after the kind's prefix
    int flags;         // open(2) flags
};

struct DeviceKind {
    const char *kind;
    // Hypervisor path prefix. Ending in '/': a directory of nodes, one name
    // below it; otherwise one node with exactly this path.
    const char *prefix;
    // Returns the device, or null with *ERR an errno value.
    std::unique_ptr<Device> (*open)(const OpenRequest &req, int *err);
};

// Device kinds (each in its own source file).
std::unique_ptr<Device> open_disk(const OpenRequest &req, int *err);
std::unique_ptr<Device> open_nic(const OpenRequest &req, int *err);
std::unique_ptr<Device> open_sas_controller(const OpenRequest &req, int *err);

// Data-file helpers shared by the device kinds (words and numbers: sim_words.h).
using simtext::parse_num;
using simtext::split_words;
// One or two hexadecimal digits.
bool parse_hex_byte(const std::string &s, uint8_t *v);
// An errno name (EIO, ENXIO, ...) or number.
bool parse_errno(const std::string &s, int *err);

// One line on stderr, prefixed "devsim: ".
void log(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

} // namespace devsim

#endif
