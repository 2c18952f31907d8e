// The rack4 host with two simulated SAS adapters: its own SAS function at
// 0a:00.0 with four direct-attached devices, and one more at 0b:00.0 (added
// to the PCI listing) behind an expander with 12 drives.
#ifndef SAS_HOST_H
#define SAS_HOST_H

#include "sim_server.h"
#include "vtest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace sas_host {

inline std::string fixture(const std::string &name)
{
    return vtest::read_file(vesk_e2e::SimServer::source_dir() + "/tests/fixtures/sas/" + name);
}

// The second adapter's record of the fixture PCI listing (bus 0x0b).
inline std::string second_pci_record()
{
    std::string all = fixture("pcilist.txt");
    size_t at = all.find("0000:0b:00.0\n");
    return at == std::string::npos ? "" : all.substr(at);
}

// Puts the adapter fixture NAME (plus EXTRA lines) behind control device NODE.
inline void install(const std::string &root, const std::string &node, const std::string &name,
                    const std::string &extra)
{
    vtest::write_file(root + "/sim/sas/" + node + "/ioc0.sas.new", fixture(name) + "\n" + extra + "\n");
    ASSERT_EQ(0, rename((root + "/sim/sas/" + node + "/ioc0.sas.new").c_str(),
                        (root + "/sim/sas/" + node + "/ioc0.sas").c_str()));
}

// Adds both adapters to a copy of rack4 (a SimOptions prepare step).
inline void prepare(const std::string &root)
{
    std::string pci = root + "/sim/cmd/localcli/hardware_pci_list.out";
    std::string listing = vtest::read_file(pci);
    vtest::write_file(pci, listing + (listing.empty() || listing.back() == '\n' ? "" : "\n") + "\n" +
                               second_pci_record());
    vtest::mkdirs(root + "/proc/mpt/ioc0");
    vtest::mkdirs(root + "/sim/sas/mptctl_sas");
    vtest::mkdirs(root + "/sim/sas/mpt2ctl");
    vtest::write_file(root + "/dev/mptctl_sas", "");
    vtest::write_file(root + "/dev/mpt2ctl", "");
    install(root, "mptctl_sas", "direct.sas", "");
    install(root, "mpt2ctl", "expander.sas", "");
}

} // namespace sas_host

#endif
