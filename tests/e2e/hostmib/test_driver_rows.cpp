// ztkHoSwVer's driver rows through kelmsim, snmpd and snmpwalk on rack4 with
// its network adapters (the ixgben ones behind the device simulator), the
// two simulated SAS adapters and two Fibre Channel vendor libraries of one
// dual-port adapter each; the package database gains the driver packages
// that date them. Every row derived by hand from the fixtures.
#include "agent_identity.h"
#include "fca_expected.h"
#include "host_rows.h"
#include "sas_host.h"
#include "sim_server.h"

#include "vtest.h"

#include <gtest/gtest.h>

namespace {

using namespace host_rows;
using vesk_e2e::json;
using vesk_e2e::SimOptions;
using vesk_e2e::SimServer;
using vtest::SnmpAnswers;

void package(const std::string &root, const std::string &name, const std::string &version, const std::string &vendor,
             const std::string &date)
{
    vtest::write_file(root + "/var/db/esximg/vibs/" + name + "-1000000001.xml",
                      "<vib version=\"5.0\">\n  <type>bootbank</type>\n  <name>" + name + "</name>\n  <version>" +
                          version + "</version>\n  <vendor>" + vendor + "</vendor>\n  <description>" + name +
                          " driver package</description>\n  <software-tags>\n    <tag>driver</tag>\n"
                          "  </software-tags>\n  <installdate>" + date + "</installdate>\n</vib>\n");
}

// The fixture's adapter TEXT with DRIVER's version VERSION.
std::string with_driver_version(const char *text, const std::string &driver, const std::string &version)
{
    std::string t = text, word = "driver \"" + driver + "\"";
    t.replace(t.find(word), word.size(), word + " driver-version \"" + version + "\"");
    return t;
}

SimOptions options()
{
    SimOptions o;
    o.host = "rack4";
    o.tag = "swdrv";
    o.prepare = [](const std::string &root) {
        sas_host::prepare(root);
        fca_expected::configure_vendors(root, HBAVENDOR_A, HBAVENDOR_B,
                                        with_driver_version(fca_expected::vendor_a, "qlnativefc", "2.1.81.0"),
                                        with_driver_version(fca_expected::vendor_b, "lpfc", "12.0.193.17"));
        // Other vendors' packages: not rows of their own.
        package(root, "net-ixgben", "1.7.10-1OEM.670.0.0.8169922", "INT", "2021-01-15T08:30:00+00:00");
        package(root, "mptsas", "4.28.00.03-1vmw.670.0.0.8169922", "VMW", "2019-07-08T01:02:03.000000+00:00");
        package(root, "scsi-mpt2sas", "20.100.00.00-1vmw.670.0.0.8169922", "VMW", "2018-12-31T23:59:58");
        package(root, "scsi-qlnativefc", "2.1.81.0-1OEM.670.0.0.8169922", "QLC", "2017-04-05T06:07:08");
    };
    return o;
}

const char vmkmod[] = "/usr/lib/vmware/vmkmod";

// The maker's packages, then one row per distinct driver: network (in model
// order), SAS (in list order), Fibre Channel (in adapter-table order).
std::vector<SwVer> expected_rows()
{
    std::vector<SwVer> rows = rack4_packages();
    const std::vector<SwVer> drivers = {
        // vmnic0-3; vmnic4-5 ixgben 1.7.10 (ethtool), dated by "net-ixgben".
        rack4_ntg3_driver(),
        {2, "ixgben", "NIC Driver for Orva Ethernet 10Gb 2-port IX599 Adapter", octets({0x07, 0xE5, 1, 15, 8, 30, 0}),
         vmkmod, "1.7.10"},
        // Driver info of the adapters' fixtures: version "%u.%02u.%02u.%02u";
        // the driver's own description. "mpt2..." is looked up as mpt2sas.
        {2, "mptsas", "Fusion MPT SAS Host driver", octets({0x07, 0xE3, 7, 8, 1, 2, 3}), vmkmod, "4.28.00.03"},
        {2, "mpt2sas", "LSI SAS 2 driver", octets({0x07, 0xE2, 12, 31, 23, 59, 58}), vmkmod, "20.100.00.00"},
        // Two records (ports) per adapter, one row per driver; subsystems not
        // in the model table: the generic model's name. lpfc's date is that
        // of rack4's own lpfc package.
        {2, "qlnativefc", "FC Driver for Generic FCHBA Model", octets({0x07, 0xE1, 4, 5, 6, 7, 8}), vmkmod,
         "2.1.81.0"},
        {2, "lpfc", "FC Driver for Generic FCHBA Model", feb11, vmkmod, "12.0.193.17"},
    };
    rows.insert(rows.end(), drivers.begin(), drivers.end());
    return rows;
}

TEST(DriverRows, NetworkSasAndFibreChannelDriversThroughSnmpd)
{
    SimServer s{options()};
    ASSERT_TRUE(s.start()) << s.error();
    std::vector<std::string> env = agent_e2e::gen4_identity();
    env.push_back(std::string("VESK_DEVSIM=") + DEVSIM_LIB);
    s.start_product({VESKHELPER, "-f"}, env);
    ASSERT_GE(s.wait_journal([](const json &j) { return j.value("dir", "") == "in" && j.value("pdu", 0) == 3; },
                             30000), 0)
        << "no AgentX Register\n" << vtest::read_file(s.product_log("veskhelper"));
    const SnmpAnswers want = swver_walk(expected_rows());
    SnmpAnswers got;
    // The host module registers last of the modules.
    vtest::wait_until([&] { return (got = vtest::snmp_query("snmpwalk", s.snmpd().peer(), {swver})) == want; },
                      30000, 300);
    EXPECT_EQ(want, got);
}

} // namespace
