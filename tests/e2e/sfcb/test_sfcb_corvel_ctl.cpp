// The controller-level classes of the array-controller provider inside sfcb
// on the fixture C1, through CIM-XML with wbemcli: keys and properties
// derived from the fixture by hand (as in tests/e2e/corvel/test_corvel_ctl),
// and each association followed from both ends.
#include "corvel_sfcb.h"

#include <gtest/gtest.h>
#include <set>

namespace {

using SfcbCorvelCtl = CorvelSfcbTest;

// A class of C1: the path the test asks for, its keys, and some of its
// properties (a null value: absent).
struct ClassRow {
    std::string path;
    std::vector<std::pair<std::string, std::string>> keys;
    std::vector<std::tuple<std::string, std::string, json>> properties;
};

const std::string kSys = "\",SystemCreationClassName=\"VRQ_CVArraySystem\",SystemName=\"PXYZ0A1234\"";

// C1: serial PXYZ0A1234 in slot 3 (location bytes 05 00 03 00 ..), status 1,
// type 2, controller status 2, "Orva" "Corvel P440", firmware "6.60".
std::vector<ClassRow> c1Classes()
{
    auto device = [](const char *cls, const char *idKey) {
        return std::string(cls) + ".CreationClassName=\"" + cls + "\"," + idKey + "=\"PXYZ0A1234" + kSys;
    };
    const std::pair<std::string, std::string> tag = {"Tag", "PXYZ0A1234"};
    return {
        {"VRQ_CVPhysicalPackage.CreationClassName=\"VRQ_CVPhysicalPackage\",Tag=\"PXYZ0A1234\"",
         {tag},
         {{"ElementName", "string", "Corvel in Slot 3"},
          {"SerialNumber", "string", "PXYZ0A1234"},
          {"Model", "string", "Corvel P440"},
          {"RemovalConditions", "uint16", 2}}},
        {"VRQ_CVArrayControllerPhysicalPackage.CreationClassName=\"VRQ_CVArrayControllerPhysicalPackage\","
         "Tag=\"PXYZ0A1234\"",
         {tag},
         {{"Name", "string", "PXYZ0A1234"}, {"Manufacturer", "string", "Orva"}, {"PartNumber", "string", "N/A"}}},
        {"VRQ_CVProduct.IdentifyingNumber=\"VRQ_CVProduct-1\",Name=\"Corvel P440\",Vendor=\"Orvex\",Version=\"6.60\"",
         {{"IdentifyingNumber", "VRQ_CVProduct-1"}, {"Version", "6.60"}},
         {{"ElementName", "string", "Corvel in Slot 3"}, {"Vendor", "string", "Orvex"}}},
        {"VRQ_CVArraySystemLocation.Name=\"PCISLOT-PL0500030000000000-1\",PhysicalPosition=\"3\"",
         {{"Name", "PCISLOT-PL0500030000000000-1"}, {"PhysicalPosition", "3"}},
         {{"ElementLocationTag", "string", "Slot 3"},
          {"ElementLocationTagDesc", "uint16", 23},
          {"LocationInfoDesc", "uint16[]", {3, 2, 4, 3}},
          {"LocationInformation", "string[]", {"0", "0", "0", "3"}}}},
        {"VRQ_CVArrayControllerLocation.Name=\"PCISLOT-PL0500030000000000-1\",PhysicalPosition=\"PL0500030000000000\"",
         {{"PhysicalPosition", "PL0500030000000000"}},
         {{"Caption", "string", "Corvel in Slot 3"},
          {"LocationInfoDesc", "uint16[]", {1, 2, 4, 3}},
          {"LocationInformation", "string[]", {"0", "0", "0", "3"}}}},
        {"VRQ_CVFirmware.InstanceID=\"ORVQ:VRQ_CVFirmware-1\"",
         {{"InstanceID", "ORVQ:VRQ_CVFirmware-1"}},
         {{"VersionString", "string", "6.60"},
          {"MajorVersion", "uint16", 6},
          {"MinorVersion", "uint16", 60},
          {"IdentityInfoValue", "string[]", {"ORVQ:Corvel P440", "Storage Controller"}},
          {"IsEntity", "boolean", true}}},
        {device("VRQ_CVPortController", "DeviceID"),
         {{"DeviceID", "PXYZ0A1234"}, {"SystemName", "PXYZ0A1234"}},
         {{"OperationalStatus", "uint16[]", {2}},
          {"StatusDescriptions", "string[]", {"Port controller is operating properly"}},
          {"ControllerType", "uint16", 1},
          {"OtherControllerType", "string", "SAS/SATA"}}},
        {device("VRQ_CVDAPort", "DeviceID"),
         {{"DeviceID", "PXYZ0A1234"}},
         {{"PortType", "uint16", 82}, {"HealthState", "uint16", 5}, {"UsageRestriction", "uint16", 2}}},
        {device("VRQ_CVSCSIProtocolEndpoint", "Name"),
         {{"Name", "PXYZ0A1234"}},
         {{"OtherConnectionType", "string", "PCI"}, {"Role", "uint16", 3}, {"RequestedState", "uint16", 12}}},
        {device("VRQ_CVSCSIProtocolController", "DeviceID"),
         {{"DeviceID", "PXYZ0A1234"}},
         {{"MaxUnitsControlled", "uint32", 32u},
          {"ElementName", "string", "Corvel in Slot 3"},
          {"StatusDescriptions", "string[]", {"Array protocol controller is operating properly"}}}},
    };
}

TEST_F(SfcbCorvelCtl, KeysAndPropertiesOfC1)
{
    for (const auto &c : c1Classes()) {
        std::string cls = c.path.substr(0, c.path.find('.'));
        WbemRun names = cli("ein", cls);
        ASSERT_EQ(names.rc, 0) << cls << ": " << names.err << broker.log();
        auto paths = wbem::parsePaths(names.out);
        ASSERT_EQ(paths.size(), 1u) << cls << names.out;
        for (const auto &k : c.keys)
            EXPECT_EQ(paths[0].key(k.first), k.second) << cls << " " << k.first;
        WbemRun got = cli("gi", c.path);
        ASSERT_EQ(got.rc, 0) << c.path << ": " << got.err << broker.log();
        auto insts = wbem::parseInstances(got.out);
        ASSERT_EQ(insts.size(), 1u) << c.path;
        for (const auto &p : c.properties) {
            auto it = insts[0].properties.find(std::get<0>(p));
            json value = it == insts[0].properties.end() ? json()
                                                         : wbem::typedValue(std::get<1>(p), it->second)["value"];
            EXPECT_EQ(value, std::get<2>(p)) << cls << " " << std::get<0>(p);
        }
    }
    WbemRun missing = cli("gi", "VRQ_CVFirmware.InstanceID=\"ORVQ:VRQ_CVFirmware-2\"");
    EXPECT_NE(missing.rc, 0);
    EXPECT_EQ(missing.failure().code, 6) << missing.err;
}

TEST_F(SfcbCorvelCtl, EachAssociationFromBothEnds)
{
    const std::string as = "VRQ_CVArraySystem.CreationClassName=\"VRQ_CVArraySystem\",Name=\"PXYZ0A1234\"";
    const std::string ac = "VRQ_CVArrayController.CreationClassName=\"VRQ_CVArrayController\",Name=\"PXYZ0A1234\"";
    const std::string host = "VRQ_ComputerSystem.CreationClassName=\"VRQ_ComputerSystem\",Name=\"testhost\"";
    std::vector<ClassRow> c = c1Classes();
    const std::string &package = c[0].path, &card = c[1].path, &product = c[2].path, &asLocation = c[3].path,
                      &acLocation = c[4].path, &firmware = c[5].path, &portController = c[6].path,
                      &daPort = c[7].path, &endpoint = c[8].path, &protocolController = c[9].path;
    struct Link {
        const char *cls;
        std::string a, roleA, b, roleB;
    };
    const std::vector<Link> links = {
        {"VRQ_CVPhysicalPackageArraySystem", package, "Antecedent", as, "Dependent"},
        {"VRQ_CVFirmwareArraySystem", firmware, "Antecedent", as, "Dependent"},
        {"VRQ_CVArraySystemFirmware", as, "System", firmware, "InstalledSoftware"},
        {"VRQ_CVArraySystemPortController", as, "SameElement", portController, "SystemElement"},
        {"VRQ_CVPhysicalPackagePortController", package, "Antecedent", portController, "Dependent"},
        {"VRQ_CVComputerSystemPortController", host, "GroupComponent", portController, "PartComponent"},
        {"VRQ_CVProductPhysicalPackage", product, "GroupComponent", package, "PartComponent"},
        {"VRQ_CVPhysicalPackageArraySystemLocation", package, "Element", asLocation, "PhysicalLocation"},
        {"VRQ_CVArrayControllerPhysicalPackageArrayController", card, "Antecedent", ac, "Dependent"},
        {"VRQ_CVPhysicalPackageArrayControllerPhysicalPackage", package, "GroupComponent", card, "PartComponent"},
        {"VRQ_CVArrayControllerPhysicalPackageArrayControllerLocation", card, "Element", acLocation,
         "PhysicalLocation"},
        {"VRQ_CVArraySystemDAPort", as, "GroupComponent", daPort, "PartComponent"},
        {"VRQ_CVArraySystemSCSIProtocolEndpoint", as, "Antecedent", endpoint, "Dependent"},
        {"VRQ_CVDAPortSCSIProtocolEndpoint", daPort, "Antecedent", endpoint, "Dependent"},
        {"VRQ_CVArraySystemSCSIProtocolController", as, "GroupComponent", protocolController, "PartComponent"},
        {"VRQ_CVSCSIProtocolEndpointSCSIProtocolController", endpoint, "AvailableSAP", protocolController,
         "ManagedElement"},
    };
    auto className = [](const std::string &path) { return path.substr(0, path.find('.')); };
    for (const auto &l : links) {
        for (int side = 0; side < 2; side++) {
            const std::string &from = side ? l.b : l.a, &to = side ? l.a : l.b;
            const std::string &role = side ? l.roleB : l.roleA, &other = side ? l.roleA : l.roleB;
            std::string what = std::string(l.cls) + (side ? " from B" : " from A");
            WbemRun r = cli("ain", from, {"-ac", l.cls, "-arr", other});
            ASSERT_EQ(r.rc, 0) << what << ": " << r.err << broker.log();
            auto got = wbem::parsePaths(r.out);
            ASSERT_EQ(got.size(), 1u) << what << r.out;
            EXPECT_EQ(got[0].className, className(to)) << what;
            WbemRun wrong = cli("ain", from, {"-ac", l.cls, "-ar", other});
            EXPECT_TRUE(wbem::parsePaths(wrong.out).empty()) << what << wrong.out;
            WbemRun refs = cli("rin", from, {"-arc", l.cls, "-ar", role});
            EXPECT_EQ(wbem::parsePaths(refs.out).size(), 1u) << what << refs.out;
        }
    }
}

} // namespace
