// CmpiData: one typed CIM value (a property, key, argument, array element or
// method return value). The CIM type follows the C++ type of the value it was
// made from: bool -> boolean, CMPIUint8/16/32/64 -> uint8/16/32/64,
// CMPISint8/16 -> sint8/16, int -> sint32, long long -> sint64, float ->
// real32, double -> real64, texts -> string, CmpiDateTime -> datetime,
// CmpiObjectPath -> reference, CmpiInstance -> instance, CmpiArray -> the
// array of its element type. Values are immutable once made, so copies are
// cheap and independent.
#ifndef CMPICPP_CMPIDATA_H
#define CMPICPP_CMPIDATA_H

#include <memory>
#include <string>

#include "CmpiDateTime.h"
#include "CmpiName.h"
#include "cmpidt.h"

namespace CmpiCpp {

class CmpiObjectPath;
class CmpiInstance;
class CmpiArray;

class CmpiData {
public:
    // A null value without a type.
    CmpiData() = default;
    // A null value of the given type.
    static CmpiData nullValue(CMPIType type);

    CmpiData(bool v);
    CmpiData(CMPIUint8 v);
    CmpiData(CMPIUint16 v);
    CmpiData(CMPIUint32 v);
    CmpiData(CMPIUint64 v);
    CmpiData(CMPISint8 v);
    CmpiData(CMPISint16 v);
    CmpiData(CMPISint32 v);
    CmpiData(CMPISint64 v);
    CmpiData(CMPIReal32 v);
    CmpiData(CMPIReal64 v);
    CmpiData(const char *v);
    CmpiData(const std::string &v);
    CmpiData(const CmpiName &v); // a string
    CmpiData(const CmpiDateTime &v);
    CmpiData(const CmpiObjectPath &v);
    CmpiData(const CmpiInstance &v);
    CmpiData(const CmpiArray &v);
    // A char16 value (CMPIChar16 is the same C type as CMPIUint16).
    static CmpiData char16(CMPIChar16 v);

    CMPIType getType() const { return _type; }
    bool isNull() const { return _null; }
    bool isArray() const { return (_type & CMPI_ARRAY) != 0; }

    // Strict conversions: the value must be of exactly that CIM type, else
    // CmpiStatus(CMPI_RC_ERR_TYPE_MISMATCH); a null value throws
    // CmpiStatus(CMPI_RC_ERR_NO_SUCH_PROPERTY).
    operator bool() const = delete; // use getBoolean(): bool conversions hide type errors
    bool getBoolean() const;
    operator CMPIUint8() const;
    operator CMPIUint16() const;
    operator CMPIUint32() const;
    operator CMPIUint64() const;
    operator CMPISint8() const;
    operator CMPISint16() const;
    operator CMPISint32() const;
    operator CMPISint64() const;
    operator CMPIReal32() const;
    operator CMPIReal64() const;
    operator std::string() const;
    operator CmpiDateTime() const;
    operator CmpiObjectPath() const;
    operator CmpiInstance() const;
    operator CmpiArray() const;

    // The value as text, whatever its type: numbers in decimal, booleans
    // "true"/"false", datetimes as CIM text, references as path text, arrays
    // as "{a,b}"; a null value gives "".
    std::string str() const;

    // The type, state and, for scalar types, the value as CMPI holds it. A
    // string is given as CMPI_chars pointing into this object; other
    // encapsulated types carry no value.
    CMPIData toCMPI() const;

    // Exact equality: same type, same null state, same value (references by
    // object-path equality).
    bool operator==(const CmpiData &o) const;
    bool operator!=(const CmpiData &o) const { return !(*this == o); }

private:
    void requireType(CMPIType t) const;

    CMPIType _type = CMPI_null;
    bool _null = true;
    CMPIValue _value{};
    std::string _text;
    CmpiDateTime _dateTime;
    std::shared_ptr<const CmpiObjectPath> _ref;
    std::shared_ptr<const CmpiInstance> _inst;
    std::shared_ptr<const CmpiArray> _array;
};

// Name of a CMPI type code for messages and JSON ("uint16", "string[]", ...).
std::string cmpiTypeName(CMPIType type);
// The type code of a name made by cmpiTypeName; CMPI_null when unknown.
CMPIType cmpiTypeFromName(const std::string &name);

} // namespace CmpiCpp

#endif
