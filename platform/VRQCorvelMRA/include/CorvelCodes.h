// libVRQCorvelMRA: the codes of the records (status and type enumerations)
// and the change-mask bits of the compares.
#ifndef VRQ_CORVELCODES_H
#define VRQ_CORVELCODES_H

#include <cstdint>

// The enumerations hold any value a record gives (int underlying type).
enum MRAStatusEnum : int {
    // Zero means success, so a plain truth test on a status is true for the failures, not for
    // success.
    MRA_STATUS_SUCCESS = 0,
    MRA_STATUS_DATA_NOT_AVAILABLE = 1,
    MRA_STATUS_NO_NEXT = 2,
    MRA_STATUS_FAILED = 3,
    MRA_STATUS_FORCE_NOT_SUPPORTED = 4
};

// OK is 1 here but 2 in controllerStatusEnum. A raw 2 therefore reads as Degraded under this type
// and as OK under the other, so the type has to travel with the number.
enum controllerOperationalStatusEnum : int {
    controllerOperationalStatusUnknown = 0,
    controllerOperationalStatusOK = 1,
    controllerOperationalStatusDegraded = 2,
    controllerOperationalStatusError = 3,
    controllerOperationalRemoved = 4
};

// Value 1 is Other here, where controllerOperationalStatusEnum has OK. Only 0 (Unknown) and 3
// (Error) have the same meaning in both types.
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
    // Yes is 1 and No is 2, so a truth test accepts both; compare with the named value. Unknown
    // (0) and NA (3) are separate answers, and neither is a No.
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
    // The value is above High (3) and NA (4) although the name places it between Medium and High.
    // Comparing priorities with < or > gives the wrong order: 5 > 3 would rank MediumHigh over
    // High.
    rebuildPriorityMediumHigh = 5
};

// Values 0 to 4 match rebuildPriorityEnum name for name, but there is no counterpart to its 5, so
// a rebuild priority cannot be carried over by number.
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

// Same numbering as ZPXSupportedTypeEnum: No is 2 and therefore non-zero.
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

// Both disabled states (2 and 3) and NotConfigured (4) are distinct from OK, so "not OK" does not
// by itself mean that the cache was disabled.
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

// Battery and capacitor are alternatives here, and cacheStateEnum has separate codes for each: 4
// and 12 speak of low batteries, 15 to 20 of the capacitor.
enum cacheBackupPowerSourceEnum : int {
    cacheBackupPowerSourceUnknown = 0,
    cacheBackupPowerSourceAccelBattery = 1,
    cacheBackupPowerSourceAccelCapacitor = 2,
    cacheBackupPowerSourceNotApplicable = 3
};

// OK is 2 here and 1 in cacheStatusEnum. A raw 1 is OK there but Other here, so the two cache
// codes cannot share one test.
enum cacheOperationalStatusEnum : int {
    cacheOperationalStatusUnknown = 0,
    cacheOperationalStatusOther = 1,
    cacheOperationalStatusOK = 2,
    cacheOperationalStatusDegraded = 3,
    cacheOperationalStatusError = 4
};

// Two values stand for enabled encryption, 3 (local key mode) and 4 (remote key manager mode). A
// test against one of them misses the other, and 2 is NotEnabled although it is non-zero.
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

// OK is 1 and Other is 2, the reverse of the neighbouring self-test codes, where 1 is Other and 2
// is Pass. One shared "2 is good" test would take Other for a good result here.
enum EncryptCSPNvramStatusEnum : int {
    EncryptCSPNvramStatusUnknown = 0,
    EncryptCSPNvramStatusOK = 1,
    EncryptCSPNvramStatusOther = 2,
    EncryptCSPNvramStatusDetectionFailed = 3
};

// True is 2 and False is 3. Both convert to a C++ true, so the value has to be compared with the
// enumerator and not used as a bool.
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

// Here 2 is the negative answer, PasswordMissing, while 2 is True in the two password-set
// enumerations above. A common helper for all three would turn a missing password into a positive
// one.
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

// Separate from UnencryptLDCreationPolicyEnum above, with the same numbers: 2 is True and 3 is
// False in both. A bare 2 does not tell which of the two policies it belongs to.
enum EncryptLDCreationPolicyEnum : int {
    EncrypteLDvCreationPolicyUnknown = 0,
    EncryptLDCreationPolicyOther = 1,
    EncryptLDDrvCreationPolicyTrue = 2,
    EncryptLDCreationPolicyFalse = 3
};

// The controller's cache-state code.
enum cacheStateEnum : int {
    cacheStateNone = 0,
    // This is the only code named OK. The others are not sorted by severity or kind: names with
    // "Disable" in them occur at 3, 4, 5, 8 and 9 and again from 21 to 34, so a single range test
    // cannot pick them out.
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

// The values jump from 4 to 32768 (0x8000), so an array indexed by the raw value does not suit
// them. The upper values also exceed a signed 16-bit integer, whose maximum is 32767.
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

// The upper numbers overlap those of the physical drives with other meanings: 32769 is
// CurrentlyExpanding here and EraseInProgress there. OK differs too, 2 here and 1 there.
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
    // The number 32783 has no name, so the upper run has a hole. A table indexed by value minus
    // 32768 needs an empty entry at 15, or the names from here on shift by one. The fixed int type
    // can still hold 32783.
    CorvelLogicalDiskStatusNoAccessEncryptedWithControllerEncryptionNotEnabled = 32784,
    CorvelLogicalDiskStatusTransformingFromUnencryptedToEncrypted = 32785,
    CorvelLogicalDiskStatusNewLogicalDriveKeyRekeyInProgress = 32786,
    CorvelLogicalDiskStatusUnencryptedToEncryptedTransformationNotStarted = 32787,
    // Numeric order is not the order of progress: the request received is 32788, while the rekey
    // in progress is 32786.
    CorvelLogicalDiskStatusNewLogicalDriveKeyRekeyRequestReceived = 32788,
    CorvelLogicalDiskStatusScsiIdConflict = 32789,
    CorvelLogicalDiskStatusEjected = 32790,
    CorvelLogicalDiskStatusRPIInProgress = 32791,
    CorvelLogicalDiskStatusRPIPending = 32792
};

