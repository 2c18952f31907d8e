// The base-server alerts: an event id looked up in the indication database,
// built as a "VRQ_BaseServerIndication", handed to the management
// processor's event generator, mirrored as an enterprise trap where the
// event has one, and delivered to the broker.
#ifndef VRQBASESERVER_INDICATION_H
#define VRQBASESERVER_INDICATION_H

#include "VRQCommon.h"

#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace VRQ {

class VRQ_BaseServerIndication {
public:
    static const std::string _name;
    static time_t _LastBootUpTime;

    static const int BaseServerProvidersStarted = 1, BaseServerProvidersStopped = 2, BaseServerOSStartup = 4,
                     BaseServerHeartBeat = 100, BaseServerTestInfo = 101, BaseServerTestWarning = 102,
                     BaseServerTestCritical = 103, BaseServerASRShutdown = 200, BaseServerThermalShutdown = 201,
                     BaseServerPOSTError = 202, BaseServerFanShutdown = 203, BaseServerVRMShutdown = 204;

    VRQ_BaseServerIndication(Logger &log, const std::string &nameSpace);
    ~VRQ_BaseServerIndication();
    VRQ_BaseServerIndication(const VRQ_BaseServerIndication &) = delete;
    VRQ_BaseServerIndication &operator=(const VRQ_BaseServerIndication &) = delete;

    // Self-test codes are paired with the texts by index, as far as both go.
    void sendIndication(int eventID, const std::string &baseServerAME, const std::vector<unsigned char> &postErrorCodes,
                        const std::vector<std::string> &postErrorMessages, const CmpiCpp::CmpiContext &context);

private:
    std::string _nameSpace;
    Logger _log;
    std::unique_ptr<IndicationDB> _baseServerDB;
};

} // namespace VRQ

#endif
