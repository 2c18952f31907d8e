// Record of the indication database: the texts and codes of one event.
#ifndef VRQ_INDDBREC_H
#define VRQ_INDDBREC_H

#include <cstdint>
#include <string>

namespace VRQ {

// A plain value object: the constructors fill it, and as there are no setters, it changes
// afterwards only by assignment of a whole record.
class IndDBRec {
public:
    // Lets a caller create a record first and pass it by reference to IndicationDB::getRecord.
    IndDBRec();
    // Since the copy operations and the destructor are declared, the class gets no implicit moves;
    // moving a record copies its strings.
    IndDBRec(const IndDBRec &other) = default;
    IndDBRec &operator=(const IndDBRec &other) = default;
    // The order differs from that of the database line, where the event ID comes before the
    // provider name. Many neighbouring parameters share a type, so swapped arguments still
    // compile.
    IndDBRec(const std::string &providerName, int eventID, const std::string &WBEMProviderName,
             const std::string &WBEMEventID, int severity, const std::string &description,
             const std::string &summary, uint32_t eventCategory, uint32_t eventSubCategory,
             const std::string &otherEventSubCategory, uint16_t alertType,
             const std::string &otherAlertType, const std::string &otherSeverity,
             uint16_t probableCause, const std::string &probableCauseDescription,
             const std::string &recommendedActions);
    ~IndDBRec();

    // The text getters return copies, which stay valid after the record is reassigned or
    // destroyed.
    std::string getProviderName() const { return _providerName; }
    int getEventID() const { return _eventID; }
    std::string getWBEMProviderName() const { return _WBEMProviderName; }
    std::string getWBEMEventID() const { return _WBEMEventID; }
    int getSeverity() const { return _severity; }
    std::string getDescription() const { return _description; }
    std::string getSummary() const { return _summary; }
    uint32_t getEventCategory() const { return _eventCategory; }
    uint32_t getEventSubCategory() const { return _eventSubCategory; }
    std::string getOtherEventSubCategory() const { return _otherEventSubCategory; }
    uint16_t getAlertType() const { return _alertType; }
    std::string getOtherAlertType() const { return _otherAlertType; }
    std::string getOtherSeverity() const { return _otherSeverity; }
    uint16_t getProbableCause() const { return _probableCause; }
    std::string getProbableCauseDescription() const { return _probableCauseDescription; }
    std::string getRecommendedActions() const { return _recommendedActions; }

private:
    std::string _providerName;
    // The numeric fields have no initializers here, so setting them is up to each constructor.
    int32_t _eventID;
    std::string _WBEMProviderName;
    std::string _WBEMEventID;
    int32_t _severity;
    std::string _description;
    std::string _summary;
    uint32_t _eventCategory;
    uint32_t _eventSubCategory;
    std::string _otherEventSubCategory;
    // Holds 0 to 65535; a larger number must be rejected before it gets here, as 65536 would wrap
    // to 0.
    uint16_t _alertType;
    std::string _otherAlertType;
    std::string _otherSeverity;
    uint16_t _probableCause;
    std::string _probableCauseDescription;
    std::string _recommendedActions;
};

} // namespace VRQ

#endif
