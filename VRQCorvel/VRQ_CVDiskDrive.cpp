/*
 * Publishes one physical drive as a CIM instance and runs "Identify" on it. The object keeps the
 * drive's identity from construction and builds its path from that, while the live values come
 * from the controller's last snapshot, where find() looks the drive up again on each use. Most
 * properties are described by tables of row functions that are applied in order to the instance
 * and the drive record. The status comes from a separate table, after codes that the hardware
 * cannot back up have been turned into unknown.
 */
#include "VRQ_CVDiskDrive.h"

#include "VRQ_CVArraySystem.h"

using namespace CmpiCpp;

namespace VRQ {

const std::string VRQ_CVDiskDrive::_name = "VRQ_CVDiskDrive";

namespace {

using P = CorvelPhysicalDisk;
using Row = PropertyRow<P>;

// A property from a value getter; CIM type by the getter's type.
template <class T>
Row valueOf(const char *name, T (P::*getter)() const)
{
    // The row keeps the name as a bare pointer, so the name must outlive the static tables; string
    // literals do.
    return [name, getter](CmpiInstance &i, const P &d) { i.addProperty(name, CmpiData((d.*getter)())); };
}

// A uint64 property from an int getter; left out when the value is negative.
Row nonNegativeUint64(const char *name, int (P::*getter)() const)
{
    // The sign is tested before the cast because -1 would otherwise turn into
    // 18446744073709551615. A value of 0 is published.
    return [name, getter](CmpiInstance &i, const P &d) {
        int value = (d.*getter)();
        if (value >= 0)
            i.addProperty(name, CMPIUint64(static_cast<unsigned long long>(value)));
    };
}

// ROWS only when CONDITION holds for the drive.
Row onlyWhen(bool (P::*condition)() const, std::vector<Row> rows)
{
    // The rows are captured by value, since the list passed in is gone by the time the row runs.
    return [condition, rows](CmpiInstance &i, const P &d) {
        if ((d.*condition)())
            addProperties(i, d, rows);
    };
}

const std::vector<Row> &eraseRows()
{
    static const std::vector<Row> rows = {
        [](CmpiInstance &i, const P &d) {
            // The getter's result is not looked at: if it leaves status untouched, 0 is published.
            uint16_t status = 0;
            d.getEncryptionStatus(status);
            i.addProperty("EncryptionStatus", CMPIUint16(status));
        },
        valueOf("IsSanitizeEraseSupported", &P::checkSanitizeEraseSupported),
        onlyWhen(&P::checkSanitizeEraseSupported,
                 {valueOf("IsCryptoScrambleEraseSupported", &P::checkCryptoScrambleEraseSupported),
                  valueOf("IsBlockEraseSupported", &P::checkBlockEraseSupported),
                  valueOf("IsOverWriteEraseSupported", &P::checkOverWriteEraseSupported)}),
    };
    return rows;
}

// The power-on hours go out under one of two names: "SSDTotalPowerOnHours" with the other wear
// values when the drive supports the gas gauge, plain "TotalPowerOnHours" when it does not. The
// two conditions must stay opposites, or a drive would show both names or neither.
const std::vector<Row> &driveRows()
{
    static const std::vector<Row> rows = {
        [](CmpiInstance &i, const P &) { addEnabledStates(i); },
        onlyWhen(&P::getSupportsGasGauge, {valueOf("SSDTotalPowerOnHours", &P::getTotalPowerOnHours),
                                           nonNegativeUint64("SSDPercentageEnduranceUsed", &P::getPercentEnduranceUsed),
                                           nonNegativeUint64("SSDLifeRemaining", &P::getLifeRemaining),
                                           valueOf("SSDWearStatus", &P::getSSDWearStatus)}),
        [](CmpiInstance &i, const P &d) {
            if (!d.getSupportsGasGauge())
                i.addProperty("TotalPowerOnHours", CMPIUint64(d.getTotalPowerOnHours()));
        },
        [](CmpiInstance &i, const P &d) { i.addProperty("DriveConfiguration", CMPIUint16(d.getConfiguration())); },
        valueOf("DriveHasMNPData", &P::hasMNPData),
        valueOf("DriveInterface", &P::getInterface),
        valueOf("DrivePlacement", &P::getPlacement),
        valueOf("DriveRotationalSpeed", &P::getDriveRotationalSpeed),
        valueOf("NegotiatedDataWidth", &P::getNegotiatedWidth),
        valueOf("NegotiatedSpeed", &P::getNegotiatedSpeed),
    };
    return rows;
}

const char kFailed[] = "Physical Disk has failed.";
const char kDegraded[] = "Physical Disk is degraded.";
const char kPredicted[] = "Physical Disk is predicted to fail.";
const char kOK[] = "Physical Disk is operating properly";

const std::vector<StatusRow> &statusTable()
{
    // A row holds the drive's status code, the operational statuses, the health state and the
    // status texts. Where a row has two statuses it has two texts in the same order: 32773 gives 2
    // with the "operating properly" text and 32773 with the "being rebuilt" text. The -1 row stays
    // last, as the one for unknown codes.
    static const std::vector<StatusRow> table = {
        {4, {6, 32771}, 25, {kFailed, "Physical Disk has had a failure on all of its paths."}},
        {32773, {2, 32773}, 5, {kOK, "Physical Disk data is being rebuilt."}},
        {32768, {3, 32768}, 10, {kDegraded, "Physical Disk has secure erase queued."}},
        {32769, {3, 32769}, 10, {kDegraded, "Physical Disk has secure erase in progress."}},
        {32770, {3, 32770}, 10, {kDegraded, "Physical Disk has completed secure erase."}},
        {32771, {3, 32771}, 10, {kDegraded, "Physical Disk has had a failure on one of its paths."}},
        {32772, {3, 32772}, 10, {kDegraded, "Physical Disk has unknown extended status."}},
        {32774, {5, 32774}, 10, {kPredicted, "A Solid State wear out has occurred."}},
        {32775,
         {3, 32775},
         10,
         {"Physical Disk has Degraded.",
          "The physical drive was not able to be authenticated and could not be validated."}},
        {2, {5}, 10, {kPredicted}},
        {3, {6}, 25, {kFailed}},
        {1, {2}, 5, {kOK}},
        {-1, {0}, 0, {"Physical Disk Unknown"}},
    };
    return table;
}

const char kNotFound[] = "getInstance,findPhysicalDiskInVector could not find drive based on serial # or location";
const char kIdentifyNotFound[] =
    "invokeMethod,findPhysicalDiskInVector could not find drive based on serial # or location";

} // namespace

// Copies the identity out of the drive record, so the object keeps no reference to it and can look
// the drive up in a later snapshot.
VRQ_CVDiskDrive::VRQ_CVDiskDrive(Logger &log, const std::string &nameSpace, int controllerNumber,
                                 CorvelPhysicalDisk &drive, CorvelController *controller)
    : ControllerElement(log, nameSpace, _name, controllerNumber, controller), _serialNumber(drive.getSerialNumber()),
      _portStr(pathsToPortStr(drive.getLastAllPhysicalPaths())), _enclosureBoxNumber(drive.getEnclosureBoxNumber()),
      _bay(drive.getBay()), _model(drive.getModel()), _paths(drive.getLastAllPhysicalPaths())
{
}

CmpiObjectPath VRQ_CVDiskDrive::getPath()
{
    CmpiObjectPath p = systemPath();
    // Made from the kept values alone, so the path can still be built when the drive is no longer
    // in the snapshot.
    p.addKey("DeviceID", VRQCVUtil::physicalDiskID(_id, _model, _serialNumber, _enclosureBoxNumber, _bay));
    return p;
}

// Searches by serial number, box and bay together. The index belongs to the snapshot it was found
// in, so callers use it at once and do not store it.
int VRQ_CVDiskDrive::find() const
{
    return _cv->findLastPhysicalDisk(_serialNumber, _enclosureBoxNumber, _bay);
}

CmpiInstance VRQ_CVDiskDrive::getInstance()
{
    CmpiObjectPath path = getPath();
    CmpiInstance i = makeInstance();
    int k = find();
    if (k < 0) {
        _log.error("%s", kNotFound);
        throw CmpiStatus(CMPI_RC_ERROR_SYSTEM, kNotFound);
    }
    const CorvelPhysicalDisk &d = _cv->lastAllPhysicalDisks()[static_cast<size_t>(k)];
    i.addProperty("SystemCreationClassName", CVUTIL::CVScopedCentralClassName);
    i.addProperty("CreationClassName", _name);
    // Both keys are copied from the path rather than built again, which keeps the instance and its
    // path equal.
    i.addProperty("SystemName", path.getKey("SystemName"));
    i.addProperty("DeviceID", path.getKey("DeviceID"));
    i.addProperty("Name", _serialNumber);
    // The location text follows the record just found, not the paths and bay kept at construction.
    i.addProperty("ElementName", pathsToUserStr(d.getPaths(), d.getBay()));
    addProperties(i, d, eraseRows());
    int code = static_cast<int>(d.getStatus());
    bool vosk = _cv->getSupportsVoskCarrierAuthentication();
    // Wear-out (32774) counts only with gas gauge support, and failed authentication (32775) only
    // when the controller supports carrier authentication. Without that support the code becomes
    // -1, so a drive reporting 32774 with no gas gauge shows status 0, health 0 and "Physical Disk
    // Unknown".
    if ((code == 32774 && !d.getSupportsGasGauge()) || (code == 32775 && !vosk))
        code = -1;
    addStatusProperties(i, statusRow(statusTable(), code));
    addProperties(i, d, driveRows());
    if (vosk) {
        uint16_t auth = d.getVoskCarrierAuthStatus();
        i.addProperty("VoskCarrierAuthStatus", CMPIUint16(auth));
        // The free text accompanies the value 3 alone; other values are published without it.
        if (auth == 3)
            i.addProperty("OtherVoskCarrierAuthStatus", d.getVoskCarrierOtherAuthStatus());
    }
    return i;
}

int VRQ_CVDiskDrive::invokeMethod(const CmpiName &methodName, const CmpiArgs &in)
{
    // The duration arrives here already multiplied by ten: a "Duration" of 3 comes in as 30.
    return identifyMethod(_log, methodName, in, [this](uint32_t duration) {
        int k = find();
        if (k < 0) {
            _log.error("%s", kIdentifyNotFound);
            // This value is below 0 but is told apart from an ordinary failure, so the caller gets
            // 17 and not 2.
            return IdentifyNotHandled;
        }
        return _cv->identifyPhysicalDisks({_cv->lastAllPhysicalDisks()[static_cast<size_t>(k)]}, duration);
    });
}

} // namespace VRQ
