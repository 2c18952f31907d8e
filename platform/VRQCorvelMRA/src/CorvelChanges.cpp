// The change masks of records against the last snapshot and the texts of
// their codes.
#include "CorvelMRAImpl.h"

#include <algorithm>
#include <map>
#include <sstream>

using namespace corvelmra;

namespace {

// NAME reads alike in A and B: both unreadable, or equal values.
bool sameField(const CorvelFields &a, const CorvelFields &b, const char *name)
{
    const json *x = readable(a, name), *y = readable(b, name);
    // A field readable on one side only counts as different, so a value that appears or disappears
    // between snapshots is reported. Returning here also keeps null pointers away from the
    // dereference below.
    if (!x || !y)
        return !x && !y;
    // Comparing the JSON values rather than the typed getters covers arrays and objects in one
    // step.
    return *x == *y;
}

// A mask bit and the fields it stands for.
struct ChangeBit {
    uint32_t bit;
    // Only the pointers are kept, so the names must outlive the table; string literals do. Several
    // names may share a bit.
    std::vector<const char *> names;
};

// Sets a bit as soon as one of its names differs. If "CacheStatus" is equal but
// "NumberOfSCSIBuses" is not, CVDataCacheStatus is set, and the mask does not tell which of the
// two moved. A name misspelt in a table is unreadable on both sides, compares as equal and so
// never sets its bit.
uint32_t fieldMask(const CorvelFields &a, const CorvelFields &b, const std::vector<ChangeBit> &bits)
{
    uint32_t mask = 0;
    for (const auto &c : bits)
        for (const char *n : c.names)
            if (!sameField(a, b, n))
                mask |= c.bit;
    return mask;
}

bool samePaths(const std::vector<CorvelPhysicalPath> &a, const std::vector<CorvelPhysicalPath> &b)
{
    // The sizes must be compared first, because this form of std::equal reads as many elements
    // from B as A has. Order matters: the same paths listed in another order count as a change.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// The mask of N against its match in LAST: NOTFOUND when none matches, else
// the differing fields and PATHSBIT when the last paths differ.
template <class Item>
uint32_t itemMask(const Item &n, const std::vector<Item> &last, unsigned &index, uint32_t notFound,
                  const std::vector<ChangeBit> &bits, uint32_t pathsBit)
{
    std::string key = itemKey(n);
    // The lists keep their order: the position INDEX holds on entry is tried
    // first, so a pass over a list stays linear.
    size_t hint = index < last.size() ? index : 0;
    // With an empty LAST the body never runs, so the remainder below never divides by zero and the
    // result is NOTFOUND.
    for (size_t k = 0; k < last.size(); k++) {
        // Starts at the hint and wraps, so each position is tried at most once: with 4 records and
        // INDEX 2 the order is 2, 3, 0, 1. An INDEX past the end starts at 0.
        size_t i = (hint + k) % last.size();
        if (itemKey(last[i]) != key)
            continue;
        // Written only on a match; after NOTFOUND the caller's INDEX still holds its old value. If
        // several records share the key, the first one in probing order wins.
        index = static_cast<unsigned>(i);
        uint32_t mask = fieldMask(n.fields, last[i].fields, bits);
        // A PATHSBIT of 0 switches the path comparison off. The lists compared are those stored
        // with setLastAllPhysicalPaths, not the present paths from getPaths, so they must be set
        // on both records before comparing.
        if (pathsBit && !samePaths(n.getLastAllPhysicalPaths(), last[i].getLastAllPhysicalPaths()))
            mask |= pathsBit;
        return mask;
    }
    // The search runs from N to LAST only: a record found in LAST alone shows up only when the
    // lists are compared the other way round.
    return notFound;
}

// The text of CODE in TABLE, or "Unknown (code)".
std::string codeText(const std::map<int, const char *> &table, int code)
{
    auto it = table.find(code);
    // Keeps the number of an unlisted code visible: with a table of 0 to 3, code 7 gives "Unknown
    // (7)", while a listed 0 gives plain "Unknown".
    return it != table.end() ? it->second : "Unknown (" + std::to_string(code) + ")";
}

} // namespace

uint32_t CorvelControllerData::compare(const CorvelControllerData &last) const
{
    // Built once, on the first call, and shared by later ones. Fields are looked up by name, so an
    // entry such as "InstanceID" needs no getter.
    static const std::vector<ChangeBit> bits = {
        {CVDataInstanceID, {"InstanceID"}},
        {CVDataPCISlotNumber, {"PCISlotNumber"}},
        {CVDataControllerSerialNumber, {"ControllerSerialNumber"}},
        {CVDataControllerAddress, {"ControllerAddress"}},
        {CVDataControllerType, {"ControllerType"}},
        {CVDataOpStatus, {"ControllerOperationalStatus"}},
        {CVDataFWVersion, {"FirmwareVersion"}},
        {CVDataManufacturer, {"Manufacturer"}},
        {CVDataModel, {"Model"}},
        {CVDataZPXSupported, {"ZPXSupportedType"}},
        {CVDataBatteryStatus, {"BatteryStatus"}},
        {CVDataCacheBoard, {"CacheBoardPresent"}},
        {CVDataCacheBattery, {"CacheHasBattery"}},
        {CVDataCacheState, {"CacheState"}},
        {CVDataCacheParityReadErrs, {"CacheParityReadErrors"}},
        {CVDataCacheParityWriteErrs, {"CacheParityWriteErrors"}},
        {CVDataCacheReadPercent, {"CacheReadPercent"}},
        {CVDataCacheWritePercent, {"CacheWritePercent"}},
        {CVDataCacheSerialNumber, {"CacheSerialNumber"}},
        {CVDataCacheSize, {"CacheSizeInBytes"}},
        {CVDataRebuildPriority, {"RebuildPriority"}},
        {CVDataExpandPriority, {"ExpandPriority"}},
        {CVDataNumberOfSASPorts, {"NumberOfSASPorts"}},
        {CVDataCacheStatus, {"CacheStatus", "NumberOfSCSIBuses"}},
        {CVDataStatus, {"ControllerStatus"}},
        {CVDataEncryptSelfTest, {"EncryptionSelfTestStatus"}},
        {CVDataEncryptCSPNvram, {"EncryptionCSPNvramStatus"}},
        {CVDataEncryptRTCSram, {"EncryptionRTCSramStatus"}},
    };
    // There is one controller record on each side, so no key search is needed; 0 means that none
    // of the listed fields differ.
    return fieldMask(fields, last.fields, bits);
}

std::string CorvelControllerData::operationalStatusToStr(int status)
{
    return codeText({{0, "Unknown"}, {1, "OK"}, {2, "Degraded"}, {3, "Error"}, {4, "Removed"}}, status);
}

std::string CorvelControllerData::zpxToStr(int code)
{
    return codeText({{0, "Unknown"}, {1, "Not supported"}, {2, "Supported"}}, code);
}

std::string CorvelControllerData::batteryStatusToStr(int status)
{
    return codeText({{0, "Unknown"}, {1, "OK"}, {2, "Failed"}, {3, "Not fully charged"}, {4, "Not present"}},
                    status);
}

std::string CorvelControllerData::presenceToStr(int code)
{
    return codeText({{0, "Unknown"}, {1, "Present"}, {2, "Absent"}}, code);
}

std::string CorvelControllerData::cacheStatusToStr(int status)
{
    return codeText({{0, "Unknown"},
                     {1, "OK"},
                     {2, "Temporarily disabled"},
                     {3, "Permanently disabled"},
                     {4, "Not configured"}},
                    status);
}

std::string CorvelControllerData::cacheStateToStr(int state)
{
    // No table here: state 3 gives "Cache state 3", and no value is treated as unknown.
    return "Cache state " + std::to_string(state);
}

std::string CorvelControllerData::priorityToStr(int priority)
{
    return codeText({{0, "Unknown"}, {1, "Low"}, {2, "Medium"}, {3, "High"}}, priority);
}

uint32_t CorvelEnclosure::compare(const std::vector<CorvelEnclosure> &last, unsigned &index) const
{
    static const std::vector<ChangeBit> bits = {
        {CVEnclosureOverallStatusChanged, {"OverallStatus"}},
        {CVEnclosureFanStatusChanged, {"FanStatus"}},
        {CVEnclosurePowerSupplyStatusChanged, {"PowerSupplyStatus"}},
        {CVEnclosureTempSensorStatusChanged, {"TempSensorStatus"}},
        {CVEnclosureBoxNumberChanged, {"BoxNumber"}},
        {CVEnclosureCVPortsChanged, {"Ports"}},
        {CVEnclosureBoxIndexChanged, {"EnclosureBoxNumber"}},
    };
    // "Ports" is compared as a field of the record, while the paths bit comes from the stored path
    // lists, so either can be set without the other.
    return itemMask(*this, last, index, CVEnclosureNotFound, bits, CVEnclosureCVPathsChanged);
}

std::string CorvelEnclosure::OverallStatusToStr(int status)
{
    // The listed codes have gaps: 1, 4 and 5 come out as "Unknown (n)".
    return codeText({{0, "Unknown"}, {2, "OK"}, {3, "Degraded"}, {6, "Error"}}, status);
}

std::string CorvelEnclosure::FanStatusToStr(int status)
{
    // Fan, power supply and temperature sensor codes occupy separate ranges, so a code passed to
    // the wrong function is not mistaken for a valid one: 32773 here gives "Unknown (32773)".
    return codeText({{32768, "Not detected"}, {32769, "OK"}, {32770, "Degraded"}, {32771, "Failed"}}, status);
}

std::string CorvelEnclosure::PowerSupplyStatusToStr(int status)
{
    return codeText(
        {{32772, "Not detected"}, {32773, "Non-redundant"}, {32774, "Redundant"}, {32775, "Redundant, degraded"}},
        status);
}

std::string CorvelEnclosure::TempSensorStatusToStr(int status)
{
    return codeText({{32776, "Not detected"}, {32777, "OK"}, {32778, "Warning"}, {32779, "Critical"}}, status);
}

uint32_t CorvelPhysicalDisk::compare(const std::vector<CorvelPhysicalDisk> &last, unsigned &index) const
{
    // "DiskStats" is compared as a whole, so a change in a single counter sets
    // CVPhysicalDiskMNPDataChange.
    static const std::vector<ChangeBit> bits = {
        {CVPhysicalDiskBoxChange, {"EnclosureBoxNumber"}},
        {CVPhysicalDiskBayChange, {"Bay"}},
        {CVPhysicalDiskPortChange, {"Port"}},
        {CVPhysicalDiskStatusChange, {"Status"}},
        {CVPhysicalDiskConfigChange, {"Configuration"}},
        {CVPhysicalDiskMNPDataChange, {"DiskStats"}},
        {CVPhysicalDiskRemainingChange, {"RemainingBlocks"}},
        {CVPhysicalDiskActiveSpareChange, {"IsActiveSpare"}},
        {CVPhysicalDiskSSDStatusChange, {"SSDWearStatus"}},
    };
    return itemMask(*this, last, index, CVPhysicalDiskNotFound, bits, CVPhysicalDiskPathsChange);
}

std::string CorvelPhysicalDisk::diskStatusToStr(int status)
{
    // Two ranges are listed, 0 to 4 and 32768 to 32775; a code between them, such as 5, gives
    // "Unknown (5)".
    return codeText({{0, "Unknown"},
                     {1, "OK"},
                     {2, "Predictive failure"},
                     {3, "Error"},
                     {4, "All paths failed"},
                     {32768, "Queued for secure erase"},
                     {32769, "Erase in progress"},
                     {32770, "Erase completed"},
                     {32771, "Physical path in error"},
                     {32772, "Transient data drive"},
                     {32773, "Rebuild"},
                     {32774, "SSD wear-out"},
                     {32775, "Not authenticated"}},
                    status);
}

std::string CorvelPhysicalDisk::SSDWearStatusToStr(int status)
{
    return codeText({{0, "Unknown"},
                     {1, "OK"},
                     {2, "56 day threshold"},
                     {3, "5 percent threshold"},
                     {4, "2 percent threshold"},
                     {5, "Wear-out"}},
                    status);
}

std::string CorvelPhysicalDisk::diskLastFailureReasonToStr(int reason)
{
    // Only 0 has a text of its own; reason 17 gives "Failure reason 17".
    if (reason == 0)
        return "None";
    return "Failure reason " + std::to_string(reason);
}

uint32_t CorvelLogicalDisk::compare(const std::vector<CorvelLogicalDisk> &last, unsigned &index) const
{
    static const std::vector<ChangeBit> bits = {
        {CVTotalBlocksChanged, {"TotalBlocks"}},
        {CVLogicalDriveLabelChanged, {"DriveLabel"}},
        {CVLogicalToleranceChanged, {"Tolerance"}},
        {CVLogicalStatusChanged, {"Status"}},
        {CVLogicalAcceleratorChanged, {"Accelerator"}},
        {CVConsumedPhysicalBytesChanged, {"ConsumedPhysicalBytes"}},
        {CVDeleteableChanged, {"Deleteable"}},
    };
    // The 0 turns off the path comparison for volumes. The drives stored with
    // setLastAllPhysicalDisks are not compared either, so a change there leaves the mask
    // untouched.
    return itemMask(*this, last, index, CVLogicalDiskNotFound, bits, 0);
}
