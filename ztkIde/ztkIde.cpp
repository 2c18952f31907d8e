#include "ztkIde.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <net-snmp/agent/net-snmp-agent-includes.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <syslog.h>
#include <unistd.h>

#include "drive_passthru.h"
#include "mib_status.h"
#include "vesk_devio.h"
#include "vesk_trap.h"
#include "vesk_util.h"

PCIDevice *pSataHostDeviceTbl = nullptr;
int sataHostDeviceCount = 0;
int NumSataHost = 0;

namespace {

enum { IDE_MAJOR = 1, IDE_MINOR = 9 };

bool sata_table_built = false;
int forceRefreshIde = 0;
time_t timeToRefreshIde = 0;
time_t trapRefreshIde = 0;

bool exists(const char *abs) { return access(vesk_path(abs).c_str(), F_OK) == 0; }
void remove_file(const char *abs) { unlink(vesk_path(abs).c_str()); }

// ---- Scalars ---------------------------------------------------------------

bool ztkIde_value(unsigned object, long *value)
{
    switch (object) {
    case 1: *value = 1; return true;
    case 2: *value = 9; return true;
    case 3: *value = vesk_health_array()[ZTK_HEALTH_IDE]; return true;
    default: return false;
    }
}
const oid ztkIde_oid[] = {1, 3, 6, 1, 4, 1, 232, 14, 1};
const vesk_scalar_def ztkIde_def = {"ztkIde", ztkIde_oid, OID_LENGTH(ztkIde_oid), 1, 3, ztkIde_value,
                                    "ztkIde_handlery", "ztkIde_handler"};

// ---- Tables ----------------------------------------------------------------

using Ctl = ztkIdeControllerTable_entry;
const vesk_column ctl_columns[] = {
    VESK_COL_INTEGER(1, Ctl, ztkIdeControllerIndex),
    VESK_COL_INTEGER(2, Ctl, ztkIdeControllerOverallCondition),
    VESK_COL_OCTETS(3, Ctl, ztkIdeControllerModel, ztkIdeControllerModel_len),
    VESK_COL_OCTETS(4, Ctl, ztkIdeControllerFwRev, ztkIdeControllerFwRev_len),
    VESK_COL_INTEGER(5, Ctl, ztkIdeControllerSlot),
    VESK_COL_INTEGER(6, Ctl, ztkIdeControllerStatus),
    VESK_COL_INTEGER(7, Ctl, ztkIdeControllerCondition),
    VESK_COL_OCTETS(8, Ctl, ztkIdeControllerSerialNumber, ztkIdeControllerSerialNumber_len),
    VESK_COL_OCTETS(9, Ctl, ztkIdeControllerHwLocation, ztkIdeControllerHwLocation_len),
    VESK_COL_OCTETS(10, Ctl, ztkIdeControllerPciLocation, ztkIdeControllerPciLocation_len),
};
const oid ctl_oid[] = {1, 3, 6, 1, 4, 1, 232, 14, 2, 3, 1};
const vesk_table_def ctl_def = vesk_table_of<Ctl>("ztkIdeControllerTable", ctl_oid, 10,
                                                  {300, VESK_CACHE_REBUILD_PRELOAD},
                                                  netsnmp_arch_idecntlr_container_load, ctl_columns);

using Disk = ztkIdeAtaDiskTable_entry;
const vesk_column disk_columns[] = {
    VESK_COL_INTEGER(1, Disk, ztkIdeAtaDiskControllerIndex),
    VESK_COL_INTEGER(2, Disk, ztkIdeAtaDiskIndex),
    VESK_COL_OCTETS(3, Disk, ztkIdeAtaDiskModel, ztkIdeAtaDiskModel_len),
    VESK_COL_OCTETS(4, Disk, ztkIdeAtaDiskFwRev, ztkIdeAtaDiskFwRev_len),
    VESK_COL_OCTETS(5, Disk, ztkIdeAtaDiskSerialNumber, ztkIdeAtaDiskSerialNumber_len),
    VESK_COL_INTEGER(6, Disk, ztkIdeAtaDiskStatus),
    VESK_COL_INTEGER(7, Disk, ztkIdeAtaDiskCondition),
    VESK_COL_INTEGER(8, Disk, ztkIdeAtaDiskCapacity),
    VESK_COL_INTEGER(9, Disk, ztkIdeAtaDiskSmartEnabled),
    VESK_COL_INTEGER(10, Disk, ztkIdeAtaDiskTransferMode),
    VESK_COL_INTEGER(11, Disk, ztkIdeAtaDiskChannel),
    VESK_COL_INTEGER(12, Disk, ztkIdeAtaDiskNumber),
    VESK_COL_INTEGER(13, Disk, ztkIdeAtaDiskLogicalDriveMember),
    VESK_COL_INTEGER(14, Disk, ztkIdeAtaDiskIsSpare),
    VESK_COL_OCTETS(15, Disk, ztkIdeAtaDiskOsName, ztkIdeAtaDiskOsName_len),
    VESK_COL_INTEGER(16, Disk, ztkIdeAtaDiskType),
    VESK_COL_INTEGER(17, Disk, ztkIdeAtaDiskSataVersion),
    VESK_COL_INTEGER(18, Disk, ztkIdeAtaDiskMediaType),
    VESK_COL_INTEGER(19, Disk, ztkIdeAtaDiskSSDWearStatus),
    VESK_COL_COUNTER(20, Disk, ztkIdeAtaDiskPowerOnHours),
    VESK_COL_GAUGE(21, Disk, ztkIdeAtaDiskSSDPercntEndrnceUsed),
    VESK_COL_COUNTER(22, Disk, ztkIdeAtaDiskSSDEstTimeRemainingHours),
    VESK_COL_GAUGE(23, Disk, ztkIdeAtaDiskCurrTemperature),
    VESK_COL_GAUGE(24, Disk, ztkIdeAtaDiskTemperatureThreshold),
    VESK_COL_GAUGE(25, Disk, ztkIdeAtaDiskMaximumOperatingTemp),
    VESK_COL_GAUGE(26, Disk, ztkIdeAtaDiskDestructiveOperatingTemp),
};
const oid disk_oid[] = {1, 3, 6, 1, 4, 1, 232, 14, 2, 4, 1};
const vesk_table_def disk_def = vesk_table_of<Disk>("ztkIdeAtaDiskTable", disk_oid, 26,
                                                    {60, VESK_CACHE_KEEP_ROWS},
                                                    netsnmp_arch_idedisk_container_load, disk_columns, true);

// Reads what the disk answers into ROW; false when the node cannot be opened.
bool read_disk(Disk *row, const ide_disk_record &rec)
{
    int fd = open_disk_node(rec.dname.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) {
        DEBUGMSGTL(("idedisk", "cannot open %s: %s\n", rec.dname.c_str(), strerror(errno)));
        return false;
    }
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
        row->ztkIdeAtaDiskCurrTemperature = sct[200] == 0x80 ? 0 : sct[200];
        free(sct);
    }
    if (row->ztkIdeAtaDiskMediaType == 3) {
        int hours = get_sata_pwron(fd);
        int wear = get_sata_ssd_wear(fd); // 255: the disk does not report it
        row->ztkIdeAtaDiskPowerOnHours = hours < 0 ? IDE_NOT_AVAILABLE : (uint64_t)hours;
        row->ztkIdeAtaDiskSSDPercntEndrnceUsed = wear < 0 || wear == 255 ? IDE_NOT_AVAILABLE : (uint64_t)wear;
        row->ztkIdeAtaDiskSSDWearStatus = ide_wear_status(row->ztkIdeAtaDiskSSDPercntEndrnceUsed);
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

// A row follows one disk, known by its device node path (by serial and model
// when the disk file names no node): the disk file numbers disks by their
// place in the listing, which moves when a disk before them leaves or joins.
bool same_disk(const Disk &row, const ide_disk_record &rec)
{
    // Compared as stored: cut to the column.
    auto is = [](const char *col, size_t len, size_t cap, const std::string &text) {
        return std::string(col, len) == text.substr(0, cap - 1);
    };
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
        if (r->index.idx[0] != (oid)ctl)
            continue;
        own.push_back(r);
        top = std::max(top, r->index.idx[1]);
    }
    std::vector<Disk *> out(recs.size(), nullptr);
    std::vector<bool> listed(own.size(), false);
    for (size_t i = 0; i < recs.size(); i++)
        for (size_t j = 0; j < own.size() && !out[i]; j++)
            if (!listed[j] && same_disk(*own[j], *recs[i])) {
                listed[j] = true;
                out[i] = own[j];
            }
    for (size_t i = 0; i < recs.size(); i++) {
        if (out[i])
            continue;
        oid number = (oid)recs[i]->disk;
        for (size_t j = 0; j < own.size(); j++) {
            if (!own[j] || own[j]->index.idx[1] != number)
                continue;
            if (listed[j]) {
                number = ++top;
            } else {
                DEBUGMSGTL(("idedisk", "disk %lu: %s replaces %.*s\n", (unsigned long)number, recs[i]->dname.c_str(),
                            (int)own[j]->ztkIdeAtaDiskOsName_len, own[j]->ztkIdeAtaDiskOsName));
                vesk_row_remove(container, own[j]);
                own[j] = nullptr;
            }
            break;
        }
        top = std::max(top, number);
        out[i] = vesk_row_create<Disk>(ctl, number);
        if (out[i]) {
            own.push_back(out[i]);
            listed.push_back(true);
        }
    }
    return out;
}

} // namespace

