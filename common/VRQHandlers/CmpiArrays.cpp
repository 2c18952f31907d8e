/*
 * Copies a vector, element by element, into a broker-made array of the same length; an empty
 * vector gives an array of size 0.
 */
#include "CmpiArrays.h"

#include "ElementHandler.h"

using namespace CmpiCpp;

namespace VRQ {

namespace {

// TYPE must be the CMPI type matching T; nothing here checks the pairing.
template <class T>
CmpiArray arrayOf(const std::vector<T> &values, CMPIType type)
{
    CmpiArray a = makeCmpiArray(handlerBroker(), static_cast<CMPICount>(values.size()), type);
    // The cast hands setElementAt a plain T, for the packed vector<bool> too.
    for (size_t i = 0; i < values.size(); i++)
        a.setElementAt(static_cast<CMPICount>(i), static_cast<T>(values[i]));
    return a;
}

} // namespace

CmpiArray uint16Array(const std::vector<CMPIUint16> &values) { return arrayOf(values, CMPI_uint16); }

CmpiArray stringArray(const std::vector<std::string> &values) { return arrayOf(values, CMPI_string); }

CmpiArray booleanArray(const std::vector<bool> &values) { return arrayOf(values, CMPI_boolean); }

} // namespace VRQ
