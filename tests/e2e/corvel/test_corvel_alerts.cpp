// The alerts of the array-controller provider inside cimbroker: a scripted
// sequence of fixture states, one PerformWork pass per state, the
// indications the broker records and the traps a loopback snmptrapd
// receives behind the trap pass-through.
#include "broker_pipe.h"
#include "corvel_broker.h"
#include "vtest.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>

using json = nlohmann::json;

namespace {

// Paths and texts of the fixture C-alert-1 (C1 with every state good),
// derived by hand.
const char kHost[] = "testhost";
// Object paths are compared as whole strings, so key order and quoting count. The host part equals
// the VRQ_HOSTNAME value that start() hands to the broker.
const char kControllerAME[] =
    "//testhost/root/orvq:VRQ_CVArrayController.CreationClassName=\"VRQ_CVArrayController\",Name=\"PXYZ0A1234\"";
// The DeviceID is model and serial joined by a dash with their spaces gone: "MB2000 GCWDA" and "
// ZA1 0001 " give "MB2000GCWDA-ZA10001". The trap bindings and HWSerialNumber keep those spaces,
// so the two forms can't share one constant.
const char kDrive1AME[] = "//testhost/root/orvq:VRQ_CVDiskDrive.CreationClassName=\"VRQ_CVDiskDrive\","
                          "DeviceID=\"MB2000GCWDA-ZA10001\",SystemCreationClassName=\"VRQ_CVArraySystem\","
                          "SystemName=\"PXYZ0A1234\"";
const char kDrive2AME[] = "//testhost/root/orvq:VRQ_CVDiskDrive.CreationClassName=\"VRQ_CVDiskDrive\","
                          "DeviceID=\"MO0400JDVEU-ZA10002\",SystemCreationClassName=\"VRQ_CVArraySystem\","
                          "SystemName=\"PXYZ0A1234\"";
// Unlike the drives' DeviceID, this one keeps its inner space.
const char kVolumeAME[] = "//testhost/root/orvq:VRQ_CVStorageVolume.CreationClassName=\"VRQ_CVStorageVolume\","
                          "DeviceID=\"600508B1 001C4D52\",SystemCreationClassName=\"VRQ_CVArraySystem\","
                          "SystemName=\"PXYZ0A1234\"";
// The enclosure is keyed by class and Name alone, with no system keys as the drives and the volume
// have.
const char kEnclosureAME[] = "//testhost/root/orvq:VRQ_CVStorageEnclosureProcessor.CreationClassName="
                             "\"VRQ_CVStorageEnclosureProcessor\",Name=\"1-1\"";

// The binding lines snmptrapd writes: ".oid = TYPE: value".
std::string integer(const std::string &oid, long v)
{
    // Callers pass the OID without its leading dot; it is added here because the expected line is
    // compared character for character.
    return "." + oid + " = INTEGER: " + std::to_string(v);
}
std::string text(const std::string &oid, const std::string &v)
{
    // The value goes between the quotes unescaped, so a percent sign or a leading space has to
    // come back exactly as given.
    return "." + oid + " = STRING: \"" + v + "\"";
}

// The two bindings that open each expected trap: the trap flags, then the host name. The rows
// below use 8, 12 and 16 as flags, and the same number is checked as ztkHoTrapFlags where a row
// lists it.
std::vector<std::string> leading(int flags)
{
    return {integer("1.3.6.1.4.1.232.11.2.11.1", flags), text("1.3.6.1.2.1.1.5", kHost)};
}

std::vector<std::string> plus(std::vector<std::string> a, const std::vector<std::string> &b)
{
    // The first list is taken by value, so appending here leaves the caller's list alone. Order
    // matters: the test compares binding lists element by element.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One transition: the edit of the fixture, the alert it raises and the
// trap that mirrors it.
struct Transition {
    // A label for failure messages; it plays no part in the checks.
    std::string what;
    // Gets controllers[0] of the running document, not a fresh fixture, so whatever it changes
    // stays in place for the rows after it.
    std::function<void(json &controller)> edit;
    // Class and event id are checked together through eventOf(), as "class id".
    std::string cls;
    std::string eventID;   // the database's event id text
    // Properties not listed here go unchecked, so an empty {} leaves just the class, the event id
    // and the trap to be compared.
    json props;            // {name: [type, value]} that must be there, exactly
    // The last number of the trap OID. With 0 the test also demands that TrapID, sysName and
    // ztkHoTrapFlags are absent from the alert.
    unsigned trap;         // 0: none
    // The full list in order. One binding too many, too few or out of place fails the row.
    std::vector<std::string> bindings;
};

json &drive(json &c, int k)
{
    // k counts from 0 while the traps number the drives from 1, so k = 0 is the drive with index
    // 65537. The result is a reference into the document, which is what lets an edit write through
    // it.
    return c["physicalDisks"][k];
}

// The bindings of the drive traps for drive 1 (box 1, bay 1: index 65537)
// and drive 2 (bay 2: 65538) of controller 1.
std::vector<std::string> driveBindings(int flags, int k, int status, int failure, int wear = -1)
{
    // Both drives sit in box 1, so the index is 65536 plus the bay: k = 1 gives 65538.
    const std::string c = "1", d = std::to_string(65536 + k + 1);
    // Ends in a dot so that column, controller and drive index can follow: the status of drive 1
    // becomes 1.3.6.1.4.1.232.3.2.5.1.1.37.1.65537.
    const std::string col = "1.3.6.1.4.1.232.3.2.5.1.1.";
    // Raw fixture texts, with the inner and outer spaces that the object path drops.
    const char *model[] = {"MB2000 GCWDA", "MO0400JDVEU"}, *fw[] = {"HPD4", "4.02"},
               *serial[] = {" ZA1 0001 ", "ZA10002"};
    // The failure code (column 55) comes before the status (column 37), the reverse of the
    // parameter order. driveBindings(16, 0, 3, 19) therefore expects 19 first and then 3.
    std::vector<std::string> b = plus(leading(flags), {
        text("1.3.6.1.4.1.232.3.2.2.1.1.20.1", "Corvel P440 in Slot 3"),
        integer(col + "1." + c + "." + d, 1),
        integer(col + "2." + c + "." + d, 65536 + k + 1),
        text(col + "64." + c + "." + d, "Physical Volume Port 1I Box 1 Bay " + std::to_string(k + 1)),
        integer(col + "60." + c + "." + d, 3),
        text(col + "3." + c + "." + d, model[k]),
        text(col + "4." + c + "." + d, fw[k]),
        text(col + "51." + c + "." + d, serial[k]),
        integer(col + "55." + c + "." + d, failure),
        integer(col + "37." + c + "." + d, status),
        integer(col + "50." + c + "." + d, 1),
    });
    // The default of -1 leaves the wear column out, as the 3046 traps need; the 3049 traps append
    // it last. A wear of 0 would still be added, so leave the argument off when no binding is
    // expected.
    if (wear >= 0)
        b.push_back(integer(col + "73." + c + "." + d, wear));
    return b;
}

std::vector<std::string> volumeBindings(int flags, int status)
{
    // Columns end in controller 1, logical drive 1, so the status OID is this prefix plus 4.1.1.
    const std::string col = "1.3.6.1.4.1.232.3.2.3.1.1.";
    // The first text uses the OID that carries the controller's location in the drive traps, but
    // its value here is the volume's own label.
    return plus(leading(flags), {text("1.3.6.1.4.1.232.3.2.2.1.1.20.1", "Logical Volume 1 (Unknown)"),
                                 integer(col + "1.1.1", 1), integer(col + "2.1.1", 1), integer(col + "4.1.1", status)});
}

// Box number 1 of controller 1: b = 2.
std::vector<std::string> boxBindings(int flags, int column, int status)
{
    const std::string col = "1.3.6.1.4.1.232.8.2.1.1.";
    // The status column is the one that varies: fan rows pass 7 and power supply rows pass 11,
    // with the same bindings around it.
    return plus(leading(flags), {text(col + "18.1.2", "Corvel P440 in Slot 3"), integer(col + "1.1.2", 1),
                                 integer(col + "2.1.2", 2), text(col + "6.1.2", "ORVQ"), text(col + "4.1.2", "D3700"),
                                 text(col + "17.1.2", "ENC0001"),
                                 integer(col + std::to_string(column) + ".1.2", status),
                                 text(col + "23.1.2", "Port 1I Box 1")});
}

// Bindings shared by the battery trap 3040 and the cache trap 3038. The cache rows pass two more
// in accel, status and then error code; the battery row passes none.
std::vector<std::string> controllerBindings(int flags, std::vector<std::string> accel)
{
    // Stops one level above the two tables it serves: 1.1.x gives controller columns and 2.1.x
    // gives cache columns.
    const std::string col = "1.3.6.1.4.1.232.3.2.2.";
    // The last number is the cache size in units of 1024 bytes: the alert property CacheSizeTotal
    // holds 2147483648, and 2147483648 / 1024 = 2097152.
    return plus(plus(leading(flags), {text(col + "1.1.20.1", "Corvel P440 in Slot 3"), text(col + "1.1.2.1", "27"),
                                      integer(col + "2.1.1.1", 1), text(col + "2.1.11.1", "CSN778"),
                                      integer(col + "2.1.12.1", 2097152)}),
                accel);
}

// Builds the [type, value] pair that expectProps() compares. Taking a vector of json lets a row
// write {} for a null entry, which differs from the empty string "" used in rows that have a trap.
json oids(std::vector<json> v)
{
    return json::array({"string[]", v});
}

// The same prefix as in driveBindings(). It is filled in before main() runs, so transitions(),
// called from a test body, can rely on it.
const std::string kDriveCol = "1.3.6.1.4.1.232.3.2.5.1.1.";

// The OID list that goes with driveBindings(): the trap OID, two empty strings in the places of
// the flags and host name bindings, then one OID for each further binding.
json driveOids(int trap, int k)
{
    // Here the controller number is already part of the suffix: k = 0 gives "1.65537".
    std::string d = "1." + std::to_string(65536 + k + 1);
    std::vector<json> v = {"1.3.6.1.4.1.232.0." + std::to_string(trap), "", "", "1.3.6.1.4.1.232.3.2.2.1.1.20.1"};
    // Must keep the column order of driveBindings(), since the property lists the OIDs in the
    // order the trap sends its values.
    for (const char *c : {"1.", "2.", "64.", "60.", "3.", "4.", "51.", "55.", "37.", "50."})
        v.push_back(kDriveCol + c + d);
    // The list has 15 places whichever trap is meant. The last one is the wear OID for 3049 and
    // the text "-1" for 3046, which carries no wear.
    v.push_back(trap == 3049 ? json(kDriveCol + "73." + d) : json("-1"));
    return oids(v);
}

// The transitions, in order: each starts from the state the one before left.
std::vector<Transition> transitions()
{
    // Rows can't be moved, dropped or run alone: the previous status in one row comes from the
    // rows before it, and an edit that left the state as it was would raise nothing. Each row must
    // cause exactly one alert. Expected values are literals and don't always follow from the
    // edits: after Status 4 the next row expects a previous status of {6, 32781}. Run the sequence
    // to confirm any new row.
    return {
        {"drive failed",
         [](json &c) {
             // Two fields change in one write and must give one alert, not two.
             drive(c, 0)["Status"] = 3;
             // No later row clears this 19. The next row sets Status back to 1 alone and still
             // expects failure code 0, which shows that the reason is reported according to the
             // status and not simply copied.
             drive(c, 0)["LastFailureReason"] = 19;
         },
         "VRQ_CorvelDiskDriveIndication", "VRQCV-PD-0002",
         {{"AlertingManagedElement", {"string", kDrive1AME}},
          {"AlertingElementFormat", {"uint16", 2}},
          {"HWFirmwareVersion", {"string", "Corvel Physical Drive:HPD4"}},
          {"HWLogicalLocation", {"string", "Physical Volume Port 1I Box 1 Bay 1"}},
          {"HWPhysicalLocation", {"string", "1"}},
          {"DeviceControllerLogicalLocation", {"string", "Corvel P440 in Slot 3"}},
          {"HWSerialNumber", {"string", "Corvel Physical Disk: ZA1 0001 "}},
          {"DeviceModel", {"string", "MB2000 GCWDA"}},
          {"Description", {"string", "The physical drive has failed."}},
          {"Summary", {"string", "Physical drive failed"}},
          {"PerceivedSeverity", {"uint16", 6}},
          {"ProviderName", {"string", "VRQ Array Controller Provider"}},
          {"RecommendedActions", {"string[]", {"Replace the physical drive."}}},
          {"SystemCreationClassName", {"string", "VRQ_ComputerSystem"}},
          {"EventCategory", {"uint32", 4}},
          {"AlertType", {"uint16", 5}},
          {"ProbableCause", {"uint16", 1}},
          {"ProbableCauseDescription", {"string", "Drive failure"}},
          {"VariableNames", {"string[]", {"FailureDescription", "DriveInterface", "LastFailureDescription"}}},
          {"VariableTypes", {"uint16[]", {1, 4, 1}}},
          {"VariableValues", {"string[]", {"DiskDriveStatusChange", "2", "Failure reason 19"}}},
          {"TrapID", {"sint32", 3046}},
          {"ztkHoTrapFlags", {"sint32", 16}},
          {"sysName", {"string", kHost}},
          {"ztkDaPhyDrvFailureCode", {"sint32", 19}},
          {"ztkDaPhyDrvStatus", {"sint32", 3}},
          {"ztkDaPhyDrvType", {"sint32", 3}},
          {"IndicationOIDs", driveOids(3046, 0)}},
         3046, driveBindings(16, 0, 3, 19)},
        {"drive back to OK",
         [](json &c) { drive(c, 0)["Status"] = 1; },
         "VRQ_CorvelDiskDriveIndication", "VRQCV-PD-0001",
         {{"ztkHoTrapFlags", {"sint32", 8}}, {"ztkDaPhyDrvFailureCode", {"sint32", 0}}},
         3046, driveBindings(8, 0, 2, 0)},
        {"logical drive degraded (interim recovery)",
         [](json &c) { c["logicalDisks"][0]["Status"] = 32772; },
         "VRQ_CorvelStorageVolumeIndication", "VRQCV-LD-0003",
         {{"AlertingManagedElement", {"string", kVolumeAME}},
          {"HWLogicalLocation", {"string", "Logical Volume 1 (Unknown)"}},
          {"VariableNames", {"string[]", {"FailureDescription"}}},
          {"VariableValues", {"string[]", {"StorageVolumeStateChange"}}},
          {"DeviceOperationalStatus", {"uint16[]", {3, 32772}}},
          {"DeviceOperationalStatusPrevious", {"uint16[]", {2}}},
          {"TrapID", {"sint32", 3034}},
          {"ztkDaLogDrvStatus", {"sint32", 5}},
          {"IndicationOIDs",
           oids({"1.3.6.1.4.1.232.0.3034", "", "", "1.3.6.1.4.1.232.3.2.2.1.1.20.1", "1.3.6.1.4.1.232.3.2.3.1.1.1.1.1",
                 "1.3.6.1.4.1.232.3.2.3.1.1.2.1.1", "1.3.6.1.4.1.232.3.2.3.1.1.4.1.1"})}},
         3034, volumeBindings(12, 5)},
        {"logical drive expanding",
         [](json &c) { c["logicalDisks"][0]["Status"] = 32769; },
         "VRQ_CorvelStorageVolumeIndication", "VRQCV-LD-0005",
         // The old status stands in the second place.
         {{"DeviceOperationalStatus", {"uint16[]", {3, 32772}}},
          {"DeviceOperationalStatusPrevious", {"uint16[]", {3, 32772}}},
          {"ztkDaLogDrvStatus", {"sint32", 12}}},
         3034, volumeBindings(12, 12)},
        {"logical drive back to OK",
         [](json &c) { c["logicalDisks"][0]["Status"] = 2; },
         "VRQ_CorvelStorageVolumeIndication", "VRQCV-LD-0001",
         {{"DeviceOperationalStatus", {"uint16[]", {2}}},
          {"DeviceOperationalStatusPrevious", {"uint16[]", {3, 32769}}},
          {"ztkDaLogDrvStatus", {"sint32", 2}}},
         3034, volumeBindings(8, 2)},
        {"logical drive lost all its paths",
         [](json &c) { c["logicalDisks"][0]["Status"] = 4; },
         "VRQ_CorvelStorageVolumeIndication", "VRQCV-LD-0002",
         {{"DeviceOperationalStatus", {"uint16[]", {6, 4}}},
          {"DeviceOperationalStatusPrevious", {"uint16[]", {2}}},
          {"ztkDaLogDrvStatus", {"sint32", 3}}},
         3034, volumeBindings(16, 3)},
        {"logical drive paths back",
         [](json &c) { c["logicalDisks"][0]["Status"] = 2; },
         "VRQ_CorvelStorageVolumeIndication", "VRQCV-LD-0001",
         {{"DeviceOperationalStatusPrevious", {"uint16[]", {6, 32781}}}},
         3034, volumeBindings(8, 2)},
        {"logical drive multipath failure",
         [](json &c) { c["logicalDisks"][0]["Status"] = 32781; },
         "VRQ_CorvelStorageVolumeIndication", "VRQCV-LD-0004",
         {{"DeviceOperationalStatus", {"uint16[]", {3, 2}}},
          {"DeviceOperationalStatusPrevious", {"uint16[]", {2}}},
          {"ztkDaLogDrvStatus", {"sint32", 15}}},
         3034, volumeBindings(12, 15)},
        {"logical drive expansion queued",
         [](json &c) { c["logicalDisks"][0]["Status"] = 32775; },
         "VRQ_CorvelStorageVolumeIndication", "VRQCV-LD-0006",
         {{"DeviceOperationalStatus", {"uint16[]", {3, 32781}}},
          {"DeviceOperationalStatusPrevious", {"uint16[]", {3, 32781}}},
          {"ztkDaLogDrvStatus", {"sint32", 14}}},
         3034, volumeBindings(12, 14)},
        {"logical drive not yet available",
         [](json &c) { c["logicalDisks"][0]["Status"] = 32774; },
         "VRQ_CorvelStorageVolumeIndication", "VRQCV-LD-0007",
         {{"DeviceOperationalStatus", {"uint16[]", {3, 32775}}},
          {"DeviceOperationalStatusPrevious", {"uint16[]", {3, 32775}}},
          {"ztkDaLogDrvStatus", {"sint32", 13}}},
         3034, volumeBindings(12, 13)},
        {"logical drive encrypted without the controller key",
         [](json &c) { c["logicalDisks"][0]["Status"] = 32782; },
         "VRQ_CorvelStorageVolumeIndication", "VRQCV-LD-0008",
         {{"DeviceOperationalStatus", {"uint16[]", {6, 32774}}},
          {"DeviceOperationalStatusPrevious", {"uint16[]", {3, 32774}}},
          {"ztkDaLogDrvStatus", {"sint32", 20}}},
         3034, volumeBindings(16, 20)},
        {"logical drive encrypted with encryption disabled",
         [](json &c) { c["logicalDisks"][0]["Status"] = 32784; },
         "VRQ_CorvelStorageVolumeIndication", "VRQCV-LD-0010",
         {{"DeviceOperationalStatus", {"uint16[]", {6, 32782}}},
          {"DeviceOperationalStatusPrevious", {"uint16[]", {6, 32781}}},
          {"ztkDaLogDrvStatus", {"sint32", 24}}},
         3034, volumeBindings(16, 24)},
        {"logical drive being encrypted",
         [](json &c) { c["logicalDisks"][0]["Status"] = 32785; },
         "VRQ_CorvelStorageVolumeIndication", "VRQCV-LD-0009",
         {{"DeviceOperationalStatus", {"uint16[]", {3, 32785}}},
          {"DeviceOperationalStatusPrevious", {"uint16[]", {6, 32781}}},
          {"ztkDaLogDrvStatus", {"sint32", 1}}},
         3034, volumeBindings(12, 1)},
        {"logical drive rekey in progress",
         [](json &c) { c["logicalDisks"][0]["Status"] = 32786; },
         "VRQ_CorvelStorageVolumeIndication", "VRQCV-LD-0013",
         {{"DeviceOperationalStatus", {"uint16[]", {3, 32786}}},
          {"DeviceOperationalStatusPrevious", {"uint16[]", {3, 32785}}},
          {"ztkDaLogDrvStatus", {"sint32", 1}}},
         3034, volumeBindings(12, 1)},
        {"logical drive parity initialization in progress",
         [](json &c) { c["logicalDisks"][0]["Status"] = 32791; },
         "VRQ_CorvelStorageVolumeIndication", "VRQCV-LD-0011",
         {{"DeviceOperationalStatus", {"uint16[]", {3, 32791}}},
          {"DeviceOperationalStatusPrevious", {"uint16[]", {3, 32786}}},
          {"ztkDaLogDrvStatus", {"sint32", 18}}},
         3034, volumeBindings(12, 18)},
        {"logical drive parity initialization pending",
         [](json &c) { c["logicalDisks"][0]["Status"] = 32792; },
         "VRQ_CorvelStorageVolumeIndication", "VRQCV-LD-0012",
         {{"DeviceOperationalStatus", {"uint16[]", {3, 32792}}},
          {"DeviceOperationalStatusPrevious", {"uint16[]", {3, 32791}}},
          {"ztkDaLogDrvStatus", {"sint32", 19}}},
         3034, volumeBindings(12, 19)},
        {"logical drive OK after parity initialization",
         [](json &c) { c["logicalDisks"][0]["Status"] = 2; },
         "VRQ_CorvelStorageVolumeIndication", "VRQCV-LD-0001",
         {{"DeviceOperationalStatus", {"uint16[]", {2}}},
          {"DeviceOperationalStatusPrevious", {"uint16[]", {3, 32792}}},
          {"ztkDaLogDrvStatus", {"sint32", 2}}},
         3034, volumeBindings(8, 2)},
        {"fan failed",
         [](json &c) { c["enclosures"][0]["FanStatus"] = 32771; },
         "VRQ_CorvelStorageEnclosureIndication", "VRQCV-ENC-0006",
         {{"AlertingManagedElement", {"string", kEnclosureAME}},
          {"HWLogicalLocation", {"string", "Port 1I Box 1"}},
          {"HWSerialNumber", {"string", "Corvel Enclosure:ENC0001"}},
          {"DeviceModel", {"string", "D3700"}},
          {"TrapID", {"sint32", 8029}},
          {"ztkSsBoxBusIndex", {"sint32", 2}},
          {"ztkSsBoxFanorPowerSupplyStatus", {"sint32", 3}},
          {"IndicationOIDs",
           oids({"1.3.6.1.4.1.232.0.8029", "", "", "1.3.6.1.4.1.232.8.2.1.1.18.1.2", "1.3.6.1.4.1.232.8.2.1.1.1.1.2",
                 "1.3.6.1.4.1.232.8.2.1.1.2.1.2", "1.3.6.1.4.1.232.8.2.1.1.6.1.2", "1.3.6.1.4.1.232.8.2.1.1.4.1.2",
                 "1.3.6.1.4.1.232.8.2.1.1.17.1.2", "1.3.6.1.4.1.232.8.2.1.1.7.1.2",
                 "1.3.6.1.4.1.232.8.2.1.1.23.1.2"})}},
         8029, boxBindings(16, 7, 3)},
        {"fan back to OK",
         [](json &c) { c["enclosures"][0]["FanStatus"] = 32769; },
         "VRQ_CorvelStorageEnclosureIndication", "VRQCV-ENC-0004", {{"ztkHoTrapFlags", {"sint32", 8}}}, 8029,
         boxBindings(8, 7, 2)},
        {"power supply redundancy degraded",
         [](json &c) { c["enclosures"][0]["PowerSupplyStatus"] = 32775; },
         "VRQ_CorvelStorageEnclosureIndication", "VRQCV-ENC-0003", {{"TrapID", {"sint32", 8031}}}, 8031,
         boxBindings(12, 11, 3)},
        {"power supply non-redundant",
         [](json &c) { c["enclosures"][0]["PowerSupplyStatus"] = 32773; },
         "VRQ_CorvelStorageEnclosureIndication", "VRQCV-ENC-0001", {}, 8031, boxBindings(12, 11, 3)},
        {"power supply redundant again",
         [](json &c) { c["enclosures"][0]["PowerSupplyStatus"] = 32774; },
         "VRQ_CorvelStorageEnclosureIndication", "VRQCV-ENC-0002", {}, 8031, boxBindings(8, 11, 2)},
        {"temperature over its warning threshold",
         [](json &c) { c["enclosures"][0]["TempSensorStatus"] = 32778; },
         "VRQ_CorvelStorageEnclosureTempIndication", "VRQCV-ENC-0008",
         {{"AlertingManagedElement", {"string", kEnclosureAME}},
          {"ztkCVEncTempTrapStatus", {"sint32", 3}},
          {"IndicationOIDs", oids({"1.3.6.1.4.1.232.0.8010", "", "", "1.3.6.1.4.1.232.8.2.1.1.9.1.2"})}},
         8010, plus(leading(12), {integer("1.3.6.1.4.1.232.8.2.1.1.9.1.2", 3)})},
        {"temperature critical",
         [](json &c) { c["enclosures"][0]["TempSensorStatus"] = 32779; },
         "VRQ_CorvelStorageEnclosureTempIndication", "VRQCV-ENC-0009", {{"ztkCVEncTempTrapStatus", {"sint32", 4}}},
         8009, plus(leading(16), {integer("1.3.6.1.4.1.232.8.2.1.1.9.1.2", 4)})},
        {"temperature back",
         [](json &c) { c["enclosures"][0]["TempSensorStatus"] = 32777; },
         "VRQ_CorvelStorageEnclosureTempIndication", "VRQCV-ENC-0007", {{"ztkCVEncTempTrapStatus", {"sint32", 2}}},
         8011, plus(leading(8), {integer("1.3.6.1.4.1.232.8.2.1.1.9.1.2", 2)})},
        {"battery failed",
         [](json &c) { c["data"]["BatteryStatus"] = 2; },
         "VRQ_CorvelIndication", "VRQCV-GEN-0008",
         {{"AlertingManagedElement", {"string", kControllerAME}},
          {"HWLogicalLocation", {"string", "Corvel P440 in Slot 3"}},
          {"HWFirmwareVersion", {"string", "Corvel Controller:6.60"}},
          {"HWManufacturer", {"string", "Orva"}},
          {"HWSerialNumber", {"string", "Corvel Controller:PXYZ0A1234"}},
          {"DeviceModel", {"string", "Corvel P440"}},
          {"VariableNames", {"string[]", {"FailureDescription", "CacheSizeTotal", "CacheSerialNumber"}}},
          {"VariableTypes", {"uint16[]", {1, 5, 1}}},
          {"VariableValues", {"string[]", {"ControllerBatteryStateChange", "2147483648", "CSN778"}}},
          {"TrapID", {"sint32", 3040}},
          {"ztkDaAccelTotalMemory", {"sint32", 2097152}},
          {"IndicationOIDs",
           oids({"1.3.6.1.4.1.232.0.3040", "", "", "1.3.6.1.4.1.232.3.2.2.1.1.20.1", "1.3.6.1.4.1.232.3.2.2.1.1.2.1",
                 "1.3.6.1.4.1.232.3.2.2.2.1.1.1", "1.3.6.1.4.1.232.3.2.2.2.1.11.1", "1.3.6.1.4.1.232.3.2.2.2.1.12.1",
                 "-1", "-1"})}},
         3040, controllerBindings(16, {})},
        {"battery charging",
         [](json &c) { c["data"]["BatteryStatus"] = 3; },
         "VRQ_CorvelIndication", "VRQCV-GEN-0007", {{"IndicationOIDs", oids({"-1", {}, {}, {}, {}, {}, {}, {}, {}, {}})}},
         0, {}},
        {"battery OK",
         [](json &c) { c["data"]["BatteryStatus"] = 1; },
         "VRQ_CorvelIndication", "VRQCV-GEN-0006", {}, 0, {}},
        {"cache temporarily disabled (cache state 4)",
         [](json &c) {
             // Status and state are set together so that a single pass sees both and raises one
             // alert.
             c["data"]["CacheStatus"] = 2;
             // This state stays at 4 in the next two rows, yet they expect error code 2 where this
             // one expects 4. The expected code thus depends on CacheStatus as well as on the
             // state.
             c["data"]["CacheState"] = 4;
         },
         "VRQ_CorvelIndication", "VRQCV-GEN-0010",
         {{"TrapID", {"sint32", 3038}}, {"zkkDaAccelStatus", {"sint32", 4}}, {"ztkDaAccelErrCode", {"sint32", 4}}},
         3038,
         controllerBindings(8, {integer("1.3.6.1.4.1.232.3.2.2.2.1.2.1", 4),
                                integer("1.3.6.1.4.1.232.3.2.2.2.1.5.1", 4)})},
        {"cache not configured",
         [](json &c) { c["data"]["CacheStatus"] = 4; },
         "VRQ_CorvelIndication", "VRQCV-GEN-0012", {{"ztkHoTrapFlags", {"sint32", 16}}}, 3038,
         controllerBindings(16, {integer("1.3.6.1.4.1.232.3.2.2.2.1.2.1", 9),
                                 integer("1.3.6.1.4.1.232.3.2.2.2.1.5.1", 2)})},
        {"cache OK",
         [](json &c) { c["data"]["CacheStatus"] = 1; },
         "VRQ_CorvelIndication", "VRQCV-GEN-0009", {}, 3038,
         controllerBindings(8, {integer("1.3.6.1.4.1.232.3.2.2.2.1.2.1", 3),
                                integer("1.3.6.1.4.1.232.3.2.2.2.1.5.1", 2)})},
        {"encryption self-test failed",
         [](json &c) { c["data"]["EncryptionSelfTestStatus"] = 3; },
         "VRQ_CorvelIndication", "VRQCV-GEN-0014", {}, 0, {}},
        {"encryption NVRAM failed",
         [](json &c) { c["data"]["EncryptionCSPNvramStatus"] = 3; },
         "VRQ_CorvelIndication", "VRQCV-GEN-0016", {}, 0, {}},
        {"encryption NVRAM OK",
         [](json &c) { c["data"]["EncryptionCSPNvramStatus"] = 1; },
         "VRQ_CorvelIndication", "VRQCV-GEN-0015", {}, 0, {}},
        {"controller failed",
         [](json &c) { c["data"]["ControllerOperationalStatus"] = 3; },
         "VRQ_CorvelCntlrIndication", "VRQCV-CTRL-0002",
         {{"AlertingManagedElement", {"string", kControllerAME}},
          {"VariableValues", {"string[]", {"ControllerStateChange", "2147483648", "CSN778"}}},
          {"TrapID", {"sint32", 3015}},
          {"ztkHoTrapFlags", {"sint32", 16}},
          {"ztkDaCtrlrSlot", {"sint32", 3}},
          {"ztkDaCtrlrBoardStatus", {"sint32", 3}},
          {"IndicationOIDs",
           oids({"1.3.6.1.4.1.232.0.3015", "", "", "1.3.6.1.4.1.232.3.2.2.1.1.5.1", "1.3.6.1.4.1.232.3.2.2.1.1.10.1"})}},
         3015,
         plus(leading(16), {integer("1.3.6.1.4.1.232.3.2.2.1.1.5.1", 3), integer("1.3.6.1.4.1.232.3.2.2.1.1.10.1", 3)})},
        {"controller OK",
         [](json &c) { c["data"]["ControllerOperationalStatus"] = 1; },
         "VRQ_CorvelCntlrIndication", "VRQCV-CTRL-0001", {{"ztkDaCtrlrBoardStatus", {"sint32", 2}}}, 3015,
         plus(leading(8), {integer("1.3.6.1.4.1.232.3.2.2.1.1.5.1", 3), integer("1.3.6.1.4.1.232.3.2.2.1.1.10.1", 2)})},
        {"SSD 2 percent wear threshold",
         [](json &c) { drive(c, 1)["SSDWearStatus"] = 4; },
         "VRQ_CorvelDiskDriveIndication", "VRQCV-PD-0009",
         {{"AlertingManagedElement", {"string", kDrive2AME}},
          {"VariableValues", {"string[]", {"DiskDriveSSDStatusChange", "2", "None"}}},
          {"TrapID", {"sint32", 3049}},
          {"ztkDaPhyDrvSSDWearStatus", {"sint32", 4}},
          {"IndicationOIDs", driveOids(3049, 1)}},
         3049, driveBindings(16, 1, 4, 0, 4)},
        {"SSD worn out",
         [](json &c) { drive(c, 1)["SSDWearStatus"] = 5; },
         "VRQ_CorvelDiskDriveIndication", "VRQCV-PD-0006", {{"ztkHoTrapFlags", {"sint32", 12}}}, 3049,
         driveBindings(12, 1, 8, 0, 5)},
        {"SSD wear unknown",
         [](json &c) { drive(c, 1)["SSDWearStatus"] = 0; },
         "VRQ_CorvelDiskDriveIndication", "VRQCV-PD-0012", {}, 3046, driveBindings(8, 1, 2, 0)},
        {"drive rebuilding",
         [](json &c) { drive(c, 1)["Status"] = 32773; },
         "VRQ_CorvelDiskDriveIndication", "VRQCV-PD-0003", {{"IndicationOIDs", oids({"-1", {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}})}},
         0, {}},
        {"drive erase in progress",
         [](json &c) { drive(c, 1)["Status"] = 32769; },
         "VRQ_CorvelDiskDriveIndication", "VRQCV-PD-0013", {}, 3046, driveBindings(12, 1, 5, 0)},
        {"drive queued for secure erase keeps its failure code",
         [](json &c) {
             // Expected as drive status 7 in the trap, which is a mapped value and not the
             // fixture's own number.
             drive(c, 1)["Status"] = 32768;
             // The 7 stays in the fixture to the end of the table. The rows for 32771, 2 and 32770
             // expect failure code 0 all the same, and the last row, 32775, expects the 7 again.
             drive(c, 1)["LastFailureReason"] = 7;
         },
         "VRQ_CorvelDiskDriveIndication", "VRQCV-PD-0005", {}, 3046, driveBindings(12, 1, 7, 7)},
        {"drive with a path in error after another state",
         [](json &c) { drive(c, 1)["Status"] = 32771; },
         "VRQ_CorvelDiskDriveIndication", "VRQCV-PD-0005", {}, 3046, driveBindings(8, 1, 2, 0)},
        {"drive predictive failure",
         [](json &c) { drive(c, 1)["Status"] = 2; },
         "VRQ_CorvelDiskDriveIndication", "VRQCV-PD-0004", {}, 3046, driveBindings(12, 1, 4, 0)},
        {"SSD wear OK",
         [](json &c) { drive(c, 1)["SSDWearStatus"] = 1; },
         "VRQ_CorvelDiskDriveIndication", "VRQCV-PD-0008", {}, 3049, driveBindings(16, 1, 4, 0, 1)},
        {"SSD 5 percent wear threshold",
         [](json &c) { drive(c, 1)["SSDWearStatus"] = 3; },
         "VRQ_CorvelDiskDriveIndication", "VRQCV-PD-0010", {}, 3049, driveBindings(16, 1, 4, 0, 3)},
        {"SSD 56 day wear threshold",
         [](json &c) { drive(c, 1)["SSDWearStatus"] = 2; },
         "VRQ_CorvelDiskDriveIndication", "VRQCV-PD-0011", {}, 3049, driveBindings(16, 1, 4, 0, 2)},
        {"drive erase completed",
         [](json &c) { drive(c, 1)["Status"] = 32770; },
         "VRQ_CorvelDiskDriveIndication", "VRQCV-PD-0014", {}, 3046, driveBindings(12, 1, 6, 0)},
        // Not authenticated is degraded in the diff, with its failure code.
        {"drive not authenticated",
         [](json &c) { drive(c, 1)["Status"] = 32775; },
         "VRQ_CorvelDiskDriveIndication", "VRQCV-PD-0005", {}, 3046, driveBindings(12, 1, 1, 7)},
    };
}

// The trap OID of a snmptrapd line and the bindings after it.
struct Trap {
    // Holds the whole third field, "<trap OID name> = OID: <value>", and not the bare number, so
    // comparisons must include the left side.
    std::string oid;
    std::vector<std::string> bindings;
};

// "TRAP v2 ... | uptime | trap OID | binding | ...": no text of these
// alerts holds " | ".
Trap parseTrap(const std::string &line)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        // The separator is matched with both its spaces, so a lone bar inside a text would not
        // split it.
        size_t bar = line.find(" | ", start);
        // For the last piece there is no further separator, and the npos length takes the rest of
        // the line.
        parts.push_back(line.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos)
            break;
        // Steps over the three characters of the separator.
        start = bar + 3;
    }
    Trap t;
    // Index 0 is the header, 1 the uptime, 2 the trap OID, and bindings start at 3. A line with
    // fewer than three parts gives an empty Trap, which then fails the comparison instead of
    // reading past the end.
    if (parts.size() >= 3) {
        t.oid = parts[2];
        t.bindings.assign(parts.begin() + 3, parts.end());
    }
    return t;
}

