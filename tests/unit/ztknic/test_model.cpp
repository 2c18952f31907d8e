// The NIC model refreshed over the rack5 fixture host: eight adapters of three
// drivers (ntg3 and nmlx5_core through the native library, i40en through the
// ethtool nodes), one port down, three VMkernel interfaces and four routes.
#include "nic_test_root.h"

#include "common_utilities.h"
#include "mib_status.h"
#include "port_map.h"
#include "ztknic.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using nictest::Host;

// Turns the raw address bytes into upper-case text with colons, such as 98:F2:B3:2A:6C:10, which
// needs 17 characters and a terminator. The return builds a std::string from buf before buf goes
// out of scope, so callers may keep the result.
std::string mac_text(const unsigned char *m)
{
    char buf[32];
    nic_format_mac(m, buf, sizeof buf);
    return buf;
}

// Runs one refresh under the module's lock and hands back the model, which the tests then read
// with the lock released. Taking the lock also starts the module when it is not running, so tests
// that skip InitLibZtkNic still get a working model.
ztkNic_t *refresh(void)
{
    lock_mibvar_mutex();
    ztkNic_t *m = pstrGetNicMibVariables();
    unlock_mibvar_mutex();
    return m;
}

// The first two names are expected where the model table knows the adapter's ids. The third is the
// PCI board name, used for the two ports without a model row.
const char *kBT419 = "Orva Ethernet 1Gb 4-port BT419 Adapter";
const char *kIX710 = "Orva Ethernet 10Gb 2-port IX710 Adapter";
const char *kCX4 = "Stand-up ConnectX-4 Lx EN, 25GbE dual-port SFP28, PCIe3.0 x8, MCX4121A-ACAT";
const char *kDate = "2020-02-11T09:41:27.518443+00:00";

// Expected physical rows, from the NIC list, nics.json, the PCI listing
// (ids, IRQ), the SMBIOS slots and firmware records, the model table and the
// package database of rack5.
struct PhysRow {
    const char *name;
    // 1 where the native library serves the adapter, 0 where the ethtool nodes do.
    int native;
    const char *adapter_name, *part;
    // Port counts from 1, so function 0 of a card is port 1. The bus is the hexadecimal part of
    // the PCI address: 0000:13:00.0 gives 0x13.
    int slot, port, bus, pci_slot, irq;
    // In Mbps; a port that is down is expected to report 0, not its last or highest speed.
    unsigned speed;
    int duplex, autoneg, code, mtu;
    const char *fw, *mac, *driver, *version, *date, *pci_location;
    // A port that is up has 2, 2, 1, 1 here; vmnic3, down since boot, has 1, 1, 2, 2. The status
    // value is checked against both AdapterStatus and AdapterState.
    int cond, status, if_status, at_boot;
};
// Rows stand in the order of the NIC list, as the tests match them to the model by position.
// LogicalRows reads the same table with the same index, so a row moved or added here changes that
// test too.
const PhysRow kPhys[] = {
    {"vmnic0", 1, kBT419, "ORV-NA0101-01", 0, 1, 2, 0, 16, 1000, 3, 0, 8, 1500, "20.26.41", "98:F2:B3:2A:6C:10",
     "ntg3", "4.1.3.2", kDate, "0000:02:00.0", 2, 2, 1, 1},
    {"vmnic1", 1, kBT419, "ORV-NA0101-01", 0, 2, 2, 1, 17, 1000, 3, 0, 8, 1500, "20.26.41", "98:F2:B3:2A:6C:11",
     "ntg3", "4.1.3.2", kDate, "0000:02:00.1", 2, 2, 1, 1},
    {"vmnic2", 1, kBT419, "ORV-NA0101-01", 0, 3, 2, 2, 18, 1000, 3, 0, 8, 1500, "20.26.41", "98:F2:B3:2A:6C:12",
     "ntg3", "4.1.3.2", kDate, "0000:02:00.2", 2, 2, 1, 1},
    // Down since boot: condition other, link state as first seen.
    {"vmnic3", 1, kBT419, "ORV-NA0101-01", 0, 4, 2, 3, 19, 0, 2, 0, 1, 1500, "20.26.41", "98:F2:B3:2A:6C:13",
     "ntg3", "4.1.3.2", kDate, "0000:02:00.3", 1, 1, 2, 2},
    {"vmnic4", 0, kIX710, "ORV-NA0131-01", 1, 1, 0x13, 0, 26, 10000, 3, 0, 9, 9000, "10.51 0x80003e6e 1.2829.0",
     "3C:FD:FE:B1:22:40", "i40en", "1.8.1.9", kDate, "0000:13:00.0", 2, 2, 1, 1},
    {"vmnic5", 0, kIX710, "ORV-NA0131-01", 1, 2, 0x13, 1, 27, 10000, 3, 1, 2, 9000, "10.51 0x80003e6e 1.2829.0",
     "3C:FD:FE:B1:22:41", "i40en", "1.8.1.9", kDate, "0000:13:00.1", 2, 2, 1, 1},
    // No model row for these ids: the PCI board name; no package named like the driver.
    {"vmnic6", 1, kCX4, "UNKNOWN", 2, 1, 0x14, 0, 28, 25000, 3, 0, 1, 1500, "14.32.1010", "0C:42:A1:5E:7A:B0",
     "nmlx5_core", "4.17.13.1", "", "0000:14:00.0", 2, 2, 1, 1},
    {"vmnic7", 1, kCX4, "UNKNOWN", 2, 2, 0x14, 1, 29, 25000, 3, 0, 1, 1500, "14.32.1010", "0C:42:A1:5E:7A:B1",
     "nmlx5_core", "4.17.13.1", "", "0000:14:00.1", 2, 2, 1, 1},
};

