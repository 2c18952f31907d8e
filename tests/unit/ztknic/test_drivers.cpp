// Driver queries: the ethtool requests on the simulated driver nodes and the
// native NIC management library, both answering from the host's nics.json.
#include "nic_test_root.h"

#include "common_utilities.h"
#include "nicmgmt.h"
#include "vesk_util.h"
#include "ztknic.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using nictest::Host;
using nictest::json;

// Runs the six address bytes through nic_format_mac, so the tests compare whole strings such as
// "3C:FD:FE:B1:22:40" and a mismatch prints readably.
std::string mac_text(const unsigned char *m)
{
    // A formatted address takes 17 characters and a terminator, so 32 bytes leave room to spare.
    char buf[32];
    nic_format_mac(m, buf, sizeof buf);
    // The return type is std::string, so the text is copied out before the local buffer goes away.
    return buf;
}

// Driver facts expected of one query.
struct Facts {
    // Tests fill this by position in a braced list, so reordering the fields silently changes what
    // each value is compared with.
    const char *driver, *version, *firmware, *bus;
    link_status_t link;
    uint32_t speed;
    int duplex, autoneg;
    uint32_t n_stats;
    const char *mac;
};

// Uses EXPECT checks only, so one wrong fact does not hide the others. Callers assert that the
// query succeeded first, because after a failure the record need not hold the facts.
void expect_facts(const ethtool_info &info, const Facts &f)
{
    EXPECT_STREQ(info.pdriver_name, f.driver);
    EXPECT_STREQ(info.pdriver_version, f.version);
    EXPECT_STREQ(info.pfirmware_version, f.firmware);
    EXPECT_STREQ(info.pbus_info, f.bus);
    EXPECT_EQ(info.link_status, f.link);
    EXPECT_EQ(info.link_speed, f.speed);
    EXPECT_EQ(info.duplex, f.duplex);
    EXPECT_EQ(info.autoneg, f.autoneg);
    EXPECT_EQ(info.n_stats, f.n_stats);
    EXPECT_EQ(mac_text(info.perm_addr), f.mac);
}

// Builds by hand the row that the native queries take as input, so those tests need no filled
// model. Only the name, the PCI address and the native flag are set; a test that needs another
// field sets it afterwards.
ztkNicIfPhysical_t native_row(const char *name, const char *pci)
{
    ztkNicIfPhysical_t row;
    memset(&row, 0, sizeof row);
    vesk_strlcpy(row.InterfaceName, name, sizeof row.InterfaceName);
    vesk_strlcpy(row.busdevfuncStr, pci, sizeof row.busdevfuncStr);
    row.native = 1;
    return row;
}

// ---- ethtool interface (vmnic4, an i40en port with a driver node) --------------

TEST(EthtoolQueries, DriverFactsOfAPort)
{
    Host h;
    h.start();
    ethtool_info info;
    ASSERT_EQ(get_ethtool_info("vmnic4", &info), 0);
    // In order after the bus address: link, speed in Mb/s, duplex (1 is full), auto-negotiation
    // off and 18 statistics.
    expect_facts(info, {"i40en", "1.8.1.9", "8.30 0x8000a4ae 1.2926.0", "0000:13:00.0", link_up, 10000, 1, 0, 18,
                        "3C:FD:FE:B1:22:40"});
}

// The speed travels in all 32 bits: 25, 40 and 100 Gb/s links are right; the
// two unknown markers read 0.
TEST(EthtoolQueries, LinkSpeeds)
{
    Host h;
    h.start();
    // 100000 is the case that needs more than 16 bits: cut to its low half it would read 34464
    // (100000 - 65536). 65535 is all ones in 16 bits and marks an unknown speed, as does the text
    // "unknown"; the column is json so that it can hold both numbers and text.
    const struct {
        json speed;
        uint32_t mbps;
    } cases[] = {{1000, 1000}, {25000, 25000}, {40000, 40000}, {100000, 100000}, {65535, 0}, {"unknown", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.speed.dump());
        h.patch_adapter("vmnic4", {{"speed", c.speed}});
        ethtool_info info;
        ASSERT_EQ(get_ethtool_info("vmnic4", &info), 0);
        EXPECT_EQ(info.link_speed, c.mbps);
    }
}

