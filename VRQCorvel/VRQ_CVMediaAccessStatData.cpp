/*
 * Publishes the error and usage counters of one physical drive. getInstance() looks up the drive's
 * record, takes its statistics once and walks counters and property names with a single index,
 * adding the counters that are available. Path and instance form InstanceID in the same way, from
 * the class name and storageID().
 */
#include "VRQ_CVMediaAccessStatData.h"

using namespace CmpiCpp;

namespace VRQ {

const std::string VRQ_CVMediaAccessStatData::_name = "VRQ_CVMediaAccessStatData";

namespace {
const char kNotFound[] = "getInstance,findPhysicalDiskInVector could not find drive based on serial # or location";

// The counters in the order of the data library's record.
const char *const kCounters[] = {"AbortedCommands",
                                 "BadTargetErrors",
                                 "ECCRecoveredReadErrors",
                                 "FormatErrors",
                                 "HardReadErrors",
                                 "HardWriteErrors",
                                 "HardwareErrors",
                                 "HotPlugCount",
                                 "MediaFailures",
                                 "NotReadyErrors",
                                 "OtherTimeOuts",
                                 "SCSIBusFaults",
                                 "SectorsRead",
                                 "SectorsWritten",
                                 "SeekCount",
                                 "SeekErrors",
                                 "SpinUpErrors",
                                 "DRQTimeOuts",
                                 "RetryRecoveredReadErrors",
                                 "RetryRecoveredWriteErrors",
                                 "FailedReadRecovers",
                                 "FailedWriteRecovers",
                                 "ServiceHours"};
// Checks the number of names only. Two swapped names would still compile and publish counters
// under each other's property, so a change of order in the record has to be repeated in the list
// above.
static_assert(sizeof kCounters / sizeof kCounters[0] == sizeof CorvelDiskStats::counters / sizeof(uint64_t),
              "one name per counter");
// A counter with every bit set is not available.
const uint64_t kNotAvailable = ~uint64_t(0);
} // namespace

CmpiObjectPath VRQ_CVMediaAccessStatData::getPath()
{
    CmpiObjectPath p = makePath();
    p.addKey("InstanceID", _name + "-" + storageID());
    return p;
}

CmpiInstance VRQ_CVMediaAccessStatData::getInstance()
{
    CmpiInstance i = makeInstance();
    // The lookup comes before the drive's data is used; kNotFound is the message handed over for
    // the case that no drive matches.
    const CorvelPhysicalDisk &d = record(kNotFound);
    i.addProperty("InstanceID", _name + "-" + storageID());
    // The second argument makes this an interval rather than a point in time, here of zero length.
    i.addProperty("SampleInterval", CmpiData(CmpiDateTime(0, true)));
    i.addProperty("ElementName", pathsToUserStr(d.getPaths(), d.getBay()));
    // Taken once before the loop, so all the counters of an instance come from the same reading.
    CorvelDiskStats stats = d.getDiskStatistics();
    // A counter of 0 is published as 0. One with all 64 bits set gets no property, so a reader
    // never sees 18446744073709551615 as a count.
    for (size_t k = 0; k < sizeof kCounters / sizeof kCounters[0]; k++)
        if (stats.counters[k] != kNotAvailable)
            i.addProperty(kCounters[k], CMPIUint64(stats.counters[k]));
    return i;
}

} // namespace VRQ
