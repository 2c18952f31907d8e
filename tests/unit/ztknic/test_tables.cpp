// VMkernel-interface, virtual-switch and route tables from the collector's
// network files.
#include "nic_test_root.h"

#include "common_utilities.h"
#include "ztknic.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using nictest::Host;

// Each head is a title line plus a dashed rule, the two lines that stand above the rows. A test
// passes only the data rows, and Tables puts the matching head in front of them.
const char *kIpv4Head =
    "Name  IPv4 Address   IPv4 Netmask   IPv4 Broadcast  Address Type  Gateway    DHCP DNS\n"
    "----  -------------  -------------  --------------  ------------  ---------  --------\n";
const char *kIpv6Head =
    "Interface  Address                    Netmask  Type    Status\n"
    "---------  -------------------------  -------  ------  ---------\n";
const char *kRouteHead =
    "Network     Netmask        Gateway    Interface  Source\n"
    "----------  -------------  ---------  ---------  ------\n";

// Portset is the link between the files: its value must equal the name of a vsw_block for the
// interface to get uplinks. The MTU here stays 1500, so it can be told apart from a switch MTU.
std::string vmk_block(const char *name, const char *portset)
{
    return std::string(name) + "\n   Name: " + name + "\n   MAC Address: 00:50:56:00:00:01\n   Enabled: true\n"
           "   Portset: " + portset + "\n   Portgroup: PG\n   MTU: 1500\n";
}

std::string vsw_block(const char *name, int mtu, const std::string &uplinks)
{
    return std::string(name) + "\n   Name: " + name +
           "\n   Class: cswitch\n   Num Ports: 7168\n   Used Ports: 4\n   Configured Ports: 128\n"
           "   MTU: " + std::to_string(mtu) +
           "\n   CDP Status: listen\n   Beacon Enabled: false\n   Beacon Interval: 1\n   Beacon Threshold: 3\n"
           "   Beacon Required By: \n   Uplinks: " + uplinks + "\n   Portgroups: PG\n";
}

// Writes the collector files into the test host's tree. Only the files change; the tables in
// NicMibVars follow at the next load. It holds a reference, so the Host must be declared first and
// outlive it.
struct Tables {
    explicit Tables(Host &h) : host(h) {}
    Host &host;
    void ipv4(const std::string &rows) { host.write("tmp/vesk-ipv4.txt", kIpv4Head + rows); }
    void ipv6(const std::string &rows) { host.write("tmp/vesk-ipv6.txt", kIpv6Head + rows); }
    void ip(const std::string &blocks) { host.write("tmp/vesk-ip.txt", blocks); }
    void vsw(const std::string &blocks) { host.write("tmp/vesk-vsw.txt", blocks); }
    void routes(const std::string &rows) { host.write("tmp/vesk-route.txt", kRouteHead + rows); }
};

// One call loads the IPv4 rows and joins the IPv6, interface and switch files to them. Routes are
// loaded separately, by iGetIpRouteInfo.
void build(void)
{
    iGetIpAddrInfo(1);
}