// The patches build on each other, because each one is merged into the nics.json left by the step
// before. A null in a merge patch removes the key, so every step that moves on to another request
// also clears the previous error; otherwise the old failure would decide the result.
TEST(EthtoolQueries, MissingRequestsAndFailures)
{
    Host h;
    h.start();
    ethtool_info info;
    // GSET not supported: still a success, with speed, duplex and autoneg 0.
    h.patch_adapter("vmnic4", {{"errors", {{"gset", "EOPNOTSUPP"}}}});
    ASSERT_EQ(get_ethtool_info("vmnic4", &info), 0);
    EXPECT_EQ(info.link_speed, 0u);
    EXPECT_EQ(info.duplex, 0);
    EXPECT_EQ(info.autoneg, 0);
    // GSET failing otherwise fails the query.
    h.patch_adapter("vmnic4", {{"errors", {{"gset", "EIO"}}}});
    EXPECT_EQ(get_ethtool_info("vmnic4", &info), 1);
    // No permanent-address request: the current hardware address stands in.
    h.patch_adapter("vmnic4", {{"current-mac", "02:00:00:aa:bb:cc"}, {"errors", {{"gset", nullptr}, {"gpermaddr", "EOPNOTSUPP"}}}});
    // The address differs from the port's permanent one, 3C:FD:FE:B1:22:40, so a match proves
    // where the value came from.
    ASSERT_EQ(get_ethtool_info("vmnic4", &info), 0);
    EXPECT_EQ(mac_text(info.perm_addr), "02:00:00:AA:BB:CC");
    // Driver information failing fails the query; so does a node that cannot be opened.
    h.patch_adapter("vmnic4", {{"errors", {{"gpermaddr", nullptr}, {"gdrvinfo", "EIO"}}}});
    EXPECT_EQ(get_ethtool_info("vmnic4", &info), 1);
    // The gdrvinfo error is set on vmnic4 only, so this failure comes from the missing node alone.
    EXPECT_EQ(get_ethtool_info("vmnic3", &info), 1); // no node: a native port
    // Link request failures read as unknown.
    h.patch_adapter("vmnic4", {{"errors", {{"gdrvinfo", nullptr}, {"glink", "EIO"}}}});
    // The first argument stays -1 in these calls, yet the last of them reads a real state, so the
    // adapter name is enough to reach the driver.
    EXPECT_EQ(get_phys_link_status(-1, "vmnic4"), link_unknown);
    h.patch_adapter("vmnic4", {{"errors", {{"glink", "EOPNOTSUPP"}}}});
    EXPECT_EQ(get_phys_link_status(-1, "vmnic4"), link_unknown);
    // Clears the error and takes the link down in one patch, to show that a link reported down is
    // told apart from one that could not be read.
    h.patch_adapter("vmnic4", {{"errors", {{"glink", nullptr}}}, {"link", "Down"}});
    EXPECT_EQ(get_phys_link_status(-1, "vmnic4"), link_down);
}

// Adapter names become device paths and interface-request names.
TEST(EthtoolQueries, RefusesUnsafeAdapterNames)
{
    Host h;
    h.start();
    // The last name has 17 characters. An interface-request name holds 16 bytes with its
    // terminator, so 15 characters is the longest that fits, which the check after the loop
    // accepts.
    const char *bad[] = {"", "../vmnic4", "vmnic4/../x", "..", "vmnic4/", "vmnic0123456789ab"};
    for (const char *name : bad) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(nic_valid_ifname(name));
        // The check is repeated at each level: the name test itself, the open and the full query
        // must all refuse, so a caller that skips nic_valid_ifname still gets an error.
        EXPECT_LT(openSocket(name, 2, 0), 0);
        ethtool_info info;
        EXPECT_EQ(get_ethtool_info(name, &info), 1);
    }
    EXPECT_TRUE(nic_valid_ifname("vmnic012345678a")); // 15 characters
}

