/*
 * Loads the processors from the data source at construction, builds their handlers, associations,
 * group collection and status view, and then serves requests from them. getInstance,
 * modifyInstance and the periodic worker pass work on the same handlers under _clientRequestMutex.
 * The Included flags live in two places, the data store and the platform bits in _filterEV; at
 * start a stored entry wins over its bit. A changed flag makes modifyInstance recompute the group
 * status, and a worker pass announces the policy change.
 */
#include "VRQMPLiteProvider.h"

#include "MPAssociations.h"
#include "MPHandlers.h"
#include "VRQEVFilters.h"
#include "VRQ_MPIndication.h"

using namespace CmpiCpp;

namespace VRQ {

const std::string VRQMPLiteProvider::providerName = "VRQMPLite";
const std::string VRQMPLiteProvider::providerNameSpace = "root/orvq";

VRQMPLiteProvider::VRQMPLiteProvider(const CmpiBroker &broker, Logger &log) : CollectionProvider(broker, log)
{
    _log.info("cxtor()");
    _filterEV.clear();
    // Comes before the factory, which reads the platform bits. A failure is logged and
    // construction goes on.
    int rc = VRQEVFilters::init();
    if (rc != 0)
        _log.info("Init EV for filter failed with %d", rc);
    _cmpiManagedInstanceFactory();
}

VRQMPLiteProvider::~VRQMPLiteProvider()
{
    _log.info("dxtor()");
    delete _filter;
    // The handlers hold this raw pointer without owning it, so none of them may be called once it
    // is deleted.
    delete _mpMRA;
    _filterEV.clear();
    VRQEVFilters::close();
}

// Works in two passes over the processors. A membership needs the group collection, and that is
// created with the worst status found among the processors, so memberships wait for the second
// pass.
void VRQMPLiteProvider::_cmpiManagedInstanceFactory()
{
    _log.info("_cmpiManagedInstanceFactory");
    MPMRADataObject record(_log);
    _mpMRA = mpMRAFactory(_log);
    if (!_mpMRA) {
        _log.error("failed to create MPMRA from factory!");
        return;
    }
    try {
        operationalStatus worst = statusUnknown;
        std::string worstText = "Unknown";
        std::vector<VRQ_ManagementProcessor *> mps;
        // Counts from 1 in the order the data source lists the processors. The number becomes the
        // id, which fixes both the platform bit (id "1" is bit 0) and the store key, so a
        // different order would attach the flags to other processors.
        unsigned counter = 1;
        MRAStatusEnum status = _mpMRA->getFirstData(&record);
        for (; status == MRA_STATUS_SUCCESS; status = _mpMRA->getNextData(&record), counter++) {
            std::string id = std::to_string(counter);
            auto *mp = new VRQ_ManagementProcessor(_log, providerNameSpace, record, id, _mpMRA);
            _managedCollection.createInstance(mp);
            mps.push_back(mp);
            auto *controller = new VRQ_ManagementController(_log, providerNameSpace, record, id, _mpMRA);
            _managedCollection.createInstance(controller);
            _managedCollection.createInstance(
                new VRQ_MPControllerMP(_log, providerNameSpace, mp->getPath(), controller->getPath()));
            operationalStatus mpStatus;
            std::string mpText;
            mp->getOpStatus(mpStatus, mpText);
            // Relies on the numeric order of operationalStatus: a greater value counts as worse,
            // starting from statusUnknown.
            if (mpStatus > worst) {
                worst = mpStatus;
                worstText = mpText;
            }
            auto *firmware = new VRQ_MPFirmware(_log, providerNameSpace, record, id, _mpMRA);
            _managedCollection.createInstance(firmware);
            _managedCollection.createInstance(
                new VRQ_MPElementFirmwareIdentity(_log, providerNameSpace, firmware->getPath(), mp->getPath()));
            _managedCollection.createInstance(
                new VRQ_MPInstalledFirmwareIdentity(_log, providerNameSpace, firmware->getPath(), mp->getPath()));
        }
        // MRA_STATUS_NO_NEXT is the normal end. Another status is logged, and setup goes on with
        // the processors read so far, possibly none.
        if (status != MRA_STATUS_NO_NEXT)
            _log.error("MP MRA get data object failed!");

        auto *collection = new VRQ_MPCollection(_log, providerNameSpace, worst, worstText);
        _managedCollection.createInstance(collection);
        _managedCollection.createInstance(new VRQ_MPHostedCollection(
            _log, providerNameSpace, VRQUtil::getComputerSystemPath(), collection->getPath()));

        _log.info("calling makeDataStore for MPLiteProvider...");
        _filter = makeDataStore(providerName);
        _log.info("Getting EV");
        int rc = VRQEVFilters::getMPEVFilter(&_filterEV);
        if (rc != 0) {
            _log.info("Getting EV for filter failed with %d", rc);
        } else {
            _log.info("Getting EV for filter worked size = %d", static_cast<int>(_filterEV.size()));
            for (size_t i = 0; i < _filterEV.size(); i++)
                _log.info("EV filter value [%d] = %d", static_cast<int>(i), static_cast<int>(_filterEV[i]));
        }

        for (VRQ_ManagementProcessor *mp : mps) {
            _managedCollection.createInstance(
                new VRQ_MPComponentCS(_log, providerNameSpace, VRQUtil::getComputerSystemPath(), mp->getPath()));
            _managedCollection.createInstance(new VRQ_MPMemberOfCollection(_log, providerNameSpace, collection, mp));
            if (_filter)
                _reconcileMembership(mp);
        }

        auto *view = new VRQ_MPConsolidatedStatusView(_log, providerNameSpace, _managedCollection);
        _managedCollection.createInstance(view);
        _managedCollection.createInstance(new VRQ_MPScopedConsolidatedStatusView(
            _log, providerNameSpace, VRQUtil::getComputerSystemPath(), view->getPath()));

        // The flags are loaded before the loop below because the group status counts included
        // processors alone. Without a store they keep their default, true.
        if (_filter)
            collection->updateStatusFilter(_managedCollection, *_filter);
        for (size_t i = 0; i < _managedCollection.size(); i++)
            collection->manageDynamic(_managedCollection.getManagedInstance(i), false);
    } catch (...) {
        _log.error("_cmpiManagedInstanceFactory failure!");
        // Runs inside the constructor, so rethrowing means the destructor will not run and _mpMRA
        // has to be released here.
        delete _mpMRA;
        _mpMRA = nullptr;
        throw;
    }
}

// Brings store and platform bit into line for one processor. An existing store entry wins and the
// bit is corrected to match it. Without an entry the bit seeds the store, or true does when the
// processor has no bit.
void VRQMPLiteProvider::_reconcileMembership(VRQ_ManagementProcessor *mp)
{
    std::string key = mp->getPath().str();
    int index = mp->getIndex();
    // Bits exist for the first eight processors: id "8" has index 7, while id "9" has index 8 and
    // uses the store alone. A vector of any other size is ignored.
    bool withBit = _filterEV.size() == 8 && index >= 0 && index <= 7;
    if (_filter->exists(key)) {
        if (!withBit)
            return;
        bool bit = _filterEV[static_cast<size_t>(index)];
        bool stored = _filter->fetchBool(key);
        if (bit == stored)
            return;
        _log.info("EV index %d value %d is different than file key %s value %d", index, bit, key.c_str(), stored);
        _filterEV[static_cast<size_t>(index)] = stored;
        _log.info("Setting initial EV for filter");
        // Writes the whole set, not one bit. On failure _filterEV still keeps the corrected value
        // in memory.
        int rc = VRQEVFilters::setMPEVFilter(_filterEV);
        if (rc != 0)
            _log.info("Initial set EV for filter failed with %d", rc);
        return;
    }
    _log.info("store key for %s...", key.c_str());
    if (withBit) {
        _filter->storeBool(key, _filterEV[static_cast<size_t>(index)]);
        _log.info("store value for index %d from EVs", index);
    } else {
        _filter->storeBool(key, true);
        _log.info("index too large, assume included");
    }
}

CmpiManagedInstance *VRQMPLiteProvider::_findLocal(const CmpiObjectPath &path)
{
    CmpiObjectPath local = path;
    // Lets a path match whatever host the client put in it, by changing a local copy. A handler
    // that is not visible is treated as absent.
    local.setHost(VRQUtil::getHostName());
    CmpiManagedInstance *h = _managedCollection.getManagedInstance(local);
    return h && h->visible() ? h : nullptr;
}

void VRQMPLiteProvider::getInstance(const CmpiContext &context, const CmpiObjectPath &path, const char **properties,
                                    CmpiInstanceResult &result)
{
    AutoMutex lock(_clientRequestMutex);
    if (path.getClassName() == VRQ_MPCollection::_name) {
        // Recomputes the group status before it is delivered; otherwise the client would see the
        // one from the last worker pass or change.
        if (CmpiManagedInstance *h = _findLocal(path)) {
            VRQ_MPCollection *collection = dynamic_cast<VRQ_MPCollection *>(h);
            if (!collection)
                throw CmpiStatus(CMPI_RC_ERR_NOT_FOUND);
            collection->recompute(_managedCollection, false);
        }
    }
    if (!_managedCollection.getInstance(result, context, path, properties))
        throw CmpiStatus(CMPI_RC_ERR_NOT_FOUND);
}

void VRQMPLiteProvider::modifyInstance(const CmpiContext &, const CmpiObjectPath &path, const CmpiInstance &instance,
                                       const char **properties)
{
    _log.info("modifyInstance()");
    AutoMutex lock(_clientRequestMutex);
    // Only the membership association is writable; a change of any other
    // class, or of a membership that does not exist, is refused.
    if (instance.getClassName() != VRQ_MPMemberOfCollection::_name) {
        _log.error("::modifyInstance() of %s refused", instance.getClassName().c_str());
        throw CmpiStatus(CMPI_RC_ERR_NOT_SUPPORTED, instance.getClassName().str());
    }
    try {
        // Null covers both a path with no visible handler and one that leads to a handler of
        // another class; the check above looked at the instance's class, not the path's.
        VRQ_MPMemberOfCollection *member = dynamic_cast<VRQ_MPMemberOfCollection *>(_findLocal(path));
        if (!member) {
            _log.warn("instance not found");
            throw CmpiStatus(CMPI_RC_ERR_NOT_FOUND, "instance not found");
        }
        _log.info("Found VRQ_MPMemberOfCollection instance path in collection");
        bool modified = false;
        CmpiObjectPath collectionPath = member->modifyInstance(instance, properties, _filter, _filterEV, modified);
        // An unchanged flag skips the recompute. Passing true marks it as caused by a policy
        // change; getInstance and the worker pass use false.
        if (modified) {
            VRQ_MPCollection *collection = dynamic_cast<VRQ_MPCollection *>(_findLocal(collectionPath));
            if (!collection)
                throw CmpiStatus(CMPI_RC_ERR_NOT_FOUND);
            collection->recompute(_managedCollection, true);
        }
    } catch (const CmpiStatus &s) {
        _log.error("::modifyInstance() exception: %s", s.str().c_str());
        throw;
    }
}

unloadBehaviour VRQMPLiteProvider::unloadOK(const CmpiContext &)
{
    return okToUnload;
}

void VRQMPLiteProvider::invokeMethod(const CmpiContext &context, const CmpiObjectPath &, const CmpiName &methodName,
                                     const CmpiArgs &, CmpiMethodResult &result)
{
    if (methodName != WorkerMethodName)
        throw CmpiStatus(CMPI_RC_ERR_METHOD_NOT_FOUND, methodName.str());
    int rc;
    {
        // _backgroundWorker takes no lock itself and relies on this one, which ends with the
        // block, before the result is delivered.
        AutoMutex lock(_clientRequestMutex);
        rc = _backgroundWorker(context);
    }
    result.deliver(CMPIUint32(rc));
}

int VRQMPLiteProvider::_backgroundWorker(const CmpiContext &context)
{
    _log.info("::_backgroundWorker");
    bool indications = _readyToSendIndications;
    for (size_t i = 0; i < _managedCollection.size(); i++) {
        CmpiManagedInstance *h = _managedCollection.getManagedInstance(i);
        if (VRQ_MPCollection *collection = dynamic_cast<VRQ_MPCollection *>(h)) {
            collection->recompute(_managedCollection, false);
            VRQUtil::postStatus(_log, context, collection->getInstance());
            // While indications are off the flag is left set, so the change stays pending for a
            // later pass. Several changes between two passes give one event.
            if (indications && collection->getPolicyChanged()) {
                collection->clearPolicyChanged();
                _log.info("Create state propagation filtering policy changed indication");
                VRQ_MPIndication alerts(_log, providerNameSpace);
                alerts.sendIndication(VRQ_MPIndication::CollectionPolicyChanged, collection->getPath().str(), "",
                                      context, 0);
                _log.info(" Done state propagation filtering policy changed indication");
            }
        } else if (VRQ_ManagementProcessor *mp = dynamic_cast<VRQ_ManagementProcessor *>(h)) {
            mp->manageDynamic(indications, context);
        } else if (VRQ_MPConsolidatedStatusView *view = dynamic_cast<VRQ_MPConsolidatedStatusView *>(h)) {
            view->manageDynamic(indications, context);
        }
    }
    // Depends on its own switch, not on _readyToSendIndications, and sends at most one heartbeat
    // per pass, after the handlers are done.
    if (_heartBeatIndicationEnabled) {
        _log.info("Creating MPIndication object for MPHeartBeat");
        VRQ_MPIndication alerts(_log, providerNameSpace);
        _log.info("Done creating MPIndication object for MPHeartBeat");
        alerts.sendIndication(VRQ_MPIndication::MPHeartBeat, "", "", context, 0);
    }
    return 0;
}

} // namespace VRQ
