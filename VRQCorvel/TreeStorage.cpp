// The storage model of the tree: pools and capabilities per controller,
// extents and statistics per drive, volumes, settings, redundancy sets and
// cache pairs per logical drive; the pass's re-linking of drives whose role in
// a logical drive changed.
#include "Associations.h"
#include "TreeTools.h"
#include "VRQ_CVArrayController.h"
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

// The pool is created under this id, and the builders and the re-linking step look it up by the
// same constant before they link a drive or a volume to it.
const char kArrayID[] = "1";

StoragePath storagePathOf(const CorvelPhysicalDisk &d, VRQ_CVStorageExtent *extent)
{
    // The values follow the member order of StoragePath, so reordering that struct breaks this
    // line. The disk id comes last; the re-linking step uses it to find the member a spare stands
    // in for.
    return {d.getSerialNumber(), d.getLastAllPhysicalPaths(), d.getEnclosureBoxNumber(), d.getBay(), extent,
            d.getId()};
}

// The spare or data list a drive of configuration CONFIGURATION joins; null
// for any other configuration.
std::vector<StoragePath> *listOf(StorageLists &storage, CorvelPhysicalDiskConfigEnum configuration)
{
    // The result points into STORAGE, so the caller appends straight to the shared list. Callers
    // have to test for null, since a drive that is neither spare nor data joins no list.
    if (configuration == CorvelPhysicalDiskConfigSpare)
        return &storage.spareDiskPaths;
    if (configuration == CorvelPhysicalDiskConfigData)
        return &storage.nonSpareDiskPaths;
    return nullptr;
}

} // namespace

// The index keeps pointers to the elements of LIST. The list has to outlive the index and must not
// grow meanwhile, because a growing vector moves its elements.
StoragePathIndex::StoragePathIndex(const std::vector<StoragePath> &list)
{
    for (const auto &e : list) {
        // An entry goes into exactly one map, and an entry with a serial number cannot be found by
        // its place.
        if (e.serialNum.empty())
            _byPlace[{e.enclosureBoxNumber, e.bay}].push_back(&e);
        else
            _bySerial[e.serialNum].push_back(&e);
    }
}

const std::vector<const StoragePath *> &StoragePathIndex::of(const CorvelPhysicalDisk &drive) const
{
    const std::string serial = drive.getSerialNumber();
    // A drive with a serial number never falls back to box and bay: if its serial number is
    // unknown, an entry without one in the same bay is not returned.
    if (!serial.empty()) {
        auto it = _bySerial.find(serial);
        // Both branches are const vectors that outlive the call, so the expression yields a
        // reference and copies nothing. The empty vector lets callers loop over the result without
        // testing whether anything was found.
        return it == _bySerial.end() ? _none : it->second;
    }
    auto it = _byPlace.find({drive.getEnclosureBoxNumber(), drive.getBay()});
    return it == _byPlace.end() ? _none : it->second;
}

