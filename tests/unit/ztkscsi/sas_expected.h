// What the SAS module answers for the two-adapter fixture host
// (tests/fixtures/sas/direct.sas as HBA row 1, expander.sas as row 2),
// derived by hand from the fixture files: see the comments at each row.
#ifndef SAS_EXPECTED_H
#define SAS_EXPECTED_H

#include "snmp_answers.h"

#include <cstdio>
#include <unistd.h>
#include <string>
#include <vector>

namespace sas_expected {

using vtest::SnmpAnswers;

const std::string scsi = ".1.3.6.1.4.1.232.5";
const std::string hba_table = scsi + ".5.1.1";
const std::string drv_table = scsi + ".5.2.1";

// One answered column value.
struct Cell {
    std::string type, value;
};

// A table in walk order (by column, then by row): ROWS[r] holds column c's
// value at ROWS[r][c - 1]; INDEXES[r] the row's index suffix.
inline SnmpAnswers table(const std::string &root, const std::vector<std::string> &indexes,
                         const std::vector<std::vector<Cell>> &rows)
{
    SnmpAnswers out;
    size_t cols = rows.empty() ? 0 : rows[0].size();
    for (size_t c = 0; c < cols; c++)
        for (size_t r = 0; r < rows.size(); r++)
            out.push_back({root + ".1." + std::to_string(c + 1) + "." + indexes[r], rows[r][c].type, rows[r][c].value});
    return out;
}

inline Cell I(long v) { return {"INTEGER", std::to_string(v)}; }
inline Cell S(const std::string &v) { return {"STRING", v}; }
inline Cell C(unsigned long v) { return {"Counter32", std::to_string(v)}; }
inline Cell G(unsigned long v) { return {"Gauge32", std::to_string(v)}; }

// HBA rows: index, location ("Slot 0": no SMBIOS slot), model (board id
// table), status and condition (controller status 1), overall condition
// (row 1: drive 3's SMART trip), serial, firmware, BIOS, PCI location.
inline SnmpAnswers hbas()
{
    return table(hba_table, {"1", "2"},
                 {
                     {I(1), S("Slot 0"), I(5), I(2), I(2), I(3), S("PBKTV0ARH1A2B3"), S("1.28.0.1"), S("7.24.1.0"),
                      S("0000:05:00.0")},
                     {I(2), S("Slot 0"), I(9), I(2), I(2), I(2), S("PCZED0ARH9Z8Y7"), S("2.0.3.4"), S("8.1.0.2"),
                      S("0000:0b:00.0")},
                 });
}

struct Drive {
    int hba, index;
    std::string location, model;
    int status, condition;
    std::string fw;
    long size;
    unsigned long reallocs;
    std::string serial;
    int member, speed, type;
    std::string sas;
    int auth;
    std::string boxModel, boxFw, boxVendor, boxSerial;
    std::string os = ""; // device node from the collector's path listing
    unsigned long temp = 0, threshold = 0;
};

// Drive rows: capacity = blocks / 2048 (512-byte blocks), speed 3 for
// 10000 rpm, 4 for 15000, 1 for SATA; placement 2 ("Port <n>I"); hot-plug 2
// (models 5 and 9); media 2 (no page 0x11); wear 1 and the SSD counters
// unknown (0xFFFFFFFF); no device node, so temperatures 0.
inline std::vector<Drive> drives()
{
    std::vector<Drive> v = {
        // d1: RAID member (2), defect list of 3 entries, location bay 1.
        {1, 1, "Port 2I Bay 1", "SEAGATE ST300MM0006     ", 2, 2, "0003", 286168, 3, "S0K1A2B3", 2, 3, 2,
         "5000C50012340001", 1, "", "", "", ""},
        // s1: SATA, not a member (4).
        {1, 2, "Port 2I Device 1", "ATA     ST1000NX0313    ", 2, 2, "SN04", 953869, 0, "W470V8YZ", 4, 1, 3,
         "4433221100000001", 1, "", "", "", ""},
        // d2: SMART trip: predictive failure, status 3, condition 3.
        {1, 3, "Port 2I Device 2", "SEAGATE ST300MM0006     ", 3, 3, "0003", 286168, 0, "S0K1A2B4", 2, 4, 2,
         "5000C50012340002", 1, "", "", "", ""},
    };
    // b01..b12 behind the expander (index 1), in bays 1..12 of box 1;
    // 1172123568 blocks; enclosure without carrier support: authentication 2.
    for (int b = 1; b <= 12; b++) {
        char sas[17], serial[16], loc[64], fw[8];
        snprintf(sas, sizeof sas, "5000C500567800%02X", b);
        snprintf(serial, sizeof serial, "EA0%02dXYZ", b);
        snprintf(loc, sizeof loc, "Port 1I Box 1 Bay %d", b);
        snprintf(fw, sizeof fw, "HPD%d", (b - 1) % 10);
        v.push_back({2, b + 1, loc, "ORVA    EG0600FBDSR     ", 2, 2, fw, 572325, 0, serial, 4, 3, 2, sas, 2, "D3600",
                     "1.20", "ORVA", "2M22330047"});
    }
    return v;
}

// The expander fixture's enclosure line again with SETTINGS added (and its
// serial number or not), with its elements and bays: a device line replaces
// the earlier one of the same name with everything that named it.
inline std::string expander_enclosure(const std::string &settings, bool serial = true)
{
    std::string e = std::string("enclosure e1 500605B1000000FE vendor \"ORVA\" model \"D3600\" firmware \"1.20\" ") +
                    (serial ? "serial \"2M22330047\" " : "") + "slots 12 " + settings +
                    "\npsu e1 1 1\nfan e1 1 1 1\ntemp e1 1\n";
    for (int bay = 1; bay <= 12; bay++)
        e += "bay e1 " + std::to_string(bay) + (bay < 10 ? " b0" : " b") + std::to_string(bay) + "\n";
    return e;
}

inline SnmpAnswers drive_table(const std::vector<Drive> &ds)
{
    std::vector<std::string> idx;
    std::vector<std::vector<Cell>> rows;
    const unsigned long unknown = 4294967295ul;
    for (const Drive &d : ds) {
        idx.push_back(std::to_string(d.hba) + "." + std::to_string(d.index));
        rows.push_back({I(d.hba), I(d.index), S(d.location), S(d.model), I(d.status), I(d.condition), S(d.fw),
                        I(d.size), C(d.reallocs), S(d.serial), I(d.member), I(d.speed), S(d.os), I(2), I(2), I(d.type),
                        S(d.sas), I(2), I(1), C(unknown), G(unknown), C(unknown), I(d.auth), I(0), I(0), G(d.temp), G(d.threshold),
                        S(d.boxModel), S(d.boxFw), S(d.boxVendor), S(d.boxSerial)});
    }
    return table(drv_table, idx, rows);
}

// What trap 5022 carries of a drive row.
struct TrapDrive {
    int hba, index;
    std::string hba_location, location;
    int status, condition, type;
    std::string model, fw, serial, sas;
};

// The bindings of trap 5022 after sysUpTime.0, for drive D (host name from
// gethostname).
inline SnmpAnswers drive_trap(const TrapDrive &d)
{
    char host[256] = "";
    gethostname(host, sizeof host - 1);
    std::string idx = std::to_string(d.hba) + "." + std::to_string(d.index);
    std::string col = drv_table + ".1.";
    return {
        {".1.3.6.1.6.3.1.1.4.1.0", "OID", ".1.3.6.1.4.1.232.0.5022"},
        {".1.3.6.1.2.1.1.5.0", "STRING", host},
        {".1.3.6.1.4.1.232.11.2.11.1.0", "INTEGER", std::to_string((d.condition & 7) << 2)},
        {hba_table + ".1.2." + std::to_string(d.hba), "STRING", d.hba_location},
        {col + "3." + idx, "STRING", d.location},
        {col + "1." + idx, "INTEGER", std::to_string(d.hba)},
        {col + "2." + idx, "INTEGER", std::to_string(d.index)},
        {col + "5." + idx, "INTEGER", std::to_string(d.status)},
        {col + "16." + idx, "INTEGER", std::to_string(d.type)},
        {col + "4." + idx, "STRING", d.model},
        {col + "7." + idx, "STRING", d.fw},
        {col + "10." + idx, "STRING", d.serial},
        {col + "17." + idx, "STRING", d.sas},
        {".1.3.6.1.6.3.1.1.4.3.0", "OID", ".1.3.6.1.4.1.232"},
    };
}

// Scalars: revision 1.43 and the worst drive condition (3).
inline SnmpAnswers scalars()
{
    return {{scsi + ".1.1.0", "INTEGER", "1"}, {scsi + ".1.2.0", "INTEGER", "43"}, {scsi + ".1.3.0", "INTEGER", "3"}};
}

} // namespace sas_expected

#endif
