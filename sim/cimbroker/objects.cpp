#include "objects.h"

#include "CmpiConvert.h"


namespace cimbroker {

using namespace CmpiCpp;

namespace {

thread_local Arena *tCurrent = nullptr;

template <class T, class C>
T *self(const C *c)
{
    return c ? dynamic_cast<T *>(static_cast<Object *>(c->hdl)) : nullptr;
}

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

// ---- String ----

struct BString : Object {
    CMPIString cmpi;
    std::string value;
};

CMPIStatus strRelease(CMPIString *s);
CMPIString *strClone(const CMPIString *s, CMPIStatus *rc);
const char *strChars(const CMPIString *s, CMPIStatus *rc)
{
    BString *b = self<BString>(s);
    setRc(rc, b ? CMPI_RC_OK : CMPI_RC_ERR_INVALID_HANDLE);
    return b ? b->value.c_str() : nullptr;
}
const CMPIStringFT kStringFT = {CMPICurrentVersion, strRelease, strClone, strChars};

BString *makeString(const std::string &v)
{
    BString *b = new BString;
    b->cmpi.hdl = static_cast<Object *>(b);
    b->cmpi.ft = &kStringFT;
    b->value = v;
    return b;
}
CMPIStatus strRelease(CMPIString *s)
{
    releaseObject(self<BString>(s));
    return okStatus();
}
CMPIString *strClone(const CMPIString *s, CMPIStatus *rc)
{
    BString *b = self<BString>(s);
    setRc(rc, b ? CMPI_RC_OK : CMPI_RC_ERR_INVALID_HANDLE);
    return b ? &makeString(b->value)->cmpi : nullptr;
}

// ---- DateTime ----

struct BDateTime : Object {
    CMPIDateTime cmpi;
    CmpiDateTime value;
};
BDateTime *makeDateTime(const CmpiDateTime &v);
CMPIStatus dtRelease(CMPIDateTime *d)
{
    releaseObject(self<BDateTime>(d));
    return okStatus();
}
CMPIDateTime *dtClone(const CMPIDateTime *d, CMPIStatus *rc)
{
    BDateTime *b = self<BDateTime>(d);
    setRc(rc, b ? CMPI_RC_OK : CMPI_RC_ERR_INVALID_HANDLE);
    return b ? &makeDateTime(b->value)->cmpi : nullptr;
}
CMPIUint64 dtBinary(const CMPIDateTime *d, CMPIStatus *rc)
{
    BDateTime *b = self<BDateTime>(d);
    setRc(rc, b ? CMPI_RC_OK : CMPI_RC_ERR_INVALID_HANDLE);
    return b ? b->value.getBinary() : 0;
}
CMPIString *dtString(const CMPIDateTime *d, CMPIStatus *rc)
{
    BDateTime *b = self<BDateTime>(d);
    setRc(rc, b ? CMPI_RC_OK : CMPI_RC_ERR_INVALID_HANDLE);
    return b ? newString(b->value.str()) : nullptr;
}
CMPIBoolean dtInterval(const CMPIDateTime *d, CMPIStatus *rc)
{
    BDateTime *b = self<BDateTime>(d);
    setRc(rc, b ? CMPI_RC_OK : CMPI_RC_ERR_INVALID_HANDLE);
    return b && b->value.isInterval();
}
const CMPIDateTimeFT kDateTimeFT = {CMPICurrentVersion, dtRelease, dtClone, dtBinary, dtString, dtInterval};
BDateTime *makeDateTime(const CmpiDateTime &v)
{
    BDateTime *b = new BDateTime;
    b->cmpi.hdl = static_cast<Object *>(b);
    b->cmpi.ft = &kDateTimeFT;
    b->value = v;
    return b;
}

// ---- Array ----

struct BArray : Object {
    CMPIArray cmpi;
    CmpiArray value;
};
BArray *makeArray(const CmpiArray &v);
CMPIStatus arrRelease(CMPIArray *a)
{
    releaseObject(self<BArray>(a));
    return okStatus();
}
CMPIArray *arrClone(const CMPIArray *a, CMPIStatus *rc)
{
    BArray *b = self<BArray>(a);
    setRc(rc, b ? CMPI_RC_OK : CMPI_RC_ERR_INVALID_HANDLE);
    return b ? &makeArray(b->value)->cmpi : nullptr;
}
CMPICount arrSize(const CMPIArray *a, CMPIStatus *rc)
{
    BArray *b = self<BArray>(a);
    setRc(rc, b ? CMPI_RC_OK : CMPI_RC_ERR_INVALID_HANDLE);
    return b ? b->value.getSize() : 0;
}
CMPIType arrType(const CMPIArray *a, CMPIStatus *rc)
{
    BArray *b = self<BArray>(a);
    setRc(rc, b ? CMPI_RC_OK : CMPI_RC_ERR_INVALID_HANDLE);
    return b ? b->value.getType() : static_cast<CMPIType>(CMPI_null);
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
    try {
        CmpiData d = dataFromValue(v, t);
        // A text element of a string array may come as chars.
        b->value.setElementAt(i, d);
    } catch (const CmpiStatus &s) {
        return errorStatus(s.getRC(), s.getMsg());
    }
    return okStatus();
}
const CMPIArrayFT kArrayFT = {CMPICurrentVersion, arrRelease, arrClone, arrSize, arrType, arrGet, arrSet};
BArray *makeArray(const CmpiArray &v)
{
    BArray *b = new BArray;
    b->cmpi.hdl = static_cast<Object *>(b);
    b->cmpi.ft = &kArrayFT;
    b->value = v;
    return b;
}

// ---- ObjectPath ----

struct BObjectPath : Object {
    CMPIObjectPath cmpi;
    CmpiObjectPath value;
};
BObjectPath *makePath(const CmpiObjectPath &v);
CMPIStatus opRelease(CMPIObjectPath *o)
{
    releaseObject(self<BObjectPath>(o));
    return okStatus();
}
CMPIObjectPath *opClone(const CMPIObjectPath *o, CMPIStatus *rc)
{
    BObjectPath *b = self<BObjectPath>(o);
    setRc(rc, b ? CMPI_RC_OK : CMPI_RC_ERR_INVALID_HANDLE);
    return b ? &makePath(b->value)->cmpi : nullptr;
}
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
    BObjectPath *b = self<BObjectPath>(o);
    setRc(rc, b ? CMPI_RC_OK : CMPI_RC_ERR_INVALID_HANDLE);
    return b ? newString(b->value.getNameSpace().str()) : nullptr;
}
CMPIStatus opSetHost(CMPIObjectPath *o, const char *h)
{
    OP_OR_FAIL(o);
    b->value.setHost(h);
    return okStatus();
}
CMPIString *opGetHost(const CMPIObjectPath *o, CMPIStatus *rc)
{
    BObjectPath *b = self<BObjectPath>(o);
    setRc(rc, b ? CMPI_RC_OK : CMPI_RC_ERR_INVALID_HANDLE);
    return b ? newString(b->value.getHost().str()) : nullptr;
}
CMPIStatus opSetClass(CMPIObjectPath *o, const char *c)
{
    OP_OR_FAIL(o);
    b->value.setClassName(c);
    return okStatus();
}
CMPIString *opGetClass(const CMPIObjectPath *o, CMPIStatus *rc)
{
    BObjectPath *b = self<BObjectPath>(o);
    setRc(rc, b ? CMPI_RC_OK : CMPI_RC_ERR_INVALID_HANDLE);
    return b ? newString(b->value.getClassName().str()) : nullptr;
}
CMPIStatus opAddKey(CMPIObjectPath *o, const char *name, const CMPIValue *v, const CMPIType t)
{
    OP_OR_FAIL(o);
    if (!name)
        return errorStatus(CMPI_RC_ERR_INVALID_PARAMETER, "key without a name");
    try {
        b->value.addKey(name, dataFromValue(v, t));
    } catch (const CmpiStatus &s) {
        return errorStatus(s.getRC(), s.getMsg());
    }
    return okStatus();
}
CMPIData opGetKey(const CMPIObjectPath *o, const char *name, CMPIStatus *rc)
{
    BObjectPath *b = self<BObjectPath>(o);
    if (!b || !name || !b->value.hasKey(name)) {
        setRc(rc, b ? CMPI_RC_ERR_NO_SUCH_PROPERTY : CMPI_RC_ERR_INVALID_HANDLE);
        return missing();
    }
    setRc(rc, CMPI_RC_OK);
    CMPIData d = dataToCMPI(b->value.getKey(name));
    d.state |= CMPI_keyValue;
    return d;
}
CMPIData opGetKeyAt(const CMPIObjectPath *o, CMPICount i, CMPIString **name, CMPIStatus *rc)
{
    BObjectPath *b = self<BObjectPath>(o);
    if (!b || i >= b->value.getKeyCount()) {
        setRc(rc, b ? CMPI_RC_ERR_NO_SUCH_PROPERTY : CMPI_RC_ERR_INVALID_HANDLE);
        return missing();
    }
    setRc(rc, CMPI_RC_OK);
    const auto &k = b->value.getKeys()[i];
    if (name)
        *name = newString(k.first.str());
    CMPIData d = dataToCMPI(k.second);
    d.state |= CMPI_keyValue;
    return d;
}
CMPICount opKeyCount(const CMPIObjectPath *o, CMPIStatus *rc)
{
    BObjectPath *b = self<BObjectPath>(o);
    setRc(rc, b ? CMPI_RC_OK : CMPI_RC_ERR_INVALID_HANDLE);
    return b ? b->value.getKeyCount() : 0;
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
    BObjectPath *b = self<BObjectPath>(o);
    setRc(rc, b ? CMPI_RC_OK : CMPI_RC_ERR_INVALID_HANDLE);
    return b ? newString(b->value.str()) : nullptr;
}
const CMPIObjectPathFT kPathFT = {
    CMPICurrentVersion, opRelease,   opClone,      opSetNs,          opGetNs,      opSetHost,       opGetHost,
    opSetClass,         opGetClass,  opAddKey,     opGetKey,         opGetKeyAt,   opKeyCount,      opSetNsFrom,
    opSetHostNsFrom,    opQualifier, opPropQualifier, opPropQualifier, opParamQualifier, opToString,
};
BObjectPath *makePath(const CmpiObjectPath &v)
{
    BObjectPath *b = new BObjectPath;
    b->cmpi.hdl = static_cast<Object *>(b);
    b->cmpi.ft = &kPathFT;
    b->value = v;
    return b;
}

// ---- Instance ----

struct BInstance : Object {
    CMPIInstance cmpi;
    CmpiInstance value;
};
BInstance *makeInstance(const CmpiInstance &v);
CMPIStatus instRelease(CMPIInstance *i)
{
    releaseObject(self<BInstance>(i));
    return okStatus();
}
CMPIInstance *instClone(const CMPIInstance *i, CMPIStatus *rc)
{
    BInstance *b = self<BInstance>(i);
    setRc(rc, b ? CMPI_RC_OK : CMPI_RC_ERR_INVALID_HANDLE);
    return b ? &makeInstance(b->value)->cmpi : nullptr;
}
CMPIData instGetProp(const CMPIInstance *i, const char *name, CMPIStatus *rc)
{
    BInstance *b = self<BInstance>(i);
    if (!b || !name || !b->value.hasProperty(name)) {
        setRc(rc, b ? CMPI_RC_ERR_NO_SUCH_PROPERTY : CMPI_RC_ERR_INVALID_HANDLE);
        return missing();
    }
    setRc(rc, CMPI_RC_OK);
    return dataToCMPI(b->value.getProperty(name));
}
CMPIData instGetPropAt(const CMPIInstance *i, CMPICount idx, CMPIString **name, CMPIStatus *rc)
{
    BInstance *b = self<BInstance>(i);
    if (!b || idx >= b->value.getPropertyCount()) {
        setRc(rc, b ? CMPI_RC_ERR_NO_SUCH_PROPERTY : CMPI_RC_ERR_INVALID_HANDLE);
        return missing();
    }
    setRc(rc, CMPI_RC_OK);
    const auto &p = b->value.getProperties()[idx];
    if (name)
        *name = newString(p.first.str());
    return dataToCMPI(p.second);
}
CMPICount instPropCount(const CMPIInstance *i, CMPIStatus *rc)
{
    BInstance *b = self<BInstance>(i);
    setRc(rc, b ? CMPI_RC_OK : CMPI_RC_ERR_INVALID_HANDLE);
    return b ? b->value.getPropertyCount() : 0;
}
CMPIStatus instSetProp(const CMPIInstance *i, const char *name, const CMPIValue *v, CMPIType t)
{
    BInstance *b = self<BInstance>(i);
    if (!b)
        return errorStatus(CMPI_RC_ERR_INVALID_HANDLE, "not a broker instance");
    if (!name)
        return errorStatus(CMPI_RC_ERR_INVALID_PARAMETER, "property without a name");
    try {
        b->value.addProperty(name, dataFromValue(v, t));
    } catch (const CmpiStatus &s) {
        return errorStatus(s.getRC(), s.getMsg());
    }
    return okStatus();
}
CMPIObjectPath *instGetPath(const CMPIInstance *i, CMPIStatus *rc)
{
    BInstance *b = self<BInstance>(i);
    setRc(rc, b ? CMPI_RC_OK : CMPI_RC_ERR_INVALID_HANDLE);
    return b ? newObjectPath(b->value.getPath()) : nullptr;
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
const CMPIInstanceFT kInstanceFT = {
    CMPICurrentVersion, instRelease, instClone,     instGetProp, instGetPropAt,    instPropCount,
    instSetProp,        instGetPath, instSetFilter, instSetPath, instSetPropOrigin,
};
BInstance *makeInstance(const CmpiInstance &v)
{
    BInstance *b = new BInstance;
    b->cmpi.hdl = static_cast<Object *>(b);
    b->cmpi.ft = &kInstanceFT;
    b->value = v;
    return b;
}

// ---- Args ----

struct BArgs : Object {
    CMPIArgs cmpi;
    CmpiArgs value;
};
BArgs *makeArgs(const CmpiArgs &v);
CMPIStatus argsRelease(CMPIArgs *a)
{
    releaseObject(self<BArgs>(a));
    return okStatus();
}
CMPIArgs *argsClone(const CMPIArgs *a, CMPIStatus *rc)
{
    BArgs *b = self<BArgs>(a);
    setRc(rc, b ? CMPI_RC_OK : CMPI_RC_ERR_INVALID_HANDLE);
    return b ? &makeArgs(b->value)->cmpi : nullptr;
}
CMPIStatus argsAdd(const CMPIArgs *a, const char *name, const CMPIValue *v, const CMPIType t)
{
    BArgs *b = self<BArgs>(a);
    if (!b)
        return errorStatus(CMPI_RC_ERR_INVALID_HANDLE, "not broker arguments");
    if (!name)
        return errorStatus(CMPI_RC_ERR_INVALID_PARAMETER, "argument without a name");
    try {
        b->value.setArg(name, dataFromValue(v, t));
    } catch (const CmpiStatus &s) {
        return errorStatus(s.getRC(), s.getMsg());
    }
    return okStatus();
}
CMPIData argsGet(const CMPIArgs *a, const char *name, CMPIStatus *rc)
{
    BArgs *b = self<BArgs>(a);
    if (!b || !name || !b->value.hasArg(name)) {
        setRc(rc, b ? CMPI_RC_ERR_NO_SUCH_PROPERTY : CMPI_RC_ERR_INVALID_HANDLE);
        return missing();
    }
    setRc(rc, CMPI_RC_OK);
    return dataToCMPI(b->value.getArg(name));
}
CMPIData argsGetAt(const CMPIArgs *a, CMPICount i, CMPIString **name, CMPIStatus *rc)
{
    BArgs *b = self<BArgs>(a);
    if (!b || i >= b->value.getArgCount()) {
        setRc(rc, b ? CMPI_RC_ERR_NO_SUCH_PROPERTY : CMPI_RC_ERR_INVALID_HANDLE);
        return missing();
    }
    setRc(rc, CMPI_RC_OK);
    const auto &arg = b->value.getArgs()[i];
    if (name)
        *name = newString(arg.first.str());
    return dataToCMPI(arg.second);
}
CMPICount argsCount(const CMPIArgs *a, CMPIStatus *rc)
{
    BArgs *b = self<BArgs>(a);
    setRc(rc, b ? CMPI_RC_OK : CMPI_RC_ERR_INVALID_HANDLE);
    return b ? b->value.getArgCount() : 0;
}
const CMPIArgsFT kArgsFT = {CMPICurrentVersion, argsRelease, argsClone, argsAdd, argsGet, argsGetAt, argsCount};
BArgs *makeArgs(const CmpiArgs &v)
{
    BArgs *b = new BArgs;
    b->cmpi.hdl = static_cast<Object *>(b);
    b->cmpi.ft = &kArgsFT;
    b->value = v;
    return b;
}

// ---- Enumeration ----

struct BEnumeration : Object {
    CMPIEnumeration cmpi;
    std::vector<CmpiData> items;
    size_t next = 0;
};
BEnumeration *makeEnumeration(const std::vector<CmpiData> &items, size_t next);
CMPIStatus enRelease(CMPIEnumeration *e)
{
    releaseObject(self<BEnumeration>(e));
    return okStatus();
}
CMPIEnumeration *enClone(const CMPIEnumeration *e, CMPIStatus *rc)
{
    BEnumeration *b = self<BEnumeration>(e);
    setRc(rc, b ? CMPI_RC_OK : CMPI_RC_ERR_INVALID_HANDLE);
    return b ? &makeEnumeration(b->items, b->next)->cmpi : nullptr;
}
CMPIData enNext(const CMPIEnumeration *e, CMPIStatus *rc)
{
    BEnumeration *b = self<BEnumeration>(e);
    if (!b || b->next >= b->items.size()) {
        setRc(rc, b ? CMPI_RC_ERR_NOT_FOUND : CMPI_RC_ERR_INVALID_HANDLE);
        return missing();
    }
    setRc(rc, CMPI_RC_OK);
    return dataToCMPI(b->items[b->next++]);
}
CMPIBoolean enHasNext(const CMPIEnumeration *e, CMPIStatus *rc)
{
    BEnumeration *b = self<BEnumeration>(e);
    setRc(rc, b ? CMPI_RC_OK : CMPI_RC_ERR_INVALID_HANDLE);
    return b && b->next < b->items.size();
}
CMPIArray *enToArray(const CMPIEnumeration *e, CMPIStatus *rc)
{
    BEnumeration *b = self<BEnumeration>(e);
    if (!b) {
        setRc(rc, CMPI_RC_ERR_INVALID_HANDLE);
        return nullptr;
    }
    CMPIType t = b->items.empty() ? static_cast<CMPIType>(CMPI_instance) : b->items[0].getType();
    CmpiArray a(static_cast<CMPICount>(b->items.size()), t);
    try {
        for (size_t i = 0; i < b->items.size(); ++i)
            a.setElementAt(static_cast<CMPICount>(i), b->items[i]);
    } catch (const CmpiStatus &s) {
        setRc(rc, s.getRC());
        return nullptr;
    }
    setRc(rc, CMPI_RC_OK);
    return newArray(a);
}
const CMPIEnumerationFT kEnumFT = {CMPICurrentVersion, enRelease, enClone, enNext, enHasNext, enToArray};
BEnumeration *makeEnumeration(const std::vector<CmpiData> &items, size_t next)
{
    BEnumeration *b = new BEnumeration;
    b->cmpi.hdl = static_cast<Object *>(b);
    b->cmpi.ft = &kEnumFT;
    b->items = items;
    b->next = next;
    return b;
}

// ---- Context ----

struct BContext : Object {
    CMPIContext cmpi;
    CmpiArgs entries;
};
BContext *makeContext(const CmpiArgs &entries);
CMPIStatus ctxRelease(CMPIContext *c)
{
    releaseObject(self<BContext>(c));
    return okStatus();
}
CMPIContext *ctxClone(const CMPIContext *c, CMPIStatus *rc)
{
    BContext *b = self<BContext>(c);
    setRc(rc, b ? CMPI_RC_OK : CMPI_RC_ERR_INVALID_HANDLE);
    return b ? &makeContext(b->entries)->cmpi : nullptr;
}
CMPIData ctxGet(const CMPIContext *c, const char *name, CMPIStatus *rc)
{
    BContext *b = self<BContext>(c);
    if (!b || !name || !b->entries.hasArg(name)) {
        setRc(rc, b ? CMPI_RC_ERR_NO_SUCH_PROPERTY : CMPI_RC_ERR_INVALID_HANDLE);
        return missing();
    }
    setRc(rc, CMPI_RC_OK);
    return dataToCMPI(b->entries.getArg(name));
}
CMPIData ctxGetAt(const CMPIContext *c, CMPICount i, CMPIString **name, CMPIStatus *rc)
{
    BContext *b = self<BContext>(c);
    if (!b || i >= b->entries.getArgCount()) {
        setRc(rc, b ? CMPI_RC_ERR_NO_SUCH_PROPERTY : CMPI_RC_ERR_INVALID_HANDLE);
        return missing();
    }
    setRc(rc, CMPI_RC_OK);
    const auto &e = b->entries.getArgs()[i];
    if (name)
        *name = newString(e.first.str());
    return dataToCMPI(e.second);
}
CMPICount ctxCount(const CMPIContext *c, CMPIStatus *rc)
{
    BContext *b = self<BContext>(c);
    setRc(rc, b ? CMPI_RC_OK : CMPI_RC_ERR_INVALID_HANDLE);
    return b ? b->entries.getArgCount() : 0;
}
CMPIStatus ctxAdd(const CMPIContext *c, const char *name, const CMPIValue *v, const CMPIType t)
{
    BContext *b = self<BContext>(c);
    if (!b || !name)
        return errorStatus(CMPI_RC_ERR_INVALID_HANDLE, "not a broker context");
    try {
        b->entries.setArg(name, dataFromValue(v, t));
    } catch (const CmpiStatus &s) {
        return errorStatus(s.getRC(), s.getMsg());
    }
    return okStatus();
}
const CMPIContextFT kContextFT = {CMPICurrentVersion, ctxRelease, ctxClone, ctxGet, ctxGetAt, ctxCount, ctxAdd};
BContext *makeContext(const CmpiArgs &entries)
{
    BContext *b = new BContext;
    b->cmpi.hdl = static_cast<Object *>(b);
    b->cmpi.ft = &kContextFT;
    b->entries = entries;
    return b;
}

// ---- SelectExp ----

struct BSelectExp : Object {
    CMPISelectExp cmpi;
    std::string query;
};
CMPIStatus seRelease(CMPISelectExp *s)
{
    releaseObject(self<BSelectExp>(s));
    return okStatus();
}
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
    BSelectExp *b = self<BSelectExp>(s);
    setRc(rc, b ? CMPI_RC_OK : CMPI_RC_ERR_INVALID_HANDLE);
    return b ? newString(b->query) : nullptr;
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
const CMPISelectExpFT kSelectFT = {CMPICurrentVersion, seRelease, seClone, seEvaluate, seString, seCond, seCond,
                                   seAccessor};

// ---- Result ----

struct BResult : Object {
    CMPIResult cmpi;
    ResultSink *sink = nullptr;
};
CMPIStatus resRelease(CMPIResult *r)
{
    releaseObject(self<BResult>(r));
    return okStatus();
}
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
    try {
        b->sink->items.push_back(dataFromValue(v, t));
    } catch (const CmpiStatus &s) {
        return errorStatus(s.getRC(), s.getMsg());
    }
    return okStatus();
}
CMPIStatus resInstance(const CMPIResult *r, const CMPIInstance *i)
{
    BResult *b = self<BResult>(r);
    if (!b || !i)
        return errorStatus(CMPI_RC_ERR_INVALID_PARAMETER, "no instance");
    try {
        b->sink->items.push_back(CmpiData(fromCMPI(i)));
    } catch (const CmpiStatus &s) {
        return errorStatus(s.getRC(), s.getMsg());
    }
    return okStatus();
}
CMPIStatus resPath(const CMPIResult *r, const CMPIObjectPath *p)
{
    BResult *b = self<BResult>(r);
    if (!b || !p)
        return errorStatus(CMPI_RC_ERR_INVALID_PARAMETER, "no object path");
    try {
        b->sink->items.push_back(CmpiData(fromCMPI(p)));
    } catch (const CmpiStatus &s) {
        return errorStatus(s.getRC(), s.getMsg());
    }
    return okStatus();
}
CMPIStatus resDone(const CMPIResult *r)
{
    BResult *b = self<BResult>(r);
    if (!b)
        return errorStatus(CMPI_RC_ERR_INVALID_HANDLE, "not a broker result");
    b->sink->done = true;
    return okStatus();
}
CMPIStatus resError(const CMPIResult *, const CMPIError *) { return errorStatus(CMPI_RC_ERR_NOT_SUPPORTED, "returnError"); }
const CMPIResultFT kResultFT = {CMPICurrentVersion, resRelease, resClone, resData, resInstance, resPath, resDone,
                                resError};

} // namespace

