// libVRQCorvelMRA: the records of one snapshot (controller data, enclosures,
// physical and logical drives, paths, statistics) and their getters.
#ifndef VRQ_CORVELRECORDS_H
#define VRQ_CORVELRECORDS_H

#include "CorvelCodes.h"
#include "physloc.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

typedef uint32_t DiskIDType;

// The named values of a record and the names marked unreadable.
class CorvelFields {
public:
    CorvelFields();
    ~CorvelFields();
    CorvelFields(const CorvelFields &other);
    CorvelFields &operator=(const CorvelFields &other);

    // Each read answers false when NAME is absent, marked unavailable or
    // of another JSON type (OUT is then unchanged).
    bool has(const char *name) const;
    bool readText(const char *name, std::string &out) const;
    bool readInt(const char *name, long long &out) const;
    bool readUnsigned(const char *name, unsigned long long &out) const;
    bool readBool(const char *name, bool &out) const;
    bool readIntArray(const char *name, std::vector<long long> &out) const;
    bool readTextArray(const char *name, std::vector<std::string> &out) const;
    // Any JSON number.
    bool readReal(const char *name, double &out) const;
    // The record's JSON text: equal texts mean equal records.
    std::string text() const;

    struct Impl;
    // Shared by the copies of a record (its values are only read).
    std::shared_ptr<Impl> impl;
};

class CorvelPhysicalPath;
std::string pathsToPortStr(const std::vector<CorvelPhysicalPath> &paths);

// One path of a drive or an enclosure: the controller port and the box and
// bay it leads to.
class CorvelPhysicalPath {
public:
    std::string getPort() const;
    int getEnclosureBoxNumber() const;
    int getBay() const;
    uint16_t getStatus() const;
    bool operator==(const CorvelPhysicalPath &o) const;
    CorvelFields fields;
};

// Base of the item records: named fields and the present paths.
class CorvelItem {
public:
    std::vector<CorvelPhysicalPath> getPaths() const { return _paths; }
    std::vector<CorvelPhysicalPath> getLastAllPhysicalPaths() const { return _lastPaths; }
    void setLastAllPhysicalPaths(const std::vector<CorvelPhysicalPath> &paths) { _lastPaths = paths; }
    std::string text() const { return fields.text(); }

    CorvelFields fields;
    std::vector<CorvelPhysicalPath> _paths;

protected:
    std::string textField(const char *name) const;
    long long intField(const char *name) const;
    bool boolField(const char *name) const;

private:
    std::vector<CorvelPhysicalPath> _lastPaths;
};

// 23 counters of a drive's media access statistics.
struct CorvelDiskStats {
    uint64_t counters[23] = {};
};

class CorvelEnclosure : public CorvelItem {
public:
    uint32_t getEnclosureBoxNumber() const { return static_cast<uint32_t>(intField("EnclosureBoxNumber")); }
    std::string getSerialNumber() const { return textField("SerialNumber"); }
    EnclosureStatusTypeEnum getOverallStatus() const
    {
        return static_cast<EnclosureStatusTypeEnum>(intField("OverallStatus"));
    }
    uint32_t getBoxNumber() const { return static_cast<uint32_t>(intField("BoxNumber")); }
    std::string getModel() const { return textField("Model"); }
    std::string getManufacturer() const { return textField("Manufacturer"); }
    std::string getFWVersion() const { return textField("FWVersion"); }
    // Change monitor: status parts, identity texts and the change mask.
    EnclosureFanStatusTypeEnum getFanStatus() const
    {
        return static_cast<EnclosureFanStatusTypeEnum>(intField("FanStatus"));
    }
    EnclosurePowerSupplyStatusTypeEnum getPowerSupplyStatus() const
    {
        return static_cast<EnclosurePowerSupplyStatusTypeEnum>(intField("PowerSupplyStatus"));
    }
    EnclosureTempSensorStatusTypeEnum getTempSensorStatus() const
    {
        return static_cast<EnclosureTempSensorStatusTypeEnum>(intField("TempSensorStatus"));
    }
    // Of the enclosure's drive cage.
    CageBackPlaneSpeedTypeEnum getBackplaneSpeed() const
    {
        return static_cast<CageBackPlaneSpeedTypeEnum>(intField("BackplaneSpeed"));
    }
    // As the controller reports it; negative when it reports nonsense.
    int getDriveBays() const { return static_cast<int>(intField("DriveBays")); }
    CageDuplexLocationTypeEnum getDuplexLocation() const
    {
        return static_cast<CageDuplexLocationTypeEnum>(intField("DuplexLocation"));
    }
    // Fields that differ from the record of LAST with the same box number
    // (its position in INDEX), or CVEnclosureNotFound. The item compares try
    // the position INDEX holds on entry first.
    uint32_t compare(const std::vector<CorvelEnclosure> &last, unsigned &index) const;
    static std::string OverallStatusToStr(int status);
    static std::string FanStatusToStr(int status);
    static std::string PowerSupplyStatusToStr(int status);
    static std::string TempSensorStatusToStr(int status);
};