TEST(NicModel, PhysicalRowsOfTheFixtureHost)
{
    Host h;
    h.start();
    // The fixture host has to be in place first, because starting the module builds the port map
    // from the host's PCI data.
    InitLibZtkNic();
    ztkNic_t *m = refresh();
    // A fatal check, as the loop below indexes eight rows of pIfPhys and would read past a shorter
    // array.
    ASSERT_EQ(m->NumPhysNics, 8);
    ASSERT_EQ(m->NumLogNics, 8);
    for (int i = 0; i < 8; i++) {
        const PhysRow &e = kPhys[i];
        const ztkNicIfPhysical_t &p = m->pIfPhys[i];
        SCOPED_TRACE(e.name);
        EXPECT_STREQ(p.InterfaceName, e.name);
        // Indexes count from 1 in list order: vmnic0 has 1 and vmnic7 has 8. The address and route
        // rows refer to adapters by this number.
        EXPECT_EQ(p.AdapterIndex, i + 1);
        EXPECT_EQ(p.native, e.native);
        EXPECT_STREQ(p.AdapterName, e.adapter_name);
        EXPECT_STREQ(p.AdapterPartNumber, e.part);
        EXPECT_EQ(p.AdapterSlot, e.slot);
        EXPECT_EQ(std::string(p.AdapterHwLocation), "Slot " + std::to_string(e.slot));
        EXPECT_EQ(p.AdapterPort, e.port);
        EXPECT_EQ(p.PCI_Bus, e.bus);
        EXPECT_EQ(p.PCI_Slot, e.pci_slot);
        EXPECT_EQ(p.AdapterIrq, e.irq);
        EXPECT_EQ(p.AdapterMapSpeedMbps, e.speed);
        EXPECT_EQ(p.AdapterDuplexState, e.duplex);
        EXPECT_EQ(p.AdapterAutoNegotiate, e.autoneg);
        EXPECT_EQ(p.AdapterConfiguredSpeedDuplex, e.code);
        EXPECT_EQ(p.AdapterMTU, e.mtu);
        EXPECT_STREQ(p.AdapterFWVersion, e.fw);
        EXPECT_EQ(mac_text(p.AdapterMACAddress), e.mac);
        EXPECT_STREQ(p.pchDriverName, e.driver);
        EXPECT_STREQ(p.pchDriverVersion, e.version);
        EXPECT_STREQ(p.pchDriverDate, e.date);
        EXPECT_STREQ(p.AdapterHwPciLocation, e.pci_location);
        EXPECT_EQ(p.AdapterCondition, e.cond);
        EXPECT_EQ(p.AdapterStatus, e.status);
        EXPECT_EQ(p.AdapterState, e.status);
        EXPECT_EQ(p.AdapterIfStatus, e.if_status);
        EXPECT_EQ(p.link_status_at_boot, e.at_boot);
        // This value and the three that follow do not depend on the row: native and ethtool
        // adapters, up or down, are expected to hold the same ones.
        EXPECT_EQ(p.AdapterRole, 255);
        EXPECT_EQ(p.AdapterDma, -1);
        EXPECT_EQ(p.AdapterIoBayNo, -1);
        EXPECT_EQ(p.AdapterVirtualPort, -1);
        EXPECT_EQ(p.AdapterStatsValid, 1);
        // The interface number is an eight-byte field with the index in its first byte, so vmnic4
        // holds 5 and seven zeros. memcmp is needed because a string comparison would stop at the
        // first zero and miss the rest.
        const unsigned char num[8] = {(unsigned char)(i + 1), 0, 0, 0, 0, 0, 0, 0};
        EXPECT_EQ(memcmp(p.AdapterIfNumber, num, 8), 0);
    }
    // One adapter down since boot leaves the overall conditions ok.
    EXPECT_EQ(m->MibCondition, 2);
    // The same roll-up is published in four places: two fields of the model, the health array and
    // the MIB status array. vmnic3 has condition 1 but was down at boot, so it leaves the result
    // at 2.
    EXPECT_EQ(m->MapOverallCondition, 2);
    EXPECT_EQ(vesk_health_array()[ZTK_HEALTH_NIC], 2);
    EXPECT_EQ(ztkHostMibStatusArray[ZTK_MIB_NIC].cond, 2);
}

