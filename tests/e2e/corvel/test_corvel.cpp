// The array-controller provider inside cimbroker, on the fixtures C1 (one
// controller), C2 (two controllers with the same box numbers) and C3 (read
// failures). The host computer system is served by the test provider B.
#include "corvel_broker.h"
#include "storage_paths.h"
#include "vtest.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <set>

using json = nlohmann::json;

namespace {

// Paths of C1, as the script writes them and as the provider answers them.
const char kAS[] = "VRQ_CVArraySystem.CreationClassName=\"VRQ_CVArraySystem\",Name=\"PXYZ0A1234\"";
const char kAC[] = "VRQ_CVArrayController.CreationClassName=\"VRQ_CVArrayController\",Name=\"PXYZ0A1234\"";
const char kCS[] = "VRQ_ComputerSystem.CreationClassName=\"VRQ_ComputerSystem\",Name=\"testhost\"";
const char kColl[] = "VRQ_CVStorageSpecificCollection.InstanceID=\"VRQ_CVStorageSpecificCollection-1\"";

std::string full(const std::string &path)
{
    return "//testhost/root/orvq:" + path;
}

std::string drivePath(const std::string &systemName, const std::string &deviceID)
{
    return "VRQ_CVDiskDrive.CreationClassName=\"VRQ_CVDiskDrive\",DeviceID=\"" + deviceID +
           "\",SystemCreationClassName=\"VRQ_CVArraySystem\",SystemName=\"" + systemName + "\"";
}

std::string firmwarePath(const std::string &strippedSerial)
{
    return "VRQ_CVDiskDriveFirmware.InstanceID=\"ORVQ:VRQ_CVDiskDriveFirmware-" + strippedSerial + "\"";
}

// The DeviceIDs of C1's drives: stripped model "-" stripped serial.
const std::vector<std::string> kC1Drives = {"MB2000GCWDA-ZA10001", "MO0400JDVEU-ZA10002", "MB2000GCWDA-ZA10003",
                                            "MB2000GCWDA-ZA10004", "MB2000GCWDA-ZA10005"};

struct BrokerRun {
    int status = -1;
    std::vector<json> lines;
    // Result lines of the Nth command OP (without its status line).
    std::vector<json> items(const std::string &op, int nth = 0) const
    {
        std::vector<json> out;
        int seen = 0;
        for (const auto &l : lines) {
            if (!l.contains("op") || l["op"] != op)
                continue;
            if (l.contains("rc")) {
                if (seen++ == nth)
                    return out;
                out.clear();
            } else if (seen == nth) {
                out.push_back(l);
            }
        }
        return out;
    }
    json statusOf(const std::string &op, int nth = 0) const
    {
        int seen = 0;
        for (const auto &l : lines)
            if (l.contains("op") && l["op"] == op && l.contains("rc") && seen++ == nth)
                return l;
        return json();
    }
    // The path texts of the Nth command OP's results.
    std::set<std::string> paths(const std::string &op, int nth = 0) const
    {
        std::set<std::string> s;
        for (const auto &i : items(op, nth))
            s.insert(i.contains("path") ? i["path"]["text"].get<std::string>()
                                        : i["instance"]["path"]["text"].get<std::string>());
        return s;
    }
};

struct Corvel : CorvelBrokerTest {
    json fixture(const std::string &name) const { return fixtureOf<json>(name); }
    std::vector<json> identifyJournal() const
    {
        return broker_lines::jsonLines<json>(root / "sim/corvel/identify.jsonl");
    }
    std::vector<json> indications() const { return broker_lines::jsonLines<json>(root / "indications.jsonl"); }

    BrokerRun run(const std::string &script, const std::vector<std::function<void()>> &phases = {})
    {
        BrokerRun r;
        r.status = runScript(script, phases);
        r.lines = broker_lines::jsonLines<json>(answersPath());
        return r;
    }
};

// PROPS of an instance as {name: [type, value]}.
json props(const json &instance)
{
    json out = json::object();
    for (auto &p : instance["properties"].items())
        out[p.key()] = json::array({p.value()["type"], p.value()["value"]});
    return out;
}

// Expected instances of C1, derived from the fixture by hand.
json c1ArrayController()
{
    return json::parse(R"({
      "CreationClassName": ["string", "VRQ_CVArrayController"],
      "ElementName": ["string", "Corvel in Slot 3"],
      "Name": ["string", "PXYZ0A1234"],
      "NameFormat": ["string", "Other"],
      "OtherIdentifyingInfo": ["string[]", ["Corvel in Slot 3"]],
      "IdentifyingDescriptions": ["string[]", ["Other Vendor Specific Name"]],
      "HealthState": ["uint16", 5],
      "OperationalStatus": ["uint16[]", [2]],
      "StatusDescriptions": ["string[]", ["Array controller is operating properly"]],
      "EnabledDefault": ["uint16", 2], "EnabledState": ["uint16", 5], "RequestedState": ["uint16", 12],
      "Dedicated": ["uint16[]", [0]],
      "ZPXSupported": ["uint16", 1], "RebuildPriority": ["uint16", 3], "BatteryStatus": ["uint16", 1],
      "CacheBoardPresent": ["uint16", 1], "CacheHasBattery": ["uint16", 1],
      "CacheParityReadErrors": ["uint32", 0], "CacheParityWriteErrors": ["uint32", 2],
      "CacheSerialNumber": ["string", "CSN778"], "ExtendedCacheSizeTotal": ["uint64", 8589934592],
      "CacheReadPercent": ["uint16", 10], "CacheWritePercent": ["uint16", 90],
      "CacheSizeTotal": ["uint32", 2147483648],
      "ControllerTemperature": ["sint32", 41], "CacheModuleTemperature": ["sint32", 38],
      "SuperCapTemperature": ["sint32", -3], "ExpandPriority": ["uint16", 2],
      "NumberOfPorts": ["uint16", 2], "NumberOfInternalPorts": ["uint16", 2], "NumberOfExternalPorts": ["uint16", 0],
      "AcceleratorBackupPowerSource": ["uint16", 2], "CacheStatus": ["uint16", 1], "CacheState": ["uint16", 1],
      "ControllerStatus": ["uint16", 2], "CacheOperationalStatus": ["uint16", 2],
      "EncryptionStatus": ["uint16[]", [3]], "EncryptSelfTestStatus": ["uint16", 2],
      "EncryptCSPNvramStatus": ["uint16", 1], "EncryptCntlrPwdSetStatus": ["uint16", 3],
      "EncryptCryptoOfficerPwdSetStatus": ["uint16", 3], "EncryptedCntlrPwdAvailStatus": ["uint16", 3],
      "EncryptFWLockStatus": ["uint16", 3], "UnencryptedLogicalDrvCreationPolicy": ["uint16", 2],
      "EncryptedLogicalDrvCreationPolicy": ["uint16", 3],
      "IsHBAModeSupported": ["boolean", true], "IsHBAModeEnabled": ["boolean", false],
      "IsSanitizeEraseSupported": ["boolean", true]
    })");
}

