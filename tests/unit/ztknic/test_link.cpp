// The link monitor's scan and the bindings of its connectivity traps.
#include "nic_test_root.h"

#include "common_utilities.h"
#include "vesk_trap.h"
#include "ztkNicLink.h"
#include "ztknic.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

namespace {

using nictest::Host;

// "OID TYPE VALUE" of each binding; integers and addresses as numbers.
std::vector<std::string> bindings(netsnmp_variable_list *vars)
{
    std::vector<std::string> out;
    for (netsnmp_variable_list *v = vars; v; v = v->next_variable) {
        std::string o;
        for (size_t i = 0; i < v->name_length; i++)
            o += "." + std::to_string(v->name[i]);
        std::string val;
        if (v->type == ASN_INTEGER)
            val = "INTEGER " + std::to_string(*v->val.integer);
        else if (v->type == ASN_OCTET_STR)
            val = "STRING " + std::string(reinterpret_cast<const char *>(v->val.string), v->val_len);
        else if (v->type == ASN_IPADDRESS && v->val_len == 4)
            val = "IpAddress " + std::to_string(v->val.string[0]) + "." + std::to_string(v->val.string[1]) + "." +
                  std::to_string(v->val.string[2]) + "." + std::to_string(v->val.string[3]);
        else
            val = "type " + std::to_string(v->type);
        out.push_back(o + " " + val);
    }
    snmp_free_varbind(vars);
    return out;
}

void scan_now(void)
{
    timeToScan = 0;
    check_nic_link_status();
}

const ztkNicIfPhysical_t &row(int i)
{
    return NicMibVars.pIfPhys[i];
}

TEST(LinkMonitor, ChangesBetweenScans)
{
    Host h;
    h.start();
    InitLibZtkNic();
    scan_now(); // fills the model first; nothing changed yet
    ASSERT_EQ(nicMibVarsInitialized, 1);
    ASSERT_EQ(NicMibVars.NumPhysNics, 8);
    EXPECT_EQ(row(4).ulLastChanged, 0u);
    EXPECT_EQ(row(3).link_status_at_boot, 2);

    // Within 30 seconds the monitor does nothing.
    h.patch_adapter("vmnic4", {{"link", "Down"}});
    check_nic_link_status();
    EXPECT_EQ(row(4).AdapterIfStatus, link_up);

    // Loss: recorded, time stamped, the model refreshed; the flags are spent.
    scan_now();
    EXPECT_EQ(row(4).AdapterIfStatus, link_down);
    EXPECT_GT(row(4).ulLastChanged, 0u);
    EXPECT_EQ(iGetIfLastChange("vmnic4"), row(4).ulLastChanged);
    EXPECT_EQ(row(4).AdapterCondition, 4);
    EXPECT_EQ(row(4).connectivityLostDetected, 0);
    EXPECT_EQ(NicMibVars.MibCondition, 4);

    // Down at boot, now up: a restore, and the port counts as seen up.
    h.patch_adapter("vmnic3", {{"link", "Up"}});
    h.patch_adapter("vmnic4", {{"link", "Up"}});
    scan_now();
    EXPECT_EQ(row(3).link_status_at_boot, 1);
    EXPECT_EQ(row(3).AdapterIfStatus, link_up);
    EXPECT_EQ(row(3).AdapterCondition, 2);
    EXPECT_EQ(row(4).AdapterIfStatus, link_up);
    EXPECT_EQ(row(3).connectivityRestoredDetected, 0);

    // A native port whose library query fails counts as not up.
    h.patch_adapter("vmnic0", {{"errors", {{"properties", 4}}}});
    scan_now();
    EXPECT_EQ(row(0).AdapterIfStatus, link_down);
}

TEST(LinkMonitor, PortDownSinceBootStaysQuiet)
{
    Host h;
    h.start();
    scan_now();
    uint64_t before = row(3).ulLastChanged;
    scan_now();
    EXPECT_EQ(row(3).AdapterIfStatus, link_down);
    EXPECT_EQ(row(3).link_status_at_boot, 2);
    EXPECT_EQ(row(3).ulLastChanged, before);
}

TEST(LinkTrap, BindingsOfALostLink)
{
    Host h;
    h.start();
    scan_now();
    pstrNicMibVars = pGetNICTable();
    const std::vector<std::string> lost = {
        ".1.3.6.1.4.1.232.18.2.3.1.1.5.5 INTEGER 1",
        ".1.3.6.1.4.1.232.18.2.3.1.1.10.5 INTEGER 1",
        ".1.3.6.1.4.1.232.2.2.4.17.0 STRING $0B5C00A1",
        ".1.3.6.1.4.1.232.18.2.3.1.1.14.5 INTEGER 4",
        ".1.3.6.1.4.1.232.1.2.13.1.1.5.19.0 STRING Orva Ethernet 10Gb 2-port IX710 Adapter",
        ".1.3.6.1.4.1.232.18.2.3.1.1.32.5 STRING ORV-NA0131-01",
        ".1.3.6.1.2.1.4.20.1.1.172.16.8.21 IpAddress 172.16.8.21",
        ".1.3.6.1.4.1.232.18.2.2.1.1.20.5 STRING fe80::3efd:feff:feb1:2240",
    };
    EXPECT_EQ(bindings(ztknic_trap_bindings(ZTK_TRAP_NIC_CONNECTIVITY_LOST, 4)), lost);
    // An adapter no VMkernel interface uses.
    const std::vector<std::string> restored = {
        ".1.3.6.1.4.1.232.18.2.3.1.1.5.4 INTEGER 0",
        ".1.3.6.1.4.1.232.18.2.3.1.1.10.4 INTEGER 4",
        ".1.3.6.1.4.1.232.2.2.4.17.0 STRING $0B5C00A1",
        ".1.3.6.1.4.1.232.18.2.3.1.1.14.4 INTEGER 2",
        ".1.3.6.1.4.1.232.1.2.13.1.1.5.2.3 STRING Orva Ethernet 1Gb 4-port BT419 Adapter",
        ".1.3.6.1.4.1.232.18.2.3.1.1.32.4 STRING ORV-NA0101-01",
        ".1.3.6.1.2.1.4.20.1.1.0.0.0.0 IpAddress 0.0.0.0",
        ".1.3.6.1.4.1.232.18.2.2.1.1.20.4 STRING N/A",
    };
    EXPECT_EQ(bindings(ztknic_trap_bindings(ZTK_TRAP_NIC_CONNECTIVITY_RESTORED, 3)), restored);
    EXPECT_EQ(ztknic_trap_bindings(18013, 3), nullptr);
    EXPECT_EQ(ztknic_trap_bindings(ZTK_TRAP_NIC_CONNECTIVITY_LOST, 8), nullptr);
    EXPECT_EQ(send_ztknic_trap(ZTK_TRAP_NIC_CONNECTIVITY_LOST, -1), 1);
    EXPECT_EQ(send_ztknic_trap(18013, 0), 0);
}

// No server id record, no VMkernel interfaces at all.
TEST(LinkTrap, Defaults)
{
    Host h;
    h.start();
    std::string desc = vtest::read_file(h / "sim/smbios.desc");
    desc = std::regex_replace(desc, std::regex("structure 195[^]*?\nend\n"), "");
    ASSERT_EQ(desc.find("structure 195"), std::string::npos);
    h.smbios(desc);
    unlink((h / "tmp/vesk-ipv4.txt").c_str());
    scan_now();
    pstrNicMibVars = pGetNICTable();
    std::vector<std::string> b = bindings(ztknic_trap_bindings(ZTK_TRAP_NIC_CONNECTIVITY_LOST, 0));
    ASSERT_EQ(b.size(), 8u);
    EXPECT_EQ(b[2], ".1.3.6.1.4.1.232.2.2.4.17.0 STRING Not Available");
    EXPECT_EQ(b[6], ".1.3.6.1.2.1.4.20.1.1.0.0.0.0 IpAddress 0.0.0.0");
    EXPECT_EQ(b[7], ".1.3.6.1.4.1.232.18.2.2.1.1.20.1 STRING 0.0.0.0");
}

} // namespace