// Stages the primordial pool and the pool of the configured array, each with its capabilities. It
// has to run before the drive and logical-drive builders, which link to the pools recorded in
// STORAGE and would otherwise find none.
void VRQCorvelProvider::_createControllerPoolInstances(int controllerNumber, CorvelController *controller,
                                                       const std::vector<CorvelPhysicalDisk> &drives,
                                                       VRQ_CVArraySystem *arraySystem, StorageLists &storage,
                                                       Staging &staging)
{
    VRQ_CVPrimordialPool *primordial = stage<VRQ_CVPrimordialPool>(staging, _log, controllerNumber, controller);
    // One array record serves both pools: its id is set before the first capabilities are staged,
    // then replaced and its drives filled in for the second pool. These steps cannot be reordered
    // freely.
    CorvelQCUArray array;
    array.setArrayID("");
    auto *primordialCapabilities =
        stage<VRQ_CVStorageCapabilities>(staging, _log, controllerNumber, array, controller);
    stage<VRQ_CVPrimordialPoolStorageCapabilities>(staging, _log, primordial, primordialCapabilities);
    stage<VRQ_CVArraySystemPrimordialPool>(staging, _log, arraySystem, primordial);

    array.setArrayID(kArrayID);
    std::vector<CorvelPhysicalDisk> data, spare;
    // Drives are sorted by configuration; one that is neither data nor spare is in neither list,
    // and so not part of the array record.
    for (const auto &d : drives) {
        if (d.getConfiguration() == CorvelPhysicalDiskConfigData)
            data.push_back(d);
        else if (d.getConfiguration() == CorvelPhysicalDiskConfigSpare)
            spare.push_back(d);
    }
    // Both lists are set before the pool and its capabilities are constructed from the record.
    array.setLastDataDisks(data);
    array.setLastSpareDisks(spare);
    VRQ_CVStoragePool *pool = stage<VRQ_CVStoragePool>(staging, _log, controllerNumber, array, controller);
    auto *capabilities = stage<VRQ_CVStorageCapabilities>(staging, _log, controllerNumber, array, controller);
    stage<VRQ_CVStoragePoolStorageCapabilities>(staging, _log, pool, capabilities);
    stage<VRQ_CVArraySystemStoragePool>(staging, _log, arraySystem, pool);
    // The array's pool is tied to the primordial pool, which was staged first so that its pointer
    // is available here.
    stage<VRQ_CVPrimordialPoolStoragePool>(staging, _log, primordial, pool, controller);
    storage.storagePoolPaths.push_back({array.getArrayID(), pool});
}

// Stages the extent of a drive with its links, and its statistics when there are any. It also
// enters the extent in the lists from which the logical-drive builder later finds its members, so
// all drives have to pass through here before that builder runs. The returned extent remains owned
// by STAGING.
VRQ_CVStorageExtent *VRQCorvelProvider::_createDriveStorageInstances(int controllerNumber, CorvelController *controller,
                                                                     CorvelPhysicalDisk &drive,
                                                                     VRQ_CVDiskDrive *diskDrive,
                                                                     VRQ_CVArraySystem *arraySystem,
                                                                     StorageLists &storage, Staging &staging)
{
    auto *extent = stage<VRQ_CVStorageExtent>(staging, _log, controllerNumber, drive, controller);
    stage<VRQ_CVArraySystemStorageExtent>(staging, _log, arraySystem, extent);
    stage<VRQ_CVDiskDriveStorageExtent>(staging, _log, diskDrive, extent);
    // Only data drives are linked to the pool here; a spare is reached through its redundancy set
    // instead.
    if (drive.getConfiguration() == CorvelPhysicalDiskConfigData)
        for (const auto &pool : storage.storagePoolPaths)
            if (pool.arrayID == kArrayID)
                stage<VRQ_CVStoragePoolStorageExtent>(staging, _log, pool.cvStoragePool, extent);
    if (std::vector<StoragePath> *list = listOf(storage, drive.getConfiguration()))
        list->push_back(storagePathOf(drive, extent));
    // A drive without this data gets no statistics object; its extent and the other links do not
    // depend on it.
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
    // The indexes are built once for all logical drives, which saves a search through both lists
    // for each member. STORAGE is const here, so the pointers they hold stay valid.
    const StoragePathIndex data(storage.nonSpareDiskPaths), spares(storage.spareDiskPaths);
    int logicalDiskNum = 0;
    for (auto &l : logicalDisks) {
        const std::vector<CorvelPhysicalDisk> members = l.getLastAllPhysicalDisks();
        _log.info("previous physical disks for logical in create %d size %d:", logicalDiskNum,
                  static_cast<int>(members.size()));
        auto *volume = stage<VRQ_CVStorageVolume>(staging, _log, controllerNumber, l, controller);
        stage<VRQ_CVArraySystemStorageVolume>(staging, _log, arraySystem, volume);
        // A missing protocol controller drops only this link. The link carries the logical volume
        // number besides its two ends.
        if (scsiProtocolController)
            stage<VRQ_CVSCSIProtocolControllerStorageVolume>(staging, _log, scsiProtocolController, volume,
                                                             l.getLogicalVolumeNumber());
        auto *setting = stage<VRQ_CVStorageSetting>(staging, _log, controllerNumber, l, controller);
        stage<VRQ_CVStorageVolumeStorageSetting>(staging, _log, volume, setting);
        // STORAGE may hold several pools; the volume is linked only to those with the configured
        // array's id.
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
        // A redundancy set is made only when a member is found among the spares, so a logical
        // drive without spares has none. Going through all members also catches several spares
        // sharing one set.
        for (const auto &x : members)
            for (const StoragePath *s : spares.of(x)) {
                if (!set)
                    set = stage<VRQ_CVStorageRedundancySet>(staging, _log, controllerNumber, l, controller);
                stage<VRQ_CVSpareExtentStorageRedundancySet>(staging, _log, s->cvStorage, set);
                // Take members 4 and 5 as data and 9 as a spare. If the logical drive says that 9
                // replaces 5, the extents of 9 and 5 are linked; if it gives -1, the spare stands
                // in for nothing and has only its link to the set.
                DiskIDType replaced = l.getReplacedDiskID(x.getId());
                if (replaced == static_cast<DiskIDType>(-1))
                    continue;
                _log.info("spared disk id %d for disk %d for logical %d:", static_cast<int>(replaced),
                          static_cast<int>(x.getId()), logicalDiskNum);
                // The replaced drive must be a member that has a data entry. The emptiness test
                // has to come before front(), which is undefined on an empty vector.
                for (const auto &y : members)
                    if (y.getId() == replaced && !data.of(y).empty())
                        stage<VRQ_CVSpareExtentStorageExtent>(staging, _log, s->cvStorage, data.of(y).front()->cvStorage);
            }
        // The data members are joined to the set after the spare loop, because only then is it
        // known whether a set exists.
        if (set)
            for (const auto &x : members)
                for (const StoragePath *n : data.of(x))
                    stage<VRQ_CVStorageRedundancySetStorageExtent>(staging, _log, set, n->cvStorage);
        // This counter serves the log messages alone; it counts positions in the list and is not
        // the logical volume number.
        logicalDiskNum++;
    }
    _log.info("managedInstances size %d:", static_cast<int>(staging.size()));
    _log.info("return _createAllLogicalDiskInstances");
}

