// CIM operational status values and the framework's status functions.
#ifndef VRQ_VRQSTATUS_H
#define VRQ_VRQSTATUS_H

#include <cstdint>
#include <string>

namespace VRQ {

enum operationalStatus {
    statusUnknown = 0,
    statusOther = 1,
    statusOK = 2,
    statusDegraded = 3,
    statusStressed = 4,
    statusPredictiveFailure = 5,
    statusError = 6,
    statusNonRecoverableError = 7,
    statusStarting = 8,
    statusStopping = 9,
    statusStopped = 10,
    statusInService = 11,
    statusNoContact = 12,
    statusLostCommunication = 13,
    statusAborted = 14,
    statusDormant = 15,
    statusSupportingEntityInError = 16,
    statusCompleted = 17,
    statusPowerMode = 18
};

// VALUE as a status; values outside 0..18 become statusUnknown.
operationalStatus opstatusFromUint16(uint16_t value);
// The CIM text of a status ("OK", "Degraded", "Non-Recoverable Error", ...).
std::string opstatusToString(operationalStatus status);
// The worse of two statuses (CURRENT on a tie). Ranking, best to worst:
// OK; Completed, In Service, Dormant, Power Mode; Starting, Stopping;
// Unknown, Other; Stressed; Degraded; Predictive Failure; Stopped; Aborted;
// No Contact, Lost Communication; Supporting Entity in Error; Error;
// Non-Recoverable Error.
operationalStatus updateWorst(operationalStatus current, operationalStatus next);
// CIM HealthState of a status: 0 unknown, 5 OK, 10 degraded, 20 major
// failure, 25 critical failure, 30 non-recoverable error.
uint16_t opstatusToHealthState(operationalStatus status);

} // namespace VRQ

#endif
