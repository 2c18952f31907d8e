// The NIC model's refresh cadence, link-derived conditions and their roll-up,
// the adapter list and the port map.
#include "nic_test_root.h"

#include "common_utilities.h"
#include "mib_status.h"
#include "port_map.h"
#include "vesk_util.h"
#include "ztknic.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using nictest::Host;

// Makes one refresh call under the lock, which also starts the module if it is not running.
// Whether the call reloads anything depends on iTimeToRecache and on the collector's files.
ztkNic_t *refresh(void)
{
    lock_mibvar_mutex();
    ztkNic_t *m = pstrGetNicMibVariables();
    unlock_mibvar_mutex();
    return m;
}

// Makes the next call due at once and has it work out link conditions anew. Setting iTimeToRecache
// to 1 and calling refresh makes an ordinary due refresh instead, which keeps those conditions;
// the tests depend on the difference.
ztkNic_t *forced_refresh(void)
{
    vForceVariableRecache();
    return refresh();
}

// Finds an adapter in the live model. A missing name records a failure but does not stop the test,
// so a static, zeroed row is returned to keep the reference valid. The tests fetch a row again
// after each refresh and do not hold on to an old reference.
const ztkNicIfPhysical_t &row(const char *name)
{
    for (int i = 0; i < NicMibVars.NumPhysNics; i++)
        if (strcmp(NicMibVars.pIfPhys[i].InterfaceName, name) == 0)
            return NicMibVars.pIfPhys[i];
    static ztkNicIfPhysical_t none;
    ADD_FAILURE() << "no row " << name;
    return none;
}

TEST(NicRefresh, InsideTheWindowAsksForFreshFilesOnly)
{
    Host h;
    h.start();
    refresh();
    ASSERT_EQ(row("vmnic4").AdapterMapSpeedMbps, 10000u);
    // The refresh has used up the collector's done file, which is the signal to write new data.
    EXPECT_FALSE(vtest::file_exists(h / "tmp/vesknic.done"));
    // Changed driver data and new collector files inside the 60 s window:
    // the model stays, the done file goes.
    h.patch_adapter("vmnic4", {{"speed", 1000}});
    // Puts the done file back along with the new data, so its absence after the next call shows
    // that the call removed it even though it loaded nothing.
    h.collect();
    refresh();
    EXPECT_EQ(row("vmnic4").AdapterMapSpeedMbps, 10000u);
    EXPECT_FALSE(vtest::file_exists(h / "tmp/vesknic.done"));
    // Once due, the NIC list alone is enough for a refresh.
    iTimeToRecache = 1;
    // The time 1 is long past, so the refresh is due. The previous call removed the done file,
    // which leaves the NIC list as the one thing that can allow the reload.
    refresh();
    EXPECT_EQ(row("vmnic4").AdapterMapSpeedMbps, 1000u);
    // The next refresh is set 60 seconds ahead. The clock is read again here, after the refresh,
    // so one second is allowed for a tick in between.
    EXPECT_GE(iTimeToRecache, vesk_time(nullptr) + 59);
}