// Pairs each data volume with the cache volumes whose volume number equals its related one. A data
// volume without such a partner makes no association, and two cache volumes with that number would
// make two.
void VRQCorvelProvider::_createCacheVolumePairs(int controllerNumber, CorvelController *controller,
                                                std::vector<CorvelLogicalDisk> logicalDisks, Staging &staging)
{
    for (auto &d : logicalDisks) {
        if (d.getLogicalVolumeType() != CorvelLogicalDiskVolumeTypeDataLUN)
            continue;
        for (auto &c : logicalDisks) {
            if (c.getLogicalVolumeType() != CorvelLogicalDiskVolumeTypeCacheLUN ||
                d.getRelatedLUN() != c.getLogicalVolumeNumber())
                continue;
            // The two volumes belong to the association alone.
            std::unique_ptr<VRQ_CVStorageVolume> cache(
                new VRQ_CVStorageVolume(_log, providerNameSpace, controllerNumber, c, controller));
            std::unique_ptr<VRQ_CVStorageVolume> data(
                new VRQ_CVStorageVolume(_log, providerNameSpace, controllerNumber, d, controller));
            // Both volumes are moved into the association, so they are destroyed with it. They are
            // separate objects from the volumes that _createAllLogicalDiskInstances stages for the
            // same logical drives.
            staging.push_back(std::unique_ptr<CmpiManagedInstance>(
                new VRQ_CVCacheVolumeStorageVolume(_log, providerNameSpace, std::move(cache), std::move(data))));
        }
    }
}

