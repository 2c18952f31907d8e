// Indication database: the records of one indication class, read from the
// database file (setting "IndicationDB") when the object is built.
//
// File format: one record per line, 17 fields separated by '|':
//   class|eventID|providerName|WBEMProviderName|WBEMEventID|severity|
//   description|summary|eventCategory|eventSubCategory|otherEventSubCategory|
//   alertType|otherAlertType|otherSeverity|probableCause|
//   probableCauseDescription|recommendedActions
// Empty lines and lines starting with '#' are ignored. Texts cannot hold '|'.
#ifndef VRQ_INDICATIONDB_H
#define VRQ_INDICATIONDB_H

#include "IndDBRec.h"
#include "Logger.h"

#include <map>
#include <string>

namespace VRQ {

enum IndicationDBStatusEnum {
    IndicationDBStatusOK = 0,
    IndicationDBStatusFailedToAccessRecord = 1,
    IndicationDBStatusMalformedRecord = 2,
    IndicationDBStatusCannotOpenDB = 3,
    IndicationDBStatusRecordDoesNotExist = 4
};

class IndicationDB {
public:
    IndicationDB(Logger &log, const std::string &className);
    ~IndicationDB();
    IndicationDB(const IndicationDB &) = delete;
    IndicationDB &operator=(const IndicationDB &) = delete;

    IndicationDBStatusEnum getRecord(int eventID, IndDBRec &record);

    // Path of the database file (setting "IndicationDB").
    static std::string databasePath();

private:
    Logger _log;
    std::string _className;
    IndicationDBStatusEnum _openStatus;
    std::map<int, IndDBRec> _records;
    std::map<int, IndicationDBStatusEnum> _bad; // malformed records by event id
};

} // namespace VRQ

#endif
