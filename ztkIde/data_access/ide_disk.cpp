// Reading one ATA disk through its device node: firmware revision,
// temperatures, and the power-on hours and wear of a solid-state disk.
#include "ide_access.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <net-snmp/agent/net-snmp-agent-includes.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>

#include "drive_passthru.h"
#include "vesk_devio.h"
#include "vesk_util.h"

namespace ztkide {

using Disk = ztkIdeAtaDiskTable_entry;

// Overwrites the measured columns of ROW and leaves its identity alone. The media type must be set
// beforehand, because it decides whether wear is read. If the node cannot be opened, nothing in
// ROW changes.
bool read_disk(Disk *row, const ide_disk_record &rec)
{
    int fd = open_disk_node(rec.dname.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) {
        DEBUGMSGTL(("idedisk", "cannot open %s: %s\n", rec.dname.c_str(), strerror(errno)));
        return false;
    }
    // Without a reply the revision already in the row stays, for a new row the one from the disk
    // file. The reply is heap memory owned here.
    if (char *rev = get_sata_DiskRev(fd)) {
        rev[8] = '\0'; // the 8 characters of the field, blanks kept, up to a NUL
        row->ztkIdeAtaDiskFwRev_len = vesk_copy_column(row->ztkIdeAtaDiskFwRev, sizeof row->ztkIdeAtaDiskFwRev, rev);
        free(rev);
    }
    row->ztkIdeAtaDiskTemperatureThreshold = (uint64_t)rec.rated_max_temp;
    row->ztkIdeAtaDiskMaximumOperatingTemp = (uint64_t)rec.rated_max_temp;
    row->ztkIdeAtaDiskDestructiveOperatingTemp = 0;
    row->ztkIdeAtaDiskCurrTemperature = 0;
    if (unsigned char *sct = get_sata_sct_stat(fd)) {
        // A byte of 0x80 is stored as 0, the same value as when no status could be read; 35 is
        // stored as 35.
        row->ztkIdeAtaDiskCurrTemperature = sct[200] == 0x80 ? 0 : sct[200];
        free(sct);
    }
    // The loader gives type 3 to disks whose record has ssd equal to 1.
    if (row->ztkIdeAtaDiskMediaType == 3) {
        int hours = get_sata_pwron(fd);
        int wear = get_sata_ssd_wear(fd); // 255: the disk does not report it
        row->ztkIdeAtaDiskPowerOnHours = hours < 0 ? IDE_NOT_AVAILABLE : (uint64_t)hours;
        row->ztkIdeAtaDiskSSDPercntEndrnceUsed = wear < 0 || wear == 255 ? IDE_NOT_AVAILABLE : (uint64_t)wear;
        row->ztkIdeAtaDiskSSDWearStatus = ide_wear_status(row->ztkIdeAtaDiskSSDPercntEndrnceUsed);
        // Must follow the hours and wear assignments, since it computes from those two columns.
        get_remaining_hours(row);
        DEBUGMSGTL(("ide_ssd", "%s: hours %d used %d\n", rec.dname.c_str(), hours, wear));
    } else {
        row->ztkIdeAtaDiskPowerOnHours = IDE_NOT_AVAILABLE;
        row->ztkIdeAtaDiskSSDPercntEndrnceUsed = IDE_NOT_AVAILABLE;
        row->ztkIdeAtaDiskSSDEstTimeRemainingHours = IDE_NOT_AVAILABLE;
        row->ztkIdeAtaDiskSSDWearStatus = 1;
    }
    vesk_dev_close(fd);
    return true;
}

} // namespace ztkide

// The not-available mark is caught before the conversion to a signed number, so it never reaches
// drive_wear_status.
int ide_wear_status(uint64_t used)
{
    return used == IDE_NOT_AVAILABLE ? 1 : drive_wear_status((long long)used);
}

void get_remaining_hours(ztkIdeAtaDiskTable_entry *disk)
{
    disk->ztkIdeAtaDiskSSDEstTimeRemainingHours =
        ssd_remaining_hours(&disk->ztkIdeAtaDiskPowerOnHours, &disk->ztkIdeAtaDiskSSDPercntEndrnceUsed);
}
