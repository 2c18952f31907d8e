// The array-controller provider: serves every class handler of the array
// model from its instance collection, builds the tree when it is made and
// keeps it in step with the controllers on every "PerformWork".
#ifndef VRQCORVEL_VRQCORVELPROVIDER_H
#define VRQCORVEL_VRQCORVELPROVIDER_H

#include "CollectionProvider.h"
#include "CorvelMRA.h"
#include "VRQCommon.h"

#include <memory>
#include <string>
#include <vector>

namespace VRQ {

class VRQ_CVArraySystem;
class VRQ_CVArrayController;

// Handler objects made and not yet handed to the collection; owned here.
using Staging = std::vector<std::unique_ptr<CmpiManagedInstance>>;

class VRQCorvelProvider : public CollectionProvider {
public:
    static const std::string providerName;
    static const std::string providerNameSpace;
    static const std::string viewclassProviderNameSpace;

    VRQCorvelProvider(const CmpiCpp::CmpiBroker &broker, Logger &log);
    ~VRQCorvelProvider() override;

    // "PerformWork" on any path runs one pass; other methods go to the
    // handler of the path.
    void invokeMethod(const CmpiCpp::CmpiContext &context, const CmpiCpp::CmpiObjectPath &path,
                      const CmpiCpp::CmpiName &methodName, const CmpiCpp::CmpiArgs &in,
                      CmpiCpp::CmpiMethodResult &result) override;

private:
    CMPIUint32 _invokeClassMethod(const CmpiCpp::CmpiObjectPath &path, const CmpiCpp::CmpiName &methodName,
                                  const CmpiCpp::CmpiArgs &in);
    int _backgroundWorker(const CmpiCpp::CmpiContext &context);
    void _cmpiManagedInstanceFactory();
    void _sendHeartbeat(const CmpiCpp::CmpiContext &context);

    // The objects of the physical drives DRIVES of one controller into STAGING.
    void _createAllPhysicalDiskInstances(int controllerNumber, CorvelController *controller,
                                         std::vector<CorvelPhysicalDisk> drives, VRQ_CVArraySystem *arraySystem,
                                         Staging &staging);
    // Hands every staged object to the collection, in order.
    void _adopt(Staging &staging);

    std::unique_ptr<InternalCorvelControllerMRA> _internalCVControllerMRA;
};

} // namespace VRQ

#endif