// Counters: i40en through named statistics, ntg3 and nmlx5_core through the
// library's counters (64-bit values reduced modulo 2^32).
struct Counters {
    const char *name;
    uint32_t in_oct, out_oct, good_rx, good_tx, in_ucast, in_nucast, out_ucast, out_nucast, in_disc, out_disc,
        too_long, mac_rx, mac_tx, bad_rx, bad_tx;
};
// Values above 32 bits wrap: 6000000000 received octets minus 4294967296 leave the 1705032704 of
// vmnic6, and 5000000000 sent leave 705032704. In these rows bad_rx is too_long plus mac_rx, for
// vmnic4 5 + 3 = 8, and bad_tx equals mac_tx. The native rows expect 0 for sent unicast and
// non-unicast packets, while the ethtool rows have real counts.
const Counters kCounters[] = {
    {"vmnic0", 750000000, 600000000, 500000, 400000, 498000, 800, 0, 0, 0, 0, 1, 2, 1, 3, 1},
    {"vmnic3", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {"vmnic4", 15000000, 12000000, 10000, 9000, 10000, 1500, 9000, 51, 7, 2, 5, 3, 1, 8, 1},
    {"vmnic5", 30000000, 24000000, 20000, 18000, 20000, 3000, 18000, 51, 7, 2, 5, 3, 1, 8, 1},
    {"vmnic6", 1705032704, 705032704, 9000000, 8000000, 8996000, 1000, 0, 0, 5, 1, 0, 0, 0, 0, 0},
};

TEST(NicModel, Counters)
{
    Host h;
    h.start();
    ztkNic_t *m = refresh();
    ASSERT_EQ(m->NumPhysNics, 8);
    for (const Counters &c : kCounters) {
        SCOPED_TRACE(c.name);
        const ztkNicIfPhysical_t *p = nullptr;
        // Looked up by name, since the table covers five of the eight adapters and its positions
        // do not match the model's.
        for (int i = 0; i < m->NumPhysNics; i++)
            if (strcmp(m->pIfPhys[i].InterfaceName, c.name) == 0)
                p = &m->pIfPhys[i];
        // Fatal, so a missing adapter ends the test here and the null pointer is not followed
        // below.
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->AdapterInOctets, c.in_oct);
        EXPECT_EQ(p->AdapterOutOctets, c.out_oct);
        EXPECT_EQ(p->AdapterGoodReceives, c.good_rx);
        EXPECT_EQ(p->AdapterGoodTransmits, c.good_tx);
        EXPECT_EQ(p->AdapterInUCastPackets, c.in_ucast);
        EXPECT_EQ(p->AdapterInNUCastPackets, c.in_nucast);
        EXPECT_EQ(p->AdapterOutUCastPackets, c.out_ucast);
        EXPECT_EQ(p->AdapterOutNUCastPackets, c.out_nucast);
        EXPECT_EQ(p->AdapterInDiscards, c.in_disc);
        EXPECT_EQ(p->AdapterOutDiscards, c.out_disc);
        EXPECT_EQ(p->AdapterFrameTooLongs, c.too_long);
        EXPECT_EQ(p->AdapterInternalMacReceiveErrors, c.mac_rx);
        EXPECT_EQ(p->AdapterInternalMacTransmitErrors, c.mac_tx);
        EXPECT_EQ(p->AdapterBadReceives, c.bad_rx);
        EXPECT_EQ(p->AdapterBadTransmits, c.bad_tx);
    }
}

