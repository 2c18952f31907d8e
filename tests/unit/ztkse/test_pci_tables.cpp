// The PCI slot and PCI function tables in process over a small server: eight
// PCI functions and six SMBIOS slot records, walked whole against tables
// derived by hand.
#include "mib_harness.h"
#include "pci_expected.h"
#include "pci_test_root.h"
#include "vtest.h"

#include "smbios_vmw.h"
#include "ztkSe.h"
#include "ztkse_start.h"

#include <gtest/gtest.h>

using vtest::SnmpAnswers;
using namespace pci_expected;

namespace {


const Fn kFunctions[] = {
    {"00:11.5", 0x8086, 0xa1d2, 0x1590, 0x00eb, 0x0106, 0x01, 0x09, 11, "Lewisburg SSATA Controller [AHCI mode]"},
    {"00:14.0", 0x8086, 0xa1af, 0x1590, 0x00eb, 0x0c03, 0x30, 0x09, 16, "USB 3.0 xHCI Controller"},
    {"00:16.3", 0x8086, 0xa1bd, 0x1590, 0x00eb, 0x0700, 0x02, 0x09, 19, "KT Redirection"},
    {"00:1f.5", 0x8086, 0xa1a4, 0x1590, 0x00eb, 0x0c05, 0x00, 0x09, 0, "SMBus Controller"},
    {"01:00.0", 0x1590, 0x0001, 0x1590, 0x00e4, 0x0880, 0x00, 0x05, 0, "Management Processor"},
    {"13:00.0", 0x14e4, 0x1657, 0x0e11, 0x22be, 0x0200, 0x00, 0x01, 32, "NetXtreme BCM5719 Gigabit Ethernet"},
    {"13:00.1", 0x14e4, 0x1657, 0x0e11, 0x22be, 0x0200, 0x00, 0x01, 33, "NetXtreme BCM5719 Gigabit Ethernet"},
    {"5e:00.0", 0x103c, 0x193f, 0x103c, 0x00e4, 0x0104, 0x00, 0x01, 40, "Software RAID"},
};

// Slot 3 holds the network adapter; slot 6 is free (PCI Express); slot 7 is
// in use with nothing in it; the mezzanine slot 8 is of unknown usage; the
// riser is no PCI slot; the second record for slot 3 is free but its index is
// taken by the adapter.
const char *const kSlots = R"(
structure 9 handle 0x0903
    slotDesignation "PCI-E Slot 3"
    slotType 0xB5
    dataBusWidth 0x0B
    currentUsage 4
    slotLength 3
    slotID 3
    busNum 0x13
    devFuncNum 0.0
end
structure 9 handle 0x0906
    slotDesignation "PCI-E Slot 6"
    slotType 0xA5
    dataBusWidth 0x0D
    currentUsage 3
    slotLength 4
    slotID 6
    busNum 0x20
    devFuncNum 0.0
end
structure 9 handle 0x0907
    slotDesignation "PCI-E Slot 7"
    slotType 0xB6
    dataBusWidth 0x0D
    currentUsage 4
    slotLength 4
    slotID 7
    busNum 0x30
    devFuncNum 0.0
end
structure 9 handle 0x0908
    slotDesignation "Mezzanine Slot 8"
    slotType 0x1F
    dataBusWidth 0x0B
    currentUsage 2
    slotLength 3
    slotID 8
    busNum 0x40
    devFuncNum 1.0
end
structure 9 handle 0x0909
    slotDesignation "Riser Connector 9"
    slotType 0xA5
    dataBusWidth 0x0D
    currentUsage 3
    slotLength 4
    slotID 9
    busNum 0x50
    devFuncNum 0.0
end
structure 9 handle 0x090A
    slotDesignation "PCI-E Slot 3 Alternate"
    slotType 0xA6
    dataBusWidth 0x0D
    currentUsage 3
    slotLength 4
    slotID 3
    busNum 0x13
    devFuncNum 0.0
end
)";

// Embedded functions (slot 0): width 2, type 2; the adapter in slot 3: width
// 0x0B - 2 = 9, type 6 (0xB5); free slot 6: width 11, type 6 (0xA5); the
// mezzanine: width 9, type 7 (code 31). Only function 0, the software-RAID
// controller and the SATA function (subclass 6) get rows.
std::vector<SlotRowFacts> slot_rows_with_smbios()
{
    return {
        {"0.17.5.0", 0, 17, 0, "8086A1D2", "Lewisburg SSATA Controller [AHCI mode]", 2, 0, 2, 1},
        {"0.20.0.0", 0, 20, 0, "8086A1AF", "USB 3.0 xHCI Controller", 2, 0, 2, 1},
        {"1.0.0.0", 1, 0, 0, "15900001", "Management Processor", 2, 0, 2, 1},
        {"19.0.0.3", 19, 0, 3, "14E41657", "NetXtreme BCM5719 Gigabit Ethernet", 9, 0, 6, 1},
        {"32.0.0.6", 32, 0, 6, kFree, "(Empty)", 11, 2, 6, 2},
        {"64.1.0.8", 64, 1, 8, kFree, "(No PCI Bus Controller)", 9, 2, 7, 2},
        {"94.0.0.0", 94, 0, 0, "103C193F", "Embedded SR100 Software RAID", 2, 0, 2, 1},
    };
}

