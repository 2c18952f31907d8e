// The connectivity classes and views of the array-controller provider inside
// sfcb on the fixture C-conn-paths, through CIM-XML with wbemcli: the same
// keys and values as through cimbroker (tests/e2e/corvel), derived from the
// fixture by hand.
#include "corvel_sfcb.h"

#include <gtest/gtest.h>
#include <set>

namespace {

class SfcbCorvelConn : public CorvelSfcbTest {
protected:
    std::string fixture() const override { return "C-conn-paths"; }
};

// Builds the four-key path of an object that belongs to an array system. The name of the own key
// varies by class, DeviceID for ports and extents but Name for endpoints. The system comes before
// the id in the arguments, though the path holds them the other way round.
std::string sas(const std::string &cls, const char *key, const std::string &system, const std::string &id)
{
    return cls + ".CreationClassName=\"" + cls + "\"," + key + "=\"" + id +
           "\",SystemCreationClassName=\"VRQ_CVArraySystem\",SystemName=\"" + system + "\"";
}

TEST_F(SfcbCorvelConn, PortsEndpointsDriverAndTheirAssociations)
{
    // keys() compares bare key values without the class in front. A port's DeviceID is the name of
    // its array system, a colon and the port name, as in PCONN1:1I.
    EXPECT_EQ(keys("ein", "VRQ_CVISASPort", "DeviceID"), (std::set<std::string>{"PCONN1:1I", "PCONN1:2I"}));
    // The number after the last colon separates the endpoints of one drive: XYZ300GB-K9AB has both
    // 0 and 1. The id 3E:1:4:0 has further colons before it, so a split at the first colon would
    // go wrong.
    EXPECT_EQ(keys("ein", "VRQ_CVTSASSCSIProtocolEndpoint", "Name"),
              (std::set<std::string>{"XYZ300GB-K9AB:0", "XYZ300GB-K9AB:1", "3E:1:4:0", "MB1-B1:0"}));
    // The second endpoint of the drive with two paths. Its ElementName carries just the 1 from the
    // end of the key.
    const std::string target = sas("VRQ_CVTSASSCSIProtocolEndpoint", "Name", "PCONN1", "XYZ300GB-K9AB:1");
    expectProperties(target, {{"ElementName", "string", "Protocol Endpoint for 1"},
                              {"Role", "uint16", 3},
                              {"Path", "uint16", 3},
                              {"OperationalStatus", "uint16[]", {2}}});
    // The ElementName takes only the port part of the key, so PCONN1:2I becomes Port:2I.
    expectProperties(sas("VRQ_CVISASPort", "DeviceID", "PCONN1", "PCONN1:2I"),
                     {{"ElementName", "string", "Port:2I"}, {"PortType", "uint16", 94}, {"UsageRestriction", "uint16", 4}});
    // The initiator-target-unit path of that target: its initiator on port 2I
    // and the drive's extent; from the extent back to both of its targets.
    const char kPath[] = "VRQ_CVSCSIInitiatorTargetLogicalUnitPath";
    // The same association leads from the target to objects of different classes, so -arc chooses
    // which of them comes back: the initiator here, the extent in the next query.
    EXPECT_EQ(keys("ain", target, "Name", {"-ac", kPath, "-arc", "VRQ_CVISASSCSIProtocolEndpoint"}),
              std::set<std::string>{"PCONN1:2I"});
    EXPECT_EQ(keys("ain", target, "DeviceID", {"-ac", kPath, "-arc", "VRQ_CVStorageExtent"}),
              std::set<std::string>{"XYZ300GB-K9AB"});
    // The extent and the disk drive further down share the DeviceID XYZ300GB-K9AB, so the class in
    // the path decides which one the query starts from.
    const std::string extent = sas("VRQ_CVStorageExtent", "DeviceID", "PCONN1", "XYZ300GB-K9AB");
    EXPECT_EQ(keys("ain", extent, "Name", {"-ac", kPath, "-arc", "VRQ_CVTSASSCSIProtocolEndpoint"}),
              (std::set<std::string>{"XYZ300GB-K9AB:0", "XYZ300GB-K9AB:1"}));
    // Endpoint to drive and back: the drive has two paths.
    EXPECT_EQ(keys("ain", target, "DeviceID", {"-ac", "VRQ_CVDiskDriveTSASSCSIProtocolEndpoint"}),
              std::set<std::string>{"XYZ300GB-K9AB"});
    const std::string drive = "VRQ_CVDiskDrive.CreationClassName=\"VRQ_CVDiskDrive\",DeviceID=\"XYZ300GB-K9AB\","
                              "SystemCreationClassName=\"VRQ_CVArraySystem\",SystemName=\"PCONN1\"";
    // Going back, -arr states that the endpoints are the AvailableSAP end. Both must come back,
    // where the query from one endpoint gave a single drive.
    EXPECT_EQ(keys("ain", drive, "Name", {"-ac", "VRQ_CVDiskDriveTSASSCSIProtocolEndpoint", "-arr", "AvailableSAP"}),
              (std::set<std::string>{"XYZ300GB-K9AB:0", "XYZ300GB-K9AB:1"}));
    // Controller 2 reports no port names: no initiators on its array system.
    const std::string as2 = "VRQ_CVArraySystem.CreationClassName=\"VRQ_CVArraySystem\",Name=\"PCONN2\"";
    EXPECT_EQ(keys("ain", as2, "DeviceID", {"-ac", "VRQ_CVArraySystemISASPort"}), std::set<std::string>{});
    // The same array system still reaches its target port, so the empty set above means that it
    // has no initiator ports and not that the system is unknown.
    EXPECT_EQ(keys("ain", as2, "DeviceID", {"-ac", "VRQ_CVArraySystemTSASPort"}),
              std::set<std::string>{"MB1-B1:0"});
    // The version v3.4.10-120 is split into 3, 4 and 10. Neither the leading v nor the -120 shows
    // in these three numbers, but VersionString keeps the whole text.
    const std::string driver = "VRQ_CVSoftwareIdentityDriver.InstanceID=\"ORVQ:VRQ_CVSoftwareIdentityDriver:1\"";
    expectProperties(driver, {{"Name", "string", "corvel_drv"},
                              {"VersionString", "string", "v3.4.10-120"},
                              {"MajorVersion", "uint16", 3},
                              {"MinorVersion", "uint16", 4},
                              {"RevisionNumber", "uint16", 10},
                              {"Caption", "string", "Corvel Controller Driver OrvaCorvel P440"}});
    // Only PCONN1 is expected, although the fixture also has the array system PCONN2.
    EXPECT_EQ(keys("ain", driver, "Name", {"-ac", "VRQ_CVElementSoftwareIdentityDriver"}),
              std::set<std::string>{"PCONN1"});
}

// The views live in another namespace than the classes above, so each call names root/cimv2. In
// the keys() calls the empty braces stand for the options, which come before the namespace.
TEST_F(SfcbCorvelConn, ViewsInRootCimv2)
{
    EXPECT_EQ(keys("ein", "ORVC_CVController", "Name", {}, "root/cimv2"),
              (std::set<std::string>{"vmwControllerORVCV1", "vmwControllerORVCV2"}));
    // One battery for two controllers: only ORVCV2 has one, and its name is part of the key.
    EXPECT_EQ(keys("ein", "ORVC_CVBattery", "DeviceID", {}, "root/cimv2"),
              std::set<std::string>{"Battery on ORVCV2"});
    // The hyphen at the end of the M2 key belongs to it and must survive.
    EXPECT_EQ(keys("ein", "ORVC_CVStorageExtent", "DeviceID", {}, "root/cimv2"),
              (std::set<std::string>{"ORVC_CVStorageExtent-XYZ300GB-K9AB", "ORVC_CVStorageExtent-M2-",
                                     "ORVC_CVStorageExtent-MB1-B1"}));
    // Views hang on the host and not on an array system, so the system keys are fixed to
    // VRQ_ComputerSystem and testhost. This is why sas() cannot build these paths.
    auto device = [](const std::string &cls, const std::string &id) {
        return cls + ".CreationClassName=\"" + cls + "\",DeviceID=\"" + id +
               "\",SystemCreationClassName=\"VRQ_ComputerSystem\",SystemName=\"testhost\"";
    };
    expectProperties(device("ORVC_CVBattery", "Battery on ORVCV2"),
                     {{"HealthState", "uint16", 10}, {"BatteryStatus", "uint16", 11}}, "root/cimv2");
    // The size in the name agrees with NumberOfBlocks: 1953525168 blocks of 512 bytes are
    // 1000204886016 bytes, which divided by 2^30 gives 931.5, shown as 931GB. The name also
    // carries the controller, the RAID level, the disks and the state, so a change in one of them
    // changes this text.
    expectProperties(device("ORVC_CVStorageVolume", "ORVC_CVStorageVolume-600508B1001C"),
                     {{"ElementName", "string", "Logical Volume 1 on ORVCV1 : RAID 1 : 931GB : Disk 1,2 : OK"},
                      {"NumberOfBlocks", "uint64", 1953525168},
                      {"HealthState", "uint16", 5}},
                     "root/cimv2");
    // A firmware view has InstanceID as its one key, without system keys. The blanks and the colon
    // inside it have to reach the provider unchanged.
    expectProperties("ORVC_CVControllerFirmware.InstanceID=\"ORVQ:Corvel Controller ORVCV1\"",
                     {{"Caption", "string", "Corvel Controller ORVCV1 Firmware"}, {"VersionString", "string", "6.60"}},
                     "root/cimv2");
}

} // namespace
