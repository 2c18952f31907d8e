#include "pci_test_root.h"

#include "pci_vmw.h"
#include "smbios_vmw.h"

#include <gtest/gtest.h>

#include <cstring>
#include <dirent.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using pcitest::Root;

// Slot records for the edge-case listing: an empty slot first (bus 0xFF), a
// slot without a device/function, then two mapped slots.
const char *kEdgeSlots = R"(
structure 9 handle 0x0900
    slotDesignation "PCI-E Slot 8"
    slotType 0xB6
    currentUsage 3
    slotID 8
    busNum 0xFF
    devFuncNum 0xFF
end
structure 9 handle 0x0901
    slotDesignation "PCI-E Slot 6"
    slotType 0xB6
    slotID 6
    busNum 0x08
    devFuncNum 0xFF
end
structure 9 handle 0x0902
    slotDesignation "Embedded LOM"
    slotType 0xB5
    slotID 2
    busNum 0x02
    devFuncNum 0.0
end
structure 9 handle 0x0903
    slotDesignation "PCI-E Slot 5"
    slotType 0xB6
    slotID 5
    busNum 0x05
    devFuncNum 0.0
end
)";

// Builds the table in ROOT (SMBIOS first, as start-up does); returns PCIinit's result.
int build(void)
{
    SmBiosInit(1);
    return PCIinit();
}

void teardown(void)
{
    PCI_deInit();
    SmBiosDeinit();
}

struct Copy {
    PCIDevice *rows = nullptr;
    int count = -1;
    int rc = -2;
    explicit Copy(int cls) { rc = getPciDeviceInfo(&rows, &count, cls); }
    ~Copy() { free(rows); }
    const PCIDevice *find(const char *busdevfunc) const
    {
        for (int i = 0; i < count; i++)
            if (strcmp(rows[i].busdevfuncStr, busdevfunc) == 0)
                return &rows[i];
        return nullptr;
    }
};

