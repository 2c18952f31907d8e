// The NVMe disks in process over the rack5 fixture host: the PCIe disk table
// and its condition scalar against values derived by hand from the disks'
// data files, the NVMe traps as temperature, spare and wear cross their
// limits, and the driver's failures.
#include "nvme_expected.h"
#include "mib_harness.h"
#include "pci_test_root.h"
#include "vtest.h"

#include "nvme_mgmt.h"
#include "smbios_vmw.h"
#include "ztkSe.h"
#include "ztkse_start.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <unistd.h>

using vtest::SnmpAnswers;
using namespace nvme_expected;

namespace {


struct Host {
    pcitest::Root root{"nvme"};
    // PREPARE changes the copied host before the agent starts.
    explicit Host(const std::function<void(const pcitest::Root &)> &prepare = {})
    {
        root.copy_host("rack5");
        if (prepare)
            prepare(root);
        setenv("VESK_TIME_SCALE", "1200", 1); // the 120-second interval takes 100 ms
        vesk_reset_settings_for_tests();
        SmBiosInit(1);
        EXPECT_EQ(PCIinit(), 0);
        mibharness::start_agent(root / "agent");
        mibharness::take_traps();
        ztksetest::start_pci_module();
    }
    std::string disk(const std::string &name) const { return root / ("sim/nvme/" + name + ".nvme"); }
    void set(const std::string &name, const std::string &lines) const
    {
        std::string base = vtest::read_file(pcitest::host_dir("rack5") + "/sim/nvme/" + name + ".nvme");
        vtest::write_file(disk(name), base + lines);
    }
};

void pass()
{
    usleep(150 * 1000);
    check_nvme_status();
}

TEST(NvmeDisks, TableAndConditionAtStart)
{
    Host h;
    mibharness::expect_module(".1.3.6.1.4.1.232.1.2.23", pcie_module({kBay1, kBay2}, 2));
    EXPECT_EQ(mibharness::get({kTable + ".16.175.0.0", ".1.3.6.1.4.1.232.1.2.23.2.1.0"}),
              (SnmpAnswers{{kTable + ".16.175.0.0", "noSuchObject", ""},
                           {".1.3.6.1.4.1.232.1.2.23.2.1.0", "noSuchObject", ""}}));
    EXPECT_TRUE(mibharness::take_traps().empty()) << "no trap for disks seen the first time in good state";
}

TEST(NvmeDisks, TemperatureSpareAndWearTraps)
{
    Host h;
    pass();
    // One degree above the threshold: condition 3, traps 1017 then 1015, once.
    h.set("vmhba8", "temperature 71\n");
    DiskFacts hot = kBay1;
    hot.temp = 71, hot.cond = 3;
    pass();
    EXPECT_EQ(mibharness::take_traps(), (std::vector<SnmpAnswers>{trap(1017, hot), trap(1015, hot)}));
    EXPECT_EQ(mibharness::walk(".1.3.6.1.4.1.232.1.2.23"), pcie_module({hot, kBay2}, 3));
    pass();
    EXPECT_TRUE(mibharness::take_traps().empty()) << "the same state again";
    // Back at the threshold: ok again, traps 1017 and 1016.
    h.set("vmhba8", "temperature 70\n");
    DiskFacts at = kBay1;
    at.temp = 70;
    pass();
    EXPECT_EQ(mibharness::take_traps(), (std::vector<SnmpAnswers>{trap(1017, at), trap(1016, at)}));
    // The spare below its threshold raises a critical warning: trap 1017.
    h.set("vmhba9", "spare 5\n");
    DiskFacts low = kBay2;
    low.cond = 3;
    pass();
    EXPECT_EQ(mibharness::take_traps(), (std::vector<SnmpAnswers>{trap(1017, low)}));
    // Wear 95 %: wear status 4, trap 1018 only; 100 %: status 6, condition 3.
    h.set("vmhba9", "wear 95\n");
    DiskFacts worn = kBay2;
    worn.wear_status = 4, worn.used = 95;
    pass();
    EXPECT_EQ(mibharness::take_traps(), (std::vector<SnmpAnswers>{trap(1017, worn), trap(1018, worn)}));
    h.set("vmhba9", "wear 100\n");
    DiskFacts spent = kBay2;
    spent.wear_status = 6, spent.used = 100, spent.cond = 3;
    pass();
    EXPECT_EQ(mibharness::take_traps(), (std::vector<SnmpAnswers>{trap(1017, spent), trap(1018, spent)}));
    EXPECT_EQ(mibharness::get({kCond}), (SnmpAnswers{{kCond, "INTEGER", "3"}}));
}

TEST(NvmeDisks, NewDiskAboveItsThreshold)
{
    // Seen first at 80 degrees against 75: trap 1017 (condition 3) and 1015
    // (its previous temperature counts as 0).
    Host h([](const pcitest::Root &r) {
        vtest::write_file(r / "sim/nvme/adapters", "vmhba8 nvmeMgmt-nvme00af0000 1\n");
    });
    pass();
    mibharness::take_traps();
    vtest::write_file(h.root / "sim/nvme/adapters",
                      "vmhba8 nvmeMgmt-nvme00af0000 1\nvmhba9 nvmeMgmt-nvme00b00000 1\n");
    h.set("vmhba9", "temperature 80\n");
    DiskFacts hot = kBay2;
    hot.temp = 80, hot.cond = 3;
    pass();
    EXPECT_EQ(mibharness::take_traps(), (std::vector<SnmpAnswers>{trap(1017, hot), trap(1015, hot)}));
    EXPECT_EQ(mibharness::walk(kTable + ".1"), (SnmpAnswers{{kTable + ".1.175.0.0", "INTEGER", "175"},
                                                          {kTable + ".1.176.0.0", "INTEGER", "176"}}));
}

TEST(NvmeDisks, UnreportedThresholdSkipsTheTest)
{
    Host h;
    pass();
    mibharness::take_traps();
    // 90 degrees with no threshold: not failed (a threshold of 0 would fail it).
    h.set("vmhba8", "threshold none\ntemperature 90\n");
    DiskFacts d = kBay1;
    d.temp = 90, d.threshold = 0;
    pass();
    EXPECT_EQ(mibharness::walk(kTable + ".8"), (SnmpAnswers{{kTable + ".8.175.0.0", "INTEGER", "2"},
                                                          {kTable + ".8.176.0.0", "INTEGER", "2"}}));
    EXPECT_EQ(mibharness::get({kTable + ".9.175.0.0", kTable + ".10.175.0.0"}),
              (SnmpAnswers{{kTable + ".9.175.0.0", "INTEGER", "90"}, {kTable + ".10.175.0.0", "INTEGER", "0"}}));
    EXPECT_TRUE(mibharness::take_traps().empty());
}

TEST(NvmeDisks, DriverAndCommandFailures)
{
    Host h;
    pass();
    mibharness::take_traps();
    // The driver unreachable: rows keep their values, no trap.
    unlink((h.root / "sim/nvme/adapters").c_str());
    h.set("vmhba8", "temperature 99\n");
    pass();
    EXPECT_EQ(mibharness::walk(".1.3.6.1.4.1.232.1.2.23"), pcie_module({kBay1, kBay2}, 2));
    EXPECT_TRUE(mibharness::take_traps().empty());
    // Back, with the second disk failing to open and the first failing its
    // health log: the first keeps identity, its health values are 0; the
    // second gets the row 0.0.0 with only its name.
    vtest::write_file(h.root / "sim/nvme/adapters",
                      "vmhba8 nvmeMgmt-nvme00af0000 1\nvmhba9 nvmeMgmt-nvme00b00000 1\n");
    h.set("vmhba8", "fail smart-log 6\n");
    h.set("vmhba9", "fail open 195887105\n");
    pass();
    DiskFacts nolog = kBay1;
    nolog.temp = 0, nolog.hours = 0, nolog.used = 0;
    const DiskFacts closed = {"0.0.0", 0, "", "", "", 0, 2, 0, 0, "", "vmhba9", 0, 0, 0};
    EXPECT_EQ(mibharness::walk(kTable), rows({closed, nolog, kBay2}));
    // Condition scalar: the disks that opened (the first, ok).
    EXPECT_EQ(mibharness::get({kCond}), (SnmpAnswers{{kCond, "INTEGER", "2"}}));
}

TEST(NvmeDisks, AdapterCountCappedAndNamesMatchedExactly)
{
    Host h;
    // A driver reporting 70 adapters: 64 are handled.
    vtest::write_file(h.root / "sim/nvme/adapters",
                      "count 70\nvmhba8 nvmeMgmt-nvme00af0000 1\nvmhba9 nvmeMgmt-nvme00b00000 1\n");
    pass();
    EXPECT_EQ(gNVMeDiskCount, NVME_MAX_ADAPTERS);
    nvme_adapter_list list{};
    ASSERT_EQ(Nvme_GetAdapterList(&list), 0);
    EXPECT_EQ(Nvme_Open(&list, "vmhba"), nullptr) << "a prefix is no adapter name";
    nvme_handle *hd = Nvme_Open(&list, "vmhba9");
    ASSERT_NE(hd, nullptr);
    Nvme_Close(hd);

    // PCI placement by exact name; the bay from the slot description.
    PCIDevice *saved = pPciDeviceTbl;
    int saved_count = deviceCount;
    PCIDevice devs[4] = {};
    const struct {
        const char *name, *descr;
        int bus;
    } recs[] = {{"vmhba3", "NVMe Drive Bay bdf 5:0.0", 0x31}, {"vmhba30", "Port 2:3.1", 0x32}, // raw bays 5 and 3
                {"vmhba31", "NVMe Drive Bay 7", 0x33}, {"vmhba32", "bdf 0:0.0", 0x34}};
    for (int i = 0; i < 4; i++) {
        snprintf(devs[i].devName, sizeof devs[i].devName, "%s", recs[i].name);
        snprintf(devs[i].slotDescr, sizeof devs[i].slotDescr, "%s", recs[i].descr);
        devs[i].busNum = recs[i].bus;
    }
    pPciDeviceTbl = devs;
    deviceCount = 4;
    const struct {
        const char *name;
        int rc, bus, bay;
    } cases[] = {{"vmhba3", 0, 0x31, 4}, {"vmhba30", 0, 0x32, 2}, {"vmhba31", 0, 0x33, 0}, {"vmhba32", 0, 0x34, 0},
                 {"vmhba", -1, 0, 0}};
    for (auto &c : cases) {
        int bus = 9, dev = 9, fn = 9, bay = 9;
        EXPECT_EQ(get_nvme_pci_info(c.name, &bus, &dev, &fn, &bay), c.rc) << c.name;
        EXPECT_EQ(bus, c.bus) << c.name;
        EXPECT_EQ(bay, c.bay) << c.name;
    }
    pPciDeviceTbl = saved;
    deviceCount = saved_count;
}

} // namespace