// One set of driver statistics and the counters expected from it. Counters that no name in the set
// feeds are expected to be 0.
struct StatCase {
    const char *what;
    json stats;
    int stale_count; // n_stats handed in (-1: the driver's own count)
    uint32_t in_oct, good_rx, in_ucast, in_nucast, too_long, in_disc, out_ucast;
};

TEST(EthtoolQueries, NamedStatistics)
{
    Host h;
    h.start();
    // Some counters add and others overwrite. rx_bytes 100 followed by rx_octets 250 gives 250,
    // not 350, while rx_discards 3 and rx_fw_discards 4 give 7. Sums wrap as well: 4294967295 + 2
    // leaves 1. When the packet count stands in for unicast it is taken whole: the stale case
    // expects 2 unicast packets beside 7 broadcast and multicast ones.
    const StatCase cases[] = {
        {"broadcast and multicast add up", json::array({{"rx_broadcast", 5}, {"rx_multicast", 7}}), -1, 0, 0, 0,
         12, 0, 0, 0},
        {"the last of the assigned names wins", json::array({{"rx_bytes", 100}, {"tx_bytes", 1}, {"rx_octets", 250}}),
         -1, 250, 0, 0, 0, 0, 0, 0},
        {"no unicast statistic: the packet counts", json::array({{"rx_packets", 100}, {"tx_packets", 90}}), -1, 0,
         100, 100, 0, 0, 0, 90},
        {"unicast statistic kept", json::array({{"rx_packets", 100}, {"rx_ucast", 60}}), -1, 0, 100, 60, 0, 0, 0, 0},
        {"64-bit values reduced modulo 2^32", json::array({{"rx_bytes", 4294967296ull + 17}, {"rx_length_errors", 4294967295ull}, {"rx_long_length_errors", 2}}),
         -1, 17, 0, 0, 0, 1, 0, 0},
        {"unknown names ignored, discards add", json::array({{"rx_crc_errors", 9}, {"rx_discards", 3}, {"rx_fw_discards", 4}}),
         -1, 0, 0, 0, 0, 0, 7, 0},
        {"no statistics", json::array(), -1, 0, 0, 0, 0, 0, 0, 0},
        // The count handed in is stale (1): both buffers follow the driver's
        // count of now (5), so every statistic is read and nothing overruns.
        {"stale count", json::array({{"rx_bytes", 1}, {"rx_packets", 2}, {"rx_bcast", 3}, {"rx_mcast", 4}, {"rx_discards", 5}}),
         1, 1, 2, 2, 7, 0, 5, 0},
    };
    for (const StatCase &c : cases) {
        SCOPED_TRACE(c.what);
        // A merge patch replaces an array as a whole, so no statistic of the previous case
        // survives into this one.
        h.patch_adapter("vmnic4", {{"stats", c.stats}});
        nic_stats_t s;
        memset(&s, 0, sizeof s);
        vesk_strlcpy(s.ifname, "vmnic4", sizeof s.ifname);
        s.n_stats = c.stale_count >= 0 ? c.stale_count : (int)c.stats.size();
        ASSERT_EQ(vmw_get_stat_values(&s), 0);
        EXPECT_EQ(s.AdapterInOctets, c.in_oct);
        EXPECT_EQ(s.AdapterGoodReceives, c.good_rx);
        EXPECT_EQ(s.AdapterInUCastPackets, c.in_ucast);
        EXPECT_EQ(s.AdapterInNUCastPackets, c.in_nucast);
        EXPECT_EQ(s.AdapterFrameTooLongs, c.too_long);
        EXPECT_EQ(s.AdapterInDiscards, c.in_disc);
        EXPECT_EQ(s.AdapterOutUCastPackets, c.out_ucast);
        // The count in the record is corrected to the driver's own, so a caller that handed in 1
        // gets 5 back.
        EXPECT_EQ(s.n_stats, (int)c.stats.size());
    }
}