// Fills the lists from objects already in the tree, where the drive builder fills them from
// objects it stages. It appends and does not clear, so entries the caller put in earlier stay.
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
        // An extent whose drive is no longer in the snapshot is left out, so no new link is made
        // to it. The test also keeps a negative index from the conversion below, where it would
        // become a huge one.
        if (k < 0)
            continue;
        const CorvelPhysicalDisk &d = cv->lastAllPhysicalDisks()[static_cast<size_t>(k)];
        _log.info("found current disk path");
        // The list is chosen by the configuration in the current record, so a drive that has
        // turned from spare to data is entered as data.
        if (std::vector<StoragePath> *list = listOf(storage, d.getConfiguration()))
            list->push_back(storagePathOf(d, extent));
    }
}

namespace {

// The value getReplacedDiskID gives for a spare that stands in for nothing. It is cast to the id
// type so that comparisons are made in that type.
const DiskIDType kNoDisk = static_cast<DiskIDType>(-1);

// The position of DRIVE in LIST, or -1.
int positionIn(const CorvelPhysicalDisk &drive, const std::vector<CorvelPhysicalDisk> &list)
{
    return findPhysicalDiskInVector(drive.getSerialNumber(), drive.getEnclosureBoxNumber(), drive.getBay(), list);
}

// The objects of one logical drive that its re-linking reads: its volume and
// redundancy set (the first of each) and the extents of its drives.
struct LogicalDriveObjects {
    VRQ_CVStorageVolume *volume = nullptr;
    VRQ_CVStorageRedundancySet *set = nullptr;
    // It decides two things further down: a new set is linked to all data members rather than only
    // the joined ones, and no links of it are queued for removal.
    bool setIsNew = false; // made in this pass, not yet in the collection
    std::vector<StoragePath> all, allData, newData, newSpares;
    // Extents of drives that left the logical drive but still exist, with
    // the configuration they had in it.
    std::vector<std::pair<VRQ_CVStorageExtent *, const CorvelPhysicalDisk *>> left;
};

// Whether DRIVE is a data drive among the controller's current drives.
bool isDataDrive(const CorvelPhysicalDisk &drive, const std::vector<CorvelPhysicalDisk> &currentDrives)
{
    // The index is tested before it is used, so a drive that is gone from the controller counts as
    // no data drive.
    const int k = positionIn(drive, currentDrives);
    return k >= 0 && currentDrives[static_cast<size_t>(k)].getConfiguration() == CorvelPhysicalDiskConfigData;
}

} // namespace

