// The records by which the tree builders and the PerformWork pass name the
// storage objects already made for a controller.
#ifndef VRQCORVEL_STORAGEPATHS_H
#define VRQCORVEL_STORAGEPATHS_H

#include "VRQ_CVStorageExtent.h"
#include "VRQ_CVStoragePool.h"

#include <map>

namespace VRQ {

// The extent of one drive, with the drive's keys.
struct StoragePath {
    std::string serialNum;
    std::vector<CorvelPhysicalPath> paths;
    int enclosureBoxNumber = 0;
    int bay = 0;
    VRQ_CVStorageExtent *cvStorage = nullptr; // not owned
    DiskIDType diskID = 0;
};

// A storage pool and its array id.
struct StoragePoolPath {
    std::string arrayID;
    VRQ_CVStoragePool *cvStoragePool = nullptr; // not owned
};

// What the drive and logical-drive builders of one controller share: its
// pools and the extents of its spare and data drives.
struct StorageLists {
    std::vector<StoragePoolPath> storagePoolPaths;
    std::vector<StoragePath> spareDiskPaths, nonSpareDiskPaths;
};

// The entries of a list by drive. A drive matches the entries of its serial
// number, or, when it has none, the entries without one of its box and bay.
class StoragePathIndex {
public:
    explicit StoragePathIndex(const std::vector<StoragePath> &list);
    // The entries DRIVE matches, in list order.
    const std::vector<const StoragePath *> &of(const CorvelPhysicalDisk &drive) const;

private:
    std::map<std::string, std::vector<const StoragePath *>> _bySerial;
    std::map<std::pair<int, int>, std::vector<const StoragePath *>> _byPlace;
    const std::vector<const StoragePath *> _none;
};

} // namespace VRQ

#endif