// Runs one broker against one trap receiver. A test calls load() before start(), subscribes, and
// then repeats: edit the document through controller(), write() it, tick(), and read alerts() and
// traps(). Both of those return everything recorded so far, so tests compare against running
// totals. Environment additions go into extraEnv before start().
struct CorvelAlerts : CorvelBrokerTest {
    vtest::TrapSink sink;
    vtest::BrokerPipe broker;
    json doc;

    void SetUp() override
    {
        CorvelBrokerTest::SetUp();
        // The receiver has to be up before start(), which puts its port into the broker's
        // environment. A failed assertion here makes gtest skip the test body but still run
        // TearDown().
        ASSERT_TRUE(vtest::start_trapsink(sink, root / "trapd"));
    }
    void TearDown() override
    {
        // The broker ends before the receiver stops, so a trap sent late still has somewhere to
        // go. Some tests have already called finish() themselves, so it is reached twice there.
        finish();
        sink.proc.stop();
    }
    void load(const std::string &name)
    {
        // Replaces the whole document, dropping earlier edits and invalidating references taken
        // through controller() or drive().
        doc = fixtureOf<json>(name);
        write();
    }
    // The next state: the whole fixture through a rename.
    void write() { setFixture(doc); }
    // Editing through this reference changes the copy in memory; the broker sees nothing until
    // write().
    json &controller() { return doc["controllers"][0]; }