TEST(PciTable, ListingEdgeCases)
{
    Root root;
    root.copy_tree(pcitest::fixture("names"));
    vtest::write_file(root.pcilist(), vtest::read_file(pcitest::fixture("edge_cases.txt")));
    root.smbios(std::string(pcitest::kSupportedSystem) + kEdgeSlots);
    ASSERT_EQ(build(), 0);

    Copy all(0);
    ASSERT_EQ(all.rc, 0);
    // Bridges and base class 0 are not stored.
    ASSERT_EQ(all.count, 11);

    const struct {
        const char *addr;
        const char *vendor;
        const char *product;
        int slot;
        int slotType;
    } cases[] = {
        // SATA: named by vendor and device only, not by its subsystem line.
        {"00000:00:1f.2", "Intel Corporation", "C600/X79 series chipset 6-Port SATA AHCI Controller", 0, 1},
        // The model table's name wins over the name file's.
        {"00000:02:00.0", "Broadcom Inc. and subsidiaries", "Orva Ethernet 1Gb 4-port BT419i Adapter", 2, 0xB5},
        {"00000:02:00.1", "Broadcom Inc. and subsidiaries", "Ethernet 1Gb 4-port model not in the model table", 2,
         0xB5},
        // FC model table; the slot comes from SMBIOS despite an empty first record.
        {"00000:05:00.0", "Emulex Corporation", "Orva StorFC 16Gb 1-port E16 HBA", 5, 0xB6},
        // Vendor 0x103C device 0x193F keeps the listing's name; no search.
        {"00000:06:00.0", "", "Corvel C410 Array Controller (listing name)", 0, 1},
        // "<class>": the text after '>'; slot -1 is none, then "Slot 7".
        {"00000:07:00.0", "Intel Corporation", "System peripheral", 7, 1},
        // Physical slot 260 gives 4; the SMBIOS slot without dev/fn is not mapped.
        {"00000:08:00.0", "Test Vendor Z", "Device A from z-last", 4, 1},
        // "slot 9" from the slot description.
        {"00000:09:00.0", "Test Vendor A", "Device B from a-first", 9, 1},
        // Lines without their ':' give empty texts.
        {"00000:0a:00.0", "Test Vendor E", "", 0, 1},
        // Generation-4 management processor: the bundle's own name file.
        {"00000:0b:00.2", "Orva Company", "Kelm Standard Management Processor Support and Messaging (Kelm 4)", 0, 1},
        {"00000:0b:00.4", "Orva Company", "Kelm4 Virtual USB Controller (listing name)", 0, 1},
    };
    for (const auto &c : cases) {
        const PCIDevice *d = all.find(c.addr);
        ASSERT_NE(d, nullptr) << c.addr;
        EXPECT_STREQ(d->vendorName, c.vendor) << c.addr;
        EXPECT_STREQ(d->productName, c.product) << c.addr;
        EXPECT_EQ(d->slot, c.slot) << c.addr;
        EXPECT_EQ(d->slotType, c.slotType) << c.addr;
        EXPECT_EQ(d->status, 0x0010) << c.addr;
    }
    // Table order is listing order.
    EXPECT_STREQ(all.rows[0].busdevfuncStr, "00000:00:1f.2");
    EXPECT_STREQ(all.rows[10].busdevfuncStr, "00000:0b:00.4");

    const PCIDevice &sata = all.rows[0];
    EXPECT_EQ(sata.segmentNum, 0);
    EXPECT_EQ(sata.busNum, 0);
    EXPECT_EQ(sata.deviceNum, 0x1f);
    EXPECT_EQ(sata.functionNum, 2);
    EXPECT_EQ(sata.classCode, 1);
    EXPECT_EQ(sata.subClassCode, 6);
    EXPECT_EQ(sata.progIF, 1);
    EXPECT_EQ(sata.vendorID, 0x8086);
    EXPECT_EQ(sata.deviceID, 0x1d02);
    EXPECT_EQ(sata.subsystemVendorID, 0x103c);
    EXPECT_EQ(sata.subsystemID, 0x330d);
    EXPECT_EQ(sata.revisionID, 5);
    EXPECT_STREQ(sata.revisionStr, "05");
    EXPECT_EQ(sata.IRQ, 19);
    EXPECT_STREQ(sata.devName, "vmhba0");
    EXPECT_STREQ(sata.driverName, "vmw_ahci");
    EXPECT_STREQ(sata.slotDescr, "");

    const PCIDevice *lom = all.find("00000:02:00.0");
    EXPECT_STREQ(lom->slotDescr, "Embedded LOM");
    EXPECT_STREQ(lom->devName, "vmnic0");
    const PCIDevice *fc = all.find("00000:05:00.0");
    EXPECT_EQ(fc->classCode, 0x0c);
    EXPECT_EQ(fc->subClassCode, 4);
    EXPECT_STREQ(fc->revisionStr, "10");
    const PCIDevice *periph = all.find("00000:07:00.0");
    EXPECT_STREQ(periph->devName, ""); // no VMkernel name
    EXPECT_STREQ(periph->driverName, "None");
    teardown();
}

TEST(PciTable, OnlyBridgesAndClassZeroGiveAnEmptyTable)
{
    Root root;
    std::string edge = vtest::read_file(pcitest::fixture("edge_cases.txt"));
    // The first three records: a bridge, ..., keep the bridge and the class-0 one.
    size_t sata = edge.find("0000:00:1f.2\n");
    size_t cls0 = edge.find("0000:00:1e.0\n");
    size_t next = edge.find("0000:02:00.0\n");
    ASSERT_TRUE(sata != std::string::npos && cls0 != std::string::npos && next != std::string::npos);
    vtest::write_file(root.pcilist(), edge.substr(0, sata) + edge.substr(cls0, next - cls0));
    root.smbios(pcitest::kSupportedSystem);
    build();
    Copy all(0);
    EXPECT_EQ(all.rc, 0);
    EXPECT_EQ(all.count, 0);
    EXPECT_EQ(all.rows, nullptr);
    EXPECT_EQ(pciDeviceCount, 0);
    teardown();
}