json arraySystem(const std::string &name, const std::string &elementName, int status, int health,
                 const std::string &description)
{
    return {{"CreationClassName", {"string", "VRQ_CVArraySystem"}},
            {"ElementName", {"string", elementName}},
            {"Name", {"string", name}},
            {"NameFormat", {"string", "Other"}},
            {"OtherIdentifyingInfo", {"string[]", {name}}},
            {"IdentifyingDescriptions", {"string[]", {"Other Vendor Specific Name"}}},
            {"HealthState", {"uint16", health}},
            {"OperationalStatus", {"uint16[]", {status}}},
            {"StatusDescriptions", {"string[]", {description}}},
            {"EnabledDefault", {"uint16", 2}},
            {"EnabledState", {"uint16", 5}},
            {"RequestedState", {"uint16", 12}},
            {"Dedicated", {"uint16[]", {3, 15}}}};
}

// A drive of C1: the columns that differ between the five drives.
struct DriveRow {
    std::string deviceID, name, elementName;
    json status; // [OperationalStatus, HealthState, StatusDescriptions]
    json extra;  // the drive's own erase, power-on and speed properties
    int configuration;
    bool mnp;
};

json driveInstance(const DriveRow &d)
{
    json p = {{"SystemCreationClassName", {"string", "VRQ_CVArraySystem"}},
              {"CreationClassName", {"string", "VRQ_CVDiskDrive"}},
              {"SystemName", {"string", "PXYZ0A1234"}},
              {"DeviceID", {"string", d.deviceID}},
              {"Name", {"string", d.name}},
              {"ElementName", {"string", d.elementName}},
              {"OperationalStatus", {"uint16[]", d.status[0]}},
              {"HealthState", {"uint16", d.status[1]}},
              {"StatusDescriptions", {"string[]", d.status[2]}},
              {"EnabledDefault", {"uint16", 2}},
              {"EnabledState", {"uint16", 5}},
              {"RequestedState", {"uint16", 12}},
              {"DriveConfiguration", {"uint16", d.configuration}},
              {"DriveHasMNPData", {"boolean", d.mnp}}};
    for (auto &e : d.extra.items())
        p[e.key()] = e.value();
    return p;
}

json hddSpeeds(long long hours, long long speed)
{
    return {{"TotalPowerOnHours", {"uint64", hours}}, {"DriveInterface", {"uint16", 2}},
            {"DrivePlacement", {"uint16", 1}},        {"DriveRotationalSpeed", {"uint32", 7200}},
            {"NegotiatedDataWidth", {"uint32", 1}},   {"NegotiatedSpeed", {"uint64", speed}},
            {"EncryptionStatus", {"uint16", 0}},      {"IsSanitizeEraseSupported", {"boolean", false}}};
}

const json kOK = {{2}, 5, {"Physical Disk is operating properly"}};

std::vector<DriveRow> c1Drives()
{
    json d1 = hddSpeeds(1234, 12000);
    d1["EncryptionStatus"] = {"uint16", 1};
    d1["IsSanitizeEraseSupported"] = {"boolean", true};
    d1["IsCryptoScrambleEraseSupported"] = {"boolean", false};
    d1["IsBlockEraseSupported"] = {"boolean", true};
    d1["IsOverWriteEraseSupported"] = {"boolean", true};
    json d2 = {{"SSDTotalPowerOnHours", {"uint64", 500}},
               {"SSDPercentageEnduranceUsed", {"uint64", 3}}, // LifeRemaining -1: left out
               {"SSDWearStatus", {"uint16", 1}},
               {"DriveInterface", {"uint16", 2}},
               {"DrivePlacement", {"uint16", 1}},
               {"DriveRotationalSpeed", {"uint32", 0}},
               {"NegotiatedDataWidth", {"uint32", 1}},
               {"NegotiatedSpeed", {"uint64", 12000}},
               {"EncryptionStatus", {"uint16", 0}},
               {"IsSanitizeEraseSupported", {"boolean", false}}};
    return {
        {kC1Drives[0], " ZA1 0001 ", "Port 1I Box 1 Bay 1", kOK, d1, 2, true},
        {kC1Drives[1],
         "ZA10002",
         "Port 1I Box 1 Bay 2",
         {{2, 32773}, 5, {"Physical Disk is operating properly", "Physical Disk data is being rebuilt."}},
         d2,
         2,
         false},
        {kC1Drives[2], "ZA10003", "Port 1I Box 1 Bay 3", kOK, hddSpeeds(77, 6000), 2, false},
        {kC1Drives[3],
         "ZA10004",
         "Port 2I Box 1 Bay 4",
         {{6}, 25, {"Physical Disk has failed."}},
         hddSpeeds(9000, 12000),
         2,
         false},
        {kC1Drives[4], "ZA10005", "Port 2I Box 1 Bay 5", kOK, hddSpeeds(12, 12000), 3, false},
    };
}

// The firmware of a C1 drive: the columns that differ.
struct FirmwareRow {
    std::string serial; // stripped, as in InstanceID
    std::string model;
    json extra; // Manufacturer and the version properties
};

