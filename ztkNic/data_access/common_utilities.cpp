/*
 * Gathers adapter, VMkernel address and route data for the NIC module from ethtool-style ioctls, a
 * native management library and text listings on disk. The per-adapter functions come in an ioctl
 * and a native variant that fill the same caller-owned records. The iGet functions instead rebuild
 * the global tables in NicMibVars, freeing the old ones first. Order matters there: the IPv4
 * listing creates the rows, the IPv6, vSwitch and uplink listings add to them, updateIpAddrIfIndex
 * then resolves uplinks to adapter indexes, and the route table copies its index from those rows.
 */
#include "common_utilities.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "collector.h"
#include "nicmgmt.h"
#include "pci_vmw.h"
#include "port_map.h"
#include "vesk_devio.h"
#include "vesk_globals.h"
#include "vesk_util.h"

// Filled from entry 0 by update_vmnic_names, which returns how many entries are current. Entries
// past that count may still hold data of an earlier pass.
vsw_tbl vswTbl[NIC_MAX_VSWITCHES];

namespace {

// Upper bounds on counts read from outside before they size an allocation.
enum { NIC_MAX_FILE_ROWS = 4096, NIC_MAX_LIST_ENTRIES = 256 };

// Appends " " (when DST is not empty) and SRC to DST of CAP bytes, cut.
void append_spaced(char *dst, size_t cap, const char *src)
{
    // strnlen keeps the scan inside the buffer even if it holds no terminator. With a capacity of
    // 8, "abc" and "defgh" give "abc def": snprintf gets the 5 bytes left and cuts the text to
    // fit.
    size_t n = strnlen(dst, cap);
    if (n + 1 >= cap)
        return;
    snprintf(dst + n, cap - n, "%s%s", n ? " " : "", src);
}

int ethtool_request(int fd, const char *name, void *cmd)
{
    // Shared wrapper for the ethtool commands: the caller fills in a command structure, and
    // ifr_data points the driver at it, so the answer lands in the same structure. The result and
    // errno are those of the ioctl.
    struct ifreq ifr;
    memset(&ifr, 0, sizeof ifr);
    vesk_strlcpy(ifr.ifr_name, name, sizeof ifr.ifr_name);
    ifr.ifr_data = static_cast<char *>(cmd);
    return vesk_dev_ioctl(fd, SIOCETHTOOL, &ifr);
}

// SIOCGIFHWADDR with the address family preset to AF_INET; 0 and MAC on success.
int hwaddr_request(int fd, const char *name, unsigned char mac[6])
{
    struct ifreq ifr;
    memset(&ifr, 0, sizeof ifr);
    vesk_strlcpy(ifr.ifr_name, name, sizeof ifr.ifr_name);
    ifr.ifr_hwaddr.sa_family = AF_INET;
    int rc = vesk_dev_ioctl(fd, SIOCGIFHWADDR, &ifr);
    // The hardware address is the first six bytes of sa_data. On failure mac is left unwritten, so
    // callers must test the result before using it.
    if (rc == 0)
        memcpy(mac, ifr.ifr_hwaddr.sa_data, 6);
    return rc;
}

} // namespace

FILE *nic_open_data_file(const char *abs)
{
    FILE *fp = fopen(vesk_path(abs).c_str(), "r");
    struct stat st;
    // On Linux fopen with "r" succeeds on a directory and only the reads fail, so the type is
    // checked here. Whatever is not a regular file is closed and reported as null with EISDIR.
    if (fp && (fstat(fileno(fp), &st) != 0 || !S_ISREG(st.st_mode))) {
        fclose(fp);
        errno = EISDIR;
        return nullptr;
    }
    return fp;
}

void nic_skip_lines(FILE *fp, int n)
{
    char line[1024];
    for (int i = 0; i < n && pci_read_line(fp, line, sizeof line); i++) {
    }
}

int nic_listing_rows(FILE *fp, int header_lines, int max_rows, const char *file)
{
    // Counts the rows below the header so that a caller can size its array, stopping at max_rows.
    // The stream ends up on the first row again, ready for a second pass that reads them.
    nic_skip_lines(fp, header_lines);
    char line[1024];
    int n = 0;
    while (n < max_rows && pci_read_line(fp, line, sizeof line))
        n++;
    // Only a further line that can really be read triggers the warning; a listing of exactly
    // max_rows rows is complete and passes silently.
    if (n == max_rows && pci_read_line(fp, line, sizeof line))
        snmp_log(LOG_WARNING, "%s: more than %d rows listed; the rows after row %d are left out\n",
                 file ? file : "listing", max_rows, max_rows);
    rewind(fp);
    nic_skip_lines(fp, header_lines);
    return n;
}

