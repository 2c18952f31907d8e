// The management-processor provider: the processors of the data source with
// their controllers and firmware, the processor collection with its group
// status and per-processor membership, the consolidated status view, their
// associations, and the processors' alerts.
//
// The whole tree is built once, in the constructor. Every request and the
// PerformWork pass run under the one provider mutex _clientRequestMutex, so
// the handlers' record copies, the membership flags and the alert memory
// are never touched by two threads at once.
#ifndef VRQMPLITE_PROVIDER_H
#define VRQMPLITE_PROVIDER_H

#include "CollectionProvider.h"
#include "MPMRA.h"
#include "VRQCommon.h"

#include <string>
#include <vector>

namespace VRQ {

class VRQMPLiteProvider : public CollectionProvider {
public:
    static const std::string providerName;
    static const std::string providerNameSpace;

    VRQMPLiteProvider(const CmpiCpp::CmpiBroker &broker, Logger &log);
    ~VRQMPLiteProvider() override;

    void getInstance(const CmpiCpp::CmpiContext &context, const CmpiCpp::CmpiObjectPath &path,
                     const char **properties, CmpiCpp::CmpiInstanceResult &result) override;
    void modifyInstance(const CmpiCpp::CmpiContext &context, const CmpiCpp::CmpiObjectPath &path,
                        const CmpiCpp::CmpiInstance &instance, const char **properties) override;
    void invokeMethod(const CmpiCpp::CmpiContext &context, const CmpiCpp::CmpiObjectPath &path,
                      const CmpiCpp::CmpiName &methodName, const CmpiCpp::CmpiArgs &in,
                      CmpiCpp::CmpiMethodResult &result) override;
    // The broker may unload this provider at any time.
    CmpiCpp::unloadBehaviour unloadOK(const CmpiCpp::CmpiContext &context) override;

private:
    int _backgroundWorker(const CmpiCpp::CmpiContext &context);
    void _cmpiManagedInstanceFactory();
    // Start-up agreement of one processor's store entry and platform bit.
    void _reconcileMembership(class VRQ_ManagementProcessor *mp);
    // The visible handler of PATH (host set to the local host), or null.
    CmpiManagedInstance *_findLocal(const CmpiCpp::CmpiObjectPath &path);

    DataStore *_filter = nullptr;
    std::vector<bool> _filterEV;
    MPMRA *_mpMRA = nullptr;
};

} // namespace VRQ

#endif