// Logical volume types (CorvelLogicalDisk::getLogicalVolumeType).
enum CorvelLogicalDiskVolumeTypeEnum : int {
    // There is no name for 0, which an item getter gives for a member that cannot be read. Such a
    // volume matches neither type, so an else branch must not take it for one of them.
    CorvelLogicalDiskVolumeTypeDataLUN = 2,
    CorvelLogicalDiskVolumeTypeCacheLUN = 3
};

enum CorvelPhysicalDiskSSDWearStatusEnum : int {
    CorvelPhysicalDiskSSDWearStatusUnknown = 0,
    CorvelPhysicalDiskSSDWearStatusOK = 1,
    CorvelPhysicalDiskSSDWearStatus56DayThreshold = 2,
    // The codes rise while the percentages in the names fall: 5 percent is 3, 2 percent is 4 and
    // WearOut is 5.
    CorvelPhysicalDiskSSDWearStatus5PercentThreshold = 3,
    CorvelPhysicalDiskSSDWearStatus2PercentThreshold = 4,
    CorvelPhysicalDiskSSDWearStatusWearOut = 5
};

// The values have gaps at 1, 4 and 5. A record can still give one of them, so a switch needs a
// default branch.
enum EnclosureStatusTypeEnum : int {
    EnclosureStatusTypeUnknown = 0,
    EnclosureStatusTypeOK = 2,
    EnclosureStatusTypeDegraded = 3,
    EnclosureStatusTypeError = 6
};

// Component states of an enclosure, each in its own vendor range.
// Change monitor: the enclosure parts, the mask bits of the compares.
enum EnclosureFanStatusTypeEnum : int {
    // The three component ranges do not overlap: fans have 32768 to 32771, power supplies 32772 to
    // 32775, temperature sensors 32776 to 32779. A number thus names its component among these
    // three, but not against the drive statuses, which use the same numbers.
    EnclosureFanStatusTypeNotDetected = 32768,
    EnclosureFanStatusTypeOK = 32769,
    EnclosureFanStatusTypeDegraded = 32770,
    EnclosureFanStatusTypeFailed = 32771
};

// The good state is not at the same offset as for fans and sensors. Their OK is the range start
// plus 1 (32769, 32777), while plus 1 here is NonRedundant (32773) and Redundant is plus 2
// (32774).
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

// Zero is Other, with no separate Unknown, so a speed that could not be read and was answered as 0
// looks the same as Other.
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

// Only 2 means authenticated. NotSupported is 0, the same number an item getter gives for an
// unreadable member, and Other (3) is above Authenticated, so a test for 2 or more would let it
// through.
enum CorvelPhysicalDiskAuthStatusEnum : int {
    CorvelPhysicalDiskAuthStatusNotSupported = 0,
    CorvelPhysicalDiskAuthStatusNotAuthenticated = 1,
    CorvelPhysicalDiskAuthStatusAuthenticated = 2,
    CorvelPhysicalDiskAuthStatusOther = 3
};

// Each value is a single bit, so several changes fit in one mask: a new operational status and
// firmware version give 0x20 | 0x40 = 0x60. The result of | is an integer and not this type, so
// masks belong in a uint32_t. Bits 28 to 31 are free.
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
    // When 0x800000 is set, the mask alone cannot tell which of the two fields changed; tests for
    // either name succeed together. Both names as case labels in one switch would not compile.
    CVDataCacheStatus = 0x800000,
    CVDataStatus = 0x1000000,
    CVDataEncryptSelfTest = 0x2000000,
    CVDataEncryptCSPNvram = 0x4000000,
    // The RTC SRAM status is compared without having a getter, so this bit reports that it changed
    // but no value can be fetched to go with it.
    CVDataEncryptRTCSram = 0x8000000
};

// The bits start again at 0x1 for each kind of item, so a mask has meaning only with its own
// enumeration: 0x4 is the fan status here and the serial number in CVDataChangeBits. NotFound
// concerns the whole item, the other bits single properties.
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
    // Drives without a serial number are matched by box and bay. If one of those moves, the list
    // compares see a removed drive and a new one, so a box or bay change can be recognised only
    // for a drive matched by its serial number.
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
    // The accelerator, the consumed bytes (0x40) and the deleteable flag (0x80) are compared
    // without having getters. A receiver of these bits learns of the change but cannot read the
    // new value from the record.
    CVLogicalAcceleratorChanged = 0x20,
    CVConsumedPhysicalBytesChanged = 0x40,
    CVDeleteableChanged = 0x80
};

#endif
