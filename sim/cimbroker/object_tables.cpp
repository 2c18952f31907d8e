// The function tables of the broker's objects: what a provider calls
// through each object's ft.
#include "boxes.h"

#include <cstring>
#include <utility>

#include "CmpiConvert.h"

namespace cimbroker {
namespace boxes {

namespace {

// RC may be NULL when the provider does not want the status. The message is cleared as well, so
// that no stale or uninitialised pointer is left beside the new code.
void setRc(CMPIStatus *rc, CMPIrc code)
{
    if (rc) {
        rc->rc = code;
        rc->msg = nullptr;
    }
}

// Goes with an error code. Both state bits are set, so a provider that tests either one sees that
// there is no value, and the zeroed union gives a null pointer to one that tests neither.
CMPIData missing()
{
    CMPIData d;
    d.type = CMPI_null;
    d.state = CMPI_notFound | CMPI_nullValue;
    d.value = CMPIValue{};
    return d;
}

} // namespace

// A string's hdl is its text, as the published CMGetCharPtr reads it.
template <>
void *BString::handle(BString *b)
{
    // The pointer leads into the box itself, so it lasts only as long as the box does.
    return const_cast<char *>(b->value.c_str());
}

// F applied to the object behind C; a null or foreign handle answers
// CMPI_RC_ERR_INVALID_HANDLE and the zero of F's type.
template <class B, class C, class F>
auto with(const C *c, CMPIStatus *rc, F f) -> decltype(f(std::declval<B &>()))
{
    // The rc is set before F runs, so F has no way to report a failure of its own; operations that
    // can fail later use guarded() or set the rc themselves.
    B *b = self<B>(c);
    setRc(rc, b ? CMPI_RC_OK : CMPI_RC_ERR_INVALID_HANDLE);
    return b ? f(*b) : decltype(f(*b)){};
}

// Runs F; a wrapper's CmpiStatus becomes the answer.
template <class F>
CMPIStatus guarded(F f)
{
    // The function tables are a C interface with status returns, so a CmpiStatus thrown by a value
    // class has to be turned into a CMPIStatus here, keeping its code and message.
    try {
        f();
    } catch (const CmpiStatus &s) {
        return errorStatus(s.getRC(), s.getMsg());
    }
    return okStatus();
}

// A null or foreign handle becomes a null object, which releaseObject ignores, so the answer is OK
// even then. An object still in an arena is unlinked first and is not deleted a second time when
// the arena ends.
template <class B, class C>
CMPIStatus release(C *c)
{
    releaseObject(self<B>(c));
    return okStatus();
}

// The new box is not adopted by an arena, unlike those of newString and its kin. It therefore
// outlives the current call, and the provider has to release it.
template <class B, class C>
C *clone(const C *c, CMPIStatus *rc)
{
    return with<B>(c, rc, [](B &b) { return &B::make(b.value)->shell.cmpi; });
}

// The named values of properties, arguments, context entries and keys.
bool hasEntry(const CmpiInstance &v, const char *name) { return v.hasProperty(name); }
// These overloads let entry, entryAt and entryCount be written once for boxes whose value is an
// instance, an argument list or a path. Contexts use the CmpiArgs set, as their entries are stored
// in one.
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
// A plain function wins over the template above for a path, so a good key carries CMPI_goodValue |
// CMPI_keyValue while a property or argument gets no extra bit.
CMPIValueState entryState(const CmpiObjectPath &) { return CMPI_keyValue; }

// Looks an entry up by name. An absent entry and a null name both answer
// CMPI_RC_ERR_NO_SUCH_PROPERTY, whereas an entry that exists but holds null answers CMPI_RC_OK
// with CMPI_nullValue in its state. Callers must check both to tell the cases apart.
template <class B, class C>
CMPIData entry(const C *c, const char *name, CMPIStatus *rc)
{
    B *b = self<B>(c);
    if (!b || !name || !hasEntry(b->value, name)) {
        setRc(rc, b ? CMPI_RC_ERR_NO_SUCH_PROPERTY : CMPI_RC_ERR_INVALID_HANDLE);
        return missing();
    }
    setRc(rc, CMPI_RC_OK);
    // A string, path or other object value gets a new box in the current arena; the provider need
    // not release it, but must clone it to keep it longer.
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

// A bad handle counts as 0 entries, so a loop over the count simply does not run; only the rc
// tells it from an empty object.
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
// The tables are filled by position, so their order has to match the CMPI structure. Two
// neighbours of the same signature would swap without a compile error.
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
// Reads one element; an index equal to the size is already out of range. An element that is an
// object comes back in a new box of the current arena.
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
// The value is converted before the element is set, and a CmpiStatus thrown by either step becomes
// the answer.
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
    // The macro declares b, the box behind o, and returns from this function when there is none.
    // The lines after it may use b without a test.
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
// A null V is not an error: dataFromValue turns it into a null key of type T. Only a null name is
// refused here.
CMPIStatus opAddKey(CMPIObjectPath *o, const char *name, const CMPIValue *v, const CMPIType t)
{
    OP_OR_FAIL(o);
    if (!name)
        return errorStatus(CMPI_RC_ERR_INVALID_PARAMETER, "key without a name");
    return guarded([&] { b->value.addKey(name, dataFromValue(v, t)); });
}
// Takes over the namespace alone; opSetHostNsFrom takes the host as well. Both handles are checked
// before the target changes, so a failed call leaves it as it was.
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
// Qualifier lookups are not supported. The three functions still return missing(), so a provider
// that ignores the rc finds a null value and not random bytes.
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
// opPropQualifier stands twice on purpose of the layout: the property and method qualifier slots
// follow each other and have the same signature.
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
    // The const is on the handle only: self gives a writable box, so the instance is changed in
    // place. instSetPropOrigin also ends here.
    BInstance *b = self<BInstance>(i);
    if (!b)
        return errorStatus(CMPI_RC_ERR_INVALID_HANDLE, "not a broker instance");
    if (!name)
        return errorStatus(CMPI_RC_ERR_INVALID_PARAMETER, "property without a name");
    return guarded([&] { b->value.addProperty(name, dataFromValue(v, t)); });
}
// The path comes in a new box of the current arena; instSetPath is the call that gives the
// instance another path.
CMPIObjectPath *instGetPath(const CMPIInstance *i, CMPIStatus *rc)
{
    return with<BInstance>(i, rc, [](BInstance &b) { return newObjectPath(b.value.getPath()); });
}
// Accepts the property and key lists without reading them, so an instance keeps properties that
// lie outside the filter.
CMPIStatus instSetFilter(CMPIInstance *, const char **, const char **) { return okStatus(); }
// Either handle being null or foreign fails the call before the instance is touched.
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
    // The origin is dropped; the property is stored as by a plain set.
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
    // As with instances, the const handle leads to a writable box, and a null V stores a null
    // argument of type T.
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
    // The position lives in the box, so everyone who holds this handle shares it, while a clone
    // starts from the position it was copied at. With two items, the calls give items[0], items[1]
    // and then CMPI_RC_ERR_NOT_FOUND, and further calls keep answering that, since the position
    // does not move past the end.
    BEnumeration *b = self<BEnumeration>(e);
    if (!b || b->value.next >= b->value.items.size()) {
        setRc(rc, b ? CMPI_RC_ERR_NOT_FOUND : CMPI_RC_ERR_INVALID_HANDLE);
        return missing();
    }
    setRc(rc, CMPI_RC_OK);
    return dataToCMPI(b->value.items[b->value.next++]);
}
// Only looks at the position and does not move it. A bad handle answers 0, which ends a loop just
// as an exhausted enumeration does.
CMPIBoolean enHasNext(const CMPIEnumeration *e, CMPIStatus *rc)
{
    return with<BEnumeration>(e, rc,
                              [](BEnumeration &b) -> CMPIBoolean { return b.value.next < b.value.items.size(); });
}
// Converts all items, including those enNext has already handed out, and leaves the position
// alone.
CMPIArray *enToArray(const CMPIEnumeration *e, CMPIStatus *rc)
{
    BEnumeration *b = self<BEnumeration>(e);
    if (!b) {
        setRc(rc, CMPI_RC_ERR_INVALID_HANDLE);
        return nullptr;
    }
    const std::vector<CmpiData> &items = b->value.items;
    // An array has one element type, so the first item decides it for all. With no items there is
    // nothing to go by, and the result is an empty array of CMPI_instance.
    CMPIType t = items.empty() ? static_cast<CMPIType>(CMPI_instance) : items[0].getType();
    CmpiArray a(static_cast<CMPICount>(items.size()), t);
    // An item the array refuses, by throwing a CmpiStatus, fails the whole conversion; no partial
    // array is returned.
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
    // A null name is answered like a bad handle here, unlike in argsAdd, which has a separate code
    // for it.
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
// Every instance matches: neither the expression nor the instance is looked at. A provider that
// filters by this call therefore passes on all its instances.
CMPIBoolean seEvaluate(const CMPISelectExp *, const CMPIInstance *, CMPIStatus *rc)
{
    setRc(rc, CMPI_RC_OK);
    return 1;
}
CMPIString *seString(const CMPISelectExp *s, CMPIStatus *rc)
{
    return with<BSelectExp>(s, rc, [](BSelectExp &b) { return newString(b.value); });
}
// Serves both condition slots of the table below, which share one signature, so a provider gets no
// parsed form of the query and has only the text of seString.
CMPISelectCond *seCond(const CMPISelectExp *, CMPIStatus *rc)
{
    setRc(rc, CMPI_RC_ERR_NOT_SUPPORTED);
    return nullptr;
}
// The accessor is not called; the answer is a match, the same as from seEvaluate.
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
    // The box holds only a pointer to the sink, so a clone could not keep the results alive beyond
    // it.
    setRc(rc, CMPI_RC_ERR_NOT_SUPPORTED);
    return nullptr;
}
// Results are copied at once: the provider may release what it returned.
CMPIStatus resData(const CMPIResult *r, const CMPIValue *v, const CMPIType t)
{
    // The value of a result box is a ResultSink pointer, hence the arrow: items go straight to the
    // sink of whoever made the result. Nothing here tests done, so data after resDone is still
    // added.
    BResult *b = self<BResult>(r);
    if (!b)
        return errorStatus(CMPI_RC_ERR_INVALID_HANDLE, "not a broker result");
    return guarded([&] { b->value->items.push_back(dataFromValue(v, t)); });
}
// A foreign instance is accepted, as copyValue reads it through fromCMPI. A null instance and a
// bad result handle share one error code.
CMPIStatus resInstance(const CMPIResult *r, const CMPIInstance *i)
{
    BResult *b = self<BResult>(r);
    if (!b || !i)
        return errorStatus(CMPI_RC_ERR_INVALID_PARAMETER, "no instance");
    return guarded([&] { b->value->items.push_back(CmpiData(copyValue(i))); });
}
// Works as resInstance does, for the paths of name-only requests.
CMPIStatus resPath(const CMPIResult *r, const CMPIObjectPath *p)
{
    BResult *b = self<BResult>(r);
    if (!b || !p)
        return errorStatus(CMPI_RC_ERR_INVALID_PARAMETER, "no object path");
    return guarded([&] { b->value->items.push_back(CmpiData(copyValue(p))); });
}
// Only sets a flag in the sink; the items are already there, as each return call stored its own.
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

} // namespace boxes
} // namespace cimbroker
