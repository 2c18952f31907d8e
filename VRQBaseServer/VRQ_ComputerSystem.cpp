/*
 * Builds the CIM instance of the computer system from a management record, the host name and the
 * locator LEDs. A request first refreshes the record and copies it under a mutex, then fills the
 * instance from that copy without holding the lock. Values that cannot be read are mostly left
 * out, except where a position in an array or a fixed fallback needs a value. The LEDs are read
 * last, through a reader made afresh for the request.
 */
#include "BaseServerHandlers.h"

#include <memory>

using namespace CmpiCpp;

namespace VRQ {

const std::string VRQ_ComputerSystem::_name = "VRQ_ComputerSystem";

VRQ_ComputerSystem::VRQ_ComputerSystem(Logger &log, const std::string &nameSpace, ComputerSystemMRADataObject &record,
                                       ComputerSystemMRA *computerSystemMRA)
    : ElementHandler(log, nameSpace, _name), _computerSystemMRADataObject(record),
      _computerSystemMRA(computerSystemMRA)
{
    pthread_mutex_init(&_recordMutex, nullptr);
}

VRQ_ComputerSystem::~VRQ_ComputerSystem() { pthread_mutex_destroy(&_recordMutex); }

// The host name is looked up on each call, here and again in getInstance, so the key and the Name
// property follow the current name and no cached one.
CmpiObjectPath VRQ_ComputerSystem::getPath()
{
    CmpiObjectPath p = makePath();
    p.addKey("CreationClassName", _name);
    p.addKey("Name", VRQUtil::getHostName());
    return p;
}

CmpiInstance VRQ_ComputerSystem::getInstance()
{
    // One copy of the record, refreshed and taken under the lock, serves the
    // whole request.
    ComputerSystemMRADataObject r;
    {
        // The refresh writes to the record that other requests also copy, so both steps need the
        // same lock; otherwise a request could copy a half-written record. The inner block ends
        // the lock before the property and LED work starts.
        AutoMutex lock(_recordMutex);
        if (_computerSystemMRA)
            _computerSystemMRA->updateSolutionInfo(&_computerSystemMRADataObject);
        r = _computerSystemMRADataObject;
    }
    using R = ComputerSystemMRADataObject;
    std::string host = VRQUtil::getHostName();
    CmpiInstance inst = makeInstance();
    inst.addProperty("CreationClassName", _name);
    inst.addProperty("Name", host);
    inst.addProperty("ElementName", host);
    inst.addProperty("NameFormat", "DNSName");
    addIfRead(inst, "PrimaryOwnerName", r, &R::getPrimaryOwnerName);
    addIfRead(inst, "PrimaryOwnerContact", r, &R::getPrimaryOwnerContact);
    addIfRead(inst, "PrimaryOwnerPager", r, &R::getPrimaryOwnerPager);
    addIfRead(inst, "SecondaryOwnerName", r, &R::getSecondaryOwnerName);
    addIfRead(inst, "SecondaryOwnerContact", r, &R::getSecondaryOwnerContact);
    addIfRead(inst, "SecondaryOwnerPager", r, &R::getSecondaryOwnerPager);
    inst.addProperty("Roles", stringArray({"not set"}));
    inst.addProperty("EnabledState", CMPIUint16(5));
    inst.addProperty("RequestedState", CMPIUint16(12));
    inst.addProperty("Status", "OK");
    inst.addProperty("Description", host);
    inst.addProperty("Caption", host);
    inst.addProperty("TimeOfLastStateChange", makeCmpiDateTime(handlerBroker(), CMPIUint64(0), true));
    bool resettable = false;
    // A failed read leaves ResetCapability out, so a client can tell "not known" from "disabled".
    if (r.canSystemBeReset(resettable) == MRA_STATUS_SUCCESS)
        inst.addProperty("ResetCapability",
                         CMPIUint16(resettable ? ResetCapabilityEnabled : ResetCapabilityDisabled));
    bool partitioned = isPartitioned(r);
    if (partitioned) {
        inst.addProperty("PartitionNumber", readOr(r, &R::getPartitionNumber, "None"));
        inst.addProperty("Dedicated", uint16Array({DedicatedOther, DedicatedPhysicalPartition, DedicatedBlade}));
    } else {
        inst.addProperty("Dedicated", uint16Array({DedicatedNotDedicated}));
    }
    inst.addProperty("IdentifyingDescriptions",
                     stringArray({"CIM:GUID", "CIM:MAC", "CIM:Model:SerialNumber", "CIM:Tag", "CIM:CorrelatableID",
                                  "ORVQ:ProductID", "ORVQ:VRQTarget"}));
    // Entry i here is the value for entry i of IdentifyingDescriptions, seven in each. Unreadable
    // values therefore become empty strings: dropping one would shift all later values to the
    // wrong description. The third entry joins model and serial number, so model "M1" with an
    // unreadable serial gives "M1:". Add or remove entries in both arrays together.
    inst.addProperty("OtherIdentifyingInfo",
                     stringArray({readOr(r, &R::getSystemUUID, ""), readOr(r, &R::getSystemMACAddress, ""),
                                  readOr(r, &R::getSystemProductName, "") + ":" +
                                      readOr(r, &R::getSystemSerialNumber, ""),
                                  "1", readOr(r, &R::getSystemCorrelatableId, ""),
                                  readOr(r, &R::getSystemProductID, ""), "x86-vmwarehost"}));
    addIfRead(inst, "Model", r, &R::getSystemProductName);
    addIfRead(inst, "SerialNumber", r, &R::getSystemSerialNumber);
    addIfRead(inst, "IdentifyingNumber", r, &R::getSystemUUID);
    // Without this object the record was not refreshed above, so no solution properties are
    // reported from it.
    if (_computerSystemMRA) {
        addIfRead(inst, "IncludedInSolution", r, &R::getIncludedInSolution);
        std::string solution;
        if (r.getSolutionName(solution) == MRA_STATUS_SUCCESS && !solution.empty())
            inst.addProperty("SolutionName", solution);
    }
    addLocationIndicator(inst);
    return inst;
}

// Reduces the LED list to one LocationIndicator. A chassis UID LED gives a provisional answer,
// which a later UID LED replaces: chassis on followed by UID off reports off. If the UID LED comes
// first, the search ends there and the chassis LED is not looked at.
void VRQ_ComputerSystem::addLocationIndicator(CmpiInstance &inst)
{
    std::unique_ptr<ComputerSystemLedMRA> leds(computerSystemLedMRAFactory(_log));
    if (!leds) {
        _log.error("failed to get computerSystemLedMRA from factory");
        return;
    }
    ComputerSystemMRALedDataObject led(_log);
    bool found = false;
    CMPIUint16 indicator = LocationIndicatorUnknown;
    for (MRAStatusEnum rc = leds->getFirstData(false, &led); rc == MRA_STATUS_SUCCESS;
         rc = leds->getNextData(false, &led)) {
        // Both values start as illegal on each pass, so nothing read from the previous LED can
        // carry over into this one.
        ComputerSystemLedTypeEnum type = Illegal_Led_Type;
        ComputerSystemLedStateEnum state = Illegal_Led_State;
        bool typeRead = led.getComputerSystemLedType(type) == MRA_STATUS_SUCCESS;
        if (typeRead && led.getComputerSystemLedState(state) == MRA_STATUS_SUCCESS &&
            (type == UidLed || type == ChassisUidLed)) {
            found = true;
            indicator = state == LedOn         ? LocationIndicatorOn
                        : state == LedOff      ? LocationIndicatorOff
                        : state == LedBlinking ? LocationIndicatorAlternating
                                               : LocationIndicatorUnknown;
        }
        // The UID LED ends the search even when its state could not be read; a chassis answer
        // found earlier then stands.
        if (typeRead && type == UidLed)
            break;
    }
    // A system with no readable locator LED gets no property at all, while a LED in an unlisted
    // state is reported as unknown.
    if (found)
        inst.addProperty("LocationIndicator", indicator);
}

} // namespace VRQ
