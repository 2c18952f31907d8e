/*
 * Turns a numeric management-processor event into an alert instance built from its indication
 * database record, then sends that instance as a trap and passes it to deliverAlert. The
 * constructor creates the database object that sendIndication queries for each event, so severity
 * and codes follow the record rather than the caller. The caller supplies the managed element, an
 * extra description and the trap data.
 */
#include "VRQ_MPIndication.h"

#include "ElementHandler.h"
#include "AlertTrap.h"

using namespace CmpiCpp;

namespace VRQ {

const std::string VRQ_MPIndication::_name = "VRQ_MPIndication";

namespace {

// The events mirrored as traps: trap number and the OID of the event data
// binding (none for the interface error).
struct TrapMirror {
    int event;
    unsigned trap;
    std::vector<uint32_t> dataOid;
};

const TrapMirror trapMirrors[] = {
    {VRQ_MPIndication::MPUnauthorizedLoginAttempts, 9003, {1, 3, 6, 1, 4, 1, 232, 9, 2, 2, 14}},
    {VRQ_MPIndication::MPSelfTestError, 9005, {1, 3, 6, 1, 4, 1, 232, 9, 2, 2, 9}},
    {VRQ_MPIndication::MPInterfaceError, 9006, {}},
};

const int TrapFlags = 8;

} // namespace

VRQ_MPIndication::VRQ_MPIndication(Logger &log, const std::string &nameSpace) : _nameSpace(nameSpace), _log(log)
{
    _log.appendLogSource(":" + _name);
    _log.info("cxtor");
    _log.info("Creating VRQ_MPIndication Indication DB");
    _mpindicationDB.reset(new IndicationDB(_log, _name));
}

VRQ_MPIndication::~VRQ_MPIndication() { _log.info("dxtor"); }

void VRQ_MPIndication::sendIndication(int eventID, const std::string &managedElement, const std::string &description,
                                      const CmpiContext &context, int data)
{
    _log.info("sendIndication Event: %d", eventID);
    IndDBRec record;
    if (_mpindicationDB->getRecord(eventID, record) != IndicationDBStatusOK) {
        _log.info("No DB record for EventID: %d", eventID);
        return;
    }
    OrvaAlertIndication alert(_log, _name, _nameSpace, record.getSeverity());
    std::string summary = record.getSummary();
    std::string text = record.getDescription();
    // A heartbeat ignores managedElement and description and appends the alert's id to the summary
    // instead. Other events put a non-empty description in parentheses straight after the record
    // text, so "Login failed" with "3 tries" gives "Login failed(3 tries)".
    if (eventID == MPHeartBeat) {
        summary += std::to_string(alert.getId());
    } else {
        if (!description.empty())
            text += "(" + description + ")";
        alert.setAlertingManagedElement(managedElement);
        alert.setAlertingElementFormat(2);
    }
    alert.setDescription(text);
    alert.setEventID(record.getWBEMEventID());
    alert.setAlertType(record.getAlertType());
    alert.setProviderName(record.getWBEMProviderName());
    alert.setRecommendedActions(record.getRecommendedActions());
    alert.setSystemCreationClassName(ScopedCentralClassName);
    alert.setSummary(summary);
    alert.setEventCategory(record.getEventCategory());
    if (eventID == CollectionPolicyChanged)
        alert.setOtherEventCategory(record.getOtherEventSubCategory());
    alert.setProbableCause(record.getProbableCause());
    alert.setProbableCauseDescription(record.getProbableCauseDescription());
    alert.setNetworkIPAddress(context);
    CmpiInstance inst = alert.getInstance();

    // Stays null for an event outside trapMirrors, and the trap is then built with number 0 and
    // without varbind3. Event 5 with data 3 selects trap 9003 and binds 3 as varbind3; event 7
    // selects 9006 but has an empty OID, so data is not used.
    const TrapMirror *mirror = nullptr;
    for (const TrapMirror &m : trapMirrors)
        if (m.event == eventID)
            mirror = &m;
    AlertTrap trap(inst, mirror ? mirror->trap : 0, TrapFlags, 4);
    if (mirror && !mirror->dataOid.empty())
        trap.integer("varbind3", mirror->dataOid, data);
    trap.send(_log);
    deliverAlert(_log, context, _nameSpace, inst);
}

} // namespace VRQ
