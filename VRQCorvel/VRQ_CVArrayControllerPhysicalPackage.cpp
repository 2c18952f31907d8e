/*
 * Defines the class name that the controller card's package passes on.
 */
#include "VRQ_CVArrayControllerPhysicalPackage.h"

namespace VRQ {

const std::string VRQ_CVArrayControllerPhysicalPackage::_name = "VRQ_CVArrayControllerPhysicalPackage";

} // namespace VRQ