json firmwareInstance(const FirmwareRow &f)
{
    json p = {{"InstanceID", {"string", "ORVQ:VRQ_CVDiskDriveFirmware-" + f.serial}},
              {"Caption", {"string", "Disk Drive Firmware"}},
              {"ElementName", {"string", "Disk Drive Firmware"}},
              {"Name", {"string", "Disk Drive Firmware"}},
              {"Description", {"string", "Disk Drive Firmware"}},
              {"IsEntity", {"boolean", true}},
              {"Classifications", {"uint16[]", {10}}},
              {"ClassificationDescriptions", {"string[]", {"Disk Drive Firmware"}}},
              {"OperationalStatus", {"uint16[]", {2}}},
              {"StatusDescriptions", {"string[]", {"Disk Drive Firmware Status: OK"}}},
              {"HealthState", {"uint16", 5}},
              {"TargetTypes", {"string[]", {f.model}}},
              {"IdentityInfoType", {"string[]", {"CIM:SoftwareFamily", "ORVQ:SoftwareCategory"}}},
              {"IdentityInfoValue", {"string[]", {"ORVQ:" + f.model, "Storage Device"}}}};
    for (auto &e : f.extra.items())
        p[e.key()] = e.value();
    return p;
}

// C1's drives in fixture order: "HPD4" and "7" (one part only) are no
// version numbers, "4.02" and "12.345 build 9" are; ZA10003 has no revision
// and, like ZA10004, no manufacturer.
std::vector<FirmwareRow> c1Firmware()
{
    const json orvq = {"string", "ORVQ"};
    return {
        {"ZA10001", "MB2000 GCWDA", {{"Manufacturer", orvq}, {"VersionString", {"string", "HPD4"}}}},
        {"ZA10002",
         "MO0400JDVEU",
         {{"Manufacturer", orvq},
          {"VersionString", {"string", "4.02"}},
          {"MajorVersion", {"uint16", 4}},
          {"MinorVersion", {"uint16", 2}}}},
        {"ZA10003", "MB2000GCWDA", json::object()},
        {"ZA10004", "MB2000GCWDA", {{"VersionString", {"string", "7"}}}},
        {"ZA10005",
         "MB2000GCWDA",
         {{"Manufacturer", orvq},
          {"VersionString", {"string", "12.345 build 9"}},
          {"MajorVersion", {"uint16", 12}},
          {"MinorVersion", {"uint16", 345}}}},
    };
}

// The association's references as {role: path text}.
json refs(const json &instance)
{
    json out = json::object();
    for (auto &p : instance["properties"].items())
        if (p.value()["type"] == "reference")
            out[p.key()] = p.value()["value"];
    return out;
}

TEST_F(Corvel, C1EnumeratesEveryClassWithKeysAndProperties)
{
    setFixture(fixture("C1"));
    const std::vector<std::string> classes = {"VRQ_CVArraySystem",
                                              "VRQ_CVArrayController",
                                              "VRQ_CVDiskDrive",
                                              "VRQ_CVStorageSpecificCollection",
                                              "VRQ_CVComputerSystemArraySystem",
                                              "VRQ_CVArraySystemArrayController",
                                              "VRQ_CVArraySystemDiskDrive",
                                              "VRQ_CVStorageGroupHostedCollection",
                                              "VRQ_CVStorageSpecificCollectionArraySystem",
                                              "VRQ_CVDiskDriveFirmware",
                                              "VRQ_CVDiskDriveDiskDriveFirmware"};
    std::string script;
    for (const auto &c : classes)
        script += "enumnames " + c + "\nenum " + c + "\n";
    std::vector<std::string> elements = {kAS, kAC, kColl};
    for (const auto &d : kC1Drives)
        elements.push_back(drivePath("PXYZ0A1234", d));
    std::vector<FirmwareRow> firmware = c1Firmware();
    for (const auto &f : firmware)
        elements.push_back(firmwarePath(f.serial));
    for (const auto &e : elements)
        script += "get " + e + "\n";
    script += "get " + drivePath("PXYZ0A1234", "MB2000GCWDA-ZA19999") + "\n";
    script += "get VRQ_CVArraySystem.CreationClassName=\"VRQ_CVArraySystem\",Name=\"OTHER\"\n";
    BrokerRun r = run(script);
    ASSERT_EQ(r.status, 1) << log(); // the two missing paths answer 6

    // Element keys by class.
    std::map<std::string, std::set<std::string>> names = {
        {"VRQ_CVArraySystem", {full(kAS)}},
        {"VRQ_CVArrayController", {full(kAC)}},
        {"VRQ_CVStorageSpecificCollection", {full(kColl)}},
        {"VRQ_CVDiskDrive", {}},
    };
    for (const auto &d : kC1Drives)
        names["VRQ_CVDiskDrive"].insert(full(drivePath("PXYZ0A1234", d)));
    for (const auto &f : firmware)
        names["VRQ_CVDiskDriveFirmware"].insert(full(firmwarePath(f.serial)));
    for (size_t k = 0; k < classes.size(); k++) {
        ASSERT_EQ(r.statusOf("enumnames", static_cast<int>(k))["rc"], 0) << classes[k];
        EXPECT_EQ(r.paths("enumnames", static_cast<int>(k)), r.paths("enum", static_cast<int>(k))) << classes[k];
        if (names.count(classes[k])) {
            EXPECT_EQ(r.paths("enumnames", static_cast<int>(k)), names[classes[k]]) << classes[k];
        }
    }

    // Associations: their references, one row per instance.
    using RefSet = std::set<std::string>;
    auto refsOf = [&](int k) {
        RefSet s;
        for (const auto &i : r.items("enum", k))
            s.insert(refs(i["instance"]).dump());
        return s;
    };
    auto two = [](const char *ra, const std::string &a, const char *rb, const std::string &b) {
        return json{{ra, a}, {rb, b}}.dump();
    };
    RefSet driveLinks;
    for (const auto &d : kC1Drives)
        driveLinks.insert(two("GroupComponent", full(kAS), "PartComponent", full(drivePath("PXYZ0A1234", d))));
    RefSet firmwareLinks;
    for (size_t k = 0; k < kC1Drives.size(); k++)
        firmwareLinks.insert(two("Dependent", full(drivePath("PXYZ0A1234", kC1Drives[k])), "Antecedent",
                                 full(firmwarePath(firmware[k].serial))));
    std::map<std::string, RefSet> links = {
        {"VRQ_CVComputerSystemArraySystem", {two("GroupComponent", full(kCS), "PartComponent", full(kAS))}},
        {"VRQ_CVArraySystemArrayController", {two("GroupComponent", full(kAS), "PartComponent", full(kAC))}},
        {"VRQ_CVArraySystemDiskDrive", driveLinks},
        {"VRQ_CVStorageGroupHostedCollection", {two("Antecedent", full(kCS), "Dependent", full(kColl))}},
        {"VRQ_CVStorageSpecificCollectionArraySystem", {two("Collection", full(kColl), "Member", full(kAS))}},
        {"VRQ_CVDiskDriveDiskDriveFirmware", firmwareLinks},
    };
    for (size_t k = 0; k < classes.size(); k++)
        if (links.count(classes[k])) {
            EXPECT_EQ(refsOf(static_cast<int>(k)), links[classes[k]]) << classes[k];
        }

    // Element properties, through get.
    auto got = [&](int k) {
        auto items = r.items("get", k);
        EXPECT_EQ(items.size(), 1u) << k;
        return items.empty() ? json() : props(items[0]["instance"]);
    };
    EXPECT_EQ(got(0), arraySystem("PXYZ0A1234", "Corvel in Slot 3", 2, 5, "Array is operating properly"));
    EXPECT_EQ(got(1), c1ArrayController());
    EXPECT_EQ(got(2), json::parse(R"({
      "InstanceID": ["string", "VRQ_CVStorageSpecificCollection-1"],
      "Caption": ["string", "Storage Array Consolidated Status"],
      "Description": ["string", "Storage Array Consolidated Status"],
      "ElementName": ["string", "Storage Array Consolidated Status"],
      "GroupOperationalStatus": ["uint16[]", [2]],
      "GroupStatusDescriptions": ["string[]", ["Storage Arrays are operating properly"]]})"));
    std::vector<DriveRow> drives = c1Drives();
    for (size_t k = 0; k < drives.size(); k++)
        EXPECT_EQ(got(static_cast<int>(3 + k)), driveInstance(drives[k])) << drives[k].deviceID;
    for (size_t k = 0; k < firmware.size(); k++)
        EXPECT_EQ(got(static_cast<int>(3 + drives.size() + k)), firmwareInstance(firmware[k])) << firmware[k].serial;
    // The firmware links carry the installed state, the same on each.
    for (const auto &i : r.items("enum", static_cast<int>(classes.size() - 1))) {
        json p = props(i["instance"]);
        EXPECT_EQ(p["ElementSoftwareStatus"], json({"uint16[]", {2, 6}}));
        EXPECT_EQ(p["UpgradeCondition"], json({"uint16", 3}));
    }
    int missing = static_cast<int>(elements.size());
    EXPECT_EQ(r.statusOf("get", missing)["rc"], 6);
    EXPECT_EQ(r.statusOf("get", missing + 1)["rc"], 6);
}