VESK_SCALAR_GROUP(ztkIde, ztkIde_def)
VESK_TABLE(ztkIdeControllerTable, ztkIdeControllerTable_entry, ctl_def)
VESK_TABLE(ztkIdeAtaDiskTable, ztkIdeAtaDiskTable_entry, disk_def)

// ---- Disk file -------------------------------------------------------------

namespace {
// Empty words are written as this placeholder so that the words after them
// keep their places.
const char *const kNoWord = "-";
const std::string &word_or_placeholder(const std::string &w)
{
    static const std::string placeholder = kNoWord;
    return w.empty() ? placeholder : w;
}
std::string word_from_file(const std::string &w) { return w == kNoWord ? std::string() : w; }
} // namespace

std::string ide_disk_record_text(const ide_disk_record &r)
{
    std::ostringstream os;
    os << "Host " << r.host << "  Disk " << r.disk << " Size " << r.size_mb << " \r\n";
    os << "dname " << word_or_placeholder(r.dname) << " \r\n";
    os << word_or_placeholder(r.serial) << "  " << word_or_placeholder(r.model) << "  "
       << word_or_placeholder(r.fwrev) << "  " << word_or_placeholder(r.state) << "  " << r.ssd << "  "
       << r.rated_max_temp << "\r\n";
    return os.str();
}