TEST(EthtoolQueries, StatisticsFailuresLeaveTheRecord)
{
    Host h;
    h.start();
    // A failed request still returns 0, so the return value does not tell a caller that the
    // counters are fresh; only the untouched record shows it. The -1 results further down are for
    // a null record and a node that cannot be opened.
    for (const char *req : {"gstrings", "gstats", "gdrvinfo"}) {
        SCOPED_TRACE(req);
        h.patch_adapter("vmnic4", {{"errors", {{req, "EIO"}}}});
        nic_stats_t s;
        memset(&s, 0, sizeof s);
        vesk_strlcpy(s.ifname, "vmnic4", sizeof s.ifname);
        // 18 is the port's real count, so the failing request, not a wrong count, is what keeps
        // the record unchanged.
        s.n_stats = 18;
        s.AdapterInOctets = 4242;
        EXPECT_EQ(vmw_get_stat_values(&s), 0);
        EXPECT_EQ(s.AdapterInOctets, 4242u);
        // Removes the error again so that the next round fails on its own request only.
        h.patch_adapter("vmnic4", {{"errors", {{req, nullptr}}}});
    }
    // A driver claiming more statistics than any driver has is not asked.
    json many = json::array();
    // The bound is inclusive, which gives NIC_MAX_STATS + 1 entries, one above the limit. All
    // carry a name that is counted, so reading them would leave AdapterInOctets nonzero.
    for (int k = 0; k <= NIC_MAX_STATS; k++)
        many.push_back({"rx_bytes", k});
    h.patch_adapter("vmnic4", {{"stats", many}});
    nic_stats_t s;
    memset(&s, 0, sizeof s);
    vesk_strlcpy(s.ifname, "vmnic4", sizeof s.ifname);
    EXPECT_EQ(vmw_get_stat_values(&s), 0);
    EXPECT_EQ(s.AdapterInOctets, 0u);
    EXPECT_EQ(vmw_get_stat_values(nullptr), -1);
    vesk_strlcpy(s.ifname, "vmnic3", sizeof s.ifname); // no node
    EXPECT_EQ(vmw_get_stat_values(&s), -1);
}

TEST(EthtoolQueries, CurrentAddressAndLinkOfAPort)
{
    Host h;
    h.start();
    // Set apart from the permanent address, so the check shows that the current one is reported.
    h.patch_adapter("vmnic4", {{"current-mac", "02:00:00:0a:0b:0c"}});
    dynamic_interface_info_t info;
    ASSERT_EQ(get_dynamic_interface_info("vmnic4", &info, 0, nullptr), 0);
    EXPECT_STREQ(info.pcurrent_mac, "02:00:00:0A:0B:0C");
    EXPECT_EQ(info.if_status, link_up);
    // No VMkernel-interface rows: the record stays as zeroed.
    EXPECT_STREQ(info.pipv6_shorthand_addr, "");
    EXPECT_EQ(info.ipv6_dhcp, 0);
    EXPECT_EQ(get_dynamic_interface_info("vmnic3", &info, 0, nullptr), -1);
}

