// libVRQCorvelMRA: the array-controller data library.
//
// The controllers, their enclosures, physical and logical drives, paths and
// statistics are read from a JSON fixture, <root>/sim/corvel/controllers.json
// (setting "CorvelFixture" overrides the file). The file is read again
// whenever it changed (modification time, size or inode) at the next fresh
// read or counter query; the CorvelController objects stay the same across
// reloads (matched by their "id"), so pointers to them stay valid.
//
// Fixture:
//   {"controllers": [{"id": "A",
//                     "data": {"ControllerSerialNumber": "P1", ...},
//                     "enclosures": [{...}], "physicalDisks": [{...}],
//                     "logicalDisks": [{...}],
//                     "identifyResult": 0, "identifyDelayMs": 0,
//                     "readDelayMs": 0}]}
// Every record is an object whose member names are the getters' names
// without "get" ("ControllerSerialNumber", "EnclosureBoxNumber", ...). A
// member that is absent, or named in the record's "unavailable" list, cannot
// be read: a controller-data getter answers MRA_STATUS_DATA_NOT_AVAILABLE and
// leaves its argument as it was; an item getter answers the empty text or 0.
// A record or value of the wrong JSON type is logged and treated as absent.
//
// The compares of the change monitor name the fields behind each mask bit;
// a few have no getter and are only compared: "InstanceID",
// "ControllerAddress", "ControllerType", "EncryptionRTCSramStatus" (controller
// data), "Port" (drive), "Accelerator", "ConsumedPhysicalBytes" and
// "Deleteable" (logical drive). A field differs when its JSON value differs
// or when it can be read in one record and not in the other. A test drives a
// sequence of states by replacing the file between passes.
//
// Identify requests are appended to <root>/sim/corvel/identify.jsonl, one
// JSON line each: controller id, drive serial numbers, duration, start and
// end (CLOCK_MONOTONIC, microseconds) and result.
#ifndef VRQ_CORVELMRA_H
#define VRQ_CORVELMRA_H

#include "Logger.h"
#include "physloc.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

// The enumerations hold any value a record gives (int underlying type).
enum MRAStatusEnum : int {
    MRA_STATUS_SUCCESS = 0,
    MRA_STATUS_DATA_NOT_AVAILABLE = 1,
    MRA_STATUS_NO_NEXT = 2,
    MRA_STATUS_FAILED = 3,
    MRA_STATUS_FORCE_NOT_SUPPORTED = 4
};

enum controllerOperationalStatusEnum : int {
    controllerOperationalStatusUnknown = 0,
    controllerOperationalStatusOK = 1,
    controllerOperationalStatusDegraded = 2,
    controllerOperationalStatusError = 3,
    controllerOperationalRemoved = 4
};

enum controllerStatusEnum : int {
    controllerStatusUnknown = 0,
    controllerStatusOther = 1,
    controllerStatusOK = 2,
    controllerStatusError = 3
};

enum controllerTypeEnum : int {
    controllerTypeUnknown = 0,
    controllerTypeParallelSCSI = 1,
    controllerTypeSAS = 2,
    controllerTypeSATA = 3
};

// Further codes of the controller record; properties carry them unchanged.
enum ZPXSupportedTypeEnum : int {
    ZPXSupportedTypeUnknown = 0,
    ZPXSupportedTypeYes = 1,
    ZPXSupportedTypeNo = 2,
    ZPXSupportedTypeNA = 3
};

enum rebuildPriorityEnum : int {
    rebuildPriorityUnknown = 0,
    rebuildPriorityLow = 1,
    rebuildPriorityMedium = 2,
    rebuildPriorityHigh = 3,
    rebuildPriorityNA = 4,
    rebuildPriorityMediumHigh = 5
};

enum expandPriorityEnum : int {
    expandPriorityUnknown = 0,
    expandPriorityLow = 1,
    expandPriorityMedium = 2,
    expandPriorityHigh = 3,
    expandPriorityNA = 4
};

enum batteryStatusEnum : int {
    batteryStatusUnknown = 0,
    batteryStatusOK = 1,
    batteryStatusFailed = 2,
    batteryStatusNotFullyCharged = 3,
    batteryStatusNotPresent = 4
};

