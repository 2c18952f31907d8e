// Test roots for the PCI table and the supported-server check: a fixture host
// (or an empty root) with the fake listing command linked in and an SMBIOS
// image built from a description.
#ifndef PCI_TEST_ROOT_H
#define PCI_TEST_ROOT_H

#include "smbiosgen.h"
#include "pci_vmw.h"
#include "smbios_vmw.h"
#include "vesk_util.h"
#include "vtest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <unistd.h>

namespace pcitest {

inline std::string fixture(const std::string &rel)
{
    return vtest::source_dir() + "/tests/fixtures/pci/" + rel;
}

inline std::string host_dir(const std::string &host)
{
    return vtest::source_dir() + "/sim/host/hosts/" + host;
}

// A root that becomes VESK_ROOT for the tests that follow (the product's
// cached settings are reset). /sbin/localcli is the generic fake command.
class Root {
public:
    explicit Root(const std::string &tag = "pci") : dir_(tag)
    {
        setenv("VESK_ROOT", dir_.path().c_str(), 1);
        vesk_reset_settings_for_tests();
        // The tables and the paths an earlier PCIinit (and SmBiosInit) formed
        // under another root.
        PCI_deInit();
        SmBiosDeinit();
        ::pcilist[0] = '\0';
        esx5x_kelmio_pciids_file[0] = '\0';
        vtest::mkdirs(dir_ / "sbin");
        vtest::mkdirs(dir_ / "opt/vesk");
        vtest::mkdirs(dir_ / "sim/cmd/localcli");
        vtest::mkdirs(dir_ / "dev");
        std::string fake = vtest::source_dir() + "/sim/host/bin/fakecmd";
        EXPECT_EQ(symlink(fake.c_str(), (dir_ / "sbin/localcli").c_str()), 0);
    }
    const std::string &path() const { return dir_.path(); }
    std::string operator/(const std::string &rel) const { return dir_ / rel; }

    // Copies the fixture host HOST into the root and builds its SMBIOS image.
    void copy_host(const std::string &host)
    {
        vtest::copy_tree(host_dir(host), path());
        std::string desc = dir_ / "sim/smbios.desc";
        if (vtest::file_exists(desc)) {
            std::string err;
            ASSERT_TRUE(vesk_smbiosgen::build_image_file(desc, smbios_path(), &err)) << err;
        }
    }
    void copy_tree(const std::string &from) { vtest::copy_tree(from, path()); }

    void smbios(const std::string &desc)
    {
        std::vector<uint8_t> image;
        std::string err;
        ASSERT_TRUE(vesk_smbiosgen::build_image(desc, &image, &err)) << err;
        ASSERT_TRUE(vesk_smbiosgen::write_image(image, smbios_path(), &err)) << err;
    }
    std::string smbios_path() const { return dir_ / "vmfs/devices/char/mem/smbios"; }

    // What the fake "localcli hardware pci list" prints, and its exit code.
    std::string listing_out() const { return dir_ / "sim/cmd/localcli/hardware_pci_list.out"; }
    void listing(const std::string &text, int rc = 0)
    {
        vtest::write_file(listing_out(), text);
        if (rc != 0)
            vtest::write_file(dir_ / "sim/cmd/localcli/hardware_pci_list.rc", std::to_string(rc) + "\n");
    }
    // The saved listing the product reads.
    std::string pcilist() const { return dir_ / "opt/vesk/pcilist.txt"; }

private:
    vtest::TempDir dir_;
};

// A type 1 record of a supported server of the maker's line.
inline const char *kSupportedSystem = R"(
structure 1 handle 0x0100
    manufacturer "Orva"
    productName "Prelvo RS360p Gen4"
    serialNumber "RS4G40817Q"
    uuid 34373334-3830-5a43-3334-353130333759
    wakeupType 6
    skuNumber "ORV-RS360G4-01"
    family "Prelvo"
end
)";

} // namespace pcitest

#endif