TEST(NicRefresh, LinkChangesAfterBoot)
{
    Host h;
    h.start();
    refresh();
    // Up, then down: failed; the overall condition follows.
    h.patch_adapter("vmnic4", {{"link", "Down"}});
    forced_refresh();
    // vmnic4 was up at the first pass, so losing its link counts as failed (4). vmnic3, down from
    // the start, stays at 1.
    EXPECT_EQ(row("vmnic4").AdapterCondition, 4);
    EXPECT_EQ(row("vmnic4").AdapterState, 4);
    EXPECT_EQ(row("vmnic4").AdapterStatus, 4);
    EXPECT_EQ(row("vmnic4").AdapterIfStatus, link_down);
    EXPECT_EQ(NicMibVars.MibCondition, 4);
    EXPECT_EQ(NicMibVars.MapOverallCondition, 4);
    EXPECT_EQ(vesk_health_array()[ZTK_HEALTH_NIC], 4);
    // An unknown link after having been up: other, and marked degraded.
    h.patch_adapter("vmnic4", {{"errors", {{"glink", "EIO"}}}});
    forced_refresh();
    EXPECT_EQ(row("vmnic4").AdapterCondition, 1);
    EXPECT_EQ(row("vmnic4").AdapterIfStatus, link_degraded);
    // In adapter order, vmnic3 brings condition 1 with a link down at boot and leaves the result
    // at 2; vmnic4 then brings condition 1 with a link once seen up and sets it to 1.
    EXPECT_EQ(NicMibVars.MibCondition, 1);
    // The ordinary refresh keeps link-derived conditions.
    h.patch_adapter("vmnic4", {{"errors", {{"glink", nullptr}}}, {"link", "Up"}});
    // The driver now answers again with the link up, but a refresh that is merely due must still
    // show condition 1. The forced one after it brings back 2.
    iTimeToRecache = 1;
    refresh();
    EXPECT_EQ(row("vmnic4").AdapterCondition, 1);
    forced_refresh();
    EXPECT_EQ(row("vmnic4").AdapterCondition, 2);
    EXPECT_EQ(NicMibVars.MibCondition, 2);
    // A port down since boot that comes up counts as seen up from then on.
    h.patch_adapter("vmnic3", {{"link", "Up"}, {"speed", 1000}, {"duplex", "Full"}});
    forced_refresh();
    // The value was 2 while the port had been down since boot. Coming up changes it to 1, so from
    // now on the port weighs in the roll-up like any other.
    EXPECT_EQ(row("vmnic3").link_status_at_boot, 1);
    EXPECT_EQ(row("vmnic3").AdapterCondition, 2);
}

TEST(NicRefresh, MissingFilesRecomputeFromStoredLinks)
{
    Host h;
    h.start();
    refresh();
    // With both the list and the done file gone there is nothing to load, so the refresh has to
    // work from the links already in the model.
    unlink((h / "tmp/vesk-nic-list.txt").c_str());
    unlink((h / "tmp/vesknic.done").c_str());
    // vmnic4 was up and is now recorded down, vmnic5 recorded unknown.
    NicMibVars.pIfPhys[4].AdapterIfStatus = link_down;
    // Written straight into the model, because the stored link states are the input of this path;
    // patching the driver's data would have no effect here.
    NicMibVars.pIfPhys[5].AdapterIfStatus = link_unknown;
    time_t before = vesk_time(nullptr);
    forced_refresh();
    EXPECT_EQ(row("vmnic4").AdapterCondition, 4);
    EXPECT_EQ(row("vmnic4").AdapterState, 4);
    // The logical row has its own number for a failed adapter: 5, where the physical row has 4.
    EXPECT_EQ(NicMibVars.pIfLog[4].MapStatus, 5);
    EXPECT_EQ(row("vmnic5").AdapterCondition, 1);
    // The recomputation also rewrites the stored link: unknown becomes degraded for an adapter
    // that had been up, just as when the driver itself reports an unknown link.
    EXPECT_EQ(row("vmnic5").AdapterIfStatus, link_degraded);
    EXPECT_EQ(row("vmnic3").AdapterCondition, 1); // never up
    // Condition 4 of vmnic4 outweighs the 1 that vmnic5 brings after it.
    EXPECT_EQ(NicMibVars.MibCondition, 4);
    EXPECT_EQ(vesk_health_array()[ZTK_HEALTH_NIC], 4);
    // Without files the next try comes after 30 seconds, not 60. The due time must lie between 30
    // seconds after the clock read before the call and 30 seconds after the one read now, which
    // holds however long the call took.
    EXPECT_GE(iTimeToRecache, before + 30);
    EXPECT_LE(iTimeToRecache, vesk_time(nullptr) + 30);
}

