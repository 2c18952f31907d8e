// The base-server provider's computer system, chassis, operating system and
// system firmware against what veskhelper serves over SNMP for the same
// host: on rack4, the entity table's one physical entry carries the SMBIOS
// system and BIOS records the provider reads too, and the host MIB's OS
// description comes from the same version listing as the provider's. Both sides run on one simulated server
// (snmpd as AgentX master with veskhelper, cimbroker with the provider).
#include "broker_lines.h"
#include "sim_server.h"
#include "snmp_answers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

namespace {

using namespace broker_lines;
using vesk_e2e::json;
using vesk_e2e::SimOptions;
using vesk_e2e::SimServer;
using vtest::SnmpAnswer;
using vtest::SnmpAnswers;

const std::string entphys = ".1.3.6.1.2.1.47.1.1.1.1";
const std::string osDescription = ".1.3.6.1.4.1.232.11.2.2.1.0";

// An entity-table DateAndTime (year in two octets, month, day, hour,
// minute, second, deci-second) as a CIM date-time in UTC.
std::string cimDateTime(const std::string &octets)
{
    if (octets.size() < 8)
        return "(" + std::to_string(octets.size()) + " octets)";
    auto at = [&](size_t i) { return static_cast<unsigned char>(octets[i]); };
    char text[48];
    snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d.%06d+000", at(0) * 256 + at(1), at(2), at(3), at(4), at(5),
             at(6), at(7) * 100000);
    return text;
}

