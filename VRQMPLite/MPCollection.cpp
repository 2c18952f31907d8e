// The processor collection, its membership association and the
// consolidated status view.
#include "MPHandlers.h"
#include "VRQEVFilters.h"
#include "VRQ_MPIndication.h"

using namespace CmpiCpp;

namespace VRQ {

// The name is also part of the InstanceID, "ORVQ:VRQ_MPCollection:1", so changing it changes the
// object's key as well.
const std::string VRQ_MPCollection::_name = "VRQ_MPCollection";
const std::string VRQ_MPMemberOfCollection::_name = "VRQ_MPMemberOfCollection";
const std::string VRQ_MPConsolidatedStatusView::_name = "VRQ_MPConsolidatedStatusView";

namespace {
const char CollectionText[] = "Management Processor Collection";
}

// The key is a constant, so every object of this class in a namespace has the same path.
CmpiObjectPath VRQ_MPCollection::getPath()
{
    _log.info("getPath()");
    CmpiObjectPath p = makePath();
    p.addKey("InstanceID", "ORVQ:" + _name + ":1");
    return p;
}

CmpiInstance VRQ_MPCollection::getInstance()
{
    _log.info("getInstance()");
    CmpiInstance inst = makeInstance();
    inst.addProperty("Description", std::string("Orvex ") + CollectionText);
    inst.addProperty("ElementName", CollectionText);
    inst.addProperty("InstanceID", "ORVQ:" + _name + ":1");
    inst.addProperty("Caption", CollectionText);
    // Status and text are those left by the last recompute; nothing is evaluated here. The
    // property is an array that holds this single value.
    inst.addProperty("GroupOperationalStatus", uint16Array({CMPIUint16(_status)}));
    inst.addProperty("GroupStatusDescriptions",
                     stringArray({"Aggregate Management Processor Collection Status: " + _statDesc}));
    return inst;
}

void VRQ_MPCollection::getOpStatus(operationalStatus &status, std::string &text) const
{
    status = _status;
    text = _statDesc;
}

// Sets the starting point for a scan. manageDynamic only ever raises the status, so without this
// reset a collection that had once been degraded could not return to OK. With no included
// processor, OK is also the final result.
void VRQ_MPCollection::initMPCollectionStatus()
{
    _status = statusOK;
    _statDesc = "OK";
}

// Folds one handler into the collection status, which ends as the highest value among the included
// processors.
void VRQ_MPCollection::manageDynamic(CmpiManagedInstance *handler, bool policyChanged)
{
    _log.info("manageDynamic()...");
    // Noted before the type test, so a policy change is recorded even when the handler is not a
    // processor. This method sets the flag but does not clear it.
    if (policyChanged)
        _policyChanged = true;
    VRQ_ManagementProcessor *mp = dynamic_cast<VRQ_ManagementProcessor *>(handler);
    if (!mp)
        return;
    _log.info(" >>> initial collection status is %d,  this mp->_included is %d", _status, mp->_included);
    if (mp->_included) {
        operationalStatus status;
        std::string text;
        mp->getOpStatus(status, text);
        _log.info("mp->getOpStatus returns tmpStat %d", status);
        // Relies on a larger value meaning a worse status. On a tie the text of the processor
        // found first stays, and a status below statusOK does not show in the result.
        if (status > _status) {
            _status = status;
            _statDesc = text;
        }
    }
    _log.info(" >>> final collection status is %d", _status);
}

// Reset, then one pass over the whole collection. The membership flags must be up to date
// beforehand, since excluded processors are skipped.
void VRQ_MPCollection::recompute(CmpiManagedInstanceCollection &collection, bool policyChanged)
{
    initMPCollectionStatus();
    for (size_t i = 0; i < collection.size(); i++)
        manageDynamic(collection.getManagedInstance(i), policyChanged);
}

// Loads saved memberships into the visible processors; it does not recompute the collection
// status. A processor with no stored entry keeps the flag it has.
void VRQ_MPCollection::updateStatusFilter(CmpiManagedInstanceCollection &collection, DataStore &store)
{
    _log.info("updateStatusFilter Start");
    _log.info("firstState is True");
    for (size_t i = 0; i < collection.size(); i++) {
        VRQ_ManagementProcessor *mp = dynamic_cast<VRQ_ManagementProcessor *>(collection.getManagedInstance(i));
        if (!mp)
            continue;
        _log.info("updateStatusFilter: ManagementProcessor found in collection...");
        if (!mp->visible()) {
            _log.info("updateStatusFilter: ManagementProcessor IS NOT visible...");
            continue;
        }
        _log.info("updateStatusFilter: ManagementProcessor IS visible...");
        // The object path is the store key here and in modifyInstance; the two must stay the same
        // or saved changes would not be found again.
        std::string key = mp->getPath().str();
        if (store.exists(key))
            mp->_included = store.fetchBool(key);
    }
}

void VRQ_MPMemberOfCollection::addExtraProperties(CmpiInstance &instance)
{
    // Read from the processor at the time of the call, so the association holds no copy that could
    // go stale.
    instance.addProperty("Included", _mp->_included);
}

// Changes whether the processor counts towards the collection status. It validates the request,
// then writes the store, the bits and the flag in memory, in that order. Failures leave as a
// thrown CmpiStatus; the associated path is returned even when nothing changed, and only the
// modified argument tells the two cases apart.
CmpiObjectPath VRQ_MPMemberOfCollection::modifyInstance(const CmpiInstance &instance, const char **properties,
                                                        DataStore *store, std::vector<bool> &bits, bool &modified)
{
    _log.info("::modifyInstance() start");
    modified = false;
    // An empty list asks for no change, whereas a null list sets no restriction and goes on to the
    // value check.
    if (properties && !properties[0]) {
        _log.info("empty property list: nothing modified");
        return getAssociatedPath(_mp->getPath());
    }
    if (properties && std::string(properties[0]) != "Included") {
        _log.error("only \"Included\" may be modified");
        throw CmpiStatus(CMPI_RC_ERR_INVALID_PARAMETER, "only Included may be modified");
    }
    CmpiData value;
    // A property that cannot be fetched is turned into a null value, so it ends in the same
    // invalid-parameter error as a value of the wrong type.
    try {
        value = instance.getProperty("Included");
    } catch (const CmpiStatus &) {
        value = CmpiData();
    }
    if (value.isNull() || value.getType() != CMPI_boolean) {
        _log.error("Included is not a boolean");
        throw CmpiStatus(CMPI_RC_ERR_INVALID_PARAMETER, "Included must be a boolean");
    }
    bool included = value.getBoolean();
    if (included != _mp->_included) {
        std::string key = _mp->getPath().str();
        int index = _mp->getIndex();
        // The bits are written only when there are exactly eight and the processor index is 0 to
        // 7. Index 8, for example, skips this write, yet the membership still changes in memory.
        bool withBits = bits.size() == 8 && index >= 0 && index <= 7;
        // Only an entry that already exists is updated; none is created here.
        bool withStore = store && store->exists(key);
        // The store first, then the bits: a failure at either leaves the old
        // membership in force everywhere.
        if (withStore && !store->storeBool(key, included)) {
            _log.error("cannot store membership %d for %s", included, key.c_str());
            throw CmpiStatus(CMPI_RC_ERR_FAILED, "membership not stored");
        }
        if (withBits) {
            _log.info("Saving modified value to %d in EV for index %d", included, index);
            // Works on a copy so that the caller's bits keep their old value if the write fails.
            std::vector<bool> newBits = bits;
            newBits[static_cast<size_t>(index)] = included;
            int rc = VRQEVFilters::setMPEVFilter(newBits);
            if (rc != 0) {
                _log.info("setMPEVfilter failed with %d", rc);
                // Undoes the store write made above. The negated value is the old membership,
                // because this branch is entered only when the new one differs from it.
                if (withStore)
                    store->storeBool(key, !included);
                throw CmpiStatus(CMPI_RC_ERR_FAILED, "membership bits not written");
            }
            bits = newBits;
        }
        // Set last, once the writes that apply have succeeded. The collection status is not
        // recomputed here; the caller learns of the change through modified.
        _mp->_included = included;
        modified = true;
    }
    return getAssociatedPath(_mp->getPath());
}

// Gathers raw pointers from the collection as it stands now. The processors and the processor
// collection must therefore be in it already and must outlive this view; later additions are not
// picked up. If there were several processor collections, the last would be used.
VRQ_MPConsolidatedStatusView::VRQ_MPConsolidatedStatusView(Logger &log, const std::string &nameSpace,
                                                           CmpiManagedInstanceCollection &collection)
    : ElementHandler(log, nameSpace, _name), _instanceID("ORVQ:" + _name + ":1")
{
    for (size_t i = 0; i < collection.size(); i++) {
        CmpiManagedInstance *h = collection.getManagedInstance(i);
        if (VRQ_ManagementProcessor *mp = dynamic_cast<VRQ_ManagementProcessor *>(h))
            _MPs.push_back(mp);
        else if (VRQ_MPCollection *c = dynamic_cast<VRQ_MPCollection *>(h))
            _mpColl = c;
    }
}

CmpiObjectPath VRQ_MPConsolidatedStatusView::getPath()
{
    CmpiObjectPath p = makePath();
    p.addKey("InstanceID", _instanceID);
    return p;
}

CmpiInstance VRQ_MPConsolidatedStatusView::getInstance()
{
    CmpiInstance inst = makeInstance();
    inst.addProperty("InstanceID", _instanceID);
    inst.addProperty("ElementName", "Consolidated Status View for " + VRQ_MPCollection::_name);
    inst.addProperty("Caption", "Consolidated Status View for " + VRQ_MPCollection::_name);
    // Stays in force when no processor collection was found.
    operationalStatus groupStatus = statusUnknown;
    std::string text;
    if (_mpColl)
        _mpColl->getOpStatus(groupStatus, text);
    inst.addProperty("GroupCreationOperationalStatus", CMPIUint16(groupStatus));
    inst.addProperty("GroupCreationClassName", VRQ_MPCollection::_name);
    std::vector<std::string> classes, paths;
    std::vector<CMPIUint16> statuses;
    std::vector<bool> included;
    // The four lists run in parallel: entry k of each describes the same processor, so each turn
    // must add exactly one entry to every list. Excluded processors are listed too, with their
    // included flag false.
    for (VRQ_ManagementProcessor *mp : _MPs) {
        operationalStatus status;
        mp->getOpStatus(status, text);
        classes.push_back(VRQ_ManagementProcessor::_name);
        paths.push_back(mp->getPath().str());
        statuses.push_back(CMPIUint16(status));
        included.push_back(mp->_included);
    }
    inst.addProperty("MemberCreationClassNames", stringArray(classes));
    inst.addProperty("MemberObjectPaths", stringArray(paths));
    inst.addProperty("MemberOperationalStatus", uint16Array(statuses));
    inst.addProperty("MemberStatusIncluded", booleanArray(included));
    return inst;
}

// Sends an alert when the collection status has changed since the last recorded one. It reads the
// status stored in the collection, so recompute has to run first for a change to be seen.
void VRQ_MPConsolidatedStatusView::manageDynamic(bool indicationsEnabled, const CmpiContext &context)
{
    _log.info("VRQ_MPConsolidatedStatusView manageDynamic()");
    _log.info("indicationsEnabled: %d", indicationsEnabled);
    if (!_mpColl)
        return;
    operationalStatus status;
    std::string text;
    _mpColl->getOpStatus(status, text);
    if (status == _collectionstatus)
        return;
    // While _firstStatus is set there is no earlier status to compare with, so the value is
    // recorded without an alert.
    if (!_firstStatus && indicationsEnabled) {
        _log.info("Creating MPIndication object");
        VRQ_MPIndication alerts(_log, _nameSpace);
        std::string change = "Collection status changed from " + std::to_string(_collectionstatus) + " to " +
                             std::to_string(status);
        // A change to degraded selects MPConsolidatedStatusDegraded. A status other than the three
        // gives 0, which sends nothing.
        int event = status == statusOK         ? VRQ_MPIndication::MPConsolidatedStatusOK
                    : status == statusDegraded ? VRQ_MPIndication::MPConsolidatedStatusDegraded
                    : status == statusError    ? VRQ_MPIndication::MPConsolidatedStatusError
                                               : 0;
        if (event)
            alerts.sendIndication(event, getPath().str(), change, context, 0);
        _log.info("Done MPIndication sending:%s", change.c_str());
    }
    // Recorded whether or not an alert went out, so a change made while indications were disabled
    // is not announced later when they are enabled.
    _collectionstatus = status;
    _firstStatus = false;
}

} // namespace VRQ