TEST(AddressTable, InterfacesAddressesAndSwitches)
{
    Host h;
    h.start();
    Tables t(h);
    t.ipv4("vmk0  10.1.2.3       255.255.255.0  10.1.2.255      STATIC        10.1.2.1   false\n"
           "vmk1  172.16.8.21    255.255.252.0  172.16.11.254   DHCP          0.0.0.0    false\n");
    // The prefix length comes in decimal and in hex (0x40 is 64). vmk7 has no IPv4 row, so it must
    // not add an interface: NumIPs stays 2.
    t.ipv6("vmk0       fe80::1                          64  STATIC  PREFERRED\n"
           "vmk0       2001:db8::21                     0x40  DHCP    PREFERRED\n"
           "vmk7       fe80::7                          64  STATIC  PREFERRED\n");
    t.ip(vmk_block("vmk0", "vSwitch0") + "\n" + vmk_block("vmk1", "vSwitchX"));
    t.vsw(vsw_block("vSwitch0", 9000, "vmnic1, vmnic0"));
    build();
    ASSERT_EQ(NicMibVars.NumIPs, 2);
    const ipTable_t &a = NicMibVars.pIpTable[0];
    const ipTable_t &b = NicMibVars.pIpTable[1];
    EXPECT_STREQ(a.vmkName, "vmk0");
    // The first octet lands in the lowest byte: 10 is 0x0A, then 1, 2 and 3 move up, giving
    // 0x0302010A.
    EXPECT_EQ(a.ipAddress, 0x0302010Au);
    EXPECT_EQ(a.netMask, 0x00FFFFFFu);
    // Not an address but the lowest bit of the broadcast address: 255 is odd and gives 1, while
    // the 254 of vmk1 gives 0.
    EXPECT_EQ(a.bcastAddr, 1u);
    // STATIC reads as 2 and DHCP as 1.
    EXPECT_EQ(a.ipv4_dhcp, 2u);
    EXPECT_STREQ(a.MapIPV6Address, "fe80::1 2001:db8::21");
    EXPECT_EQ(a.pipv6_refix_length, 64u);
    EXPECT_EQ(a.ipv6_dhcp, 1u);
    EXPECT_STREQ(a.vswitch, "vSwitch0");
    // The 9000 is the MTU of vSwitch0; the interface's own block says 1500.
    EXPECT_EQ(a.reasmMaxSz, 9000u);
    ASSERT_EQ(a.ifcount, 2u);
    EXPECT_STREQ(a.ifName[0], "vmnic1");
    EXPECT_STREQ(a.ifName[1], "vmnic0");
    EXPECT_STREQ(b.vmkName, "vmk1");
    EXPECT_EQ(b.ipv4_dhcp, 1u);
    EXPECT_EQ(b.bcastAddr, 0u); // .254
    EXPECT_STREQ(b.MapIPV6Address, "");
    // The switch name comes from the interface's Portset, so it is filled in even without a
    // matching switch block.
    EXPECT_STREQ(b.vswitch, "vSwitchX");
    EXPECT_EQ(b.ifcount, 0u); // its switch is not listed

    // Adapter addresses: the first interface that uses the adapter.
    dynamic_interface_info_t info;
    memset(&info, 0, sizeof info);
    // vmnic0 is the second uplink of vSwitch0, so the search has to look past ifName[0] to reach
    // vmk0.
    vmw_get_ip("vmnic0", &info, NicMibVars.NumIPs, NicMibVars.pIpTable);
    EXPECT_STREQ(info.pip_addr, "10.1.2.3");
    EXPECT_STREQ(info.pnetmask, "255.255.255.0");
    EXPECT_STREQ(info.pbroadcast, "10.1.2.255");
    EXPECT_STREQ(info.pipv6_shorthand_addr, "fe80::1 2001:db8::21");
    EXPECT_EQ(info.ipv6_dhcp, 1);
    // Cleared again, or the address found for vmnic0 could still be there when the empty pip_addr
    // is checked. An adapter without an interface gets "N/A" only in the IPv6 text.
    memset(&info, 0, sizeof info);
    vmw_get_ip("vmnic5", &info, NicMibVars.NumIPs, NicMibVars.pIpTable);
    EXPECT_STREQ(info.pipv6_shorthand_addr, "N/A");
    EXPECT_STREQ(info.pip_addr, "");
}

// Several interfaces over one adapter: the IPv4 address of the first, the
// IPv6 addresses of all.
TEST(AddressTable, AdapterSharedByInterfaces)
{
    Host h;
    h.start();
    Tables t(h);
    t.ipv4("vmk0  10.0.0.1  255.0.0.0  10.255.255.255  STATIC  0.0.0.0  false\n"
           "vmk1  10.0.0.2  255.0.0.0  10.255.255.255  STATIC  0.0.0.0  false\n");
    t.ipv6("vmk0  fe80::1  64  STATIC  PREFERRED\n"
           "vmk1  fe80::2  64  STATIC  PREFERRED\n");
    t.ip(vmk_block("vmk0", "vSwitch0") + vmk_block("vmk1", "vSwitch1"));
    // vmnic0 is reached twice: through vSwitch0 from vmk0, and as the second uplink of vSwitch1
    // from vmk1.
    t.vsw(vsw_block("vSwitch0", 1500, "vmnic0") + vsw_block("vSwitch1", 1500, "vmnic2, vmnic0"));
    build();
    dynamic_interface_info_t info;
    memset(&info, 0, sizeof info);
    vmw_get_ip("vmnic0", &info, NicMibVars.NumIPs, NicMibVars.pIpTable);
    EXPECT_STREQ(info.pip_addr, "10.0.0.1");
    EXPECT_STREQ(info.pipv6_addr, "fe80::1 fe80::2");
    EXPECT_STREQ(info.pipv6_shorthand_addr, "fe80::1 fe80::2");
}

