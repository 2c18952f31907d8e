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
class VRQ_CVDiskDrive;
struct DriveCagePath;
struct ControllerChanges;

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
                                         const std::vector<DriveCagePath> &driveCagePaths, Staging &staging);
    // Enclosures and the physical side of drives (TreeEnclosure.cpp).
    // The objects of the enclosures ENCLOSURES of one controller into STAGING,
    // each cage made also into DRIVECAGEPATHS; PHYSICALPACKAGE (the
    // controller's, may be null) is joined to each enclosure.
    void _createAllEnclosureInstances(int controllerNumber, CorvelController *controller,
                                      VRQ_CVArraySystem *arraySystem, CmpiManagedInstance *physicalPackage,
                                      std::vector<CorvelEnclosure> enclosures,
                                      std::vector<DriveCagePath> &driveCagePaths, Staging &staging);
    // The carrier firmware, package, cage links and location of the drive D,
    // whose disk drive is DRIVE.
    void _createPhysicalDiskPackageInstances(int controllerNumber, CorvelController *controller,
                                             CorvelPhysicalDisk &d, VRQ_CVArraySystem *arraySystem,
                                             VRQ_CVDiskDrive *drive, const std::vector<DriveCagePath> &driveCagePaths,
                                             Staging &staging);
    // The cages of controller ID in the collection whose enclosures are
    // current and stay.
    std::vector<DriveCagePath> _currentDriveCages(int id, const ControllerChanges &changes);
    // The pass's enclosure step: the new enclosures of CHANGES, their cages
    // appended to DRIVECAGEPATHS and joined to the packages that stay.
    void _createNewEnclosureInstances(int id, CorvelController *controller, VRQ_CVArraySystem *arraySystem,
                                      const ControllerChanges &changes, std::vector<DriveCagePath> &driveCagePaths,
                                      Staging &staging);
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
