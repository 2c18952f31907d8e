// An initiator port of the controller: CIM class "VRQ_CVISASPort".
#ifndef VRQCORVEL_VRQ_CVISASPORT_H
#define VRQCORVEL_VRQ_CVISASPORT_H

#include "SASElement.h"

namespace VRQ {

// The base receives the class name, the key property name "DeviceID" and the port, so this class
// adds only the properties of its own instance.
class VRQ_CVISASPort : public InitiatorElement {
public:
    static const std::string _name;
    // Both constants repeat the shared SAS values by reference to their names, so a change there
    // carries over.
    static constexpr uint16_t ISASPortTypeSAS = SASPortTypeSAS;
    static constexpr uint16_t ISASPortUsageNotRestricted = SASPortUsageNotRestricted;
    VRQ_CVISASPort(Logger &log, const std::string &nameSpace, int internalCVControllerNumber, CorvelController *cv,
                   const std::string &port)
        : InitiatorElement(log, nameSpace, _name, "DeviceID", internalCVControllerNumber, cv, port)
    {
    }
    CmpiCpp::CmpiInstance getInstance() override;
};

} // namespace VRQ

#endif