// ---- arenas ----

Arena::Arena() : _outer(tCurrent), _current(true) { tCurrent = this; }

Arena::Arena(Detached) : _outer(nullptr), _current(false) {}

Arena::~Arena()
{
    if (_current)
        tCurrent = _outer;
    std::lock_guard<std::mutex> g(_mutex);
    for (Object *o : _objects) {
        o->arena = nullptr;
        delete o;
    }
}

void Arena::add(Object *o)
{
    std::lock_guard<std::mutex> g(_mutex);
    o->arena = this;
    _objects.insert(o);
}

void Arena::remove(Object *o)
{
    std::lock_guard<std::mutex> g(_mutex);
    _objects.erase(o);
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

CMPIString *newString(const std::string &s) { return &adopted(makeString(s))->cmpi; }
CMPIArray *newArray(const CmpiArray &a) { return &adopted(makeArray(a))->cmpi; }
CMPIDateTime *newDateTime(const CmpiDateTime &dt) { return &adopted(makeDateTime(dt))->cmpi; }
CMPIObjectPath *newObjectPath(const CmpiObjectPath &p) { return &adopted(makePath(p))->cmpi; }
CMPIInstance *newInstance(const CmpiInstance &i) { return &adopted(makeInstance(i))->cmpi; }
CMPIArgs *newArgs(const CmpiArgs &a) { return &adopted(makeArgs(a))->cmpi; }
CMPIEnumeration *newEnumeration(const std::vector<CmpiData> &items) { return &adopted(makeEnumeration(items, 0))->cmpi; }

CMPIContext *newContext(const std::string &nameSpace)
{
    CmpiArgs e;
    e.setArg(CMPIInitNameSpace, CmpiData(nameSpace));
    e.setArg(CMPIPrincipal, CmpiData("root"));
    e.setArg(CMPIInvocationFlags, CmpiData(static_cast<CMPIUint32>(0)));
    return &adopted(makeContext(e))->cmpi;
}

CMPISelectExp *newSelectExp(const std::string &query)
{
    BSelectExp *b = new BSelectExp;
    b->cmpi.hdl = static_cast<Object *>(b);
    b->cmpi.ft = &kSelectFT;
    b->query = query;
    return &adopted(b)->cmpi;
}

CMPIResult *newResult(ResultSink *sink)
{
    BResult *b = new BResult;
    b->cmpi.hdl = static_cast<Object *>(b);
    b->cmpi.ft = &kResultFT;
    b->sink = sink;
    return &adopted(b)->cmpi;
}

CmpiInstance *instanceValue(const CMPIInstance *i)
{
    BInstance *b = self<BInstance>(i);
    return b ? &b->value : nullptr;
}
CmpiObjectPath *pathValue(const CMPIObjectPath *p)
{
    BObjectPath *b = self<BObjectPath>(p);
    return b ? &b->value : nullptr;
}
CmpiArgs *argsValue(const CMPIArgs *a)
{
    BArgs *b = self<BArgs>(a);
    return b ? &b->value : nullptr;
}

CmpiData dataFromValue(const CMPIValue *value, CMPIType type)
{
    if (!value)
        return CmpiData::nullValue(type == CMPI_chars ? static_cast<CMPIType>(CMPI_string) : type);
    CMPIData d;
    d.type = type;
    d.state = CMPI_goodValue;
    d.value = *value;
    return fromCMPI(d);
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
