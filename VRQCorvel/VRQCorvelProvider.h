// The array-controller provider: serves every class handler of the array
// model from its instance collection, builds the tree when it is made and
// keeps it in step with the controllers on every "PerformWork".
#ifndef VRQCORVEL_VRQCORVELPROVIDER_H
#define VRQCORVEL_VRQCORVELPROVIDER_H

#include "CollectionProvider.h"
#include "CorvelMRA.h"
#include "StoragePaths.h"
#include "VRQCommon.h"

#include <memory>
#include <string>
#include <vector>

namespace VRQ {

class VRQ_CVArraySystem;
class VRQ_CVArrayController;
class VRQ_CVDiskDrive;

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
                                         StorageLists &storage, Staging &staging);
    // Storage model of one controller (TreeStorage.cpp): its primordial
    // pool, its storage pool of array id "1" over the data and spare drives
    // of DRIVES, their capabilities and links; the pools go into STORAGE.
    void _createControllerPoolInstances(int controllerNumber, CorvelController *controller,
                                        const std::vector<CorvelPhysicalDisk> &drives, VRQ_CVArraySystem *arraySystem,
                                        StorageLists &storage, Staging &staging);
    // The extent of DRIVE (of handler DISKDRIVE), its links to the array
    // system, the drive and (a data drive) the pool, and its statistics when
    // the drive has them; the extent is listed as a spare or data drive.
    VRQ_CVStorageExtent *_createDriveStorageInstances(int controllerNumber, CorvelController *controller,
                                                      CorvelPhysicalDisk &drive, VRQ_CVDiskDrive *diskDrive,
                                                      VRQ_CVArraySystem *arraySystem, StorageLists &storage,
                                                      Staging &staging);
    // Per logical drive: volume, setting, their links to the array system,
    // the SCSI protocol controller (when there is one), the pool and the
    // member extents, and the spare redundancy set with its links.
    void _createAllLogicalDiskInstances(int controllerNumber, CorvelController *controller,
                                        std::vector<CorvelLogicalDisk> logicalDisks, VRQ_CVArraySystem *arraySystem,
                                        CmpiManagedInstance *scsiProtocolController, const StorageLists &storage,
                                        Staging &staging);
    // The cache-volume pairs of the controller's logical drives.
    void _createCacheVolumePairs(int controllerNumber, CorvelController *controller,
                                 std::vector<CorvelLogicalDisk> logicalDisks, Staging &staging);
    // The pass's lists of controller ID: its pools and the extents of its
    // current spare and data drives (after the change monitor stored them).
    void _collectStorageLists(int controllerID, StorageLists &storage);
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