    void start()
    {
        // This environment fixes what the tests compare literally: the host name in paths and
        // sysName, the event database, and the loopback port for the traps.
        std::vector<std::string> env = vtest::snmp_env(root / "snmp");
        for (const std::string &e :
             {"VESK_ROOT=" + root.path(), "VRQ_LOGFILE=" + (root / "vrq.log"),
              std::string("VRQ_INDICATIONDB=") + CORVEL_SHIPPED_DB, std::string("VRQ_HOSTNAME=") + kHost,
              "VRQ_SETTINGS_FILE=" + (root / "settings.conf"), "VRQ_TRAPJOURNAL=" + (root / "traps.jsonl"),
              "VRQ_TRAPSINK=127.0.0.1:" + std::to_string(sink.port)})
            env.push_back(e);
        // Copied once at start, so a later change to extraEnv has no effect on a running broker.
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        broker.start(CORVEL_CIMBROKER, {"--indications", root / "indications.jsonl"}, root / "script.fifo", env,
                     root / "out.jsonl");
        // The provider classes are loaded as the first script lines, ahead of any subscribe or
        // tick a test sends.
        send(corvelLoad("VRQ_CV* VRQ_Corvel* VRQ_AutoStartCorvel") + kCorvelAutostart);
    }
    void send(const std::string &script) { broker.send(script); }
    void sync() { broker.sync(); }
    // One PerformWork pass, awaited.
    void tick()
    {
        // Sending the line alone starts a pass without waiting.
        // AChangeDuringAnAlertIsNeitherLostNorSentTwice relies on that and calls sync()
        // separately.
        send("tick\n");
        sync();
    }
    void finish() { broker.finish(); }
    std::vector<json> indications() const { return broker_lines::jsonLines<json>(root / "indications.jsonl"); }
    std::vector<json> alerts() const
    {
        // Reads the record file afresh on each call, so the result grows through the test and a
        // vector taken earlier does not change.
        std::vector<json> out;
        // Keeps instances whose class name begins with VRQ_Corvel (rfind at position 0 is a
        // starts-with test), so indications of other classes don't disturb the counts.
        for (const auto &i : indications())
            if (i["instance"]["path"]["class"].get<std::string>().rfind("VRQ_Corvel", 0) == 0)
                out.push_back(i["instance"]);
        return out;
    }
    // Every trap snmptrapd wrote, after waiting for COUNT of them.
    std::vector<Trap> traps(size_t count)
    {
        // An EXPECT, so that after a timeout the traps that did arrive are still returned and the
        // caller's own size check reports the difference. That check also catches surplus traps.
        EXPECT_TRUE(sink.wait_traps(count)) << vtest::read_file(sink.log());
        std::vector<Trap> out;
        for (const auto &l : sink.traps())
            out.push_back(parseTrap(l));
        return out;
    }
};

