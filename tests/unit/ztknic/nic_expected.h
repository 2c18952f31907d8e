// What the NIC module answers for the rack5 fixture host, derived by hand
// from its files: the NIC list and the network listings under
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
    unsigned number;
    const char *type;
    std::vector<std::string> values;
};

// The walk of a table with ROWS rows (indexes INDEXES) under ENTRY.
inline vtest::SnmpAnswers walk(const std::string &entry, const std::vector<std::string> &indexes,
                               const std::vector<Column> &columns)
{
    vtest::SnmpAnswers out;
    for (const Column &c : columns)
        for (size_t r = 0; r < indexes.size(); r++)
            out.push_back({entry + "." + std::to_string(c.number) + "." + indexes[r], c.type, c.values.at(r)});
    return out;
}

inline std::vector<std::string> same(const std::string &v, size_t n = 8)
{
    return std::vector<std::string>(n, v);
}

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
    unsigned v[6];
    sscanf(text, "%x:%x:%x:%x:%x:%x", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
    return bytes({(int)v[0], (int)v[1], (int)v[2], (int)v[3], (int)v[4], (int)v[5]});
}

inline std::vector<std::string> ifnumbers()
{
    std::vector<std::string> v;
    for (int i = 1; i <= 8; i++)
        v.push_back(bytes({i, 0, 0, 0}));
    return v;
}

const std::vector<std::string> kIdx8 = {"1", "2", "3", "4", "5", "6", "7", "8"};
const std::vector<std::string> kMacs = {mac("98:f2:b3:2a:6c:10"), mac("98:f2:b3:2a:6c:11"), mac("98:f2:b3:2a:6c:12"),
                                        mac("98:f2:b3:2a:6c:13"), mac("3c:fd:fe:b1:22:40"), mac("3c:fd:fe:b1:22:41"),
                                        mac("0c:42:a1:5e:7a:b0"), mac("0c:42:a1:5e:7a:b1")};
const std::vector<std::string> kNames = {
    "Orva Ethernet 1Gb 4-port BT419 Adapter", "Orva Ethernet 1Gb 4-port BT419 Adapter",
    "Orva Ethernet 1Gb 4-port BT419 Adapter", "Orva Ethernet 1Gb 4-port BT419 Adapter",
    "Orva Ethernet 10Gb 2-port IX710 Adapter", "Orva Ethernet 10Gb 2-port IX710 Adapter",
    "Stand-up ConnectX-4 Lx EN, 25GbE dual-port SFP28, PCIe3.0 x8, MCX4121A-ACAT",
    "Stand-up ConnectX-4 Lx EN, 25GbE dual-port SFP28, PCIe3.0 x8, MCX4121A-ACAT"};
const std::vector<std::string> kPci = {"0000:02:00.0", "0000:02:00.1", "0000:02:00.2", "0000:02:00.3",
                                       "0000:13:00.0", "0000:13:00.1", "0000:14:00.0", "0000:14:00.1"};
const std::vector<std::string> kInOctets = {"750000000", "750000001", "750000002", "0",
                                            "15000000",  "30000000",  "1705032704", "1705032705"};
const std::vector<std::string> kOutOctets = {"600000000", "600000001", "600000002", "0",
                                             "12000000",  "24000000",  "705032704", "705032705"};
const std::vector<std::string> kConditions = {"2", "2", "2", "1", "2", "2", "2", "2"};
const std::vector<std::string> kBadRx = {"3", "3", "3", "0", "8", "8", "0", "0"};
const std::vector<std::string> kBadTx = {"1", "1", "1", "0", "1", "1", "0", "0"};
const std::vector<std::string> kSpeedMbps = {"1000", "1000", "1000", "0", "10000", "10000", "25000", "25000"};
// Bits per second when it fits 32 bits, else 0; 0 for the port that is down.
const std::vector<std::string> kSpeedBps = {"1000000000", "1000000000", "1000000000", "0", "0", "0", "0", "0"};