SnmpAnswers funct_table()
{
    // Class octets: programming interface, subclass, base class. The network
    // functions with subsystem vendor 0x0E11 show the subsystem ids 0x22BE and 0x0E11.
    return funct_rows({
        {"0.17.5", std::string("\x01\x06\x01", 3), "SATA Contrller", 0xa1d2, 0x8086, 9, 11},
        {"0.20.0", std::string("\x30\x03\x0c", 3), "USB Controller", 0xa1af, 0x8086, 9, 16},
        {"0.22.3", std::string("\x02\x00\x07", 3), "Other", 0xa1bd, 0x8086, 9, 19},
        {"0.31.5", std::string("\x00\x05\x0c", 3), "Serial Bus Controller", 0xa1a4, 0x8086, 9, 0},
        {"1.0.0", std::string("\x00\x80\x08", 3), "Base System Peripheral", 0x0001, 0x1590, 5, 0},
        {"19.0.0", std::string("\x00\x00\x02", 3), "Ethernet Controller", 0x22be, 0x0e11, 1, 32},
        {"19.0.1", std::string("\x00\x00\x02", 3), "Ethernet Controller", 0x22be, 0x0e11, 1, 33},
        {"94.0.0", std::string("\x00\x04\x01", 3), "RAID Controller", 0x193f, 0x103c, 1, 40},
    });
}

void start(pcitest::Root &root, const std::string &smbios)
{
    std::string listing;
    for (auto &f : kFunctions)
        listing += listing_record(f);
    root.listing(listing);
    root.smbios(std::string(pcitest::kSupportedSystem) + smbios);
    SmBiosInit(1);
    ASSERT_EQ(PCIinit(), 0);
    mibharness::start_agent(root / "agent");
    ztksetest::start_pci_module();
}

SnmpAnswers concat(SnmpAnswers a, const SnmpAnswers &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(PciTables, BothTablesWithSlotRecords)
{
    pcitest::Root root("ztkse");
    start(root, kSlots);
    mibharness::expect_module(".1.3.6.1.4.1.232.1.2.13", concat(slot_table(slot_rows_with_smbios()), funct_table()));
    // Past the last column and below column 1 of a row: nothing.
    EXPECT_EQ(mibharness::get({kSlot + ".14.19.0.0.3", kSlot + ".7.19.0.0.4"}),
              (SnmpAnswers{{kSlot + ".14.19.0.0.3", "noSuchObject", ""}, {kSlot + ".7.19.0.0.4", "noSuchInstance", ""}}));
    // A reload after the cache expired builds the same rows from the copies.
    ASSERT_TRUE(mibharness::expire_cache(".1.3.6.1.4.1.232.1.2.13.1"));
    EXPECT_EQ(mibharness::walk(kSlot), slot_table(slot_rows_with_smbios()));
    deinit_ztkStdPciTable();
    EXPECT_EQ(pPciDeviceTbl, nullptr);
    EXPECT_EQ(pciSlotInfoCount, 0);
}

TEST(PciTables, NoSlotRecords)
{
    pcitest::Root root("ztkse");
    start(root, "");
    // Every function in slot 0 with width 2; no free-slot rows.
    std::vector<SlotRowFacts> rows;
    for (auto r : slot_rows_with_smbios()) {
        if (r.subsys == kFree)
            continue;
        if (r.slot == 3) {
            r.index = "19.0.0.0", r.slot = 0, r.width = 2, r.type = 2;
        }
        rows.push_back(r);
    }
    EXPECT_EQ(mibharness::walk(kSlot), slot_table(rows));
    EXPECT_EQ(mibharness::walk(kFunct), funct_table());
}

TEST(PciTables, SlotTypesAndClassTexts)
{
    const struct {
        int code, value;
    } types[] = {{0, 2}, {1, 2}, {19, 2}, {20, 8}, {23, 8}, {24, 2}, {31, 7}, {32, 7}, {164, 2}, {165, 6}, {0xB6, 6}};
    for (auto &t : types)
        EXPECT_EQ(get_pci_slot_type(t.code), t.value) << t.code;
    const struct {
        int base, sub;
        const char *text;
    } classes[] = {{1, 0, "SCSI Controller"},      {1, 8, "SSD Controller"},        {1, 9, "Storage Controller"},
                   {2, 3, "ATM controller"},       {2, 0x80, "Network Controller"}, {3, 1, "XGA Controller"},
                   {4, 2, "Multimedia Device"},    {5, 1, "Flash memory controller"}, {6, 0, "Host/PCI bridge"},
                   {6, 4, "Bridge Device"},        {8, 0, "Base System Peripheral"}, {0x0C, 3, "USB Controller"},
                   {0x0C, 5, "Serial Bus Controller"}, {0x11, 0, "Signal Processing Controller"}, {7, 0, "Other"},
                   {0, 0, "Other"}};
    for (auto &c : classes)
        EXPECT_STREQ(get_pci_class_desc(c.base, c.sub), c.text) << c.base << "/" << c.sub;
}

} // namespace