// Gives for example "VRQ_CorvelDiskDriveIndication VRQCV-PD-0002", one string that pins both the
// class and the event id.
std::string eventOf(const json &alert)
{
    return alert["path"]["class"].get<std::string>() + " " +
           alert["properties"]["EventID"]["value"].get<std::string>();
}

void expectProps(const json &alert, const json &want, const std::string &what)
{
    // Checks in one direction: each wanted property must be there, while extra properties on the
    // alert are accepted. Absence has to be asserted by the caller.
    for (auto &w : want.items()) {
        // On a missing property this returns from the helper, skipping the remaining properties,
        // but the calling test goes on.
        ASSERT_TRUE(alert["properties"].contains(w.key())) << what << ": no " << w.key();
        const json &p = alert["properties"][w.key()];
        // Type and value are compared as one pair, so the right number under the wrong type, such
        // as uint32 for uint16, fails too.
        EXPECT_EQ(json::array({p["type"], p["value"]}), w.value()) << what << ": " << w.key();
    }
}

TEST_F(CorvelAlerts, EveryTransitionRaisesItsAlertAndTrapOnce)
{
    load("C-alert-1");
    start();
    send("subscribe VRQCorvel\n");
    // The baseline pass. With every state good it must raise nothing; an alert here would shift
    // all the counts that follow.
    tick();
    ASSERT_TRUE(alerts().empty()) << log();
    // A running total, because the receiver's list is never cleared between rows.
    size_t trapsSeen = 0;
    for (const Transition &t : transitions()) {
        size_t before = alerts().size();
        t.edit(controller());
        write();
        tick();
        std::vector<json> now = alerts();
        // Exactly one more than before, so a second alert for the same edit fails as well. It
        // stops the test because now.back() would otherwise be an older alert.
        ASSERT_EQ(now.size(), before + 1) << t.what << "\n" << log();
        const json &a = now.back();
        EXPECT_EQ(eventOf(a), t.cls + " " + t.eventID) << t.what;
        expectProps(a, t.props, t.what);
        if (t.trap) {
            trapsSeen++;
            std::vector<Trap> got = traps(trapsSeen);
            // Guards got.back() below and makes sure the last trap belongs to this row.
            ASSERT_EQ(got.size(), trapsSeen) << t.what;
            // The left side is snmpTrapOID.0, the standard name under which a v2 trap carries its
            // identity.
            EXPECT_EQ(got.back().oid, ".1.3.6.1.6.3.1.1.4.1.0 = OID: .1.3.6.1.4.1.232.0." + std::to_string(t.trap))
                << t.what;
            EXPECT_EQ(got.back().bindings, t.bindings) << t.what;
        } else {
            // An alert without a trap must not carry the trap's properties at all, not even empty
            // ones.
            EXPECT_FALSE(a["properties"].contains("TrapID")) << t.what;
            EXPECT_FALSE(a["properties"].contains("sysName")) << t.what;
            EXPECT_FALSE(a["properties"].contains("ztkHoTrapFlags")) << t.what;
        }
        // The same state on the next pass raises nothing.
        tick();
        EXPECT_EQ(alerts().size(), before + 1) << t.what;
    }
    // The broker is ended first, so the final count is not taken while it could still be sending.
    finish();
    EXPECT_EQ(traps(trapsSeen).size(), trapsSeen);
}

