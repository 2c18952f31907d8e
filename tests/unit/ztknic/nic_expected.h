// What the NIC module answers for the rack5 and rack4 fixture hosts, derived
// by hand from their files: the NIC list and the network listings under
// sim/cmd/localcli, sim/nics.json, the PCI listing (ids, IRQs), the SMBIOS
// description (slots, firmware versions), the adapter model table and the
// package database. Shared by the in-process and the end-to-end tests.
#ifndef NIC_EXPECTED_H
#define NIC_EXPECTED_H

#include "snmp_answers.h"

#include <string>
#include <vector>

namespace nic_expected {

// One column: its number, type and the value of each row (in row order).
struct Column {
    // Last OID arc before the row index. walk() keeps the columns in the order given and doesn't
    // sort, so a table lists its numbers ascending, as an agent returns them.
    unsigned number;
    const char *type;
    // Needs a value for each row index: walk() reads with at(), which throws on a short list,
    // while surplus values at the end go unnoticed.
    std::vector<std::string> values;
};

// The walk of a table with ROWS rows (indexes INDEXES) under ENTRY.
inline vtest::SnmpAnswers walk(const std::string &entry, const std::vector<std::string> &indexes,
                               const std::vector<Column> &columns)
{
    vtest::SnmpAnswers out;
    // Columns are the outer loop because an SNMP walk returns a whole column before the next one.
    // With rows 1 and 2 the order is entry.1.1, entry.1.2, entry.2.1, entry.2.2; swapping the
    // loops would give the right values in the wrong order.
    for (const Column &c : columns)
        for (size_t r = 0; r < indexes.size(); r++)
            out.push_back({entry + "." + std::to_string(c.number) + "." + indexes[r], c.type, c.values.at(r)});
    return out;
}

// One value repeated for a column that is equal in all rows. The default of 8 fits the eight NICs
// of rack5; a table with another row count has to pass n, since walk() throws when there are fewer
// values than rows.
inline std::vector<std::string> same(const std::string &v, size_t n = 8)
{
    return std::vector<std::string>(n, v);
}

// A binary octet string from numbers. Octets are appended one at a time, so a zero stays in the
// string, where building it from a C string would stop at the first NUL. Values from 128 to 255
// keep their bit pattern in the cast to char.
inline std::string bytes(std::initializer_list<int> b)
{
    std::string s;
    for (int x : b)
        s += (char)x;
    return s;
}

// Six octets of a colon-separated address.
inline std::string mac(const char *text)
{
    // The elements are unsigned because %x stores into an unsigned int. They have no initial
    // value, so the text must hold all six fields.
    unsigned v[6];
    sscanf(text, "%x:%x:%x:%x:%x:%x", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
    // The result is six raw octets, not text: "98:f2:b3:2a:6c:10" becomes the bytes 98 f2 b3 2a 6c
    // 10. The casts are required, as a braced list of int doesn't accept unsigned variables
    // without a narrowing error.
    return bytes({(int)v[0], (int)v[1], (int)v[2], (int)v[3], (int)v[4], (int)v[5]});
}

// The interface number as a four-octet string, lowest octet first: row 3 is 03 00 00 00. This
// overload is fixed at eight rows; the tables below call the one that takes the row count.
inline std::vector<std::string> ifnumbers()
{
    std::vector<std::string> v;
    for (int i = 1; i <= 8; i++)
        v.push_back(bytes({i, 0, 0, 0}));
    return v;
}

// The per-adapter values of a host, one entry per physical row.
struct HostNics {
    // rack5() and rack4() fill these by position, and they all have the same type, so two swapped
    // lists still compile and just put values in the wrong columns. A new field needs its list at
    // the same place in both hosts. The length of index sets the row count of the tables, and the
    // other lists must match it. Values are text, the form in which answers are compared.
    std::vector<std::string> index, macs, names, pci, slot, irq, port, duplex, condition, good_tx, good_rx, bad_tx,
        bad_rx, too_long, mac_rx, hw_location, part, speed_bps, code, speed_mbps, in_octets, out_octets, firmware,
        mtu, if_speed, up, in_ucast, in_nucast, in_discards, out_ucast, out_nucast, out_discards, ipv6;
};

inline std::vector<std::string> ifnumbers(size_t n)
{
    std::vector<std::string> v;
    // The number goes into the first octet alone, so this form holds for up to 255 rows.
    for (size_t i = 1; i <= n; i++)
        v.push_back(bytes({(int)i, 0, 0, 0}));
    return v;
}

// Column 6 of the logical map, derived from the condition so that the two can't disagree: "2"
// counts as 1, anything else as 0. On rack5 the fourth NIC has condition 1, which gives 1 1 1 0 1
// 1 1 1.
inline std::vector<std::string> ok_counts(const HostNics &h)
{
    std::vector<std::string> v;
    for (auto &c : h.condition)
        v.push_back(c == "2" ? "1" : "0");
    return v;
}

const std::string kPhysEntry = ".1.3.6.1.4.1.232.18.2.3.1.1";
// Several columns share one source list, so a changed fixture value shows in all of them:
// condition fills 12 to 14, and bad_tx fills both 18 and 27. Columns that don't depend on the
// adapter are written as constants with same().
inline vtest::SnmpAnswers phys_table(const HostNics &h)
{
    size_t n = h.index.size();
    return walk(kPhysEntry, h.index,
                {
                    {1, "INTEGER", h.index},
                    {2, "STRING", ifnumbers(n)},
                    {3, "INTEGER", same("255", n)},
                    {4, "STRING", h.macs},
                    {5, "INTEGER", h.slot},
                    {6, "INTEGER", same("0", n)},
                    {7, "INTEGER", h.irq},
                    {8, "INTEGER", same("-1", n)},
                    {9, "INTEGER", same("0", n)},
                    {10, "INTEGER", h.port},
                    {11, "INTEGER", h.duplex},
                    {12, "INTEGER", h.condition},
                    {13, "INTEGER", h.condition},
                    {14, "INTEGER", h.condition},
                    {15, "INTEGER", same("1", n)},
                    {16, "Counter32", h.good_tx},
                    {17, "Counter32", h.good_rx},
                    {18, "Counter32", h.bad_tx},
                    {19, "Counter32", h.bad_rx},
                    {20, "Counter32", same("0", n)},
                    {21, "Counter32", same("0", n)},
                    {22, "Counter32", same("0", n)},
                    {23, "Counter32", same("0", n)},
                    {24, "Counter32", same("0", n)},
                    {25, "Counter32", same("0", n)},
                    {26, "Counter32", same("0", n)},
                    {27, "Counter32", h.bad_tx},
                    {28, "Counter32", same("0", n)},
                    {29, "Counter32", h.too_long},
                    {30, "Counter32", h.mac_rx},
                    {31, "STRING", h.hw_location},
                    {32, "STRING", h.part},
                    {33, "Gauge32", h.speed_bps},
                    {34, "INTEGER", h.code},
                    {35, "INTEGER", same("-1", n)},
                    {36, "Gauge32", h.speed_mbps},
                    {37, "Counter32", h.in_octets},
                    {38, "Counter32", h.out_octets},
                    {39, "STRING", h.names},
                    {40, "INTEGER", same("-1", n)},
                    {41, "STRING", h.firmware},
                    {42, "INTEGER", same("-1", n)},
                    {43, "STRING", h.pci},
                });
}

const std::string kLogEntry = ".1.3.6.1.4.1.232.18.2.2.1.1";
inline vtest::SnmpAnswers logmap_table(const HostNics &h)
{
    size_t n = h.index.size();
    // These three lists are made from the row position. Interface names count from 0 while rows
    // count from 1, so row 1 is vmnic0. The rows must therefore be in vmnic order without gaps.
    std::vector<std::string> descr, lac, phys;
    for (size_t i = 0; i < n; i++) {
        lac.push_back("vmnic" + std::to_string(i));
        descr.push_back("Logical Interface for vmnic" + std::to_string(i));
        // A single octet holding the row number, unlike column 2, which carries the same number in
        // four octets.
        phys.push_back(bytes({(int)i + 1}));
    }
    return walk(kLogEntry, h.index,
                {
                    {1, "INTEGER", h.index},
                    {2, "STRING", ifnumbers(n)},
                    {3, "STRING", descr},
                    {4, "INTEGER", same("2", n)},
                    {5, "INTEGER", same("1", n)},
                    {6, "INTEGER", ok_counts(h)},
                    {7, "STRING", phys},
                    {8, "STRING", h.macs},
                    {9, "INTEGER", same("2", n)},
                    {10, "INTEGER", h.condition},
                    {11, "INTEGER", h.condition},
                    {12, "Counter32", same("0", n)},
                    {13, "STRING", same("", n)},
                    {14, "Gauge32", h.speed_bps},
                    {15, "INTEGER", same("0", n)},
                    {16, "STRING", same("", n)},
                    {17, "Timeticks", same("0", n)},
                    {18, "INTEGER", same("0", n)},
                    {19, "Gauge32", h.speed_mbps},
                    {20, "STRING", h.ipv6},
                    {21, "STRING", lac},
                    {22, "INTEGER", same("2", n)},
                    {23, "STRING", h.pci},
                });
}

const std::string kIfEntry = ".1.3.6.1.2.1.2.2.1";
// The standard ifTable up to column 21. Administrative and operational status (7 and 8) both come
// from up, so a NIC without link reads 2 in both. The octet and error columns use the same lists
// as the physical adapter table, which keeps the two branches consistent.
inline vtest::SnmpAnswers if_table(const HostNics &h)
{
    size_t n = h.index.size();
    return walk(kIfEntry, h.index,
                {
                    {1, "INTEGER", h.index},
                    {2, "STRING", h.names},
                    {3, "INTEGER", same("6", n)},
                    {4, "INTEGER", h.mtu},
                    {5, "Gauge32", h.if_speed},
                    {6, "STRING", h.macs},
                    {7, "INTEGER", h.up},
                    {8, "INTEGER", h.up},
                    {9, "Timeticks", same("0", n)},
                    {10, "Counter32", h.in_octets},
                    {11, "Counter32", h.in_ucast},
                    {12, "Counter32", h.in_nucast},
                    {13, "Counter32", h.in_discards},
                    {14, "Counter32", h.bad_rx},
                    {15, "Counter32", same("0", n)},
                    {16, "Counter32", h.out_octets},
                    {17, "Counter32", h.out_ucast},
                    {18, "Counter32", h.out_nucast},
                    {19, "Counter32", h.out_discards},
                    {20, "Counter32", h.bad_tx},
                    {21, "Gauge32", same("0", n)},
                });
}

const char *const kBT419 = "Orva Ethernet 1Gb 4-port BT419 Adapter";
const char *const kIX710 = "Orva Ethernet 10Gb 2-port IX710 Adapter";
const char *const kCX4 = "Stand-up ConnectX-4 Lx EN, 25GbE dual-port SFP28, PCIe3.0 x8, MCX4121A-ACAT";
// Two addresses in one value, separated by a blank. The link-local one follows from the MAC of
// vmnic0 by EUI-64: 98:f2:b3:2a:6c:10 gets ff:fe in the middle and the 02 bit of its first octet
// flipped, giving 9af2:b3ff:fe2a:6c10. Both uplinks of vmk0 report the pair; a NIC that carries no
// interface has N/A.
const char *const kVmk0v6 = "fe80::9af2:b3ff:fe2a:6c10 2001:db8:40:12::21";

// rack5: ntg3 (library) x4 with vmnic3 down since boot, i40en (ethtool
// nodes) x2, nmlx5_core (library) x2. Speeds in bits per second only when
// they fit 32 bits; ifSpeed saturates at 4294967295 whatever the link.
inline const HostNics &rack5()
{
    // Built on the first call and shared afterwards. At 10000 Mb/s the rate is 10000000000, over
    // the 32-bit limit, so speed_bps is 0 and if_speed 4294967295; the fourth NIC has 0 in both
    // because it is down, and speed_mbps tells the cases apart. Octet counters wrap: 1705032704 is
    // 6000000000 modulo 4294967296. In each row bad_rx is the sum of too_long and mac_rx, as in 1
    // + 2 = 3 and 5 + 3 = 8.
    static const HostNics h = {
        {"1", "2", "3", "4", "5", "6", "7", "8"},
        {mac("98:f2:b3:2a:6c:10"), mac("98:f2:b3:2a:6c:11"), mac("98:f2:b3:2a:6c:12"), mac("98:f2:b3:2a:6c:13"),
         mac("3c:fd:fe:b1:22:40"), mac("3c:fd:fe:b1:22:41"), mac("0c:42:a1:5e:7a:b0"), mac("0c:42:a1:5e:7a:b1")},
        {kBT419, kBT419, kBT419, kBT419, kIX710, kIX710, kCX4, kCX4},
        {"0000:02:00.0", "0000:02:00.1", "0000:02:00.2", "0000:02:00.3", "0000:13:00.0", "0000:13:00.1",
         "0000:14:00.0", "0000:14:00.1"},
        {"0", "0", "0", "0", "1", "1", "2", "2"},
        {"16", "17", "18", "19", "26", "27", "28", "29"},
        {"1", "2", "3", "4", "1", "2", "1", "2"},
        {"3", "3", "3", "1", "3", "3", "3", "3"},
        {"2", "2", "2", "1", "2", "2", "2", "2"},
        {"400000", "401000", "402000", "0", "9000", "18000", "8000000", "8000001"},
        {"500000", "501000", "502000", "0", "10000", "20000", "9000000", "9000001"},
        {"1", "1", "1", "0", "1", "1", "0", "0"},
        {"3", "3", "3", "0", "8", "8", "0", "0"},
        {"1", "1", "1", "0", "5", "5", "0", "0"},
        {"2", "2", "2", "0", "3", "3", "0", "0"},
        {"Slot 0", "Slot 0", "Slot 0", "Slot 0", "Slot 1", "Slot 1", "Slot 2", "Slot 2"},
        {"ORV-NA0101-01", "ORV-NA0101-01", "ORV-NA0101-01", "ORV-NA0101-01", "ORV-NA0131-01", "ORV-NA0131-01",
         "UNKNOWN", "UNKNOWN"},
        {"1000000000", "1000000000", "1000000000", "0", "0", "0", "0", "0"},
        {"8", "8", "8", "1", "9", "2", "1", "1"},
        {"1000", "1000", "1000", "0", "10000", "10000", "25000", "25000"},
        {"750000000", "750000001", "750000002", "0", "15000000", "30000000", "1705032704", "1705032705"},
        {"600000000", "600000001", "600000002", "0", "12000000", "24000000", "705032704", "705032705"},
        {"20.26.41", "20.26.41", "20.26.41", "20.26.41", "10.51 0x80003e6e 1.2829.0", "10.51 0x80003e6e 1.2829.0",
         "14.32.1010", "14.32.1010"},
        {"1500", "1500", "1500", "1500", "9000", "9000", "1500", "1500"},
        {"1000000000", "1000000000", "1000000000", "0", "4294967295", "4294967295", "4294967295", "4294967295"},
        {"1", "1", "1", "2", "1", "1", "1", "1"},
        {"498000", "499000", "500000", "0", "10000", "20000", "8996000", "8996001"},
        {"800", "800", "800", "0", "1500", "3000", "1000", "1000"},
        {"0", "1", "2", "0", "7", "7", "5", "5"},
        {"0", "0", "0", "0", "9000", "18000", "0", "0"},
        {"0", "0", "0", "0", "51", "51", "0", "0"},
        {"0", "0", "0", "0", "2", "2", "1", "1"},
        {kVmk0v6, kVmk0v6, "N/A", "N/A", "fe80::3efd:feff:feb1:2240", "fe80::3efd:feff:feb1:2240",
         "fe80::e42:a1ff:fe5e:7ab0", "N/A"},
    };
    return h;
}

const char *const kBT419i = "Orva Ethernet 1Gb 4-port BT419i Adapter";
const char *const kIX599 = "Orva Ethernet 10Gb 2-port IX599 Adapter";
const char *const kRack4v6 = "fe80::a2d3:c1ff:fef2:418";

// rack4: ntg3 (library) x4, ixgben (ethtool nodes) x2 with vmnic5 down since
// boot; no firmware records, so the drivers' own firmware versions.
inline const HostNics &rack4()
{
    // Six rows, so the constant lists pass 6 explicitly. The four in a row stand for bad_tx,
    // bad_rx, too_long and mac_rx. As on rack5, out_ucast is nonzero just for a NIC read through
    // the ethtool nodes; the ntg3 ports have 0 there despite their good_tx counts.
    static const HostNics h = {
        {"1", "2", "3", "4", "5", "6"},
        {mac("a0:d3:c1:f2:04:18"), mac("a0:d3:c1:f2:04:19"), mac("a0:d3:c1:f2:04:1a"), mac("a0:d3:c1:f2:04:1b"),
         mac("a0:36:9f:1c:55:e0"), mac("a0:36:9f:1c:55:e1")},
        {kBT419i, kBT419i, kBT419i, kBT419i, kIX599, kIX599},
        {"0000:03:00.0", "0000:03:00.1", "0000:03:00.2", "0000:03:00.3", "0000:04:00.0", "0000:04:00.1"},
        {"0", "0", "0", "0", "1", "1"},
        {"32", "33", "34", "35", "36", "37"},
        {"1", "2", "3", "4", "1", "2"},
        {"3", "3", "3", "3", "3", "1"},
        {"2", "2", "2", "2", "2", "1"},
        {"110000", "110001", "110002", "110003", "65000", "0"},
        {"120000", "120001", "120002", "120003", "70000", "0"},
        same("0", 6),
        same("0", 6),
        same("0", 6),
        same("0", 6),
        {"Slot 0", "Slot 0", "Slot 0", "Slot 0", "Slot 1", "Slot 1"},
        {"ORV-NA2101-01", "ORV-NA2101-01", "ORV-NA2101-01", "ORV-NA2101-01", "ORV-NA2135-01", "ORV-NA2135-01"},
        {"1000000000", "1000000000", "1000000000", "1000000000", "0", "0"},
        {"8", "8", "8", "8", "9", "1"},
        {"1000", "1000", "1000", "1000", "10000", "0"},
        {"90000000", "90000001", "90000002", "90000003", "52000000", "0"},
        {"80000000", "80000001", "80000002", "80000003", "48000000", "0"},
        {"bc 1.46 ncsi 1.5.1.0", "bc 1.46 ncsi 1.5.1.0", "bc 1.46 ncsi 1.5.1.0", "bc 1.46 ncsi 1.5.1.0",
         "0x800007f4", "0x800007f4"},
        same("1500", 6),
        {"1000000000", "1000000000", "1000000000", "1000000000", "4294967295", "0"},
        {"1", "1", "1", "1", "1", "2"},
        {"119500", "119501", "119502", "119503", "70000", "0"},
        {"300", "300", "300", "300", "0", "0"},
        same("0", 6),
        {"0", "0", "0", "0", "65000", "0"},
        same("0", 6),
        same("0", 6),
        {kRack4v6, "N/A", "N/A", "N/A", kRack4v6, "N/A"},
    };
    return h;
}

// One row per interface and uplink: vmk0 over vmnic1 and vmnic0, vmk1 over
// vmnic4 and vmnic5, vmk2 over vmnic6.
inline vtest::SnmpAnswers rack5_ipaddr_table()
{
    // Rows carry a running number as index, not the address, because an address repeats for each
    // uplink of its interface. Column 2 is the uplink's row in ifTable, the vmnic number plus one:
    // vmk0 gives 2 and then 1, for vmnic1 and vmnic0.
    return walk(".1.3.6.1.2.1.4.20.1", {"1", "2", "3", "4", "5"},
                {
                    {1, "IpAddress", {"10.40.12.21", "10.40.12.21", "172.16.8.21", "172.16.8.21", "192.168.50.21"}},
                    {2, "INTEGER", {"2", "1", "5", "6", "7"}},
                    {3, "IpAddress",
                     {"255.255.255.0", "255.255.255.0", "255.255.252.0", "255.255.252.0", "255.255.255.0"}},
                    {4, "INTEGER", same("1", 5)},
                    {5, "INTEGER", {"1500", "1500", "9000", "9000", "1500"}},
                });
}

// The next hop is the address of the interface a route names.
inline vtest::SnmpAnswers rack5_iproute_table()
{
    return walk(".1.3.6.1.2.1.4.21.1", {"1", "2", "3", "4"},
                {
                    {1, "IpAddress", {"0.0.0.0", "10.40.12.0", "172.16.8.0", "192.168.50.0"}},
                    {2, "INTEGER", {"2", "2", "5", "7"}},
                    {3, "INTEGER", same("-1", 4)},
                    {4, "INTEGER", same("-1", 4)},
                    {5, "INTEGER", same("-1", 4)},
                    {6, "INTEGER", same("-1", 4)},
                    {7, "IpAddress", {"10.40.12.21", "10.40.12.21", "172.16.8.21", "192.168.50.21"}},
                    {8, "INTEGER", same("1", 4)},
                    {9, "INTEGER", same("1", 4)},
                    {10, "INTEGER", same("0", 4)},
                    {11, "IpAddress", {"0.0.0.0", "255.255.255.0", "255.255.252.0", "255.255.255.0"}},
                    {12, "INTEGER", same("-1", 4)},
                });
}

// rack4: vmk0 over vmnic0 and vmnic4; its two routes.
inline vtest::SnmpAnswers rack4_ipaddr_table()
{
    // vmnic0 and vmnic4 are interfaces 1 and 5, both with the one address of vmk0.
    return walk(".1.3.6.1.2.1.4.20.1", {"1", "2"},
                {
                    {1, "IpAddress", {"10.20.4.14", "10.20.4.14"}},
                    {2, "INTEGER", {"1", "5"}},
                    {3, "IpAddress", {"255.255.255.0", "255.255.255.0"}},
                    {4, "INTEGER", {"1", "1"}},
                    {5, "INTEGER", {"1500", "1500"}},
                });
}

inline vtest::SnmpAnswers rack4_iproute_table()
{
    // Both routes leave through vmk0, so both name interface 1, its first uplink, and repeat its
    // address as next hop.
    return walk(".1.3.6.1.2.1.4.21.1", {"1", "2"},
                {
                    {1, "IpAddress", {"0.0.0.0", "10.20.4.0"}},
                    {2, "INTEGER", {"1", "1"}},
                    {3, "INTEGER", same("-1", 2)},
                    {4, "INTEGER", same("-1", 2)},
                    {5, "INTEGER", same("-1", 2)},
                    {6, "INTEGER", same("-1", 2)},
                    {7, "IpAddress", {"10.20.4.14", "10.20.4.14"}},
                    {8, "INTEGER", same("1", 2)},
                    {9, "INTEGER", same("1", 2)},
                    {10, "INTEGER", same("0", 2)},
                    {11, "IpAddress", {"0.0.0.0", "255.255.255.0"}},
                    {12, "INTEGER", same("-1", 2)},
                });
}

inline vtest::SnmpAnswers scalars()
{
    // The same for both hosts, so nothing here depends on the NIC lists. The last value stays 2
    // although each host has one NIC that is down with condition 1.
    return {
        {".1.3.6.1.4.1.232.18.1.1.0", "INTEGER", "1"},
        {".1.3.6.1.4.1.232.18.1.2.0", "INTEGER", "45"},
        {".1.3.6.1.4.1.232.18.1.3.0", "INTEGER", "2"},
    };
}

// The whole enterprise branch in walk order: the scalar group, the logical
// map table, its overall condition, the physical adapter table.
inline vtest::SnmpAnswers ztknic_branch(const HostNics &h)
{
    vtest::SnmpAnswers out = scalars();
    for (auto &a : logmap_table(h))
        out.push_back(a);
    // A literal, not computed from the rows: a NIC with condition 1 leaves the overall condition
    // at 2. A host expected to report another overall value couldn't use this function as it is.
    out.push_back({".1.3.6.1.4.1.232.18.2.2.2.0", "INTEGER", "2"});
    for (auto &a : phys_table(h))
        out.push_back(a);
    return out;
}

// ifNumber and ifTable.
inline vtest::SnmpAnswers interfaces_group(const HostNics &h)
{
    // Taken from the row count, 8 for rack5 and 6 for rack4, so it includes the NICs that are
    // down. It precedes the table because 2.1.0 sorts before 2.2.1.
    vtest::SnmpAnswers out = {{".1.3.6.1.2.1.2.1.0", "INTEGER", std::to_string(h.index.size())}};
    for (auto &a : if_table(h))
        out.push_back(a);
    return out;
}

} // namespace nic_expected

#endif
