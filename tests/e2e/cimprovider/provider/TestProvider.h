// A provider built from the provider module template for end-to-end tests.
// The same source makes two libraries:
//   VRQTestA  elements, a two-ended and a multi-ended association, a typed
//             instance with methods, a modifiable setting, a collection whose
//             status PerformWork posts, and an indication class;
//   VRQTestB  (VRQTEST_ROLE_B) the central VRQ_ComputerSystem with the
//             "PostStatus" method, keeping the latest status per class.
#ifndef VRQTEST_TESTPROVIDER_H
#define VRQTEST_TESTPROVIDER_H

#include "CollectionProvider.h"
#include "VRQCommon.h"

#include <map>
#include <memory>
#include <string>

namespace VRQ {

class VRQTestProvider : public CollectionProvider {
public:
    static const std::string providerName;
    static const std::string providerNameSpace;

    VRQTestProvider(const CmpiCpp::CmpiBroker &broker, Logger &log);
    ~VRQTestProvider() override;

    void modifyInstance(const CmpiCpp::CmpiContext &context, const CmpiCpp::CmpiObjectPath &path,
                        const CmpiCpp::CmpiInstance &instance, const char **properties) override;

    // Keeps copies of the filter's context, query and path: the heartbeat of
    // a later PerformWork reads them after the broker released its own.
    void activateFilter(const CmpiCpp::CmpiContext &context, const char *select, const CmpiCpp::CmpiName &className,
                        const CmpiCpp::CmpiObjectPath &path, bool firstActivation) override;

    void invokeMethod(const CmpiCpp::CmpiContext &context, const CmpiCpp::CmpiObjectPath &path,
                      const CmpiCpp::CmpiName &methodName, const CmpiCpp::CmpiArgs &in,
                      CmpiCpp::CmpiMethodResult &result) override;

private:
    CMPIUint32 _backgroundWorker(const CmpiCpp::CmpiContext &context);
    CMPIUint32 _postStatus(const CmpiCpp::CmpiArgs &in);
    CMPIUint32 _sendTestIndication(const CmpiCpp::CmpiContext &context, const CmpiCpp::CmpiArgs &in);
    CMPIUint32 _sendEvent(const CmpiCpp::CmpiContext &context, CMPIUint32 eventID);
    void _buildTree();

    std::unique_ptr<DataStore> _store;
    // Each library uses the handlers of its own role.
    [[maybe_unused]] class VRQTEST_Collection *_collection = nullptr;
    [[maybe_unused]] class VRQTEST_Setting *_setting = nullptr;
    [[maybe_unused]] class TestComputerSystem *_system = nullptr;
    CmpiCpp::CmpiContext _filterContext;
    std::string _filterSelect;
    CmpiCpp::CmpiObjectPath _filterPath;
};

} // namespace VRQ

#endif