TEST(PciTable, RecordWithoutAddressLineIsNotHandedOutZeroed)
{
    Root root;
    std::string edge = vtest::read_file(pcitest::fixture("edge_cases.txt"));
    size_t sata = edge.find("0000:00:1f.2\n");
    size_t cls0 = edge.find("0000:00:1e.0\n");
    std::string sata_rec = edge.substr(sata, cls0 - sata);
    std::string headless = sata_rec;
    headless.erase(0, headless.find("   Segment:")); // no header, no "Address" line
    vtest::write_file(root.pcilist(), headless + sata_rec);
    root.smbios(pcitest::kSupportedSystem);
    build();
    Copy all(0);
    ASSERT_EQ(all.count, 1);
    EXPECT_EQ(all.rows[0].vendorID, 0x8086);
    EXPECT_STREQ(all.rows[0].busdevfuncStr, "00000:00:1f.2");
    teardown();
}

TEST(PciTable, ShortAndOverlongLinesKeepRecordsAligned)
{
    Root root;
    std::string edge = vtest::read_file(pcitest::fixture("edge_cases.txt"));
    // An over-long skipped line must not shift the fixed line positions.
    std::string longname(3000, 'x');
    size_t at = edge.find("   Vendor Name: Broadcom");
    edge.insert(at + strlen("   Vendor Name: "), longname);
    // The listing ends in the middle of the last record, without a line end.
    size_t last = edge.find("   Programming Interface", edge.find("0000:0b:00.4\n"));
    edge.resize(last);
    edge += "   Programming Interface: 0x";
    vtest::write_file(root.pcilist(), edge);
    root.smbios(pcitest::kSupportedSystem);
    build();
    Copy all(0);
    ASSERT_EQ(all.count, 11);
    const PCIDevice *lom = all.find("00000:02:00.0");
    ASSERT_NE(lom, nullptr);
    EXPECT_EQ(lom->vendorID, 0x14e4);
    EXPECT_STREQ(lom->driverName, "ntg3");
    EXPECT_STREQ(lom->slotDescr, "Embedded LOM");
    const PCIDevice &cut = all.rows[10];
    EXPECT_EQ(cut.deviceID, 0x3300);
    EXPECT_EQ(cut.classCode, 0x0c);
    EXPECT_EQ(cut.progIF, 0);
    EXPECT_EQ(cut.IRQ, 0);
    EXPECT_STREQ(cut.driverName, "");
    EXPECT_EQ(cut.slot, 0);
    teardown();
}