// Works through the logical drives that existed before and still exist. For each it finds which
// members joined, left or changed their role, collects the objects concerned, and then stages new
// links and queues old ones. Nothing is removed here: links go to QUEUES, and a whole redundancy
// set goes to PATHSTOREMOVE.
void VRQCorvelProvider::_relinkLogicalDrives(int controllerID, CorvelController *controller,
                                             const ControllerChanges &changes,
                                             const std::vector<CorvelLogicalDisk> &before,
                                             std::vector<CmpiObjectPath> &pathsToRemove, Staging &instancesToAdd,
                                             RelinkQueues &queues)
{
    for (size_t i = 0; i < changes.currentLogicalDisks.size(); i++) {
        const CorvelLogicalDisk &l = changes.currentLogicalDisks[i];
        const int n = static_cast<int>(i);
        // A logical drive new in this pass is built whole by its builder.
        const int b = findLogicalDiskInVector(l.getSerialNumber(), before);
        if (b < 0)
            continue;
        const std::vector<CorvelPhysicalDisk> previous = before[static_cast<size_t>(b)].getLastAllPhysicalDisks();
        // The change monitor stored each logical drive's members among the
        // current drives with the record.
        const std::vector<CorvelPhysicalDisk> current = l.getLastAllPhysicalDisks();
        // These are lists of copies. LEFT keeps the records from before the change and JOINED the
        // current ones, so each drive is later handled under the configuration it had on that
        // side.
        std::vector<CorvelPhysicalDisk> joined, left, activeSpares, passiveSpares;
        findNewCVPhysicalDisks(previous, current, joined);
        findRemovedCVPhysicalDisks(previous, current, left);
        _log.info("previous physicals for logical %d: %d", n, static_cast<int>(previous.size()));
        _log.info("current physicals for logical %d: %d", n, static_cast<int>(current.size()));
        _log.info("new physicals for logical %d: %d", n, static_cast<int>(joined.size()));
        _log.info("removed physicals for logical %d: %d", n, static_cast<int>(left.size()));
        // A member whose configuration changed leaves under its old one and
        // joins under its new one.
        for (const auto &c : changes.configChangePhysicalDisks) {
            // The drive must be a member both before and now; one found on a single side is left
            // to the two comparisons above. For a spare that turned into a data drive, LEFT gets
            // the spare record and JOINED the data record, so its spare links are dropped and data
            // links made.
            const int ci = positionIn(c, current), pi = positionIn(c, previous);
            if (ci < 0 || pi < 0)
                continue;
            _log.info("config change physical for logical %d: %s", n, c.getSerialNumber().c_str());
            joined.push_back(current[static_cast<size_t>(ci)]);
            left.push_back(previous[static_cast<size_t>(pi)]);
        }
        for (const auto &s : changes.spareChangePhysicalDisks) {
            // A spare that has just joined or left is not handled as a state change. The others
            // are sorted by whether the logical drive now names a member they replace.
            if (positionIn(s, current) < 0 || positionIn(s, previous) < 0)
                continue;
            _log.info("spare state change physical for logical %d: %s", n, s.getSerialNumber().c_str());
            (l.getReplacedDiskID(s.getId()) == kNoDisk ? passiveSpares : activeSpares).push_back(s);
        }
        // When nothing about the members changed, the search through the collection and the staged
        // objects is saved.
        if (joined.empty() && left.empty() && activeSpares.empty() && passiveSpares.empty())
            continue;

        // The collection first, then the objects made earlier in this pass
        // (the extents of new drives).
        LogicalDriveObjects o;
        // Sorts one object into O. STAGED tells whether it was made in this pass, which matters
        // only for the redundancy set. Objects of other classes, controllers or logical drives are
        // ignored.
        auto visit = [&](CmpiManagedInstance *object, bool staged) {
            if (auto *set = dynamic_cast<VRQ_CVStorageRedundancySet *>(object)) {
                // The first match wins. As the collection is visited before the staged objects, an
                // existing set is preferred to a new one.
                if (!o.set && set->getControllerID() == controllerID && set->getSerialNumber() == l.getSerialNumber()) {
                    _log.info("found redundancy set to modify ");
                    o.set = set;
                    o.setIsNew = staged;
                }
            } else if (auto *volume = dynamic_cast<VRQ_CVStorageVolume *>(object)) {
                if (!o.volume && volume->getControllerID() == controllerID &&
                    volume->getSerialNumber() == l.getSerialNumber()) {
                    _log.info("found logical disk to modify ");
                    o.volume = volume;
                }
            } else if (auto *e = dynamic_cast<VRQ_CVStorageExtent *>(object)) {
                if (e->getControllerID() != controllerID)
                    return;
                // One extent can be entered in several lists: a member that changed from spare to
                // data is in ALL, ALLDATA, NEWDATA and LEFT at once.
                for (const auto &x : current)
                    if (VRQCVUtil::isPhysicalDiskHandler(x, e)) {
                        o.all.push_back(storagePathOf(x, e));
                        if (x.getConfiguration() == CorvelPhysicalDiskConfigData)
                            o.allData.push_back(o.all.back());
                    }
                for (const auto &x : joined)
                    if (VRQCVUtil::isPhysicalDiskHandler(x, e)) {
                        // The configuration is taken from the joined record; a drive that is
                        // neither data nor spare is entered in no list and gets no new link.
                        if (std::vector<StoragePath> *list =
                                x.getConfiguration() == CorvelPhysicalDiskConfigData    ? &o.newData
                                : x.getConfiguration() == CorvelPhysicalDiskConfigSpare ? &o.newSpares
                                                                                        : nullptr)
                            list->push_back(storagePathOf(x, e));
                    }
                // The stored pointer refers to an element of LEFT, so that vector must not change
                // again while O is in use.
                for (const auto &x : left)
                    // A drive that is gone takes its links with it.
                    if (VRQCVUtil::isPhysicalDiskHandler(x, e) && positionIn(x, changes.removedPhysicalDisks) < 0)
                        o.left.push_back({e, &x});
            }
        };
        for (const std::string *cls :
             {&VRQ_CVStorageRedundancySet::_name, &VRQ_CVStorageVolume::_name, &VRQ_CVStorageExtent::_name})
            for (CmpiManagedInstance *object : _managedCollection.objectsOfClass(*cls))
                visit(object, false);
        // Nothing may be staged while this loop runs: growing the list would invalidate its
        // iterators. The stage calls therefore all come after it.
        for (const auto &staged : instancesToAdd)
            visit(staged.get(), true);

        for (const auto &s : passiveSpares)
            for (const auto &a : o.all)
                if (a.diskID == s.getId()) {
                    _log.info("found passive spare path");
                    // Queuing the extent is enough: RelinkQueues::removes then accepts any
                    // spare-to-drive link that has it at either end, so the member it used to
                    // replace need not be known.
                    queues.passiveSpareDiskPaths.insert(a.cvStorage);
                }

        // New data members: the volume and the pools of the configured array.
        for (const auto &d : o.newData) {
            if (o.volume)
                stage<VRQ_CVStorageExtentStorageVolume>(instancesToAdd, _log, d.cvStorage, o.volume);
            // A new data member is linked to the pool whether or not a volume object was found.
            for (auto *pool : objectsOf<VRQ_CVStoragePool>(_managedCollection))
                if (pool->getControllerID() == controllerID && pool->getArrayID() == kArrayID)
                    stage<VRQ_CVStoragePoolStorageExtent>(instancesToAdd, _log, pool, d.cvStorage);
        }

        // The logical drive keeps its redundancy set while the controller
        // lists spares for it; a new spare member makes one when it has none.
        const bool dropSet = o.set && !o.setIsNew && l.getSpareDriveIDs().empty();
        if (!o.set && !o.newSpares.empty()) {
            // The current record is const here, so the set is constructed from a copy of it.
            CorvelLogicalDisk record = l;
            o.set = stage<VRQ_CVStorageRedundancySet>(instancesToAdd, _log, controllerID, record, controller);
            o.setIsNew = true;
            _log.info("create new redundancy set ");
        }
        // A set that is about to be dropped gets no new links.
        if (o.set && !dropSet) {
            // A set made here gathers every data member, as the logical-drive
            // builder's does; a kept one only the members that joined.
            for (const auto &d : o.setIsNew ? o.allData : o.newData) {
                _log.info("create new redundancy set data storage extent");
                stage<VRQ_CVStorageRedundancySetStorageExtent>(instancesToAdd, _log, o.set, d.cvStorage);
            }
            for (const auto &s : o.newSpares)
                stage<VRQ_CVSpareExtentStorageRedundancySet>(instancesToAdd, _log, s.cvStorage, o.set);
        }

        // A drive that left this logical drive loses its links to it alone:
        // a data member its volume and set link (the pool link only when it
        // is no data drive any more), a spare its set link and its links to
        // the members it stood in for.
        for (const auto &x : o.left) {
            const CmpiManagedInstance *extent = x.first;
            if (x.second->getConfiguration() == CorvelPhysicalDiskConfigData) {
                if (o.volume)
                    queues.removeLink(extent, o.volume);
                // The links of a set made in this pass are all new, so there is none to take back.
                if (o.set && !o.setIsNew)
                    queues.removeLink(extent, o.set);
                // A data drive that moved to another logical drive stays in the pool and keeps
                // this link; one that became a spare loses it.
                if (!isDataDrive(*x.second, changes.currentPhysicalDisks))
                    for (auto *pool : objectsOf<VRQ_CVStoragePool>(_managedCollection))
                        if (pool->getControllerID() == controllerID)
                            queues.removeLink(extent, pool);
            } else if (x.second->getConfiguration() == CorvelPhysicalDiskConfigSpare) {
                if (o.set && !o.setIsNew)
                    queues.removeLink(extent, o.set);
                // Which member the spare stood in for is no longer known here, so a pair is queued
                // with every current member. Pairs between which no link exists match nothing
                // later.
                for (const auto &a : o.all)
                    queues.removeLink(extent, a.cvStorage);
                // Members that left at the same moment are not among the current ones; a spare
                // that leaves together with the drive it replaced would otherwise keep its link to
                // it.
                for (const auto &y : o.left)
                    queues.removeLink(extent, y.first);
            }
        }

        // A spare that stands in for a member is linked to that member's
        // extent: a new spare, or one whose state turned active.
        auto linkToReplaced = [&](const StoragePath &spare) {
            // The current state decides. A spare that replaces nothing gets no link, and neither
            // does one whose replaced drive has no extent among the members.
            const DiskIDType r = l.getReplacedDiskID(spare.diskID);
            if (r == kNoDisk)
                return;
            _log.info("got spared disk id");
            for (const auto &a : o.all)
                if (a.diskID == r) {
                    _log.info("found spared disk path, create instance");
                    stage<VRQ_CVSpareExtentStorageExtent>(instancesToAdd, _log, spare.cvStorage, a.cvStorage);
                }
        };
        for (const auto &s : o.newSpares)
            linkToReplaced(s);
        // A state change gives only the drive record, so the spare's extent is first looked up by
        // disk id among the members.
        for (const auto &s : activeSpares)
            for (const auto &a : o.all)
                if (a.diskID == s.getId()) {
                    _log.info("found active path");
                    linkToReplaced(a);
                }

        // Only the path is queued, so the set object is still valid for the steps above that used
        // its pointer.
        if (dropSet)
            pathsToRemove.push_back(o.set->getPath());
    }
}

