#include "objects.h"

#include <cstring>
#include <type_traits>
#include <utility>

#include "CmpiConvert.h"


namespace cimbroker {

using namespace CmpiCpp;

namespace {

thread_local Arena *tCurrent = nullptr;


void setRc(CMPIStatus *rc, CMPIrc code)
{
    if (rc) {
        rc->rc = code;
        rc->msg = nullptr;
    }
}

CMPIData missing()
{
    CMPIData d;
    d.type = CMPI_null;
    d.state = CMPI_notFound | CMPI_nullValue;
    d.value = CMPIValue{};
    return d;
}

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

// A string's hdl is its text, as the published CMGetCharPtr reads it.
template <>
void *BString::handle(BString *b)
{
    return const_cast<char *>(b->value.c_str());
}

// F applied to the object behind C; a null or foreign handle answers
// CMPI_RC_ERR_INVALID_HANDLE and the zero of F's type.
template <class B, class C, class F>
auto with(const C *c, CMPIStatus *rc, F f) -> decltype(f(std::declval<B &>()))
{
    B *b = self<B>(c);
    setRc(rc, b ? CMPI_RC_OK : CMPI_RC_ERR_INVALID_HANDLE);
    return b ? f(*b) : decltype(f(*b)){};
}

// Runs F; a wrapper's CmpiStatus becomes the answer.
template <class F>
CMPIStatus guarded(F f)
{
    try {
        f();
    } catch (const CmpiStatus &s) {
        return errorStatus(s.getRC(), s.getMsg());
    }
    return okStatus();
}

template <class B, class C>
CMPIStatus release(C *c)
{
    releaseObject(self<B>(c));
    return okStatus();
}

template <class B, class C>
C *clone(const C *c, CMPIStatus *rc)
{
    return with<B>(c, rc, [](B &b) { return &B::make(b.value)->shell.cmpi; });
}

// The named values of properties, arguments, context entries and keys.
bool hasEntry(const CmpiInstance &v, const char *name) { return v.hasProperty(name); }
bool hasEntry(const CmpiArgs &v, const char *name) { return v.hasArg(name); }
bool hasEntry(const CmpiObjectPath &v, const char *name) { return v.hasKey(name); }
CmpiData entryValue(const CmpiInstance &v, const char *name) { return v.getProperty(name); }
CmpiData entryValue(const CmpiArgs &v, const char *name) { return v.getArg(name); }
CmpiData entryValue(const CmpiObjectPath &v, const char *name) { return v.getKey(name); }
const CmpiInstance::PropertyList &entries(const CmpiInstance &v) { return v.getProperties(); }
const CmpiArgs::ArgList &entries(const CmpiArgs &v) { return v.getArgs(); }
const CmpiObjectPath::KeyList &entries(const CmpiObjectPath &v) { return v.getKeys(); }
// Keys are marked as such.
template <class V>
CMPIValueState entryState(const V &) { return 0; }
CMPIValueState entryState(const CmpiObjectPath &) { return CMPI_keyValue; }

template <class B, class C>
CMPIData entry(const C *c, const char *name, CMPIStatus *rc)
{
    B *b = self<B>(c);
    if (!b || !name || !hasEntry(b->value, name)) {
        setRc(rc, b ? CMPI_RC_ERR_NO_SUCH_PROPERTY : CMPI_RC_ERR_INVALID_HANDLE);
        return missing();
    }
    setRc(rc, CMPI_RC_OK);
    CMPIData d = dataToCMPI(entryValue(b->value, name));
    d.state |= entryState(b->value);
    return d;
}

template <class B, class C>
CMPIData entryAt(const C *c, CMPICount i, CMPIString **name, CMPIStatus *rc)
{
    B *b = self<B>(c);
    if (!b || i >= entries(b->value).size()) {
        setRc(rc, b ? CMPI_RC_ERR_NO_SUCH_PROPERTY : CMPI_RC_ERR_INVALID_HANDLE);
        return missing();
    }
    setRc(rc, CMPI_RC_OK);
    const auto &e = entries(b->value)[i];
    if (name)
        *name = newString(e.first.str());
    CMPIData d = dataToCMPI(e.second);
    d.state |= entryState(b->value);
    return d;
}

template <class B, class C>
CMPICount entryCount(const C *c, CMPIStatus *rc)
{
    return with<B>(c, rc, [](B &b) { return static_cast<CMPICount>(entries(b.value).size()); });
}

// ---- String ----

const char *strChars(const CMPIString *s, CMPIStatus *rc)
{
    return with<BString>(s, rc, [](BString &b) { return b.value.c_str(); });
}
template <>
const CMPIStringFT BString::table = {CMPICurrentVersion, release<BString>, clone<BString>, strChars};

// ---- DateTime ----

CMPIUint64 dtBinary(const CMPIDateTime *d, CMPIStatus *rc)
{
    return with<BDateTime>(d, rc, [](BDateTime &b) { return b.value.getBinary(); });
}
CMPIString *dtString(const CMPIDateTime *d, CMPIStatus *rc)
{
    return with<BDateTime>(d, rc, [](BDateTime &b) { return newString(b.value.str()); });
}
CMPIBoolean dtInterval(const CMPIDateTime *d, CMPIStatus *rc)
{
    return with<BDateTime>(d, rc, [](BDateTime &b) -> CMPIBoolean { return b.value.isInterval(); });
}
template <>
const CMPIDateTimeFT BDateTime::table = {CMPICurrentVersion, release<BDateTime>, clone<BDateTime>,
                                         dtBinary,           dtString,           dtInterval};

// ---- Array ----

CMPICount arrSize(const CMPIArray *a, CMPIStatus *rc)
{
    return with<BArray>(a, rc, [](BArray &b) { return b.value.getSize(); });
}
CMPIType arrType(const CMPIArray *a, CMPIStatus *rc)
{
    // A foreign handle answers CMPI_null (0).
    return with<BArray>(a, rc, [](BArray &b) { return b.value.getType(); });
}
CMPIData arrGet(const CMPIArray *a, CMPICount i, CMPIStatus *rc)
{
    BArray *b = self<BArray>(a);
    if (!b || i >= b->value.getSize()) {
        setRc(rc, b ? CMPI_RC_ERR_NO_SUCH_PROPERTY : CMPI_RC_ERR_INVALID_HANDLE);
        return missing();
    }
    setRc(rc, CMPI_RC_OK);
    return dataToCMPI(b->value.getElementAt(i));
}
CMPIStatus arrSet(CMPIArray *a, CMPICount i, const CMPIValue *v, CMPIType t)
{
    BArray *b = self<BArray>(a);
    if (!b)
        return errorStatus(CMPI_RC_ERR_INVALID_HANDLE, "not a broker array");
    // A text element of a string array may come as chars.
    return guarded([&] { b->value.setElementAt(i, dataFromValue(v, t)); });
}
template <>
const CMPIArrayFT BArray::table = {CMPICurrentVersion, release<BArray>, clone<BArray>, arrSize, arrType, arrGet,
                                   arrSet};

// ---- ObjectPath ----

#define OP_OR_FAIL(o)                                                        \
    BObjectPath *b = self<BObjectPath>(o);                                   \
    if (!b)                                                                  \
        return errorStatus(CMPI_RC_ERR_INVALID_HANDLE, "not a broker path");
CMPIStatus opSetNs(CMPIObjectPath *o, const char *ns)
{
    OP_OR_FAIL(o);
    b->value.setNameSpace(ns);
    return okStatus();
}
CMPIString *opGetNs(const CMPIObjectPath *o, CMPIStatus *rc)
{
    return with<BObjectPath>(o, rc, [](BObjectPath &b) { return newString(b.value.getNameSpace().str()); });
}
CMPIStatus opSetHost(CMPIObjectPath *o, const char *h)
{
    OP_OR_FAIL(o);
    b->value.setHost(h);
    return okStatus();
}
CMPIString *opGetHost(const CMPIObjectPath *o, CMPIStatus *rc)
{
    return with<BObjectPath>(o, rc, [](BObjectPath &b) { return newString(b.value.getHost().str()); });
}
CMPIStatus opSetClass(CMPIObjectPath *o, const char *c)
{
    OP_OR_FAIL(o);
    b->value.setClassName(c);
    return okStatus();
}
CMPIString *opGetClass(const CMPIObjectPath *o, CMPIStatus *rc)
{
    return with<BObjectPath>(o, rc, [](BObjectPath &b) { return newString(b.value.getClassName().str()); });
}
CMPIStatus opAddKey(CMPIObjectPath *o, const char *name, const CMPIValue *v, const CMPIType t)
{
    OP_OR_FAIL(o);
    if (!name)
        return errorStatus(CMPI_RC_ERR_INVALID_PARAMETER, "key without a name");
    return guarded([&] { b->value.addKey(name, dataFromValue(v, t)); });
}
CMPIStatus opSetNsFrom(CMPIObjectPath *o, const CMPIObjectPath *src)
{
    OP_OR_FAIL(o);
    BObjectPath *s = self<BObjectPath>(src);
    if (!s)
        return errorStatus(CMPI_RC_ERR_INVALID_HANDLE, "not a broker path");
    b->value.setNameSpace(s->value.getNameSpace());
    return okStatus();
}
CMPIStatus opSetHostNsFrom(CMPIObjectPath *o, const CMPIObjectPath *src)
{
    OP_OR_FAIL(o);
    BObjectPath *s = self<BObjectPath>(src);
    if (!s)
        return errorStatus(CMPI_RC_ERR_INVALID_HANDLE, "not a broker path");
    b->value.setNameSpace(s->value.getNameSpace());
    b->value.setHost(s->value.getHost());
    return okStatus();
}
CMPIData opQualifier(const CMPIObjectPath *, const char *, CMPIStatus *rc)
{
    setRc(rc, CMPI_RC_ERR_NOT_SUPPORTED);
    return missing();
}
CMPIData opPropQualifier(const CMPIObjectPath *, const char *, const char *, CMPIStatus *rc)
{
    setRc(rc, CMPI_RC_ERR_NOT_SUPPORTED);
    return missing();
}
CMPIData opParamQualifier(const CMPIObjectPath *, const char *, const char *, const char *, CMPIStatus *rc)
{
    setRc(rc, CMPI_RC_ERR_NOT_SUPPORTED);
    return missing();
}
CMPIString *opToString(const CMPIObjectPath *o, CMPIStatus *rc)
{
    return with<BObjectPath>(o, rc, [](BObjectPath &b) { return newString(b.value.str()); });
}
template <>
const CMPIObjectPathFT BObjectPath::table = {
    CMPICurrentVersion,       release<BObjectPath>, clone<BObjectPath>, opSetNs,          opGetNs,
    opSetHost,                opGetHost,            opSetClass,         opGetClass,       opAddKey,
    entry<BObjectPath>,       entryAt<BObjectPath>, entryCount<BObjectPath>, opSetNsFrom, opSetHostNsFrom,
    opQualifier,              opPropQualifier,      opPropQualifier,    opParamQualifier, opToString,
};

// ---- Instance ----

CMPIStatus instSetProp(const CMPIInstance *i, const char *name, const CMPIValue *v, CMPIType t)
{
    BInstance *b = self<BInstance>(i);
    if (!b)
        return errorStatus(CMPI_RC_ERR_INVALID_HANDLE, "not a broker instance");
    if (!name)
        return errorStatus(CMPI_RC_ERR_INVALID_PARAMETER, "property without a name");
    return guarded([&] { b->value.addProperty(name, dataFromValue(v, t)); });
}
CMPIObjectPath *instGetPath(const CMPIInstance *i, CMPIStatus *rc)
{
    return with<BInstance>(i, rc, [](BInstance &b) { return newObjectPath(b.value.getPath()); });
}
CMPIStatus instSetFilter(CMPIInstance *, const char **, const char **) { return okStatus(); }
CMPIStatus instSetPath(CMPIInstance *i, const CMPIObjectPath *op)
{
    BInstance *b = self<BInstance>(i);
    BObjectPath *p = self<BObjectPath>(op);
    if (!b || !p)
        return errorStatus(CMPI_RC_ERR_INVALID_HANDLE, "not a broker object");
    b->value.setPath(p->value);
    return okStatus();
}
CMPIStatus instSetPropOrigin(const CMPIInstance *i, const char *name, const CMPIValue *v, const CMPIType t,
                             const char *)
{
    return instSetProp(i, name, v, t);
}
template <>
const CMPIInstanceFT BInstance::table = {
    CMPICurrentVersion, release<BInstance>, clone<BInstance>, entry<BInstance>, entryAt<BInstance>,
    entryCount<BInstance>, instSetProp,     instGetPath,      instSetFilter,    instSetPath,
    instSetPropOrigin,
};

// ---- Args ----

CMPIStatus argsAdd(const CMPIArgs *a, const char *name, const CMPIValue *v, const CMPIType t)
{
    BArgs *b = self<BArgs>(a);
    if (!b)
        return errorStatus(CMPI_RC_ERR_INVALID_HANDLE, "not broker arguments");
    if (!name)
        return errorStatus(CMPI_RC_ERR_INVALID_PARAMETER, "argument without a name");
    return guarded([&] { b->value.setArg(name, dataFromValue(v, t)); });
}
template <>
const CMPIArgsFT BArgs::table = {CMPICurrentVersion, release<BArgs>,  clone<BArgs>,     argsAdd,
                                 entry<BArgs>,       entryAt<BArgs>, entryCount<BArgs>};

// ---- Enumeration ----

CMPIData enNext(const CMPIEnumeration *e, CMPIStatus *rc)
{
    BEnumeration *b = self<BEnumeration>(e);
    if (!b || b->value.next >= b->value.items.size()) {
        setRc(rc, b ? CMPI_RC_ERR_NOT_FOUND : CMPI_RC_ERR_INVALID_HANDLE);
        return missing();
    }
    setRc(rc, CMPI_RC_OK);
    return dataToCMPI(b->value.items[b->value.next++]);
}
CMPIBoolean enHasNext(const CMPIEnumeration *e, CMPIStatus *rc)
{
    return with<BEnumeration>(e, rc,
                              [](BEnumeration &b) -> CMPIBoolean { return b.value.next < b.value.items.size(); });
}
CMPIArray *enToArray(const CMPIEnumeration *e, CMPIStatus *rc)
{
    BEnumeration *b = self<BEnumeration>(e);
    if (!b) {
        setRc(rc, CMPI_RC_ERR_INVALID_HANDLE);
        return nullptr;
    }
    const std::vector<CmpiData> &items = b->value.items;
    CMPIType t = items.empty() ? static_cast<CMPIType>(CMPI_instance) : items[0].getType();
    CmpiArray a(static_cast<CMPICount>(items.size()), t);
    try {
        for (size_t i = 0; i < items.size(); ++i)
            a.setElementAt(static_cast<CMPICount>(i), items[i]);
    } catch (const CmpiStatus &s) {
        setRc(rc, s.getRC());
        return nullptr;
    }
    setRc(rc, CMPI_RC_OK);
    return newArray(a);
}
template <>
const CMPIEnumerationFT BEnumeration::table = {CMPICurrentVersion, release<BEnumeration>, clone<BEnumeration>,
                                               enNext,             enHasNext,             enToArray};

// ---- Context ----

CMPIStatus ctxAdd(const CMPIContext *c, const char *name, const CMPIValue *v, const CMPIType t)
{
    BContext *b = self<BContext>(c);
    if (!b || !name)
        return errorStatus(CMPI_RC_ERR_INVALID_HANDLE, "not a broker context");
    return guarded([&] { b->value.setArg(name, dataFromValue(v, t)); });
}
// As in the hypervisor's broker, a context is not cloned: a provider that
// keeps one asks prepareAttachThread for a copy of its own.
CMPIContext *ctxClone(const CMPIContext *, CMPIStatus *rc)
{
    setRc(rc, CMPI_RC_ERR_NOT_SUPPORTED);
    return nullptr;
}
template <>
const CMPIContextFT BContext::table = {CMPICurrentVersion, release<BContext>, ctxClone, entry<BContext>,
                                       entryAt<BContext>,  entryCount<BContext>, ctxAdd};

// ---- SelectExp ----

CMPISelectExp *seClone(const CMPISelectExp *, CMPIStatus *rc)
{
    setRc(rc, CMPI_RC_ERR_NOT_SUPPORTED);
    return nullptr;
}
CMPIBoolean seEvaluate(const CMPISelectExp *, const CMPIInstance *, CMPIStatus *rc)
{
    setRc(rc, CMPI_RC_OK);
    return 1;
}
CMPIString *seString(const CMPISelectExp *s, CMPIStatus *rc)
{
    return with<BSelectExp>(s, rc, [](BSelectExp &b) { return newString(b.value); });
}
CMPISelectCond *seCond(const CMPISelectExp *, CMPIStatus *rc)
{
    setRc(rc, CMPI_RC_ERR_NOT_SUPPORTED);
    return nullptr;
}
CMPIBoolean seAccessor(const CMPISelectExp *, CMPIAccessor *, void *, CMPIStatus *rc)
{
    setRc(rc, CMPI_RC_OK);
    return 1;
}
template <>
const CMPISelectExpFT BSelectExp::table = {CMPICurrentVersion, release<BSelectExp>, seClone, seEvaluate, seString,
                                           seCond,             seCond,              seAccessor};

// ---- Result ----

CMPIResult *resClone(const CMPIResult *, CMPIStatus *rc)
{
    setRc(rc, CMPI_RC_ERR_NOT_SUPPORTED);
    return nullptr;
}
// Results are copied at once: the provider may release what it returned.
CMPIStatus resData(const CMPIResult *r, const CMPIValue *v, const CMPIType t)
{
    BResult *b = self<BResult>(r);
    if (!b)
        return errorStatus(CMPI_RC_ERR_INVALID_HANDLE, "not a broker result");
    return guarded([&] { b->value->items.push_back(dataFromValue(v, t)); });
}
CMPIStatus resInstance(const CMPIResult *r, const CMPIInstance *i)
{
    BResult *b = self<BResult>(r);
    if (!b || !i)
        return errorStatus(CMPI_RC_ERR_INVALID_PARAMETER, "no instance");
    return guarded([&] { b->value->items.push_back(CmpiData(copyValue(i))); });
}
CMPIStatus resPath(const CMPIResult *r, const CMPIObjectPath *p)
{
    BResult *b = self<BResult>(r);
    if (!b || !p)
        return errorStatus(CMPI_RC_ERR_INVALID_PARAMETER, "no object path");
    return guarded([&] { b->value->items.push_back(CmpiData(copyValue(p))); });
}
CMPIStatus resDone(const CMPIResult *r)
{
    BResult *b = self<BResult>(r);
    if (!b)
        return errorStatus(CMPI_RC_ERR_INVALID_HANDLE, "not a broker result");
    b->value->done = true;
    return okStatus();
}
CMPIStatus resError(const CMPIResult *, const CMPIError *) { return errorStatus(CMPI_RC_ERR_NOT_SUPPORTED, "returnError"); }
template <>
const CMPIResultFT BResult::table = {CMPICurrentVersion, release<BResult>, resClone, resData, resInstance, resPath,
                                     resDone,            resError};

} // namespace

// ---- arenas ----

Arena::Arena() : _outer(tCurrent), _current(true) { tCurrent = this; }

Arena::Arena(Detached) : _outer(nullptr), _current(false) {}

Arena::~Arena()
{
    if (_current)
        tCurrent = _outer;
    std::lock_guard<std::mutex> g(_mutex);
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
    std::lock_guard<std::mutex> g(_mutex);
    o->arena = this;
    o->prev = nullptr;
    o->next = _first;
    if (_first)
        _first->prev = o;
    _first = o;
}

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

CMPIContext *newContext(const std::string &nameSpace)
{
    CmpiArgs e;
    e.setArg(CMPIInitNameSpace, CmpiData(nameSpace));
    e.setArg(CMPIPrincipal, CmpiData("root"));
    e.setArg(CMPIInvocationFlags, CmpiData(static_cast<CMPIUint32>(0)));
    return &adopted(BContext::make(e))->shell.cmpi;
}

CMPIContext *copyContext(const CMPIContext *ctx)
{
    BContext *b = self<BContext>(ctx);
    return b ? &BContext::make(b->value)->shell.cmpi : nullptr;
}

CMPISelectExp *newSelectExp(const std::string &query) { return &adopted(BSelectExp::make(query))->shell.cmpi; }

CMPIResult *newResult(ResultSink *sink) { return &adopted(BResult::make(sink))->shell.cmpi; }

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
    if (d.state & (CMPI_nullValue | CMPI_notFound | CMPI_badValue))
        return fromCMPI(d);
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
    std::memcpy(&d.value, value, size);
    return readData(d);
}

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

CMPIStatus errorStatus(CMPIrc rc, const std::string &msg)
{
    CMPIStatus st{rc, nullptr};
    if (!msg.empty())
        st.msg = newString(msg);
    return st;
}

} // namespace cimbroker