std::vector<ide_disk_record> ide_parse_disk_file(const std::string &text)
{
    std::vector<ide_disk_record> out;
    std::istringstream in(text);
    std::string l1, l2, l3;
    while (std::getline(in, l1)) {
        if (l1.find_first_not_of(" \r") == std::string::npos)
            continue;
        ide_disk_record r;
        std::istringstream h(l1);
        std::string k1, k2, k3;
        if (!(h >> k1 >> r.host >> k2 >> r.disk >> k3 >> r.size_mb) || k1 != "Host" || k2 != "Disk" || k3 != "Size")
            break;
        if (!std::getline(in, l2) || !std::getline(in, l3))
            break;
        std::istringstream d(l2);
        std::string k4;
        if (!(d >> k4 >> r.dname) || k4 != "dname")
            break;
        std::istringstream w(l3);
        if (!(w >> r.serial >> r.model >> r.fwrev >> r.state >> r.ssd >> r.rated_max_temp))
            break;
        r.dname = word_from_file(r.dname);
        r.serial = word_from_file(r.serial);
        r.model = word_from_file(r.model);
        r.fwrev = word_from_file(r.fwrev);
        r.state = word_from_file(r.state);
        out.push_back(r);
    }
    return out;
}

int ide_path_status(const std::string &state)
{
    if (state.find("active") != std::string::npos)
        return 2;
    if (state.find("dead") != std::string::npos)
        return 4;
    return 1;
}

// ---- Module ----------------------------------------------------------------

void init_ztkIde(void)
{
    vesk_mib_set_revision(ZTK_MIB_IDE, IDE_MAJOR, IDE_MINOR);
    vesk_mib_set_condition(ZTK_MIB_IDE, ZTK_HEALTH_IDE, 2);
    initialize_ztkIde();
    initialize_table_ztkIdeControllerTable();
    initialize_table_ztkIdeAtaDiskTable();
    vesk_mib_set_registered(ZTK_MIB_IDE);
    vesk_mib_set_condition(ZTK_MIB_IDE, ZTK_HEALTH_IDE, 2);
}

void ztkIde_deinit(void)
{
    free(pSataHostDeviceTbl);
    pSataHostDeviceTbl = nullptr;
    sataHostDeviceCount = 0;
    sata_table_built = false;
    // The next start loads and checks at once, as the first did.
    forceRefreshIde = 0;
    timeToRefreshIde = trapRefreshIde = 0;
}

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

int netsnmp_arch_idecntlr_container_load(netsnmp_container *container)
{
    NumSataHost = getSataHosts();
    if (NumSataHost <= 0)
        return -1;
    const PCIDevice &h = pSataHostDeviceTbl[0];
    Ctl *row = ztkIdeControllerTable_createEntry(container, 1);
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
    snprintf(text, sizeof text, "Slot %d", h.slot);
    row->ztkIdeControllerHwLocation_len =
        vesk_copy_column(row->ztkIdeControllerHwLocation, sizeof row->ztkIdeControllerHwLocation, text);
    row->bus = (unsigned char)h.busNum;
    row->device = (unsigned char)h.deviceNum;
    row->function = (unsigned char)h.functionNum;
    snprintf(text, sizeof text, "0000:%02x:%02x.%1x", row->bus, row->device, row->function);
    row->ztkIdeControllerPciLocation_len =
        vesk_copy_column(row->ztkIdeControllerPciLocation, sizeof row->ztkIdeControllerPciLocation, text);
    return vesk_row_commit(container, row);
}