// A driver that fails: the other adapters are loaded; on the first pass the
// row keeps its defaults, later it keeps what its last load found.
TEST(NicRefresh, DriverErrorsLeaveTheOtherAdapters)
{
    Host h;
    h.start();
    // One failure for each way of reading an adapter: vmnic5 fails in the ethtool request, vmnic6
    // in the native library.
    h.patch_adapter("vmnic5", {{"errors", {{"gdrvinfo", "EIO"}}}});
    h.patch_adapter("vmnic6", {{"errors", {{"properties", 4}}}});
    refresh();
    for (const char *name : {"vmnic5", "vmnic6"}) {
        SCOPED_TRACE(name);
        const ztkNicIfPhysical_t &p = row(name);
        // 0 cannot be a real index, since those start at 1, so it marks a row that was not loaded.
        EXPECT_EQ(p.AdapterIndex, 0);
        EXPECT_STREQ(p.AdapterName, "EMPTY");
        EXPECT_STREQ(p.AdapterPartNumber, "UNKNOWN");
    }
    EXPECT_EQ(NicMibVars.pIfLog[5].MapIndex, 0);
    EXPECT_STREQ(NicMibVars.pIfLog[5].MapDescription, "");
    // Failed adapters keep their places in the arrays. The others are numbered by list position,
    // so vmnic4 is still 5 and vmnic7 still 8.
    EXPECT_EQ(row("vmnic4").AdapterIndex, 5);
    EXPECT_EQ(row("vmnic7").AdapterIndex, 8);
    // Rows that failed on the first pass do not count against the overall condition.
    EXPECT_EQ(NicMibVars.MibCondition, 2);

    h.patch_adapter("vmnic5", {{"errors", {{"gdrvinfo", nullptr}}}});
    forced_refresh();
    EXPECT_EQ(row("vmnic5").AdapterIndex, 6);
    EXPECT_EQ(row("vmnic5").AdapterGoodReceives, 20000u);
    // The statistics are emptied together with the new error, so the 20000 expected below can only
    // come from the earlier load.
    h.patch_adapter("vmnic5", {{"errors", {{"gdrvinfo", "EIO"}}}, {"stats", nlohmann::json::array()}});
    forced_refresh();
    const ztkNicIfPhysical_t &p = row("vmnic5");
    EXPECT_STREQ(p.AdapterName, "Orva Ethernet 10Gb 2-port IX710 Adapter"); // from its stored ids
    EXPECT_EQ(p.AdapterIndex, 6);
    EXPECT_EQ(p.AdapterGoodReceives, 20000u);
    // Not everything is kept: the port number goes back to -1 when the load fails, while index,
    // name and counters remain.
    EXPECT_EQ(p.AdapterPort, -1);
    EXPECT_STREQ(NicMibVars.pIfLog[5].MapIPV4Address, "172.16.8.21");
}

// A first pass that finds no adapter is made again at the next due refresh,
// as after an allocation failure.
TEST(NicRefresh, EmptyNicList)
{
    Host h;
    h.start();
    h.write("tmp/vesk-nic-list.txt", "");
    ztkNic_t *m = refresh();
    EXPECT_EQ(m->NumPhysNics, 0);
    EXPECT_EQ(m->NumLogNics, 0);
    // The roll-up starts from ok, so a model without adapters reports 2.
    EXPECT_EQ(m->MibCondition, 2);
    // Finding no adapter leaves the module in its first-pass state, as this flag and the startup
    // flag show. The next due refresh then sets the boot link states as a first pass does.
    EXPECT_EQ(nicMibVarsInitialized, 0);
    EXPECT_EQ(vesk_nic_startup, 1);
    EXPECT_EQ(iNicProcFileCount, -1);
    EXPECT_FALSE(vtest::file_exists(h / "tmp/vesknic.done"));
    // A name that is not in the model gets 0.
    EXPECT_EQ(iGetIfLastChange("vmnic0"), 0u);
    // Inside the window nothing is read; once due, the new list is.
    h.collect();
    refresh();
    EXPECT_EQ(m->NumPhysNics, 0);
    // The call inside the window took the done file away, so the collector's files are laid out
    // again before the refresh that is due.
    h.collect();
    iTimeToRecache = 1;
    refresh();
    // m was taken before these refreshes and still shows their result, since the model is one
    // record that is filled in place.
    EXPECT_EQ(m->NumPhysNics, 8);
    EXPECT_EQ(nicMibVarsInitialized, 1);
    EXPECT_EQ(row("vmnic4").AdapterCondition, 2);
}

