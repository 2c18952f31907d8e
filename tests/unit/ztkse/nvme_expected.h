// Expected answers of the NVMe disks on the rack5 fixture host, shared by the
// in-process and the end-to-end tests, derived by hand from the fixtures.
#ifndef NVME_EXPECTED_H
#define NVME_EXPECTED_H

#include "snmp_answers.h"

#include <string>
#include <unistd.h>
#include <vector>

namespace nvme_expected {

using vtest::SnmpAnswers;

const std::string kTable = ".1.3.6.1.4.1.232.1.2.23.1.1";
const std::string kCond = ".1.3.6.1.4.1.232.1.2.23.2.2.0";
struct DiskFacts {
    std::string index; // bus.device.function
    int bus;
    std::string model, fw, serial;
    long long capacity;
    int cond, temp, threshold;
    std::string hwloc, osname;
    int wear_status;
    long long hours, used;
};

// Model and serial cut at the first byte that is no letter or digit (the
// model's "-000H3"); firmware as stored, blanks kept; capacity = blocks x
// block size >> 20: 3125627568 x 512 -> 1526185 MiB, 781404246 x 4096 ->
// 3052360 MiB; locations from the SMBIOS correlation records of the two bays.
const DiskFacts kBay1 = {"175.0.0", 175, "MZXLR1T6HBJR", "HPK2    ", "S5GYNA0R401234", 1526185, 2, 36, 70,
                         "NVMe Drive Port 1 Box 1 Bay 1", "vmhba8", 2, 9120, 3};
const DiskFacts kBay2 = {"176.0.0", 176, "MZXLR3T2HBLS", "HPK3    ", "S5GZNA0R505678", 3052360, 2, 41, 75,
                         "NVMe Drive Port 2 Box 1 Bay 2", "vmhba9", 2, 15800, 12};

inline SnmpAnswers rows(const std::vector<DiskFacts> &disks)
{
    SnmpAnswers out;
    for (int col = 1; col <= 15; col++)
        for (auto &d : disks) {
            const std::string oid = kTable + "." + std::to_string(col) + "." + d.index;
            auto i = [&](long long v) { out.push_back({oid, "INTEGER", std::to_string(v)}); };
            auto s = [&](const std::string &v) { out.push_back({oid, "STRING", v}); };
            switch (col) {
            case 1: i(d.bus); break;
            case 2: case 3: i(0); break;
            case 4: s(d.model); break;
            case 5: s(d.fw); break;
            case 6: s(d.serial); break;
            case 7: out.push_back({oid, "Gauge32", std::to_string(d.capacity)}); break;
            case 8: i(d.cond); break;
            case 9: i(d.temp); break;
            case 10: i(d.threshold); break;
            case 11: s(d.hwloc); break;
            case 12: s(d.osname); break;
            case 13: i(d.wear_status); break;
            case 14: out.push_back({oid, "Counter32", std::to_string(d.hours)}); break;
            case 15: out.push_back({oid, "Gauge32", std::to_string(d.used)}); break;
            }
        }
    return out;
}

inline SnmpAnswers pcie_module(const std::vector<DiskFacts> &disks, int cond)
{
    SnmpAnswers out = rows(disks);
    out.push_back({kCond, "INTEGER", std::to_string(cond)});
    return out;
}

// Trap TRAP of disk D: snmpTrapOID.0, sysName.0, the flags (condition << 2),
// the three indexes, the event's columns, the location and snmpTrapEnterprise.0.
inline SnmpAnswers trap(int trap, const DiskFacts &d)
{
    char host[256] = "";
    gethostname(host, sizeof host - 1);
    auto col = [&](int c) { return kTable + "." + std::to_string(c) + "." + d.index; };
    SnmpAnswers t = {
        {".1.3.6.1.6.3.1.1.4.1.0", "OID", ".1.3.6.1.4.1.232.0." + std::to_string(trap)},
        {".1.3.6.1.2.1.1.5.0", "STRING", host},
        {".1.3.6.1.4.1.232.11.2.11.1.0", "INTEGER", std::to_string((d.cond & 7) << 2)},
        {col(1), "INTEGER", std::to_string(d.bus)},
        {col(2), "INTEGER", "0"},
        {col(3), "INTEGER", "0"},
    };
    if (trap == 1017)
        t.push_back({col(8), "INTEGER", std::to_string(d.cond)});
    else if (trap == 1018)
        t.push_back({col(13), "INTEGER", std::to_string(d.wear_status)});
    else {
        t.push_back({col(9), "INTEGER", std::to_string(d.temp)});
        t.push_back({col(10), "INTEGER", std::to_string(d.threshold)});
    }
    t.push_back({col(11), "STRING", d.hwloc});
    t.push_back({".1.3.6.1.6.3.1.1.4.3.0", "OID", ".1.3.6.1.4.1.232"});
    return t;
}

} // namespace nvme_expected

#endif
