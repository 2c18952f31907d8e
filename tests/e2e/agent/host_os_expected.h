// What the host OS group (1.3.6.1.4.1.232.11) answers, derived by hand from
// its records: the texts come from the host's identity, the rest is fixed.
#ifndef HOST_OS_EXPECTED_H
#define HOST_OS_EXPECTED_H

#include "snmp_answers.h"

#include <string>

namespace host_os_expected {

using vtest::SnmpAnswers;

const std::string root = ".1.3.6.1.4.1.232.11";

struct Facts {
    std::string description; // also the long distribution text
    std::string version;
    std::string hostname;
    std::string sysdescr;
};

// The whole group in walk order. Without the storage modules, only the host
// module has published its status entry (the module alone in process); with
// them, veskhelper's main process, where the SCSI/SAS and Fibre Channel
// modules have also started.
inline SnmpAnswers group(const Facts &f, bool storage = false)
{
    // 20 entries of {stat, cond, major, minor}: the host's {1, 2, 1, 35} at
    // entry 11; the SCSI module's {1, 2, 1, 43} at entry 5, the Fibre
    // Channel module's {1, 2, 1, 34} at entry 16.
    std::string status(80, '\0');
    status.replace(44, 4, std::string("\x01\x02\x01\x23", 4));
    // The health array: the SCSI byte (10) is the worst drive condition and
    // the Fibre Channel byte (13) the worst controller condition, 2 when none
    // was found.
    std::string health(64, '\0');
    if (storage) {
        status.replace(20, 4, std::string("\x01\x02\x01\x2b", 4));
        status.replace(64, 4, std::string("\x01\x02\x01\x22", 4));
        health[10] = 2;
        health[13] = 2;
    }
    return {
        {root + ".1.1.0", "INTEGER", "1"},
        {root + ".1.2.0", "INTEGER", "35"},
        {root + ".1.3.0", "INTEGER", "2"},
        {root + ".2.2.1.0", "STRING", f.description},
        {root + ".2.2.2.0", "STRING", f.version},
        {root + ".2.2.3.0", "STRING", f.description},
        {root + ".2.2.4.0", "INTEGER", "25"}, // not the classic hypervisor
        {root + ".2.2.5.0", "INTEGER", "3"},
        {root + ".2.2.6.0", "STRING", "Server"},
        {root + ".2.2.7.0", "STRING", "Server"},
        {root + ".2.2.12.0", "STRING", f.hostname},
        {root + ".2.2.13.0", "STRING", f.sysdescr},
        {root + ".2.4.2.0", "INTEGER", "2"},
        {root + ".2.7.3.0", "STRING", "670.11.3.5"}, // the version without its "-6"
        {root + ".2.8.1.0", "STRING", std::string("Generic Trap Data\0", 18)},
        {root + ".2.10.1.0", "STRING", status},
        {root + ".2.10.7.0", "STRING", health},
    };
}

// Records that carry no value.
inline SnmpAnswers unanswered()
{
    return {
        {root + ".2.6.2.0", "noSuchInstance", ""},
        {root + ".2.7.1.0", "noSuchInstance", ""},
        {root + ".2.11.1.0", "noSuchInstance", ""},
    };
}

} // namespace host_os_expected

#endif