namespace {

FILE *open_data_file(const char *abs)
{
    return nic_open_data_file(abs);
}

bool read_line(FILE *fp, char *buf, size_t len)
{
    return pci_read_line(fp, buf, len);
}

void skip_lines(FILE *fp, int n)
{
    nic_skip_lines(fp, n);
}

// Skips the line above the first block of a listing unless it starts a block
// itself (the listings begin with their first block). True when LINE holds
// the first block's line.
bool first_block_line(FILE *fp, char *line, size_t len, const char *block)
{
    if (!read_line(fp, line, len))
        return false;
    return strncmp(line, block, strlen(block)) == 0;
}

// A zeroed counter record holding FROM's adapter name.
nic_stats_t fresh_stats(const nic_stats_t &from)
{
    // Starting from zero matters for the rules that add: without it, each poll would pile its
    // values on those of the poll before. The name is terminated here because it is passed on as a
    // C string.
    nic_stats_t s;
    memset(&s, 0, sizeof s);
    memcpy(s.ifname, from.ifname, sizeof s.ifname);
    s.ifname[sizeof s.ifname - 1] = 0;
    return s;
}

// ---- statistic names -------------------------------------------------------

struct StatRule {
    // The member pointer selects the counter that the names feed. With add set, all matching names
    // are summed; otherwise the last one reported wins. The name list ends at the first null, so
    // with seven slots a rule may hold up to seven names.
    uint32_t nic_stats_t::*counter;
    bool add;
    const char *names[7];
};

// Drivers differ in how they spell a statistic, so each rule gathers the spellings for one
// counter. A name that appears in no rule is ignored.
const StatRule stat_rules[] = {
    {&nic_stats_t::AdapterInOctets, false, {"rx_bytes", "rx_octets", "rx bytes"}},
    {&nic_stats_t::AdapterOutOctets, false, {"tx_bytes", "tx_octets", "tx bytes"}},
    {&nic_stats_t::AdapterGoodReceives, false, {"rx_packets", "rx_64_byte_packets"}},
    {&nic_stats_t::AdapterGoodTransmits, false, {"tx_packets", "tx_64_byte_packets"}},
    {&nic_stats_t::AdapterAlignmentErrors, false, {"rx_align_errors"}},
    {&nic_stats_t::AdapterDeferredTransmissions, false, {"tx_deferred"}},
    {&nic_stats_t::AdapterExcessiveCollisions, false, {"tx_excess_collisions", "tx_excessive_collisions"}},
    {&nic_stats_t::AdapterFCSErrors, false, {"rx_fcs_errors", "rx_frame_errors"}},
    {&nic_stats_t::AdapterInternalMacReceiveErrors, false, {"rx_mac_ctrl_frames", "rx_mac_ctrl_rcvd", "rx_errors"}},
    {&nic_stats_t::AdapterInternalMacTransmitErrors, false, {"tx_errors", "tx_mac_errors"}},
    {&nic_stats_t::AdapterLateCollisions, false, {"tx_late_collisions"}},
    {&nic_stats_t::AdapterMultipleCollisionFrames, false,
     {"tx_multi_collisions", "tx_mult_collisions", "tx_multi_coll_ok"}},
    {&nic_stats_t::AdapterSingleCollisionFrames, false, {"tx_single_collisions", "tx_single_coll_ok"}},
    {&nic_stats_t::AdapterCarrierSenseErrors, false, {"tx_carrier_errors"}},
    {&nic_stats_t::AdapterFrameTooLongs, true, {"rx_long_length_errors", "rx_length_errors"}},
    {&nic_stats_t::AdapterInUCastPackets, false, {"rx_ucast_packets", "rx_ucast"}},
    {&nic_stats_t::AdapterOutUCastPackets, false, {"tx_ucast_packets", "tx_ucast"}},
    {&nic_stats_t::AdapterInNUCastPackets, true,
     {"rx_broadcast", "rx_bcast", "rx_bcast_packets", "rx_multicast", "rx_mcast", "rx_mcast_packets"}},
    {&nic_stats_t::AdapterOutNUCastPackets, true,
     {"tx_broadcast", "tx_bcast", "tx_bcast_packets", "tx_multicast", "tx_mcast", "tx_mcast_packets"}},
    {&nic_stats_t::AdapterInDiscards, true, {"rx_ftq_discards", "rx_discards", "rx_fw_discards"}},
    {&nic_stats_t::AdapterOutDiscards, true, {"tx_dropped"}},
};

void apply_statistic(nic_stats_t *s, const char *name, uint64_t value)
{
    for (const StatRule &r : stat_rules)
        for (const char *n : r.names) {
            if (!n)
                break;
            if (strcmp(n, name) != 0)
                continue;
            // Counters are 32 bits wide, so a larger value wraps: 4294967301 is stored as 5. For
            // an adding rule, rx_bcast 3 followed by rx_mcast 4 gives 7.
            uint32_t v = (uint32_t)value;
            s->*r.counter = r.add ? s->*r.counter + v : v;
        }
}

// ---- native library ----------------------------------------------------------

bool contains_nocase(const char *text, const char *word)
{
    return strcasestr(text, word) != nullptr;
}

// One list of the properties record: its entry count and buffer.
template <typename List>
NicMgmtName *&list_buffer(List &l);
// The three list types name their buffer member differently. These specialisations hide that, so
// the allocation helpers below are written once for all of them.
template <>
NicMgmtName *&list_buffer(NicMgmtSupportedPorts &l) { return l.ports; }
template <>
NicMgmtName *&list_buffer(NicMgmtAdvLinkModes &l) { return l.advModes; }
template <>
NicMgmtName *&list_buffer(NicMgmtWakeOnOptions &l) { return l.option; }

// Replaces the buffer by a zeroed one with the given number of entries. The old pointer must be
// null or come from malloc, which is why callers zero the whole properties record first. If memory
// runs out, numFilled becomes 0 and matches the missing buffer.
template <typename List>
void give_room(List &l, size_t entries)
{
    free(list_buffer(l));
    list_buffer(l) = static_cast<NicMgmtName *>(calloc(entries, sizeof(NicMgmtName)));
    l.numFilled = list_buffer(l) ? entries : 0;
}

// After the sizing call numFilled holds the count the library wants. One entry or fewer already
// fits the buffer from give_room(l, 1), so nothing changes.
template <typename List>
void resize_after_sizing_call(List &l, const char *name)
{
    if (l.numFilled <= 1)
        return;
    // The count comes from outside and would size an allocation, so above 256 the list falls back
    // to a single entry instead of growing.
    if (l.numFilled > NIC_MAX_LIST_ENTRIES) {
        DEBUGMSGTL(("ztkNic", "%s: library asks for %zu list entries, refused\n", name, l.numFilled));
        give_room(l, 1);
        return;
    }
    give_room(l, l.numFilled);
}

template <typename List>
void release_list(List &l)
{
    free(list_buffer(l));
    list_buffer(l) = nullptr;
}

// Properties of ROW's adapter into PROPS (prepared and released by the caller).
int native_properties(const char *name, NicMgmtProperties *props)
{
    // Two library calls in all: the one inside initCommonMgmtProps sizes the lists, this one fills
    // them. The caller must release the lists even when the result is an error.
    initCommonMgmtProps(props, name);
    return NicMgmtCall(NICMGMT_GET_PROPERTIES, name, props);
}

uint32_t clamp_speed(int64_t speed)
{
    // Negative and zero speeds become 0, and a speed beyond 32 bits is held at the maximum rather
    // than wrapping to a small number.
    if (speed <= 0)
        return 0;
    return speed > (int64_t)UINT32_MAX ? UINT32_MAX : (uint32_t)speed;
}

} // namespace

// ---- ethtool interface -------------------------------------------------------

bool nic_valid_ifname(const char *name)
{
    if (!name || !name[0])
        return false;
    // IFNAMSIZ counts the terminator, so with the usual value of 16 a name may have at most 15
    // characters. strnlen never looks beyond that many bytes.
    size_t n = strnlen(name, IFNAMSIZ);
    if (n >= IFNAMSIZ)
        return false;
    // openSocket may append the name to "/dev/", so a slash or dots that could lead to another
    // path are refused.
    return !strchr(name, '/') && !strstr(name, "..") && strcmp(name, ".") != 0;
}

int openSocket(const char *name, int type, int protocol)
{
    if (!nic_valid_ifname(name)) {
        errno = EINVAL;
        return -1;
    }
    // On the hypervisor the requests go to the adapter's device node, and type and protocol are
    // unused. Elsewhere a socket is opened and the name travels in each ifreq instead. Either
    // descriptor is to be closed with closeSocket.
    if (isVMwareHypervisor) {
        std::string node = std::string("/dev/") + name;
        return vesk_dev_open(node.c_str(), O_RDWR);
    }
    return socket(AF_INET, type | SOCK_CLOEXEC, protocol);
}