// Logical rows: the addresses of the first VMkernel interface that uses the
// adapter as uplink.
struct LogRow {
    const char *name, *ipv4, *mask, *bcast, *ipv6;
    // 1 is expected for the two uplinks of vmk1 and 2 for the rest, adapters without an address
    // included.
    unsigned v4_dhcp, v6_dhcp;
};
// Both IPv6 addresses of vmk0 share one string, separated by a space.
const char *kVmk0v6 = "fe80::9af2:b3ff:fe2a:6c10 2001:db8:40:12::21";
// Uplinks of one interface repeat its addresses: vmnic0 and vmnic1 both show those of vmk0. An
// adapter that is no uplink has empty IPv4 texts but "N/A" for IPv6, so the two cases must not be
// tested alike.
const LogRow kLog[] = {
    {"vmnic0", "10.40.12.21", "255.255.255.0", "10.40.12.255", kVmk0v6, 2, 2},
    {"vmnic1", "10.40.12.21", "255.255.255.0", "10.40.12.255", kVmk0v6, 2, 2},
    {"vmnic2", "", "", "", "N/A", 2, 2},
    {"vmnic3", "", "", "", "N/A", 2, 2},
    {"vmnic4", "172.16.8.21", "255.255.252.0", "172.16.11.255", "fe80::3efd:feff:feb1:2240", 1, 2},
    {"vmnic5", "172.16.8.21", "255.255.252.0", "172.16.11.255", "fe80::3efd:feff:feb1:2240", 1, 2},
    {"vmnic6", "192.168.50.21", "255.255.255.0", "192.168.50.255", "fe80::e42:a1ff:fe5e:7ab0", 2, 2},
    {"vmnic7", "", "", "", "N/A", 2, 2},
};