TEST(BaseServerSnmp, SystemChassisAndFirmwareMatchTheEntityTable)
{
    SimServer s([] {
        SimOptions o;
        o.host = "rack4";
        o.tag = "bssnmp";
        return o;
    }());
    ASSERT_TRUE(s.start()) << s.error();
    // A 6.7 host: the entity tables are served.
    s.start_product({VESKHELPER, "-f"}, {"VESK_UNAME_SYSNAME=VMkernel", "VESK_UNAME_RELEASE=6.7.0",
                                         "VESK_UNAME_VERSION=#1 SMP Release build-17700523"});
    ASSERT_GE(s.wait_journal([](const json &j) { return j.value("dir", "") == "in" && j.value("pdu", 0) == 3; },
                             20000),
              0)
        << vtest::read_file(s.product_log("veskhelper"));
    ASSERT_TRUE(s.wait_agent_initialized()) << vtest::read_file(s.product_log("veskhelper"));

    // The SMBIOS records of rack4 (sim/smbios.desc): manufacturer "Orva",
    // product "Prelvo RS360p Gen4", serial "RS4G40817Q", UUID 34373334-...,
    // BIOS version "P71" of 05/24/2019.
    const std::string mfgDate("\x07\xE3\x05\x18\0\0\0\0", 8); // 2019-05-24 00:00:00.0
    const SnmpAnswers want = {
        {entphys + ".2.1", "STRING", "Orva Prelvo RS360p Gen4"},
        {entphys + ".9.1", "STRING", "P71"},
        {entphys + ".11.1", "STRING", "RS4G40817Q"},
        {entphys + ".12.1", "STRING", "Orva"},
        {entphys + ".13.1", "STRING", "Prelvo RS360p Gen4"},
        {entphys + ".17.1", "STRING", mfgDate},
        {entphys + ".18.1", "STRING", "urn:uuid:34373334-3830-5a43-3334-353130333759"},
        // sim/cmd/localcli/system_version_get.out: product, version, build,
        // update and patch.
        {osDescription, "STRING", "VMware ESXi 6.7.0 Build-17700523 Update 3 Patch 135"},
    };
    std::vector<std::string> oids;
    for (const auto &w : want)
        oids.push_back(w.oid);
    // The first Register is the network module's; the entity tables register
    // after the storage modules, whose start-up does real work on rack4.
    SnmpAnswers snmp;
    vtest::wait_until([&] { return (snmp = vtest::snmp_query("snmpget", s.snmpd().peer(), oids)) == want; }, 30000, 100);
    ASSERT_EQ(snmp, want);

    vtest::write_file(s.path("/sim/script.txt"),
                      "load VRQBaseServer \"" BS_PROVIDER "\" VRQ_*\n"
                      "enum VRQ_ComputerSystem\nenum VRQ_ComputerSystemChassis\nenum VRQ_OperatingSystem\n"
                      "get VRQ_SystemFirmware.InstanceID=\"ORVQ:VRQ_SystemFirmware:1\"\n");
    BrokerRun r = runBroker(BS_CIMBROKER, s.path("/sim/script.txt"), s.path("/sim/indications.jsonl"),
                            s.env({"VRQ_LOGFILE=" + s.path("/sim/vrq.log"),
                                   std::string("VRQ_INDICATIONDB=") + BS_SHIPPED_DB,
                                   "VRQ_DATASTOREDIR=" + s.path("/sim/store"),
                                   "VRQ_TRAPJOURNAL=" + s.path("/sim/traps.jsonl"), "VRQ_HOSTNAME=rack4"}),
                            60000);
    ASSERT_EQ(r.rc, 0) << r.err;
    auto cs = r.items("enum", 0), chassis = r.items("enum", 1), os = r.items("enum", 2), firmware = r.items("get", 0);
    ASSERT_EQ(cs.size(), 1u);
    ASSERT_EQ(os.size(), 1u);
    ASSERT_EQ(chassis.size(), 1u);
    ASSERT_EQ(firmware.size(), 1u);
    auto text = [](const ojson &instance, const char *name, const char *type) {
        const ojson &p = instance["properties"];
        if (!p.contains(name) || p[name]["type"] != type)
            return std::string("(no ") + type + " " + name + ")";
        return p[name]["value"].get<std::string>();
    };

    // Each shared value: the entity column, and the CIM property as the
    // column renders it. The entity table's description is manufacturer,
    // blank, product; its URI is "urn:uuid:" and the UUID; its date is a
    // DateAndTime where the provider sends a CIM date-time.
    const std::string uuidUrn = "urn:uuid:";
    const struct {
        std::string column;
        std::string what;
        std::function<std::string()> cim;
        std::function<std::string(const std::string &)> rendered;
    } cases[] = {
        {".12.1", "chassis Manufacturer", [&] { return text(chassis[0], "Manufacturer", "string"); }, nullptr},
        {".13.1", "system Model", [&] { return text(cs[0], "Model", "string"); }, nullptr},
        {".13.1", "chassis Model", [&] { return text(chassis[0], "Model", "string"); }, nullptr},
        {".11.1", "system SerialNumber", [&] { return text(cs[0], "SerialNumber", "string"); }, nullptr},
        {".11.1", "chassis SerialNumber", [&] { return text(chassis[0], "SerialNumber", "string"); }, nullptr},
        {".2.1", "chassis Manufacturer and Model",
         [&] { return text(chassis[0], "Manufacturer", "string") + " " + text(chassis[0], "Model", "string"); },
         nullptr},
        {".18.1", "system IdentifyingNumber", [&] { return text(cs[0], "IdentifyingNumber", "string"); },
         [&](const std::string &v) { return v.compare(0, uuidUrn.size(), uuidUrn) == 0 ? v.substr(uuidUrn.size()) : v; }},
        {".9.1", "firmware VersionString", [&] { return text(firmware[0], "VersionString", "string"); }, nullptr},
        {"", "OS Description", [&] { return text(os[0], "Description", "string"); }, nullptr},
        {".17.1", "firmware ReleaseDate", [&] { return text(firmware[0], "ReleaseDate", "datetime"); }, cimDateTime},
    };
    for (const auto &c : cases) {
        const SnmpAnswer *a = nullptr;
        for (const auto &x : snmp)
            if (x.oid == (c.column.empty() ? osDescription : entphys + c.column))
                a = &x;
        ASSERT_NE(a, nullptr) << c.column;
        EXPECT_EQ(c.rendered ? c.rendered(a->value) : a->value, c.cim()) << c.what << " against " << a->oid;
    }
    // The chassis type is the SMBIOS enclosure record's (sim/smbios.desc:
    // type byte 0x17, rack mount chassis).
    const ojson &cp = chassis[0]["properties"];
    EXPECT_EQ(cp["ChassisPackageType"], ojson({{"type", "uint16"}, {"value", 23}}));
    EXPECT_EQ(cp["ChassisTypeDescription"], ojson({{"type", "string"}, {"value", "Rack Mount Chassis"}}));
    EXPECT_EQ(cp["RackMountable"], ojson({{"type", "uint16"}, {"value", 1}}));
    // The rule of the date, by hand: 05/24/2019 at midnight UTC.
    EXPECT_EQ(cimDateTime(mfgDate), "20190524000000.000000+000");
}

} // namespace
