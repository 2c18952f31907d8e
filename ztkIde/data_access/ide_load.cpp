// The loaders of the controller and ATA disk tables: the SATA host from the
// PCI records, the disks from the SATA disk file.
#include "ide_access.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <net-snmp/agent/net-snmp-agent-includes.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <syslog.h>
#include <unistd.h>

#include "mib_status.h"
#include "vesk_trap.h"
#include "vesk_util.h"

// Holds a single record allocated by getSataHosts; sataHostDeviceCount is 1 once a controller has
// been copied into it.
PCIDevice *pSataHostDeviceTbl = nullptr;
int sataHostDeviceCount = 0;
// The disk loader loops up to this count, so the controller loader has to set it first; while it
// is 0 no disk row is touched.
int NumSataHost = 0;

namespace ztkide {

bool sata_table_built = false;
int forceRefreshIde = 0;
time_t timeToRefreshIde = 0;

} // namespace ztkide

using namespace ztkide;

namespace {

using Ctl = ztkIdeControllerTable_entry;
using Disk = ztkIdeAtaDiskTable_entry;

bool exists(const char *abs) { return access(vesk_path(abs).c_str(), F_OK) == 0; }
void remove_file(const char *abs) { unlink(vesk_path(abs).c_str()); }

// A row follows one disk, known by its device node path (by serial and model
// when the disk file names no node): the disk file numbers disks by their
// place in the listing, which moves when a disk before them leaves or joins.
bool same_disk(const Disk &row, const ide_disk_record &rec)
{
    // Compared as stored: cut to the column.
    auto is = [](const char *col, size_t len, size_t cap, const std::string &text) {
        return std::string(col, len) == text.substr(0, cap - 1);
    };
    // A node name on either side makes the node decide, so a row with a node does not match a
    // record without one even if serial and model agree.
    if (!rec.dname.empty() || row.ztkIdeAtaDiskOsName_len > 0)
        return is(row.ztkIdeAtaDiskOsName, row.ztkIdeAtaDiskOsName_len, sizeof row.ztkIdeAtaDiskOsName, rec.dname);
    return is(row.ztkIdeAtaDiskSerialNumber, row.ztkIdeAtaDiskSerialNumber_len, sizeof row.ztkIdeAtaDiskSerialNumber,
              rec.serial) &&
           is(row.ztkIdeAtaDiskModel, row.ztkIdeAtaDiskModel_len, sizeof row.ztkIdeAtaDiskModel, rec.model);
}

// The row for each of RECS (the disks of controller CTL in this load): the row
// that already follows the disk, else a new row (not yet inserted) under the
// disk's number from the file. A number still held by a listed disk's row
// gives the new disk the next number above all rows; a number held by a disk
// no longer listed goes to the new disk, whose row starts afresh. Rows of
// disks no longer listed otherwise keep their last values.
std::vector<Disk *> disk_rows_of(netsnmp_container *container, int ctl, const std::vector<const ide_disk_record *> &recs)
{
    std::vector<Disk *> own;
    oid top = 0;
    for (Disk *r : vesk_rows<Disk>(container)) {
        // The first index part is the controller, the second the disk number.
        if (r->index.idx[0] != (oid)ctl)
            continue;
        own.push_back(r);
        top = std::max(top, r->index.idx[1]);
    }
    std::vector<Disk *> out(recs.size(), nullptr);
    // Runs parallel to own and marks rows already claimed, so two records with equal identity
    // cannot share one row.
    std::vector<bool> listed(own.size(), false);
    // All known disks are matched before any new one is placed, because the second pass must know
    // which number holders are still listed.
    for (size_t i = 0; i < recs.size(); i++)
        for (size_t j = 0; j < own.size() && !out[i]; j++)
            if (!listed[j] && same_disk(*own[j], *recs[i])) {
                listed[j] = true;
                out[i] = own[j];
            }
    for (size_t i = 0; i < recs.size(); i++) {
        if (out[i])
            continue;
        // With rows 1=A and 2=B and a file listing X, A, B as 1, 2, 3, A and B keep rows 1 and 2,
        // and X, finding 1 taken, gets 3. If the file lists X, B as 1, 2 instead, A's row is
        // removed and X starts a new row 1.
        oid number = (oid)recs[i]->disk;
        for (size_t j = 0; j < own.size(); j++) {
            if (!own[j] || own[j]->index.idx[1] != number)
                continue;
            if (listed[j]) {
                // No further check is needed: top is at least as high as every number in use for
                // this controller.
                number = ++top;
            } else {
                // The message reads the old row, so it has to come before the removal. The slot is
                // then set to null so that later searches pass over it.
                DEBUGMSGTL(("idedisk", "disk %lu: %s replaces %.*s\n", (unsigned long)number, recs[i]->dname.c_str(),
                            (int)own[j]->ztkIdeAtaDiskOsName_len, own[j]->ztkIdeAtaDiskOsName));
                vesk_row_remove(container, own[j]);
                own[j] = nullptr;
            }
            break;
        }
        // Keeps top covering numbers taken straight from the file as well.
        top = std::max(top, number);
        out[i] = vesk_row_create<Disk>(ctl, number);
        if (out[i]) {
            // Adding the new row as listed lets later records in this pass see its number as
            // taken. Both vectors must grow together. A failed creation leaves a null entry that
            // the loader skips.
            own.push_back(out[i]);
            listed.push_back(true);
        }
    }
    return out;
}

} // namespace

