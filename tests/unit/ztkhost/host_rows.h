// Rows of the host module's tables as tests expect them, and the rows of the
// fixture hosts' listings, derived by hand from sim/host/hosts/*/sim/cmd.
#ifndef HOST_ROWS_H
#define HOST_ROWS_H

#include "table_walk.h"

#include <string>
#include <vector>

namespace host_rows {

const std::string fsys = ".1.3.6.1.4.1.232.11.2.4.1";
const std::string mem = ".1.3.6.1.4.1.232.11.2.13";
const std::string swrun = ".1.3.6.1.4.1.232.11.2.6.1";
const std::string hrswrun = ".1.3.6.1.2.1.25.4.2";
const std::string swver = ".1.3.6.1.4.1.232.11.2.7.2";
const std::string hrswinst = ".1.3.6.1.2.1.25.6.3";

// A file system: index, description, size, used and percent used.
struct FsRow {
    int index;
    std::string descr;
    long size, used, percent;
};

inline vtest::SnmpAnswers fs_walk(const std::vector<FsRow> &rows)
{
    using namespace vtest;
    std::vector<TableRow> t;
    for (const FsRow &r : rows)
        t.push_back({std::to_string(r.index),
                     {integer(r.index), text(r.descr), integer(r.size), integer(r.used), integer(r.percent),
                      integer(-1), integer(-1), integer(2), text(r.descr)}});
    return table_walk(fsys + ".1", t);
}

// A world of hrSWRunTable: world id, name, path, parameters.
struct World {
    std::string wid, name, path, params;
};

inline vtest::SnmpAnswers hrswrun_walk(const std::vector<World> &rows)
{
    using namespace vtest;
    std::vector<TableRow> t;
    for (const World &w : rows)
        t.push_back({w.wid,
                     {integer(std::stol(w.wid)), text(w.name), object_id(".0.0"), text(w.path), text(w.params),
                      integer(4), integer(1)}});
    return table_walk(hrswrun + ".1", t);
}

// ztkHoSwRunning rows from 1: world name and identifier; the rest is fixed.
inline vtest::SnmpAnswers swrun_walk(const std::vector<std::pair<std::string, std::string>> &rows)
{
    using namespace vtest;
    std::vector<TableRow> t;
    for (size_t i = 0; i < rows.size(); i++)
        t.push_back({std::to_string(i + 1),
                     {integer((long)i + 1), text(rows[i].first), text(""), text(""), text(""), integer(1), integer(2),
                      integer(1), integer(1), integer(1), text(""), integer(2), integer(1), text(rows[i].second),
                      integer(1)}});
    return table_walk(swrun + ".1", t);
}

// ztkHoSwVer rows from 0.
struct SwVer {
    int type;
    std::string name, desc, date, loc, version;
};

inline vtest::SnmpAnswers swver_walk(const std::vector<SwVer> &rows)
{
    using namespace vtest;
    std::vector<TableRow> t;
    for (size_t i = 0; i < rows.size(); i++) {
        const SwVer &r = rows[i];
        t.push_back({std::to_string(i),
                     {integer((long)i), integer(2), integer(r.type), text(r.name), text(r.desc), text(r.date),
                      text(r.loc), text(r.version), text(r.version)}});
    }
    return table_walk(swver + ".1", t);
}

// hrSWInstalledTable rows from 1: name, type, date octets.
struct Installed {
    std::string name;
    int type;
    std::string date;
};

inline vtest::SnmpAnswers hrswinst_walk(const std::vector<Installed> &rows)
{
    using namespace vtest;
    std::vector<TableRow> t;
    for (size_t i = 0; i < rows.size(); i++)
        t.push_back({std::to_string(i + 1),
                     {integer((long)i + 1), text(rows[i].name), object_id(".0.0"), integer(rows[i].type),
                      text(rows[i].date)}});
    return table_walk(hrswinst + ".1", t);
}

inline std::string octets(std::initializer_list<int> bytes)
{
    std::string s;
    for (int b : bytes)
        s += (char)b;
    return s;
}

// Install dates of rack4's package database.
const std::string feb11 = octets({0x07, 0xE4, 2, 11, 9, 41, 27});
const std::string jun30 = octets({0x07, 0xE4, 6, 30, 14, 5, 12});

// ztkHoSwVer's package rows on rack4 (and rack4v7): the maker's packages.
inline std::vector<SwVer> rack4_packages()
{
    return {{2, "kelmio", "Character device driver for the channel to the management processor.", jun30,
             "/usr/lib/vmware/vmkmod", "670.10.1.0.22-1OEM.670.0.0.8169922"},
            {5, "orva-build", "Identifies the custom image the host was installed from.", feb11, "/opt/orva/build",
             "670.9.4.0-1"},
            {3, "vesk", "SNMP sub-agent and health-log recorder reporting to the management processor.", jun30,
             "/opt/vesk", "670.11.3.5-6"}};
}

// rack4's first network driver row: the four ntg3 ports (NIC library) give
// one row, named after the first adapter; the package ntg3 4.1.3.2-1vmw...
// contains the driver's version and gives the date.
inline SwVer rack4_ntg3_driver()
{
    return {2, "ntg3", "NIC Driver for Orva Ethernet 1Gb 4-port BT419i Adapter", feb11, "/usr/lib/vmware/vmkmod",
            "4.1.3.2"};
}

// rack4's Fibre Channel driver, from its vendor library: the model name of
// its board 0x8002103C, the date of rack4's own lpfc package.
inline SwVer rack4_lpfc_driver()
{
    return {2, "lpfc", "FC Driver for Orva StorFC 16Gb 1-port E16 HBA", feb11, "/usr/lib/vmware/vmkmod", "12.0.193.17"};
}

// rack4's df (bytes; percent used from size and available, truncated).
inline std::vector<FsRow> rack4_fs()
{
    return {{0, "VMFS-6 on /vmfs/volumes/datastore1", 1906944, 435878, 22},
            {1, "VFFS on /vmfs/volumes/OSDATA-5f1a2b3c", 32512, 2811, 8},
            {2, "vfat on /vmfs/volumes/BOOTBANK1", 4094, 202, 4},
            {3, "vfat on /vmfs/volumes/BOOTBANK2", 4094, 168, 4}};
}

// rack4v7's df: bytes, although generation 0.
inline std::vector<FsRow> rack4v7_fs()
{
    return {{0, "VMFS-6 on /vmfs/volumes/datastore2", 3814400, 1228800, 32},
            {1, "VFFS on /vmfs/volumes/OSDATA-63f0a1b2", 122624, 4000, 3},
            {2, "vfat on /vmfs/volumes/BOOTBANK1", 499, 205, 41},
            {3, "vfat on /vmfs/volumes/BOOTBANK2", 499, 192, 38}};
}

// rack4's "ps -cu": "Command" at column 52; init has cartel 0.
inline std::vector<World> rack4_worlds()
{
    return {{"525402", "hostd", "hostd", "++min=0,swapscope=system"},
            {"525655", "vpxa", "/usr/lib/vmware/vpxa/bin/vpxa", "++min=0"},
            {"526031", "sfcb-vmware_bas", "/sbin/sfcbd", ""},
            {"527114", "snmpd", "/sbin/snmpd", ""},
            {"528800", "veskhelper", "/opt/vesk/bin/veskhelper", ""}};
}

// rack4v7's: "Command" at column 69; system and init have cartel 0; the
// vmkdevmgr line ends before the command column; hostd's parameters end at
// two blanks.
inline std::vector<World> rack4v7_worlds()
{
    return {{"1050934", "vmsyslogd", "/bin/vmsyslogd", "-u 5"},
            {"1051287", "hostd", "hostd", "++min=0,swapscope=system"},
            {"1052018", "vmkdevmgr", "", ""},
            {"1052544", "sfcb-vmware_bas", "/sbin/sfcbd", ""},
            {"1053102", "veskhelper", "/opt/vesk/bin/veskhelper", ""}};
}

// ztkHoSwRunning rows of a listing: every world with a cartel.
inline std::vector<std::pair<std::string, std::string>> swrun_of(const std::vector<World> &worlds)
{
    std::vector<std::pair<std::string, std::string>> out;
    for (const World &w : worlds)
        out.push_back({w.name, w.wid});
    return out;
}

} // namespace host_rows

#endif