TEST_F(Corvel, C1AssociatorsAndReferencesOfTheArraySystemBothWays)
{
    setFixture(fixture("C1"));
    std::set<std::string> allDrives;
    for (const auto &d : kC1Drives)
        allDrives.insert(full(drivePath("PXYZ0A1234", d)));
    // The connectivity objects of C1: two initiator ports and endpoints
    // (ports 1I and 2I), one target port and endpoint per drive path, the
    // driver identity.
    std::set<std::string> ports, endpoints;
    for (const char *port : {"1I", "2I"}) {
        ports.insert(full(std::string("VRQ_CVISASPort.CreationClassName=\"VRQ_CVISASPort\",DeviceID=\"PXYZ0A1234:") +
                          port + "\",SystemCreationClassName=\"VRQ_CVArraySystem\",SystemName=\"PXYZ0A1234\""));
        endpoints.insert(full(std::string("VRQ_CVISASSCSIProtocolEndpoint.CreationClassName=\"VRQ_CVISASSCSIProtocolEndpoint\","
                                          "Name=\"PXYZ0A1234:") +
                              port + "\",SystemCreationClassName=\"VRQ_CVArraySystem\",SystemName=\"PXYZ0A1234\""));
    }
    for (const auto &d : kC1Drives) {
        ports.insert(full("VRQ_CVTSASPort.CreationClassName=\"VRQ_CVTSASPort\",DeviceID=\"" + d +
                          ":0\",SystemCreationClassName=\"VRQ_CVArraySystem\",SystemName=\"PXYZ0A1234\""));
        endpoints.insert(full("VRQ_CVTSASSCSIProtocolEndpoint.CreationClassName=\"VRQ_CVTSASSCSIProtocolEndpoint\",Name=\"" +
                              d + ":0\",SystemCreationClassName=\"VRQ_CVArraySystem\",SystemName=\"PXYZ0A1234\""));
    }
    std::set<std::string> everything = allDrives;
    everything.insert({full(kCS), full(kAC), full(kColl),
                       full("VRQ_CVSoftwareIdentityDriver.InstanceID=\"ORVQ:VRQ_CVSoftwareIdentityDriver:1\"")});
    everything.insert(ports.begin(), ports.end());
    everything.insert(endpoints.begin(), endpoints.end());
    std::set<std::string> parts = allDrives;
    parts.insert(full(kAC));
    // The controller-level devices, packages and firmware of C1.
    const std::string dev = "\",SystemCreationClassName=\"VRQ_CVArraySystem\",SystemName=\"PXYZ0A1234\"";
    const std::string daPort = full("VRQ_CVDAPort.CreationClassName=\"VRQ_CVDAPort\",DeviceID=\"PXYZ0A1234" + dev);
    const std::string protocolController =
        full("VRQ_CVSCSIProtocolController.CreationClassName=\"VRQ_CVSCSIProtocolController\",DeviceID=\"PXYZ0A1234" +
             dev);
    everything.insert({daPort, protocolController,
                       full("VRQ_CVSCSIProtocolEndpoint.CreationClassName=\"VRQ_CVSCSIProtocolEndpoint\","
                            "Name=\"PXYZ0A1234" +
                            dev),
                       full("VRQ_CVPortController.CreationClassName=\"VRQ_CVPortController\",DeviceID=\"PXYZ0A1234" + dev),
                       full("VRQ_CVFirmware.InstanceID=\"ORVQ:VRQ_CVFirmware-1\""),
                       full("VRQ_CVPhysicalPackage.CreationClassName=\"VRQ_CVPhysicalPackage\",Tag=\"PXYZ0A1234\"")});
    parts.insert({daPort, protocolController});
    parts.insert(ports.begin(), ports.end());
    // The enclosure's processor, and the carrier firmware of ZA10002 installed in the system.
    const std::string processor =
        full("VRQ_CVStorageEnclosureProcessor.CreationClassName=\"VRQ_CVStorageEnclosureProcessor\",Name=\"1-1\"");
    everything.insert({processor,
                       full("VRQ_CVVoskCarrierAppFirmware.InstanceID=\"ORVQ:VRQ_CVVoskCarrierAppFirmware-ZA10002\""),
                       full("VRQ_CVVoskCarrierBootldrFirmware.InstanceID=\"ORVQ:VRQ_CVVoskCarrierBootldrFirmware-"
                            "ZA10002\"")});
    parts.insert(processor);
    // The pools, extents and volumes of the storage model.
    for (const auto &p : corvel_storage::arraySystemParts(full)) {
        everything.insert(p);
        parts.insert(p);
    }
    struct Case {
        std::string command;
        std::set<std::string> want; // associated paths, or reference classes ("class:N")
    };
    std::string as = kAS;
    const std::vector<Case> cases = {
        {"associatornames " + as, everything},
        {"associatornames " + as + " assocClass=VRQ_CVComputerSystemArraySystem", {full(kCS)}},
        {"associatornames " + as + " resultClass=VRQ_ComputerSystem", {full(kCS)}},
        {"associatornames " + as + " resultClass=VRQ_CVDiskDrive", allDrives},
        {"associatornames " + as + " role=GroupComponent", parts},
        {"associatornames " + as + " role=PartComponent", {full(kCS)}},
        {"associatornames " + as + " role=Member resultRole=Collection", {full(kColl)}},
        {"associatornames " + as + " resultRole=GroupComponent", {full(kCS)}},
        {"associatornames " + as + " assocClass=VRQ_CVArraySystemDiskDrive role=PartComponent", {}},
        {"associators " + as + " resultClass=VRQ_ComputerSystem", {full(kCS)}},
        {"associators " + as + " assocClass=VRQ_CVArraySystemArrayController", {full(kAC)}},
        // From the other ends back to the array system.
        {"associatornames " + std::string(kCS) + " assocClass=VRQ_CVComputerSystemArraySystem", {full(kAS)}},
        {"associatornames " + std::string(kAC) + " resultRole=GroupComponent", {full(kAS)}},
        {"associatornames " + drivePath("PXYZ0A1234", kC1Drives[4]) + " resultClass=VRQ_CVArraySystem", {full(kAS)}},
        {"associatornames " + std::string(kColl) + " role=Collection", {full(kAS)}},
        // References: the association classes reached, with counts.
        {"referencenames " + as,
         {"VRQ_CVArraySystemArrayController:1", "VRQ_CVArraySystemDiskDrive:5", "VRQ_CVComputerSystemArraySystem:1",
          "VRQ_CVStorageSpecificCollectionArraySystem:1", "VRQ_CVArraySystemDAPort:1", "VRQ_CVArraySystemFirmware:1",
          "VRQ_CVArraySystemPortController:1", "VRQ_CVArraySystemSCSIProtocolController:1",
          "VRQ_CVArraySystemSCSIProtocolEndpoint:1", "VRQ_CVFirmwareArraySystem:1",
          "VRQ_CVPhysicalPackageArraySystem:1", "VRQ_CVArraySystemISASPort:2",
          "VRQ_CVArraySystemISASSCSIProtocolEndpoint:2", "VRQ_CVArraySystemTSASPort:5",
          "VRQ_CVArraySystemTSASSCSIProtocolEndpoint:5", "VRQ_CVElementSoftwareIdentityDriver:1",
          "VRQ_CVInstalledSoftwareIdentityDriver:1", "VRQ_CVArraySystemStorageEnclosureProcessor:1",
          "VRQ_CVVoskCarrierAppInstalledFirmwareIdentity:1", "VRQ_CVVoskCarrierBootldrInstalledFirmwareIdentity:1",
          "VRQ_CVArraySystemPrimordialPool:1", "VRQ_CVArraySystemStoragePool:1", "VRQ_CVArraySystemStorageExtent:5",
          "VRQ_CVArraySystemStorageVolume:2"}},
        {"referencenames " + as + " role=GroupComponent",
         {"VRQ_CVArraySystemArrayController:1", "VRQ_CVArraySystemDiskDrive:5", "VRQ_CVArraySystemDAPort:1",
          "VRQ_CVArraySystemSCSIProtocolController:1", "VRQ_CVArraySystemISASPort:2",
          "VRQ_CVArraySystemTSASPort:5", "VRQ_CVArraySystemStorageEnclosureProcessor:1",
          "VRQ_CVArraySystemPrimordialPool:1", "VRQ_CVArraySystemStoragePool:1", "VRQ_CVArraySystemStorageExtent:5",
          "VRQ_CVArraySystemStorageVolume:2"}},
        {"references " + as + " resultClass=VRQ_CVComputerSystemArraySystem", {"VRQ_CVComputerSystemArraySystem:1"}},
        {"references " + as + " resultClass=VRQ_CVComputerSystemArraySystem role=GroupComponent", {}},
        {"referencenames " + std::string(kCS) + " resultClass=VRQ_CVComputerSystemArraySystem",
         {"VRQ_CVComputerSystemArraySystem:1"}},
        {"references " + std::string(kCS) + " resultClass=VRQ_CVComputerSystemArraySystem role=GroupComponent",
         {"VRQ_CVComputerSystemArraySystem:1"}},
    };
    std::string script;
    for (const auto &c : cases)
        script += c.command + "\n";
    BrokerRun r = run(script);
    std::map<std::string, int> nth;
    for (const auto &c : cases) {
        std::string op = c.command.substr(0, c.command.find(' '));
        int n = nth[op]++;
        ASSERT_EQ(r.statusOf(op, n)["rc"], 0) << c.command << "\n" << log();
        std::set<std::string> got;
        if (op.rfind("reference", 0) == 0) {
            std::map<std::string, int> count;
            for (const auto &i : r.items(op, n))
                count[(i.contains("path") ? i["path"] : i["instance"]["path"])["class"].get<std::string>()]++;
            for (const auto &k : count)
                got.insert(k.first + ":" + std::to_string(k.second));
        } else {
            got = r.paths(op, n);
        }
        EXPECT_EQ(got, c.want) << c.command;
    }
    // The host's instance came from the other provider through the broker.
    auto host = r.items("associators", 0);
    ASSERT_EQ(host.size(), 1u);
    EXPECT_TRUE(host[0]["instance"]["properties"].contains("PostedClassNames"));
}

