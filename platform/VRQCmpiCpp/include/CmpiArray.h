// CmpiArray: a CIM array of one element type; elements never set stay null.
#ifndef CMPICPP_CMPIARRAY_H
#define CMPICPP_CMPIARRAY_H

#include <string>
#include <vector>

#include "CmpiData.h"

namespace CmpiCpp {

class CmpiArray {
public:
    CmpiArray() = default;
    // COUNT null elements of TYPE (a simple type code such as CMPI_uint16;
    // the array bit is ignored).
    CmpiArray(CMPICount count, CMPIType type);

    CMPICount getSize() const { return static_cast<CMPICount>(_elements.size()); }
    // The element type (without the array bit).
    CMPIType getType() const { return _type; }

    // Out-of-range indexes throw CmpiStatus(CMPI_RC_ERR_NO_SUCH_PROPERTY); a
    // value of another type than the element type throws
    // CmpiStatus(CMPI_RC_ERR_TYPE_MISMATCH).
    CmpiData getElementAt(CMPICount index) const;
    void setElementAt(CMPICount index, const CmpiData &value);
    void setElementAt(CMPICount index, bool value) { setElementAt(index, CmpiData(value)); }
    void setElementAt(CMPICount index, CMPIUint8 value) { setElementAt(index, CmpiData(value)); }
    void setElementAt(CMPICount index, CMPIUint16 value) { setElementAt(index, CmpiData(value)); }
    void setElementAt(CMPICount index, CMPIUint32 value) { setElementAt(index, CmpiData(value)); }
    void setElementAt(CMPICount index, CMPIUint64 value) { setElementAt(index, CmpiData(value)); }
    void setElementAt(CMPICount index, const char *value) { setElementAt(index, CmpiData(value)); }
    void setElementAt(CMPICount index, const std::string &value) { setElementAt(index, CmpiData(value)); }
    void setElementAt(CMPICount index, const CmpiName &value) { setElementAt(index, CmpiData(value)); }
    // An int is taken as a number of the array's integer element type; one
    // out of that type's range throws CmpiStatus(CMPI_RC_ERR_INVALID_PARAMETER).
    void setElementAt(CMPICount index, int value);

    bool operator==(const CmpiArray &o) const { return _type == o._type && _elements == o._elements; }
    bool operator!=(const CmpiArray &o) const { return !(*this == o); }

private:
    CMPIType _type = CMPI_null;
    std::vector<CmpiData> _elements;
};

} // namespace CmpiCpp

#endif