TEST(PciAddressText, Parses)
{
    // The fields are hexadecimal: "0a" is 10. The return code judges only the shape of the text,
    // so "0000:zz:00.0" returns 0 although its numbers are all -1; callers must look at the values
    // too.
    const struct {
        const char *text;
        int rc, bus, dev, func;
    } cases[] = {
        {"0000:0a:00.1", 0, 10, 0, 1}, {"0a:00.1", 0, 10, 0, 1}, {"0a00.1", -1, -1, -1, -1},
        {"0:0:0:0.0", -1, -1, -1, -1}, {"0000:14:1f.7", 0, 0x14, 0x1f, 7}, {"0000:zz:00.0", 0, -1, -1, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // 99 is no expected result, so the checks also prove that all three outputs are written
        // when parsing fails.
        int b = 99, d = 99, f = 99;
        EXPECT_EQ(getBusDevFunc(c.text, &b, &d, &f), c.rc);
        EXPECT_EQ(b, c.bus);
        EXPECT_EQ(d, c.dev);
        EXPECT_EQ(f, c.func);
    }
}

// ---- native library (vmnic0, an ntg3 port without a driver node) -------------

TEST(NativeQueries, DriverFactsOfAPort)
{
    Host h;
    h.start();
    ztkNicIfPhysical_t row = native_row("vmnic0", "0000:02:00.0");
    ethtool_info info;
    ASSERT_EQ(get_ethtool_info_native_common(&row, &info), 0);
    // The library reports no auto-negotiation and no statistics count.
    expect_facts(info, {"ntg3", "4.1.3.2", "bc 1.46 ncsi 1.5.1.0", "0000:02:00.0", link_up, 1000, 1, 0, 0,
                        "98:F2:B3:2A:6C:10"});
}

TEST(NativeQueries, PropertyTexts)
{
    Host h;
    h.start();
    ztkNicIfPhysical_t row = native_row("vmnic0", "0000:02:00.0");
    // Link and duplex are free text matched without regard to case: "up" and "Link Up" both read
    // as up, "FULL" and "full duplex" as full, and an empty text as down or not full. Single-digit
    // address parts are padded, so "0:1b:21:a:b:c" becomes 00:1B:21:0A:0B:0C.
    const struct {
        const char *link, *duplex, *mac;
        json speed;
        link_status_t st;
        int full;
        const char *perm;
        uint32_t mbps;
    } cases[] = {
        {"up", "FULL", "0:1b:21:a:b:c", 1000, link_up, 1, "00:1B:21:0A:0B:0C", 1000},
        {"", "Half", "98:f2:b3:2a:6c:10", 100, link_down, 0, "98:F2:B3:2A:6C:10", 100},
        {"Down", "full duplex", "98:f2:b3:2a:6c:10", 100000, link_down, 1, "98:F2:B3:2A:6C:10", 100000},
        {"Link Up", "", "98:f2:b3:2a:6c:10", "unknown", link_up, 0, "98:F2:B3:2A:6C:10", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.link) + "/" + c.duplex);
        h.patch_adapter("vmnic0", {{"link", c.link}, {"duplex", c.duplex}, {"mac", c.mac}, {"speed", c.speed}});
        ethtool_info info;
        ASSERT_EQ(get_ethtool_info_native_common(&row, &info), 0);
        EXPECT_EQ(info.link_status, c.st);
        // The link-only query must agree with the full one for every text.
        EXPECT_EQ(get_phys_link_status_native_common(&row), c.st);
        EXPECT_EQ(info.duplex, c.full);
        EXPECT_EQ(mac_text(info.perm_addr), c.perm);
        EXPECT_EQ(info.link_speed, c.mbps);
    }
}