namespace {

void refresh_when_due(void)
{
    iTimeToRecache = 1;
    lock_mibvar_mutex();
    pstrGetNicMibVariables();
    unlock_mibvar_mutex();
}

// Condition, state and status of physical row I; condition and map status of
// logical row I; the two roll-ups.
struct Conditions {
    int adapter, state, status, map, map_status, mib, overall;
    bool operator==(const Conditions &o) const
    {
        return adapter == o.adapter && state == o.state && status == o.status && map == o.map &&
               map_status == o.map_status && mib == o.mib && overall == o.overall;
    }
};

std::ostream &operator<<(std::ostream &os, const Conditions &c)
{
    return os << "{" << c.adapter << " " << c.state << " " << c.status << " " << c.map << " " << c.map_status << " "
              << c.mib << " " << c.overall << "}";
}

Conditions conditions(int i)
{
    const ztkNicIfPhysical_t &p = NicMibVars.pIfPhys[i];
    const ztkNicIfLogical_t &l = NicMibVars.pIfLog[i];
    return {p.AdapterCondition, p.AdapterState,       p.AdapterStatus,         l.MapCondition,
            l.MapStatus,        NicMibVars.MibCondition, NicMibVars.MapOverallCondition};
}

} // namespace

// The driver node stops answering after the link was up: the loss is
// recorded, and the loads that now fail take the failure from it.
TEST(LinkMonitor, AdapterFailingAfterItWasUp)
{
    Host h;
    h.start();
    scan_now();
    ASSERT_EQ(row(4).AdapterCondition, 2);
    h.patch_adapter("vmnic4", {{"errors", {{"open", "ENXIO"}}}});
    scan_now();
    EXPECT_EQ(row(4).AdapterIfStatus, link_unknown); // the query could not be made
    EXPECT_GT(row(4).ulLastChanged, 0u);
    EXPECT_EQ(row(4).connectivityLostDetected, 0); // sent
    EXPECT_EQ(conditions(4), (Conditions{4, 4, 4, 4, 5, 4, 4}));
    EXPECT_EQ(NicMibVars.pIfLog[4].MapAdapterOKCount, 0);
    EXPECT_EQ(nic_if_oper_status(row(4).AdapterIfStatus), 4);
    // The ordinary refresh and the next scan keep it failed.
    refresh_when_due();
    scan_now();
    EXPECT_EQ(conditions(4), (Conditions{4, 4, 4, 4, 5, 4, 4}));
    // Answering again with its link up: restored, as on a fresh start.
    h.patch_adapter("vmnic4", {{"errors", {{"open", nullptr}}}});
    scan_now();
    EXPECT_EQ(row(4).AdapterIfStatus, link_up);
    EXPECT_EQ(conditions(4), (Conditions{2, 2, 2, 2, 2, 2, 2}));
}

