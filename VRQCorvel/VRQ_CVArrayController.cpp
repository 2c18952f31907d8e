/*
 * Builds the CIM instance of one array controller from the controller's last data snapshot. Tables
 * of rows, each a callable that takes the instance and the data, describe the cache, split-cache
 * and status properties, and getInstance runs them in a fixed sequence after the identity, status
 * and enabled-state properties. The tables are function-local statics, made on first use and
 * shared by every controller object, so a row takes what it needs from its arguments and keeps no
 * state of its own.
 */
#include "VRQ_CVArrayController.h"

using namespace CmpiCpp;

namespace VRQ {

const std::string VRQ_CVArrayController::_name = "VRQ_CVArrayController";

namespace {

using Row = PropertyRow<CorvelControllerData>;
using D = CorvelControllerData;

// Properties 14 to 22.
const std::vector<Row> &cacheRows()
{
    static const std::vector<Row> rows = {
        whenRead("ZPXSupported", &D::getZPXSupportedType),
        whenRead("RebuildPriority", &D::getRebuildPriority),
        whenRead("BatteryStatus", &D::getBatteryStatus),
        whenRead("CacheBoardPresent", &D::getCacheBoardPresent),
        whenRead("CacheHasBattery", &D::getCacheHasBattery),
        whenRead("CacheParityReadErrors", &D::getCacheParityReadErrors),
        whenRead("CacheParityWriteErrors", &D::getCacheParityWriteErrors),
        whenRead("CacheSerialNumber", &D::getCacheSerialNumber),
        whenRead("ExtendedCacheSizeTotal", &D::getExtendedCacheSizeTotal),
    };
    return rows;
}

// The split-cache group, in its two forms.
const std::vector<Row> &splitCacheRows()
{
    // The first row ignores the data and writes true, because getInstance picks this table only
    // after checkSplitCacheSupported has said yes. The group fills the one place between
    // properties 22 and 24.
    static const std::vector<Row> rows = {
        [](CmpiInstance &i, const D &) { i.addProperty("IsSplitCacheSupported", true); },
        whenRead("SplitWriteSize", &D::getSplitWriteSize),
        whenRead("SplitReadSize", &D::getSplitReadSize),
        whenRead("CacheSizeTotal", &D::getCacheSizeTotal),
        whenRead("ReadCacheStatus", &D::getReadCacheStatus),
    };
    return rows;
}

const std::vector<Row> &plainCacheRows()
{
    // IsSplitCacheSupported is left out of this form, so a client sees the property missing rather
    // than false. CacheSizeTotal appears in both forms but is read through a different getter
    // here, so a change to one form does not carry over to the other.
    static const std::vector<Row> rows = {
        whenRead("CacheReadPercent", &D::getCacheReadPercent),
        whenRead("CacheWritePercent", &D::getCacheWritePercent),
        whenRead("CacheSizeTotal", &D::getCacheSizeInBytes),
    };
    return rows;
}

// The encryption status entries up to the first 0, at most 8; [0] when the
// first entry is 0.
void addEncryptionStatus(CmpiInstance &i, const D &d)
{
    // Zero-filled so that entries the getter leaves untouched end the list in the loop below.
    uint16_t entries[8] = {};
    // A failed read adds no property at all, which keeps it distinct from a successful read
    // without entries, reported as [0].
    if (d.getEncryptionStatus(entries) != 0)
        return;
    std::vector<uint16_t> values;
    // Entries 3, 5, 0, 7 give [3, 5]: the 7 after the first 0 is dropped. Eight non-zero entries
    // are all kept, as the array bound ends the loop.
    for (uint16_t e : entries) {
        if (e == 0)
            break;
        values.push_back(e);
    }
    if (values.empty())
        values.push_back(0);
    i.addProperty("EncryptionStatus", uint16Array(values));
}

// Properties 24 to 47.
const std::vector<Row> &statusRows()
{
    // Rows need not be plain getters: addEncryptionStatus fits in directly because it has the same
    // signature as a row. Moving a row breaks the property numbers given above the tables.
    static const std::vector<Row> rows = {
        whenRead("ControllerTemperature", &D::getControllerTemperature),
        whenRead("CacheModuleTemperature", &D::getCacheModuleTemperature),
        whenRead("SuperCapTemperature", &D::getSuperCapTemperature),
        whenRead("ExpandPriority", &D::getExpandPriority),
        whenRead("NumberOfPorts", &D::getNumberOfSASPorts),
        whenRead("NumberOfInternalPorts", &D::getNumberOfSASInternalPorts),
        whenRead("NumberOfExternalPorts", &D::getNumberOfSASExternalPorts),
        whenRead("AcceleratorBackupPowerSource", &D::getCacheBackupPowerSource),
        whenRead("CacheStatus", &D::getCacheStatus),
        whenRead("CacheState", &D::getCacheState),
        whenRead("ControllerStatus", &D::getControllerStatus),
        whenRead("CacheOperationalStatus", &D::getCacheOperationalStatus),
        addEncryptionStatus,
        whenRead("EncryptSelfTestStatus", &D::getEncryptionSelfTestStatus),
        whenRead("EncryptCSPNvramStatus", &D::getEncryptionCSPNvramStatus),
        whenRead("EncryptCntlrPwdSetStatus", &D::getEncryptCntlrPwdSetStatus),
        whenRead("EncryptCryptoOfficerPwdSetStatus", &D::getEncryptCryptoOfficerPwdSetStatus),
        whenRead("EncryptedCntlrPwdAvailStatus", &D::getEncryptedCntlrPwdAvailStatus),
        whenRead("EncryptFWLockStatus", &D::getEncryptFWLockStatus),
        whenRead("UnencryptedLogicalDrvCreationPolicy", &D::getUnencryptLDCreationPolicy),
        whenRead("EncryptedLogicalDrvCreationPolicy", &D::getEncryptLDCreationPolicy),
        checked("IsHBAModeSupported", &D::checkHBAModeSupported),
        [](CmpiInstance &i, const D &d) {
            // The enabled state is added just for controllers that support the mode, so a missing
            // IsHBAModeEnabled goes with IsHBAModeSupported being false.
            if (d.checkHBAModeSupported())
                i.addProperty("IsHBAModeEnabled", d.checkHBAModeEnabled());
        },
        checked("IsSanitizeEraseSupported", &D::checkSanitizeEraseSupported),
    };
    return rows;
}

// By the controller's operational status; unreadable reads as -1.
const std::vector<StatusRow> &operationalStatusTable()
{
    // Each row holds the code to match, the OperationalStatus values, the HealthState and the
    // description. A degraded controller, for example, gets {3}, 10 and "Array controller
    // Degraded". The -1 key is the code getInstance passes when the status cannot be read.
    static const std::vector<StatusRow> table = {
        {controllerOperationalStatusOK, {2}, 5, {"Array controller is operating properly"}},
        {controllerOperationalStatusDegraded, {3}, 10, {"Array controller Degraded"}},
        {controllerOperationalStatusError, {6}, 20, {"Array controller Failed"}},
        {-1, {0}, 0, {"Array controller Unknown"}},
    };
    return table;
}

} // namespace

VRQ_CVArrayController::VRQ_CVArrayController(Logger &log, const std::string &nameSpace, int internalCVControllerNumber,
                                             CorvelController *controller)
    : ControllerElement(log, nameSpace, _name, internalCVControllerNumber, controller)
{
}

CmpiObjectPath VRQ_CVArrayController::getPath()
{
    return namedPath();
}

// The location text comes from the variant without the external form, while VRQ_CVArraySystem uses
// getCVControllerHWLocation, so the two objects of one controller can show different text.
CmpiInstance VRQ_CVArrayController::getInstance()
{
    CmpiInstance i = makeInstance();
    // One reference serves all the reads below, so identity, status and cache properties describe
    // the same snapshot.
    const CorvelControllerData &d = lastData();
    std::string location = VRQCVUtil::getCVControllerHWLocationNoExternal(d);
    addIdentity(i, _name, location, VRQCVUtil::getCVArraySystemName(d, _id), location);
    controllerOperationalStatusEnum status = controllerOperationalStatusUnknown;
    // The getter's return code decides, not the enum: 0 means status was filled in and its value
    // becomes the table key, while anything else gives -1 and leads to the unknown row.
    int code = d.getControllerOperationalStatus(status) == 0 ? static_cast<int>(status) : -1;
    addStatusProperties(i, statusRow(operationalStatusTable(), code));
    addEnabledStates(i);
    i.addProperty("Dedicated", oneElement(static_cast<uint16_t>(DedicatedNotDedicated)));
    addProperties(i, d, cacheRows());
    // Exactly one of the two cache tables runs. Both contain CacheSizeTotal, so running both would
    // add that property twice.
    addProperties(i, d, d.checkSplitCacheSupported() ? splitCacheRows() : plainCacheRows());
    addProperties(i, d, statusRows());
    return i;
}

} // namespace VRQ
