// The controller change monitor of VRQ_CVArrayController: the first-run
// report of the bad states found at start, and, when a change counter of
// the data library moved, the diffs of the controller data, the enclosures,
// the physical and the logical drives, which raise the alerts and fill the
// change lists of the PerformWork pass.
#include "VRQ_CVArrayController.h"

#include "VRQ_CorvelCntlrIndication.h"
#include "VRQ_CorvelDiskDriveIndication.h"
#include "VRQ_CorvelIndication.h"
#include "VRQ_CorvelStorageEnclosureIndication.h"
#include "VRQ_CorvelStorageEnclosureTempIndication.h"
#include "VRQ_CorvelStorageVolumeIndication.h"

#include <map>

using namespace CmpiCpp;

namespace VRQ {

bool areBitsSet(uint32_t mask, uint32_t bits)
{
    return (mask & bits) != 0;
}

namespace {

using D = CorvelControllerData;
using GeneralAlert = VRQ_CorvelIndication;
using StatusAlert = VRQ_CorvelCntlrIndication;
using DriveAlert = VRQ_CorvelDiskDriveIndication;
using VolumeAlert = VRQ_CorvelStorageVolumeIndication;
using EnclosureAlert = VRQ_CorvelStorageEnclosureIndication;
using TempAlert = VRQ_CorvelStorageEnclosureTempIndication;

template <class T, int (D::*Get)(T &) const>
bool readNumber(const D &d, long long &out)
{
    T v{};
    if ((d.*Get)(v) != 0)
        return false;
    out = static_cast<long long>(v);
    return true;
}

template <int (D::*Get)(std::string &) const>
std::string readText(const D &d)
{
    std::string s;
    return (d.*Get)(s) == 0 ? s : std::string();
}

// A number of D, 0 when it cannot be read.
template <class T, int (D::*Get)(T &) const>
long long numberOr0(const D &d)
{
    long long v = 0;
    readNumber<T, Get>(d, v);
    return v;
}

// The texts and numbers of a controller record that its alerts carry.
struct ControllerTexts {
    std::string serialNumber, firmwareVersion, location, manufacturer, model, cacheSerialNumber;
    uint16_t cacheState = 0;
    int slot = 0;
    uint32_t cacheSize = 0;
};

// Model (or "Corvel") " in Slot " slot (or "Unknown").
std::string controllerLocation(const D &d)
{
    std::string model = "Corvel", slotText = "Unknown";
    d.getModel(model);
    int slot;
    if (d.getPCISlotNumber(slot) == 0)
        slotText = std::to_string(slot);
    return model + " in Slot " + slotText;
}

ControllerTexts controllerTexts(const D &d, const std::string &serialNumber)
{
    ControllerTexts t;
    t.serialNumber = serialNumber;
    t.firmwareVersion = readText<&D::getFirmwareVersion>(d);
    t.cacheState = static_cast<uint16_t>(numberOr0<uint16_t, &D::getCacheState>(d));
    t.location = controllerLocation(d);
    t.slot = static_cast<int>(numberOr0<int, &D::getPCISlotNumber>(d));
    t.manufacturer = readText<&D::getManufacturer>(d);
    t.model = readText<&D::getModel>(d);
    t.cacheSerialNumber = readText<&D::getCacheSerialNumber>(d);
    t.cacheSize = static_cast<uint32_t>(numberOr0<uint32_t, &D::getCacheSizeInBytes>(d));
    return t;
}

// The event of a drive status, first run or diff; 0 none.
int driveStatusEvent(int status, bool diff)
{
    static const std::map<int, int> events = {
        {1, DriveAlert::PhysicalDiskOk},
        {2, DriveAlert::PhysicalDiskPredictiveFailure},
        {3, DriveAlert::PhysicalDiskError},
        {4, DriveAlert::PhysicalDiskError},
        {32768, DriveAlert::PhysicalDiskDegraded},
        {32771, DriveAlert::PhysicalDiskDegraded},
        {32772, DriveAlert::PhysicalDiskDegraded},
        {32769, DriveAlert::PhysicalDiskEraseInProgress},
        {32770, DriveAlert::PhysicalDiskEraseCompleted},
        {32773, DriveAlert::PhysicalDiskRebuilding},
        {32774, DriveAlert::PhysicalDiskSSDWearOut},
        {32775, DriveAlert::PhysicalDiskNonAuthenticated},
    };
    if (diff && (status == 32774 || status > 32774))
        return DriveAlert::PhysicalDiskDegraded;
    auto it = events.find(status);
    return it == events.end() ? 0 : it->second;
}

int wearEvent(int wear)
{
    static const int events[] = {DriveAlert::PhysicalDiskSSDWearOutUnknown,
                                 DriveAlert::PhysicalDiskSSDWearOutOK,
                                 DriveAlert::PhysicalDiskSSDWearOut56DayThreshold,
                                 DriveAlert::PhysicalDiskSSDWearOut5PercentThreshold,
                                 DriveAlert::PhysicalDiskSSDWearOut2PercentThreshold,
                                 DriveAlert::PhysicalDiskSSDWearOut};
    return wear >= 0 && wear <= 5 ? events[wear] : 0;
}

// A logical drive's status: the operational status it reads as, the
// extended status and the event. OLD is the previous status (the diff) or
// -1 (first run: the status itself takes the place of OLD).
struct VolumeState {
    std::vector<int> opStatus;
    int extendedStatus = 0, event = 0;
};

VolumeState volumeState(int n, int old)
{
    int o = old < 0 ? n : old;
    auto in = [n](std::initializer_list<int> l) {
        for (int v : l)
            if (v == n)
                return true;
        return false;
    };
    if (in({2, 32787, 32788}))
        return {{2}, 0, VolumeAlert::StorageVolumeOk};
    if (n == 3)
        return {{6}, 0, VolumeAlert::StorageVolumeError};
    if (n == 4)
        return {{6, 4}, 4, VolumeAlert::StorageVolumeError};
    if (in({32768, 32770, 32771, 32772, 32773, 32776, 32777, 32778, 32779, 32780, 32789, 32790}))
        return {{3, n}, n, VolumeAlert::StorageVolumeDegraded};
    // These carry the old status in the diff.
    static const std::map<int, std::pair<int, int>> fromOld = {
        {32769, {3, VolumeAlert::StorageVolumeExpanding}},
        {32774, {3, VolumeAlert::StorageVolumeNotYetAvailable}},
        {32775, {3, VolumeAlert::StorageVolumeExpansionQueued}},
        {32781, {3, VolumeAlert::StorageVolumeMultiPathFailure}},
        {32782, {6, VolumeAlert::StorageVolumeNoAccessEncryptedwithNoControllerKey}},
        {32784, {6, VolumeAlert::StorageVolumeNoAccessEncryptedwithControllerEncryptionNotEnabled}},
    };
    auto f = fromOld.find(n);
    if (f != fromOld.end())
        return {{f->second.first, o}, o, f->second.second};
    static const std::map<int, int> fromNew = {
        {32785, VolumeAlert::StorageVolumeTransformingFromUnencryptedToEncrypted},
        {32786, VolumeAlert::StorageVolumeNewLogicalDriveKeyRekeyInProgress},
        {32791, VolumeAlert::StorageVolumeRPIInProgress},
        {32792, VolumeAlert::StorageVolumeRPIPending},
    };
    auto g = fromNew.find(n);
    if (g != fromNew.end())
        return {{3, n}, n, g->second};
    return {{0}, 0, 0};
}

// The operational status a previous logical-drive status O reads as.
std::vector<int> oldVolumeStatus(int o)
{
    if (o == 4 || o == 32782 || o == 32784)
        return {6, 32781};
    if ((o >= 32768 && o <= 32781) || o == 32785 || o == 32786 || (o >= 32789 && o <= 32792))
        return {3, o};
    if (o == 2 || o == 32787 || o == 32788)
        return {2};
    if (o == 3)
        return {6};
    return {0};
}

} // namespace

// One call of the monitor: its inputs, the snapshot it reads and its alerts.
class ChangeMonitorPass {
public:
    ChangeMonitorPass(Logger &log, const std::string &nameSpace, int id, CorvelController *cv, bool enabled,
                      const CmpiContext &context, ControllerChanges &changes)
        : _log(log), _nameSpace(nameSpace), _id(id), _cv(cv), _enabled(enabled), _context(context), _ch(changes)
    {
    }

