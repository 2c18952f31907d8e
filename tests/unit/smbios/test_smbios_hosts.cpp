// The fixture hosts' SMBIOS descriptions build, and rack5's image reads as a
// supported generation-5 rack server with slots, correlations and firmware.
#include "smbios_fixture.h"

#include <cstdio>
#include <dirent.h>

#include "fwtable.h"

using namespace smbiostest;

namespace {

std::string hosts_dir() { return SMBIOS_HOSTS_DIR; }

class SmbiosHosts : public Reader {};

// Loads each host in full mode, so its description has to pass the image builder as well as the
// reader and the building of the firmware table.
TEST_F(SmbiosHosts, EveryHostDescriptionBuilds)
{
    DIR *d = opendir(hosts_dir().c_str());
    ASSERT_NE(d, nullptr);
    int seen = 0;
    while (struct dirent *e = readdir(d)) {
        std::string desc = hosts_dir() + "/" + e->d_name + "/sim/smbios.desc";
        // Skips "." and "..", hidden entries and hosts that have no SMBIOS description.
        if (e->d_name[0] == '.' || !vtest::file_exists(desc))
            continue;
        SCOPED_TRACE(desc);
        seen++;
        std::vector<uint8_t> image;
        std::string error;
        // Built here directly, before load builds it again, so that a failure is reported with the
        // builder's error text. EXPECT rather than ASSERT lets the loop go on to the remaining
        // hosts.
        EXPECT_TRUE(vesk_smbiosgen::build_image(vtest::read_file(desc), &image, &error)) << error;
        EXPECT_EQ(load(vtest::read_file(desc), 0), 0);
        auto sys = records<SMBIOS_SYSTEM_INFORMATION>(SMBIOS_TYPE_SYSTEM);
        EXPECT_EQ(sys.size(), 1u);
    }
    closedir(d);
    // Without this check a wrong or empty hosts directory would pass, since the loop would have
    // tested nothing.
    EXPECT_GE(seen, 1);
}

TEST_F(SmbiosHosts, Rack5)
{
    // The second argument 0 selects full mode, which the firmware lookups further down need.
    ASSERT_EQ(load(vtest::read_file(hosts_dir() + "/rack5/sim/smbios.desc"), 0), 0);

    auto bios = records<SMBIOS_BIOS_INFORMATION>(SMBIOS_TYPE_BIOS);
    // The size checks are fatal because the lines after them index into the vectors.
    ASSERT_EQ(bios.size(), 1u);
    EXPECT_EQ(str(bios[0].vendor), "Orva");
    EXPECT_EQ(str(bios[0].version), "R58");
    EXPECT_EQ(str(bios[0].releaseDate), "03/15/2024");

    auto sys = records<SMBIOS_SYSTEM_INFORMATION>(SMBIOS_TYPE_SYSTEM);
    ASSERT_EQ(sys.size(), 1u);
    EXPECT_EQ(str(sys[0].manufacturer), "Orva");
    EXPECT_EQ(str(sys[0].family), "Prelvo");
    EXPECT_EQ(str(sys[0].productName), "Prelvo RS360 Gen5");
    EXPECT_EQ(str(sys[0].version), "Undefined");
    EXPECT_EQ(str(sys[0].systemUUID), "34393530-3336-5a43-3231-34313052374b");

    auto id = records<ZTKSMBIOS_SERV_SYS_ID>(SMBIOS_TYPE_SERV_SYS_ID);
    ASSERT_EQ(id.size(), 1u);
    EXPECT_EQ(str(id[0].serverSystemIdStr), "$0B5C00A1");

    auto slots = records<SMBIOS_SYSTEMSLOT>(SMBIOS_TYPE_SYSTEM_SLOT);
    ASSERT_EQ(slots.size(), 8u);
    EXPECT_EQ(str(slots[5].slotDesignation), "PCI-E Slot 6");
    // Slot 6 is the empty one: bus 0xFF stands for no device, and the comparison with the PCI
    // listing skips such slots.
    EXPECT_EQ(slots[5].busNum, 0xFF);
    EXPECT_EQ(slots[5].currentUsage, 3);
    EXPECT_EQ(records<SMBIOS_ONBOARD_DEVICES_EX_INFORMATION>(SMBIOS_TYPE_ONBOARD_DEVICES_EX).size(), 6u);
    EXPECT_EQ(records<ZTKSMBIOS_DEVICE_COR>(SMBIOS_TYPE_DEVICE_COR).size(), 12u);
    EXPECT_EQ(records<ZTKSMBIOS_FW_INV>(SMBIOS_TYPE_FW_INV).size(), 10u);

    // These are looked up by bus and device alone, so where several firmware rows share a location
    // the version expected here is that of the first.
    struct Row {
        int bus, dev;
        const char *version;
    } rows[] = {
        {0x13, 0, "10.51 0x80003e6e 1.2829.0"},
        {0x14, 0, "14.32.1010"},
        {0x5D, 0, "16.00.12.00"},
        {0x86, 0, "12.8.351.47"},
        {0x87, 0, "9.08.01"},
        {0xAF, 0, "GDC5902Q"},
        {0x02, 0, "20.26.41"},
        {0x5E, 0, "5.32"},
        {0x01, 0, "2.78 Mar 05 2024"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.version);
        char v[128] = "";
        EXPECT_EQ(getFwVersionfromBios((uint8_t)r.bus, (uint8_t)r.dev, v), 0);
        EXPECT_STREQ(v, r.version);
    }
    VESK_FW_TBL *t = nullptr;
    int n = 0;
    ASSERT_EQ(getVeskFwTable(&t, &n), 0);
    ASSERT_EQ(n, 10);
    for (int i = 0; i < n; i++) {
        SCOPED_TRACE(i);
        // A firmware row without a correlation record has an empty name and an empty location, so
        // these two checks show that every row reached its type 203 record.
        EXPECT_NE(t[i].Name[0], '\0');
        EXPECT_NE(t[i].uefiLoc[0], '\0');
    }
}

// Each occupied slot record names a function of the host's PCI listing, and
// a "PCI-E Slot" record's id is that function's physical slot.
TEST_F(SmbiosHosts, Rack5SlotsMatchThePciListing)
{
    std::string listing = hosts_dir() + "/rack5/sim/cmd/localcli/hardware_pci_list.out";
    ASSERT_TRUE(vtest::file_exists(listing));
    struct Function {
        unsigned bus, dev, fn;
        int physSlot;
    };
    // The listing is read as a sequence: an Address line opens a function, and a Physical Slot
    // line belongs to the function opened last. "Address: 0000:12:00.1" gives bus 0x12, device 0,
    // function 1. A function without a slot number keeps -1. The segment is parsed but not stored.
    std::vector<Function> funcs;
    for (const std::string &line : vtest::split_lines(vtest::read_file(listing))) {
        unsigned seg, bus, dev, fn;
        int slot;
        if (sscanf(line.c_str(), "   Address: %x:%x:%x.%x", &seg, &bus, &dev, &fn) == 4)
            funcs.push_back({bus, dev, fn, -1});
        else if (!funcs.empty() && sscanf(line.c_str(), "   Physical Slot: %d", &slot) == 1)
            funcs.back().physSlot = slot;
    }
    // With no functions parsed, the failures below would blame the slot records, so a change in
    // the listing's format is caught here.
    ASSERT_FALSE(funcs.empty());

    // Only records are read here, so the default records-only mode is enough.
    ASSERT_EQ(load(vtest::read_file(hosts_dir() + "/rack5/sim/smbios.desc")), 0);
    for (const SMBIOS_SYSTEMSLOT &s : records<SMBIOS_SYSTEMSLOT>(SMBIOS_TYPE_SYSTEM_SLOT)) {
        SCOPED_TRACE(str(s.slotDesignation));
        if (s.busNum == 0xFF)
            continue;
        const Function *f = nullptr;
        // devFuncNum holds the device in the upper five bits and the function in the lower three:
        // 0x19 gives device 3 and function 1. The pointer into funcs stays valid because nothing
        // is added to the vector any more.
        for (const Function &c : funcs)
            if (c.bus == s.busNum && c.dev == (unsigned)(s.devFuncNum >> 3) && c.fn == (s.devFuncNum & 7u))
                f = &c;
        ASSERT_NE(f, nullptr);
        // rfind with position 0 tests for a prefix. Slots with other designations only have to
        // match a listed function, not a physical slot number.
        if (str(s.slotDesignation).rfind("PCI-E Slot ", 0) == 0) {
            int id = s.slotID;
            EXPECT_EQ(f->physSlot, id);
        }
    }
    for (const SMBIOS_ONBOARD_DEVICES_EX_INFORMATION &d :
         records<SMBIOS_ONBOARD_DEVICES_EX_INFORMATION>(SMBIOS_TYPE_ONBOARD_DEVICES_EX)) {
        SCOPED_TRACE(str(d.byReference));
        // Type 41 records come with device and function already split by the reader, so they are
        // compared directly. Unlike slots, none is skipped for its bus number.
        bool found = false;
        for (const Function &c : funcs)
            found |= c.bus == d.byBusNumber && c.dev == d.byDeviceNumber && c.fn == d.byFunctionNumber;
        EXPECT_TRUE(found);
    }
}

} // namespace