TEST_F(Corvel, IdentifyJournalsTheDrivesAndAnswersItsCodes)
{
    json c1 = fixture("C1");
    setFixture(c1);
    std::string as = kAS;
    std::string drive = drivePath("PXYZ0A1234", kC1Drives[1]);
    BrokerRun r = run("invoke " + as +
                          " Identify Duration=uint32:30\n"
                          "invoke " +
                          as +
                          " Identify Duration=uint16:30\n"
                          "invoke " +
                          as +
                          " Identify\n"
                          "invoke " +
                          as +
                          " Blink Duration=uint32:30\n"
                          "invoke " +
                          drive +
                          " Identify Duration=uint32:0\n"
                          "invoke " +
                          std::string(kAC) +
                          " Identify Duration=uint32:5\n"
                          "invoke VRQ_CVDiskDrive.CreationClassName=\"VRQ_CVDiskDrive\",DeviceID=\"gone\","
                          "SystemCreationClassName=\"VRQ_CVArraySystem\",SystemName=\"PXYZ0A1234\" Identify "
                          "Duration=uint32:1\n"
                          "echo phase 1\nsleep 2\n"
                          "invoke " +
                          as + " Identify Duration=uint32:7\n",
                      {[&] {
                          c1["controllers"][0]["identifyResult"] = -5;
                          setFixture(c1);
                      }});
    std::vector<json> invokes;
    for (const auto &l : r.lines)
        if (l.contains("op") && l["op"] == "invoke")
            invokes.push_back(l);
    ASSERT_EQ(invokes.size(), 8u) << log();
    const int want[] = {0, 17, 17, 17, 0, 17, 17, 2};
    for (size_t k = 0; k < invokes.size(); k++) {
        EXPECT_EQ(invokes[k]["rc"], 0) << k;
        EXPECT_EQ(invokes[k]["return"], (json{{"type", "uint32"}, {"value", want[k]}})) << k;
    }
    auto journal = identifyJournal();
    ASSERT_EQ(journal.size(), 3u);
    std::vector<std::string> all = {" ZA1 0001 ", "ZA10002", "ZA10003", "ZA10004", "ZA10005"};
    EXPECT_EQ(journal[0]["drives"], json(all));
    EXPECT_EQ(journal[0]["duration"], 300);
    EXPECT_EQ(journal[0]["result"], 0);
    EXPECT_EQ(journal[1]["drives"], json({"ZA10002"}));
    EXPECT_EQ(journal[1]["duration"], 0);
    EXPECT_EQ(journal[2]["duration"], 70);
    EXPECT_EQ(journal[2]["result"], -5);
    for (const auto &j : journal)
        EXPECT_GE(j["end"].get<long long>(), j["start"].get<long long>());
}