// No list at all behaves the same.
TEST(NicRefresh, MissingNicListIsReadWhenItComes)
{
    Host h;
    h.start();
    unlink((h / "tmp/vesk-nic-list.txt").c_str());
    ztkNic_t *m = refresh(); // the done file alone: a first pass without a list
    EXPECT_EQ(m->NumPhysNics, 0);
    EXPECT_EQ(nicMibVarsInitialized, 0);
    // Brings the list back; the next call counts as due and loads all eight adapters as a first
    // pass.
    h.collect();
    iTimeToRecache = 1;
    refresh();
    EXPECT_EQ(m->NumPhysNics, 8);
    EXPECT_EQ(m->MibCondition, 2);
}

// Shutdown returns the module to uninitialised; the next lock starts it again
// with an empty record and a new port map, and the next refresh is a first pass.
TEST(NicRefresh, InitialisedAgainAfterShutdown)
{
    Host h;
    h.start();
    refresh();
    ASSERT_EQ(NicMibVars.NumPhysNics, 8);
    EXPECT_EQ(deInitLibZtkNic(), 0);
    EXPECT_EQ(iLibNotInitialized, 1);
    EXPECT_EQ(nicMibVarsInitialized, 0);
    EXPECT_EQ(ethDeviceCount, 0);
    // The lock is taken by hand and not through refresh(), so that the state between starting the
    // module and its first load can be checked.
    lock_mibvar_mutex();
    EXPECT_EQ(NicMibVars.NumPhysNics, 0);
    EXPECT_EQ(NicMibVars.pIfPhys, nullptr);
    // The revision is set when the module starts, before any adapter has been loaded.
    EXPECT_EQ(NicMibVars.MibRevMinor, 13);
    EXPECT_EQ(vesk_nic_startup, 1);
    // The port map is rebuilt on starting and already knows eight functions, while the model has
    // no rows yet.
    EXPECT_EQ(ethDeviceCount, 8);
    iTimeToRecache = 0;
    // The first refresh used up the done file, so the collector's output has to be renewed for
    // this first pass.
    h.collect();
    pstrGetNicMibVariables();
    unlock_mibvar_mutex();
    EXPECT_EQ(NicMibVars.NumPhysNics, 8);
    EXPECT_EQ(nicMibVarsInitialized, 1);
}

// A driver's install date: the first package named like the driver, or "net-"
// and the driver, whose version holds the driver's version.
TEST(NicRefresh, DriverDates)
{
    Host h;
    h.start();
    // Serves as a pattern for the packages below. Its own name has a hyphen where the driver name
    // has an underscore, so it does not match nmlx5_core.
    std::string vib = vtest::read_file(h / "var/db/esximg/vibs/nmlx5-core-0267980294.xml");
    // Makes a package from a copy of the pattern by swapping name, version and install date. The
    // counts 10 and 32 are the lengths of the texts searched for and must change with them. If the
    // pattern lacks one of these texts, replace throws on the position find returns, so a changed
    // fixture does not pass unnoticed.
    auto package = [&](const std::string &name, const std::string &version, const std::string &date) {
        std::string v = vib;
        v.replace(v.find("nmlx5-core"), 10, name);
        v.replace(v.find("4.17.13.1-1vmw.670.3.73.14320388"), 32, version);
        // An existing date is overwritten from its opening tag up to the closing one. A package
        // without a date gets a new element just before the end of the document.
        size_t at = v.find("<installdate>");
        if (at != std::string::npos)
            v.replace(at, v.find("</installdate>") - at, "<installdate>" + date);
        else
            v.replace(v.find("</vib>"), 6, "<installdate>" + date + "</installdate>\n</vib>");
        return v;
    };
    // Named right but of another version: passed over.
    h.write("var/db/esximg/vibs/a-nmlx5.xml", package("nmlx5_core", "4.16.8.8-1vmw", "2019-01-01T00:00:00+00:00"));
    h.write("var/db/esximg/vibs/b-nmlx5.xml", package("net-nmlx5_core", "4.17.13.1-2vmw", "2021-06-30T08:00:00+00:00"));
    ztkNic_t *m = refresh();
    ASSERT_EQ(m->NumPhysNics, 8);
    EXPECT_STREQ(row("vmnic6").pchDriverDate, "2021-06-30T08:00:00+00:00");
    EXPECT_STREQ(row("vmnic4").pchDriverDate, "2020-02-11T09:41:27.518443+00:00");
}

