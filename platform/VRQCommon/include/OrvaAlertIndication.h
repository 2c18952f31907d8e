// Builders of CIM alert indications. A caller makes one builder per alert,
// sets its fields and takes the finished instance with getInstance().
//
// Properties written (when set): IndicationIdentifier, IndicationTime,
// PerceivedSeverity, Description, AlertingManagedElement,
// AlertingElementFormat, AlertType, EventID, ProviderName,
// RecommendedActions (string array of one), SystemCreationClassName,
// SystemName (the host name), Summary, EventCategory, OtherEventCategory,
// ProbableCause, ProbableCauseDescription, NetworkIPAddress and the hardware
// fields HWLogicalLocation, HWPhysicalLocation, HWFirmwareVersion,
// HWManufacturer, HWSerialNumber, DeviceModel, DeviceControllerLogicalLocation.
#ifndef VRQ_ORVAALERTINDICATION_H
#define VRQ_ORVAALERTINDICATION_H

#include "IndDBRec.h"
#include "Logger.h"
#include "VRQCmpi.h"

#include <cstdint>
#include <string>

namespace VRQ {

class CIMIndication {
public:
    CIMIndication(Logger &log, const std::string &className, const std::string &nameSpace);
    virtual ~CIMIndication();
    CIMIndication(const CIMIndication &) = delete;
    CIMIndication &operator=(const CIMIndication &) = delete;

    // The indication's id: unique within the process, counted from 1.
    unsigned getId() const { return _id; }
    // The indication with every field set so far.
    CmpiCpp::CmpiInstance getInstance();

protected:
    void set(const char *name, const CmpiCpp::CmpiData &value) { _instance.addProperty(name, value); }

    Logger _log;
    std::string _className;
    std::string _nameSpace;
    unsigned _id;
    CmpiCpp::CmpiInstance _instance;
};

class CIMAlertIndication : public CIMIndication {
public:
    CIMAlertIndication(Logger &log, const std::string &className, const std::string &nameSpace, int severity);
    ~CIMAlertIndication() override;

    void setDescription(const std::string &text) { set("Description", text); }
    void setAlertingManagedElement(const std::string &path) { set("AlertingManagedElement", path); }
    void setAlertingElementFormat(uint16_t format) { set("AlertingElementFormat", CMPIUint16(format)); }
    void setAlertType(uint16_t type) { set("AlertType", CMPIUint16(type)); }
    void setEventID(const std::string &id) { set("EventID", id); }
    void setProviderName(const std::string &name) { set("ProviderName", name); }
    void setRecommendedActions(const std::string &text);
    void setSystemCreationClassName(const std::string &name) { set("SystemCreationClassName", name); }
    void setSummary(const std::string &text) { set("Summary", text); }
    void setEventCategory(uint32_t category) { set("EventCategory", CMPIUint32(category)); }
    void setOtherEventCategory(const std::string &text) { set("OtherEventCategory", text); }
    void setProbableCause(uint16_t cause) { set("ProbableCause", CMPIUint16(cause)); }
    void setProbableCauseDescription(const std::string &text) { set("ProbableCauseDescription", text); }
    // The requester's address from the context entry "NetworkIPAddress";
    // left out when the context has none.
    void setNetworkIPAddress(const CmpiCpp::CmpiContext &context);
    // The fields an indication-database record gives: description, event id,
    // alert type, provider name, recommended actions, summary, event
    // category, probable cause and its description; SystemCreationClassName
    // is the central class.
    void setFromRecord(const IndDBRec &record);
};

class OrvaAlertIndication : public CIMAlertIndication {
public:
    OrvaAlertIndication(Logger &log, const std::string &className, const std::string &nameSpace, int severity);
    ~OrvaAlertIndication() override;

    void setHWLogicalLocation(const std::string &text) { set("HWLogicalLocation", text); }
    void setHWPhysicalLocation(const std::string &text) { set("HWPhysicalLocation", text); }
    void setHWFirmwareVersion(const std::string &text) { set("HWFirmwareVersion", text); }
    void setHWManufacturer(const std::string &text) { set("HWManufacturer", text); }
    void setHWSerialNumber(const std::string &text) { set("HWSerialNumber", text); }
    void setDeviceModel(const std::string &text) { set("DeviceModel", text); }
    void setDeviceControllerLogicalLocation(const std::string &text) { set("DeviceControllerLogicalLocation", text); }

    // Hands a copy of the indication to the management processor's event
    // generator: one JSON line in the journal of the setting "EventJournal"
    // (nothing to do without one). 0 when it was taken, -1 when the journal
    // could not be written.
    int mp_event_gen();
};

} // namespace VRQ

#endif
