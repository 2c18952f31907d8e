// Test roots for the NIC data model: a fixture host copied into a fresh root
// (VESK_ROOT of this test process), the collector's network files made from
// the host's fake command outputs, the device simulator for the adapters'
// driver nodes and the NIC fixture editable per adapter.
#ifndef NIC_TEST_ROOT_H
#define NIC_TEST_ROOT_H

#include "pci_test_root.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <string>

#include "pci_vmw.h"
#include "smbios_vmw.h"
#include "swtable.h"
#include "vesk_globals.h"
#include "ztknic.h"

namespace nictest {

using json = nlohmann::json;

// Collector file <- fake command output of the host.
struct CollectedFile {
    const char *file;
    const char *output;
};
const CollectedFile kCollected[] = {
    {"tmp/vesk-nic-list.txt", "sim/cmd/localcli/network_nic_list.out"},
    {"tmp/vesk-vsw.txt", "sim/cmd/localcli/network_vswitch_standard_list.out"},
    {"tmp/vesk-ip.txt", "sim/cmd/localcli/network_ip_interface_list.out"},
    {"tmp/vesk-ipv4.txt", "sim/cmd/localcli/network_ip_interface_ipv4_get.out"},
    {"tmp/vesk-ipv6.txt", "sim/cmd/localcli/network_ip_interface_ipv6_address_list.out"},
    {"tmp/vesk-route.txt", "sim/cmd/localcli/network_ip_route_ipv4_list.out"},
};

class Host {
public:
    explicit Host(const std::string &tag = "nic") : root_(tag)
    {
        setenv("VESK_DEVSIM", DEVSIM_LIB, 1);
        isVMwareHypervisor = 1;
        isVMwareClassic = 0;
        isVMwareESXi_5 = 4;
    }
    const std::string &path() const { return root_.path(); }
    std::string operator/(const std::string &rel) const { return root_ / rel; }

    // Copies HOST, makes the collector's files and builds the platform tables
    // the model reads (SMBIOS with the firmware table, PCI, software).
    void start(const std::string &host = "rack5")
    {
        root_.copy_host(host);
        collect();
        SmBiosInit(0);
        PCIinit();
        init_sw_installed_table();
        deInitLibZtkNic(); // the model of an earlier test: read again from this root
    }
    void collect() const
    {
        for (const CollectedFile &c : kCollected)
            if (vtest::file_exists(root_ / c.output))
                vtest::write_file(root_ / c.file, vtest::read_file(root_ / c.output));
        vtest::write_file(root_ / "tmp/vesknic.done", "");
    }
    // Replaces the SMBIOS image (the reader is started again).
    void smbios(const std::string &desc)
    {
        SmBiosDeinit();
        root_.smbios(desc);
        SmBiosInit(0);
    }
    void write(const std::string &rel, const std::string &text) const { vtest::write_file(root_ / rel, text); }

    json nics() const { return json::parse(vtest::read_file(root_ / "sim/nics.json")); }
    void set_nics(const json &doc) const
    {
        std::string tmp = root_ / "sim/nics.json.new";
        vtest::write_file(tmp, doc.dump(2));
        ASSERT_EQ(rename(tmp.c_str(), (root_ / "sim/nics.json").c_str()), 0);
    }
    // Merges PATCH into adapter NAME of the fixture.
    void patch_adapter(const std::string &name, const json &patch) const
    {
        json doc = nics();
        doc["adapters"][name].merge_patch(patch);
        set_nics(doc);
    }

private:
    pcitest::Root root_;
};

} // namespace nictest

#endif
