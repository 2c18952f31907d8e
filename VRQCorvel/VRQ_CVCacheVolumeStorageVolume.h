// The cache-volume association: CIM class "VRQ_CVCacheVolumeStorageVolume",
// a cache logical drive (Dependent) and the data logical drive that names it
// (Antecedent). Its two ends are volume objects of its own, with the paths
// of the collection's volumes of the same drives; it owns and releases them
// (an OwningAssociation, declared with the other associations).
#ifndef VRQCORVEL_VRQ_CVCACHEVOLUMESTORAGEVOLUME_H
#define VRQCORVEL_VRQ_CVCACHEVOLUMESTORAGEVOLUME_H

#include "Associations.h"
#include "VRQ_CVStorageVolume.h"

#endif