TEST(NicModel, LogicalRows)
{
    Host h;
    h.start();
    ztkNic_t *m = refresh();
    ASSERT_EQ(m->NumLogNics, 8);
    for (int i = 0; i < 8; i++) {
        const LogRow &e = kLog[i];
        const ztkNicIfLogical_t &l = m->pIfLog[i];
        SCOPED_TRACE(e.name);
        EXPECT_STREQ(l.InterfaceName, e.name);
        EXPECT_EQ(l.MapIndex, i + 1);
        EXPECT_EQ(std::string(l.MapDescription), std::string("Logical Interface for ") + e.name);
        EXPECT_STREQ(l.MapIPV4Address, e.ipv4);
        EXPECT_STREQ(l.netMask, e.mask);
        EXPECT_STREQ(l.broadcast, e.bcast);
        EXPECT_STREQ(l.MapIPV6Address, e.ipv6);
        EXPECT_EQ(l.ipv4_dhcp, e.v4_dhcp);
        EXPECT_EQ(l.ipv6_dhcp, e.v6_dhcp);
        // Each logical row stands for one physical adapter, and the first byte of its list names
        // that adapter by its index from 1.
        EXPECT_EQ(l.MapPhysicalAdapters[0], (char)(i + 1));
        EXPECT_EQ(l.MapCondition, kPhys[i].cond);
        // Status and OK count follow the physical condition: an ok adapter gives 2 and a count of
        // 1, while vmnic3 with condition 1 gives 1 and a count of 0.
        EXPECT_EQ(l.MapStatus, kPhys[i].cond == 2 ? 2 : 1);
        EXPECT_EQ(l.MapAdapterOKCount, kPhys[i].cond == 2 ? 1 : 0);
        EXPECT_EQ(l.MapSpeedMbps, kPhys[i].speed);
        EXPECT_STREQ(l.MapHwPciLocation, kPhys[i].pci_location);
        EXPECT_EQ(l.MapGroupType, 2);
        EXPECT_EQ(l.MapAdapterCount, 1);
        EXPECT_EQ(l.MapSwitchoverMode, 2);
    }
}

// 10.40.12.21 and friends as numbers, first octet lowest.
const uint32_t kVmk0 = 10u | 40u << 8 | 12u << 16 | 21u << 24;
const uint32_t kVmk1 = 172u | 16u << 8 | 8u << 16 | 21u << 24;
const uint32_t kVmk2 = 192u | 168u << 8 | 50u << 16 | 21u << 24;

TEST(NicModel, InterfaceAndRouteTables)
{
    Host h;
    h.start();
    ztkNic_t *m = refresh();
    ASSERT_EQ(m->NumIPs, 3);
    struct IpRow {
        const char *vmk, *vswitch;
        uint32_t addr, mask;
        unsigned mtu, ifcount, dhcp;
        // Uplinks in the order the model holds them, which is not sorted: vmk0 has vmnic1 before
        // vmnic0, hence the indexes 2 and 1. The order matters, because routes take the index of
        // the first uplink.
        const char *up0, *up1;
        unsigned idx0, idx1;
    } rows[] = {
        {"vmk0", "vSwitch0", kVmk0, 0x00FFFFFF, 1500, 2, 2, "vmnic1", "vmnic0", 2, 1},
        {"vmk1", "vSwitch1", kVmk1, 0x00FCFFFF, 9000, 2, 1, "vmnic4", "vmnic5", 5, 6},
        {"vmk2", "vSwitch2", kVmk2, 0x00FFFFFF, 1500, 1, 2, "vmnic6", "", 7, 0},
    };
    for (int i = 0; i < 3; i++) {
        const ipTable_t &r = m->pIpTable[i];
        SCOPED_TRACE(rows[i].vmk);
        EXPECT_STREQ(r.vmkName, rows[i].vmk);
        EXPECT_STREQ(r.vswitch, rows[i].vswitch);
        EXPECT_EQ(r.ipAddress, rows[i].addr);
        // Masks use the same byte order as the addresses: 0x00FCFFFF reads 255, 255, 252, 0 from
        // the lowest byte up.
        EXPECT_EQ(r.netMask, rows[i].mask);
        EXPECT_EQ(r.bcastAddr, 1u);
        EXPECT_EQ(r.reasmMaxSz, rows[i].mtu);
        EXPECT_EQ(r.ipv4_dhcp, rows[i].dhcp);
        ASSERT_EQ(r.ifcount, rows[i].ifcount);
        EXPECT_STREQ(r.ifName[0], rows[i].up0);
        EXPECT_EQ(r.ifIndex[0], rows[i].idx0);
        // vmk2 has a single uplink, so the empty name and index 0 in its expected row are
        // placeholders that are not compared.
        if (r.ifcount > 1) {
            EXPECT_STREQ(r.ifName[1], rows[i].up1);
            EXPECT_EQ(r.ifIndex[1], rows[i].idx1);
        }
    }
    // Routes: next hop is the address of the interface the route names, the
    // interface index that of its first uplink.
    struct Route {
        uint32_t dest, mask, hop;
        unsigned ifindex;
    } routes[] = {
        {0, 0, kVmk0, 2},
        {10u | 40u << 8 | 12u << 16, 0x00FFFFFF, kVmk0, 2},
        {172u | 16u << 8 | 8u << 16, 0x00FCFFFF, kVmk1, 5},
        {192u | 168u << 8 | 50u << 16, 0x00FFFFFF, kVmk2, 7},
    };
    ASSERT_EQ(m->NumRoutes, 4);
    for (int k = 0; k < 4; k++) {
        const ipRouteTable_t &r = m->pIpRouteTable[k];
        SCOPED_TRACE(k);
        EXPECT_EQ(r.routeDest, routes[k].dest);
        EXPECT_EQ(r.routeMask, routes[k].mask);
        EXPECT_EQ(r.routeNextHop, routes[k].hop);
        EXPECT_EQ(r.routeIfIndex, routes[k].ifindex);
        EXPECT_EQ(r.routeType, 1u);
        EXPECT_EQ(r.routeProto, 1u);
        EXPECT_EQ(r.routeAge, 0u);
        // This is -1 held in an unsigned field, the value the standard route table uses for a
        // metric that is not in use.
        EXPECT_EQ(r.routeMetric1, 0xFFFFFFFFu);
        EXPECT_EQ(r.routeMetric5, 0xFFFFFFFFu);
    }
}