const std::string kPhysEntry = ".1.3.6.1.4.1.232.18.2.3.1.1";
inline vtest::SnmpAnswers phys_table()
{
    return walk(kPhysEntry, kIdx8,
                {
                    {1, "INTEGER", kIdx8},
                    {2, "STRING", ifnumbers()},
                    {3, "INTEGER", same("255")},
                    {4, "STRING", kMacs},
                    {5, "INTEGER", {"0", "0", "0", "0", "1", "1", "2", "2"}},
                    {6, "INTEGER", same("0")},
                    {7, "INTEGER", {"16", "17", "18", "19", "26", "27", "28", "29"}},
                    {8, "INTEGER", same("-1")},
                    {9, "INTEGER", same("0")},
                    {10, "INTEGER", {"1", "2", "3", "4", "1", "2", "1", "2"}},
                    {11, "INTEGER", {"3", "3", "3", "1", "3", "3", "3", "3"}},
                    {12, "INTEGER", kConditions},
                    {13, "INTEGER", kConditions},
                    {14, "INTEGER", kConditions},
                    {15, "INTEGER", same("1")},
                    {16, "Counter32", {"400000", "401000", "402000", "0", "9000", "18000", "8000000", "8000001"}},
                    {17, "Counter32", {"500000", "501000", "502000", "0", "10000", "20000", "9000000", "9000001"}},
                    {18, "Counter32", kBadTx},
                    {19, "Counter32", kBadRx},
                    {20, "Counter32", same("0")},
                    {21, "Counter32", same("0")},
                    {22, "Counter32", same("0")},
                    {23, "Counter32", same("0")},
                    {24, "Counter32", same("0")},
                    {25, "Counter32", same("0")},
                    {26, "Counter32", same("0")},
                    {27, "Counter32", kBadTx},
                    {28, "Counter32", same("0")},
                    {29, "Counter32", {"1", "1", "1", "0", "5", "5", "0", "0"}},
                    {30, "Counter32", {"2", "2", "2", "0", "3", "3", "0", "0"}},
                    {31, "STRING", {"Slot 0", "Slot 0", "Slot 0", "Slot 0", "Slot 1", "Slot 1", "Slot 2", "Slot 2"}},
                    {32, "STRING", {"ORV-NA0101-01", "ORV-NA0101-01", "ORV-NA0101-01", "ORV-NA0101-01",
                                    "ORV-NA0131-01", "ORV-NA0131-01", "UNKNOWN", "UNKNOWN"}},
                    {33, "Gauge32", kSpeedBps},
                    {34, "INTEGER", {"8", "8", "8", "1", "9", "2", "1", "1"}},
                    {35, "INTEGER", same("-1")},
                    {36, "Gauge32", kSpeedMbps},
                    {37, "Counter32", kInOctets},
                    {38, "Counter32", kOutOctets},
                    {39, "STRING", kNames},
                    {40, "INTEGER", same("-1")},
                    {41, "STRING", {"20.26.41", "20.26.41", "20.26.41", "20.26.41", "10.51 0x80003e6e 1.2829.0",
                                    "10.51 0x80003e6e 1.2829.0", "14.32.1010", "14.32.1010"}},
                    {42, "INTEGER", same("-1")},
                    {43, "STRING", kPci},
                });
}

