// Simulated SAS controllers behind the control nodes /dev/mptctl_sas and
// /dev/mpt2ctl: every CSMI request is checked (header, record length) and
// answered from $VESK_ROOT/sim/sas/<node>/ioc<N>.sas for the IOC number the
// header names, re-read when the file changes. SASCTL.md describes the file.
#include "devsim.h"
#include "sasctl.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace devsim {

namespace sasctl {

// Answers CSMI requests on a controller node from one description file per IOC number.
// Controller::ioctl sizes the record with record_size, fetches the adapter through a cache, checks
// length and timeout, applies any fault set for the code, and lets answer pass the request to the
// controller, pass-through or device handlers. Failures take two routes: -1 with errno, or a
// return of 0 with the status in the header's ReturnCode. The lookup helpers return pointers into
// the adapter's device map, so these must not be kept across a reload.
const Dev *find_dev(const Adapter &a, const std::string &name)
{
    auto it = a.devs.find(name);
    return it == a.devs.end() ? nullptr : &it->second;
}

// Compares all 8 address bytes with each device in turn; if two devices share an address, the
// first in map order wins.
const Dev *find_addr(const Adapter &a, const uint8_t *addr)
{
    for (const auto &kv : a.devs)
        if (memcmp(kv.second.addr.b, addr, 8) == 0)
            return &kv.second;
    return nullptr;
}

// Cuts to size - 1 characters and terminates: size 8 keeps 7 of 10 characters. size must not be 0.
// Bytes after the terminator keep their old content.
void copy_text(char *dst, size_t size, const std::string &s)
{
    size_t n = s.size() < size - 1 ? s.size() : size - 1;
    memcpy(dst, s.data(), n);
    dst[n] = '\0';
}

// With no device the record is left as the caller prepared it. An expander is reported as an SMP
// target whatever its sata flag says.
void fill_identify(CSMI_SAS_IDENTIFY &id, const Dev *d)
{
    if (!d)
        return;
    id.bDeviceType = d->kind == EXPANDER ? CSMI_SAS_EDGE_EXPANDER_DEVICE : CSMI_SAS_END_DEVICE;
    id.bTargetPortProtocol = d->kind == EXPANDER ? CSMI_SAS_PROTOCOL_SMP
                             : d->sata          ? CSMI_SAS_PROTOCOL_SATA
                                                : CSMI_SAS_PROTOCOL_SSP;
    memcpy(id.bSASAddress, d->addr.b, 8);
}

// Ordinal of a device among the adapter's devices (its SCSI target id).
int target_id(const Adapter &a, const Dev *d)
{
    int i = 0;
    for (const auto &kv : a.devs) {
        // Compares pointers, not contents, so d must point into this adapter's own map; a copy of
        // a device yields -1. The third device in map order gets id 2.
        if (&kv.second == d)
            return i;
        i++;
    }
    return -1;
}

} // namespace sasctl

namespace {

using namespace sasctl;

// ---- Controller device --------------------------------------------------------------

class Controller : public Device {
public:
    Controller(std::string dir) : dir_(std::move(dir)) {}
    int ioctl(unsigned long request, void *arg) override;

private:
    std::string dir_;
    // The parsed adapter together with the file attributes it was read under.
    struct Cache {
        time_t mtime = 0;
        long mtime_ns = 0;
        // No real file has size -1, so a new entry differs from its file and is loaded on first
        // use.
        off_t size = -1;
        ino_t ino = 0;
        // Remembers a failed load as well, so a bad file is not parsed again until it changes.
        bool ok = false;
        Adapter a;
    };
    std::map<uint32_t, Cache> cache_;

