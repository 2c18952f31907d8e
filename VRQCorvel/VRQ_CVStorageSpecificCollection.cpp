/*
 * Folds the statuses of the array systems into one status for the host. manageDynamic takes the
 * worst of their last statuses, logs a change and stores the result; getInstance turns the stored
 * number into a status and a text through a table. The array systems should have refreshed their
 * own statuses before manageDynamic runs, since it reads only their last ones.
 */
#include "VRQ_CVStorageSpecificCollection.h"

#include "VRQStatus.h"

using namespace CmpiCpp;

namespace VRQ {

const std::string VRQ_CVStorageSpecificCollection::_name = "VRQ_CVStorageSpecificCollection";

namespace {

const std::vector<StatusRow> &statusTable()
{
    // The keys 2, 3 and 6 are the statuses that manageDynamic lets through from the array systems.
    // The row for 0 is last, the place of the fallback.
    static const std::vector<StatusRow> table = {
        {2, {2}, 5, {"Storage Arrays are operating properly"}},
        {3,
         {3},
         10,
         {"One or more of the Array Controllers are not OK but not failed, one or more of the Storage Enclosures "
          "are not OK but not failed, one or more of the physical drives are not OK or one or more of the logical "
          "drives are not OK but not failed"}},
        {6,
         {6},
         20,
         {"One or more of the Array Controllers have failed, one or more of the Storage Enclosures have failed, "
          "one or more of the logical drives have failed"}},
        {0, {0}, 0, {"Strorage Array status is Unknown"}},
    };
    return table;
}

} // namespace

VRQ_CVStorageSpecificCollection::VRQ_CVStorageSpecificCollection(Logger &log, const std::string &nameSpace)
    : ElementHandler(log, nameSpace, _name)
{
}

CmpiObjectPath VRQ_CVStorageSpecificCollection::getPath()
{
    CmpiObjectPath p = makePath();
    // The suffix is fixed, so there is a single object per namespace; getInstance must build the
    // same text.
    p.addKey("InstanceID", _name + "-1");
    return p;
}

CmpiInstance VRQ_CVStorageSpecificCollection::getInstance()
{
    CmpiInstance i = makeInstance();
    const std::string text = "Storage Array Consolidated Status";
    i.addProperty("InstanceID", _name + "-1");
    i.addProperty("Caption", text);
    i.addProperty("Description", text);
    i.addProperty("ElementName", text);
    const StatusRow &row = statusRow(statusTable(), _collectionStatus);
    i.addProperty("GroupOperationalStatus", uint16Array(row.operationalStatus));
    i.addProperty("GroupStatusDescriptions", stringArray(row.descriptions));
    return i;
}

// Needs non-null pointers, as each one is dereferenced. With an empty list the result stays at
// statusOK.
void VRQ_CVStorageSpecificCollection::manageDynamic(bool indicationsEnabled, const CmpiContext &context,
                                                    const std::vector<VRQ_CVArraySystem *> &cvArraySystems)
{
    ElementHandler::manageDynamic(indicationsEnabled, context);
    operationalStatus worst = statusOK;
    for (VRQ_CVArraySystem *a : cvArraySystems) {
        int s = a->getLastStatus();
        // Any status other than 2, 3 or 6 is counted as 6, so an unknown state is not hidden: last
        // statuses of 2, 0 and 3 are taken as 2, 6 and 3, and the collection becomes 6.
        worst = updateWorst(worst, s == 2 || s == 3 || s == 6 ? opstatusFromUint16(static_cast<uint16_t>(s))
                                                              : opstatusFromUint16(6));
    }
    int status = static_cast<int>(worst);
    // An unchanged status ends the pass here, so a lasting fault is logged once and not on every
    // pass.
    if (status == _collectionStatus)
        return;
    // This flag marks the first change, not the first pass: it stays set while the status remains
    // at its initial 2. The first change is logged without an old value, later ones with both.
    if (_firstStatus) {
        _log.info("Controller Operational Status bad, %d", status);
        if (indicationsEnabled)
            _log.info("Send Controller Operational Status bad, %d", status);
        _firstStatus = false;
    } else {
        _log.info("Controller Operational Status change, Old: %d New: %d", _collectionStatus, status);
        if (indicationsEnabled)
            _log.info("Send Controller Operational Status change, Old: %d New: %d", _collectionStatus, status);
    }
    // Must follow the logging, which prints the previous status, and is what getInstance will
    // report from now on.
    _collectionStatus = status;
}

} // namespace VRQ
