// The controller change monitor of VRQ_CVArrayController: the first-run
// report of the bad states found at start, the alert senders and the entry
// of each pass. When a change counter of the data library moved, the diffs
// (ChangeMonitorDiffs.cpp) raise the alerts and fill the change lists of the
// PerformWork pass.
#include "ChangeMonitorPass.h"

#include <map>

using namespace CmpiCpp;

namespace VRQ {

// One shared bit is enough; not all of them have to be set. Mask 4 with bits 6 gives 4 and so
// true, mask 1 with bits 6 gives false, and bits 0 gives false for any mask.
bool areBitsSet(uint32_t mask, uint32_t bits)
{
    return (mask & bits) != 0;
}

namespace changemonitor {

namespace {

// Model (or "Corvel") " in Slot " slot (or "Unknown").
std::string controllerLocation(const D &d)
{
    std::string model = "Corvel", slotText = "Unknown";
    d.getModel(model);
    int slot;
    // slot has no initial value, so it is read only after the getter has returned 0. Otherwise the
    // text ends in "Unknown"; a model "X" in slot 3 gives "X in Slot 3".
    if (d.getPCISlotNumber(slot) == 0)
        slotText = std::to_string(slot);
    return model + " in Slot " + slotText;
}

} // namespace

// Collects what the controller alerts need, so that one record can serve several sends. The serial
// number comes from the caller and is not read from d here. The slot is kept twice: as text inside
// location, where a failed read shows as "Unknown", and as a number in slot, which only the status
// alert sends.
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
    // Several statuses share an event: 3 and 4 both give the error event, and 32768, 32771 and
    // 32772 all give the degraded one.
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
    // In a diff this test comes before the table and overrides it for every status from 32774 up.
    // Status 32774 gives the wear-out event at first run but the degraded event in a diff, and an
    // unlisted 32780 gives 0 at first run but degraded in a diff.
    if (diff && (status == 32774 || status > 32774))
        return DriveAlert::PhysicalDiskDegraded;
    auto it = events.find(status);
    return it == events.end() ? 0 : it->second;
}

int wearEvent(int wear)
{
    // The wear status itself is the index, so the order of the entries matters: 1 is the OK event
    // and 3 the 5 percent threshold.
    static const int events[] = {DriveAlert::PhysicalDiskSSDWearOutUnknown,
                                 DriveAlert::PhysicalDiskSSDWearOutOK,
                                 DriveAlert::PhysicalDiskSSDWearOut56DayThreshold,
                                 DriveAlert::PhysicalDiskSSDWearOut5PercentThreshold,
                                 DriveAlert::PhysicalDiskSSDWearOut2PercentThreshold,
                                 DriveAlert::PhysicalDiskSSDWearOut};
    // The range test keeps the index inside the six entries; a wear of 6 or -1 gives 0, which
    // sendDrive drops.
    return wear >= 0 && wear <= 5 ? events[wear] : 0;
}

// Turns a volume status into the operational status list, the extended status and the event to
// send. N is the new status and OLD the earlier one, negative if there is none. The groups are
// tested in turn and the first match returns.
VolumeState volumeState(int n, int old)
{
    // Without an earlier status the new one takes its place. Status 32769 with old 2 gives {3, 2}
    // and extended status 2; with old -1 it gives {3, 32769} and 32769.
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
    // Shares the error event with status 3, but keeps the 4 in both the list and the extended
    // status so that a receiver can tell them apart.
    if (n == 4)
        return {{6, 4}, 4, VolumeAlert::StorageVolumeError};
    // One event covers all these statuses, so the exact one travels in the list and the extended
    // status: 32770 gives {3, 32770} and 32770.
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
    // Unlike the group before, these report the new status: 32785 with old 2 gives {3, 32785}, not
    // {3, 2}.
    auto g = fromNew.find(n);
    if (g != fromNew.end())
        return {{3, n}, n, g->second};
    // A status in no group, such as 1, ends here; event 0 makes sendVolume return without sending.
    return {{0}, 0, 0};
}

// Event 0 means nothing to report, which lets callers pass the result of a table or a conditional
// without testing it. The controller path is built from lastCVData, so that record must be filled
// before any sender that uses it is called.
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

// Works like sendGeneral for the other alert class, with the numeric slot in the place of the
// cache state.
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
    // Box and bay are packed into one number, box times 65536 plus bay, so box 1, bay 5 becomes
    // 65541. The box is also sent on its own, and the bay as text.
    a.sendIndication(event, oldStatus, newStatus, d.getFirmWareRevision(),
                     "Physical Volume " + pathsToUserStr(d.getLastAllPhysicalPaths(), d.getBay()),
                     std::to_string(d.getBay()), controllerLocation(lastCVData), d.getSerialNumber(), d.getModel(),
                     _id, d.getEnclosureBoxNumber() * 65536 + d.getBay(), d.getInterface(), d.getLastFailureReason(),
                     d.getEnclosureBoxNumber(), CorvelPhysicalDisk::diskLastFailureReasonToStr(d.getLastFailureReason()),
                     failure, text(VRQCVUtil::getCVPhysicalDiskPath(lastCVData, _id, d)), _context);
}