// Feeds conditions to the roll-up one at a time, starting from 2. A 4 stays whatever follows, and
// a 3 is not lowered by a later 1. Values outside the known range, such as 0 and 5, change
// nothing.
TEST(NicRollup, ConditionsInOrder)
{
    struct Adapter {
        int cond, at_boot;
    };
    // Order matters for condition 1: seen up and then down since boot ends at 2, because the
    // second adapter sets the result back, while the reverse order ends at 1.
    const struct {
        std::vector<Adapter> adapters;
        int result;
    } cases[] = {
        {{{2, 1}, {1, 1}, {2, 1}}, 1},
        {{{2, 1}, {1, 2}, {2, 1}}, 2},
        {{{4, 1}, {2, 1}, {1, 1}}, 4},
        {{{1, 1}, {2, 1}, {4, 1}}, 4},
        {{{4, 1}, {3, 1}}, 4},
        {{{3, 1}, {1, 1}}, 3},
        {{{1, 1}, {1, 2}}, 2},
        {{{1, 2}, {1, 1}}, 1},
        {{{0, 1}, {5, 1}}, 2},
    };
    for (const auto &c : cases) {
        int target = 2;
        for (const Adapter &a : c.adapters)
            if (a.cond != 2)
                nic_rollup_condition(&target, a.cond, a.at_boot);
        EXPECT_EQ(target, c.result);
    }
}

// ---- adapter list ---------------------------------------------------------------

TEST(NicList, EntriesAndRefusedNames)
{
    Host h;
    h.start();
    h.write("tmp/vesk-nic-list.txt",
            "Name    PCI Device    Driver  Admin Status  Link Status  Speed  Duplex  MAC Address        MTU  Description\n"
            "------  ------------  ------  ------------  -----------  -----  ------  -----------------  ---  -----------\n"
            "vmnic4  0000:13:00.0  i40en   Up            Up           10000  Full    3c:fd:fe:b1:22:40  9000 X710\n"
            "../../etc/passwd  0000:13:00.1  i40en  Up  Up  10000  Full  3c:fd:fe:b1:22:41  9000 X\n"
            "vmnic/1  0000:13:00.1  i40en  Up  Up  10000  Full  3c:fd:fe:b1:22:41  9000 X\n"
            "vmnic3  0000:05:00.1  ntg3    Up            Down         0      Half    98:f2:b3:2a:6c:13  1500 BCM5719\n");
    nicDev *devs = nullptr;
    // Both names that contain a slash are left out, so four listed rows give two entries. The
    // entries keep the order of the list: vmnic4 comes before vmnic3.
    ASSERT_EQ(getNicDevices(&devs), 2);
    EXPECT_STREQ(devs[0].devName, "vmnic4");
    EXPECT_EQ(devs[0].native, 0); // its node exists
    EXPECT_STREQ(devs[1].devName, "vmnic3");
    // The number is taken from the digits of the name, not from the position in the list, which is
    // 1 here.
    EXPECT_EQ(devs[1].devNum, 3);
    EXPECT_STREQ(devs[1].busdevfuncStr, "0000:05:00.1");
    EXPECT_STREQ(devs[1].drivername, "ntg3");
    // The address is split into domain, bus, device and function: 0000:05:00.1 gives 0, 5, 0, 1.
    EXPECT_EQ(devs[1].busdevfunc[0], 0u);
    EXPECT_EQ(devs[1].busdevfunc[1], 5u);
    EXPECT_EQ(devs[1].busdevfunc[2], 0u);
    EXPECT_EQ(devs[1].busdevfunc[3], 1u);
    EXPECT_EQ(devs[1].native, 1);
    // The caller owns the array and has to free it.
    free(devs);
    unlink((h / "tmp/vesk-nic-list.txt").c_str());
    EXPECT_EQ(getNicDevices(&devs), 0);
    // devs still held the freed array before the call, so this shows that a missing list resets
    // the pointer as well as returning 0.
    EXPECT_EQ(devs, nullptr);
}

