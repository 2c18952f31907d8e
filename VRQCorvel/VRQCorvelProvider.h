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
class VRQ_CVPhysicalPackage;
class VRQ_CVPortController;
class VRQ_CVSCSIProtocolController;

// Handler objects made and not yet handed to the collection; owned here.
using Staging = std::vector<std::unique_ptr<CmpiManagedInstance>>;

// The controller-level objects that later objects of the same controller are
// joined to.
struct ControllerLevel {
    VRQ_CVPhysicalPackage *physicalPackage = nullptr;
    VRQ_CVPortController *portController = nullptr;
    VRQ_CVSCSIProtocolController *scsiProtocolController = nullptr;
};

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
    // The system side of a controller into STAGING, each association right
    // after its later end: the array system's package, the firmware, the port
    // controller, the product and the array-system location.
    ControllerLevel _createControllerSystemInstances(int controllerNumber, CorvelController *controller,
                                                     const CmpiCpp::CmpiObjectPath &host,
                                                     VRQ_CVArraySystem *arraySystem, Staging &staging);
    // The card side: the controller's package and location, the host port,
    // the SCSI protocol endpoint and the SCSI protocol controller (into LEVEL).
    void _createControllerCardInstances(int controllerNumber, CorvelController *controller,
                                        VRQ_CVArraySystem *arraySystem, VRQ_CVArrayController *arrayController,
                                        ControllerLevel &level, Staging &staging);
    // Hands every staged object to the collection, in order.
    void _adopt(Staging &staging);

    std::unique_ptr<InternalCorvelControllerMRA> _internalCVControllerMRA;
};

// A new T with LOG and the provider namespace, then ARGS, owned by STAGING.
template <class T, class... Args>
T *stage(Staging &staging, Logger &log, Args &&...args)
{
    std::unique_ptr<T> p(new T(log, VRQCorvelProvider::providerNameSpace, std::forward<Args>(args)...));
    T *raw = p.get();
    staging.push_back(std::move(p));
    return raw;
}

} // namespace VRQ

#endif
