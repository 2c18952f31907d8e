// The hypervisor identity the agent end-to-end tests run veskhelper with.
#ifndef AGENT_IDENTITY_H
#define AGENT_IDENTITY_H

#include <string>
#include <vector>

namespace agent_e2e {

// A generation-4 hypervisor release, as VESK_UNAME_* variables.
inline const std::vector<std::string> &gen4_identity()
{
    static const std::vector<std::string> env = {"VESK_UNAME_SYSNAME=VMkernel", "VESK_UNAME_RELEASE=6.7.0",
                                                 "VESK_UNAME_VERSION=#1 SMP Release build-17700523"};
    return env;
}

} // namespace agent_e2e

#endif
