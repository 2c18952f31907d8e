// One management-processor event as a "VRQ_MPIndication" alert, with the
// enterprise trap mirror of the failed-login, self-test and interface
// events. Texts, severity and codes come from the indication database.
#ifndef VRQMPLITE_MPINDICATION_H
#define VRQMPLITE_MPINDICATION_H

#include "VRQCommon.h"

#include <memory>
#include <string>

namespace VRQ {

class VRQ_MPIndication {
public:
    static const std::string _name;
    static const int CollectionPolicyChanged = 1, MPConsolidatedStatusOK = 2, MPConsolidatedStatusDegraded = 3,
                     MPConsolidatedStatusError = 4, MPUnauthorizedLoginAttempts = 5, MPSelfTestError = 6,
                     MPInterfaceError = 7, MPHeartBeat = 100;

    VRQ_MPIndication(Logger &log, const std::string &nameSpace);
    ~VRQ_MPIndication();
    // A record missing from the database sends nothing; a failed trap or
    // delivery is logged.
    void sendIndication(int eventID, const std::string &managedElement, const std::string &description,
                        const CmpiCpp::CmpiContext &context, int data);

private:
    std::string _nameSpace;
    Logger _log;
    std::unique_ptr<IndicationDB> _mpindicationDB;
};

} // namespace VRQ

#endif
