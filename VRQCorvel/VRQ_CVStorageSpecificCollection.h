// The storage collection: CIM class "VRQ_CVStorageSpecificCollection", the
// consolidated status of all array systems of the host.
#ifndef VRQCORVEL_VRQ_CVSTORAGESPECIFICCOLLECTION_H
#define VRQCORVEL_VRQ_CVSTORAGESPECIFICCOLLECTION_H

#include "VRQ_CVArraySystem.h"

namespace VRQ {

class VRQ_CVStorageSpecificCollection : public ElementHandler {
public:
    static const std::string _name;

    VRQ_CVStorageSpecificCollection(Logger &log, const std::string &nameSpace);

    CmpiCpp::CmpiObjectPath getPath() override;
    CmpiCpp::CmpiInstance getInstance() override;
    // The worst of the array systems' last statuses (2, 3, 6; others as 6).
    void manageDynamic(bool indicationsEnabled, const CmpiCpp::CmpiContext &context,
                       const std::vector<VRQ_CVArraySystem *> &cvArraySystems);

private:
    bool _firstStatus = true;
    int _collectionStatus = 2;
};

} // namespace VRQ

#endif
