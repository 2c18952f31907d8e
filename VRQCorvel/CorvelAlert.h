// What the six alert classes of the provider share: the class's logger,
// namespace and indication database, the record look-up, the builder fields
// every alert sets, the variable properties and the end of an alert (trap
// mirror, then delivery). Each alert class holds one frame and adds its
// arguments, fields and event table.
#ifndef VRQCORVEL_CORVELALERT_H
#define VRQCORVEL_CORVELALERT_H

#include "AlertTrap.h"
#include "VRQCommon.h"

#include <memory>
#include <string>
#include <vector>

namespace VRQ {

class CorvelAlertFrame {
public:
    // Logs "cxtor" and DBLINE, then opens the database of CLASSNAME (a
    // static name that outlives the frame).
    CorvelAlertFrame(Logger &log, const std::string &nameSpace, const std::string &className, const char *dbLine);
    ~CorvelAlertFrame();
    CorvelAlertFrame(const CorvelAlertFrame &) = delete;
    CorvelAlertFrame &operator=(const CorvelAlertFrame &) = delete;

    // The record of EVENTID; false, logged as "No DB record for EventID: %d",
    // when the database has none.
    bool lookup(int eventID, IndDBRec &record);
    // The start of an alert: its record and, logged as "Send KIND
    // indication: %d", the builder with the record's severity; null when
    // the database has no record.
    std::unique_ptr<OrvaAlertIndication> begin(int eventID, IndDBRec &record, const char *kind = "Corvel");
    // The instance of a controller alert before its trap: alerting element
    // (not for a heartbeat, whose summary gets the indication's id),
    // hardware fields, record fields and variables. False when the database
    // has no record.
    bool controllerAlert(int eventID, bool heartbeat, const std::string &logicalLocation,
                         const std::string &firmwareVersion, const std::string &manufacturer,
                         const std::string &serialNumber, const std::string &deviceModel,
                         const std::string &failureDescription, uint32_t cacheSizeTotal,
                         const std::string &cacheSerialNumber, const std::string &cvAME,
                         const CmpiCpp::CmpiContext &context, CmpiCpp::CmpiInstance &instance);
    // The instance of an enclosure alert before its trap: alerting element,
    // hardware fields (each only when its text is not empty) and record
    // fields. False when the database has no record.
    bool enclosureAlert(int eventID, const std::string &logicalLocation, const std::string &serialNumber,
                        const std::string &deviceModel, const std::string &cvAME, const CmpiCpp::CmpiContext &context,
                        CmpiCpp::CmpiInstance &instance);
    // The alerting managed element CVAME with format 2; nothing when empty.
    static void setAlertingElement(OrvaAlertIndication &alert, const std::string &cvAME);
    // The record's fields in the shared order, SUMMARY as the summary, then
    // the requester's address.
    static void setRecordFields(OrvaAlertIndication &alert, const IndDBRec &record, const std::string &summary,
                                const CmpiCpp::CmpiContext &context);
    // "VariableNames", "VariableTypes" and "VariableValues", one element per row.
    struct Variable {
        std::string name;
        uint16_t type;
        std::string value;
    };
    static void addVariables(CmpiCpp::CmpiInstance &instance, const std::vector<Variable> &variables);
    // Mirrors the alert as TRAP's trap, then delivers INSTANCE.
    void finish(AlertTrap &trap, const CmpiCpp::CmpiInstance &instance, const CmpiCpp::CmpiContext &context);

    const std::string _nameSpace;
    Logger _log;
    const std::string &_name;

private:
    std::unique_ptr<IndicationDB> _cvDB;
};

// The column OIDs of the alert tables.
namespace CorvelOid {
// 1.3.6.1.4.1.232.3.2 and the rest of a column.
std::vector<uint32_t> array(std::initializer_list<uint32_t> rest);
// 1.3.6.1.4.1.232.8.2.1.1 and the rest of a column.
std::vector<uint32_t> box(std::initializer_list<uint32_t> rest);
} // namespace CorvelOid

} // namespace VRQ

#endif
