// The cache-volume association: CIM class "VRQ_CVCacheVolumeStorageVolume",
// a cache logical drive (Dependent) and the data logical drive that names it
// (Antecedent). Its two ends are volume objects of its own, with the paths
// of the collection's volumes of the same drives; it owns and releases them.
#ifndef VRQCORVEL_VRQ_CVCACHEVOLUMESTORAGEVOLUME_H
#define VRQCORVEL_VRQ_CVCACHEVOLUMESTORAGEVOLUME_H

#include "VRQ_CVStorageVolume.h"

#include <memory>

namespace VRQ {

class VRQ_CVCacheVolumeStorageVolume : public TwoEndedAssociation {
public:
    static const std::string _name;

    VRQ_CVCacheVolumeStorageVolume(Logger &log, const std::string &nameSpace,
                                   std::unique_ptr<VRQ_CVStorageVolume> cacheVolume,
                                   std::unique_ptr<VRQ_CVStorageVolume> storageVolume)
        : TwoEndedAssociation(log, nameSpace, _name, {"Dependent", cacheVolume.get()},
                              {"Antecedent", storageVolume.get()}),
          _cvCacheVolume(std::move(cacheVolume)), _cvStorageVolume(std::move(storageVolume))
    {
    }

private:
    const std::unique_ptr<VRQ_CVStorageVolume> _cvCacheVolume;
    const std::unique_ptr<VRQ_CVStorageVolume> _cvStorageVolume;
};

} // namespace VRQ

#endif
