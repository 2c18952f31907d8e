/*
 * Checks the text and name lookups behind the PCI table without building the table: no test here
 * calls PCIinit. The first test feeds single lines to the text cutter. The fixture tests then look
 * up names twice over, once through the full search across the name files under VESK_ROOT, and
 * once through the vendor and product steps on one open file. In that second case the caller must
 * find the vendor before asking for a product, because both calls share the file's read position.
 */
#include "pci_test_root.h"

#include "pci_vmw.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Cuts the text behind a separator out of one line. The "x:y" row expects an empty text, so the
// single character right after the separator is not returned; in the listing that place holds a
// blank.
TEST(PciText, TextAfterSeparator)
{
    const struct {
        const char *line;
        // The separator picks the cut: a "<class>" line also has a ':', but cutting at '>' drops
        // the "<class>" part.
        char sep;
        const char *text;
    } cases[] = {
        {"   Device Name: Ethernet Controller X710\n", ':', "Ethernet Controller X710"},
        {"   Device Name: <class> System peripheral\n", '>', "System peripheral"},
        {"   Slot Description: Chassis slot 2; function 0\r\n", ':', "Chassis slot 2; function 0"},
        {"   Slot Description: \n", ':', ""},
        {"   Slot Description:\n", ':', ""},
        {"   Slot Description:", ':', ""}, // nothing after the ':' at the very end
        {"   Slot Description", ':', ""},
        {"   Device Name: <class", '>', ""},
        {"x:y", ':', ""},
        {"", ':', ""},
    };
    for (const auto &c : cases) {
        // Filled beforehand, so a row that expects "" passes only if the call really writes an
        // empty string.
        char out[128] = "junk";
        pci_text_after(c.line, c.sep, out, sizeof out);
        EXPECT_STREQ(out, c.text) << c.line;
    }
    // Eight bytes hold seven characters and the terminator, so the ten digits are cut to
    // "0123456".
    char small[8];
    pci_text_after("   Device Name: 0123456789\n", ':', small, sizeof small);
    EXPECT_STREQ(small, "0123456");
    // The buffer still holds "0123456" here; a null line must clear it.
    pci_text_after(nullptr, ':', small, sizeof small);
    EXPECT_STREQ(small, "");
}

class PciNames : public ::testing::Test {
protected:
    // Built before SetUp runs, so VESK_ROOT already points at this root when the name files are
    // copied in. Each test gets a fixture object, and so a root, of its own.
    pcitest::Root root{"names"};
    void SetUp() override { root.copy_tree(pcitest::fixture("names")); }
};

