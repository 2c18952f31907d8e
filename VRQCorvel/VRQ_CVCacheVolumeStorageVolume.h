// The cache-volume association: CIM class "VRQ_CVCacheVolumeStorageVolume",
// a cache logical drive (Dependent) and the data logical drive that names it
// (Antecedent). Its two ends are volume objects of its own, with the paths
// of the collection's volumes of the same drives; it owns and releases them.
#ifndef VRQCORVEL_VRQ_CVCACHEVOLUMESTORAGEVOLUME_H
#define VRQCORVEL_VRQ_CVCACHEVOLUMESTORAGEVOLUME_H

#include "Associations.h"
#include "VRQ_CVStorageVolume.h"

#include <memory>

namespace VRQ {

inline constexpr AssociationDescriptor VRQ_CVCacheVolumeStorageVolumeDescriptor{
    "VRQ_CVCacheVolumeStorageVolume", "Dependent", "Antecedent", TwoEndedAssociation::FirstKeyA, AssocExtras::none};

class VRQ_CVCacheVolumeStorageVolume : public DescribedAssociation<VRQ_CVCacheVolumeStorageVolumeDescriptor> {
public:
    VRQ_CVCacheVolumeStorageVolume(Logger &log, const std::string &nameSpace,
                                   std::unique_ptr<VRQ_CVStorageVolume> cacheVolume,
                                   std::unique_ptr<VRQ_CVStorageVolume> storageVolume)
        : DescribedAssociation(log, nameSpace, cacheVolume.get(), storageVolume.get()),
          _cvCacheVolume(std::move(cacheVolume)), _cvStorageVolume(std::move(storageVolume))
    {
    }

private:
    const std::unique_ptr<VRQ_CVStorageVolume> _cvCacheVolume;
    const std::unique_ptr<VRQ_CVStorageVolume> _cvStorageVolume;
};

} // namespace VRQ

#endif