// Value getters of a physical drive: (name, type); 0 when unreadable.
#define CORVEL_DRIVE_VALUES(X)                                                                                         \
    X(TotalPowerOnHours, unsigned long long)                                                                           \
    X(PercentEnduranceUsed, int)                                                                                       \
    X(LifeRemaining, int)                                                                                              \
    X(SSDWearStatus, uint16_t)                                                                                         \
    X(Interface, uint16_t)                                                                                             \
    X(Placement, uint16_t)                                                                                             \
    X(DriveRotationalSpeed, uint32_t)                                                                                  \
    X(NegotiatedWidth, uint32_t)                                                                                       \
    X(NegotiatedSpeed, unsigned long long)                                                                             \
    X(VoskCarrierAuthStatus, uint16_t)

#define CORVEL_DRIVE_CHECKS(X)                                                                                         \
    X(SanitizeEraseSupported)                                                                                          \
    X(CryptoScrambleEraseSupported)                                                                                    \
    X(BlockEraseSupported)                                                                                             \
    X(OverWriteEraseSupported)

class CorvelPhysicalDisk : public CorvelItem {
public:
    std::string getSerialNumber() const { return textField("SerialNumber"); }
    std::string getModel() const { return textField("Model"); }
    std::string getManufacturer() const { return textField("Manufacturer"); }
    std::string getFirmWareRevision() const { return textField("FirmWareRevision"); }
    int getEnclosureBoxNumber() const { return static_cast<int>(intField("EnclosureBoxNumber")); }
    int getBay() const { return static_cast<int>(intField("Bay")); }
    DiskIDType getDiskID() const { return static_cast<DiskIDType>(intField("DiskID")); }
    CorvelPhysicalDiskStatusEnum getStatus() const
    {
        return static_cast<CorvelPhysicalDiskStatusEnum>(intField("Status"));
    }
    CorvelPhysicalDiskConfigEnum getConfiguration() const
    {
        return static_cast<CorvelPhysicalDiskConfigEnum>(intField("Configuration"));
    }
    bool hasMNPData() const { return fields.has("DiskStats"); }
#define CORVEL_DRIVE_VALUE(name, type)                                                                                 \
    type get##name() const                                                                                             \
    {                                                                                                                  \
        return static_cast<type>(intField(#name));                                                                     \
    }
    CORVEL_DRIVE_VALUES(CORVEL_DRIVE_VALUE)
#undef CORVEL_DRIVE_VALUE
#define CORVEL_DRIVE_CHECK(name)                                                                                       \
    bool check##name() const                                                                                           \
    {                                                                                                                  \
        return boolField(#name);                                                                                       \
    }
    CORVEL_DRIVE_CHECKS(CORVEL_DRIVE_CHECK)
#undef CORVEL_DRIVE_CHECK
    bool getSupportsGasGauge() const
    {
        return boolField("SupportsGasGauge");
    }
    std::string getVoskCarrierOtherAuthStatus() const
    {
        return textField("VoskCarrierOtherAuthStatus");
    }
    // Summary getters of the drive views: "DiskID", "EnclosureBoxNumber",
    // "BlockSize", "TotalBlocks"; the port names of the present paths
    // joined by ",".
    DiskIDType getId() const { return getDiskID(); }
    int getBox() const { return getEnclosureBoxNumber(); }
    int getBlockSize() const { return static_cast<int>(intField("BlockSize")); }
    long long getTotalBlocks() const { return intField("TotalBlocks"); }
    std::string getPort() const { return pathsToPortStr(getPaths()); }
    static std::string diskConfigToStr(int configuration);
    static std::string diskStatusToStr(int status);
    bool getIsHotSwappable() const { return boolField("IsHotSwappable"); }
    // Revisions of the carrier's application and boot-loader firmware.
    int getVoskCarrierAppFWRev() const { return static_cast<int>(intField("VoskCarrierAppFWRev")); }
    int getVoskCarrierBootLoaderFWRev() const { return static_cast<int>(intField("VoskCarrierBootLoaderFWRev")); }
    // "EncryptionStatus" into OUT; 0 when read.
    int getEncryptionStatus(uint16_t &out) const;
    // 0 when the counters were read.
    int getDiskStats(CorvelDiskStats &out) const;
    // Capacity: "BlockSize" (bytes), "TotalBlocks", "RemainingBlocks"; 0
    // when unreadable, and as the record gives them (may be negative).
    long long getRemainingBlocks() const { return intField("RemainingBlocks"); }
    // The counters; every counter all ones (not available) when they cannot
    // be read.
    CorvelDiskStats getDiskStatistics() const;
    // Change monitor: the fields it compares and their texts.
    uint16_t getLastFailureReason() const { return static_cast<uint16_t>(intField("LastFailureReason")); }
    bool getIsActiveSpare() const { return boolField("IsActiveSpare"); }
    // Fields that differ from the record of LAST for the same drive (its
    // position in INDEX), or CVPhysicalDiskNotFound.
    uint32_t compare(const std::vector<CorvelPhysicalDisk> &last, unsigned &index) const;
    static std::string SSDWearStatusToStr(int status);
    static std::string diskLastFailureReasonToStr(int reason);
};

class CorvelLogicalDisk : public CorvelItem {
public:
    std::string getSerialNumber() const { return textField("SerialNumber"); }
    unsigned getLogicalVolumeNumber() const { return static_cast<unsigned>(intField("LogicalVolumeNumber")); }
    int getLogicalVolumeType() const { return static_cast<int>(intField("LogicalVolumeType")); }
    uint16_t getRelatedLUN() const { return static_cast<uint16_t>(intField("RelatedLUN")); }
    int getStatus() const { return static_cast<int>(intField("Status")); }
    // The drives of ALLDISKS whose serial numbers the record lists as members.
    std::vector<CorvelPhysicalDisk> logicalToAllPhysicals(const std::vector<CorvelPhysicalDisk> &allDisks) const;
    std::vector<CorvelPhysicalDisk> getLastAllPhysicalDisks() const { return _lastDisks; }
    void setLastAllPhysicalDisks(const std::vector<CorvelPhysicalDisk> &disks) { _lastDisks = disks; }
    // Summary getters of the volume views: "BlockSize", "TotalBlocks",
    // "Tolerance", and the ids of the data and spare drives ("DataDriveIDs",
    // "SpareDriveIDs"; empty when unreadable).
    int getBlockSize() const { return static_cast<int>(intField("BlockSize")); }
    long long getTotalBlocks() const { return intField("TotalBlocks"); }
    int getTolerance() const { return static_cast<int>(intField("Tolerance")); }
    std::vector<DiskIDType> getDataDriveIDs() const;
    std::vector<DiskIDType> getSpareDriveIDs() const;
    static std::string toleranceToStr(int tolerance);
    static std::string statusToStr(int status);
    // Change monitor: the fields it compares.
    std::string getDriveLabel() const { return textField("DriveLabel"); }
    // Fields that differ from the record of LAST with the same serial number
    // (its position in INDEX), or CVLogicalDiskNotFound.
    uint32_t compare(const std::vector<CorvelLogicalDisk> &last, unsigned &index) const;

    // Storage-volume data, as the record gives it (0, false or empty when
    // unreadable).
    std::string getOSName() const { return textField("OSName"); }
    unsigned long long getStripeSize() const { return static_cast<unsigned long long>(intField("StripeSize")); }
    bool getDeleteable() const { return boolField("Deleteable"); }
    // "EncryptionStatus" into OUT; 0 when read.
    int getEncryptionStatus(uint16_t &out) const;
    float getRapidParityPercentComplete() const;
    int getPercentComplete() const { return static_cast<int>(intField("PercentComplete")); }
    uint16_t getCacheVolumeCacheState() const { return static_cast<uint16_t>(intField("CacheVolumeCacheState")); }
    uint16_t getSSDSmartPathStatus() const { return static_cast<uint16_t>(intField("SSDSmartPathStatus")); }
    int getAcceleratorStatus() const { return static_cast<int>(intField("AcceleratorStatus")); }
    long long getConsumedPhysicalBytes() const { return intField("ConsumedPhysicalBytes"); }
    bool getAtLeastOneSpareAvailable() const { return boolField("AtLeastOneSpareAvailable"); }
    // The id of the member drive that the spare SPAREID stands in for, or
    // all bits set when none: "ReplacedDiskIDs" lists [spare id, replaced id]
    // pairs.
    DiskIDType getReplacedDiskID(DiskIDType spareID) const;

private:
    std::vector<CorvelPhysicalDisk> _lastDisks;
};

class CorvelQCUArray {
public:
    std::string getArrayID() const { return _arrayID; }
    void setArrayID(const std::string &id) { _arrayID = id; }
    std::vector<CorvelPhysicalDisk> getLastDataDisks() const { return _data; }
    std::vector<CorvelPhysicalDisk> getLastSpareDisks() const { return _spare; }
    void setLastDataDisks(const std::vector<CorvelPhysicalDisk> &d) { _data = d; }
    void setLastSpareDisks(const std::vector<CorvelPhysicalDisk> &d) { _spare = d; }

private:
    std::string _arrayID;
    std::vector<CorvelPhysicalDisk> _data, _spare;
};

struct CorvelControllerPCIInfo {
    uint32_t boardID = 0;
    unsigned int domain = 0;
    uint8_t bus = 0, device = 0, function = 0;
};

// Controller-data getters: (name, out type). The fixture member is NAME.
#define CORVEL_CONTROLLER_NUMBERS(X)                                                                                   \
    X(ControllerOperationalStatus, controllerOperationalStatusEnum)                                                    \
    X(ZPXSupportedType, uint16_t)                                                                                      \
    X(RebuildPriority, uint16_t)                                                                                       \
    X(ExpandPriority, uint16_t)                                                                                        \
    X(BatteryStatus, uint16_t)                                                                                         \
    X(CacheBoardPresent, uint16_t)                                                                                     \
    X(CacheHasBattery, uint16_t)                                                                                       \
    X(CacheParityReadErrors, uint32_t)                                                                                 \
    X(CacheParityWriteErrors, uint32_t)                                                                                \
    X(ExtendedCacheSizeTotal, unsigned long long)                                                                      \
    X(SplitWriteSize, uint32_t)                                                                                        \
    X(SplitReadSize, uint32_t)                                                                                         \
    X(CacheSizeTotal, uint32_t)                                                                                        \
    X(ReadCacheStatus, uint16_t)                                                                                       \
    X(CacheReadPercent, uint16_t)                                                                                      \
    X(CacheWritePercent, uint16_t)                                                                                     \
    X(CacheSizeInBytes, uint32_t)                                                                                      \
    X(ControllerTemperature, int32_t)                                                                                  \
    X(CacheModuleTemperature, int32_t)                                                                                 \
    X(SuperCapTemperature, int32_t)                                                                                    \
    X(NumberOfSASPorts, uint16_t)                                                                                      \
    X(NumberOfSASInternalPorts, uint16_t)                                                                              \
    X(NumberOfSASExternalPorts, uint16_t)                                                                              \
    X(CacheBackupPowerSource, uint16_t)                                                                                \
    X(CacheStatus, uint16_t)                                                                                           \
    X(CacheState, uint16_t)                                                                                            \
    X(ControllerStatus, uint16_t)                                                                                      \
    X(CacheOperationalStatus, uint16_t)                                                                                \
    X(EncryptionSelfTestStatus, uint16_t)                                                                              \
    X(EncryptionCSPNvramStatus, uint16_t)                                                                              \
    X(EncryptCntlrPwdSetStatus, uint16_t)                                                                              \
    X(EncryptCryptoOfficerPwdSetStatus, uint16_t)                                                                      \
    X(EncryptedCntlrPwdAvailStatus, uint16_t)                                                                          \
    X(EncryptFWLockStatus, uint16_t)                                                                                   \
    X(UnencryptLDCreationPolicy, uint16_t)                                                                             \
    X(EncryptLDCreationPolicy, uint16_t)                                                                               \
    X(PCISlotNumber, int)

// Read by the change monitor only.
#define CORVEL_CONTROLLER_MONITOR_NUMBERS(X) X(NumberOfSCSIBuses, uint16_t)

#define CORVEL_CONTROLLER_TEXTS(X)                                                                                     \
    X(ControllerSerialNumber)                                                                                          \
    X(CacheSerialNumber)                                                                                               \
    X(FirmwareVersion)                                                                                                 \
    X(DriverName)                                                                                                      \
    X(DriverVersion)                                                                                                   \
    X(Manufacturer)                                                                                                    \
    X(Model)

#define CORVEL_CONTROLLER_CHECKS(X)                                                                                    \
    X(HBAModeSupported)                                                                                                \
    X(HBAModeEnabled)                                                                                                  \
    X(SanitizeEraseSupported)                                                                                          \
    X(SplitCacheSupported)

// The controller-data record of one snapshot.
class CorvelControllerData {
public:
#define CORVEL_NUMBER_GETTER(name, type)                                                                               \
    int get##name(type &out) const                                                                                     \
    {                                                                                                                  \
        return readNumber(#name, out);                                                                                 \
    }
    CORVEL_CONTROLLER_NUMBERS(CORVEL_NUMBER_GETTER)
    CORVEL_CONTROLLER_MONITOR_NUMBERS(CORVEL_NUMBER_GETTER)
#undef CORVEL_NUMBER_GETTER
#define CORVEL_TEXT_GETTER(name)                                                                                       \
    int get##name(std::string &out) const                                                                              \
    {                                                                                                                  \
        return readText(#name, out);                                                                                   \
    }
    CORVEL_CONTROLLER_TEXTS(CORVEL_TEXT_GETTER)
#undef CORVEL_TEXT_GETTER
#define CORVEL_CHECK(name)                                                                                             \
    bool check##name() const                                                                                           \
    {                                                                                                                  \
        return readCheck(#name);                                                                                       \
    }
    CORVEL_CONTROLLER_CHECKS(CORVEL_CHECK)
#undef CORVEL_CHECK

    // Up to 8 entries; the rest 0.
    int getEncryptionStatus(uint16_t (&out)[8]) const;
    // "Physloc": 8 numbers, the bytes of the record (byte 0: detail | source << 4).
    int getPhysloc(physloc_t &out) const;
    // "PCIInfo": {"boardID", "domain", "bus", "device", "function"}.
    int getPCIInfo(CorvelControllerPCIInfo &out) const;
    // "Ports": the initiator port names; replaces OUT.
    int getCVPorts(std::vector<std::string> &out) const;
    // "FirmwareVersion" under the name the handlers use.
    int getFWVersion(std::string &out) const { return readText("FirmwareVersion", out); }
    // "ControllerType".
    int getControllerType(controllerTypeEnum &out) const { return readNumber("ControllerType", out); }

    std::string text() const
    {
        return fields.text();
    }
    // Change monitor: the CVData bits of the fields that differ from LAST,
    // and the texts of the coded fields.
    uint32_t compare(const CorvelControllerData &last) const;
    static std::string operationalStatusToStr(int status);
    static std::string zpxToStr(int code);
    static std::string batteryStatusToStr(int status);
    static std::string presenceToStr(int code);
    static std::string cacheStatusToStr(int status);
    static std::string cacheStateToStr(int state);
    static std::string priorityToStr(int priority);
    CorvelFields fields;

private:
    template <class T>
    int readNumber(const char *name, T &out) const
    {
        long long v;
        if (!fields.readInt(name, v))
            return MRA_STATUS_DATA_NOT_AVAILABLE;
        out = static_cast<T>(v);
        return MRA_STATUS_SUCCESS;
    }
    int readNumber(const char *name, unsigned long long &out) const;
    int readText(const char *name, std::string &out) const;
    bool readCheck(const char *name) const;
};

#endif
