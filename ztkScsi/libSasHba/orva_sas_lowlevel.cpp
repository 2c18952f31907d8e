// Adapter handles, enumeration of the SAS adapters and the CSMI ioctl.
#include "sasioctl.h"
#include "saspoll.h"

#include "pci_vmw.h"
#include "vesk_devio.h"
#include "vesk_util.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <scsi/sg.h>

namespace {

// Indexed by the device number given to OpenSasHandle: SasGetNextHba uses 0 for adapters listed in
// /proc/mpt and 1 for the positions after them.
const char *const mpt_devname[2] = {"/dev/mptctl_sas", "/dev/mpt2ctl"};

// Links each open descriptor to its IOC number, so that later requests on a handle go to the right
// controller although several share one device node.
HBA_INDEX_MAP mapper[SAS_MAX_MAPPER];
int mapper_array_cnt = 0;
// HbaIndex holds the IOC number the next request carries.
LX_SAS_HANDLE iocNum;

// Position of the enumeration, kept between calls of SasGetNextHba. A count of -1 means no host
// count has been taken yet, and tStart is the last position tried.
struct Enumeration {
    int count = -1;
    int tStart = -1;
    bool loaded = false;
    std::vector<std::string> entries;
};
Enumeration en;

void load_proc_mpt()
{
    en.entries.clear();
    // Set even if the directory can't be opened. The list is then empty, and every position goes
    // to the second device node.
    en.loaded = true;
    std::string dir = vesk_path("/proc/mpt");
    DIR *d = opendir(dir.c_str());
    if (!d)
        return;
    while (struct dirent *e = readdir(d)) {
        if (strncmp(e->d_name, "ioc", 3) == 0)
            en.entries.push_back(e->d_name);
    }
    closedir(d);
    // readdir promises no order, so sorting keeps positions repeatable. The order is by text, with
    // ioc10 before ioc2; the IOC number is parsed from the name and isn't affected.
    std::sort(en.entries.begin(), en.entries.end());
}

const HBA_INDEX_MAP *map_entry(SAS_HANDLE h)
{
    for (int i = 0; h && i < mapper_array_cnt; i++)
        if (mapper[i].fd == h->LxHandle)
            return &mapper[i];
    return nullptr;
}

} // namespace

void SasResetEnumeration()
{
    // Handles that are still open are not closed, but they lose their IOC number: SasIocNumber
    // returns -1 for them afterwards.
    en = Enumeration();
    mapper_array_cnt = 0;
    memset(&iocNum, 0, sizeof iocNum);
}

int SasIocNumber(SAS_HANDLE h)
{
    const HBA_INDEX_MAP *m = map_entry(h);
    return m ? m->controller : -1;
}

int OpenSasHandle(int deviceIndex, SAS_HANDLE *out)
{
    *out = nullptr;
    if (deviceIndex < 0 || deviceIndex > 1)
        return -1;
    void *mem;
    if (SasGetMemory(sizeof(LX_SAS_HANDLE), &mem) != 0)
        return -1;
    SAS_HANDLE h = static_cast<SAS_HANDLE>(mem);
    h->LxHandle = vesk_dev_open(mpt_devname[deviceIndex], O_RDONLY);
    if (h->LxHandle < 0) {
        SasFreeMemory(h);
        return -1;
    }
    // One node serves several controllers, so opening it doesn't prove that this one exists; a
    // controller configuration request does. The handle gets its mapper entry only after success,
    // so the caller has to set iocNum beforehand.
    void *probe;
    int rc = -1;
    if (SasGetMemory(16384, &probe) == 0) {
        rc = CsmiSasGetControllerConfig(h, static_cast<CSMI_SAS_CNTLR_CONFIG_BUFFER *>(probe));
        SasFreeMemory(probe);
    }
    if (rc != 0) {
        vesk_dev_close(h->LxHandle);
        SasFreeMemory(h);
        return -1;
    }
    *out = h;
    return 0;
}

int CloseSasHandle(SAS_HANDLE h)
{
    if (!h)
        return 0;
    vesk_dev_close(h->LxHandle);
    SasFreeMemory(h);
    return 0;
}

