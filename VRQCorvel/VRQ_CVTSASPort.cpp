/*
 * Builds the port's CIM instance from the shared SAS instance, then adds port properties labelled
 * with the path index.
 */
#include "VRQ_CVTSASPort.h"

namespace VRQ {

const std::string VRQ_CVTSASPort::_name = "VRQ_CVTSASPort";

CmpiCpp::CmpiInstance VRQ_CVTSASPort::getInstance()
{
    CmpiCpp::CmpiInstance i = makeSASInstance();
    addPortProperties(i, "Port " + std::to_string(_pathIndex), false, "Target port is operating properly");
    return i;
}

} // namespace VRQ
