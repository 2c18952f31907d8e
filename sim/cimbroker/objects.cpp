/*
 * Makes, owns and frees the objects that providers hold as CMPI handles, and converts data between
 * those handles and the C++ values. The new... functions put a value in a box and give it to the
 * arena open on the thread, or to a shared one if none is open; an arena deletes what is left in
 * it when it ends. Boxes from copyContext belong to no arena and stay until released. In the other
 * direction, values are read straight from the broker's own boxes and through fromCMPI from
 * foreign ones.
 */
#include "objects.h"

#include "boxes.h"

#include <cstring>
#include <utility>

#include "CmpiConvert.h"

namespace cimbroker {

using namespace CmpiCpp;
using namespace boxes;

namespace {

// Per thread, so calls running at the same time do not adopt each other's objects. Arenas nest
// through _outer and must end in reverse order on the thread that opened them.
thread_local Arena *tCurrent = nullptr;

} // namespace

// ---- arenas ----

Arena::Arena() : _outer(tCurrent), _current(true) { tCurrent = this; }

// Does not become current, and so its end does not touch tCurrent either.
Arena::Arena(Detached) : _outer(nullptr), _current(false) {}

Arena::~Arena()
{
    if (_current)
        tCurrent = _outer;
    std::lock_guard<std::mutex> g(_mutex);
    // The next link is read before the delete, as it goes with the object.
    while (Object *o = _first) {
        _first = o->next;
        o->arena = nullptr;
        delete o;
    }
}

// Constant time, however many objects a call makes: a call that returns
// tens of thousands of instances makes millions.
void Arena::add(Object *o)
{
    // The lock is needed because threads without an arena share orphans(), and a box may be
    // released on another thread than the one that made it.
    std::lock_guard<std::mutex> g(_mutex);
    o->arena = this;
    o->prev = nullptr;
    o->next = _first;
    if (_first)
        _first->prev = o;
    _first = o;
}

// O must be in this arena's list. For a list C, B, A, removing B links C to A both ways; removing
// C, which has no prev, moves _first to B. The object itself is not deleted.
void Arena::remove(Object *o)
{
    std::lock_guard<std::mutex> g(_mutex);
    if (o->prev)
        o->prev->next = o->next;
    else
        _first = o->next;
    if (o->next)
        o->next->prev = o->prev;
    o->prev = o->next = nullptr;
    o->arena = nullptr;
}

// Holds the objects made on threads with no open arena. They stay until released or until the
// program ends.
Arena &Arena::orphans()
{
    static Arena a{Detached()};
    return a;
}

void adopt(Object *o)
{
    (tCurrent ? *tCurrent : Arena::orphans()).add(o);
}

void releaseObject(Object *o)
{
    if (!o)
        return;
    // A box without an arena, such as one from copyContext, is in no list and is just deleted.
    if (o->arena)
        o->arena->remove(o);
    delete o;
}

template <class T>
static T *adopted(T *o)
{
    adopt(o);
    return o;
}

CMPIString *newString(const std::string &s) { return &adopted(BString::make(s))->shell.cmpi; }
CMPIArray *newArray(const CmpiArray &a) { return &adopted(BArray::make(a))->shell.cmpi; }
CMPIDateTime *newDateTime(const CmpiDateTime &dt) { return &adopted(BDateTime::make(dt))->shell.cmpi; }
CMPIObjectPath *newObjectPath(const CmpiObjectPath &p) { return &adopted(BObjectPath::make(p))->shell.cmpi; }
CMPIInstance *newInstance(const CmpiInstance &i) { return &adopted(BInstance::make(i))->shell.cmpi; }
CMPIArgs *newArgs(const CmpiArgs &a) { return &adopted(BArgs::make(a))->shell.cmpi; }
CMPIEnumeration *newEnumeration(const std::vector<CmpiData> &items)
{
    return &adopted(BEnumeration::make(Cursor{items, 0}))->shell.cmpi;
}

// The entries a provider may look up by name: the namespace, the principal "root" and invocation
// flags of 0.
CMPIContext *newContext(const std::string &nameSpace)
{
    CmpiArgs e;
    e.setArg(CMPIInitNameSpace, CmpiData(nameSpace));
    e.setArg(CMPIPrincipal, CmpiData("root"));
    e.setArg(CMPIInvocationFlags, CmpiData(static_cast<CMPIUint32>(0)));
    return &adopted(BContext::make(e))->shell.cmpi;
}

// Not adopted, so the copy survives the call it was made in and has to be released by its holder.
// A null or foreign context gives NULL.
CMPIContext *copyContext(const CMPIContext *ctx)
{
    BContext *b = self<BContext>(ctx);
    return b ? &BContext::make(b->value)->shell.cmpi : nullptr;
}

CMPISelectExp *newSelectExp(const std::string &query) { return &adopted(BSelectExp::make(query))->shell.cmpi; }

// Keeps the pointer only: the sink must outlive every use of the result handle.
CMPIResult *newResult(ResultSink *sink) { return &adopted(BResult::make(sink))->shell.cmpi; }

// Points into the box, so the pointer is good only until the box is released.
template <class B, class C>
static auto valueOf(const C *c) -> decltype(&std::declval<B &>().value)
{
    B *b = self<B>(c);
    return b ? &b->value : nullptr;
}
CmpiInstance *instanceValue(const CMPIInstance *i) { return valueOf<BInstance>(i); }

CmpiObjectPath copyValue(const CMPIObjectPath *p)
{
    const CmpiObjectPath *v = valueOf<BObjectPath>(p);
    return v ? *v : fromCMPI(p);
}

CmpiInstance copyValue(const CMPIInstance *i)
{
    const CmpiInstance *v = valueOf<BInstance>(i);
    return v ? *v : fromCMPI(i);
}

CmpiArgs copyValue(const CMPIArgs *a)
{
    const CmpiArgs *v = valueOf<BArgs>(a);
    return v ? *v : fromCMPI(a);
}

CmpiData readData(const CMPIData &d)
{
    // Tested first, because the union of a null or bad value may hold no usable pointer.
    if (d.state & (CMPI_nullValue | CMPI_notFound | CMPI_badValue))
        return fromCMPI(d);
    // Array types carry the CMPI_ARRAY bit beside the element type, so they would match no case of
    // the switch below.
    if (d.type & CMPI_ARRAY) {
        if (const CmpiArray *v = valueOf<BArray>(d.value.array))
            return CmpiData(*v);
        return fromCMPI(d);
    }
    switch (d.type) {
    case CMPI_string:
        if (const std::string *v = valueOf<BString>(d.value.string))
            return CmpiData(*v);
        break;
    case CMPI_dateTime:
        if (const CmpiDateTime *v = valueOf<BDateTime>(d.value.dateTime))
            return CmpiData(*v);
        break;
    case CMPI_ref:
        if (d.value.ref)
            return CmpiData(copyValue(d.value.ref));
        break;
    case CMPI_instance:
        if (d.value.inst)
            return CmpiData(copyValue(d.value.inst));
        break;
    default:
        break;
    }
    return fromCMPI(d);
}
CmpiObjectPath *pathValue(const CMPIObjectPath *p) { return valueOf<BObjectPath>(p); }
CmpiArgs *argsValue(const CMPIArgs *a) { return valueOf<BArgs>(a); }

CmpiData dataFromValue(const CMPIValue *value, CMPIType type)
{
    if (!value)
        return CmpiData::nullValue(type == CMPI_chars ? static_cast<CMPIType>(CMPI_string) : type);
    // A CMPI_chars value pointer is the text itself.
    if (type == CMPI_chars)
        return CmpiData(std::string(reinterpret_cast<const char *>(value)));
    // Only the bytes of TYPE are read, as bytes: a provider may point at a
    // variable of that type alone (&uint32Var), not at a whole, aligned
    // CMPIValue.
    CMPIData d;
    d.type = type;
    d.state = CMPI_goodValue;
    d.value = CMPIValue{};
    size_t size = sizeof(void *); // a string, datetime, reference, instance or array
    switch (type) {
    case CMPI_boolean: case CMPI_uint8: case CMPI_sint8: size = 1; break;
    case CMPI_char16: case CMPI_uint16: case CMPI_sint16: size = 2; break;
    case CMPI_uint32: case CMPI_sint32: case CMPI_real32: size = 4; break;
    case CMPI_uint64: case CMPI_sint64: case CMPI_real64: size = 8; break;
    default: break;
    }
    // Members of a union all start at its first byte, so copying SIZE bytes there fills the right
    // one. For a CMPI_uint32, 4 bytes are read and the rest stay zero.
    std::memcpy(&d.value, value, size);
    return readData(d);
}

// The reverse of readData. Objects are boxed in the current arena, so the result must not be kept
// beyond it; a null value keeps its type but gets no box.
CMPIData dataToCMPI(const CmpiData &v)
{
    CMPIData d;
    d.type = v.getType();
    d.state = v.isNull() ? CMPI_nullValue : CMPI_goodValue;
    d.value = CMPIValue{};
    if (v.isNull())
        return d;
    if (v.isArray()) {
        d.value.array = newArray(static_cast<CmpiArray>(v));
        return d;
    }
    switch (v.getType()) {
    case CMPI_string: d.value.string = newString(v.str()); break;
    case CMPI_dateTime: d.value.dateTime = newDateTime(static_cast<CmpiDateTime>(v)); break;
    case CMPI_ref: d.value.ref = newObjectPath(static_cast<CmpiObjectPath>(v)); break;
    case CMPI_instance: d.value.inst = newInstance(static_cast<CmpiInstance>(v)); break;
    default: d.value = v.toCMPI().value; break;
    }
    return d;
}

CMPIStatus okStatus() { return CMPIStatus{CMPI_RC_OK, nullptr}; }

// The message is a string of the current arena and is gone when that ends. An empty MSG leaves the
// pointer null.
CMPIStatus errorStatus(CMPIrc rc, const std::string &msg)
{
    CMPIStatus st{rc, nullptr};
    if (!msg.empty())
        st.msg = newString(msg);
    return st;
}

} // namespace cimbroker
