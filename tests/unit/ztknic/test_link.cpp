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
