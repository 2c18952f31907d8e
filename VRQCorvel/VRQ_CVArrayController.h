// The array controller: CIM class "VRQ_CVArrayController", one object per
// controller, and the controller change monitor of the PerformWork pass.
#ifndef VRQCORVEL_VRQ_CVARRAYCONTROLLER_H
#define VRQCORVEL_VRQ_CVARRAYCONTROLLER_H

#include "ArrayModel.h"

namespace VRQ {

// What the change monitor reports for one controller in one pass.
struct ControllerChanges {
    std::vector<CorvelEnclosure> currentEnclosures, newEnclosures, removedEnclosures, pathChangeEnclosures;
    std::vector<CorvelLogicalDisk> currentLogicalDisks, newLogicalDisks, removedLogicalDisks;
    std::vector<CorvelPhysicalDisk> currentPhysicalDisks, newPhysicalDisks, removedPhysicalDisks,
        configChangePhysicalDisks, spareChangePhysicalDisks, pathChangePhysicalDisks;
    bool anyAddedOrRemoved() const
    {
        return !newEnclosures.empty() || !newLogicalDisks.empty() || !newPhysicalDisks.empty() ||
               !removedEnclosures.empty() || !removedLogicalDisks.empty() || !removedPhysicalDisks.empty();
    }
};

// True when MASK has any of BITS.
bool areBitsSet(uint32_t mask, uint32_t bits);

class VRQ_CVArrayController : public ControllerElement {
public:
    static const std::string _name;
    static const int DedicatedNotDedicated = 0;

    VRQ_CVArrayController(Logger &log, const std::string &nameSpace, int internalCVControllerNumber,
                          CorvelController *controller);

    CmpiCpp::CmpiObjectPath getPath() override;
    CmpiCpp::CmpiInstance getInstance() override;

    // The change monitor (ChangeMonitor.cpp): on the first call reports the
    // bad states of the snapshots taken at start; compares fresh data with
    // the last snapshots when a change counter moved, raises the alerts,
    // stores the fresh data as the new snapshots and fills CHANGES.
    void manageDynamic(bool indicationsEnabled, const CmpiCpp::CmpiContext &context, ControllerChanges &changes);

private:
    bool _firstStatus = true;
};

} // namespace VRQ

#endif
