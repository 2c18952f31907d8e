// libVRQComputerSystemMRA: the computer system, its blade chassis and its
// LEDs. The system, its manufacturer, product, serial number, UUID, SKU and
// hardware version come from the host's SMBIOS image; the operating system,
// owners, identities, chassis type, LEDs, shutdown cause, self-test results,
// programmable-logic versions and blade bays from the fixture
// "<root>/sim/baseserver.conf" (BaseServerFixture.h), read on every walk.
//
// Records are plain copies; a getter answers MRA_STATUS_SUCCESS with the
// value, or MRA_STATUS_DATA_NOT_AVAILABLE when the source had none.
#ifndef VRQ_COMPUTERSYSTEMMRA_H
#define VRQ_COMPUTERSYSTEMMRA_H

#include "Logger.h"
#include "MRAStatus.h"

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

enum operatingSystemEnum { OSunkown = 0, OSvm = 1, OSlinux = 2, OSopenvms = 3 };
// Starts at 1, so a fixture value of 0 matches no enumerator and leaves the record's TPM status
// unset.
enum TPMStatusEnum {
    TPMStatusOther = 1,
    TPMStatusAbsent = 2,
    TPMStatusPresentAndEnabled = 3,
    TPMStatusPresentButDisabled = 4
};
enum shutdownCauseEnum { CauseUnknown = 0, ASRShutdown = 1, OverheatShutdown = 2, FanShutdown = 3, VRMShutdown = 4 };
// ChassisUidLed is also the upper limit when the LED reader parses a type. A new type with a
// higher number needs that limit raised, or its fixture lines will yield an unset type.
enum ComputerSystemLedTypeEnum {
    Illegal_Led_Type = 0,
    UidLed = 1,
    InternalHealthLed = 2,
    ExternalHealthLed = 3,
    ChassisUidLed = 4
};
// LedRed is the parse limit for states in the same way, so it has to remain the highest value or
// the reader must change too.
enum ComputerSystemLedStateEnum {
    Illegal_Led_State = 0,
    LedOn = 1,
    LedOff = 2,
    LedBlinking = 3,
    LedGreen = 4,
    LedAmber = 5,
    LedRed = 6
};

using OptText = std::optional<std::string>;

// What is known about the one computer system. Each getter reads an optional field, so a caller
// can tell "the source had no value" from an empty text, a zero or a false. The data source fills
// the public fields directly, and the record holds no link back to it, so it stays as it was when
// the fixture changes later.
class ComputerSystemMRADataObject {
public:
    // The logger is ignored; both constructors give the same record with nothing set.
    explicit ComputerSystemMRADataObject(Logger &) {}
    ComputerSystemMRADataObject() = default;

// Generates one text getter per field, each passing its optional to mraGet. When the field is
// unset the caller's string keeps its old content, so the result code has to be checked before the
// text is used. The macro is undefined after the list to keep it out of including files.
#define VRQ_CS_TEXT(NAME, FIELD)                                                                                   \
    MRAStatusEnum NAME(std::string &out) const { return mraGet(FIELD, out); }
    VRQ_CS_TEXT(getHostOSName, hostOSName)
    VRQ_CS_TEXT(getHostOSDescription, hostOSDescription)
    VRQ_CS_TEXT(getHostOSVersion, hostOSVersion)
    VRQ_CS_TEXT(getHostOSCaption, hostOSCaption)
    VRQ_CS_TEXT(getOSOtherTypeDescription, osOtherTypeDescription)
    VRQ_CS_TEXT(getSystemProductName, systemProductName)
    VRQ_CS_TEXT(getSystemProductID, systemProductID)
    VRQ_CS_TEXT(getSystemSerialNumber, systemSerialNumber)
    VRQ_CS_TEXT(getSystemSKUNumber, systemSKUNumber)
    VRQ_CS_TEXT(getSystemUUID, systemUUID)
    VRQ_CS_TEXT(getSystemVirtualSerialNumber, systemVirtualSerialNumber)
    VRQ_CS_TEXT(getSystemVirtualUUID, systemVirtualUUID)
    VRQ_CS_TEXT(getSystemMACAddress, systemMACAddress)
    VRQ_CS_TEXT(getSystemCorrelatableId, systemCorrelatableId)
    VRQ_CS_TEXT(getSystemManufacturer, systemManufacturer)
    VRQ_CS_TEXT(getSystemHardwareVersion, systemHardwareVersion)
    VRQ_CS_TEXT(getSystemAssetTag, systemAssetTag)
    VRQ_CS_TEXT(getChassisTypeDescription, chassisTypeDescription)
    VRQ_CS_TEXT(getPartitionNumber, partitionNumber)
    VRQ_CS_TEXT(getPrimaryOwnerName, primaryOwnerName)
    VRQ_CS_TEXT(getPrimaryOwnerContact, primaryOwnerContact)
    VRQ_CS_TEXT(getPrimaryOwnerPager, primaryOwnerPager)
    VRQ_CS_TEXT(getSecondaryOwnerName, secondaryOwnerName)
    VRQ_CS_TEXT(getSecondaryOwnerContact, secondaryOwnerContact)
    VRQ_CS_TEXT(getSecondaryOwnerPager, secondaryOwnerPager)
    VRQ_CS_TEXT(getSolutionName, solutionName)
#undef VRQ_CS_TEXT
    MRAStatusEnum getHostOSType(operatingSystemEnum &out) const { return mraGet(hostOSType, out); }
    MRAStatusEnum getLastBootUpTime(time_t &out) const { return mraGet(lastBootUpTime, out); }
    MRAStatusEnum getTPMStatus(TPMStatusEnum &out) const { return mraGet(tpmStatus, out); }
    // The raw type number. It can be available while getChassisTypeDescription is not, because the
    // description exists just for numbers in the name table.
    MRAStatusEnum getChassisType(uint32_t &out) const { return mraGet(chassisType, out); }
    MRAStatusEnum canSystemBeReset(bool &out) const { return mraGet(resettable, out); }
    MRAStatusEnum getIncludedInSolution(bool &out) const { return mraGet(includedInSolution, out); }
    MRAStatusEnum get_isVandrel(bool &out) const { return mraGet(isVandrel, out); }
    MRAStatusEnum getShutdownCause(shutdownCauseEnum &out) const { return mraGet(shutdownCause, out); }
    MRAStatusEnum getPostErrOccurred(bool &out) const { return mraGet(postErrOccurred, out); }
    // After a successful system read this succeeds even when no codes were found, with an empty
    // list; "not available" means the record was not filled.
    MRAStatusEnum getPostErrorCodes(std::vector<unsigned char> &out) const { return mraGet(postErrorCodes, out); }
    MRAStatusEnum getPostErrorMessages(std::vector<std::string> &out) const { return mraGet(postErrorMessages, out); }
    // The programmable-logic versions and whether they belong to the KX
    // backplane.
    MRAStatusEnum getCPLDFirmwareVersion(std::vector<std::string> &versions, bool &kxChassis) const;