enum cacheBoardPresentEnum : int {
    cacheBoardPresentUnknown = 0,
    cacheBoardPresentYes = 1,
    cacheBoardPresentNo = 2,
    cacheBoardPresentNA = 3
};

enum cacheHasBatteryEnum : int {
    cacheHasBatteryUnknown = 0,
    cacheHasBatteryYes = 1,
    cacheHasBatteryNo = 2,
    cacheHasBatteryNA = 3
};

enum cacheStatusEnum : int {
    cacheStatusUnknown = 0,
    cacheStatusOK = 1,
    cacheStatusTemporarilyDisabled = 2,
    cacheStatusPermanentlyDisabled = 3,
    cacheStatusNotConfigured = 4
};

enum readCacheStatusEnum : int {
    readCacheStatusUnKnown = 0,
    readCacheStatusOK = 1,
    readCacheStatusReadAllocationError = 2
};

enum cacheBackupPowerSourceEnum : int {
    cacheBackupPowerSourceUnknown = 0,
    cacheBackupPowerSourceAccelBattery = 1,
    cacheBackupPowerSourceAccelCapacitor = 2,
    cacheBackupPowerSourceNotApplicable = 3
};

enum cacheOperationalStatusEnum : int {
    cacheOperationalStatusUnknown = 0,
    cacheOperationalStatusOther = 1,
    cacheOperationalStatusOK = 2,
    cacheOperationalStatusDegraded = 3,
    cacheOperationalStatusError = 4
};

enum EncryptionStatusEnum : int {
    EncryptionStatusUnknown = 0,
    EncryptionStatusOther = 1,
    EncryptionStatusNotEnabled = 2,
    EncryptionStatusEnabledLocalKeyMode = 3,
    EncryptionEnableRemoteKeyManagerMode = 4
};

enum EncryptSelfTestStatusEnum : int {
    EncryptSelfTestStatusUnknown = 0,
    EncryptSelfTestStatusOther = 1,
    EncryptSelfTestStatusPass = 2,
    EncryptSelfTestStatusFailed = 3
};

enum EncryptCSPNvramStatusEnum : int {
    EncryptCSPNvramStatusUnknown = 0,
    EncryptCSPNvramStatusOK = 1,
    EncryptCSPNvramStatusOther = 2,
    EncryptCSPNvramStatusDetectionFailed = 3
};

enum EncryptCntlrPwdSetStatusEnum : int {
    EncryptCntlrPwdSetStatusUnknown = 0,
    EncryptCntlrPwdSetStatusOther = 1,
    EncryptCntlrPwdSetStatusTrue = 2,
    EncryptCntlrPwdSetStatusFalse = 3
};

enum EncryptCryptoOfficerPwdSetStatusEnum : int {
    EncryptCryptoOfficerPwdSetStatusUnknown = 0,
    EncryptCryptoOfficerPwdSetStatusOther = 1,
    EncryptCryptoOfficerPwdSetStatusTrue = 2,
    EncryptCryptoOfficerPwdSetStatusFalse = 3
};

enum EncryptedCntlrPwdAvailStatusEnum : int {
    EncryptedCntlrPwdAvailStatusUnknown = 0,
    EncryptedCntlrPwdAvailStatusOther = 1,
    EncryptedCntlrPwdAvailStatusPasswordMissing = 2,
    EncryptedCntlrPwdAvailStatusPasswordActive = 3
};

enum EncryptFWLockStatusEnum : int {
    EncryptFWLockStatusUnknown = 0,
    EncryptFWLockStatusOther = 1,
    EncryptFWLockStatusTrue = 2,
    EncryptFWLockStatusFalse = 3
};

enum UnencryptLDCreationPolicyEnum : int {
    UnencryptLDCreationPolicyUnknown = 0,
    UnencryptLDCreationPolicyOther = 1,
    UnencryptLDCreationPolicyTrue = 2,
    UnencryptLDCreationPolicyFalse = 3
};

enum EncryptLDCreationPolicyEnum : int {
    EncrypteLDvCreationPolicyUnknown = 0,
    EncryptLDCreationPolicyOther = 1,
    EncryptLDDrvCreationPolicyTrue = 2,
    EncryptLDCreationPolicyFalse = 3
};

