/*
 * Converts values between the broker's CMPI structures and the wrapper's own types, in both
 * directions. Inbound, the fromCMPI overloads call one another: a single value may hold an array,
 * path or instance, whose elements, keys or properties are again single values. Outbound,
 * toCMPIValue and the toCMPI overloads recurse the same way, making each broker object through the
 * broker's factory table. A failed factory or setter call on the way out is thrown as a
 * CmpiStatus, so a half-built object is not returned.
 */
#include "CmpiConvert.h"

#include <vector>

#include "CmpiStatus.h"

namespace CmpiCpp {

// A null string, one without a function table and one without text all give "", so a caller that
// must tell null from empty has to test the pointer first, as the CMPI_string case below does.
std::string cmpiString(const CMPIString *s)
{
    if (!s || !s->ft || !s->ft->getCharPtr)
        return "";
    const char *p = s->ft->getCharPtr(s, nullptr);
    return p ? p : "";
}

// Without a broker message the one-argument CmpiStatus is thrown, so hasMsg() stays false instead
// of reporting an empty message.
void throwIfFailed(const CMPIStatus &st)
{
    if (st.rc != CMPI_RC_OK) {
        if (st.msg)
            throw CmpiStatus(st.rc, cmpiString(st.msg));
        throw CmpiStatus(st.rc);
    }
}

CmpiData fromCMPI(const CMPIData &d)
{
    // The state is tested before the value because the union holds nothing usable in these states.
    // The type survives in the null value, with CMPI_chars turned into CMPI_string so that text
    // has one type on the wrapper's side.
    if (d.state & (CMPI_nullValue | CMPI_notFound | CMPI_badValue)) {
        CMPIType t = d.type == CMPI_chars ? static_cast<CMPIType>(CMPI_string) : d.type;
        return CmpiData::nullValue(t);
    }
    // An array's type is its element type with the CMPI_ARRAY bit added, which matches no case of
    // the switch and would end in the throw, so arrays must be handled first.
    if (d.type & CMPI_ARRAY) {
        if (!d.value.array)
            return CmpiData::nullValue(d.type);
        return CmpiData(fromCMPI(d.value.array));
    }
    switch (d.type) {
    case CMPI_null: return CmpiData();
    case CMPI_boolean: return CmpiData(d.value.boolean != 0);
    case CMPI_char16: return CmpiData::char16(d.value.char16);
    case CMPI_uint8: return CmpiData(d.value.uint8);
    case CMPI_uint16: return CmpiData(d.value.uint16);
    case CMPI_uint32: return CmpiData(d.value.uint32);
    case CMPI_uint64: return CmpiData(d.value.uint64);
    case CMPI_sint8: return CmpiData(d.value.sint8);
    case CMPI_sint16: return CmpiData(d.value.sint16);
    case CMPI_sint32: return CmpiData(d.value.sint32);
    case CMPI_sint64: return CmpiData(d.value.sint64);
    case CMPI_real32: return CmpiData(d.value.real32);
    case CMPI_real64: return CmpiData(d.value.real64);
    case CMPI_chars: return d.value.chars ? CmpiData(std::string(d.value.chars)) : CmpiData::nullValue(CMPI_string);
    case CMPI_string:
        return d.value.string ? CmpiData(cmpiString(d.value.string)) : CmpiData::nullValue(CMPI_string);
    case CMPI_dateTime: {
        const CMPIDateTime *dt = d.value.dateTime;
        if (!dt || !dt->ft)
            return CmpiData::nullValue(CMPI_dateTime);
        // Binary microseconds plus the interval flag describe the value completely; toCMPIValue
        // hands the same pair back to newDateTimeFromBinary.
        CMPIUint64 bin = dt->ft->getBinaryFormat(dt, nullptr);
        bool interval = dt->ft->isInterval(dt, nullptr) != 0;
        return CmpiData(CmpiDateTime(bin, interval));
    }
    case CMPI_ref:
        return d.value.ref ? CmpiData(fromCMPI(d.value.ref)) : CmpiData::nullValue(CMPI_ref);
    case CMPI_instance:
        return d.value.inst ? CmpiData(fromCMPI(d.value.inst)) : CmpiData::nullValue(CMPI_instance);
    default:
        // The throw also ends the conversion of whatever contains the value: one key, property or
        // element of an unsupported type makes the whole path, instance or array fail.
        throw CmpiStatus(CMPI_RC_ERR_INVALID_DATA_TYPE, "unsupported CMPI type " + std::to_string(d.type));
    }
}

namespace {

// Calls ADD with each named value (key, property, argument) of O, read
// through the COUNT and AT functions of its table.
template <class O, class FT, class Add>
void eachNamed(const O *o, CMPICount (*FT::*count)(const O *, CMPIStatus *),
               CMPIData (*FT::*at)(const O *, CMPICount, CMPIString **, CMPIStatus *), Add add)
{
    CMPIStatus st = {CMPI_RC_OK, nullptr};
    // COUNT and AT are pointers to members of the function table, so this one loop serves paths,
    // instances and arguments although their tables are different types.
    CMPICount n = (o->ft->*count)(o, &st);
    for (CMPICount i = 0; i < n; ++i) {
        CMPIString *name = nullptr;
        CMPIData d = (o->ft->*at)(o, i, &name, &st);
        add(cmpiString(name), fromCMPI(d));
    }
}

} // namespace

// A null path gives one for which empty() is true. Keys keep the broker's order, since addKey
// appends new names.
CmpiObjectPath fromCMPI(const CMPIObjectPath *op)
{
    CmpiObjectPath p;
    if (!op || !op->ft)
        return p;
    CMPIStatus st = {CMPI_RC_OK, nullptr};
    p.setHost(cmpiString(op->ft->getHostname(op, &st)));
    p.setNameSpace(cmpiString(op->ft->getNameSpace(op, &st)));
    p.setClassName(cmpiString(op->ft->getClassName(op, &st)));
    eachNamed(op, &CMPIObjectPathFT::getKeyCount, &CMPIObjectPathFT::getKeyAt,
              [&](const std::string &name, const CmpiData &v) { p.addKey(name, v); });
    return p;
}

CmpiInstance fromCMPI(const CMPIInstance *inst)
{
    if (!inst || !inst->ft)
        return CmpiInstance();
    CMPIStatus st = {CMPI_RC_OK, nullptr};
    CmpiObjectPath path = fromCMPI(inst->ft->getObjectPath(inst, &st));
    CmpiInstance result;
    result.setPath(path);
    eachNamed(inst, &CMPIInstanceFT::getPropertyCount, &CMPIInstanceFT::getPropertyAt,
              [&](const std::string &name, const CmpiData &v) { result.addProperty(name, v); });
    return result;
}

CmpiArgs fromCMPI(const CMPIArgs *args)
{
    CmpiArgs a;
    if (!args || !args->ft)
        return a;
    eachNamed(args, &CMPIArgsFT::getArgCount, &CMPIArgsFT::getArgAt,
              [&](const std::string &name, const CmpiData &v) { a.setArg(name, v); });
    return a;
}

CmpiArray fromCMPI(const CMPIArray *arr)
{
    if (!arr || !arr->ft)
        return CmpiArray();
    CMPIStatus st = {CMPI_RC_OK, nullptr};
    CMPICount n = arr->ft->getSize(arr, &st);
    CMPIType t = arr->ft->getSimpleType(arr, &st);
    // Elements of type CMPI_chars come out of fromCMPI as strings, so the array has to be declared
    // as CMPI_string to match them.
    if (t == CMPI_chars)
        t = CMPI_string;
    CmpiArray a(n, t);
    for (CMPICount i = 0; i < n; ++i) {
        CMPIData d = arr->ft->getElementAt(arr, i, &st);
        // An element may be reported with the array's type. Clearing the bit turns CMPI_ARRAY |
        // CMPI_uint16 into CMPI_uint16; otherwise fromCMPI would take the element's number for an
        // array pointer.
        d.type = static_cast<CMPIType>(d.type & ~CMPI_ARRAY);
        CmpiData v = fromCMPI(d);
        if (!v.isNull())
            a.setElementAt(i, v);
    }
    return a;
}

// Reads the broker's enumeration up front, which uses it up, and returns copies that can be walked
// without the broker. A null enumeration gives an empty one.
CmpiEnumeration fromCMPI(const CMPIEnumeration *en)
{
    std::vector<CmpiData> items;
    if (en && en->ft) {
        CMPIStatus st = {CMPI_RC_OK, nullptr};
        while (en->ft->hasNext(en, &st)) {
            CMPIData d = en->ft->getNext(en, &st);
            if (st.rc != CMPI_RC_OK)
                break;
            items.push_back(fromCMPI(d));
        }
    }
    return CmpiEnumeration(std::move(items));
}

namespace {

// Puts the name of the failed step before the broker's text, as in "addKey: text", or gives the
// name alone when there is no message.
void check(const CMPIStatus &st, const char *what)
{
    if (st.rc != CMPI_RC_OK)
        throw CmpiStatus(st.rc, std::string(what) + (st.msg ? ": " + cmpiString(st.msg) : std::string()));
}

const CMPIBrokerEncFT *encFT(const CMPIBroker *broker)
{
    if (!broker || !broker->eft)
        throw CmpiStatus(CMPI_RC_ERR_FAILED, "no broker");
    return broker->eft;
}

// OBJ as made by the broker factory WHAT, or the factory's failure thrown.
template <class T>
T *made(T *obj, const CMPIStatus &st, const char *what)
{
    // ST has to be a reference: callers pass the factory call and its status in one argument list,
    // whose evaluation order is not fixed, so a copy could be taken before the factory fills it.
    // It is checked before the null test so that the broker's own code wins over the general
    // CMPI_RC_ERR_FAILED.
    check(st, what);
    if (!obj)
        throw CmpiStatus(CMPI_RC_ERR_FAILED, what);
    return obj;
}

CMPIArray *arrayToCMPI(const CMPIBroker *broker, const CmpiArray &a)
{
    CMPIStatus st = {CMPI_RC_OK, nullptr};
    CMPIArray *arr = made(encFT(broker)->newArray(broker, a.getSize(), a.getType(), &st), st, "newArray");
    for (CMPICount i = 0; i < a.getSize(); ++i) {
        CmpiData e = a.getElementAt(i);
        CMPIValue v;
        CMPIType t;
        // Null elements are skipped but keep their place: for 5, null, 7 only indexes 0 and 2 are
        // set.
        if (!toCMPIValue(broker, e, &v, &t))
            continue;
        check(arr->ft->setElementAt(arr, i, &v, t), "setElementAt");
    }
    return arr;
}

} // namespace

// Returns false for a null value, with the type filled in and the value zeroed, and leaves it to
// the caller what null means: array elements, keys and arguments are skipped, while a property is
// still set with its type. Both output pointers must be valid.
bool toCMPIValue(const CMPIBroker *broker, const CmpiData &data, CMPIValue *value, CMPIType *type)
{
    *value = CMPIValue{};
    *type = data.getType();
    if (data.isNull())
        return false;
    if (data.isArray()) {
        value->array = arrayToCMPI(broker, static_cast<CmpiArray>(data));
        return true;
    }
    switch (data.getType()) {
    case CMPI_string: {
        // A broker string: every broker reads a CMPI_string the same way,
        // while CMPI_chars values are read differently by different brokers.
        CMPIStatus st = {CMPI_RC_OK, nullptr};
        value->string = made(encFT(broker)->newString(broker, static_cast<std::string>(data).c_str(), &st), st,
                             "newString");
        return true;
    }
    case CMPI_dateTime: {
        CmpiDateTime dt = static_cast<CmpiDateTime>(data);
        CMPIStatus st = {CMPI_RC_OK, nullptr};
        value->dateTime = encFT(broker)->newDateTimeFromBinary(broker, dt.getBinary(), dt.isInterval(), &st);
        check(st, "newDateTimeFromBinary");
        return true;
    }
    case CMPI_ref:
        value->ref = toCMPI(broker, static_cast<CmpiObjectPath>(data));
        return true;
    case CMPI_instance:
        value->inst = toCMPI(broker, static_cast<CmpiInstance>(data));
        return true;
    default:
        *value = data.toCMPI().value;
        return true;
    }
}

CMPIObjectPath *toCMPI(const CMPIBroker *broker, const CmpiObjectPath &path)
{
    CMPIStatus st = {CMPI_RC_OK, nullptr};
    CMPIObjectPath *op = made(
        encFT(broker)->newObjectPath(broker, path.getNameSpace().c_str(), path.getClassName().c_str(), &st), st,
        "newObjectPath");
    // The factory takes only namespace and class name, so a host is set afterwards, and only when
    // there is one.
    if (!path.getHost().empty())
        check(op->ft->setHostname(op, path.getHost().c_str()), "setHostname");
    for (const auto &k : path.getKeys()) {
        CMPIValue v;
        CMPIType t;
        // A null key is left out: a path with KeyA="x" and a null KeyB reaches the broker with
        // KeyA alone.
        if (!toCMPIValue(broker, k.second, &v, &t))
            continue;
        check(op->ft->addKey(op, k.first.c_str(), &v, t), "addKey");
    }
    return op;
}

CMPIInstance *toCMPI(const CMPIBroker *broker, const CmpiInstance &instance)
{
    // The path comes first because newInstance builds the instance from it.
    CMPIObjectPath *op = toCMPI(broker, instance.getPath());
    CMPIStatus st = {CMPI_RC_OK, nullptr};
    CMPIInstance *inst = made(encFT(broker)->newInstance(broker, op, &st), st, "newInstance");
    for (const auto &p : instance.getProperties()) {
        CMPIValue v;
        CMPIType t;
        if (toCMPIValue(broker, p.second, &v, &t)) {
            check(inst->ft->setProperty(inst, p.first.c_str(), &v, t), "setProperty");
        } else {
            // A null value: no value pointer, the property's type.
            check(inst->ft->setProperty(inst, p.first.c_str(), nullptr, p.second.getType()), "setProperty");
        }
    }
    return inst;
}

CMPIArgs *toCMPI(const CMPIBroker *broker, const CmpiArgs &args)
{
    CMPIStatus st = {CMPI_RC_OK, nullptr};
    CMPIArgs *a = made(encFT(broker)->newArgs(broker, &st), st, "newArgs");
    for (const auto &arg : args.getArgs()) {
        CMPIValue v;
        CMPIType t;
        // A null argument is not added, so the broker's list can be shorter than the wrapper's.
        if (toCMPIValue(broker, arg.second, &v, &t))
            check(a->ft->addArg(a, arg.first.c_str(), &v, t), "addArg");
    }
    return a;
}

} // namespace CmpiCpp