// The MTU column is the one under the header's "MTU": a 7.x host lists the
// generation-4 layout whatever its generation code says.
TEST(NicList, MtuColumn)
{
    Host h;
    h.start();
    // Separate admin and link columns make the MTU the ninth field here; with the single link
    // column of the older layout it is the eighth.
    const char *gen4 =
        "Name    PCI Device    Driver  Admin Status  Link Status  Speed  Duplex  MAC Address        MTU   Description\n"
        "------  ------------  ------  ------------  -----------  -----  ------  -----------------  ----  -----------\n"
        "vmnic0  0000:02:00.0  ntg3    Up            Up            1000  Full    98:f2:b3:2a:6c:10  1500  BCM5719\n"
        "vmnic1  0000:02:00.1  ntg3    Up            Up            1000  Full    98:f2:b3:2a:6c:11  9000  BCM5719\n";
    const char *older =
        "Name    PCI Device    Driver  Link  Speed  Duplex  MAC Address        MTU   Description\n"
        "------  ------------  ------  ----  -----  ------  -----------------  ----  -----------\n"
        "vmnic0  0000:02:00.0  ntg3    Up     1000  Full    98:f2:b3:2a:6c:10  1500  BCM5719\n"
        "vmnic1  0000:02:00.1  ntg3    Up     1000  Full    98:f2:b3:2a:6c:11  9000  BCM5719\n";
    // Without a header the generation code has to decide. For generation 1 the eighth field of
    // vmnic1 is 9000. For generation 4 the ninth is BCM5719, which is no number, so the result is
    // 0.
    const char *headerless =
        "vmnic0  0000:02:00.0  ntg3    Up     1000  Full    98:f2:b3:2a:6c:10  1500  BCM5719\n"
        "vmnic1  0000:02:00.1  ntg3    Up     1000  Full    98:f2:b3:2a:6c:11  9000  BCM5719\n";
    // The last two cases ask for names that are not listed. "vmnic" checks that the start of a
    // longer name is not taken for a match.
    const struct {
        const char *list;
        int generation;
        const char *name;
        int mtu;
    } cases[] = {
        {gen4, 4, "vmnic1", 9000},  {gen4, 0, "vmnic1", 9000},      {gen4, 3, "vmnic0", 1500},
        {older, 4, "vmnic1", 9000}, {older, 1, "vmnic0", 1500},     {headerless, 1, "vmnic1", 9000},
        {headerless, 4, "vmnic1", 0}, {gen4, 4, "vmnic2", 0},       {gen4, 4, "vmnic", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " generation " + std::to_string(c.generation));
        h.write("tmp/vesk-nic-list.txt", c.list);
        isVMwareESXi_5 = c.generation;
        EXPECT_EQ(get_mtu(c.name), c.mtu);
    }
    unlink((h / "tmp/vesk-nic-list.txt").c_str());
    EXPECT_EQ(get_mtu("vmnic0"), 0);
}

// Two adapters on one function of a dual-port nmlx4 card share the PCI
// address; the second is port 2.
TEST(NicList, MellanoxFunctionWithTwoAdapters)
{
    Host h;
    h.start();
    h.write("tmp/vesk-nic-list.txt",
            "Name    PCI Device    Driver    Admin Status  Link Status  Speed  Duplex  MAC Address        MTU   Description\n"
            "------  ------------  --------  ------------  -----------  -----  ------  -----------------  ----  -----------\n"
            "vmnic6  0000:14:00.0  nmlx4_en  Up            Up           25000  Full    0c:42:a1:5e:7a:b0  1500  CX4\n"
            "vmnic8  0000:14:00.0  nmlx4_en  Up            Up           25000  Full    0c:42:a1:5e:7a:b2  1500  CX4\n");
    nlohmann::json doc = h.nics();
    // The driver is changed before the entry is copied, so vmnic8 gets it too; after that the MAC
    // address is the one difference between the two.
    doc["adapters"]["vmnic6"]["driver"] = "nmlx4_en";
    doc["adapters"]["vmnic8"] = doc["adapters"]["vmnic6"];
    doc["adapters"]["vmnic8"]["mac"] = "0c:42:a1:5e:7a:b2";
    h.set_nics(doc);
    refresh();
    ASSERT_EQ(NicMibVars.NumPhysNics, 2);
    EXPECT_EQ(row("vmnic6").AdapterPort, 1);
    EXPECT_EQ(row("vmnic8").AdapterPort, 2);
}

