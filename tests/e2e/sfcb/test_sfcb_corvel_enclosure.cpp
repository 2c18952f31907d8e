// The enclosure side of the array-controller provider inside sfcb on the
// fixture C1, through CIM-XML with wbemcli: keys, values and associations
// derived from the fixture by hand, as in cimbroker
// (tests/e2e/corvel/test_corvel_enclosure.cpp).
#include "corvel_sfcb.h"

#include <gtest/gtest.h>
#include <set>

namespace {

// The object paths serve twice, as the instance whose properties are read and as the starting
// point of the association queries, so a wrong key breaks both kinds of check.
const char kProcessor[] =
    "VRQ_CVStorageEnclosureProcessor.CreationClassName=\"VRQ_CVStorageEnclosureProcessor\",Name=\"1-1\"";
const char kEnclosure[] = "VRQ_CVStorageEnclosure.CreationClassName=\"VRQ_CVStorageEnclosure\",Tag=\"1-1\"";
// The same 1-1 identifies the processor, the enclosure, the cage and its location; here the class
// name is put in front of it.
const char kCage[] = "VRQ_CVDriveCage.CreationClassName=\"VRQ_CVDriveCage\",Tag=\"VRQ_CVDriveCage-1-1\"";
const char kCageLocation[] = "VRQ_CVDriveCageLocation.Name=\"VRQ_CVDriveCageLocation\",PhysicalPosition=\"1-1\"";
const char kEnclosureFirmware[] = "VRQ_CVEnclosureFirmware.InstanceID=\"ORVQ:VRQ_CVEnclosureFirmware-1-1\"";
// Keyed by the serial number of a drive, not by the enclosure's 1-1: this firmware belongs to
// drive ZA10002, as the Dependent query near the end confirms.
const char kBootFirmware[] =
    "VRQ_CVVoskCarrierBootldrFirmware.InstanceID=\"ORVQ:VRQ_CVVoskCarrierBootldrFirmware-ZA10002\"";
// The tag joins class name, drive model and serial number, so the same drive is ZA10003 in the
// location class and MB2000GCWDA-ZA10003 here.
const char kPackage3[] =
    "VRQ_CVDiskPhysicalPackage.CreationClassName=\"VRQ_CVDiskPhysicalPackage\",Tag=\"VRQ_CVDiskPhysicalPackage-"
    "MB2000GCWDA-ZA10003\"";

using SfcbCorvelEnclosure = CorvelSfcbTest;

TEST_F(SfcbCorvelEnclosure, KeysPropertiesAndAssociationsOfC1)
{
    using Set = std::multiset<std::string>;
    // Each answer is compared as class name, colon and the value of the requested key. The sets
    // are multisets, so an instance answered twice fails where a plain set would hide it.
    EXPECT_EQ(answered("ein", "VRQ_CVStorageEnclosureProcessor", "Name"), Set{"VRQ_CVStorageEnclosureProcessor:1-1"});
    EXPECT_EQ(answered("ein", "VRQ_CVStorageEnclosure", "Tag"), Set{"VRQ_CVStorageEnclosure:1-1"});
    EXPECT_EQ(answered("ein", "VRQ_CVDriveCageLocation", "PhysicalPosition"), Set{"VRQ_CVDriveCageLocation:1-1"});
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments; a set with a single element needs none.
    EXPECT_EQ(
        answered("ein", "VRQ_CVDiskDriveLocation", "PhysicalPosition"),
        (Set{"VRQ_CVDiskDriveLocation:ZA10001", "VRQ_CVDiskDriveLocation:ZA10002", "VRQ_CVDiskDriveLocation:ZA10003",
             "VRQ_CVDiskDriveLocation:ZA10004", "VRQ_CVDiskDriveLocation:ZA10005"}));
    // Five drives have a location but only ZA10002 has this firmware, so an instance made for any
    // other drive fails here.
    EXPECT_EQ(answered("ein", "VRQ_CVVoskCarrierAppFirmware", "InstanceID"),
              Set{"VRQ_CVVoskCarrierAppFirmware:ORVQ:VRQ_CVVoskCarrierAppFirmware-ZA10002"});

    // Each row gives property name, CIM type and value, with braces for arrays. Dedicated and
    // OtherDedicatedDescriptions have one entry each, the text going with the number.
    expectProperties(kProcessor, {{"OperationalStatus", "uint16[]", {2, 32769, 32774, 32777}},
                                  {"HealthState", "uint16", 5},
                                  {"OtherIdentifyingInfo", "string[]", {"1I:1"}},
                                  {"Dedicated", "uint16[]", {2}},
                                  {"OtherDedicatedDescriptions", "string[]", {"SDE"}}});
    expectProperties(kEnclosure, {{"SerialNumber", "string", "ENC0001"},
                                  {"Model", "string", "D3700 SAS"},
                                  {"Location", "uint16", 1},
                                  {"RemovalConditions", "uint16", 2}});
    // DriveBays is 25 although the cage holds five packages: it counts the bays, not the drives in
    // them.
    expectProperties(kCage, {{"ElementName", "string", "Port: 1I"},
                             {"BackplaneSpeed", "uint16", 5},
                             {"DriveBays", "uint32", 25},
                             {"DuplexLocation", "uint16", 0}});
    expectProperties(kCageLocation, {{"ElementLocationTag", "string", "Non Duplex"},
                                     {"ElementLocationTagDesc", "uint16", 22},
                                     {"LocationInformation", "string[]", {"1I"}},
                                     {"LocationInfoDesc", "uint16[]", {13}}});
    // The version text is split at the dot and each part read as a whole number: 1.50 gives major
    // 1 and minor 50, not 5.
    expectProperties(kEnclosureFirmware, {{"VersionString", "string", "1.50"},
                                          {"MajorVersion", "uint16", 1},
                                          {"MinorVersion", "uint16", 50},
                                          {"ElementName", "string", "D3700 SAS"}});
    // Boot-loader revision -1: the low 16 bits, the text never negative.
    expectProperties(
        kBootFirmware,
        {{"MajorVersion", "uint16", 65535}, {"VersionString", "string", "0"}, {"MinorVersion", "uint16", nullptr}});
    // A nullptr expects the property to have no value at all, which differs from an empty string
    // or a zero.
    expectProperties(kPackage3, {{"HotSwappable", "boolean", false},
                                 {"RemovalConditions", "uint16", 3},
                                 {"Manufacturer", "string", nullptr},
                                 {"SerialNumber", "string", "ZA10003"}});

    // Both ways: the cage holds the five packages; a package is in the cage.
    EXPECT_EQ(answered("ain", kCage, "Tag", {"-ac", "VRQ_CVDriveCageDiskPhysicalPackage"}),
              (Set{"VRQ_CVDiskPhysicalPackage:VRQ_CVDiskPhysicalPackage-MB2000GCWDA-ZA10001",
                   "VRQ_CVDiskPhysicalPackage:VRQ_CVDiskPhysicalPackage-MO0400JDVEU-ZA10002",
                   "VRQ_CVDiskPhysicalPackage:VRQ_CVDiskPhysicalPackage-MB2000GCWDA-ZA10003",
                   "VRQ_CVDiskPhysicalPackage:VRQ_CVDiskPhysicalPackage-MB2000GCWDA-ZA10004",
                   "VRQ_CVDiskPhysicalPackage:VRQ_CVDiskPhysicalPackage-MB2000GCWDA-ZA10005"}));
    // The -ac option names the association class and -arr the role of the returned end. The cage
    // is the GroupComponent, so this query walks from part to whole.
    EXPECT_EQ(
        answered("ain", kPackage3, "Tag", {"-ac", "VRQ_CVDriveCageDiskPhysicalPackage", "-arr", "GroupComponent"}),
        Set{"VRQ_CVDriveCage:VRQ_CVDriveCage-1-1"});
    // With -arc the filter is the class of the result, whichever association leads to it.
    EXPECT_EQ(answered("ain", kPackage3, "PhysicalPosition", {"-arc", "VRQ_CVDiskDriveLocation"}),
              Set{"VRQ_CVDiskDriveLocation:ZA10003"});
    // The processor between its enclosure, the array system and its firmware.
    EXPECT_EQ(answered("ain", kProcessor, "Tag", {"-ac", "VRQ_CVStorageEnclosureStorageEnclosureProcessor"}),
              Set{"VRQ_CVStorageEnclosure:1-1"});
    EXPECT_EQ(answered("ain", kProcessor, "Name", {"-ac", "VRQ_CVArraySystemStorageEnclosureProcessor"}),
              Set{"VRQ_CVArraySystem:PXYZ0A1234"});
    // The firmware is the Antecedent of this link, so asking for the Dependent end gives the
    // processor that runs it.
    EXPECT_EQ(answered("ain", kEnclosureFirmware, "Name", {"-arr", "Dependent"}),
              Set{"VRQ_CVStorageEnclosureProcessor:1-1"});
    // The boot firmware has links to two kinds of object. The result role separates them: System
    // gives the array system, and Dependent, in the next check, gives the drive.
    EXPECT_EQ(answered("ain", kBootFirmware, "Name", {"-arr", "System"}), Set{"VRQ_CVArraySystem:PXYZ0A1234"});
    EXPECT_EQ(answered("ain", kBootFirmware, "DeviceID", {"-arr", "Dependent"}),
              Set{"VRQ_CVDiskDrive:MO0400JDVEU-ZA10002"});
    // The enclosure's own links: location, processor, cage, the controller's package.
    EXPECT_EQ(answered("rin", kEnclosure, "Tag").size(), 4u);
}

} // namespace
