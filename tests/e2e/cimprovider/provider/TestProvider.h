// A provider built from the provider module template for end-to-end tests.
// The same source makes two libraries:
//   VRQTestA  elements, a two-ended and a multi-ended association, a typed
//             instance with methods, a modifiable setting, a collection whose
//             status PerformWork posts, and an indication class;
//   VRQTestB  (VRQTEST_ROLE_B) the central VRQ_ComputerSystem with the
//             "PostStatus" method, keeping the latest status per class.
#ifndef VRQTEST_TESTPROVIDER_H
#define VRQTEST_TESTPROVIDER_H

#include "VRQCommon.h"

#include <atomic>
#include <map>
#include <memory>
#include <pthread.h>
#include <string>

namespace VRQ {

class VRQTestProvider : public CmpiCpp::CmpiInstanceProvider,
                        public CmpiCpp::CmpiAssociationProvider,
                        public CmpiCpp::CmpiIndicationProvider,
                        public CmpiCpp::CmpiMethodProvider {
public:
    static const std::string providerName;
    static const std::string providerNameSpace;

    VRQTestProvider(const CmpiCpp::CmpiBroker &broker, Logger &log);
    ~VRQTestProvider() override;

    CmpiCpp::unloadBehaviour unloadOK(const CmpiCpp::CmpiContext &) override { return CmpiCpp::neverUnload; }
    const CMPIBroker *getBroker() override { return VRQUtil::getBroker(); }

    void enumInstanceNames(const CmpiCpp::CmpiContext &context, const CmpiCpp::CmpiObjectPath &path,
                           CmpiCpp::CmpiObjectPathResult &result) override;
    void enumInstances(const CmpiCpp::CmpiContext &context, const CmpiCpp::CmpiObjectPath &path,
                       const char **properties, CmpiCpp::CmpiInstanceResult &result) override;
    void getInstance(const CmpiCpp::CmpiContext &context, const CmpiCpp::CmpiObjectPath &path,
                     const char **properties, CmpiCpp::CmpiInstanceResult &result) override;
    void modifyInstance(const CmpiCpp::CmpiContext &context, const CmpiCpp::CmpiObjectPath &path,
                        const CmpiCpp::CmpiInstance &instance, const char **properties) override;

    void associators(const CmpiCpp::CmpiContext &context, const CmpiCpp::CmpiObjectPath &path,
                     const CmpiCpp::CmpiName &assocClass, const CmpiCpp::CmpiName &resultClass,
                     const CmpiCpp::CmpiName &role, const CmpiCpp::CmpiName &resultRole, const char **properties,
                     CmpiCpp::CmpiInstanceResult &result) override;
    void associatorNames(const CmpiCpp::CmpiContext &context, const CmpiCpp::CmpiObjectPath &path,
                         const CmpiCpp::CmpiName &assocClass, const CmpiCpp::CmpiName &resultClass,
                         const CmpiCpp::CmpiName &role, const CmpiCpp::CmpiName &resultRole,
                         CmpiCpp::CmpiObjectPathResult &result) override;
    void references(const CmpiCpp::CmpiContext &context, const CmpiCpp::CmpiObjectPath &path,
                    const CmpiCpp::CmpiName &resultClass, const CmpiCpp::CmpiName &role, const char **properties,
                    CmpiCpp::CmpiInstanceResult &result) override;
    void referenceNames(const CmpiCpp::CmpiContext &context, const CmpiCpp::CmpiObjectPath &path,
                        const CmpiCpp::CmpiName &resultClass, const CmpiCpp::CmpiName &role,
                        CmpiCpp::CmpiObjectPathResult &result) override;

    // Keeps copies of the filter's context, query and path: the heartbeat of
    // a later PerformWork reads them after the broker released its own.
    void activateFilter(const CmpiCpp::CmpiContext &context, const char *select, const CmpiCpp::CmpiName &className,
                        const CmpiCpp::CmpiObjectPath &path, bool firstActivation) override;
    void enableIndications(const CmpiCpp::CmpiContext &) override { _readyToSendIndications = true; }
    void disableIndications(const CmpiCpp::CmpiContext &) override { _readyToSendIndications = false; }

    void invokeMethod(const CmpiCpp::CmpiContext &context, const CmpiCpp::CmpiObjectPath &path,
                      const CmpiCpp::CmpiName &methodName, const CmpiCpp::CmpiArgs &in,
                      CmpiCpp::CmpiMethodResult &result) override;

private:
    CMPIUint32 _backgroundWorker(const CmpiCpp::CmpiContext &context);
    CMPIUint32 _postStatus(const CmpiCpp::CmpiArgs &in);
    CMPIUint32 _sendTestIndication(const CmpiCpp::CmpiContext &context, const CmpiCpp::CmpiArgs &in);
    CMPIUint32 _sendEvent(const CmpiCpp::CmpiContext &context, CMPIUint32 eventID);
    void _buildTree();

    Logger _log;
    CmpiManagedInstanceCollection _managedCollection;
    std::atomic<bool> _readyToSendIndications{false};
    bool _heartBeatIndicationEnabled;
    pthread_mutex_t _clientRequestMutex;
    std::unique_ptr<DataStore> _store;
    // Each library uses the handlers of its own role.
    [[maybe_unused]] class TestCollection *_collection = nullptr;
    [[maybe_unused]] class TestSetting *_setting = nullptr;
    [[maybe_unused]] class TestComputerSystem *_system = nullptr;
    CmpiCpp::CmpiContext _filterContext;
    std::string _filterSelect;
    CmpiCpp::CmpiObjectPath _filterPath;
};

} // namespace VRQ

#endif