// An Identify sent while a pass holds the request mutex waits for it: no
// identify interval overlaps a pass in the log.
TEST_F(Corvel, IdentifyWhilePerformWorkRunsIsSerialised)
{
    json c1 = fixture("C1");
    c1["controllers"][0]["identifyDelayMs"] = 300;
    c1["controllers"][0]["readDelayMs"] = 300;
    setFixture(c1);
    std::string line = "parallel tick ; invoke " + std::string(kAS) + " Identify Duration=uint32:1 ; tick\n";
    BrokerRun r = run(line + line);
    ASSERT_EQ(r.status, 0) << log();
    auto journal = identifyJournal();
    ASSERT_EQ(journal.size(), 2u);
    // Both identify calls lasted at least their delay.
    for (const auto &j : journal)
        EXPECT_GE(j["end"].get<long long>() - j["start"].get<long long>(), 300000);
    // No identify runs inside a pass (from "handling controller" to
    // "starting array system manage dynamic"), and no pass inside an
    // identify.
    std::string text = log();
    auto noneWithin = [&](const std::string &from, const std::string &to, const std::string &inside) {
        int n = 0;
        for (size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; n++) {
            size_t end = text.find(to, pos);
            EXPECT_NE(end, std::string::npos) << from;
            if (end == std::string::npos)
                break;
            EXPECT_EQ(text.substr(pos, end - pos).find(inside), std::string::npos) << from << " ... " << to;
            pos = end;
        }
        return n;
    };
    int passes = noneWithin("handling controller", "starting array system manage dynamic", "identifyPhysicalDisks");
    EXPECT_EQ(noneWithin("identifyPhysicalDisks start", "identifyPhysicalDisks done", "handling controller"), 2);
    EXPECT_EQ(passes, 4);
}

