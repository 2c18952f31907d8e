/*
 * Translates operational status values into names, health values and a severity order, all held in
 * one constant table indexed by the status. The lookups go through info, which maps an
 * out-of-range status to the first row, while opstatusFromUint16 checks raw numbers against the
 * same table size.
 */
#include "VRQStatus.h"

namespace VRQ {

namespace {

struct StatusInfo {
    const char *text;
    // Severity for updateWorst, where higher is worse; it is independent of the numeric status
    // value.
    int rank;
    uint16_t health;
};

// The row position is the status value, so rows must not be reordered.
const StatusInfo kStatus[] = {
    {"Unknown", 3, 0},                     // 0
    {"Other", 3, 0},                       // 1
    {"OK", 0, 5},                          // 2
    {"Degraded", 5, 10},                   // 3
    {"Stressed", 4, 10},                   // 4
    {"Predictive Failure", 6, 10},         // 5
    {"Error", 11, 20},                     // 6
    {"Non-Recoverable Error", 12, 30},     // 7
    {"Starting", 2, 5},                    // 8
    {"Stopping", 2, 5},                    // 9
    {"Stopped", 7, 10},                    // 10
    {"In Service", 1, 5},                  // 11
    {"No Contact", 9, 20},                 // 12
    {"Lost Communication", 9, 20},         // 13
    {"Aborted", 8, 20},                    // 14
    {"Dormant", 1, 5},                     // 15
    {"Supporting Entity in Error", 10, 20}, // 16
    {"Completed", 1, 5},                   // 17
    {"Power Mode", 1, 5},                  // 18
};
const unsigned kStatusCount = sizeof kStatus / sizeof kStatus[0];

const StatusInfo &info(operationalStatus s)
{
    unsigned i = static_cast<unsigned>(s);
    return kStatus[i < kStatusCount ? i : 0];
}

} // namespace

operationalStatus opstatusFromUint16(uint16_t value)
{
    return value < kStatusCount ? static_cast<operationalStatus>(value) : statusUnknown;
}

std::string opstatusToString(operationalStatus status)
{
    return info(status).text;
}

operationalStatus updateWorst(operationalStatus current, operationalStatus next)
{
    // Degraded (rank 5) beats Stressed (rank 4) although its status value is lower. On equal
    // ranks, such as No Contact and Lost Communication at 9, the current status stays.
    return info(next).rank > info(current).rank ? next : current;
}

uint16_t opstatusToHealthState(operationalStatus status)
{
    return info(status).health;
}

} // namespace VRQ
