/*
 * Assembles alert indications from a record of the class's indication database and values supplied
 * by the caller. The two alert methods look the record up through begin, fill the builder it
 * returns and take the finished instance from it; finish is a separate, later step that sends the
 * trap and delivers that instance. A missing record ends the alert early with false, before the
 * caller's instance is assigned. The static helpers use no state of the frame, so alert classes
 * can apply them to a builder or instance of their own.
 */
#include "CorvelAlert.h"

#include "ArrayModel.h"

using namespace CmpiCpp;

namespace VRQ {

// The _name member is a reference that begin reads long after construction, so a temporary string
// passed as className would leave it dangling.
CorvelAlertFrame::CorvelAlertFrame(Logger &log, const std::string &nameSpace, const std::string &className,
                                   const char *dbLine)
    : _nameSpace(nameSpace), _log(log), _name(className)
{
    // The class suffix is appended before the first message and before the database is given the
    // logger, so that the messages below already carry it.
    _log.appendLogSource(":" + className);
    _log.info("cxtor");
    _log.info("%s", dbLine);
    _cvDB.reset(new IndicationDB(_log, className));
}

CorvelAlertFrame::~CorvelAlertFrame()
{
    _log.info("dxtor");
}

// Every status other than IndicationDBStatusOK counts as no record, so a look-up that fails for
// another reason is logged with the same text as an unknown event.
bool CorvelAlertFrame::lookup(int eventID, IndDBRec &record)
{
    if (_cvDB->getRecord(eventID, record) == IndicationDBStatusOK)
        return true;
    _log.info("No DB record for EventID: %d", eventID);
    return false;
}

// The builder takes the severity in its constructor, so the record has to be found first. The
// caller's record stays filled and is needed again for setRecordFields.
std::unique_ptr<OrvaAlertIndication> CorvelAlertFrame::begin(int eventID, IndDBRec &record, const char *kind)
{
    if (!lookup(eventID, record))
        return nullptr;
    _log.info("Send %s indication: %d", kind, eventID);
    return std::unique_ptr<OrvaAlertIndication>(new OrvaAlertIndication(_log, _name, _nameSpace, record.getSeverity()));
}

bool CorvelAlertFrame::controllerAlert(int eventID, bool heartbeat, const std::string &logicalLocation,
                                       const std::string &firmwareVersion, const std::string &manufacturer,
                                       const std::string &serialNumber, const std::string &deviceModel,
                                       const std::string &failureDescription, uint32_t cacheSizeTotal,
                                       const std::string &cacheSerialNumber, const std::string &cvAME,
                                       const CmpiContext &context, CmpiInstance &instance)
{
    IndDBRec record;
    std::unique_ptr<OrvaAlertIndication> alert = begin(eventID, record);
    if (!alert)
        return false;
    std::string summary = record.getSummary();
    // The id exists only once begin has made the builder, so the heartbeat summary is completed
    // here. It is appended without a separator: "Test " and id 7 give "Test 7".
    if (heartbeat)
        summary += std::to_string(alert->getId());
    else
        setAlertingElement(*alert, cvAME);
    if (!logicalLocation.empty())
        alert->setHWLogicalLocation(logicalLocation);
    // The prefix is joined only to a text that is not empty; otherwise the field would show a bare
    // "Corvel Controller:" with no version.
    if (!firmwareVersion.empty())
        alert->setHWFirmwareVersion("Corvel Controller:" + firmwareVersion);
    if (!manufacturer.empty())
        alert->setHWManufacturer(manufacturer);
    if (!serialNumber.empty())
        alert->setHWSerialNumber("Corvel Controller:" + serialNumber);
    if (!deviceModel.empty())
        alert->setDeviceModel(deviceModel);
    setRecordFields(*alert, record, summary, context);
    // Variables are added to the instance itself and not to the builder, so the instance is taken
    // only after the last builder field is set.
    instance = alert->getInstance();
    _log.info("set variable properties: Description: %s CacheSizeTotal: %u CacheSerialNumber: %s",
              failureDescription.c_str(), cacheSizeTotal, cacheSerialNumber.c_str());
    // The description decides for all three rows: when it is empty, the cache size and cache
    // serial number are logged above but add no variables.
    if (!failureDescription.empty())
        addVariables(instance, {{"FailureDescription", 1, failureDescription},
                                {"CacheSizeTotal", 5, std::to_string(cacheSizeTotal)},
                                {"CacheSerialNumber", 1, cacheSerialNumber}});
    return true;
}

bool CorvelAlertFrame::enclosureAlert(int eventID, const std::string &logicalLocation, const std::string &serialNumber,
                                      const std::string &deviceModel, const std::string &cvAME,
                                      const CmpiContext &context, CmpiInstance &instance)
{
    IndDBRec record;
    std::unique_ptr<OrvaAlertIndication> alert = begin(eventID, record);
    if (!alert)
        return false;
    setAlertingElement(*alert, cvAME);
    if (!logicalLocation.empty())
        alert->setHWLogicalLocation(logicalLocation);
    if (!serialNumber.empty())
        alert->setHWSerialNumber("Corvel Enclosure:" + serialNumber);
    if (!deviceModel.empty())
        alert->setDeviceModel(deviceModel);
    setRecordFields(*alert, record, record.getSummary(), context);
    _log.info("Corvel Enclosure - populating SNMP trap info");
    instance = alert->getInstance();
    return true;
}

void CorvelAlertFrame::setAlertingElement(OrvaAlertIndication &alert, const std::string &cvAME)
{
    // Returning before both setters keeps a format from being set without the element it
    // describes.
    if (cvAME.empty())
        return;
    alert.setAlertingManagedElement(cvAME);
    alert.setAlertingElementFormat(2);
}

void CorvelAlertFrame::setRecordFields(OrvaAlertIndication &alert, const IndDBRec &record, const std::string &summary,
                                       const CmpiContext &context)
{
    // The summary is set after the record's fields so that the caller's text, such as a heartbeat
    // summary with its id, is the one that stands.
    alert.setFromRecord(record);
    alert.setSummary(summary);
    alert.setNetworkIPAddress(context);
}

// The three arrays are parallel, so a row must be written at the same index in each. For a
// controller alert with a cache size of 1024, index 1 holds "CacheSizeTotal", 5 and "1024".
// Numbers travel as text because a CMPI array has a single element type.
void CorvelAlertFrame::addVariables(CmpiInstance &instance, const std::vector<Variable> &variables)
{
    CMPICount n = static_cast<CMPICount>(variables.size());
    CmpiArray names = makeCmpiArray(handlerBroker(), n, CMPI_string);
    CmpiArray types = makeCmpiArray(handlerBroker(), n, CMPI_uint16);
    CmpiArray values = makeCmpiArray(handlerBroker(), n, CMPI_string);
    for (CMPICount i = 0; i < n; i++) {
        names.setElementAt(i, variables[i].name);
        types.setElementAt(i, CMPIUint16(variables[i].type));
        values.setElementAt(i, variables[i].value);
    }
    instance.addProperty("VariableNames", names);
    instance.addProperty("VariableTypes", types);
    instance.addProperty("VariableValues", values);
}

// Nothing is added to the trap or the instance here, so both must be complete, variables included,
// before the call.
void CorvelAlertFrame::finish(AlertTrap &trap, const CmpiInstance &instance, const CmpiContext &context)
{
    trap.send(_log);
    deliverAlert(_log, context, _nameSpace, instance);
}

namespace CorvelOid {

// The argument holds only the part after the shared prefix: {5, 1} names the column
// 1.3.6.1.4.1.232.3.2.5.1.
std::vector<uint32_t> array(std::initializer_list<uint32_t> rest)
{
    return AlertTrap::oid({1, 3, 6, 1, 4, 1, 232, 3, 2}, rest);
}

std::vector<uint32_t> box(std::initializer_list<uint32_t> rest)
{
    return AlertTrap::oid({1, 3, 6, 1, 4, 1, 232, 8, 2, 1, 1}, rest);
}

} // namespace CorvelOid

} // namespace VRQ