// Keeps the order of the alerts, so a comparison with a literal list checks sequence as well as
// content.
std::vector<std::string> eventsOf(const std::vector<json> &alerts)
{
    std::vector<std::string> out;
    for (const auto &a : alerts)
        out.push_back(eventOf(a));
    return out;
}

// C-alert-first: the controller degraded with its board in error, battery
// failed and cache permanently disabled (state 13); the enclosure degraded
// with a degraded fan, a non-redundant power supply and a critical
// temperature; the logical drive waiting for encryption (32787); drives in
// SSD wear-out (32774, no gas gauge), 56-day wear (gas gauge), path in
// error (32771), state 32776, and 5 % wear without a gas gauge.
TEST_F(CorvelAlerts, FirstRunReportsTheStatesFoundAtStartOnceThenOnlyChanges)
{
    load("C-alert-first");
    start();
    send("subscribe VRQCorvel\n");
    tick();
    // The order is part of the check: controller, cache, battery, enclosure, temperature, volume,
    // drives. Fan and power supply are both not OK but share one enclosure alert, and two of the
    // five drives raise one; the other three raise none.
    const std::vector<std::string> want = {
        "VRQ_CorvelCntlrIndication VRQCV-CTRL-0002",
        "VRQ_CorvelIndication VRQCV-GEN-0011",
        "VRQ_CorvelIndication VRQCV-GEN-0008",
        "VRQ_CorvelStorageEnclosureIndication VRQCV-ENC-0005",
        "VRQ_CorvelStorageEnclosureTempIndication VRQCV-ENC-0009",
        "VRQ_CorvelStorageVolumeIndication VRQCV-LD-0001",
        "VRQ_CorvelDiskDriveIndication VRQCV-PD-0006",
        "VRQ_CorvelDiskDriveIndication VRQCV-PD-0011",
    };
    std::vector<json> a = alerts();
    // Stops on a mismatch, because the fixed indexes into a[] below depend on this list.
    ASSERT_EQ(eventsOf(a), want) << log();
    expectProps(a[0], {{"VariableValues", {"string[]", {"ControllerStateChange", "2147483648", "CSN778"}}},
                       {"ztkDaCtrlrBoardStatus", {"sint32", 3}}},
                "controller");
    // Cache state 13 is expected as error code 17 and status 5, so the code is mapped; state 4 in
    // the transition table happens to give 4.
    expectProps(a[1], {{"ztkDaAccelErrCode", {"sint32", 17}}, {"zkkDaAccelStatus", {"sint32", 5}}}, "cache");
    // A volume found at start names its reason LogicalVolumeStateChange, where a later change says
    // StorageVolumeStateChange. For the fixture's 32787 the expected status is plain {2}.
    expectProps(a[5], {{"DeviceOperationalStatus", {"uint16[]", {2}}},
                       {"VariableValues", {"string[]", {"LogicalVolumeStateChange"}}}},
                "volume");
    // On the first pass there is no earlier status to report, so the property has to be missing,
    // not empty.
    EXPECT_FALSE(a[5]["properties"].contains("DeviceOperationalStatusPrevious"));
    // SSD wear-out in the drive status: the wear trap with the status as wear.
    expectProps(a[6], {{"TrapID", {"sint32", 3049}}, {"ztkDaPhyDrvSSDWearStatus", {"sint32", 32774}}}, "wear-out");
    // The reason text differs here too: DiskDriveSSDWearOutStatusChange at start,
    // DiskDriveSSDStatusChange for a later change.
    expectProps(a[7], {{"VariableValues", {"string[]", {"DiskDriveSSDWearOutStatusChange", "2", "None"}}},
                       {"ztkDaPhyDrvSSDWearStatus", {"sint32", 2}}},
                "56 days");
    // The drive with the path in error shows up in the log although it raises no alert; these two
    // lines prove that it was seen and held back on purpose.
    EXPECT_NE(log().find("CV Physical Disk ZA10003 Status not OK: Physical path in error (32771)"), std::string::npos);
    EXPECT_NE(log().find("event 5 from status 1 to 32771 is not sent"), std::string::npos);

    tick();
    // The states are unchanged, so the second pass must add nothing.
    EXPECT_EQ(alerts().size(), want.size());
    // The drive with a path in error recovers: event 1 after 32771 sends
    // nothing; the drive in 32776 moves on to 32777: degraded in the diff.
    controller()["physicalDisks"][2]["Status"] = 1;
    // Both drives are edited before a single write, so one pass sees both changes and the count
    // below must grow by one, not two.
    controller()["physicalDisks"][3]["Status"] = 32777;
    write();
    tick();
    a = alerts();
    ASSERT_EQ(a.size(), want.size() + 1) << log();
    EXPECT_EQ(eventOf(a.back()), "VRQ_CorvelDiskDriveIndication VRQCV-PD-0005");
    // Status 32777 is expected as trap status 1 with flags 12, the same pair the transition table
    // has for 32775.
    expectProps(a.back(), {{"ztkHoTrapFlags", {"sint32", 12}}, {"ztkDaPhyDrvStatus", {"sint32", 1}}}, "32777");
    EXPECT_NE(log().find("event 1 from status 32771 to 1 is not sent"), std::string::npos);
}