// The controller's cache-state code.
enum cacheStateEnum : int {
    cacheStateNone = 0,
    cacheStateOK = 1,
    cacheStateRedundantControllerSizeMismatch = 2,
    cacheStateCacheDisabledExpandInProgress = 3,
    cacheStateCacheDisableLowBatteries = 4,
    cacheStateCacheDisabledLowResources = 5,
    cacheStateErrorReadingCacheBoard = 6,
    cacheStateRequiresRebootToEnableCache = 7,
    cacheStateDisabledRunDiagnostics = 8,
    cacheStateDisabledSnapshotInProgress = 9,
    cacheStateErrorWritingCacheBoard = 10,
    cacheStateWrongCacheBoardAttached = 11,
    cacheStatePossibleDataLossFromLowBattery = 12,
    cacheStateErrorDetectedRunDiagnostics = 13,
    cacheStateValidDataInCacheBoardFound = 14,
    cacheStateCapacitorChargeLow = 15,
    cacheStateCapacitorNotAttached = 16,
    cacheStateCapacitorBackupOperationFailed = 17,
    cacheStateCapacitorRestoreOperationFailed = 18,
    cacheStateCapacitorHardwareFailure = 19,
    cacheStateCapacitorFailedToCharge = 20,
    cacheStateDisabledArrayAccelBoardNotAttached = 21,
    cacheStateDisabledLowBatteriesonRedundantController = 22,
    cacheStateDisabledZPXNotEnabledButZPXVolumesFound = 23,
    cacheStateDisabledFlashlightFlashMemoryErased = 24,
    cacheStateDisabledECCErrors = 25,
    cacheStateDisabledECCErrorsatPost = 26,
    cacheStateDisabledBatteriesHotremoved = 27,
    cacheStateDisabledNotEnoughBatteries = 28,
    cacheStateDisabledUnsupportedBatteries = 29,
    cacheStateDisabledIncompatibleCacheModule = 30,
    cacheStateDisabledDueToUnsavedCacheInTheController = 31,
    cacheStateDisabledAndRunningAtFailsafeSpeed = 32,
    cacheStateDisabledCacheModuleNotSupportedByFirmware = 33,
    CacheSatetDisabledCableErrorToCentralizedBackupPowerSource = 34
};

enum CorvelPhysicalDiskConfigEnum : int {
    CorvelPhysicalDiskConfigUnknown = 0,
    CorvelPhysicalDiskConfigOther = 1,
    CorvelPhysicalDiskConfigData = 2,
    CorvelPhysicalDiskConfigSpare = 3
};

enum CorvelPhysicalDiskStatusEnum : int {
    CorvelPhysicalDiskStatusUnknown = 0,
    CorvelPhysicalDiskStatusOK = 1,
    CorvelPhysicalDiskStatusPredictiveFailure = 2,
    CorvelPhysicalDiskStatusError = 3,
    CorvelPhysicalDiskStatusAllPathsFailed = 4,
    CorvelPhysicalDiskStatusQueuedForSecureErase = 32768,
    CorvelPhysicalDiskStatusEraseInProgress = 32769,
    CorvelPhysicalDiskStatusEraseCompleted = 32770,
    CorvelPhysicalDiskStatusPhysicalPathInError = 32771,
    CorvelPhysicalDiskStatusTransientDataDrive = 32772,
    CorvelPhysicalDiskStatusRebuild = 32773,
    CorvelPhysicalDiskStatusSSDWearOut = 32774,
    CorvelPhysicalDiskStatusNotAuthenticated = 32775
};

