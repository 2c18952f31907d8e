/*
 * Builds the managed objects of the array controllers once, at construction, and brings them up to
 * date each time the worker method is invoked. New objects wait in a staging list until _adopt
 * moves them into the managed collection. A pass first gathers, over all controllers, what must go
 * and what must be added, then deletes associations, deletes objects and adopts the new ones, in
 * that order. The rule tables in the unnamed namespace decide which objects follow a removed
 * record and which classes take method calls. Passes and class methods share _clientRequestMutex,
 * since both use raw pointers into the collection.
 */
#include "VRQCorvelProvider.h"

#include "AutoMutex.h"
#include "Associations.h"
#include "VRQ_CVArrayController.h"
#include "VRQ_CVArraySystem.h"
#include "VRQ_CVDiskDrive.h"
#include "VRQ_CVDiskDriveFirmware.h"
#include "VRQ_CVMediaAccessStatData.h"
#include "VRQ_CVStorageRedundancySet.h"
#include "VRQ_CVStorageSetting.h"
#include "VRQ_CVStorageVolume.h"
#include "VRQ_CVStorageSpecificCollection.h"
#include "VRQ_CVPhysicalPackage.h"
#include "VRQ_CVSCSIProtocolController.h"
#include "VRQ_CVTSASPort.h"
#include "VRQ_CVTSASSCSIProtocolEndpoint.h"
#include "TreeEnclosure.h"
#include "VRQ_CVDiskDriveLocation.h"
#include "VRQ_CVDiskPhysicalPackage.h"
#include "VRQ_CVDriveCage.h"
#include "VRQ_CVEnclosureLocations.h"
#include "VRQ_CVFirmwareIdentities.h"
#include "VRQ_CVStorageEnclosure.h"
#include "VRQ_CVStorageEnclosureProcessor.h"
#include "TreeTools.h"
#include "VRQ_CorvelIndication.h"

#include <set>
#include <unordered_set>

using namespace CmpiCpp;

namespace VRQ {

const std::string VRQCorvelProvider::providerName = "VRQCorvel";
// The same text as CVUTIL::CVNamespace; the heartbeat indication is built with it.
const std::string VRQCorvelProvider::providerNameSpace = "root/orvq";
const std::string VRQCorvelProvider::viewclassProviderNameSpace = "root/cimv2";

namespace {

// A scan rule of the pass: which objects of a controller go when records are
// removed. Every rule compares the controller as well as the record, so
// devices of two controllers with the same box numbers stay apart.
// One controller's removed records, looked up by their keys.
struct RemovalScan {
    // Box and bay numbers repeat from one controller to the next, so a record key says nothing
    // without this number.
    int controllerID;
    // A reference, not a copy: the scan must not outlive the ControllerChanges it was built from.
    const ControllerChanges &changes;
    // The serial numbers of the removed drives (an empty one too), and box
    // and bay of those without one.
    std::unordered_set<std::string> driveSerials;
    // A pair is box, then bay: a removed drive without a serial number in box 2, bay 5 is kept as
    // {2, 5}.
    std::set<std::pair<int, int>> unnamedDrivePlaces;
    std::unordered_set<std::string> logicalSerials;

