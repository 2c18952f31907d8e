/*
 * Fills the two CMPI function tables through which a provider calls back into the broker. A routed
 * upcall copies the provider's encapsulated arguments into C++ values, finds the Broker behind the
 * hdl field, runs the operation there, writes an "upcall" event and turns the OpResult into CMPI
 * objects and a status. Operations without support answer CMPI_RC_ERR_NOT_SUPPORTED directly and
 * leave no event. The factory functions wrap new C++ values as encapsulated objects and do not
 * need the Broker, except for the log message, which goes to its output. The tables at the end
 * bind these functions by position.
 */
#include "upcalls.h"

#include <string>

#include "CmpiConvert.h"
#include "broker.h"
#include "objects.h"

namespace cimbroker {

using namespace CmpiCpp;

namespace {

// The cast from void* is unchecked, so hdl must point to a Broker before a provider can make a
// routed upcall.
Broker *brokerOf(const CMPIBroker *mb) { return static_cast<Broker *>(mb->hdl); }

// RC may be null when the provider does not want a status. An empty message leaves msg null
// instead of pointing to an empty string object.
void setRc(CMPIStatus *rc, CMPIrc code, const std::string &msg = std::string())
{
    if (rc) {
        rc->rc = code;
        rc->msg = msg.empty() ? nullptr : newString(msg);
    }
}

// ---- broker services (upcalls) ---------------------------------------------

// A copy of the context that outlives the call; detachThread frees it.
CMPIContext *bPrepareAttach(const CMPIBroker *, const CMPIContext *ctx)
{
    return copyContext(ctx);
}
CMPIStatus bAttach(const CMPIBroker *, const CMPIContext *) { return okStatus(); }
CMPIStatus bDetach(const CMPIBroker *, const CMPIContext *ctx)
{
    // Ends the life of the copy made by bPrepareAttach, so the context must not be used after this
    // call. The cast is needed because release takes a non-const pointer; a null context or one
    // without a function table is left alone.
    if (ctx && ctx->ft)
        ctx->ft->release(const_cast<CMPIContext *>(ctx));
    return okStatus();
}

CMPIStatus bDeliver(const CMPIBroker *mb, const CMPIContext *, const char *ns, const CMPIInstance *ind)
{
    // Checked first because copyValue below needs an instance to copy. A missing namespace is
    // passed on as an empty string.
    if (!ind)
        return errorStatus(CMPI_RC_ERR_INVALID_PARAMETER, "no indication instance");
    OpResult r = brokerOf(mb)->deliverIndication(ns ? ns : "", copyValue(ind));
    return r.rc == CMPI_RC_OK ? okStatus() : errorStatus(r.rc, r.msg);
}

// A failed result gives null and carries its code and message in RC. A success without items still
// becomes an enumeration, an empty one, so the provider can tell "nothing found" from "failed".
CMPIEnumeration *answer(const OpResult &r, CMPIStatus *rc)
{
    if (r.rc != CMPI_RC_OK) {
        setRc(rc, r.rc, r.msg);
        return nullptr;
    }
    setRc(rc, CMPI_RC_OK);
    return newEnumeration(r.items);
}

// Callers write the event before they look at r.rc, so failed upcalls are recorded too. "method"
// and "message" appear only when they have text, and Json keeps the fields in the order they are
// set here.
void upcallEvent(Broker *b, const char *op, const CmpiObjectPath &path, const OpResult &r,
                 const std::string &method = std::string())
{
    Json j = Json::object();
    j["event"] = "upcall";
    j["op"] = op;
    j["from"] = Broker::currentCaller();
    j["path"] = path.str();
    if (!method.empty())
        j["method"] = method;
    j["rc"] = static_cast<int>(r.rc);
    if (!r.msg.empty())
        j["message"] = r.msg;
    b->output().line(j);
}

// An upcall answered by an enumeration: CALL(broker, path) routes the
// request; the upcall event names OP.
template <class F>
CMPIEnumeration *enumerationUpcall(const CMPIBroker *mb, const char *op, const CMPIObjectPath *cop, CMPIStatus *rc,
                                   F call)
{
    // Copied once, so that the request and the event describe the same path.
    CmpiObjectPath path = copyValue(cop);
    OpResult r = call(*brokerOf(mb), path);
    upcallEvent(brokerOf(mb), op, path, r);
    return answer(r, rc);
}

CMPIEnumeration *bEnumNames(const CMPIBroker *mb, const CMPIContext *, const CMPIObjectPath *op, CMPIStatus *rc)
{
    return enumerationUpcall(mb, "enumInstanceNames", op, rc, [&](Broker &b, const CmpiObjectPath &path) {
        return b.enumInstanceNames(path);
    });
}

CMPIInstance *bGetInstance(const CMPIBroker *mb, const CMPIContext *, const CMPIObjectPath *op,
                           const char **properties, CMPIStatus *rc)
{
    CmpiObjectPath path = copyValue(op);
    // The property list goes to the broker as the provider gave it, without being copied here.
    OpResult r = brokerOf(mb)->getInstance(path, properties);
    upcallEvent(brokerOf(mb), "getInstance", path, r);
    // A success without an instance as its first item is reported to the provider as
    // CMPI_RC_ERR_NOT_FOUND, while a real failure keeps its own code. The event is already written
    // with the broker's code, so it can show rc 0 where the provider sees 6.
    if (r.rc != CMPI_RC_OK || r.items.empty() || r.items[0].getType() != CMPI_instance) {
        setRc(rc, r.rc != CMPI_RC_OK ? r.rc : CMPI_RC_ERR_NOT_FOUND, r.msg);
        return nullptr;
    }
    setRc(rc, CMPI_RC_OK);
    // The cast to CmpiInstance relies on the type check above.
    return newInstance(static_cast<CmpiInstance>(r.items[0]));
}

CMPIObjectPath *bCreateInstance(const CMPIBroker *, const CMPIContext *, const CMPIObjectPath *,
                                const CMPIInstance *, CMPIStatus *rc)
{
    setRc(rc, CMPI_RC_ERR_NOT_SUPPORTED, "createInstance upcall");
    return nullptr;
}

CMPIStatus bModifyInstance(const CMPIBroker *mb, const CMPIContext *, const CMPIObjectPath *op,
                           const CMPIInstance *inst, const char **properties)
{
    CmpiObjectPath path = copyValue(op);
    // The broker works on a copy of the instance, as it does with the path. The property list is
    // handed over as it came.
    OpResult r = brokerOf(mb)->modifyInstance(path, copyValue(inst), properties);
    upcallEvent(brokerOf(mb), "modifyInstance", path, r);
    return r.rc == CMPI_RC_OK ? okStatus() : errorStatus(r.rc, r.msg);
}

CMPIStatus bDeleteInstance(const CMPIBroker *, const CMPIContext *, const CMPIObjectPath *)
{
    return errorStatus(CMPI_RC_ERR_NOT_SUPPORTED, "deleteInstance upcall");
}

CMPIEnumeration *bExecQuery(const CMPIBroker *, const CMPIContext *, const CMPIObjectPath *, const char *,
                            const char *, CMPIStatus *rc)
{
    setRc(rc, CMPI_RC_ERR_NOT_SUPPORTED, "execQuery upcall");
    return nullptr;
}

CMPIEnumeration *bEnum(const CMPIBroker *mb, const CMPIContext *, const CMPIObjectPath *op,
                       const char **properties, CMPIStatus *rc)
{
    // The lambda may capture the property list by reference because enumerationUpcall runs it
    // before returning and does not keep it.
    return enumerationUpcall(mb, "enumInstances", op, rc, [&](Broker &b, const CmpiObjectPath &path) {
        return b.enumInstances(path, properties);
    });
}

// Constructing a std::string from a null pointer is undefined, so optional C strings pass through
// here. The broker therefore sees a null filter and an empty one as the same thing.
std::string orEmpty(const char *s) { return s ? s : ""; }

CMPIEnumeration *bAssociators(const CMPIBroker *mb, const CMPIContext *, const CMPIObjectPath *op,
                              const char *assocClass, const char *resultClass, const char *role,
                              const char *resultRole, const char **properties, CMPIStatus *rc)
{
    // The last argument selects the form of the answer: false here for associators, true in
    // bAssociatorNames, which has no property list to pass and gives null. Both share one broker
    // operation and differ in the name written to the event.
    return enumerationUpcall(mb, "associators", op, rc, [&](Broker &b, const CmpiObjectPath &path) {
        return b.associators(path, orEmpty(assocClass), orEmpty(resultClass), orEmpty(role),
                                           orEmpty(resultRole), properties, false);
    });
}

CMPIEnumeration *bAssociatorNames(const CMPIBroker *mb, const CMPIContext *, const CMPIObjectPath *op,
                                  const char *assocClass, const char *resultClass, const char *role,
                                  const char *resultRole, CMPIStatus *rc)
{
    return enumerationUpcall(mb, "associatorNames", op, rc, [&](Broker &b, const CmpiObjectPath &path) {
        return b.associators(path, orEmpty(assocClass), orEmpty(resultClass), orEmpty(role),
                                           orEmpty(resultRole), nullptr, true);
    });
}

CMPIEnumeration *bReferences(const CMPIBroker *mb, const CMPIContext *, const CMPIObjectPath *op,
                             const char *resultClass, const char *role, const char **properties, CMPIStatus *rc)
{
    // Uses the same flag as the associator upcalls: false for references, true with a null
    // property list for reference names.
    return enumerationUpcall(mb, "references", op, rc, [&](Broker &b, const CmpiObjectPath &path) {
        return b.references(path, orEmpty(resultClass), orEmpty(role), properties, false);
    });
}

CMPIEnumeration *bReferenceNames(const CMPIBroker *mb, const CMPIContext *, const CMPIObjectPath *op,
                                 const char *resultClass, const char *role, CMPIStatus *rc)
{
    return enumerationUpcall(mb, "referenceNames", op, rc, [&](Broker &b, const CmpiObjectPath &path) {
        return b.references(path, orEmpty(resultClass), orEmpty(role), nullptr, true);
    });
}

// Results come back in two ways: the method's return value as the function result, and its output
// arguments added to OUT. Both are set only when the broker's code is OK; on failure OUT stays
// untouched.
CMPIData bInvoke(const CMPIBroker *mb, const CMPIContext *, const CMPIObjectPath *op, const char *method,
                 const CMPIArgs *in, CMPIArgs *out, CMPIStatus *rc)
{
    CmpiObjectPath path = copyValue(op);
    OpResult r = brokerOf(mb)->invokeMethod(path, orEmpty(method), copyValue(in));
    upcallEvent(brokerOf(mb), "invokeMethod", path, r, orEmpty(method));
    // Stands for "no value" both on failure and when a successful method returns nothing, so the
    // provider has to read RC to tell them apart. The union is zeroed so that no indeterminate
    // bytes are returned.
    CMPIData none;
    none.type = CMPI_null;
    none.state = CMPI_nullValue;
    none.value = CMPIValue{};
    if (r.rc != CMPI_RC_OK) {
        setRc(rc, r.rc, r.msg);
        return none;
    }
    // A provider may pass no OUT; the output arguments are then dropped and the return value is
    // still delivered.
    if (out && out->ft) {
        for (const auto &a : r.out.getArgs()) {
            CMPIData d = dataToCMPI(a.second);
            // A value that is not good is passed as a null pointer together with its type, so a
            // null output argument keeps its name and type.
            out->ft->addArg(out, a.first.c_str(), d.state == CMPI_goodValue ? &d.value : nullptr, d.type);
        }
    }
    setRc(rc, CMPI_RC_OK);
    return r.items.empty() ? none : dataToCMPI(r.items[0]);
}

CMPIStatus bSetProperty(const CMPIBroker *, const CMPIContext *, const CMPIObjectPath *, const char *,
                        const CMPIValue *, const CMPIType)
{
    return errorStatus(CMPI_RC_ERR_NOT_SUPPORTED, "setProperty upcall");
}

CMPIData bGetProperty(const CMPIBroker *, const CMPIContext *, const CMPIObjectPath *, const char *, CMPIStatus *rc)
{
    // The error is in RC; the zeroed null value below only gives the function something defined to
    // return.
    setRc(rc, CMPI_RC_ERR_NOT_SUPPORTED, "getProperty upcall");
    CMPIData none;
    none.type = CMPI_null;
    none.state = CMPI_nullValue;
    none.value = CMPIValue{};
    return none;
}


// ---- factory services ------------------------------------------------------

CMPIInstance *eNewInstance(const CMPIBroker *, const CMPIObjectPath *op, CMPIStatus *rc)
{
    // The new instance takes its path from OP, so a null path is refused before copyValue.
    if (!op) {
        setRc(rc, CMPI_RC_ERR_INVALID_PARAMETER, "no object path");
        return nullptr;
    }
    setRc(rc, CMPI_RC_OK);
    return newInstance(CmpiInstance(copyValue(op)));
}
CMPIObjectPath *eNewObjectPath(const CMPIBroker *, const char *ns, const char *cn, CMPIStatus *rc)
{
    setRc(rc, CMPI_RC_OK);
    return newObjectPath(CmpiObjectPath(CmpiName(ns), CmpiName(cn)));
}
CMPIArgs *eNewArgs(const CMPIBroker *, CMPIStatus *rc)
{
    setRc(rc, CMPI_RC_OK);
    return newArgs(CmpiArgs());
}
CMPIString *eNewString(const CMPIBroker *, const char *data, CMPIStatus *rc)
{
    setRc(rc, CMPI_RC_OK);
    return newString(data ? data : "");
}
CMPIArray *eNewArray(const CMPIBroker *, CMPICount max, CMPIType type, CMPIStatus *rc)
{
    // Array elements given as C strings are held as string objects, so an array requested as
    // CMPI_chars is created, and typed, as CMPI_string.
    if (type == CMPI_chars)
        type = CMPI_string;
    setRc(rc, CMPI_RC_OK);
    return newArray(CmpiArray(max, type));
}
CMPIDateTime *eNewDateTime(const CMPIBroker *, CMPIStatus *rc)
{
    setRc(rc, CMPI_RC_OK);
    return newDateTime(CmpiDateTime::now());
}
CMPIDateTime *eNewDateTimeBin(const CMPIBroker *, CMPIUint64 bin, CMPIBoolean interval, CMPIStatus *rc)
{
    setRc(rc, CMPI_RC_OK);
    // CMPIBoolean is an integer type; the comparison maps every nonzero value to true.
    return newDateTime(CmpiDateTime(bin, interval != 0));
}
CMPIDateTime *eNewDateTimeChars(const CMPIBroker *, const char *text, CMPIStatus *rc)
{
    // Text that does not parse is thrown as a CmpiStatus. It is caught here because the caller
    // expects a status and a null result from a C function table, not an exception. Null text is
    // parsed as an empty string.
    try {
        CmpiDateTime dt = CmpiDateTime::fromString(text ? text : "");
        setRc(rc, CMPI_RC_OK);
        return newDateTime(dt);
    } catch (const CmpiStatus &s) {
        setRc(rc, s.getRC(), s.getMsg());
        return nullptr;
    }
}
CMPISelectExp *eNewSelectExp(const CMPIBroker *, const char *query, const char *, CMPIArray **projection,
                             CMPIStatus *rc)
{
    // No projection is computed; the output is cleared so that the caller does not read an unset
    // pointer. The query language argument is ignored.
    if (projection)
        *projection = nullptr;
    setRc(rc, CMPI_RC_OK);
    return newSelectExp(query ? query : "");
}
CMPIBoolean eClassPathIsA(const CMPIBroker *, const CMPIObjectPath *op, const char *type, CMPIStatus *rc)
{
    setRc(rc, CMPI_RC_OK);
    // Compares the path's own class name with TYPE and consults no class hierarchy. A null path or
    // type answers false, with RC still OK.
    return op && type && copyValue(op).getClassName() == CmpiName(type);
}
CMPIString *eToString(const CMPIBroker *, const void *object, CMPIStatus *rc)
{
    // OBJECT arrives without a type, so it is tried as one kind after the other; a helper that
    // does not recognise it gives null. A path becomes its path text, an instance becomes compact
    // JSON on one line.
    if (const CmpiObjectPath *p = pathValue(static_cast<const CMPIObjectPath *>(object))) {
        setRc(rc, CMPI_RC_OK);
        return newString(p->str());
    }
    if (const CmpiInstance *i = instanceValue(static_cast<const CMPIInstance *>(object))) {
        setRc(rc, CMPI_RC_OK);
        return newString(instanceToJson(*i).dump());
    }
    setRc(rc, CMPI_RC_ERR_NOT_SUPPORTED);
    return nullptr;
}
// Recognises paths, instances and argument lists with the same probing as eToString. Null means
// some other kind, which the two callers below report as not supported.
const char *typeOf(const void *object)
{
    if (pathValue(static_cast<const CMPIObjectPath *>(object)))
        return "CMPIObjectPath";
    if (instanceValue(static_cast<const CMPIInstance *>(object)))
        return "CMPIInstance";
    if (argsValue(static_cast<const CMPIArgs *>(object)))
        return "CMPIArgs";
    return nullptr;
}
CMPIBoolean eIsOfType(const CMPIBroker *, const void *object, const char *type, CMPIStatus *rc)
{
    const char *t = typeOf(object);
    setRc(rc, t ? CMPI_RC_OK : CMPI_RC_ERR_NOT_SUPPORTED);
    // Going through std::string compares the characters; two const char pointers would compare
    // addresses.
    return t && type && std::string(t) == type;
}
CMPIString *eGetType(const CMPIBroker *, const void *object, CMPIStatus *rc)
{
    const char *t = typeOf(object);
    setRc(rc, t ? CMPI_RC_OK : CMPI_RC_ERR_NOT_SUPPORTED);
    return t ? newString(t) : nullptr;
}
CMPIString *eGetMessage(const CMPIBroker *, const char *, const char *defMsg, CMPIStatus *rc, CMPICount, ...)
{
    setRc(rc, CMPI_RC_OK);
    // No message catalogue is consulted: the default text is the answer, and the variable
    // arguments are not inserted into it.
    return newString(defMsg ? defMsg : "");
}
CMPIStatus eLogMessage(const CMPIBroker *mb, int severity, const char *id, const char *text, const CMPIString *string)
{
    Json j = Json::object();
    j["event"] = "log";
    j["from"] = Broker::currentCaller();
    j["severity"] = severity;
    j["id"] = orEmpty(id);
    // TEXT wins when both forms are given; the encapsulated string is read only when TEXT is null.
    j["text"] = text ? std::string(text) : cmpiString(string);
    brokerOf(mb)->output().line(j);
    return okStatus();
}
// Trace output is accepted and discarded, so a provider that traces sees success and nothing
// reaches the broker's output.
CMPIStatus eTrace(const CMPIBroker *, int, const char *, const char *, const CMPIString *) { return okStatus(); }
CMPIError *eNewError(const CMPIBroker *, const char *, const char *, const char *, const CMPIErrorSeverity,
                     const CMPIErrorProbableCause, const CMPIrc, CMPIStatus *rc)
{
    setRc(rc, CMPI_RC_ERR_NOT_SUPPORTED);
    return nullptr;
}
CMPIStatus eOpenMsgFile(const CMPIBroker *, const char *, CMPIMsgFileHandle *h)
{
    // The null handle is enough, since eGetMessage2 ignores the handle and eCloseMsgFile has
    // nothing to free.
    if (h)
        *h = nullptr;
    return okStatus();
}
CMPIStatus eCloseMsgFile(const CMPIBroker *, const CMPIMsgFileHandle) { return okStatus(); }
CMPIString *eGetMessage2(const CMPIBroker *, const char *, const CMPIMsgFileHandle, const char *defMsg,
                         CMPIStatus *rc, CMPICount, ...)
{
    setRc(rc, CMPI_RC_OK);
    return newString(defMsg ? defMsg : "");
}

} // namespace

// Entries are matched to the struct by position. bAttach and bDetach have the same signature, so
// swapping them would still compile. The extern declaration in upcalls.h gives the table external
// linkage, which a const object at namespace scope would otherwise lack.
const CMPIBrokerFT kBrokerFT = {
    CMPI_MB_Class_0 | CMPI_MB_Supports_IndicationMI, CMPICurrentVersion, "cimbroker",
    bPrepareAttach, bAttach, bDetach, bDeliver, bEnumNames, bGetInstance, bCreateInstance, bModifyInstance,
    bDeleteInstance, bExecQuery, bEnum, bAssociators, bAssociatorNames, bReferences, bReferenceNames, bInvoke,
    bSetProperty, bGetProperty,
};

// Positional as well, starting with the version and no capability flags. eToString and eGetType
// share a signature, so the compiler would not notice them in the wrong order.
const CMPIBrokerEncFT kBrokerEncFT = {
    CMPICurrentVersion, eNewInstance,  eNewObjectPath, eNewArgs,   eNewString,    eNewArray,
    eNewDateTime,       eNewDateTimeBin, eNewDateTimeChars, eNewSelectExp, eClassPathIsA, eToString,
    eIsOfType,          eGetType,      eGetMessage,    eLogMessage, eTrace,       eNewError,
    eOpenMsgFile,       eCloseMsgFile, eGetMessage2,
};

} // namespace cimbroker
