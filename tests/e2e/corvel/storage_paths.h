// Paths of the storage-model objects of fixture C1, as cimbroker writes them.
#ifndef CORVEL_STORAGE_PATHS_H
#define CORVEL_STORAGE_PATHS_H

#include <set>
#include <string>
#include <vector>

namespace corvel_storage {

inline std::string device(const std::string &cls, const std::string &deviceID,
                          const std::string &systemName = "PXYZ0A1234")
{
    return cls + ".CreationClassName=\"" + cls + "\",DeviceID=\"" + deviceID +
           "\",SystemCreationClassName=\"VRQ_CVArraySystem\",SystemName=\"" + systemName + "\"";
}
inline std::string extent(const std::string &deviceID)
{
    return device("VRQ_CVStorageExtent", deviceID);
}
inline std::string volume(const std::string &serial)
{
    return device("VRQ_CVStorageVolume", serial);
}
inline std::string byID(const std::string &cls, const std::string &id)
{
    return cls + ".InstanceID=\"" + id + "\"";
}

// C1: the five drives' extents (stripped model "-" stripped serial), the two
// logical drives, the pools.
const std::vector<std::string> kExtentIDs = {"MB2000GCWDA-ZA10001", "MO0400JDVEU-ZA10002", "MB2000GCWDA-ZA10003",
                                             "MB2000GCWDA-ZA10004", "MB2000GCWDA-ZA10005"};
const std::vector<std::string> kVolumes = {"600508B1 001C4D52", "600508B1 001C4D53"};
const std::string kPrimordialPool = byID("VRQ_CVPrimordialPool", "VRQ_CVPrimordialPool-1");
const std::string kStoragePool = byID("VRQ_CVStoragePool", "VRQ_CVStoragePool-1-1");

// What the array system of C1 holds of the storage model: pools, extents,
// volumes (full paths through FULL).
template <class Full>
std::set<std::string> arraySystemParts(Full full)
{
    std::set<std::string> s = {full(kPrimordialPool), full(kStoragePool)};
    for (const auto &e : kExtentIDs)
        s.insert(full(extent(e)));
    for (const auto &v : kVolumes)
        s.insert(full(volume(v)));
    return s;
}

} // namespace corvel_storage

#endif