enum CorvelLogicalDiskStatusEnum : int {
    CorvelLogicalDiskStatusUnknown = 0,
    CorvelLogicalDiskStatusOther = 1,
    CorvelLogicalDiskStatusOk = 2,
    CorvelLogicalDiskStatusFailed = 3,
    CorvelLogicalDiskStatusAllPathsFailed = 4,
    CorvelLogicalDiskStatusBadDriveConnection = 32768,
    CorvelLogicalDiskStatusCurrentlyExpanding = 32769,
    CorvelLogicalDiskStatusOverHeating = 32770,
    CorvelLogicalDiskStatusWasOverHeating = 32771,
    CorvelLogicalDiskStatusInterimRecovery = 32772,
    CorvelLogicalDiskStatusNotConfigured = 32773,
    CorvelLogicalDiskStatusNotYetAvailable = 32774,
    CorvelLogicalDiskStatusExpansionQueued = 32775,
    CorvelLogicalDiskStatusReadyForRecovery = 32776,
    CorvelLogicalDiskStatusCurrentlyRecovering = 32777,
    CorvelLogicalDiskStatusWrongDeviceReplaced = 32778,
    CorvelLogicalDiskStatusEraseInProgress = 32779,
    CorvelLogicalDiskStatusEraseCompleted = 32780,
    CorvelLogicalDiskStatusPhysicalPathInError = 32781,
    CorvelLogicalDiskStatusNoAccessEncryptedWithNoControllerKey = 32782,
    CorvelLogicalDiskStatusNoAccessEncryptedWithControllerEncryptionNotEnabled = 32784,
    CorvelLogicalDiskStatusTransformingFromUnencryptedToEncrypted = 32785,
    CorvelLogicalDiskStatusNewLogicalDriveKeyRekeyInProgress = 32786,
    CorvelLogicalDiskStatusUnencryptedToEncryptedTransformationNotStarted = 32787,
    CorvelLogicalDiskStatusNewLogicalDriveKeyRekeyRequestReceived = 32788,
    CorvelLogicalDiskStatusScsiIdConflict = 32789,
    CorvelLogicalDiskStatusEjected = 32790,
    CorvelLogicalDiskStatusRPIInProgress = 32791,
    CorvelLogicalDiskStatusRPIPending = 32792
};

// Logical volume types (CorvelLogicalDisk::getLogicalVolumeType).
enum CorvelLogicalDiskVolumeTypeEnum : int {
    CorvelLogicalDiskVolumeTypeDataLUN = 2,
    CorvelLogicalDiskVolumeTypeCacheLUN = 3
};

enum CorvelPhysicalDiskSSDWearStatusEnum : int {
    CorvelPhysicalDiskSSDWearStatusUnknown = 0,
    CorvelPhysicalDiskSSDWearStatusOK = 1,
    CorvelPhysicalDiskSSDWearStatus56DayThreshold = 2,
    CorvelPhysicalDiskSSDWearStatus5PercentThreshold = 3,
    CorvelPhysicalDiskSSDWearStatus2PercentThreshold = 4,
    CorvelPhysicalDiskSSDWearStatusWearOut = 5
};

enum EnclosureStatusTypeEnum : int {
    EnclosureStatusTypeUnknown = 0,
    EnclosureStatusTypeOK = 2,
    EnclosureStatusTypeDegraded = 3,
    EnclosureStatusTypeError = 6
};

// Component states of an enclosure, each in its own vendor range.
// Change monitor: the enclosure parts, the mask bits of the compares.
enum EnclosureFanStatusTypeEnum : int {
    EnclosureFanStatusTypeNotDetected = 32768,
    EnclosureFanStatusTypeOK = 32769,
    EnclosureFanStatusTypeDegraded = 32770,
    EnclosureFanStatusTypeFailed = 32771
};

enum EnclosurePowerSupplyStatusTypeEnum : int {
    EnclosurePowerSupplyStatusTypeNotDetected = 32772,
    EnclosurePowerSupplyStatusTypeNonRedundant = 32773,
    EnclosurePowerSupplyStatusTypeRedundant = 32774,
    EnclosurePowerSupplyStatusTypeRedundantDegraded = 32775
};

enum EnclosureTempSensorStatusTypeEnum : int {
    EnclosureTempSensorStatusTypeNotDetected = 32776,
    EnclosureTempSensorStatusTypeOK = 32777,
    EnclosureTempSensorStatusTypeWarning = 32778,
    EnclosureTempSensorStatusTypeCritical = 32779
};

enum CageBackPlaneSpeedTypeEnum : int {
    CageBackPlaneSpeedTypeOther = 0,
    CageBackPlaneSpeedTypeUltra2 = 1,
    CageBackPlaneSpeedTypeUltra3 = 2,
    CageBackPlaneSpeedTypeUltra320 = 3,
    CageBackPlaneSpeedTypeSAS1 = 4,
    CageBackPlaneSpeedTypeSAS2 = 5
};

