// The adapter list and the per-adapter load of the NIC model's physical and
// logical rows.
#include "ztknic.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include "collector.h"
#include "common_utilities.h"
#include "fwtable.h"
#include "pci_vmw.h"
#include "port_map.h"
#include "swtable.h"
#include "vesk_devio.h"
#include "vesk_globals.h"
#include "vesk_util.h"

namespace {

// Upper limit on the rows taken from the adapter list; nic_listing_rows cuts a longer listing here
// and logs one warning.
enum { NIC_MAX_ADAPTERS = 1024 };

#define NIC_DRIVER_DIR "/vmfs/devices/char/vmkdriver/"
#define NIC_SYSFS_DIR "/sys/class/net/"

// Splits LINE at blanks, tabs and line ends. A run of separators counts as one, so no field is
// empty and the index equals the 0-based column; a blank line gives an empty vector.
std::vector<std::string> fields_of(const char *line)
{
    std::vector<std::string> out;
    const char *p = line;
    while (*p) {
        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
            p++;
        if (!*p)
            break;
        const char *s = p;
        while (*p && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n')
            p++;
        out.emplace_back(s, (size_t)(p - s));
    }
    return out;
}

// 0-based column of the MTU in a listing with this header and dashes line:
// the dash group under the header's "MTU". -1 when the header has none.
int mtu_column(const char *header, const char *dashes)
{
    const char *m = header;
    size_t pos = std::string::npos;
    // Only a free-standing "MTU" counts; one inside a longer word is stepped over. Reading m[3]
    // stays in bounds because strstr matched three characters, so at worst it is the terminator.
    while ((m = strstr(m, "MTU")) != nullptr) {
        bool start = m == header || m[-1] == ' ' || m[-1] == '\t';
        bool end = m[3] == 0 || m[3] == ' ' || m[3] == '\t' || m[3] == '\r' || m[3] == '\n';
        if (start && end) {
            pos = (size_t)(m - header);
            break;
        }
        m += 3;
    }
    if (pos == std::string::npos)
        return -1;
    int col = -1;
    size_t len = strlen(dashes);
    // Counts the dash groups that begin at or before the header's position. With "Name  PCI  MTU"
    // over "----  ---  ---" the position is 11, groups begin at 0, 6 and 11, and the column is 2.
    for (size_t i = 0; i < len && i <= pos; i++) {
        if (dashes[i] == '-' && (i == 0 || dashes[i - 1] != '-'))
            col++;
    }
    // The dashes line is too short or has a gap under "MTU", so the count would name a
    // neighbouring column; -1 makes get_mtu use its fixed column instead.
    if (pos >= len || dashes[pos] != '-')
        return -1;
    return col;
}

bool node_exists(const std::string &path)
{
    // stat follows symbolic links and accepts any file type; every failure, not just a missing
    // path, counts as absent.
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Speed-and-duplex code of a load.
int speed_duplex_code(int autoneg, unsigned speed, int duplex_state)
{
    // Autonegotiation decides before speed and duplex are looked at.
    if (autoneg)
        return 2;
    if (speed == 0)
        return 1;
    // State 3 is full duplex, as iLoadPhysStruct stores it. 1000 Mb/s gives 8 at full duplex but 1
    // at half, and speeds without a code of their own, such as 25000, also give 1.
    if (duplex_state == 3) {
        switch (speed) {
        case 10: return 4;
        case 100: return 6;
        case 1000: return 8;
        case 10000: return 9;
        default: return 1;
        }
    }
    switch (speed) {
    case 10: return 3;
    case 100: return 5;
    default: return 1;
    }
}

void set_adapter_number(char *field, int number)
{
    // Stores the number in the first four bytes, lowest-order byte first, and clears the next
    // four, so FIELD must hold at least 8 bytes. For example, 258 (0x102) becomes 02 01 00 00 00
    // 00 00 00.
    uint32_t v = (uint32_t)number;
    for (int b = 0; b < 4; b++)
        field[b] = (char)((v >> (8 * b)) & 0xFF);
    memset(field + 4, 0, 4);
}

// The link-derived condition of one load with link state L.
void apply_link_state(ztkNicIfPhysical_t &p, int L)
{
    // Without remapping the link state L is ignored: AdapterState follows the AdapterStatus
    // already in the row (2 and 4 kept, anything else 1), while the condition and interface status
    // stay as they were.
    if (!statusRemap) {
        p.AdapterState = p.AdapterStatus == 2 ? 2 : p.AdapterStatus == 4 ? 4 : 1;
        return;
    }
    // -1 is the mark left by nic_fill_identity for a row not loaded yet; the first load replaces
    // it with the link state found then, and later loads compare against it.
    if (p.link_status_at_boot == -1)
        p.link_status_at_boot = L;
    if (L == link_up) {
        // Once a link has been seen up, the row remembers it, even if it was down at the first
        // load. From then on, losing the link is reported as a failure.
        p.link_status_at_boot = 1;
        p.AdapterIfStatus = link_up;
        p.AdapterCondition = NIC_COND_OK;
        p.AdapterStatus = p.AdapterState = 2;
    } else if (p.link_status_at_boot == 1) {
        if (L == link_down) {
            p.AdapterIfStatus = link_down;
            p.AdapterCondition = NIC_COND_FAILED;
            p.AdapterStatus = p.AdapterState = 4;
        } else {
            p.AdapterIfStatus = link_degraded;
            p.AdapterCondition = NIC_COND_OTHER;
            p.AdapterStatus = p.AdapterState = 1;
        }
    } else {
        // The link has not been up in any load so far, so an unplugged port is reported as "other"
        // and not as failed. The interface status repeats the state remembered from the first
        // load.
        p.AdapterIfStatus = p.link_status_at_boot;
        p.AdapterCondition = NIC_COND_OTHER;
        p.AdapterStatus = p.AdapterState = 1;
    }
}

void copy_counters(ztkNicIfPhysical_t &p, const nic_stats_t &s)
{
    p.AdapterInOctets = s.AdapterInOctets;
    p.AdapterOutOctets = s.AdapterOutOctets;
    p.AdapterGoodTransmits = s.AdapterGoodTransmits;
    p.AdapterGoodReceives = s.AdapterGoodReceives;
    p.AdapterDeferredTransmissions = s.AdapterDeferredTransmissions;
    p.AdapterLateCollisions = s.AdapterLateCollisions;
    p.AdapterCarrierSenseErrors = s.AdapterCarrierSenseErrors;
    p.AdapterInternalMacTransmitErrors = s.AdapterInternalMacTransmitErrors;
    p.AdapterAlignmentErrors = s.AdapterAlignmentErrors;
    p.AdapterFCSErrors = s.AdapterFCSErrors;
    p.AdapterFrameTooLongs = s.AdapterFrameTooLongs;
    p.AdapterInternalMacReceiveErrors = s.AdapterInternalMacReceiveErrors;
    p.AdapterSingleCollisionFrames = s.AdapterSingleCollisionFrames;
    p.AdapterMultipleCollisionFrames = s.AdapterMultipleCollisionFrames;
    p.AdapterExcessiveCollisions = s.AdapterExcessiveCollisions;
    p.AdapterInUCastPackets = s.AdapterInUCastPackets;
    p.AdapterInNUCastPackets = s.AdapterInNUCastPackets;
    p.AdapterOutUCastPackets = s.AdapterOutUCastPackets;
    p.AdapterOutNUCastPackets = s.AdapterOutNUCastPackets;
    p.AdapterInDiscards = s.AdapterInDiscards;
    p.AdapterOutDiscards = s.AdapterOutDiscards;
    // The two totals are derived here from the individual error counters; collision counts and
    // discards are not part of them. The additions are done in 32 bits and wrap like the counters
    // themselves.
    p.AdapterBadTransmits = s.AdapterDeferredTransmissions + s.AdapterLateCollisions + s.AdapterCarrierSenseErrors +
                            s.AdapterInternalMacTransmitErrors;
    p.AdapterBadReceives =
        s.AdapterAlignmentErrors + s.AdapterFCSErrors + s.AdapterFrameTooLongs + s.AdapterInternalMacReceiveErrors;
}

void iGetLogicalInfo(int i)
{
    // Logical row i describes physical row i alone, one to one. The name, condition, speed and PCI
    // location are copied from the physical row, so that row must be complete first.
    ztkNicIfPhysical_t &p = NicMibVars.pIfPhys[i];
    ztkNicIfLogical_t &l = NicMibVars.pIfLog[i];
    l.MapIndex = i + 1;
    // The destination is eight bytes but only the four number bytes are copied, so the rest is
    // cleared beforehand.
    memset(l.MapIfNumber, 0, 8);
    memcpy(l.MapIfNumber, p.AdapterIfNumber, 4);
    vesk_strlcpy(l.InterfaceName, p.InterfaceName, sizeof l.InterfaceName);
    memset(l.MapPhysicalAdapters, 0, sizeof l.MapPhysicalAdapters);
    l.MapPhysicalAdapters[0] = (char)((i + 1) & 0xFF);
    snprintf(l.MapDescription, sizeof l.MapDescription, "Logical Interface for %s", p.InterfaceName);
    l.MapGroupType = 2;
    l.MapAdapterCount = 1;
    l.MapAdapterOKCount = p.AdapterCondition == NIC_COND_OK ? 1 : 0;
    memcpy(l.MapMACAddress, p.SoftwareMACAddress, 6);
    // 2 is the value kept when the address query fails or finds no address of that family; the
    // query's DHCP answer replaces it only when there is an address for it to describe.
    l.ipv4_dhcp = 2;
    l.ipv6_dhcp = 2;
    dynamic_interface_info_t info;
    int rc = p.native ? get_dynamic_interface_info_native_common(&p, &info, NicMibVars.NumIPs, NicMibVars.pIpTable)
                      : get_dynamic_interface_info(p.InterfaceName, &info, NicMibVars.NumIPs, NicMibVars.pIpTable);
    // When the query fails, INFO is not read, and the address, mask and broadcast texts of the row
    // keep their earlier contents.
    if (rc != -1) {
        vesk_strlcpy(l.MapIPV6Address, info.pipv6_shorthand_addr, sizeof l.MapIPV6Address);
        // The text "N/A" stands for no IPv6 address, whereas a missing IPv4 address is an empty
        // string, hence the two different tests.
        if (strncmp(info.pipv6_shorthand_addr, "N/A", 3) != 0)
            l.ipv6_dhcp = (unsigned)info.ipv6_dhcp;
        vesk_strlcpy(l.MapIPV4Address, info.pip_addr, sizeof l.MapIPV4Address);
        if (info.pip_addr[0])
            l.ipv4_dhcp = (unsigned)info.ipv4_dhcp;
        vesk_strlcpy(l.netMask, info.pnetmask, sizeof l.netMask);
        vesk_strlcpy(l.broadcast, info.pbroadcast, sizeof l.broadcast);
    }
    l.MapSwitchoverMode = 2;
    l.MapCondition = p.AdapterCondition;
    l.MapStatus = nic_map_status(p.AdapterCondition);
    l.MapNumSwitchovers = 0;
    vesk_strlcpy(l.MapHwPciLocation, p.AdapterHwPciLocation, sizeof l.MapHwPciLocation);
    l.MapHwLocation[0] = 0;
    l.MapSpeedMbps = p.AdapterMapSpeedMbps;
    l.VlanCount = 0;
    l.MapVlans[0] = 0;
}

// Step 2 of a load off the hypervisor: the interface's resources. False on failure.
bool load_resources(ztkNicIfPhysical_t &p, int *fd)
{
    *fd = openSocket(p.InterfaceName, SOCK_RAW, 255);
    // On success the descriptor stays open and belongs to the caller, iLoadPhysStruct, which
    // closes it; on failure nothing is left open.
    if (*fd < 0) {
        DEBUGMSGTL(("ztkNic", "socket() failed: %d(%s)\n", errno, strerror(errno)));
        return false;
    }
    struct ifreq ifr;
    memset(&ifr, 0, sizeof ifr);
    vesk_strlcpy(ifr.ifr_name, p.InterfaceName, sizeof ifr.ifr_name);
    if (vesk_dev_ioctl(*fd, SIOCGIFMAP, &ifr) < 0) {
        // Logged before the descriptor is closed, since closing could overwrite errno.
        DEBUGMSGTL(("ztkNic", "ioctl(SIOCGIFMAP): %s\n", strerror(errno)));
        closeSocket(*fd);
        *fd = -1;
        return false;
    }
    p.AdapterIoAddr = (int)ifr.ifr_map.base_addr;
    // A DMA channel of 0 is stored as -1, the same value a hypervisor host gets for "none".
    p.AdapterDma = ifr.ifr_map.dma ? ifr.ifr_map.dma : -1;
    // Only the low 32 bits of the start address are kept. A zero address leaves the 0 that
    // iLoadPhysStruct stored before the call.
    if (ifr.ifr_map.mem_start)
        p.AdapterMemAddr = (unsigned)(ifr.ifr_map.mem_start & 0xFFFFFFFFu);
    return true;
}

} // namespace

int getNicDevices(nicDev **devs)
{
    *devs = nullptr;
    // Works in two passes over one open file: count the rows, then parse them into an array of
    // that size. The caller owns the array and releases it with free(); whenever 0 is returned,
    // *devs is null.
    FILE *fp = nic_open_data_file(VESK_NICLIST_FILE);
    if (!fp) {
        snmp_log(LOG_ERR, "getNicDevices(): Unable to open %s\n", VESK_NICLIST_FILE);
        return 0;
    }
    // Skips the two header lines and leaves the file just after them, so the read loop below
    // starts at the first adapter row.
    int n = nic_listing_rows(fp, 2, NIC_MAX_ADAPTERS, VESK_NICLIST_FILE);
    nicDev *list = n > 0 ? static_cast<nicDev *>(calloc((size_t)n, sizeof(nicDev))) : nullptr;
    if (!list) {
        fclose(fp);
        return 0;
    }
    char line[1024];
    int k = 0;
    // Bounded by the counted rows as well as by end of file, so a listing that grows between the
    // passes cannot run past the array.
    for (int read = 0; read < n && pci_read_line(fp, line, sizeof line); read++) {
        nicDev &d = list[k];
        memset(&d, 0, sizeof d);
        char name[128] = "", pci[16] = "", drv[128] = "";
        // Each width is one less than its buffer, leaving room for the terminator. Columns missing
        // from a short row stay empty strings.
        sscanf(line, "%127s %15s %127s", name, pci, drv);
        // The name becomes part of a path below, so it is checked first. A refused row does not
        // advance k, which keeps the accepted entries contiguous from index 0.
        if (!nic_valid_ifname(name)) {
            snmp_log(LOG_ERR, "getNicDevices(): adapter name \"%.40s\" in %s refused\n", name, VESK_NICLIST_FILE);
            continue;
        }
        vesk_strlcpy(d.devName, name, sizeof d.devName);
        vesk_strlcpy(d.busdevfuncStr, pci, sizeof d.busdevfuncStr);
        vesk_strlcpy(d.drivername, drv, sizeof d.drivername);
        // "vmnic3" gives 3; a name of another form leaves the number at 0.
        sscanf(d.devName, "vmnic%d", &d.devNum);
        std::string node = isVMwareHypervisor ? vesk_path(NIC_DRIVER_DIR) + d.devName
                                              : std::string(NIC_SYSFS_DIR) + d.devName;
        // An adapter without a driver node (or sysfs entry off the hypervisor) is marked native,
        // which later sends its queries to the management library instead of the ethtool
        // interface.
        d.native = node_exists(node) ? 0 : 1;
        // All four parts are hexadecimal: "0000:1a:00.1" gives 0, 26, 0 and 1.
        sscanf(d.busdevfuncStr, "%x:%x:%x.%x", &d.busdevfunc[0], &d.busdevfunc[1], &d.busdevfunc[2],
               &d.busdevfunc[3]);
        k++;
    }
    fclose(fp);
    if (k == 0) {
        free(list);
        return 0;
    }
    *devs = list;
    return k;
}

void nic_fill_identity(ztkNicIfPhysical_t *row, const nicDev *dev)
{
    // Gives a row what iLoadPhysStruct needs to find its adapter, above all the interface name,
    // the native flag and the PCI address, so it has to run before the first load of that row.
    vesk_strlcpy(row->InterfaceName, dev->devName, sizeof row->InterfaceName);
    vesk_strlcpy(row->busdevfuncStr, dev->busdevfuncStr, sizeof row->busdevfuncStr);
    memcpy(row->busdevfunc, dev->busdevfunc, sizeof row->busdevfunc);
    row->iInterfaceNumber = dev->devNum;
    row->native = dev->native;
    row->VendorID = (uint16_t)dev->vendorID;
    vesk_strlcpy(row->pchDriverName, dev->drivername, sizeof row->pchDriverName);
    // Makes the next apply_link_state with remapping on record its link state as the starting
    // point; resetting it on a row in use would forget that the link had once been up.
    row->link_status_at_boot = -1;
}

int get_mtu(const char *name)
{
    // Opens and scans the list anew on each call. The result is 0 when the file cannot be opened,
    // the adapter is not listed, or its row has no number in the MTU column.
    FILE *fp = nic_open_data_file(VESK_NICLIST_FILE);
    if (!fp) {
        snmp_log(LOG_ERR, "get_mtu(): Unable to open %s\n", VESK_NICLIST_FILE);
        return 0;
    }
    // The column is the one under the header's "MTU"; without a header it
    // follows the hypervisor generation (an administrative-status column
    // from generation 4 on).
    char header[1024] = "", dashes[1024] = "";
    int col = -1;
    if (pci_read_line(fp, header, sizeof header) && pci_read_line(fp, dashes, sizeof dashes))
        col = mtu_column(header, dashes);
    if (col < 0)
        col = isVMwareESXi_5 == 4 ? 8 : 7;
    // Back to the start, because in a file without a header the two lines just read may be adapter
    // rows. Real header lines are passed over by the "vmnic" test.
    rewind(fp);
    char line[1024];
    int mtu = 0;
    while (pci_read_line(fp, line, sizeof line)) {
        if (!strstr(line, "vmnic"))
            continue;
        std::vector<std::string> f = fields_of(line);
        // Compares the whole first field, so "vmnic1" does not pick up the row of "vmnic10".
        if (f.empty() || f[0] != name)
            continue;
        if ((size_t)col < f.size())
            sscanf(f[(size_t)col].c_str(), "%d", &mtu);
        break;
    }
    fclose(fp);
    return mtu;
}

int get_Mellanox_port(int i, int bus, int device, int function)
{
    int port = -1;
    bool matched = false;
    // Looks only at rows before i, so rows have to be loaded in ascending order. The last match
    // wins: of three interfaces sharing one PCI function, the first finds no match and gets port
    // 1, the next ones get 2 and 3.
    for (int k = 0; k < i && k < NicMibVars.NumPhysNics; k++) {
        const ztkNicIfPhysical_t &p = NicMibVars.pIfPhys[k];
        // PCI_Slot packs the device number above three function bits: device 3, function 1 is
        // stored as 25, and 25 >> 3 gives 3, 25 & 7 gives 1.
        if (p.VendorID == 0x15B3 && p.PCI_Bus == bus && ((p.PCI_Slot >> 3) & 0x1F) == device &&
            (p.PCI_Slot & 7) == function) {
            port = p.AdapterPort;
            matched = true;
        }
    }
    if (!matched || port == -1)
        return 1;
    return port + 1;
}

void get_driver_date(void)
{
    // The lock is held until the last use of the software table, whose entries are read in place.
    // It matches on driver name and version, so the physical rows must be loaded before this runs.
    if (lock_swtbl_mutex() != 0) {
        DEBUGMSGTL(("swver:ztkNic", "lock_swtbl_mutex() returned ERROR.\n"));
        return;
    }
    int n = 0;
    sw_table *sw = get_software_installed_table(&n);
    if (sw && n > 0) {
        for (int i = 0; NicMibVars.pIfPhys && i < NicMibVars.NumPhysNics; i++) {
            ztkNicIfPhysical_t &p = NicMibVars.pIfPhys[i];
            char net[256];
            // A package may carry the driver's name with or without the prefix: "ixgbe" matches
            // both "ixgbe" and "net-ixgbe". Four prefix characters, 251 of the name and the
            // terminator exactly fill the buffer.
            snprintf(net, sizeof net, "net-%.251s", p.pchDriverName);
            for (int k = 0; k < n; k++) {
                // The driver's version need only occur within the package version, so "4.5.1"
                // matches "4.5.1-1OEM". The first matching package supplies the date; without one
                // the row keeps the date it had.
                if ((strcmp(sw[k].name, p.pchDriverName) == 0 || strcmp(sw[k].name, net) == 0) &&
                    strstr(sw[k].version, p.pchDriverVersion)) {
                    vesk_strlcpy(p.pchDriverDate, sw[k].installdate, sizeof p.pchDriverDate);
                    break;
                }
            }
        }
    }
    unlock_swtbl_mutex();
}

int iLoadPhysStruct(int i)
{
    // Only a negative index is refused here; the caller must keep i within both row arrays.
    if (!NicMibVars.pIfPhys || !NicMibVars.pIfLog || i < 0)
        return -1;
    ztkNicIfPhysical_t &p = NicMibVars.pIfPhys[i];
    // Defaults go in first so that a reload that fails midway does not leave the previous load's
    // values in these fields.
    vesk_strlcpy(p.AdapterName, "EMPTY", sizeof p.AdapterName);
    p.AdapterSlot = p.AdapterPort = p.AdapterVirtualPort = p.PCI_Bus = p.AdapterIoBayNo = -1;
    p.PCI_Slot = 0;
    p.AdapterMapSpeedMbps = 0;
    p.AdapterConfiguredSpeedDuplex = 1;
    vesk_strlcpy(p.AdapterPartNumber, "UNKNOWN", sizeof p.AdapterPartNumber);
    p.AdapterAutoNegotiate = 0;
    p.AdapterMemAddr = 0;
    p.AdapterFWVersion[0] = 0;
    p.AdapterRole = 255;
    set_adapter_number(p.AdapterIfNumber, i + 1);

    // Stays -1 on a hypervisor host, where no descriptor is opened for the resource query.
    int fd = -1;
    if (isVMwareHypervisor) {
        p.AdapterDma = -1;
        p.AdapterIoAddr = 0;
    } else if (!load_resources(p, &fd)) {
        DEBUGMSGTL(("ztkNic", "iLoadPhysStruct Failed\n"));
        return -1;
    }
    p.AdapterHwLocation[0] = 0;
    p.AdapterMTU = get_mtu(p.InterfaceName);

    ethtool_info info;
    int rc = p.native ? get_ethtool_info_native_common(&p, &info) : get_ethtool_info(p.InterfaceName, &info);
    int bus = -1, dev = -1, func = -1;
    bool parsed = false;
    int L = link_unknown;
    if (rc == 0) {
        p.nStats = (int)info.n_stats;
        vesk_strlcpy(p.pchDriverName, info.pdriver_name, sizeof p.pchDriverName);
        vesk_strlcpy(p.pchDriverVersion, info.pdriver_version, sizeof p.pchDriverVersion);
        vesk_strlcpy(p.AdapterHwPciLocation, info.pbus_info, sizeof p.AdapterHwPciLocation);
        parsed = getBusDevFunc(p.AdapterHwPciLocation, &bus, &dev, &func) == 0;
        p.PCI_Bus = bus;
        // Same packing that get_Mellanox_port takes apart, so it must be set before that call.
        p.PCI_Slot = dev * 8 + func;
        get_pci_info(p.AdapterHwPciLocation, &p.VendorID, &p.DeviceID, &p.SubsysVendorID, &p.SubsysDeviceID);
        p.AdapterIrq = get_IRQ(bus, dev, func);
        L = info.link_status;
    }
    // Runs even when the driver query failed: the PCI identifiers already in the row can still
    // give the adapter its name and part number before the load returns -1.
    const nic_hw_db *model = get_nic_hw_info(p.VendorID, p.DeviceID, p.SubsysVendorID, p.SubsysDeviceID);
    if (model) {
        vesk_strlcpy(p.AdapterName, model->pname, sizeof p.AdapterName);
        vesk_strlcpy(p.AdapterPartNumber, model->popt_sku_part_number, sizeof p.AdapterPartNumber);
    } else if (rc == 0 && parsed) {
        // The PCI board name is a fallback for models missing from the hardware table, and it
        // needs a successfully parsed bus address.
        char board[256];
        memset(board, 0, sizeof board);
        if (get_pci_boardname(bus, dev, func, board) == 0)
            vesk_strlcpy(p.AdapterName, board, sizeof p.AdapterName);
    }
    if (rc != 0) {
        // This exit must release the descriptor from load_resources too. The logical row has not
        // been touched at this point.
        closeSocket(fd);
        DEBUGMSGTL(("ztkNic", "iLoadPhysStruct Failed\n"));
        return -1;
    }
    p.AdapterAutoNegotiate = info.autoneg;
    // Turns the driver's 1 for full duplex into 3 and anything else into 2, the form
    // speed_duplex_code expects.
    p.AdapterDuplexState = info.duplex == 1 ? 3 : 2;
    int port = -1;
    if (get_slot_info(p.AdapterHwPciLocation, &port) == 0)
        p.AdapterPort = port;
    // Comes after the slot lookup because it replaces that port number: interfaces of this driver
    // can share one PCI function and are told apart by counting earlier rows.
    if (p.VendorID == 0x15B3 && strstr(p.pchDriverName, "nmlx4"))
        p.AdapterPort = get_Mellanox_port(i, bus, dev, func);
    vesk_strlcpy(p.AdapterFWVersion, info.pfirmware_version, sizeof p.AdapterFWVersion);
    char fw[128];
    // A firmware version found through the BIOS takes precedence over the one the driver reported.
    if (getFwVersionfromBios((uint8_t)p.busdevfunc[1], (uint8_t)p.busdevfunc[2], fw) == 0)
        vesk_strlcpy(p.AdapterFWVersion, fw, sizeof p.AdapterFWVersion);
    if (p.AdapterMapSpeedMbps == 0)
        p.AdapterMapSpeedMbps = info.link_speed;
    memcpy(p.AdapterMACAddress, info.perm_addr, 6);
    p.AdapterConfiguredSpeedDuplex = speed_duplex_code(p.AdapterAutoNegotiate, p.AdapterMapSpeedMbps,
                                                       p.AdapterDuplexState);
    // Must come before iGetLogicalInfo, which copies the condition set here.
    apply_link_state(p, L);

    p.AdapterStatsValid = 1;
    nic_stats_t stats;
    memset(&stats, 0, sizeof stats);
    vesk_strlcpy(stats.ifname, p.InterfaceName, sizeof stats.ifname);
    stats.n_stats = p.nStats;
    // The query works on a copy. If it fails, whatever it had filled in is dropped and the row
    // gets zero counters, yet the load still succeeds.
    nic_stats_t result = stats;
    int src = p.native ? vmw_get_stat_values_native_common(&p, &result) : vmw_get_stat_values(&result);
    if (src != 0)
        result = stats;
    copy_counters(p, result);

    closeSocket(fd);
    p.AdapterIndex = i + 1;
    // An unresolved PCI address is negative and skips the slot lookup; the slot then stays -1 and
    // the location text empty.
    if (p.PCI_Bus >= 0 && p.PCI_Slot >= 0) {
        int slot = get_slot_number(p.PCI_Bus, p.PCI_Slot);
        if (slot >= 0) {
            p.AdapterSlot = slot;
            snprintf(p.AdapterHwLocation, sizeof p.AdapterHwLocation, "Slot %d", slot);
        }
    }
    // Last, because the logical row is built from the finished physical row.
    iGetLogicalInfo(i);
    return 0;
}
