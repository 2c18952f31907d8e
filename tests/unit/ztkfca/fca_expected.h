// What the Fibre Channel module answers for the two stand-in vendor
// libraries' fixtures below, derived by hand.
#ifndef FCA_EXPECTED_H
#define FCA_EXPECTED_H

#include "snmp_answers.h"
#include "vtest.h"

#include <string>
#include <vector>

namespace fca_expected {

using vtest::SnmpAnswers;

inline const std::string fca = ".1.3.6.1.4.1.232.16";
inline const std::string table = fca + ".2.7.1";

// Vendor A: one dual-port adapter, PCI 0000:12:00.1, subsystem 0x3281 (not
// in the built-in model table: model 18). Port 0 online, port 1 link down.
inline const char *const vendor_a =
    "adapter fca-0 handle 0x10001 manufacturer \"Talvik\" serial \"TV1000A  \" model \"FC2242\" "
    "firmware \"8.07.00\" rom \"3.43\" driver \"qlnativefc\" node-wwn 5001438001234560 ports 2 "
    "subsystem 0x3281 bus 0x12 devfn 0x01 domain 255\n"
    "port fca-0 0 wwn 5001438001234561 state 2 speed 8\n"
    "port fca-0 1 wwn 5001438001234563 state 6 speed 8\n";
// Vendor B: one dual-port adapter at 0000:13:00.0, both ports online.
inline const char *const vendor_b = "adapter fcb-0 handle 3 serial \"TV2000A\" firmware \"11.2\" rom \"12.0\" driver \"lpfc\" "
                             "node-wwn 10000090fa000010 ports 2 subsystem 0x3282 bus 0x13 devfn 0x00 domain 0\n"
                             "port fcb-0 0 wwn 10000090fa000011 state 2\n"
                             "port fcb-0 1 wwn 10000090fa000012 state 2\n";

// Lists the vendor libraries LIB_A and LIB_B in ROOT's configuration file and
// gives them the fixtures A and B.
inline void configure_vendors(const std::string &root, const std::string &lib_a, const std::string &lib_b,
                              const std::string &a = vendor_a, const std::string &b = vendor_b)
{
    vtest::mkdirs(root + "/opt/fcen64");
    vtest::mkdirs(root + "/sim/hba");
    vtest::write_file(root + "/sim/hba/hbavendor_a.hba", a);
    vtest::write_file(root + "/sim/hba/hbavendor_b.hba", b);
    vtest::write_file(root + "/opt/fcen64/hba.conf", "vendA\t" + lib_a + "\nvendB\t" + lib_b + "\n");
}

struct Row {
    int index;
    int status, condition;
    std::string wwn, serial, wwpn, fw, rom, pci;
};

// Columns 1-15 in walk order. Slot 0 (no PCI table): "Slot 0"; model 18.
inline SnmpAnswers rows_of(const std::vector<Row> &rows)
{
    SnmpAnswers out;
    for (int c = 1; c <= 15; c++)
        for (const Row &r : rows) {
            std::string oid = table + ".1." + std::to_string(c) + "." + std::to_string(r.index);
            switch (c) {
            case 1: out.push_back({oid, "INTEGER", std::to_string(r.index)}); break;
            case 2: out.push_back({oid, "INTEGER", "0"}); break;
            case 3: out.push_back({oid, "INTEGER", "18"}); break;
            case 4: out.push_back({oid, "INTEGER", std::to_string(r.status)}); break;
            case 5: case 8: out.push_back({oid, "INTEGER", std::to_string(r.condition)}); break;
            case 6: out.push_back({oid, "STRING", r.wwn}); break;
            case 7: case 9: out.push_back({oid, "STRING", ""}); break;
            case 10: out.push_back({oid, "STRING", r.serial}); break;
            case 11: out.push_back({oid, "STRING", "Slot 0"}); break;
            case 12: out.push_back({oid, "STRING", r.wwpn}); break;
            case 13: out.push_back({oid, "STRING", r.fw}); break;
            case 14: out.push_back({oid, "STRING", r.rom}); break;
            case 15: out.push_back({oid, "STRING", r.pci}); break;
            }
        }
    return out;
}

// Trap 16028 for row R with status STATUS and condition COND, as received
// after sysUpTime.0, on host HOST (slot 0, model 18).
inline SnmpAnswers trap_16028(const std::string &host, const Row &r)
{
    std::string col = table + ".1.", i = std::to_string(r.index);
    return {
        {".1.3.6.1.6.3.1.1.4.1.0", "OID", ".1.3.6.1.4.1.232.0.16028"},
        {".1.3.6.1.2.1.1.5.0", "STRING", host},
        {".1.3.6.1.4.1.232.11.2.11.1.0", "INTEGER", std::to_string((r.condition & 7) << 2)},
        {col + "11." + i, "STRING", "Slot 0"},
        {col + "1." + i, "INTEGER", i},
        {col + "4." + i, "INTEGER", std::to_string(r.status)},
        {col + "3." + i, "INTEGER", "18"},
        {col + "10." + i, "STRING", r.serial},
        {col + "6." + i, "STRING", r.wwn},
        {col + "12." + i, "STRING", r.wwpn},
        {".1.3.6.1.6.3.1.1.4.3.0", "OID", ".1.3.6.1.4.1.232"},
    };
}

// Vendor A's fixture with port 0 (row 1) in state STATE.
inline std::string vendor_a_port0(int state)
{
    std::string a = vendor_a;
    const std::string online = "5001438001234561 state 2";
    a.replace(a.find(online), online.size(), "5001438001234561 state " + std::to_string(state));
    return a;
}

// Port 1 of vendor A is down since start-up: status 1, condition 1 (not
// link down). The serial number's trailing blanks are cleaned off.
inline std::vector<Row> start_rows()
{
    return {
        {1, 2, 2, "5001438001234560", "TV1000A", "5001438001234561", "8.07.00", "3.43", "0000:12:00.1"},
        {2, 1, 1, "5001438001234560", "TV1000A", "5001438001234563", "8.07.00", "3.43", "0000:12:00.1"},
        {3, 2, 2, "10000090fa000010", "TV2000A", "10000090fa000011", "11.2", "12.0", "0000:13:00.0"},
        {4, 2, 2, "10000090fa000010", "TV2000A", "10000090fa000012", "11.2", "12.0", "0000:13:00.0"},
    };
}

} // namespace fca_expected

#endif
