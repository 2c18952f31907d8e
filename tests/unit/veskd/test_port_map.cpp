// veskd's network port map: functions of one device are numbered as ports
// 0, 1, ... as in veskhelper, but each keeps its own PCI ids.
#include "nic_test_root.h"
#include "port_map.h"

#include <gtest/gtest.h>

namespace {

TEST(VeskdPortMap, EveryFunctionKeepsItsOwnIds)
{
    nictest::Host h;
    h.start();
    // The PCI table is dropped here and built again by PCIinit() below, once the edited listing is
    // in place; port_map_init() comes after that.
    PCI_deInit();
    std::string listing = vtest::read_file(h / "sim/cmd/localcli/hardware_pci_list.out");
    size_t at = listing.find("   Address: 0000:13:00.1");
    ASSERT_NE(at, std::string::npos);
    // Searching from the address changes the first subdevice id after 13:00.1 and leaves 13:00.0
    // at 0x0131. Both strings are 20 characters long; a missing id makes replace() throw.
    listing.replace(listing.find("SubDevice ID: 0x0131", at), 20, "SubDevice ID: 0x0132");
    vtest::write_file(h / "opt/vesk/pcilist.txt", listing);
    ASSERT_EQ(PCIinit(), 0);
    ASSERT_EQ(port_map_init(), 0);
    ASSERT_EQ(ethDeviceCount, 8);
    const struct {
        const char *addr;
        uint16_t sub;
        int bus, func, port;
    } cases[] = {{"0000:13:00.0", 0x0131, 0x13, 0, 1}, {"0000:13:00.1", 0x0132, 0x13, 1, 2},
                 {"0000:02:00.3", 0x0101, 0x02, 3, 4}};
    for (auto &c : cases) {
        uint16_t v = 0, d = 0, sv = 0, sd = 0;
        EXPECT_EQ(get_pci_info(c.addr, &v, &d, &sv, &sd), 0) << c.addr;
        EXPECT_EQ(sd, c.sub) << c.addr;
        int32_t port = 0;
        EXPECT_EQ(get_slot_bay_info(c.bus, 0, c.func, &port), 0);
        // The expected port is the function plus one: function 3 of 02:00 gives 4.
        EXPECT_EQ(port, c.port) << c.addr;
    }
    port_map_deinit();
}

} // namespace