    void firstRun();
    void controllerDiff();
    void diskVectorStep();

    std::string controllerSerialNumber;
    D lastCVData;

private:
    void firstRunEnclosures();
    void firstRunLogical();
    void firstRunPhysical();
    void enclosureDiff();
    void physicalDiff();
    void logicalDiff();

    std::string text(const CmpiObjectPath &p) const { return p.str(); }
    void sendLine(int event) const { _log.info("Send Indication %d", event); }
    void sendGeneral(int event, const ControllerTexts &t, const char *failure);
    void sendStatus(int event, const ControllerTexts &t, const char *failure);
    void sendDrive(int event, uint16_t oldStatus, uint16_t newStatus, const CorvelPhysicalDisk &d,
                   const char *failure);
    void sendVolume(const CorvelLogicalDisk &v, const VolumeState &s, const std::vector<int> &oldOp,
                    const char *failure, const CorvelLogicalDisk &pathOf);
    void sendEnclosure(int event, const CorvelEnclosure &e);
    void sendTemperature(int event, const CorvelEnclosure &e);

    Logger &_log;
    const std::string &_nameSpace;
    const int _id;
    CorvelController *const _cv;
    const bool _enabled;
    const CmpiContext &_context;
    ControllerChanges &_ch;
};

void ChangeMonitorPass::sendGeneral(int event, const ControllerTexts &t, const char *failure)
{
    if (!event)
        return;
    GeneralAlert a(_log, _nameSpace);
    sendLine(event);
    a.sendIndication(event, _id, t.cacheState, t.firmwareVersion, t.location, t.manufacturer, t.serialNumber, t.model,
                     failure, t.cacheSize, t.cacheSerialNumber,
                     text(VRQCVUtil::getCVControllerPath(lastCVData, _id)), _context);
}

void ChangeMonitorPass::sendStatus(int event, const ControllerTexts &t, const char *failure)
{
    if (!event)
        return;
    StatusAlert a(_log, _nameSpace);
    sendLine(event);
    a.sendIndication(event, _id, t.slot, t.firmwareVersion, t.location, t.manufacturer, t.serialNumber, t.model,
                     failure, t.cacheSize, t.cacheSerialNumber,
                     text(VRQCVUtil::getCVControllerPath(lastCVData, _id)), _context);
}

void ChangeMonitorPass::sendDrive(int event, uint16_t oldStatus, uint16_t newStatus, const CorvelPhysicalDisk &d,
                                  const char *failure)
{
    if (!event)
        return;
    DriveAlert a(_log, _nameSpace);
    sendLine(event);
    a.sendIndication(event, oldStatus, newStatus, d.getFirmWareRevision(),
                     "Physical Volume " + pathsToUserStr(d.getLastAllPhysicalPaths(), d.getBay()),
                     std::to_string(d.getBay()), controllerLocation(lastCVData), d.getSerialNumber(), d.getModel(),
                     _id, d.getEnclosureBoxNumber() * 65536 + d.getBay(), d.getInterface(), d.getLastFailureReason(),
                     d.getEnclosureBoxNumber(), CorvelPhysicalDisk::diskLastFailureReasonToStr(d.getLastFailureReason()),
                     failure, text(VRQCVUtil::getCVPhysicalDiskPath(lastCVData, _id, d)), _context);
}

void ChangeMonitorPass::sendVolume(const CorvelLogicalDisk &v, const VolumeState &s, const std::vector<int> &oldOp,
                                   const char *failure, const CorvelLogicalDisk &pathOf)
{
    if (!s.event)
        return;
    VolumeAlert a(_log, _nameSpace);
    sendLine(s.event);
    std::string location = "Logical Volume " + std::to_string(v.getLogicalVolumeNumber() + 1) + " (" +
                           CorvelLogicalDisk::toleranceToStr(v.getTolerance()) + ")";
    a.sendIndication(s.event, location, _id, static_cast<int>(v.getLogicalVolumeNumber()), s.extendedStatus, oldOp,
                     s.opStatus, failure, text(VRQCVUtil::getCVLogicalDiskPath(lastCVData, _id, pathOf)), _context);
}

void ChangeMonitorPass::sendEnclosure(int event, const CorvelEnclosure &e)
{
    if (!event)
        return;
    EnclosureAlert a(_log, _nameSpace);
    sendLine(event);
    a.sendIndication(event, pathsToUserStr(e.getLastAllPhysicalPaths(), -1), controllerLocation(lastCVData),
                     e.getSerialNumber(), e.getModel(), e.getManufacturer(), _id,
                     static_cast<int>(e.getEnclosureBoxNumber()),
                     text(VRQCVUtil::getCVEnclosureProcessorPath(_id, e)), _context);
}

void ChangeMonitorPass::sendTemperature(int event, const CorvelEnclosure &e)
{
    if (!event)
        return;
    TempAlert a(_log, _nameSpace);
    sendLine(event);
    a.sendIndication(event, pathsToUserStr(e.getLastAllPhysicalPaths(), -1), e.getSerialNumber(), e.getModel(), _id,
                     static_cast<int>(e.getEnclosureBoxNumber()),
                     text(VRQCVUtil::getCVEnclosureProcessorPath(_id, e)), _context);
}

// ---- First run --------------------------------------------------------------

void ChangeMonitorPass::firstRun()
{
    _cv->getLastCVData(lastCVData);
    int status = static_cast<int>(numberOr0<controllerOperationalStatusEnum, &D::getControllerOperationalStatus>(
        lastCVData));
    _log.info("ControllerPath: %s", text(VRQCVUtil::getCVControllerPath(lastCVData, _id)).c_str());
    if (_enabled && status != controllerOperationalStatusOK && status != controllerOperationalRemoved) {
        ControllerTexts t = controllerTexts(lastCVData, readText<&D::getControllerSerialNumber>(lastCVData));
        _log.info("send controller %s operational status not OK", t.serialNumber.c_str());
        if (numberOr0<uint16_t, &D::getControllerStatus>(lastCVData) == 3)
            sendStatus(StatusAlert::ControllerError, t, "ControllerStateChange");
        static const std::map<long long, int> cacheEvents = {{2, GeneralAlert::ControllerCacheTempDisabled},
                                                             {3, GeneralAlert::ControllerCachePermDisabled},
                                                             {4, GeneralAlert::ControllerCacheNotConfigured}};
        auto c = cacheEvents.find(numberOr0<uint16_t, &D::getCacheStatus>(lastCVData));
        if (c != cacheEvents.end())
            sendGeneral(c->second, t, "ControllerCacheStateChange");
        long long battery = numberOr0<uint16_t, &D::getBatteryStatus>(lastCVData);
        sendGeneral(battery == 2 ? GeneralAlert::ControllerBatteryFailed
                    : battery == 3 ? GeneralAlert::ControllerBatteryNotFull
                                   : 0,
                    t, "ControllerBatteryStateChange");
        if (numberOr0<uint16_t, &D::getEncryptionSelfTestStatus>(lastCVData) == 3)
            sendGeneral(GeneralAlert::ControllerEncryptionSelfTestFailed, t, "ControllerEncryptionSelfTest");
        if (numberOr0<uint16_t, &D::getEncryptionCSPNvramStatus>(lastCVData) == 3)
            sendGeneral(GeneralAlert::ControllerEncryptionCSPNVRAMFailed, t, "ControllerEncryptionCSPNVRAM");
    }
    _log.info("before enclosure check");
    firstRunEnclosures();
    _log.info("before logical disk check");
    firstRunLogical();
    _log.info("before physical disk check");
    firstRunPhysical();
}

void ChangeMonitorPass::firstRunEnclosures()
{
    std::vector<CorvelEnclosure> lastEnclosures = _cv->getLastAllEnclosures();
    for (size_t i = 0; i < lastEnclosures.size(); i++) {
        const CorvelEnclosure &e = lastEnclosures[i];
        _log.info("Enclosure %d path: %s", static_cast<int>(i), text(VRQCVUtil::getCVEnclosurePath(_id, e)).c_str());
        int overall = e.getOverallStatus();
        if (overall == EnclosureStatusTypeOK || !_enabled)
            continue;
        _log.info("send CV Enclosure %d Status bad indication %s (%d)", static_cast<int>(i),
                  CorvelEnclosure::OverallStatusToStr(overall).c_str(), overall);
        int fan = e.getFanStatus();
        sendEnclosure(fan == EnclosureFanStatusTypeDegraded ? EnclosureAlert::EnclosureFanDegraded
                      : fan == EnclosureFanStatusTypeFailed ? EnclosureAlert::EnclosureFanFailed
                                                            : 0,
                      e);
        if (e.getPowerSupplyStatus() == EnclosurePowerSupplyStatusTypeRedundantDegraded)
            sendEnclosure(EnclosureAlert::EnclosurePowerSupplyRedundancyDegraded, e);
        int temp = e.getTempSensorStatus();
        sendTemperature(temp == EnclosureTempSensorStatusTypeWarning    ? TempAlert::EnclosureTempSensorWarning
                        : temp == EnclosureTempSensorStatusTypeCritical ? TempAlert::EnclosureTempSensorCritical
                                                                        : 0,
                        e);
    }
}

void ChangeMonitorPass::firstRunLogical()
{
    std::vector<CorvelLogicalDisk> lastLogicalDisks;
    _cv->getLastLogicalDisks(lastLogicalDisks);
    for (size_t i = 0; i < lastLogicalDisks.size(); i++) {
        const CorvelLogicalDisk &v = lastLogicalDisks[i];
        _log.info("Logical disk %d path: %s", static_cast<int>(i),
                  text(VRQCVUtil::getCVLogicalDiskPath(lastCVData, _id, v)).c_str());
        int s = v.getStatus();
        if (s == CorvelLogicalDiskStatusOk || !_enabled)
            continue;
        _log.info("send CV Logical %s Disk Status bad indication %s (%d)", v.getSerialNumber().c_str(),
                  CorvelLogicalDisk::statusToStr(s).c_str(), s);
        sendVolume(v, volumeState(s, -1), {}, "LogicalVolumeStateChange", v);
    }
}

void ChangeMonitorPass::firstRunPhysical()
{
    std::vector<CorvelPhysicalDisk> lastPhysicalDisks = _cv->getLastAllPhysicalDisks();
    for (size_t i = 0; i < lastPhysicalDisks.size(); i++) {
        const CorvelPhysicalDisk &d = lastPhysicalDisks[i];
        _log.info("Physical disk %d path: %s", static_cast<int>(i),
                  text(VRQCVUtil::getCVPhysicalDiskPath(lastCVData, _id, d)).c_str());
        int status = d.getStatus();
        if (status != CorvelPhysicalDiskStatusOK && _enabled) {
            _log.info("CV Physical Disk %s Status not OK: %s (%d)", d.getSerialNumber().c_str(),
                      CorvelPhysicalDisk::diskStatusToStr(status).c_str(), status);
            sendDrive(driveStatusEvent(status, false), 1, static_cast<uint16_t>(status), d, "DiskDriveStatusChange");
        }
        int wear = d.getSSDWearStatus();
        if (wear != 1 && _enabled && d.getSupportsGasGauge()) {
            _log.info("CV Physical Disk %s SSD Wearout Status not OK: %s (%d)", d.getSerialNumber().c_str(),
                      CorvelPhysicalDisk::SSDWearStatusToStr(wear).c_str(), wear);
            sendDrive(wearEvent(wear), 1, static_cast<uint16_t>(wear), d, "DiskDriveSSDWearOutStatusChange");
        }
    }
}

// ---- Controller data ----------------------------------------------------------

namespace {

// One field of the controller-data diff: its bit, the words of its line,
// how it is read and shown, and the alert a new value raises.
struct DataRow {
    uint32_t bit;
    const char *label;
    bool (*read)(const D &, long long &);      // a number or code
    std::string (*readText)(const D &);        // or a text
    std::string (*toStr)(int);                 // a code's text form, when it has one
    int (*event)(long long newValue);          // 0: none
    bool general;                              // VRQ_CorvelIndication, else the status class
    const char *failure;
};

int opStatusEvent(long long n)
{
    return n == 1 ? StatusAlert::ControllerOk : n == 3 ? StatusAlert::ControllerError : 0;
}
int batteryEvent(long long n)
{
    return n == 2 ? GeneralAlert::ControllerBatteryFailed
         : n == 3 ? GeneralAlert::ControllerBatteryNotFull
         : n == 1 ? GeneralAlert::ControllerBatteryOk
                  : 0;
}
int cacheEvent(long long n)
{
    return n >= 1 && n <= 4 ? GeneralAlert::ControllerCacheOk + static_cast<int>(n) - 1 : 0;
}
int selfTestEvent(long long n)
{
    return n == 3 ? GeneralAlert::ControllerEncryptionSelfTestFailed : 0;
}
int nvramEvent(long long n)
{
    return n == 1 ? GeneralAlert::ControllerEncryptionCSPNVRAMOk
         : n == 3 ? GeneralAlert::ControllerEncryptionCSPNVRAMFailed
                  : 0;
}

const std::vector<DataRow> &dataRows()
{
    static const std::vector<DataRow> rows = {
        {CVDataOpStatus, "Op Status", readNumber<controllerOperationalStatusEnum, &D::getControllerOperationalStatus>,
         nullptr, D::operationalStatusToStr, opStatusEvent, false, "ControllerStateChange"},
        {CVDataFWVersion, "FW", nullptr, readText<&D::getFirmwareVersion>, nullptr, nullptr, false, nullptr},
        {CVDataManufacturer, "Mfg", nullptr, readText<&D::getManufacturer>, nullptr, nullptr, false, nullptr},
        {CVDataModel, "Model", nullptr, readText<&D::getModel>, nullptr, nullptr, false, nullptr},
        {CVDataZPXSupported, "ZPX Supported", readNumber<uint16_t, &D::getZPXSupportedType>, nullptr, D::zpxToStr,
         nullptr, false, nullptr},
        {CVDataBatteryStatus, "Battery Status", readNumber<uint16_t, &D::getBatteryStatus>, nullptr,
         D::batteryStatusToStr, batteryEvent, true, "ControllerBatteryStateChange"},
        {CVDataCacheBoard, "Cache Board Present", readNumber<uint16_t, &D::getCacheBoardPresent>, nullptr,
         D::presenceToStr, nullptr, false, nullptr},
        {CVDataCacheBattery, "Cache Has Battery", readNumber<uint16_t, &D::getCacheHasBattery>, nullptr,
         D::presenceToStr, nullptr, false, nullptr},
        {CVDataCacheStatus, "Cache Status", readNumber<uint16_t, &D::getCacheStatus>, nullptr, D::cacheStatusToStr,
         cacheEvent, true, "ControllerCacheStateChange"},
        {CVDataCacheParityReadErrs, "Parity Cache Read Errors", readNumber<uint32_t, &D::getCacheParityReadErrors>,
         nullptr, nullptr, nullptr, false, nullptr},
        {CVDataCacheParityWriteErrs, "Parity Cache Write Errors",
         readNumber<uint32_t, &D::getCacheParityWriteErrors>, nullptr, nullptr, nullptr, false, nullptr},
        {CVDataRebuildPriority, "Rebuild Priority", readNumber<uint16_t, &D::getRebuildPriority>, nullptr,
         D::priorityToStr, nullptr, false, nullptr},
        {CVDataExpandPriority, "Expand Priority", readNumber<uint16_t, &D::getExpandPriority>, nullptr,
         D::priorityToStr, nullptr, false, nullptr},
        {CVDataNumberOfSASPorts, "Number of SAS Ports", readNumber<uint16_t, &D::getNumberOfSASPorts>, nullptr,
         nullptr, nullptr, false, nullptr},
        {CVDataNumberOfSCSIBuses, "Number of SCSI Buses", readNumber<uint16_t, &D::getNumberOfSCSIBuses>, nullptr,
         nullptr, nullptr, false, nullptr},
        {CVDataCacheState, "Cache State", readNumber<uint16_t, &D::getCacheState>, nullptr, D::cacheStateToStr,
         nullptr, false, nullptr},
        {CVDataEncryptSelfTest, "Encrypt Self Test Status", readNumber<uint16_t, &D::getEncryptionSelfTestStatus>,
         nullptr, nullptr, selfTestEvent, true, "ControllerEncryptionSelfTest"},
        {CVDataEncryptCSPNvram, "Encrypt CSPNvram Status", readNumber<uint16_t, &D::getEncryptionCSPNvramStatus>,
         nullptr, nullptr, nvramEvent, true, "ControllerEncryptionCSPNVRAM"},
    };
    return rows;
}

} // namespace

void ChangeMonitorPass::controllerDiff()
{
    unsigned ctrlDataCount = _cv->getControllerDataCount();
    if (_cv->getConsumedControllerDataCount() == ctrlDataCount)
        return;
    _log.info("Controller Data count changed: Old: %u New: %u", _cv->getConsumedControllerDataCount(),
              ctrlDataCount);
    D newCVData = _cv->getCVData();
    uint32_t changeMask = newCVData.compare(lastCVData);
    if (changeMask != 0) {
        ControllerTexts t = controllerTexts(newCVData, controllerSerialNumber);
        const char *sn = controllerSerialNumber.c_str();
        _log.info("Controller data changed");
        if (areBitsSet(changeMask, CVDataInstanceID))
            _log.info("Unexpected CV %s Data Changed ChangeMask: 0x%x", sn, changeMask);
        for (const DataRow &r : dataRows()) {
            if (!areBitsSet(changeMask, r.bit))
                continue;
            if (r.readText) {
                _log.info("CV %s Data %s Change Old: %s, New: %s", sn, r.label, r.readText(lastCVData).c_str(),
                          r.readText(newCVData).c_str());
                continue;
            }
            long long o = 0, n = 0;
            r.read(lastCVData, o);
            r.read(newCVData, n);
            if (r.toStr)
                _log.info("CV %s Data %s Change Old: %s (%lld), New: %s (%lld)", sn, r.label,
                          r.toStr(static_cast<int>(o)).c_str(), o, r.toStr(static_cast<int>(n)).c_str(), n);
            else
                _log.info("CV %s Data %s Change Old: %lld, New: %lld", sn, r.label, o, n);
            // The operational status alerts only when it really differs.
            if (!r.event || !_enabled || (r.bit == CVDataOpStatus && o == n))
                continue;
            if (r.bit == CVDataOpStatus)
                _log.info("send controller operational status changed indication");
            if (r.general)
                sendGeneral(r.event(n), t, r.failure);
            else
                sendStatus(r.event(n), t, r.failure);
        }
    }
    _cv->setConsumedControllerDataCount(ctrlDataCount);
    _cv->setLastCVData(newCVData);
}

// ---- Disk vector ----------------------------------------------------------------

void ChangeMonitorPass::diskVectorStep()
{
    unsigned diskVectorCount = _cv->getDiskVectorCount();
    if (_cv->getConsumedDiskVectorCount() == diskVectorCount) {
        _ch.currentEnclosures = _cv->getLastAllEnclosures();
        _ch.currentPhysicalDisks = _cv->getLastAllPhysicalDisks();
        _cv->getLastLogicalDisks(_ch.currentLogicalDisks);
        return;
    }
    _log.info("Disk vector count changed: Old: %u New: %u", _cv->getConsumedDiskVectorCount(), diskVectorCount);
    enclosureDiff();
    physicalDiff();
    logicalDiff();
    _cv->setConsumedDiskVectorCount(diskVectorCount);
    for (size_t i = 0; i < _ch.currentLogicalDisks.size(); i++)
        _log.info("CV %s Logical Disk %d last physicals end: %d", controllerSerialNumber.c_str(),
                  static_cast<int>(i), static_cast<int>(_ch.currentLogicalDisks[i].getLastAllPhysicalDisks().size()));
}

void ChangeMonitorPass::enclosureDiff()
{
    const char *sn = controllerSerialNumber.c_str();
    std::vector<CorvelEnclosure> lastEnclosures = _cv->getLastAllEnclosures();
    _ch.currentEnclosures = _cv->getAllEnclosures();
    for (auto &e : _ch.currentEnclosures)
        e.setLastAllPhysicalPaths(e.getPaths());
    _ch.newEnclosures = findNewCVEnclosures(lastEnclosures, _ch.currentEnclosures);
    _ch.removedEnclosures = findRemovedCVEnclosures(lastEnclosures, _ch.currentEnclosures);
    for (const auto &e : _ch.removedEnclosures)
        _log.info("CV %s Removed Enclosure : %s", sn, e.getSerialNumber().c_str());
    for (const auto &e : _ch.newEnclosures)
        _log.info("CV %s Added Enclosure: %s", sn, e.getSerialNumber().c_str());
    for (size_t i = 0; i < _ch.currentEnclosures.size(); i++) {
        const CorvelEnclosure &n = _ch.currentEnclosures[i];
        unsigned index = static_cast<unsigned>(i);
        uint32_t changeMask = n.compare(lastEnclosures, index);
        if (changeMask == 0 || areBitsSet(changeMask, CVEnclosureNotFound))
            continue;
        const CorvelEnclosure &p = lastEnclosures[index];
        _log.info("CV %s Changed Enclosure : %s", sn, n.getSerialNumber().c_str());
        if (areBitsSet(changeMask, CVEnclosureBoxNumberChanged))
            _log.info("CV Enclosure Box Change Old: %u, New: %u", p.getBoxNumber(), n.getBoxNumber());
        if (areBitsSet(changeMask, CVEnclosureBoxIndexChanged))
            _log.info("CV Enclosure Box Index Change Old: %u, New: %u", p.getEnclosureBoxNumber(),
                      n.getEnclosureBoxNumber());
        if (areBitsSet(changeMask, CVEnclosureCVPathsChanged)) {
            _log.info("CV Enclosure Path Change Old: %s, New: %s",
                      pathsToUserStr(p.getLastAllPhysicalPaths(), -1).c_str(),
                      pathsToUserStr(n.getLastAllPhysicalPaths(), -1).c_str());
            _ch.pathChangeEnclosures.push_back(n);
        }
        if (areBitsSet(changeMask, CVEnclosureFanStatusChanged)) {
            int o = p.getFanStatus(), s = n.getFanStatus();
            _log.info("CV Enclosure Fan Status Change Old: %s (%d), New: %s (%d)",
                      CorvelEnclosure::FanStatusToStr(o).c_str(), o, CorvelEnclosure::FanStatusToStr(s).c_str(), s);
            if (_enabled)
                sendEnclosure(s == EnclosureFanStatusTypeDegraded ? EnclosureAlert::EnclosureFanDegraded
                              : s == EnclosureFanStatusTypeFailed ? EnclosureAlert::EnclosureFanFailed
                              : s == EnclosureFanStatusTypeOK     ? EnclosureAlert::EnclosureFanOK
                                                                  : 0,
                              n);
        }
        if (areBitsSet(changeMask, CVEnclosurePowerSupplyStatusChanged)) {
            int o = p.getPowerSupplyStatus(), s = n.getPowerSupplyStatus();
            _log.info("CV Enclosure Power Supply Status Change Old: %s (%d), New: %s (%d)",
                      CorvelEnclosure::PowerSupplyStatusToStr(o).c_str(), o,
                      CorvelEnclosure::PowerSupplyStatusToStr(s).c_str(), s);
            if (_enabled)
                sendEnclosure(
                    s == EnclosurePowerSupplyStatusTypeRedundant ? EnclosureAlert::EnclosurePowerSupplyOK
                    : s == EnclosurePowerSupplyStatusTypeRedundantDegraded
                        ? EnclosureAlert::EnclosurePowerSupplyRedundancyDegraded
                    : s == EnclosurePowerSupplyStatusTypeNonRedundant ? EnclosureAlert::EnclosurePowerSupplyNonRedundant
                                                                      : 0,
                    n);
        }
        if (areBitsSet(changeMask, CVEnclosureTempSensorStatusChanged)) {
            int o = p.getTempSensorStatus(), s = n.getTempSensorStatus();
            _log.info("CV Enclosure Temp Sensor Status Change Old: %s (%d), New: %s (%d)",
                      CorvelEnclosure::TempSensorStatusToStr(o).c_str(), o,
                      CorvelEnclosure::TempSensorStatusToStr(s).c_str(), s);
            if (_enabled)
                sendTemperature(s == EnclosureTempSensorStatusTypeWarning    ? TempAlert::EnclosureTempSensorWarning
                                : s == EnclosureTempSensorStatusTypeCritical ? TempAlert::EnclosureTempSensorCritical
                                : s == EnclosureTempSensorStatusTypeOK       ? TempAlert::EnclosureTempSensorOK
                                                                             : 0,
                                n);
        }
    }
    _cv->setLastAllEnclosures(_ch.currentEnclosures);
    _log.info("after enclosure check");
}

void ChangeMonitorPass::physicalDiff()
{
    const char *sn = controllerSerialNumber.c_str();
    // Read in place: replaced only at the end of this step.
    const std::vector<CorvelPhysicalDisk> &lastPhysicalDisks = _cv->lastAllPhysicalDisks();
    _ch.currentPhysicalDisks = _cv->getAllPhysicalDisks();
    for (auto &d : _ch.currentPhysicalDisks)
        d.setLastAllPhysicalPaths(d.getPaths());
    findNewCVPhysicalDisks(lastPhysicalDisks, _ch.currentPhysicalDisks, _ch.newPhysicalDisks);
    findRemovedCVPhysicalDisks(lastPhysicalDisks, _ch.currentPhysicalDisks, _ch.removedPhysicalDisks);
    for (const auto &d : _ch.removedPhysicalDisks)
        _log.info("CV %s Removed Physical Disk: %s", sn, d.getSerialNumber().c_str());
    for (const auto &d : _ch.newPhysicalDisks)
        _log.info("CV %s Added Physical Disk: %s", sn, d.getSerialNumber().c_str());
    for (size_t i = 0; i < _ch.currentPhysicalDisks.size(); i++) {
        const CorvelPhysicalDisk &n = _ch.currentPhysicalDisks[i];
        unsigned index = static_cast<unsigned>(i);
        uint32_t changeMask = n.compare(lastPhysicalDisks, index);
        if (changeMask == 0 || areBitsSet(changeMask, CVPhysicalDiskNotFound))
            continue;
        const CorvelPhysicalDisk &p = lastPhysicalDisks[index];
        _log.info("CV %s Changed Physical Disk: %s", sn, n.getSerialNumber().c_str());
        if (areBitsSet(changeMask, CVPhysicalDiskBoxChange))
            _log.info("CV Physical Disk Box Change Old: %d, New: %d", p.getEnclosureBoxNumber(),
                      n.getEnclosureBoxNumber());
        if (areBitsSet(changeMask, CVPhysicalDiskBayChange))
            _log.info("CV Physical Disk Bay Change Old: %d, New: %d", p.getBay(), n.getBay());
        if (areBitsSet(changeMask, CVPhysicalDiskPathsChange)) {
            _log.info("CV Physical Disk Path Change Old: %s, New: %s",
                      pathsToUserStr(p.getLastAllPhysicalPaths(), -1).c_str(),
                      pathsToUserStr(n.getLastAllPhysicalPaths(), -1).c_str());
            _ch.pathChangePhysicalDisks.push_back(n);
        }
        if (areBitsSet(changeMask, CVPhysicalDiskStatusChange)) {
            int o = p.getStatus(), s = n.getStatus();
            _log.info("CV Physical Disk Status Change Old: %s (%d), New: %s (%d)",
                      CorvelPhysicalDisk::diskStatusToStr(o).c_str(), o, CorvelPhysicalDisk::diskStatusToStr(s).c_str(),
                      s);
            if (_enabled)
                sendDrive(driveStatusEvent(s, true), static_cast<uint16_t>(o), static_cast<uint16_t>(s), n,
                          "DiskDriveStatusChange");
        }
        if (areBitsSet(changeMask, CVPhysicalDiskSSDStatusChange)) {
            int o = p.getSSDWearStatus(), s = n.getSSDWearStatus();
            _log.info("CV Physical Disk SSD Status Change Old: %s (%d), New: %s (%d)",
                      CorvelPhysicalDisk::SSDWearStatusToStr(o).c_str(), o,
                      CorvelPhysicalDisk::SSDWearStatusToStr(s).c_str(), s);
            if (_enabled)
                sendDrive(wearEvent(s), static_cast<uint16_t>(o), static_cast<uint16_t>(s), n,
                          "DiskDriveSSDStatusChange");
        }
        if (areBitsSet(changeMask, CVPhysicalDiskConfigChange)) {
            _log.info("CV Physical Disk Config Change Old: %d, New: %d", p.getConfiguration(), n.getConfiguration());
            _ch.configChangePhysicalDisks.push_back(n);
        }
        if (areBitsSet(changeMask, CVPhysicalDiskMNPDataChange))
            _log.info("CV Physical Disk Has MNP Change Old: %d, New: %d", p.hasMNPData(), n.hasMNPData());
        if (areBitsSet(changeMask, CVPhysicalDiskRemainingChange))
            _log.info("CV Physical Disk Remaining Blocks Change Old: %llu, New: %llu", p.getRemainingBlocks(),
                      n.getRemainingBlocks());
        if (areBitsSet(changeMask, CVPhysicalDiskActiveSpareChange)) {
            _log.info("CV Physical Disk Active Spare Change Old: %d, New: %d", p.getIsActiveSpare(),
                      n.getIsActiveSpare());
            _ch.spareChangePhysicalDisks.push_back(n);
        }
    }
    _cv->setLastAllPhysicalDisks(_ch.currentPhysicalDisks);
    _log.info("after physical disk check");
}

void ChangeMonitorPass::logicalDiff()
{
    const char *sn = controllerSerialNumber.c_str();
    std::vector<CorvelLogicalDisk> lastLogicalDisks;
    _cv->getLastLogicalDisks(lastLogicalDisks);
    _ch.currentLogicalDisks = _cv->getAllLogicalDisks();
    for (auto &l : _ch.currentLogicalDisks)
        l.setLastAllPhysicalDisks(l.logicalToAllPhysicals(_ch.currentPhysicalDisks));
    _ch.newLogicalDisks = findNewCVLogicalDisks(lastLogicalDisks, _ch.currentLogicalDisks);
    _ch.removedLogicalDisks = findRemovedCVLogicalDisks(lastLogicalDisks, _ch.currentLogicalDisks);
    for (const auto &l : _ch.removedLogicalDisks)
        _log.info("CV %s Removed Logical Disk: %s", sn, l.getSerialNumber().c_str());
    for (const auto &l : _ch.newLogicalDisks)
        _log.info("CV %s Added Logical Disk: %s", sn, l.getSerialNumber().c_str());
    for (size_t i = 0; i < _ch.currentLogicalDisks.size(); i++) {
        const CorvelLogicalDisk &n = _ch.currentLogicalDisks[i];
        unsigned index = static_cast<unsigned>(i);
        uint32_t changeMask = n.compare(lastLogicalDisks, index);
        _log.info("CV %s Logical Disk %d last physicals start: %d", sn, static_cast<int>(i),
                  static_cast<int>(n.getLastAllPhysicalDisks().size()));
        if (changeMask == 0 || areBitsSet(changeMask, CVLogicalDiskNotFound))
            continue;
        const CorvelLogicalDisk &p = lastLogicalDisks[index];
        _log.info("CV %s Changed Logical Disk: %s", sn, n.getSerialNumber().c_str());
        if (areBitsSet(changeMask, CVTotalBlocksChanged))
            _log.info("CV Logical Disk Total Blocks Change Old: %llu, New: %llu", p.getTotalBlocks(),
                      n.getTotalBlocks());
        if (areBitsSet(changeMask, CVLogicalDriveLabelChanged))
            _log.info("CV Logical Disk Drive Label Change Old: %s, New: %s", p.getDriveLabel().c_str(),
                      n.getDriveLabel().c_str());
        if (areBitsSet(changeMask, CVLogicalToleranceChanged))
            _log.info("CV Logical Disk Tolerance Change Old: %s (%d), New: %s (%d)",
                      CorvelLogicalDisk::toleranceToStr(p.getTolerance()).c_str(), p.getTolerance(),
                      CorvelLogicalDisk::toleranceToStr(n.getTolerance()).c_str(), n.getTolerance());
        if (areBitsSet(changeMask, CVLogicalStatusChanged)) {
            int o = p.getStatus(), s = n.getStatus();
            _log.info("CV Logical Disk Status Change Old: %s (%d), New: %s (%d)",
                      CorvelLogicalDisk::statusToStr(o).c_str(), o, CorvelLogicalDisk::statusToStr(s).c_str(), s);
            if (_enabled)
                sendVolume(n, volumeState(s, o), oldVolumeStatus(o), "StorageVolumeStateChange", p);
        }
    }
    _cv->setLastLogicalDisks(_ch.currentLogicalDisks);
}

// ---- Entry ----------------------------------------------------------------------

void VRQ_CVArrayController::manageDynamic(bool indicationsEnabled, const CmpiContext &context,
                                          ControllerChanges &changes)
{
    ElementHandler::manageDynamic(indicationsEnabled, context);
    // The path-change lists are the caller's: emptied by it, appended to here.
    std::vector<CorvelPhysicalDisk> pathChanges = std::move(changes.pathChangePhysicalDisks);
    std::vector<CorvelEnclosure> enclosurePathChanges = std::move(changes.pathChangeEnclosures);
    changes = ControllerChanges();
    changes.pathChangePhysicalDisks = std::move(pathChanges);
    changes.pathChangeEnclosures = std::move(enclosurePathChanges);

    ChangeMonitorPass pass(_log, _nameSpace, _id, _cv, indicationsEnabled, context, changes);
    if (_firstStatus) {
        _firstStatus = false;
        pass.firstRun();
    }
    _log.info("after first_status check");
    _cv->getLastCVData(pass.lastCVData);
    pass.controllerSerialNumber = readText<&D::getControllerSerialNumber>(pass.lastCVData);
    pass.controllerDiff();
    _log.info("after controller check");
    pass.diskVectorStep();
    _log.info("return manageDynamic");
}

} // namespace VRQ
