/*
 * Builds a controller port's instance by adding port properties, labelled "Port:" and the port, to
 * the common SAS instance.
 */
#include "VRQ_CVISASPort.h"

namespace VRQ {

const std::string VRQ_CVISASPort::_name = "VRQ_CVISASPort";

CmpiCpp::CmpiInstance VRQ_CVISASPort::getInstance()
{
    CmpiCpp::CmpiInstance i = makeSASInstance();
    addPortProperties(i, "Port:" + _port, true, "Controller port is operating properly");
    return i;
}

} // namespace VRQ