TEST(AddressTable, UplinkLists)
{
    Host h;
    h.start();
    Tables t(h);
    std::string forty;
    for (int k = 0; k < 40; k++)
        forty += (k ? ", vmnic" : "vmnic") + std::to_string(k);
    // Forty uplinks are cut to the first 32, so the last one kept is vmnic31. A trailing comma
    // adds no empty entry.
    const struct {
        std::string uplinks;
        unsigned count;
        const char *first, *last;
    } cases[] = {
        {"vmnic1, vmnic0", 2, "vmnic1", "vmnic0"},
        {forty, 32, "vmnic0", "vmnic31"},
        {"", 0, "", ""},
        {"vmnic3,", 1, "vmnic3", "vmnic3"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.uplinks);
        t.ipv4("vmk0  10.0.0.1  255.0.0.0  10.255.255.255  STATIC  0.0.0.0  false\n");
        t.ip(vmk_block("vmk0", "vSwitch0"));
        t.vsw(vsw_block("vSwitch0", 1500, c.uplinks));
        build();
        ASSERT_EQ(NicMibVars.NumIPs, 1);
        const ipTable_t &r = NicMibVars.pIpTable[0];
        ASSERT_EQ(r.ifcount, c.count);
        // With a count of 0, the unsigned c.count - 1 would wrap around and index far outside
        // ifName.
        if (c.count) {
            EXPECT_STREQ(r.ifName[0], c.first);
            EXPECT_STREQ(r.ifName[c.count - 1], c.last);
        }
    }
    // An uplink line cut right after its colon.
    t.vsw("vSwitch0\n   Name: vSwitch0\n\n\n\n\n   MTU: 1500\n\n\n\n\n\n   Uplinks:");
    build();
    EXPECT_EQ(NicMibVars.pIpTable[0].ifcount, 0u);
}

// The listings begin with their first block: it is kept (a header line above
// it is skipped as before).
TEST(AddressTable, FirstBlockOfTheListings)
{
    Host h;
    h.start();
    Tables t(h);
    t.ipv4("vmk0  10.0.0.1  255.0.0.0  10.255.255.255  STATIC  0.0.0.0  false\n"
           "vmk1  10.0.0.2  255.0.0.0  10.255.255.255  STATIC  0.0.0.0  false\n");
    for (const char *head : {"", "Interface list\n"}) {
        SCOPED_TRACE(head);
        t.ip(head + vmk_block("vmk0", "vSwitch0") + vmk_block("vmk1", "vSwitch1"));
        t.vsw(head + vsw_block("vSwitch0", 1500, "vmnic0") + vsw_block("vSwitch1", 1500, "vmnic1"));
        build();
        EXPECT_STREQ(NicMibVars.pIpTable[0].vswitch, "vSwitch0");
        EXPECT_EQ(NicMibVars.pIpTable[0].ifcount, 1u);
        EXPECT_EQ(NicMibVars.pIpTable[1].ifcount, 1u);
    }
    // At most 256 switches are read.
    std::string many;
    for (int k = 0; k < 300; k++)
        many += vsw_block(("vSwitch" + std::to_string(k)).c_str(), 1500, "vmnic0");
    t.vsw(many);
    // Called directly on the rows of the last build, it rereads the switch file and returns the
    // number of switches kept. The first 256 of the 300 stay in file order, so the last slot holds
    // vSwitch255.
    EXPECT_EQ(update_vmnic_names(NicMibVars.NumIPs, NicMibVars.pIpTable), NIC_MAX_VSWITCHES);
    EXPECT_STREQ(vswTbl[255].vswname, "vSwitch255");
}