    // The setters let a caller replace a value after the walk. From then on the matching getter
    // reports success, even for an empty caption.
    void setLastBootUpTime(time_t t) { lastBootUpTime = t; }
    void setHostOSCaption(const std::string &caption) { hostOSCaption = caption; }

    // The text fields share one type so that the fixture reader can address them through a table
    // of member pointers.
    OptText hostOSName, hostOSDescription, hostOSVersion, hostOSCaption, osOtherTypeDescription;
    OptText systemProductName, systemProductID, systemSerialNumber, systemSKUNumber, systemUUID;
    OptText systemVirtualSerialNumber, systemVirtualUUID, systemMACAddress, systemCorrelatableId;
    OptText systemManufacturer, systemHardwareVersion, systemAssetTag, chassisTypeDescription, partitionNumber;
    OptText primaryOwnerName, primaryOwnerContact, primaryOwnerPager;
    OptText secondaryOwnerName, secondaryOwnerContact, secondaryOwnerPager, solutionName;
    std::optional<operatingSystemEnum> hostOSType;
    std::optional<time_t> lastBootUpTime;
    std::optional<TPMStatusEnum> tpmStatus;
    std::optional<uint32_t> chassisType;
    // These have three states. Unset means the fixture had no such flag, which a getter reports
    // differently from false.
    std::optional<bool> resettable, includedInSolution, isVandrel, postErrOccurred;
    std::optional<shutdownCauseEnum> shutdownCause;
    std::optional<std::vector<unsigned char>> postErrorCodes;
    std::optional<std::vector<std::string>> postErrorMessages;
    // Unset when the fixture lists no versions, unlike the two POST lists above, which are then
    // set but empty.
    std::optional<std::vector<std::string>> cpldVersions;
    // Has meaning only together with cpldVersions, and getCPLDFirmwareVersion withholds it when
    // there are no versions.
    bool cpldKX = false;
};

// One blade, filled from one "blade" line of the fixture. Its seven values are independent, so a
// line may leave some of them unset and still produce a record.
class ComputerSystemChassisMRADataObject {
public:
    explicit ComputerSystemChassisMRADataObject(Logger &) {}
    ComputerSystemChassisMRADataObject() = default;

