// Properties set from record getters, the one way every provider does it.
//
// - A getter is `Result (Record::*)(T &) const`; it read its value when
//   ReadSucceeded<Result> says so (by default: the result is 0, which is
//   MRA_STATUS_SUCCESS too). T gives the CIM type.
// - Immediate forms (addIfRead, addKeyIfRead, addUint16sIfRead, readOr) and
//   rows of a property map (PropertyRow, whenRead, checked, addProperties)
//   that add one property each; a property whose getter cannot read is left
//   out.
// - Status tables: a code and the OperationalStatus, HealthState and
//   StatusDescriptions it gives.
#ifndef VRQHANDLERS_PROPERTYKIT_H
#define VRQHANDLERS_PROPERTYKIT_H

#include "CmpiArrays.h"
#include "VRQCmpi.h"

#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace VRQ {

// Whether a getter's result says it read its value.
template <class Result>
struct ReadSucceeded {
    bool operator()(Result rc) const { return rc == Result{}; }
};

// GETTER of RECORD into OUT; true when it read.
template <class Record, class T, class Result>
bool readInto(const Record &record, Result (Record::*getter)(T &) const, T &out)
{
    return ReadSucceeded<Result>()((record.*getter)(out));
}

// Adds NAME from GETTER of RECORD when the getter reads.
template <class Record, class T, class Result>
void addIfRead(CmpiCpp::CmpiInstance &instance, const char *name, const Record &record,
               Result (Record::*getter)(T &) const)
{
    T value{};
    if (readInto(record, getter, value))
        instance.addProperty(name, CmpiCpp::CmpiData(value));
}

// A list read by GETTER as a uint16 array, when read.
template <class Record, class T, class Result>
void addUint16sIfRead(CmpiCpp::CmpiInstance &instance, const char *name, const Record &record,
                      Result (Record::*getter)(std::vector<T> &) const)
{
    std::vector<T> values;
    if (readInto(record, getter, values))
        instance.addProperty(name, uint16Array(std::vector<CMPIUint16>(values.begin(), values.end())));
}

// The same for a path key.
template <class Record, class Result>
void addKeyIfRead(CmpiCpp::CmpiObjectPath &path, const char *name, const Record &record,
                  Result (Record::*getter)(std::string &) const)
{
    std::string value;
    if (readInto(record, getter, value))
        path.addKey(name, value);
}

// The value of GETTER, or FALLBACK when it cannot read.
template <class Record, class T, class Result>
T readOr(const Record &record, Result (Record::*getter)(T &) const,
         const typename std::enable_if<true, T>::type &fallback)
{
    T value{};
    return readInto(record, getter, value) ? value : fallback;
}

// One property of a record.
template <class Record>
using PropertyRow = std::function<void(CmpiCpp::CmpiInstance &, const Record &)>;

// The property NAME from GETTER, left out when the getter cannot read.
template <class Record, class T, class Result>
PropertyRow<Record> whenRead(const char *name, Result (Record::*getter)(T &) const)
{
    return [name, getter](CmpiCpp::CmpiInstance &instance, const Record &record) {
        addIfRead(instance, name, record, getter);
    };
}

// A boolean property from a check.
template <class Record>
PropertyRow<Record> checked(const char *name, bool (Record::*check)() const)
{
    return [name, check](CmpiCpp::CmpiInstance &instance, const Record &record) {
        instance.addProperty(name, CmpiCpp::CmpiData((record.*check)()));
    };
}

template <class Record>
void addProperties(CmpiCpp::CmpiInstance &instance, const Record &record, const std::vector<PropertyRow<Record>> &rows)
{
    for (const auto &row : rows)
        row(instance, record);
}

// One row of a status table.
struct StatusRow {
    int code;
    std::vector<uint16_t> operationalStatus;
    uint16_t healthState;
    std::vector<std::string> descriptions;
};

// The row of CODE; the table's last row answers every code not listed.
const StatusRow &statusRow(const std::vector<StatusRow> &table, int code);

// A one-element array of a string or a uint16.
CmpiCpp::CmpiArray oneElement(const std::string &text);
CmpiCpp::CmpiArray oneElement(uint16_t value);

// "HealthState" of ROW.
void addHealthState(CmpiCpp::CmpiInstance &instance, const StatusRow &row);
// "OperationalStatus" and "StatusDescriptions" of ROW in that order.
void addOperationalStatus(CmpiCpp::CmpiInstance &instance, const StatusRow &row);
// "HealthState", "OperationalStatus" and "StatusDescriptions" of ROW in that
// order.
void addStatusProperties(CmpiCpp::CmpiInstance &instance, const StatusRow &row);

} // namespace VRQ

#endif
