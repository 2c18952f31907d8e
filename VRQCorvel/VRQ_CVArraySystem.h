// The array system: CIM class "VRQ_CVArraySystem", the storage system of one
// controller, with the controller's rolled-up status and "Identify".
#ifndef VRQCORVEL_VRQ_CVARRAYSYSTEM_H
#define VRQCORVEL_VRQ_CVARRAYSYSTEM_H

#include "ArrayModel.h"

#include <climits>

namespace VRQ {

class VRQ_CVArraySystem : public ControllerElement {
public:
    static const std::string _name;
    static const int DedicatedStorage = 3;
    static const int DedicatedBlockServer = 15;

    VRQ_CVArraySystem(Logger &log, const std::string &nameSpace, int internalCVControllerNumber, CorvelController *cv);

    CmpiCpp::CmpiObjectPath getPath() override;
    CmpiCpp::CmpiInstance getInstance() override;

    // Recomputes the status from the controller's latest snapshots.
    void manageDynamic(bool indicationsEnabled, const CmpiCpp::CmpiContext &context);
    // "Identify" with uint32 "Duration": 0 accepted, 2 failed, 17 not handled.
    int invokeMethod(const CmpiCpp::CmpiName &methodName, const CmpiCpp::CmpiArgs &in);
    using ControllerElement::invokeMethod;

    int getLastStatus() const { return _lastStatus; }
    std::string getLastStatusDescription() const { return _lastStatusDescription; }

private:
    int _lastStatus;
    std::string _lastStatusDescription;
};

// "Identify" of an array system, storage volume or disk drive: Duration x 10
// handed to IDENTIFY; 0 when it answers 0 or more, 2 when below 0, 17 for
// another method, a Duration that is missing or not uint32, or when IDENTIFY
// answers IdentifyNotHandled.
const int IdentifyNotHandled = INT_MIN;
int identifyMethod(const Logger &log, const CmpiCpp::CmpiName &methodName, const CmpiCpp::CmpiArgs &in,
                   const std::function<int(uint32_t duration)> &identify);

} // namespace VRQ

#endif