// The saved listing: made once by the listing command, reused while it holds
// a listing, never left empty or half written.
TEST(PciTable, ListingFileLifecycle)
{
    Root root;
    root.smbios(pcitest::kSupportedSystem);
    SmBiosInit(1);
    std::string rack4 = vtest::read_file(pcitest::host_dir("rack4") + "/sim/cmd/localcli/hardware_pci_list.out");
    std::string edge = vtest::read_file(pcitest::fixture("edge_cases.txt"));
    auto count = [] {
        Copy all(0);
        return all.rc == 0 ? all.count : -1;
    };
    auto opt_entries = [&] {
        std::vector<std::string> names;
        DIR *d = opendir((root / "opt/vesk").c_str());
        while (struct dirent *e = d ? readdir(d) : nullptr)
            if (e->d_name[0] != '.')
                names.push_back(e->d_name);
        if (d)
            closedir(d);
        return names;
    };

    // Absent: the command runs and its output is saved. No slot records:
    // the slot map fails, but the command's status is the result.
    root.listing(rack4);
    EXPECT_EQ(PCIinit(), 0);
    EXPECT_EQ(vtest::read_file(root.pcilist()), rack4);
    EXPECT_EQ(count(), 15);
    EXPECT_EQ(PCIinit(), -1); // built once
    PCI_deInit();

    // Present: used unchanged, the command does not run.
    root.listing(edge);
    EXPECT_EQ(PCIinit(), -1); // the slot map's result
    EXPECT_EQ(vtest::read_file(root.pcilist()), rack4);
    EXPECT_EQ(count(), 15);
    PCI_deInit();

    // Empty (left by a failed run): treated as absent and made again.
    vtest::write_file(root.pcilist(), "");
    EXPECT_EQ(PCIinit(), 0);
    EXPECT_EQ(vtest::read_file(root.pcilist()), edge);
    EXPECT_EQ(count(), 11);
    PCI_deInit();

    // A listing printed by a command that then exits 1 is used all the same;
    // the shell's wait status (exit code 1) is the result.
    unlink(root.pcilist().c_str());
    root.listing(rack4, 1);
    EXPECT_EQ(PCIinit(), 1 << 8);
    EXPECT_EQ(vtest::read_file(root.pcilist()), rack4);
    EXPECT_EQ(count(), 15);
    PCI_deInit();

    // The command fails without a listing: no file is left, the table is
    // built empty.
    unlink(root.pcilist().c_str());
    root.listing("partial output\n", 3);
    EXPECT_NE(PCIinit(), 0);
    EXPECT_FALSE(vtest::file_exists(root.pcilist()));
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(pciLibInitialized, 1);
    PCI_deInit();

    // Text that is no listing counts as none, even with exit code 0.
    unlink((root / "sim/cmd/localcli/hardware_pci_list.rc").c_str());
    root.listing("Error: Unknown command or namespace hardware pci list\n");
    EXPECT_EQ(PCIinit(), -1);
    EXPECT_FALSE(vtest::file_exists(root.pcilist()));
    PCI_deInit();

    // No output at all: no file either.
    root.listing("");
    EXPECT_EQ(PCIinit(), -1);
    EXPECT_FALSE(vtest::file_exists(root.pcilist()));
    PCI_deInit();

    // The next start, with the command working again, builds the table.
    root.listing(rack4);
    EXPECT_EQ(PCIinit(), 0);
    EXPECT_EQ(count(), 15);
    EXPECT_EQ(opt_entries(), std::vector<std::string>{"pcilist.txt"}); // no temporary files left
    teardown();
}