// V supplies the texts and numbers of the alert, and PATHOF the volume whose object path is sent.
// They are separate parameters so that a caller can describe one record and point to another; the
// first run passes the same volume for both.
void ChangeMonitorPass::sendVolume(const CorvelLogicalDisk &v, const VolumeState &s, const std::vector<int> &oldOp,
                                   const char *failure, const CorvelLogicalDisk &pathOf)
{
    if (!s.event)
        return;
    VolumeAlert a(_log, _nameSpace);
    sendLine(s.event);
    // The text counts volumes from 1 while the numeric argument below stays as stored: volume 0 is
    // shown as "Logical Volume 1" but sent as 0.
    std::string location = "Logical Volume " + std::to_string(v.getLogicalVolumeNumber() + 1) + " (" +
                           CorvelLogicalDisk::toleranceToStr(v.getTolerance()) + ")";
    a.sendIndication(s.event, location, _id, static_cast<int>(v.getLogicalVolumeNumber()), s.extendedStatus, oldOp,
                     s.opStatus, failure, text(VRQCVUtil::getCVLogicalDiskPath(lastCVData, _id, pathOf)), _context);
}

// The object path sent is that of the enclosure's processor, not of the enclosure. The -1 stands
// where a drive would pass its bay.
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
    // Must come first: the log lines and alerts below build their paths from this record.
    _cv->getLastCVData(lastCVData);
    int status = static_cast<int>(numberOr0<controllerOperationalStatusEnum, &D::getControllerOperationalStatus>(
        lastCVData));
    _log.info("ControllerPath: %s", text(VRQCVUtil::getCVControllerPath(lastCVData, _id)).c_str());
    // Guards only the controller's own alerts. Cache, battery and encryption states are looked at
    // only if the overall status is neither OK nor removed. The enclosure and disk checks further
    // down run in any case, since they also log paths and test _enabled themselves.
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
        // Any battery status other than 2 or 3 becomes event 0, which sendGeneral ignores.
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
        // The path is already logged by now, so a healthy enclosure still appears in the log. Past
        // this point fan, power supply and temperature are tested independently, and one enclosure
        // can raise up to three alerts.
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
        // At first run there is no earlier state, hence -1 for the old status and an empty old
        // operational list.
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
            // The old status is given as 1, the code driveStatusEvent maps to the OK event, so the
            // alert reads as a change from OK to the status found.
            sendDrive(driveStatusEvent(status, false), 1, static_cast<uint16_t>(status), d, "DiskDriveStatusChange");
        }
        int wear = d.getSSDWearStatus();
        // Wear is tested apart from the drive status, so one drive can send two alerts, or a wear
        // alert while its status is OK. Drives without gas gauge support are skipped whatever
        // their wear value.
        if (wear != 1 && _enabled && d.getSupportsGasGauge()) {
            _log.info("CV Physical Disk %s SSD Wearout Status not OK: %s (%d)", d.getSerialNumber().c_str(),
                      CorvelPhysicalDisk::SSDWearStatusToStr(wear).c_str(), wear);
            sendDrive(wearEvent(wear), 1, static_cast<uint16_t>(wear), d, "DiskDriveSSDWearOutStatusChange");
        }
    }
}

} // namespace changemonitor

// ---- Entry ----------------------------------------------------------------------

void VRQ_CVArrayController::manageDynamic(bool indicationsEnabled, const CmpiContext &context,
                                          ControllerChanges &changes)
{
    ElementHandler::manageDynamic(indicationsEnabled, context);
    // The path-change lists are the caller's: emptied by it, appended to here.
    std::vector<CorvelPhysicalDisk> pathChanges = std::move(changes.pathChangePhysicalDisks);
    std::vector<CorvelEnclosure> enclosurePathChanges = std::move(changes.pathChangeEnclosures);
    // Clears what the previous pass left in the other lists. The two path-change lists are moved
    // out beforehand and back afterwards, because this assignment would otherwise discard the
    // caller's entries.
    changes = ControllerChanges();
    changes.pathChangePhysicalDisks = std::move(pathChanges);
    changes.pathChangeEnclosures = std::move(enclosurePathChanges);

    using namespace changemonitor;
    ChangeMonitorPass pass(_log, _nameSpace, _id, _cv, indicationsEnabled, context, changes);
    if (_firstStatus) {
        // Cleared before the run, so the first-run report isn't repeated on later passes, even if
        // firstRun leaves by an exception.
        _firstStatus = false;
        pass.firstRun();
    }
    _log.info("after first_status check");
    // Read on every pass, because firstRun fills the record only on the first one. The serial
    // number below is taken from this record, and both have to be set before the diff steps run.
    _cv->getLastCVData(pass.lastCVData);
    pass.controllerSerialNumber = readText<&D::getControllerSerialNumber>(pass.lastCVData);
    pass.controllerDiff();
    _log.info("after controller check");
    pass.diskVectorStep();
    _log.info("return manageDynamic");
}

} // namespace VRQ
