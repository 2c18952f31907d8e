// The simulated host's network adapters, $VESK_ROOT/sim/nics.json (format in
// NICS.md), read afresh by every query so that a test can change a link while
// the agent runs. Shared by the device simulator (ethtool requests on the
// adapters' nodes) and the NIC management library stand-in.
#ifndef NIC_FIXTURE_H
#define NIC_FIXTURE_H

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace nicfix {

struct Adapter {
    std::string name;
    std::string driver, version, firmware, bus; // bus: PCI address text
    unsigned char perm_mac[6] = {0, 0, 0, 0, 0, 0};
    unsigned char current_mac[6] = {0, 0, 0, 0, 0, 0};
    std::string mac_text;   // the permanent address as written
    std::string link;       // "Up", "Down", ... as the library reports it
    std::string duplex;     // "Full", "Half"
    uint32_t speed = 0;     // Mb/s; 0xFFFFFFFF unknown
    bool autoneg = false;
    std::string description;
    std::vector<std::pair<std::string, uint64_t>> stats; // driver statistics, in order
    std::map<std::string, uint64_t> counters;             // library counters by name
    std::vector<std::string> ports, adv_modes, wake_on;
    // Request name -> errno (ethtool requests, "open") or result code
    // (library commands "properties", "stats", "driver-info").
    std::map<std::string, int> errors;

    bool link_up() const;
    bool full_duplex() const;
    // The configured failure of request REQ, 0 when none.
    int error(const std::string &req) const;
};

// The simulation root from VESK_ROOT ("" when unset or not absolute).
std::string sim_root();
// The fixture file under ROOT ("" = no root: the path is then relative to /).
std::string fixture_path(const std::string &root);
// Looks adapter NAME up. True when found; false with *ERR "" for an adapter
// the file does not list, or with a message for an unreadable file.
bool load_adapter(const std::string &root, const std::string &name, Adapter *out, std::string *err);
// Six hexadecimal numbers separated by colons; false when the text is not that.
bool parse_mac(const std::string &text, unsigned char mac[6]);
// An errno name ("EIO", "EOPNOTSUPP", ...) or a number; -1 when unknown.
int parse_errno(const std::string &text);

} // namespace nicfix

#endif
