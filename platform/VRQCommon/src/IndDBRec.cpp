/*
 * Carries the fields of one indication database record as plain values, filled in one go by the
 * long constructor and handed out by IndicationDB.
 */
#include "IndDBRec.h"

namespace VRQ {

// IndicationDB stores records with map operator[], which builds an empty record before the
// assignment, so a default constructor must exist.
IndDBRec::IndDBRec()
    : _eventID(0), _severity(0), _eventCategory(0), _eventSubCategory(0), _alertType(0),
      _probableCause(0)
{
}

// Apart from providerName and eventID, which are swapped, the arguments follow the order of the
// file's columns; neighbours often share a type, so a mix-up would still compile.
IndDBRec::IndDBRec(const std::string &providerName, int eventID, const std::string &WBEMProviderName,
                   const std::string &WBEMEventID, int severity, const std::string &description,
                   const std::string &summary, uint32_t eventCategory, uint32_t eventSubCategory,
                   const std::string &otherEventSubCategory, uint16_t alertType,
                   const std::string &otherAlertType, const std::string &otherSeverity,
                   uint16_t probableCause, const std::string &probableCauseDescription,
                   const std::string &recommendedActions)
    : _providerName(providerName), _eventID(eventID), _WBEMProviderName(WBEMProviderName),
      _WBEMEventID(WBEMEventID), _severity(severity), _description(description), _summary(summary),
      _eventCategory(eventCategory), _eventSubCategory(eventSubCategory),
      _otherEventSubCategory(otherEventSubCategory), _alertType(alertType),
      _otherAlertType(otherAlertType), _otherSeverity(otherSeverity), _probableCause(probableCause),
      _probableCauseDescription(probableCauseDescription), _recommendedActions(recommendedActions)
{
}

IndDBRec::~IndDBRec() = default;

} // namespace VRQ
