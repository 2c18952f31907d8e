// Header constants shared by the providers; every compilation unit that
// includes this header holds its own copy.
#ifndef VRQ_VRQCONSTANTS_H
#define VRQ_VRQCONSTANTS_H

#include <string>

namespace VRQ {

// Class of the host computer system that every provider points at.
static const std::string ScopedCentralClassName = "VRQ_ComputerSystem";
// The method the autostart service invokes periodically.
static const std::string WorkerMethodName = "PerformWork";
// Namespace of the central computer system and of the autostart instances.
static const std::string CentralNameSpace = "root/orvq";

} // namespace VRQ

#endif