    const Adapter *adapter(uint32_t ioc);
    int answer(const Adapter &a, uint32_t code, uint8_t *buf, size_t size, bool garble);
};

// Returns a pointer owned by the cache. It holds until a later call for the same IOC reloads or
// erases the entry, so callers fetch it anew for each request. Null means the file is missing or
// did not load.
const Adapter *Controller::adapter(uint32_t ioc)
{
    std::string file = dir_ + "/ioc" + std::to_string(ioc) + ".sas";
    struct stat st;
    if (stat(file.c_str(), &st) != 0) {
        // Dropping the entry makes a file that comes back later load afresh.
        cache_.erase(ioc);
        return nullptr;
    }
    Cache &c = cache_[ioc];
    // Size, inode and both parts of the modification time are compared, so replacing the file by a
    // rename is noticed even when size and time agree.
    if (c.size != st.st_size || c.ino != st.st_ino || c.mtime != st.st_mtim.tv_sec || c.mtime_ns != st.st_mtim.tv_nsec) {
        c.ino = st.st_ino;
        // Starts from an empty adapter so that devices and faults of the previous content do not
        // survive the reload.
        c.a = Adapter();
        c.ok = load_adapter(file, &c.a);
        c.size = st.st_size;
        c.mtime = st.st_mtim.tv_sec;
        c.mtime_ns = st.st_mtim.tv_nsec;
    }
    return c.ok ? &c.a : nullptr;
}

// Record size the request needs: fixed codes their own size, variable ones
// their header plus what they announce; 0 for an unknown code.
size_t record_size(uint32_t code, const uint8_t *buf, size_t length)
{
    switch (code) {
    case CC_CSMI_SAS_GET_DRIVER_INFO: return sizeof(CSMI_SAS_DRIVER_INFO_BUFFER);
    case CC_CSMI_SAS_GET_CNTLR_CONFIG: return sizeof(CSMI_SAS_CNTLR_CONFIG_BUFFER);
    case CC_CSMI_SAS_GET_CNTLR_STATUS: return sizeof(CSMI_SAS_CNTLR_STATUS_BUFFER);
    case CC_CSMI_SAS_GET_RAID_INFO: return sizeof(CSMI_SAS_RAID_INFO_BUFFER);
    case CC_CSMI_SAS_GET_PHY_INFO: return sizeof(CSMI_SAS_PHY_INFO_BUFFER);
    case CC_CSMI_SAS_SMP_PASSTHRU: return sizeof(CSMI_SAS_SMP_PASSTHRU_BUFFER);
    case CC_CSMI_SAS_GET_SATA_SIGNATURE: return sizeof(CSMI_SAS_SATA_SIGNATURE_BUFFER);
    case CC_CSMI_SAS_GET_SCSI_ADDRESS: return sizeof(CSMI_SAS_GET_SCSI_ADDRESS_BUFFER);
    case CC_CSMI_SAS_GET_DEVICE_ADDRESS: return sizeof(CSMI_SAS_GET_DEVICE_ADDRESS_BUFFER);
    case CC_CSMI_SAS_GET_CONNECTOR_INFO: return sizeof(CSMI_SAS_CONNECTOR_INFO_BUFFER);
    case CC_CSMI_SAS_GET_VOSK_CARRIER_INFO: return sizeof(CSMI_SAS_VOSK_CARRIER_INFO_BUFFER);
    case CC_CSMI_SAS_READ_I2C: return sizeof(CSMI_SAS_I2C_TRANSFER_BUFFER);
    case CC_CSMI_SAS_GET_RAID_CONFIG:
        // Returning the caller's own length makes the equality test in ioctl pass for any record
        // that is large enough; a shorter one gets the minimum and fails it.
        return length >= sizeof(CSMI_SAS_RAID_CONFIG_BUFFER) ? length : sizeof(CSMI_SAS_RAID_CONFIG_BUFFER);
    case CC_CSMI_SAS_GET_LOCATION:
        return length >= sizeof(CSMI_SAS_GET_LOCATION_BUFFER) + sizeof(CSMI_SAS_LOCATION_IDENTIFIER)
                   ? length
                   : sizeof(CSMI_SAS_GET_LOCATION_BUFFER) + sizeof(CSMI_SAS_LOCATION_IDENTIFIER);
    // Reads uDataLength from the record, so the caller must first know that the fixed part is
    // there. With 512 data bytes the result is the structure size plus 512.
    case CC_CSMI_SAS_SSP_PASSTHRU:
        return sizeof(CSMI_SAS_SSP_PASSTHRU_BUFFER) +
               reinterpret_cast<const CSMI_SAS_SSP_PASSTHRU_BUFFER *>(buf)->uDataLength;
    case CC_CSMI_SAS_STP_PASSTHRU:
        return sizeof(CSMI_SAS_STP_PASSTHRU_BUFFER) +
               reinterpret_cast<const CSMI_SAS_STP_PASSTHRU_BUFFER *>(buf)->uDataLength;
    }
    return 0;
}

int Controller::ioctl(unsigned long request, void *arg)
{
    if (!arg) {
        errno = EFAULT;
        return -1;
    }
    uint32_t code = (uint32_t)request;
    // This request has its own header layout, so it is served before the argument is treated as an
    // IOCTL_HEADER.
    if (request == ORVA_HOST_INFO_IOCTL) {
        auto *info = static_cast<orva_host_info_t *>(arg);
        const Adapter *a = adapter(info->hdr.iocnum);
        if (!a) {
            errno = ENODEV;
            return -1;
        }
        auto f = a->faults.find(code);
        // There is no ReturnCode to set on this path, so an ERROR fault fails with errno just like
        // an IOCTL one. A GARBLE fault has no effect here.
        if (f != a->faults.end() && f->second.mode != Fault::GARBLE) {
            errno = f->second.err;
            return -1;
        }
        info->host_no = (uint16_t)a->host_no;
        return 0;
    }
    uint8_t *buf = static_cast<uint8_t *>(arg);
    IOCTL_HEADER *hdr = static_cast<IOCTL_HEADER *>(arg);
    // A pass-through record announces its data length after the header; it
    // is only read once the header says the record holds it.
    size_t length = (size_t)hdr->Length + sizeof(IOCTL_HEADER);
    bool ssp = code == CC_CSMI_SAS_SSP_PASSTHRU, stp = code == CC_CSMI_SAS_STP_PASSTHRU;
    size_t base = ssp ? sizeof(CSMI_SAS_SSP_PASSTHRU_BUFFER) : sizeof(CSMI_SAS_STP_PASSTHRU_BUFFER);
    // A pass-through record too short for its fixed part gets 0 without its data length being
    // read. base matters for the two pass-through codes alone.
    size_t want = (ssp || stp) && length < base ? 0 : record_size(code, buf, length);
    // Zero from record_size means an unknown code. Short pass-through records are let by and end
    // as an invalid parameter below, once the adapter is known to exist.
    if (!ssp && !stp && want == 0) {
        errno = ENOTTY;
        return -1;
    }
    const Adapter *a = adapter(hdr->IOControllerNumber);
    if (!a) {
        errno = ENODEV;
        return -1;
    }
    // The length must match exactly, so a record that is too long is refused too, and so is a zero
    // timeout. The ioctl itself succeeds.
    if (want == 0 || length != want || hdr->Timeout == 0) {
        hdr->ReturnCode = CSMI_SAS_STATUS_INVALID_PARAMETER;
        return 0;
    }
    bool garble = false;
    auto f = a->faults.find(code);
    if (f != a->faults.end()) {
        if (f->second.mode == Fault::IOCTL) {
            errno = f->second.err;
            return -1;
        }
        if (f->second.mode == Fault::ERROR) {
            hdr->ReturnCode = CSMI_SAS_STATUS_FAILED;
            return 0;
        }
        // Any mode other than the two above lets the request go on, with the handlers told to
        // garble.
        garble = true;
    }
    hdr->ReturnCode = (uint32_t)answer(*a, code, buf, length, garble);
    return 0;
}

// Covers the same codes as record_size. A code added there but not here would pass the checks and
// come back as BAD_CNTL_CODE.
int Controller::answer(const Adapter &a, uint32_t code, uint8_t *buf, size_t size, bool garble)
{
    switch (code) {
    case CC_CSMI_SAS_GET_DRIVER_INFO:
    case CC_CSMI_SAS_GET_CNTLR_CONFIG:
    case CC_CSMI_SAS_GET_CNTLR_STATUS:
    case CC_CSMI_SAS_GET_PHY_INFO:
    case CC_CSMI_SAS_GET_CONNECTOR_INFO:
    case CC_CSMI_SAS_GET_RAID_INFO:
    case CC_CSMI_SAS_GET_RAID_CONFIG:
        return answer_controller(a, code, buf, size, garble);
    case CC_CSMI_SAS_SMP_PASSTHRU:
    case CC_CSMI_SAS_SSP_PASSTHRU:
    case CC_CSMI_SAS_STP_PASSTHRU:
    case CC_CSMI_SAS_GET_SATA_SIGNATURE:
        return answer_passthru(a, code, buf, size, garble);
    case CC_CSMI_SAS_GET_SCSI_ADDRESS:
    case CC_CSMI_SAS_GET_DEVICE_ADDRESS:
    case CC_CSMI_SAS_GET_LOCATION:
    case CC_CSMI_SAS_GET_VOSK_CARRIER_INFO:
    case CC_CSMI_SAS_READ_I2C:
        return answer_device(a, code, buf, size, garble);
    }
    return CSMI_SAS_STATUS_BAD_CNTL_CODE;
}

} // namespace

std::unique_ptr<Device> open_sas_controller(const OpenRequest &req, int *err)
{
    int mode = req.flags & O_ACCMODE;
    // Write-only opening is refused; read-only and read-write are both accepted.
    if (mode != O_RDONLY && mode != O_RDWR) {
        *err = EINVAL;
        return nullptr;
    }
    // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole path is taken as the
    // node name.
    std::string node = req.path.substr(req.path.rfind('/') + 1);
    (void)err;
    // No description file is looked for yet; a missing one shows up as ENODEV at the first request
    // for that IOC.
    return std::unique_ptr<Device>(new Controller(req.root + "/sim/sas/" + node));
}

} // namespace devsim
