#include "VRQ_MPIndication.h"

#include "ElementHandler.h"
#include "MPMRASMIF.h"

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

std::string oidText(const std::vector<uint32_t> &oid)
{
    std::string s;
    for (uint32_t c : oid)
        s += (s.empty() ? "" : ".") + std::to_string(c);
    return s;
}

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

    const TrapMirror *mirror = nullptr;
    for (const TrapMirror &m : trapMirrors)
        if (m.event == eventID)
            mirror = &m;
    CmpiArray oids = makeCmpiArray(handlerBroker(), 4, CMPI_string);
    std::vector<varbind> bindings;
    if (mirror) {
        std::string host = VRQUtil::getHostName();
        bindings.resize(mirror->dataOid.empty() ? 2 : 3);
        inst.addProperty("TrapID", static_cast<CMPISint32>(mirror->trap));
        inst.addProperty("ztkHoTrapFlags", static_cast<CMPISint32>(TrapFlags));
        makeIntegerVarbind(bindings[0], {1, 3, 6, 1, 4, 1, 232, 11, 2, 11, 1}, TrapFlags);
        inst.addProperty("sysName", host);
        // A host name longer than the binding's data field is cut to it.
        makeStringVarbind(bindings[1], {1, 3, 6, 1, 2, 1, 1, 5}, host);
        if (!mirror->dataOid.empty()) {
            inst.addProperty("varbind3", static_cast<CMPISint32>(data));
            makeIntegerVarbind(bindings[2], mirror->dataOid, data);
        }
        oids.setElementAt(0, "1.3.6.1.4.1.232.0." + std::to_string(mirror->trap));
        oids.setElementAt(1, "");
        oids.setElementAt(2, "");
        oids.setElementAt(3, mirror->dataOid.empty() ? std::string("-1") : oidText(mirror->dataOid));
    } else {
        oids.setElementAt(0, "-1");
    }
    inst.addProperty("IndicationOIDs", oids);

    if (mirror) {
        MPMRASMIF mif(_log);
        _log.info("calling sentSnmpTrapPassThrough pass the trap %d to Kelm", mirror->trap);
        unsigned trap = mirror->trap;
        if (mif.sentSnmpTrapPassThrough(trap, bindings) == 0)
            _log.info("Sent snmp trap to Kelm %d", mirror->trap);
        else
            _log.info("Failed sending snmp trap to Kelm %d", mirror->trap);
    }
    try {
        CmpiMBService mb(VRQUtil::getBroker(), _log);
        mb.deliverIndication(context, CmpiName(_nameSpace), inst);
    } catch (const CmpiStatus &s) {
        _log.error("indication send failure: %s", s.str().c_str());
    }
}

} // namespace VRQ
