/*
 * Holds one typed CIM value with a null flag, converts it to C++ types, to text and to the C
 * struct CMPIData, and implements the fixed-size array of such values. A constructor fixes the
 * type tag and picks the storage: the _value union for scalars, separate members for the rest. The
 * reading operators check tag and null flag before they touch that storage. CmpiArray keeps
 * CmpiData elements of one simple type, while a CmpiData holds an array through a shared pointer
 * to a const copy. One table of type names serves both the error messages and the lookup by name.
 */
#include "CmpiData.h"

#include <cstdio>
#include <limits>

#include "CmpiArray.h"
#include "CmpiInstance.h"
#include "CmpiObjectPath.h"
#include "CmpiStatus.h"

namespace CmpiCpp {

// Sets only the type and relies on a default-constructed CmpiData being null. The null stays
// typed, so a null uint8 and a null string are different values to operator==.
CmpiData CmpiData::nullValue(CMPIType type)
{
    CmpiData d;
    d._type = type;
    return d;
}

// Makes one exact overload per number type, so the C++ type of the argument alone picks the tag: a
// CMPIUint16 gets CMPI_uint16 and is stored in _value.uint16. Tag and union member must stay
// paired, because the readers choose the member by the tag.
#define CMPICPP_SCALAR(CTYPE, CODE, FIELD) \
    CmpiData::CmpiData(CTYPE v) : _type(CODE), _null(false) { _value.FIELD = v; }

// Written out by hand because the stored boolean is normalised to 1 or 0 instead of being assigned
// as it comes.
CmpiData::CmpiData(bool v) : _type(CMPI_boolean), _null(false) { _value.boolean = v ? 1 : 0; }
CMPICPP_SCALAR(CMPIUint8, CMPI_uint8, uint8)
CMPICPP_SCALAR(CMPIUint16, CMPI_uint16, uint16)
CMPICPP_SCALAR(CMPIUint32, CMPI_uint32, uint32)
CMPICPP_SCALAR(CMPIUint64, CMPI_uint64, uint64)
CMPICPP_SCALAR(CMPISint8, CMPI_sint8, sint8)
CMPICPP_SCALAR(CMPISint16, CMPI_sint16, sint16)
CMPICPP_SCALAR(CMPISint32, CMPI_sint32, sint32)
CMPICPP_SCALAR(CMPISint64, CMPI_sint64, sint64)
CMPICPP_SCALAR(CMPIReal32, CMPI_real32, real32)
CMPICPP_SCALAR(CMPIReal64, CMPI_real64, real64)
#undef CMPICPP_SCALAR

CmpiData::CmpiData(const char *v) : _type(CMPI_string), _null(v == nullptr), _text(v ? v : "") {}
// An empty string is a value here, not a null; only the const char * constructor can produce a
// null string, from a null pointer.
CmpiData::CmpiData(const std::string &v) : _type(CMPI_string), _null(false), _text(v) {}
CmpiData::CmpiData(const CmpiName &v) : _type(CMPI_string), _null(false), _text(v.str()) {}
CmpiData::CmpiData(const CmpiDateTime &v) : _type(CMPI_dateTime), _null(false), _dateTime(v) {}
// The path is copied once into a shared const object. Copies of this CmpiData share it, and later
// changes to v do not reach it.
CmpiData::CmpiData(const CmpiObjectPath &v)
    : _type(CMPI_ref), _null(false), _ref(std::make_shared<const CmpiObjectPath>(v)) {}
CmpiData::CmpiData(const CmpiInstance &v)
    : _type(CMPI_instance), _null(false), _inst(std::make_shared<const CmpiInstance>(v)) {}
// The tag is the element type with the CMPI_ARRAY bit added, so an array of uint8 is tagged
// CMPI_uint8 | CMPI_ARRAY.
CmpiData::CmpiData(const CmpiArray &v)
    : _type(static_cast<CMPIType>(v.getType() | CMPI_ARRAY)), _null(false),
      _array(std::make_shared<const CmpiArray>(v)) {}

// A named factory, since CMPIChar16 and CMPIUint16 are the same C type and two constructors would
// clash.
CmpiData CmpiData::char16(CMPIChar16 v)
{
    CmpiData d;
    d._type = CMPI_char16;
    d._null = false;
    d._value.char16 = v;
    return d;
}

// Gate for the typed readers. The match is exact, with no widening: a uint8 read as CMPIUint32
// throws a type mismatch even though it would fit. The type is tested first, so a null of the
// wrong type reports the mismatch and not the null.
void CmpiData::requireType(CMPIType t) const
{
    if (_type != t)
        throw CmpiStatus(CMPI_RC_ERR_TYPE_MISMATCH,
                         "value of type " + cmpiTypeName(_type) + " where " + cmpiTypeName(t) + " is needed");
    if (_null)
        throw CmpiStatus(CMPI_RC_ERR_NO_SUCH_PROPERTY, "null value");
}

bool CmpiData::getBoolean() const { requireType(CMPI_boolean); return _value.boolean != 0; }
CmpiData::operator CMPIUint8() const { requireType(CMPI_uint8); return _value.uint8; }
CmpiData::operator CMPIUint16() const { requireType(CMPI_uint16); return _value.uint16; }
CmpiData::operator CMPIUint32() const { requireType(CMPI_uint32); return _value.uint32; }
CmpiData::operator CMPIUint64() const { requireType(CMPI_uint64); return _value.uint64; }
CmpiData::operator CMPISint8() const { requireType(CMPI_sint8); return _value.sint8; }
CmpiData::operator CMPISint16() const { requireType(CMPI_sint16); return _value.sint16; }
CmpiData::operator CMPISint32() const { requireType(CMPI_sint32); return _value.sint32; }
CmpiData::operator CMPISint64() const { requireType(CMPI_sint64); return _value.sint64; }
CmpiData::operator CMPIReal32() const { requireType(CMPI_real32); return _value.real32; }
CmpiData::operator CMPIReal64() const { requireType(CMPI_real64); return _value.real64; }
CmpiData::operator std::string() const { requireType(CMPI_string); return _text; }
CmpiData::operator CmpiDateTime() const { requireType(CMPI_dateTime); return _dateTime; }
// The dereference relies on the constructor, which sets _ref whenever it clears _null; requireType
// has ruled out the null case.
CmpiData::operator CmpiObjectPath() const { requireType(CMPI_ref); return *_ref; }
CmpiData::operator CmpiInstance() const { requireType(CMPI_instance); return *_inst; }

// Cannot use requireType, because any element type is acceptable here. Only the array property and
// the null flag are checked, and the caller gets a copy.
CmpiData::operator CmpiArray() const
{
    if (!isArray())
        throw CmpiStatus(CMPI_RC_ERR_TYPE_MISMATCH,
                         "value of type " + cmpiTypeName(_type) + " where an array is needed");
    if (_null || !_array)
        throw CmpiStatus(CMPI_RC_ERR_NO_SUCH_PROPERTY, "null value");
    return *_array;
}

// Text for display and for object paths. A null gives an empty string, so it looks the same as an
// empty string value; callers that must tell them apart have to ask isNull() first.
std::string CmpiData::str() const
{
    if (_null)
        return "";
    char buf[64];
    switch (_type) {
    case CMPI_boolean: return _value.boolean ? "true" : "false";
    // Written as the number of the code unit, not as a character: 'A' gives "65".
    case CMPI_char16: return std::to_string(_value.char16);
    case CMPI_uint8: return std::to_string(_value.uint8);
    case CMPI_uint16: return std::to_string(_value.uint16);
    case CMPI_uint32: return std::to_string(_value.uint32);
    case CMPI_uint64: return std::to_string(_value.uint64);
    case CMPI_sint8: return std::to_string(_value.sint8);
    case CMPI_sint16: return std::to_string(_value.sint16);
    case CMPI_sint32: return std::to_string(_value.sint32);
    case CMPI_sint64: return std::to_string(_value.sint64);
    // Nine significant digits are enough to read a 32-bit float back unchanged, and seventeen do
    // the same for the 64-bit case below.
    case CMPI_real32: snprintf(buf, sizeof buf, "%.9g", static_cast<double>(_value.real32)); return buf;
    case CMPI_real64: snprintf(buf, sizeof buf, "%.17g", _value.real64); return buf;
    case CMPI_string: return _text;
    case CMPI_dateTime: return _dateTime.str();
    case CMPI_ref: return _ref ? _ref->str() : "";
    // An instance is represented by its path alone; its properties do not appear in the text.
    case CMPI_instance: return _inst ? _inst->getPath().str() : "";
    default: break;
    }
    // Elements are joined without quotes, and a null element leaves a gap: 1, null, 3 becomes
    // {1,,3}.
    if (isArray() && _array) {
        std::string s = "{";
        for (CMPICount i = 0; i < _array->getSize(); ++i) {
            if (i)
                s += ",";
            s += _array->getElementAt(i).str();
        }
        return s + "}";
    }
    return "";
}

// Builds the C form of the value. A null keeps its type and carries a zeroed value with state
// CMPI_nullValue.
CMPIData CmpiData::toCMPI() const
{
    CMPIData d;
    d.type = _type;
    d.state = _null ? CMPI_nullValue : CMPI_goodValue;
    d.value = CMPIValue{};
    if (_null)
        return d;
    switch (_type) {
    case CMPI_string:
        // A string goes out as CMPI_chars with a pointer into _text. Nothing is copied, so the
        // result may be used only while this CmpiData exists and keeps its text. The const_cast
        // serves the C field type; the characters must not be written.
        d.type = CMPI_chars;
        d.value.chars = const_cast<char *>(_text.c_str());
        break;
    case CMPI_dateTime: case CMPI_ref: case CMPI_instance:
        break;
    default:
        if (!isArray())
            d.value = _value;
        break;
    }
    return d;
}

// Values are equal only if type and null flag agree as well: uint8 5 differs from uint16 5, and
// two nulls of one type are equal. Checking both first also means that the pointers dereferenced
// below belong to non-null values of the same kind.
bool CmpiData::operator==(const CmpiData &o) const
{
    if (_type != o._type || _null != o._null)
        return false;
    if (_null)
        return true;
    switch (_type) {
    case CMPI_boolean: return _value.boolean == o._value.boolean;
    case CMPI_char16: return _value.char16 == o._value.char16;
    case CMPI_uint8: return _value.uint8 == o._value.uint8;
    case CMPI_uint16: return _value.uint16 == o._value.uint16;
    case CMPI_uint32: return _value.uint32 == o._value.uint32;
    case CMPI_uint64: return _value.uint64 == o._value.uint64;
    case CMPI_sint8: return _value.sint8 == o._value.sint8;
    case CMPI_sint16: return _value.sint16 == o._value.sint16;
    case CMPI_sint32: return _value.sint32 == o._value.sint32;
    case CMPI_sint64: return _value.sint64 == o._value.sint64;
    // Plain floating point comparison, so a NaN is not equal even to itself.
    case CMPI_real32: return _value.real32 == o._value.real32;
    case CMPI_real64: return _value.real64 == o._value.real64;
    case CMPI_string: return _text == o._text;
    case CMPI_dateTime: return _dateTime == o._dateTime;
    case CMPI_ref: return *_ref == *o._ref;
    case CMPI_instance: return *_inst == *o._inst;
    default: break;
    }
    if (isArray())
        return *_array == *o._array;
    return true;
}

namespace {

struct TypeNameEntry {
    CMPIType type;
    const char *name;
};

// Used in both directions, so types and names must each stay unique; the first match wins.
const TypeNameEntry kTypeNames[] = {
    {CMPI_null, "null"},         {CMPI_boolean, "boolean"},   {CMPI_char16, "char16"},
    {CMPI_real32, "real32"},     {CMPI_real64, "real64"},     {CMPI_uint8, "uint8"},
    {CMPI_uint16, "uint16"},     {CMPI_uint32, "uint32"},     {CMPI_uint64, "uint64"},
    {CMPI_sint8, "sint8"},       {CMPI_sint16, "sint16"},     {CMPI_sint32, "sint32"},
    {CMPI_sint64, "sint64"},     {CMPI_instance, "instance"}, {CMPI_ref, "reference"},
    {CMPI_args, "args"},         {CMPI_class, "class"},       {CMPI_filter, "filter"},
    {CMPI_enumeration, "enumeration"}, {CMPI_string, "string"}, {CMPI_chars, "chars"},
    {CMPI_dateTime, "datetime"}, {CMPI_ptr, "ptr"},           {CMPI_charsptr, "charsptr"},
};

} // namespace

// Strips the array bit for the lookup and puts it back as a suffix: CMPI_uint8 | CMPI_ARRAY gives
// "uint8[]". A type not in the table becomes "type" followed by the full number, array bit
// included.
std::string cmpiTypeName(CMPIType type)
{
    const bool array = (type & CMPI_ARRAY) != 0;
    const CMPIType simple = static_cast<CMPIType>(type & ~CMPI_ARRAY);
    for (const TypeNameEntry &e : kTypeNames)
        if (e.type == simple)
            return std::string(e.name) + (array ? "[]" : "");
    return "type" + std::to_string(type);
}

// Reverse of cmpiTypeName, matching case exactly. CMPI_null is the answer for an unknown name.
CMPIType cmpiTypeFromName(const std::string &name)
{
    std::string base = name;
    bool array = false;
    // "uint8[]" is cut to "uint8" and remembered as an array. A bare "[]" is too short to be cut
    // and finds no match.
    if (base.size() > 2 && base.compare(base.size() - 2, 2, "[]") == 0) {
        array = true;
        base.resize(base.size() - 2);
    }
    // The null entry is skipped so that "null[]" cannot yield a type made of the array bit alone.
    for (const TypeNameEntry &e : kTypeNames)
        if (base == e.name && e.type != CMPI_null)
            return static_cast<CMPIType>(e.type | (array ? CMPI_ARRAY : 0));
    return CMPI_null;
}

// ---- CmpiArray ----------------------------------------------------------

CmpiArray::CmpiArray(CMPICount count, CMPIType type)
    : _type(static_cast<CMPIType>(type & ~CMPI_ARRAY)),
      _elements(count, CmpiData::nullValue(static_cast<CMPIType>(type & ~CMPI_ARRAY)))
{
}

// Returns a copy; changing it does not change the array. The size is fixed at construction, where
// every element starts as a null of the element type.
CmpiData CmpiArray::getElementAt(CMPICount index) const
{
    if (index >= _elements.size())
        throw CmpiStatus(CMPI_RC_ERR_NO_SUCH_PROPERTY, "array index " + std::to_string(index) + " out of range");
    return _elements[index];
}

void CmpiArray::setElementAt(CMPICount index, const CmpiData &value)
{
    if (index >= _elements.size())
        throw CmpiStatus(CMPI_RC_ERR_NO_SUCH_PROPERTY, "array index " + std::to_string(index) + " out of range");
    // An untyped null is accepted for any array, but a null typed as something else is refused
    // like any other mismatch.
    if (value.getType() != _type && !(value.isNull() && value.getType() == CMPI_null))
        throw CmpiStatus(CMPI_RC_ERR_TYPE_MISMATCH,
                         "element of type " + cmpiTypeName(value.getType()) + " in an array of " + cmpiTypeName(_type));
    // Every null is stored with the array's own type, so that all elements keep type _type.
    _elements[index] = value.isNull() ? CmpiData::nullValue(_type) : value;
}

// Lets a plain int be stored in an array of any integer type, by converting it to the element type
// after a range check. Without the check the cast would wrap: 300 would enter a uint8 array as 44,
// whereas here it throws.
void CmpiArray::setElementAt(CMPICount index, int v)
{
    auto range = [&](long long lo, long long hi) {
        if (v < lo || v > hi)
            throw CmpiStatus(CMPI_RC_ERR_INVALID_PARAMETER,
                             std::to_string(v) + " out of range for " + cmpiTypeName(_type));
    };
    switch (_type) {
    case CMPI_uint8: range(0, 255); setElementAt(index, CmpiData(static_cast<CMPIUint8>(v))); return;
    case CMPI_uint16: range(0, 65535); setElementAt(index, CmpiData(static_cast<CMPIUint16>(v))); return;
    // An int cannot exceed the upper limit here, so only negative values are refused.
    case CMPI_uint32: range(0, std::numeric_limits<int>::max()); setElementAt(index, CmpiData(static_cast<CMPIUint32>(v))); return;
    case CMPI_uint64: range(0, std::numeric_limits<int>::max()); setElementAt(index, CmpiData(static_cast<CMPIUint64>(v))); return;
    case CMPI_sint8: range(-128, 127); setElementAt(index, CmpiData(static_cast<CMPISint8>(v))); return;
    case CMPI_sint16: range(-32768, 32767); setElementAt(index, CmpiData(static_cast<CMPISint16>(v))); return;
    case CMPI_sint32: setElementAt(index, CmpiData(static_cast<CMPISint32>(v))); return;
    case CMPI_sint64: setElementAt(index, CmpiData(static_cast<CMPISint64>(v))); return;
    // For boolean, string, real and other element types the sint32 value is sent on purpose into
    // the type check of the other overload, which throws.
    default: setElementAt(index, CmpiData(static_cast<CMPISint32>(v))); return; // type mismatch
    }
}

} // namespace CmpiCpp
