// The storage model of the tree: pools and capabilities per controller,
// extents and statistics per drive, volumes, settings, redundancy sets and
// cache pairs per logical drive.
#include "Associations.h"
#include "TreeTools.h"
#include "VRQ_CVArraySystem.h"
#include "VRQ_CVCacheVolumeStorageVolume.h"
#include "VRQ_CVDiskDrive.h"
#include "VRQ_CVMediaAccessStatData.h"
#include "VRQ_CVStorageCapabilities.h"
#include "VRQ_CVStorageRedundancySet.h"
#include "VRQ_CVStorageSetting.h"

using namespace CmpiCpp;

namespace VRQ {

namespace {

const char kArrayID[] = "1";

StoragePath storagePathOf(const CorvelPhysicalDisk &d, VRQ_CVStorageExtent *extent)
{
    return {d.getSerialNumber(), d.getLastAllPhysicalPaths(), d.getEnclosureBoxNumber(), d.getBay(), extent,
            d.getId()};
}

// The spare or data list a drive of configuration CONFIGURATION joins; null
// for any other configuration.
std::vector<StoragePath> *listOf(StorageLists &storage, CorvelPhysicalDiskConfigEnum configuration)
{
    if (configuration == CorvelPhysicalDiskConfigSpare)
        return &storage.spareDiskPaths;
    if (configuration == CorvelPhysicalDiskConfigData)
        return &storage.nonSpareDiskPaths;
    return nullptr;
}

} // namespace

StoragePathIndex::StoragePathIndex(const std::vector<StoragePath> &list)
{
    for (const auto &e : list) {
        if (e.serialNum.empty())
            _byPlace[{e.enclosureBoxNumber, e.bay}].push_back(&e);
        else
            _bySerial[e.serialNum].push_back(&e);
    }
}

const std::vector<const StoragePath *> &StoragePathIndex::of(const CorvelPhysicalDisk &drive) const
{
    const std::string serial = drive.getSerialNumber();
    if (!serial.empty()) {
        auto it = _bySerial.find(serial);
        return it == _bySerial.end() ? _none : it->second;
    }
    auto it = _byPlace.find({drive.getEnclosureBoxNumber(), drive.getBay()});
    return it == _byPlace.end() ? _none : it->second;
}

void VRQCorvelProvider::_createControllerPoolInstances(int controllerNumber, CorvelController *controller,
                                                       const std::vector<CorvelPhysicalDisk> &drives,
                                                       VRQ_CVArraySystem *arraySystem, StorageLists &storage,
                                                       Staging &staging)
{
    VRQ_CVPrimordialPool *primordial = stage<VRQ_CVPrimordialPool>(staging, _log, controllerNumber, controller);
    CorvelQCUArray array;
    array.setArrayID("");
    auto *primordialCapabilities =
        stage<VRQ_CVStorageCapabilities>(staging, _log, controllerNumber, array, controller);
    stage<VRQ_CVPrimordialPoolStorageCapabilities>(staging, _log, primordial, primordialCapabilities);
    stage<VRQ_CVArraySystemPrimordialPool>(staging, _log, arraySystem, primordial);

    array.setArrayID(kArrayID);
    std::vector<CorvelPhysicalDisk> data, spare;
    for (const auto &d : drives) {
        if (d.getConfiguration() == CorvelPhysicalDiskConfigData)
            data.push_back(d);
        else if (d.getConfiguration() == CorvelPhysicalDiskConfigSpare)
            spare.push_back(d);
    }
    array.setLastDataDisks(data);
    array.setLastSpareDisks(spare);
    VRQ_CVStoragePool *pool = stage<VRQ_CVStoragePool>(staging, _log, controllerNumber, array, controller);
    auto *capabilities = stage<VRQ_CVStorageCapabilities>(staging, _log, controllerNumber, array, controller);
    stage<VRQ_CVStoragePoolStorageCapabilities>(staging, _log, pool, capabilities);
    stage<VRQ_CVArraySystemStoragePool>(staging, _log, arraySystem, pool);
    stage<VRQ_CVPrimordialPoolStoragePool>(staging, _log, primordial, pool, controller);
    storage.storagePoolPaths.push_back({array.getArrayID(), pool});
}

VRQ_CVStorageExtent *VRQCorvelProvider::_createDriveStorageInstances(int controllerNumber, CorvelController *controller,
                                                                     CorvelPhysicalDisk &drive,
                                                                     VRQ_CVDiskDrive *diskDrive,
                                                                     VRQ_CVArraySystem *arraySystem,
                                                                     StorageLists &storage, Staging &staging)
{
    auto *extent = stage<VRQ_CVStorageExtent>(staging, _log, controllerNumber, drive, controller);
    stage<VRQ_CVArraySystemStorageExtent>(staging, _log, arraySystem, extent);
    stage<VRQ_CVDiskDriveStorageExtent>(staging, _log, diskDrive, extent);
    if (drive.getConfiguration() == CorvelPhysicalDiskConfigData)
        for (const auto &pool : storage.storagePoolPaths)
            if (pool.arrayID == kArrayID)
                stage<VRQ_CVStoragePoolStorageExtent>(staging, _log, pool.cvStoragePool, extent);
    if (std::vector<StoragePath> *list = listOf(storage, drive.getConfiguration()))
        list->push_back(storagePathOf(drive, extent));
    if (drive.hasMNPData()) {
        auto *stats = stage<VRQ_CVMediaAccessStatData>(staging, _log, controllerNumber, drive, controller);
        stage<VRQ_CVDiskDriveMediaAccessStatData>(staging, _log, diskDrive, stats);
    }
    return extent;
}

void VRQCorvelProvider::_createAllLogicalDiskInstances(int controllerNumber, CorvelController *controller,
                                                       std::vector<CorvelLogicalDisk> logicalDisks,
                                                       VRQ_CVArraySystem *arraySystem,
                                                       CmpiManagedInstance *scsiProtocolController,
                                                       const StorageLists &storage, Staging &staging)
{
    _log.info("_createAllLogicalDiskInstances");
    _log.info("managedInstances size %d:", static_cast<int>(staging.size()));
    _log.info("spare disk path size %d:", static_cast<int>(storage.spareDiskPaths.size()));
    _log.info("non spare disk path size %d:", static_cast<int>(storage.nonSpareDiskPaths.size()));
    const StoragePathIndex data(storage.nonSpareDiskPaths), spares(storage.spareDiskPaths);
    int logicalDiskNum = 0;
    for (auto &l : logicalDisks) {
        const std::vector<CorvelPhysicalDisk> members = l.getLastAllPhysicalDisks();
        _log.info("previous physical disks for logical in create %d size %d:", logicalDiskNum,
                  static_cast<int>(members.size()));
        auto *volume = stage<VRQ_CVStorageVolume>(staging, _log, controllerNumber, l, controller);
        stage<VRQ_CVArraySystemStorageVolume>(staging, _log, arraySystem, volume);
        if (scsiProtocolController)
            stage<VRQ_CVSCSIProtocolControllerStorageVolume>(staging, _log, scsiProtocolController, volume,
                                                             l.getLogicalVolumeNumber());
        auto *setting = stage<VRQ_CVStorageSetting>(staging, _log, controllerNumber, l, controller);
        stage<VRQ_CVStorageVolumeStorageSetting>(staging, _log, volume, setting);
        for (const auto &pool : storage.storagePoolPaths)
            if (pool.arrayID == kArrayID)
                stage<VRQ_CVStoragePoolStorageVolume>(staging, _log, pool.cvStoragePool, volume, controller);
        _log.info("num physical disks %d for logical %d:", static_cast<int>(members.size()), logicalDiskNum);

        // Data members.
        for (const auto &x : members)
            for (const StoragePath *n : data.of(x))
                stage<VRQ_CVStorageExtentStorageVolume>(staging, _log, n->cvStorage, volume);

        // Spare members: the set at the first, a link per spare, and the
        // link of a spare to the member it stands in for (the first data
        // entry of that member).
        VRQ_CVStorageRedundancySet *set = nullptr;
        for (const auto &x : members)
            for (const StoragePath *s : spares.of(x)) {
                if (!set)
                    set = stage<VRQ_CVStorageRedundancySet>(staging, _log, controllerNumber, l, controller);
                stage<VRQ_CVSpareExtentStorageRedundancySet>(staging, _log, s->cvStorage, set);
                DiskIDType replaced = l.getReplacedDiskID(x.getId());
                if (replaced == static_cast<DiskIDType>(-1))
                    continue;
                _log.info("spared disk id %d for disk %d for logical %d:", static_cast<int>(replaced),
                          static_cast<int>(x.getId()), logicalDiskNum);
                for (const auto &y : members)
                    if (y.getId() == replaced && !data.of(y).empty())
                        stage<VRQ_CVSpareExtentStorageExtent>(staging, _log, s->cvStorage, data.of(y).front()->cvStorage);
            }
        if (set)
            for (const auto &x : members)
                for (const StoragePath *n : data.of(x))
                    stage<VRQ_CVStorageRedundancySetStorageExtent>(staging, _log, set, n->cvStorage);
        logicalDiskNum++;
    }
    _log.info("managedInstances size %d:", static_cast<int>(staging.size()));
    _log.info("return _createAllLogicalDiskInstances");
}

void VRQCorvelProvider::_createCacheVolumePairs(int controllerNumber, CorvelController *controller,
                                                std::vector<CorvelLogicalDisk> logicalDisks, Staging &staging)
{
    const int DataLUN = 2, CacheLUN = 3;
    for (auto &d : logicalDisks) {
        if (d.getLogicalVolumeType() != DataLUN)
            continue;
        for (auto &c : logicalDisks) {
            if (c.getLogicalVolumeType() != CacheLUN || d.getRelatedLUN() != c.getLogicalVolumeNumber())
                continue;
            // The two volumes belong to the association alone.
            std::unique_ptr<VRQ_CVStorageVolume> cache(
                new VRQ_CVStorageVolume(_log, providerNameSpace, controllerNumber, c, controller));
            std::unique_ptr<VRQ_CVStorageVolume> data(
                new VRQ_CVStorageVolume(_log, providerNameSpace, controllerNumber, d, controller));
            staging.push_back(std::unique_ptr<CmpiManagedInstance>(
                new VRQ_CVCacheVolumeStorageVolume(_log, providerNameSpace, std::move(cache), std::move(data))));
        }
    }
}

void VRQCorvelProvider::_collectStorageLists(int controllerID, StorageLists &storage)
{
    for (auto *pool : objectsOf<VRQ_CVStoragePool>(_managedCollection))
        if (pool->getControllerID() == controllerID) {
            _log.info("found storage pool");
            storage.storagePoolPaths.push_back({pool->getArrayID(), pool});
        }
    // The current drives are the controller's last snapshot: each extent
    // finds its record through the snapshot's index.
    for (auto *extent : objectsOf<VRQ_CVStorageExtent>(_managedCollection)) {
        if (extent->getControllerID() != controllerID)
            continue;
        CorvelController *cv = extent->getController();
        int k = cv->findLastPhysicalDisk(extent->getSerialNumber(), extent->getEnclosureBoxNumber(), extent->getBay());
        if (k < 0)
            continue;
        const CorvelPhysicalDisk &d = cv->lastAllPhysicalDisks()[static_cast<size_t>(k)];
        _log.info("found current disk path");
        if (std::vector<StoragePath> *list = listOf(storage, d.getConfiguration()))
            list->push_back(storagePathOf(d, extent));
    }
}

} // namespace VRQ