// A row never loaded whose link answers up: recorded without a restore, then
// reported like any other from there on.
TEST(LinkMonitor, NeverLoadedAdapterWithItsLinkUp)
{
    Host h;
    h.start();
    h.patch_adapter("vmnic4", {{"errors", {{"gdrvinfo", "EIO"}}}});
    scan_now();
    ASSERT_EQ(row(4).AdapterIndex, 0);
    EXPECT_EQ(row(4).link_status_at_boot, 1);
    EXPECT_EQ(row(4).AdapterIfStatus, link_up);
    EXPECT_EQ(row(4).connectivityRestoredDetected, 0);
    EXPECT_EQ(row(4).ulLastChanged, 0u) << "no change was reported";
    // The next refresh answers from the recorded link.
    refresh_when_due();
    EXPECT_EQ(conditions(4), (Conditions{2, 2, 2, 2, 2, 2, 2}));
    // Its link goes down: a loss, and the row fails.
    h.patch_adapter("vmnic4", {{"link", "Down"}});
    scan_now();
    EXPECT_EQ(row(4).AdapterIfStatus, link_down);
    EXPECT_GT(row(4).ulLastChanged, 0u);
    EXPECT_EQ(conditions(4), (Conditions{4, 4, 4, 4, 5, 4, 4}));
    EXPECT_EQ(nic_if_oper_status(row(4).AdapterIfStatus), 2);
}

// A row never loaded whose link is down is recorded as never up: it leaves
// the roll-ups at ok and raises nothing when its link stays down.
TEST(LinkMonitor, NeverLoadedAdapterWithItsLinkDown)
{
    Host h;
    h.start();
    h.patch_adapter("vmnic4", {{"errors", {{"gdrvinfo", "EIO"}}}, {"link", "Down"}});
    scan_now();
    EXPECT_EQ(row(4).link_status_at_boot, 2);
    refresh_when_due();
    scan_now();
    EXPECT_EQ(row(4).ulLastChanged, 0u);
    EXPECT_EQ(conditions(4), (Conditions{1, 1, 1, 1, 1, 2, 2}));
    // Up later: one restore, and it counts as seen up.
    h.patch_adapter("vmnic4", {{"link", "Up"}});
    scan_now();
    EXPECT_GT(row(4).ulLastChanged, 0u);
    EXPECT_EQ(row(4).link_status_at_boot, 1);
    EXPECT_EQ(conditions(4), (Conditions{2, 2, 2, 2, 2, 2, 2}));
}

TEST(IfOperStatus, LinkStatesInMib2Range)
{
    const struct {
        int link, oper;
    } cases[] = {{link_unknown, 4}, {link_up, 1}, {link_down, 2}, {link_failed, 2}, {link_degraded, 4}, {-1, 4}, {9, 4}};
    for (const auto &c : cases)
        EXPECT_EQ(nic_if_oper_status(c.link), c.oper) << c.link;
}
