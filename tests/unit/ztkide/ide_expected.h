// Expected answers of the IDE module on the rack5 fixture host, shared by the
// in-process and the end-to-end tests, derived by hand from the fixtures.
#ifndef IDE_EXPECTED_H
#define IDE_EXPECTED_H

#include "snmp_answers.h"

#include <string>
#include <unistd.h>
#include <vector>

namespace ide_expected {

using vtest::SnmpAnswers;

const std::string kRoot = ".1.3.6.1.4.1.232.14";
const std::string kDisk = kRoot + ".2.4.1.1";
const std::string kHdd = "t10.ATA_____ST1000NX0313________S470V8YZ";
const std::string kSsd = "t10.ATA_____SSDSC2KG480G8________PHYG912345AB480BGN";
const std::string kNa = "4294967295";

struct DiskFacts {
    int disk;
    std::string model, fwrev, serial;
    int status;
    long long capacity;
    std::string osname;
    int media, wear_status;
    std::string hours, used, remaining, temp, threshold;
};

// Rotating disk: firmware from IDENTIFY, its 8 characters "SN04    ", SCT
// temperature 31, no wear figures. Solid-state disk: IDENTIFY firmware
// XCV10132, 17520 hours at 11 % used, remaining 17520 / 0.11 - 17520 =
// 141752.7 -> 141752, temperature 26, rated 70.
const DiskFacts kHddFacts = {1, "ST1000NX0313", "SN04    ", "S470V8YZ", 2, 953869,
                             "/vmfs/devices/disks/" + kHdd, 2, 1, kNa, kNa, kNa, "31", "0"};
const DiskFacts kSsdFacts = {2, "SSDSC2KG480G8", "XCV10132", "PHYG912345AB480BGN", 2, 457862,
                             "/vmfs/devices/disks/" + kSsd, 3, 2, "17520", "11", "141752", "26", "70"};

// A third disk listed between the two (its data file is part of rack5): the
// 480 GB solid-state MTFDDAK480TDS, IDENTIFY firmware "D3MU001 ", 8760 hours
// at 3 % used (remaining 8760 / 0.03 - 8760 = 283240), temperature 28, rated
// 70. As disk 2 of three the SSD becomes disk 3.
const std::string kMid = "t10.ATA_____MTFDDAK480TDS________19492A0B1C2D";
const DiskFacts kMidFacts = {2, "MTFDDAK480TDS", "D3MU001 ", "19492A0B1C2D", 2, 457860,
                             "/vmfs/devices/disks/" + kMid, 3, 2, "8760", "3", "283240", "28", "70"};
inline DiskFacts as_disk(DiskFacts d, int n)
{
    d.disk = n;
    return d;
}

// The listings of rack5 with the third disk between the two: its device
// block and its path are the SSD's with its identifier, size, model and
// revision, and target 0:2.
inline std::string replace_all(std::string text, const std::string &from, const std::string &to)
{
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}
inline std::string block_of(const std::string &text, const std::string &first_line)
{
    const size_t at = text.find(first_line + "\n");
    const size_t end = text.find("\n\n", at);
    return text.substr(at, end + 2 - at);
}
inline std::string replace_all(std::string text, const std::vector<std::pair<std::string, std::string>> &changes)
{
    for (auto &c : changes)
        text = replace_all(text, c.first, c.second);
    return text;
}
// TEXT with a copy of the block whose first line is FIRST_LINE, changed by
// CHANGES, inserted before that block.
inline std::string with_copy_before(const std::string &text, const std::string &first_line,
                                    const std::vector<std::pair<std::string, std::string>> &changes)
{
    const std::string block = block_of(text, first_line);
    std::string out = text;
    out.insert(out.find(block), replace_all(block, changes));
    return out;
}
inline std::string with_middle_disk_devices(const std::string &list)
{
    return with_copy_before(list, kSsd,
                            {{kSsd, kMid}, {"Size: 457862", "Size: 457860"},
                             {"Model: SSDSC2KG480G8 INTEL", "Model: MTFDDAK480TDS"}, {"Revision: 0132", "Revision: D3MU"}});
}
inline std::string with_middle_disk_paths(const std::string &paths)
{
    return with_copy_before(paths, "sata.vmhba0-sata.0:1-" + kSsd,
                            {{kSsd, kMid}, {"sata.0:1", "sata.0:2"}, {"C0:T1:L0", "C0:T2:L0"}, {"Target: 1", "Target: 2"}});
}
// The listing without the block whose first line is FIRST_LINE.
inline std::string without_block(const std::string &text, const std::string &first_line)
{
    std::string out = text;
    out.erase(out.find(block_of(text, first_line)), block_of(text, first_line).size());
    return out;
}
inline std::string mid_smart_listing()
{
    return "Parameter                     Value  Threshold  Worst  Raw\n"
           "----------------------------  -----  ---------  -----  ---\n"
           "Rated Max Temp                70     0          70     70\n";
}

inline SnmpAnswers disk_rows(const std::vector<DiskFacts> &disks)
{
    SnmpAnswers out;
    for (int col = 1; col <= 26; col++) {
        for (auto &d : disks) {
            const std::string oid = kDisk + "." + std::to_string(col) + ".1." + std::to_string(d.disk);
            auto i = [&](long long v) { out.push_back({oid, "INTEGER", std::to_string(v)}); };
            auto s = [&](const std::string &v) { out.push_back({oid, "STRING", v}); };
            switch (col) {
            case 1: i(1); break;
            case 2: i(d.disk); break;
            case 3: s(d.model); break;
            case 4: s(d.fwrev); break;
            case 5: s(d.serial); break;
            case 6: case 7: i(d.status); break;
            case 8: i(d.capacity); break;
            case 11: i(4); break;
            case 12: i(d.disk + 4); break;
            case 15: s(d.osname); break;
            case 16: case 17: i(3); break;
            case 18: i(d.media); break;
            case 19: i(d.wear_status); break;
            case 20: out.push_back({oid, "Counter32", d.hours}); break;
            case 21: out.push_back({oid, "Gauge32", d.used}); break;
            case 22: out.push_back({oid, "Counter32", d.remaining}); break;
            case 23: out.push_back({oid, "Gauge32", d.temp}); break;
            case 24: case 25: out.push_back({oid, "Gauge32", d.threshold}); break;
            case 26: out.push_back({oid, "Gauge32", "0"}); break;
            default: i(1); break; // 9, 10, 13, 14
            }
        }
    }
    return out;
}

inline SnmpAnswers whole_module(int health, const std::vector<DiskFacts> &disks)
{
    const std::string c = kRoot + ".2.3.1.1.";
    SnmpAnswers out = {
        {kRoot + ".1.1.0", "INTEGER", "1"},
        {kRoot + ".1.2.0", "INTEGER", "9"},
        {kRoot + ".1.3.0", "INTEGER", std::to_string(health)},
        // The first embedded SATA controller of the PCI list, 00:11.5, named from the PCI-ID files.
        {c + "1.1", "INTEGER", "1"},
        {c + "2.1", "INTEGER", "2"},
        {c + "3.1", "STRING", "C620 Series Chipset Family SSATA Controller [AHCI mode]"},
        {c + "4.1", "STRING", ""},
        {c + "5.1", "INTEGER", "0"},
        {c + "6.1", "INTEGER", "2"},
        {c + "7.1", "INTEGER", "2"},
        {c + "8.1", "STRING", ""},
        {c + "9.1", "STRING", "Slot 0"},
        {c + "10.1", "STRING", "0000:00:11.5"},
    };
    SnmpAnswers d = disk_rows(disks);
    out.insert(out.end(), d.begin(), d.end());
    return out;
}

// The trap for disk N of FACTS with status STATUS: sysName.0, the flags
// (condition << 2), then columns 1 to 6, 11 and 12 at .1.<disk>.
inline SnmpAnswers trap_bindings(const DiskFacts &d, int status)
{
    char host[256] = "";
    gethostname(host, sizeof host - 1);
    const std::string i = ".1." + std::to_string(d.disk);
    return {
        {".1.3.6.1.2.1.1.5.0", "STRING", host},
        {".1.3.6.1.4.1.232.11.2.11.1.0", "INTEGER", std::to_string((status & 7) << 2)},
        {kDisk + ".1" + i, "INTEGER", "1"},
        {kDisk + ".2" + i, "INTEGER", std::to_string(d.disk)},
        {kDisk + ".3" + i, "STRING", d.model},
        {kDisk + ".4" + i, "STRING", d.fwrev},
        {kDisk + ".5" + i, "STRING", d.serial},
        {kDisk + ".6" + i, "INTEGER", std::to_string(status)},
        {kDisk + ".11" + i, "INTEGER", "4"},
        {kDisk + ".12" + i, "INTEGER", std::to_string(d.disk + 4)},
        {".1.3.6.1.6.3.1.1.4.3.0", "OID", ".1.3.6.1.4.1.232"}, // snmpTrapEnterprise.0, from the library
    };
}

} // namespace ide_expected

#endif
