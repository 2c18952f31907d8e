/*
 * Publishes whether a logical drive still has a spare. manageDynamic works out the status and
 * stores it, and getInstance reports the stored value without looking at the drive. Until the
 * first manageDynamic call the set therefore reports itself fully redundant.
 */
#include "VRQ_CVStorageRedundancySet.h"

using namespace CmpiCpp;

namespace VRQ {

const std::string VRQ_CVStorageRedundancySet::_name = "VRQ_CVStorageRedundancySet";

CmpiObjectPath VRQ_CVStorageRedundancySet::getPath()
{
    return serialInstancePath();
}

CmpiInstance VRQ_CVStorageRedundancySet::getInstance()
{
    CmpiInstance i = makeInstance();
    i.addProperty("InstanceID", serialInstanceID());
    i.addProperty("ElementName", "Storage Redundancy Set");
    i.addProperty("RedundancyStatus", CMPIUint16(static_cast<uint16_t>(_redundancyStatus)));
    i.addProperty("LoadBalanceAlgorithm", CMPIUint16(LoadBalanceNone));
    i.addProperty("MinNumberNeeded", CMPIUint32(0));
    i.addProperty("MaxNumberSupported", CMPIUint32(0));
    i.addProperty("TypeOfSet", oneElement(TypeOfSetLimitedSparing));
    return i;
}

void VRQ_CVStorageRedundancySet::manageDynamic(bool indicationsEnabled, const CmpiContext &context)
{
    ElementHandler::manageDynamic(indicationsEnabled, context);
    const CorvelLogicalDisk *d = findRecord();
    // findRecord may return null, so the pointer is tested before the drive is asked.
    bool spare = d && d->getAtLeastOneSpareAvailable();
    int status = spare ? RedundancyStatusFullyRedundant : RedundancyStatusRedundancyLost;
    // The stored status starts at 2, so a first pass that finds a spare logs nothing, while one
    // that finds none logs a change from 2 to 4.
    if (status == _redundancyStatus)
        return;
    _log.info("Redundancy State change, Old: %d New: %d", _redundancyStatus, status);
    if (indicationsEnabled)
        _log.info("Send Redundancy State change, Old: %d New: %d", _redundancyStatus, status);
    // Stored last, because the log lines above still need the old value.
    _redundancyStatus = status;
}

} // namespace VRQ
