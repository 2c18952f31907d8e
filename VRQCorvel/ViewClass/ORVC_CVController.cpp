/*
 * Presents one controller as a CIM instance and tells the update pass when that controller's disks
 * have changed. The instance is built from controller data obtained anew on each getInstance call,
 * while the path rests on a name fixed at construction. Change detection compares two counts that
 * live on the controller object, not in the view: the constructor levels them, and needRescan
 * levels them again each time it reports a move.
 */
#include "ORVC_CVController.h"

using namespace CmpiCpp;

namespace VRQ {

const std::string ORVC_CVController::_className = "ORVC_CVController";

ORVC_CVController::ORVC_CVController(Logger &log, const std::string &nameSpace, int internalCVControllerNumber,
                                     CorvelController *controller)
    : ViewElement(log, nameSpace, _className, internalCVControllerNumber, controller),
      _name("vmwControllerORVCV" + std::to_string(internalCVControllerNumber))
{
    // Takes the present count as already seen, so needRescan returns false until the count moves
    // after this point.
    _cv->setConsumedPossibleSignificantDiskVectorChangeCount(_cv->getPossibleSignificantDiskVectorChangeCount());
}

CmpiObjectPath ORVC_CVController::getPath()
{
    CmpiObjectPath p = makePath();
    p.addKey("CreationClassName", _className);
    p.addKey("Name", _name);
    return p;
}

CmpiInstance ORVC_CVController::getInstance()
{
    _log.info("ORVC_CVController::getInstance");
    CmpiInstance i = makeInstance();
    i.addProperty("CreationClassName", _className);
    i.addProperty("Name", _name);
    CorvelControllerData data = _cv->getCVData();
    std::string manufacturer, model;
    data.getManufacturer(manufacturer);
    data.getModel(model);
    std::string text = manufacturer + model + " Controller";
    // The slot is read as a signed number: a negative one names no slot.
    long long slot = 0;
    // Slot 3 adds " : Slot 3" and slot 0 adds " : Embedded"; a negative or unreadable slot adds
    // nothing.
    if (data.fields.readInt("PCISlotNumber", slot)) {
        if (slot > 0)
            text += " : Slot " + std::to_string(slot);
        else if (slot == 0)
            text += " : Embedded";
    }
    text += " : ORVCV" + std::to_string(_cntrlID);
    i.addProperty("ElementName", text);
    i.addProperty("HealthState", CMPIUint16(static_cast<uint16_t>(_getHealthState(data))));
    return i;
}

// Returns 0 both when the status cannot be read and when it matches no row. Each row has equal
// bounds, so it matches exactly one status.
uint32_t ORVC_CVController::_getHealthState(const CorvelControllerData &data)
{
    _log.info("ORVC_CVController::_getHealthState");
    uint32_t health = 0;
    controllerOperationalStatusEnum status = controllerOperationalStatusUnknown;
    if (data.getControllerOperationalStatus(status) == 0) {
        _log.info("controller operational status %d", static_cast<int>(status));
        health = healthFor({{controllerOperationalStatusOK, controllerOperationalStatusOK, 5},
                            {controllerOperationalStatusDegraded, controllerOperationalStatusDegraded, 10},
                            {controllerOperationalStatusError, controllerOperationalStatusError, 20}},
                           status, 0);
    }
    _log.info("controller health state %d", static_cast<int>(health));
    return health;
}

bool ORVC_CVController::needRescan()
{
    // Read once into a local, so the value compared is also the value stored. A second read could
    // mark as consumed a change that nobody had acted on.
    unsigned count = _cv->getPossibleSignificantDiskVectorChangeCount();
    if (count == _cv->getConsumedPossibleSignificantDiskVectorChangeCount())
        return false;
    _log.info("Internal controller %d needs rescan.\n", _cntrlID);
    _cv->setConsumedPossibleSignificantDiskVectorChangeCount(count);
    return true;
}

} // namespace VRQ