// ---- port map ---------------------------------------------------------------------

TEST(PortMap, FunctionsOfTheFixtureHost)
{
    Host h;
    h.start();
    ASSERT_EQ(port_map_init(), 0);
    ASSERT_EQ(ethDeviceCount, 8);
    // Bus 2 is built in and has slot 0; the two cards are in slots 1 and 2. Ports are the function
    // number plus 1.
    const struct {
        int bus, dev, func, port, slot, irq;
        uint16_t ven, devid, subven, sub;
    } cases[] = {
        {0x02, 0, 0, 1, 0, 16, 0x14e4, 0x1657, 0x1590, 0x0101}, {0x02, 0, 1, 2, 0, 17, 0x14e4, 0x1657, 0x1590, 0x0101},
        {0x02, 0, 2, 3, 0, 18, 0x14e4, 0x1657, 0x1590, 0x0101}, {0x02, 0, 3, 4, 0, 19, 0x14e4, 0x1657, 0x1590, 0x0101},
        {0x13, 0, 0, 1, 1, 26, 0x8086, 0x1572, 0x1590, 0x0131}, {0x13, 0, 1, 2, 1, 27, 0x8086, 0x1572, 0x1590, 0x0131},
        {0x14, 0, 0, 1, 2, 28, 0x15b3, 0x1015, 0x15b3, 0x0003}, {0x14, 0, 1, 2, 2, 29, 0x15b3, 0x1015, 0x15b3, 0x0003},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.bus) + "." + std::to_string(c.func));
        int32_t port = 0;
        EXPECT_EQ(get_slot_bay_info(c.bus, c.dev, c.func, &port), 0);
        EXPECT_EQ(port, c.port);
        // Device and function travel in one number, the device shifted up by three bits: device 0,
        // function 1 is 0x01.
        EXPECT_EQ(get_slot_number(c.bus, c.dev << 3 | c.func), c.slot);
        EXPECT_EQ(get_IRQ(c.bus, c.dev, c.func), c.irq);
        char text[32];
        snprintf(text, sizeof text, "0000:%02x:%02x.%x", c.bus, c.dev, c.func);
        uint16_t v = 0, d = 0, sv = 0, sd = 0;
        EXPECT_EQ(get_pci_info(text, &v, &d, &sv, &sd), 0);
        EXPECT_EQ(v, c.ven);
        EXPECT_EQ(d, c.devid);
        EXPECT_EQ(sv, c.subven);
        EXPECT_EQ(sd, c.sub);
    }
    EXPECT_EQ(get_slot_number(0x13, 0x01), 1);
    // Bus 0x13 has no function 5. The port argument is then left as it was, so a caller must
    // preset it to a value it can recognise.
    int32_t port = 77;
    get_slot_bay_info(0x13, 0, 5, &port);
    EXPECT_EQ(port, 77);
    uint16_t v;
    // In turn: an empty text, one without a function, one without a domain, and a well-formed
    // address that is not in the map. v takes all four ids because nothing reads them here.
    for (const char *bad : {"", "0000:13:00", "13:00.0", "0000:99:00.0"})
        EXPECT_EQ(get_pci_info(bad, &v, &v, &v, &v), 1) << bad;
    char board[128];
    ASSERT_EQ(get_pci_boardname(0x14, 0, 1, board), 0);
    EXPECT_STREQ(board, "Stand-up ConnectX-4 Lx EN, 25GbE dual-port SFP28, PCIe3.0 x8, MCX4121A-ACAT");
    EXPECT_EQ(get_pci_boardname(0x14, 0, 1, nullptr), 1);
    EXPECT_EQ(get_pci_boardname(0x15, 0, 0, board), 1);
    EXPECT_EQ(isAdapterPartitioned(0x02, 0), 0);
    PETHDEVICE tbl = nullptr;
    EXPECT_EQ(get_eth_device_table(&tbl), 8);
    // The caller gets the module's own table and not a copy, so it must not free it, and the
    // pointer is of no use after port_map_deinit.
    EXPECT_EQ(tbl, pEthDeviceTbl);
    port_map_deinit();
    EXPECT_EQ(ethDeviceCount, 0);
    EXPECT_EQ(get_IRQ(0x13, 0, 0), 0);
}

