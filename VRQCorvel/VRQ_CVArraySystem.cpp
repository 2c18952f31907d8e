/*
 * Rolls the state of a controller, its logical drives, enclosures and physical drives up into one
 * array status. manageDynamic computes the status from the last snapshots and stores it with its
 * text, and getInstance reports that stored pair without computing anything, so an instance is as
 * fresh as the last manageDynamic call. The code also answers the "Identify" method, through a
 * free function that takes the actual identify step as a callback.
 */
#include "VRQ_CVArraySystem.h"

#include <cstdint>

using namespace CmpiCpp;

namespace VRQ {

const std::string VRQ_CVArraySystem::_name = "VRQ_CVArraySystem";

namespace {

const char arrayStatusDescOk[] = "Array is operating properly";
const char arrayStatusDescUnknown[] = "Array status is Unknown";
const char arrayStatusDescControllerFail[] = "Controller Failure";
const char arrayStatusDescLogicalFail[] = "Logical Drive Failure";
const char arrayStatusDescStorageEnclosureFail[] = "Storage Enclosure Failure";
const char arrayStatusDescControllerProblem[] = "Controller Non-Failure Problem";
const char arrayStatusDescPhysicalProblem[] = "Physical Drive Non-Failure Problem";
const char arrayStatusDescLogicalProblem[] = "Logical Drive Non-Failure Problem";
const char arrayStatusDescStorageEnclosureProblem[] = "Storage Enclosure Non-Failure Problem";

// OperationalStatus and HealthState by the rolled-up status.
const std::vector<StatusRow> &statusTable()
{
    // The descriptions stay empty here because getInstance fills in the text stored with the last
    // status. Status 3, for example, gives OperationalStatus {3} and HealthState 10.
    static const std::vector<StatusRow> table = {
        {2, {2}, 5, {}},
        {3, {3}, 10, {}},
        {6, {6}, 20, {}},
        {0, {0}, 0, {}},
    };
    return table;
}

// The roll-up state: a status and the text it was reached with.
struct Rollup {
    int status = 2;
    const char *text = arrayStatusDescOk;
    // Overwrites without comparing, so the caller decides on precedence. With a failed logical
    // drive and then an enclosure in error, the status stays 6 and the text becomes the
    // enclosure's.
    void set(int s, const char *t)
    {
        status = s;
        text = t;
    }
    // A non-failure problem raises OK and unknown to 3.
    void problem(const char *t)
    {
        // A failure (6) is not lowered, and a status already at 3 keeps the text of the first
        // problem found.
        if (status == 2 || status == 0)
            set(3, t);
    }
};

} // namespace

// Starts as OK, so a first pass that finds any other status counts as a change and is logged.
VRQ_CVArraySystem::VRQ_CVArraySystem(Logger &log, const std::string &nameSpace, int internalCVControllerNumber,
                                     CorvelController *cv)
    : ControllerElement(log, nameSpace, _name, internalCVControllerNumber, cv), _lastStatus(2),
      _lastStatusDescription(arrayStatusDescOk)
{
}

CmpiObjectPath VRQ_CVArraySystem::getPath()
{
    return namedPath();
}

CmpiInstance VRQ_CVArraySystem::getInstance()
{
    CmpiInstance i = makeInstance();
    const CorvelControllerData &d = lastData();
    std::string name = VRQCVUtil::getCVArraySystemName(d, _id);
    addIdentity(i, _name, VRQCVUtil::getCVControllerHWLocation(d), name, name);
    // A copy of the row, since the table is shared by all array systems and the next line writes
    // this object's own text into it.
    StatusRow row = statusRow(statusTable(), _lastStatus);
    row.descriptions = {_lastStatusDescription};
    addStatusProperties(i, row);
    addEnabledStates(i);
    i.addProperty("Dedicated",
                  uint16Array({static_cast<uint16_t>(DedicatedStorage), static_cast<uint16_t>(DedicatedBlockServer)}));
    return i;
}

void VRQ_CVArraySystem::manageDynamic(bool indicationsEnabled, const CmpiContext &context)
{
    ElementHandler::manageDynamic(indicationsEnabled, context);
    Rollup r;
    const CorvelControllerData &d = lastData();
    controllerOperationalStatusEnum cs = controllerOperationalStatusUnknown;
    // An unreadable status gives 0, which later problems or failures can still raise. OK and
    // controllerOperationalRemoved match no branch and leave the roll-up at 2.
    if (d.getControllerOperationalStatus(cs) != 0)
        r.set(0, arrayStatusDescUnknown);
    else if (cs == controllerOperationalStatusDegraded)
        r.set(3, arrayStatusDescControllerProblem);
    else if (cs != controllerOperationalStatusOK && cs != controllerOperationalRemoved)
        r.set(6, arrayStatusDescControllerFail);

    // The order of the three loops matters for the text: the last failure and the first problem
    // win, so swapping loops can change the description for the same hardware state.
    for (const auto &l : _cv->lastLogicalDisks()) {
        int s = l.getStatus();
        if (s == CorvelLogicalDiskStatusOk)
            continue;
        // Failed is tested before the range check, so it gives 6 whatever its place in the enum.
        // Other values from AllPathsFailed upwards count as problems. Lower ones mean unknown,
        // which replaces just an OK status and so hides no problem or failure found earlier.
        if (s == CorvelLogicalDiskStatusFailed)
            r.set(6, arrayStatusDescLogicalFail);
        else if (s >= CorvelLogicalDiskStatusAllPathsFailed)
            r.problem(arrayStatusDescLogicalProblem);
        else if (r.status == 2)
            r.set(0, arrayStatusDescUnknown);
    }
    for (const auto &e : _cv->getLastAllEnclosures()) {
        EnclosureStatusTypeEnum s = e.getOverallStatus();
        if (s == EnclosureStatusTypeOK)
            continue;
        // Every enclosure status other than OK and Error counts as a non-failure problem.
        if (s == EnclosureStatusTypeError)
            r.set(6, arrayStatusDescStorageEnclosureFail);
        else
            r.problem(arrayStatusDescStorageEnclosureProblem);
    }
    for (const auto &p : _cv->lastAllPhysicalDisks()) {
        CorvelPhysicalDiskStatusEnum s = p.getStatus();
        // A rebuilding drive does not count as a problem. Physical drives raise the status to 3 at
        // most: a failed one reaches 6 just through what its logical drive, enclosure or
        // controller reports.
        if (s != CorvelPhysicalDiskStatusOK && s != CorvelPhysicalDiskStatusRebuild)
            r.problem(arrayStatusDescPhysicalProblem);
    }
    // Compares the numeric status alone, and status and text are then replaced together as a pair.
    if (r.status != _lastStatus) {
        _log.info("Array System status changed. Old: %d New %d", _lastStatus, r.status);
        if (indicationsEnabled)
            _log.info("Send Array System Status changed indication");
        _lastStatus = r.status;
        _lastStatusDescription = r.text;
    }
}

// Returns 0 on success, 2 when identify reports a negative code, and 17 when the call is not
// handled: another method name, a Duration that is missing or not a uint32, or IdentifyNotHandled
// from the callback.
int identifyMethod(const Logger &log, const CmpiName &methodName, const CmpiArgs &in,
                   const std::function<int(uint32_t duration)> &identify)
{
    if (!(methodName == "Identify"))
        return 17;
    try {
        CmpiData duration = in.getArg("Duration");
        // The type is checked before the conversion below, which expects a uint32.
        if (duration.getType() != CMPI_uint32)
            return 17;
        // Saturates at the largest uint32 rather than wrapping.
        uint64_t product = static_cast<uint64_t>(static_cast<CMPIUint32>(duration)) * 10u;
        // A Duration of 429496729 passes as 4294967290, while 429496730 would give 4294967300 and
        // is cut to 4294967295. The product is formed in 64 bits so that this comparison sees the
        // true value.
        uint32_t tenfold = product > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(product);
        int rc = identify(tenfold);
        // Tested before the sign, so the marker value is not mistaken for an ordinary success or
        // error code.
        if (rc == IdentifyNotHandled)
            return 17;
        return rc < 0 ? 2 : 0;
    } catch (const CmpiStatus &) {
        log.warn(":invokeMethod Identify, failed to extract Duration arg");
        return 17;
    } catch (const std::exception &) {
        log.warn(":invokeMethod Identify, failed to extract Duration arg");
        return 17;
    }
}

int VRQ_CVArraySystem::invokeMethod(const CmpiName &methodName, const CmpiArgs &in)
{
    // Capturing this is enough because identifyMethod runs the callback before it returns and does
    // not keep it. The duration passed on is already the tenfold value.
    return identifyMethod(_log, methodName, in,
                          [this](uint32_t duration) { return _cv->identifyAllPhysicalDisks(duration); });
}

} // namespace VRQ
