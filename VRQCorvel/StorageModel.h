// What the storage-model classes share: the handler of one logical drive
// (volume, setting, redundancy set), the handler of one physical drive seen
// as storage (extent, statistics), the redundancy of a RAID level and the
// capacity conversions that never wrap.
#ifndef VRQCORVEL_STORAGEMODEL_H
#define VRQCORVEL_STORAGEMODEL_H

#include "ArrayModel.h"

namespace VRQ {

// A handler of one logical drive, kept by its serial number.
class LogicalDiskElement : public ControllerElement {
public:
    std::string getSerialNumber() const { return _serialNumber; }

protected:
    LogicalDiskElement(Logger &log, const std::string &nameSpace, const std::string &className, int id,
                       CorvelLogicalDisk &disk, CorvelController *cv)
        : ControllerElement(log, nameSpace, className, id, cv), _serialNumber(disk.getSerialNumber())
    {
    }
    // The class name, "-" and the serial number, and the path keyed by it
    // ("InstanceID").
    std::string serialInstanceID() const { return className() + "-" + _serialNumber; }
    CmpiCpp::CmpiObjectPath serialInstancePath() const;
    // The drive's record in the controller's last logical-drive snapshot
    // (valid until the next), or null when it is not there; INDEX gets its
    // index or -1.
    const CorvelLogicalDisk *findRecord(int *index = nullptr) const;
    // The same, or status 100 (logged) when the drive is gone.
    const CorvelLogicalDisk &record(int *index = nullptr) const;

    const std::string _serialNumber;
};

// A handler of one physical drive, kept by the drive's keys from
// construction (serial number, box, bay, model and paths).
class PhysicalDiskElement : public ControllerElement {
public:
    std::string getSerialNumber() const { return _serialNumber; }
    std::string getPortStr() const { return _portStr; }
    std::vector<CorvelPhysicalPath> getPhysicalPaths() const { return _paths; }
    int getEnclosureBoxNumber() const { return _enclosureBoxNumber; }
    int getBay() const { return _bay; }

protected:
    PhysicalDiskElement(Logger &log, const std::string &nameSpace, const std::string &className, int id,
                        CorvelPhysicalDisk &disk, CorvelController *cv);
    // Box ":" bay when the serial number is empty, else the stripped model
    // "-" the stripped serial number.
    std::string storageID() const;
    // The drive's record in the last snapshot, or status 100 with NOTFOUND
    // (logged) when it is gone.
    const CorvelPhysicalDisk &record(const char *notFound) const;

    const std::string _serialNumber;
    const std::string _portStr;
    const int _enclosureBoxNumber;
    const int _bay;
    const std::string _model;
    const std::vector<CorvelPhysicalPath> _paths;
};

// The data and package redundancy of a RAID level.
struct Redundancy {
    uint16_t data, package;
};
// The redundancy of TOLERANCE when it is known for tolerances up to HIGHEST.
bool redundancyOf(int tolerance, int highest, Redundancy &out);

// Bytes of COUNT blocks of SIZE bytes; 0 for a negative count or size, and
// the largest value rather than a wrapped one.
uint64_t capacityBytes(long long count, long long size);
// A + B, or the largest value rather than a wrapped one.
uint64_t addSaturating(uint64_t a, uint64_t b);
// The bytes of COUNT blocks of every drive of DRIVES, summed without
// wrapping.
uint64_t driveBytes(const std::vector<CorvelPhysicalDisk> &drives, long long (CorvelPhysicalDisk::*count)() const);
// A - B, or 0 when B is larger.
uint64_t consumedBytes(uint64_t total, uint64_t remaining);
// Adds NAME as uint64 when VALUE is not negative.
void addNonNegative(CmpiCpp::CmpiInstance &instance, const char *name, long long value);

} // namespace VRQ

#endif