int IDEdone_wait(void) { return exists(IDE_DONE_FILE) ? 0 : 1; }

int netsnmp_arch_idedisk_container_load(netsnmp_container *container)
{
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
    int rollup = 2;
    for (int h = 0; h < NumSataHost; h++) {
        std::vector<const ide_disk_record *> recs;
        for (const ide_disk_record &rec : records)
            if (rec.host == h && rec.disk >= 0)
                recs.push_back(&rec);
        const std::vector<Disk *> rows = disk_rows_of(container, h + 1, recs);
        for (size_t i = 0; i < recs.size(); i++) {
            const ide_disk_record &rec = *recs[i];
            Disk *row = rows[i];
            if (!row)
                continue;
            bool fresh = row->ztkIdeAtaDiskControllerIndex == 0; // a new row is zero-filled
            if (fresh) {
                row->ztkIdeAtaDiskControllerIndex = h + 1;
                row->ztkIdeAtaDiskIndex = (int64_t)row->index.idx[1];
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
                row->ztkIdeAtaDiskMediaType = rec.ssd == 1 ? 3 : 2;
            } else {
                row->OldStatus = (int32_t)row->ztkIdeAtaDiskStatus;
            }
            read_disk(row, rec); // a node that cannot be opened keeps its values
            row->ztkIdeAtaDiskStatus = ide_path_status(rec.state);
            row->ztkIdeAtaDiskCondition = row->ztkIdeAtaDiskStatus;
            row->ztkIdeAtaDiskTransferMode = 1;
            row->ztkIdeAtaDiskChannel = 4;
            row->ztkIdeAtaDiskNumber = row->ztkIdeAtaDiskIndex + 4;
            row->ztkIdeAtaDiskLogicalDriveMember = 1;
            row->ztkIdeAtaDiskIsSpare = 1;
            row->ztkIdeAtaDiskType = 3;
            row->ztkIdeAtaDiskSataVersion = 3;
            row->ztkIdeAtaDiskSmartEnabled = 1;
            if (fresh) {
                row->OldStatus = (int32_t)row->ztkIdeAtaDiskStatus;
                if (vesk_row_commit(container, row) != 0)
                    continue;
            } else if (row->OldStatus != row->ztkIdeAtaDiskStatus) {
                SendIdeTrap(ZTK_TRAP_ATA_DISK_STATUS, row);
            }
            if (row->ztkIdeAtaDiskCondition > rollup)
                rollup = (int)row->ztkIdeAtaDiskCondition;
        }
    }
    remove_file(IDE_DONE_FILE);
    vesk_mib_set_condition(ZTK_MIB_IDE, ZTK_HEALTH_IDE, (unsigned char)rollup);
    return 0;
}

int ide_wear_status(uint64_t used)
{
    return used == IDE_NOT_AVAILABLE ? 1 : drive_wear_status((long long)used);
}

void get_remaining_hours(ztkIdeAtaDiskTable_entry *disk)
{
    disk->ztkIdeAtaDiskSSDEstTimeRemainingHours =
        ssd_remaining_hours(&disk->ztkIdeAtaDiskPowerOnHours, &disk->ztkIdeAtaDiskSSDPercntEndrnceUsed);
}

int check_ide_drv_status(void)
{
    vesk_check_and_load(&trapRefreshIde, 60, &forceRefreshIde, disk_oid, OID_LENGTH(disk_oid),
                        netsnmp_arch_idedisk_container_load);
    return 0;
}

void SendIdeTrap(int trap, const ztkIdeAtaDiskTable_entry *disk)
{
    static const oid entry[] = {1, 3, 6, 1, 4, 1, 232, 14, 2, 4, 1, 1};
    netsnmp_variable_list *vars = vesk_trap_begin((int)disk->ztkIdeAtaDiskStatus & 7);
    const oid index[] = {(oid)disk->ztkIdeAtaDiskControllerIndex, (oid)disk->ztkIdeAtaDiskIndex};
    vesk_trap_row row(&vars, entry, OID_LENGTH(entry), index, 2);
    row.integer(1, (long)disk->ztkIdeAtaDiskControllerIndex);
    row.integer(2, (long)disk->ztkIdeAtaDiskIndex);
    row.octets(3, disk->ztkIdeAtaDiskModel, disk->ztkIdeAtaDiskModel_len);
    row.octets(4, disk->ztkIdeAtaDiskFwRev, disk->ztkIdeAtaDiskFwRev_len);
    row.octets(5, disk->ztkIdeAtaDiskSerialNumber, disk->ztkIdeAtaDiskSerialNumber_len);
    row.integer(6, (long)disk->ztkIdeAtaDiskStatus);
    row.integer(11, (long)disk->ztkIdeAtaDiskChannel);
    row.integer(12, (long)disk->ztkIdeAtaDiskNumber);
    vesk_trap_send(trap, vars);
}