TEST(PciTable, AccessorsHandOutCopies)
{
    Root root;
    root.copy_host("rack4");

    PCIDevice dev;
    PCIDevice *rows = nullptr;
    int n = 5, slot = 9;
    // Not built yet.
    EXPECT_EQ(getPciDeviceInfo(&rows, &n, 0), -1);
    EXPECT_EQ(rows, nullptr);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(getPCIDevice(4, 0, 0, &dev), -1);
    EXPECT_EQ(getPCIDeviceSlotNum(4, 0, 0, &slot), -1);
    EXPECT_EQ(getPCISlotNum(4, 0, 0, &slot), 0);
    EXPECT_EQ(slot, 0);

    ASSERT_EQ(build(), 0);
    const struct {
        int cls;
        int count;
        const char *first;
    } classes[] = {
        {0, 15, "00000:00:1a.0"}, {2, 6, "00000:03:00.0"}, {1, 2, "00000:00:1f.2"},
        {0x0c, 4, "00000:00:1a.0"}, {7, 0, nullptr}, {-1, 0, nullptr},
    };
    for (const auto &c : classes) {
        Copy copy(c.cls);
        EXPECT_EQ(copy.rc, 0) << c.cls;
        ASSERT_EQ(copy.count, c.count) << c.cls;
        if (!c.first) {
            EXPECT_EQ(copy.rows, nullptr);
            continue;
        }
        EXPECT_STREQ(copy.rows[0].busdevfuncStr, c.first) << c.cls;
        for (int i = 0; c.cls > 0 && i < copy.count; i++)
            EXPECT_EQ(copy.rows[i].classCode, c.cls);
    }
    {
        Copy net(2);
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(net.rows[i].functionNum, i);
        EXPECT_STREQ(net.rows[4].devName, "vmnic4");
        EXPECT_STREQ(net.rows[5].devName, "vmnic5");
        // Changing a copy changes neither the table nor a later copy.
        strcpy(net.rows[0].productName, "changed");
        net.rows[0].slot = 99;
        Copy again(2);
        EXPECT_NE(again.rows, net.rows);
        EXPECT_STREQ(again.rows[0].productName, "Orva Ethernet 1Gb 4-port BT419i Adapter");
        EXPECT_EQ(again.rows[0].slot, 0);
    }

    ASSERT_EQ(getPCIDevice(4, 0, 1, &dev), 0);
    EXPECT_STREQ(dev.devName, "vmnic5");
    EXPECT_STREQ(dev.productName, "Orva Ethernet 10Gb 2-port IX599 Adapter");
    EXPECT_EQ(dev.slot, 1);
    EXPECT_EQ(dev.slotType, 0xAB);
    dev.slot = 42;
    PCIDevice again;
    ASSERT_EQ(getPCIDevice(4, 0, 1, &again), 0);
    EXPECT_EQ(again.slot, 1);
    EXPECT_EQ(getPCIDevice(4, 0, 2, &dev), -1);
    EXPECT_EQ(getPCIDevice(4, 0, 1, nullptr), -1);

    // The FC adapter's slot from SMBIOS (its listing says -1); board id
    // 0x8002103C names it from the model table.
    ASSERT_EQ(getPCIDeviceSlotNum(7, 0, 0, &slot), 0);
    EXPECT_EQ(slot, 2);
    ASSERT_EQ(getPCIDevice(7, 0, 0, &dev), 0);
    EXPECT_STREQ(dev.productName, "Orva StorFC 16Gb 1-port E16 HBA");
    EXPECT_EQ(getPCIDeviceSlotNum(7, 0, 1, &slot), -1);
    ASSERT_EQ(getPCIDevice(1, 0, 2, &dev), 0);
    EXPECT_STREQ(dev.productName, "Kelm Standard Management Processor Support and Messaging (Kelm 4)");

    // The SMBIOS slot map: bus and device, whatever the function.
    const struct {
        int bus, device, function, slot;
    } slots[] = {{4, 0, 0, 1}, {4, 0, 7, 1}, {7, 0, 3, 2}, {0x0a, 0, 0, 3}, {0x0a, 1, 0, 0}, {0xff, 0x1f, 7, 0}};
    for (const auto &s : slots) {
        slot = -1;
        EXPECT_EQ(getPCISlotNum(s.bus, s.device, s.function, &slot), 0);
        EXPECT_EQ(slot, s.slot) << s.bus << ":" << s.device << "." << s.function;
    }
    EXPECT_EQ(pciSlotCount, 3); // the empty slot 4 (bus 0xFF) is not mapped
    EXPECT_EQ(smbSlotCount, 4);

    EXPECT_EQ(PCIinit(), -1);
    EXPECT_EQ(PCI_deInit(), 0);
    EXPECT_EQ(getPciDeviceInfo(&rows, &n, 0), -1);
    EXPECT_EQ(getPCIDeviceSlotNum(4, 0, 0, &slot), -1);
    EXPECT_EQ(getPCISlotNum(4, 0, 0, &slot), 0);
    EXPECT_EQ(slot, 0);
    EXPECT_EQ(PCI_deInit(), 0);
    SmBiosDeinit();
}

TEST(PciTable, NoSmbiosSlotsUseTheListingSlots)
{
    Root root;
    root.copy_host("rack4");
    unlink(root.smbios_path().c_str()); // no SMBIOS at all
    EXPECT_EQ(build(), 0);              // the listing command ran fine
    PCIDevice dev;
    ASSERT_EQ(getPCIDevice(4, 0, 0, &dev), 0);
    EXPECT_EQ(dev.slot, 1); // "Physical Slot: 1"
    EXPECT_EQ(dev.slotType, 1);
    ASSERT_EQ(getPCIDevice(7, 0, 0, &dev), 0);
    EXPECT_EQ(dev.slot, 2); // "Chassis slot 2; ..."
    EXPECT_EQ(dev.slotType, 1);
    ASSERT_EQ(getPCIDevice(3, 0, 0, &dev), 0);
    EXPECT_EQ(dev.slot, 0);
    EXPECT_EQ(pciSlotCount, 0);
    teardown();
}

