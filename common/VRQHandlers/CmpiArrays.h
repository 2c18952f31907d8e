// Arrays of the property values handlers set: a CMPI array of the broker's
// making holding VALUES in order.
#ifndef VRQHANDLERS_CMPIARRAYS_H
#define VRQHANDLERS_CMPIARRAYS_H

#include "VRQCmpi.h"

#include <string>
#include <vector>

namespace VRQ {

CmpiCpp::CmpiArray uint16Array(const std::vector<CMPIUint16> &values);
CmpiCpp::CmpiArray stringArray(const std::vector<std::string> &values);
CmpiCpp::CmpiArray booleanArray(const std::vector<bool> &values);

} // namespace VRQ

#endif