void closeSocket(int fd)
{
    if (fd >= 0)
        vesk_dev_close(fd);
}

uint32_t nic_ethtool_speed(uint32_t speed)
{
    // 0xFFFF: drivers of the 16-bit field; 0xFFFFFFFF: SPEED_UNKNOWN.
    if (speed == 0xFFFFu || speed == (uint32_t)SPEED_UNKNOWN)
        return 0;
    return speed;
}

void nic_format_mac(const unsigned char mac[6], char *out, size_t len)
{
    snprintf(out, len, "%.2X:%.2X:%.2X:%.2X:%.02X:%.2X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
}

int get_ethtool_info(const char *name, ethtool_info *info)
{
    // Returns 0 once driver information was read and the link settings were read or are
    // unsupported, and 1 otherwise. The record is zeroed first, so a value the driver does not
    // supply reads as 0 or empty.
    memset(info, 0, sizeof *info);
    int fd = openSocket(name, SOCK_DGRAM, 0);
    if (fd < 0) {
        snmp_log(LOG_ERR, "ERROR: get_ethtool_info(): could not open socket for %s, (errno=%d)\n", name, errno);
        return 1;
    }
    struct ethtool_drvinfo drv;
    memset(&drv, 0, sizeof drv);
    drv.cmd = ETHTOOL_GDRVINFO;
    int rc = ethtool_request(fd, name, &drv);
    if (rc < 0) {
        // errno is saved at once, since the logging and closing that follow may overwrite it.
        int e = errno;
        DEBUGMSGTL(("ztkNic", "ERROR: get_ethtool_info(): ETHTOOL_GDRVINFO ioctl to %s failed, (errno=%d, %d), %s\n",
                    name, e, rc, strerror(e)));
        closeSocket(fd);
        return 1;
    }
    vesk_strlcpy(info->pdriver_name, drv.driver, sizeof info->pdriver_name);
    vesk_strlcpy(info->pdriver_version, drv.version, sizeof info->pdriver_version);
    vesk_strlcpy(info->pfirmware_version, drv.fw_version, sizeof info->pfirmware_version);
    vesk_strlcpy(info->pbus_info, drv.bus_info, sizeof info->pbus_info);
    info->n_stats = drv.n_stats;

    info->link_status = get_phys_link_status(fd, name);

    struct ethtool_cmd ecmd;
    memset(&ecmd, 0, sizeof ecmd);
    ecmd.cmd = ETHTOOL_GSET;
    rc = ethtool_request(fd, name, &ecmd);
    if (rc == 0) {
        info->autoneg = ecmd.autoneg;
        info->duplex = ecmd.duplex;
        // ethtool_cmd_speed joins two 16-bit halves: 100000 is 0x186A0, stored as 1 and 0x86A0. A
        // driver that sets only the low half to 0xFFFF therefore arrives here as 0xFFFF, which
        // nic_ethtool_speed turns into 0.
        info->link_speed = nic_ethtool_speed(ethtool_cmd_speed(&ecmd));
    } else if (errno != EOPNOTSUPP) {
        // A driver without this command is tolerated and leaves autoneg, duplex and speed at 0.
        // Any other error ends the query with 1, although driver and link fields are already
        // filled.
        DEBUGMSGTL(("ztkNic", "ERROR: get_ethtool_info(): ETHTOOL_GSET ioctl to %s failed, (errno=%d, %d)\n", name,
                    errno, rc));
        closeSocket(fd);
        return 1;
    }

    // The permanent-address record: command, size and six data bytes.
    union {
        // The kernel structure ends in a data array without storage of its own. The byte array
        // makes the union six bytes longer, giving the driver room to write the address.
        struct ethtool_perm_addr hdr;
        unsigned char bytes[sizeof(struct ethtool_perm_addr) + 6];
    } perm;
    memset(&perm, 0, sizeof perm);
    perm.hdr.cmd = ETHTOOL_GPERMADDR;
    perm.hdr.size = 6;
    rc = ethtool_request(fd, name, &perm);
    if (rc == 0) {
        memcpy(info->perm_addr, perm.hdr.data, 6);
    } else if (rc > 0 || errno == EOPNOTSUPP) {
        // Drivers that cannot report a permanent address get the current one instead. If that
        // fails too, the field is zeroed; neither case makes the function fail.
        if (hwaddr_request(fd, name, info->perm_addr) < 0) {
            if (errno != ENODEV)
                DEBUGMSGTL(("ztkNic", "ERROR: get_ethtool_info(): ioctl(SIOCGIFHWADDR) for %s: errno=%d, %s\n",
                            name, errno, strerror(errno)));
            memset(info->perm_addr, 0, 6);
        }
    } else {
        int e = errno;
        DEBUGMSGTL(("ztkNic", "ERROR: get_ethtool_info(): ETHTOOL_GPERMADDR ioctl to %s failed, (errno=%d, %d), %s\n",
                    name, e, rc, strerror(e)));
    }
    closeSocket(fd);
    return 0;
}

link_status_t get_phys_link_status(int fd, const char *name)
{
    // Accepts an open descriptor or a negative one. In the second case it opens its own and must
    // close it again, while a descriptor passed in stays open for the caller.
    bool opened = false;
    if (fd < 0) {
        fd = openSocket(name, SOCK_DGRAM, 0);
        if (fd < 0) {
            snmp_log(LOG_ERR, "ERROR: get_phys_link_status(): could not open socket for %s, (errno=%d)\n", name,
                     errno);
            return link_unknown;
        }
        opened = true;
    }
    struct ethtool_value v;
    memset(&v, 0, sizeof v);
    v.cmd = ETHTOOL_GLINK;
    int rc = ethtool_request(fd, name, &v);
    link_status_t st = link_unknown;
    // Nonzero data means the link is up. A failed request keeps link_unknown, so callers can tell
    // it from a link that is down; an unsupported command is not even logged.
    if (rc == 0)
        st = v.data ? link_up : link_down;
    else if (errno != EOPNOTSUPP)
        DEBUGMSGTL(("ztkNic", "ERROR: get_phys_link_status(): ETHTOOL_GLINK ioctl to %s failed, (errno=%d, %d)\n",
                    name, errno, rc));
    if (opened)
        closeSocket(fd);
    return st;
}

int vmw_get_stat_values(nic_stats_t *stats)
{
    if (!stats) {
        DEBUGMSGTL(("ztkNic", "vmw_get_stat_values(): Received NULL pNicStats ptr!\n"));
        return -1;
    }
    // All results are collected in this copy, and *stats is replaced only after both requests
    // succeeded. Otherwise the caller keeps its previous counters, and a refused request still
    // returns 0; -1 is for a null argument, a failed open or lack of memory.
    nic_stats_t work = fresh_stats(*stats);
    work.n_stats = stats->n_stats;
    int fd = openSocket(work.ifname, SOCK_DGRAM, 0);
    if (fd < 0) {
        DEBUGMSGTL(("ztkNic", "ERROR: vmw_get_stat_values(): could not open socket for %s, (errno=%d)\n",
                    work.ifname, errno));
        return -1;
    }
    // The driver writes as many names and values as it has now: both buffers
    // are sized from one count read right before the two requests.
    struct ethtool_drvinfo drv;
    memset(&drv, 0, sizeof drv);
    drv.cmd = ETHTOOL_GDRVINFO;
    if (ethtool_request(fd, work.ifname, &drv) < 0) {
        DEBUGMSGTL(("ztkNic", "ERROR: vmw_get_stat_values(): ETHTOOL_GDRVINFO ioctl to %s failed with errno %d %s\n",
                    work.ifname, errno, strerror(errno)));
        closeSocket(fd);
        return 0;
    }
    uint32_t n = drv.n_stats;
    // Checked before the count enters the size calculations below, so a nonsensical number from
    // the driver cannot lead to a huge allocation.
    if (n > NIC_MAX_STATS) {
        DEBUGMSGTL(("ztkNic", "vmw_get_stat_values(): %s reports %u statistics, more than %d\n", work.ifname, n,
                    NIC_MAX_STATS));
        closeSocket(fd);
        return 0;
    }
    auto *strings = static_cast<struct ethtool_gstrings *>(calloc(1, n * ETH_GSTRING_LEN + sizeof(struct ethtool_gstrings)));
    if (!strings) {
        DEBUGMSGTL(("ztkNic", "vmw_get_stat_values(): No memory available for ethtool strings!\n"));
        closeSocket(fd);
        return -1;
    }
    auto *values = static_cast<struct ethtool_stats *>(calloc(1, n * sizeof(uint64_t) + sizeof(struct ethtool_stats)));
    if (!values) {
        DEBUGMSGTL(("ztkNic", "vmw_get_stat_values(): No memory available for ethtool stats!\n"));
        free(strings);
        closeSocket(fd);
        return -1;
    }
    strings->cmd = ETHTOOL_GSTRINGS;
    strings->string_set = ETH_SS_STATS;
    strings->len = n;
    values->cmd = ETHTOOL_GSTATS;
    values->n_stats = n;
    int rc = 0;
    if (ethtool_request(fd, work.ifname, strings) < 0) {
        DEBUGMSGTL(("ztkNic", "ERROR: vmw_get_stat_values(): ETHTOOL_GSTRINGS ioctl to %s failed with errno %d %s\n",
                    work.ifname, errno, strerror(errno)));
        rc = 1;
    } else if (ethtool_request(fd, work.ifname, values) < 0) {
        DEBUGMSGTL(("ztkNic", "ERROR: vmw_get_stat_values(): ETHTOOL_GSTATS ioctl to %s failed with errno %d %s\n",
                    work.ifname, errno, strerror(errno)));
        rc = 1;
    }
    if (rc == 0) {
        // Both replies carry a count that the driver may have rewritten. Taking the smallest of
        // the three keeps each name paired with a value and the loop inside both buffers, which
        // were sized for n entries.
        uint32_t k_end = n;
        if (strings->len < k_end)
            k_end = strings->len;
        if (values->n_stats < k_end)
            k_end = values->n_stats;
        for (uint32_t k = 0; k < k_end; k++) {
            char name[ETH_GSTRING_LEN + 1];
            // Each name sits in a slot of fixed length and may fill it without a terminator, so it
            // is copied into a buffer one byte longer and terminated there.
            memcpy(name, reinterpret_cast<const char *>(strings->data) + (size_t)k * ETH_GSTRING_LEN,
                   ETH_GSTRING_LEN);
            name[ETH_GSTRING_LEN] = 0;
            uint64_t value;
            memcpy(&value, reinterpret_cast<const char *>(values->data) + (size_t)k * sizeof(uint64_t), sizeof value);
            apply_statistic(&work, name, value);
        }
        // Drivers without a unicast statistic leave this at 0, and the total packet count stands
        // in for it. This has to wait until the loop has seen all names, because their order is up
        // to the driver.
        if (work.AdapterInUCastPackets == 0)
            work.AdapterInUCastPackets = work.AdapterGoodReceives;
        if (work.AdapterOutUCastPackets == 0)
            work.AdapterOutUCastPackets = work.AdapterGoodTransmits;
        work.n_stats = (int)n;
        *stats = work;
    }
    free(values);
    free(strings);
    closeSocket(fd);
    return 0;
}

int get_dynamic_interface_info(const char *name, dynamic_interface_info_t *info, int NumIPs, const ipTable_t *rows)
{
    // Joins live state from the device, the current MAC and link, with addresses from the rows
    // passed in. Only a failed open gives -1; a MAC that cannot be read leaves its text empty and
    // the rest is still filled.
    memset(info, 0, sizeof *info);
    int fd = openSocket(name, SOCK_RAW, 255);
    if (fd < 0) {
        DEBUGMSGTL(("ztkNic", "get_dynamic_interface:  openSocket Failed!\n"));
        return -1;
    }
    unsigned char mac[6];
    if (hwaddr_request(fd, name, mac) == 0)
        nic_format_mac(mac, info->pcurrent_mac, sizeof info->pcurrent_mac);
    else if (errno != ENODEV)
        DEBUGMSGTL(("ztkNic", "ERROR: get_dynamic_interface_info(): ioctl(SIOCGIFHWADDR) for %s: errno=%d, %s\n",
                    name, errno, strerror(errno)));
    info->if_status = get_phys_link_status(fd, name);
    vmw_get_ip(name, info, NumIPs, rows);
    closeSocket(fd);
    return 0;
}

// Parses hexadecimal PCI addresses with or without a domain. "03:00.1" gives 3, 0, 1,
// "0000:0a:1f.2" gives 10, 31, 2 with the domain dropped. Parts that cannot be read stay -1 while
// the result is still 0, so callers needing all three must check them.
int getBusDevFunc(const char *text, int *bus, int *device, int *function)
{
    *bus = *device = *function = -1;
    if (!text)
        return -1;
    int colons = 0;
    // The number of colons decides the format: one means bus:device.function, two put a domain in
    // front. None, or more than two, is refused with -1.
    for (const char *p = text; *p; p++)
        colons += *p == ':';
    unsigned d, b, dv, f;
    if (colons == 0)
        return -1;
    if (colons == 1) {
        int n = sscanf(text, "%x:%x.%x", &b, &dv, &f);
        if (n >= 1) *bus = (int)b;
        if (n >= 2) *device = (int)dv;
        if (n >= 3) *function = (int)f;
        return 0;
    }
    if (colons == 2) {
        int n = sscanf(text, "%x:%x:%x.%x", &d, &b, &dv, &f);
        if (n >= 2) *bus = (int)b;
        if (n >= 3) *device = (int)dv;
        if (n >= 4) *function = (int)f;
        return 0;
    }
    DEBUGMSGTL(("ztkNic", "WARNING: getBusDevFunc(): unable to parse \"%s\"\n", text));
    return -1;
}

int get_slot_info(const char *text, int *port)
{
    *port = -1;
    int bus, dev, func;
    // Only text with the wrong number of colons is rejected here. A partly read address is still
    // looked up, with -1 for its unread parts.
    if (getBusDevFunc(text, &bus, &dev, &func) != 0)
        return 1;
    int32_t p = -1;
    get_slot_bay_info(bus, dev, func, &p);
    *port = p;
    return 0;
}

// ---- native NIC management library -------------------------------------------

void initCommonMgmtProps(NicMgmtProperties *props, const char *name)
{
    // The sizing step: each list gets one entry, and the call below either succeeds with that or
    // fails after writing the wanted counts into numFilled. The record must have been zeroed
    // before, and deinitCommonMgmtProps has to follow on every path.
    give_room(props->supportedPortsInfo, 1);
    give_room(props->advLinkModesInfo, 1);
    give_room(props->wakeOnOptionsInfo, 1);
    if (NicMgmtCall(NICMGMT_GET_PROPERTIES, name, props) != 0) {
        resize_after_sizing_call(props->supportedPortsInfo, name);
        resize_after_sizing_call(props->advLinkModesInfo, name);
        resize_after_sizing_call(props->wakeOnOptionsInfo, name);
    }
}

void deinitCommonMgmtProps(NicMgmtProperties *props)
{
    release_list(props->supportedPortsInfo);
    release_list(props->advLinkModesInfo);
    release_list(props->wakeOnOptionsInfo);
}

int get_ethtool_info_native_common(const ztkNicIfPhysical_t *row, ethtool_info *info)
{
    // Native counterpart of get_ethtool_info. The result is that of the properties call alone; if
    // only the driver call fails, the names and versions stay empty and the function can still
    // return 0.
    memset(info, 0, sizeof *info);
    vesk_strlcpy(info->pbus_info, row->busdevfuncStr, sizeof info->pbus_info);
    NicMgmtProperties props;
    memset(&props, 0, sizeof props);
    // Sizing call first; the driver-information call comes between it and
    // the properties call proper.
    initCommonMgmtProps(&props, row->InterfaceName);
    NicMgmtDriverInfo drv;
    memset(&drv, 0, sizeof drv);
    int rc = NicMgmtCall(NICMGMT_GET_DRIVER_INFO, row->InterfaceName, &drv);
    if (rc == 0) {
        vesk_strlcpy(info->pdriver_name, drv.driverName, sizeof info->pdriver_name);
        vesk_strlcpy(info->pdriver_version, drv.version, sizeof info->pdriver_version);
        vesk_strlcpy(info->pfirmware_version, drv.fwVersion, sizeof info->pfirmware_version);
    } else {
        DEBUGMSGTL(("ztkNic", "Common Native Driver common interface command failed with rc = 0x%x\n", rc));
    }
    rc = NicMgmtCall(NICMGMT_GET_PROPERTIES, row->InterfaceName, &props);
    if (rc != 0) {
        DEBUGMSGTL(("ztkNic", "Common Native Drvier Interface failed with rc = 0x%x\n", rc));
    } else {
        // The library's text fields are terminated by hand before the string functions below read
        // them, so a field filled to its last byte cannot run on into the next.
        props.description[sizeof props.description - 1] = 0;
        props.linkStatus[sizeof props.linkStatus - 1] = 0;
        props.duplexSetting[sizeof props.duplexSetting - 1] = 0;
        props.macAddress[sizeof props.macAddress - 1] = 0;
        DEBUGMSGTL(("ztkNic", "%s: %s\n", row->InterfaceName, props.description));
        info->link_speed = clamp_speed(props.linkSpeed);
        if (contains_nocase(props.duplexSetting, "Full")) {
            DEBUGMSGTL(("ztkNic", "Setting DUPLEX_FULL \n"));
            info->duplex = 1;
        } else {
            DEBUGMSGTL(("ztkNic", "Setting DUPLEX_HALF \n"));
            info->duplex = 0;
        }
        unsigned v[6] = {0, 0, 0, 0, 0, 0};
        // Octets that do not parse keep the 0 they were given above, so an empty text yields an
        // all-zero address rather than leftover stack contents.
        sscanf(props.macAddress, "%x:%x:%x:%x:%x:%x", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
        for (int i = 0; i < 6; i++)
            info->perm_addr[i] = (unsigned char)(v[i] & 0xFF);
        info->link_status = contains_nocase(props.linkStatus, "Up") ? link_up : link_down;
    }
    // Reached after success and failure alike, because the lists were allocated before the first
    // result was known.
    deinitCommonMgmtProps(&props);
    return rc;
}

link_status_t get_phys_link_status_native_common(const ztkNicIfPhysical_t *row)
{
    NicMgmtProperties props;
    memset(&props, 0, sizeof props);
    int rc = native_properties(row->InterfaceName, &props);
    // A failed library call is reported as down, unlike the ioctl variant, which answers
    // link_unknown.
    link_status_t st = link_down;
    if (rc != 0) {
        DEBUGMSGTL(("ztkNic", "Common Interface NicMgmtProperties failed with rc = 0x%x \n", rc));
    } else {
        props.linkStatus[sizeof props.linkStatus - 1] = 0;
        if (contains_nocase(props.linkStatus, "Up"))
            st = link_up;
    }
    deinitCommonMgmtProps(&props);
    return st;
}

int vmw_get_stat_values_native_common(const ztkNicIfPhysical_t *row, nic_stats_t *stats)
{
    NicMgmtStats s;
    memset(&s, 0, sizeof s);
    if (NicMgmtCall(NICMGMT_GET_STATS, row->InterfaceName, &s) != 0) {
        DEBUGMSGTL(("ztkNic", "vmw_get_stat_values_native_common(): Received non-0 from NicMgmtCall\n"));
        return -1;
    }
    if (!stats) {
        DEBUGMSGTL(("ztkNic", "vmw_get_stat_values_native_common(): Received NULL pNicStats ptr!\n"));
        return -1;
    }
    nic_stats_t work = fresh_stats(*stats);
    work.AdapterInOctets = (uint32_t)s.bytesRx;
    work.AdapterOutOctets = (uint32_t)s.bytesTx;
    work.AdapterGoodTransmits = (uint32_t)s.packetsTx;
    work.AdapterGoodReceives = (uint32_t)s.packetsRx;
    work.AdapterInNUCastPackets = (uint32_t)s.broadcastPktsRx;
    work.AdapterAlignmentErrors = (uint32_t)s.rxFrameErrors;
    work.AdapterInternalMacReceiveErrors = (uint32_t)s.errorsRx;
    work.AdapterInternalMacTransmitErrors = (uint32_t)s.errorsTx;
    work.AdapterFrameTooLongs = (uint32_t)s.rxLengthErrors;
    work.AdapterInDiscards = (uint32_t)s.droppedRx;
    work.AdapterOutDiscards = (uint32_t)s.droppedTx;
    // Unicast receives: what is left of the received packets after the
    // broadcast and multicast ones.
    uint64_t nucast = s.broadcastPktsRx + s.multicastPktsRx;
    // Compared first because the subtraction is unsigned. 100 packets with 10 broadcast and 20
    // multicast leave 70; with 25 packets and the same 30 it gives 0 instead of wrapping to a huge
    // number.
    work.AdapterInUCastPackets = (uint32_t)(s.packetsRx >= nucast ? s.packetsRx - nucast : 0);
    *stats = work;
    return 0;
}

int get_dynamic_interface_info_native_common(const ztkNicIfPhysical_t *row, dynamic_interface_info_t *info,
                                             int NumIPs, const ipTable_t *rows)
{
    memset(info, 0, sizeof *info);
    info->if_status = get_phys_link_status_native_common(row);
    // The MAC comes from the adapter row rather than from a fresh query, so it is as current as
    // that row.
    nic_format_mac(row->AdapterMACAddress, info->pcurrent_mac, sizeof info->pcurrent_mac);
    return vmw_get_ip(row->InterfaceName, info, NumIPs, rows);
}

// ---- VMkernel interfaces, uplinks and routes --------------------------------

uint32_t nic_dotted_quad(const char *text)
{
    int o[4] = {0, 0, 0, 0};
    if (text)
        sscanf(text, "%d.%d.%d.%d", &o[0], &o[1], &o[2], &o[3]);
    return ((uint32_t)o[0] & 0xFF) | (((uint32_t)o[1] & 0xFF) << 8) | (((uint32_t)o[2] & 0xFF) << 16) |
           (((uint32_t)o[3] & 0xFF) << 24);
}

int get_numIPs(void)
{
    FILE *fp = open_data_file(VESK_IPV4_FILE);
    if (!fp) {
        DEBUGMSGTL(("ztkNic", "get_numIPs(): Unable to open %s\n", VESK_IPV4_FILE));
        return -1;
    }
    // The header length and row limit must match what update_ipAddressTable skips and reads, since
    // this count sizes its array. -1 means the listing could not be opened, 0 that it has no rows.
    int n = nic_listing_rows(fp, 2, NIC_MAX_FILE_ROWS, VESK_IPV4_FILE);
    fclose(fp);
    return n;
}

void iGetIpAddrInfo(int rebuild)
{
    if (!rebuild)
        return;
    // Pointer and count are reset before anything can fail, so no reader finds a freed table.
    // Pointers into the old rows become invalid here.
    free(NicMibVars.pIpTable);
    NicMibVars.pIpTable = nullptr;
    NicMibVars.NumIPs = 0;
    // A listing that cannot be opened leaves -1 here together with a null table, so users of the
    // count have to test for less than 1, not just for 0.
    NicMibVars.NumIPs = get_numIPs();
    if (NicMibVars.NumIPs <= 0)
        return;
    NicMibVars.pIpTable = static_cast<ipTable_t *>(calloc((size_t)NicMibVars.NumIPs, sizeof(ipTable_t)));
    if (!NicMibVars.pIpTable) {
        NicMibVars.NumIPs = 0;
        return;
    }
    update_ipAddressTable(NicMibVars.NumIPs, NicMibVars.pIpTable);
}

void update_ipAddressTable(int count, ipTable_t *rows)
{
    if (count < 1 || !rows)
        return;
    FILE *fp = open_data_file(VESK_IPV4_FILE);
    if (!fp) {
        DEBUGMSGTL(("ztkNic", "update_ipAddressTable(): Unable to open %s\n", VESK_IPV4_FILE));
        return;
    }
    skip_lines(fp, 2);
    char line[1024];
    // The listing is opened anew after counting, so it may have changed in between. The loop stops
    // at count or at the end of the file, whichever is first, and rows not reached stay zeroed
    // from calloc.
    for (int i = 0; i < count && read_line(fp, line, sizeof line); i++) {
        ipTable_t &r = rows[i];
        char type[64] = "";
        r.vmkName[0] = r.MapIPV4Address[0] = r.ipv4_netMask[0] = r.broadcast[0] = 0;
        sscanf(line, "%127s %256s %256s %256s %63s", r.vmkName, r.MapIPV4Address, r.ipv4_netMask, r.broadcast, type);
        // 1 stands for an address obtained by DHCP, 2 for all else, including a line without a
        // type column.
        r.ipv4_dhcp = strcmp(type, "DHCP") == 0 ? 1 : 2;
        if (r.MapIPV4Address[0]) {
            r.ipAddress = nic_dotted_quad(r.MapIPV4Address);
            r.netMask = nic_dotted_quad(r.ipv4_netMask);
            const char *dot = strrchr(r.broadcast, '.');
            if (dot) {
                int last = 0;
                sscanf(dot, ".%d", &last);
                r.bcastAddr = (unsigned)last % 2;
            }
        }
    }
    fclose(fp);
    // These passes find rows by the vmkName read above, and update_vmnic_names also needs the
    // vSwitch name that update_vswitch_names stores, so the order must stay.
    update_ipv6_addrs(count, rows);
    update_vswitch_names(count, rows);
    update_vmnic_names(count, rows);
}

namespace {

ipTable_t *row_named(int count, ipTable_t *rows, const char *vmk)
{
    for (int i = 0; i < count; i++)
        if (strcmp(rows[i].vmkName, vmk) == 0)
            return &rows[i];
    return nullptr;
}

} // namespace

void update_ipv6_addrs(int count, ipTable_t *rows)
{
    FILE *fp = open_data_file(VESK_IPV6_FILE);
    if (!fp) {
        DEBUGMSGTL(("ztkNic", "update_ipv6_addrs(): Unable to open %s\n", VESK_IPV6_FILE));
        return;
    }
    skip_lines(fp, 2);
    char line[1024];
    while (read_line(fp, line, sizeof line)) {
        char ifc[128] = "", addr[257] = "", prefix[64] = "", type[64] = "";
        sscanf(line, "%127s %256s %63s %63s", ifc, addr, prefix, type);
        // An interface missing from the IPv4 listing has no row and is skipped. Several lines for
        // one interface join their addresses with spaces, until the text has reached 214
        // characters.
        ipTable_t *r = row_named(count, rows, ifc);
        if (!r || strlen(r->MapIPV6Address) >= 214)
            continue;
        append_spaced(r->MapIPV6Address, sizeof r->MapIPV6Address, addr);
        // With several addresses the last line read sets the prefix length and the DHCP flag for
        // the whole row.
        r->pipv6_refix_length = (uint32_t)strtoul(prefix, nullptr, 0);
        r->ipv6_dhcp = strcmp(type, "DHCP") == 0 ? 1 : 2;
    }
    fclose(fp);
}

void update_vswitch_names(int count, ipTable_t *rows)
{
    FILE *fp = open_data_file(VESK_IP_FILE);
    if (!fp) {
        DEBUGMSGTL(("ztkNic", "update_vswitch_names(): Unable to open %s\n", VESK_IP_FILE));
        return;
    }
    char line[1024];
    // When the first line already opens a block, it must be used before another is read. The flag
    // makes the loop test skip its read exactly once.
    bool have = first_block_line(fp, line, sizeof line, "vmk");
    while (have || read_line(fp, line, sizeof line)) {
        have = false;
        if (strncmp(line, "vmk", 3) != 0)
            continue;
        char name[128] = "";
        if (!read_line(fp, line, sizeof line))
            break;
        sscanf(line, "   Name: %127s", name);
        ipTable_t *r = row_named(count, rows, name);
        // The remaining lines of an unknown interface need no special handling: the loop passes
        // over them until one starts with "vmk".
        if (!r)
            continue;
        char portset[128] = "";
        bool ok = true;
        // Relies on the fixed layout of a block: heading, Name, two lines that are not used, then
        // Portset. The third read leaves the Portset line in the buffer.
        for (int k = 0; k < 3 && ok; k++)
            ok = read_line(fp, line, sizeof line);
        if (!ok)
            break;
        if (sscanf(line, "   Portset: %127s", portset) == 1)
            vesk_strlcpy(r->vswitch, portset, sizeof r->vswitch);
    }
    fclose(fp);
}

int update_vmnic_names(int count, ipTable_t *rows)
{
    // Reads the vSwitch listing into vswTbl, then joins it to the address rows by name. Returns
    // the number of vSwitches read, 0 if the file cannot be opened; with null rows only vswTbl is
    // filled.
    FILE *fp = open_data_file(VESK_VSW_FILE);
    if (!fp) {
        DEBUGMSGTL(("ztkNic", "update_vmnic_names(): Unable to open %s\n", VESK_VSW_FILE));
        return 0;
    }
    char line[1024];
    int n = 0;
    bool have = first_block_line(fp, line, sizeof line, "vSwitch");
    while (n < NIC_MAX_VSWITCHES && (have || read_line(fp, line, sizeof line))) {
        have = false;
        if (strncmp(line, "vSwitch", 7) != 0)
            continue;
        vsw_tbl &v = vswTbl[n];
        if (!read_line(fp, line, sizeof line))
            break;
        char name[64] = "";
        sscanf(line, "   Name: %63s", name);
        vesk_strlcpy(v.vswname, name, sizeof v.vswname);
        v.ifcount = 0;
        skip_lines(fp, 4);
        // A listing that ends here still counts this vSwitch, because its name is known; it simply
        // has no uplinks.
        if (!read_line(fp, line, sizeof line)) {
            n++;
            break;
        }
        if (strstr(line, "MTU:")) {
            int mtu = 0;
            sscanf(line, "   MTU: %d", &mtu);
            v.mtu = (uint32_t)mtu;
        }
        skip_lines(fp, 5);
        if (read_line(fp, line, sizeof line) && strstr(line, "Uplinks:")) {
            const char *colon = strchr(line, ':');
            // Steps over the colon and the blank after it. "Uplinks: vmnic0, vmnic1" leaves
            // "vmnic0, vmnic1", which the loop splits at the comma into two names.
            const char *list = colon[1] ? colon + 2 : colon + 1;
            if (list > line + strlen(line))
                list = line + strlen(line);
            std::string rest(list);
            size_t pos = 0;
            while (pos <= rest.size()) {
                size_t comma = rest.find(',', pos);
                std::string piece = rest.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
                char tok[128] = "";
                // %s drops the blank before a name, and an empty piece yields no token, so a
                // vSwitch without uplinks keeps ifcount 0. Names beyond NIC_MAX_UPLINKS are left
                // out.
                if (sscanf(piece.c_str(), "%127s", tok) == 1 && v.ifcount < NIC_MAX_UPLINKS)
                    vesk_strlcpy(v.ifname[v.ifcount++], tok, sizeof v.ifname[0]);
                if (comma == std::string::npos)
                    break;
                pos = comma + 1;
            }
        }
        n++;
    }
    fclose(fp);
    for (int i = 0; rows && i < count; i++) {
        for (int k = 0; k < n; k++) {
            if (strcmp(vswTbl[k].vswname, rows[i].vswitch) != 0)
                continue;
            rows[i].ifcount = vswTbl[k].ifcount;
            rows[i].reasmMaxSz = vswTbl[k].mtu;
            for (unsigned j = 0; j < vswTbl[k].ifcount; j++) {
                vesk_strlcpy(rows[i].ifName[j], vswTbl[k].ifname[j], sizeof rows[i].ifName[j]);
                // The index is unknown at this point; 0 marks it so until updateIpAddrIfIndex
                // fills it in. That function must therefore run again after each rebuild of the
                // address table.
                rows[i].ifIndex[j] = 0;
            }
            break;
        }
    }
    return n;
}

void updateIpAddrIfIndex(int run)
{
    // Needs both the address table and the physical adapter table. An uplink whose name matches no
    // adapter keeps its index of 0.
    if (!run || NicMibVars.NumIPs < 1 || !NicMibVars.pIpTable)
        return;
    for (int r = 0; r < NicMibVars.NumIPs; r++) {
        ipTable_t &row = NicMibVars.pIpTable[r];
        for (unsigned j = 0; j < row.ifcount && j < NIC_MAX_UPLINKS; j++)
            for (int p = 0; NicMibVars.pIfPhys && p < NicMibVars.NumPhysNics; p++)
                if (strcmp(NicMibVars.pIfPhys[p].InterfaceName, row.ifName[j]) == 0) {
                    row.ifIndex[j] = (unsigned)NicMibVars.pIfPhys[p].AdapterIndex;
                    break;
                }
    }
}

namespace {

bool uses_uplink(const ipTable_t &row, const char *name)
{
    for (unsigned j = 0; j < row.ifcount && j < NIC_MAX_UPLINKS; j++)
        if (strcmp(row.ifName[j], name) == 0)
            return true;
    return false;
}

} // namespace

int vmw_get_ip(const char *name, dynamic_interface_info_t *info, int count, const ipTable_t *rows)
{
    // Without rows info is left exactly as it came, so not even the "N/A" below is set. With rows
    // but no match, "N/A" is the only change.
    if (count < 1 || !rows)
        return 0;
    vesk_strlcpy(info->pipv6_shorthand_addr, "N/A", sizeof info->pipv6_shorthand_addr);
    // The first row whose uplinks include the adapter supplies the IPv4 data, prefix length and
    // DHCP flags. Later rows that share the uplink contribute only their IPv6 addresses.
    int first = -1;
    for (int i = 0; i < count && first < 0; i++)
        if (uses_uplink(rows[i], name))
            first = i;
    if (first < 0)
        return 0;
    const ipTable_t &r = rows[first];
    vesk_strlcpy(info->pip_addr, r.MapIPV4Address, sizeof info->pip_addr);
    vesk_strlcpy(info->pnetmask, r.ipv4_netMask, sizeof info->pnetmask);
    vesk_strlcpy(info->pbroadcast, r.broadcast, sizeof info->pbroadcast);
    info->ipv4_dhcp = (int)r.ipv4_dhcp;
    vesk_strlcpy(info->pipv6_addr, r.MapIPV6Address, sizeof info->pipv6_addr);
    vesk_strlcpy(info->pipv6_shorthand_addr, r.MapIPV6Address, sizeof info->pipv6_shorthand_addr);
    info->pipv6_refix_length = r.pipv6_refix_length;
    info->ipv6_dhcp = (int)r.ipv6_dhcp;
    for (int i = first + 1; i < count; i++) {
        for (unsigned j = 0; j < rows[i].ifcount && j < NIC_MAX_UPLINKS; j++) {
            if (strcmp(rows[i].ifName[j], name) != 0)
                continue;
            // Stops adding once the text has 214 characters or more, the same limit
            // update_ipv6_addrs applies to a row.
            if (strlen(info->pipv6_addr) >= 214)
                break;
            std::string extra = std::string(" ") + rows[i].MapIPV6Address;
            strncat(info->pipv6_addr, extra.c_str(), sizeof info->pipv6_addr - 1 - strlen(info->pipv6_addr));
            strncat(info->pipv6_shorthand_addr, extra.c_str(),
                    sizeof info->pipv6_shorthand_addr - 1 - strlen(info->pipv6_shorthand_addr));
        }
    }
    return 0;
}

int vmw_get_route_info(commonRouteTable_t **routes)
{
    *routes = nullptr;
    FILE *fp = open_data_file(VESK_ROUTE_FILE);
    if (!fp) {
        snmp_log(LOG_ERR, "vmw_get_route_info(): Unable to open file %s\n", VESK_ROUTE_FILE);
        return 0;
    }
    int n = nic_listing_rows(fp, 2, NIC_MAX_FILE_ROWS, VESK_ROUTE_FILE);
    // An empty listing and a failed allocation end alike, with 0 and a null *routes. Otherwise the
    // array belongs to the caller, who has to free it.
    auto *list = n > 0 ? static_cast<commonRouteTable_t *>(calloc((size_t)n, sizeof(commonRouteTable_t))) : nullptr;
    if (!list) {
        fclose(fp);
        return 0;
    }
    char line[1024];
    int k = 0;
    while (k < n && read_line(fp, line, sizeof line)) {
        commonRouteTable_t &r = list[k++];
        // The gateway column is read only to get to the interface name behind it and is not kept.
        char gw[NIC_TEXT_LEN] = "";
        sscanf(line, "%256s %256s %256s %256s", r.routeDest, r.routeMask, gw, r.vmkname);
        if (strcmp(r.routeDest, "default") == 0)
            vesk_strlcpy(r.routeDest, "0.0.0.0", sizeof r.routeDest);
    }
    fclose(fp);
    *routes = list;
    return n;
}

void get_vmk_ifindex(ipRouteTable_t *route, const char *vmkname)
{
    if (NicMibVars.NumIPs < 1 || !NicMibVars.pIpTable)
        return;
    // The index is that of the interface's first uplink, so updateIpAddrIfIndex must have run
    // before, or 0 is copied. An unknown interface leaves the route as it was, zeroed by the
    // caller's calloc.
    for (int i = 0; i < NicMibVars.NumIPs; i++)
        if (strcmp(NicMibVars.pIpTable[i].vmkName, vmkname) == 0) {
            route->routeIfIndex = NicMibVars.pIpTable[i].ifIndex[0];
            route->routeNextHop = NicMibVars.pIpTable[i].ipAddress;
            return;
        }
}

void iGetIpRouteInfo(int rebuild)
{
    if (!rebuild)
        return;
    // As with the address table, the old routes are dropped and the count cleared first, so every
    // early return below leaves an empty but consistent table.
    free(NicMibVars.pIpRouteTable);
    NicMibVars.pIpRouteTable = nullptr;
    NicMibVars.NumRoutes = 0;
    commonRouteTable_t *parsed = nullptr;
    int n = vmw_get_route_info(&parsed);
    if (n <= 0) {
        free(parsed);
        return;
    }
    NicMibVars.pIpRouteTable = static_cast<ipRouteTable_t *>(calloc((size_t)n, sizeof(ipRouteTable_t)));
    if (!NicMibVars.pIpRouteTable) {
        free(parsed);
        return;
    }
    // The count is published only once the array exists, so NumRoutes never promises rows that are
    // not there.
    NicMibVars.NumRoutes = n;
    for (int k = 0; k < n; k++) {
        ipRouteTable_t &r = NicMibVars.pIpRouteTable[k];
        get_vmk_ifindex(&r, parsed[k].vmkname);
        r.routeDest = nic_dotted_quad(parsed[k].routeDest);
        r.routeMask = nic_dotted_quad(parsed[k].routeMask);
        // Metrics without a value are set to 0xFFFFFFFF, which is -1 when read as a signed 32-bit
        // number.
        r.routeMetric1 = isVMwareClassic ? parsed[k].routeMetric1 : 0xFFFFFFFFu;
        r.routeMetric2 = r.routeMetric3 = r.routeMetric4 = r.routeMetric5 = 0xFFFFFFFFu;
        r.routeType = 1;
        r.routeProto = 1;
        r.routeAge = 0;
    }
    // The parsed text rows are only an intermediate form; their values have been converted and
    // copied, so nothing refers to them any more.
    free(parsed);
}