TEST(PciTable, Rack5Inventory)
{
    Root root;
    root.copy_host("rack5");
    root.smbios(std::string(pcitest::kSupportedSystem) + R"(
structure 9 handle 0x0900
    slotDesignation "PCI-E Slot 1"
    slotType 0xB6
    slotID 1
    busNum 0x13
    devFuncNum 0.0
end
structure 9
    slotDesignation "PCI-E Slot 4"
    slotType 0xB8
    slotID 4
    busNum 0x86
    devFuncNum 0.0
end
)");
    ASSERT_EQ(build(), 0);
    const struct {
        int cls, count;
    } classes[] = {{0, 28}, {1, 6}, {2, 8}, {3, 1}, {5, 1}, {8, 4}, {0x0c, 8}};
    for (const auto &c : classes) {
        Copy copy(c.cls);
        EXPECT_EQ(copy.count, c.count) << c.cls;
    }
    const struct {
        int bus, dev, fn;
        const char *product;
        int slot;
    } cases[] = {
        // Generation-5 functions share their subsystem ids: each gets its own name.
        {1, 0, 2, "Orva Kelm5 Standard Management Processor Support and Messaging", 0},
        {1, 0, 4, "Orva Kelm5 Virtual USB 1.1 UHCI Controller", 0},
        {1, 0, 0, "Orva Kelm5 Standard Slave Instrumentation & System Support", 0},
        // A display function is named by vendor and device only.
        {1, 0, 1, "MGA G200eH3", 0},
        {2, 0, 3, "Orva Ethernet 1Gb 4-port BT419 Adapter", 0},
        {0x13, 0, 1, "Orva Ethernet 10Gb 2-port IX710 Adapter", 1},
        {0x14, 0, 0, "Stand-up ConnectX-4 Lx EN, 25GbE dual-port SFP28, PCIe3.0 x8, MCX4121A-ACAT", 2},
        {0x5d, 0, 0, "Orvex Storage SAS 12Gb 8-port SH308 HBA", 3},
        {0x5e, 0, 0, "Orvex Corvel C608i Array Controller", 0},
        {0x86, 0, 1, "Orva StorFC 32Gb 2-port E32 HBA", 4},
        {0x87, 0, 0, "Orva StorFC 16Gb 2-port Q26 HBA", 5},
        {0xaf, 0, 0, "NVMe 1.6TB Mixed Use SFF SSD", 0},
        {0, 8, 0, "Sky Lake-E Ubox Registers", 0},
        {0, 0x11, 5, "C620 Series Chipset Family SSATA Controller [AHCI mode]", 0},
    };
    for (const auto &c : cases) {
        PCIDevice d;
        ASSERT_EQ(getPCIDevice(c.bus, c.dev, c.fn, &d), 0) << c.product;
        EXPECT_STREQ(d.productName, c.product);
        EXPECT_EQ(d.slot, c.slot) << c.product;
    }
    PCIDevice d;
    ASSERT_EQ(getPCIDevice(0x86, 0, 0, &d), 0);
    EXPECT_EQ(d.slotType, 0xB8);
    ASSERT_EQ(getPCIDevice(0x87, 0, 0, &d), 0);
    EXPECT_EQ(d.slotType, 1); // slot from the listing only
    teardown();
}

TEST(PciModels, NetworkAdapterTable)
{
    const nic_hw_db *row = get_nic_hw_info(0x14E4, 0x1657, 0x1590, 0x0101);
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(row->pname, "Orva Ethernet 1Gb 4-port BT419 Adapter");
    EXPECT_STREQ(row->popt_sku_part_number, "ORV-NA0101-01");
    const uint16_t misses[][4] = {
        {0x14E4, 0x1657, 0x1590, 0x0102}, {0x14E4, 0x1657, 0x103C, 0x0101},
        {0x14E4, 0x165F, 0x1590, 0x0101}, {0x8086, 0x1657, 0x1590, 0x0101},
    };
    for (const auto &m : misses)
        EXPECT_EQ(get_nic_hw_info(m[0], m[1], m[2], m[3]), nullptr);
    for (int i = 0; i < nic_hw_count; i++) {
        const nic_hw_db &r = nic_hw[i];
        EXPECT_EQ(get_nic_hw_info(r.pci_ven, r.pci_dev, r.pci_sub_ven, r.pci_sub_dev), &r) << "duplicate key " << r.pname;
        EXPECT_EQ(r.inf_name_len, (int)strlen(r.pname));
    }
}

