// The diffs of the controller change monitor: the controller data, the
// enclosures, the physical and the logical drives against the last snapshot.
#include "ChangeMonitorPass.h"

#include <map>

using namespace CmpiCpp;

namespace VRQ {
namespace changemonitor {

namespace {

// The operational status a previous logical-drive status O reads as.
std::vector<int> oldVolumeStatus(int o)
{
    // The four tests cover separate values, so their order is free. This group gives up the exact
    // code: 4, 32782 and 32784 all read as 6 plus the fixed 32781.
    if (o == 4 || o == 32782 || o == 32784)
        return {6, 32781};
    // Here the raw code is kept as the second entry, so 32770 gives {3, 32770}. The first range
    // stops at 32781 because 32782 and 32784 belong to the group above.
    if ((o >= 32768 && o <= 32781) || o == 32785 || o == 32786 || (o >= 32789 && o <= 32792))
        return {3, o};
    if (o == 2 || o == 32787 || o == 32788)
        return {2};
    if (o == 3)
        return {6};
    // Whatever no test names ends here, including 0, 1 and 32783, which sits in a gap between the
    // groups. The result is never an empty vector.
    return {0};
}

} // namespace

// ---- Controller data ----------------------------------------------------------

namespace {

// One field of the controller-data diff: its bit, the words of its line,
// how it is read and shown, and the alert a new value raises.
struct DataRow {
    // The bit that compare() sets in the change mask when this field differs. It also identifies
    // the operational status row, which the diff treats specially.
    uint32_t bit;
    const char *label;
    // A row fills either read or readText. The diff tests readText first and calls read without a
    // null check, so a row that leaves both null would crash.
    bool (*read)(const D &, long long &);      // a number or code
    std::string (*readText)(const D &);        // or a text
    // Takes an int, so the diff narrows the value before the call. Rows without it, such as the
    // 32-bit parity error counters, are logged as plain numbers at full width.
    std::string (*toStr)(int);                 // a code's text form, when it has one
    // A null pointer makes the field log only. It has an effect on number rows alone, because text
    // rows leave the loop before it is looked at.
    int (*event)(long long newValue);          // 0: none
    bool general;                              // VRQ_CorvelIndication, else the status class
    // Handed unchanged to the sender. It may stay null where event is null, since no sender is
    // called for such a row.
    const char *failure;
};

// Status 1 and status 3 have an event and any other value, 2 for example, yields 0. The diff does
// not filter that 0 out but passes it on to the sender.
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
// Computes the event instead of listing it, which relies on the four cache alerts having
// consecutive numbers from ControllerCacheOk on. A status of 1 gives ControllerCacheOk itself and
// 3 gives ControllerCacheOk + 2.
int cacheEvent(long long n)
{
    // The range is tested on the long long before the cast, so an out-of-range value, including
    // the 0 of an unreadable field, gives 0 and not a neighbouring alert number.
    return n >= 1 && n <= 4 ? GeneralAlert::ControllerCacheOk + static_cast<int>(n) - 1 : 0;
}
// Only a result of 3 raises an alert. A change back from 3 to another value is logged by the diff
// but has no event of its own.
int selfTestEvent(long long n)
{
    return n == 3 ? GeneralAlert::ControllerEncryptionSelfTestFailed : 0;
}
// Unlike the self test, this one reports both directions: 1 as well as 3 has an event. A change to
// 2 gives 0.
int nvramEvent(long long n)
{
    return n == 1 ? GeneralAlert::ControllerEncryptionCSPNVRAMOk
         : n == 3 ? GeneralAlert::ControllerEncryptionCSPNVRAMFailed
                  : 0;
}

const std::vector<DataRow> &dataRows()
{
    // Built once, on the first call, and shared by later calls. Row order is the order of the log
    // lines and alerts within a pass. The type given to readNumber must match the getter's output
    // parameter exactly, because the getter is itself a template argument; a wrong type does not
    // compile.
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

// Compares the controller record with lastCVData. That member and controllerSerialNumber are read
// but not loaded here, so the caller has to fill both first.
void ChangeMonitorPass::controllerDiff()
{
    // Read once, before the data, and stored at the end. If the counter moves on after this line,
    // the stored value stays behind and the next pass looks again.
    unsigned ctrlDataCount = _cv->getControllerDataCount();
    // Tests for equality, not for growth, so a counter that wrapped or restarted at a lower value
    // also counts as a change.
    if (_cv->getConsumedControllerDataCount() == ctrlDataCount)
        return;
    _log.info("Controller Data count changed: Old: %u New: %u", _cv->getConsumedControllerDataCount(),
              ctrlDataCount);
    D newCVData = _cv->getCVData();
    // One bit for each kind of difference. A mask of 0 is possible although the counter moved; the
    // log and alert part is then skipped, but the snapshot is still stored.
    uint32_t changeMask = newCVData.compare(lastCVData);
    if (changeMask != 0) {
        // Taken from the new record and built once before the loop, so the alerts of this pass all
        // carry the new firmware, cache and slot values, whichever field raised them.
        ControllerTexts t = controllerTexts(newCVData, controllerSerialNumber);
        const char *sn = controllerSerialNumber.c_str();
        _log.info("Controller data changed");
        // No row of the table has this bit, so a changed instance ID leaves just this log line and
        // raises no alert.
        if (areBitsSet(changeMask, CVDataInstanceID))
            _log.info("Unexpected CV %s Data Changed ChangeMask: 0x%x", sn, changeMask);
        for (const DataRow &r : dataRows()) {
            if (!areBitsSet(changeMask, r.bit))
                continue;
            // Text fields end here and never alert. A text that cannot be read shows up as an
            // empty string, because readText turns a failed getter into one.
            if (r.readText) {
                _log.info("CV %s Data %s Change Old: %s, New: %s", sn, r.label, r.readText(lastCVData).c_str(),
                          r.readText(newCVData).c_str());
                continue;
            }
            // Both start at 0 because readNumber leaves its output alone on failure and its result
            // is not looked at here. A battery status that was unreadable and is now 2 is logged
            // as 0 to 2 and raises ControllerBatteryFailed; one that becomes unreadable gives
            // event 0.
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
            // For this row the mask bit alone was not enough: the two numbers had to differ as
            // well. The other rows with an event go to their sender on the bit alone.
            if (r.bit == CVDataOpStatus)
                _log.info("send controller operational status changed indication");
            // Of the rows that have an event, the operational status is the only one that takes
            // the sendStatus branch.
            if (r.general)
                sendGeneral(r.event(n), t, r.failure);
            else
                sendStatus(r.event(n), t, r.failure);
        }
    }
    // Done even when nothing differed, or the same data would be read and compared again on each
    // pass. It is also done with alerts disabled, so a change seen then is used up and is not
    // reported by this diff once alerts are enabled.
    _cv->setConsumedControllerDataCount(ctrlDataCount);
    // The new record becomes the base of the next comparison. The member lastCVData keeps the old
    // values, so it has to be loaded again before another diff on this object.
    _cv->setLastCVData(newCVData);
}

// ---- Disk vector ----------------------------------------------------------------

void ChangeMonitorPass::diskVectorStep()
{
    // Read before the three diffs fetch their lists, so that a count that moves while they run
    // differs from the stored one and brings another pass.
    unsigned diskVectorCount = _cv->getDiskVectorCount();
    // With no change the current lists are filled from the last snapshot, so _ch holds complete
    // lists on either path. The new, removed and changed lists are left as they are.
    if (_cv->getConsumedDiskVectorCount() == diskVectorCount) {
        _ch.currentEnclosures = _cv->getLastAllEnclosures();
        _ch.currentPhysicalDisks = _cv->getLastAllPhysicalDisks();
        _cv->getLastLogicalDisks(_ch.currentLogicalDisks);
        return;
    }
    _log.info("Disk vector count changed: Old: %u New: %u", _cv->getConsumedDiskVectorCount(), diskVectorCount);
    // The order matters at the end: logicalDiff links each logical drive to its physical drives
    // through _ch.currentPhysicalDisks, which physicalDiff refreshes. Run earlier, it would link
    // them to whatever that list held before.
    enclosureDiff();
    physicalDiff();
    logicalDiff();
    // Marked as consumed after all three diffs have stored their snapshots. One counter covers the
    // three lists, so skipping a diff would hide its changes until the count moves again.
    _cv->setConsumedDiskVectorCount(diskVectorCount);
    for (size_t i = 0; i < _ch.currentLogicalDisks.size(); i++)
        _log.info("CV %s Logical Disk %d last physicals end: %d", controllerSerialNumber.c_str(),
                  static_cast<int>(i), static_cast<int>(_ch.currentLogicalDisks[i].getLastAllPhysicalDisks().size()));
}

void ChangeMonitorPass::enclosureDiff()
{
    const char *sn = controllerSerialNumber.c_str();
    // A local copy, so the previous records referred to as p in the loop stay valid whatever
    // happens to the controller's own list.
    std::vector<CorvelEnclosure> lastEnclosures = _cv->getLastAllEnclosures();
    _ch.currentEnclosures = _cv->getAllEnclosures();
    // The paths are recorded in the enclosure before it is compared and stored. The path log line
    // reads this field on both sides, and the next pass finds it in the snapshot as the old value.
    for (auto &e : _ch.currentEnclosures)
        e.setLastAllPhysicalPaths(e.getPaths());
    // Both searches get the previous list first and the current one second. Swapping the arguments
    // would exchange added and removed.
    _ch.newEnclosures = findNewCVEnclosures(lastEnclosures, _ch.currentEnclosures);
    _ch.removedEnclosures = findRemovedCVEnclosures(lastEnclosures, _ch.currentEnclosures);
    for (const auto &e : _ch.removedEnclosures)
        _log.info("CV %s Removed Enclosure : %s", sn, e.getSerialNumber().c_str());
    for (const auto &e : _ch.newEnclosures)
        _log.info("CV %s Added Enclosure: %s", sn, e.getSerialNumber().c_str());
    for (size_t i = 0; i < _ch.currentEnclosures.size(); i++) {
        const CorvelEnclosure &n = _ch.currentEnclosures[i];
        // Starts as the position in the current list and, after compare(), is used as a position
        // in lastEnclosures. Use it there only once the not-found bit has been ruled out.
        unsigned index = static_cast<unsigned>(i);
        uint32_t changeMask = n.compare(lastEnclosures, index);
        // An enclosure without a previous record has nothing to compare with and is already in
        // newEnclosures. Going on would index lastEnclosures without a match, possibly past its
        // end.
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
            // Path changes are not alerted here but collected in _ch for the caller. The list is
            // appended to and not cleared, so entries already in it stay.
            _ch.pathChangeEnclosures.push_back(n);
        }
        if (areBitsSet(changeMask, CVEnclosureFanStatusChanged)) {
            int o = p.getFanStatus(), s = n.getFanStatus();
            _log.info("CV Enclosure Fan Status Change Old: %s (%d), New: %s (%d)",
                      CorvelEnclosure::FanStatusToStr(o).c_str(), o, CorvelEnclosure::FanStatusToStr(s).c_str(), s);
            // The flag gates just the alert; logging and the snapshot go on without it. The event
            // follows from the new status alone, and a status outside the three named ones gives
            // 0.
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
            // Same scheme as the fan. The old status appears in the log only, so a step from any
            // other state to redundant sends the same OK event.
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
            // Temperature events belong to their own alert class and need their own sender;
            // passing one to sendEnclosure would have its number read as an enclosure event.
            if (_enabled)
                sendTemperature(s == EnclosureTempSensorStatusTypeWarning    ? TempAlert::EnclosureTempSensorWarning
                                : s == EnclosureTempSensorStatusTypeCritical ? TempAlert::EnclosureTempSensorCritical
                                : s == EnclosureTempSensorStatusTypeOK       ? TempAlert::EnclosureTempSensorOK
                                                                             : 0,
                                n);
        }
    }
    // Stored after the loop, with the recorded paths included. This happens for added and removed
    // enclosures too, so each is reported in one pass and not again in the next.
    _cv->setLastAllEnclosures(_ch.currentEnclosures);
    _log.info("after enclosure check");
}

void ChangeMonitorPass::physicalDiff()
{
    const char *sn = controllerSerialNumber.c_str();
    // Read in place: replaced only at the end of this step.
    const std::vector<CorvelPhysicalDisk> &lastPhysicalDisks = _cv->lastAllPhysicalDisks();
    _ch.currentPhysicalDisks = _cv->getAllPhysicalDisks();
    // Has to come before the compare and the store, as for the enclosures: the path log line
    // prints this recorded field, not getPaths().
    for (auto &d : _ch.currentPhysicalDisks)
        d.setLastAllPhysicalPaths(d.getPaths());
    // These two searches write straight into the lists of _ch instead of returning a vector.
    findNewCVPhysicalDisks(lastPhysicalDisks, _ch.currentPhysicalDisks, _ch.newPhysicalDisks);
    findRemovedCVPhysicalDisks(lastPhysicalDisks, _ch.currentPhysicalDisks, _ch.removedPhysicalDisks);
    for (const auto &d : _ch.removedPhysicalDisks)
        _log.info("CV %s Removed Physical Disk: %s", sn, d.getSerialNumber().c_str());
    for (const auto &d : _ch.newPhysicalDisks)
        _log.info("CV %s Added Physical Disk: %s", sn, d.getSerialNumber().c_str());
    // A drive may have several bits set at once. The tests are independent, so one drive can raise
    // two alerts and also land in the path, configuration and spare lists in the same pass.
    for (size_t i = 0; i < _ch.currentPhysicalDisks.size(); i++) {
        const CorvelPhysicalDisk &n = _ch.currentPhysicalDisks[i];
        unsigned index = static_cast<unsigned>(i);
        uint32_t changeMask = n.compare(lastPhysicalDisks, index);
        // Drives without a previous record were handled as new above. Past this test, index may be
        // used on lastPhysicalDisks.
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
            // The argument true selects the diff reading of the status rather than that of the
            // first run. The sender takes 16-bit values, so a status must fit 0 to 65535; -1 would
            // arrive as 65535.
            if (_enabled)
                sendDrive(driveStatusEvent(s, true), static_cast<uint16_t>(o), static_cast<uint16_t>(s), n,
                          "DiskDriveStatusChange");
        }
        if (areBitsSet(changeMask, CVPhysicalDiskSSDStatusChange)) {
            int o = p.getSSDWearStatus(), s = n.getSSDWearStatus();
            _log.info("CV Physical Disk SSD Status Change Old: %s (%d), New: %s (%d)",
                      CorvelPhysicalDisk::SSDWearStatusToStr(o).c_str(), o,
                      CorvelPhysicalDisk::SSDWearStatusToStr(s).c_str(), s);
            // Uses the same sender as the drive status, with the wear values in the places of the
            // old and new status. The failure text is what tells the two calls apart here.
            if (_enabled)
                sendDrive(wearEvent(s), static_cast<uint16_t>(o), static_cast<uint16_t>(s), n,
                          "DiskDriveSSDStatusChange");
        }
        if (areBitsSet(changeMask, CVPhysicalDiskConfigChange)) {
            _log.info("CV Physical Disk Config Change Old: %d, New: %d", p.getConfiguration(), n.getConfiguration());
            // A configuration change is handed to the caller through _ch and raises no alert in
            // this method. The copy holds the new state of the drive.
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
            // Collected for a spare that became active as well as for one that stopped being
            // active; the list does not say which, but the stored drive carries its new flag.
            _ch.spareChangePhysicalDisks.push_back(n);
        }
    }
    // Must stay behind the loop. lastPhysicalDisks refers to the controller's own list, so after
    // this call neither it nor a reference into it stands for the old state.
    _cv->setLastAllPhysicalDisks(_ch.currentPhysicalDisks);
    _log.info("after physical disk check");
}

void ChangeMonitorPass::logicalDiff()
{
    const char *sn = controllerSerialNumber.c_str();
    std::vector<CorvelLogicalDisk> lastLogicalDisks;
    _cv->getLastLogicalDisks(lastLogicalDisks);
    _ch.currentLogicalDisks = _cv->getAllLogicalDisks();
    // Records which of the current physical drives belong to each logical drive, before the drive
    // is compared and stored. It needs the list that physicalDiff has just refreshed.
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
        // Logged ahead of the filter below, so unchanged and new logical drives get this line too.
        // It pairs with the end line that diskVectorStep writes after the diffs.
        _log.info("CV %s Logical Disk %d last physicals start: %d", sn, static_cast<int>(i),
                  static_cast<int>(n.getLastAllPhysicalDisks().size()));
        // A new logical drive has no previous record, so its first status raises no state change
        // alert here.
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
            // The new state is worked out from both statuses, the previous one from o alone: an o
            // of 4 is sent as the old status {6, 32781}. The volume itself is n, while the
            // previous record p goes in as pathOf, so the two must not be swapped.
            if (_enabled)
                sendVolume(n, volumeState(s, o), oldVolumeStatus(o), "StorageVolumeStateChange", p);
        }
    }
    // The stored drives include their lists of physical drives, which diskVectorStep reads back
    // through getLastLogicalDisks when the count has not moved.
    _cv->setLastLogicalDisks(_ch.currentLogicalDisks);
}

} // namespace changemonitor
} // namespace VRQ