TEST_F(CorvelAlerts, StatesFoundWhileIndicationsWereOffAreNeverReported)
{
    load("C-alert-first");
    start();
    // This pass runs before anyone subscribes. It takes in the states of the fixture, so the
    // passes after the subscription have no change to report.
    tick();
    send("subscribe VRQCorvel\n");
    tick();
    tick();
    EXPECT_TRUE(alerts().empty()) << log();
    // A change made while they are on is reported.
    controller()["data"]["BatteryStatus"] = 1;
    write();
    tick();
    // The fixture starts with a failed battery, so setting 1 is a real change. The single event
    // also shows that the older states are not sent along with it.
    EXPECT_EQ(eventsOf(alerts()), std::vector<std::string>{"VRQ_CorvelIndication VRQCV-GEN-0006"});
}

TEST_F(CorvelAlerts, HeartbeatOnEveryScheduledPassAndNothingWhenIndicationsAreOff)
{
    load("C-alert-1");
    // Must be set before start(), which copies it into the broker's environment.
    extraEnv = {"VRQ_HEARTBEATINDICATIONSENABLED=1", "VESK_TIME_SCALE=300"};
    start();
    // The passes lie 30 s apart, so the next would come at 78 s; a run of 55 covers exactly two
    // heartbeats.
    send("subscribe VRQCorvel\nrun 55\n"); // passes at 18 and 48 s
    sync();
    std::vector<json> a = alerts();
    ASSERT_EQ(eventsOf(a), (std::vector<std::string>{"VRQ_CorvelIndication VRQCV-GEN-0100",
                                                      "VRQ_CorvelIndication VRQCV-GEN-0100"}))
        << log();
    for (const auto &hb : a) {
        const json &p = hb["properties"];
        // The identifier isn't known beforehand, so the summary is checked against the same
        // heartbeat's own identifier.
        EXPECT_EQ(p["Summary"]["value"],
                  "Array controller provider heartbeat " + p["IndicationIdentifier"]["value"].get<std::string>());
        EXPECT_FALSE(p.contains("AlertingManagedElement"));
        EXPECT_FALSE(p.contains("VariableNames"));
        EXPECT_FALSE(p.contains("HWLogicalLocation"));
        // The first place is "-1" and the other nine are null, the same form as for the battery
        // alerts that have no trap.
        EXPECT_EQ(p["IndicationOIDs"]["value"], json({"-1", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                      nullptr, nullptr, nullptr}));
    }
    // Indications disabled: neither the heartbeat nor an alert.
    send("unsubscribe VRQCorvel\n");
    // The battery fails while nobody is subscribed, a change that would otherwise raise an alert
    // and trap 3040.
    controller()["data"]["BatteryStatus"] = 2;
    write();
    tick();
    tick();
    // Still the two heartbeats from before, after two further passes.
    EXPECT_EQ(alerts().size(), 2u) << log();
    // Covers the whole test: the heartbeats sent no trap either.
    EXPECT_TRUE(sink.traps().empty());
}