TEST_F(PciNames, SearchOrderBrandsAndTheManagementProcessorFile)
{
    const struct {
        // -1 for both subsystem ids asks for the device's own name.
        int vendor, device, subVendor, subDevice;
        int rc;
        const char *vendorName;
        const char *productName;
    } cases[] = {
        // The maker's functions share subsystem ids: each device's own line counts.
        {0x103C, 0x3307, 0x1590, 0x00E4, 0, "Orva Company", "Orva Kelm5 Standard Management Processor Support and Messaging"},
        {0x103C, 0x22F6, 0x1590, 0x00E4, 0, "Orva Company", "Orva Kelm5 Virtual USB 1.1 UHCI Controller"},
        {0x103C, 0x3308, 0x1590, 0x00E4, 0, "Orva Company", "Orva Kelm Spare Function"},
        {0x103C, 0x3306, -1, -1, 0, "Orva Company", "Orvex Kelm Slave Instrumentation"},
        {0x1590, 0x0001, -1, -1, 0, "Orvex Company", "Orvex Test device of the second vendor id"},
        // Files of a directory from the last name to the first.
        {0x1234, 0x0001, -1, -1, 0, "Test Vendor Z", "Device A from z-last"},
        {0x1234, 0x0002, -1, -1, 0, "Test Vendor A", "Device B from a-first"},
        // Directory order oem, default, driver, then the hypervisor's file.
        {0x5678, 0x0001, -1, -1, 0, "Driver Only Vendor", "Driver device"},
        {0x5678, 0x0002, -1, -1, 0, "Driver Only Vendor (hypervisor file)", "Second device (hypervisor file)"},
        {0x1234, 0x0004, -1, -1, 0, "Test Vendor E", "Device D from the hypervisor file"},
        // Not found: the vendor of the last file that knew it.
        {0x1234, 0x0003, -1, -1, -1, "Test Vendor E", "unchanged"},
        {0x9999, 0x0001, -1, -1, -1, "", "unchanged"},
        // Generation-4 subsystem ids: only the bundle's file, and its subsystem
        // line must stand in the device's own block.
        {0x103C, 0x3307, 0x103C, 0x3381, 0, "Orva Company",
         "Kelm Standard Management Processor Support and Messaging (Kelm 4)"},
        {0x103C, 0x3300, 0x103C, 0x3381, -1, "Orva Company", "unchanged"},
        {0x103C, 0x193F, 0x1590, 0x3381, -1, "Orva Company", "unchanged"},
        {0x102B, 0x0533, 0x1590, 0x3381, -1, "", "unchanged"},
        // A subsystem line missing from a name file keeps the device name.
        {0x14E4, 0x1657, 0x103C, 0x2101, 0, "Broadcom Inc. and subsidiaries", "Ethernet 1Gb 4-port name from the name file"},
        {0x14E4, 0x1657, 0x103C, 0x1111, 0, "Broadcom Inc. and subsidiaries", "NetXtreme BCM5719 Gigabit Ethernet PCIe"},
    };
    for (const auto &c : cases) {
        // A failed search must leave the product text alone but still set the vendor:
        // 0x1234:0x0003 returns -1 with "Test Vendor E", and the unknown vendor 0x9999 turns
        // "junk" into "".
        char vendor[128] = "junk", product[128] = "unchanged";
        EXPECT_EQ(pci_get_device_name(c.vendor, c.device, c.subVendor, c.subDevice, vendor, product), c.rc)
            << std::hex << c.vendor << ":" << c.device;
        EXPECT_STREQ(vendor, c.vendorName) << std::hex << c.vendor << ":" << c.device;
        EXPECT_STREQ(product, c.productName) << std::hex << c.vendor << ":" << c.device;
    }
}

TEST_F(PciNames, LookupsInOneOpenFile)
{
    std::string path = root / "one.ids";
    // Line ends are mixed on purpose: the names expected below carry no carriage return. The
    // comment line inside the 8086 block must not end that block.
    vtest::write_file(path, "# comment\n"
                            "0e11  Other Vendor\n"
                            "\t0001  Other device\n"
                            "8086  Intel Corporation\r\n"
                            "\t1521  I350 Gigabit Network Connection\r\n"
                            "# comment in the block\n"
                            "\t\t8086 0001  Ethernet Server Adapter I350-T4\r\n"
                            "\t1572  Ethernet Controller X710 for 10GbE SFP+\n"
                            "\t\t8086 0007  Ethernet Converged Network Adapter X710-2\n"
                            "8087  Next Vendor\n"
                            "\t1573  Belongs to the next vendor\n");
    FILE *fp = fopen(path.c_str(), "r");
    ASSERT_NE(fp, nullptr);
    char name[128];
    ASSERT_EQ(pci_get_vendor_name(fp, 0x8086, name, sizeof name), 0);
    EXPECT_STREQ(name, "Intel Corporation");
    // The matching subsystem line wins over the device line "I350 Gigabit Network Connection"
    // above it.
    ASSERT_EQ(pci_get_product_name(fp, 0x1521, 0x8086, 0x0001, name, sizeof name), 0);
    EXPECT_STREQ(name, "Ethernet Server Adapter I350-T4");
    // Reading on from there inside the same block.
    ASSERT_EQ(pci_get_product_name(fp, 0x1572, -1, -1, name, sizeof name), 0);
    EXPECT_STREQ(name, "Ethernet Controller X710 for 10GbE SFP+");
    // The 8086 line now lies behind the read position, so the vendor search has to start from the
    // top again.
    rewind(fp);
    ASSERT_EQ(pci_get_vendor_name(fp, 0x8086, name, sizeof name), 0);
    // The block ends at the next vendor.
    EXPECT_EQ(pci_get_product_name(fp, 0x1573, -1, -1, name, sizeof name), -1);
    // Without this the miss below would cover only what the last search left unread, not the whole
    // file.
    rewind(fp);
    EXPECT_EQ(pci_get_vendor_name(fp, 0x1234, name, sizeof name), -1);
    fclose(fp);
}

} // namespace
