/*
 * Finds logical and physical disk records in the controller's last snapshot and does the
 * redundancy and capacity arithmetic for storage instances. Disk elements keep identifying values
 * and search anew on each call; the records they return lie in the controller's lists and hold
 * only while those lists stay unchanged. Byte arithmetic clamps instead of wrapping: results that
 * are too large become the uint64_t maximum, and a difference below zero becomes 0.
 */
#include "StorageModel.h"

#include <limits>

using namespace CmpiCpp;

namespace VRQ {

namespace {
const char kLogicalNotFound[] = "getInstance, findLogicalDiskInVector could not find logical based on serial #";
}

CmpiObjectPath LogicalDiskElement::serialInstancePath() const
{
    CmpiObjectPath p = makePath();
    p.addKey("InstanceID", serialInstanceID());
    return p;
}

const CorvelLogicalDisk *LogicalDiskElement::findRecord(int *index) const
{
    const std::vector<CorvelLogicalDisk> &disks = _cv->lastLogicalDisks();
    int k = _cv->findLastLogicalDisk(_serialNumber);
    // The index is written even when nothing is found and is then negative, so a caller must check
    // the pointer or the sign before using it.
    if (index)
        *index = k;
    return k < 0 ? nullptr : &disks[static_cast<size_t>(k)];
}

const CorvelLogicalDisk &LogicalDiskElement::record(int *index) const
{
    const CorvelLogicalDisk *d = findRecord(index);
    if (!d) {
        _log.error("%s", kLogicalNotFound);
        throw CmpiStatus(CMPI_RC_ERROR_SYSTEM, kLogicalNotFound);
    }
    return *d;
}

// _portStr takes its paths from the disk and not from _paths, so it does not depend on the order
// in which the members are declared.
PhysicalDiskElement::PhysicalDiskElement(Logger &log, const std::string &nameSpace, const std::string &className,
                                         int id, CorvelPhysicalDisk &disk, CorvelController *cv)
    : ControllerElement(log, nameSpace, className, id, cv), _serialNumber(disk.getSerialNumber()),
      _portStr(pathsToPortStr(disk.getLastAllPhysicalPaths())), _enclosureBoxNumber(disk.getEnclosureBoxNumber()),
      _bay(disk.getBay()), _model(disk.getModel()), _paths(disk.getLastAllPhysicalPaths())
{
}

// Box 1 and bay 5 without a serial give "1:5"; model M1 with serial S9 gives "M1-S9".
std::string PhysicalDiskElement::storageID() const
{
    if (_serialNumber.empty())
        return std::to_string(_enclosureBoxNumber) + ":" + std::to_string(_bay);
    return VRQCVUtil::stripSpaces(_model) + "-" + VRQCVUtil::stripSpaces(_serialNumber);
}

const CorvelPhysicalDisk &PhysicalDiskElement::record(const char *notFound) const
{
    int k = _cv->findLastPhysicalDisk(_serialNumber, _enclosureBoxNumber, _bay);
    if (k < 0) {
        _log.error("%s", notFound);
        throw CmpiStatus(CMPI_RC_ERROR_SYSTEM, notFound);
    }
    return _cv->lastAllPhysicalDisks()[static_cast<size_t>(k)];
}

bool redundancyOf(int tolerance, int highest, Redundancy &out)
{
    // Tolerance 1 (RAID 0) to 11 (RAID 10 ADM).
    static const Redundancy table[] = {{1, 0}, {2, 1}, {2, 1}, {1, 1}, {1, 1}, {2, 1},
                                       {1, 2}, {1, 2}, {1, 2}, {2, 1}, {2, 1}};
    const int count = static_cast<int>(sizeof table / sizeof table[0]);
    // The caller's limit can shut out the upper levels, and the table size still bounds the index
    // if that limit exceeds 11. Tolerance 3 reads table[2], which is {2, 1}; tolerance 7 with a
    // limit of 6 returns false and leaves out untouched.
    if (tolerance < 1 || tolerance > highest || tolerance > count)
        return false;
    out = table[tolerance - 1];
    return true;
}

uint64_t capacityBytes(long long count, long long size)
{
    // Negative inputs must stop here, since the casts below would turn them into huge values; a
    // zero size would also divide by zero in the overflow test.
    if (count <= 0 || size <= 0)
        return 0;
    uint64_t c = static_cast<uint64_t>(count), s = static_cast<uint64_t>(size);
    if (c > std::numeric_limits<uint64_t>::max() / s)
        return std::numeric_limits<uint64_t>::max();
    return c * s;
}

uint64_t addSaturating(uint64_t a, uint64_t b)
{
    // The test subtracts from the maximum because a + b could already have wrapped: with a 5 below
    // the maximum and b = 10, 10 > 5 yields the maximum.
    return b > std::numeric_limits<uint64_t>::max() - a ? std::numeric_limits<uint64_t>::max() : a + b;
}

// The member pointer selects which block count is summed, so one loop serves different totals. A
// drive with a count or block size of zero or less adds 0.
uint64_t driveBytes(const std::vector<CorvelPhysicalDisk> &drives, long long (CorvelPhysicalDisk::*count)() const)
{
    uint64_t sum = 0;
    for (const auto &d : drives)
        sum = addSaturating(sum, capacityBytes((d.*count)(), d.getBlockSize()));
    return sum;
}

uint64_t consumedBytes(uint64_t total, uint64_t remaining)
{
    // A remainder of 120 from a total of 100 gives 0 instead of a wrapped, huge number.
    return remaining > total ? 0 : total - remaining;
}

void addNonNegative(CmpiInstance &instance, const char *name, long long value)
{
    // A negative value leaves the property out altogether, while 0 is written as a real value.
    if (value >= 0)
        instance.addProperty(name, CMPIUint64(static_cast<unsigned long long>(value)));
}

} // namespace VRQ
