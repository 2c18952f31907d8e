// Expected answers of the USB boot device on the rack5 fixture host, shared by the
// in-process and the end-to-end tests, derived by hand from the fixtures.
#ifndef USB_EXPECTED_H
#define USB_EXPECTED_H

#include "snmp_answers.h"

#include <string>
#include <unistd.h>
#include <vector>

namespace usb_expected {

using vtest::SnmpAnswers;

const std::string kRow = ".1.3.6.1.4.1.232.1.2.15.1.1";
struct UsbFacts {
    std::string read, write, read_limit, write_limit, present;
    int count, status, failed, last_error;
};

// The boot LUN of the storage list, the model and serial of the USB listing
// (vendor 03f0, product 0f51), part number and firmware of the latest
// session (3) of the log, both cards' limits (write 10, read 12).
inline SnmpAnswers row(const UsbFacts &f)
{
    auto c = [](int col) { return kRow + "." + std::to_string(col) + ".1"; };
    return {
        {c(1), "INTEGER", "1"},
        {c(2), "INTEGER", "2"},
        {c(3), "STRING", ""},
        {c(4), "INTEGER", "3"},
        {c(5), "STRING", "/vmfs/devices/disks/mpx.vmhba32:C0:T0:L0"},
        {c(6), "INTEGER", "30436"},
        {c(7), "STRING", "Orva"},
        {c(8), "STRING", "Orva Dual microSD"},
        {c(9), "STRING", "1.10"},
        {c(10), "STRING", "02660A0117"},
        {c(11), "STRING", "876543-B21"},
        {c(12), "INTEGER", std::to_string(f.count)},
        {c(13), "STRING", f.read},
        {c(14), "STRING", f.write},
        {c(15), "STRING", f.read_limit},
        {c(16), "STRING", f.write_limit},
        {c(17), "INTEGER", std::to_string(f.status)},
        {c(18), "INTEGER", "1"},
        {c(19), "INTEGER", std::to_string(f.failed)},
        {c(20), "INTEGER", std::to_string(f.last_error)},
        {c(21), "INTEGER", "3"},
        {c(22), "STRING", f.present},
    };
}

const std::string Z(2, '\0');
const UsbFacts kHealthy = {Z, Z, "\x0c\x0c", "\x0a\x0a", "\x01\x01", 2, 2, -1, -1};

// Trap TRAP with the device record's values at the time: the common
// bindings, then the trap's own.
inline SnmpAnswers trap(int trap, int status, const SnmpAnswers &own)
{
    char host[256] = "";
    gethostname(host, sizeof host - 1);
    auto c = [](int col) { return kRow + "." + std::to_string(col) + ".1"; };
    SnmpAnswers t = {
        {".1.3.6.1.6.3.1.1.4.1.0", "OID", ".1.3.6.1.4.1.232.0." + std::to_string(trap)},
        {".1.3.6.1.2.1.1.5.0", "STRING", host},
        {".1.3.6.1.4.1.232.11.2.11.1.0", "INTEGER", std::to_string((status & 7) << 2)},
        {c(1), "INTEGER", "1"},
        {c(5), "STRING", "/vmfs/devices/disks/mpx.vmhba32:C0:T0:L0"},
        {c(8), "STRING", "Orva Dual microSD"},
        {c(9), "STRING", "1.10"},
        {c(10), "STRING", "02660A0117"},
        {c(11), "STRING", "876543-B21"},
    };
    t.insert(t.end(), own.begin(), own.end());
    t.push_back({".1.3.6.1.6.3.1.1.4.3.0", "OID", ".1.3.6.1.4.1.232"});
    return t;
}

inline std::string col(int c) { return kRow + "." + std::to_string(c) + ".1"; }

const char *const kNewEvents = "2026:12:26:23:55:00:3:USB Transfer Error (1) WriteErrors = 0 ReadErrors = 2\n"
                               "2026:12:26:23:56:00:3:Redundancy lost, active card SD0\n"
                               "2026:12:26:23:57:00:3:Redundancy regained\n"
                               "2026:12:26:23:58:00:3:Card Sync Failed\n";

// The device started again (session 4) and regained its redundancy.
const char *const kNewSession = "2026:12:27:00:05:00:4:Tembrel part number 876543-B21\n"
                                "2026:12:27:00:05:00:4:Active Fw Version 1.10\n"
                                "2026:12:27:00:05:01:4:System State Redundant Active\n"
                                "2026:12:27:00:05:01:4:SD0 State Active\n"
                                "2026:12:27:00:05:01:4:SD1 State Active\n"
                                "2026:12:27:00:05:02:4:Error Status SD0 = (10, 12, 0, 0)\n"
                                "2026:12:27:00:05:02:4:Error Status SD1 = (10, 12, 0, 0)\n"
                                "2026:12:27:00:06:00:4:Redundancy regained\n";

inline std::vector<SnmpAnswers> all_four_traps()
{
    return {
        trap(1010, 2, {{col(13), "STRING", std::string("\x00\x02", 2)}, {col(15), "STRING", "\x0c\x0c"},
                       {col(20), "INTEGER", "2"}}),
        trap(1012, 3, {{col(19), "INTEGER", "2"}}),
        trap(1013, 2, {}),
        trap(1014, 2, {}),
    };
}

} // namespace usb_expected

#endif
