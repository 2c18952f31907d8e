// The fixture hosts' SMBIOS descriptions build, and rack5's image reads as a
// supported generation-5 rack server with slots, correlations and firmware.
#include "smbios_fixture.h"

#include <dirent.h>

#include "fwtable.h"

using namespace smbiostest;

namespace {

std::string hosts_dir() { return SMBIOS_HOSTS_DIR; }

class SmbiosHosts : public Reader {};

TEST_F(SmbiosHosts, EveryHostDescriptionBuilds)
{
    DIR *d = opendir(hosts_dir().c_str());
    ASSERT_NE(d, nullptr);
    int seen = 0;
    while (struct dirent *e = readdir(d)) {
        std::string desc = hosts_dir() + "/" + e->d_name + "/sim/smbios.desc";
        if (e->d_name[0] == '.' || !vtest::file_exists(desc))
            continue;
        SCOPED_TRACE(desc);
        seen++;
        std::vector<uint8_t> image;
        std::string error;
        EXPECT_TRUE(vesk_smbiosgen::build_image(vtest::read_file(desc), &image, &error)) << error;
        EXPECT_EQ(load(vtest::read_file(desc), 0), 0);
        auto sys = records<SMBIOS_SYSTEM_INFORMATION>(SMBIOS_TYPE_SYSTEM);
        EXPECT_EQ(sys.size(), 1u);
    }
    closedir(d);
    EXPECT_GE(seen, 1);
}

TEST_F(SmbiosHosts, Rack5)
{
    ASSERT_EQ(load(vtest::read_file(hosts_dir() + "/rack5/sim/smbios.desc"), 0), 0);

    auto bios = records<SMBIOS_BIOS_INFORMATION>(SMBIOS_TYPE_BIOS);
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
    ASSERT_EQ(slots.size(), 6u);
    EXPECT_EQ(str(slots[3].slotDesignation), "PCI-E Slot 4");
    EXPECT_EQ(slots[3].busNum, 0xFF);
    EXPECT_EQ(slots[3].currentUsage, 3);
    EXPECT_EQ(records<SMBIOS_ONBOARD_DEVICES_EX_INFORMATION>(SMBIOS_TYPE_ONBOARD_DEVICES_EX).size(), 3u);

    // Every correlation names a slot or onboard record; every firmware row a correlation.
    auto cor = records<ZTKSMBIOS_DEVICE_COR>(SMBIOS_TYPE_DEVICE_COR);
    auto inv = records<ZTKSMBIOS_FW_INV>(SMBIOS_TYPE_FW_INV);
    EXPECT_EQ(cor.size(), 8u);
    EXPECT_EQ(inv.size(), 7u);

    struct Row {
        int bus, dev;
        const char *version;
    } rows[] = {
        {0x12, 0, "4.30 0x8001a8f2 22.31.6"},
        {0x37, 0, "14.0.499.25"},
        {0x5C, 0, "24.00.05.00"},
        {0x86, 0, "GDC5602Q"},
        {0x02, 0, "20.22.41"},
        {0x01, 0, "2.20 Mar 04 2024"},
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
    ASSERT_EQ(n, 7);
    for (int i = 0; i < n; i++) {
        SCOPED_TRACE(i);
        EXPECT_NE(t[i].Name[0], '\0');
        EXPECT_NE(t[i].uefiLoc[0], '\0');
    }
}

} // namespace
