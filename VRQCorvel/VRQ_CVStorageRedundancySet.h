// The spare redundancy set: CIM class "VRQ_CVStorageRedundancySet", one per
// logical drive with spare drives; whether a spare is still available is
// refreshed by every PerformWork pass.
#ifndef VRQCORVEL_VRQ_CVSTORAGEREDUNDANCYSET_H
#define VRQCORVEL_VRQ_CVSTORAGEREDUNDANCYSET_H

#include "StorageModel.h"

namespace VRQ {

class VRQ_CVStorageRedundancySet : public LogicalDiskElement {
public:
    static const std::string _name;
    static const uint16_t RedundancyStatusUnknown = 0;
    static const uint16_t RedundancyStatusFullyRedundant = 2;
    static const uint16_t RedundancyStatusRedundancyLost = 4;
    static const uint16_t LoadBalanceNone = 2;
    static const uint16_t TypeOfSetLimitedSparing = 5;

    VRQ_CVStorageRedundancySet(Logger &log, const std::string &nameSpace, int internalCVControllerNumber,
                               CorvelLogicalDisk &logicalDisk, CorvelController *cv)
        : LogicalDiskElement(log, nameSpace, _name, internalCVControllerNumber, logicalDisk, cv)
    {
    }

    CmpiCpp::CmpiObjectPath getPath() override;
    CmpiCpp::CmpiInstance getInstance() override;
    // 2 while the logical drive reports a spare available, else 4 (also when
    // the drive is gone from the snapshot); a change is logged.
    void manageDynamic(bool indicationsEnabled, const CmpiCpp::CmpiContext &context);

private:
    int _redundancyStatus = RedundancyStatusFullyRedundant;
};

} // namespace VRQ

#endif
