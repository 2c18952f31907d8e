// The boxes of the broker's objects: the C shell of each CMPI type around
// its wrapper value, and the function table of each type (object_tables.cpp).
// Internal to objects.cpp and object_tables.cpp.
#ifndef CIMBROKER_BOXES_H
#define CIMBROKER_BOXES_H

#include "objects.h"

#include <type_traits>

namespace cimbroker {
namespace boxes {

using namespace CmpiCpp;

// A broker object: the C shell of CMPI type C (hdl, ft) around a value V.
// Each type's function table is its Box::table, defined below. The object is
// found from its shell, not from hdl, which is free for what brokers keep
// there (a string's hdl is its text).
template <class C, class V>
struct Box : Object {
    using FT = std::remove_const_t<std::remove_pointer_t<decltype(C::ft)>>;
    static const FT table;
    struct Shell {
        C cmpi;
        Box *box;
    };
    Shell shell;
    V value;

    static Box *make(const V &v)
    {
        Box *b = new Box;
        b->value = v;
        b->shell.cmpi.hdl = handle(b);
        b->shell.cmpi.ft = &table;
        b->shell.box = b;
        return b;
    }
    static void *handle(Box *b) { return static_cast<Object *>(b); }
    // The object behind C; NULL for a null or foreign object.
    static Box *of(const C *c)
    {
        return c && c->ft == &table ? reinterpret_cast<const Shell *>(c)->box : nullptr;
    }
};

template <class B, class C>
B *self(const C *c)
{
    return B::of(c);
}

struct Cursor {
    std::vector<CmpiData> items;
    size_t next = 0;
};

using BString = Box<CMPIString, std::string>;
using BDateTime = Box<CMPIDateTime, CmpiDateTime>;
using BArray = Box<CMPIArray, CmpiArray>;
using BObjectPath = Box<CMPIObjectPath, CmpiObjectPath>;
using BInstance = Box<CMPIInstance, CmpiInstance>;
using BArgs = Box<CMPIArgs, CmpiArgs>;
using BEnumeration = Box<CMPIEnumeration, Cursor>;
using BContext = Box<CMPIContext, CmpiArgs>;
using BSelectExp = Box<CMPISelectExp, std::string>;
using BResult = Box<CMPIResult, ResultSink *>;

template <>
const BString::FT BString::table;
template <>
const BDateTime::FT BDateTime::table;
template <>
const BArray::FT BArray::table;
template <>
const BObjectPath::FT BObjectPath::table;
template <>
const BInstance::FT BInstance::table;
template <>
const BArgs::FT BArgs::table;
template <>
const BEnumeration::FT BEnumeration::table;
template <>
const BContext::FT BContext::table;
template <>
const BSelectExp::FT BSelectExp::table;
template <>
const BResult::FT BResult::table;

// A string's hdl is its text (object_tables.cpp).
template <>
void *BString::handle(BString *b);

} // namespace boxes
} // namespace cimbroker

#endif