const std::string kLogEntry = ".1.3.6.1.4.1.232.18.2.2.1.1";
inline vtest::SnmpAnswers logmap_table()
{
    const char *v6_vmk0 = "fe80::9af2:b3ff:fe2a:6c10 2001:db8:40:12::21";
    std::vector<std::string> descr, lac, phys;
    for (int i = 0; i < 8; i++) {
        lac.push_back("vmnic" + std::to_string(i));
        descr.push_back("Logical Interface for vmnic" + std::to_string(i));
        phys.push_back(bytes({i + 1}));
    }
    return walk(kLogEntry, kIdx8,
                {
                    {1, "INTEGER", kIdx8},
                    {2, "STRING", ifnumbers()},
                    {3, "STRING", descr},
                    {4, "INTEGER", same("2")},
                    {5, "INTEGER", same("1")},
                    {6, "INTEGER", {"1", "1", "1", "0", "1", "1", "1", "1"}},
                    {7, "STRING", phys},
                    {8, "STRING", kMacs},
                    {9, "INTEGER", same("2")},
                    {10, "INTEGER", kConditions},
                    {11, "INTEGER", kConditions},
                    {12, "Counter32", same("0")},
                    {13, "STRING", same("")},
                    {14, "Gauge32", kSpeedBps},
                    {15, "INTEGER", same("0")},
                    {16, "STRING", same("")},
                    {17, "Timeticks", same("0")},
                    {18, "INTEGER", same("0")},
                    {19, "Gauge32", kSpeedMbps},
                    {20, "STRING", {v6_vmk0, v6_vmk0, "N/A", "N/A", "fe80::3efd:feff:feb1:2240",
                                    "fe80::3efd:feff:feb1:2240", "fe80::e42:a1ff:fe5e:7ab0", "N/A"}},
                    {21, "STRING", lac},
                    {22, "INTEGER", same("2")},
                    {23, "STRING", kPci},
                });
}

const std::string kIfEntry = ".1.3.6.1.2.1.2.2.1";
inline vtest::SnmpAnswers if_table()
{
    const std::vector<std::string> up = {"1", "1", "1", "2", "1", "1", "1", "1"};
    return walk(kIfEntry, kIdx8,
                {
                    {1, "INTEGER", kIdx8},
                    {2, "STRING", kNames},
                    {3, "INTEGER", same("6")},
                    {4, "INTEGER", {"1500", "1500", "1500", "1500", "9000", "9000", "1500", "1500"}},
                    // Saturated at 4294967295 above 4294 Mb/s, whatever the link.
                    {5, "Gauge32", {"1000000000", "1000000000", "1000000000", "0", "4294967295", "4294967295",
                                    "4294967295", "4294967295"}},
                    {6, "STRING", kMacs},
                    {7, "INTEGER", up},
                    {8, "INTEGER", up},
                    {9, "Timeticks", same("0")},
                    {10, "Counter32", kInOctets},
                    {11, "Counter32", {"498000", "499000", "500000", "0", "10000", "20000", "8996000", "8996001"}},
                    {12, "Counter32", {"800", "800", "800", "0", "1500", "3000", "1000", "1000"}},
                    {13, "Counter32", {"0", "1", "2", "0", "7", "7", "5", "5"}},
                    {14, "Counter32", kBadRx},
                    {15, "Counter32", same("0")},
                    {16, "Counter32", kOutOctets},
                    {17, "Counter32", {"0", "0", "0", "0", "9000", "18000", "0", "0"}},
                    {18, "Counter32", {"0", "0", "0", "0", "51", "51", "0", "0"}},
                    {19, "Counter32", {"0", "0", "0", "0", "2", "2", "1", "1"}},
                    {20, "Counter32", kBadTx},
                    {21, "Gauge32", same("0")},
                });
}

// One row per interface and uplink: vmk0 over vmnic1 and vmnic0, vmk1 over
// vmnic4 and vmnic5, vmk2 over vmnic6.
inline vtest::SnmpAnswers ipaddr_table()
{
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
inline vtest::SnmpAnswers iproute_table()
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

inline vtest::SnmpAnswers scalars()
{
    return {
        {".1.3.6.1.4.1.232.18.1.1.0", "INTEGER", "1"},
        {".1.3.6.1.4.1.232.18.1.2.0", "INTEGER", "45"},
        {".1.3.6.1.4.1.232.18.1.3.0", "INTEGER", "2"},
    };
}

// The whole enterprise branch in walk order: the scalar group, the logical
// map table, its overall condition, the physical adapter table.
inline vtest::SnmpAnswers ztknic_branch()
{
    vtest::SnmpAnswers out = scalars();
    for (auto &a : logmap_table())
        out.push_back(a);
    out.push_back({".1.3.6.1.4.1.232.18.2.2.2.0", "INTEGER", "2"});
    for (auto &a : phys_table())
        out.push_back(a);
    return out;
}

} // namespace nic_expected

#endif
