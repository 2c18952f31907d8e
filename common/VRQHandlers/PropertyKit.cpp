/*
 * Looks up status codes in tables and writes the chosen row's values as instance properties.
 */
#include "PropertyKit.h"

using namespace CmpiCpp;

namespace VRQ {

// The first row with CODE wins over later duplicates. TABLE must not be empty, because back()
// needs a row, and must outlive the returned reference, which points into it.
const StatusRow &statusRow(const std::vector<StatusRow> &table, int code)
{
    for (const auto &row : table)
        if (row.code == code)
            return row;
    return table.back();
}

CmpiArray oneElement(const std::string &text)
{
    return stringArray({text});
}

CmpiArray oneElement(uint16_t value)
{
    return uint16Array({value});
}

void addHealthState(CmpiInstance &instance, const StatusRow &row)
{
    instance.addProperty("HealthState", CMPIUint16(row.healthState));
}

void addOperationalStatus(CmpiInstance &instance, const StatusRow &row)
{
    instance.addProperty("OperationalStatus", uint16Array(row.operationalStatus));
    instance.addProperty("StatusDescriptions", stringArray(row.descriptions));
}

void addStatusProperties(CmpiInstance &instance, const StatusRow &row)
{
    addHealthState(instance, row);
    addOperationalStatus(instance, row);
}

} // namespace VRQ