    // Turns the removed drives and logical drives into sets, so that a rule tests each object with
    // one look-up instead of walking the removed records again. Removed enclosures are not
    // indexed; their rules read them from changes.
    RemovalScan(int id, const ControllerChanges &ch) : controllerID(id), changes(ch)
    {
        for (const auto &d : ch.removedPhysicalDisks) {
            driveSerials.insert(d.getSerialNumber());
            if (d.getSerialNumber().empty())
                unnamedDrivePlaces.insert({d.getEnclosureBoxNumber(), d.getBay()});
        }
        for (const auto &l : ch.removedLogicalDisks)
            logicalSerials.insert(l.getSerialNumber());
    }
};

// What a rule finds among the objects of its class.
struct RemovalRule {
    // Refers to the handler class's own _name string, which must therefore live as long as the
    // rule table.
    const std::string &className;
    // Gets objects listed under className and answers whether the object goes. It only decides;
    // the pass records the path and deletes later.
    bool (*matches)(CmpiManagedInstance *object, const RemovalScan &scan);
    const char *logLine;
};

// A handler that keeps a drive's serial number only (never empty for these
// classes) goes with the removed drive of that serial number.
template <class Handler>
bool sameSerialNumber(const RemovalScan &scan, Handler *h)
{
    // The set also holds the empty string once a drive without a serial number is removed, so this
    // test suits only handlers whose serial number is never empty.
    return scan.driveSerials.count(h->getSerialNumber()) != 0;
}

// A handler that keeps the drive keys goes with the removed drive that
// VRQCVUtil::isPhysicalDiskHandler matches: of its serial number, or, without
// one, of its box and bay.
template <class Handler>
bool sameDrive(const RemovalScan &scan, Handler *h)
{
    const std::string serial = h->getSerialNumber();
    // The handler's own serial number picks the test. With {2, 5} among the unnamed places, a
    // handler without a serial number in box 2, bay 5 goes, while one with a serial number in that
    // same bay stays unless its number is in driveSerials.
    return serial.empty() ? scan.unnamedDrivePlaces.count({h->getEnclosureBoxNumber(), h->getBay()}) != 0
                          : scan.driveSerials.count(serial) != 0;
}

// HANDLER keeps a drive's keys: it goes with a removed drive of its controller
// that SAME matches.
template <class Handler, bool (*Same)(const RemovalScan &, Handler *) = sameDrive<Handler>>
bool removedDrive(CmpiManagedInstance *object, const RemovalScan &scan)
{
    // The cast gives null for an object of another class, and the && chain then answers false
    // before h is used. The controller is compared before the keys.
    Handler *h = dynamic_cast<Handler *>(object);
    return h && h->getControllerID() == scan.controllerID && Same(scan, h);
}

// HANDLER keeps a logical drive's serial number: it goes with a removed
// logical drive of its controller of that serial number.
template <class Handler>
bool removedLogicalDisk(CmpiManagedInstance *object, const RemovalScan &scan)
{
    // As in removedDrive, a failed cast means no match. Logical drives have no fallback by place:
    // the serial number alone identifies them within the controller.
    Handler *h = dynamic_cast<Handler *>(object);
    return h && h->getControllerID() == scan.controllerID && scan.logicalSerials.count(h->getSerialNumber()) != 0;
}

// Gives removedEnclosure the signature a RemovalRule needs, passing on the controller number and
// the full change record in place of the scan's sets.
template <class Handler>
bool removedEnclosureOf(CmpiManagedInstance *object, const RemovalScan &scan)
{
    return removedEnclosure<Handler>(object, scan.controllerID, scan.changes);
}

// The table is built on the first call and kept. Rows are independent of each other, and their
// order is the order in which paths are queued for deletion. A class without a row is not found by
// this scan, so a new handler class that stands for a drive, enclosure or logical drive needs one
// here.
const std::vector<RemovalRule> &removalRules()
{
    static const std::vector<RemovalRule> rules = {
        {VRQ_CVDiskDrive::_name, removedDrive<VRQ_CVDiskDrive>, "found disk to remove"},
        {VRQ_CVDiskDriveFirmware::_name, removedDrive<VRQ_CVDiskDriveFirmware, sameSerialNumber<VRQ_CVDiskDriveFirmware>>,
         "found disk firmware to remove"},
        {VRQ_CVTSASPort::_name, removedDrive<VRQ_CVTSASPort>, "found disk TSASPort to remove"},
        {VRQ_CVTSASSCSIProtocolEndpoint::_name, removedDrive<VRQ_CVTSASSCSIProtocolEndpoint>, "found disk TSASSCSIProtocolEndpoint to remove"},
        // Enclosures and the physical side of drives.
        {VRQ_CVDriveCage::_name, removedEnclosureOf<VRQ_CVDriveCage>, "found drive cage to remove"},
        {VRQ_CVDriveCageLocation::_name, removedEnclosureOf<VRQ_CVDriveCageLocation>, "found drive cage location to remove"},
        {VRQ_CVStorageEnclosure::_name, removedEnclosureOf<VRQ_CVStorageEnclosure>, "found enclosure to remove"},
        {VRQ_CVStorageEnclosureLocation::_name, removedEnclosureOf<VRQ_CVStorageEnclosureLocation>, "found enclosure location to remove"},
        {VRQ_CVStorageEnclosureProcessor::_name, removedEnclosureOf<VRQ_CVStorageEnclosureProcessor>, "found enclosure processor to remove"},
        {VRQ_CVEnclosureFirmware::_name, removedEnclosureOf<VRQ_CVEnclosureFirmware>, "found enclosure processor firmware to remove"},
        {VRQ_CVDiskDriveLocation::_name, removedDrive<VRQ_CVDiskDriveLocation>, "found disk location to remove"},
        {VRQ_CVDiskPhysicalPackage::_name, removedDrive<VRQ_CVDiskPhysicalPackage>, "found disk package to remove"},
        {VRQ_CVVoskCarrierAppFirmware::_name, removedDrive<VRQ_CVVoskCarrierAppFirmware, sameSerialNumber<VRQ_CVVoskCarrierAppFirmware>>,
         "found VoskCarrierApp Firmware to remove"},
        {VRQ_CVVoskCarrierBootldrFirmware::_name, removedDrive<VRQ_CVVoskCarrierBootldrFirmware, sameSerialNumber<VRQ_CVVoskCarrierBootldrFirmware>>,
         "found VoskCarrierBootldr Firmware to remove"},
        {VRQ_CVMediaAccessStatData::_name, removedDrive<VRQ_CVMediaAccessStatData>, "found disk statistics to remove"},
        {VRQ_CVStorageExtent::_name, removedDrive<VRQ_CVStorageExtent>, "found extent to remove"},
        {VRQ_CVStorageVolume::_name, removedLogicalDisk<VRQ_CVStorageVolume>, "found volume to remove"},
        {VRQ_CVStorageSetting::_name, removedLogicalDisk<VRQ_CVStorageSetting>, "found setting to remove"},
        {VRQ_CVStorageRedundancySet::_name, removedLogicalDisk<VRQ_CVStorageRedundancySet>, "found redundancy set to remove"},
    };
    return rules;
}

// The methods routed to handlers: class, and the call on a found object
// (null when the object is not of the class).
struct MethodClass {
    const char *className;
    // ofClass reports a failed cast separately from the return value, because a handler's method
    // may itself return any int.
    int (*call)(CmpiManagedInstance *object, const CmpiName &method, const CmpiArgs &in, bool &ofClass);
};

// Instantiated once per routed class, so that the table can hold plain function pointers. The 17
// returned for a failed cast does not reach the client: _invokeClassMethod sees ofClass false and
// throws instead.
template <class Handler>
int callHandler(CmpiManagedInstance *object, const CmpiName &method, const CmpiArgs &in, bool &ofClass)
{
    Handler *h = dynamic_cast<Handler *>(object);
    ofClass = h != nullptr;
    return h ? h->invokeMethod(method, in) : 17;
}

// Classes whose methods clients can invoke. A call on a class that is not listed ends with 17,
// without the lock being taken or the collection searched.
const std::vector<MethodClass> &methodClasses()
{
    static const std::vector<MethodClass> classes = {
        {"VRQ_CVDiskDrive", callHandler<VRQ_CVDiskDrive>},
        {"VRQ_CVStorageVolume", callHandler<VRQ_CVStorageVolume>},
        {"VRQ_CVArraySystem", callHandler<VRQ_CVArraySystem>},
    };
    return classes;
}

} // namespace

// The order matters: the location library is initialised and the controller source set before the
// factory, which reads its controllers from that source. When construction succeeds the whole
// model is already in the collection.
VRQCorvelProvider::VRQCorvelProvider(const CmpiBroker &broker, Logger &log) : CollectionProvider(broker, log)
{
    _log.info("cxtor()");
    VRQPhysloc::init(255);
    _internalCVControllerMRA.reset(internalCorvelControllerMRAFactory(_log));
    try {
        _cmpiManagedInstanceFactory();
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the init above
        // has to be balanced here before the exception goes on.
        VRQPhysloc::close(255);
        throw;
    }
}

VRQCorvelProvider::~VRQCorvelProvider()
{
    _log.info("dxtor() unloading provider");
    VRQPhysloc::close(255);
}

// Moves the staged objects into the collection and leaves the list empty for the next step. Only
// associations are checked for duplicates; other objects go in as they are, so callers must not
// stage one that is already present.
void VRQCorvelProvider::_adopt(Staging &staging)
{
    // The pass index holds raw pointers sorted by class, and a new object may belong in it. An
    // empty list changes nothing, so the index stays usable.
    if (!staging.empty())
        _passIndexValid = false;
    // An association already in the collection, or made twice, is kept once.
    std::unordered_set<std::string> added;
    // By reference, because release() below has to act on the list's own entry.
    for (auto &p : staging) {
        const bool link = dynamic_cast<CmpiManagedInstanceAssociation *>(p.get()) ||
                          dynamic_cast<CmpiManagedInstanceMultiAssociation *>(p.get());
        if (link) {
            const CmpiObjectPath path = p->getPath();
            // The two tests cover different cases: the first finds a path already in the
            // collection, the second a path repeated within this staging list. If the list holds
            // the same new link twice, the first insert succeeds and the link is kept, the second
            // fails and it is skipped.
            if (_managedCollection.containsPathText(path) || !added.insert(path.str()).second) {
                _log.info("association already present: %s", path.str().c_str());
                continue;
            }
        }
        // Staging gives up ownership here, but the object keeps its address, so raw pointers that
        // stage() returned earlier can still be used for links made later.
        _managedCollection.createInstance(p.release());
    }
    // Destroys the skipped duplicates, which the list still owns; the adopted entries are null by
    // now.
    staging.clear();
}

// Used at start with all drives of a controller and in a pass with the new ones only. For each
// drive the drive object comes first, because the links, path objects and package made after it
// take its pointer. The storage lists pass through here before the logical drive step receives
// them.
void VRQCorvelProvider::_createAllPhysicalDiskInstances(int controllerNumber, CorvelController *controller,
                                                        std::vector<CorvelPhysicalDisk> drives,
                                                        VRQ_CVArraySystem *arraySystem,
                                                        const std::vector<DriveCagePath> &driveCagePaths,
                                                        StorageLists &storage,
                                                        Staging &staging)
{
    // Looked up once for all the drives. The call receives no staging list, so the initiator
    // endpoints must have been adopted before this method runs.
    std::vector<VRQ_CVISASSCSIProtocolEndpoint *> initiators = _initiatorEndpoints(controllerNumber);
    for (auto &d : drives) {
        VRQ_CVDiskDrive *drive = stage<VRQ_CVDiskDrive>(staging, _log, controllerNumber, d, controller);
        stage<VRQ_CVArraySystemDiskDrive>(staging, _log, arraySystem, drive);
        VRQ_CVStorageExtent *extent =
            _createDriveStorageInstances(controllerNumber, controller, d, drive, arraySystem, storage, staging);
        // Firmware objects are matched to removed drives by serial number alone, so a drive
        // without one gets no firmware object.
        if (!d.getSerialNumber().empty()) {
            VRQ_CVDiskDriveFirmware *firmware =
                stage<VRQ_CVDiskDriveFirmware>(staging, _log, controllerNumber, d, controller);
            stage<VRQ_CVDiskDriveDiskDriveFirmware>(staging, _log, drive, firmware);
        }
        _createAllDrivePathInstances(controllerNumber, controller, d, arraySystem, drive, extent, initiators, staging);
        _createPhysicalDiskPackageInstances(controllerNumber, controller, d, arraySystem, drive, driveCagePaths,
                                            staging);
    }
}

// Builds the model controller by controller. Each round first stores the current records as the
// last-seen state, then creates objects from the controller level down to the logical drives,
// adopting them in stages because later steps depend on earlier ones.
void VRQCorvelProvider::_cmpiManagedInstanceFactory()
{
    _log.info("_cmpiManagedInstanceFactory");
    // Controllers are numbered from 1 in the order the source returns them, and this number goes
    // to the handlers and links made below.
    int number = 1;
    CmpiObjectPath host = VRQUtil::getComputerSystemPath();
    std::vector<VRQ_CVArraySystem *> arraySystems;
    std::vector<DriveCagePath> driveCagePaths;
    CorvelController *c = _internalCVControllerMRA->getFirstData();
    // Without a first controller the loop does not run, arraySystems stays empty and the method
    // returns with no objects made. Construction still succeeds.
    if (!c)
        _log.error("failed to _internalCVControllerMRA::getFirstData()");
    Staging staging;
    for (; c; c = _internalCVControllerMRA->getNextData(c), number++) {
        std::vector<CorvelPhysicalDisk> P = c->getAllPhysicalDisks();
        std::vector<CorvelLogicalDisk> L = c->getAllLogicalDisks();
        _log.info("all logicals right after getFirst: %d", static_cast<int>(L.size()));
        _log.info("all physicals right after getFirst: %d", static_cast<int>(P.size()));
        for (size_t k = 0; k < P.size(); k++) {
            // Set before P is given to the controller, so that the stored records carry their
            // paths as the last-seen ones.
            P[k].setLastAllPhysicalPaths(P[k].getPaths());
            _log.info("previous paths for physical right after getFirst %d: %d", static_cast<int>(k),
                      static_cast<int>(P[k].getPaths().size()));
        }
        c->setLastAllPhysicalDisks(P);
        for (size_t k = 0; k < L.size(); k++) {
            _log.info("previous physicals for logical right after getFirst %d: %d", static_cast<int>(k),
                      static_cast<int>(L[k].getLastAllPhysicalDisks().size()));
            // The members are worked out from the same drive snapshot P that was stored above, so
            // both lists agree. A pass later reads them back through getLastLogicalDisks to
            // compare old and new roles.
            L[k].setLastAllPhysicalDisks(L[k].logicalToAllPhysicals(P));
        }
        c->setLastLogicalDisks(L);
        std::vector<CorvelEnclosure> E = c->getAllEnclosures();
        for (size_t k = 0; k < E.size(); k++) {
            E[k].setLastAllPhysicalPaths(E[k].getPaths());
            _log.info("previous paths for enclosure right after getFirst %d: %d", static_cast<int>(k),
                      static_cast<int>(E[k].getPaths().size()));
        }
        c->setLastAllEnclosures(E);
        // Marks the drive snapshot as used. A pass compares this count before and after
        // manageDynamic to tell whether fresh drive data was taken in.
        c->setConsumedDiskVectorCount(c->getDiskVectorCount());
        // Must come before the driver step below, which reads lastCVData().
        c->setLastCVData(c->getCVData());
        c->setConsumedControllerDataCount(c->getControllerDataCount());

        VRQ_CVArraySystem *as = stage<VRQ_CVArraySystem>(staging, _log, number, c);
        arraySystems.push_back(as);
        stage<VRQ_CVComputerSystemArraySystem>(staging, _log, host, as);
        // The returned level carries the package, port controller and SCSI protocol controller
        // that the card, initiator, enclosure and logical drive steps link to.
        ControllerLevel level = _createControllerSystemInstances(number, c, host, as, staging);
        _createDriverInstances(number, c->lastCVData(), as, staging);
        VRQ_CVArrayController *ac = stage<VRQ_CVArrayController>(staging, _log, number, c);
        stage<VRQ_CVArraySystemArrayController>(staging, _log, as, ac);
        _createControllerCardInstances(number, c, as, ac, level, staging);
        // Fresh for each controller: the pool, drive and logical drive steps receive it in turn,
        // so one controller's storage objects do not mix with another's.
        StorageLists storage;
        _createControllerPoolInstances(number, c, P, as, storage, staging);
        _createInitiatorInstances(number, c, as, level.portController, staging);
        // Puts the initiator endpoints into the collection, where the drive step looks them up by
        // controller number.
        _adopt(staging);
        _log.info("before _createAllEnclosureInstances");
        // Runs before the drive step, which reads driveCagePaths to connect drive packages with
        // their cages; the list starts out empty.
        _createAllEnclosureInstances(number, c, as, level.physicalPackage, E, driveCagePaths, staging);
        _adopt(staging);
        _log.info("before _createAllPhysicalDiskInstances");
        _createAllPhysicalDiskInstances(number, c, P, as, driveCagePaths, storage, staging);
        _log.info("after _createAllPhysicalDiskInstances");
        _log.info("managedInstances size %d:", static_cast<int>(staging.size()));
        _adopt(staging);
        _log.info("before _createAllLogicalDiskInstances");
        _createAllLogicalDiskInstances(number, c, L, as, level.scsiProtocolController, storage, staging);
        _log.info("after _createAllLogicalDiskInstances");
        _adopt(staging);
        _createCacheVolumePairs(number, c, L, staging);
        _adopt(staging);
        _createViewClassInstances(number, c);
    }
    if (arraySystems.empty())
        return;
    // One collection serves all controllers, so it is made after the loop and linked to each array
    // system. Those were adopted long ago, but their pointers still hold.
    VRQ_CVStorageSpecificCollection *collection = stage<VRQ_CVStorageSpecificCollection>(staging, _log);
    stage<VRQ_CVStorageGroupHostedCollection>(staging, _log, host, collection);
    for (VRQ_CVArraySystem *as : arraySystems)
        stage<VRQ_CVStorageSpecificCollectionArraySystem>(staging, _log, collection, as);
    _adopt(staging);
}

// Entry point for all method calls. The worker method is recognised by name alone, whatever the
// path's class. No lock is taken here because both branches take it themselves. An exception from
// either leaves the result undelivered.
void VRQCorvelProvider::invokeMethod(const CmpiContext &context, const CmpiObjectPath &path, const CmpiName &methodName,
                                     const CmpiArgs &in, CmpiMethodResult &result)
{
    CMPIUint32 status;
    if (methodName == WorkerMethodName)
        status = static_cast<CMPIUint32>(_backgroundWorker(context));
    else
        status = _invokeClassMethod(path, methodName, in);
    result.deliver(CmpiData(status));
}

// Gives the handler's return code, or 17 when the class is not routed or no object has this path.
// An object found under the path but of another handler class raises CMPI_RC_ERR_NOT_FOUND.
CMPIUint32 VRQCorvelProvider::_invokeClassMethod(const CmpiObjectPath &path, const CmpiName &methodName,
                                                 const CmpiArgs &in)
{
    CmpiName cls = path.getClassName();
    for (const auto &m : methodClasses()) {
        if (!(cls == m.className))
            continue;
        // Held for the look-up and the handler's call, so that a method
        // never runs beside a PerformWork pass.
        AutoMutex lock(_clientRequestMutex);
        // The pointer is good only while the lock is held, since a pass may delete the object.
        CmpiManagedInstance *object = _managedCollection.getManagedInstance(path);
        if (!object)
            return 17;
        bool ofClass = false;
        int rc = m.call(object, methodName, in, ofClass);
        if (!ofClass)
            throw CmpiStatus(CMPI_RC_ERR_NOT_FOUND);
        // A negative code wraps around: -1 is delivered as 4294967295.
        return static_cast<CMPIUint32>(rc);
    }
    return 17;
}

// The indication carries its type and nothing else; the remaining fields are zero or empty.
void VRQCorvelProvider::_sendHeartbeat(const CmpiContext &context)
{
    VRQ_CorvelIndication heartbeat(_log, providerNameSpace);
    heartbeat.sendIndication(VRQ_CorvelIndication::CorvelHeartBeat, 0, 0, "", "", "", "", "", "", 0, "", "", context);
}

// Sorts the collection once and reuses the result until _passIndexValid is cleared. Whoever adds
// or deletes objects must clear that flag, or the lists keep stale pointers. The reference
// returned is to the member itself, so its contents change at the next rebuild.
const VRQCorvelProvider::PassObjects &VRQCorvelProvider::_passObjects()
{
    if (_passIndexValid)
        return _passIndex;
    _passIndex = PassObjects();
    for (size_t i = 0; i < _managedCollection.size(); i++) {
        CmpiManagedInstance *o = _managedCollection.getManagedInstance(i);
        // The casts form an else-if chain, so an object lands in one list at most. Objects of
        // other classes, such as drives and links, are passed over.
        if (auto *ac = dynamic_cast<VRQ_CVArrayController *>(o))
            _passIndex.controllers.push_back(ac);
        else if (auto *as = dynamic_cast<VRQ_CVArraySystem *>(o))
            _passIndex.arraySystems.push_back(as);
        else if (auto *c = dynamic_cast<VRQ_CVStorageSpecificCollection *>(o))
            _passIndex.collections.push_back(c);
        else if (auto *set = dynamic_cast<VRQ_CVStorageRedundancySet *>(o))
            _passIndex.redundancySets.push_back(set);
    }
    // Set only after the full walk, so an exception on the way leaves the index marked for
    // rebuilding.
    _passIndexValid = true;
    return _passIndex;
}

// One maintenance pass: heartbeat, changes of each controller, deletions, additions, then status
// updates. It returns 0 or lets an exception out.
int VRQCorvelProvider::_backgroundWorker(const CmpiContext &context)
{
    _log.info("::_backgroundWorker");
    if (_readyToSendIndications && _heartBeatIndicationEnabled) {
        _log.info("Send heartbeat indication");
        _sendHeartbeat(context);
    }
    // Read once, so that the manageDynamic calls of this pass all get the same answer.
    bool ready = _readyToSendIndications;
    // Declared outside the locked block, because the instances are gathered under the lock and
    // posted after it is released.
    std::vector<CmpiInstance> toPost;
    {
        AutoMutex lock(_clientRequestMutex);
        try {
            // Filled for all controllers before anything is applied, so the scans and class walks
            // below run over a collection that these deletions have not yet touched.
            std::vector<CmpiObjectPath> pathsToRemove, assocPathsToRemove;
            Staging instancesToAdd;
            RelinkQueues relink;
            // A copy: the steps below may change the collection.
            const std::vector<VRQ_CVArrayController *> controllers = _passObjects().controllers;
            for (VRQ_CVArrayController *ac : controllers) {
                _log.info("handling controller");
                int id = ac->getControllerID();
                ControllerChanges ch;
                // The logical drives with their members as last seen, before
                // the change monitor replaces them.
                std::vector<CorvelLogicalDisk> logicalDisksBefore;
                ac->getController()->getLastLogicalDisks(logicalDisksBefore);
                // Remembered because manageDynamic may raise it. With 4 here and 5 afterwards,
                // logical drive roles are looked at again; with 4 both times that step is skipped.
                const unsigned disksSeen = ac->getController()->getConsumedDiskVectorCount();
                ac->manageDynamic(ready, context, ch);
                _log.info("returned from manage dynamic");
                const std::pair<const char *, size_t> sizes[] = {
                    {"current enclosures", ch.currentEnclosures.size()},
                    {"new enclosures", ch.newEnclosures.size()},
                    {"removed enclosures", ch.removedEnclosures.size()},
                    {"path change enclosures", ch.pathChangeEnclosures.size()},
                    {"current logical disks", ch.currentLogicalDisks.size()},
                    {"new logical disks", ch.newLogicalDisks.size()},
                    {"removed logical disks", ch.removedLogicalDisks.size()},
                    {"current physical disks", ch.currentPhysicalDisks.size()},
                    {"new physical disks", ch.newPhysicalDisks.size()},
                    {"removed physical disks", ch.removedPhysicalDisks.size()},
                    {"config changed physical disks", ch.configChangePhysicalDisks.size()},
                    {"spare state change physical disks", ch.spareChangePhysicalDisks.size()},
                    {"path change physical disks", ch.pathChangePhysicalDisks.size()},
                };
                for (const auto &n : sizes)
                    _log.info("number of %s %d:", n.first, static_cast<int>(n.second));
                // Outside the test below, because a drive can gain or lose a path without any
                // record being added or removed.
                _reconcileDrivePaths(ac, ch, pathsToRemove, instancesToAdd);
                if (ch.anyAddedOrRemoved()) {
                    const RemovalScan scan(id, ch);
                    for (const auto &rule : removalRules())
                        for (CmpiManagedInstance *o : _managedCollection.objectsOfClass(rule.className))
                            if (rule.matches(o, scan)) {
                                _log.info("%s", rule.logLine);
                                // Only the path is queued. The object must still exist further
                                // down, where the ends of associations are compared with it.
                                pathsToRemove.push_back(o->getPath());
                            }
                    VRQ_CVArraySystem *as = controllerObject<VRQ_CVArraySystem>(_managedCollection, id);
                    StorageLists storage;
                    _collectStorageLists(id, storage);
                    // Without an array system nothing can be linked, so no objects are created,
                    // but the removals already queued still take place.
                    if (as) {
                        std::vector<DriveCagePath> driveCagePaths = _currentDriveCages(id, ch);
                        _log.info("calling createEnclosure");
                        // Before the drives, because the same driveCagePaths list is handed to the
                        // drive step next.
                        _createNewEnclosureInstances(id, ac->getController(), as, ch, driveCagePaths,
                                                     instancesToAdd);
                        _log.info("return from create enclosures");
                        _log.info("calling createPhysical");
                        _createAllPhysicalDiskInstances(id, ac->getController(), ch.newPhysicalDisks, as,
                                                        driveCagePaths, storage, instancesToAdd);
                        _log.info("return from create physical");
                        _log.info("calling createLogical");
                        _createAllLogicalDiskInstances(
                            id, ac->getController(), ch.newLogicalDisks, as,
                            controllerObject<VRQ_CVSCSIProtocolController>(_managedCollection, id), storage,
                            instancesToAdd);
                        _log.info("return from create logical");
                    }
                }
                // Roles change only with a fresh drive snapshot.
                if (ac->getController()->getConsumedDiskVectorCount() != disksSeen)
                    _relinkLogicalDrives(id, ac->getController(), ch, logicalDisksBefore, pathsToRemove,
                                         instancesToAdd, relink);
            }
            // Every association that names a removed object goes first, and
            // the links of old roles: each association's ends are looked up
            // once, by object (an end of the collection) or by path text.
            if (!pathsToRemove.empty() || !relink.empty()) {
                // Two sets for two kinds of end: objects for ends that the collection holds, path
                // texts for ends known only by path. A queued path with no object in the
                // collection is added as text alone.
                std::unordered_set<const CmpiManagedInstance *> removedObjects;
                std::unordered_set<std::string> removedTexts;
                for (const auto &p : pathsToRemove) {
                    removedTexts.insert(p.str());
                    if (CmpiManagedInstance *o = _managedCollection.getManagedInstance(p))
                        removedObjects.insert(o);
                }
                // Kept outside the loop and cleared for each object, so its memory is reused over
                // the whole collection.
                std::vector<const CmpiManagedInstance *> ends;
                for (size_t i = 0; i < _managedCollection.size(); i++) {
                    CmpiManagedInstance *o = _managedCollection.getManagedInstance(i);
                    bool goes = false;
                    ends.clear();
                    auto readEnds = [&](const auto *association) {
                        for (size_t k = 0; k < association->endCount(); k++) {
                            const AssociationEnd &end = association->end(k);
                            const CmpiManagedInstance *h = end.handler();
                            // An end may carry a handler pointer that is not in the collection;
                            // holds() decides whether it can serve as identity or the path text
                            // must be used.
                            if (h && _managedCollection.holds(h)) {
                                goes = goes || removedObjects.count(h) != 0;
                                ends.push_back(h);
                            } else {
                                goes = goes || removedTexts.count(end.path().str()) != 0;
                                // The null keeps the positions aligned: ends[k] always stands for
                                // end k of the association when relink.removes reads the list.
                                ends.push_back(nullptr);
                            }
                        }
                    };
                    if (auto *two = dynamic_cast<TwoEndedAssociation *>(o))
                        readEnds(two);
                    else if (auto *three = dynamic_cast<ThreeEndedAssociation *>(o))
                        readEnds(three);
                    else
                        continue;
                    // Role links are tested only when no removed end has settled the matter
                    // already.
                    goes = goes || (!relink.empty() && relink.removes(o, ends));
                    // Once, also when both of its ends go.
                    if (goes)
                        assocPathsToRemove.push_back(o->getPath());
                }
            }
            // Cleared before the deletions, so the index cannot be taken as valid with pointers to
            // deleted objects, even if a deletion throws.
            if (!assocPathsToRemove.empty() || !pathsToRemove.empty())
                _passIndexValid = false;
            _log.info("removing association instances %d:", static_cast<int>(assocPathsToRemove.size()));
            for (size_t k = 0; k < assocPathsToRemove.size(); k++) {
                _log.info("removing instance %d:", static_cast<int>(k));
                _log.info("removed instance %d:", static_cast<int>(k));
            }
            // Associations go while the objects at their ends still exist.
            _managedCollection.deleteInstances(assocPathsToRemove);
            _log.info("removing instances %d:", static_cast<int>(pathsToRemove.size()));
            for (size_t k = 0; k < pathsToRemove.size(); k++) {
                _log.info("removing instance %d:", static_cast<int>(k));
                _log.info("removed instance %d:", static_cast<int>(k));
            }
            _managedCollection.deleteInstances(pathsToRemove);
            _log.info("adding instances %d:", static_cast<int>(instancesToAdd.size()));
            // After the deletions, because _adopt skips a link whose path is already present: a
            // replacement link with the path of an old one would otherwise be dropped and the old
            // one then deleted.
            _adopt(instancesToAdd);

            _log.info("starting array system manage dynamic");
            // Fetched again here, so that it reflects the deletions and additions above. The
            // collection's update follows that of the array systems, which it is given.
            const PassObjects &objects = _passObjects();
            for (VRQ_CVArraySystem *as : objects.arraySystems)
                as->manageDynamic(ready, context);
            for (auto *collection : objects.collections) {
                collection->manageDynamic(ready, context, objects.arraySystems);
                // The instance is taken under the lock, after the update, so what is posted later
                // shows the state of this pass.
                toPost.push_back(collection->getInstance());
            }
            for (auto *set : objects.redundancySets)
                set->manageDynamic(ready, context);
            _updateViewClassInstances();
        } catch (...) {
            // Logged and passed on. Unwinding releases the mutex, and the status posts below are
            // not reached.
            _log.info("caught exception in manageDynamic");
            throw;
        }
    }
    // Posted after the mutex is released: the base-server provider may call
    // back into this one.
    for (const auto &instance : toPost)
        VRQUtil::postStatus(_log, context, instance);
    return 0;
}

} // namespace VRQ
