// What the host OS group (1.3.6.1.4.1.232.11) answers, derived by hand from
// its records: the texts come from the host's identity, the rest is fixed.
#ifndef HOST_OS_EXPECTED_H
#define HOST_OS_EXPECTED_H

#include "snmp_answers.h"

#include <string>
#include <vector>

namespace host_os_expected {

using vtest::SnmpAnswers;

const std::string root = ".1.3.6.1.4.1.232.11";

struct Facts {
    std::string description; // also the long distribution text
    std::string version;
    std::string hostname;
    std::string sysdescr;
};

// A module's status entry and health byte as the walk shows them.
struct ModuleStatus {
    int entry;                 // status array entry
    std::string stat_cond_rev; // {stat, cond, major, minor}
    int health_byte;           // -1: none
    char health;
};

// The IDE module on a host without SATA disk trouble: {1, 2, 1, 9}, health 2.
inline ModuleStatus ide_ok() { return {14, std::string("\x01\x02\x01\x09", 4), 12, 2}; }
// The NIC module with its links as expected: {1, 2, 1, 45}, health 2.
inline ModuleStatus nic_ok() { return {18, std::string("\x01\x02\x01\x2d", 4), 14, 2}; }
// The SCSI/SAS module: {1, 2, 1, 43}; health byte 10 the worst drive
// condition, 2 when none was found.
inline ModuleStatus scsi_ok() { return {5, std::string("\x01\x02\x01\x2b", 4), 10, 2}; }
// The Fibre Channel module: {1, 2, 1, 34}; health byte 13 the worst controller
// condition, 2 when none was found.
inline ModuleStatus fca_ok() { return {16, std::string("\x01\x02\x01\x22", 4), 13, 2}; }

// The whole group in walk order: the host module's status entry
// {1, 2, 1, 35} at entry 11 and those of the other MODULES started.
inline SnmpAnswers group(const Facts &f, const std::vector<ModuleStatus> &modules = {})
{
    // 20 entries of {stat, cond, major, minor}.
    std::string status(80, '\0');
    status.replace(44, 4, std::string("\x01\x02\x01\x23", 4));
    std::string health(64, '\0');
    for (auto &m : modules) {
        status.replace(m.entry * 4, 4, m.stat_cond_rev);
        if (m.health_byte >= 0)
            health[m.health_byte] = m.health;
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