// rack4: a four-port ntg3 adapter through the library, a two-port ixgben
// adapter through its ethtool nodes with its second port down.
TEST(NicModel, SecondFixtureHost)
{
    Host h;
    h.start("rack4");
    ztkNic_t *m = refresh();
    ASSERT_EQ(m->NumPhysNics, 6);
    // vmnic5 is the port that is down: speed 0, condition 1 and interface status 2, yet it still
    // gets port number 2 and its MTU.
    const struct {
        const char *name;
        int native, port;
        unsigned speed;
        int cond, if_status, mtu;
    } rows[] = {
        {"vmnic0", 1, 1, 1000, 2, 1, 1500}, {"vmnic1", 1, 2, 1000, 2, 1, 1500}, {"vmnic2", 1, 3, 1000, 2, 1, 1500},
        {"vmnic3", 1, 4, 1000, 2, 1, 1500}, {"vmnic4", 0, 1, 10000, 2, 1, 1500}, {"vmnic5", 0, 2, 0, 1, 2, 1500},
    };
    for (int i = 0; i < 6; i++) {
        SCOPED_TRACE(rows[i].name);
        const ztkNicIfPhysical_t &p = m->pIfPhys[i];
        EXPECT_STREQ(p.InterfaceName, rows[i].name);
        EXPECT_EQ(p.native, rows[i].native);
        EXPECT_EQ(p.AdapterPort, rows[i].port);
        EXPECT_EQ(p.AdapterMapSpeedMbps, rows[i].speed);
        EXPECT_EQ(p.AdapterCondition, rows[i].cond);
        EXPECT_EQ(p.AdapterIfStatus, rows[i].if_status);
        EXPECT_EQ(p.AdapterMTU, rows[i].mtu);
    }
    // The port that is down was already down at the first pass, so it does not pull the overall
    // condition from 2.
    EXPECT_EQ(m->MibCondition, 2);
    ASSERT_EQ(m->NumIPs, 1);
    // The one interface has uplinks on both cards, vmnic0 and vmnic4, which are indexes 1 and 5.
    // The logical row of vmnic4 therefore carries the address although it is the second uplink,
    // while the first route takes index 1.
    EXPECT_EQ(m->pIpTable[0].ifIndex[0], 1u);
    EXPECT_EQ(m->pIpTable[0].ifIndex[1], 5u);
    EXPECT_STREQ(m->pIfLog[4].MapIPV4Address, "10.20.4.14");
    EXPECT_EQ(m->pIfLog[4].ipv4_dhcp, 1u);
    ASSERT_EQ(m->NumRoutes, 2);
    EXPECT_EQ(m->pIpRouteTable[0].routeIfIndex, 1u);
}

} // namespace
