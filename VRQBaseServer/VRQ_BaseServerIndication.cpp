/*
 * Turns a base-server event number into an alert and sends it on. The constructor creates one
 * indication database per object; sendIndication looks the event up there, fills an alert from the
 * record, and takes a CIM instance from it. Self-test codes and the boot time are then added to
 * that instance, not to the alert. The event generator, the trap and the broker follow in that
 * order. The boot time is static, so all objects share it, and it has to be set before an OS
 * startup alert is sent.
 */
#include "VRQ_BaseServerIndication.h"

#include "BaseServerHandlers.h"
#include "AlertTrap.h"

#include <algorithm>

using namespace CmpiCpp;

namespace VRQ {

const std::string VRQ_BaseServerIndication::_name = "VRQ_BaseServerIndication";
time_t VRQ_BaseServerIndication::_LastBootUpTime = 0;

namespace {

struct TrapMirror {
    int event;
    unsigned trap;
    int flags;
};

// The three test events share trap 11003 and differ only in their flags: 101 gives 8, 102 gives 12
// and 103 gives 16. An event without a row, such as 203, reaches AlertTrap with trap and flags
// both 0.
const TrapMirror trapMirrors[] = {
    {101, 11003, 8}, {102, 11003, 12}, {103, 11003, 16}, {200, 6025, 8}, {201, 6026, 8}, {202, 6027, 8},
};

const unsigned TestTrap = 11003;
const char TestTrapText[] = "Orva Test Trap";

} // namespace

VRQ_BaseServerIndication::VRQ_BaseServerIndication(Logger &log, const std::string &nameSpace)
    : _nameSpace(nameSpace), _log(log)
{
    _log.appendLogSource(":" + _name);
    _log.info("cxtor");
    _log.info("Creating BaseServer Indication DB");
    _baseServerDB.reset(new IndicationDB(_log, _name));
}

VRQ_BaseServerIndication::~VRQ_BaseServerIndication() { _log.info("dxtor"); }

void VRQ_BaseServerIndication::sendIndication(int eventID, const std::string &baseServerAME,
                                              const std::vector<unsigned char> &postErrorCodes,
                                              const std::vector<std::string> &postErrorMessages,
                                              const CmpiContext &context)
{
    IndDBRec record;
    // An id the database does not hold ends the call before anything is built. The function
    // returns nothing, so the log line is the only sign of it.
    if (_baseServerDB->getRecord(eventID, record) != IndicationDBStatusOK) {
        _log.info("No DB record for EventID: %d", eventID);
        return;
    }
    _log.info("Send base server indication: %d", eventID);
    OrvaAlertIndication alert(_log, _name, _nameSpace, record.getSeverity());
    std::string summary = record.getSummary();
    if (eventID >= BaseServerHeartBeat && eventID <= BaseServerTestCritical)
        summary += std::to_string(alert.getId());
    alert.setDescription(record.getDescription());
    alert.setAlertingManagedElement(baseServerAME);
    alert.setAlertingElementFormat(2);
    alert.setEventID(record.getWBEMEventID());
    alert.setAlertType(record.getAlertType());
    alert.setProviderName(record.getWBEMProviderName());
    alert.setRecommendedActions(record.getRecommendedActions());
    alert.setSystemCreationClassName(ScopedCentralClassName);
    alert.setSummary(summary);
    alert.setEventCategory(record.getEventCategory());
    alert.setProbableCause(record.getProbableCause());
    alert.setProbableCauseDescription(record.getProbableCauseDescription());
    alert.setNetworkIPAddress(context);
    CmpiInstance inst = alert.getInstance();

    // Every code is reported; a code without a text gets an empty one.
    size_t pairs = postErrorCodes.size();
    // Each code takes two neighbouring slots in three parallel arrays: code i sits at 2*i and its
    // text at 2*i+1. Two codes with one text give four slots, the last value being an empty
    // string. Surplus texts are ignored.
    if (eventID == BaseServerPOSTError && pairs > 0) {
        CMPICount n = static_cast<CMPICount>(2 * pairs);
        CmpiArray names = makeCmpiArray(handlerBroker(), n, CMPI_string);
        CmpiArray types = makeCmpiArray(handlerBroker(), n, CMPI_uint16);
        CmpiArray values = makeCmpiArray(handlerBroker(), n, CMPI_string);
        for (size_t i = 0; i < pairs; i++) {
            CMPICount at = static_cast<CMPICount>(2 * i);
            names.setElementAt(at, "POST Error Code");
            names.setElementAt(at + 1, "POST Error String");
            types.setElementAt(at, CMPIUint16(3));
            types.setElementAt(at + 1, CMPIUint16(1));
            // The code is an unsigned char, which to_string promotes to int, so 0x41 is reported
            // as "65" and not as the letter A.
            values.setElementAt(at, std::to_string(postErrorCodes[i]));
            values.setElementAt(at + 1, i < postErrorMessages.size() ? postErrorMessages[i] : std::string());
        }
        inst.addProperty("VariableNames", names);
        inst.addProperty("VariableTypes", types);
        inst.addProperty("VariableValues", values);
    }
    if (eventID == BaseServerOSStartup)
        inst.addProperty("EventTime", makeCmpiDateTime(handlerBroker(), _LastBootUpTime));

    const TrapMirror *mirror = nullptr;
    for (const TrapMirror &m : trapMirrors)
        if (m.event == eventID)
            mirror = &m;
    AlertTrap trap(inst, mirror ? mirror->trap : 0, mirror ? mirror->flags : 0, 4, AlertTrap::Lead::HostFirst,
                   AlertTrap::Places::Empty);
    if (mirror && mirror->trap == TestTrap)
        trap.text("ztkHoGenericData", {1, 3, 6, 1, 4, 1, 232, 11, 2, 8, 1, 0}, TestTrapText);

    _log.info("Sending indication %d", eventID);
    // The event generator runs as an argument of this log call. Removing the line as mere logging
    // would also stop the event; its result is logged and does not hold back the trap or the
    // delivery.
    _log.info("mp_event_gen return value = %d", alert.mp_event_gen());
    trap.send(_log);
    deliverAlert(_log, context, _nameSpace, inst);
}

} // namespace VRQ