enum CageDuplexLocationTypeEnum : int {
    CageDuplexLocationTypeNone = 0,
    CageDuplexLocationTypeDuplexTop = 1,
    CageDuplexLocationTypeDuplexBottom = 2
};

enum CorvelPhysicalDiskAuthStatusEnum : int {
    CorvelPhysicalDiskAuthStatusNotSupported = 0,
    CorvelPhysicalDiskAuthStatusNotAuthenticated = 1,
    CorvelPhysicalDiskAuthStatusAuthenticated = 2,
    CorvelPhysicalDiskAuthStatusOther = 3
};

enum CVDataChangeBits : uint32_t {
    CVDataInstanceID = 0x1,
    CVDataPCISlotNumber = 0x2,
    CVDataControllerSerialNumber = 0x4,
    CVDataControllerAddress = 0x8,
    CVDataControllerType = 0x10,
    CVDataOpStatus = 0x20,
    CVDataFWVersion = 0x40,
    CVDataManufacturer = 0x80,
    CVDataModel = 0x100,
    CVDataZPXSupported = 0x200,
    CVDataBatteryStatus = 0x400,
    CVDataCacheBoard = 0x800,
    CVDataCacheBattery = 0x1000,
    CVDataCacheState = 0x2000,
    CVDataCacheParityReadErrs = 0x4000,
    CVDataCacheParityWriteErrs = 0x8000,
    CVDataCacheReadPercent = 0x10000,
    CVDataCacheWritePercent = 0x20000,
    CVDataCacheSerialNumber = 0x40000,
    CVDataCacheSize = 0x80000,
    CVDataRebuildPriority = 0x100000,
    CVDataExpandPriority = 0x200000,
    CVDataNumberOfSASPorts = 0x400000,
    // One bit, two names.
    CVDataNumberOfSCSIBuses = 0x800000,
    CVDataCacheStatus = 0x800000,
    CVDataStatus = 0x1000000,
    CVDataEncryptSelfTest = 0x2000000,
    CVDataEncryptCSPNvram = 0x4000000,
    CVDataEncryptRTCSram = 0x8000000
};

enum CVEnclosureChangeBits : uint32_t {
    CVEnclosureNotFound = 0x1,
    CVEnclosureOverallStatusChanged = 0x2,
    CVEnclosureFanStatusChanged = 0x4,
    CVEnclosurePowerSupplyStatusChanged = 0x8,
    CVEnclosureTempSensorStatusChanged = 0x10,
    CVEnclosureBoxNumberChanged = 0x20,
    CVEnclosureCVPortsChanged = 0x40,
    CVEnclosureBoxIndexChanged = 0x80,
    CVEnclosureCVPathsChanged = 0x100
};

enum CVPhysicalDiskChangeBits : uint32_t {
    CVPhysicalDiskNotFound = 0x1,
    CVPhysicalDiskBoxChange = 0x2,
    CVPhysicalDiskBayChange = 0x4,
    CVPhysicalDiskPortChange = 0x8,
    CVPhysicalDiskStatusChange = 0x10,
    CVPhysicalDiskConfigChange = 0x20,
    CVPhysicalDiskMNPDataChange = 0x40,
    CVPhysicalDiskRemainingChange = 0x80,
    CVPhysicalDiskActiveSpareChange = 0x100,
    CVPhysicalDiskPathsChange = 0x200,
    CVPhysicalDiskSSDStatusChange = 0x400
};

enum CVLogicalDiskChangeBits : uint32_t {
    CVLogicalDiskNotFound = 0x1,
    CVTotalBlocksChanged = 0x2,
    CVLogicalDriveLabelChanged = 0x4,
    CVLogicalToleranceChanged = 0x8,
    CVLogicalStatusChanged = 0x10,
    CVLogicalAcceleratorChanged = 0x20,
    CVConsumedPhysicalBytesChanged = 0x40,
    CVDeleteableChanged = 0x80
};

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

class InternalCorvelControllerMRA;

