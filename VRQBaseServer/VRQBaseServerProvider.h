// The base-server provider: the computer system, its operating system,
// chassis, products and firmware, their associations, the roll-up of the
// statuses the other providers post, and the base-server alerts.
//
// The instance tree is built on the first request of any kind (under
// _mutex); read requests are then answered from the collection. Results of
// "VRQ_ComputerSystem" pass the status decorator under
// _groupStatusValuesMutex; "PostStatus" takes only that mutex, the queued
// test alert only _eventIDMutex. The three are never held together.
#ifndef VRQBASESERVER_PROVIDER_H
#define VRQBASESERVER_PROVIDER_H

#include "CollectionProvider.h"
#include "ComputerSystemMRA.h"
#include "VRQCommon.h"

#include <atomic>
#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace VRQ {

// Adds the rolled-up status to the "VRQ_ComputerSystem" instances it hands on.
class AddOpStatusInstanceResult : public CmpiCpp::CmpiInstanceResult {
public:
    AddOpStatusInstanceResult(CmpiCpp::CmpiInstanceResult &result, const CmpiCpp::CmpiArray &operationalStatus,
                              const CmpiCpp::CmpiArray &operationalStatusClassNames, time_t timeOfLastStateChange);
    void deliver(const CmpiCpp::CmpiInstance &instance) override;

private:
    CmpiCpp::CmpiInstanceResult &_result;
    CmpiCpp::CmpiArray _operationalStatus;
    CmpiCpp::CmpiArray _operationalStatusClassNames;
    time_t _timeOfLastStateChange;
};

class VRQBaseServerProvider : public CollectionProvider {
public:
    static const std::string providerName;
    static const std::string providerNameSpace;

    VRQBaseServerProvider(const CmpiCpp::CmpiBroker &broker, Logger &log);
    ~VRQBaseServerProvider() override;

    void authorizeFilter(const CmpiCpp::CmpiContext &context, const char *select, const CmpiCpp::CmpiName &className,
                         const CmpiCpp::CmpiObjectPath &path, const char *owner) override;
    void mustPoll(const CmpiCpp::CmpiContext &context, const char *select, const CmpiCpp::CmpiName &className,
                  const CmpiCpp::CmpiObjectPath &path) override;
    void activateFilter(const CmpiCpp::CmpiContext &context, const char *select, const CmpiCpp::CmpiName &className,
                        const CmpiCpp::CmpiObjectPath &path, bool firstActivation) override;
    void deactivateFilter(const CmpiCpp::CmpiContext &context, const char *select, const CmpiCpp::CmpiName &className,
                          const CmpiCpp::CmpiObjectPath &path, bool lastActivation) override;

    void invokeMethod(const CmpiCpp::CmpiContext &context, const CmpiCpp::CmpiObjectPath &path,
                      const CmpiCpp::CmpiName &methodName, const CmpiCpp::CmpiArgs &in,
                      CmpiCpp::CmpiMethodResult &result) override;
    void cleanup(const CmpiCpp::CmpiContext &context, bool terminating) override;

protected:
    // Loads the factory on the first request.
    void beforeRequest(const CmpiCpp::CmpiContext &context) override;
    // Reads of "VRQ_ComputerSystem" go through the status decorator.
    void readInstances(const CmpiCpp::CmpiObjectPath &path, CmpiCpp::CmpiInstanceResult &result,
                       const std::function<void(CmpiCpp::CmpiInstanceResult &)> &read) override;

private:
    void _loadFactory(const CmpiCpp::CmpiContext &context);
    void _cmpiManagedInstanceFactory(const CmpiCpp::CmpiContext *context);
    void _getCaptionAndBootTime(const CmpiCpp::CmpiContext &context);
    void _createSystemFirmware();
    int _backgroundWorker(const CmpiCpp::CmpiContext &context);
    void _periodicTestAlert(class VRQ_BaseServerIndication &alerts, const CmpiCpp::CmpiContext &context);
    CMPIUint32 _postStatus(const CmpiCpp::CmpiArgs &in);
    CMPIUint32 _sendTestIndication(const CmpiCpp::CmpiArgs &in);
    CmpiCpp::CmpiArray _getOperationalStatus();
    CmpiCpp::CmpiArray _getOperationalStatusClassNames();

    pthread_mutex_t _eventIDMutex;
    pthread_mutex_t _mutex;
    // Worker passes may overlap: each once-only alert is claimed by one.
    std::atomic<bool> _startOfDayIndicationsSent{false};
    int _testIndicationEventID = 0;
    std::atomic<shutdownCauseEnum> _shutdownCause{CauseUnknown};
    std::atomic<bool> _postErrOccurred{false};
    std::vector<unsigned char> _postErrorCodes;
    std::vector<std::string> _postErrorMessages;
    time_t _timeOfLastStateChange = 0;
    std::map<std::string, uint16_t> _groupStatusValues;
    pthread_mutex_t _groupStatusValuesMutex;
    std::string _OScaption;
    std::string _lastBootUpTime;
    ComputerSystemMRA *_computerSystemMRA = nullptr;
    std::string _getSystemProductName;
    std::vector<std::string> _cpldVersionArray;
    bool _kxChassisCPLD = false;
    unsigned char _EVval = 0;
    time_t _lastIndicationSentTime = 0;
    std::atomic<bool> _indicationSent{true};
};

} // namespace VRQ

#endif