// The trap pass-through refuses every trap: the indication is delivered
// all the same; the broker refuses the delivery: the trap is sent all the
// same. Neither is retried on the next pass.
TEST_F(CorvelAlerts, AFailedTrapOrDeliveryLosesNeitherTheOther)
{
    load("C-alert-1");
    extraEnv = {"VRQ_TRAPFAIL=1"};
    start();
    send("subscribe VRQCorvel\n");
    tick();
    controller()["enclosures"][0]["FanStatus"] = 32771;
    write();
    tick();
    // A second pass with the fan still failed; a retry of the refused trap or a repeated alert
    // would show up here.
    tick();
    EXPECT_EQ(eventsOf(alerts()), std::vector<std::string>{"VRQ_CorvelStorageEnclosureIndication VRQCV-ENC-0006"});
    EXPECT_NE(log().find("Failed sending snmp trap to Kelm 8029"), std::string::npos);
    // The broker ends before the receiver is checked, so an empty list is not just a matter of
    // looking too early.
    finish();
    EXPECT_TRUE(sink.traps().empty());

    // Without this the second broker would refuse its traps as well, and the second half needs
    // them to go out.
    extraEnv.clear();
    // Puts the fan back to good, so that the new broker's first pass is a clean baseline. The old
    // record file is removed next, since alerts() would otherwise still return the first half's
    // indication.
    load("C-alert-1");
    ::unlink((root / "indications.jsonl").c_str());
    start();
    send("subscribe VRQCorvel\nindications fail\n");
    tick();
    controller()["enclosures"][0]["FanStatus"] = 32771;
    write();
    tick();
    tick();
    // The delivery was refused on both passes, so nothing may stand in the record file.
    EXPECT_TRUE(alerts().empty());
    EXPECT_NE(log().find("indication send failure"), std::string::npos);
    std::vector<Trap> t = traps(1);
    // The first half left the receiver empty, so a count of 1 means this alert's trap and no
    // repeat of it.
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].oid, ".1.3.6.1.6.3.1.1.4.1.0 = OID: .1.3.6.1.4.1.232.0.8029");
}