// One controller: its fresh data (from the fixture as last read) and the
// snapshots the provider stored.
class CorvelController {
public:
    CorvelController(InternalCorvelControllerMRA &owner, const std::string &id);

    const std::string &getFixtureID() const { return _id; }

    CorvelControllerData getCVData();
    std::vector<CorvelEnclosure> getAllEnclosures();
    std::vector<CorvelPhysicalDisk> getAllPhysicalDisks();
    std::vector<CorvelLogicalDisk> getAllLogicalDisks();
    // The fresh lists without a copy; valid until the next fresh read.
    const std::vector<CorvelPhysicalDisk> &freshPhysicalDisks();
    const std::vector<CorvelLogicalDisk> &freshLogicalDisks();

    void getLastCVData(CorvelControllerData &out) const { out = _lastData; }
    void setLastCVData(const CorvelControllerData &d) { _lastData = d; }
    std::vector<CorvelEnclosure> getLastAllEnclosures() const { return _lastEnclosures; }
    void setLastAllEnclosures(const std::vector<CorvelEnclosure> &l) { _lastEnclosures = l; }
    std::vector<CorvelPhysicalDisk> getLastAllPhysicalDisks() const { return _lastPhysical; }
    void setLastAllPhysicalDisks(const std::vector<CorvelPhysicalDisk> &l);
    // The stored snapshots without a copy; valid until the next set.
    const CorvelControllerData &lastCVData() const { return _lastData; }
    const std::vector<CorvelPhysicalDisk> &lastAllPhysicalDisks() const { return _lastPhysical; }
    // findPhysicalDiskInVector over the last physical-drive snapshot, through
    // an index kept with it.
    int findLastPhysicalDisk(const std::string &serial, int enclosureBox, int bay) const;
    void getLastLogicalDisks(std::vector<CorvelLogicalDisk> &out) const { out = _lastLogical; }
    // The last logical-drive snapshot without a copy; valid until the next set.
    const std::vector<CorvelLogicalDisk> &lastLogicalDisks() const { return _lastLogical; }
    void setLastLogicalDisks(const std::vector<CorvelLogicalDisk> &l);
    // findLogicalDiskInVector over the last logical-drive snapshot, through
    // an index kept with it.
    int findLastLogicalDisk(const std::string &serial) const;

    unsigned getControllerDataCount();
    unsigned getDiskVectorCount();
    unsigned getPossibleSignificantDiskVectorChangeCount();
    unsigned getConsumedControllerDataCount() const { return _consumedData; }
    void setConsumedControllerDataCount(unsigned n) { _consumedData = n; }
    unsigned getConsumedDiskVectorCount() const { return _consumedDisk; }
    void setConsumedDiskVectorCount(unsigned n) { _consumedDisk = n; }
    unsigned getConsumedPossibleSignificantDiskVectorChangeCount() const { return _consumedSignificant; }
    void setConsumedPossibleSignificantDiskVectorChangeCount(unsigned n) { _consumedSignificant = n; }

    // Make DRIVES (or all drives) identify themselves for DURATION; the
    // fixture's "identifyResult" (0 unless set) is the answer; journalled.
    int identifyPhysicalDisks(std::vector<CorvelPhysicalDisk> drives, uint32_t duration);
    int identifyAllPhysicalDisks(uint32_t duration);

    bool getSupportsVoskCarrierAuthentication();

private:
    friend class InternalCorvelControllerMRA;
    InternalCorvelControllerMRA &_owner;
    std::string _id;
    // Fresh data, replaced by the owner on reload.
    CorvelControllerData _data;
    std::vector<CorvelEnclosure> _enclosures;
    std::vector<CorvelPhysicalDisk> _physical;
    std::vector<CorvelLogicalDisk> _logical;
    std::string _dataText, _diskText, _diskSetText;
    unsigned _dataCount = 0, _diskCount = 0, _significantCount = 0;
    long long _identifyResult = 0, _identifyDelayMs = 0, _readDelayMs = 0;
    bool _supportsVosk = false;
    // Snapshots stored by the provider.
    CorvelControllerData _lastData;
    std::vector<CorvelEnclosure> _lastEnclosures;
    std::vector<CorvelPhysicalDisk> _lastPhysical;
    // First index of each serial number, and of each box and bay of the
    // drives without one, in _lastPhysical.
    std::map<std::string, int> _lastBySerial;
    std::map<std::pair<int, int>, int> _lastByPlace;
    std::vector<CorvelLogicalDisk> _lastLogical;
    std::map<std::string, int> _lastLogicalBySerial;
    unsigned _consumedData = 0, _consumedDisk = 0, _consumedSignificant = 0;
};