TEST(PciModels, FibreChannelTable)
{
    const struct {
        uint32_t board;
        int model;
        const char *name;
        int fcoe;
    } cases[] = {
        {0x01611590, 25, "Orva StorFC 32Gb 2-port E32 HBA", 0},
        {0x3348103C, 41, "Orva Converged Network 10Gb 2-port EC14 Adapter", 1},
        {0x22FA103C, 42, "Orva FlexNet 20Gb 2-port FN-Q20 Adapter", 1},
        // Subsystem ids from 0x8000 up: a negative int, still found.
        {0x8002103C, 24, "Orva StorFC 16Gb 1-port E16 HBA", 0},
        {0x0161103C, 18, "Generic FCHBA Model", 7},
        {0, 18, "Generic FCHBA Model", 7},
    };
    for (const auto &c : cases) {
        char model[FCA_MODEL_NAME_LEN] = "";
        int fcoe = 7;
        EXPECT_EQ(getFcaHostCntlrModel((int)c.board, model, &fcoe), c.model) << std::hex << c.board;
        EXPECT_STREQ(model, c.name);
        EXPECT_EQ(fcoe, c.fcoe) << std::hex << c.board;
        EXPECT_EQ(getFcaHostCntlrModel((int)c.board, nullptr, nullptr), c.model);
    }
    for (int i = 0; i < gFcaHbaCount; i++) {
        const FCA_HBA_LIST &r = gFcaHbaList[i];
        EXPECT_EQ(get_fca_hba_row((uint32_t)r.ulBoardId), &r) << "duplicate board " << r.szHbaOrvaModel;
        EXPECT_EQ(r.ulHbaApiModelLength, strlen(r.szHbaApiModel));
        EXPECT_NE(r.bRegModel, FCA_GENERIC_MODEL);
    }
}

// Readers in several threads at once (run under the sanitizers).
TEST(PciTable, ConcurrentReaders)
{
    Root root;
    root.copy_host("rack4");
    ASSERT_EQ(build(), 0);
    std::vector<std::thread> threads;
    std::vector<int> bad(8, 0);
    for (int t = 0; t < 8; t++) {
        threads.emplace_back([t, &bad] {
            for (int i = 0; i < 200; i++) {
                PCIDevice *rows = nullptr;
                int n = 0;
                int cls = (i + t) % 3 == 0 ? 0 : (i + t) % 3 == 1 ? 2 : 1;
                int want = cls == 0 ? 15 : cls == 2 ? 6 : 2;
                if (getPciDeviceInfo(&rows, &n, cls) != 0 || n != want)
                    bad[t]++;
                free(rows);
                PCIDevice d;
                int slot = 0;
                if (getPCIDevice(4, 0, i % 2, &d) != 0 || d.slot != 1)
                    bad[t]++;
                if (getPCIDeviceSlotNum(7, 0, 0, &slot) != 0 || slot != 2)
                    bad[t]++;
                if (getPCISlotNum(0x0a, 0, 0, &slot) != 0 || slot != 3)
                    bad[t]++;
                if (!get_nic_hw_info(0x14E4, 0x1657, 0x103C, 0x2101) ||
                    getFcaHostCntlrModel((int)0x8002103C, nullptr, nullptr) != 24)
                    bad[t]++;
            }
        });
    }
    for (auto &th : threads)
        th.join();
    for (int t = 0; t < 8; t++)
        EXPECT_EQ(bad[t], 0) << "thread " << t;
    teardown();
}

} // namespace