TEST_F(Corvel, PerformWorkSendsHeartbeatRollsUpAndPostsStatus)
{
    extraEnv = {"VRQ_HEARTBEATINDICATIONSENABLED=1"};
    setFixture(fixture("C1"));
    BrokerRun r =
        run(std::string("tick\nsubscribe VRQCorvel\ntick\nget ") + kAS + "\nget " + kColl + "\nget " + kCS + "\n");
    ASSERT_EQ(r.status, 0) << log();
    auto ind = indications();
    ASSERT_EQ(ind.size(), 1u); // the first pass ran before the subscription
    EXPECT_EQ(ind[0]["instance"]["path"]["class"], "VRQ_CorvelIndication");
    EXPECT_EQ(ind[0]["instance"]["properties"]["EventID"]["value"], "VRQCV-GEN-0100");
    // Drive ZA10004 is in error: a non-failure problem of the array.
    EXPECT_EQ(props(r.items("get", 0).at(0)["instance"]),
              arraySystem("PXYZ0A1234", "Corvel in Slot 3", 3, 10, "Physical Drive Non-Failure Problem"));
    auto coll = props(r.items("get", 1).at(0)["instance"]);
    EXPECT_EQ(coll["GroupOperationalStatus"], json({"uint16[]", {3}}));
    auto host = props(r.items("get", 2).at(0)["instance"]);
    EXPECT_EQ(host["PostedClassNames"], json({"string[]", {"VRQ_CVStorageSpecificCollection"}}));
    EXPECT_EQ(host["OperationalStatus"], json({"uint16[]", {3, 3}}));
    std::string text = log();
    EXPECT_NE(text.find("Array System status changed. Old: 2 New 3"), std::string::npos);
    EXPECT_NE(text.find("Controller Operational Status bad, 3"), std::string::npos);
}

TEST_F(Corvel, DriveAddedAndRemovedFollowsWithItsAssociations)
{
    json c1 = fixture("C1");
    setFixture(c1);
    json added = c1;
    json newDrive = c1["controllers"][0]["physicalDisks"][4];
    newDrive["SerialNumber"] = "ZA10006";
    newDrive["Bay"] = 6;
    added["controllers"][0]["physicalDisks"].push_back(newDrive);
    json removed = added;
    removed["controllers"][0]["physicalDisks"].erase(2); // ZA10003
    std::string newPath = drivePath("PXYZ0A1234", "MB2000GCWDA-ZA10006");
    std::string gonePath = drivePath("PXYZ0A1234", kC1Drives[2]);
    std::vector<std::string> tree = {kAS, kAC, kColl, kCS};
    for (const auto &d : kC1Drives)
        tree.push_back(drivePath("PXYZ0A1234", d));
    tree.push_back(newPath);
    tree.push_back(firmwarePath("ZA10006"));
    BrokerRun r = run("echo phase 1\nsleep 2\ntick\nenumnames VRQ_CVDiskDrive\nassociatornames " + std::string(kAS) +
                          " resultClass=VRQ_CVDiskDrive\nget " + newPath +
                          "\necho phase 2\nsleep 2\ntick\n"
                          "enumnames VRQ_CVDiskDrive\nenumnames VRQ_CVArraySystemDiskDrive\nget " +
                          gonePath + "\n" + walkAll(tree) + "enumnames VRQ_CVDiskDriveFirmware\n",
                      {[&] { setFixture(added); }, [&] { setFixture(removed); }});
    std::set<std::string> six, five;
    for (const auto &d : kC1Drives)
        six.insert(full(drivePath("PXYZ0A1234", d)));
    six.insert(full(newPath));
    five = six;
    five.erase(full(gonePath));
    EXPECT_EQ(r.paths("enumnames", 0), six);
    EXPECT_EQ(r.paths("associatornames", 0), six);
    ASSERT_EQ(r.items("get", 0).size(), 1u) << log();
    EXPECT_EQ(props(r.items("get", 0)[0]["instance"])["ElementName"], json({"string", "Port 2I Box 1 Bay 6"}));
    EXPECT_EQ(r.paths("enumnames", 1), five);
    EXPECT_EQ(r.items("enumnames", 2).size(), 5u);
    EXPECT_EQ(r.statusOf("get", 1)["rc"], 6);
    std::set<std::string> firmware;
    for (const char *serial : {"ZA10001", "ZA10002", "ZA10004", "ZA10005", "ZA10006"})
        firmware.insert(full(firmwarePath(serial)));
    EXPECT_EQ(r.paths("enumnames", 3), firmware);
    // No association points at the removed drive, and every reference of
    // the tree still resolves (ends that are gone would answer nothing).
    for (const auto &l : r.lines)
        if (l.contains("instance")) {
            EXPECT_EQ(l.dump().find("ZA10003"), std::string::npos) << l.dump();
        }
    for (size_t k = 0; k < tree.size(); k++) {
        EXPECT_EQ(r.statusOf("references", static_cast<int>(k))["rc"], 0) << tree[k];
        EXPECT_EQ(r.statusOf("associators", static_cast<int>(k))["rc"], 0) << tree[k];
        // The distinct other ends of the references (two links may join the
        // same pair, as the firmware and the array system).
        std::set<std::string> ends = otherEnds(r.items("references", static_cast<int>(k)), full(tree[k]),
                                               [](const auto &i) { return i["instance"]["properties"]; });
        EXPECT_EQ(ends.size(), r.items("associators", static_cast<int>(k)).size()) << tree[k];
    }
    std::string text = log();
    EXPECT_NE(text.find("found disk to remove"), std::string::npos);
    EXPECT_NE(text.find("found disk firmware to remove"), std::string::npos);
    // The drive's links to the array system and to its firmware; the four
    // links of its one path's target port and endpoint; its package's to the
    // cage, the drive and the drive's location; its extent's to the array
    // system, the drive, the pool, the two volumes, the spare that stands in
    // for it and the redundancy set; the initiator-target-unit path of its
    // path.
    EXPECT_NE(text.find("removing association instances 17:"), std::string::npos)
        << text.substr(std::min(text.rfind("removing association instances"), text.size()), 40);
}