// Returns 0 or 1 and remembers the outcome once the table is built. A failed PCI query, a list
// without candidates or a failed allocation is not remembered, so the next call tries again.
int getSataHosts(void)
{
    if (sataHostDeviceCount > 0 || sata_table_built)
        return sataHostDeviceCount;
    PCIDevice *list = nullptr;
    int count = 0;
    if (getPciDeviceInfo(&list, &count, PCI_CLASS_MASS_STORAGE) != 0 || !list || count <= 0) {
        free(list);
        return 0;
    }
    // In the PCI mass-storage class, subclass 6 is SATA and 1 is IDE; both are accepted.
    auto is_sata = [](const PCIDevice &d) { return d.subClassCode == 6 || d.subClassCode == 1; };
    int candidates = 0;
    for (int i = 0; i < count; i++)
        candidates += is_sata(list[i]);
    if (candidates == 0) {
        free(list);
        return 0;
    }
    pSataHostDeviceTbl = static_cast<PCIDevice *>(calloc(1, sizeof(PCIDevice)));
    if (!pSataHostDeviceTbl) {
        free(list);
        return 0;
    }
    // Set before the search, so that candidates without one in slot 0 also count as a final answer
    // of zero hosts.
    sata_table_built = true;
    for (int i = 0; i < count; i++) {
        if (is_sata(list[i]) && list[i].slot == 0) {
            *pSataHostDeviceTbl = list[i];
            sataHostDeviceCount = 1;
            break;
        }
    }
    free(list);
    return sataHostDeviceCount;
}

// Adds the one controller row under index 1, the same number the disk loader uses as first index
// part for host 0. Returns -1 if there is no host or no row could be created.
int netsnmp_arch_idecntlr_container_load(netsnmp_container *container)
{
    NumSataHost = getSataHosts();
    if (NumSataHost <= 0)
        return -1;
    const PCIDevice &h = pSataHostDeviceTbl[0];
    Ctl *row = vesk_row_create<Ctl>(1);
    if (!row)
        return -1;
    char text[128];
    row->ztkIdeControllerIndex = 1;
    row->ztkIdeControllerOverallCondition = 2;
    row->ztkIdeControllerModel_len =
        vesk_copy_column(row->ztkIdeControllerModel, sizeof row->ztkIdeControllerModel, h.productName);
    row->ztkIdeControllerFwRev_len = 0;
    row->ztkIdeControllerSlot = h.slot;
    row->ztkIdeControllerStatus = 2;
    row->ztkIdeControllerCondition = 2;
    row->ztkIdeControllerSerialNumber_len = 0;
    // The buffer is used again for the PCI location, so this text must be copied to its column
    // first.
    snprintf(text, sizeof text, "Slot %d", h.slot);
    row->ztkIdeControllerHwLocation_len =
        vesk_copy_column(row->ztkIdeControllerHwLocation, sizeof row->ztkIdeControllerHwLocation, text);
    // Narrowing to bytes keeps the bus and device at two hex digits: bus 0, device 17, function 2
    // becomes "0000:00:11.2".
    row->bus = (unsigned char)h.busNum;
    row->device = (unsigned char)h.deviceNum;
    row->function = (unsigned char)h.functionNum;
    snprintf(text, sizeof text, "0000:%02x:%02x.%1x", row->bus, row->device, row->function);
    row->ztkIdeControllerPciLocation_len =
        vesk_copy_column(row->ztkIdeControllerPciLocation, sizeof row->ztkIdeControllerPciLocation, text);
    return vesk_row_commit(container, row);
}

// Tests once and does not block: 0 means the collector has finished its files, 1 means not yet.
int IDEdone_wait(void) { return exists(IDE_DONE_FILE) ? 0 : 1; }