// The controller enumerator.
class InternalCorvelControllerMRA {
public:
    explicit InternalCorvelControllerMRA(Logger &log);
    virtual ~InternalCorvelControllerMRA();
    InternalCorvelControllerMRA(const InternalCorvelControllerMRA &) = delete;
    InternalCorvelControllerMRA &operator=(const InternalCorvelControllerMRA &) = delete;

    CorvelController *getFirstData();
    CorvelController *getNextData(CorvelController *current);

    // Reads the fixture again when it changed. Called by every fresh read.
    void refresh();

private:
    friend class CorvelController;
    void load();
    void journalIdentify(const CorvelController &c, const std::vector<CorvelPhysicalDisk> &drives, uint32_t duration,
                         long long start, long long end, int result);

    Logger _log;
    std::string _fixture;
    std::string _journal;
    struct Stamp {
        long long mtimeNs = -1, size = -1, ino = -1;
        bool operator==(const Stamp &o) const { return mtimeNs == o.mtimeNs && size == o.size && ino == o.ino; }
    } _stamp;
    std::vector<std::unique_ptr<CorvelController>> _controllers;
};

InternalCorvelControllerMRA *internalCorvelControllerMRAFactory(Logger &log);

// The items of CURRENT missing from LAST (new) and of LAST missing from
// CURRENT (removed). Drives match by serial number, or, when both serial
// numbers are empty, by box and bay; logical drives by serial number;
// enclosures by box number and serial number.
std::vector<CorvelEnclosure> findNewCVEnclosures(const std::vector<CorvelEnclosure> &last,
                                                 const std::vector<CorvelEnclosure> &current);
std::vector<CorvelEnclosure> findRemovedCVEnclosures(const std::vector<CorvelEnclosure> &last,
                                                     const std::vector<CorvelEnclosure> &current);
std::vector<CorvelLogicalDisk> findNewCVLogicalDisks(const std::vector<CorvelLogicalDisk> &last,
                                                     const std::vector<CorvelLogicalDisk> &current);
std::vector<CorvelLogicalDisk> findRemovedCVLogicalDisks(const std::vector<CorvelLogicalDisk> &last,
                                                         const std::vector<CorvelLogicalDisk> &current);
void findNewCVPhysicalDisks(const std::vector<CorvelPhysicalDisk> &last, const std::vector<CorvelPhysicalDisk> &current,
                            std::vector<CorvelPhysicalDisk> &out);
void findRemovedCVPhysicalDisks(const std::vector<CorvelPhysicalDisk> &last,
                                const std::vector<CorvelPhysicalDisk> &current, std::vector<CorvelPhysicalDisk> &out);

int findLogicalDiskInVector(const std::string &serial, const std::vector<CorvelLogicalDisk> &list);
int findPhysicalDiskInVector(const std::string &serial, int enclosureBox, int bay,
                             const std::vector<CorvelPhysicalDisk> &list);
int findEnclosureInVector(uint32_t enclosureBox, const std::vector<CorvelEnclosure> &list);
bool isPortInPaths(const std::string &port, const std::vector<CorvelPhysicalPath> &paths);
// The paths of CURRENT whose port is not among the ports of LAST, appended
// to ADDED in CURRENT's order.
void findNewCVPhysicalPaths(const std::vector<CorvelPhysicalPath> &last, const std::vector<CorvelPhysicalPath> &current,
                            std::vector<CorvelPhysicalPath> &added);
// "1I" style port names of the paths, joined by ",".
std::string pathsToPortStr(const std::vector<CorvelPhysicalPath> &paths);
// "Port 1I Box 1 Bay 3" per path (without the bay when BAY is -1), joined by ", ".
std::string pathsToUserStr(const std::vector<CorvelPhysicalPath> &paths, int bay);

#endif