TEST_F(Corvel, C2KeepsTheTwoControllersApart)
{
    json c2 = fixture("C2");
    setFixture(c2);
    json removed = c2;
    removed["controllers"][1]["physicalDisks"].erase(0); // controller 2's drive without serial, box 1 bay 1
    const std::string n1 = "PCTRL0001", n2 = "EMBEDDED-PL0200000000000000-2";
    std::string as1 = "VRQ_CVArraySystem.CreationClassName=\"VRQ_CVArraySystem\",Name=\"" + n1 + "\"";
    std::string as2 = "VRQ_CVArraySystem.CreationClassName=\"VRQ_CVArraySystem\",Name=\"" + n2 + "\"";
    BrokerRun r = run("enumnames VRQ_CVDiskDrive\ntick\nget " + as1 + "\nget " + as2 + "\nget " + kColl +
                          "\necho phase 1\nsleep 2\ntick\nenumnames VRQ_CVDiskDrive\nassociatornames " + as1 +
                          " resultClass=VRQ_CVDiskDrive\nassociatornames " + as2 + " resultClass=VRQ_CVDiskDrive\n",
                      {[&] { setFixture(removed); }});
    std::set<std::string> before = {full(drivePath(n1, "1-1:1")), full(drivePath(n1, "MB1000-C1D2")),
                                    full(drivePath(n2, "2-1:1")), full(drivePath(n2, "MB1000-C2D2"))};
    EXPECT_EQ(r.paths("enumnames", 0), before);
    EXPECT_EQ(props(r.items("get", 0).at(0)["instance"]),
              arraySystem(n1, "Corvel in Slot 1", 2, 5, "Array is operating properly"));
    EXPECT_EQ(props(r.items("get", 1).at(0)["instance"]),
              arraySystem(n2, "Corvel Embedded", 3, 10, "Controller Non-Failure Problem"));
    EXPECT_EQ(props(r.items("get", 2).at(0)["instance"])["GroupOperationalStatus"], json({"uint16[]", {3}}));
    std::set<std::string> after = before;
    after.erase(full(drivePath(n2, "2-1:1")));
    EXPECT_EQ(r.paths("enumnames", 1), after) << log();
    EXPECT_EQ(r.paths("associatornames", 0),
              (std::set<std::string>{full(drivePath(n1, "1-1:1")), full(drivePath(n1, "MB1000-C1D2"))}));
    EXPECT_EQ(r.paths("associatornames", 1), (std::set<std::string>{full(drivePath(n2, "MB1000-C2D2"))}));
}

TEST_F(Corvel, C3LeavesOutWhatCannotBeReadAndServesTheRest)
{
    setFixture(fixture("C3"));
    const std::string name = "UNKNOWN-PL0000000000000000-1";
    BrokerRun r = run("enum VRQ_CVArrayController\nenum VRQ_CVArraySystem\nenum VRQ_CVDiskDrive\ntick\n"
                      "enum VRQ_CVArraySystem\n");
    ASSERT_EQ(r.status, 0) << log();
    EXPECT_EQ(props(r.items("enum", 0).at(0)["instance"]), json::parse(R"({
      "CreationClassName": ["string", "VRQ_CVArrayController"],
      "ElementName": ["string", "Corvel Unknown External"],
      "Name": ["string", "UNKNOWN-PL0000000000000000-1"],
      "NameFormat": ["string", "Other"],
      "OtherIdentifyingInfo": ["string[]", ["Corvel Unknown External"]],
      "IdentifyingDescriptions": ["string[]", ["Other Vendor Specific Name"]],
      "HealthState": ["uint16", 0],
      "OperationalStatus": ["uint16[]", [0]],
      "StatusDescriptions": ["string[]", ["Array controller Unknown"]],
      "EnabledDefault": ["uint16", 2], "EnabledState": ["uint16", 5], "RequestedState": ["uint16", 12],
      "Dedicated": ["uint16[]", [0]],
      "RebuildPriority": ["uint16", 2],
      "IsSplitCacheSupported": ["boolean", true],
      "SplitWriteSize": ["uint32", 4],
      "EncryptionStatus": ["uint16[]", [1, 2, 3, 4, 5, 6, 7, 8]],
      "IsHBAModeSupported": ["boolean", false],
      "IsSanitizeEraseSupported": ["boolean", false]})"));
    EXPECT_EQ(props(r.items("enum", 1).at(0)["instance"]),
              arraySystem(name, "Corvel Unknown External", 2, 5, "Array is operating properly"));
    // Status unreadable (0), then a drive problem raises it to 3.
    EXPECT_EQ(props(r.items("enum", 3).at(0)["instance"]),
              arraySystem(name, "Corvel Unknown External", 3, 10, "Physical Drive Non-Failure Problem"));
    std::map<std::string, json> drives;
    for (const auto &i : r.items("enum", 2))
        drives[i["instance"]["path"]["keys"]["DeviceID"]["value"]] = props(i["instance"]);
    ASSERT_EQ(drives.size(), 2u); // the record that is not an object is left out
    json blank = drives["1-2:7"];
    EXPECT_EQ(blank["Name"], json({"string", "   "}));
    EXPECT_EQ(blank["ElementName"], json({"string", ""}));
    EXPECT_EQ(blank["OperationalStatus"], json({"uint16[]", {0}}));
    EXPECT_EQ(blank["StatusDescriptions"], json({"string[]", {"Physical Disk Unknown"}}));
    EXPECT_EQ(blank["TotalPowerOnHours"], json({"uint64", 0}));
    json unnamed = drives["1-2:8"];
    EXPECT_EQ(unnamed["Name"], json({"string", ""}));
    EXPECT_EQ(unnamed["OperationalStatus"], json({"uint16[]", {3, 32772}}));
    EXPECT_EQ(unnamed["StatusDescriptions"],
              json({"string[]", {"Physical Disk is degraded.", "Physical Disk has unknown extended status."}}));
    EXPECT_EQ(unnamed["DriveConfiguration"], json({"uint16", 3}));
    std::string text = log();
    EXPECT_NE(text.find("a record of \"physicalDisks\" is not an object; ignored"), std::string::npos);
    EXPECT_NE(text.find("\"logicalDisks\" is not an array; ignored"), std::string::npos);
}

TEST_F(Corvel, NoControllerGivesAnEmptyTree)
{
    setFixture(json{{"controllers", json::array()}});
    BrokerRun r = run("enumnames VRQ_CVArraySystem\nenumnames VRQ_CVStorageSpecificCollection\ntick\n");
    ASSERT_EQ(r.status, 0) << log();
    EXPECT_TRUE(r.items("enumnames", 0).empty());
    EXPECT_TRUE(r.items("enumnames", 1).empty());
    std::string text = log();
    EXPECT_NE(text.find("failed to _internalCVControllerMRA::getFirstData()"), std::string::npos);
    EXPECT_NE(text.find("removing association instances 0:"), std::string::npos);
    EXPECT_NE(text.find("adding instances 0:"), std::string::npos);
}

} // namespace