// Later functions take function 0's ids; a device whose function 0 is not a
// network controller keeps each function's own; IRQ 255 reads 0.
TEST(PortMap, IdsFromFunctionZero)
{
    Host h;
    h.start();
    // Drops the PCI data loaded for the fixture, so that PCIinit below reads the edited listing.
    PCI_deInit();
    std::string listing = vtest::read_file(h / "sim/cmd/localcli/hardware_pci_list.out");
    // 0000:13:00.1: another subsystem id and IRQ 255; 0000:14:00.0: a serial controller.
    size_t at = listing.find("   Address: 0000:13:00.1");
    ASSERT_NE(at, std::string::npos);
    // Each search starts at the block of 0000:13:00.1; from the top of the listing it could hit an
    // earlier function with the same text.
    listing.replace(listing.find("SubDevice ID: 0x0131", at), 20, "SubDevice ID: 0x0132");
    listing.replace(listing.find("IRQ: 27", at), 7, "IRQ: 255");
    // Searched for afresh, as the longer IRQ text has shifted the rest of the listing by one
    // character.
    at = listing.find("   Address: 0000:14:00.0");
    listing.replace(listing.find("Device Class: 0x0200", at), 20, "Device Class: 0x0c07");
    vtest::write_file(h / "opt/vesk/pcilist.txt", listing);
    ASSERT_EQ(PCIinit(), 0);
    ASSERT_EQ(port_map_init(), 0);
    // Seven and not eight, because the function turned into a serial controller is not taken into
    // the map.
    ASSERT_EQ(ethDeviceCount, 7);
    uint16_t v, d, sv, sd;
    ASSERT_EQ(get_pci_info("0000:13:00.1", &v, &d, &sv, &sd), 0);
    // Function 1 lists 0x0132 but answers with the 0x0131 of function 0.
    EXPECT_EQ(sd, 0x0131);
    EXPECT_EQ(get_IRQ(0x13, 0, 1), 0);
    int32_t port = 0;
    get_slot_bay_info(0x14, 0, 1, &port);
    EXPECT_EQ(port, 1); // first function of its device in the map
    port_map_deinit();
}

TEST(PortMap, NoNetworkControllers)
{
    Host h;
    h.start();
    PCI_deInit();
    // With the PCI data dropped, the map finds no network controller and reports -1. The lookups
    // below must still work on the empty map.
    EXPECT_EQ(port_map_init(), -1);
    EXPECT_EQ(ethDeviceCount, 0);
    uint16_t v;
    EXPECT_EQ(get_pci_info("0000:13:00.0", &v, &v, &v, &v), 1);
    // An unknown slot reads -1, since 0 is a real answer for built-in ports; an unknown IRQ reads
    // 0.
    EXPECT_EQ(get_slot_number(0x13, 0), -1);
    EXPECT_EQ(get_IRQ(0x13, 0, 0), 0);
    char board[128];
    EXPECT_EQ(get_pci_boardname(0x13, 0, 0, board), 1);
    int32_t port = -1;
    // The call returns 0 even when nothing was found, so the untouched port value is what tells a
    // caller that there is no answer.
    EXPECT_EQ(get_slot_bay_info(0x13, 0, 0, &port), 0);
    EXPECT_EQ(port, -1);
}

} // namespace