void RelinkQueues::removeLink(const CmpiManagedInstance *a, const CmpiManagedInstance *b)
{
    // The two pointers are stored in ascending order, so a link queued as extent and volume is the
    // same entry as volume and extent. The objects are identified by address alone and have to
    // exist until the queue has been applied.
    linksToRemove.insert(a < b ? Pair(a, b) : Pair(b, a));
}

bool RelinkQueues::empty() const
{
    // Both queues count: a pass with only a spare turned passive has no pair in the first one but
    // still has links to remove.
    return linksToRemove.empty() && passiveSpareDiskPaths.empty();
}

// Tells whether ASSOCIATION, whose two end objects are ENDS, is to be removed. It only answers and
// changes neither queue.
bool RelinkQueues::removes(CmpiManagedInstance *association, const std::vector<const CmpiManagedInstance *> &ends) const
{
    // Only the links the re-linking step makes are its to remove.
    const bool spareToDrive = dynamic_cast<VRQ_CVSpareExtentStorageExtent *>(association) != nullptr;
    // Without this filter, an association of another class that joins the same two objects would
    // be removed along with the queued link.
    const bool roleLink = spareToDrive || dynamic_cast<VRQ_CVStorageExtentStorageVolume *>(association) ||
                          dynamic_cast<VRQ_CVStoragePoolStorageExtent *>(association) ||
                          dynamic_cast<VRQ_CVStorageRedundancySetStorageExtent *>(association) ||
                          dynamic_cast<VRQ_CVSpareExtentStorageRedundancySet *>(association);
    // An association whose ends are not both known is kept, since it cannot be matched with a
    // queued pair.
    if (!roleLink || ends.size() != 2 || !ends[0] || !ends[1])
        return false;
    // A passive spare loses only its links to other drives. Its link to the redundancy set stays
    // unless that pair was queued as well.
    if (spareToDrive && (passiveSpareDiskPaths.count(ends[0]) || passiveSpareDiskPaths.count(ends[1])))
        return true;
    // The ends are put in the same ascending order as in removeLink; with another order half of
    // the queued pairs could be missed.
    return linksToRemove.count(ends[0] < ends[1] ? Pair(ends[0], ends[1]) : Pair(ends[1], ends[0])) != 0;
}

} // namespace VRQ
