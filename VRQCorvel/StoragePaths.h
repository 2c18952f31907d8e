// The records by which the tree builders and the PerformWork pass name the
// storage objects already made for a controller.
#ifndef VRQCORVEL_STORAGEPATHS_H
#define VRQCORVEL_STORAGEPATHS_H

#include "VRQ_CVStorageExtent.h"
#include "VRQ_CVStoragePool.h"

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

// DRIVE is the drive of ENTRY: equal serial numbers, or, when the entry has
// none, no serial number either and the same box and bay.
bool isPhysicalDiskStoragePath(const CorvelPhysicalDisk &drive, const StoragePath &entry);

} // namespace VRQ

#endif
