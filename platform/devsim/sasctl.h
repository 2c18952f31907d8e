// Simulated SAS controllers: the data of one IOC (read from its file by
// sasctl_file.cpp) and the pieces the request families share. The device and
// its checks are in sasctl.cpp, the families in sasctl_controller.cpp,
// sasctl_passthru.cpp (with the SCSI and ATA targets) and sasctl_device.cpp.
#ifndef DEVSIM_SASCTL_H
#define DEVSIM_SASCTL_H

#include "csmi.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace devsim {
namespace sasctl {

typedef std::vector<uint8_t> Bytes;

struct Addr {
    uint8_t b[8] = {0};
    bool operator<(const Addr &o) const { return memcmp(b, o.b, 8) < 0; }
    bool operator==(const Addr &o) const { return memcmp(b, o.b, 8) == 0; }
};

enum Kind { DISK, TAPE, ENCLOSURE, EXPANDER };

struct Dev {
    Kind kind = DISK;
    std::string name;
    Addr addr;
    bool sata = false;
    bool present = true;
    std::string vendor, model, firmware, serial;
    uint64_t blocks = 0;
    uint32_t block_size = 512;
    int rpm = 10000;
    bool smart_trip = false;
    bool smart_disabled = false;
    bool ssd = false;
    int defects = 0;
    int bay = 0; // location bay of a direct-attached drive
    // carrier
    bool carrier = false;
    int i2c = 0, auth = 1, app_fw = 0, boot_fw = 0;
    // expander
    int phys = 0;
    std::map<int, std::string> links; // expander phy -> device
    int virtual_phy = -1;             // phy of its enclosure processor
    std::string enclosure;
    // enclosure
    bool carriers = false;
    bool no_eip = false; // additional element status without element indexes
    int slots = 0;
    std::map<int, std::string> bays; // bay -> drive
    std::map<int, int> slot_codes;   // bay -> SES status code
    std::vector<int> psu, fan, temp;
    std::map<int, unsigned> page_length; // page -> declared length override
};

struct RaidMember {
    std::string disk;
    int usage = 1, status = 0;
};

struct RaidSet {
    int type = 1, status = 0, info = 0;
    uint32_t capacity = 0, stripe = 0;
    int count_override = -1;
    std::vector<RaidMember> members;
};

struct Fault {
    enum Mode { ERROR, IOCTL, GARBLE } mode = ERROR;
    int err = EIO;
};

struct Phy {
    Addr addr;
    std::string dev;
};

struct Adapter {
    uint32_t board = 0;
    std::string serial;
    int fw[4] = {0}, bios[4] = {0}, pci[3] = {0};
    int status = 1;
    std::string drv_name, drv_desc;
    int drv[4] = {0};
    int host_no = 0;
    int max_drives = 16;
    std::map<int, std::string> connectors;
    std::map<int, Phy> phys;
    std::map<std::string, Dev> devs;
    std::map<int, RaidSet> raid;
    std::map<uint32_t, Fault> faults;
};

struct Scsi {
    uint8_t status = 0; // 0 good, 2 check condition
    Bytes data;
};

// Reads the IOC file FILE into *A; false when a line is bad.
bool load_adapter(const std::string &file, Adapter *a);

// Text S at OFF, padded with blanks to WIDTH.
void put_text(Bytes &b, size_t off, size_t width, const std::string &s);
// Answer of device D to the SCSI command CDB.
Scsi scsi(const Adapter &a, const Dev &d, const uint8_t *cdb, int len);
// ATA IDENTIFY DEVICE data of a SATA drive.
Bytes identify(const Dev &d);

const Dev *find_dev(const Adapter &a, const std::string &name);
const Dev *find_addr(const Adapter &a, const uint8_t *addr);
void copy_text(char *dst, size_t size, const std::string &s);
void fill_identify(CSMI_SAS_IDENTIFY &id, const Dev *d);
// Ordinal of a device among the adapter's devices (its SCSI target id).
int target_id(const Adapter &a, const Dev *d);

// The request families: each answers its codes into BUF (SIZE bytes, checked
// by the caller) and returns the CSMI return code.
int answer_controller(const Adapter &a, uint32_t code, uint8_t *buf, size_t size, bool garble);
int answer_passthru(const Adapter &a, uint32_t code, uint8_t *buf, size_t size, bool garble);
int answer_device(const Adapter &a, uint32_t code, uint8_t *buf, size_t size, bool garble);

} // namespace sasctl
} // namespace devsim

#endif