int SasGetNextHba(SAS_HANDLE, SAS_HANDLE *next, int *hbaIndex, int hostCount)
{
    // The first call after a reset fixes the host count; later values of hostCount are ignored.
    if (en.count == -1)
        en.count = hostCount;
    *next = nullptr;
    *hbaIndex = 0;
    if (en.count <= 0)
        return 0;
    if (!en.loaded)
        load_proc_mpt();
    int rc = 0;
    for (;;) {
        if (en.tStart >= en.count)
            return rc;
        // The position advances even when the open then fails, so a controller that doesn't answer
        // is passed over. At the end *next is null, and the result is that of the last failed open
        // in this call, or 0 if there was none.
        en.tStart++;
        if (en.tStart >= en.count) {
            en.entries.clear();
            return rc;
        }
        int nproc = (int)en.entries.size();
        int ioc, dev;
        // With one /proc/mpt entry, ioc0, and a count of 3, position 0 opens the first node with
        // IOC 0, and positions 1 and 2 open the second node with IOC 0 and 1.
        if (en.tStart < nproc) {
            if (sscanf(en.entries[en.tStart].c_str(), "ioc%d", &ioc) != 1)
                ioc = 0;
            dev = 0;
        } else {
            ioc = en.tStart - nproc;
            dev = 1;
        }
        iocNum.HbaIndex = ioc;
        SAS_HANDLE h;
        rc = OpenSasHandle(dev, &h);
        if (rc != 0)
            continue;
        *next = h;
        *hbaIndex = en.tStart;
        // Once the mapper is full the handle is still returned, but SasIocNumber can't find it.
        if (mapper_array_cnt < SAS_MAX_MAPPER)
            mapper[mapper_array_cnt++] = {h->LxHandle, ioc};
        return 0;
    }
}

int SasDeviceIoControl(SAS_HANDLE h, uint32_t code, void *buffer, size_t, uint32_t *)
{
    if (!h || !buffer)
        return -1;
    // A handle that isn't in the mapper uses the IOC number set last, which is what the probe in
    // OpenSasHandle relies on. BUFFER must begin with an IOCTL_HEADER, as its fields are filled in
    // here.
    if (const HBA_INDEX_MAP *m = map_entry(h))
        iocNum.HbaIndex = m->controller;
    IOCTL_HEADER *hdr = static_cast<IOCTL_HEADER *>(buffer);
    hdr->IOControllerNumber = (uint32_t)iocNum.HbaIndex;
    hdr->Direction = 0;
    int rc = vesk_dev_ioctl(h->LxHandle, code, buffer);
    if (rc != 0)
        return rc;
    // The ioctl can succeed while the driver refuses the request, so the return code in the header
    // is checked as well.
    return hdr->ReturnCode == CSMI_SAS_STATUS_SUCCESS ? 0 : -1;
}

void GetHBASlot(SAS_LL_HBA *hba, const CSMI_SAS_CNTLR_CONFIG *cfg)
{
    if (cfg->bIoBusType != CSMI_SAS_BUS_TYPE_PCI)
        return;
    int slot = 0;
    const CSMI_SAS_PCI_BUS_ADDRESS &a = cfg->BusAddress.PciAddress;
    // An unknown slot is stored as 0. The range check matters because Slot is a byte: 300 would be
    // cut to 44.
    if (getPCISlotNum(a.bBusNumber, a.bDeviceNumber, a.bFunctionNumber, &slot) != 0 || slot < 0 || slot > 255)
        slot = 0;
    hba->Data.Slot = (BYTE)slot;
}

int SasGetHostNumber(SAS_HANDLE h, unsigned *hostNo)
{
    // Works only for handles that SasGetNextHba has entered in the mapper, since the request needs
    // their IOC number.
    int ioc = SasIocNumber(h);
    if (!h || ioc < 0)
        return -1;
    orva_host_info_t info;
    memset(&info, 0, sizeof info);
    info.hdr.iocnum = (uint32_t)ioc;
    if (vesk_dev_ioctl(h->LxHandle, ORVA_HOST_INFO_IOCTL, &info) != 0)
        return -1;
    *hostNo = info.host_no;
    return 0;
}

// ---- Drive-to-device mapping ----------------------------------------------------

