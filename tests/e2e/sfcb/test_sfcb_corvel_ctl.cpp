// The controller-level classes of the array-controller provider inside sfcb
// on the fixture C1, through CIM-XML with wbemcli: the keys and properties of
// the fixture's data file (the one tests/e2e/corvel/test_corvel_ctl holds
// cimbroker to), and each association followed from both ends.
#include "cim_expected.h"
#include "corvel_sfcb.h"

#include <gtest/gtest.h>
#include <set>

namespace {

using SfcbCorvelCtl = CorvelSfcbTest;
using vtest::cim::Expected;

// Both tests take their expectations from here, so a change in the C1 data file reaches the
// property checks and the association paths alike.
std::vector<Expected> c1Expected()
{
    return vtest::cim::readFixtureExpected(CORVEL_FIXTURES, "C1");
}

// Every instance of C1's data file: the one path of its class with its keys,
// and the instance with exactly its properties.
TEST_F(SfcbCorvelCtl, KeysAndPropertiesOfC1)
{
    const std::vector<Expected> all = c1Expected();
    // With an empty list the loop below would run no checks and the test would pass.
    ASSERT_FALSE(all.empty());
    for (const auto &e : all) {
        WbemRun names = cli("ein", e.className);
        ASSERT_EQ(names.rc, 0) << e.className << ": " << names.err << broker.log();
        auto paths = wbem::parsePaths(names.out);
        // The number of paths must equal the number of entries for the class, so an extra instance
        // fails too. This also makes sure that paths[0] exists. Only that first path is held
        // against the entry, which relies on a data file with one instance per class: with two,
        // both entries would be compared with the same path.
        ASSERT_EQ(paths.size(), vtest::cim::ofClass(all, e.className).size()) << e.className << names.out;
        vtest::cim::expectWbemPath(paths[0], e, e.className);
        // The path for the get is built from the data file and not taken from the enumeration, so
        // the provider must accept the keys as the file states them.
        WbemRun got = cli("gi", e.path());
        ASSERT_EQ(got.rc, 0) << e.path() << ": " << got.err << broker.log();
        auto insts = wbem::parseInstances(got.out);
        ASSERT_EQ(insts.size(), 1u) << e.path();
        vtest::cim::expectWbemInstance(insts[0], e, e.className);
    }
    // An id of the right form that the fixture does not have must be answered with CIM status 6,
    // not found, and not with an empty instance.
    WbemRun missing = cli("gi", "VRQ_CVFirmware.InstanceID=\"ORVQ:VRQ_CVFirmware-2\"");
    EXPECT_NE(missing.rc, 0);
    EXPECT_EQ(missing.failure().code, 6) << missing.err;
}

// Each link is followed from its A end and its B end with three queries: one that must find the
// other end, one with the wrong role that must find nothing, and one for the association itself.
TEST_F(SfcbCorvelCtl, EachAssociationFromBothEnds)
{
    const std::string as = "VRQ_CVArraySystem.CreationClassName=\"VRQ_CVArraySystem\",Name=\"PXYZ0A1234\"";
    const std::string ac = "VRQ_CVArrayController.CreationClassName=\"VRQ_CVArrayController\",Name=\"PXYZ0A1234\"";
    const std::string host = "VRQ_ComputerSystem.CreationClassName=\"VRQ_ComputerSystem\",Name=\"testhost\"";
    const std::vector<Expected> all = c1Expected();
    // Takes the path of a class's entry in the data file, so the keys of these objects are not
    // repeated here. The three paths above are written out, and the host among them has testhost
    // as its name.
    auto at = [&](const char *cls) { return vtest::cim::one(all, cls, 1).path(); };
    const std::string package = at("VRQ_CVPhysicalPackage"), card = at("VRQ_CVArrayControllerPhysicalPackage"),
                      product = at("VRQ_CVProduct"), asLocation = at("VRQ_CVArraySystemLocation"),
                      acLocation = at("VRQ_CVArrayControllerLocation"), firmware = at("VRQ_CVFirmware"),
                      portController = at("VRQ_CVPortController"), daPort = at("VRQ_CVDAPort"),
                      endpoint = at("VRQ_CVSCSIProtocolEndpoint"), protocolController = at("VRQ_CVSCSIProtocolController");
    // One association with its two ends, each with the role it plays. The two roles of a row must
    // differ, because the wrong-role query below depends on it.
    struct Link {
        const char *cls;
        std::string a, roleA, b, roleB;
    };
    // The firmware and the array system are joined by two classes with different role names:
    // Antecedent and Dependent in one, System and InstalledSoftware in the other. A query that
    // ignored the association class would mix them up.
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
    // Cuts the path at its first dot, so VRQ_CVProduct.InstanceID=... becomes VRQ_CVProduct. Dots
    // inside key values come later and do no harm.
    auto className = [](const std::string &path) { return path.substr(0, path.find('.')); };
    for (const auto &l : links) {
        // Side 0 walks from a to b and side 1 from b to a, with the roles swapped along. For
        // VRQ_CVArraySystemDAPort, side 0 starts at the system as GroupComponent and expects the
        // port as PartComponent, and side 1 does the reverse.
        for (int side = 0; side < 2; side++) {
            const std::string &from = side ? l.b : l.a, &to = side ? l.a : l.b;
            const std::string &role = side ? l.roleB : l.roleA, &other = side ? l.roleA : l.roleB;
            std::string what = std::string(l.cls) + (side ? " from B" : " from A");
            WbemRun r = cli("ain", from, {"-ac", l.cls, "-arr", other});
            ASSERT_EQ(r.rc, 0) << what << ": " << r.err << broker.log();
            auto got = wbem::parsePaths(r.out);
            // Stops the test unless there is exactly one result, since got[0] is read next.
            ASSERT_EQ(got.size(), 1u) << what << r.out;
            EXPECT_EQ(got[0].className, className(to)) << what;
            // Claims the far end's role for the starting object, which must match nothing. A
            // provider that ignored the role filter would still return the neighbour and fail
            // here.
            WbemRun wrong = cli("ain", from, {"-ac", l.cls, "-ar", other});
            EXPECT_TRUE(wbem::parsePaths(wrong.out).empty()) << what << wrong.out;
            // With its true role the starting object has one reference of this class, so the
            // association instance is found from this end as well as the neighbour.
            WbemRun refs = cli("rin", from, {"-arc", l.cls, "-ar", role});
            EXPECT_EQ(wbem::parsePaths(refs.out).size(), 1u) << what << refs.out;
        }
    }
}

} // namespace
