// The connectivity share of the tree: the driver identity and the initiator
// ports of a controller, the target ports, endpoints and initiator-target-unit
// paths of each drive path, and the pass's path step, which follows drive
// paths that were lost or gained.
#include "Associations.h"
#include "TreeTools.h"
#include "VRQ_CVPortController.h"
#include "VRQ_CVStorageExtent.h"
#include "VRQCorvelProvider.h"
#include "VRQ_CVArrayController.h"
#include "VRQ_CVArraySystem.h"
#include "VRQ_CVDiskDrive.h"
#include "VRQ_CVISASPort.h"
#include "VRQ_CVSCSIInitiatorTargetLogicalUnitPath.h"
#include "VRQ_CVSoftwareIdentityDriver.h"
#include "VRQ_CVTSASPort.h"

#include <map>
#include <set>

using namespace CmpiCpp;

namespace VRQ {

namespace {

// The identity a drive's objects keep: its serial number, or box and bay
// when it has none.
std::string driveKey(const std::string &serial, int box, int bay)
{
    // The first character keeps the two kinds of key apart: box 1, bay 12 gives "@1:12", while a
    // serial number reading "@1:12" gives "S@1:12". The colon keeps box 1, bay 12 from colliding
    // with box 11, bay 2. A drive without a serial number gets another key when it moves to
    // another bay.
    return serial.empty() ? "@" + std::to_string(box) + ":" + std::to_string(bay) : "S" + serial;
}

template <class Handler>
std::string driveKeyOf(const Handler *h)
{
    return driveKey(h->getSerialNumber(), h->getEnclosureBoxNumber(), h->getBay());
}

std::string driveKeyOf(const CorvelPhysicalDisk &d)
{
    return driveKey(d.getSerialNumber(), d.getEnclosureBoxNumber(), d.getBay());
}

bool isTargetAttachedToInitiator(const VRQ_CVTSASSCSIProtocolEndpoint *target,
                                 const VRQ_CVISASSCSIProtocolEndpoint *initiator)
{
    // A port name counts only within its controller: an equal name under another controller ID is
    // no attachment.
    return target->getPort() == initiator->getPort() && target->getControllerID() == initiator->getControllerID();
}

} // namespace

void VRQCorvelProvider::_createDriverInstances(int controllerNumber, const CorvelControllerData &data,
                                               VRQ_CVArraySystem *arraySystem, Staging &staging)
{
    // The driver object is staged first because both associations take its pointer; they join the
    // same two objects with the ends in opposite order.
    auto *driver = stage<VRQ_CVSoftwareIdentityDriver>(staging, _log, controllerNumber, data);
    stage<VRQ_CVInstalledSoftwareIdentityDriver>(staging, _log, arraySystem, driver);
    stage<VRQ_CVElementSoftwareIdentityDriver>(staging, _log, driver, arraySystem);
}

void VRQCorvelProvider::_createInitiatorInstances(int controllerNumber, CorvelController *controller,
                                                  VRQ_CVArraySystem *arraySystem,
                                                  VRQ_CVPortController *portController, Staging &staging)
{
    // The counter is stored before the ports are read, so it is kept even when that read fails.
    // _reconcileDrivePaths compares against it and does nothing until the value differs.
    _drivePathsSeen[controllerNumber] = controller->getConsumedDiskVectorCount();
    std::vector<std::string> ports;
    // A nonzero result stages no initiator objects for this controller and is not passed on to the
    // caller.
    if (controller->lastCVData().getCVPorts(ports) != 0)
        return;
    for (const auto &name : ports) {
        auto *port = stage<VRQ_CVISASPort>(staging, _log, controllerNumber, controller, name);
        stage<VRQ_CVArraySystemISASPort>(staging, _log, arraySystem, port);
        auto *endpoint = stage<VRQ_CVISASSCSIProtocolEndpoint>(staging, _log, controllerNumber, controller, name);
        stage<VRQ_CVArraySystemISASSCSIProtocolEndpoint>(staging, _log, arraySystem, endpoint);
        stage<VRQ_CVISASPortISASSCSIProtocolEndpoint>(staging, _log, port, endpoint);
        // Without a port controller only this link is left out; the port, its endpoint and their
        // other links are staged all the same.
        if (portController)
            stage<VRQ_CVPortControllerISASPort>(staging, _log, portController, port);
    }
}

std::vector<VRQ_CVISASSCSIProtocolEndpoint *> VRQCorvelProvider::_initiatorEndpoints(int controllerNumber)
{
    // This searches the managed collection, so endpoints that are still only in a staging list are
    // not returned.
    return controllerObjects<VRQ_CVISASSCSIProtocolEndpoint>(_managedCollection, controllerNumber);
}

// Stages the port and the endpoint of one drive path with their links. PATHINDEX goes into both,
// and _reconcileDrivePaths later reads it back to learn which indexes are taken.
void VRQCorvelProvider::_createDrivePathInstances(int controllerNumber, CorvelController *controller,
                                                  const CorvelPhysicalDisk &disk, const CorvelPhysicalPath &path,
                                                  int pathIndex, VRQ_CVArraySystem *arraySystem,
                                                  VRQ_CVDiskDrive *diskDrive, CmpiManagedInstance *extent,
                                                  const std::vector<VRQ_CVISASSCSIProtocolEndpoint *> &initiators,
                                                  Staging &staging)
{
    auto *port = stage<VRQ_CVTSASPort>(staging, _log, controllerNumber, disk, path, pathIndex, controller);
    stage<VRQ_CVArraySystemTSASPort>(staging, _log, arraySystem, port);
    auto *target =
        stage<VRQ_CVTSASSCSIProtocolEndpoint>(staging, _log, controllerNumber, disk, path, pathIndex, controller);
    stage<VRQ_CVArraySystemTSASSCSIProtocolEndpoint>(staging, _log, arraySystem, target);
    stage<VRQ_CVTSASPortTSASSCSIProtocolEndpoint>(staging, _log, port, target);
    if (diskDrive)
        stage<VRQ_CVDiskDriveTSASSCSIProtocolEndpoint>(staging, _log, diskDrive, target);
    // The initiator-target-unit paths need the extent as their third end, so without one the port
    // and endpoint still exist but have no such path.
    if (!extent)
        return;
    // One path object is made per initiator endpoint on the target's port and controller; an empty
    // INITIATORS list, or one with no match, makes none.
    for (VRQ_CVISASSCSIProtocolEndpoint *initiator : initiators)
        if (isTargetAttachedToInitiator(target, initiator))
            stage<VRQ_CVSCSIInitiatorTargetLogicalUnitPath>(staging, _log, initiator, target, extent, controller);
}

void VRQCorvelProvider::_createAllDrivePathInstances(int controllerNumber, CorvelController *controller,
                                                     const CorvelPhysicalDisk &disk, VRQ_CVArraySystem *arraySystem,
                                                     VRQ_CVDiskDrive *diskDrive, CmpiManagedInstance *extent,
                                                     const std::vector<VRQ_CVISASSCSIProtocolEndpoint *> &initiators,
                                                     Staging &staging)
{
    // The position in this list becomes the path index, so a drive with two paths gets indexes 0
    // and 1.
    std::vector<CorvelPhysicalPath> paths = disk.getLastAllPhysicalPaths();
    for (size_t i = 0; i < paths.size(); i++)
        _createDrivePathInstances(controllerNumber, controller, disk, paths[i], static_cast<int>(i), arraySystem,
                                  diskDrive, extent, initiators, staging);
}

// Compares the target objects in the collection with the paths the drives report now. Lost paths
// are queued by object path and gained ones are staged, so the collection itself is not changed
// here.
void VRQCorvelProvider::_reconcileDrivePaths(VRQ_CVArrayController *ac, const ControllerChanges &changes,
                                             std::vector<CmpiObjectPath> &pathsToRemove, Staging &instancesToAdd)
{
    const int id = ac->getControllerID();
    CorvelController *controller = ac->getController();
    unsigned consumed = controller->getConsumedDiskVectorCount();
    auto seen = _drivePathsSeen.find(id);
    // A controller with no stored value counts as changed. The values are tested only for
    // equality, so a counter that went down also starts the comparison.
    if (seen != _drivePathsSeen.end() && seen->second == consumed)
        return;
    _drivePathsSeen[id] = consumed;

    // The controller's target objects and disk drives, by drive identity.
    std::map<std::string, std::vector<TargetElement *>> targets;
    // Both maps are filled with emplace, which keeps the first object when two share a key.
    std::map<std::string, VRQ_CVDiskDrive *> drives;
    std::map<std::string, VRQ_CVStorageExtent *> extents;
    for (const std::string *cls : {&VRQ_CVTSASPort::_name, &VRQ_CVTSASSCSIProtocolEndpoint::_name})
        for (CmpiManagedInstance *o : _managedCollection.objectsOfClass(*cls))
            if (auto *t = dynamic_cast<TargetElement *>(o))
                if (t->getControllerID() == id)
                    targets[driveKeyOf(t)].push_back(t);
    // Drives and extents are looked up by the same key as the targets, so a gained path is linked
    // to the objects its drive already has.
    for (VRQ_CVDiskDrive *d : controllerObjects<VRQ_CVDiskDrive>(_managedCollection, id))
        drives.emplace(driveKeyOf(d), d);
    for (VRQ_CVStorageExtent *x : controllerObjects<VRQ_CVStorageExtent>(_managedCollection, id))
        extents.emplace(driveKeyOf(x), x);
    const std::vector<VRQ_CVISASSCSIProtocolEndpoint *> initiators =
        controllerObjects<VRQ_CVISASSCSIProtocolEndpoint>(_managedCollection, id);
    VRQ_CVArraySystem *arraySystem = controllerObject<VRQ_CVArraySystem>(_managedCollection, id);
    if (!arraySystem)
        return;
    // Drives new in this pass are skipped by key below; handling them here as well would stage
    // their paths twice.
    std::set<std::string> added;
    for (const auto &d : changes.newPhysicalDisks)
        added.insert(driveKeyOf(d));

    for (size_t k = 0; k < changes.currentPhysicalDisks.size(); k++) {
        const CorvelPhysicalDisk &d = changes.currentPhysicalDisks[k];
        const std::string key = driveKeyOf(d);
        if (added.count(key))
            continue; // made whole by the drive step of this pass
        const std::vector<CorvelPhysicalPath> current = d.getPaths();
        std::set<int> kept;
        std::set<std::string> present;
        // A drive has a port and an endpoint object for one path, both in this list with the same
        // index and port name; the two sets absorb the repetition. A drive without targets gets an
        // empty list, so its current paths all count as gained.
        for (TargetElement *t : targets[key]) {
            if (isPortInPaths(t->getPort(), current)) {
                kept.insert(t->getPathIndex());
                present.insert(t->getPort());
            } else {
                _log.info("lost path %s of physical %d", t->getPort().c_str(), static_cast<int>(k));
                pathsToRemove.push_back(t->getPath());
            }
        }
        // Paths are told apart by port name alone. Inserting into PRESENT also drops a name that
        // CURRENT lists twice.
        std::vector<CorvelPhysicalPath> gained;
        for (const auto &p : current)
            if (present.insert(p.getPort()).second)
                gained.push_back(p);
        _log.info("new paths for physical %d: %d", static_cast<int>(k), static_cast<int>(gained.size()));
        // Either lookup may fail; a null is then passed on and _createDrivePathInstances leaves
        // out the links that need that object.
        auto drive = drives.find(key);
        auto extent = extents.find(key);
        int index = 0;
        for (const auto &p : gained) {
            // The lowest index no kept path of the drive uses: a regained
            // path never takes the identifier of one that stayed.
            while (kept.count(index))
                index++;
            // The index is marked as used before the next gained path is numbered. With 0 and 2
            // kept, two gained paths get 1 and then 3.
            kept.insert(index);
            _createDrivePathInstances(id, controller, d, p, index, arraySystem,
                                      drive == drives.end() ? nullptr : drive->second,
                                      extent == extents.end() ? nullptr : extent->second, initiators,
                                      instancesToAdd);
        }
    }
}

} // namespace VRQ