    MRAStatusEnum getChassisProductName(std::string &out) const { return mraGet(productName, out); }
    MRAStatusEnum getChassisManufacturer(std::string &out) const { return mraGet(manufacturer, out); }
    // Bits 24 to 31: the blade bay.
    MRAStatusEnum getChassisOEMInformation(uint32_t &out) const { return mraGet(oemInformation, out); }
    MRAStatusEnum getChassisSerialNumber(std::string &out) const { return mraGet(serialNumber, out); }
    MRAStatusEnum getChassisSKUNumber(std::string &out) const { return mraGet(skuNumber, out); }
    MRAStatusEnum getChassisVersion(std::string &out) const { return mraGet(version, out); }
    MRAStatusEnum getChassisType(uint32_t &out) const { return mraGet(type, out); }

    OptText productName, manufacturer, serialNumber, skuNumber, version;
    std::optional<uint32_t> oemInformation, type;
};

// One LED. Type and state are parsed separately, so either may be unavailable while the other is
// known.
class ComputerSystemMRALedDataObject {
public:
    explicit ComputerSystemMRALedDataObject(Logger &) {}
    ComputerSystemMRALedDataObject() = default;

    MRAStatusEnum getComputerSystemLedType(ComputerSystemLedTypeEnum &out) const { return mraGet(type, out); }
    MRAStatusEnum getComputerSystemLedState(ComputerSystemLedStateEnum &out) const { return mraGet(state, out); }

    std::optional<ComputerSystemLedTypeEnum> type;
    std::optional<ComputerSystemLedStateEnum> state;
};

// Reads the system and walks its blades. The system read keeps no position, but the blade walk
// stores its place in the object, so two interleaved blade walks on one object would disturb each
// other. The walks answer MRA_STATUS_NO_NEXT at the end, and they refuse a forced read before
// doing anything else.
class ComputerSystemMRA {
public:
    explicit ComputerSystemMRA(Logger &log);
    // Virtual because the factory hands out a derived object through this base type and the caller
    // deletes it that way.
    virtual ~ComputerSystemMRA();

    // One system: the first read fills RECORD, the next ends the walk.
    virtual MRAStatusEnum getFirstData(bool force, ComputerSystemMRADataObject *record);
    // Does not touch the record, so the values from the first read survive the call that ends the
    // walk.
    virtual MRAStatusEnum getNextData(bool force, ComputerSystemMRADataObject *record);
    // Succeeds without storing anything; changes made through a record's setters stay in that
    // record.
    virtual MRAStatusEnum commitSet();
    // Refreshes the solution membership and name of RECORD.
    virtual MRAStatusEnum updateSolutionInfo(ComputerSystemMRADataObject *record);
    // The blades of a partitioned system, in fixture order.
    virtual MRAStatusEnum getFirstBladeData(bool force, ComputerSystemChassisMRADataObject *record);
    virtual MRAStatusEnum getNextBladeData(bool force, ComputerSystemChassisMRADataObject *record);
    // Folds "flag missing" into false. The overload below keeps the two apart through its result
    // code.
    virtual bool IS_Vandrel();
    virtual MRAStatusEnum IS_Vandrel(bool &isVandrel);

protected:
    Logger _log;

private:
    MRAStatusEnum blade(bool force, size_t index, ComputerSystemChassisMRADataObject *record);
    // Index of the fixture line to try next. It starts at 0, so a "next" call made before any
    // "first" call begins with the first blade.
    size_t _nextBlade = 0;
};

// Walks the LEDs over a list taken when the walk starts, so fixture edits during a walk show up in
// the next one. The blade walk differs: it fetches its lines again on each step.
class ComputerSystemLedMRA {
public:
    explicit ComputerSystemLedMRA(Logger &log);
    virtual ~ComputerSystemLedMRA();
    virtual MRAStatusEnum getFirstData(bool force, ComputerSystemMRALedDataObject *record);
    // Before getFirstData has loaded the list it is empty, and this answers MRA_STATUS_NO_NEXT.
    virtual MRAStatusEnum getNextData(bool force, ComputerSystemMRALedDataObject *record);

private:
    MRAStatusEnum led(bool force, size_t index, ComputerSystemMRALedDataObject *record);
    Logger _log;
    std::vector<std::string> _leds; // the fixture's LED lines, read once per walk
    // Advances only when a record was delivered, so a refused call can be repeated without losing
    // an LED.
    size_t _next = 0;
};

class ComputerSystemMRAx86 : public ComputerSystemMRA {
public:
    using ComputerSystemMRA::ComputerSystemMRA;
    // Records that the OS start-up was reported: "os.startupReported = 1" in
    // "<root>/sim/baseserver.state".
    static void _update_os_status();
};

// New data sources, or null when the fixture setting "fail.<name>" says so
// (cs, led); the caller deletes them.
ComputerSystemMRA *computerSystemMRAFactory(Logger &log);
ComputerSystemLedMRA *computerSystemLedMRAFactory(Logger &log);

#endif