// Merges the collector's disk file into the rows already in the container, so status changes can
// be seen between loads. The done file is the handshake: nothing is read until it exists, and once
// seen it is removed on every way out, so the next load needs a new one from the collector.
int netsnmp_arch_idedisk_container_load(netsnmp_container *container)
{
    // When no load is due, the container keeps its rows and the call counts as a success.
    if (!vesk_load_due(&forceRefreshIde, &timeToRefreshIde, 300))
        return 0;
    if (IDEdone_wait() != 0)
        return -1;
    if (!exists(IDE_DISK_FILE)) {
        remove_file(IDE_DONE_FILE);
        return -1;
    }
    std::string text;
    if (vesk_read_file(vesk_path(IDE_DISK_FILE).c_str(), &text) != 0) {
        snmp_log(LOG_ERR, "\nidedisk_container_load(): fopen  fp is failed to open dev_cmd\n");
        remove_file(IDE_DONE_FILE);
        return -1;
    }
    const std::vector<ide_disk_record> records = ide_parse_disk_file(text);
    // Starts at 2 and is raised by higher row conditions: 2, 1 and 4 give 4, while 1 alone leaves
    // it at 2.
    int rollup = 2;
    for (int h = 0; h < NumSataHost; h++) {
        std::vector<const ide_disk_record *> recs;
        // Negative disk numbers are dropped because the number becomes an unsigned index part.
        for (const ide_disk_record &rec : records)
            if (rec.host == h && rec.disk >= 0)
                recs.push_back(&rec);
        const std::vector<Disk *> rows = disk_rows_of(container, h + 1, recs);
        for (size_t i = 0; i < recs.size(); i++) {
            const ide_disk_record &rec = *recs[i];
            Disk *row = rows[i];
            if (!row)
                continue;
            // Filled rows hold h + 1, which is at least 1, so zero identifies a row that
            // disk_rows_of has just created.
            bool fresh = row->ztkIdeAtaDiskControllerIndex == 0; // a new row is zero-filled
            if (fresh) {
                row->ztkIdeAtaDiskControllerIndex = h + 1;
                row->ztkIdeAtaDiskIndex = (int64_t)row->index.idx[1];
                // Node, model and serial are written once and then left alone, since same_disk
                // recognises the row by them on later loads.
                row->ztkIdeAtaDiskOsName_len =
                    vesk_copy_column(row->ztkIdeAtaDiskOsName, sizeof row->ztkIdeAtaDiskOsName, rec.dname.c_str());
                row->ztkIdeAtaDiskCapacity = rec.size_mb;
                row->ztkIdeAtaDiskModel_len =
                    vesk_copy_column(row->ztkIdeAtaDiskModel, sizeof row->ztkIdeAtaDiskModel, rec.model.c_str());
                row->ztkIdeAtaDiskSerialNumber_len = vesk_copy_column(
                    row->ztkIdeAtaDiskSerialNumber, sizeof row->ztkIdeAtaDiskSerialNumber, rec.serial.c_str());
                row->ztkIdeAtaDiskFwRev_len =
                    vesk_copy_column(row->ztkIdeAtaDiskFwRev, sizeof row->ztkIdeAtaDiskFwRev, rec.fwrev.c_str());
                row->ztkIdeAtaDiskStatus = 2;
                row->ztkIdeAtaDiskCondition = 2;
                row->OldStatus = 2;
                // Has to be set before read_disk, which reads wear data for type 3.
                row->ztkIdeAtaDiskMediaType = rec.ssd == 1 ? 3 : 2;
            } else {
                // Saved before the new status replaces it, for the comparison that decides on a
                // trap.
                row->OldStatus = (int32_t)row->ztkIdeAtaDiskStatus;
            }
            read_disk(row, rec); // a node that cannot be opened keeps its values
            row->ztkIdeAtaDiskStatus = ide_path_status(rec.state);
            row->ztkIdeAtaDiskCondition = row->ztkIdeAtaDiskStatus;
            row->ztkIdeAtaDiskTransferMode = 1;
            row->ztkIdeAtaDiskChannel = 4;
            // Disk 1 is numbered 5, disk 2 is 6.
            row->ztkIdeAtaDiskNumber = row->ztkIdeAtaDiskIndex + 4;
            row->ztkIdeAtaDiskLogicalDriveMember = 1;
            row->ztkIdeAtaDiskIsSpare = 1;
            row->ztkIdeAtaDiskType = 3;
            row->ztkIdeAtaDiskSataVersion = 3;
            row->ztkIdeAtaDiskSmartEnabled = 1;
            // A new row enters the container only after its columns are filled. Its old status is
            // set equal to the current one, so a disk first seen as dead sends no trap. If the
            // commit fails, the row is left out of the rollup too.
            if (fresh) {
                row->OldStatus = (int32_t)row->ztkIdeAtaDiskStatus;
                if (vesk_row_commit(container, row) != 0)
                    continue;
            } else if (row->OldStatus != row->ztkIdeAtaDiskStatus) {
                // Sent for a known disk whose status moved, such as 2 to 4 when its path goes from
                // active to dead; the row carries both values.
                SendIdeTrap(ZTK_TRAP_ATA_DISK_STATUS, row);
            }
            if (row->ztkIdeAtaDiskCondition > rollup)
                rollup = (int)row->ztkIdeAtaDiskCondition;
        }
    }
    // Removed after the records have been merged, so the same collector run is not loaded twice.
    remove_file(IDE_DONE_FILE);
    vesk_mib_set_condition(ZTK_MIB_IDE, ZTK_HEALTH_IDE, (unsigned char)rollup);
    return 0;
}