// Texts are cut to 47 bytes in their bindings and kept whole in the
// properties; no text is taken as a format.
TEST_F(CorvelAlerts, LongAndPercentTextsReachBindingsCutAndPropertiesWhole)
{
    load("C-alert-1");
    // 62 bytes long. The first 47 end in "longer than fo", with the percent sequences inside the
    // part that is kept, so both the cut and the literal handling show in the binding.
    const std::string model = "Model %s%n%x with a name that is longer than forty-seven bytes";
    controller()["enclosures"][0]["Model"] = model;
    write();
    // The model is written before the broker starts, so the baseline pass already knows it and the
    // fan change is the one event of the test.
    start();
    send("subscribe VRQCorvel\n");
    tick();
    controller()["enclosures"][0]["FanStatus"] = 32770;
    write();
    tick();
    std::vector<json> a = alerts();
    ASSERT_EQ(a.size(), 1u) << log();
    // Two properties carry the model, and both must hold the full text.
    expectProps(a[0], {{"ztkSsBoxModel", {"string", model}}, {"DeviceModel", {"string", model}}}, "model");
    std::vector<Trap> t = traps(1);
    ASSERT_EQ(t.size(), 1u);
    ASSERT_GE(t[0].bindings.size(), 7u);
    // Index 6 is the model: flags, host name, location, controller and box number, and vendor come
    // before it, as laid out in boxBindings().
    EXPECT_EQ(t[0].bindings[6], text("1.3.6.1.4.1.232.8.2.1.1.4.1.2", model.substr(0, 47)));
}

// A change that lands while a pass is reading (and alerting on) the
// controller data is raised on the next pass, once.
TEST_F(CorvelAlerts, AChangeDuringAnAlertIsNeitherLostNorSentTwice)
{
    load("C-alert-1");
    start();
    send("subscribe VRQCorvel\n");
    tick();
    // The delay is added after the baseline pass, to hold the next pass in its read long enough
    // for the second edit.
    controller()["readDelayMs"] = 1500;
    controller()["data"]["BatteryStatus"] = 2;
    write();
    // Sent without sync(), because tick() would return only after the pass had ended and the
    // recovery could then no longer fall inside it.
    send("tick\n");
    // While the pass waits in its read of the battery failure, the battery
    // recovers.
    ASSERT_TRUE(vtest::wait_until([&] { return log().find("Controller Data count changed") != std::string::npos; },
                                  20000));
    // Written while the first pass is still busy. That pass must report the failure it has begun
    // to read and leave the recovery to the next one.
    controller()["data"]["BatteryStatus"] = 1;
    write();
    // Waits for the delayed pass. The first tick after it should raise the recovery, and the
    // second shows that neither event is repeated.
    sync();
    tick();
    tick();
    EXPECT_EQ(eventsOf(alerts()), (std::vector<std::string>{"VRQ_CorvelIndication VRQCV-GEN-0008",
                                                             "VRQ_CorvelIndication VRQCV-GEN-0006"}))
        << log();
}

} // namespace