// The library reports in numFilled how many entries a list needs; the caller
// then gives it that much room.
TEST(NativeQueries, ListSizing)
{
    Host h;
    h.start();
    // Three ports, so that the list needs more than a single entry.
    h.patch_adapter("vmnic0", {{"ports", {"TP", "FIBRE", "DA"}}});
    NicMgmtProperties props;
    memset(&props, 0, sizeof props);
    initCommonMgmtProps(&props, "vmnic0");
    EXPECT_EQ(props.supportedPortsInfo.numFilled, 3u);
    ASSERT_NE(props.supportedPortsInfo.ports, nullptr);
    ASSERT_EQ(NicMgmtCall(NICMGMT_GET_PROPERTIES, "vmnic0", &props), 0);
    // Reading the last of the three entries shows that the room given covers the whole list.
    EXPECT_STREQ(props.supportedPortsInfo.ports[2], "DA");
    EXPECT_EQ(props.advLinkModesInfo.numFilled, 1u);
    deinitCommonMgmtProps(&props);
    // Releasing also resets the list pointers, so the structure keeps no pointer to freed memory.
    EXPECT_EQ(props.supportedPortsInfo.ports, nullptr);
    EXPECT_EQ(props.advLinkModesInfo.advModes, nullptr);
    EXPECT_EQ(props.wakeOnOptionsInfo.option, nullptr);

    // A count far beyond any adapter's sizes no allocation: the query fails.
    json ports = json::array();
    for (int k = 0; k < 300; k++)
        ports.push_back("P" + std::to_string(k));
    h.patch_adapter("vmnic0", {{"ports", ports}});
    ztkNicIfPhysical_t row = native_row("vmnic0", "0000:02:00.0");
    ethtool_info info;
    EXPECT_NE(get_ethtool_info_native_common(&row, &info), 0);
}

TEST(NativeQueries, Failures)
{
    Host h;
    h.start();
    ztkNicIfPhysical_t row = native_row("vmnic0", "0000:02:00.0");
    ethtool_info info;
    // Properties failing: the query fails, driver facts stay, link reads down.
    h.patch_adapter("vmnic0", {{"errors", {{"properties", 4}}}});
    // The library's own error code, 4, is passed through to the caller.
    EXPECT_EQ(get_ethtool_info_native_common(&row, &info), 4);
    EXPECT_STREQ(info.pdriver_name, "ntg3");
    EXPECT_EQ(info.link_status, link_unknown);
    // The two queries differ on the same failure: the full one leaves the link unknown, the
    // link-only one reports down. The ethtool counterpart reads unknown instead.
    EXPECT_EQ(get_phys_link_status_native_common(&row), link_down);
    // Driver information failing: the texts stay empty, the query succeeds.
    h.patch_adapter("vmnic0", {{"errors", {{"properties", nullptr}, {"driver-info", 4}}}});
    EXPECT_EQ(get_ethtool_info_native_common(&row, &info), 0);
    EXPECT_STREQ(info.pdriver_name, "");
    // Counters failing leave the caller's record.
    h.patch_adapter("vmnic0", {{"errors", {{"driver-info", nullptr}, {"stats", 4}}}});
    nic_stats_t s;
    memset(&s, 0, sizeof s);
    s.AdapterInOctets = 7;
    // Unlike vmw_get_stat_values, which returns 0 when a statistics request fails, the native
    // variant returns -1.
    EXPECT_EQ(vmw_get_stat_values_native_common(&row, &s), -1);
    EXPECT_EQ(s.AdapterInOctets, 7u);
    // An adapter the library does not know.
    ztkNicIfPhysical_t ghost = native_row("vmnic9", "0000:09:00.0");
    EXPECT_NE(get_ethtool_info_native_common(&ghost, &info), 0);
    EXPECT_EQ(get_phys_link_status_native_common(&ghost), link_down);
}

TEST(NativeQueries, CurrentAddressAndLink)
{
    Host h;
    h.start();
    ztkNicIfPhysical_t row = native_row("vmnic3", "0000:02:00.3");
    const unsigned char mac[6] = {0x98, 0xf2, 0xb3, 0x2a, 0x6c, 0x13};
    // native_row leaves the address zeroed, so it is filled in here before the query.
    memcpy(row.AdapterMACAddress, mac, 6);
    dynamic_interface_info_t info;
    // The ethtool variant returns -1 for this same port because it has no driver node; the native
    // one succeeds.
    EXPECT_EQ(get_dynamic_interface_info_native_common(&row, &info, 0, nullptr), 0);
    EXPECT_STREQ(info.pcurrent_mac, "98:F2:B3:2A:6C:13");
    EXPECT_EQ(info.if_status, link_down);
}

} // namespace
