// The array-controller provider: serves every class handler of the array
// model from its instance collection, builds the tree when it is made and
// keeps it in step with the controllers on every "PerformWork".
#ifndef VRQCORVEL_VRQCORVELPROVIDER_H
#define VRQCORVEL_VRQCORVELPROVIDER_H

#include "CollectionProvider.h"
#include "CorvelMRA.h"
#include "StoragePaths.h"
#include "VRQCommon.h"

#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace VRQ {

class ORVC_CVController;
class VRQ_CVArraySystem;
class VRQ_CVArrayController;
class VRQ_CVPhysicalPackage;
class VRQ_CVPortController;
class VRQ_CVSCSIProtocolController;
class VRQ_CVDiskDrive;
class VRQ_CVISASSCSIProtocolEndpoint;
class VRQ_CVStorageRedundancySet;
class VRQ_CVStorageSpecificCollection;
struct DriveCagePath;
struct ControllerChanges;

// Handler objects made and not yet handed to the collection; owned here.
using Staging = std::vector<std::unique_ptr<CmpiManagedInstance>>;

// The controller-level objects that later objects of the same controller are
// joined to.
struct ControllerLevel {
    VRQ_CVPhysicalPackage *physicalPackage = nullptr;
    VRQ_CVPortController *portController = nullptr;
    VRQ_CVSCSIProtocolController *scsiProtocolController = nullptr;
};

// The queues of the re-linking step: links of old roles, by their two end
// objects, and extents of spares that stand in for no drive any more.
struct RelinkQueues {
    using Pair = std::pair<const CmpiManagedInstance *, const CmpiManagedInstance *>;
    struct PairHash {
        size_t operator()(const Pair &p) const
        {
            return std::hash<const void *>()(p.first) * 31 + std::hash<const void *>()(p.second);
        }
    };
    std::unordered_set<Pair, PairHash> linksToRemove;
    std::unordered_set<const CmpiManagedInstance *> passiveSpareDiskPaths;

    void removeLink(const CmpiManagedInstance *a, const CmpiManagedInstance *b);
    bool empty() const;
    // Whether ASSOCIATION, with end objects ENDS (null for an end outside
    // the collection), is queued.
    bool removes(CmpiManagedInstance *association, const std::vector<const CmpiManagedInstance *> &ends) const;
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
                                         const std::vector<DriveCagePath> &driveCagePaths, StorageLists &storage,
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
    // Hands every staged object to the collection, in order; an association
    // whose path the collection already serves, or made twice, is dropped,
    // so no link is ever served twice.
    void _adopt(Staging &staging);
    // The re-linking step of the pass (TreeStorage.cpp): per logical drive
    // of CHANGES that was known before this pass (its record in BEFORE, the
    // logical-drive snapshot the change monitor replaced), the member drives
    // that joined, left, changed configuration or spare state are linked
    // under their new role; links of the old role are queued in QUEUES, a
    // redundancy set is made with a first spare and queued in PATHSTOREMOVE
    // with the last one.
    void _relinkLogicalDrives(int controllerID, CorvelController *controller, const ControllerChanges &changes,
                              const std::vector<CorvelLogicalDisk> &before,
                              std::vector<CmpiCpp::CmpiObjectPath> &pathsToRemove, Staging &instancesToAdd,
                              RelinkQueues &queues);

    // Connectivity (TreeConnectivity.cpp).
    // The driver identity of a controller and its two associations.
    void _createDriverInstances(int controllerNumber, const CorvelControllerData &data,
                                VRQ_CVArraySystem *arraySystem, Staging &staging);
    // An initiator port and endpoint per port name of the controller's last
    // snapshot, with their associations; none when the names cannot be read.
    void _createInitiatorInstances(int controllerNumber, CorvelController *controller,
                                   VRQ_CVArraySystem *arraySystem, VRQ_CVPortController *portController,
                                   Staging &staging);
    // The controller's initiator endpoints in the collection, in order.
    std::vector<VRQ_CVISASSCSIProtocolEndpoint *> _initiatorEndpoints(int controllerNumber);
    // The target port and endpoint of one drive path with their
    // associations (with the disk drive when given) and, when the drive's
    // EXTENT is given, a path from every attached initiator endpoint.
    void _createDrivePathInstances(int controllerNumber, CorvelController *controller, const CorvelPhysicalDisk &disk,
                                   const CorvelPhysicalPath &path, int pathIndex, VRQ_CVArraySystem *arraySystem,
                                   VRQ_CVDiskDrive *diskDrive, CmpiManagedInstance *extent,
                                   const std::vector<VRQ_CVISASSCSIProtocolEndpoint *> &initiators, Staging &staging);
    // The same for every last path of DISK, path index = position.
    void _createAllDrivePathInstances(int controllerNumber, CorvelController *controller,
                                      const CorvelPhysicalDisk &disk, VRQ_CVArraySystem *arraySystem,
                                      VRQ_CVDiskDrive *diskDrive, CmpiManagedInstance *extent,
                                      const std::vector<VRQ_CVISASSCSIProtocolEndpoint *> &initiators,
                                      Staging &staging);
    // The path step of the pass: when the controller's drive snapshot moved,
    // the target objects of paths a known drive lost are queued for removal
    // and paths it gained get theirs, each once.
    void _reconcileDrivePaths(VRQ_CVArrayController *ac, const ControllerChanges &changes,
                              std::vector<CmpiCpp::CmpiObjectPath> &pathsToRemove, Staging &instancesToAdd);
    // Views (TreeViews.cpp): the views of one controller, and the rebuild of
    // the volume and extent views of controllers whose disk lists changed.
    void _createViewClassInstances(int internalCVControllerNumber, CorvelController *controller);
    void _updateViewClassInstances();
    // The controller views in creation order; they stay as long as the
    // collection, so the pass needs no walk of it to test them.
    std::vector<ORVC_CVController *> _controllerViews;
    // The objects every pass visits, in collection order: one walk of the
    // collection finds them, made again only after the collection changed
    // (an adoption or a removal), so a quiet pass walks it not at all.
    struct PassObjects {
        std::vector<VRQ_CVArrayController *> controllers;
        std::vector<VRQ_CVArraySystem *> arraySystems;
        std::vector<VRQ_CVStorageSpecificCollection *> collections;
        std::vector<VRQ_CVStorageRedundancySet *> redundancySets;
    };
    const PassObjects &_passObjects();
    PassObjects _passIndex;
    bool _passIndexValid = false;
    // Per controller, the consumed drive-snapshot count the path step saw last.
    std::map<int, unsigned> _drivePathsSeen;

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