namespace {

const uint32_t kSasValid = CSMI_SAS_LOCATION_SAS_ADDRESS_VALID;
const uint32_t kBayValid = CSMI_SAS_LOCATION_BAY_IDENTIFIER_VALID;

bool set_bay_from(SAS_LL_HBA *hba, const SAS_DRV_LIST &ids, const CSMI_SAS_LOCATION_IDENTIFIER *l, bool data)
{
    bool member = false;
    uint32_t n = ids.NumEntries < SAS_MAX_DRV_LIST ? ids.NumEntries : SAS_MAX_DRV_LIST;
    // A drive counts when its SAS address equals that of the location, and it then takes over the
    // bay number unless its position is given by box. With DATA false, as for spares, the bay is
    // still set but the result stays false.
    for (uint32_t i = 0; i < n; i++) {
        SAS_LL_PHYDRV *d = FindPhyDrv(hba->pPhyDrvHead, ids.drives[i]);
        if (!d || memcmp(d->bSASAddress, l->bSASAddress, 8) != 0)
            continue;
        if (data)
            member = true;
        if (!(d->Position.Index & SAS_BOX_POSITION) && (l->bLocationFlags & kBayValid))
            d->BayId = l->bBayIdentifier;
    }
    return member;
}

} // namespace

SAS_LL_LOGDRV *FindMatchingLocation(SAS_LL_HBA *hba, BYTE host, BYTE path, BYTE target, BYTE lun,
                                    CSMI_SAS_GET_LOCATION_BUFFER *buf, size_t size)
{
    if (!buf || CsmiGetLocation(hba, host, path, target, lun, buf, size) != 0 ||
        buf->bNumberOfLocationIdentifiers == 0 || !hba->pLogDrvHead)
        return nullptr;
    for (SAS_LL_LOGDRV *ld = hba->pLogDrvHead; ld; ld = ld->pNext) {
        bool match = false;
        // Runs through all locations even after a match, so that each data and spare drive found
        // gets its bay number before the logical drive is returned.
        for (unsigned i = 0;; i++) {
            const CSMI_SAS_LOCATION_IDENTIFIER *l = CsmiLocationAt(buf, size, i);
            if (!l)
                break;
            if (!(l->bLocationFlags & kSasValid))
                continue;
            match |= set_bay_from(hba, ld->Data.DiskIds, l, true);
            set_bay_from(hba, ld->Data.SpareIds, l, false);
        }
        if (match)
            return ld;
    }
    return nullptr;
}

void SasGetLogicalDriveMapping(SAS_LL_HBA *hba)
{
    unsigned hostNo;
    if (SasGetHostNumber(hba->hHBA, &hostNo) != 0)
        return;
    // Cleared only once the host number is known, so a failure above leaves the earlier names in
    // place.
    for (SAS_LL_LOGDRV *ld = hba->pLogDrvHead; ld; ld = ld->pNext)
        ld->Data.OsName[0] = '\0';
    CSMI_SAS_GET_LOCATION_BUFFER *buf;
    size_t size;
    if (CsmiGetLocationBuffer(&buf, &size) != 0)
        return;
    for (int n = 0; n <= 255; n++) {
        char dev[16];
        snprintf(dev, sizeof dev, "/dev/sg%d", n);
        int fd = vesk_dev_open(dev, O_RDONLY);
        if (fd < 0)
            continue;
        sg_scsi_id id;
        memset(&id, 0, sizeof id);
        // Other adapters' devices appear among the sg nodes too; the host number picks out those
        // of this controller.
        if (vesk_dev_ioctl(fd, SG_GET_SCSI_ID, &id) == 0 && (unsigned)id.host_no == hostNo &&
            (id.scsi_type == 0 || id.scsi_type == 1)) {
            BYTE host = (BYTE)id.host_no, path = (BYTE)id.channel, target = (BYTE)id.scsi_id, lun = (BYTE)id.lun;
            SAS_LL_LOGDRV *ld = FindMatchingLocation(hba, host, path, target, lun, buf, size);
            if (ld) {
                CopyField(ld->Data.OsName, sizeof ld->Data.OsName, dev, strlen(dev));
            } else if (CsmiGetLocation(hba, host, path, target, lun, buf, size) == 0 &&
                       buf->bNumberOfLocationIdentifiers == 1) {
                const CSMI_SAS_LOCATION_IDENTIFIER *l = CsmiLocationAt(buf, size, 0);
                // No logical drive matched, and a single location means the node stands for one
                // physical drive, which is looked up by its SAS address. With several locations it
                // would be unclear which drive to name.
                SAS_LL_PHYDRV *d = l && (l->bLocationFlags & kSasValid) ? FindPhyDrvBySasAddress(hba->pPhyDrvHead, l->bSASAddress) : nullptr;
                if (d) {
                    snprintf(d->Data.OsName, sizeof d->Data.OsName, "%s", dev);
                    if (l->bLocationFlags & kBayValid)
                        d->BayId = l->bBayIdentifier;
                }
            }
        }
        vesk_dev_close(fd);
    }
    SasFreeMemory(buf);
}
