// The storage model of the array-controller provider inside cimbroker: the fixture of corvel_storage_e2e.
#ifndef CORVEL_STORAGE_FIXTURE_H
#define CORVEL_STORAGE_FIXTURE_H

#include "corvel_broker.h"
#include "storage_paths.h"
#include "vtest.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace broker_lines;
using namespace corvel_storage;

namespace cvstorage {

const std::string kAS = "VRQ_CVArraySystem.CreationClassName=\"VRQ_CVArraySystem\",Name=\"PXYZ0A1234\"";
// The serial after the class name keeps its blank.
const std::string kSet = byID("VRQ_CVStorageRedundancySet", "VRQ_CVStorageRedundancySet-600508B1 001C4D53");
const std::string kCapPrimordial = byID("VRQ_CVStorageCapabilities", "VRQ_CVStorageCapabilities-1");
const std::string kCapPool = byID("VRQ_CVStorageCapabilities", "VRQ_CVStorageCapabilities-1-1");
// The part after the class name is the DeviceID of the drive.
const std::string kStats1 = byID("VRQ_CVMediaAccessStatData", "VRQ_CVMediaAccessStatData-MB2000GCWDA-ZA10001");

inline std::string full(const std::string &path)
{
    // The expected maps below use paths without this prefix; expectClass adds it before comparing.
    return "//testhost/root/orvq:" + path;
}
inline std::string drive(const std::string &deviceID)
{
    return device("VRQ_CVDiskDrive", deviceID);
}
inline std::string setting(const std::string &serial)
{
    // settingProps builds the same InstanceID from the serial, so the two must change together.
    return byID("VRQ_CVStorageSetting", "VRQ_CVStorageSetting-" + serial);
}

using CorvelStorage = CorvelBrokerTest;

// Expected instances of one class: path (without host and namespace) and
// its properties in order.
using Instances = std::map<std::string, std::vector<Prop>>;

// Each class's enumeration holds exactly WANT.
inline void expectClass(const BrokerRun &r, int nth, const std::string &cls, const Instances &want)
{
    std::map<std::string, ojson> got;
    // NTH counts the script's enum commands whatever their class; CLS only labels a failure. With
    // a script from enumAll, a class's place in the list decides its NTH.
    for (const auto &i : r.items("enum", nth))
        got[i["path"]["text"].get<std::string>()] = i["properties"];
    std::set<std::string> gotPaths, wantPaths;
    for (const auto &g : got)
        gotPaths.insert(g.first);
    for (const auto &w : want)
        wantPaths.insert(full(w.first));
    // Compares the paths alone first, so one message shows both the missing and the unexpected
    // instances.
    EXPECT_EQ(gotPaths, wantPaths) << cls;
    for (const auto &w : want)
        if (got.count(full(w.first)))
            expectProps(got[full(w.first)], w.second, w.first);
}

// The four system keys of a device class, as its instance starts.
inline std::vector<Prop> deviceKeys(const std::string &cls, const std::string &deviceID,
                             const std::string &systemName = "PXYZ0A1234")
{
    // These come first in an instance, and the order matters since expected properties are listed
    // in order. Pass SYSTEMNAME for a device of another system.
    return {{"SystemCreationClassName", "string", "VRQ_CVArraySystem"},
            {"CreationClassName", "string", cls},
            {"SystemName", "string", systemName},
            {"DeviceID", "string", deviceID}};
}

// Joins two lists in order, leaving the caller's A as it was. Argument-dependent lookup does not
// search this namespace for it, so code outside needs a using directive.
inline std::vector<Prop> operator+(std::vector<Prop> a, const std::vector<Prop> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// An array of one text, since StatusDescriptions is a string[] property.
const ojson kOKStatus = ojson::array({"Physical Disk is operating properly"});

// An extent: keys, name, place, status, then the block counts.
inline std::vector<Prop> extentProps(const std::string &id, const std::string &name, const std::string &place,
                              std::vector<Prop> status, int extentStatus, std::vector<Prop> blocks,
                              const std::string &systemName = "PXYZ0A1234")
{
    // The parameters STATUS and BLOCKS hide the functions of the same names in here; callers pass
    // what those return. The type is written out before each braced list because a bare one cannot
    // be an operand of +.
    std::vector<Prop> p = deviceKeys("VRQ_CVStorageExtent", id, systemName) +
                          std::vector<Prop>{{"Name", "string", name}, {"ElementName", "string", place}};
    return p + status +
           std::vector<Prop>{{"ExtentStatus", "uint16[]", ojson::array({extentStatus})},
                             {"EnabledDefault", "uint16", 2},
                             {"EnabledState", "uint16", 5},
                             {"RequestedState", "uint16", 12}} +
           blocks;
}

inline std::vector<Prop> status(int health, ojson operational, ojson descriptions)
{
    // The values go in as given, so OPERATIONAL and DESCRIPTIONS must already be arrays, such as
    // kOKStatus.
    return {{"HealthState", "uint16", health},
            {"OperationalStatus", "uint16[]", operational},
            {"StatusDescriptions", "string[]", descriptions}};
}

inline std::vector<Prop> blocks(long long size, long long count, long long hours)
{
    // COUNT serves for both block numbers. blocks(512, 1000, 0) gives these four properties and
    // nothing more.
    std::vector<Prop> p = {{"BlockSize", "uint64", size},
                           {"ConsumableBlocks", "uint64", count},
                           {"NumberOfBlocks", "uint64", count},
                           {"Primordial", "boolean", true}};
    // Zero hours means that the property is absent, not that it is expected to be 0.
    if (hours)
        p.push_back({"TotalPowerOnHours", "uint64", hours});
    return p;
}

// A pool of C1: 2,969,600 bytes in all (512 x 1000 + 4096 x 100 + 512 x
// 2000 + 512 x 1000 + 512 x 1000), 2,457,600 remaining.
inline std::vector<Prop> poolProps(const std::string &id, const std::string &elementName, const std::string &poolID)
{
    // Both sums are fixed, so this fits only a state with those drives and volumes. The space in
    // use is 2,969,600 - 2,457,600 = 512,000 bytes, as much as 1000 blocks of 512.
    return {{"InstanceID", "string", id},
            {"ElementName", "string", elementName},
            {"PoolID", "string", poolID},
            {"TotalManagedSpace", "uint64", 2969600},
            {"RemainingManagedSpace", "uint64", 2457600}};
}

// Capabilities of four data drives: even count, more than three.
inline std::vector<Prop> capabilitiesProps(const std::string &id, const std::string &elementName, int dataRedundancy,
                                    bool noSinglePoint, int packageRedundancy)
{
    // The redundancy given is both default and maximum, while the minimums stay fixed. With 2,
    // true and 1 the data values are 2, 2, 1 and the package values 1, 1, 0.
    return {{"InstanceID", "string", id},
            {"ElementName", "string", elementName},
            {"ElementType", "uint16", 5},
            {"DeltaReservationDefault", "uint16", 0},
            {"DeltaReservationMax", "uint16", 0},
            {"DeltaReservationMin", "uint16", 0},
            {"DataRedundancyDefault", "uint16", dataRedundancy},
            {"DataRedundancyMax", "uint16", dataRedundancy},
            {"DataRedundancyMin", "uint16", 1},
            {"NoSinglePointOfFailure", "boolean", noSinglePoint},
            {"NoSinglePointOfFailureDefault", "boolean", noSinglePoint},
            {"PackageRedundancyDefault", "uint16", packageRedundancy},
            {"PackageRedundancyMax", "uint16", packageRedundancy},
            {"PackageRedundancyMin", "uint16", 0}};
}

inline std::vector<Prop> settingProps(const std::string &serial, const std::string &raid, int data, int package)
{
    std::vector<Prop> p = {{"InstanceID", "string", "VRQ_CVStorageSetting-" + serial},
                           {"ChangeableType", "uint16", 0},
                           {"DeltaReservationGoal", "uint8", 0},
                           {"DeltaReservationMax", "uint8", 0},
                           {"DeltaReservationMin", "uint8", 0},
                           {"ElementName", "string", raid},
                           {"NoSinglePointOfFailure", "boolean", true}};
    // A negative DATA leaves out all six redundancy properties, and PACKAGE is then ignored.
    if (data < 0)
        return p;
    // Goal, maximum and minimum share one value; the three data properties come before the three
    // package ones.
    for (const char *n : {"DataRedundancyGoal", "DataRedundancyMax", "DataRedundancyMin"})
        p.push_back({n, "uint16", data});
    for (const char *n : {"PackageRedundancyGoal", "PackageRedundancyMax", "PackageRedundancyMin"})
        p.push_back({n, "uint16", package});
    return p;
}

// A volume: the values that differ between volumes; null leaves the
// property out.
struct VolumeRow {
    // Serial and system name together make the path, so they must differ as a pair between rows.
    // There is no constructor: a braced row fills the fields in the order declared here, and
    // moving a field shifts its values.
    std::string serial, systemName;
    int accelerator;
    // The ojson fields are the ones that can be null; the plain ones always appear in the result.
    ojson blockSize, numberOfBlocks;
    // Also decides NoSinglePointOfFailure in volumeProps: 2 gives true, 1 and 0 give false.
    int tolerance;
    std::string elementName;
    // The last two belong to array properties, so they hold arrays even for a single value.
    ojson dataRedundancy, packageRedundancy, operational, descriptions;
    int health, extentStatus;
    ojson osName;
    long long stripe;
    bool deleteable;
    int encryption;
    ojson parity, percent;
    int type;
    ojson relatedLUN, cacheState;
    int smartPath;
};

inline std::vector<Prop> volumeProps(const VolumeRow &v)
{
    // In the order expected of an instance; a property that some volumes lack still has its place
    // here and is dropped below. ConsumableBlocks is 0 for any volume, whatever its block count.
    std::vector<Prop> rows = {{"Accelerator", "uint16", v.accelerator},
                              {"Name", "string", v.serial},
                              {"NameFormat", "uint16", 2},
                              {"ConsumableBlocks", "uint64", 0},
                              {"BlockSize", "uint64", v.blockSize},
                              {"DeltaReservation", "uint8", 0},
                              {"NumberOfBlocks", "uint64", v.numberOfBlocks},
                              {"IsBasedOnUnderlyingRedundancy", "boolean", false},
                              {"FaultTolerance", "uint16", v.tolerance},
                              {"ElementName", "string", v.elementName},
                              {"NoSinglePointOfFailure", "boolean", v.tolerance > 1},
                              {"DataRedundancy", "uint16", v.dataRedundancy},
                              {"PackageRedundancy", "uint16", v.packageRedundancy},
                              {"OperationalStatus", "uint16[]", v.operational},
                              {"StatusDescriptions", "string[]", v.descriptions},
                              {"HealthState", "uint16", v.health},
                              {"EnabledDefault", "uint16", 2},
                              {"EnabledState", "uint16", 5},
                              {"RequestedState", "uint16", 12},
                              {"ExtentStatus", "uint16[]", {v.extentStatus}},
                              {"OSName", "string", v.osName},
                              {"StripeSize", "uint32", v.stripe},
                              {"Deleteable", "boolean", v.deleteable},
                              {"EncryptionStatus", "uint16", v.encryption},
                              {"RapidParityPercentComplete", "real32", v.parity},
                              {"PercentComplete", "uint16", v.percent},
                              {"LogicalVolumeType", "uint16", v.type},
                              {"RelatedLUN", "uint16", v.relatedLUN},
                              {"CacheVolumeCacheState", "uint16", v.cacheState},
                              {"SSDSmartPathStatus", "uint16", v.smartPath}};
    std::vector<Prop> p = deviceKeys("VRQ_CVStorageVolume", v.serial, v.systemName);
    // The third member of a Prop is its value. Dropping nulls here keeps the order of the rest,
    // and a property left out is not the same as one expected to be null.
    for (const auto &r : rows)
        if (!std::get<2>(r).is_null())
            p.push_back(r);
    return p;
}

inline Instances volumeInstances(const std::vector<VolumeRow> &rows)
{
    Instances out;
    // The system name is part of the key, so equal serials on two systems stay apart, while a row
    // repeating both replaces the earlier one.
    for (const auto &v : rows)
        out[device("VRQ_CVStorageVolume", v.serial, v.systemName)] = volumeProps(v);
    return out;
}

// The order is also that of the commands enumAll writes, so inserting a class shifts the NTH of
// those after it.
const std::vector<std::string> kElementClasses = {
    "VRQ_CVStorageVolume",        "VRQ_CVStorageExtent",        "VRQ_CVStorageSetting",
    "VRQ_CVPrimordialPool",       "VRQ_CVStoragePool",          "VRQ_CVStorageCapabilities",
    "VRQ_CVStorageRedundancySet", "VRQ_CVMediaAccessStatData",
};

inline std::string enumAll(const std::vector<std::string> &classes)
{
    // One command per line, in the order given; an empty list gives an empty script.
    std::string s;
    for (const auto &c : classes)
        s += "enum " + c + "\n";
    return s;
}

} // namespace cvstorage

#endif