TEST(AddressTable, MissingFiles)
{
    Host h;
    h.start();
    Tables t(h);
    unlink((h / "tmp/vesk-ipv4.txt").c_str());
    build();
    // A missing IPv4 list gives -1 and a null table, whereas a missing route file gives a count of
    // 0.
    EXPECT_EQ(NicMibVars.NumIPs, -1);
    EXPECT_EQ(NicMibVars.pIpTable, nullptr);
    // Without the IPv6, interface and switch lists the rows keep the IPv4 part.
    t.ipv4("vmk0  10.0.0.1  255.0.0.0  10.255.255.255  DHCP  0.0.0.0  false\n");
    for (const char *f : {"tmp/vesk-ipv6.txt", "tmp/vesk-ip.txt", "tmp/vesk-vsw.txt"})
        unlink((h / f).c_str());
    build();
    ASSERT_EQ(NicMibVars.NumIPs, 1);
    EXPECT_EQ(NicMibVars.pIpTable[0].ipv4_dhcp, 1u);
    EXPECT_STREQ(NicMibVars.pIpTable[0].MapIPV6Address, "");
    EXPECT_STREQ(NicMibVars.pIpTable[0].vswitch, "");
    EXPECT_EQ(NicMibVars.pIpTable[0].ifcount, 0u);
}

TEST(RouteTable, Rows)
{
    Host h;
    h.start();
    Tables t(h);
    t.ipv4("vmk0  10.1.2.3  255.255.255.0  10.1.2.255  STATIC  10.1.2.1  false\n");
    t.ip(vmk_block("vmk0", "vSwitch0"));
    t.vsw(vsw_block("vSwitch0", 1500, "vmnic0"));
    t.routes("default     0.0.0.0        10.1.2.1   vmk0       MANUAL\n"
             "10.1.2.0    255.255.255.0  0.0.0.0    vmk0       MANUAL\n"
             "10.9.0.0    255.255.0.0    10.1.2.9   vmk5       MANUAL\n");
    // Interfaces must be loaded before routes, because a route finds its interface index through
    // these rows.
    build();
    // Set by hand after the build, so that the 3 expected in routeIfIndex can only come from this
    // row.
    NicMibVars.pIpTable[0].ifIndex[0] = 3;
    iGetIpRouteInfo(1);
    ASSERT_EQ(NicMibVars.NumRoutes, 3);
    const ipRouteTable_t *r = NicMibVars.pIpRouteTable;
    EXPECT_EQ(r[0].routeDest, 0u);
    EXPECT_EQ(r[0].routeMask, 0u);
    EXPECT_EQ(r[0].routeNextHop, 0x0302010Au);
    EXPECT_EQ(r[0].routeIfIndex, 3u);
    EXPECT_EQ(r[1].routeDest, 0x0002010Au);
    EXPECT_EQ(r[1].routeMask, 0x00FFFFFFu);
    EXPECT_EQ(r[2].routeDest, 0x0000090Au);
    EXPECT_EQ(r[2].routeNextHop, 0u); // no interface row
    EXPECT_EQ(r[2].routeIfIndex, 0u);
    EXPECT_EQ(r[2].routeMetric1, 0xFFFFFFFFu);
    // On a classic host the first metric is the route's own (0).
    isVMwareClassic = 1;
    // The flag takes effect when the routes are loaded, hence the second call. Only the first
    // metric changes; the second stays at 0xFFFFFFFF, which is -1 as unsigned.
    iGetIpRouteInfo(1);
    EXPECT_EQ(NicMibVars.pIpRouteTable[0].routeMetric1, 0u);
    EXPECT_EQ(NicMibVars.pIpRouteTable[0].routeMetric2, 0xFFFFFFFFu);
    unlink((h / "tmp/vesk-route.txt").c_str());
    iGetIpRouteInfo(1);
    EXPECT_EQ(NicMibVars.NumRoutes, 0);
    EXPECT_EQ(NicMibVars.pIpRouteTable, nullptr);
}

TEST(DottedQuad, Numbers)
{
    // Missing octets count as zero: "10.1" is 0x0A plus 1 in the second byte, 0x010A. 300 is
    // 0x12C, whose bit 8 coincides with the second octet's 1, so the result is 0x0302012C; plain
    // addition would give 0x0302022C.
    const struct {
        const char *text;
        uint32_t value;
    } cases[] = {{"10.1.2.3", 0x0302010Au}, {"255.255.255.0", 0x00FFFFFFu}, {"0.0.0.0", 0},
                 {"10.1", 0x0000010Au},     {"", 0},                      {"300.1.2.3", 0x0302012Cu}};
    for (const auto &c : cases)
        EXPECT_EQ(nic_dotted_quad(c.text), c.value) << c.text;
}

} // namespace
